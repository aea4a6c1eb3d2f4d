/*
 * Lays out and paints music staves: a framed paper area with tiled borders, clefs, key signatures
 * and key names, and the question's notes with ledger lines, stems, beams, flags and accidentals.
 * It also turns a mouse position into a spelled note. The layout functions return TStaffItem
 * records. PaintStaffItems draws them and StaffSymbolBounds measures them, so the same items give
 * both the picture and the hit rectangles kept in ToneSymbolRects, which DrawStepSizes avoids.
 * UpdateScrollBar sets LineSpacing, StaffGap, TopBase, SystemHeight and the playable range, which
 * NoteY, NoteAtY and the layout all read. RenderNotes writes x, y, row and shownAccidental back
 * into the caller's tones, and later calls read them.
 */
#include "engine/staff.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/code_page.h"
#include "core/settings.h"
#include "core/tone_naming.h"
#include "engine/music_glyphs.h"
#include "platform/runtime.h"

namespace kv {

// The playable range. UpdateScrollBar rewrites both ends, and NoteAtY clamps every note into them.
int StaffLowNote = 36;
int StaffHighNote = 95;
// The forced accidental for entered notes. A value of 10 or more turns forcing off in SpellNote
// and MouseDownAt.
int NoteAccidental = 0;

namespace {

const QColor kInk(0x14, 0x14, 0x14);
const QColor kReferenceInk(0x6a, 0x8c, 0xc8); // the selected (blended) drawing style
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Rounds toward negative infinity, in step with FloorMod: FloorDiv(-1, 12) = (-1 - 11) / 12 = -1.
int FloorDiv(int a, int b) { return (a - FloorMod(a, b)) / b; }

// Letter step of a pitch class by the key's direction (flats for keys below 1).
int StepOf(int note, int key)
{
    const int pc = FloorMod(note, 12);
    // The test is key < 1, so key 0 takes the flat spellings too.
    return key < 1 ? FlatSpelling[pc].step : SharpSpelling[pc].step;
}

// Positive codes are flats and negative codes are sharps. Any other value, 0 included, draws a
// natural.
TMusicSymbol AccidentalSymbol(int code)
{
    switch (code) {
    case 1:
        return TMusicSymbol::Flat;
    case 2:
        return TMusicSymbol::DoubleFlat;
    case -1:
        return TMusicSymbol::Sharp;
    case -2:
        return TMusicSymbol::DoubleSharp;
    default:
        return TMusicSymbol::Natural;
    }
}

double HeadHalfWidth(int noteValue, double space)
{
    const TGlyphImage& g = MusicGlyph(noteValue <= 1 ? TMusicSymbol::WholeNote : TMusicSymbol::BlackNoteHead, space,
                                      Qt::black);
    // Note values up to 1 measure the whole-note glyph; all others measure the black head. The
    // image width less two pixels is halved.
    return (g.Image.width() - 2) / 2.0;
}

// Items of the staff's layout.
TStaffItem LineItem(TStaffItem::TKind kind, QColor colour, int tone, QLineF line)
{
    TStaffItem item;
    item.Kind = kind;
    item.Colour = colour;
    item.Tone = tone;
    item.Line = line;
    return item;
}

TStaffItem RectItem(TStaffItem::TKind kind, QRect rect)
{
    TStaffItem item;
    item.Kind = kind;
    item.Colour = kInk;
    item.Rect = rect;
    return item;
}

TStaffItem SymbolItem(TStaffItem::TKind kind, QColor colour, int tone, TMusicSymbol symbol, QPointF place, double space,
                      bool flipped = false)
{
    TStaffItem item;
    item.Kind = kind;
    item.Colour = colour;
    item.Tone = tone;
    item.Symbol = symbol;
    item.Place = place;
    item.Space = space;
    item.Flipped = flipped;
    return item;
}

// ---------------------------------------------------------------- frame pictures
QImage MakePaper()
{
    QImage img(64, 64, QImage::Format_RGB32);
    // A fixed seed makes the texture the same on every run. n falls in -3..3, and the red channel
    // is capped at 252 + 3 = 255.
    uint32_t seed = 12345;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n = static_cast<int>((seed >> 16) % 7) - 3;
            img.setPixel(x, y, qRgb(252 + std::min(3, n), 249 + n, 240 + n));
        }
    return img;
}

QColor Mix(QColor a, QColor b, double t)
{
    // Interpolates each channel linearly: t = 0 gives a and t = 1 gives b.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

const QColor kFrameLight(0xd4, 0xd7, 0xde);
const QColor kFrameMid(0x9a, 0xa0, 0xad);
const QColor kFrameDark(0x5e, 0x64, 0x70);

// Tiles of 32 x 11: top 0 start, 1 middle, 2 end, 6 fill; bottom 3 start, 4 middle, 5 end, 7 fill.
std::vector<QImage> MakeBorderTiles()
{
    std::vector<QImage> tiles;
    for (int i = 0; i < 8; ++i) {
        QImage img(32, 11, QImage::Format_ARGB32_Premultiplied);
        const bool bottom = i == 3 || i == 4 || i == 5 || i == 7;
        for (int y = 0; y < 11; ++y) {
            const double t = y / 10.0;
            // Top tiles reach the mid colour by about a third of their height (t * 3 reaches 1)
            // and stay flat below. Bottom tiles blend over their whole height.
            const QColor c = bottom ? Mix(kFrameMid, kFrameDark, t) : Mix(kFrameLight, kFrameMid, std::min(1.0, t * 3));
            for (int x = 0; x < 32; ++x)
                img.setPixel(x, y, c.rgb());
        }
        if (bottom) {
            QPainter p(&img);
            p.setPen(kFrameDark.darker(130));
            p.drawLine(0, 10, 31, 10);
            // The start tile of the bottom edge gets a light left edge, and the end tile gets a
            // dark right edge.
            if (i == 3) {
                p.setPen(kFrameLight);
                p.drawLine(0, 0, 0, 10);
            }
            if (i == 5) {
                p.setPen(kFrameDark.darker(130));
                p.drawLine(31, 0, 31, 10);
            }
        } else if (i == 0 || i == 2) {
            QPainter p(&img);
            p.setPen(i == 0 ? kFrameLight.lighter(110) : kFrameDark);
            p.drawLine(i == 0 ? 0 : 31, 0, i == 0 ? 0 : 31, 10);
        }
        tiles.push_back(img);
    }
    return tiles;
}

// Tiles of 16 x 32: left 0 start, 1 middle, 2 fill; right 3 start, 4 middle, 6 fill, 5 end;
// 6..9 also serve as the corner pieces top left, top right, bottom left, bottom right.
std::vector<QImage> MakeSideTiles()
{
    std::vector<QImage> tiles;
    for (int i = 0; i < 10; ++i) {
        QImage img(16, 32, QImage::Format_ARGB32_Premultiplied);
        // Tiles 0..5 are filled below. Tiles 6..9 stay transparent until the corner loop replaces
        // them.
        img.fill(Qt::transparent);
        if (i <= 5) {
            const bool right = i >= 3;
            for (int x = 0; x < 16; ++x) {
                const QColor c = right ? Mix(kFrameMid, kFrameDark, x / 15.0) : Mix(kFrameLight, kFrameMid, x / 7.0);
                for (int y = 0; y < 32; ++y)
                    img.setPixel(x, y, c.rgb());
            }
            if (right) {
                QPainter p(&img);
                p.setPen(kFrameDark.darker(130));
                p.drawLine(15, 0, 15, 31);
            }
        }
        tiles.push_back(img);
    }
    // Corner pieces: frame colour outside a quarter circle, so the paper has rounded corners.
    for (int corner = 0; corner < 4; ++corner) {
        QImage& img = tiles[6 + corner];
        const bool rightSide = corner == 1 || corner == 3;
        const bool bottomSide = corner >= 2;
        // Right tile 6 is also the right border's fill: keep it opaque there.
        QImage piece(16, 32, QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        const double r = 6;
        // The square of side r in the corner, minus a circle of radius r centred r inward, leaves
        // frame colour only outside the rounded corner; the rest of the 16 x 32 piece is
        // transparent.
        const QPointF c(rightSide ? 16 - r : r, bottomSide ? 32 - r : r);
        QRectF square(rightSide ? 16 - r : 0, bottomSide ? 32 - r : 0, r, r);
        outside.addRect(square);
        QPainterPath circle;
        circle.addEllipse(c, r, r);
        p.fillPath(outside.subtracted(circle), kFrameMid);
        p.end();
        // This replaces tile 6 as well. The right border fills with rightFill, which stays opaque.
        img = piece;
    }
    return tiles;
}

struct TFramePictures {
    QImage paper = MakePaper();
    std::vector<QImage> border = MakeBorderTiles();
    std::vector<QImage> side = MakeSideTiles();
    QImage rightFill = [] {
        QImage img(16, 32, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 32; ++y)
                img.setPixel(x, y, Mix(kFrameMid, kFrameDark, x / 15.0).rgb());
        return img;
    }();
};

const TFramePictures& Pictures()
{
    // A function-local static builds every picture once, on first use, and keeps them for the rest
    // of the run.
    static const TFramePictures pictures;
    return pictures;
}

// Draws tiles along a line: first at the start, middle every 32 (or 11/32) pixels, fill for the rest,
// last at the end.
void TileRun(QPainter& canvas, int length, int step, bool horizontal, const QImage& first, const QImage& middle,
             const QImage& fill, const QImage& last)
{
    auto at = [&](int pos, const QImage& img) {
        if (horizontal)
            canvas.drawImage(pos, 0, img);
        else
            canvas.drawImage(0, pos, img);
    };
    // Traced for length 100 and step 32: first at 0, middle at 32, fill at 64, and last at 100 -
    // 32 = 68, overlapping the fill. A length shorter than step puts last at 0.
    at(0, first);
    int pos = step;
    while (pos + step <= length - step) {
        at(pos, middle);
        pos += step;
    }
    while (pos < length - step) {
        at(pos, fill);
        pos += step;
    }
    at(std::max(0, length - step), last);
}

} // namespace

// ======================================================================== paint box
TStaffPaintBox::TStaffPaintBox(QWidget* parent)
    : QWidget(parent)
{
    // OnPaint has to cover the whole box, because nothing erases the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TStaffPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With no handler installed, the box is painted white.
    if (OnPaint)
        OnPaint(p);
    else
        p.fillRect(rect(), Qt::white);
}

void TStaffPaintBox::mousePressEvent(QMouseEvent* e)
{
    // The mouse handlers do nothing when no callback is set.
    if (OnMouseDown)
        OnMouseDown(e);
}

void TStaffPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e);
}

void TStaffPaintBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e);
}

const QImage& StaffPaperPicture() { return Pictures().paper; }
// The index is clamped, so out-of-range requests return the nearest tile and at() never throws.
const QImage& StaffBorderTile(int index) { return Pictures().border.at(static_cast<size_t>(std::clamp(index, 0, 7))); }
const QImage& StaffSideTile(int index) { return Pictures().side.at(static_cast<size_t>(std::clamp(index, 0, 9))); }

// ======================================================================== tBasicStaff
void tBasicStaff::ArrangeFrame()
{
    // For W = 400 and H = 200: the top is 405 x 3, the sides 187 tall starting at T + 3, the right
    // side starts at left + 389, the bottom is 10 tall at T + 190, and the scroll box is 381 x 187
    // at left + 8.
    const int W = FrameWidth, H = FrameHeight, T = FrameTop;
    // Keeps the frame at the left border's current x, so only sizes and vertical places change.
    const int left = LeftBorder ? LeftBorder->x() : 0;
    if (TopBorder)
        TopBorder->setGeometry(left, T, W + 5, 3);
    if (LeftBorder)
        LeftBorder->setGeometry(left, T + 3, 8, H - 13);
    if (RightBorder)
        RightBorder->setGeometry(left + W + 5 - 16, T + 3, 16, H - 13);
    if (BottomBorder)
        BottomBorder->setGeometry(left, T + 3 + H - 13, W + 5, 10);
    if (ScrollBox) {
        ScrollBox->setGeometry(left + 8, T + 3, W - 19, H - 13);
        if (PaintBox) {
            PaintBox->move(0, 0);
            // The box takes the viewport's width and at least its height, so it can be taller than
            // the viewport and scroll.
            PaintBox->resize(ScrollBox->width(), std::max(PaintBox->height(), ScrollBox->height()));
        }
    } else if (PaintBox) {
        PaintBox->setGeometry(left + 8, T + 3, W - 19, H - 13);
    }
}

void tBasicStaff::HookPaintHandlers()
{
    // Each border widget's paint events come to eventFilter, which draws its tiles.
    for (QWidget* w : {TopBorder.data(), LeftBorder.data(), RightBorder.data(), BottomBorder.data()})
        if (w)
            w->installEventFilter(this);
}

