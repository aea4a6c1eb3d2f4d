#pragma once
// Drawing of a rhythm as one-line notation: the layout (where each note and bar line lands, row
// by row), the painting of notes, beams, rests, dots, ties, triplet brackets and bar lines, the
// result marks, the bar cursor and the clap marks.
//
// The layout is plain arithmetic and writes the notes' X and Row and the rhythm's BarLineX and
// BarRow; the painting reads them.
#include "engine/rhythm.h"

#include <QColor>
#include <QImage>
#include <QLine>
#include <QSize>

#include <optional>
#include <vector>

class QPainter;

namespace kv {

inline constexpr int RhythmRowHeight = 74;
inline constexpr int RhythmRowStartX = 37;

// Lays out list 0 or 1 for a paint box of the width: writes X and Row of every note and BarLineX
// and BarRow of every bar (1..12). Returns the number of rows (0 for an empty list).
int LayoutRhythm(tBasicRhythm& Rhythm, int List, int Width, int NotationSpacing);
// The same with the settings' NotationSpacing.
int LayoutRhythm(tBasicRhythm& Rhythm, int List, int Width);
// The x of the row's last bar line (RhythmRowStartX when the row has none).
int RhythmRowEndX(const tBasicRhythm& Rhythm, int List, int Row);
// Height a paint box needs for the rows.
inline int RhythmHeightForRows(int Rows) { return std::max(1, Rows) * RhythmRowHeight; }

// Lays out and paints the list onto the canvas of the size (paper background included).
// Returns the height the rows need.
int DrawRhythm(tBasicRhythm& Rhythm, int List, QPainter& Canvas, QSize Size);
// Lays out and paints the list into an image of the width, at least MinHeight high and as tall as
// the rows need.
QImage RenderRhythm(tBasicRhythm& Rhythm, int List, int Width, int MinHeight = 0);
// Paints into the list's staff frame's paint box (list 0: StaffFrame, 1: SecondFrame) and makes
// the paint box tall enough for the rows. Call it from the paint box's paint handler.
void DrawRhythmInFrame(tBasicRhythm& Rhythm, int List, QPainter& Canvas);

// The timing mark of every note of list 0 (not for TimingMark 4).
void DrawResultMarks(const tBasicRhythm& Rhythm, QPainter& Canvas);
QRect ResultMarkRect(const TRhythmNote& Note);

// The line under bar Bar of the list (none for Bar 0 or a bar the rhythm does not have).
std::optional<QLine> CursorLine(const tBasicRhythm& Rhythm, int List, int Bar);
void DrawCursor(const tBasicRhythm& Rhythm, int List, int Bar, QPainter& Canvas);

// The pieces of clap k's mark.
struct TClapMarkShape {
    bool Valid = false;
    QPoint Press;                  // top of the press tick (4 px high, pen 3)
    QColor Colour;                 // green, or red once an evaluation left the clap unmatched
    std::vector<QLine> Hold;       // 1-pixel lines from the press to the release, one per row
    std::optional<QPoint> Release; // top of the release tick (3 px high)
};
TClapMarkShape ClapMarkShape(const tClapRhythm& Rhythm, int k);
void DrawClapMark(const tClapRhythm& Rhythm, int k, QPainter& Canvas);
void DrawClapMarks(const tClapRhythm& Rhythm, QPainter& Canvas);
// Makes OnClapChanged repaint the rhythm's staff frame.
void ConnectClapRepaint(tClapRhythm& Rhythm);

} // namespace kv
