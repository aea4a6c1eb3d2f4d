#pragma once
// Music symbols (clefs, note heads and notes, accidentals, rests, flags, dots) as ready images.
//
// The symbols come from the installed music font (Symbola, Unicode musical symbols); each one is
// rendered once per size and colour and kept. When the font is missing, simple drawn shapes stand in
// and a single line on stderr says so.
//
// Sizes are given as the staff's line spacing in pixels (one "staff space"): a note head is about one
// space high, a treble clef about seven. Every image has an anchor, the point that goes on the
// symbol's place:
//   note heads and notes   the centre of the head (stems of notes point up)
//   clefs                  the staff line the clef names (G line, F line, middle line of the C clef)
//   accidentals            the centre of the line or space whose note they alter
//   rests, dot             the centre of the symbol
//   flags                  the top of the stem they hang on (the stem's left edge); flipped: its bottom
#include <QColor>
#include <QImage>
#include <QPointF>
#include <cstdint>
#include <optional>
#include <string_view>

class QPainter;

namespace kv {

enum class TMusicSymbol : uint32_t {
    TrebleClef = 0x1D11E,
    BassClef = 0x1D122,
    CClef = 0x1D121,
    WholeNote = 0x1D15D,
    HalfNoteHead = 0x1D157,
    BlackNoteHead = 0x1D158,
    HalfNote = 0x1D15E,
    QuarterNote = 0x1D15F,
    EighthNote = 0x1D160,
    SixteenthNote = 0x1D161,
    ThirtySecondNote = 0x1D162,
    Flat = 0x266D,
    Natural = 0x266E,
    Sharp = 0x266F,
    DoubleSharp = 0x1D12A,
    DoubleFlat = 0x1D12B,
    WholeRest = 0x1D13B,
    HalfRest = 0x1D13C,
    QuarterRest = 0x1D13D,
    EighthRest = 0x1D13E,
    SixteenthRest = 0x1D13F,
    ThirtySecondRest = 0x1D140,
    EighthFlag = 0x1D16E,
    SixteenthFlag = 0x1D16F,
    ThirtySecondFlag = 0x1D170,
    Dot = 0x1D16D,
};

// One rendered symbol. Image is premultiplied ARGB, transparent around the symbol.
struct TGlyphImage {
    QImage Image;
    QPointF Anchor;                         // in pixels inside Image
    QPoint TopLeftFor(QPointF place) const; // where to draw Image so that Anchor lands on place
};

// The symbol at the size (staff space in pixels, at least 2) in the colour; flipped mirrors it
// top to bottom around its anchor (flags of stems that point down). The reference stays valid
// until ClearMusicGlyphCache.
const TGlyphImage& MusicGlyph(TMusicSymbol symbol, double staffSpace, QColor colour, bool flipped = false);
// Draws the symbol with its anchor at place.
void DrawMusicGlyph(QPainter& painter, TMusicSymbol symbol, QPointF place, double staffSpace, QColor colour,
                    bool flipped = false);
// How many pixel columns of the image carry ink (any coverage), from the first to the last.
int MusicGlyphInkWidth(const TGlyphImage& glyph);
// The largest size, at most staffSpace and in steps of a quarter pixel, at which the symbol's ink is
// at most maxInkWidth pixels wide (symbols that stand in a row at a fixed step, such as the
// accidentals of a key signature); 2 when even that is wider.
double MusicGlyphSpaceForInkWidth(TMusicSymbol symbol, double staffSpace, int maxInkWidth);
// Symbols by name: "treble-clef", "bass-clef", "c-clef", "whole-note", "half-head", "black-head",
// "half-note", "quarter-note", "eighth-note", "sixteenth-note", "32nd-note", "flat", "natural",
// "sharp", "double-sharp", "double-flat", "whole-rest", "half-rest", "quarter-rest", "eighth-rest",
// "sixteenth-rest", "32nd-rest", "eighth-flag", "sixteenth-flag", "32nd-flag", "dot".
std::optional<TMusicSymbol> MusicSymbolByName(std::string_view name);
// By Unicode code point (the values of TMusicSymbol).
std::optional<TMusicSymbol> MusicSymbolByCode(uint32_t code);

// Whether the music font was found (the first glyph request looks for it).
bool MusicFontAvailable();
// Tests: force the drawn stand-ins (true) or go back to the font (false); clears the cache.
void UseMusicGlyphFallback(bool on);
void ClearMusicGlyphCache();

} // namespace kv
