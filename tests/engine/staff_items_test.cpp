// The staff's layout as placed items, worked out without a paint box or a painter: staves and clefs,
// key signatures, ledger lines, accidentals, chord seconds, stems, beams and flags.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings.h"
#include "engine/music_glyphs.h"
#include "engine/staff.h"
#include "staff_test_support.h"

namespace kv {
namespace {

using K = TStaffItem::TKind;

using stafftest::Tone;

std::vector<TStaffItem> Of(const std::vector<TStaffItem>& items, K kind, int tone = -2)
{
    std::vector<TStaffItem> out;
    for (const TStaffItem& item : items)
        if (item.Kind == kind && (tone == -2 || item.Tone == tone))
            out.push_back(item);
    return out;
}

// The pixel columns a symbol's image covers when drawn at its place.
struct TSpan {
    int left, right;
};
TSpan ImageSpan(const TStaffItem& item)
{
    const TGlyphImage& g = MusicGlyph(item.Symbol, item.Space, item.Colour, item.Flipped);
    const int left = g.TopLeftFor(item.Place).x();
    return {left, left + g.Image.width() - 1};
}

class StaffItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings.AccidentalsByMouse = 0;
        NoteAccidental = 0;
    }
    // No paint box: the layout needs only the width (Top 45, line spacing 10, staff gap 43).
    TSheet sheet;
    static constexpr int kWidth = 500;
};

// Ledger lines: one at every line position between the staff and the note, 20 pixels wide and
// centred on the head, silver for a reference tone; none for notes on the staff.
TEST_F(StaffItems, LedgerLinesAboveAndBelowEachStaff)
{
    struct Case {
        const char* what;
        uint8_t clef;
        int note;
        uint8_t lowVoice;
        uint8_t mark;
        std::vector<int> lines;
    } cases[] = {
        {"C6 above the treble staff", 3, 84, 0, 2, {35, 25}},
        {"A5 on the first line above", 3, 81, 0, 2, {35}},
        {"F5 on the top line", 3, 77, 0, 2, {}},
        {"middle C below the treble staff", 3, 60, 0, 2, {95}},
        {"A3 below the treble staff", 3, 57, 0, 2, {95, 105}},
        {"a reference tone's lines are silver", 3, 57, 0, 0, {95, 105}},
        {"C2 below the bass staff", 4, 36, 0, 2, {95, 105}},
        {"middle C above the bass staff", 4, 60, 0, 2, {35}},
        {"C3 on the C clef's second space below", 5, 48, 0, 2, {95}},
        {"B4 on the first line above the C clef", 5, 71, 0, 2, {35}},
        {"E2 below the grand staff's bass staff", 0, 40, 0, 2, {178}},
        {"middle C above it as a low voice", 1, 60, 1, 2, {118}},
    };
    for (const Case& c : cases) {
        sheet.ClefKind = c.clef;
        std::vector<TQuestionTone> tones = {Tone(c.note, 0, 1, 1, c.mark)};
        tones[0].lowVoice = c.lowVoice;
        const auto items = sheet.LayOutNotes(tones.data(), 1, false, kWidth);
        const auto ledgers = Of(items, K::LedgerLine, 0);
        ASSERT_EQ(ledgers.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < ledgers.size(); ++i) {
            EXPECT_EQ(ledgers[i].Line, QLineF(tones[0].x - 10, c.lines[i], tones[0].x + 10, c.lines[i])) << c.what;
            EXPECT_EQ(ledgers[i].Colour, c.mark == 0 ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x14, 0x14, 0x14)) << c.what;
        }
    }
}

