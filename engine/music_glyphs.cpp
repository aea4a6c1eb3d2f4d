#include "engine/music_glyphs.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace kv {

namespace {

// These rules say where each symbol's anchor lies in font coordinates. It can be the clef's left
// edge on its named line, the black note head's centre, the glyph's own box centre, a point up
// from the bottom of a flat's box, or the top left where a flag meets its stem.
enum class TAnchorRule { Left, HeadCentre, OwnCentre, FlatBowl, DoubleFlatBowl, StemTop };

struct TSymbolInfo {
    TMusicSymbol symbol;
    std::string_view name;
    TAnchorRule anchor;
    double lineOffset; // clefs: staff spaces above the bottom line of the line they name
    // The stretch for each symbol is applied after its path is brought to staff-space units.
    double scaleX, scaleY;
};

// The font's own sizes suit a staff; the generic accidentals (outside the musical block) are drawn
// much larger and get scaled down, the treble clef a little up.
constexpr TSymbolInfo kSymbols[] = {
    {TMusicSymbol::TrebleClef, "treble-clef", TAnchorRule::Left, 1, 1.2, 1.2},
    {TMusicSymbol::BassClef, "bass-clef", TAnchorRule::Left, 3, 0.95, 0.95},
    {TMusicSymbol::CClef, "c-clef", TAnchorRule::Left, 2, 1, 1},
    {TMusicSymbol::WholeNote, "whole-note", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::HalfNoteHead, "half-head", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::BlackNoteHead, "black-head", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::HalfNote, "half-note", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::QuarterNote, "quarter-note", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::EighthNote, "eighth-note", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::SixteenthNote, "sixteenth-note", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::ThirtySecondNote, "32nd-note", TAnchorRule::HeadCentre, 0, 1, 1},
    {TMusicSymbol::Flat, "flat", TAnchorRule::FlatBowl, 0, 0.48, 0.47},
    {TMusicSymbol::Natural, "natural", TAnchorRule::OwnCentre, 0, 0.45, 0.5},
    {TMusicSymbol::Sharp, "sharp", TAnchorRule::OwnCentre, 0, 0.4, 0.5},
    {TMusicSymbol::DoubleSharp, "double-sharp", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::DoubleFlat, "double-flat", TAnchorRule::DoubleFlatBowl, 0, 0.85, 1},
    {TMusicSymbol::WholeRest, "whole-rest", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::HalfRest, "half-rest", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::QuarterRest, "quarter-rest", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::EighthRest, "eighth-rest", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::SixteenthRest, "sixteenth-rest", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::ThirtySecondRest, "32nd-rest", TAnchorRule::OwnCentre, 0, 1, 1},
    {TMusicSymbol::EighthFlag, "eighth-flag", TAnchorRule::StemTop, 0, 1, 1},
    {TMusicSymbol::SixteenthFlag, "sixteenth-flag", TAnchorRule::StemTop, 0, 1, 1},
    {TMusicSymbol::ThirtySecondFlag, "32nd-flag", TAnchorRule::StemTop, 0, 1, 1},
    {TMusicSymbol::Dot, "dot", TAnchorRule::OwnCentre, 0, 1, 1},
};

// A linear search of kSymbols. Symbols not in the table give nullptr, and MusicGlyph then draws a
// black note head instead.
const TSymbolInfo* InfoOf(TMusicSymbol symbol)
{
    for (const auto& info : kSymbols)
        if (info.symbol == symbol)
            return &info;
    return nullptr;
}

// The font is loaded at this pixel size. It matters only to the raster measurement of the staff,
// because unit paths are divided by the measured staff space.
constexpr double kFontPixels = 100;

// ---------------------------------------------------------------- the font
class TMusicFont {
public:
    bool Load()
    {
        // The family name is tried first. When Qt hands back another font, or one without the clef
        // and note head, the listed files are tried in order.
        QFont font(QStringLiteral("Symbola"));
        font.setPixelSize(static_cast<int>(kFontPixels));
        raw_ = QRawFont::fromFont(font);
        if (!Usable()) {
            for (const char* path : {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
                                     "/usr/share/fonts/truetype/ancient-scripts/Symbola.ttf",
                                     "/usr/share/fonts/opentype/ancient-scripts/Symbola.otf"}) {
                if (!QFile::exists(QString::fromLatin1(path)))
                    continue;
                raw_ = QRawFont(QString::fromLatin1(path), kFontPixels);
                if (Usable())
                    break;
            }
        }
        if (!Usable())
            return false;
        MeasureStaff();
        // The font counts as found only when the measured staff space exceeds one font pixel.
        return space_ > 1;
    }

