// The exercise setup window, driven from the running program as a user does: F3 opens it on the
// current exercise, the user changes the exercise's options, OK hands them to every screen, Cancel
// drops them; user items made there are saved and come back in the next session.
#include "shell/windows/exercise_setup_window.h"
#include "common/main_window_probe.h"

#include "core/chord_file.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "exercises/melody_options.h"
#include "exercises/rhythm_options.h"
#include "platform/dialogs.h"
#include "common/running_program.h"
#include "platform/midi_devices.h"
#include "platform/registry_store.h"
#include "platform/sequencer.h"
#include "shell/main_window/main_window.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/main_window/startup.h"
#include "shell/main_window/menu_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace kv {
namespace {

// CheckOnlyRow needs a started program, because ExSetupParentForm and ChordOps exist only then. It
// deselects every row through the window's own command before checking the one row, so exactly
// that row is on.
class SetupWindow : public test::RunningProgram {
protected:
    // Checks exactly one row of the chord options' list.
    static void CheckOnlyRow(int row)
    {
        ExSetupParentForm->Action_Chord_DeselectAll->trigger();
        ChordOps->CheckListBox_Items->item(row)->setCheckState(Qt::Checked);
    }
};

// Startup registers each option form under its class name and adds it as a page of
// LMDFormDisplay1. It also puts F3 in the Exercise settings menu and gives the forms their
// language texts.
TEST_F(SetupWindow, StartUpMakesTheOptionFormsAndTheWindowThatHostsThem)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    ASSERT_NE(ExSetupParentForm, nullptr);
    EXPECT_EQ(program.form("TExSetupParentForm"), ExSetupParentForm);
    EXPECT_EQ(program.form("TChordOps"), ChordOps);
    EXPECT_EQ(program.form("TMelodyOps"), MelodyOps);
    EXPECT_EQ(program.form("TRytmeOps"), RytmeOps);
    for (QWidget* form :
         {static_cast<QWidget*>(ChordOps), static_cast<QWidget*>(MelodyOps), static_cast<QWidget*>(RytmeOps)})
        EXPECT_NE(ExSetupParentForm->LMDFormDisplay1->indexOf(form), -1);
    TKvintarisMain* main = program.mainWindow();
    ASSERT_NE(CommandAction(*main, "Action_ExSetup"), nullptr);
    EXPECT_EQ(CommandAction(*main, "Action_ExSetup")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_TRUE(
        CommandMenu(*main, "Menub_ExerciseSettings")->actions().contains(CommandAction(*main, "Action_ExSetup")));
    // remove('&') drops the mnemonic marker, so only the visible caption is compared.
    EXPECT_EQ(CommandAction(*main, "Action_ExSetup")->text().remove('&'), "Exercise setup...");
    // the language file reached the forms
    EXPECT_EQ(ChordOps->ColumnCaptions.Name, "Name");
    EXPECT_EQ(ChordOps->ColumnCaptions.RootInBass, "Root in the bass");
    EXPECT_EQ(MelodyOps->CheckBox_Rhythms->text(), "Use rhythms");
}

// Each case makes its change inside the scripted dialog and returns OK. The check then reads the
// stored setup and, for pitch screens, the item list in use.
TEST_F(SetupWindow, EveryExerciseTakesAChangeMadeInTheWindow)
{
    // For each exercise: what the user changes in its form, and how the program shows it took it.
    struct Case {
        int exercise;
        std::function<void()> change;
        std::function<void(TKvintarisMain&)> check;
    };
    // The row is counted from 0, while items are numbered from 1. For example, itemCase(1, 4)
    // expects Items[4] to be 1 and every other of the 120 to be 0, and expects the screen's
    // ItemList to be just {5}.
    auto itemCase = [](int exercise, int row) {
        return Case{exercise, [row] { CheckOnlyRow(row); },
                    [exercise, row](TKvintarisMain& main) {
                        const TItemExerciseSetup* block = ItemBlockOf(ExerciseSetup, exercise);
                        for (int i = 0; i < 120; ++i)
                            EXPECT_EQ(block->Items[i], i == row ? 1 : 0) << i;
                        // the pitch screens ask only that item now
                        if (auto* screen = qobject_cast<TAkkord*>(main.ExerciseForms()[size_t(exercise)])) {
                            ASSERT_EQ(screen->Model.ItemList.size(), 1u);
                            EXPECT_EQ(screen->Model.ItemList[0], row + 1);
                        }
                    }};
    };
    auto rhythmCase = [](int exercise) {
        return Case{exercise, [] { RytmeOps->Edit_Tempo->setValue(150); },
                    [exercise](TKvintarisMain&) {
                        // The value is copied to an int first because EXPECT_EQ takes its
                        // arguments by reference, and a reference cannot bind to a packed field.
                        const int tempo = RhythmBlockOf(ExerciseSetup, exercise)->Tempo; // packed field
                        EXPECT_EQ(tempo, 150);
                    }};
    };
    const Case cases[] = {
        itemCase(1, 4),
        itemCase(2, 6),
        itemCase(3, 3),
        itemCase(7, 5),
        itemCase(8, 2),
        itemCase(10, 1),
        itemCase(12, 30),
        rhythmCase(4),
        rhythmCase(5),
        rhythmCase(6),
        rhythmCase(11),
        {9, [] { MelodyOps->ComboBox_Scale->setCurrentIndex(MelodyOps->ComboBox_Scale->findData(10)); },
         [](TKvintarisMain&) { EXPECT_EQ(ExerciseSetup.MelodicDictation.Scale, 10); }},
    };
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exercise);
        main->ExerciseActions()[size_t(c.exercise)]->trigger();
        ASSERT_EQ(main->CurrentExercise(), c.exercise);
        // The callback runs in place of the modal loop. The window must already be on the current
        // exercise when it opens.
        dialogs.act = [&](const std::string& name) {
            EXPECT_EQ(name, "ExSetupParentForm");
            EXPECT_EQ(ExSetupParentForm->Exercise, c.exercise) << "the window opens on the current exercise";
            EXPECT_TRUE(ExSetupParentForm->Label1->text().size() > 0);
            c.change();
            return 1; // OK
        };
        CommandAction(*main, "Action_ExSetup")->trigger();
        c.check(*main);
        // After OK, the setup counts as modified and Save is offered.
        EXPECT_TRUE(main->SetupModified());
        EXPECT_TRUE(CommandAction(*main, "Action_SaveExSetup")->isEnabled());
        // the next question is made from the new setup
        if (QuestionActions[0]->isEnabled())
            QuestionActions[0]->trigger();
        // Each question command is triggered only when enabled, because not every screen enables
        // both.
        if (QuestionActions[4]->isEnabled())
            QuestionActions[4]->trigger();
    }
    // A message box that shows up anywhere in the walk fails the test with its text.
    for (const ShownDialog& d : dialogs.shown())
        ADD_FAILURE() << "unexpected box: " << d.text;
}

