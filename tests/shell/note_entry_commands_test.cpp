// The note-entry toolbar, the exercise option commands, the keys and the inputs that reach the screens
// through the main window, driven as the user does: actions, keys and the window's messages.
#include "shell/main_window/note_entry_commands.h"

#include "analyzer/include/tonescan.h"
#include "engine/microphone_input.h"
#include "engine/note_entry.h"
#include "engine/rhythm.h"
#include "engine/staff.h"
#include "engine/tunings.h"
#include "exercises/akkord.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_notate.h"
#include "platform/runtime.h"
#include "shell/main_window/exercise_screens.h"
#include "shell/main_window/menu_bar.h"
#include "switching_test_support.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>

#include <cmath>
#include <numbers>

namespace kv::test {

namespace {

class NoteCommandsWindow : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        // The base SetUp runs first so the window exists before the two global entry states are
        // saved; both are then reset so each test starts with no value, mode or accidental chosen.
        savedEntry = NotationEntry;
        savedAccidental = NoteAccidental;
        NotationEntry = TNotationEntryState{};
        NoteAccidental = 0;
    }
    void TearDown() override
    {
        // The saved globals are put back before the base TearDown destroys the window, so the next
        // test sees the state the fixture found.
        NotationEntry = savedEntry;
        NoteAccidental = savedAccidental;
        ShellWindow::TearDown();
    }
    // Puts the program's own screens in place of the recording ones.
    void UseRealScreens()
    {
        // Forms and Calls are indexed by exercise number; the loop fills slots 1 to 12 and leaves
        // slot 0, the exercise menu, to the window.
        real = CreateExerciseScreens(window.get());
        for (int n = 1; n <= 12; ++n) {
            window->SetExerciseScreen(n, real.Forms[size_t(n)], real.Calls[size_t(n)]);
            // Each form is also added to the window's page stack, so switching to its exercise can
            // bring it to the front.
            window->Pages()->addWidget(real.Forms[size_t(n)]);
            real.Forms[size_t(n)]->SetExerciseSetup();
        }
    }
    // Every test reaches the toolbar and option commands through this accessor; it dereferences
    // the window's command object without a null check.
    TNoteCommands& C() { return *window->NoteCommands(); }
    TNotationEntryState savedEntry;
    int savedAccidental = 0;
    TExerciseScreens real;
};

} // namespace

// Index 1 of the accidental list is the flat (-1) and index 3 the sharp (+1); choosing one
// unchecks the other, and clicking the checked one again sets NoteAccidental back to 0 with
// nothing checked.
TEST_F(NoteCommandsWindow, TheChosenAccidentalClickedAgainIsSwitchedOff)
{
    window->ChangeExercise(1);
    QAction* flat = C().AccidentalActions[1];
    QAction* sharp = C().AccidentalActions[3];
    ASSERT_TRUE(sharp->isEnabled());
    flat->trigger();
    EXPECT_EQ(NoteAccidental, -1);
    sharp->trigger();
    EXPECT_EQ(NoteAccidental, 1);
    EXPECT_FALSE(flat->isChecked());
    EXPECT_TRUE(sharp->isChecked());
    sharp->trigger();
    EXPECT_EQ(NoteAccidental, 0);
    for (QAction* a : C().AccidentalActions)
        EXPECT_FALSE(a->isChecked());
}