bool tBasicStaff::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (w && (w == TopBorder || w == BottomBorder || w == LeftBorder || w == RightBorder)) {
            QPainter p(w);
            if (w == TopBorder)
                PaintTopBorder(p, w->width());
            else if (w == BottomBorder)
                PaintBottomBorder(p, w->width());
            else if (w == LeftBorder)
                PaintLeftBorder(p, w->height());
            else
                PaintRightBorder(p, w->height());
            // Returning true stops the border widget's own paint handler from running.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void tBasicStaff::PaintTopBorder(QPainter& canvas, int width) const
{
    TileRun(canvas, width, 32, true, StaffBorderTile(0), StaffBorderTile(1), StaffBorderTile(6), StaffBorderTile(2));
}

void tBasicStaff::PaintBottomBorder(QPainter& canvas, int width) const
{
    TileRun(canvas, width, 32, true, StaffBorderTile(3), StaffBorderTile(4), StaffBorderTile(7), StaffBorderTile(5));
}

void tBasicStaff::PaintLeftBorder(QPainter& canvas, int height) const
{
    // The left side uses its fill tile as the end piece as well.
    TileRun(canvas, height, 32, false, StaffSideTile(0), StaffSideTile(1), StaffSideTile(2), StaffSideTile(2));
}

void tBasicStaff::PaintRightBorder(QPainter& canvas, int height) const
{
    TileRun(canvas, height, 32, false, StaffSideTile(3), StaffSideTile(4), Pictures().rightFill, StaffSideTile(5));
}

void tBasicStaff::PaintBackground(QPainter& canvas, QSize size) const
{
    // The paper is tiled first, then the four corner pieces round its corners.
    canvas.drawTiledPixmap(QRect(QPoint(0, 0), size), QPixmap::fromImage(StaffPaperPicture()));
    canvas.drawImage(0, 0, StaffSideTile(6));
    canvas.drawImage(size.width() - 16, 0, StaffSideTile(7));
    canvas.drawImage(0, size.height() - 32, StaffSideTile(8));
    canvas.drawImage(size.width() - 16, size.height() - 32, StaffSideTile(9));
}

void tBasicStaff::SetVisible(bool visible)
{
    FrameVisible = visible ? 1 : 0;
    for (QWidget* w : {TopBorder.data(), LeftBorder.data(), RightBorder.data(), BottomBorder.data()})
        if (w)
            w->setVisible(visible);
    // The scroll box holds the paint box, so showing or hiding it covers both.
    if (ScrollBox)
        ScrollBox->setVisible(visible);
    else if (PaintBox)
        PaintBox->setVisible(visible);
    // Becoming visible repaints the notes.
    if (visible && PaintBox)
        PaintBox->update();
}

// ======================================================================== TSheet
TSheet::TSheet() = default;

void TSheet::ArrangeFrame()
{
    tBasicStaff::ArrangeFrame();
    // Records the full width before UpdateScrollBar can narrow the box for the scroll bar.
    if (PaintBox)
        FullPaintWidth = PaintBox->width();
    if (ScrollBar && PaintBox) {
        const int w = ScrollBar->sizeHint().width();
        // A scroll bar without a parent is moved into the paint box's parent.
        if (!ScrollBar->parentWidget())
            ScrollBar->setParent(PaintBox->parentWidget());
        QPoint at(PaintBox->x() + FullPaintWidth - w, PaintBox->y());
        // When the two parents differ, the point is mapped through global coordinates.
        if (PaintBox->parentWidget() && ScrollBar->parentWidget()
            && ScrollBar->parentWidget() != PaintBox->parentWidget())
            at = ScrollBar->parentWidget()->mapFromGlobal(PaintBox->parentWidget()->mapToGlobal(at));
        ScrollBar->setGeometry(at.x(), at.y(), w, PaintBox->height());
        // The connection is made once. PaintBox is its context object, so it ends when the box is
        // destroyed.
        if (!scrollHooked_) {
            scrollHooked_ = true;
            QObject::connect(ScrollBar, &QScrollBar::valueChanged, PaintBox, [box = PaintBox] {
                if (box)
                    box->update();
            });
        }
    }
}

bool TSheet::ScrollBarShown() const { return ScrollBar && !ScrollBar->isHidden(); }

int TSheet::PaintWidth() const { return PaintBox ? PaintBox->width() : 0; }
int TSheet::PaintHeight() const { return PaintBox ? PaintBox->height() : 0; }

int TSheet::StaffTopY(int row, bool bassStaff) const
{
    int y = Top + row * SystemHeight;
    // The bass staff of a grand staff lies 4 spacings plus StaffGap below the treble staff's top.
    if (GrandStaff() && bassStaff)
        y += 4 * LineSpacing + StaffGap;
    return y;
}

bool TSheet::OnBassStaff(const TQuestionTone& tone) const
{
    if (!GrandStaff())
        return false;
    const int p = tone.note + tone.accidental;
    // On the bass staff when ClefKind is 2, when ClefKind is 0 and the pitch is below 60, or when
    // lowVoice is set.
    return ClefKind == 2 || (ClefKind == 0 && p < 60) || tone.lowVoice != 0;
}

int TSheet::NoteY(int p, int row, bool bassStaff) const
{
    const int L = LineSpacing;
    const int s = StepOf(p, Key);
    // With L = 10, Top = 0 and row 0, a pitch in octave 5 (60..71) at letter step s lies at y = 50
    // - 5s. Each octave up subtracts 35, which is seven half spacings.
    int y = Top + 5 * L + row * SystemHeight - (FloorDiv(p, 12) - 5) * (7 * L / 2) - (s * L) / 2;
    // ClefKind 4 and 5 move every note up by fixed amounts, and a grand staff's bass notes move
    // down to the lower staff.
    if (ClefKind == 4)
        y -= 6 * L;
    else if (ClefKind == 5)
        y -= 3 * L;
    else if (GrandStaff() && bassStaff)
        y += StaffGap - 2 * L;
    return y;
}

std::vector<int> TSheet::KeyAlteredSteps(int key)
{
    static constexpr int flats[6] = {6, 2, 5, 1, 4, 0};
    static constexpr int sharps[6] = {3, 0, 4, 1, 5, 2};
    std::vector<int> steps;
    // Uses the first |key| entries of the flat or sharp table, by the key's sign, and never more
    // than six.
    const int n = std::min(6, std::abs(key));
    for (int i = 0; i < n; ++i)
        steps.push_back(key < 0 ? flats[i] : sharps[i]);
    return steps;
}

int TSheet::KeyAccidentalY(int index, bool bassStaff, int row) const
{
    const int L = LineSpacing;
    // Offsets of the accidental pictures from the top line; the flat's picture has its place 20
    // pixels below its top, the sharp's 14.
    const int flatTop[6] = {2 * L - 20, L / 2 - 20, 5 * L / 2 - 20, L - 20, 3 * L - 20, 3 * L / 2 - 20};
    const int sharpTop[6] = {-14, 3 * L / 2 - 14, -(L / 2) - 14, L - 14, 5 * L / 2 - 14, L / 2 - 14};
    const int i = std::clamp(index, 0, 5);
    // Adding back 20 or 14 makes y the glyph's place rather than its top. With L = 10, the first
    // flat is placed 20 pixels below the top line.
    int y = StaffTopY(row, bassStaff) + (Key < 0 ? flatTop[i] + 20 : sharpTop[i] + 14);
    // Bass and ClefKind 4 staves move the signature down one spacing, and ClefKind 5 moves it half
    // a spacing.
    if (ClefKind == 4 || (GrandStaff() && bassStaff))
        y += L;
    else if (ClefKind == 5)
        y += L / 2;
    return y;
}

int TSheet::AfterKeyX() const
{
    const int n = ShowKey ? std::min(6, std::abs(Key)) : 0;
    // With no accidentals shown, the notes area begins at the fixed column 51.
    return n > 0 ? KeyAccidentalX(n) + 6 : 51;
}

int TSheet::LayOutStaff(std::vector<TStaffItem>& items, int x, int row, int width) const
{
    const int L = LineSpacing;
    const int top = StaffTopY(row, false);
    // Staff lines stop 6 pixels short of the right edge.
    const int right = width - 6;
    auto line = [&](int x1, int y1, int x2, int y2) {
        items.push_back(LineItem(TStaffItem::TKind::StaffLine, kInk, -1, QLineF(x1, y1, x2, y2)));
    };
    auto symbol = [&](TStaffItem::TKind kind, TMusicSymbol sym, QPointF place) {
        items.push_back(SymbolItem(kind, kInk, -1, sym, place, L));
    };
    auto lines = [&](int t) {
        for (int i = 0; i < 5; ++i)
            line(x + 6, t + i * L, right, t + i * L);
    };
    lines(top);
    if (GrandStaff()) {
        const int bassTop = StaffTopY(row, true);
        lines(bassTop);
        // A vertical line and a 3-pixel brace join the treble and bass staves of a grand staff.
        line(x + 6, top, x + 6, bassTop + 4 * L);
        items.push_back(RectItem(TStaffItem::TKind::Brace, QRect(x + 2, top, 3, bassTop + 4 * L - top + 1)));
        symbol(TStaffItem::TKind::Clef, TMusicSymbol::TrebleClef, QPointF(x + 12, top + 3 * L));
        symbol(TStaffItem::TKind::Clef, TMusicSymbol::BassClef, QPointF(x + 12, bassTop + L));
    } else if (ClefKind == 4) {
        symbol(TStaffItem::TKind::Clef, TMusicSymbol::BassClef, QPointF(x + 12, top + L));
    } else if (ClefKind == 5) {
        symbol(TStaffItem::TKind::Clef, TMusicSymbol::CClef, QPointF(x + 12, top + 2 * L));
    } else {
        symbol(TStaffItem::TKind::Clef, TMusicSymbol::TrebleClef, QPointF(x + 12, top + 3 * L));
    }
    if (ShowKey && Key != 0) {
        const int n = std::min(6, std::abs(Key));
        const TMusicSymbol sym = Key < 0 ? TMusicSymbol::Flat : TMusicSymbol::Sharp;
        // The accidentals stand a fixed step apart whatever the line spacing: each is drawn at the
        // size whose ink leaves a free column before the next one.
        const double space = MusicGlyphSpaceForInkWidth(sym, L, KeyAccidentalX(1) - KeyAccidentalX(0) - 1);
        auto accidental = [&](int ax, int ay) {
            items.push_back(SymbolItem(TStaffItem::TKind::KeyAccidental, kInk, -1, sym, QPointF(ax, ay), space));
        };
        for (int i = 0; i < n; ++i) {
            // Each accidental is placed 4 pixels right of its KeyAccidentalX column.
            const int ax = x + KeyAccidentalX(i) + 4;
            accidental(ax, KeyAccidentalY(i, false, row));
            if (GrandStaff())
                accidental(ax, KeyAccidentalY(i, true, row));
        }
    }
    if (ShowKeyName) {
        TStaffItem name;
        name.Kind = TStaffItem::TKind::KeyName;
        name.Colour = kInk;
        name.Text = LanguageToDisplay(KeyName(Key, Minor != 0));
        if (Minor)
            name.Text += QStringLiteral("m");
        // The key name's font is at least 9 pixels, otherwise L + 3.
        name.FontPixels = std::max(9, L + 3);
        name.Bold = true;
        const int gapTop = top + 4 * L;
        // The name is centred in the gap below the treble staff: StaffGap high on a grand staff,
        // otherwise 2 spacings plus 4.
        const int gapHeight = GrandStaff() ? StaffGap : 2 * L + 4;
        name.Rect = QRect(x + 20, gapTop, AfterKeyX() - 20, gapHeight);
        items.push_back(name);
    }
    // Returns the x where the notes may begin.
    return x + AfterKeyX();
}

int TSheet::DrawStaff(QPainter& canvas, int x, int row)
{
    std::vector<TStaffItem> items;
    const int notesX = LayOutStaff(items, x, row, PaintWidth());
    PaintStaffItems(canvas, items);
    return notesX;
}

std::vector<int> TSheet::LedgerLines(int y, int row, bool bass) const
{
    std::vector<int> out;
    const int L = LineSpacing;
    const int top = StaffTopY(row, bass);
    const int bottom = top + 4 * L;
    // Ledger lines below start one spacing under the bottom line and continue while within L/4
    // past the head. With L = 10, top = 100 and y = 165, this gives 150 and 160; 170 exceeds
    // 167.5.
    for (int ly = bottom + L; ly <= y + L / 4; ly += L)
        out.push_back(ly);
    for (int ly = top - L; ly >= y - L / 4; ly -= L)
        out.push_back(ly);
    return out;
}

void TSheet::DrawLedgerLines(QPainter& canvas, int x, const std::vector<int>& lines, bool reference) const
{
    // Ledger lines are drawn without antialiasing, so they stay one pixel sharp.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(reference ? kSilver : kInk, 1));
    for (int ly : lines)
        canvas.drawLine(x - 10, ly, x + 10, ly);
}

void TSheet::CheckCompactLayout(const TQuestionTone* Tones, int Count, int Second)
{
    // Counts the bar ends among the first Count + Second tones; a null array counts none.
    const int n = std::max(0, Count + Second);
    int b = 0;
    for (int i = 0; i < n; ++i)
        if (Tones && Tones[i].barEnd != 0)
            ++b;
    // For example, width 600 with a shown key of 2: room = 600 - 16 - 89 = 495. Ten tones in four
    // bars, not in chord mode, need 25 * 14 = 350, so the layout is not compact.
    const int room = PaintWidth() - (ShowKey ? 8 * std::abs(Key) : 0) - 89;
    const int need = ChordMode ? 75 * b : 25 * (b + n);
    // Compact layout is possible only when Second is at least 1.
    CompactLayout = (Second >= 1 && room < need) ? 1 : 0;
}

namespace {
// The per-tone record of the note layout: the tone's index, its chord or bar group, its staff, its
// x before any shift, and its natural pitch.
struct TPlaced {
    int index;
    int group; // chord or bar number
    bool bass;
    int baseX;
    int p; // natural note
    // Set for a tone moved right to clear a second inside a chord.
    bool shifted = false;
};
} // namespace

QImage TSheet::RenderNotes(TQuestionTone* Tones, int Count, bool Reserve)
{
    const QSize size(std::max(1, PaintWidth()), std::max(1, PaintHeight()));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    // Top follows the scroll position, so the staves scroll while TopBase stays fixed.
    Top = ScrollBarShown() ? TopBase - ScrollBar->value() : TopBase;
    PaintBackground(canvas, size);
    const std::vector<TStaffItem> items = LayOutNotes(Tones, Count, Reserve, PaintWidth());
    // Collects the bounds of note heads and accidentals before painting. DrawStepSizes keeps its
    // labels clear of them.
    ToneSymbolRects.clear();
    for (const TStaffItem& item : items)
        if (item.Tone >= 0 && (item.Kind == TStaffItem::TKind::NoteHead || item.Kind == TStaffItem::TKind::Accidental))
            ToneSymbolRects.emplace_back(item.Tone, StaffSymbolBounds(item));
    PaintStaffItems(canvas, items);
    canvas.end();
    return image;
}

std::vector<TStaffItem> TSheet::LayOutNotes(TQuestionTone* Tones, int Count, bool Reserve, int width)
{
    std::vector<TStaffItem> items;
    // A null tone array is laid out as an empty one.
    if (!Tones)
        Count = 0;
    const int L = LineSpacing;

    // Rows, groups and tone counts.
    int rows = 1;
    // In compact layout, a barEnd of 2 starts a new row unless it ends the last tone. g and r then
    // become the largest group and tone counts of any single row.
    int g = 0, r = Count;
    {
        int gRow = 0, rRow = 0, gMax = 0, rMax = 0;
        for (int i = 0; i < Count; ++i) {
            ++rRow;
            if (Tones[i].barEnd != 0)
                ++gRow, ++g;
            if (CompactLayout && Tones[i].barEnd == 2) {
                gMax = std::max(gMax, gRow), rMax = std::max(rMax, rRow);
                gRow = rRow = 0;
                if (i + 1 < Count)
                    ++rows;
            }
        }
        if (CompactLayout) {
            g = std::max(gMax, gRow);
            r = std::max(rMax, rRow);
        }
    }

    int startX = 0;
    // Each row draws its own staff. startX is the same for every row and is kept from the last
    // one.
    for (int row = 0; row < rows; ++row)
        startX = LayOutStaff(items, 0, row, width);

    // The width left for notes keeps an 18-pixel right margin.
    const int w = width - 18 - startX;
    if (ChordMode && g > 0)
        NoteSpacing = w / (3 * g);
    else if (Count > 0)
        NoteSpacing = w / (3 * (Reserve ? 1 : 0) + r + g + 1);
    NoteSpacing = std::clamp(NoteSpacing, 25, 46);
    FirstNoteX = startX + NoteSpacing;

    // Places.
    std::vector<TPlaced> placed;
    placed.reserve(static_cast<size_t>(Count));
    {
        int x = FirstNoteX, row = 0, group = 0;
        for (int i = 0; i < Count; ++i) {
            TQuestionTone& t = Tones[i];
            // The tone at the insert point that MouseDownAt chose moves one spacing right, leaving
            // a gap to show where a new tone would go.
            if (i == InsertIndex && !ChordMode)
                x += NoteSpacing;
            const int p = t.note + t.accidental;
            const bool bass = OnBassStaff(t);
            // Writes the layout back into the caller's tones. shownAccidental 255 means none shown
            // until the accidental pass below decides.
            t.x = x;
            t.row = static_cast<uint8_t>(row);
            t.y = NoteY(p, row, bass);
            t.shownAccidental = 255;
            placed.push_back({i, group, bass, x, p});
            // In chord mode the tones of a group share one x, and a bar end moves on by three
            // spacings.
            if (ChordMode) {
                if (t.barEnd != 0) {
                    x += 3 * NoteSpacing;
                    ++group;
                }
            } else {
                x += NoteSpacing;
                if (t.barEnd != 0) {
                    // The bar line after the tone.
                    const int top = StaffTopY(row, false);
                    // A bar line spans from the treble top to the bottom line of the lowest staff.
                    const int bottom = StaffTopY(row, GrandStaff()) + 4 * L;
                    items.push_back(RectItem(TStaffItem::TKind::BarLine, QRect(x, top, 1, bottom - top + 1)));
                    x += NoteSpacing;
                    ++group;
                }
            }
            // A compact row break restarts x at the first note column.
            if (CompactLayout && t.barEnd == 2 && i + 1 < Count) {
                ++row;
                x = FirstNoteX;
            }
        }
    }

    // Seconds inside a chord: the upper note of a second moves right, unless the lower one is an
    // added tone (not root, third or fifth), which then moves itself.
    if (ChordMode) {
        for (size_t k = 0; k < placed.size(); ++k) {
            TQuestionTone& t = Tones[placed[k].index];
            if (t.note == 0)
                continue;
            const bool sameNext = k + 1 < placed.size() && placed[k + 1].group == placed[k].group
                && Tones[placed[k + 1].index].note != 0;
            const bool samePrev = k > 0 && placed[k - 1].group == placed[k].group
                && Tones[placed[k - 1].index].note != 0;
            const bool addedTone = t.chordStep != 0 && t.chordStep != 2 && t.chordStep != 4;
            // Traced for a root at y 50, an added tone at 45 and a third at 40, with L = 10. The
            // root stays. The added tone shifts, because its next neighbour is closer than L and
            // the root did not shift. The third stays, because its previous neighbour shifted.
            if (addedTone && sameNext && std::abs(Tones[placed[k + 1].index].y - t.y) < L
                && !(samePrev && placed[k - 1].shifted))
                placed[k].shifted = true;
            else if (samePrev && !placed[k - 1].shifted && std::abs(Tones[placed[k - 1].index].y - t.y) < L)
                placed[k].shifted = true;
            if (placed[k].shifted)
                t.x += 14;
        }
    }

    // Accidentals: shown where the alteration differs from what the key and the bar imply.
    {
        const std::vector<int> altered = ShowKey ? KeyAlteredSteps(Key) : std::vector<int>{};
        std::map<int, int> bar;
        for (size_t k = 0; k < placed.size(); ++k) {
            TQuestionTone& t = Tones[placed[k].index];
            if (t.note != 0) {
                const int p = placed[k].p;
                const int step = StepOf(p, Key);
                int implied = 0;
                // A step altered by the key implies a sharp (code -1) in sharp keys and a flat
                // (code 1) otherwise.
                if (std::find(altered.begin(), altered.end(), step) != altered.end())
                    implied = Key > 0 ? -1 : 1;
                auto it = bar.find(p);
                if (it != bar.end())
                    implied = it->second;
                if (t.accidental != implied)
                    t.shownAccidental = EncodeShownAccidental(t.accidental);
                bar[p] = t.accidental;
            }
            // Bar memory is cleared after each bar end, rest tones included.
            if (t.barEnd != 0)
                bar.clear();
        }
    }

    // Ledger lines first (under the heads), then stems and beams, heads and flags, accidentals.
    for (const TPlaced& pl : placed) {
        const TQuestionTone& t = Tones[pl.index];
        if (t.note == 0)
            continue;
        for (int ly : LedgerLines(t.y, t.row, pl.bass))
            items.push_back(LineItem(TStaffItem::TKind::LedgerLine, t.mark == 0 ? kSilver : kInk, pl.index,
                                     QLineF(t.x - 10, ly, t.x + 10, ly)));
    }

    const double space = L;
    // Stem positions come from the black head's width, whatever the note value.
    const double headHalf = HeadHalfWidth(3, space);
    auto stem = [&](int index, QColor colour, QPointF from, QPointF to) {
        items.push_back(LineItem(TStaffItem::TKind::Stem, colour, index, QLineF(from, to)));
    };

    // Stems of chords, and beams of rows.
    auto midLine = [&](const TPlaced& pl) { return StaffTopY(Tones[pl.index].row, pl.bass) + 2 * L; };
    std::vector<bool> stemDrawn(placed.size(), false);

    if (ChordMode) {
        size_t k = 0;
        while (k < placed.size()) {
            size_t e = k;
            while (e + 1 < placed.size() && placed[e + 1].group == placed[k].group)
                ++e;
            // value is the longest note value in the chord. far is the offset of the head farthest
            // from its middle line.
            int value = 0, minY = INT32_MAX, maxY = INT32_MIN, far = 0, baseX = placed[k].baseX;
            bool reference = false;
            for (size_t j = k; j <= e; ++j) {
                const TQuestionTone& t = Tones[placed[j].index];
                if (t.note == 0)
                    continue;
                value = std::max<int>(value, t.noteValue);
                const int y = t.y; // a copy: the packed record's field may be misaligned
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                const int d = t.y - midLine(placed[j]);
                if (std::abs(d) > std::abs(far))
                    far = d;
                reference = reference || t.mark == 0;
            }
            // A chord gets one shared stem only when some note value is at least 2 and at least
            // one sounding tone exists (minY <= maxY).
            if (value >= 2 && minY <= maxY) {
                // Heads lying mostly below the middle line (far >= 0) get an up stem. It runs from
                // the lowest head to 3.5 spacings above the highest.
                const bool up = far >= 0;
                const double sx = up ? baseX + headHalf - 0.6 : baseX - headHalf + 0.6;
                const double y1 = up ? maxY : minY;
                const double y2 = up ? minY - 3.5 * L : maxY + 3.5 * L;
                stem(placed[k].index, reference ? kReferenceInk : kInk, QPointF(sx, y1), QPointF(sx, y2));
            }
            // Every tone of the group is marked, so none of them also gets a stem of its own
            // below.
            for (size_t j = k; j <= e; ++j)
                stemDrawn[j] = true;
            k = e + 1;
        }
    } else {
        // Beam groups: consecutive tones with the same beam group number (byte 10, not 0).
        size_t k = 0;
        while (k < placed.size()) {
            const TQuestionTone& first = Tones[placed[k].index];
            size_t e = k;
            // A beam group is a run of consecutive sounding tones on one row whose beamGroup
            // matches and is not 0, with note values of 4 or more.
            if (first.beamGroup != 0 && first.note != 0 && first.noteValue >= 4)
                while (e + 1 < placed.size() && Tones[placed[e + 1].index].beamGroup == first.beamGroup
                       && Tones[placed[e + 1].index].note != 0 && Tones[placed[e + 1].index].noteValue >= 4
                       && Tones[placed[e + 1].index].row == first.row)
                    ++e;
            // A group of one tone gets no beam and keeps its own stem and flag.
            if (e == k) {
                ++k;
                continue;
            }
            int sum = 0;
            for (size_t j = k; j <= e; ++j)
                sum += Tones[placed[j].index].y - midLine(placed[j]);
            // The stem direction follows the summed offsets from the middle lines: heads mostly
            // below give up stems.
            const bool up = sum >= 0;
            auto stemX = [&](size_t j) {
                const int x = Tones[placed[j].index].x;
                return up ? x + headHalf - 0.6 : x - headHalf + 0.6;
            };
            const double x0 = stemX(k), x1 = stemX(e);
            double y0 = Tones[placed[k].index].y + (up ? -3.5 : 3.5) * L;
            double y1 = Tones[placed[e].index].y + (up ? -3.5 : 3.5) * L;
            // The beam slope is limited to 0.15 pixel per pixel. Across 100 pixels, the far end
            // stays within 15 pixels of the near end.
            const double maxSlope = std::max(1.0, (x1 - x0)) * 0.15;
            y1 = std::clamp(y1, y0 - maxSlope, y0 + maxSlope);
            // Every stem at least 2.5 spaces long.
            double shift = 0;
            // Moves the whole beam until every stem is at least 2.5 spacings long. For up stems
            // the shift only grows more negative, which moves the beam up.
            for (size_t j = k; j <= e; ++j) {
                const double bx = stemX(j);
                const double by = y0 + (y1 - y0) * (bx - x0) / std::max(1.0, x1 - x0);
                const double headY = Tones[placed[j].index].y;
                if (up)
                    shift = std::min(shift, (headY - 2.5 * L) - by);
                else
                    shift = std::max(shift, (headY + 2.5 * L) - by);
            }
            y0 += shift;
            y1 += shift;
            auto beamY = [&](double bx) { return y0 + (y1 - y0) * (bx - x0) / std::max(1.0, x1 - x0); };
            bool reference = false;
            for (size_t j = k; j <= e; ++j)
                reference = reference || Tones[placed[j].index].mark == 0;
            const QColor ink = reference ? kReferenceInk : kInk;
            for (size_t j = k; j <= e; ++j) {
                const double bx = stemX(j);
                stem(placed[j].index, ink, QPointF(bx, Tones[placed[j].index].y), QPointF(bx, beamY(bx)));
                stemDrawn[j] = true;
            }
            // Beams are at least 3 pixels thick, otherwise half a spacing.
            const double thick = std::max(3.0, 0.5 * L);
            const double dir = up ? 1 : -1; // secondary beams lie toward the heads
            auto beam = [&](size_t j, double xa, double xb, double offset) {
                TStaffItem item;
                item.Kind = TStaffItem::TKind::Beam;
                item.Colour = ink;
                item.Tone = placed[j].index;
                item.Polygon << QPointF(xa, beamY(xa) + offset) << QPointF(xb, beamY(xb) + offset)
                             << QPointF(xb, beamY(xb) + offset + dir * thick)
                             << QPointF(xa, beamY(xa) + offset + dir * thick);
                items.push_back(item);
            };
            // The primary beam reaches half a pixel past both outer stems.
            beam(k, x0 - 0.5, x1 + 0.5, 0);
            const double second = dir * 0.75 * L;
            for (size_t j = k; j <= e; ++j) {
                const TQuestionTone& t = Tones[placed[j].index];
                if (t.noteValue < 5)
                    continue;
                // A second beam joins a tone to the next when both have value 5 or more and the
                // next has beamFlag 0. One secondary level is drawn for any value from 5 up.
                const bool withNext = j < e && Tones[placed[j + 1].index].noteValue >= 5
                    && Tones[placed[j + 1].index].beamFlag == 0;
                const bool withPrev = j > k && Tones[placed[j - 1].index].noteValue >= 5 && t.beamFlag == 0;
                if (withNext)
                    beam(j, stemX(j) - 0.5, stemX(j + 1) + 0.5, second);
                else if (!withPrev) {
                    const double len = 0.9 * L;
                    // An unjoined tone gets a stub of 0.9 spacing. It points right from the
                    // group's first tone or after a break, and left otherwise.
                    if (j < e && (j == k || t.beamFlag != 0))
                        beam(j, stemX(j) - 0.5, stemX(j) + len, second);
                    else
                        beam(j, stemX(j) - len, stemX(j) + 0.5, second);
                }
            }
            k = e + 1;
        }
    }

    for (size_t k = 0; k < placed.size(); ++k) {
        const TQuestionTone& t = Tones[placed[k].index];
        if (t.note == 0)
            continue;
        const QColor ink = t.mark == 0 ? kReferenceInk : kInk;
        // A head on or below the middle line gets an up stem.
        const bool stemUp = t.y >= midLine(placed[k]);
        // A tone draws its own stem only if no chord or beam stem covers it and its value is at
        // least 2. Flags are drawn only outside chord mode.
        const bool ownStem = !stemDrawn[k] && t.noteValue >= 2;
        LayOutOneNote(items, placed[k].index, t, ink, stemUp, ownStem, ownStem && !ChordMode);
    }

    // Accidentals, placed in columns so that a chord's accidentals do not collide.
    {
        size_t k = 0;
        while (k < placed.size()) {
            size_t e = k;
            // In chord mode accidentals are arranged per chord group, otherwise per tone.
            if (ChordMode)
                while (e + 1 < placed.size() && placed[e + 1].group == placed[k].group)
                    ++e;
            std::vector<size_t> order;
            for (size_t j = k; j <= e; ++j)
                if (Tones[placed[j].index].note != 0 && Tones[placed[j].index].shownAccidental != 255)
                    order.push_back(j);
            // Sorted from top to bottom, so the columns fill in that order.
            std::sort(order.begin(), order.end(),
                      [&](size_t a, size_t b) { return Tones[placed[a].index].y < Tones[placed[b].index].y; });
            std::vector<std::vector<int>> columns; // y of the accidentals in each column
            std::vector<double> columnRight;
            const double firstRight = placed[k].baseX - headHalf - 0.3 * L;
            for (size_t j : order) {
                const TQuestionTone& t = Tones[placed[j].index];
                const QColor ink = t.mark == 0 ? kReferenceInk : kInk;
                const TMusicSymbol symbol = AccidentalSymbol(ShownAccidentalCode(t.shownAccidental));
                const TGlyphImage& glyph = MusicGlyph(symbol, space, ink);
                const double glyphWidth = glyph.Image.width() - 2;
                size_t col = 0;
                // Each accidental takes the first column with no accidental within 3 spacings
                // vertically; otherwise a new column opens.
                while (col < columns.size()) {
                    bool clear = true;
                    for (int y : columns[col])
                        if (std::abs(y - t.y) < 3 * L)
                            clear = false;
                    if (clear)
                        break;
                    ++col;
                }
                if (col == columns.size()) {
                    columns.emplace_back();
                    // The first column's right edge is 0.3 spacing left of the head. Each new
                    // column ends a glyph width plus 0.2 spacing further left.
                    columnRight.push_back(col == 0 ? firstRight : columnRight[col - 1] - glyphWidth - 0.2 * L);
                }
                columns[col].push_back(t.y);
                const double right = columnRight[col];
                // Places the glyph so that its right side meets the column's right edge.
                const QPointF place(right - (glyphWidth - (glyph.Anchor.x() - 1)), t.y);
                items.push_back(SymbolItem(TStaffItem::TKind::Accidental, ink, placed[j].index, symbol, place, space));
            }
            k = e + 1;
        }
    }
    return items;
}

void TSheet::LayOutOneNote(std::vector<TStaffItem>& items, int index, const TQuestionTone& tone, QColor colour,
                           bool stemUp, bool withStem, bool flag) const
{
    const double space = LineSpacing;
    const int value = tone.noteValue;
    const int x = tone.x;
    const int y = tone.y;
    TMusicSymbol head = TMusicSymbol::BlackNoteHead;
    if (value <= 1)
        head = TMusicSymbol::WholeNote;
    else if (value == 2)
        head = TMusicSymbol::HalfNoteHead;
    items.push_back(SymbolItem(TStaffItem::TKind::NoteHead, colour, index, head, QPointF(x, y), space));
    // Whole notes, and notes whose stem is drawn elsewhere, get only the head.
    if (!withStem || value <= 1)
        return;
    const double headHalf = HeadHalfWidth(value, space);
    const double sx = stemUp ? x + headHalf - 0.6 : x - headHalf + 0.6;
    const int mid = StaffTopY(tone.row, OnBassStaff(tone)) + 2 * LineSpacing;
    // The stem is at least 3.5 spaces long and reaches the middle line from far-off heads. With L
    // = 10, a head at 200 and the middle at 140, the up stem ends at min(165, 140) = 140.
    const double end = stemUp ? std::min(y - 3.5 * space, double(mid)) : std::max(y + 3.5 * space, double(mid));
    items.push_back(LineItem(TStaffItem::TKind::Stem, colour, index, QLineF(QPointF(sx, y), QPointF(sx, end))));
    if (flag && value >= 4) {
        // Value 4 takes an eighth flag, 5 a sixteenth flag, and higher values a thirty-second
        // flag. The flag is mirrored when the stem points down.
        const TMusicSymbol f = value == 4 ? TMusicSymbol::EighthFlag
            : value == 5                  ? TMusicSymbol::SixteenthFlag
                                          : TMusicSymbol::ThirtySecondFlag;
        items.push_back(SymbolItem(TStaffItem::TKind::Flag, colour, index, f, QPointF(sx - 0.55, end), space, !stemUp));
    }
}

QRect StaffSymbolBounds(const TStaffItem& item)
{
    using K = TStaffItem::TKind;
    // Only glyph items have bounds; lines, rectangles, beams and key names return an empty
    // rectangle.
    if (item.Kind != K::Clef && item.Kind != K::KeyAccidental && item.Kind != K::NoteHead && item.Kind != K::Flag
        && item.Kind != K::Accidental)
        return {};
    const TGlyphImage& glyph = MusicGlyph(item.Symbol, item.Space, item.Colour, item.Flipped);
    // The rectangle is the glyph image's size at the top-left its anchor gives for the place.
    return QRect(glyph.TopLeftFor(item.Place), glyph.Image.size());
}

void PaintStaffItems(QPainter& canvas, const std::vector<TStaffItem>& items)
{
    using K = TStaffItem::TKind;
    for (const TStaffItem& item : items) {
        // Lines and bars of the staff are drawn sharp; stems, beams and the symbols over them smooth.
        const bool sharp = item.Kind == K::StaffLine || item.Kind == K::Brace || item.Kind == K::Clef
            || item.Kind == K::KeyAccidental || item.Kind == K::KeyName || item.Kind == K::BarLine
            || item.Kind == K::LedgerLine;
        canvas.setRenderHint(QPainter::Antialiasing, !sharp);
        switch (item.Kind) {
        case K::StaffLine:
        case K::LedgerLine:
            canvas.setPen(QPen(item.Colour, 1));
            canvas.drawLine(item.Line.toLine());
            break;
        case K::Brace:
        case K::BarLine:
            canvas.fillRect(item.Rect, item.Colour);
            break;
        case K::Stem:
            canvas.setPen(QPen(item.Colour, 1.1));
            canvas.drawLine(item.Line);
            break;
        case K::Beam:
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(item.Colour);
            canvas.drawPolygon(item.Polygon);
            canvas.setBrush(Qt::NoBrush);
            break;
        case K::KeyName: {
            // Key names use a generic serif family at the item's pixel size.
            QFont font(QStringLiteral("serif"));
            font.setPixelSize(item.FontPixels);
            font.setBold(item.Bold);
            canvas.setFont(font);
            canvas.setPen(item.Colour);
            canvas.drawText(item.Rect, Qt::AlignCenter, item.Text);
            break;
        }
        case K::Clef:
        case K::KeyAccidental:
        case K::NoteHead:
        case K::Flag:
        case K::Accidental:
            DrawMusicGlyph(canvas, item.Symbol, item.Place, item.Space, item.Colour, item.Flipped);
            break;
        }
    }
}

void TSheet::DrawNotes(QPainter& canvas, TQuestionTone* Tones, int Count, bool Reserve)
{
    // Notes are rendered off-screen first, which also refreshes ToneSymbolRects, and then copied
    // onto the canvas.
    const QImage image = RenderNotes(Tones, Count, Reserve);
    canvas.drawImage(0, 0, image);
}

void TSheet::DrawToneColumn(QPainter& canvas, const TQuestionTone& Tone, int x, bool Marker, int KeyFifths,
                            uint8_t Relative)
{
    const int L = LineSpacing;
    const int h = PaintHeight();
    // The column is 47 pixels wide, from x - 17.
    const QRect column(x - 17, 0, 47, h);
    // The paper is tiled from the column's own origin.
    if (HighColor)
        canvas.drawTiledPixmap(column, QPixmap::fromImage(StaffPaperPicture()), QPoint(x - 17, 0));
    else
        canvas.fillRect(column, Qt::white);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(kInk, 1));
    const int rows = GrandStaff() ? 2 : 1;
    for (int s = 0; s < rows; ++s) {
        // Only row 0 is drawn, with both staves of a grand staff.
        const int t = StaffTopY(0, s == 1);
        for (int i = 0; i < 5; ++i)
            canvas.drawLine(x - 17, t + i * L, x + 29, t + i * L);
    }
    if (Tone.note != 0) {
        const int p = Tone.note + Tone.accidental;
        bool bass = false;
        // ActiveClef 2 forces the bass staff and 1 the treble. Otherwise ClefKind 2 or a pitch
        // below 60 chooses bass.
        if (GrandStaff())
            bass = ActiveClef == 2 || (ActiveClef != 1 && (ClefKind == 2 || p < 60));
        const int y = NoteY(p, 0, bass);
        const int hx = x + 8;
        DrawLedgerLines(canvas, hx, LedgerLines(y, 0, bass), false);
        DrawMusicGlyph(canvas, TMusicSymbol::WholeNote, QPointF(hx, y), L, kInk);
        int implied = 0;
        if (ShowKey) {
            const auto altered = KeyAlteredSteps(Key);
            if (std::find(altered.begin(), altered.end(), StepOf(p, Key)) != altered.end())
                implied = Key > 0 ? -1 : 1;
        }
        // The accidental is compared with the key alone, with no memory of earlier tones in the
        // bar.
        if (Tone.accidental != implied) {
            const TGlyphImage& g = MusicGlyph(AccidentalSymbol(Tone.accidental), L, kInk);
            const double right = hx - HeadHalfWidth(1, L) - 0.25 * L;
            // The accidental's right edge stands 0.25 spacing left of the whole-note head.
            canvas.drawImage(g.TopLeftFor(QPointF(right - (g.Image.width() - 1 - g.Anchor.x()), y)), g.Image);
        }
        const QString name = LanguageToDisplay(ToneNameBySystem(Tone, KeyFifths, Relative));
        QFont font(QStringLiteral("serif"));
        font.setPixelSize(std::max(9, L + 2));
        canvas.setFont(font);
        canvas.setPen(kInk);
        const int gapTop = StaffTopY(0, false) + 4 * L;
        const int gapHeight = GrandStaff() ? StaffGap : 2 * L;
        canvas.drawText(QRect(x - 17, gapTop, 47, gapHeight), Qt::AlignCenter, name);
    }
    if (Marker) {
        // The marker sits 6 spacings below the top of the lowest staff, that is, 2 spacings under
        // its bottom line.
        const int my = StaffTopY(0, GrandStaff()) + 6 * L;
        if (!MarkerPicture.isNull()) {
            // A marker picture is centred on x + 6; without one, a small filled triangle is drawn.
            canvas.drawImage(x + 6 - MarkerPicture.width() / 2, my, MarkerPicture);
        } else {
            canvas.setRenderHint(QPainter::Antialiasing, true);
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(kInk);
            canvas.drawPolygon(QPolygonF({QPointF(x + 8, my), QPointF(x + 3, my + 7), QPointF(x + 13, my + 7)}));
            canvas.setBrush(Qt::NoBrush);
        }
    }
}

