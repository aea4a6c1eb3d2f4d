// Offscreen renders of the staff: ink where the notes, ledger lines and accidentals should be.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "engine/music_glyphs.h"
#include "engine/staff.h"
#include "common/test_pictures.h"
#include "staff_test_support.h"

namespace kv {
namespace {

using stafftest::Tone;

struct SheetOnBox {
    std::unique_ptr<TStaffPaintBox> box = std::make_unique<TStaffPaintBox>();
    TSheet sheet;
    SheetOnBox(int w, int h, uint8_t clef, int key, bool chords)
    {
        box->resize(w, h);
        sheet.PaintBox = box.get();
        sheet.ClefKind = clef;
        sheet.ActiveClef = clef;
        sheet.Key = key;
        sheet.ShowKey = key != 0;
        sheet.ChordMode = chords ? 1 : 0;
    }
};

bool Inked(const QImage& img, QRect area)
{
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 110)
                return true;
    return false;
}

class StaffRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings.AccidentalsByMouse = 0;
        NoteAccidental = 0;
    }
};

// A chord with a sharp and a flat on the treble staff of a grand staff, plus a low tone with ledger
// lines on the bass staff: heads, accidentals and ledger lines land where the layout says.
TEST_F(StaffRender, ChordHasInkAtHeadsAccidentalsAndLedgerLines)
{
    for (bool fallback : {false, true}) {
        UseMusicGlyphFallback(fallback);
        SheetOnBox s(420, 300, 1, 0, true);
        s.sheet.UpdateScrollBar(84, 40, false);
        std::vector<TQuestionTone> tones = {Tone(61, -1), Tone(64, 0), Tone(70, 1), Tone(84, 0, 1, 1)};
        const QImage img = s.sheet.RenderNotes(tones.data(), static_cast<int>(tones.size()), false);
        const int L = s.sheet.LineSpacing;
        for (const auto& t : tones) {
            EXPECT_TRUE(Inked(img, QRect(t.x - 3, t.y - 2, 7, 5)))
                << "head of " << int(t.note) << " fallback " << fallback;
        }
        // C#: shown sharp left of its head; E natural: none; Bb: shown flat (no key signature).
        EXPECT_EQ(tones[0].shownAccidental, kShownSharp);
        EXPECT_EQ(tones[1].shownAccidental, kShownNone);
        EXPECT_EQ(tones[2].shownAccidental, kShownFlat);
        EXPECT_TRUE(Inked(img, QRect(tones[0].x - 2 * L, tones[0].y - L, L, 2 * L)));
        EXPECT_TRUE(Inked(img, QRect(tones[2].x - 2 * L, tones[2].y - L, L, 2 * L)));
        // C4 (61 - 1 = 60) sits on its own ledger line below the treble staff; C6 has two above.
        EXPECT_EQ(s.sheet.LedgerLines(tones[0].y, 0, false).size(), 1u);
        EXPECT_EQ(s.sheet.LedgerLines(tones[3].y, 0, false).size(), 2u);
        EXPECT_TRUE(Inked(img, QRect(tones[3].x + 6, tones[3].y + L - 1, 3, 3))); // ledger beside the head
        // Nothing drawn in the free paper right of the chord.
        EXPECT_FALSE(Inked(img, QRect(tones[0].x + 3 * L, s.sheet.Top - 6 * L, 10, 3 * L)));
    }
    UseMusicGlyphFallback(false);
}