// Key signatures: the accidentals from x 55 on, 8 apart, on both staves of a grand staff, and the
// notes begin 6 pixels after the last one (at 51 without any).
TEST_F(StaffItems, KeySignatureWidthsAndPlaces)
{
    struct Case {
        uint8_t clef;
        int key;
        uint8_t shown;
        int accidentals; // items of the key signature
        int notesX;      // where the notes may begin
    } cases[] = {
        {3, 0, 1, 0, 51},  {3, 1, 1, 1, 65}, {3, 3, 1, 3, 81}, {3, -2, 1, 2, 73}, {3, -6, 1, 6, 105},
        {3, 7, 1, 6, 105}, {3, 4, 0, 0, 51}, {1, 3, 1, 6, 81}, {4, -4, 1, 4, 89}, {5, 2, 1, 2, 73},
    };
    for (const Case& c : cases) {
        sheet.ClefKind = c.clef;
        sheet.Key = c.key;
        sheet.ShowKey = c.shown;
        std::vector<TStaffItem> items;
        EXPECT_EQ(sheet.LayOutStaff(items, 0, 0, kWidth), c.notesX) << "key " << c.key;
        const auto keys = Of(items, K::KeyAccidental);
        ASSERT_EQ(static_cast<int>(keys.size()), c.accidentals) << "key " << c.key;
        const int perIndex = sheet.GrandStaff() ? 2 : 1;
        for (size_t k = 0; k < keys.size(); ++k) {
            const int i = static_cast<int>(k) / perIndex;
            const bool bass = perIndex == 2 && k % 2 == 1;
            EXPECT_EQ(keys[k].Place, QPointF(55 + 8 * i, sheet.KeyAccidentalY(i, bass)))
                << "key " << c.key << " #" << k;
            EXPECT_EQ(keys[k].Symbol, c.key < 0 ? TMusicSymbol::Flat : TMusicSymbol::Sharp);
        }
        // The notes follow the signature.
        std::vector<TQuestionTone> tones = {Tone(67, 0, 1, 1)};
        sheet.LayOutNotes(tones.data(), 1, false, kWidth);
        EXPECT_EQ(sheet.FirstNoteX, c.notesX + sheet.NoteSpacing) << "key " << c.key;
    }
}

// Clefs: their symbol and place, the staves they stand on, and where the same note goes.
TEST_F(StaffItems, ClefChangeMovesStaffAndNotes)
{
    struct Case {
        uint8_t clef;
        std::vector<std::pair<TMusicSymbol, QPointF>> clefs;
        size_t staffLines; // five per staff, and the joining line of a grand staff
        bool brace;
        int yOfC4; // middle C's head
    } cases[] = {
        {0, {{TMusicSymbol::TrebleClef, {12, 75}}, {TMusicSymbol::BassClef, {12, 138}}}, 11, true, 95},
        {2, {{TMusicSymbol::TrebleClef, {12, 75}}, {TMusicSymbol::BassClef, {12, 138}}}, 11, true, 118},
        {3, {{TMusicSymbol::TrebleClef, {12, 75}}}, 5, false, 95},
        {4, {{TMusicSymbol::BassClef, {12, 55}}}, 5, false, 35},
        {5, {{TMusicSymbol::CClef, {12, 65}}}, 5, false, 65},
    };
    for (const Case& c : cases) {
        sheet.ClefKind = c.clef;
        std::vector<TQuestionTone> tones = {Tone(60, 0, 1, 1)};
        const auto items = sheet.LayOutNotes(tones.data(), 1, false, kWidth);
        const auto clefs = Of(items, K::Clef);
        ASSERT_EQ(clefs.size(), c.clefs.size()) << int(c.clef);
        for (size_t i = 0; i < clefs.size(); ++i) {
            EXPECT_EQ(clefs[i].Symbol, c.clefs[i].first) << int(c.clef);
            EXPECT_EQ(clefs[i].Place, c.clefs[i].second) << int(c.clef);
        }
        const auto lines = Of(items, K::StaffLine);
        EXPECT_EQ(lines.size(), c.staffLines) << int(c.clef);
        EXPECT_EQ(lines.front().Line, QLineF(6, 45, kWidth - 6, 45)) << int(c.clef);
        EXPECT_EQ(Of(items, K::Brace).size(), c.brace ? 1u : 0u) << int(c.clef);
        const auto heads = Of(items, K::NoteHead, 0);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].Place, QPointF(tones[0].x, c.yOfC4)) << int(c.clef);
        EXPECT_EQ(int(tones[0].y), c.yOfC4);
    }
}