TEST_F(SetupWindow, CancelDropsTheEditsAndSwitchingExercisesKeepsThem)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    // A copy taken before the window opens, so Cancel can be proven to change nothing.
    const TExerciseSetupRec before = ExerciseSetup;
    dialogs.act = [&](const std::string&) {
        CheckOnlyRow(7);
        return 2; // Cancel
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    EXPECT_FALSE(ExerciseSetupChanged(before, ExerciseSetup));
    EXPECT_FALSE(main->SetupModified());

    dialogs.act = [&](const std::string&) {
        CheckOnlyRow(7);
        // Page switches inside one opening of the window keep the edits. Row 7, checked before
        // going to the rhythm page, is still checked on return, and OK then stores it.
        ExSetupParentForm->ExerciseActions[4]->trigger(); // to rhythm imitation and back
        EXPECT_EQ(ExSetupParentForm->LMDFormDisplay1->currentWidget(), RytmeOps);
        EXPECT_FALSE(ExSetupParentForm->Toolbar_ChordItems->isVisibleTo(ExSetupParentForm));
        EXPECT_EQ(ExSetupParentForm->HelpContext(), SetupHelpRhythmOptions);
        ExSetupParentForm->ExerciseActions[1]->trigger();
        EXPECT_EQ(ExSetupParentForm->LMDFormDisplay1->currentWidget(), ChordOps);
        EXPECT_EQ(ChordOps->CheckListBox_Items->item(7)->checkState(), Qt::Checked);
        EXPECT_EQ(ChordOps->CheckListBox_Items->item(0)->checkState(), Qt::Unchecked);
        return 1;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    // Exercise 1's items live in the ChordIdentification block. Index 7 is the row checked above.
    EXPECT_EQ(ExerciseSetup.ChordIdentification.Items[7], 1);
    EXPECT_EQ(ExerciseSetup.ChordIdentification.Items[0], 0);
}

TEST_F(SetupWindow, ToolbarsAndCommandsFollowTheExercise)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TExSetupParentForm& w = *ExSetupParentForm;
    // Each case gives the expected toolbars, item menu, New command, help context and page for one
    // exercise. The file menu stays hidden throughout.
    struct Case {
        int exercise;
        bool instruments, items, newItem;
        int help;
        QWidget* form;
        const char* itemMenu; // the items menu's title (progressions keep the chords')
    };
    const Case cases[] = {
        {1, true, true, true, SetupHelpItemOptions, ChordOps, "Chords"},
        {2, true, true, false, SetupHelpItemOptions, ChordOps, "Intervals"},
        {3, true, true, false, SetupHelpItemOptions, ChordOps, "Intervals"},
        {5, false, false, false, SetupHelpRhythmOptions, RytmeOps, nullptr},
        {8, true, true, true, SetupHelpItemOptions, ChordOps, "Scales"},
        {9, true, false, false, SetupHelpMelodyOptions, MelodyOps, nullptr},
        {10, false, true, true, SetupHelpItemOptions, ChordOps, "Chords"},
        {12, true, true, false, SetupHelpItemOptions, ChordOps, "Intervals"},
    };
    // All cases run within one opening of the window. Returning 2 cancels, so nothing is stored.
    dialogs.act = [&](const std::string&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.exercise);
            w.ExerciseActions[size_t(c.exercise)]->trigger();
            EXPECT_EQ(w.Toolbar_Instrument->isVisibleTo(&w), c.instruments);
            EXPECT_EQ(w.Toolbar_ChordItems->isVisibleTo(&w), c.items);
            EXPECT_EQ(w.Menu_ChordItems->menuAction()->isVisible(), c.items);
            if (c.items) {
                EXPECT_EQ(ChordOps->Action_Chord_New->isEnabled(), c.newItem);
                EXPECT_EQ(w.Menu_ChordItems->title().remove('&'), QString::fromLatin1(c.itemMenu));
            }
            EXPECT_EQ(w.HelpContext(), c.help);
            EXPECT_EQ(w.LMDFormDisplay1->currentWidget(), c.form);
            EXPECT_FALSE(w.Menub_file->menuAction()->isVisible());
        }
        return 2;
    };
    Settings.ShownTips = 0;
    // From the exercise menu the window opens on exercise 1.
    dialogs.names.clear(); // the configuration wizard of the first start
    // Exercise 0 (the exercise menu) opens the window on exercise 1. A cancelled window makes
    // ExecuteSetup return false, and only the setup window itself is shown.
    EXPECT_FALSE(w.ExecuteSetup(0, Definitions, "Customized", ExerciseSetup));
    EXPECT_EQ(dialogs.names, std::vector<std::string>{"ExSetupParentForm"});
}

