// Rhythm notation drawing: layout of notes and bars in rows, and the painting on top of it.
#include "engine/rhythm_drawing.h"

#include "core/settings.h"
#include "engine/rhythm_glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

const QColor kInk(22, 22, 26);
// Rests and dots that have Filler set are drawn in this lighter ink.
const QColor kFillerInk(150, 150, 165);
const QColor kCursorInk(30, 80, 190);

// Any list other than 0 maps to list 1.
int ListOf(int List) { return List == 0 ? 0 : 1; }

// Kind 1 notes get 3 extra pixels for the dot drawn after the head. At spacing 1 or less they get
// none.
int WidthOf(const TRhythmNote& note, int spacing)
{
    int w = NoteWidth(note.Ticks, spacing);
    if (note.Kind == 1 && spacing > 1)
        w += 3;
    return w;
}

// Number of bars the last layout placed (bars 1..12 with a stored bar line).
int LaidOutBars(const tBasicRhythm& r, int List)
{
    // LayoutRhythm clears these arrays first, so the highest bar with a stored x is the number of
    // bars laid out.
    int bars = 0;
    for (int b = 1; b <= RhythmMaxBars; ++b)
        if (r.BarLineX[size_t(List)][size_t(b)] > 0)
            bars = b;
    return bars;
}

int RowTop(int row) { return row * RhythmRowHeight; }
double HeadX(const TRhythmNote& n) { return n.X + RhythmHeadOffsetX; }
double HeadY(const TRhythmNote& n) { return RowTop(n.Row) + RhythmLineY; }

// The beam pieces of one level between two notes (x from, x to) and stubs.
struct TBeamPlan {
    // Both vectors are indexed by n - first.
    std::vector<int> Next;         // next member of the note's beam group (0: none), by note index
    std::vector<bool> JoinNext[3]; // beam of level 1..3 from the note to Next
};

// This is the number of beams the value needs. Value 4 needs one and Value 6 needs three, while
// values 3 and below need none.
int NeededBeams(const TRhythmNote& n) { return std::clamp(int(n.Value) - 3, 0, 3); }

// Each note in a beam group is linked to the next note only if that note is in the same group.
// Short rests that are not in a group are skipped, unless the note ends a bar. Level 1 joins when
// beats are half notes, when the note is off the pulse, or when either note is a triplet. Levels 2
// and 3 also need both notes to want that level, no BeamBreak on the second note, and the first
// note off the pulse.
TBeamPlan PlanBeams(const tBasicRhythm& r, int first, int last)
{
    TBeamPlan plan;
    const size_t count = size_t(last - first + 1);
    plan.Next.assign(count, 0);
    for (auto& j : plan.JoinNext)
        j.assign(count, false);
    const bool halfNoteBeats = r.TimeSignatureDefs[r.CurrentTimeSignature].HalfNote != 0;
    for (int n = first; n <= last; ++n) {
        const TRhythmNote& a = r.Notes[size_t(n)];
        if (a.Rest || a.BeamGroup == 0)
            continue;
        for (int m = n + 1; m <= last; ++m) {
            const TRhythmNote& b = r.Notes[size_t(m)];
            if (b.Rest && b.BeamGroup == 0 && b.Value >= 4 && a.BarEnd == 0)
                continue; // a short rest inside the group
            if (!b.Rest && b.BeamGroup == a.BeamGroup)
                plan.Next[size_t(n - first)] = m;
            // The first note that is not skipped decides the link. Any other note ends the search.
            break;
        }
        const int m = plan.Next[size_t(n - first)];
        if (m == 0)
            continue;
        const TRhythmNote& b = r.Notes[size_t(m)];
        const bool triplet = a.Kind == 2 || b.Kind == 2;
        const bool primary = halfNoteBeats || !a.OnPulse || triplet;
        plan.JoinNext[0][size_t(n - first)] = primary;
        for (int level = 2; level <= 3; ++level)
            plan.JoinNext[level - 1][size_t(n - first)] = primary && NeededBeams(a) >= level && NeededBeams(b) >= level
                && !b.BeamBreak && !a.OnPulse;
    }
    return plan;
}