    QPainterPath Path(TMusicSymbol symbol) const
    {
        const char32_t code = static_cast<char32_t>(symbol);
        const auto glyphs = raw_.glyphIndexesForString(QString::fromUcs4(&code, 1));
        if (glyphs.isEmpty() || glyphs[0] == 0)
            return {};
        return raw_.pathForGlyph(glyphs[0]);
    }

    // Anchor in font coordinates.
    QPointF Anchor(const TSymbolInfo& info, const QRectF& box) const
    {
        switch (info.anchor) {
        case TAnchorRule::Left:
            // Font y grows downward, so the clef's line lies lineOffset spaces above the bottom
            // line: with a 16-pixel space, the treble clef's anchor is 16 pixels above the bottom
            // line.
            return {box.left(), bottomLine_ - info.lineOffset * space_};
        case TAnchorRule::HeadCentre:
            return headCentre_;
        case TAnchorRule::OwnCentre:
            return box.center();
        case TAnchorRule::FlatBowl:
            // A flat's anchor is 30% of its box height above the box's bottom, a double flat's
            // 27%, both on the box's middle x.
            return {box.center().x(), box.bottom() - 0.3 * box.height()};
        case TAnchorRule::DoubleFlatBowl:
            return {box.center().x(), box.bottom() - 0.27 * box.height()};
        case TAnchorRule::StemTop:
            return box.topLeft();
        }
        return box.center();
    }

    double Space() const { return space_; }

private:
    bool Usable() const
    {
        // The family check is needed because Qt may substitute another font for a missing one, and
        // both code points must be present as well.
        return raw_.isValid() && raw_.familyName().contains(QStringLiteral("Symbola"), Qt::CaseInsensitive)
            && raw_.supportsCharacter(static_cast<char32_t>(TMusicSymbol::TrebleClef))
            && raw_.supportsCharacter(static_cast<char32_t>(TMusicSymbol::BlackNoteHead));
    }

    // The five-line staff symbol gives the font's staff space and bottom line.
    void MeasureStaff()
    {
        // These values stand when the staff glyph is missing or does not give exactly five lines.
        space_ = kFontPixels / 6;
        bottomLine_ = kFontPixels * 0.032;
        const char32_t staffCode = 0x1D11A;
        const auto glyphs = raw_.glyphIndexesForString(QString::fromUcs4(&staffCode, 1));
        if (!glyphs.isEmpty()) {
            const QPainterPath staff = raw_.pathForGlyph(glyphs[0]);
            const QRectF box = staff.boundingRect();
            // The staff is filled into an 8-pixel column centred on its middle, with two blank
            // rows above and below. Every line's run of ink therefore ends inside the image and is
            // recorded.
            QImage column(8, static_cast<int>(std::ceil(box.height())) + 4, QImage::Format_Grayscale8);
            column.fill(255);
            QPainter p(&column);
            p.fillPath(staff.translated(-box.center().x(), -box.top() + 2), Qt::black);
            p.end();
            std::vector<double> centres;
            int start = -1;
            for (int y = 0; y < column.height(); ++y) {
                const bool ink = qGray(column.pixel(4, y)) < 128;
                if (ink && start < 0)
                    start = y;
                if (!ink && start >= 0) {
                    // A run of ink on rows 10 to 12 ends at y = 13, so its centre is (10 + 13 - 1)
                    // / 2 = 11, turned back into font y by adding box.top() - 2.
                    centres.push_back((start + y - 1) / 2.0 + box.top() - 2);
                    start = -1;
                }
            }
            if (centres.size() == 5) {
                // Four spaces separate the five lines, and the fifth, lowest line is the bottom
                // line.
                space_ = (centres[4] - centres[0]) / 4;
                bottomLine_ = centres[4];
            }
        }
        const char32_t headCode = static_cast<char32_t>(TMusicSymbol::BlackNoteHead);
        const auto head = raw_.glyphIndexesForString(QString::fromUcs4(&headCode, 1));
        // The head anchor is the bounding-box centre of the black note head glyph.
        headCentre_ = head.isEmpty() ? QPointF(0, bottomLine_ + space_ / 2)
                                     : raw_.pathForGlyph(head[0]).boundingRect().center();
    }

