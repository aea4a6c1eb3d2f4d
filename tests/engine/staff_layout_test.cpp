// Staff arithmetic: note positions, hit-testing, key signatures, spelling, accidentals, scroll range.
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/settings.h"
#include "core/tone_naming.h"
#include "engine/music_glyphs.h"
#include "engine/staff.h"

namespace kv {
namespace {

TQuestionTone Tone(int note, int accidental, uint8_t barEnd = 0)
{
    TQuestionTone t;
    t.note = static_cast<int8_t>(note);
    t.accidental = static_cast<int8_t>(accidental);
    t.noteValue = 1;
    t.barEnd = barEnd;
    t.mark = 2;
    return t;
}

class StaffLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings.AccidentalsByMouse = 0;
        NoteAccidental = 0;
        StaffLowNote = 36;
        StaffHighNote = 95;
        box->resize(500, 300);
        sheet.PaintBox = box.get();
    }
    void TearDown() override
    {
        StaffLowNote = 36;
        StaffHighNote = 95;
        NoteAccidental = 0;
    }
    std::unique_ptr<TStaffPaintBox> box = std::make_unique<TStaffPaintBox>();
    TSheet sheet;
};

bool IsNatural(int note) { return (NaturalPitchClasses >> (note % 12)) & 1u; }

TEST_F(StaffLayout, NoteToY)
{
    struct Case {
        uint8_t clef;
        int note;
        int row;
        bool bass;
        int y;
    } cases[] = {
        {3, 60, 0, false, 95},  // middle C: first ledger line below the treble staff (Top 45, L 10)
        {3, 64, 0, false, 85},  // E4 on the bottom line
        {3, 67, 0, false, 75},  // G4 on the second line
        {3, 77, 0, false, 45},  // F5 on the top line
        {3, 81, 0, false, 35},  // A5 on the first ledger line above
        {3, 60, 1, false, 261}, // next row: one SystemHeight (166) lower
        {4, 57, 0, false, 45},  // bass clef: A3 on the top line
        {4, 43, 0, false, 85},  // G2 on the bottom line
        {4, 60, 0, false, 35},  // middle C above the bass staff
        {5, 60, 0, false, 65},  // C clef: middle C on the middle line
        {5, 53, 0, false, 85},  // F3 on the bottom line
        {5, 67, 0, false, 45},  // G4 on the top line
        {0, 60, 0, false, 95},  // grand staff, treble
        {0, 57, 0, true, 128},  // grand staff, bass staff top line (45 + 40 + 43)
        {0, 59, 0, true, 123},  // B3 just above it
        {0, 43, 0, true, 168},  // G2 on the bass staff's bottom line
    };
    for (const auto& c : cases) {
        sheet.ClefKind = c.clef;
        EXPECT_EQ(sheet.NoteY(c.note, c.row, c.bass), c.y) << "clef " << int(c.clef) << " note " << c.note;
    }
}

TEST_F(StaffLayout, BassStaffChoiceOnGrandStaff)
{
    TQuestionTone low = Tone(59, 0), high = Tone(60, 0), voice = Tone(65, 0);
    voice.lowVoice = 1;
    sheet.ClefKind = 0;
    EXPECT_TRUE(sheet.OnBassStaff(low));
    EXPECT_FALSE(sheet.OnBassStaff(high));
    EXPECT_TRUE(sheet.OnBassStaff(voice));
    sheet.ClefKind = 1; // only low voices go down
    EXPECT_FALSE(sheet.OnBassStaff(low));
    EXPECT_TRUE(sheet.OnBassStaff(voice));
    sheet.ClefKind = 2; // everything on the bass staff
    EXPECT_TRUE(sheet.OnBassStaff(high));
    sheet.ClefKind = 3;
    EXPECT_FALSE(sheet.OnBassStaff(voice));
}