// ---------------------------------------------------------------- hit-testing and spelling
TStaffNote TSheet::NoteAtY(int y)
{
    const int L = LineSpacing;
    // Keeps y at 5 or more, so that clicks above the staff give no larger step counts.
    y = std::max(y, 5);
    if (!FixedClef) {
        // A grand staff takes the treble clef above the middle of the gap and the bass clef below
        // it.
        if (GrandStaff())
            ActiveClef = y < Top + 4 * L + StaffGap / 2 ? 1 : 2;
        else
            ActiveClef = ClefKind;
    }
    int reference;
    int yy;
    if (ActiveClef == 1 || ActiveClef == 3) {
        reference = Top + 19 * L;
        yy = y - 3;
    } else if (ActiveClef == 5) {
        reference = Top + 16 * L;
        yy = y - 3;
    } else {
        reference = Top + 13 * L;
        if (GrandStaff())
            reference += 4 * L + StaffGap;
        yy = y - 2;
    }
    // steps counts half spacings above the clef's reference. With L = 10, Top = 0 and the treble
    // reference at 190, y = 143 gives yy = 140 and steps = 10, so the note is 24 +
    // StepSemitones[3].
    const int steps = std::max(0, 2 * (reference - yy) / L);
    int note = (steps / 7) * 12 + 12 + StepSemitones[steps % 7];
    // The treble clefs never go below 48 or the range floor, and bass clefs never above 72 or the
    // range ceiling. The final clamp keeps every note in the playable range.
    if (ActiveClef == 1 || ActiveClef == 3)
        note = std::max(note, std::max(48, StaffLowNote));
    if (ActiveClef == 2 || ActiveClef == 4)
        note = std::min(note, std::min(72, StaffHighNote));
    note = std::clamp(note, StaffLowNote, std::max(StaffLowNote, StaffHighNote));
    return SpellNote(note, 1);
}