    QRawFont raw_;
    double space_ = 1;
    double bottomLine_ = 0;
    QPointF headCentre_;
};

// ---------------------------------------------------------------- drawn stand-ins (staff spaces)
QPainterPath Ellipse(double w, double h, double angle, bool hollow)
{
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), w / 2, h / 2);
    if (hollow) {
        QPainterPath inner;
        inner.addEllipse(QPointF(0, 0), w / 2 * 0.55, h / 2 * 0.45);
        p = p.subtracted(inner);
    }
    return QTransform().rotate(angle).map(p);
}

QPainterPath Stem(double headWidth, double length)
{
    QPainterPath p;
    // The stem is 0.12 spaces wide, with its right edge on the head's right edge, and reaches
    // length spaces up from the head's centre.
    p.addRect(QRectF(headWidth / 2 - 0.12, -length, 0.12, length));
    return p;
}

QPainterPath FlagPath(int count)
{
    QPainterPath all;
    // Each further flag starts 0.75 spaces lower. A stem piece of 1.2 + 0.75 × count spaces is
    // united in so the flags join, and the top left stays at (0, 0), the StemTop anchor.
    for (int i = 0; i < count; ++i) {
        QPainterPath f;
        const double y = i * 0.75;
        f.moveTo(0, y);
        f.cubicTo(0.2, y + 1.0, 1.3, y + 1.2, 0.9, y + 2.6);
        f.cubicTo(1.0, y + 1.6, 0.5, y + 1.3, 0, y + 1.1);
        f.closeSubpath();
        all.addPath(f);
    }
    QPainterPath stem;
    stem.addRect(QRectF(0, 0, 0.12, 1.2 + 0.75 * count));
    return all.united(stem);
}

QPainterPath LetterPath(const QString& letter, double height)
{
    QFont font(QStringLiteral("serif"));
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath p;
    p.addText(0, 0, font, letter);
    const QRectF box = p.boundingRect();
    // The letter is scaled to height spaces, with its left edge moved to x = 0 and its vertical
    // middle to y = 0. The max guards against a zero-height box.
    const double k = height / std::max(1.0, box.height());
    return QTransform().scale(k, k).translate(-box.left(), -box.center().y()).map(p);
}

