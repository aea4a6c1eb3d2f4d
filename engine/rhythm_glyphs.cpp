// Rhythm notation pictures built on the music font's heads, flags and rests.
#include "engine/rhythm_glyphs.h"

#include "core/rhythm_setup.h"
#include "engine/music_glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Distance from the anchor of a head to its rightmost inked column.
double MeasureHeadHalfWidth()
{
    // Paints the rhythm notation's notes, rests, time signatures and result marks with the music
    // font's glyphs, and caches the note and time-signature pictures for the rhythm objects. The
    // head's half width is measured once from the rendered head glyph, and the stem x of every
    // note follows from it. TMusicRhythmGlyphSource draws each picture on first request and keeps
    // it. TScopedRhythmGlyphSource installs that source through SetRhythmGlyphSource and puts back
    // the previous one when it ends.
    const TGlyphImage& head = MusicGlyph(TMusicSymbol::BlackNoteHead, RhythmStaffSpace, Qt::black);
    const QImage& image = head.Image;
    int right = -1;
    // Each row is scanned from the right only down to the rightmost column found so far, and alpha
    // above 96 counts as ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 1; x > right; --x)
            if (qAlpha(image.pixel(x, y)) > 96) {
                right = x;
                break;
            }
    // A blank glyph falls back to 0.6 staff space, 4.5 px.
    if (right < 0)
        return RhythmStaffSpace * 0.6;
    // Clamped to 3..7.5 px; for example, ink up to column 9 with the anchor at x 4 gives 6 px.
    return std::clamp(right + 1 - head.Anchor.x(), RhythmStaffSpace * 0.4, RhythmStaffSpace);
}

} // namespace

double RhythmHeadHalfWidth()
{
    // Measured on the first call only; the static keeps the value for all later calls.
    static const double halfWidth = MeasureHeadHalfWidth();
    return halfWidth;
}

// The stem's centre lies 0.6 px inside the head's right edge.
double RhythmStemX(double headCentreX) { return headCentreX + RhythmHeadHalfWidth() - 0.6; }

void PaintRhythmNote(QPainter& painter, int value, QPointF head, double stemTop, bool withFlags, QColor colour)
{
    if (value < 1 || value > 6)
        return;
    // A whole note is a single glyph without a stem.
    if (value == 1) {
        DrawMusicGlyph(painter, TMusicSymbol::WholeNote, head, RhythmStaffSpace, colour);
        return;
    }
    DrawMusicGlyph(painter, value == 2 ? TMusicSymbol::HalfNoteHead : TMusicSymbol::BlackNoteHead, head,
                   RhythmStaffSpace, colour);
    const double stemX = RhythmStemX(head.x());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::FlatCap));
    // The stem runs from 1.5 px above the head centre up to stemTop.
    painter.drawLine(QPointF(stemX, head.y() - 1.5), QPointF(stemX, stemTop));
    painter.restore();
    // Values 4, 5 and 6 take one, two and three flags, indexed by value - 4 and hung at the stem's
    // top.
    if (withFlags && value >= 4) {
        static constexpr TMusicSymbol flags[] = {TMusicSymbol::EighthFlag, TMusicSymbol::SixteenthFlag,
                                                 TMusicSymbol::ThirtySecondFlag};
        DrawMusicGlyph(painter, flags[value - 4], QPointF(stemX - 0.6, stemTop), RhythmStaffSpace, colour);
    }
}

void PaintRhythmRest(QPainter& painter, int value, double left, double lineY, QColor colour)
{
    static constexpr TMusicSymbol rests[] = {TMusicSymbol::WholeRest,     TMusicSymbol::HalfRest,
                                             TMusicSymbol::QuarterRest,   TMusicSymbol::EighthRest,
                                             TMusicSymbol::SixteenthRest, TMusicSymbol::ThirtySecondRest};
    if (value < 1 || value > 6)
        return;
    const TMusicSymbol symbol = rests[value - 1];
    const TGlyphImage& glyph = MusicGlyph(symbol, RhythmStaffSpace, colour);
    // The whole rest hangs from the line, the half rest sits on it, the others stand across it.
    double y = lineY;
    // The whole rest's centre sits half its height below the line, less 1 px, and the half rest's
    // centre sits the same amount above it. Values 4..6 drop by a quarter staff space per step:
    // 1.875, 3.75 and 5.625 px.
    if (value == 1)
        y = lineY + glyph.Image.height() / 2.0 - 1;
    else if (value == 2)
        y = lineY - glyph.Image.height() / 2.0 + 1;
    else if (value >= 4)
        y = lineY + RhythmStaffSpace * 0.25 * (value - 3);
    const double centreX = left + glyph.Image.width() / 2.0;
    painter.drawImage(glyph.TopLeftFor(QPointF(centreX, y)), glyph.Image);
}