// Rhythm dictation offers every note value but no accidentals. Value index 6 is the thirty-second
// and 5 the sixteenth; NotationMode 2 is triplets and 1 is dotted.
TEST_F(NoteCommandsWindow, RhythmDictationValuesFollowDotTripletAndTie)
{
    screens[11]->NotationOptions = 127;
    window->ChangeExercise(11);
    ASSERT_TRUE(C().Toolwin_Noteinput != nullptr);
    // Every value can be chosen, and rest, dot, triplet and tie are on offer.
    for (QAction* a : C().NoteValueActions)
        EXPECT_TRUE(a->isEnabled());
    for (QAction* a :
         {C().Action_Note_RestToggle, C().Action_Note_DotToggle, C().Action_Note_TripletToggle, C().Action_Note_Tied})
        EXPECT_TRUE(a->isEnabled());
    for (QAction* a : C().AccidentalActions)
        EXPECT_FALSE(a->isEnabled());
    // Choosing the thirty-second first lets the triplet switch show it being stepped down from 6
    // to 5.
    C().NoteValueActions[6]->trigger();
    EXPECT_EQ(NotationEntry.NoteValue, 6);
    // Triplets: no whole notes, no thirty-seconds, no dot on offer.
    C().Action_Note_TripletToggle->trigger();
    EXPECT_EQ(NotationEntry.NotationMode, 2);
    EXPECT_FALSE(C().NoteValueActions[1]->isEnabled());
    EXPECT_FALSE(C().Action_Note_DotToggle->isEnabled());
    EXPECT_EQ(NotationEntry.NoteValue, 5);
    // Dotted while triplets are on switches them off.
    C().NoteValueActions[4]->trigger();
    // setChecked emits no triggered signal, so the direct RestToggleExecute call is what makes the
    // commands read the checked dot. Mode then goes from 2 to 1 and the triplet button is cleared.
    C().Action_Note_DotToggle->setChecked(true);
    C().RestToggleExecute();
    EXPECT_EQ(NotationEntry.NotationMode, 1);
    EXPECT_FALSE(C().Action_Note_TripletToggle->isChecked());
    EXPECT_EQ(NotationEntry.NoteValue, 4);
    // With dotted on, a chosen thirty-second steps down to the sixteenth.
    C().Action_Note_DotToggle->trigger();
    C().NoteValueActions[6]->trigger();
    C().Action_Note_DotToggle->trigger();
    EXPECT_EQ(NotationEntry.NotationMode, 1);
    EXPECT_EQ(NotationEntry.NoteValue, 5);
    EXPECT_TRUE(C().NoteValueActions[5]->isChecked());
    EXPECT_FALSE(C().NoteValueActions[6]->isEnabled());
    // Rests.
    C().Action_Note_RestToggle->trigger();
    EXPECT_TRUE(NotationEntry.RestEntry);
    // Tie entry disables every value and keeps the chosen one.
    C().Action_Note_Tied->trigger();
    EXPECT_TRUE(NotationEntry.TiedEntry);
    for (QAction* a : C().NoteValueActions)
        EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(NotationEntry.NoteValue, 5);
    // The tie leaves the recording screen's NoteValueSet at 0.
    EXPECT_EQ(screens[11]->NoteValueSet, 0);
}

