// Rhythm drawing: the layout of notes and bars (as tables), result-mark, cursor and clap-mark
// geometry, and offscreen renders checked for ink.
#include "engine/rhythm_drawing.h"
#include "engine/rhythm_glyphs.h"
#include "engine/music_glyphs.h"
#include "common/test_pictures.h"
#include "tests/engine/rhythm_test_support.h"

#include <QPainter>
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

using test::SetNotes;

// Sets OnPulse as generation does (a note ending on a pulse; the third note of a triplet).
void MarkPulses(tBasicRhythm& r)
{
    int p = 0;
    for (int i = 1; i <= r.LastIndex(0); ++i) {
        TRhythmNote& n = r.Notes[size_t(i)];
        p += n.Ticks;
        n.OnPulse = n.Kind == 2 ? n.TripletPos == 3 : r.IsOnPulse(p);
    }
}

std::vector<int> Xs(const tBasicRhythm& r)
{
    std::vector<int> out;
    for (int i = 1; i <= r.LastIndex(0); ++i)
        out.push_back(r.Notes[size_t(i)].X);
    return out;
}

TEST(RhythmDrawLayout, NotePositionsBySpacing)
{
    struct Case {
        int spacing;
        std::vector<int> x;
        std::vector<int> barX;
    };
    // q 8 8 h | q. 8 h  in 4/4: widths by spacing.
    const Case cases[] = {
        // Proportional: quarter 84, eighth 42, half 168, dotted quarter 126; 9 after a bar line.
        {0, {41, 125, 167, 209, 386, 512, 554}, {373, 718}},
        // n div 21 + 13: quarter 45, eighth 29, half 77, dotted quarter 61.
        {1, {41, 86, 115, 144, 230, 291, 320}, {217, 393}},
        // n div 45 + 15, 3 more for a dotted note: quarter 29, eighth 22, half 44, dotted quarter 40.
        {2, {41, 70, 92, 114, 167, 207, 229}, {154, 269}},
        // All 17 wide (a dotted one 20).
        {3, {41, 58, 75, 92, 118, 138, 155}, {105, 168}},
    };
    for (const Case& c : cases) {
        tBasicRhythm r;
        r.SelectTimeSignature(4);
        SetNotes(r, {"q", "8", "8", "h", "q.", "8", "h"});
        EXPECT_EQ(LayoutRhythm(r, 0, 2000, c.spacing), 1) << c.spacing;
        EXPECT_EQ(Xs(r), c.x) << "spacing " << c.spacing;
        EXPECT_EQ(r.BarLineX[0][1], c.barX[0]) << c.spacing;
        EXPECT_EQ(r.BarLineX[0][2], c.barX[1]) << c.spacing;
        EXPECT_EQ(r.BarLineX[0][3], 0) << c.spacing;
    }
}

