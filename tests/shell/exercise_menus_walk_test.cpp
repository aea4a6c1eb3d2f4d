// What the running program shows around the exercise in front, walked as a user walks it: the
// Exercise settings menu of each exercise, the note-identification and note-name choices a setup
// leaves, the note names of the user's settings from the start, the setup window opened first on a
// melody or rhythm exercise, a wrong progression answered with a button, and a tip beside the
// exercise that stays above its window.
#include "pitch_screen_walk.h"

#include "common/running_program.h"

#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/exercise_base.h"
#include "engine/navigation.h"
#include "engine/staff.h"
#include "exercises/akkord.h"
#include "exercises/chord_options.h"
#include "exercises/melody_options.h"
#include "exercises/rhythm_options.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kv {
namespace {

struct ItemState {
    bool Visible = false;
    bool Enabled = false;
};

// The items of a menu as the user finds it on opening it: shown or not, greyed out or not (a
// submenu by its own name).
std::map<std::string, ItemState> OpenMenu(QMenu* menu)
{
    std::map<std::string, ItemState> items;
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        items[name.toStdString()] = {a->isVisible(), a->isEnabled()};
    }
    emit menu->aboutToHide();
    return items;
}

class ExerciseMenusWalk : public PitchScreenWalk {
protected:
    // The program started, its window shown and active, on the exercise menu.
    TKvintarisMain* Start(KvintarisProgram& program, QSize size = QSize(1000, 700))
    {
        EXPECT_TRUE(program.Start());
        w = program.mainWindow();
        Settings.ShownTips = 0;
        w->resize(size);
        w->show();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 2000));
        return w;
    }
    // An exercise chosen in the Exercises menu.
    void Choose(int exercise)
    {
        w->ExerciseActions()[size_t(exercise)]->trigger();
        ASSERT_EQ(w->CurrentExercise(), exercise);
    }
    std::map<std::string, ItemState> ExerciseSettings() const
    {
        return OpenMenu(CommandMenu(*w, "Menub_ExerciseSettings"));
    }
};

// ---------------------------------------------------------------- the Exercise settings menu