// The frame lays out its borders around the paint box, paints them itself once hooked, and the
// paint box's handler draws the staff.
TEST_F(StaffRender, FrameLayoutAndPainting)
{
    QWidget form;
    form.resize(700, 400);
    auto* paint = new TStaffPaintBox(&form);
    TSheet sheet;
    sheet.PaintBox = paint;
    QWidget* top = new QWidget(&form);
    QWidget* left = new QWidget(&form);
    QWidget* right = new QWidget(&form);
    QWidget* bottom = new QWidget(&form);
    sheet.TopBorder = top;
    sheet.LeftBorder = left;
    sheet.RightBorder = right;
    sheet.BottomBorder = bottom;
    left->move(10, 0);
    sheet.FrameTop = 20;
    sheet.FrameWidth = 519;
    sheet.FrameHeight = 213;
    sheet.ArrangeFrame();
    EXPECT_EQ(top->geometry(), QRect(10, 20, 524, 3));
    EXPECT_EQ(left->geometry(), QRect(10, 23, 8, 200));
    EXPECT_EQ(right->geometry(), QRect(10 + 524 - 16, 23, 16, 200));
    EXPECT_EQ(bottom->geometry(), QRect(10, 223, 524, 10));
    EXPECT_EQ(paint->geometry(), QRect(18, 23, 500, 200));

    sheet.HookPaintHandlers();
    std::vector<TQuestionTone> tones = {Tone(67, 0, 1, 1)};
    paint->OnPaint = [&](QPainter& p) { sheet.DrawNotes(p, tones.data(), 1, false); };
    form.show();
    const QImage shot = form.grab().toImage();
    // The borders carry the frame colour, not the form's background.
    const QRgb background = form.palette().color(QPalette::Window).rgb();
    for (QPoint at : {QPoint(200, 21), QPoint(200, 228), QPoint(13, 100), QPoint(526, 100)})
        EXPECT_NE(shot.pixel(at), background) << at.x() << "," << at.y();
    EXPECT_TRUE(Inked(shot, QRect(18 + tones[0].x - 2, 23 + tones[0].y - 2, 5, 5))); // the note through the handler
    sheet.SetVisible(false);
    EXPECT_FALSE(paint->isVisible());
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(sheet.FrameVisible, 0);
}