// Each listed action must map by object name to a command-table row with the NoteEntry hook. It
// must also be connected, sit in the menu the row names, and carry the row's Tag whenever both the
// action's data and the Tag are set.
TEST_F(NoteCommandsWindow, EveryNoteAndOptionItemIsARowOfTheCommandTable)
{
    std::vector<QAction*> items;
    // The generic lambda accepts any container of actions, so lists of different types and the
    // hand-built vector below are gathered into one flat list.
    auto add = [&items](const auto& list) { items.insert(items.end(), list.begin(), list.end()); };
    add(C().NoteValueActions);
    add(C().AccidentalActions);
    add(C().AddIntervalItems);
    add(C().GuitarTuningItems);
    add(C().ClefActions);
    add(C().PlayStyleActions);
    add(C().AutoanswerItems);
    add(C().TonenamingItems);
    add(C().NoteIdentificationItems);
    add(std::vector<QAction*>{C().Action_Note_RestToggle, C().Action_Note_DotToggle, C().Action_Note_TripletToggle,
                              C().Action_Note_Tied, C().Action_Note_MouseAccidentals, C().Menub_PlayToneOnClick,
                              C().Menub_ShowKeySignature, C().Menub_Showkeyname, C().Menub_ShowFirstTone,
                              C().Menu_PlayTonic, C().Action_MetronomeSound, C().Action_MetronomeVisible,
                              C().Menub_PlayRhythmwithmetronome, C().Menub_ClapRhythmWithMetronome,
                              C().Menub_PlayLeadIn, C().Menub_AutoShowRhythm, C().Menub_EvaluateNoteLength,
                              C().Menub_Guitar_Lefthanded, C().Menub_Guitar_ShowDots});
    for (QAction* a : items) {
        ASSERT_NE(a, nullptr);
        SCOPED_TRACE(a->objectName().toStdString());
        const TCommandEntry* row = FindCommand(a->objectName().toStdString());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Hook, TCommandHook::NoteEntry);
        EXPECT_TRUE(CommandConnected(a));
        // Placed in the menu its row names, with the row's Tag and keys.
        EXPECT_TRUE(CommandMenu(*window, row->Parent)->actions().contains(a));
        // Actions without data, or rows with Tag 0, are not compared, so only tagged items are
        // checked against the table.
        if (a->data().isValid() && row->Tag != 0) {
            EXPECT_EQ(a->data().toInt(), row->Tag);
        }
    }
    // The keypad picks the values and accidentals; the digits add intervals above, Shift below.
    EXPECT_EQ(C().NoteValueActions[3]->shortcut(), QKeySequence(int(Qt::KeypadModifier) | Qt::Key_4));
    EXPECT_EQ(C().Action_Note_TripletToggle->shortcut(), QKeySequence(int(Qt::KeypadModifier) | Qt::Key_Asterisk));
    EXPECT_EQ(C().AccidentalActions[3]->shortcut(), QKeySequence(int(Qt::KeypadModifier) | Qt::Key_9));
    // The above-interval items take the digits in falling order, key = 9 - index: item 0 is 9 and
    // item 8 is 1. Item 9, the first below-interval item, is Shift+2.
    EXPECT_EQ(C().AddIntervalItems[0]->shortcut(), QKeySequence(Qt::Key_9));
    EXPECT_EQ(C().AddIntervalItems[8]->shortcut(), QKeySequence(Qt::Key_1));
    EXPECT_EQ(C().AddIntervalItems[9]->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_2));
    // The add-interval menu: nine items, a separator, eight items.
    const QList<QAction*> intervals = C().Menu_AddInterval->actions();
    // The 17 interval items plus one separator make 18 menu entries, so the separator sits at
    // index 9 and item 9 of AddIntervalItems is menu entry 10.
    ASSERT_EQ(intervals.size(), 18);
    EXPECT_TRUE(intervals[9]->isSeparator());
    // The custom tuning has its one item in the tuning menu.
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("Menub_CustomTuning")), nullptr);
    // The digit keys add intervals only where a tone can be added.
    const struct {
        int Exercise;
        bool Intervals;
    } cases[] = {{2, true}, {4, false}, {10, false}, {9, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exercise);
        window->ChangeExercise(c.Exercise);
        for (QAction* a : C().AddIntervalItems)
            EXPECT_EQ(a->isEnabled(), c.Intervals);
    }
}

TEST_F(NoteCommandsWindow, TheCustomTuningItemOpensTheEditorAndRetunesTheFretboard)
{
    UseRealScreens();
    window->ChangeExercise(1);
    // Byte 0 is the string count and bytes 1 to 4 are the open notes. They map straight onto
    // OpenNote[1..4], so OpenNote[1] is 67 and OpenNote[4] is 52; the trailing zeros are unused by
    // a four-string tuning.
    const uint8_t custom[9] = {4, 67, 62, 57, 52, 0, 0, 0, 0};
    std::copy(std::begin(custom), std::end(custom), Settings.CustomTuning);
    Settings.CustomTuningLower = 0;
    const struct {
        int Answer; // 1 OK, 2 Cancel: the stored custom tuning applies either way
    } cases[] = {{1}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // The recorder is cleared on each pass so the count of exactly one dialog applies to this
        // pass alone.
        dialogs.clear();
        dialogs.AnswerModal(c.Answer);
        // Item 12 of the tuning list is the custom tuning. It opens the editor as a modal,
        // answered here by the queued reply, and then applies the stored tuning whatever the
        // answer.
        C().GuitarTuningItems[12]->trigger();
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].text, "TGuitarCustomTuner");
        EXPECT_EQ(Settings.GuitarTuning, 12);
        EXPECT_TRUE(C().GuitarTuningItems[12]->isChecked());
        EXPECT_EQ(GuitarTuning.StringCount, 4);
        EXPECT_EQ(GuitarTuning.OpenNote[1], 67);
        EXPECT_EQ(GuitarTuning.OpenNote[4], 52);
        // Another tuning opens no editor and brings its strings back.
        C().GuitarTuningItems[0]->trigger();
        // The count staying at 1 shows that tuning 0 opened no dialog; it restores six strings
        // with OpenNote[6] at 52.
        EXPECT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(GuitarTuning.StringCount, 6);
        EXPECT_EQ(GuitarTuning.OpenNote[6], 52);
    }
}

