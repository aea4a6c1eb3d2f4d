#pragma once
// The clap pad: a small control on which the student claps a rhythm with the mouse or the space bar.
// It has no logic of its own: every press and release goes, stamped with the program clock, to the
// clapping screen that owns it, and the screen tells the pad when to look pressed.
#include <cstdint>
#include <functional>

#include <QWidget>

namespace kv {

class tClapControl : public QWidget {
public:
    explicit tClapControl(QWidget* owner);

    // What the pad calls in its screen: a clap starts (source 0 = key or mouse, the time on the
    // program's millisecond clock, velocity 0) and ends (not silent, the time).
    std::function<void(int source, int64_t timeMs, int velocity)> ClapDown;
    std::function<void(bool silent, int64_t timeMs)> ClapUp;

    // Pressed: a press flips the pose first.
    void SetPressed(bool value);
    uint8_t Phase() const { return phase_; }
    bool Pressed() const { return pressed_; }
    // The picture shown now: 5 or 6 while pressed (by pose), 7 when released.
    int PictureIndex() const { return pressed_ ? 5 + phase_ : 7; }
    QRect FocusRect() const { return focusRect_; }

    // Draws one of the pad's pictures (5, 6 pressed poses, 7 released) into a rectangle.
    static void DrawClapPicture(QPainter& p, const QRect& r, int picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    uint8_t phase_ = 1;
    bool pressed_ = false;
    QRect focusRect_;
};

} // namespace kv