// A click on the place where a natural note is drawn gives that note back, for every clef, both line
// spacings and a few pixels off the exact place.
TEST_F(StaffLayout, YToNoteRoundTrip)
{
    StaffLowNote = 12;
    StaffHighNote = 120;
    struct Clef {
        uint8_t kind;
        int low, high;
        bool bass;
    } clefs[] = {{3, 48, 96, false}, {4, 24, 72, false}, {5, 36, 84, false}, {1, 60, 96, false}, {1, 24, 59, true}};
    for (int L : {10, 8}) {
        sheet.LineSpacing = L;
        sheet.StaffGap = 4 * L + 3;
        for (const auto& c : clefs) {
            sheet.ClefKind = c.kind;
            sheet.ActiveClef = c.kind;
            for (int note = c.low; note <= c.high; ++note) {
                if (!IsNatural(note))
                    continue;
                const int y = sheet.NoteY(note, 0, c.bass);
                if (y < 8)
                    continue; // clicks are taken at y 5 and below
                for (int dy : {0, 1, 2}) {
                    const TStaffNote got = sheet.NoteAtY(y + dy);
                    EXPECT_EQ(got.Note, note)
                        << "clef " << int(c.kind) << " L " << L << " note " << note << " dy " << dy;
                    EXPECT_EQ(got.Accidental, 0);
                }
                if (c.kind <= 2) {
                    EXPECT_EQ(sheet.ActiveClef, c.bass ? 2 : 1);
                }
            }
        }
    }
}

TEST_F(StaffLayout, YToNoteLimits)
{
    sheet.ClefKind = 1;
    // Far above the treble staff and far below the bass staff: the click range (95 and 36 at first;
    // clicks are taken at y 5 at least, so the staff needs room above it to reach 95).
    EXPECT_EQ(sheet.NoteAtY(-500).Note, 91);
    sheet.Top = 100;
    EXPECT_EQ(sheet.NoteAtY(-500).Note, 95);
    EXPECT_EQ(sheet.NoteAtY(5000).Note, 36);
    // The gap between the staves: upper half writes on the treble staff (at least 48), lower half on
    // the bass staff (at most 72).
    const int middle = sheet.Top + 4 * sheet.LineSpacing + sheet.StaffGap / 2;
    EXPECT_EQ(sheet.NoteAtY(middle - 1).Note, 57);
    EXPECT_EQ(sheet.ActiveClef, 1);
    EXPECT_GE(sheet.NoteAtY(middle - 1).Note, 48);
    EXPECT_EQ(sheet.NoteAtY(middle).Note, 64);
    EXPECT_EQ(sheet.ActiveClef, 2);
    EXPECT_LE(sheet.NoteAtY(middle).Note, 72);
    // A fixed clef is not recomputed from the mouse.
    sheet.FixedClef = 1;
    sheet.ActiveClef = 1;
    sheet.NoteAtY(5000);
    EXPECT_EQ(sheet.ActiveClef, 1);
    EXPECT_EQ(sheet.NoteAtY(5000).Note, 48);
}

TEST_F(StaffLayout, KeyKeepsAndSpellsClicks)
{
    sheet.ClefKind = 3;
    sheet.ActiveClef = 3;
    sheet.Key = 2;
    sheet.ShowKey = 1;
    // D major: F and C come out sharp, the others natural.
    EXPECT_EQ(sheet.NoteAtY(sheet.NoteY(65, 0, false)), (TStaffNote{66, -1}));
    EXPECT_EQ(sheet.NoteAtY(sheet.NoteY(72, 0, false)), (TStaffNote{73, -1}));
    EXPECT_EQ(sheet.NoteAtY(sheet.NoteY(67, 0, false)), (TStaffNote{67, 0}));
    // No alteration at all: F natural even with the key shown.
    NoteAccidental = 10;
    EXPECT_EQ(sheet.NoteAtY(sheet.NoteY(65, 0, false)), (TStaffNote{65, 0}));
    // A toolbar flat replaces the key's sharp.
    NoteAccidental = -1;
    EXPECT_EQ(sheet.SpellNote(65, 1), (TStaffNote{64, 1}));
    NoteAccidental = 2;
    EXPECT_EQ(sheet.SpellNote(60, 1), (TStaffNote{62, -2}));
    // Flat keys lower B, E, A, D, G, C in that order.
    NoteAccidental = 0;
    sheet.Key = -3;
    EXPECT_EQ(sheet.SpellNote(71, 1), (TStaffNote{70, 1}));
    EXPECT_EQ(sheet.SpellNote(69, 1), (TStaffNote{68, 1}));
    EXPECT_EQ(sheet.SpellNote(62, 1), (TStaffNote{62, 0}));
    sheet.ShowKey = 0; // key not shown: no alteration from it
    EXPECT_EQ(sheet.SpellNote(71, 1), (TStaffNote{71, 0}));
}