// Renders a few staves into one picture (kept as staff_sample.png when pictures are asked for;
// KV_STAFF_FALLBACK=1 draws it with the stand-in symbols): every head, key accidental, step size and
// the held tone column leave ink where the layout puts them.
TEST_F(StaffRender, SamplePicture)
{
    UseMusicGlyphFallback(!qgetenv("KV_STAFF_FALLBACK").isEmpty());
    QImage all(640, 880, QImage::Format_ARGB32_Premultiplied);
    all.fill(Qt::white);
    QPainter p(&all);
    int y = 0;
    // Heads and the key signature of one rendered staff.
    auto check = [](const SheetOnBox& s, const QImage& img, const std::vector<TQuestionTone>& tones) {
        const int L = s.sheet.LineSpacing;
        for (const TQuestionTone& t : tones)
            EXPECT_GE(test::InkOffLines(img, QRect(t.x - L, t.y - L / 2, 2 * L, L)), L)
                << "head of " << int(t.note) << " at " << t.x << "," << t.y;
        for (int i = 0; i < std::abs(s.sheet.Key); ++i)
            for (bool bass : {false, s.sheet.GrandStaff()}) {
                const QRect at(TSheet::KeyAccidentalX(i) + 1, s.sheet.KeyAccidentalY(i, bass) - L / 2, 7, L);
                EXPECT_GE(test::InkOffLines(img, at), 4)
                    << "key accidental " << i << (bass ? " on the bass staff" : "");
            }
    };
    auto add = [&](SheetOnBox& s, std::vector<TQuestionTone> tones, int high, int low, bool reserve = false) {
        s.sheet.UpdateScrollBar(high, low, false);
        const QImage img = s.sheet.RenderNotes(tones.data(), static_cast<int>(tones.size()), reserve);
        check(s, img, tones);
        p.drawImage(0, y, img);
        y += s.box->height() + 6;
    };
    {
        SheetOnBox s(640, 250, 1, 3, true); // A major, chords on the grand staff
        s.sheet.ShowKeyName = 1;
        TQuestionTone low = Tone(45, 0, 1);
        low.lowVoice = 1;
        add(s,
            {low, Tone(61, -1), Tone(64, 0), Tone(69, 0, 1, 1), Tone(62, 0), Tone(66, -1), Tone(69, 0),
             Tone(72, 0, 1, 1), Tone(60, 0), Tone(62, 0), Tone(64, 0, 1, 1), Tone(70, 1), Tone(74, 0), Tone(77, 0),
             Tone(84, 0, 1, 1)},
            84, 40);
    }
    {
        SheetOnBox s(640, 150, 4, -4, false); // bass clef, A flat major, a row of notes with ledger lines
        add(s,
            {Tone(44, 1, 3, 0, 0), Tone(46, 1, 3), Tone(48, 0, 4), Tone(49, 1, 4), Tone(50, 0, 2, 1), Tone(62, 0, 3),
             Tone(36, 0, 5), Tone(42, -1, 3), Tone(43, 0, 1, 1)},
            62, 36);
    }
    {
        SheetOnBox s(640, 150, 3, 2, false); // treble, D major, beamed eighths and sixteenths
        std::vector<TQuestionTone> t = {Tone(62, 0, 4),  Tone(66, -1, 4), Tone(69, 0, 5), Tone(71, 0, 5),
                                        Tone(73, -1, 5), Tone(74, 0, 5),  Tone(76, 0, 4), Tone(77, -1, 4, 1),
                                        Tone(81, 0, 3),  Tone(72, 0, 4),  Tone(60, 0, 5), Tone(59, 0, 2, 1)};
        for (int i = 0; i < 2; ++i)
            t[i].beamGroup = 1;
        for (int i = 2; i < 6; ++i)
            t[i].beamGroup = 2;
        for (int i = 6; i < 8; ++i)
            t[i].beamGroup = 3;
        add(s, t, 81, 59);
    }
    {
        SheetOnBox s(640, 150, 3, -1, false); // F major scale with step sizes, and a held tone column
        std::vector<TQuestionTone> t;
        for (int n : {65, 67, 69, 70, 72, 74, 76, 77})
            t.push_back(Tone(n, n == 70 ? 1 : 0, 1));
        s.sheet.UpdateScrollBar(81, 62, false);
        QImage img = s.sheet.RenderNotes(t.data(), static_cast<int>(t.size()), true);
        check(s, img, t);
        const QImage plain = img;
        QPainter q(&img);
        s.sheet.DrawStepSizes(q, t.data(), static_cast<int>(t.size()), 0);
        s.sheet.DrawToneColumn(q, Tone(78, -1), 590, true, -1, 0);
        q.end();
        // Each step size is written above the middle of its pair (E-F and Bb-C: a half and a whole step).
        const int L = s.sheet.LineSpacing;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            const QRect text((t[i].x + t[i + 1].x) / 2 - 15, (t[i].y + t[i + 1].y) / 2 - L - 10, 30, 20);
            EXPECT_TRUE(img.copy(text) != plain.copy(text)) << "step size after " << int(t[i].note);
        }
        // The held F# stands in its column (its head 8 right of the column's x) with the marker under it.
        const int headY = s.sheet.NoteY(78 - 1, 0, false);
        EXPECT_GE(test::InkOffLines(img, QRect(598 - L, headY - L / 2, 2 * L, L)), L);
        EXPECT_TRUE(Inked(img, QRect(598 - 2, s.sheet.StaffTopY(0, false) + 6 * L + 3, 5, 4))) << "marker";
        p.drawImage(0, y, img);
        y += s.box->height() + 6;
    }
    {
        SheetOnBox s(640, 150, 5, 0, true); // C clef chords
        add(s,
            {Tone(48, 0, 1), Tone(55, 0, 1), Tone(64, 0, 1, 1), Tone(61, 1, 2), Tone(66, -1, 2), Tone(69, 0, 2, 1),
             Tone(50, 0, 1), Tone(52, 0, 1), Tone(55, 0, 1), Tone(57, 0, 1, 1)},
            72, 48);
    }
    p.end();
    test::KeepPicture(all, "staff_sample.png");
    UseMusicGlyphFallback(false);
}