// Ties narrower than 4 px are skipped. The tie is a filled crescent: the lower curve sags by 12%
// of the span, clamped to 2.5–5 px (3.6 px for a 30 px span), and the return curve runs 1.4 px
// higher to give it thickness.
void PaintTie(QPainter& p, double x0, double x1, double y)
{
    if (x1 - x0 < 4)
        return;
    const double depth = std::clamp((x1 - x0) * 0.12, 2.5, 5.0);
    QPainterPath path;
    path.moveTo(x0, y);
    path.cubicTo(x0 + (x1 - x0) * 0.25, y + depth * 1.3, x1 - (x1 - x0) * 0.25, y + depth * 1.3, x1, y);
    path.cubicTo(x1 - (x1 - x0) * 0.25, y + depth * 1.3 - 1.4, x0 + (x1 - x0) * 0.25, y + depth * 1.3 - 1.4, x0, y);
    p.fillPath(path, kInk);
    p.setPen(QPen(kInk, 0.6));
    p.drawPath(path);
}

void PaintTripletBracket(QPainter& p, double x0, double x1, double y)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    const double mid = (x0 + x1) / 2;
    p.setPen(QPen(kInk, 1.0));
    // The bracket ends hook down 3 px, and a 10 px gap in the middle holds the "3".
    p.drawLine(QPointF(x0, y + 3), QPointF(x0, y));
    p.drawLine(QPointF(x0, y), QPointF(mid - 5, y));
    p.drawLine(QPointF(mid + 5, y), QPointF(x1, y));
    p.drawLine(QPointF(x1, y), QPointF(x1, y + 3));
    p.drawText(QRectF(mid - 6, y - 7, 12, 13), Qt::AlignCenter, QStringLiteral("3"));
}

