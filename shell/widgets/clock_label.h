// The working-time clock of the main tool bar: a label that changes once a second. A new second
// redraws the clock alone, and cheaply: the clock keeps one size while its text keeps its length (the
// tool bar is not laid out again), paints over a copy of what lies beneath it (the tool bar's panel
// and the window are not painted again), and draws its characters from text laid out once.
#pragma once

#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QStaticText>

namespace kv {

class TClockLabel : public QLabel {
public:
    explicit TClockLabel(QWidget* parent = nullptr);

    // Shows `text`. The clock keeps its size while the text keeps its length: as wide as the widest
    // time of as many characters.
    void SetTime(const QString& text);
    // Whether the clock paints over its copy of what lies beneath it (made after its first paint in
    // place, and again after a move, a resize or a new look).
    bool PaintsOverItsBackground() const { return !background_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ForgetBackground();
    void CopyBackground();
    void DrawText(QPainter& painter);

    QPixmap background_;
    bool copying_ = false;   // the window is drawn beneath the clock for its copy
    bool copyAsked_ = false; // a copy is to be made once the event loop is idle
    QHash<QChar, QStaticText> characters_;
    QHash<QChar, qreal> advances_;
};

} // namespace kv