// Chords: the upper tone of a second goes to the other side of the stem (14 right), an added tone
// below its neighbour moves itself; each chord has one stem, on the side its farthest tone asks for.
TEST_F(StaffItems, ChordSecondsGoToTheOtherSideOfTheStem)
{
    struct Case {
        const char* what;
        uint8_t clef;
        std::vector<std::pair<int, uint8_t>> chord; // note, chord step
        std::vector<int> shift;                     // x of each head less the chord's place
        bool stemUp;
    } cases[] = {
        {"C D E", 3, {{60, 0}, {62, 1}, {64, 2}}, {0, 14, 0}, true},
        {"C D E F", 3, {{60, 0}, {62, 1}, {64, 2}, {65, 3}}, {0, 14, 0, 14}, true},
        {"added B below C, E", 3, {{71, 6}, {72, 0}, {76, 2}}, {14, 0, 0}, false},
        {"thirds only", 3, {{60, 0}, {64, 2}, {67, 4}}, {0, 0, 0}, true},
        {"B3 bass staff, C4 treble: no second on one staff", 0, {{59, 0}, {60, 1}}, {0, 0}, true},
        {"F5 G5 A5 high: stem down", 3, {{77, 0}, {79, 1}, {81, 2}}, {0, 14, 0}, false},
    };
    for (const Case& c : cases) {
        sheet.ClefKind = c.clef;
        sheet.ChordMode = 1;
        std::vector<TQuestionTone> tones;
        for (auto [note, step] : c.chord) {
            tones.push_back(Tone(note, 0, 2));
            tones.back().chordStep = step;
        }
        tones.back().barEnd = 1;
        const auto items = sheet.LayOutNotes(tones.data(), static_cast<int>(tones.size()), false, kWidth);
        const int place = sheet.FirstNoteX;
        for (size_t i = 0; i < tones.size(); ++i) {
            EXPECT_EQ(tones[i].x - place, c.shift[i]) << c.what << " tone " << i;
            const auto head = Of(items, K::NoteHead, static_cast<int>(i));
            ASSERT_EQ(head.size(), 1u);
            EXPECT_EQ(head[0].Place.x(), tones[i].x) << c.what;
        }
        const auto stems = Of(items, K::Stem);
        ASSERT_EQ(stems.size(), 1u) << c.what;
        // Up: from the lowest head up on the right of the unmoved heads; down: on their left.
        const QLineF s = stems[0].Line;
        EXPECT_EQ(s.x1(), s.x2());
        EXPECT_EQ(s.x1() > place, c.stemUp) << c.what;
        EXPECT_EQ(s.y2() < s.y1(), c.stemUp) << c.what;
        sheet.ChordMode = 0;
    }
}

// Accidentals: each one stands left of its chord's place, clear of the head, at the same distance
// whatever the sign; in a chord those closer than three spaces go into another column further left.
TEST_F(StaffItems, AccidentalOffsetsAndColumns)
{
    for (bool fallback : {false, true}) {
        UseMusicGlyphFallback(fallback);
        sheet.ClefKind = 3;
        // Single notes: the distance from the accidental's image to the head's does not depend on the sign.
        int gap = -1000;
        for (int accidental : {-2, -1, 1, 2}) {
            std::vector<TQuestionTone> tones = {Tone(69 - accidental, accidental, 1, 1)};
            const auto items = sheet.LayOutNotes(tones.data(), 1, false, kWidth);
            const auto acc = Of(items, K::Accidental, 0);
            ASSERT_EQ(acc.size(), 1u);
            EXPECT_EQ(acc[0].Place.y(), tones[0].y);
            const int g = ImageSpan(Of(items, K::NoteHead, 0)[0]).left - ImageSpan(acc[0]).right;
            EXPECT_GE(g, 0) << "accidental " << accidental << " fallback " << fallback;
            if (gap == -1000)
                gap = g;
            EXPECT_NEAR(g, gap, 1) << "accidental " << accidental << " fallback " << fallback;
        }
        // A chord C# Eb F# Bb, from the top: Bb takes the first column; F# lies within three spaces
        // of it and takes the second; Eb is close to both and takes a third; C# is three spaces below
        // Bb and shares the first column.
        sheet.ChordMode = 1;
        std::vector<TQuestionTone> chord = {Tone(61, -1), Tone(63, 1), Tone(66, -1), Tone(70, 1, 1, 1)};
        const auto items = sheet.LayOutNotes(chord.data(), 4, false, kWidth);
        std::vector<TSpan> span;
        for (int i = 0; i < 4; ++i) {
            const auto acc = Of(items, K::Accidental, i);
            ASSERT_EQ(acc.size(), 1u) << i;
            span.push_back(ImageSpan(acc[0]));
        }
        EXPECT_EQ(span[0].right, span[3].right) << "fallback " << fallback;
        EXPECT_LT(span[2].right, span[3].left + 3) << "fallback " << fallback;
        EXPECT_LT(span[1].right, span[2].left + 3) << "fallback " << fallback;
        // Every accidental is left of every head of the chord.
        for (int i = 0; i < 4; ++i)
            for (int h = 0; h < 4; ++h)
                EXPECT_LT(span[i].right, ImageSpan(Of(items, K::NoteHead, h)[0]).left + 1);
        sheet.ChordMode = 0;
    }
    UseMusicGlyphFallback(false);
}

