// Layout of the interval comparison screen and the rhythm screens: the screen's own rows stay clear
// of the navigation buttons at every window size.
#include "exercises/interval_comparison.h"
#include "exercises/rhythm_correction.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_mark_screens.h"
#include "exercises/rhythm_notate.h"
#include "exercises/rhythm_reading.h"

#include "../engine/rhythm_test_support.h"
#include "core/exercise_setup.h"
#include "engine/clap_pad.h"
#include "engine/grading.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "pitch_test_support.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kv;

namespace {

// Lays out the interval comparison screen, the clap screens and the rhythm mark screens at each of
// the four window sizes in kSizes, calling the screen's own layout after each resize. It then
// checks that no row starts above the top or touches any navigation button. LayoutFixture swaps in
// a default exercise setup and a silent sound player, and restores both after each test.
// Navigation buttons come from CreateNavigationButtons and are cleared between screens.
const std::vector<QSize> kSizes = {QSize(1050, 720), QSize(800, 600), QSize(1280, 800), QSize(640, 900)};

// Every visible child of the screen, and the named ones whether visible now or not (they are shown
// later in a question), must miss every navigation button.
void ExpectClearOfNavigation(QWidget& screen, const std::vector<const char*>& alwaysChecked,
                             const std::vector<const QWidget*>& alsoChecked = {})
{
    // The buttons must already be children of this screen, so their geometry shares the rows'
    // coordinates. A failed ASSERT here only returns from this helper.
    std::vector<QRect> navigation;
    for (const auto* b : NavigationButtons) {
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->parentWidget(), &screen);
        navigation.push_back(b->geometry());
    }
    std::vector<const QWidget*> rows;
    // Only direct children that are visible now are taken, and the navigation buttons themselves
    // are left out.
    for (const QObject* o : screen.children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w && w->isVisibleTo(&screen)
            && std::find(NavigationButtons.begin(), NavigationButtons.end(), w) == NavigationButtons.end())
            rows.push_back(w);
    }
    for (const char* name : alwaysChecked) {
        // Named widgets are found at any depth and are checked even when hidden, since a question
        // shows them later.
        const auto* w = screen.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        rows.push_back(w);
    }
    rows.insert(rows.end(), alsoChecked.begin(), alsoChecked.end());
    for (const QWidget* w : rows) {
        // No row may start above the screen's top edge.
        EXPECT_GE(w->y(), 0) << w->objectName().toStdString();
        for (size_t i = 0; i < navigation.size(); ++i)
            EXPECT_FALSE(w->geometry().intersects(navigation[i]))
                << w->objectName().toStdString() << " overlaps navigation " << i << " at y " << w->geometry().top()
                << ".." << w->geometry().bottom();
    }
}

// The screen laid out at each size (layout runs as on a resize).
void ForEachSize(QWidget& screen, const std::function<void()>& layout, const std::function<void()>& check)
{
    for (QSize size : kSizes) {
        SCOPED_TRACE(QStringLiteral("size %1x%2").arg(size.width()).arg(size.height()).toStdString());
        // The screen is resized first and then laid out explicitly, so the check does not depend
        // on a resize event arriving.
        screen.resize(size);
        layout();
        check();
    }
}

struct LayoutFixture : ::testing::Test {
    RecordingShellHooks hooks;
    test::TScopedRhythmSettings rhythmSettings;
    TExerciseSetupRec setup = DefaultExerciseSetup();
    // This copy is taken at construction, before any test edits the global ExerciseSetup, and is
    // written back in the destructor.
    TExerciseSetupRec savedSetup = ExerciseSetup;
    // Playback is replaced with a player that reports success and does nothing on stop, and the
    // previous player comes back in the destructor.
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});
    QWidget parent;
    LayoutFixture() { FillNavigationButtonImages(); }
    ~LayoutFixture() override
    {
        SetSoundPlayer(savedPlayer);
        ExerciseSetup = savedSetup;
        // Navigation tables are cleared so the next test creates its buttons afresh.
        ClearNavigationTables();
    }
};

} // namespace

