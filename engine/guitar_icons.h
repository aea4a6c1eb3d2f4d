#pragma once
// The small pictures that piano and fretboard share: position dots and the tone markers, drawn by
// code so that they stay sharp at any size. Icons are 20 x 18 pixels, placed by their top left.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace kv {

enum : int {
    IconPositionDot = 0,
    IconLitTone = 1,
    IconEntered = 2,   // mark 1
    IconReference = 3, // mark 0
    IconRight = 4,     // mark 2
    IconWrong = 5,     // mark 3
};
constexpr int IconWidth = 20;
constexpr int IconHeight = 18;

// The icon of a tone's mark field: 0 -> 3, 1 -> 2, 2 -> 4, 3 -> 5; other marks -1 (no picture).
int MarkerIconOfMark(int mark);
// The fill colour of a marker icon.
QColor MarkerFill(int icon);
// Draws icon index with its top left at (x, y). The position dot is drawn centred on (x, y) instead.
void DrawGuitarIcon(QPainter& p, int icon, int x, int y);
// The label of a marker: black text centred in the 20 x 18 box at (x, y).
void DrawMarkerLabel(QPainter& p, int x, int y, const QString& text);
// The sans font of labels, in pixels.
QFont LabelFont(int pixelSize, bool bold = false);
// The serif font of degree labels, in pixels.
QFont DegreeFont(int pixelSize);
// Text drawn with a contrasting outline (degree labels on black keys and on wood), centred in box.
// With maxWidth above 0, text that would be wider with its outline is narrowed to that width (its
// height stays): a label stays on the key it names.
void DrawOutlinedText(QPainter& p, const QRect& box, const QString& text, const QColor& fill, const QColor& outline,
                      int maxWidth = 0);

} // namespace kv