QPainterPath FallbackPath(TMusicSymbol symbol)
{
    QPainterPath p;
    const double hw = 1.3; // head width
    switch (symbol) {
    case TMusicSymbol::TrebleClef:
        return LetterPath(QStringLiteral("G"), 3.0);
    case TMusicSymbol::BassClef: {
        p = LetterPath(QStringLiteral("F"), 3.0);
        return p;
    }
    case TMusicSymbol::CClef:
        return LetterPath(QStringLiteral("C"), 3.0);
    case TMusicSymbol::WholeNote:
        return Ellipse(1.7, 1.05, 0, true);
    case TMusicSymbol::HalfNoteHead:
        return Ellipse(hw, 0.95, -20, true);
    case TMusicSymbol::BlackNoteHead:
        return Ellipse(hw, 0.95, -20, false);
    case TMusicSymbol::HalfNote:
        return Ellipse(hw, 0.95, -20, true).united(Stem(hw, 3.5));
    case TMusicSymbol::QuarterNote:
        return Ellipse(hw, 0.95, -20, false).united(Stem(hw, 3.5));
    case TMusicSymbol::EighthNote:
    case TMusicSymbol::SixteenthNote:
    case TMusicSymbol::ThirtySecondNote: {
        // Eighth, sixteenth and thirty-second notes get 1, 2 and 3 flags, placed at the stem's top
        // 3.5 spaces above the head.
        const int flags = symbol == TMusicSymbol::EighthNote ? 1 : symbol == TMusicSymbol::SixteenthNote ? 2 : 3;
        return Ellipse(hw, 0.95, -20, false)
            .united(Stem(hw, 3.5))
            .united(FlagPath(flags).translated(hw / 2 - 0.12, -3.5));
    }
    case TMusicSymbol::EighthFlag:
        return FlagPath(1);
    case TMusicSymbol::SixteenthFlag:
        return FlagPath(2);
    case TMusicSymbol::ThirtySecondFlag:
        return FlagPath(3);
    case TMusicSymbol::Sharp:
        p.addRect(QRectF(-0.3, -1.35, 0.1, 2.6));
        p.addRect(QRectF(0.2, -1.45, 0.1, 2.6));
        p.addPolygon(QPolygonF({QPointF(-0.5, -0.3), QPointF(0.5, -0.6), QPointF(0.5, -0.3), QPointF(-0.5, 0.0)}));
        p.addPolygon(QPolygonF({QPointF(-0.5, 0.5), QPointF(0.5, 0.2), QPointF(0.5, 0.5), QPointF(-0.5, 0.8)}));
        // Winding fill followed by simplified merges the overlapping bars into one outline, with
        // no holes where they cross.
        p.setFillRule(Qt::WindingFill);
        return p.simplified();
    case TMusicSymbol::Natural:
        p.addRect(QRectF(-0.35, -1.4, 0.1, 2.2));
        p.addRect(QRectF(0.25, -0.8, 0.1, 2.2));
        p.addPolygon(
            QPolygonF({QPointF(-0.35, -0.3), QPointF(0.35, -0.5), QPointF(0.35, -0.25), QPointF(-0.35, -0.05)}));
        p.addPolygon(QPolygonF({QPointF(-0.35, 0.35), QPointF(0.35, 0.15), QPointF(0.35, 0.4), QPointF(-0.35, 0.6)}));
        p.setFillRule(Qt::WindingFill);
        return p.simplified();
    case TMusicSymbol::Flat:
    case TMusicSymbol::DoubleFlat: {
        QPainterPath one;
        one.addRect(QRectF(-0.4, -2.0, 0.1, 2.5));
        QPainterPath bowl;
        bowl.moveTo(-0.3, 0.5);
        bowl.cubicTo(0.6, -0.1, 0.6, -0.9, -0.3, -0.35);
        bowl.lineTo(-0.3, -0.15);
        bowl.cubicTo(0.3, -0.6, 0.3, 0.0, -0.3, 0.35);
        bowl.closeSubpath();
        one = one.united(bowl);
        if (symbol == TMusicSymbol::Flat)
            return one;
        // A double flat is two flats 0.7 spaces apart, centred on x = 0.
        return one.translated(-0.35, 0).united(one.translated(0.35, 0));
    }
    case TMusicSymbol::DoubleSharp:
        p.moveTo(-0.5, -0.5);
        p.lineTo(0.5, 0.5);
        p.moveTo(0.5, -0.5);
        p.lineTo(-0.5, 0.5);
        {
            QPainterPathStroker stroker;
            stroker.setWidth(0.18);
            // The two crossing lines become an outline 0.18 spaces wide, because glyphs are
            // filled, not stroked.
            return stroker.createStroke(p);
        }
    case TMusicSymbol::WholeRest:
    case TMusicSymbol::HalfRest:
        p.addRect(QRectF(-0.6, -0.25, 1.2, 0.5));
        return p;
    case TMusicSymbol::QuarterRest:
        p.addPolygon(QPolygonF({QPointF(-0.2, -1.5), QPointF(0.4, -0.6), QPointF(-0.1, 0.1), QPointF(0.4, 0.9),
                                QPointF(-0.3, 0.6), QPointF(0.1, 1.5), QPointF(-0.5, 0.7), QPointF(0.0, 0.3),
                                QPointF(-0.4, -0.5), QPointF(0.0, -0.9)}));
        return p;
    case TMusicSymbol::EighthRest:
    case TMusicSymbol::SixteenthRest:
    case TMusicSymbol::ThirtySecondRest: {
        // Each further rest dot steps 0.8 spaces down and 0.15 right, and the slanted bar
        // lengthens by 0.8 per extra dot.
        const int n = symbol == TMusicSymbol::EighthRest ? 1 : symbol == TMusicSymbol::SixteenthRest ? 2 : 3;
        for (int i = 0; i < n; ++i)
            p.addEllipse(QPointF(-0.3 + 0.15 * i, -0.7 + 0.8 * i), 0.2, 0.2);
        p.addPolygon(QPolygonF({QPointF(0.45, -0.9), QPointF(0.55, -0.9), QPointF(0.0, 0.4 + 0.8 * (n - 1)),
                                QPointF(-0.1, 0.4 + 0.8 * (n - 1))}));
        p.setFillRule(Qt::WindingFill);
        return p.simplified();
    }
    case TMusicSymbol::Dot:
        p.addEllipse(QPointF(0, 0), 0.22, 0.22);
        return p;
    }
    // Symbols absent from the switch get an empty path.
    return p;
}

