// What a student chooses stays chosen, driven through the running program: the device the first
// start's wizard shows, the clef of the staff, the metronome's sound, and the keyboard that stays
// with the exercise after a new question.
#include "common/running_program.h"

#include "core/exercise_setup.h"
#include "core/midi_out.h"
#include "core/registry_values.h"
#include "core/settings.h"
#include "engine/exercise_base.h"
#include "engine/navigation.h"
#include "engine/staff.h"
#include "platform/sequencer.h"
#include "exercises/chord_options.h"
#include "shell/settings/config_wizard.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/windows/tips_window.h"
#include "shell/main_window/menu_bar.h"

#include <QAction>
#include <QListWidget>
#include <QApplication>
#include <QPushButton>
#include <QCoreApplication>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

class ChoicesKept : public test::RunningProgram {
protected:
    // The sequencer the metronome commands play on.
    static TSequencer& ProgramSequencer() { return static_cast<TSequencer&>(Sequencer()); }
    int WizardsShown() const { return int(std::count(dialogs.names.begin(), dialogs.names.end(), "TConfigWizard")); }
};

TEST_F(ChoicesKept, TheDeviceTheWizardShowsIsTakenAndTheWizardDoesNotComeBack)
{
    // The student goes on with Next on every page, choosing nothing.
    dialogs.act = [](const std::string& name) {
        TConfigWizard* wizard = ConfigWizard();
        if (name != "TConfigWizard" || !wizard)
            return 2;
        for (int page = 0; page < wizard->PageCount(); ++page)
            wizard->Button_Next->click();
        return wizard->result() == QDialog::Accepted ? 1 : 2;
    };
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(WizardsShown(), 1);
        EXPECT_EQ(MidiOutDeviceName, BuiltInSynthName);
        ASSERT_TRUE(program.mainWindow()->close());
    }
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(WizardsShown(), 1) << "the wizard came back at the second start";
}

TEST_F(ChoicesKept, AClefChosenInTheMenuIsTheClefOfTheNextQuestions)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    const uint8_t melodyClef = Settings.Clef[1];
    // Interval identification (the first kind of staff): treble clef.
    main->NoteCommands()->ClefActions[2]->trigger();
    EXPECT_EQ(Settings.Clef[0], 3);
    auto* screen = dynamic_cast<tInstrumentExercise*>(main->CurrentScreen());
    ASSERT_TRUE(screen && screen->Sheet);
    for (int question = 0; question < 2; ++question) {
        QuestionActions[0]->trigger();
        EXPECT_EQ(screen->Sheet->ClefKind, 3) << "question " << question;
        QuestionActions[4]->trigger();
    }
    // Chord progressions (the third kind): bass clef, in its own slot.
    main->ExerciseActions()[10]->trigger();
    main->NoteCommands()->ClefActions[3]->trigger();
    EXPECT_EQ(Settings.Clef[2], 4);
    screen = dynamic_cast<tInstrumentExercise*>(main->CurrentScreen());
    ASSERT_TRUE(screen && screen->Sheet);
    QuestionActions[0]->trigger();
    EXPECT_EQ(screen->Sheet->ClefKind, 4);
    QuestionActions[4]->trigger();
    EXPECT_EQ(Settings.Clef[0], 3);
    EXPECT_EQ(Settings.Clef[1], melodyClef);
    // Back in interval identification the treble clef is still there.
    main->ExerciseActions()[2]->trigger();
    EXPECT_TRUE(main->NoteCommands()->ClefActions[2]->isChecked());
}

TEST_F(ChoicesKept, AMutedMetronomeStaysMutedAfterARestart)
{
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 4);
        ASSERT_TRUE(main->NoteCommands()->Action_MetronomeSound->isChecked());
        main->NoteCommands()->Action_MetronomeSound->trigger();
        EXPECT_EQ(Settings.PlayMetronome, 0);
        EXPECT_FALSE(ProgramSequencer().Metronome());
        ASSERT_TRUE(main->close());
    }
    ProgramSequencer().SeqSetMetronome(true); // a new run's sequencer sounds its metronome
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    EXPECT_FALSE(ProgramSequencer().Metronome()) << "the metronome sounds again after the restart";
    EXPECT_FALSE(program.mainWindow()->NoteCommands()->Action_MetronomeSound->isChecked());
}