TStaffNote TSheet::SpellNote(int Note, int Mask) const
{
    // With forcing off, the note comes back unaltered.
    if (NoteAccidental >= 10)
        return {Note, 0};
    int a = 0;
    if (ShowKey) {
        const auto altered = KeyAlteredSteps(Key);
        if (std::find(altered.begin(), altered.end(), StepOf(Note, Key)) != altered.end())
            a = Key > 0 ? 1 : -1;
    }
    // When the settings allow mouse accidentals for this mask, the drag adds to the key's
    // alteration. Otherwise a forced accidental replaces it. Either way the result stays within
    // -2..2.
    if ((Settings.AccidentalsByMouse & Mask) != 0)
        a = std::clamp(a + MouseAccidental, -2, 2);
    else if (NoteAccidental != 0)
        a = std::clamp(NoteAccidental, -2, 2);
    return {Note + a, -a};
}

int TSheet::NoteSpelling(int Note, int Forced) const
{
    if (Forced == 0 || Forced >= 10) {
        const int pc = FloorMod(Note - OctaveShift, 12);
        // Without forcing, the spelling follows the key's direction, and the sharp table's value
        // is negated.
        return Key < 1 ? FlatSpelling[pc].accidental : -SharpSpelling[pc].accidental;
    }
    Forced = std::clamp(Forced, -2, 9);
    // When the note minus the forced value is not a natural pitch class, the forced value moves
    // one step toward zero. So a forced 2 becomes 1 there.
    if (((NaturalPitchClasses >> FloorMod(Note - Forced, 12)) & 1u) == 0)
        Forced += Forced > 0 ? -1 : 1;
    return -Forced;
}

