#pragma once
// The fretboard: tGuitar, the full-size fretboard of the exercise screens with its own frame, and
// tMicroGuitar, the small one of lists and dialogs. Both build on tGuitarBase (engine/guitar_board.h,
// the geometry, hit test and string choice without widgets) and play the tuning in effect
// (engine/tunings.h).
#include <cstdint>
#include <memory>
#include <span>

#include <QColor>
#include <QRect>

#include "core/definitions.h"
#include "core/question_tone.h"
#include "engine/guitar_board.h"

class QObject;
class QPainter;
class QWidget;

namespace kv {

class tGuitar : public tGuitarBase {
public:
    tGuitar();
    ~tGuitar();
    tGuitar(const tGuitar&) = delete;
    tGuitar& operator=(const tGuitar&) = delete;

    QWidget* FretboardBox = nullptr;
    QWidget* LeftFrame = nullptr;
    QWidget* RightFrame = nullptr;
    QWidget* BottomFrame = nullptr;
    int32_t FixedFretCount = 0; // 0: chosen by the width
    int32_t PaneTop = 0;
    int32_t PaneWidth = 0;
    int32_t PaneHeight = 0;
    int32_t AdjustedPaneHeight = 0;
    QRect BoxRect, LeftRect, RightRect, BottomRect;

    void ArrangeFretboard(int paneTop, int paneWidth, int paneHeight, int leftFrameLeft);
    void ArrangeFretboard(); // from the pane fields and the left frame's left
    void HookPaintHandlers();
    // Paints the board (BoardWidth x BoardHeight). litTone: the held tone with its string, or null.
    void Draw(QPainter& p, std::span<const TQuestionTone> tones, int first, int last, const TQuestionTone* litTone,
              int degreeTonic, bool numbered, uint8_t relative, int keyFifths, bool minor) const;
    // Paints a frame (1 left, 2 right, 3 bottom) into a box of the given size.
    void PaintFrame(QPainter& p, int frame, int width, int height) const;

private:
    std::unique_ptr<QObject> framePainter_;
};

class tMicroGuitar : public tGuitarBase {
public:
    bool AutoShift = true;
    QColor DotColour{0x1D, 0x5A, 0x9E};

    // Height 0: six pixels per string (at least four strings).
    void ArrangeFretboard(int height, int width, int fretCount);
    void Draw(QPainter& p, std::span<const TQuestionTone> tones) const;
    void Draw(QPainter& p, std::span<const TChordTone> tones) const;

private:
    void DrawBoard(QPainter& p) const;
    void DrawDot(QPainter& p, int note, int string) const;
};

} // namespace kv