// The key signatures of six flats (G flat major) and six sharps (F sharp major), and the seven of C
// sharp major that the staff writes as six: each accidental stands 8 pixels right of the one before,
// so it is drawn at a size at which its ink neither shares nor touches another accidental's, on every
// staff and at both line spacings of the staff, and still at a readable size. A note after the
// signature keeps its accidental at the staff's size. Kept as key_signatures.png (left the font,
// right the drawn symbols) when pictures are asked for.
TEST_F(StaffRender, KeySignatureAccidentalsDoNotOverlap)
{
    const int w = 320, h = 180;
    QImage all(2 * w, 24 * h, QImage::Format_ARGB32_Premultiplied);
    all.fill(Qt::white);
    QPainter picture(&all);
    for (bool fallback : {false, true}) {
        UseMusicGlyphFallback(fallback);
        int row = 0;
        for (uint8_t clef : {1, 3, 4, 5})
            for (int L : {10, 8})
                for (int key : {-6, 6, 7}) {
                    SCOPED_TRACE(testing::Message() << "clef " << int(clef) << " line spacing " << L << " key " << key
                                                    << (fallback ? " drawn symbols" : " font"));
                    SheetOnBox s(w, h, clef, key, false);
                    s.sheet.UpdateScrollBar(72, 48, false);
                    s.sheet.LineSpacing = L;
                    s.sheet.StaffGap = 4 * L + 3;
                    s.sheet.Top = s.sheet.TopBase;
                    std::vector<TStaffItem> items;
                    s.sheet.LayOutStaff(items, 0, 0, w);
                    // Each key accidental painted by itself: which one inks each pixel.
                    std::vector<int> owner(size_t(w * h), -1);
                    int accidentals = 0;
                    for (const TStaffItem& item : items) {
                        if (item.Kind != TStaffItem::TKind::KeyAccidental)
                            continue;
                        EXPECT_GE(item.Space, 0.6 * L) << "accidental " << accidentals;
                        QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
                        layer.fill(Qt::transparent);
                        QPainter p(&layer);
                        PaintStaffItems(p, {item});
                        p.end();
                        int ink = 0;
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                if (qAlpha(layer.pixel(x, y)) == 0)
                                    continue;
                                ++ink;
                                int& o = owner[size_t(y * w + x)];
                                EXPECT_EQ(o, -1)
                                    << "accidentals " << o << " and " << accidentals << " both ink " << x << "," << y;
                                o = accidentals;
                            }
                        EXPECT_GT(ink, 2 * L) << "accidental " << accidentals;
                        ++accidentals;
                    }
                    EXPECT_EQ(accidentals, clef <= 2 ? 12 : 6);
                    // Nor do they touch: a free pixel stands between the ink of two accidentals.
                    int touching = 0;
                    for (int y = 1; y + 1 < h; ++y)
                        for (int x = 1; x + 1 < w; ++x) {
                            const int o = owner[size_t(y * w + x)];
                            for (int dy = -1; o >= 0 && dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx) {
                                    const int n = owner[size_t((y + dy) * w + x + dx)];
                                    touching += n >= 0 && n != o ? 1 : 0;
                                }
                        }
                    EXPECT_EQ(touching, 0);
                    // A natural and a note of the key after the signature: the natural at full size.
                    const int base = clef == 4 || clef == 5 ? 48 : 72;
                    std::vector<TQuestionTone> tones = key < 0 ? std::vector{Tone(base, 0), Tone(base - 2, 1)}
                                                               : std::vector{Tone(base + 5, 0), Tone(base + 1, -1)};
                    const QImage img = s.sheet.RenderNotes(tones.data(), 2, false);
                    for (const TStaffItem& item : s.sheet.LayOutNotes(tones.data(), 2, false, w))
                        if (item.Kind == TStaffItem::TKind::Accidental) {
                            EXPECT_EQ(item.Symbol, TMusicSymbol::Natural);
                            EXPECT_EQ(item.Space, L);
                        }
                    EXPECT_EQ(tones[0].shownAccidental, kShownNatural);
                    EXPECT_EQ(tones[1].shownAccidental, kShownNone);
                    picture.drawImage(fallback ? w : 0, row * h, img);
                    ++row;
                }
    }
    picture.end();
    test::KeepPicture(all, "key_signatures.png");
    UseMusicGlyphFallback(false);
}

} // namespace
} // namespace kv