TStaffNote TSheet::MouseDownAt(int x, int y, bool FindInsert, int Count, const TQuestionTone* Tones)
{
    MouseAccidental = NoteAccidental < 10 ? NoteAccidental : 0;
    // Moves the drag baseline 55 pixels per forced accidental, so the drag starts at that value.
    // With a forced 1, d begins at 55, which lies in the 40..70 band.
    MouseX = x - 55 * MouseAccidental;
    if (FindInsert && !ChordMode) {
        InsertIndex = Count;
        // The insert point is the first tone at or right of x; otherwise it is after the last
        // tone.
        for (int i = 0; i < Count; ++i)
            if (Tones && Tones[i].x >= x) {
                InsertIndex = i;
                break;
            }
        if (InsertIndex < Count && Tones)
            InsertX = Tones[InsertIndex].x - 10;
        if (PaintBox)
            PaintBox->update();
    }
    if (PaintBox)
        y = std::min(y, PaintHeight());
    return NoteAtY(y);
}

bool TSheet::MouseMoveAt(int x, int y, TStaffNote& Tone)
{
    if (Settings.AccidentalsByMouse != 0) {
        int d = x - MouseX;
        // Caps the drag at 110 pixels by moving the baseline, so moving back responds at once.
        // With a baseline of 100, a drag to 250 sets the baseline to 140 and gives 2; moving back
        // to 200 gives d = 60, which means 1.
        if (d > 110) {
            MouseX = x - 110;
            d = 110;
        } else if (d < -110) {
            MouseX = x + 110;
            d = -110;
        }
        if (d > 70)
            MouseAccidental = 2;
        else if (d > 40)
            MouseAccidental = 1;
        else if (d >= -40)
            MouseAccidental = 0;
        else if (d >= -70)
            MouseAccidental = -1;
        else
            MouseAccidental = -2;
    }
    const TStaffNote now = NoteAtY(y);
    // Reports a change only when the note or its accidental differs from the previous one.
    const bool changed = !(now == Tone);
    Tone = now;
    return changed;
}

