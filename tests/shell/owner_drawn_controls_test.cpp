/*
 * Tests the owner-drawn radio buttons and check boxes together with the host that supplies their
 * glyph strip, margin and transparent colour. It starts with the pure layout functions that pick a
 * glyph index and place the glyph and text rectangles, then checks how the host cuts and masks its
 * strip. It then builds real forms to check radio grouping by parent, focus, mouse and keyboard
 * handling, disabled and hover drawing, a missing host and the check box state cycle. Pixel checks
 * go through CountColor with a per-channel tolerance, and every test that moves focus first calls
 * ShowActive.
 */
#include "shell/widgets/owner_drawn_controls.h"

#include "common/test_pictures.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

// Counts pixels of a colour (within a small tolerance) in an image.
int CountColor(const QImage& img, QColor want, int tolerance = 24)
{
    // A pixel counts only when its red, green and blue each lie within tolerance of the wanted
    // colour, so with 24, grey 0x80 accepts 104 to 152 in every channel.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance
                && std::abs(c.blue() - want.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Shows a form and makes it the active window, so focus can move.
void ShowActive(QWidget& form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    // Focus does not move on a window that is not active, so this waits up to 2000 ms; a failed
    // ASSERT in this void helper leaves only the helper, and the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 2000));
}

TEST(OwnerDrawnLayout, GlyphIndicesAndRectangles)
{
    // Each row maps enabled, checked and pointer-inside to a glyph: enabled gives 0 to 3 from
    // checked and inside, and disabled gives 6 whatever the other two are.
    struct {
        bool enabled, checked, inside;
        int want;
    } radio[] = {
        {true, true, false, 0}, {true, false, false, 1}, {true, true, true, 2},
        {true, false, true, 3}, {false, true, false, 6}, {false, false, true, 6},
    };
    for (auto c : radio)
        EXPECT_EQ(RadioGlyphIndex(c.enabled, c.checked, c.inside), c.want);
    // Check box glyphs: unchecked 0, checked 1, grayed 3, and disabled checked 2.
    EXPECT_EQ(CheckGlyphIndex(true, cbUnchecked), 0);
    EXPECT_EQ(CheckGlyphIndex(true, cbChecked), 1);
    EXPECT_EQ(CheckGlyphIndex(true, cbGrayed), 3);
    EXPECT_EQ(CheckGlyphIndex(false, cbChecked), 2);

    // With width 97 and a 12×12 glyph, first argument 0 puts the glyph at x 1, and 1 puts it at
    // the right edge, 97 − 12 − 1 = 84; the last argument moves y from 0 to 1.
    EXPECT_EQ(GlyphRectFor(0, 97, 12, 12, false), QRect(1, 0, 12, 12));
    EXPECT_EQ(GlyphRectFor(1, 97, 12, 12, false), QRect(84, 0, 12, 12));
    EXPECT_EQ(GlyphRectFor(0, 97, 12, 12, true), QRect(1, 1, 12, 12));
    // Text: after margin + glyph; radio text from y 9, check box from y 1; right/bottom one short.
    EXPECT_EQ(TextRectFor(0, 97, 17, 7, 12, false), QRect(QPoint(19, 9), QPoint(95, 15)));
    EXPECT_EQ(TextRectFor(1, 97, 17, 7, 12, true), QRect(QPoint(1, 1), QPoint(77, 15)));
}

TEST(OwnerDrawnHost, StripsAndGlyphWidths)
{
    // A host built without arguments has a four-glyph strip of 12×12 glyphs and a margin of 7.
    TQBCbRbHost host;
    EXPECT_EQ(host.NumGlyphs(), 4);
    EXPECT_EQ(host.Margin(), 7);
    EXPECT_EQ(host.TransparentColor(), 0x008080u);
    EXPECT_EQ(host.GlyphWidth(), 12);
    EXPECT_EQ(host.GlyphHeight(), 12);
    EXPECT_FALSE(host.GlyphImage(3).isNull());
    // Index 6 lies past a four-glyph strip, so a null image comes back instead of a read beyond
    // it.
    EXPECT_TRUE(host.GlyphImage(6).isNull()); // beyond a 4-glyph strip: nothing is read

    // A strip with the transparent colour: those pixels become transparent.
    QImage strip(21, 7, QImage::Format_RGB32);
    // The olive fill is the transparent colour, so it becomes alpha 0, while the red pixel stays.
    strip.fill(QColor(128, 128, 0)); // clOlive
    strip.setPixelColor(10, 3, Qt::red);
    host.SetGlyph(strip);
    host.SetNumGlyphs(3);
    // 21 pixels over 3 glyphs gives width 7, so glyph 1 covers x 7 to 13 and the red pixel at x 10
    // lands at x 3 inside it.
    EXPECT_EQ(host.GlyphWidth(), 7);
    QImage g = host.GlyphImage(1);
    EXPECT_EQ(qAlpha(g.pixel(0, 0)), 0);
    EXPECT_EQ(g.pixelColor(3, 3), QColor(Qt::red));

    // Zero glyphs gives width 0 and null images instead of a division by zero.
    host.SetNumGlyphs(0); // no division by zero: no glyph at all
    EXPECT_EQ(host.GlyphWidth(), 0);
    EXPECT_TRUE(host.GlyphImage(0).isNull());
    host.SetGlyph(QImage()); // empty: the default strip again
    host.SetNumGlyphs(4);
    EXPECT_EQ(host.GlyphWidth(), 12);
    host.SetMargin(40);
    // The margin is clamped: 40 reads back as 25.
    EXPECT_EQ(host.Margin(), 25);
}

TEST(OwnerDrawnRadio, CheckingOneUnchecksItsSiblingsOnly)
{
    QWidget form;
    TQBCbRbHost host(&form);
    TQBRadioButton a(&form), b(&form), c(&form);
    QWidget panel(&form);
    // inPanel has a different parent from a, b and c, so it forms its own group.
    TQBRadioButton inPanel(&panel);
    for (auto* r : {&a, &b, &c, &inPanel})
        r->SetHost(&host);
    // The default size of 97×17 matches the width and height used in the layout checks above;
    // radio buttons start without a tab stop.
    EXPECT_EQ(a.size(), QSize(97, 17));
    EXPECT_FALSE(a.TabStop());

    inPanel.SetChecked(true);
    // Checking a radio unchecks its siblings under the same parent, and the tab stop moves to the
    // checked one.
    a.SetChecked(true);
    c.SetChecked(true);
    EXPECT_FALSE(a.Checked());
    EXPECT_FALSE(b.Checked());
    EXPECT_TRUE(c.Checked());
    EXPECT_TRUE(inPanel.Checked()); // another parent is another group
    EXPECT_FALSE(a.TabStop());
    EXPECT_TRUE(c.TabStop());

    int clicks = 0;
    b.OnClick = [&](TQBOwnerDrawnControl*) { ++clicks; };
    // Click both fires OnClick and checks b, and that unchecks c.
    b.Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(c.Checked());
}

TEST(OwnerDrawnRadio, FocusMouseAndKeysCheckIt)
{
    QWidget form;
    form.resize(300, 120);
    TQBCbRbHost host(&form);
    // A seven-glyph strip, so the disabled index 6 exists.
    host.SetGlyph(RadioGlyphStrip());
    host.SetNumGlyphs(7);
    TQBRadioButton a(&form), b(&form);
    a.SetCaption("&Alpha");
    b.SetCaption("&Beta");
    b.move(0, 40);
    a.SetHost(&host);
    b.SetHost(&host);
    a.SetChecked(true);
    ShowActive(form);

    // A click takes the focus, which checks the button.
    std::vector<std::string> events;
    b.OnMouseDown = [&](TQBOwnerDrawnControl*, QMouseEvent*) { events.push_back("down"); };
    b.OnMouseUp = [&](TQBOwnerDrawnControl*, QMouseEvent*) { events.push_back("up"); };
    b.OnClick = [&](TQBOwnerDrawnControl*) { events.push_back("click"); };
    b.OnDblClick = [&](TQBOwnerDrawnControl*) { events.push_back("dblclick"); };
    // The press at (5, 5) gives b the focus, and taking the focus checks it; the handlers fire as
    // down, up, click.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.hasFocus());
    EXPECT_TRUE(b.HasFocus());
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(a.Checked());
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up", "click"}));
    events.clear();
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(5, 5)); // other buttons do nothing
    EXPECT_TRUE(events.empty());
    // A double click reports dblclick before click.
    QTest::mouseDClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(events, (std::vector<std::string>{"dblclick", "click"}));

    // The accelerator of the caption clicks it; the space key too.
    QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(a.Checked());
    EXPECT_FALSE(b.Checked());
    b.Click();
    b.setFocus();
    a.SetChecked(false);
    // a was unchecked just before, so only the focus change checks it, and b loses focus.
    a.setFocus(); // taking the focus checks it
    EXPECT_TRUE(a.Checked());
    EXPECT_FALSE(b.HasFocus());
    b.setFocus();
    int keys = 0;
    b.OnKeyPress = [&](TQBOwnerDrawnControl*, QKeyEvent*) { ++keys; };
    a.SetChecked(true);
    // a is checked again first, so the space key on the focused b has to check b; OnKeyPress sees
    // that key once.
    QTest::keyClick(&b, Qt::Key_Space);
    EXPECT_TRUE(b.Checked());
    EXPECT_EQ(keys, 1);
}

TEST(OwnerDrawnRadio, DisabledShowsGlyphSixAndGreyTextWhateverThePointer)
{
    QWidget form;
    TQBCbRbHost host(&form);
    host.SetGlyph(RadioGlyphStrip());
    host.SetNumGlyphs(7);
    TQBRadioButton r(&form);
    r.resize(160, 30);
    r.SetHost(&host);
    r.SetCaption("Disabled");
    r.SetChecked(true);
    r.setEnabled(false);
    // A disabled control ignores the enter event: MouseInside stays false and the glyph is 6.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&r, &enter);
    EXPECT_FALSE(r.MouseInside());
    EXPECT_EQ(r.GlyphIndex(), 6);
    QImage img = r.grab().toImage();
    // The disabled caption is drawn in grey; 40 is the tolerance.
    EXPECT_GT(CountColor(img, QColor(0x80, 0x80, 0x80), 40), 5);

    r.setEnabled(true);
    QApplication::sendEvent(&r, &enter);
    // Once enabled, the same enter event sets MouseInside, and checked plus inside gives glyph 2
    // from the table.
    EXPECT_TRUE(r.MouseInside());
    EXPECT_EQ(r.GlyphIndex(), 2);
    // Under the pointer the text takes the active colour (blue).
    EXPECT_GT(CountColor(r.grab().toImage(), QColor(0, 0, 255), 60), 5);
}

TEST(OwnerDrawnRadio, WithoutHostOrBeyondTheStripNothingBreaks)
{
    QWidget form;
    // Held in a unique_ptr so the host can be destroyed while r lives; Host() must then read
    // nullptr.
    auto host = std::make_unique<TQBCbRbHost>(&form); // four glyphs only
    TQBRadioButton r(&form);
    r.resize(120, 24);
    r.SetHost(host.get());
    r.SetCaption("Caption");
    r.setEnabled(false);
    // Disabled asks for glyph 6 of a four-glyph strip.
    EXPECT_FALSE(r.grab().toImage().isNull()); // index 6 of 4 glyphs: no read beside the strip

    host.reset();
    EXPECT_EQ(r.Host(), nullptr);
    r.setEnabled(true);
    QImage img = r.grab().toImage();
    // A dotted frame along the edge: dark and light pixels alternate on the top row.
    int changes = 0;
    // Counts switches between dark and light along the top row; a dotted frame gives many, a solid
    // line or none gives few.
    for (int x = 1; x < img.width(); ++x)
        changes += (img.pixelColor(x, 0).lightness() < 128) != (img.pixelColor(x - 1, 0).lightness() < 128);
    EXPECT_GT(changes, 20);
}

TEST(OwnerDrawnCheckBox, StatesCycleAndSettersFollowTheRules)
{
    QWidget form;
    TQBCbRbHost host(&form);
    TQBCheckBox box(&form);
    box.SetHost(&host);
    // Check boxes are tab stops from the start, unlike radio buttons.
    EXPECT_TRUE(box.TabStop());
    box.Click();
    EXPECT_EQ(box.State(), cbChecked);
    EXPECT_TRUE(box.Checked());
    box.Click();
    EXPECT_EQ(box.State(), cbUnchecked);
    // A grayed state is refused while AllowGrayed is off.
    box.SetState(cbGrayed); // not without AllowGrayed
    EXPECT_EQ(box.State(), cbUnchecked);

    box.SetAllowGrayed(true);
    std::vector<int> seen;
    // With AllowGrayed, Click cycles from unchecked to grayed, checked and back to unchecked.
    for (int i = 0; i < 3; ++i) {
        box.Click();
        seen.push_back(box.State());
    }
    EXPECT_EQ(seen, (std::vector<int>{cbGrayed, cbChecked, cbUnchecked}));
    box.SetState(cbGrayed);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(box.GlyphIndex(), 3);
    // Turning AllowGrayed off while grayed drops the state to unchecked.
    box.SetAllowGrayed(false);
    EXPECT_EQ(box.State(), cbUnchecked);

    box.setEnabled(false);
    // While disabled, SetChecked is ignored, and the glyph is the disabled one, 2.
    box.SetChecked(true); // ignored while disabled
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(box.GlyphIndex(), 2);
    box.setEnabled(true);
    box.SetChecked(true);
    EXPECT_EQ(box.State(), cbChecked);

    // Other check boxes of the parent are not touched, and the focus does not tick it.
    TQBCheckBox other(&form);
    // Check boxes are not grouped: checking a sibling leaves box checked.
    other.SetChecked(true);
    EXPECT_TRUE(box.Checked());
    form.resize(200, 80);
    box.SetChecked(false);
    ShowActive(form);
    // Unlike a radio button, taking the focus does not tick a check box.
    box.setFocus();
    EXPECT_TRUE(box.HasFocus());
    EXPECT_FALSE(box.Checked());
}

// Draws the controls in their states into one picture; kept as a PNG when pictures are asked for.
TEST(OwnerDrawnRendering, AllStatesSideBySide)
{
    QWidget form;
    form.setStyleSheet("background: white");
    form.resize(460, 230);
    // The radio host gets the seven-glyph strip; the check box host keeps the default four-glyph
    // strip.
    TQBCbRbHost radioHost(&form), checkHost(&form);
    radioHost.SetGlyph(RadioGlyphStrip());
    radioHost.SetNumGlyphs(7);
    QWidget col1(&form), col2(&form);
    col1.setGeometry(0, 0, 230, 230);
    col2.setGeometry(230, 0, 230, 230);
    const char* radioCaptions[] = {"Checked",
                                   "Unchecked",
                                   "Checked, pointer",
                                   "Unchecked, pointer",
                                   "Disabled",
                                   "Focus",
                                   "A caption much too long for its control"};
    std::vector<std::unique_ptr<TQBRadioButton>> radios;
    for (int i = 0; i < 7; ++i) {
        // Each in its own parent, so several can be checked at once.
        auto* holder = new QWidget(&col1);
        holder->setGeometry(8, 8 + i * 30, 210, 28);
        auto r = std::make_unique<TQBRadioButton>(holder);
        // Row 6 is made narrower (150) than its long caption.
        r->setGeometry(0, 0, i == 6 ? 150 : 210, 28);
        r->SetHost(&radioHost);
        r->SetCaption(radioCaptions[i]);
        r->SetColor(0xFFFFFF);
        // Rows 0, 2 and 5 are checked, matching their captions; rows 2 and 3 get the pointer.
        r->SetChecked(i == 0 || i == 2 || i == 5);
        if (i == 2 || i == 3) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(r.get(), &enter);
        }
        if (i == 4)
            r->setEnabled(false);
        radios.push_back(std::move(r));
    }
    const char* checkCaptions[] = {"Unchecked", "Checked", "Grayed", "Disabled",
                                   "A check box caption that wraps onto a second line"};
    std::vector<std::unique_ptr<TQBCheckBox>> boxes;
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_unique<TQBCheckBox>(&col2);
        // The last check box is 40 high so its caption has room for a second line.
        b->setGeometry(8, 8 + i * 30, 210, i == 4 ? 40 : 28);
        b->SetHost(&checkHost);
        b->SetCaption(checkCaptions[i]);
        b->SetColor(0xFFFFFF);
        b->SetAllowGrayed(true);
        b->SetState(i == 1 ? cbChecked : i == 2 ? cbGrayed : cbUnchecked);
        if (i == 3)
            b->setEnabled(false);
        boxes.push_back(std::move(b));
    }
    ShowActive(form);
    // Row 5, captioned "Focus", takes the focus after the form is active.
    radios[5]->setFocus();
    EXPECT_TRUE(radios[5]->HasFocus());
    QImage img = form.grab().toImage();
    ASSERT_FALSE(img.isNull());
    // The accent colour of checked glyphs is there, and the texts are drawn.
    EXPECT_GT(CountColor(img, QColor(0x2F, 0x6F, 0xDF), 30), 20);
    // Black caption text must cover more than 100 pixels (tolerance 60).
    EXPECT_GT(CountColor(img, QColor(0, 0, 0), 60), 100);
    test::KeepPicture(img, "owner_drawn_controls.png");
}

} // namespace
} // namespace kv
