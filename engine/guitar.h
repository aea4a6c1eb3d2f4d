#pragma once
// The fretboard: tGuitarBase holds the geometry and the hit test shared by the full-size fretboard of
// the exercise screens (tGuitar, with its own frame) and the small one of lists and dialogs
// (tMicroGuitar). All fretboards play the tuning in effect (engine/tunings.h). The routines at the end
// choose the strings on which the tones of a chord are played.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <QColor>
#include <QPoint>
#include <QRect>

#include "core/definitions.h"
#include "core/question_tone.h"

class QObject;
class QPainter;
class QWidget;

namespace kv {

class tGuitarBase {
public:
    int32_t BoardHeight = 0;
    int32_t BoardWidth = 0;
    int32_t FretCount = 12;
    std::array<int32_t, 25> FretX{};   // the nut (0) and frets 1..24
    std::array<int32_t, 9> StringY{};  // strings 1..8
    int32_t LowNote = 0;               // lowest open note (unshifted)
    int32_t HighNote = 0;              // highest fretted note (unshifted)
    int32_t OctaveShift = 0;

    // Fret positions for a usable width u with the nut at x0; LowNote and HighNote.
    void ArrangeFrets(int usable, int x0);
    void ArrangeStrings();
    // The string and fret under (X, Y) as a tone (note unshifted, accidental 0, string); false when
    // the place is no position of the board.
    bool MouseDown(int X, int Y, TQuestionTone& tone) const;
    // The centre of a position (string 1..count, fret 0..FretCount); the open string lies beside the nut.
    QPoint PositionCentre(int string, int fret) const;
    // The fret of a (shifted) note on a string, -1 when it does not lie on the board.
    int FretOf(int note, int string) const;
};

// -X for a left-handed fretboard, else X.
int MirrorX(int X);

// The first string whose open note is not above the tone's note less Shift; 0 none.
void FindGuitarString(TQuestionTone& tone, int shift);
void FindGuitarString(TChordTone& tone, int shift);
// Moves tones (ascending, strings from FindGuitarString) onto lower strings where two would share one.
void SpreadGuitarStrings(const tGuitarBase& guitar, std::span<TQuestionTone> tones, int count);
// Strings for the tones of a chord definition (ascending), spread as above.
void AssignGuitarStrings(const tGuitarBase& guitar, std::span<TChordTone> tones, int count);
// The string for a chord's bass: its pitch class in the octave above the lowest open string, on one
// of the two lowest strings.
void AssignBassString(TQuestionTone& tone);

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
    int32_t FixedFretCount = 0;  // 0: chosen by the width
    int32_t PaneTop = 0;
    int32_t PaneWidth = 0;
    int32_t PaneHeight = 0;
    int32_t AdjustedPaneHeight = 0;
    QRect BoxRect, LeftRect, RightRect, BottomRect;

    void ArrangeFretboard(int paneTop, int paneWidth, int paneHeight, int leftFrameLeft);
    void ArrangeFretboard();  // from the pane fields and the left frame's left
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