TEST_F(SetupWindow, TheInstrumentAndTheCompactListChangeHowTheItemsAreDrawn)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TExSetupParentForm& w = *ExSetupParentForm;
    Settings.WizardInstrument = 1;
    Settings.ShowToneDefinitions = 1;
    dialogs.act = [&](const std::string&) {
        EXPECT_TRUE(w.Action_Answerinput_piano->isChecked());
        // The action's check state means the compact list, the opposite of ShowToneDefinitions: a
        // setting of 1 leaves it unchecked, and a trigger sets the setting to 0.
        EXPECT_FALSE(w.Action_Chord_ShowToneDef->isChecked());
        // The row height follows the instrument and the list style: 26 compact, 42 on the staff,
        // and a small fretboard plus 2 on the guitar.
        EXPECT_EQ(ChordOps->RowHeight(), 26);
        w.Action_Answerinput_staff->trigger();
        EXPECT_EQ(ChordOps->Instrument, 3);
        EXPECT_EQ(ChordOps->RowHeight(), 42);
        w.Action_Answerinput_guitar->trigger();
        EXPECT_EQ(ChordOps->RowHeight(), ChordOps->SmallFretboard().BoardHeight + 2);
        // Grabbing the form paints every row, which draws each row's fretboard.
        ChordOps->grab();                      // every row draws its fretboard
        w.Action_Chord_ShowToneDef->trigger(); // compact list
        EXPECT_EQ(Settings.ShowToneDefinitions, 0);
        EXPECT_FALSE(ChordOps->DefinitionsShown());
        EXPECT_EQ(ChordOps->RowHeight(), 26);
        return 1;
    };
    w.ExecuteSetup(1, Definitions, "Customized", ExerciseSetup);
    // The last instrument chosen, guitar, is what gets stored, as 2.
    EXPECT_EQ(Settings.WizardInstrument, 2) << "the instrument choice is kept";
}