// Rows of notes: a bar line after each bar from the top of the staff to its bottom; beamed notes end
// their stems on one beam (sixteenths on a second) and have no flags; a lone eighth has a flag, turned
// over when its stem points down; a whole note has no stem.
TEST_F(StaffItems, BarLinesStemsBeamsAndFlags)
{
    sheet.ClefKind = 3;
    std::vector<TQuestionTone> tones = {Tone(64, 0, 4), Tone(67, 0, 4), Tone(69, 0, 5),   Tone(71, 0, 5, 1),
                                        Tone(65, 0, 4), Tone(81, 0, 4), Tone(72, 0, 1, 1)};
    for (int i = 0; i < 2; ++i)
        tones[i].beamGroup = 1;
    for (int i = 2; i < 4; ++i)
        tones[i].beamGroup = 2;
    const auto items = sheet.LayOutNotes(tones.data(), static_cast<int>(tones.size()), false, kWidth);

    const auto bars = Of(items, K::BarLine);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].Rect, QRect(tones[3].x + sheet.NoteSpacing, 45, 1, 41));
    EXPECT_EQ(bars[1].Rect, QRect(tones[6].x + sheet.NoteSpacing, 45, 1, 41));

    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Of(items, K::Flag, i).empty()) << i;
        ASSERT_EQ(Of(items, K::Stem, i).size(), 1u) << i;
    }
    // One beam for the eighths, two (main and second) for the sixteenths, all above (stems up).
    EXPECT_EQ(Of(items, K::Beam, 0).size(), 1u);
    EXPECT_EQ(Of(items, K::Beam, 2).size(), 2u);
    for (int i = 0; i < 4; ++i) {
        const QLineF s = Of(items, K::Stem, i)[0].Line;
        EXPECT_EQ(s.y1(), tones[i].y);
        EXPECT_LE(s.y2(), tones[i].y - 2.5 * sheet.LineSpacing) << i;
    }
    // Stems of a beam group end on the beam: the first and last stems meet its corners.
    const QPolygonF beam = Of(items, K::Beam, 0)[0].Polygon;
    EXPECT_NEAR(Of(items, K::Stem, 0)[0].Line.y2(), beam[0].y(), 0.2);
    EXPECT_NEAR(Of(items, K::Stem, 1)[0].Line.y2(), beam[1].y(), 0.2);

    // Lone eighths: F4 stem up, A5 stem down with the flag turned over; the whole note has no stem.
    const auto lowFlag = Of(items, K::Flag, 4);
    const auto highFlag = Of(items, K::Flag, 5);
    ASSERT_EQ(lowFlag.size(), 1u);
    ASSERT_EQ(highFlag.size(), 1u);
    EXPECT_FALSE(lowFlag[0].Flipped);
    EXPECT_TRUE(highFlag[0].Flipped);
    EXPECT_LT(Of(items, K::Stem, 4)[0].Line.y2(), tones[4].y);
    EXPECT_GT(Of(items, K::Stem, 5)[0].Line.y2(), tones[5].y);
    EXPECT_TRUE(Of(items, K::Stem, 6).empty());
    EXPECT_EQ(Of(items, K::NoteHead, 6)[0].Symbol, TMusicSymbol::WholeNote);
}

// The compact layout breaks rows where a bar ends with 2: each row gets its own staff, one system
// height lower, and its notes start again at the first note place.
TEST_F(StaffItems, CompactRowsGetTheirOwnStaves)
{
    sheet.ClefKind = 3;
    sheet.CompactLayout = 1;
    sheet.ShowKeyName = 1;
    std::vector<TQuestionTone> tones = {Tone(60, 0), Tone(64, 0, 1, 2), Tone(67, 0), Tone(72, 0, 1, 2)};
    const auto items = sheet.LayOutNotes(tones.data(), 4, false, kWidth);
    const auto lines = Of(items, K::StaffLine);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5].Line.y1(), 45 + sheet.SystemHeight);
    EXPECT_EQ(Of(items, K::Clef).size(), 2u);
    EXPECT_EQ(Of(items, K::KeyName).size(), 2u);
    EXPECT_EQ(int(tones[2].row), 1);
    EXPECT_EQ(int(tones[2].x), sheet.FirstNoteX);
    EXPECT_EQ(int(tones[2].y), 75 + sheet.SystemHeight);
    // Staves come first, so the notes are drawn over them.
    EXPECT_EQ(items[0].Kind, K::StaffLine);
    EXPECT_EQ(items.back().Kind, K::NoteHead);
}

} // namespace
} // namespace kv
