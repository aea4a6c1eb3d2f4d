#include "switching_test_support.h"
#include "common/main_window_probe.h"

#include "core/midi_in.h"
#include "core/tone_naming.h"
#include "engine/navigation.h"
#include "shell/main_window/exercise_switching.h"
#include "shell/main_window/menu_bar.h"

namespace kv::test {
namespace {

// ---------------------------------------------------------------- the permission rule

TEST(ExerciseMenuState, ForcedOptionsTakeTheSetupsValueAndUserOptionsTheUsersSetting)
{
    TSettingsRec s = BuiltInSettings();
    s.AnswerInput[1] = 0x1 | 0x8; // exercise 2: buttons and staff
    s.AnswerByMidiIn = 1;
    TAnswerPermissions p = DefaultAnswerPermissions();
    p.UserChoice = 0xFFFFFFFF & ~(AnswerOption::Piano | AnswerOption::Microphone | AnswerOption::MidiIn);
    p.Forced = AnswerOption::Piano | AnswerOption::Microphone;

    const TExerciseMenuState m = ComputeExerciseMenuState(p, 2, s, false);
    EXPECT_EQ(m.InstrumentMask, 0x1 | 0x2 | 0x8); // the piano is forced on
    EXPECT_EQ(m.InstrumentEnabled, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_TRUE(m.Microphone); // forced on: the microphone starts
    EXPECT_FALSE(m.MicrophoneEnabled);
    EXPECT_FALSE(m.MidiIn); // forced off although the user chose it
    EXPECT_FALSE(m.MidiInEnabled);

    // Left to the user: the choice made in this run applies.
    p.UserChoice |= AnswerOption::Microphone;
    EXPECT_FALSE(ComputeExerciseMenuState(p, 2, s, false).Microphone);
    EXPECT_TRUE(ComputeExerciseMenuState(p, 2, s, true).Microphone);
    EXPECT_TRUE(ComputeExerciseMenuState(p, 2, s, true).MicrophoneEnabled);
}

TEST(ExerciseMenuState, NoteIdentificationNeverRelativeInIntervalSinging)
{
    TSettingsRec s = BuiltInSettings();
    TAnswerPermissions p = DefaultAnswerPermissions(); // note identification left to the user (3)
    s.NoteIdentification[11] = 2;
    s.NoteIdentification[1] = 2;
    const TExerciseMenuState singing = ComputeExerciseMenuState(p, 12, s, false);
    EXPECT_EQ(singing.AnswerMode, 1);
    EXPECT_FALSE(singing.NoteIdRelativeEnabled);
    EXPECT_TRUE(singing.NoteIdAbsoluteEnabled);
    EXPECT_EQ(ComputeExerciseMenuState(p, 2, s, false).AnswerMode, 2);
    // A setup that fixes the mode greys the items out.
    p.NoteIdentification = 0;
    const TExerciseMenuState fixed = ComputeExerciseMenuState(p, 2, s, false);
    EXPECT_EQ(fixed.AnswerMode, 0);
    EXPECT_FALSE(fixed.NoteIdAbsoluteEnabled);
    // A setup that forces relative identification keeps it, also in interval singing.
    p.NoteIdentification = 2;
    for (int exercise : {2, 12})
        EXPECT_EQ(ComputeExerciseMenuState(p, exercise, s, false).AnswerMode, 2) << exercise;
}

TEST(ExerciseMenuState, LimitsAndAutomaticQuestions)
{
    TSettingsRec s = BuiltInSettings();
    s.ReplayLimit = 2;
    s.AnswerTimeLimit = 15;
    s.AutoNewQuestion = 1;
    s.AutoNewMode = 1;
    s.AutoNewDelay = 7;
    TAnswerPermissions p = DefaultAnswerPermissions();
    TExerciseMenuState m = ComputeExerciseMenuState(p, 1, s, false);
    EXPECT_EQ(m.ReplayLimit, 2);
    EXPECT_TRUE(m.ReplayLimitEnabled);
    EXPECT_EQ(m.AnswerTimeLimit, 15);
    EXPECT_TRUE(m.AutoNewOn);
    EXPECT_EQ(m.AutoNewCheckedItem, 1); // only after a correct answer
    EXPECT_EQ(m.AutoNewDelay, 7);
    EXPECT_TRUE(m.AutoNewDelayEnabled);
    // Rhythm imitation asks its next question at once: the delay is not its to set.
    EXPECT_TRUE(ComputeExerciseMenuState(p, 4, s, false).AutoNewEnabled);
    EXPECT_FALSE(ComputeExerciseMenuState(p, 4, s, false).AutoNewDelayEnabled);

    // Forced by the setup: its own limits, the automatic new question always, the items greyed.
    p.ReplayLimit = 1;
    p.AnswerTimeLimit = 30;
    p.UserChoice &= ~(AnswerOption::AutoNewQuestion | AnswerOption::AutoRepeat);
    p.Forced = AnswerOption::AutoNewQuestion;
    p.AutoNewDelay = 3;
    m = ComputeExerciseMenuState(p, 1, s, false);
    EXPECT_EQ(m.ReplayLimit, 1);
    EXPECT_FALSE(m.ReplayLimitEnabled);
    EXPECT_EQ(m.AnswerTimeLimit, 30);
    EXPECT_FALSE(m.AnswerTimeLimitEnabled);
    EXPECT_EQ(m.AutoNewCheckedItem, 2);
    EXPECT_EQ(m.AutoNewDelay, 3);
    EXPECT_FALSE(m.AutoNewEnabled);
    EXPECT_FALSE(m.AutoRepeat);
    EXPECT_EQ(m.AutoRepeatDelay, 10);
}

TEST(ExerciseMenuState, TheRhythmDictationShowsItsOwnSetupTempo)
{
    const std::array<int, 4> rhythm = {80, 90, 100, 70};
    EXPECT_EQ(TempoForExercise(5, 120, rhythm), 90);
    EXPECT_EQ(TempoForExercise(11, 120, rhythm), 70); // never the tempo another exercise showed
    EXPECT_EQ(TempoForExercise(9, 120, rhythm), 120);
    EXPECT_EQ(TempoForExercise(0, 120, rhythm), 120);
}

// The items of the pitch screens, of the clapped exercises and of every exercise follow the groups
// of the exercise numbers; the exercise menu (0) has none of them.
TEST(ExerciseItemRules, TheItemsOfAGroupFollowItsExercises)
{
    struct Case {
        const char* item;
        bool visible; // which side of the rule follows the group
        bool (*group)(int);
    };
    const Case cases[] = {
        {"Menub_NoteIdentification", true, IsPitchScreen},
        {"Menub_Autoanswer", true, IsPitchScreen},
        {"Menub_Autoanswer", false, IsPitchScreen},
        {"Menu_PlayTonic", true, IsPitchScreen},
        {"Menub_ClapRhythmWithMetronome", false, IsClapExercise},
        {"Menub_Speed", false, IsExerciseNumber},
        {"Menub_AnswerTimeLimit", false, IsExerciseNumber},
    };
    for (const Case& c : cases) {
        const TExerciseItemRule* rule = ExerciseItemRule(c.item);
        ASSERT_NE(rule, nullptr) << c.item;
        for (int e = 0; e <= 12; ++e)
            EXPECT_EQ(InExerciseSet(c.visible ? rule->Visible : rule->Enabled, e), c.group(e))
                << c.item << (c.visible ? " shown" : " enabled") << " in " << e;
    }
    // Clef and tone naming: the pitch screens and interval comparison, the exercises with a staff.
    for (int e = 0; e <= 12; ++e)
        EXPECT_EQ(InExerciseSet(ExerciseItemRule("Menub_Tonenaming")->Visible, e), StaffKindOf(e) != 0) << e;
}

// ---------------------------------------------------------------- changing exercises

TEST_F(ShellWindow, ChoosingTheExerciseInFrontChangesNothing)
{
    window->ChangeExercise(2);
    log.clear();
    MainWindowProbe::ExerciseMenuUpdates(*window) = 5;
    window->ChangeExercise(2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(MainWindowProbe::ExerciseMenuUpdates(*window), 0u);
    EXPECT_EQ(window->Pages()->currentWidget(), screens[2]);
}

TEST_F(ShellWindow, ASwitchDeactivatesTheOldScreenAndActivatesTheNewOne)
{
    window->ChangeExercise(1);
    EXPECT_EQ(Calls(1), (std::vector<std::string>{"ActivateExercise"}));
    EXPECT_EQ(MainWindowProbe::ExerciseMenuUpdates(*window), 1u);
    EXPECT_TRUE(screens[1]->ScreenActive);
    EXPECT_GT(screens[1]->StopwatchStart, 0);
    EXPECT_TRUE(window->ExerciseActions()[1]->isChecked());
    EXPECT_EQ(Settings.LastExercise, 1);

    window->ChangeExercise(4);
    EXPECT_EQ(Calls(1), (std::vector<std::string>{"ActivateExercise", "DeactivateExercise"}));
    EXPECT_FALSE(screens[1]->ScreenActive);
    EXPECT_EQ(screens[1]->StopwatchStart, 0);
    EXPECT_EQ(window->Pages()->currentWidget(), screens[4]);

    // Leaving a rhythm screen stops its playback before it is deactivated.
    log.clear();
    window->ChangeExercise(0);
    EXPECT_EQ(Calls(4), (std::vector<std::string>{"StopPlaying 01", "DeactivateExercise"}));
    EXPECT_EQ(window->Pages()->currentWidget(), window->Pages()->widget(0));
    EXPECT_FALSE(CommandMenu(*window, "Menu_Control")->isEnabled());
    EXPECT_FALSE(QuestionActions[0]->isVisible());
    EXPECT_FALSE(MainWindowProbe::ChangingExercise(*window));
}

TEST_F(ShellWindow, TheButtonsOfAScreenComeBackAsTheyWereLeft)
{
    // Stopping the rhythm screen enables its New question button; that state is what it gets back.
    screens[5]->enableNewQuestionOnStop = true;
    window->ChangeExercise(5);
    screens[5]->SetButtonEnabled(1, true);
    screens[5]->SetButtonCaption(1, "Play");
    CommandAction(*window, "Action_ExCtrl_Undo")->setEnabled(true);
    window->ChangeExercise(1);
    EXPECT_FALSE(QuestionActions[1]->isEnabled());
    EXPECT_FALSE(CommandAction(*window, "Action_ExCtrl_Undo")->isEnabled());
    window->ChangeExercise(5);
    EXPECT_TRUE(QuestionActions[0]->isEnabled());
    EXPECT_TRUE(QuestionActions[1]->isEnabled());
    EXPECT_EQ(QuestionActions[1]->text(), "Play");
    EXPECT_TRUE(CommandAction(*window, "Action_ExCtrl_Undo")->isEnabled());
}

TEST_F(ShellWindow, LeavingAScreenStopsItsTimersAndATutorQuestionInTimeIsMarked)
{
    Settings.AutoRepeat = 0; // else the next screen starts its own automatic repeat
    window->ChangeExercise(2);
    for (ShellTimer t : {ShellTimer::AutoNewQuestion, ShellTimer::AutoRepeatQuestion, ShellTimer::QuestionTimeLimit,
                         ShellTimer::AnswerButtonBlink, ShellTimer::LightDisplay})
        window->Timer(t)->start();
    MainWindowProbe::TutorRunning(*window) = true;
    window->ChangeExercise(7);
    EXPECT_EQ(Calls(2), (std::vector<std::string>{"ActivateExercise", "DeactivateExercise", "Button3Function"}));
    for (ShellTimer t : {ShellTimer::AutoNewQuestion, ShellTimer::AutoRepeatQuestion, ShellTimer::QuestionTimeLimit,
                         ShellTimer::AnswerButtonBlink, ShellTimer::LightDisplay})
        EXPECT_FALSE(Running(t)) << int(t);

    // Outside tutor mode, or with the question answered, nothing is marked.
    MainWindowProbe::TutorRunning(*window) = false;
    window->Timer(ShellTimer::QuestionTimeLimit)->start();
    log.clear();
    window->ChangeExercise(8);
    EXPECT_EQ(Calls(7), (std::vector<std::string>{"DeactivateExercise"}));
}

TEST_F(ShellWindow, TheAutomaticNewQuestionStartsWithTheScreenOutsideTutorMode)
{
    Settings.AutoNewQuestion = 1;
    Settings.AutoNewMode = 0;
    Settings.AutoNewDelay = 0;
    window->ChangeExercise(1);
    EXPECT_EQ(screens[1]->AutoNewQuestion, 1);
    EXPECT_TRUE(Running(ShellTimer::AutoNewQuestion));
    EXPECT_EQ(window->Timer(ShellTimer::AutoNewQuestion)->interval(), 1); // a delay of 0 is 1 ms

    MainWindowProbe::TutorRunning(*window) = true;
    window->ChangeExercise(2);
    EXPECT_FALSE(Running(ShellTimer::AutoNewQuestion));
}

TEST_F(ShellWindow, ExerciseActionsAreIgnoredWhileAChangeRuns)
{
    MainWindowProbe::ChangingExercise(*window) = true;
    window->Speed1Click(window->ExerciseActions()[3]);
    EXPECT_EQ(window->CurrentExercise(), 0);
    MainWindowProbe::ChangingExercise(*window) = false;
    window->ExerciseActions()[3]->trigger();
    EXPECT_EQ(window->CurrentExercise(), 3);
}

TEST_F(ShellWindow, TheAnswerInputsFollowTheScreensPermissions)
{
    screens[9]->setupPermissions.UserChoice &= ~AnswerOption::Guitar;
    screens[9]->setupPermissions.Forced &= ~AnswerOption::Guitar;
    Reapply(9);
    Settings.AnswerInput[8] = 0x2 | 0x4;
    window->ChangeExercise(9);
    EXPECT_TRUE(CommandAction(*window, "Action_AnswerInput_Piano")->isChecked());
    EXPECT_FALSE(CommandAction(*window, "Action_AnswerInput_Guitar")->isChecked()); // forced off
    EXPECT_FALSE(CommandAction(*window, "Action_AnswerInput_Guitar")->isEnabled());
    EXPECT_TRUE(CommandAction(*window, "Action_AnswerInput_Staff")->isChecked()); // melodic dictation: always the staff
    EXPECT_FALSE(CommandAction(*window, "Action_AnswerInput_Staff")->isEnabled());
    // The user's change is stored for the exercise.
    CommandAction(*window, "Action_AnswerInput_Piano")->trigger();
    EXPECT_EQ(Settings.AnswerInput[8], 0x8);
}

TEST_F(ShellWindow, MidiInputFollowsTheActionsAndStopsWithTheScreen)
{
    window->ChangeExercise(1);
    EXPECT_EQ(InputTarget, 0);
    CommandAction(*window, "Action_AnswerInput_MidiIn")->trigger();
    EXPECT_EQ(Settings.AnswerByMidiIn, 1);
    EXPECT_EQ(InputTarget, 1);
    window->ChangeExercise(2);
    EXPECT_EQ(InputTarget, 2); // the user's choice applies to the next screen as well
    window->ChangeExercise(0);
    EXPECT_EQ(InputTarget, 0);
}

// ---------------------------------------------------------------- the menus a setup leaves to the user

TEST_F(ShellWindow, TheNoteIdentificationMenuOffersWhatTheSetupLeavesToTheUser)
{
    QMenu* menu = CommandMenu(*window, "Menub_NoteIdentification");
    QAction* absolute = CommandAction(*window, "Menub_NoteIDAbsolute");
    QAction* anyOctave = CommandAction(*window, "Menub_NoteIDAnyoctave");
    QAction* relative = CommandAction(*window, "Menub_NoteIDRelative");
    // Left to the user: all three, and a click is the user's choice for the exercise.
    Settings.NoteIdentification[1] = 1;
    window->ChangeExercise(2);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    for (QAction* a : {absolute, anyOctave, relative})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    relative->trigger();
    EXPECT_EQ(window->AnswerMode(), 2);
    EXPECT_EQ(Settings.NoteIdentification[1], 2);
    // Interval singing never offers relative identification.
    window->ChangeExercise(12);
    EXPECT_TRUE(absolute->isEnabled());
    EXPECT_FALSE(relative->isEnabled());
    // A setup that fixes the mode (absolute): it holds, the items are greyed and a click changes
    // neither the mode nor the user's settings.
    screens[7]->setupPermissions.NoteIdentification = 0;
    Reapply(7);
    Settings.NoteIdentification[6] = 2;
    window->ChangeExercise(7);
    EXPECT_EQ(window->AnswerMode(), 0);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    for (QAction* a : {absolute, anyOctave, relative}) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    EXPECT_EQ(window->AnswerMode(), 0);
    EXPECT_EQ(Settings.NoteIdentification[6], 2);
    emit menu->aboutToShow();
    EXPECT_TRUE(absolute->isChecked());
    // Where the option does not apply the submenu is greyed.
    screens[8]->setupPermissions.UserChoice &= ~AnswerOption::NoteIdentification;
    Reapply(8);
    window->ChangeExercise(8);
    EXPECT_FALSE(menu->menuAction()->isEnabled());
}

TEST_F(ShellWindow, TheNoteNamesMenuOffersWhatTheSetupLeavesToTheUser)
{
    QMenu* menu = CommandMenu(*window, "Menub_Tonenaming");
    const std::array<QAction*, 3> items = {CommandAction(*window, "Menub_Tonenaming_Standard"),
                                           CommandAction(*window, "Menub_Tonenaming_FixedDo"),
                                           CommandAction(*window, "Menub_Tonenaming_MovableDo")};
    Settings.ToneNaming = 0;
    ToneNaming = 0;
    window->ChangeExercise(1);
    for (QAction* a : items)
        EXPECT_TRUE(a->isEnabled());
    // A setup that names the notes movable do: the names follow it, the choice is greyed, and a
    // click leaves the user's own naming alone.
    screens[2]->setupPermissions.ToneNaming = 2;
    Reapply(2);
    window->ChangeExercise(2);
    EXPECT_EQ(ToneNaming, 2);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    for (QAction* a : items) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    EXPECT_EQ(ToneNaming, 2);
    EXPECT_EQ(Settings.ToneNaming, 0);
    emit menu->aboutToShow();
    EXPECT_TRUE(items[2]->isChecked());
    // Back in an exercise that leaves it to the user, the user's naming.
    window->ChangeExercise(1);
    EXPECT_EQ(ToneNaming, 0);
    // A rhythm screen has no note names: the menu is greyed.
    screens[5]->setupPermissions.UserChoice &= ~AnswerOption::ToneNaming;
    Reapply(5);
    window->ChangeExercise(5);
    EXPECT_FALSE(menu->menuAction()->isEnabled());
}

TEST_F(ShellWindow, EveryItemOfAnExerciseChangeIsInTheMenus)
{
    for (const TExerciseItemRule& rule : ExerciseItemRules())
        EXPECT_NE(CommandAction(*window, rule.Name), nullptr) << rule.Name;
    // Shown only for the rhythm screens (and set beforehand on the exercise menu).
    window->ChangeExercise(4);
    EXPECT_TRUE(CommandAction(*window, "Menub_AutoShowRhythm")->isVisible());
    EXPECT_TRUE(CommandAction(*window, "Menub_AutoShowRhythm")->isEnabled());
    window->ChangeExercise(12);
    EXPECT_FALSE(CommandAction(*window, "Menub_AutoShowRhythm")->isVisible());
    window->ChangeExercise(0);
    EXPECT_TRUE(CommandAction(*window, "Menub_AutoShowRhythm")->isVisible());
    EXPECT_FALSE(CommandAction(*window, "Menub_AutoShowRhythm")->isEnabled());
}

// ---------------------------------------------------------------- suspension around modal windows

TEST_F(ShellWindow, SuspendingKeepsTheStopwatchAndOnlyTheAutomaticNewQuestion)
{
    window->ChangeExercise(1);
    QuestionActions[4]->setEnabled(true);
    for (ShellTimer t : {ShellTimer::AutoNewQuestion, ShellTimer::AutoRepeatQuestion, ShellTimer::QuestionTimeLimit})
        window->Timer(t)->start();
    clock.Advance(60000);
    TExerciseSuspendState state;
    window->SuspendExercise(true, state);
    EXPECT_EQ(Calls(1).back(), "StopPlaying 11"); // the Stop command ran
    EXPECT_TRUE(state.AutoNewWasOn);
    EXPECT_TRUE(state.StopwatchWasRunning);
    EXPECT_EQ(state.Exercise, 1);
    EXPECT_EQ(screens[1]->StopwatchStart, 0);
    EXPECT_NEAR(screens[1]->WorkTime * 86400, 60, 0.01);
    EXPECT_FALSE(Running(ShellTimer::AutoNewQuestion));
    EXPECT_FALSE(Running(ShellTimer::AutoRepeatQuestion));

    clock.Advance(300000); // the dialog is open for five minutes: not working time
    window->SuspendExercise(false, state);
    EXPECT_TRUE(Running(ShellTimer::AutoNewQuestion));
    EXPECT_FALSE(Running(ShellTimer::AutoRepeatQuestion));
    EXPECT_FALSE(Running(ShellTimer::QuestionTimeLimit));
    clock.Advance(30000);
    screens[1]->StopStopwatch();
    EXPECT_NEAR(screens[1]->WorkTime * 86400, 90, 0.01);
}

TEST_F(ShellWindow, SuspendingInTutorModeLeavesTheQuestionTimersAndTheMenuIsNeverSuspended)
{
    window->ChangeExercise(2);
    MainWindowProbe::TutorRunning(*window) = true;
    window->Timer(ShellTimer::QuestionTimeLimit)->start();
    TExerciseSuspendState state;
    window->SuspendExercise(true, state);
    EXPECT_TRUE(Running(ShellTimer::QuestionTimeLimit));
    window->SuspendExercise(false, state);

    MainWindowProbe::TutorRunning(*window) = false;
    window->ChangeExercise(0);
    TExerciseSuspendState none;
    none.AutoNewWasOn = true;
    window->SuspendExercise(false, none);
    EXPECT_FALSE(Running(ShellTimer::AutoNewQuestion));
}

TEST_F(ShellWindow, MidiInputComesBackAfterSuspensionOnlyWhereTheScreenHasIt)
{
    window->ChangeExercise(1);
    CommandAction(*window, "Action_AnswerInput_MidiIn")->trigger();
    TExerciseSuspendState state;
    window->SuspendExercise(true, state);
    EXPECT_EQ(state.MidiInMode, 1);
    EXPECT_EQ(InputTarget, 0);
    window->SuspendExercise(false, state);
    EXPECT_EQ(InputTarget, 1);

    window->SuspendExercise(true, state);
    screens[1]->Permissions.UserChoice &= ~AnswerOption::MidiIn;
    screens[1]->Permissions.Forced &= ~AnswerOption::MidiIn;
    window->SuspendExercise(false, state);
    EXPECT_EQ(InputTarget, 0);
}

TEST_F(ShellWindow, AnExerciseChangedDuringAModalWindowKeepsTheOldScreensTimeStill)
{
    Settings.AutoNewQuestion = 0;
    window->ChangeExercise(1);
    CommandAction(*window, "Action_AnswerInput_MidiIn")->trigger();
    window->Timer(ShellTimer::AutoNewQuestion)->start();
    TExerciseSuspendState state;
    window->SuspendExercise(true, state);
    window->ChangeExercise(2); // say, a tutor lesson chosen in the window
    clock.Advance(60000);
    window->SuspendExercise(false, state);
    EXPECT_EQ(screens[1]->StopwatchStart, 0);
    EXPECT_GT(screens[2]->StopwatchStart, 0);
    EXPECT_EQ(InputTarget, 2);
    EXPECT_FALSE(Running(ShellTimer::AutoNewQuestion));
}

TEST_F(ShellWindow, TutorQuestionCountsReachTheMaskedScreensAndTheirSetup)
{
    window->SetTutorQuestionCount(uint16_t((1u << 2) | (1u << 11)), 20);
    EXPECT_EQ(screens[3]->TutorQuestionCount, 20);
    EXPECT_EQ(screens[12]->TutorQuestionCount, 20);
    EXPECT_EQ(screens[1]->TutorQuestionCount, 0);
    EXPECT_EQ(Calls(3), (std::vector<std::string>{"SetExerciseSetup"}));
    EXPECT_TRUE(Calls(1).empty());
}

} // namespace
} // namespace kv::test