bool TSheet::InKeyArea(int x, int y) const
{
    // The key area lies left of the midpoint before the first note, and between Top and the bottom
    // of a grand staff.
    return x < FirstNoteX - (NoteSpacing + 10) / 2 && Top < y && y < Top + 8 * LineSpacing + StaffGap;
}

void TSheet::UpdateScrollBar(int High, int Low, bool Progression)
{
    // High gains 6 as headroom, and Low loses 2 when above 2. Each clef has default ends, T and B,
    // that the range always covers, and a Low of 0 means no lowest note.
    High += 6;
    if (Low > 2)
        Low -= 2;
    int T, B;
    if (GrandStaff())
        T = 76, B = 43;
    else if (ClefKind == 3)
        T = 76, B = 65;
    else if (ClefKind == 4)
        T = 55, B = 43;
    else
        T = 65, B = 55;
    High = std::max(High, T);
    if (Low > B || Low == 0)
        Low = B;
    const int H = PaintHeight();
    const int C = CompactLayout ? 1 : 0;

    int S = 0, Na = 0, Nb = 0, Fa = 0, Fb = 0;
    // Traced for L = 10, H = 300, treble, padded High 70 and Low 55: Na = 23, Nb = 5, a = 86, Fa =
    // 172, Fb = 86. The cap is 134, so Fa becomes 134 and Fb 124. It fits, so TopBase is 134.
    auto measure = [&](int L) {
        LineSpacing = L;
        StaffGap = 4 * L + 3;
        S = GrandStaff() ? 8 * L + StaffGap : 4 * L;
        Na = (High - T + 3) * L * 7 / 24;
        Nb = (B - Low + 2) * L * 7 / 24;
        const int cap = (111 - T) * L * 7 / 24;
        int a = (H - S) / 3;
        if (C) {
            a = (H - 2 * S) / 6;
            if (StaffGap > 3 * a)
                a = (H - StaffGap - 2 * S) / 3;
        }
        Fa = a;
        Fb = a;
        if (ClefKind == 2 || ClefKind == 4 || Progression)
            Fb *= 2;
        else
            Fa *= 2;
        if (Fa > cap) {
            Fb += Fa - cap;
            Fa = cap;
        }
        return Nb < Fb && Na < Fa;
    };

    bool fits = measure(10);
    // A failed try at spacing 10 retries at 8. If both fail, LineSpacing stays 8 and the scroll
    // bar takes over.
    if (!fits)
        fits = measure(8);
    bool scrollShown = false;
    if (fits) {
        TopBase = Fa;
        if (ScrollBar)
            ScrollBar->setVisible(false);
    } else {
        // The full height of all staves with the room they need above and below, over both compact
        // rows when compact.
        const int total = C * std::max(std::max(Fa, Na) + std::max(Fb, Nb), StaffGap) + (C + 1) * (Nb + S + Na);
        const int maximum = total + 25;
        const int page = std::min(H, maximum);
        TopBase = std::max(10, Na);
        if (ScrollBar) {
            ScrollBar->setPageStep(0);
            ScrollBar->setRange(0, std::max(0, maximum - page));
            ScrollBar->setPageStep(page);
            // Bass ClefKind 2 starts scrolled to the bottom, and other clefs at the top.
            ScrollBar->setValue(ClefKind == 2 ? std::max(0, total - H) : 0);
            const bool shown = PaintBox && !PaintBox->isHidden();
            ScrollBar->setVisible(shown);
            scrollShown = shown;
        }
    }
    // The next paint starts from here; clicks before it already meet the new layout.
    Top = ScrollBarShown() ? TopBase - ScrollBar->value() : TopBase;
    // SystemHeight is the vertical distance between rows, which StaffTopY and NoteY use.
    SystemHeight = std::max(std::max(Fa, Na) + std::max(Fb, Nb), StaffGap) + 4 * LineSpacing;
    if (GrandStaff())
        SystemHeight += 4 * LineSpacing + StaffGap;

    if (PaintBox) {
        if (FullPaintWidth <= 0)
            FullPaintWidth = PaintBox->width();
        const int sw = ScrollBar ? ScrollBar->sizeHint().width() : 0;
        // A shown scroll bar narrows the paint box by its width, measured from the full width
        // recorded earlier.
        PaintBox->resize(scrollShown ? FullPaintWidth - sw : FullPaintWidth, PaintBox->height());
    }

    const int L = LineSpacing;
    // Turns free pixels into semitones, the inverse of the 7/24 pixels per semitone at spacing 1
    // used in measure.
    auto d = [&](int h) { return (h - 10) * 24 / (7 * L); };
    const int E = GrandStaff() ? 8 * L + StaffGap : 4 * L;
    int high, low;
    if (GrandStaff() || ClefKind == 3)
        high = d(TopBase) + 75;
    else if (ClefKind == 4)
        high = d(TopBase) + 53;
    else
        high = d(TopBase) + 63;
    if (GrandStaff() || ClefKind == 4)
        low = 43;
    else if (ClefKind == 3)
        low = 64;
    else
        low = 53;
    // The range grows by the room above TopBase and below the staves, and is clamped to 12..120.
    low -= d(H - TopBase - E);
    high = std::min(high, 120);
    low = std::max(low, 12);
    // Each end moves inward by one semitone when its flat spelling carries an accidental.
    if (FlatSpelling[FloorMod(high, 12)].accidental != 0)
        --high;
    if (FlatSpelling[FloorMod(low, 12)].accidental != 0)
        ++low;
    StaffHighNote = high;
    StaffLowNote = low;
}