// Painting order is staff lines, time signature, notes with dots and ties, beams, triplet
// brackets, and then bar lines, so later items sit on top.
void PaintNotes(tBasicRhythm& r, int List, QPainter& p, int rows)
{
    const int first = tBasicRhythm::FirstIndex(List);
    const int last = r.LastIndex(List);

    // The staff line of every row, under everything else.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kInk, 1));
    for (int row = 0; row < rows; ++row) {
        const int y = RowTop(row) + RhythmLineY;
        // The first row's line starts at x 4, under the time signature. The last row's line runs 4
        // px past the final bar line.
        p.drawLine(row == 0 ? 4 : RhythmRowStartX - 12, y, RhythmRowEndX(r, List, row) + (row == rows - 1 ? 4 : 0), y);
    }
    p.setRenderHint(QPainter::Antialiasing, true);

    // A cached glyph is used when present, and otherwise the picture is built for the current
    // signature.
    QImage sig = r.TimeSignatureGlyphs[r.CurrentTimeSignature];
    if (sig.isNull())
        sig = RhythmTimeSignaturePicture(r.CurrentTimeSignature);
    if (!sig.isNull()) {
        // The paper shows through around the digits, where the staff line would cross them.
        p.drawImage(QPoint(4, 17), sig);
    }

    const TBeamPlan plan = PlanBeams(r, first, last);
    // The n >= first check lets `before` be 0, the value prevOf returns when no note links to n.
    auto joined = [&](int n, int level) { return n >= first && plan.JoinNext[level - 1][size_t(n - first)]; };
    auto prevOf = [&](int n) {
        for (int k = n - 1; k >= first; --k)
            if (plan.Next[size_t(k - first)] == n)
                return k;
        return 0;
    };

    for (int n = first; n <= last; ++n) {
        const TRhythmNote& note = r.Notes[size_t(n)];
        const int top = RowTop(note.Row);
        const QPointF head(HeadX(note), HeadY(note));
        if (note.Rest) {
            PaintRhythmRest(p, note.Value, note.X - 3 + 2, head.y(), note.Filler ? kFillerInk : kInk);
        } else {
            const int before = prevOf(n);
            // Beamed notes get a plain stem ending at the eighth beam (top+21) and no flag.
            // Unbeamed notes use the cached glyph for values 1..6, and otherwise are painted with
            // their flag.
            const bool beamed = joined(n, 1) || (before != 0 && joined(before, 1));
            if (beamed) {
                PaintRhythmNote(p, note.Value, head, top + 21, false, kInk);
            } else {
                const QImage& glyph = r.NoteValueGlyphs[size_t(std::clamp(int(note.Value), 1, 6) - 1)];
                if (!glyph.isNull() && note.Value >= 1 && note.Value <= 6)
                    p.drawImage(QPoint(note.X, top + RhythmGlyphTop), glyph);
                else
                    PaintRhythmNote(p, note.Value, head, top + RhythmStemTopY, true, kInk);
            }
        }
        if (note.Kind == 1) {
            // The dot sits 12 px right of a rest, or just past the head of a note.
            const double dx = note.Rest ? 12 : RhythmHeadHalfWidth() + 3.5;
            p.setPen(Qt::NoPen);
            p.setBrush(note.Filler ? kFillerInk : kInk);
            p.drawEllipse(QPointF(head.x() + dx, head.y() - 3.5), 1.7, 1.7);
            p.setBrush(Qt::NoBrush);
        }
        // A tie is drawn from the previous note to this one. When the two notes are on different
        // rows, it becomes two arcs: one to the end of the earlier row and one from the start of
        // this row.
        if (note.Tied && n > first) {
            const TRhythmNote& prev = r.Notes[size_t(n - 1)];
            const double y = HeadY(note) + 6;
            if (prev.Row == note.Row) {
                PaintTie(p, HeadX(prev) + 2, head.x() - 2, y);
            } else {
                PaintTie(p, HeadX(prev) + 2, RhythmRowEndX(r, List, prev.Row) - 2, HeadY(prev) + 6);
                PaintTie(p, RhythmRowStartX - 11, head.x() - 2, y);
            }
        }
    }

    // Beams: filled bars three pixels high, the eighth beam at 21, then 26 and 31.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int n = first; n <= last; ++n) {
        const TRhythmNote& a = r.Notes[size_t(n)];
        const int top = RowTop(a.Row);
        const double xa = RhythmStemX(HeadX(a));
        const int next = plan.Next[size_t(n - first)];
        // A joined level draws a bar from this stem to the next stem. Unjoined levels may still
        // need a 5.6 px stub.
        for (int level = 1; level <= 3; ++level) {
            const double y = top + 21 + 5 * (level - 1);
            if (joined(n, level)) {
                const double xb = RhythmStemX(HeadX(r.Notes[size_t(next)]));
                p.drawRect(QRectF(xa - 0.6, y, xb - xa + 1.2, 3));
                continue;
            }
            if (level == 1 || a.Rest || NeededBeams(a) < level)
                continue;
            const int before = prevOf(n);
            const bool inBeam = joined(n, 1) || (before != 0 && joined(before, 1));
            // There is no stub outside a beam, or when the incoming link already carries this
            // level.
            if (!inBeam || (before != 0 && joined(before, level)))
                continue;
            // A stub: to the right at the start of a beam, else to the left.
            const bool right = before == 0 || !joined(before, 1);
            p.drawRect(right ? QRectF(xa - 0.6, y, 5.6, 3) : QRectF(xa - 5, y, 5.6, 3));
        }
    }
    p.setBrush(Qt::NoBrush);

    // Triplet brackets over three notes in one row.
    for (int n = first; n + 2 <= last; ++n) {
        const TRhythmNote& a = r.Notes[size_t(n)];
        const TRhythmNote& c = r.Notes[size_t(n + 2)];
        // A bracket is drawn only when positions 1 and 3 of a triplet are two notes apart on the
        // same row. A triplet split across rows gets none.
        if (a.Kind != 2 || a.TripletPos != 1 || c.Kind != 2 || c.TripletPos != 3 || a.Row != c.Row)
            continue;
        PaintTripletBracket(p, HeadX(a) - 4, RhythmStemX(HeadX(c)) + 1, RowTop(a.Row) + 10);
    }

    // Bar lines; a double bar after the last note.
    p.setRenderHint(QPainter::Antialiasing, false);
    const int bars = LaidOutBars(r, List);
    for (int b = 1; b <= bars; ++b) {
        const int x = r.BarLineX[size_t(List)][size_t(b)];
        const int top = RowTop(r.BarRow[size_t(List)][size_t(b)]);
        p.fillRect(QRect(x, top + 30, 1, 29), kInk);
        if (b == bars && r.Notes[size_t(last)].BarEnd == 2)
            p.fillRect(QRect(x + 3, top + 30, 3, 29), kInk);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
}

// SecondFrame may be null. DrawRhythm then falls back to StaffFrame.
tBasicStaff* FrameOf(tBasicRhythm& r, int List) { return List == 0 ? r.StaffFrame.get() : r.SecondFrame; }

} // namespace