QImage RhythmNotePicture(int value)
{
    QImage image(RhythmGlyphWidth, RhythmGlyphHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (value < 1 || value > 6)
        return image;
    QPainter painter(&image);
    // The stem top in picture coordinates is 20 - 17 = 3, and the head lies at (5, 27).
    PaintRhythmNote(painter, value, RhythmGlyphHead, RhythmStemTopY - RhythmGlyphTop, true, Qt::black);
    return image;
}

QImage RhythmTimeSignaturePicture(int number)
{
    // Numbers outside 1..TimeSignatureCount give a null image.
    if (number < 1 || number > TimeSignatureCount)
        return {};
    const TTimeSignatureDef& def = TimeSignatureDefs[size_t(number)];
    QImage image(RhythmTimeSignatureWidth, RhythmTimeSignatureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(19);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The two numbers stand above and below the staff line.
    const int line = RhythmLineY - RhythmGlyphTop;
    // With the line at 44 - 17 = 27, the numerator fills the 20 px above the line and the
    // denominator the 20 px below it.
    painter.drawText(QRect(0, line - 20, RhythmTimeSignatureWidth, 20), Qt::AlignHCenter | Qt::AlignBottom,
                     QString::number(def.Numerator));
    painter.drawText(QRect(0, line, RhythmTimeSignatureWidth, 20), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(def.Denominator));
    return image;
}

void PaintRhythmResultMark(QPainter& painter, int mark, const QRect& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Shrinking the box by half a pixel keeps antialiased edges inside it; unknown marks paint
    // nothing, and save and restore keep the painter's state.
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF c = r.center();
    switch (mark) {
    case MarkLate:
    case MarkEarly: {
        // An arrow head pointing the way the clap was off: late right, early left.
        QPainterPath path;
        const double dir = mark == MarkLate ? 1 : -1;
        path.moveTo(c.x() + dir * r.width() / 2, c.y());
        path.lineTo(c.x() - dir * r.width() / 2, r.top());
        path.lineTo(c.x() - dir * r.width() / 2, r.bottom());
        path.closeSubpath();
        painter.fillPath(path, mark == MarkLate ? QColor(214, 120, 0) : QColor(30, 90, 200));
        break;
    }
    case MarkMissed:
        painter.setPen(QPen(QColor(200, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(r.topLeft() + QPointF(1.5, 1.5), r.bottomRight() - QPointF(1.5, 1.5));
        painter.drawLine(r.topRight() + QPointF(-1.5, 1.5), r.bottomLeft() + QPointF(1.5, -1.5));
        break;
    case MarkOnTime:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 140, 40));
        painter.drawEllipse(r);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(r.left() + 2.5, c.y()), QPointF(c.x() - 0.5, r.bottom() - 2.5),
                                        QPointF(r.right() - 2.2, r.top() + 2.5)}));
        break;
    default:
        break;
    }
    painter.restore();
}

// Always returns true; each value's picture is drawn at the first call and reused afterwards.
bool TMusicRhythmGlyphSource::NoteValueGlyphs(std::array<QImage, 6>& glyphs)
{
    for (int v = 1; v <= 6; ++v) {
        QImage& picture = noteValues_[size_t(v - 1)];
        if (picture.isNull())
            picture = RhythmNotePicture(v);
        glyphs[size_t(v - 1)] = picture;
    }
    return true;
}

QImage TMusicRhythmGlyphSource::TimeSignatureGlyph(int number)
{
    if (number < 1 || number > TimeSignatureCount)
        return {};
    // Indexed by number, so slot 0 stays unused.
    QImage& picture = timeSignatures_[size_t(number)];
    if (picture.isNull())
        picture = RhythmTimeSignaturePicture(number);
    return picture;
}

TScopedRhythmGlyphSource::TScopedRhythmGlyphSource()
    : previous_(SetRhythmGlyphSource(&source_))
{ }

// Restores whatever was installed before, so nested scopes must end in reverse order.
TScopedRhythmGlyphSource::~TScopedRhythmGlyphSource() { SetRhythmGlyphSource(previous_); }

} // namespace kv