TEST_F(NoteCommandsWindow, TheStaffPointerShowsTheChosenTool)
{
    UseRealScreens();
    const struct {
        int Exercise;
        int Value;
        bool Arrow; // the plain pointer (the whole-note value of chord progressions)
    } cases[] = {{1, 3, false}, {2, 0, false}, {10, 1, true}, {10, 2, false}};
    QImage quarter;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Exercise << " " << c.Value);
        window->ChangeExercise(c.Exercise);
        auto* screen = dynamic_cast<TAkkord*>(window->CurrentScreen());
        ASSERT_NE(screen, nullptr);
        // The value is chosen through NoteValueExecute directly rather than an action, so the
        // cursor change is checked apart from the toolbar's enabled state.
        C().NoteValueExecute(c.Value);
        const QCursor pointer = screen->Staff_Paintbox->cursor();
        EXPECT_EQ(pointer.shape() == Qt::ArrowCursor, c.Arrow);
        if (c.Arrow)
            continue;
        ASSERT_EQ(pointer.shape(), Qt::BitmapCursor);
        const QImage image = pointer.pixmap().toImage();
        EXPECT_FALSE(image.isNull());
        // Only the first bitmap case sets quarter; each later bitmap must differ from it, which
        // shows that each tool draws its own pointer.
        if (c.Value == 3)
            quarter = image;
        else
            EXPECT_NE(image, quarter); // the eraser and the half note look like themselves
    }
}

TEST_F(NoteCommandsWindow, TheNotesMenuBelongsToTheNoteScreens)
{
    const struct {
        int Exercise;
        bool Notes;
    } cases[] = {{1, true}, {3, false}, {4, false}, {9, true}, {11, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exercise);
        // The same NotationOptions value is set on every recording screen, so only the exercise
        // decides whether the Notes menu is enabled: it is on for 1, 9 and 11.
        screens[size_t(c.Exercise)]->NotationOptions = 3;
        window->ChangeExercise(c.Exercise);
        EXPECT_EQ(C().Menu_Notation->isEnabled(), c.Notes);
    }
}

TEST_F(NoteCommandsWindow, AClefInARhythmExerciseChangesNothing)
{
    Settings.Clef[1] = 1;
    window->ChangeExercise(4);
    // The whole settings record is copied before the clef action, and only the Clef array is
    // compared afterwards.
    const auto before = Settings;
    C().ClefActions[2]->trigger();
    EXPECT_EQ(std::memcmp(&before.Clef, &Settings.Clef, sizeof Settings.Clef), 0);
}

// The metronome is kept either heard or shown. Turning off the sound while the window is hidden
// shows the window, and hiding the window turns the sound back on.
TEST_F(NoteCommandsWindow, OneOfSeeingAndHearingTheMetronomeStaysOn)
{
    Settings.ShowMetronome = 0;
    Settings.PlayMetronome = 1;
    window->ChangeExercise(4);
    EXPECT_FALSE(C().ToolWin_Metronome->isVisible());
    C().Action_MetronomeSound->trigger(); // sound off while the window is off: the window comes on
    EXPECT_EQ(Settings.PlayMetronome, 0);
    EXPECT_EQ(Settings.ShowMetronome, 1);
    EXPECT_TRUE(C().Action_MetronomeVisible->isChecked());
    C().Action_MetronomeVisible->trigger(); // and the other way round
    EXPECT_EQ(Settings.ShowMetronome, 0);
    EXPECT_EQ(Settings.PlayMetronome, 1);
}