// Each note is given X and Row, and each bar is given a line x and a row. After each bar the next
// bar's width is measured. If it plus 13 px does not fit in the space left, a new row starts;
// otherwise a 9 px gap follows. For example, with Width 600, x = 500 and a next bar of 90, 103 >
// 100, so the next bar wraps. The result is the number of rows, or 0 for an empty list.
int LayoutRhythm(tBasicRhythm& Rhythm, int List, int Width, int NotationSpacing)
{
    List = ListOf(List);
    Rhythm.BarLineX[size_t(List)].fill(0);
    Rhythm.BarRow[size_t(List)].fill(0);
    const int first = tBasicRhythm::FirstIndex(List);
    const int last = Rhythm.LastIndex(List);
    if (last < first)
        return 0;
    int x = RhythmRowStartX;
    int row = 0;
    int bar = 0;
    for (int n = first; n <= last; ++n) {
        TRhythmNote& note = Rhythm.Notes[size_t(n)];
        note.X = x + 4;
        note.Row = row;
        x += WidthOf(note, NotationSpacing);
        if (note.BarEnd == 0 && n != last)
            continue;
        ++bar;
        // Bars beyond RhythmMaxBars still advance x but get no stored line.
        if (bar <= RhythmMaxBars) {
            Rhythm.BarLineX[size_t(List)][size_t(bar)] = x;
            Rhythm.BarRow[size_t(List)][size_t(bar)] = row;
        }
        if (n == last)
            break;
        int next = 0;
        for (int m = n + 1; m <= last; ++m) {
            next += WidthOf(Rhythm.Notes[size_t(m)], NotationSpacing);
            if (Rhythm.Notes[size_t(m)].BarEnd != 0)
                break;
        }
        if (next + 13 > Width - x) {
            ++row;
            x = RhythmRowStartX;
        } else {
            x += 9;
        }
    }
    return row + 1;
}

int LayoutRhythm(tBasicRhythm& Rhythm, int List, int Width)
{
    return LayoutRhythm(Rhythm, List, Width, Settings.NotationSpacing);
}

// The result is the x of the rightmost bar line on the row, or RhythmRowStartX when the row has
// none.
int RhythmRowEndX(const tBasicRhythm& Rhythm, int List, int Row)
{
    List = ListOf(List);
    int x = RhythmRowStartX;
    for (int b = 1; b <= RhythmMaxBars; ++b)
        if (Rhythm.BarLineX[size_t(List)][size_t(b)] > 0 && Rhythm.BarRow[size_t(List)][size_t(b)] == Row)
            x = std::max(x, int(Rhythm.BarLineX[size_t(List)][size_t(b)]));
    return x;
}

// The layout is redone, and the notes are painted on an offscreen image at least as tall as the
// layout. The image is then copied to Canvas. The returned height lets callers size their widget.
int DrawRhythm(tBasicRhythm& Rhythm, int List, QPainter& Canvas, QSize Size)
{
    List = ListOf(List);
    const int rows = LayoutRhythm(Rhythm, List, Size.width());
    const int height = RhythmHeightForRows(rows);
    QImage image(QSize(Size.width(), std::max(Size.height(), height)), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        const tBasicStaff* frame = FrameOf(Rhythm, List);
        if (!frame)
            frame = Rhythm.StaffFrame.get();
        frame->PaintBackground(p, image.size());
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (rows > 0)
            PaintNotes(Rhythm, List, p, rows);
    }
    Canvas.drawImage(QPoint(0, 0), image);
    return height;
}