TEST_F(SetupWindow, AUserChordMadeInTheWindowIsAskedAndComesBackAfterARestart)
{
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 1);
        // One callback answers both dialogs. The setup window's New opens ChordEdit nested inside
        // it, where the name and the tones 60, 67 and 72 are entered. Back in the setup window,
        // only the new row is left checked.
        dialogs.act = [&](const std::string& name) {
            if (name == "ChordEdit") {
                ChordEdit->Edit1->setText("Power & fifth");
                ChordEdit->Model().Clear();
                for (int n : {60, 67, 72})
                    ChordEdit->Model().AddTone(n);
                return 1;
            }
            ChordOps->Action_Chord_New->trigger();
            const int row = ChordOps->CheckListBox_Items->currentRow();
            // User chords come after the built-in rows, so the new row is 27 or later. That is
            // item 28 or later when counted from 1, as the search below does.
            EXPECT_GE(row, 27);
            CheckOnlyRow(row);
            return 1;
        };
        dialogs.names.clear(); // the configuration wizard of the first start
        CommandAction(*main, "Action_ExSetup")->trigger();
        ASSERT_EQ(dialogs.names, (std::vector<std::string>{"ExSetupParentForm", "ChordEdit"}));
        EXPECT_TRUE(test::MainWindowProbe::DefinitionsChanged(*main));
        int item = 0;
        // Names are indexed from 0 and items from 1, so item i is read at names[i - 1].
        for (int i = 28; i <= 120 && !item; ++i)
            if (NameText(Definitions.Chords.names[i - 1]) == "Power & fifth")
                item = i;
        ASSERT_NE(item, 0) << "stored as typed, with its \"&\"";
        EXPECT_EQ(Definitions.Chords.counts[item - 1], 3);
        auto* screen = qobject_cast<TAkkord*>(main->ExerciseForms()[1]);
        ASSERT_EQ(screen->Model.ItemList.size(), 1u);
        EXPECT_EQ(screen->Model.ItemList[0], item);
        // Save as names the file in the save dialog.
        dialogs.act = [&](const std::string& name) {
            EXPECT_EQ(name, "TCustomSaveDialog");
            // The scripted save dialog supplies the file name and filter, so Save as writes the
            // setup to the temporary root.
            CustomSaveDialog().ChosenFile = QString::fromStdString(root + "chords.kvr");
            CustomSaveDialog().FilterIndex = 1;
            return 1;
        };
        CommandAction(*main, "Action_SaveAsExSetup")->trigger();
        EXPECT_FALSE(main->SetupModified());
        dialogs.act = nullptr;
        ASSERT_TRUE(main->close());
    }
    // Both globals are reset to their defaults before the second start, so only what the program
    // reads back can restore the user chord.
    Definitions = DefaultDefinitions();
    ExerciseSetup = DefaultExerciseSetup();
    KvintarisProgram again(options);
    ASSERT_TRUE(again.Start());
    int item = 0;
    for (int i = 28; i <= 120 && !item; ++i)
        if (NameText(Definitions.Chords.names[i - 1]) == "Power & fifth")
            item = i;
    ASSERT_NE(item, 0) << "the user's chord was saved and read again";
    // the setup saved at close brings the choice back
    ASSERT_TRUE(FileExists(root + "chords.kvr"));
    // The item selection comes back only by loading the saved setup file. The chord's number must
    // point at the same slot in the reloaded definitions.
    ASSERT_TRUE(again.mainWindow()->LoadExerciseSetup(root + "chords.kvr", true));
    EXPECT_EQ(ExerciseSetup.ChordIdentification.Items[item - 1], 1);
    EXPECT_EQ(ExerciseSetup.ChordIdentification.Items[0], 0);
}