TEST_F(NoteCommandsWindow, TheTempoGoesWhereTheExerciseKeepsIt)
{
    const struct {
        int Exercise;
        bool SettingsTempo;
        bool DictationTempo;
    } cases[] = {{1, true, false}, {3, true, false}, {11, false, true}, {6, false, false}};
    // Each case adds 5, giving 145, 150, 155 and 160, so every setValue is a real change. Both
    // stores are reset to 100 first, so equality can come only from this write.
    int tempo = 140;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exercise);
        window->ChangeExercise(c.Exercise);
        Settings.Tempo = 100;
        ExerciseSetup.RhythmDictation.Tempo = 100;
        tempo += 5;
        C().Toolb_SpinEditSpeed->setValue(tempo);
        // The menu spin follows the toolbar spin in every case. Exercises 1 and 3 keep the tempo
        // in Settings, 11 in the rhythm-dictation setup, and 6 in neither.
        EXPECT_EQ(C().Menub_SpinEditSpeed->value(), tempo);
        EXPECT_EQ(Settings.Tempo == tempo, c.SettingsTempo);
        EXPECT_EQ(ExerciseSetup.RhythmDictation.Tempo == tempo, c.DictationTempo);
    }
}

// A setup that fixes the tempo greys both tempo spins; the next exercise that leaves it free frees them.
TEST_F(NoteCommandsWindow, TheTempoSpinsFollowTheSetupsTempoPermission)
{
    // Clearing only the TempoChange bit of screen 2's user choices greys both spins; exercise 1
    // keeps the bit, so switching to it enables them again.
    screens[2]->Permissions.UserChoice &= ~AnswerOption::TempoChange;
    window->ChangeExercise(2);
    EXPECT_FALSE(C().Toolb_SpinEditSpeed->isEnabled());
    EXPECT_FALSE(C().Menub_SpinEditSpeed->isEnabled());
    window->ChangeExercise(1);
    EXPECT_TRUE(C().Toolb_SpinEditSpeed->isEnabled());
    EXPECT_TRUE(C().Menub_SpinEditSpeed->isEnabled());
}

TEST_F(NoteCommandsWindow, EscInARhythmExerciseGoesBackToTheExerciseMenu)
{
    window->ChangeExercise(6);
    // Exercise 0 is the exercise menu, so CurrentExercise reading 0 shows that Esc left the rhythm
    // exercise.
    window->FormKeyDown(Qt::Key_Escape, 0);
    EXPECT_EQ(window->CurrentExercise(), 0);
}

TEST_F(NoteCommandsWindow, CtrlF5SwitchesTheAutomaticNewQuestion)
{
    window->ChangeExercise(2);
    // The three auto-new items are enabled by hand so the click handler and the Ctrl+F5 switch can
    // check them in this exercise.
    for (const char* name : {"Menub_AutoNew_Disabled", "Menub_AutoNew_IfCorrect", "Menub_AutoNew_Always"})
        CommandAction(*window, name)->setEnabled(true);
    CommandAction(*window, "Menub_AutoNew_IfCorrect")->setChecked(true); // on, only after a correct answer
    // Calling the handler with the if-correct item checked stores mode 1. Ctrl+F5 then turns
    // automatic questions off, and a second press brings back the stored mode rather than Always.
    window->Menub_AutoNew_DisabledClick(CommandAction(*window, "Menub_AutoNew_IfCorrect"));
    ASSERT_EQ(Settings.AutoNewMode, 1);
    window->FormKeyDown(Qt::Key_F5, int(Qt::ControlModifier));
    EXPECT_TRUE(CommandAction(*window, "Menub_AutoNew_Disabled")->isChecked());
    EXPECT_EQ(screens[2]->AutoNewQuestion, 0);
    window->FormKeyDown(Qt::Key_F5, int(Qt::ControlModifier));
    EXPECT_TRUE(
        CommandAction(*window, "Menub_AutoNew_IfCorrect")->isChecked()); // the stored mode: only after a correct answer
    EXPECT_EQ(screens[2]->AutoNewQuestion, 1);
}