void TSheet::DrawStepSizes(QPainter& canvas, const TQuestionTone* Tones, int First, int Count)
{
    StepSizeRects.clear();
    if (!Tones)
        return;
    QFont font(QStringLiteral("serif"));
    font.setPixelSize(std::max(9, LineSpacing + 1));
    canvas.setFont(font);
    canvas.setPen(kInk);
    const QFontMetrics metrics(font);
    // Pairs only neighbours inside one range, so no label bridges First and the tones after it.
    auto pairs = [&](int from, int to) {
        for (int i = from; i + 1 < to; ++i) {
            const TQuestionTone& a = Tones[i];
            const TQuestionTone& b = Tones[i + 1];
            if (a.note == 0 || b.note == 0)
                continue;
            // Only steps of 1 to 4 semitones get a label.
            const QString text = StepSizeText(std::abs(b.note - a.note));
            if (text.isEmpty())
                continue;
            // Midway, a line above the two notes; raised over the head or accidental it would touch
            // (the accidental of the second note stands between the two).
            QRect box(0, 0, metrics.horizontalAdvance(text) + 2, metrics.ascent() + 1);
            box.moveCenter(QPoint((a.x + b.x) / 2, (a.y + b.y) / 2 - LineSpacing));
            // Each move puts the box's bottom above an overlapping rectangle, so the box only
            // rises and the loop ends.
            for (bool moved = true; moved;) {
                moved = false;
                for (const auto& [tone, r] : ToneSymbolRects)
                    if ((tone == i || tone == i + 1) && r.intersects(box)) {
                        box.moveBottom(r.top() - 2);
                        moved = true;
                    }
            }
            StepSizeRects.push_back(box);
            // Text is drawn in a box widened by 4 pixels and by the descent so it is not clipped.
            // StepSizeRects keeps the unwidened box.
            canvas.drawText(box.adjusted(-4, -metrics.descent(), 4, metrics.descent()), Qt::AlignCenter, text);
        }
    };
    pairs(0, First);
    pairs(First, First + Count);
}

QString StepSizeText(int semitones)
{
    switch (semitones) {
    case 1:
        // Step sizes are written in whole tones: 1 semitone is ½, 3 semitones are 1½.
        return QStringLiteral("\u00BD");
    case 2:
        return QStringLiteral("1");
    case 3:
        return QStringLiteral("1\u00BD");
    case 4:
        return QStringLiteral("2");
    default:
        return {};
    }
}

uint8_t EncodeShownAccidental(int code)
{
    // Codes outside -2..2 map to kShownNone.
    switch (code) {
    case 0:
        return kShownNatural;
    case 1:
        return kShownFlat;
    case 2:
        return kShownDoubleFlat;
    case -1:
        return kShownSharp;
    case -2:
        return kShownDoubleSharp;
    default:
        return kShownNone;
    }
}

int ShownAccidentalCode(uint8_t shown)
{
    // Natural and any unknown value both decode to 0.
    switch (shown) {
    case kShownFlat:
        return 1;
    case kShownDoubleFlat:
        return 2;
    case kShownSharp:
        return -1;
    case kShownDoubleSharp:
        return -2;
    default:
        return 0;
    }
}

} // namespace kv