TEST_F(LayoutFixture, IntervalComparisonRowsClearNavigation)
{
    TDefinitionsTable table = DefaultDefinitions();
    pitchtest::TPitchPlayback pb(ExIntervalComparison);
    TIntervalSam* s = CreateIntervalComparisonScreen(&parent);
    s->Setup = &setup;
    s->Table = &table;
    s->Output = pb.Out.get();
    s->Seq = &pb.Seq;
    s->SetExerciseSetup();
    s->ResetExercise(true);
    CreateNavigationButtons(s);
    // Each input mask (all four bits, bit 2 alone, bits 4 and 8, none) changes which instrument
    // panels are shown, and every mask is checked at every size.
    for (int inputs : {1 | 2 | 4 | 8, 2, 4 | 8, 0}) {
        SCOPED_TRACE(inputs);
        ForEachSize(
            *s,
            [&] {
                s->FormResize();
                s->UpdateInstrumentPanels(inputs);
            },
            [&] {
                ExpectClearOfNavigation(*s, {"Button1", "Button2"});
                // The A/B frames (drawn round the buttons when one plays) are clear as well.
                for (const char* name : {"Shape1", "Shape2"}) {
                    const auto* shape = s->findChild<QWidget*>(QString::fromLatin1(name));
                    for (const auto* b : NavigationButtons)
                        EXPECT_FALSE(shape->geometry().intersects(b->geometry())) << name;
                }
            });
    }
}

TEST_F(LayoutFixture, ClapScreensRowsClearNavigation)
{
    // A two-bar 4/4 block serves both clap screens, so their staves have something to lay out.
    ExerciseSetup.RhythmImitation = test::MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2});
    ExerciseSetup.RhythmReading = ExerciseSetup.RhythmImitation;
    const std::map<int, tClapExercise*> screens = CreateClapScreens(&parent);
    const std::map<int, std::vector<const char*>> named = {{4, {"PaintBox_Bars", "tmpLabel_info2", "ScrollBox_Staff"}},
                                                           {5, {"ScrollBox_Staff"}}};
    // Both clap screens are made, and each is checked.
    ASSERT_EQ(screens.size(), named.size());
    for (const auto& [number, names] : named) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(screens.contains(number));
        // The contains check ends the test before at() could throw on a missing number.
        tClapExercise* screen = screens.at(number);
        screen->SetExerciseSetup();
        screen->ResetExercise(true);
        CreateNavigationButtons(screen);
        ForEachSize(
            *screen, [&] { screen->ArrangeLayout(); },
            [&] { ExpectClearOfNavigation(*screen, names, {static_cast<const QWidget*>(screen->ClapControl)}); });
        // The buttons belong to one screen at a time, so they are cleared before the next screen
        // creates its own.
        ClearNavigationTables();
    }
}

TEST_F(LayoutFixture, RhythmMarkScreensRowsClearNavigation)
{
    const std::map<int, TExerciseBaseClass*> screens = CreateRhythmMarkScreens(&parent);
    // Screens 6 and 11 are checked with their own named widgets; other entries of the map are not
    // laid out here.
    const std::map<int, std::vector<const char*>> owned = {{6, {"Label_Orig", "ScrollBox_Orig"}},
                                                           {11, {"ScrollBox_Staff2"}}};
    for (const auto& [number, names] : owned) {
        SCOPED_TRACE(number);
        TExerciseBaseClass* screen = screens.at(number);
        CreateNavigationButtons(screen);
        ForEachSize(
            *screen, [&] { screen->ArrangeLayout(); }, [&] { ExpectClearOfNavigation(*screen, names); });
        ClearNavigationTables();
    }
}

TEST_F(LayoutFixture, RowsStayClearWhenTheButtonsArriveAfterTheLastResize)
{
    // Laid out while the navigation buttons stand on another screen; activation moves them over
    // without a resize.
    ExerciseSetup.RhythmReading = test::MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2});
    const std::map<int, tClapExercise*> screens = CreateClapScreens(&parent);
    TIntervalSam* compare = CreateIntervalComparisonScreen(&parent);
    QWidget elsewhere;
    // The buttons start on a different widget, so the screens' last layouts ran without them.
    CreateNavigationButtons(&elsewhere);
    tClapExercise* reading = screens.at(5);
    reading->resize(1000, 700);
    reading->ArrangeLayout();
    compare->resize(1000, 700);
    compare->FormResize();
    for (QWidget* screen : {static_cast<QWidget*>(reading), static_cast<QWidget*>(compare)}) {
        // Reparenting without a resize moves the buttons over, and the helper's parent check needs
        // this done first.
        for (auto* b : NavigationButtons)
            b->setParent(screen);
        ExpectClearOfNavigation(*screen, {},
                                {screen == reading ? static_cast<const QWidget*>(reading->ClapControl)
                                                   : compare->findChild<QWidget*>("Button1")});
    }
}