TEST_F(ChoicesKept, AMissingDeviceIsReportedOncePerSwitch)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    auto reports = [this](const char* text) {
        int n = 0;
        for (const ShownDialog& d : dialogs.shown())
            n += d.kind == ShownDialog::Message && d.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    // The microphone, with no capture device: the wizard and the exercise both fail to open it.
    Settings.MicrophoneConfigured = 0;
    CommandAction(*main, "Action_AnswerInput_Microphone")->trigger();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports("No audio input device"), 1);
    EXPECT_FALSE(CommandAction(*main, "Action_AnswerInput_Microphone")->isChecked());
    CommandAction(*main, "Action_AnswerInput_Microphone")->trigger();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports("No audio input device"), 2) << "each switch says so once";
    // MIDI answers with no MIDI input device: said once, and no lamp.
    CommandAction(*main, "Action_AnswerInput_MidiIn")->trigger();
    EXPECT_EQ(reports("No MIDI input device"), 1);
    EXPECT_FALSE(main->NoteCommands()->MidiLampShown());
    main->ExerciseActions()[1]->trigger(); // the setting follows the student to the next exercise
    EXPECT_EQ(reports("No MIDI input device"), 1);
    EXPECT_FALSE(main->NoteCommands()->MidiLampShown());
}

TEST_F(ChoicesKept, TheWindowTitleNamesTheSetupAndMarksItChanged)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    const std::string file = PrivatePath + "mine.kvr";
    WriteExerciseSetupFile(QString::fromStdString(file), DefaultExerciseSetup(), false);
    ASSERT_TRUE(main->LoadExerciseSetup(file, false));
    EXPECT_EQ(main->windowTitle(), "Kvintaris - mine.kvr");
    // A change in the setup window (F3): the title says the setup is changed.
    dialogs.act = [](const std::string&) {
        ExSetupParentForm->Action_Chord_DeselectAll->trigger();
        ChordOps->CheckListBox_Items->item(3)->setCheckState(Qt::Checked);
        return 1;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    ASSERT_TRUE(main->SetupModified());
    EXPECT_EQ(main->windowTitle(), "Kvintaris - mine.kvr (changed)");
    // Saved, the mark goes.
    CommandAction(*main, "Action_SaveExSetup")->trigger();
    EXPECT_FALSE(main->SetupModified());
    EXPECT_EQ(main->windowTitle(), "Kvintaris - mine.kvr");
}

TEST_F(ChoicesKept, ATipWaitsForTheNextQuestionAndLeavesTheKeysWithTheExercise)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    Settings.ShownTips = 0x00FFFFFF;
    main->show();
    QApplication::setActiveWindow(main);
    // An answer with an answer button: the tip about the answer buttons does not come over it.
    QuestionActions[0]->trigger();
    ASSERT_GE(AnswerButtonCount, 1);
    QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
    ASSERT_TRUE(main->CurrentScreen()->QuestionAnswered);
    EXPECT_EQ(TipShownAside(), -1);
    // Rhythm reading has no answer buttons: the tip waits there.
    main->ExerciseActions()[5]->trigger();
    if (QuestionActions[0]->isEnabled())
        QuestionActions[0]->trigger();
    EXPECT_EQ(TipShownAside(), -1);
    main->ExerciseActions()[2]->trigger();
    if (TipShownAside() >= 0)
        TipformInstance()->Button_Cancel->click(); // the answer-input tip of the screen's entry
    // The next question: the tip stands beside the exercise, which keeps the keyboard.
    QuestionActions[0]->trigger();
    EXPECT_EQ(TipShownAside(), 9);
    EXPECT_EQ(QApplication::activeWindow(), main);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (const std::string& name : dialogs.names)
        EXPECT_NE(name, "TTipform") << "a tip stopped the exercise";
    TipformInstance()->Button_Cancel->click();
    main->hide();
}

} // namespace
} // namespace kv