TEST_F(StaffLayout, MouseDragChoosesAccidental)
{
    Settings.AccidentalsByMouse = 1;
    sheet.ClefKind = 3;
    const int y = sheet.NoteY(65, 0, false);
    TStaffNote tone = sheet.MouseDownAt(100, y, false, 0, nullptr);
    EXPECT_EQ(tone, (TStaffNote{65, 0}));
    struct Step {
        int x;
        TStaffNote expect;
        bool changed;
    } steps[] = {
        {140, {65, 0}, false},  // within 40: none
        {160, {66, -1}, true},  // 60 right: sharp
        {200, {67, -2}, true},  // 100 right: double sharp
        {300, {67, -2}, false}, // beyond 110 the reference follows (now 190)
        {250, {66, -1}, true},  // 60 right of the new reference
        {130, {64, 1}, true},   // 60 left of it: flat
        {100, {63, 2}, true},   // 90 left: double flat
    };
    for (const auto& s : steps) {
        EXPECT_EQ(sheet.MouseMoveAt(s.x, y, tone), s.changed) << s.x;
        EXPECT_EQ(tone, s.expect) << s.x;
    }
    // A press with a toolbar sharp starts 55 pixels into the sharp zone.
    NoteAccidental = 1;
    sheet.MouseDownAt(100, y, false, 0, nullptr);
    EXPECT_EQ(sheet.MouseX, 45);
    EXPECT_EQ(sheet.SpellNote(65, 1), (TStaffNote{66, -1}));
}

TEST_F(StaffLayout, MouseDownFindsInsertPlace)
{
    std::vector<TQuestionTone> tones = {Tone(60, 0), Tone(64, 0), Tone(67, 0)};
    tones[0].x = 100, tones[1].x = 146, tones[2].x = 192;
    sheet.MouseDownAt(120, 80, true, 3, tones.data());
    EXPECT_EQ(sheet.InsertIndex, 1);
    EXPECT_EQ(sheet.InsertX, 136);
    sheet.MouseDownAt(300, 80, true, 3, tones.data());
    EXPECT_EQ(sheet.InsertIndex, 3);
    sheet.ChordMode = 1; // no insertion in chord mode
    sheet.InsertIndex = -1;
    sheet.MouseDownAt(120, 80, true, 3, tones.data());
    EXPECT_EQ(sheet.InsertIndex, -1);
}

TEST_F(StaffLayout, NoteSpellingInKey)
{
    struct Case {
        int key, note, forced, result;
    } cases[] = {
        {0, 61, 0, 1},   {-2, 61, 0, 1}, {1, 61, 0, -1}, {3, 70, 0, -1},
        {-1, 66, 10, 1}, {2, 62, 0, 0},  {0, 61, 1, -1}, // C sharp
        {0, 60, 1, -1},                                  // B sharp
        {0, 62, 2, -2},                                  // C double sharp
        {0, 63, 2, -1},                                  // D sharp: 61 is no natural, the double sharp becomes a sharp
        {0, 61, -1, 1},                                  // D flat
        {0, 59, -1, 1},                                  // C flat
        {0, 60, -2, 2},                                  // D double flat
    };
    for (const auto& c : cases) {
        sheet.Key = c.key;
        EXPECT_EQ(sheet.NoteSpelling(c.note, c.forced), c.result) << c.key << " " << c.note << " " << c.forced;
    }
    sheet.Key = 0;
    sheet.OctaveShift = 1; // 61 - 1 = 60: natural
    EXPECT_EQ(sheet.NoteSpelling(61, 0), 0);
}