TEST_F(NoteCommandsWindow, OptionsReachTheScreenAndSurviveASwitch)
{
    // The setting changes below are checked on the program's own chord screen. Switching to
    // exercise 4 and back must keep both the key-signature choice and auto-answer mode 2.
    UseRealScreens();
    window->ChangeExercise(1);
    auto* chords = dynamic_cast<TAkkord*>(window->CurrentScreen());
    ASSERT_NE(chords, nullptr);
    // The built-in chord setup leaves the key signature to the user.
    ASSERT_TRUE(C().Menub_ShowKeySignature->isEnabled());
    const bool before = chords->Sheet->ShowKey;
    C().Menub_ShowKeySignature->trigger();
    EXPECT_NE(bool(chords->Sheet->ShowKey), before);
    // The key signature is read before the trigger, so the check holds whichever state the setup
    // starts in.
    EXPECT_EQ(Settings.ShowKeySignature != 0, !before) << "the choice is kept in the settings";
    C().AutoanswerItems[2]->trigger();
    EXPECT_EQ(chords->AutoAnswerMode, 2);
    window->ChangeExercise(4);
    window->ChangeExercise(1);
    EXPECT_NE(bool(chords->Sheet->ShowKey), before);
    EXPECT_EQ(chords->AutoAnswerMode, 2);
    EXPECT_TRUE(C().AutoanswerItems[2]->isChecked());
}

