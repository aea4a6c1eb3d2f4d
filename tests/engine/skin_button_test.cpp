// The skin button: size and frames from the picture, the cut-out region, mouse and keyboard states,
// the action binding; the navigation buttons' keys and tables.
#include "common/event_counter.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace kv {
namespace {

// A picture of four frames of 100 x 30 pixels in four plain colours.
QPixmap FourFrames()
{
    // Four frames of 100 x 30 pixels side by side, frame f covering columns f * 100 to f * 100 +
    // 99; Format_RGB32 has no alpha, so every pixel is opaque.
    QImage img(400, 30, QImage::Format_RGB32);
    // The tests expect frame 0 (red) when up, frame 1 (green) when down and frame 3 (grey) when
    // disabled.
    const QRgb colours[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                img.setPixel(f * 100 + x, y, colours[f]);
    return QPixmap::fromImage(img);
}

// The button is grabbed into a pixmap and one pixel is read back; masking with 0xFFFFFF drops the
// alpha byte, so it is compared with a qRgb colour masked the same way.
QRgb PixelShown(TztSkinButton& b, QPoint at) { return b.grab().toImage().pixel(at) & 0xFFFFFF; }

// `button` is the button that caused the event and `held` the buttons down after it, so a release
// passes Qt::NoButton as held; sendEvent delivers at once, so the button's state can be checked on
// the next line.
void SendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

TEST(SkinButton, SizeAndFramesFromThePicture)
{
    TztSkinButton b;
    // With no picture the button keeps an 80 x 30 size.
    EXPECT_EQ(b.size(), QSize(80, 30)); // no picture
    b.SetPicture(FourFrames());
    // One frame sets the size: 400 / 4 = 100 wide, and the full 30 pixels high.
    EXPECT_EQ(b.size(), QSize(100, 30));
    EXPECT_EQ(PixelShown(b, {50, 15}), qRgb(200, 0, 0) & 0xFFFFFF);
    SendMouse(b, QEvent::MouseButtonPress, {50, 15}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b.State(), SkinDown);
    EXPECT_EQ(PixelShown(b, {50, 15}), qRgb(0, 200, 0) & 0xFFFFFF); // pixels 100..199 of the picture
    b.setEnabled(false);
    // Once disabled, the grey frame 3 is shown even though the last mouse event left the state at
    // down.
    EXPECT_EQ(PixelShown(b, {50, 15}), qRgb(90, 90, 90) & 0xFFFFFF);

    struct Case {
        uint8_t state;
        bool switchMode, checked;
        int frame;
    };
    // In switch mode these cases use frames 0 to 6: unchecked up, down and over give 1, 3 and 5,
    // checked ones give 0, 2 and 4, and disabled gives 6 either way.
    const Case cases[] = {
        {SkinUp, false, false, 0},       {SkinDown, false, true, 1},     {SkinOver, false, false, 2},
        {SkinDisabled, false, false, 3}, {SkinUp, true, false, 1},       {SkinDown, true, false, 3},
        {SkinOver, true, false, 5},      {SkinDisabled, true, false, 6}, {SkinUp, true, true, 0},
        {SkinDown, true, true, 2},       {SkinOver, true, true, 4},      {SkinDisabled, true, true, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinFrameForState(c.state, c.switchMode, c.checked), c.frame)
            << int(c.state) << c.switchMode << c.checked;
    // In switch mode the picture holds seven frames: 700 / 7 = 100 per frame, so frame 3 starts at
    // 300; with a width of 703, 703 / 7 still truncates to 100, and frame 5 starts at 500.
    EXPECT_EQ(SkinFrameOffset(3, 700, true), 300);
    EXPECT_EQ(SkinFrameOffset(5, 703, true), 500);
    // The switch-mode size is one seventh of the width by the full height.
    EXPECT_EQ(SkinButtonSize({700, 30}, true), QSize(100, 30));
}

TEST(SkinButton, RegionCutsOutTheTransparentColour)
{
    // 50 rows of 50 opaque single pixels: 2,500 runs, combined in chunks of 1,000, 1,000 and 500.
    QImage img(100, 50, QImage::Format_RGB32);
    // Every even column of each row is painted black, which gives 50 black pixels per row; with 50
    // rows that is the 2,500 runs, each one pixel wide.
    img.fill(qRgb(255, 0, 255));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; x += 2)
            img.setPixel(x, y, qRgb(0, 0, 0));
    const std::vector<QRect> runs = RegionRunsFromImage(img, 0xFF00FF);
    EXPECT_EQ(runs.size(), 2500u);
    EXPECT_EQ(RegionChunkSizes(int(runs.size())), (std::vector<int>{1000, 1000, 500}));
    const QRegion region = RegionFromRuns(runs);
    // Column 98 holds the last black pixel of the bottom row; column 99 keeps the transparent
    // colour.
    EXPECT_TRUE(region.contains(QPoint(98, 49)));
    EXPECT_FALSE(region.contains(QPoint(99, 49)));
    EXPECT_TRUE(RegionFromRuns({}).isEmpty());
    // A null image makes RegionRunsFromImage throw SkinButtonError instead of returning an empty
    // list.
    EXPECT_THROW(RegionRunsFromImage(QImage(), 0), SkinButtonError);

    // A single row of ten black pixels with a transparent one at x 3 splits into a run 3 wide and
    // a run 6 wide from x 4.
    QImage runsOfThree(10, 1, QImage::Format_RGB32);
    runsOfThree.fill(qRgb(0, 0, 0));
    runsOfThree.setPixel(3, 0, qRgb(255, 0, 255));
    EXPECT_EQ(RegionRunsFromImage(runsOfThree, 0xFF00FF), (std::vector<QRect>{QRect(0, 0, 3, 1), QRect(4, 0, 6, 1)}));

    TztSkinButton b;
    b.SetPicture(QPixmap::fromImage(img));
    // No transparent colour has been set yet, so no region is built and no mask is set.
    EXPECT_TRUE(b.SkinRegion().isEmpty()); // transparent colour none: rectangular
    EXPECT_TRUE(b.mask().isEmpty());
    // Setting the colour applies the mask at once; column 1 is magenta, so it is left out.
    b.SetTransparentColor(0xFF00FF);
    EXPECT_FALSE(b.mask().isEmpty());
    EXPECT_FALSE(b.mask().contains(QPoint(1, 0)));
    b.SetPicture(FourFrames()); // a new source resets the transparent colour
    EXPECT_EQ(b.TransparentColor(), SkinNoTransparentColor);
    EXPECT_TRUE(b.mask().isEmpty());
}

TEST(SkinButton, LeavingWhilePressedAndComingBack)
{
    TztSkinButton b;
    b.SetPicture(FourFrames());
    int clicks = 0;
    QObject::connect(&b, &TztSkinButton::clicked, [&] { ++clicks; });

    // The press is inside; the move to x 150 is past the 100-pixel width, so the up frame shows
    // while the button is still held.
    SendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(b, QEvent::MouseMove, {150, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(b.State(), SkinUp);
    SendMouse(b, QEvent::MouseMove, {20, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(b.State(), SkinDown); // the down frame again
    SendMouse(b, QEvent::MouseMove, {150, 10}, Qt::NoButton, Qt::LeftButton);
    // The release is outside, so no click is emitted.
    SendMouse(b, QEvent::MouseButtonRelease, {150, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 0); // released outside
    SendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);

    // The state machine works without a widget; MouseUp's argument says whether the release was
    // inside and its result says whether that is a click.
    TSkinButtonStateMachine m; // the switch mode toggles on release and on space
    m.SwitchMode = true;
    m.MouseDown();
    EXPECT_TRUE(m.MouseUp(true));
    EXPECT_TRUE(m.Checked);
    m.MouseDown();
    EXPECT_FALSE(m.MouseUp(false)); // released outside: no click, no switch
    EXPECT_TRUE(m.Checked);
    // Space shows the down frame, and its release counts as a click that toggles Checked back to
    // false.
    m.SpaceDown();
    EXPECT_EQ(m.State, SkinDown);
    EXPECT_TRUE(m.SpaceUp());
    EXPECT_FALSE(m.Checked);
    m.MouseDown();
    m.SpaceDown(); // ignored while the mouse holds the button
    // Losing focus drops the press and returns to the up frame.
    m.FocusLost();
    EXPECT_EQ(m.State, SkinUp);
    EXPECT_FALSE(m.Pressed);
}

TEST(SkinButton, FollowsItsActionAndTriggersIt)
{
    QWidget parent;
    TztSkinButton b(&parent);
    // The '&' mnemonic marker is stripped from the caption the button shows.
    QAction a(QStringLiteral("&New question"));
    int triggered = 0;
    QObject::connect(&a, &QAction::triggered, [&] { ++triggered; });
    b.SetAction(&a);
    EXPECT_EQ(b.Caption(), QStringLiteral("New question"));
    // Disabling the action disables the button and shows the disabled state.
    a.setEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_EQ(b.State(), SkinDisabled);
    a.setEnabled(true);
    EXPECT_EQ(b.State(), SkinUp);
    a.setText(QStringLiteral("Next"));
    EXPECT_EQ(b.Caption(), QStringLiteral("Next"));
    // A press and release inside the button triggers the bound action exactly once.
    SendMouse(b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(b, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(triggered, 1);

    // With the rectangle at (10, 6), 100 x 24, and a 40 x 14 text, the false cases sit at y 11,
    // (24 - 14) / 2 = 5 below the top; the true case sits at 12, and the third case's x is 10 + 3
    // = 13.
    EXPECT_EQ(SkinCaptionPosition(QRect(10, 6, 100, 24), QSize(40, 14), 2, 3, false), QPoint(43, 11));
    EXPECT_EQ(SkinCaptionPosition(QRect(10, 6, 100, 24), QSize(40, 14), 1, 3, true), QPoint(68, 12));
    EXPECT_EQ(SkinCaptionPosition(QRect(10, 6, 100, 24), QSize(40, 14), 0, 3, false), QPoint(13, 11));
}

TEST(SkinButton, IsRepaintedWhenItsActionChangesWhatItShowsAndOnlyThen)
{
    QWidget parent;
    TztSkinButton b(&parent);
    b.SetPicture(FourFrames());
    QAction a(QStringLiteral("Check answer"));
    a.setCheckable(true);
    b.SetAction(&a);
    parent.show();
    // Three rounds of events let the first paint finish, so only repaints caused by the changes
    // are counted.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(); // the first paint is over
    test::EventCounter paints(QEvent::Paint);
    b.installEventFilter(&paints);
    // Tool tips and status tips do not change what is drawn and cause no paint; enabled, text and
    // checked each cause exactly one.
    const struct {
        std::function<void()> change;
        int paints;
    } cases[] = {
        {[&] { a.setToolTip(QStringLiteral("Checks the answer")); }, 0},
        {[&] { a.setStatusTip(QStringLiteral("Checks")); }, 0},
        {[&] { a.setEnabled(false); }, 1},
        {[&] { a.setEnabled(true); }, 1},
        {[&] { a.setText(QStringLiteral("Check")); }, 1},
        {[&] { a.setChecked(true); }, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The count is reset for each case, and processEvents delivers the queued update before
        // counting.
        paints.count = 0;
        cases[i].change();
        QApplication::processEvents();
        EXPECT_EQ(paints.count, cases[i].paints) << "case " << i;
    }
}

TEST(SkinButton, ShowsTheCaptionItHasNowInTheFontItHasNow)
{
    // The caption is laid out once; a new caption or font is drawn as a button made with it.
    auto shown = [](const QString& caption, int pointSize, TztSkinButton* reused) {
        TztSkinButton fresh;
        TztSkinButton& b = reused ? *reused : fresh;
        b.SetPicture(FourFrames());
        QFont f = b.font();
        f.setPointSize(pointSize);
        b.setFont(f);
        b.SetCaption(caption);
        return b.grab().toImage();
    };
    TztSkinButton b;
    const QImage first = shown(QStringLiteral("Repeat"), 10, &b);
    EXPECT_EQ(first, shown(QStringLiteral("Repeat"), 10, nullptr));
    EXPECT_EQ(shown(QStringLiteral("Stop"), 10, &b), shown(QStringLiteral("Stop"), 10, nullptr));
    EXPECT_EQ(shown(QStringLiteral("Stop"), 14, &b), shown(QStringLiteral("Stop"), 14, nullptr));
    // A new caption and a larger font on the reused button must change what it shows.
    EXPECT_NE(shown(QStringLiteral("Stop"), 14, &b), first);
}

TEST(NavigationButtons, ArrowKeysSkipDisabledButtons)
{
    struct Case {
        int from, key;
        bool shift;
        std::array<bool, 5> enabled;
        int to;
    };
    // The `enabled` array covers five buttons; -1 means the focus does not move.
    const Case cases[] = {
        {2, Qt::Key_Right, false, {true, true, true, false, false}, -1}, // 3 and 4 disabled: stays
        {2, Qt::Key_Right, false, {true, true, true, false, true}, 4},
        {3, Qt::Key_Left, false, {true, false, false, true, true}, 0},
        {3, Qt::Key_Up, false, {false, false, false, true, true}, -1},
        {1, Qt::Key_Right, true, {true, true, true, true, true}, -1}, // with shift: nothing
        {1, Qt::Key_Escape, false, {true, true, true, true, true}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavigationArrowTarget(c.from, c.key, c.shift, c.enabled), c.to) << c.from << " " << c.key;

    // In these cases an enabled current button is kept; otherwise the result is the first enabled
    // button, and -1 when there is none.
    EXPECT_EQ(NavigationReturnTarget(3, {true, true, true, true, true}), 3);
    EXPECT_EQ(NavigationReturnTarget(3, {false, true, true, false, true}), 1);
    EXPECT_EQ(NavigationReturnTarget(-1, {false, false, false, false, true}), 4);
    EXPECT_EQ(NavigationReturnTarget(-1, {}), -1);

    // Buttons 2 and 3 count as hidden in these cases.
    const auto visible = [](int n) { return n != 2 && n != 3; };
    EXPECT_EQ(AnswerButtonFocusTarget(1, 4, 5, visible), 4);
    EXPECT_EQ(AnswerButtonFocusTarget(1, 3, 5, visible), 1); // the last one is hidden: the first visible
    EXPECT_EQ(AnswerButtonFocusTarget(9, 7, 5, visible), 1);
    EXPECT_EQ(AnswerButtonFocusTarget(1, -1, 0, visible), 0);
    EXPECT_EQ(AnswerButtonFocusTarget(3, 1, 5, visible), 0); // interval comparison has none
    EXPECT_EQ(AnswerButtonFocusTarget(12, 1, 5, visible), 0);
}

TEST(NavigationButtons, CreatedOnTheScreenAndBoundToTheQuestionActions)
{
    RecordingShellHooks hooks;
    std::array<std::unique_ptr<QAction>, 5> actions;
    for (size_t i = 0; i < 5; ++i) {
        actions[i] = std::make_unique<QAction>(QStringLiteral("Command %1").arg(i));
        // The global QuestionActions table is filled before the buttons are created, because
        // CreateNavigationButtons binds each button to the action with its index.
        QuestionActions[i] = actions[i].get();
    }
    FillNavigationButtonImages();
    QWidget screen;
    CreateNavigationButtons(&screen);
    for (int i = 0; i < 5; ++i) {
        tMYztSkinButton* b = NavigationButtons[size_t(i)];
        EXPECT_EQ(b->parentWidget(), &screen);
        // The buttons lie 158 pixels apart from x 4, so button 4 starts at x 636.
        EXPECT_EQ(b->pos(), QPoint(158 * i + 4, 50));
        EXPECT_EQ(b->size(), QSize(NavigationButtonWidth, NavigationButtonHeight));
        EXPECT_EQ(b->Tag(), i);
        EXPECT_EQ(b->Caption(), QStringLiteral("Command %1").arg(i));
        EXPECT_EQ(b->FocusRect(), QRect(QPoint(150 - 117, 6), QPoint(148, 30)));
        EXPECT_FALSE(b->mask().contains(QPoint(0, 0))); // the magenta corner is cut out
        EXPECT_TRUE(b->mask().contains(QPoint(75, 18)));
    }
    // The fifth button uses the Stop image; the equal cacheKey shows they share one pixmap.
    EXPECT_EQ(NavigationButtons[4]->Picture().cacheKey(), NavigationButtonImages[Image_Stop].cacheKey());

    screen.show();
    // With action 3 disabled, Right from button 2 has to skip to button 4.
    actions[3]->setEnabled(false);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // The focus-in event records which navigation button has the focus.
    QApplication::sendEvent(NavigationButtons[2], &focusIn);
    EXPECT_EQ(FocusedNavigationButton, 2);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(NavigationButtons[2], &right);
    EXPECT_EQ(screen.focusWidget(), NavigationButtons[4]); // button 3 is disabled

    // Each new answer button gets the next tag, from 1 to 120.
    for (int i = 1; i <= 120; ++i)
        EXPECT_EQ(NewAnswerButton()->Tag(), i);
    // AnswerButtons is indexed by tag: entry 7 is the button with tag 7.
    tMyButton* seventh = AnswerButtons[7];
    std::vector<int> keys;
    // Each key is stored as tag * 1000, plus 1 for Tab, so 7001 means Tab on button 7.
    seventh->OnKeyDown = [&](tMyButton& b, QKeyEvent& e) { keys.push_back(b.Tag() * 1000 + (e.key() == Qt::Key_Tab)); };
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(seventh, &tab); // Tab reaches the screen's handler, not the focus chain
    // Focus on an answer button records its tag as LastAnswerButton.
    QApplication::sendEvent(seventh, &focusIn);
    EXPECT_EQ(keys, (std::vector<int>{7001}));
    EXPECT_EQ(LastAnswerButton, 7);
    EXPECT_EQ(AnswerButtonCount, 120);
    // The 121st button throws RangeError and the count stays at 120.
    EXPECT_THROW(NewAnswerButton(), RangeError);
    EXPECT_EQ(AnswerButtonCount, 120);
    // The tables are cleared before the buttons are built on a second screen.
    ClearNavigationTables();
    auto* gone = new QWidget;
    CreateNavigationButtons(gone);
    delete gone; // the buttons go with their screen: the table keeps no freed button
    for (auto* b : NavigationButtons)
        EXPECT_EQ(b, nullptr);
    // The actions are destroyed when the test ends, so the global table is emptied to keep later
    // tests from reading freed pointers.
    QuestionActions.fill(nullptr);
}

} // namespace
} // namespace kv