TEST_F(StaffLayout, KeySignaturePlaces)
{
    const int L = 10;
    sheet.ClefKind = 3;
    // Flats B E A D G C and sharps F C G D A E sit on the places of those notes in the treble staff.
    const int flatNotes[6] = {71, 76, 69, 74, 67, 72};
    const int sharpNotes[6] = {77, 72, 79, 74, 69, 76};
    const int flatTops[6] = {0, -15, 5, -10, 10, -5};
    const int sharpTops[6] = {-14, 1, -19, -4, 11, -9};
    for (int i = 0; i < 6; ++i) {
        sheet.Key = -6;
        EXPECT_EQ(sheet.KeyAccidentalY(i, false), sheet.Top + flatTops[i] + 20);
        EXPECT_EQ(sheet.KeyAccidentalY(i, false), sheet.NoteY(flatNotes[i], 0, false)) << i;
        sheet.Key = 6;
        EXPECT_EQ(sheet.KeyAccidentalY(i, false), sheet.Top + sharpTops[i] + 14);
        EXPECT_EQ(sheet.KeyAccidentalY(i, false), sheet.NoteY(sharpNotes[i], 0, false)) << i;
        EXPECT_EQ(TSheet::KeyAccidentalX(i), 51 + 8 * i);
    }
    // Bass staff one line spacing lower (two octaves down), C clef half a line spacing (one octave down).
    for (int i = 0; i < 6; ++i) {
        sheet.Key = -6;
        sheet.ClefKind = 4;
        EXPECT_EQ(sheet.KeyAccidentalY(i, false), sheet.NoteY(flatNotes[i] - 24, 0, false)) << i;
        sheet.ClefKind = 1;
        EXPECT_EQ(sheet.KeyAccidentalY(i, true), sheet.NoteY(flatNotes[i] - 24, 0, true)) << i;
        EXPECT_EQ(sheet.KeyAccidentalY(i, true), sheet.StaffTopY(0, true) + flatTops[i] + 20 + L);
        sheet.ClefKind = 5;
        sheet.Key = 6;
        EXPECT_EQ(sheet.KeyAccidentalY(i, false), sheet.Top + sharpTops[i] + 14 + L / 2);
    }
    EXPECT_EQ(TSheet::KeyAlteredSteps(-2), (std::vector<int>{6, 2}));
    EXPECT_EQ(TSheet::KeyAlteredSteps(3), (std::vector<int>{3, 0, 4}));
}

// Which accidentals are drawn: key signature, earlier notes of the bar, bar lines, naturals.
TEST_F(StaffLayout, AccidentalDisplayRules)
{
    sheet.ClefKind = 3;
    sheet.Key = 2;
    sheet.ShowKey = 1;
    std::vector<TQuestionTone> tones = {
        Tone(66, -1),    // F sharp: in the key, none
        Tone(65, 0),     // F natural: natural sign
        Tone(65, 0),     // again in the bar: none
        Tone(66, -1, 1), // F sharp after the natural: sharp; bar ends
        Tone(65, 0),     // new bar: natural again
        Tone(70, 1),     // B flat: flat
        Tone(71, 0),     // B natural after it: natural
        Tone(83, 0),     // B an octave higher (another step): none
        Tone(73, -1),    // C sharp in the key: none
        Tone(70, 1),     // B flat again after the natural: flat
    };
    sheet.RenderNotes(tones.data(), static_cast<int>(tones.size()), false);
    const uint8_t expect[] = {kShownNone, kShownNatural, kShownNone, kShownSharp, kShownNatural,
                              kShownFlat, kShownNatural, kShownNone, kShownNone,  kShownFlat};
    for (size_t i = 0; i < tones.size(); ++i)
        EXPECT_EQ(tones[i].shownAccidental, expect[i]) << i;
    // Without the key shown, the sharps of the key are written out.
    sheet.ShowKey = 0;
    sheet.RenderNotes(tones.data(), 1, false);
    EXPECT_EQ(tones[0].shownAccidental, kShownSharp);
    EXPECT_EQ(ShownAccidentalCode(kShownSharp), -1);
    EXPECT_EQ(ShownAccidentalCode(kShownDoubleFlat), 2);
}

