#pragma once
// The pitch screens in the running program, entered as a student enters them: the fixture of the
// walks through the pitch screens, and the setups and clicks they share.
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/tutor.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "exercises/akkord.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/windows/exercise_menu.h"
#include "shell/widgets/owner_drawn_controls.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kv {

// The standard course compiled into the program folder, so that its course can be chosen.
inline void InstallStandardCourse(const std::string& programFolder)
{
    ASSERT_TRUE(test::WriteCourse("standard_course.txt", programFolder + "/Language/Stdtut_English.tut"));
}

class PitchScreenWalk : public test::RunningProgram {
protected:
    // The answer-button pool belongs to the program that made it: each test starts without one.
    void SetUp() override
    {
        ClearNavigationTables();
        test::RunningProgram::SetUp();
    }
    void TearDown() override
    {
        ClearNavigationTables();
        ResetTutor(); // no lesson of this program stays loaded for the next test
        test::RunningProgram::TearDown();
    }
    // The program started (no tips), its window shown and active.
    void StartShown(KvintarisProgram& program)
    {
        EXPECT_TRUE(program.Start());
        w = program.mainWindow();
        Settings.ShownTips = 0;
        w->show();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 2000));
    }
    // Exercise n of the user's own exercises, through the Exercises menu.
    void EnterCustomized(int n)
    {
        if (w->TutorRunning() && w->MenuDialog())
            w->MenuDialog()->RadioButton_CustomExSetup->Click();
        w->ExerciseActions()[size_t(n)]->trigger();
        EXPECT_EQ(w->CurrentExercise(), n);
    }
    // The program on exercise n, its window shown and active: in the customised mode through the
    // Exercises menu, or from the start page in the standard course's lesson.
    TAkkord& Enter(KvintarisProgram& program, int n, bool tutor = false)
    {
        if (tutor)
            InstallStandardCourse(root + "prog");
        StartShown(program);
        if (tutor) {
            TMenuDialog* menu = w->MenuDialog();
            menu->RadioButton_StandardTutor->Click();
            menu->ExerciseButtons[size_t(n)]->click();
            menu->Button_Begin->click();
        } else {
            EnterCustomized(n);
        }
        EXPECT_EQ(w->CurrentExercise(), n);
        EXPECT_EQ(w->TutorRunning(), tutor);
        auto* screen = dynamic_cast<TAkkord*>(w->CurrentScreen());
        EXPECT_TRUE(screen);
        return *screen;
    }
    // Chord identification with the note identification mode (0 absolute, 1 any octave, 2 relative)
    // and the first note given, answered on the piano and the staff.
    TAkkord& EnterChordsWithGivenNote(KvintarisProgram& program, int mode)
    {
        TAkkord& s = Enter(program, 1);
        Inputs(false, true);
        SetCheck(w->NoteCommands()->NoteIdentificationItems[size_t(mode)], true);
        SetCheck(w->NoteCommands()->Menub_ShowFirstTone, true);
        return s;
    }
    // Answer inputs as the toolbar sets them.
    void Inputs(bool buttons, bool piano, bool staff = true)
    {
        CommandAction(*w, "Action_AnswerInput_Buttons")->setChecked(buttons);
        CommandAction(*w, "Action_AnswerInput_Piano")->setChecked(piano);
        CommandAction(*w, "Action_AnswerInput_Guitar")->setChecked(false);
        CommandAction(*w, "Action_AnswerInput_Staff")->setChecked(staff);
        w->Action_AnswerInput_StaffExecute();
    }
    // A check action of the menus set to on or off as a click sets it.
    static void SetCheck(QAction* a, bool on)
    {
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        if (a->isChecked() != on)
            a->trigger();
        ASSERT_EQ(a->isChecked(), on);
    }
    static void ClickPianoKey(TAkkord& s, int note)
    {
        const QRect key = s.Piano->KeyRect(note);
        ASSERT_FALSE(key.isEmpty()) << note;
        QTest::mouseClick(s.Piano_PaintBox, Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 8));
    }
    // The answer button of the current item.
    static int RightButton(const TAkkord& s)
    {
        const auto& items = s.Model.ItemList;
        return int(std::find(items.begin(), items.end(), s.Model.CurrentItem) - items.begin()) + 1;
    }
    // The setup was changed (as the setup window leaves it): the screens take it over afresh.
    void SetupChanged()
    {
        for (int n = 1; n <= 12; ++n)
            if (TExerciseBaseClass* screen = w->ExerciseForms()[size_t(n)])
                screen->ResetExercise(false);
        w->SetTutorQuestionCount(0xFFFF, 0);
        w->UpdateExerciseMenus();
    }

    TKvintarisMain* w = nullptr;
};

// An item block asking in one key (flag 0 six flats .. 6 C major .. 11 five sharps) on the key's
// root, chosen from roots between lower and upper.
inline void OneKeyOnItsRoot(TItemExerciseSetup& b, int keyFlag, int lower = 55, int upper = 72)
{
    b.RangeChoice = 16; // the key block
    std::fill(std::begin(b.Keys.KeyFlags), std::end(b.Keys.KeyFlags), uint8_t(0));
    b.Keys.KeyFlags[keyFlag] = 1;
    b.Keys.KeyOrder = 0;
    b.Keys.RootToneMode = 0;
    b.Keys.Position = 4; // the root of the key
    b.Keys.UpperLimit = uint8_t(upper);
    b.Keys.LowerLimit = uint8_t(lower);
}

// The melody block: rhythm of one bar of eighths and halves, or plain tones.
inline void MelodySetup(TMelodyExerciseSetup& m, bool rhythm, int tones)
{
    m.Rhythm = rhythm ? 1 : 0;
    m.Bars = 1;
    m.ToneCount = uint8_t(tones);
    std::fill(std::begin(m.NoteValues), std::end(m.NoteValues), uint8_t(0));
    m.NoteValues[1] = 1; // half
    m.NoteValues[3] = 1; // eighth
    std::fill(std::begin(m.RhythmPatterns), std::end(m.RhythmPatterns), uint8_t(0));
}

} // namespace kv