TEST(RhythmDrawLayout, TwelveBarsWrapIntoRows)
{
    tBasicRhythm r;
    r.SelectTimeSignature(4);
    std::vector<const char*> notes;
    for (int b = 0; b < 12; ++b)
        for (const char* n : {"q", "q", "8", "8", "q"})
            notes.push_back(n);
    // Each bar is 4 * 45 + ... at spacing 1: q 45, 8 29: 3 * 45 + 2 * 29 = 193 wide.
    tBasicRhythm& rr = r;
    int i = 0;
    int p = 0;
    for (const char* text : notes) {
        TRhythmNote n = test::ParseNote(text);
        n.Bar = uint8_t(p / rr.BarTicks + 1);
        p += n.Ticks;
        n.BarEnd = p % rr.BarTicks == 0;
        rr.Notes[size_t(++i)] = n;
    }
    rr.NoteEnd[0] = uint16_t(i);
    rr.Notes[size_t(i)].BarEnd = 2;

    struct Case {
        int width;
        int rows;
        std::vector<int> barRows; // bars 1..12
    };
    const Case cases[] = {
        {10000, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // 37 + 193 = 230; the next bar needs 193 + 13 within the width.
        {650, 4, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {400, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {100, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, // too narrow: one bar a row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LayoutRhythm(r, 0, c.width, 1), c.rows) << c.width;
        for (int b = 1; b <= 12; ++b)
            EXPECT_EQ(r.BarRow[0][size_t(b)], c.barRows[size_t(b - 1)]) << "width " << c.width << " bar " << b;
        // Every note stands in the row of its bar, left of that bar's line.
        for (int n = 1; n <= r.LastIndex(0); ++n) {
            const TRhythmNote& note = r.Notes[size_t(n)];
            EXPECT_EQ(note.Row, r.BarRow[0][note.Bar]) << "width " << c.width << " note " << n;
            EXPECT_LT(note.X, r.BarLineX[0][note.Bar]) << "width " << c.width << " note " << n;
        }
        if (c.width == 650) {
            EXPECT_EQ(r.BarLineX[0][1], 230);
            EXPECT_EQ(r.BarLineX[0][2], 230 + 9 + 193);
            EXPECT_EQ(r.Notes[16].X, RhythmRowStartX + 4); // bar 4 starts row 1
        }
    }
}

TEST(RhythmDrawLayout, CursorAndResultMarkGeometry)
{
    tBasicRhythm r;
    r.SelectTimeSignature(2);
    SetNotes(r, {"q", "q", "h", "h", "rq", "q"});
    LayoutRhythm(r, 0, 200, 0); // each bar 168 wide: one bar a row
    EXPECT_EQ(r.BarRow[0][3], 2);
    EXPECT_FALSE(CursorLine(r, 0, 0));
    EXPECT_FALSE(CursorLine(r, 0, 5));
    EXPECT_EQ(*CursorLine(r, 0, 1), QLine(32, 68, 205, 68));
    EXPECT_EQ(*CursorLine(r, 0, 3), QLine(32, 2 * 74 + 68, 205, 2 * 74 + 68));
    LayoutRhythm(r, 0, 2000, 0);
    EXPECT_EQ(*CursorLine(r, 0, 2), QLine(207, 68, 382, 68));
    EXPECT_EQ(ResultMarkRect(r.Notes[3]), QRect(r.Notes[3].X - 5, 55, 11, 11));
}

TEST(RhythmDrawLayout, ClapMarkShapes)
{
    tClapRhythm r;
    r.SelectTimeSignature(2);
    SetNotes(r, {"q", "q", "h", "q", "q"});
    LayoutRhythm(r, 0, 200, 0); // one bar a row
    r.ClapCount = 3;
    r.Claps[1] = TClapRecord{0, 0, 3, 0, 1, -1, -1}; // held
    r.Claps[2] = TClapRecord{0, 0, 2, 10, 1, 2, 0};  // released in the row, unmatched
    r.Claps[3] = TClapRecord{0, 0, 5, 4, 2, 4, 2};   // released two rows later
    const TClapMarkShape held = ClapMarkShape(r, 1);
    ASSERT_TRUE(held.Valid);
    EXPECT_EQ(held.Press, QPoint(r.Notes[1].X + 3, 49));
    EXPECT_EQ(held.Colour, QColor(0, 128, 0));
    EXPECT_TRUE(held.Hold.empty());
    EXPECT_FALSE(held.Release);

    const TClapMarkShape unmatched = ClapMarkShape(r, 2);
    EXPECT_EQ(unmatched.Colour, QColor(255, 0, 0));
    ASSERT_EQ(unmatched.Hold.size(), 1u);
    EXPECT_EQ(unmatched.Hold[0], QLine(r.Notes[1].X + 2, 51, r.Notes[2].X + 10, 51));

    const TClapMarkShape wrapped = ClapMarkShape(r, 3);
    ASSERT_EQ(wrapped.Hold.size(), 3u);
    EXPECT_EQ(wrapped.Hold[0], QLine(r.Notes[2].X + 5, 51, r.BarLineX[0][1], 51));
    EXPECT_EQ(wrapped.Hold[1], QLine(RhythmRowStartX, 74 + 51, r.BarLineX[0][2], 74 + 51));
    EXPECT_EQ(wrapped.Hold[2], QLine(RhythmRowStartX, 2 * 74 + 51, r.Notes[4].X + 4, 2 * 74 + 51));
    EXPECT_EQ(*wrapped.Release, QPoint(r.Notes[4].X + 4, 2 * 74 + 49));
    EXPECT_FALSE(ClapMarkShape(r, 4).Valid);
}

// Dark pixels inside a rectangle of the image.
int InkIn(const QImage& image, const QRect& rect)
{
    int ink = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 90)
                ++ink;
    return ink;
}

TEST(RhythmDrawRender, BeamedBarHasInkWhereTheBeamsAre)
{
    for (bool fallback : {false, true}) {
        UseMusicGlyphFallback(fallback);
        test::TScopedRhythmSettings settings;
        Settings.NotationSpacing = 1;
        TScopedRhythmGlyphSource glyphs;
        tBasicRhythm r;
        r.SelectTimeSignature(2);
        SetNotes(r, {"8", "8", "16", "16", "16", "16"});
        const QImage image = RenderRhythm(r, 0, 400, 80);
        test::KeepPicture(image, fallback ? "rhythm_beamed_fallback.png" : "rhythm_beamed.png");
        const TRhythmNote& a = r.Notes[1];
        const TRhythmNote& b = r.Notes[2];
        ASSERT_NE(a.BeamGroup, 0);
        // The eighth beam joins the first two stems at y 21..23.
        const int mid = (RhythmStemX(a.X + RhythmHeadOffsetX) + RhythmStemX(b.X + RhythmHeadOffsetX)) / 2;
        EXPECT_GE(InkIn(image, QRect(mid - 2, 21, 5, 3)), 10) << fallback;
        // The sixteenths have a second beam at 26; the eighths none.
        const TRhythmNote& c = r.Notes[3];
        const TRhythmNote& d = r.Notes[4];
        const int mid2 = (RhythmStemX(c.X + RhythmHeadOffsetX) + RhythmStemX(d.X + RhythmHeadOffsetX)) / 2;
        EXPECT_GE(InkIn(image, QRect(mid2 - 2, 26, 5, 3)), 10) << fallback;
        EXPECT_EQ(InkIn(image, QRect(mid - 2, 26, 5, 3)), 0) << fallback;
        // Heads on the line, the double bar at the end.
        EXPECT_GE(InkIn(image, QRect(a.X + 1, RhythmLineY - 3, 8, 7)), 15) << fallback;
        EXPECT_GE(InkIn(image, QRect(r.BarLineX[0][1], 32, 6, 24)), 90) << fallback;
        // Nothing below the rhythm's row but paper.
        EXPECT_EQ(InkIn(image, QRect(0, 72, 400, 8)), 0) << fallback;
    }
    UseMusicGlyphFallback(false);
}

TEST(RhythmDrawRender, SeveralBarsWithMarksAndClaps)
{
    test::TScopedRhythmSettings settings;
    Settings.NotationSpacing = 1;
    TScopedRhythmGlyphSource glyphs;
    tClapRhythm r;
    r.SelectTimeSignature(4);
    SetNotes(r, {"8",  "8",  "16", "16", "8",  "q",  "r8", "8", // bar 1
                 "8t", "8t", "8t", "q.", "8",  "rq",            // bar 2
                 "h",  "~q", "16", "16", "16", "16",            // bar 3
                 "8.", "16", "16", "8.", "q",  "~8", "r8",      // bar 4
                 "w"});
    MarkPulses(r);
    const int width = 560;
    const int rows = LayoutRhythm(r, 0, width);
    ASSERT_GE(rows, 2);
    // Marks of a few notes and three claps.
    for (int n = 1; n <= r.LastIndex(0); ++n)
        r.Notes[size_t(n)].TimingMark = r.Notes[size_t(n)].Rest || r.Notes[size_t(n)].Tied ? uint8_t(MarkNone)
                                                                                           : uint8_t(n % 4);
    r.ClapCount = 3;
    r.Claps[1] = TClapRecord{0, 0, -2, 0, 1, 1, 1};
    r.Claps[2] = TClapRecord{0, 0, 3, 6, 2, 3, 0};
    r.Claps[3] = TClapRecord{0, 0, 0, 20, 15, 17, 15};

    QImage image(width, RhythmHeightForRows(rows) + 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawRhythm(r, 0, p, image.size());
        DrawResultMarks(r, p);
        DrawClapMarks(r, p);
        DrawCursor(r, 0, 2, p);
    }
    test::KeepPicture(image, "rhythm_bars.png");
    // Every note's head area and every bar line carries ink; the result marks are coloured.
    for (int n = 1; n <= r.LastIndex(0); ++n) {
        const TRhythmNote& note = r.Notes[size_t(n)];
        EXPECT_GE(InkIn(image, QRect(note.X - 4, note.Row * 74 + 30, 20, 28)), 8) << "note " << n;
    }
    for (int b = 1; b <= 5; ++b)
        EXPECT_GE(InkIn(image, QRect(r.BarLineX[0][size_t(b)], r.BarRow[0][size_t(b)] * 74 + 32, 1, 24)), 20) << b;
    const TRhythmNote& marked = r.Notes[3];
    const QColor onTime = image.pixelColor(ResultMarkRect(marked).center() + QPoint(-3, 0));
    EXPECT_GT(onTime.green(), onTime.red()) << "note 3 is marked on time";
}

TEST(RhythmDrawRender, RestsFillersAndShortValues)
{
    test::TScopedRhythmSettings settings;
    Settings.NotationSpacing = 1;
    TScopedRhythmGlyphSource glyphs;
    tNotationRhythm r;
    r.SelectTimeSignature(4);
    // List 1 as note entry leaves it: written notes, then filler rests completing each bar.
    const std::vector<std::pair<const char*, bool>> entry = {
        {"rw", false}, {"rh", false}, {"h", false},  {"16t", false}, {"16t", false}, {"16t", false},
        {"32", false}, {"32", false}, {"16", false}, {"r16", false}, {"r32", false}, {"r32", false},
        {"rq", true},  {"rh", true},  {"q.", false}, {"r8", true},   {"rh", true}};
    int triplet = 0;
    for (const auto& [text, filler] : entry) {
        TRhythmNote n = test::ParseNote(text);
        n.Filler = filler;
        n.TripletPos = n.Kind == 2 ? uint8_t(++triplet) : 0;
        r.InsertNote(0, n, 0);
    }
    for (int i = tBasicRhythm::FirstIndex(1); i <= r.LastIndex(1); ++i)
        r.Notes[size_t(i)].TripletPos = r.Notes[size_t(i)].Kind == 2
            ? uint8_t((i - tBasicRhythm::FirstIndex(1) - 3) % 3 + 1)
            : 0;
    r.UpdateEntry();
    const QImage image = RenderRhythm(r, 1, 640, 0);
    test::KeepPicture(image, "rhythm_rests.png");
    for (int n = tBasicRhythm::FirstIndex(1); n <= r.LastIndex(1); ++n) {
        const TRhythmNote& note = r.Notes[size_t(n)];
        const QRect area(note.X - 4, note.Row * 74 + 28, 20, 30);
        if (note.Filler) {
            // Fillers are drawn faintly: ink, but no black.
            EXPECT_EQ(InkIn(image, area.adjusted(0, 0, 0, -16)), 0) << "note " << n;
        } else {
            EXPECT_GE(InkIn(image, area), 8) << "note " << n;
        }
    }
}

TEST(RhythmDrawRender, GeneratedRhythmsInSeveralTimeSignatures)
{
    test::TScopedRhythmSettings settings;
    Settings.NotationSpacing = 1;
    TScopedRhythmGlyphSource glyphs;
    ScopedScriptedDialogs dialogs;
    QImage sheet(620, 5 * 2 * 74, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter sheetPainter(&sheet);
    int top = 0;
    for (int signature : {6, 1, 9, 3, 14}) {
        test::TBlockSpec shape;
        shape.TimeSignatures = {signature};
        shape.Plain = {2, 3, 4, 5};
        shape.Dotted = {3, 4};
        shape.Triplets = {4};
        shape.Bars = 4;
        shape.Rests = true;
        shape.Ties = true;
        tBasicRhythm r;
        r.ApplySetup(test::MakeBlock(shape));
        RandomSeed(uint64_t(signature) * 977);
        r.GenerateRhythm();
        ASSERT_GT(r.NoteCountOf(0), 0) << signature;
        const QImage image = RenderRhythm(r, 0, 620, 0);
        sheetPainter.drawImage(0, top, image);
        top += std::min(image.height(), 2 * 74);
        for (int n = 1; n <= r.LastIndex(0); ++n) {
            const TRhythmNote& note = r.Notes[size_t(n)];
            EXPECT_GE(InkIn(image, QRect(note.X - 4, note.Row * 74 + 28, 20, 30)), 8)
                << "signature " << signature << " note " << n;
        }
    }
    sheetPainter.end();
    test::KeepPicture(sheet.copy(0, 0, 620, top), "rhythm_generated.png");
}

TEST(RhythmDrawRender, TieAcrossRowsIsTwoArcs)
{
    test::TScopedRhythmSettings settings;
    Settings.NotationSpacing = 0;
    tBasicRhythm r;
    r.SelectTimeSignature(2);
    SetNotes(r, {"h", "~h", "h"});
    const QImage image = RenderRhythm(r, 0, 240, 0); // one bar a row
    test::KeepPicture(image, "rhythm_tie_rows.png");
    ASSERT_EQ(r.Notes[2].Row, 1);
    // The arc of row 0 runs from the half note to the row's end, the arc of row 1 from the row's
    // start to the tied note; both below the heads. The third note has none.
    const int headRight0 = r.Notes[1].X + 12;
    EXPECT_GE(InkIn(image, QRect(headRight0, 48, r.BarLineX[0][1] - headRight0 - 4, 10)), 20);
    EXPECT_GE(InkIn(image, QRect(RhythmRowStartX - 12, 74 + 48, r.Notes[2].X - RhythmRowStartX + 10, 10)), 8);
    EXPECT_EQ(InkIn(image, QRect(RhythmRowStartX - 12, 2 * 74 + 48, r.Notes[3].X - RhythmRowStartX + 10, 10)), 0);
}

TEST(RhythmDrawRender, GlyphSourceGivesEveryPicture)
{
    TMusicRhythmGlyphSource source;
    std::array<QImage, 6> glyphs;
    ASSERT_TRUE(source.NoteValueGlyphs(glyphs));
    for (int v = 0; v < 6; ++v) {
        ASSERT_EQ(glyphs[size_t(v)].size(), QSize(RhythmGlyphWidth, RhythmGlyphHeight)) << v;
        int opaque = 0;
        for (int y = 0; y < RhythmGlyphHeight; ++y)
            for (int x = 0; x < RhythmGlyphWidth; ++x)
                opaque += qAlpha(glyphs[size_t(v)].pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20) << v;
    }
    for (int t = 1; t <= TimeSignatureCount; ++t)
        EXPECT_FALSE(source.TimeSignatureGlyph(t).isNull()) << t;
    EXPECT_TRUE(source.TimeSignatureGlyph(15).isNull());

    // A rhythm object made while the source is installed takes its pictures.
    TScopedRhythmGlyphSource installed;
    tBasicRhythm r;
    EXPECT_FALSE(r.NoteValueGlyphs[2].isNull());
    EXPECT_FALSE(r.TimeSignatureGlyphs[6].isNull());
}

} // namespace
} // namespace kv