// The layout runs here to size the image and again inside DrawRhythm. The width is at least 1 px.
QImage RenderRhythm(tBasicRhythm& Rhythm, int List, int Width, int MinHeight)
{
    const int rows = LayoutRhythm(Rhythm, List, Width);
    QImage image(QSize(std::max(1, Width), std::max(MinHeight, RhythmHeightForRows(rows))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    DrawRhythm(Rhythm, List, p, image.size());
    return image;
}

void DrawRhythmInFrame(tBasicRhythm& Rhythm, int List, QPainter& Canvas)
{
    tBasicStaff* frame = FrameOf(Rhythm, ListOf(List));
    QWidget* box = frame ? frame->PaintBox.data() : nullptr;
    if (!box)
        return;
    const int height = DrawRhythm(Rhythm, List, Canvas, box->size());
    // The widget's minimum height follows the drawn height, so that it can grow or shrink with the
    // number of rows.
    if (box->minimumHeight() != height)
        box->setMinimumHeight(height);
}

// The mark is an 11 px square centred under the note's X, 55 px into its row.
QRect ResultMarkRect(const TRhythmNote& Note) { return QRect(Note.X - 5, Note.Row * RhythmRowHeight + 55, 11, 11); }

// Only list 0, the question rhythm, carries timing marks.
void DrawResultMarks(const tBasicRhythm& Rhythm, QPainter& Canvas)
{
    for (int n = 1; n <= Rhythm.LastIndex(0); ++n) {
        const TRhythmNote& note = Rhythm.Notes[size_t(n)];
        if (note.TimingMark != MarkNone)
            PaintRhythmResultMark(Canvas, note.TimingMark, ResultMarkRect(note));
    }
}

std::optional<QLine> CursorLine(const tBasicRhythm& Rhythm, int List, int Bar)
{
    List = ListOf(List);
    if (Bar < 1 || Bar > LaidOutBars(Rhythm, List))
        return std::nullopt;
    const auto& xs = Rhythm.BarLineX[size_t(List)];
    const auto& rows = Rhythm.BarRow[size_t(List)];
    const int row = rows[size_t(Bar)];
    // The underline runs from just after the previous bar line when that line is on the same row,
    // and otherwise from x 32, to this bar's line, 68 px into the row.
    const int from = Bar > 1 && rows[size_t(Bar - 1)] == row ? xs[size_t(Bar - 1)] + 2 : 32;
    const int y = RowTop(row) + 68;
    return QLine(from, y, xs[size_t(Bar)], y);
}

void DrawCursor(const tBasicRhythm& Rhythm, int List, int Bar, QPainter& Canvas)
{
    const std::optional<QLine> line = CursorLine(Rhythm, List, Bar);
    if (!line)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // The rectangle spans from p1 raised by one pixel to p2, so the line is 2 px thick.
    Canvas.fillRect(QRect(line->p1() - QPoint(0, 1), line->p2()), kCursorInk);
    Canvas.restore();
}

// The press tick is placed at the press note's X plus PressX, 49 px into its row. The hold line
// runs 2 px lower to the release point and is split across rows when needed. Before any marking,
// MatchedNote is -1, so those claps show green.
TClapMarkShape ClapMarkShape(const tClapRhythm& Rhythm, int k)
{
    TClapMarkShape shape;
    if (k < 1 || k > Rhythm.ClapCount)
        return shape;
    const TClapRecord& clap = Rhythm.Claps[size_t(k)];
    const int last = Rhythm.LastIndex(0);
    if (clap.PressNote < 1 || clap.PressNote > last)
        return shape;
    const TRhythmNote& press = Rhythm.Notes[size_t(clap.PressNote)];
    shape.Valid = true;
    shape.Press = QPoint(press.X + clap.PressX, press.Row * RhythmRowHeight + 49);
    // Windows colour references: $008000 green, $0000FF red.
    shape.Colour = clap.MatchedNote == 0 ? QColor(255, 0, 0) : QColor(0, 128, 0);
    // Without a placed release, only the press tick is drawn.
    if (clap.ReleaseNote < 1 || clap.ReleaseNote > last)
        return shape;
    const TRhythmNote& release = Rhythm.Notes[size_t(clap.ReleaseNote)];
    const QPoint end(release.X + clap.ReleaseX, release.Row * RhythmRowHeight + 49);
    shape.Release = end;
    if (release.Row <= press.Row) {
        shape.Hold.push_back(QLine(shape.Press.x(), shape.Press.y() + 2, end.x(), shape.Press.y() + 2));
    } else {
        shape.Hold.push_back(
            QLine(shape.Press.x(), shape.Press.y() + 2, RhythmRowEndX(Rhythm, 0, press.Row), shape.Press.y() + 2));
        for (int row = press.Row + 1; row < release.Row; ++row) {
            const int y = row * RhythmRowHeight + 51;
            shape.Hold.push_back(QLine(RhythmRowStartX, y, RhythmRowEndX(Rhythm, 0, row), y));
        }
        shape.Hold.push_back(QLine(RhythmRowStartX, end.y() + 2, end.x(), end.y() + 2));
    }
    return shape;
}

void DrawClapMark(const tClapRhythm& Rhythm, int k, QPainter& Canvas)
{
    const TClapMarkShape shape = ClapMarkShape(Rhythm, k);
    if (!shape.Valid)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.fillRect(QRect(shape.Press.x() - 1, shape.Press.y(), 3, 4), shape.Colour);
    // Each hold line is filled 1 px tall, including both end points.
    for (const QLine& line : shape.Hold)
        Canvas.fillRect(QRect(line.p1(), QSize(line.dx() + 1, 1)), shape.Colour);
    if (shape.Release)
        Canvas.fillRect(QRect(shape.Release->x(), shape.Release->y() + 1, 1, 3), shape.Colour);
    Canvas.restore();
}

void DrawClapMarks(const tClapRhythm& Rhythm, QPainter& Canvas)
{
    for (int k = 1; k <= Rhythm.ClapCount; ++k)
        DrawClapMark(Rhythm, k, Canvas);
}

void ConnectClapRepaint(tClapRhythm& Rhythm)
{
    tBasicStaff* frame = Rhythm.StaffFrame.get();
    // Every clap change repaints the staff widget. The clap index is not used.
    Rhythm.OnClapChanged = [frame](int) {
        if (frame && frame->PaintBox)
            frame->PaintBox->update();
    };
}

} // namespace kv
