#pragma once
// TSplashForm: the program picture with the build number, shown while the program starts and again
// as the About box. A Ctrl+click near the left edge of the edition picture switches on the
// developer's custom mode.
#include <QWidget>

#include <cstdint>

class QLabel;

namespace kv {

// Set to 1 by the splash's hidden gesture; never cleared.
extern uint8_t CustomMode;

class TSplashForm;
// The one splash window of the program (null until start-up makes it).
extern TSplashForm* SplashForm;

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QLabel* Label_Build = nullptr;
    QLabel* Label_Support = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* Image_Pro = nullptr;

    // The custom-mode gesture on the edition picture at X pixels from its left edge.
    void Image_ProMouseDown(bool ctrlHeld, int x);
    // A click on the picture: hides the window.
    void Panel1Click() { hide(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Escape (or Enter) puts the About box away, as a click on the picture does.
    void keyPressEvent(QKeyEvent* event) override;
};

// The splash at start (ShowSplash): shown at once, painted before the long start-up steps.
void ShowSplash(TSplashForm& splash);
// The About command: shows the window again with its build and support texts.
void ShowAbout(TSplashForm& splash);

} // namespace kv