// ---------------------------------------------------------------- the cache
struct TCacheKey {
    uint32_t symbol;
    // This is the staff space times 4, rounded: sizes 9.05 and 9.1 both give 36 and share an
    // image, while 9.2 gives 37.
    int quarterPixels;
    // The colour is kept with its alpha, so the same colour at two opacities gets two images.
    QRgb colour;
    bool flipped;
    bool operator<(const TCacheKey& o) const
    {
        return std::tie(symbol, quarterPixels, colour, flipped)
            < std::tie(o.symbol, o.quarterPixels, o.colour, o.flipped);
    }
};

struct TGlyphStore {
    std::mutex mutex;
    // looked makes the font search happen once, and warned keeps the missing-font notice to one
    // line on stderr.
    bool looked = false;
    bool fontFound = false;
    bool forceFallback = false;
    bool warned = false;
    std::unique_ptr<TMusicFont> font;
    std::map<TCacheKey, std::unique_ptr<TGlyphImage>> images;
    std::map<uint32_t, QPainterPath> unitPaths; // anchored at (0, 0), one unit = one staff space
    // MusicGlyphSpaceForInkWidth: (symbol, quarter pixels of the size asked, widest ink) -> size.
    std::map<std::tuple<uint32_t, int, int>, double> fittedSpaces;

    void Look()
    {
        if (looked)
            return;
        looked = true;
        font = std::make_unique<TMusicFont>();
        fontFound = font->Load();
        if (!fontFound && !warned) {
            warned = true;
            std::fprintf(stderr,
                         "Kvintaris: the music font Symbola (package fonts-symbola) was not found; music symbols are "
                         "drawn in a simple form.\n");
        }
    }

    bool UseFont()
    {
        Look();
        // With fallback forced, the font is still loaded, but its outlines go unused.
        return fontFound && !forceFallback;
    }

    const QPainterPath& UnitPath(TMusicSymbol symbol)
    {
        const uint32_t code = static_cast<uint32_t>(symbol);
        auto it = unitPaths.find(code);
        // A cached path is returned by reference. std::map entries do not move when others are
        // added, so the reference stays valid until a cache clear.
        if (it != unitPaths.end())
            return it->second;
        QPainterPath path;
        const TSymbolInfo* info = InfoOf(symbol);
        if (UseFont() && info) {
            const QPainterPath raw = font->Path(symbol);
            if (!raw.isEmpty()) {
                const QPointF anchor = font->Anchor(*info, raw.boundingRect());
                const double k = 1.0 / font->Space();
                // Qt applies the translate before the scale. The anchor moves to (0, 0), then font
                // pixels are divided by the staff space and take the symbol's stretch: with a
                // space of 16 and scale 1.2, a point 16 pixels right of the anchor becomes 1.2.
                path = QTransform()
                           .scale(info->scaleX * k, info->scaleY * k)
                           .translate(-anchor.x(), -anchor.y())
                           .map(raw);
            }
        }
        if (path.isEmpty())
            path = FallbackPath(symbol);
        return unitPaths.emplace(code, path).first->second;
    }
};

TGlyphStore& Store()
{
    static TGlyphStore store;
    return store;
}

const TSymbolInfo* CheckedInfo(TMusicSymbol symbol) { return InfoOf(symbol); }

} // namespace

QPoint TGlyphImage::TopLeftFor(QPointF place) const
{
    // Rounding puts the image on whole pixels, so the anchor lands within half a pixel of place.
    return QPoint(static_cast<int>(std::lround(place.x() - Anchor.x())),
                  static_cast<int>(std::lround(place.y() - Anchor.y())));
}