TEST_F(StaffLayout, RowLayoutAndChordSeconds)
{
    sheet.ClefKind = 3;
    std::vector<TQuestionTone> row = {Tone(60, 0), Tone(62, 0), Tone(0, 0), Tone(64, 0, 1), Tone(65, 0)};
    sheet.RenderNotes(row.data(), 5, true);
    const int s = sheet.NoteSpacing;
    // 500 - 18 - 51 = 431 over 3 + 5 + 1 + 1 places = 43.
    EXPECT_EQ(s, 43);
    EXPECT_EQ(row[0].x, sheet.FirstNoteX);
    EXPECT_EQ(row[1].x, row[0].x + s);
    EXPECT_EQ(row[2].x, row[0].x + 2 * s); // a rest only takes its place
    EXPECT_EQ(row[4].x, row[3].x + 2 * s); // a bar line after tone 3
    // The insertion point gets one extra place.
    sheet.InsertIndex = 1;
    sheet.RenderNotes(row.data(), 5, true);
    EXPECT_EQ(row[1].x, row[0].x + 2 * s);
    sheet.InsertIndex = -1;

    // Chords: the upper tone of a second moves 14 right; an added tone (the seventh B) below the
    // root moves itself instead.
    sheet.ChordMode = 1;
    std::vector<TQuestionTone> chords = {Tone(60, 0), Tone(62, 0), Tone(64, 0, 1),
                                         Tone(71, 0), Tone(72, 0), Tone(76, 0, 1)};
    chords[3].chordStep = 6;
    chords[4].chordStep = 0;
    chords[5].chordStep = 2;
    sheet.RenderNotes(chords.data(), 6, false);
    EXPECT_EQ(sheet.NoteSpacing, 46); // 431 div 6 = 71, at most 46
    const int x0 = chords[0].x;
    EXPECT_EQ(chords[1].x, x0 + 14);
    EXPECT_EQ(chords[2].x, x0); // a second above the moved D: back in place
    const int x1 = x0 + 3 * sheet.NoteSpacing;
    EXPECT_EQ(chords[3].x, x1 + 14);
    EXPECT_EQ(chords[4].x, x1);
    EXPECT_EQ(chords[5].x, x1);
}

TEST_F(StaffLayout, CompactLayoutAndKeyArea)
{
    std::vector<TQuestionTone> t(20, Tone(60, 0, 1));
    sheet.ChordMode = 1;
    sheet.CheckCompactLayout(t.data(), 4, 0);
    EXPECT_EQ(sheet.CompactLayout, 0);        // no second part
    sheet.CheckCompactLayout(t.data(), 4, 4); // 8 chords need 600 > 411
    EXPECT_EQ(sheet.CompactLayout, 1);
    sheet.CheckCompactLayout(t.data(), 2, 3); // 5 chords need 375 <= 411
    EXPECT_EQ(sheet.CompactLayout, 0);
    sheet.FirstNoteX = 100;
    sheet.NoteSpacing = 40;
    EXPECT_TRUE(sheet.InKeyArea(74, sheet.Top + 1));
    EXPECT_FALSE(sheet.InKeyArea(75, sheet.Top + 1));
    EXPECT_FALSE(sheet.InKeyArea(10, sheet.Top));
    EXPECT_FALSE(sheet.InKeyArea(10, sheet.Top + 80 + 43));
}