TEST_F(ExerciseMenusWalk, EachExerciseShowsItsOwnSettings)
{
    KvintarisProgram program(options);
    Start(program);
    // enabled: 1 or 0; -1 where the setup's permissions or the question decide it.
    struct Expect {
        const char* item;
        bool visible;
        int enabled;
    };
    struct Case {
        int exercise;
        std::vector<Expect> items;
    };
    const Case cases[] = {
        // The exercise menu: the rhythm choices a user may set before a rhythm exercise, greyed.
        {0,
         {{"Menub_AutoShowRhythm", true, false},
          {"Menub_ClapRhythmWithMetronome", true, false},
          {"Menub_PlayLeadIn", false, false},
          {"Menub_NoteIdentification", false, false},
          {"Action_MetronomeVisible", false, false}}},
        // Interval singing: no rhythm, no metronome, no harmonic play.
        {12,
         {{"Menub_AutoShowRhythm", false, false},
          {"Menub_PlayLeadIn", false, false},
          {"Menub_PlayRhythmwithmetronome", false, false},
          {"Menub_ClapRhythmWithMetronome", false, false},
          {"Menub_EvaluateNoteLength", false, false},
          {"Action_MetronomeVisible", false, false},
          {"Action_MetronomeSound", false, false},
          {"Action_Playstyle_Harm", false, false},
          {"Action_Playstyle_Up", true, -1},
          {"Menub_NoteIdentification", true, -1},
          {"Menub_Tonenaming", true, -1},
          {"Menub_ShowFirstTone", true, -1},
          {"Menu_Clef", true, true}}},
        // Rhythm reading: nothing of notes, names or clefs; no replay limit (the rhythm is read).
        {5,
         {{"Menub_NoteIdentification", false, false},
          {"Menub_Tonenaming", false, false},
          {"Menub_PlayToneOnClick", false, false},
          {"Menub_ShowKeySignature", false, false},
          {"Menub_Showkeyname", false, false},
          {"Menub_ShowFirstTone", false, false},
          {"Menub_Autoanswer", false, false},
          {"Menu_Clef", true, false},
          {"Menub_AutoShowRhythm", false, false},
          {"Menub_ClapRhythmWithMetronome", true, true},
          {"Menub_PlayLeadIn", true, true},
          {"Menub_ReplayQuestionLimit", true, false},
          {"Action_MetronomeVisible", true, true},
          {"Action_Playstyle_Harm", false, false},
          {"Action_Playstyle_Up", false, false}}},
        // Rhythm imitation: the rhythm is shown after the answer if the user likes.
        {4, {{"Menub_AutoShowRhythm", true, true}, {"Menub_ClapRhythmWithMetronome", true, true}}},
        // Rhythm dictation and error detection: the rhythm is on the page anyway.
        {11,
         {{"Menub_AutoShowRhythm", false, false},
          {"Menub_ClapRhythmWithMetronome", false, false},
          {"Menub_EvaluateNoteLength", true, -1},
          {"Menub_PlayLeadIn", true, true},
          {"Menu_Clef", true, false}}},
        {6, {{"Menub_AutoShowRhythm", false, false}, {"Menub_EvaluateNoteLength", false, false}}},
        // Scales are played up or down, never as one chord.
        {8, {{"Action_Playstyle_Harm", false, false}, {"Action_Playstyle_Down", true, -1}}},
        // Interval comparison: names and the key, but nothing entered.
        {3,
         {{"Menub_Tonenaming", true, -1},
          {"Menub_ShowKeySignature", true, -1},
          {"Menub_NoteIdentification", false, false},
          {"Menub_PlayToneOnClick", false, false},
          {"Menu_Clef", true, true}}},
        // Melodic dictation: the metronome and the count-in of its rhythm.
        {9, {{"Action_MetronomeVisible", true, -1}, {"Menub_PlayLeadIn", true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exercise);
        if (c.exercise == 0)
            CommandAction(*w, "Action_Overview")->trigger();
        else
            Choose(c.exercise);
        ASSERT_EQ(w->CurrentExercise(), c.exercise);
        const auto menu = ExerciseSettings();
        for (const Expect& e : c.items) {
            SCOPED_TRACE(e.item);
            ASSERT_TRUE(menu.count(e.item)) << "not in the Exercise settings menu";
            EXPECT_EQ(menu.at(e.item).Visible, e.visible);
            if (e.visible && e.enabled >= 0) {
                EXPECT_EQ(menu.at(e.item).Enabled, e.enabled == 1);
            }
        }
    }
    // The clefs: text only for progressions, the others on every staff.
    Choose(10);
    EXPECT_TRUE(CommandAction(*w, "Action_Clef_Text")->isEnabled());
    Choose(1);
    EXPECT_FALSE(CommandAction(*w, "Action_Clef_Text")->isEnabled());
    EXPECT_TRUE(CommandAction(*w, "Action_Clef_G")->isEnabled());
    Choose(5);
    EXPECT_FALSE(CommandAction(*w, "Action_Clef_G")->isEnabled());
    // Play tonic (Ctrl+F7) belongs to the pitch screens.
    EXPECT_FALSE(OpenMenu(CommandMenu(*w, "Menu_Control")).at("Menu_PlayTonic").Visible);
    Choose(2);
    EXPECT_TRUE(OpenMenu(CommandMenu(*w, "Menu_Control")).at("Menu_PlayTonic").Visible);
}

TEST_F(ExerciseMenusWalk, IntervalSingingNeverPlaysHarmonically)
{
    KvintarisProgram program(options);
    Start(program);
    Choose(12);
    auto* screen = dynamic_cast<TAkkord*>(w->CurrentScreen());
    ASSERT_TRUE(screen);
    QuestionActions[0]->trigger();
    QuestionActions[4]->trigger();
    const uint8_t style = screen->Model.PlayStyle;
    QAction* harmonic = CommandAction(*w, "Action_Playstyle_Harm");
    EXPECT_FALSE(harmonic->isVisible());
    EXPECT_FALSE(harmonic->isEnabled());
    harmonic->trigger();
    EXPECT_EQ(screen->Model.PlayStyle, style);
}

TEST_F(ExerciseMenusWalk, IntervalSingingOffersNoRelativeNoteIdentification)
{
    KvintarisProgram program(options);
    Start(program);
    Settings.NoteIdentification[11] = 0;
    Choose(12);
    const auto ids = OpenMenu(CommandMenu(*w, "Menub_NoteIdentification"));
    EXPECT_TRUE(ids.at("Menub_NoteIDAbsolute").Enabled);
    EXPECT_TRUE(ids.at("Menub_NoteIDAnyoctave").Enabled);
    EXPECT_FALSE(ids.at("Menub_NoteIDRelative").Enabled);
    // A click on it changes nothing: neither the mode nor the user's settings.
    CommandAction(*w, "Menub_NoteIDRelative")->trigger();
    EXPECT_EQ(w->AnswerMode(), 0);
    EXPECT_EQ(Settings.NoteIdentification[11], 0);
    EXPECT_TRUE(CommandAction(*w, "Menub_NoteIDAbsolute")->isChecked());
    // Interval identification offers it.
    Choose(2);
    EXPECT_TRUE(OpenMenu(CommandMenu(*w, "Menub_NoteIdentification")).at("Menub_NoteIDRelative").Enabled);
    CommandAction(*w, "Menub_NoteIDRelative")->trigger();
    EXPECT_EQ(w->AnswerMode(), 2);
    EXPECT_EQ(Settings.NoteIdentification[1], 2);
}

// ---------------------------------------------------------------- the note names of the settings

TEST_F(ExerciseMenusWalk, TheUsersNoteNamesNameTheNotesFromTheStart)
{
    {
        KvintarisProgram program(options);
        Start(program);
        Choose(2);
        CommandAction(*w, "Menub_Tonenaming_FixedDo")->trigger();
        ASSERT_EQ(Settings.ToneNaming, 1);
        CommandAction(*w, "Action_Overview")->trigger();
        ASSERT_TRUE(w->close());
    }
    // The next start, as a new run of the program: the names are the letters until the settings
    // are read.
    ToneNaming = 0;
    KvintarisProgram program(options);
    Start(program);
    EXPECT_EQ(ToneNaming, 1) << "the exercise menu names the notes as the user chose";
    // A rhythm exercise, where the choice is not offered, keeps it.
    Choose(5);
    EXPECT_EQ(ToneNaming, 1);
    Choose(2);
    OpenMenu(CommandMenu(*w, "Menub_Tonenaming"));
    EXPECT_TRUE(CommandAction(*w, "Menub_Tonenaming_FixedDo")->isChecked());
}

// ---------------------------------------------------------------- the setup window opened first

TEST_F(ExerciseMenusWalk, TheSetupWindowOpenedFirstShowsOnlyTheOptionsOfItsExercise)
{
    for (int exercise : {9, 4}) {
        SCOPED_TRACE(exercise);
        ClearNavigationTables();
        KvintarisProgram program(options);
        Start(program);
        TExSetupParentForm* setup = ExSetupParentForm;
        ASSERT_TRUE(setup);
        QWidget* expected = exercise == 9 ? static_cast<QWidget*>(MelodyOps) : static_cast<QWidget*>(RytmeOps);
        bool looked = false;
        dialogs.act = [&](const std::string& name) {
            if (name != "ExSetupParentForm")
                return 2;
            looked = true;
            EXPECT_EQ(setup->Exercise, exercise);
            EXPECT_EQ(setup->LMDFormDisplay1->currentWidget(), expected);
            EXPECT_TRUE(expected->isVisibleTo(setup));
            // The chord options ("Chords to practice") are not shown above or behind them.
            EXPECT_FALSE(ChordOps->isVisibleTo(setup));
            for (QWidget* other : {static_cast<QWidget*>(MelodyOps), static_cast<QWidget*>(RytmeOps)})
                if (other != expected) {
                    EXPECT_FALSE(other->isVisibleTo(setup));
                }
            return 2;
        };
        // Customised exercise, the exercise, Begin: the setup window opens at once.
        TMenuDialog* menu = w->MenuDialog();
        ASSERT_TRUE(menu);
        menu->RadioButton_CustomExSetup->Click();
        menu->ExerciseButtons[size_t(exercise)]->click();
        menu->Button_Begin->click();
        EXPECT_EQ(w->CurrentExercise(), exercise);
        EXPECT_TRUE(looked);
        dialogs.act = nullptr;
        ASSERT_TRUE(w->close());
    }
}

// The setup window's place, stored on a larger screen, is fitted into this one: its OK and Cancel
// stay in reach.
TEST_F(ExerciseMenusWalk, TheSetupWindowStoredOnALargerScreenFitsThisOne)
{
    KvintarisProgram program(options);
    Start(program);
    Choose(2);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    Settings.FormRects[1].Left = int32_t(avail.right() - 300);
    Settings.FormRects[1].Top = int32_t(avail.bottom() - 200);
    Settings.FormRects[1].Width = int32_t(avail.width() + 256);
    Settings.FormRects[1].Height = int32_t(avail.height() + 256);
    QRect shown;
    dialogs.act = [&](const std::string& name) {
        if (name == "ExSetupParentForm")
            shown = ExSetupParentForm->frameGeometry();
        return 2;
    };
    CommandAction(*w, "Action_ExSetup")->trigger();
    dialogs.act = nullptr;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(avail.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                       << shown.height();
}

// ---------------------------------------------------------------- a wrong progression by button

TEST_F(ExerciseMenusWalk, AWrongProgressionButtonShowsBothProgressionsLabelled)
{
    for (QSize size : {QSize(1000, 700), QSize(1280, 1024)}) {
        SCOPED_TRACE(size.height());
        ClearNavigationTables();
        KvintarisProgram program(options);
        Start(program, size);
        Choose(10);
        auto* screen = dynamic_cast<TAkkord*>(w->CurrentScreen());
        ASSERT_TRUE(screen);
        CommandAction(*w, "Action_AnswerInput_Buttons")->setChecked(true);
        w->Action_AnswerInput_StaffExecute();
        // A question, and an answer button of another progression of its length.
        tMyButton* wrong = nullptr;
        int wrongItem = 0;
        for (int attempt = 0; attempt < 10 && !wrong; ++attempt) {
            QuestionActions[0]->trigger();
            QuestionActions[4]->trigger();
            ASSERT_GT(screen->Model.ToneCount, 0);
            for (size_t k = 0; k < screen->Model.ItemList.size() && !wrong; ++k) {
                tMyButton* b = AnswerButtons[k + 1];
                if (b && b->isEnabled() && b->isVisible() && screen->Model.ItemList[k] != screen->Model.CurrentItem) {
                    wrong = b;
                    wrongItem = screen->Model.ItemList[k];
                }
            }
        }
        ASSERT_TRUE(wrong) << "no other progression to answer with";
        QTest::mouseClick(wrong, Qt::LeftButton);
        ASSERT_TRUE(screen->QuestionAnswered);
        ASSERT_FALSE(screen->AnswerCorrect);
        // The student's progression stands in the answer: the chords of the button's progression.
        const int n = screen->Model.ToneCount;
        ASSERT_EQ(screen->Answer.Count, n);
        const TChordRecord& chords = screen->Model.Items[size_t(wrongItem)].Voicings[0];
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(screen->Answer.Tones[size_t(i)].note, screen->Model.Root + chords.tones[i].pitch) << i;
            EXPECT_EQ(screen->Answer.Tones[size_t(i)].chordIndex, chords.tones[i].chord) << i;
        }
        // Drawn: a box for each of its chords and each of the right ones, none over a note head.
        for (bool cells : {false, true}) {
            SCOPED_TRACE(cells ? "cells" : "staff");
            const uint8_t clef = Settings.Clef[size_t(ExerciseKinds[10] - 1)];
            if (cells)
                Settings.Clef[size_t(ExerciseKinds[10] - 1)] = 6;
            const QImage picture = screen->Staff_Paintbox->grab().toImage();
            Settings.Clef[size_t(ExerciseKinds[10] - 1)] = clef;
            ASSERT_FALSE(picture.isNull());
            ASSERT_EQ(int(screen->PaintedLabels.size()), 2 * n);
            // The student's boxes come first, left of the right ones.
            EXPECT_LT(screen->PaintedLabels[size_t(n - 1)].center().x(), screen->PaintedLabels[size_t(n)].center().x());
            for (const QRect& box : screen->PaintedLabels) {
                EXPECT_GE(box.top(), 0);
                EXPECT_LE(box.bottom(), screen->Staff_Paintbox->height());
                if (cells)
                    continue;
                for (const QPoint& head : screen->PaintedHeads) {
                    EXPECT_FALSE(box.adjusted(0, -4, 0, 4).contains(head))
                        << "a box at " << box.x() << "," << box.y() << " covers the note at " << head.x() << ","
                        << head.y();
                }
            }
        }
        ASSERT_TRUE(w->close());
    }
}

// ---------------------------------------------------------------- a tip beside the exercise

TEST_F(ExerciseMenusWalk, ATipBesideTheExerciseStaysAboveItsWindowUntilClosed)
{
    KvintarisProgram program(options);
    Start(program);
    Settings.ShownTips = 1u << 8; // the tip about the answer inputs of the pitch screens
    ASSERT_FALSE(TipTexts[8].empty());
    Choose(1);
    // Another answer input: the tip about them comes beside the exercise.
    CommandAction(*w, "Action_AnswerInput_Piano")->trigger();
    QTest::qWait(20);
    ASSERT_EQ(TipShownAside(), 8);
    TTipform* tip = TipformInstance();
    ASSERT_TRUE(tip && tip->isVisible());
    // The tip is the main window's: the window system keeps it above that window.
    EXPECT_EQ(tip->parentWidget(), w);
    ASSERT_TRUE(tip->windowHandle());
    EXPECT_EQ(tip->windowHandle()->transientParent(), w->windowHandle());
    EXPECT_TRUE(tip->isWindow());
    // A click on the staff leaves it where it is.
    auto* screen = dynamic_cast<TAkkord*>(w->CurrentScreen());
    ASSERT_TRUE(screen);
    QTest::mouseClick(screen->Staff_Paintbox, Qt::LeftButton, {}, screen->Staff_Paintbox->rect().center());
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->windowHandle()->transientParent(), w->windowHandle());
    tip->Button_Cancel->click();
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(TipShownAside(), -1);
}

} // namespace
} // namespace kv