const TGlyphImage& MusicGlyph(TMusicSymbol symbol, double staffSpace, QColor colour, bool flipped)
{
    TGlyphStore& store = Store();
    // The lock covers the whole call, because every caller shares the store's caches and font.
    std::lock_guard lock(store.mutex);
    if (!CheckedInfo(symbol))
        symbol = TMusicSymbol::BlackNoteHead;
    staffSpace = std::clamp(staffSpace, 2.0, 200.0);
    const TCacheKey key{static_cast<uint32_t>(symbol), static_cast<int>(std::lround(staffSpace * 4)), colour.rgba(),
                        flipped};
    auto it = store.images.find(key);
    if (it != store.images.end())
        return *it->second;

    const double space = key.quarterPixels / 4.0;
    // Flipping negates y, which mirrors the symbol upside down about its anchor.
    QTransform t = QTransform::fromScale(space, flipped ? -space : space);
    const QPainterPath path = t.map(store.UnitPath(symbol));
    const QRectF box = path.boundingRect();
    const int pad = 1;
    // The image is the path's box widened to whole pixels plus one pixel on each side: a box from
    // x = -3.4 to 7.2 gives left = -5 and width = 8 + 1 + 5 = 14.
    const int left = static_cast<int>(std::floor(box.left())) - pad;
    const int top = static_cast<int>(std::floor(box.top())) - pad;
    const int width = static_cast<int>(std::ceil(box.right())) + pad - left;
    const int height = static_cast<int>(std::ceil(box.bottom())) + pad - top;

    auto glyph = std::make_unique<TGlyphImage>();
    glyph->Image = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    glyph->Image.fill(Qt::transparent);
    // The anchor is (-left, -top), the image pixel where the unit path's (0, 0) falls.
    glyph->Anchor = QPointF(-left, -top);
    QPainter p(&glyph->Image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path.translated(-left, -top), colour);
    p.end();
    // The image lives in the cache, and the returned reference stays valid until the cache is
    // cleared.
    return *store.images.emplace(key, std::move(glyph)).first->second;
}

void DrawMusicGlyph(QPainter& painter, TMusicSymbol symbol, QPointF place, double staffSpace, QColor colour,
                    bool flipped)
{
    const TGlyphImage& glyph = MusicGlyph(symbol, staffSpace, colour, flipped);
    painter.drawImage(glyph.TopLeftFor(place), glyph.Image);
}

int MusicGlyphInkWidth(const TGlyphImage& glyph)
{
    const QImage& image = glyph.Image;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

double MusicGlyphSpaceForInkWidth(TMusicSymbol symbol, double staffSpace, int maxInkWidth)
{
    TGlyphStore& store = Store();
    const int asked = static_cast<int>(std::lround(std::clamp(staffSpace, 2.0, 200.0) * 4));
    const auto key = std::make_tuple(static_cast<uint32_t>(symbol), asked, maxInkWidth);
    {
        // Results are kept by symbol, the asked size in quarter pixels and the widest ink allowed.
        std::lock_guard lock(store.mutex);
        if (auto it = store.fittedSpaces.find(key); it != store.fittedSpaces.end())
            return it->second;
    }
    // MusicGlyph takes the store's lock itself.
    int quarters = asked;
    // The size drops a quarter pixel at a time until the ink fits or 8 quarters (2 pixels, the
    // smallest size) is reached. Asked 10.0 is 40 quarters, and if 39 fits the answer is 9.75.
    // Every size tried leaves its black image in the cache.
    while (quarters > 8 && MusicGlyphInkWidth(MusicGlyph(symbol, quarters / 4.0, Qt::black)) > maxInkWidth)
        --quarters;
    const double space = quarters / 4.0;
    std::lock_guard lock(store.mutex);
    store.fittedSpaces[key] = space;
    return space;
}

// Only symbols in kSymbols are found, by their table name such as "flat"; any other name gives no
// value.
std::optional<TMusicSymbol> MusicSymbolByName(std::string_view name)
{
    for (const auto& info : kSymbols)
        if (info.name == name)
            return info.symbol;
    return std::nullopt;
}

std::optional<TMusicSymbol> MusicSymbolByCode(uint32_t code)
{
    // A code counts only when it is the value of a symbol in the table.
    for (const auto& info : kSymbols)
        if (static_cast<uint32_t>(info.symbol) == code)
            return info.symbol;
    return std::nullopt;
}

bool MusicFontAvailable()
{
    TGlyphStore& store = Store();
    std::lock_guard lock(store.mutex);
    // This reports whether the font loaded, whether or not the fallback is forced.
    store.Look();
    return store.fontFound;
}

void UseMusicGlyphFallback(bool on)
{
    TGlyphStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.forceFallback = on;
    // Every cache is emptied, since its contents were built from the other source. References
    // returned by earlier MusicGlyph calls are no longer valid.
    store.images.clear();
    store.unitPaths.clear();
    store.fittedSpaces.clear();
}

void ClearMusicGlyphCache()
{
    TGlyphStore& store = Store();
    std::lock_guard lock(store.mutex);
    // The font and its search result stay; only the paths, images and fitted sizes built from it
    // are rebuilt on their next use.
    store.images.clear();
    store.unitPaths.clear();
    store.fittedSpaces.clear();
}

} // namespace kv