TEST_F(SetupWindow, TheItemListsPopUpSelectsDeselectsAndShowsTheDefinitions)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    Settings.ShowToneDefinitions = 1;
    dialogs.act = [&](const std::string&) {
        // What a right click on the list offers: the item commands, then select all, deselect all
        // and the definitions toggle of the window.
        const QList<QAction*> popup = ChordOps->CheckListBox_Items->actions();
        auto entry = [&](QAction* a) {
            EXPECT_TRUE(popup.contains(a)) << a->objectName().toStdString();
            return a;
        };
        auto checked = [] {
            int n = 0;
            for (int i = 0; i < ChordOps->CheckListBox_Items->count(); ++i)
                n += ChordOps->CheckListBox_Items->item(i)->checkState() == Qt::Checked;
            return n;
        };
        entry(ExSetupParentForm->Action_Chord_DeselectAll)->trigger();
        EXPECT_EQ(checked(), 0);
        entry(ExSetupParentForm->Action_Chord_SelectAll)->trigger();
        int named = 0; // the rows with tones and a name
        // Only rows with tones and a name can be selected. EXPECT_LT proves that some empty user
        // rows exist, so the count above really tests that they stay off.
        for (int i = 0; i < 120; ++i)
            named += Definitions.Chords.counts[i] > 0 && Definitions.Chords.names[i].length > 0;
        EXPECT_EQ(checked(), named) << "the empty user rows stay off";
        EXPECT_LT(named, 120);
        EXPECT_TRUE(ChordOps->DefinitionsShown());
        // Two triggers return to the first state, showing the command toggles both ways.
        entry(ExSetupParentForm->Action_Chord_ShowToneDef)->trigger();
        EXPECT_FALSE(ChordOps->DefinitionsShown());
        entry(ExSetupParentForm->Action_Chord_ShowToneDef)->trigger();
        EXPECT_TRUE(ChordOps->DefinitionsShown());
        return 2;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    EXPECT_EQ(dialogs.names.back(), "ExSetupParentForm");
}

TEST_F(SetupWindow, TheVoicingListsAndTheItemGroupTakeTheLanguageFilesTexts)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    auto items = [] {
        QStringList out;
        for (int i = 0; i < ChordOps->ComboBox_Inversions->count(); ++i)
            out << ChordOps->ComboBox_Inversions->itemText(i);
        return out;
    };
    dialogs.act = [&](const std::string&) {
        EXPECT_EQ(ChordOps->findChild<QGroupBox*>("GroupBox_Items")->title(), "Chords to practice");
        EXPECT_EQ(items(), (QStringList{"Root position", "Close position", "Open position"}));
        // The progression exercise swaps the voicing choices for its own texts.
        ExSetupParentForm->ExerciseActions[10]->trigger();
        EXPECT_EQ(items(),
                  (QStringList{"All chords in root position", "Last chord in root position", "Close position"}));
        return 2;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
}

TEST_F(SetupWindow, ItsToolbarsKeepTheirPlacesFromOneSessionToTheNext)
{
    auto sameRow = [] {
        return ExSetupParentForm->Toolbar_ChordItems->y() == ExSetupParentForm->Toolbar_Exercise->y();
    };
    // Shows the window as the modal window is on the screen, and lets the user act in it.
    auto inWindow = [](const std::function<void()>& act) {
        // The window is shown non-modally and events are processed so the toolbars are laid out
        // before the user acts. Hiding it and returning Cancel leaves the setup unchanged.
        return [act](const std::string&) {
            ExSetupParentForm->show();
            QApplication::processEvents();
            act();
            ExSetupParentForm->hide();
            return 2;
        };
    };
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 1);
        // The setup window's toolbars are held in the main window's tool-window list at slots 9
        // and 13, which is how their places are saved.
        EXPECT_EQ(main->ToolWindows()[9], ExSetupParentForm->Toolbar_Exercise);
        EXPECT_EQ(main->ToolWindows()[13], ExSetupParentForm->Toolbar_ChordItems);
        dialogs.act = inWindow([&] {
            EXPECT_FALSE(sameRow()) << "the built-in places: the item commands in the second row";
            // The user drags the item commands up beside the exercises.
            QMainWindow* dock = ExSetupParentForm->TopDock;
            // The toolbar break is removed and the items toolbar is inserted before the instrument
            // toolbar. This moves it onto the exercise toolbar's row.
            dock->removeToolBarBreak(ExSetupParentForm->Toolbar_ChordItems);
            dock->insertToolBar(ExSetupParentForm->Toolbar_Instrument, ExSetupParentForm->Toolbar_ChordItems);
            QApplication::processEvents();
            EXPECT_TRUE(sameRow());
        });
        CommandAction(*main, "Action_ExSetup")->trigger();
        dialogs.act = nullptr;
        ASSERT_TRUE(main->close());
        // Copied to locals because the fields are packed. Closing the main window is what wrote
        // them.
        const int side = Settings.Toolbars[13].DockSide, row = Settings.Toolbars[13].DockRow; // packed
        EXPECT_EQ(side, 5) << "the setup window's dock";
        EXPECT_EQ(row, 0);
    }
    KvintarisProgram again(options);
    TKvintarisMain* main = StartOn(again, 1);
    // A new session must restore the dragged place, with both toolbars on one row.
    dialogs.act = inWindow([&] { EXPECT_TRUE(sameRow()) << "the place of the last session"; });
    CommandAction(*main, "Action_ExSetup")->trigger();
}

} // namespace
} // namespace kv