TEST_F(NoteCommandsWindow, RemoteInsertToneAndMidiReachThePitchScreen)
{
    UseRealScreens();
    Settings.RemoteControl = 1;
    Settings.MidiOneByOne = 1;
    // Command 6 (Insert tone) on note 36 of any channel.
    uint32_t codes[10];
    std::memcpy(codes, Settings.RemoteCodes, sizeof codes);
    // Every remote code is zeroed, so the only command the remote can fire is the insert-tone code
    // set in slot 6.
    for (uint32_t& c : codes)
        c = 0;
    codes[6] = 16u | 0x20u | (36u << 16);
    std::memcpy(Settings.RemoteCodes, codes, sizeof codes);
    window->ChangeExercise(2);
    InputTarget = 2;
    CommandAction(*window, "Action_AnswerInput_MidiIn")->setEnabled(true);
    CommandAction(*window, "Action_AnswerInput_MidiIn")->setChecked(true);
    auto* screen = dynamic_cast<TAkkord*>(window->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    // A fixed seed makes NewQuestion build the same question on every run, so the starting answer
    // count is repeatable.
    RandomSeed(3);
    screen->NewQuestion();
    screen->HandleCommand(55);
    const int given = screen->Answer.Count; // a first tone shown by the options
    // The MIDI message is packed as status | note << 8 | velocity << 16. 0x90 is a note-on, here
    // note 62 at velocity 100. With one-by-one entry the tone is only held, and the answer count
    // does not change.
    window->MMMimData(0x90u | (62u << 8) | (100u << 16));
    EXPECT_EQ(screen->HeldTone, 62);
    EXPECT_EQ(screen->Answer.Count, given);
    // Note 36 matches the remote code, so instead of being held it inserts the held 62. HeldTone
    // drops to 0 and the answer grows by exactly one 62.
    window->MMMimData(0x90u | (36u << 8) | (100u << 16)); // the remote key
    EXPECT_EQ(screen->HeldTone, 0);
    ASSERT_EQ(screen->Answer.Count, given + 1);
    EXPECT_EQ(screen->Answer.SameNoteCount(62), 1);
    EXPECT_TRUE(C().MidiLampLit);
    // These two settings are set back by hand because the fixture restores only the entry and
    // accidental state.
    Settings.MidiOneByOne = 0;
    InputTarget = 0;
}

TEST_F(NoteCommandsWindow, MicrophoneClapsReachTheClappingScreens)
{
    UseRealScreens();
    for (int exercise : {4, 5}) {
        SCOPED_TRACE(exercise);
        window->ChangeExercise(exercise);
        auto* screen = dynamic_cast<tClapExercise*>(window->CurrentScreen());
        ASSERT_NE(screen, nullptr);
        // The clap hook must be present in the window's call table for exercises 4 and 5, since
        // the test drives the microphone path through it.
        ASSERT_TRUE(window->ScreenCalls()[size_t(exercise)].MicrophoneClap);
        // The window hands each heard clap on; the pad is pressed, then released by the screen's timer.
        window->ScreenCalls()[size_t(exercise)].MicrophoneClap(1000);
        EXPECT_EQ(screen->ClapHeld, 1);
        // Releasing the pad here stands in for the screen's timer, so the Ctrl check below starts
        // with the pad up.
        screen->ClapUp(true, 0);
        // The Ctrl key claps too.
        window->FormKeyDown(Qt::Key_Control, int(Qt::ControlModifier));
        EXPECT_EQ(screen->ClapHeld, 1);
        window->FormKeyUp(Qt::Key_Control, 0);
        EXPECT_EQ(screen->ClapHeld, 0);
    }
}

// A sung interval fed to the analyzer reaches interval singing as a tone and is marked.
TEST_F(NoteCommandsWindow, ASungIntervalFedToTheAnalyzerIsMarked)
{
    UseRealScreens();
    TonescanLibrary library;
    std::string error;
    // The test is skipped rather than failed when the analyzer library cannot be loaded on this
    // machine.
    if (!library.Load(error))
        GTEST_SKIP() << error;
    const tonescan::Api* api = library.Api();
    // The feed source makes the analyzer read the samples pushed by feed below instead of a
    // device. It is set back to the device source before the assertions that follow.
    api->setsource(TONESCAN_SOURCE_FEED);
    Settings.MicPitchSensitivity = 2;
    Settings.PitchTransposition = 0;
    // With both transpositions at zero, the detected note should equal the sung MIDI note exactly.
    Settings.Transposition = 0;
    window->ChangeExercise(12);
    auto* screen = dynamic_cast<TAkkord*>(window->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    screen->NoteIdentification = 0;
    RandomSeed(5);
    screen->NewQuestion();
    screen->HandleCommand(55);
    ASSERT_EQ(screen->Model.ToneCount, 2);
    const int given = screen->Answer.Count; // a first tone shown by the options
    ASSERT_TRUE(MicrophoneInput().StartMicrophoneInput(12));
    // The question has two tones, so 1 - ReferenceTone selects the one that is not the reference;
    // that is the tone to sing.
    const int sung = screen->Model.QuestionTones[size_t(1 - screen->Model.ReferenceTone)].note;
    // The usual MIDI-to-frequency rule applies: note 69 gives 440 Hz, and each semitone multiplies
    // by 2^(1/12).
    const double f = 440.0 * std::pow(2.0, (sung - 69) / 12.0);
    std::vector<int16_t> tone(2049 * 6);
    // At 11025 samples per second, the fundamental plus harmonics 2 to 4 at amplitude 1/k peak
    // below 1 + 1/2 + 1/3 + 1/4 ≈ 2.083. Scaled by 6000 that is about 12500, inside int16_t. Six
    // blocks of 2049 samples make about 1.115 s of tone.
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / 11025.0;
        double x = 0;
        for (int k = 1; k <= 4; ++k)
            x += std::sin(2 * std::numbers::pi * k * f * t) / k;
        tone[i] = int16_t(std::lround(6000 * x));
    }
    for (size_t i = 0; i < tone.size(); i += 2049)
        api->feed(tone.data() + i, 2049, int64_t(i) * 1000000000 / 11025);
    // Posted events are delivered here so the detected pitch reaches the screen and the pitch
    // meter before they are checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(screen->HeldTone, sung);
    EXPECT_EQ(window->NoteCommands()->PitchMeterNote, sung);
    window->FormKeyDown(Qt::Key_Insert, 0);
    // The microphone is stopped, the analyzer closed and the source restored before the count is
    // asserted, so a failed assertion leaves no analyzer running.
    MicrophoneInput().StopMicrophoneInput();
    MicrophoneInput().CloseAnalyzer();
    api->setsource(TONESCAN_SOURCE_DEVICE);
    ASSERT_EQ(screen->Answer.Count, given + 1);
    // Button3Function marks the answer, and the inserted sung tone must make LastMark correct.
    screen->Button3Function();
    EXPECT_TRUE(screen->LastMark.Correct);
}

} // namespace kv::test
