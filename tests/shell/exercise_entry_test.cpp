// Entering the exercises of the running program from its Exercises menu: every screen asks a question
// on F5 at once, answer buttons mark, and the counts stay sound.
#include "shell/main_window/startup.h"
#include "common/running_program.h"

#include "core/data_files.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/users.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/clock.h"
#include "platform/sequencer.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>

namespace kv {
namespace {

// Test double for the MIDI output devices. It lists none, and every Open fails with an error text
// and a null output, so a started program has no output to play to.
class NoOutDevices : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string& error) override
    {
        error = "none";
        return nullptr;
    }
};

// Each test gets a private program root in a fresh temporary directory, a virtual clock and
// sequencer, and no MIDI devices. ScopedScriptedDialogs answers whatever dialog the program opens.
class ExerciseEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_NO_FATAL_FAILURE(test::SetUpPrivateProgram(root, options));
        // The sequencer and the device doubles go into the options after the private program's
        // setup, so every KvintarisProgram built from these options uses them.
        options.sequencer = &sequencer;
        options.midiOutDevices = &outDevices;
        options.midiInDevices = &inDevices;
    }
    void TearDown() override { test::TearDownPrivateProgram(); }

    QTemporaryDir dir;
    std::string root;
    // Advanced by hand in the tests, so a question's start time only moves when a test moves it.
    VirtualClock clock;
    TSequencer sequencer{TSequencer::Virtual};
    NoOutDevices outDevices;
    test::NoMidiInDevices inDevices;
    StartupOptions options;
    ScopedScriptedDialogs dialogs;
};

TEST_F(ExerciseEntry, EveryScreenAsksAQuestionOnF5RightAfterItIsEntered)
{
    // A tutor as training mode (the first start's default) and the user's own exercise without a
    // saved setup yet; the second round enters every screen again.
    for (int tutorMode : {1, 0}) {
        SCOPED_TRACE(tutorMode);
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain& w = *program.mainWindow();
        // Set on the running program's settings after Start, so every screen entered below runs in
        // this mode.
        Settings.TutorMode = uint8_t(tutorMode);
        for (int round = 0; round < 2; ++round)
            for (int n = 1; n <= 12; ++n) {
                SCOPED_TRACE(n);
                // ExerciseActions is indexed by exercise number (1 to 12), not from zero.
                w.ExerciseActions()[size_t(n)]->trigger();
                ASSERT_EQ(w.CurrentExercise(), n);
                ASSERT_TRUE(QuestionActions[0]->isEnabled()) << "New question is enabled at once";
                const double asked = w.CurrentScreen()->QuestionStart;
                // The clock moves 1000 before F5, so a new question's QuestionStart is strictly
                // greater than the value read on entry. Without this step the EXPECT_GT could not
                // tell a new question from none.
                clock.Advance(1000);
                QuestionActions[0]->trigger(); // F5
                EXPECT_GT(w.CurrentScreen()->QuestionStart, asked) << "the screen asked a question";
                EXPECT_FALSE(w.CurrentScreen()->InfoLabel->text().isEmpty());
                EXPECT_EQ(w.CurrentScreen()->AnsweredCount, 0);
            }
    }
}

TEST_F(ExerciseEntry, AnAnswerButtonMarksAndOneRightAnswerCountsOne)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain& w = *program.mainWindow();
    // Every exercise in this list must show a TAkkord screen, or the dynamic_cast below fails the
    // case.
    for (int n : {2, 1, 7, 8, 10}) {
        SCOPED_TRACE(n);
        w.ExerciseActions()[size_t(n)]->trigger();
        auto* screen = dynamic_cast<TAkkord*>(w.CurrentScreen());
        ASSERT_TRUE(screen);
        // Checking the buttons input alone is not enough. The handler must also run so the screen
        // builds its answer buttons and claims AnswerButtonOwner.
        CommandAction(w, "Action_AnswerInput_Buttons")->setChecked(true);
        w.Action_AnswerInput_StaffExecute();
        // An answer button before any question is not an answer.
        ASSERT_TRUE(AnswerButtons[1] && AnswerButtonOwner == screen);
        QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
        EXPECT_EQ(screen->AnsweredCount, 0);
        QuestionActions[0]->trigger();
        ASSERT_GT(screen->Model.ToneCount, 0);
        // The right item's button.
        const auto& items = screen->Model.ItemList;
        const auto pos = std::find(items.begin(), items.end(), screen->Model.CurrentItem);
        ASSERT_NE(pos, items.end());
        // Answer buttons are numbered from 1. The item at index k of ItemList has button k+1, so
        // if the current item is third in the list (index 2), button 3 is clicked.
        QTest::mouseClick(AnswerButtons[size_t(pos - items.begin() + 1)], Qt::LeftButton);
        EXPECT_EQ(screen->AnsweredCount, 1);
        // A right answer in exercise 10 scores 100; in the other exercises it scores 1.
        EXPECT_EQ(screen->ScoreSum, n == 10 ? 100 : 1) << "the count never exceeds the answers";
        EXPECT_TRUE(screen->QuestionAnswered);
    }
}

TEST_F(ExerciseEntry, AWrongItemButtonShowsTheAnswerBesideTheQuestion)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain& w = *program.mainWindow();
    w.ExerciseActions()[2]->trigger();
    auto* screen = dynamic_cast<TAkkord*>(w.CurrentScreen());
    ASSERT_TRUE(screen);
    CommandAction(w, "Action_AnswerInput_Buttons")->setChecked(true);
    w.Action_AnswerInput_StaffExecute();
    QuestionActions[0]->trigger();
    const auto& items = screen->Model.ItemList;
    ASSERT_GE(items.size(), 2u);
    // At least two items are needed. If item 0 is the asked one, button 2 (item 1) is clicked;
    // otherwise button 1 (item 0). Either way the click is a wrong answer.
    const size_t wrong = items[0] == screen->Model.CurrentItem ? 2 : 1;
    QTest::mouseClick(AnswerButtons[wrong], Qt::LeftButton);
    // A wrong item earns no score.
    EXPECT_EQ(screen->ScoreSum, 0);
    EXPECT_EQ(screen->Answer.Count, 2) << "the answered interval's two tones stand beside the question";
    EXPECT_NE(screen->Answer.Tones[1].note - screen->Answer.Tones[0].note,
              screen->Answer.Tones[3].note - screen->Answer.Tones[2].note);
}

} // namespace
} // namespace kv
