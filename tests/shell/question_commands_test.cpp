/*
 * Tests how the main window passes question commands to the exercise screen in front. Tags 0 to 4
 * come through QuestionActions and tag 5 through the undo action, each screen's calls being logged
 * and read back with Calls. The tests check that the actions' enabled state decides whether
 * anything runs, that nothing runs while the exercise menu is in front, that operations a screen
 * lacks are reported as Qt warnings rather than thrown, and that remote control MIDI codes run the
 * commands.
 */
#include "switching_test_support.h"

#include "core/midi_in.h"
#include "engine/navigation.h"
#include "shell/main_window/exercise_screens.h"
#include "shell/main_window/menu_bar.h"

#include <QtGlobal>

#include <algorithm>
#include <string>
#include <vector>

namespace kv::test {
namespace {

TEST_F(ShellWindow, EachQuestionCommandOnOfferReachesTheScreenInFront)
{
    window->ChangeExercise(6);
    QAction* undo = CommandAction(*window, "Action_ExCtrl_Undo");
    // Tags 0 to 4 index QuestionActions, and tag 5 stands for undo.
    auto command = [&](int tag) { return tag < 5 ? QuestionActions[size_t(tag)] : undo; };
    // On offer, each command runs its operation of the screen; grey, none runs, however the command
    // reaches the window.
    for (bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "on offer" : "grey");
        for (int tag = 0; tag <= 5; ++tag)
            command(tag)->setEnabled(offered);
        log.clear();
        for (int tag = 0; tag <= 5; ++tag)
            window->Action_ExCtrl_NewQuestionExecute(tag);
        const std::vector<std::string> all = {"NewQuestion",     "PlayQuestion",   "PlaySelected",
                                              "Button3Function", "StopPlaying 11", "Undo"};
        // The calls are logged in tag order; tag 4's operation is logged with its argument 11.
        EXPECT_EQ(Calls(6), offered ? all : std::vector<std::string>{});
    }
    // The actions carry their command as Tag and run it when enabled.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QuestionActions[size_t(i)]->data().toInt(), i);
    EXPECT_EQ(undo->data().toInt(), 5);
    log.clear();
    QuestionActions[1]->setEnabled(true);
    QuestionActions[1]->trigger();
    // Action 2 is still greyed from the last pass of the loop, so only PlayQuestion is logged.
    QuestionActions[2]->trigger(); // disabled: nothing
    EXPECT_EQ(Calls(6), (std::vector<std::string>{"PlayQuestion"}));
}

TEST_F(ShellWindow, ACommandWhileTheExerciseMenuIsInFrontDoesNothing)
{
    // No exercise has been chosen, so the exercise menu is in front and none of the tags reaches a
    // screen.
    for (int tag = 0; tag <= 5; ++tag)
        window->Action_ExCtrl_NewQuestionExecute(tag);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(CommandMenu(*window, "Menu_Control")->isEnabled());
}

// A global, because qInstallMessageHandler takes a plain function pointer that cannot capture the
// test's vector.
std::vector<std::string>* ReportedWarnings = nullptr;
void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Only warnings are kept, and only while the pointer is set.
    if (ReportedWarnings && type == QtWarningMsg)
        ReportedWarnings->push_back(text.toStdString());
}

TEST_F(ShellWindow, AnOperationTheScreenLacksIsReportedNotThrown)
{
    // A bare screen has none of the question operations.
    auto* bare = new TExerciseBaseClass(window.get());
    bare->SetExerciseNumber(10);
    // The bare screen takes slot 10 with the call table already there for it, is added to the page
    // stack and is then brought to the front.
    window->SetExerciseScreen(10, bare, window->ScreenCalls()[10]);
    window->Pages()->addWidget(bare);
    window->ChangeExercise(10);
    for (QAction* command : QuestionActions)
        command->setEnabled(true);
    CommandAction(*window, "Action_ExCtrl_Undo")->setEnabled(true);
    std::vector<std::string> warnings;
    ReportedWarnings = &warnings;
    // The earlier handler is saved and put back after the calls, before the pointer is cleared.
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    for (int tag = 0; tag <= 5; ++tag)
        EXPECT_NO_THROW(window->Action_ExCtrl_NewQuestionExecute(tag));
    EXPECT_NO_THROW(window->AutoNewQuestTimerTimer());
    qInstallMessageHandler(previous);
    ReportedWarnings = nullptr;
    // Each operation the screen lacks is reported once, by its name.
    for (const char* operation :
         {"PlayQuestion", "PlaySelected", "Button3Function", "StopPlaying", "Undo", "AutoNewQuestTimerTimer"}) {
        // Each missing operation must be named exactly once among the warnings; NewQuestion is not
        // in the list.
        const auto named = std::ranges::count_if(warnings, [&](const std::string& w) {
            return w.find(std::string(operation) + " is not implemented") != std::string::npos;
        });
        EXPECT_EQ(named, 1) << operation;
    }
    EXPECT_NO_THROW(window->ChangeExercise(1));
}

TEST_F(ShellWindow, RemoteControlCodesRunTheQuestionCommands)
{
    // Remote command 1 (repeat question): note-on of note 60 on any channel.
    Settings.RemoteControl = 1;
    uint32_t code = 0;
    EncodeRemoteCommand(code, 16, 0, true, 60);
    Settings.RemoteCodes[1] = code;
    window->ChangeExercise(2);
    CommandAction(*window, "Action_MIDIremote")->setChecked(true);
    // With the MIDI remote action checked, this click makes screen 2 the MIDI input target.
    window->Menub_AnswerMIDIinClick(nullptr);
    ASSERT_EQ(InputTarget, 2);
    QuestionActions[1]->setEnabled(true);
    log.clear();
    window->MMMimData(0x7F3C90); // note-on, note 60, velocity 127
    window->MMMimData(0x003C80); // its note-off: no command, and MIDI answers are off
    EXPECT_EQ(Calls(2), (std::vector<std::string>{"PlayQuestion"}));
    // Once MIDI answers are on, a note-on of note 62 reaches the screen as MIDI input.
    CommandAction(*window, "Action_AnswerInput_MidiIn")->setChecked(true);
    window->MMMimData(0x7F3E90);
    EXPECT_EQ(Calls(2).back(), "MidiInput");
}

} // namespace
} // namespace kv::test
