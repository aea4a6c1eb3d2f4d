#pragma once
// The pictures of the rhythm notation: notes (head, stem and flags, drawn with the music font's
// heads and flags so that beamed and single notes look alike), rests, time signatures and the
// result marks, and a glyph source that hands the note and time-signature pictures to the rhythm
// objects.
#include "engine/rhythm.h"

#include <QColor>
#include <QImage>
#include <QPointF>

class QPainter;

namespace kv {

// Geometry of one staff row of rhythm notation (pixels from the row's top).
inline constexpr double RhythmStaffSpace = 7.5; // the music font's staff space
inline constexpr int RhythmLineY = 44;          // the single staff line, on which the heads sit
inline constexpr int RhythmStemTopY = 20;       // top of a single note's stem
inline constexpr int RhythmHeadOffsetX = 5;     // head centre right of the note's X

// Note pictures handed out by the glyph source: this size, drawn with the top-left at
// (X, row top + RhythmGlyphTop); the head centre lies at RhythmGlyphHead inside.
inline constexpr int RhythmGlyphWidth = 24;
inline constexpr int RhythmGlyphHeight = 40;
inline constexpr int RhythmGlyphTop = 17;
inline constexpr QPointF RhythmGlyphHead{RhythmHeadOffsetX, RhythmLineY - RhythmGlyphTop};

// Time-signature pictures: drawn with the top-left at (4, 17) of the first row.
inline constexpr int RhythmTimeSignatureWidth = 26;
inline constexpr int RhythmTimeSignatureHeight = 54;

// Half the width of a note head and the x of its stem (the stem's centre) for a head centred at cx.
double RhythmHeadHalfWidth();
double RhythmStemX(double headCentreX);

// Paints a note of value 1..6 with its head centred at head: a head, and below a whole note a stem
// up to stemTop with flags when withFlags. Value 0 or out of range paints nothing.
void PaintRhythmNote(QPainter& painter, int value, QPointF head, double stemTop, bool withFlags, QColor colour);
// Paints the rest of value 1..6 with its left edge at left, around the staff line at lineY.
void PaintRhythmRest(QPainter& painter, int value, double left, double lineY, QColor colour);
// The picture of a note value (1..6) and of time signature 1..14 (null for other numbers).
QImage RhythmNotePicture(int value);
QImage RhythmTimeSignaturePicture(int number);
// Paints result mark 0 late, 1 early, 2 missed, 3 on time into the rectangle.
void PaintRhythmResultMark(QPainter& painter, int mark, const QRect& box);

// The pictures above as the rhythm objects' glyph source. Each picture is drawn once, at the first
// object that asks for it; the objects made after it share it.
class TMusicRhythmGlyphSource : public IRhythmGlyphSource {
public:
    bool NoteValueGlyphs(std::array<QImage, 6>& glyphs) override;
    QImage TimeSignatureGlyph(int number) override;

private:
    std::array<QImage, 6> noteValues_;
    std::array<QImage, TimeSignatureCount + 1> timeSignatures_;
};

// Installs a TMusicRhythmGlyphSource for the life of the object (the one before comes back after).
class TScopedRhythmGlyphSource {
public:
    TScopedRhythmGlyphSource();
    ~TScopedRhythmGlyphSource();
    TScopedRhythmGlyphSource(const TScopedRhythmGlyphSource&) = delete;
    TScopedRhythmGlyphSource& operator=(const TScopedRhythmGlyphSource&) = delete;

private:
    TMusicRhythmGlyphSource source_;
    IRhythmGlyphSource* previous_;
};

} // namespace kv