TEST_F(StaffLayout, ScrollRangeAndClickRange)
{
    QScrollBar bar(Qt::Vertical);
    box->resize(500, 400);
    box->show();
    sheet.ScrollBar = &bar;
    sheet.FrameWidth = 519;
    sheet.FrameHeight = 413;
    sheet.ArrangeFrame();
    ASSERT_EQ(box->size(), QSize(500, 400));
    sheet.ClefKind = 1;
    sheet.UpdateScrollBar(72, 48, false);
    EXPECT_EQ(sheet.LineSpacing, 10);
    EXPECT_EQ(sheet.StaffGap, 43);
    EXPECT_EQ(sheet.TopBase, 102); // 2 x 92 capped at 102; the room below grows by 82
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(sheet.SystemHeight, std::max(102 + 174, 43) + 40 + 40 + 43);
    // d(102) = 92 x 24 div 70 = 31: 106, a black key, becomes 105; 400 - 102 - 123 = 175 gives
    // d = 56: 43 - 56 is below 12.
    EXPECT_EQ(StaffHighNote, 105);
    EXPECT_EQ(StaffLowNote, 12);
    EXPECT_EQ(box->width(), 500);

    // Too tall for both spacings: line spacing 8 and the scroll bar.
    sheet.UpdateScrollBar(114, 20, false);
    EXPECT_EQ(sheet.LineSpacing, 8);
    EXPECT_EQ(sheet.StaffGap, 35);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(sheet.TopBase, 109); // Na = (120 - 76 + 3) x 56 div 24
    EXPECT_LT(box->width(), 500);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_LE(StaffHighNote, 120);
    EXPECT_GE(StaffLowNote, 12);
    for (int n : {StaffHighNote, StaffLowNote})
        EXPECT_TRUE(IsNatural(n)) << n;
    // Bass-only view of the grand staff keeps the bottom in view: total 63 + 99 + 109 less the
    // height 200.
    sheet.ClefKind = 2;
    box->resize(box->width(), 200);
    sheet.UpdateScrollBar(114, 20, false);
    EXPECT_EQ(bar.value(), 71);
    EXPECT_EQ(bar.maximum() + bar.pageStep(), 271 + 25);
    box->resize(box->width(), 400);
    // Fits again: bar hidden, full width back.
    sheet.ClefKind = 1;
    sheet.UpdateScrollBar(72, 48, false);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(box->width(), 500);
    sheet.ScrollBar = nullptr;
}

TEST(MusicGlyphs, EverySymbolRendersWithAnchorInside)
{
    for (bool fallback : {false, true}) {
        UseMusicGlyphFallback(fallback);
        for (const char* name :
             {"treble-clef",  "bass-clef",    "c-clef",         "whole-note",     "half-head",   "black-head",
              "half-note",    "quarter-note", "eighth-note",    "sixteenth-note", "32nd-note",   "flat",
              "natural",      "sharp",        "double-sharp",   "double-flat",    "whole-rest",  "half-rest",
              "quarter-rest", "eighth-rest",  "sixteenth-rest", "32nd-rest",      "eighth-flag", "sixteenth-flag",
              "32nd-flag",    "dot"}) {
            const auto symbol = MusicSymbolByName(name);
            ASSERT_TRUE(symbol.has_value()) << name;
            EXPECT_EQ(MusicSymbolByCode(static_cast<uint32_t>(*symbol)), symbol);
            const TGlyphImage& g = MusicGlyph(*symbol, 10, Qt::black);
            EXPECT_GT(g.Image.width(), 2) << name;
            EXPECT_GT(g.Image.height(), 2) << name;
            int ink = 0;
            for (int y = 0; y < g.Image.height(); ++y)
                for (int x = 0; x < g.Image.width(); ++x)
                    ink += qAlpha(g.Image.pixel(x, y)) > 128;
            EXPECT_GT(ink, 3) << name << " fallback " << fallback;
        }
        // Sizes follow the staff space: a note head is about one space high, a treble clef about seven.
        const TGlyphImage& head = MusicGlyph(TMusicSymbol::BlackNoteHead, 20, Qt::black);
        EXPECT_NEAR(head.Image.height() - 2, 20, 5);
        EXPECT_NEAR(head.Anchor.y(), head.Image.height() / 2.0, 2);
        const TGlyphImage& clef = MusicGlyph(TMusicSymbol::TrebleClef, 10, Qt::black);
        EXPECT_GT(clef.Image.height(), fallback ? 25 : 55);
        EXPECT_LT(clef.Image.height(), 85);
        // Colour and flipping are part of the cache key.
        const TGlyphImage& red = MusicGlyph(TMusicSymbol::EighthFlag, 10, Qt::red);
        const TGlyphImage& down = MusicGlyph(TMusicSymbol::EighthFlag, 10, Qt::red, true);
        EXPECT_NE(&red, &down);
        EXPECT_NEAR(down.Anchor.y(), down.Image.height() - red.Anchor.y(), 1.5);
    }
    UseMusicGlyphFallback(false);
    EXPECT_FALSE(MusicSymbolByName("banjo").has_value());
    EXPECT_TRUE(MusicFontAvailable());
}

} // namespace
} // namespace kv
