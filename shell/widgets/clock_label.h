// The working-time clock of the main tool bar: a label that changes once a second. A new second
// redraws the clock alone, and cheaply: the clock keeps one size while its text keeps its length (the
// tool bar is not laid out again), paints over a copy of what lies beneath it (the tool bar's panel
// and the window are not painted again), and draws its characters from pictures of them drawn once.
// Where the window's picture shows the clock whole, a new second is drawn straight into that picture
// and sent to the screen, without a paint event of the window.
#pragma once

#include <QHash>
#include <QImage>
#include <QLabel>

namespace kv {

class TClockLabel : public QLabel {
public:
    explicit TClockLabel(QWidget* parent = nullptr);

    // Shows `text`. The clock keeps its size while the text keeps its length: as wide as the widest
    // time of as many characters.
    void SetTime(const QString& text);
    // The time shown ("" when none). The label's own text follows it whenever the clock is drawn
    // through a paint event, and always while an accessibility client listens.
    const QString& Time() const { return time_; }
    void Clear();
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
    bool DrawInPlace();
    // The clock's pixels for the time shown, over the copy of what lies beneath it, in shown_.
    void Compose();
    // Calls lay(character, where its picture goes) for each character of the time shown.
    template <typename Lay> void LayOut(qreal dpr, Lay lay);

    QString time_;
    QImage background_;
    QImage shown_;
    bool copying_ = false;   // the window is drawn beneath the clock for its copy
    bool copyAsked_ = false; // a copy is to be made once the event loop is idle
    // A character drawn once in the clock's colour, with where its picture lies from the point the
    // character is drawn at (the left end of its baseline), and how far it moves the next one on.
    struct Character {
        QImage picture;
        QPoint offset;
        qreal advance = 0;
    };
    const Character& CharacterPicture(QChar c, const QColor& colour, qreal dpr);

    // The pictures, with the font's height and ascent taken when the first was drawn (all are drawn
    // again after a change of font, colour or pixel ratio).
    QHash<QChar, Character> characters_;
    qreal fontHeight_ = 0;
    qreal fontAscent_ = 0;
    QColor charactersColour_;
    qreal charactersRatio_ = 0;
};

} // namespace kv
