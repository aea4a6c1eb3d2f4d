// Answer inputs switched on in the middle of a question, as a student does it: through the main
// window's Answer input menu, then the question's notes entered on the instrument with the mouse.
// And the fretboard marks an answer's chord as it marks the question's.
#include "pitch_screen_walk.h"

#include "engine/guitar.h"
#include "engine/staff.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kv {
namespace {

// Opens a menu of the menu bar with a click on its title and clicks one of its items.
void ClickMenuItem(TKvintarisMain& w, const char* menuName, const char* actionName)
{
    QMenuBar* bar = w.menuBar();
    QMenu* menu = CommandMenu(w, menuName);
    ASSERT_TRUE(menu) << menuName;
    QAction* title = menu->menuAction();
    ASSERT_TRUE(bar->actions().contains(title)) << menuName;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    ASSERT_TRUE(menu->isVisible()) << "the click on '" << title->text().toStdString() << "' opens its menu";
    QAction* item = CommandAction(w, actionName);
    ASSERT_TRUE(item && item->isEnabled()) << actionName;
    const QRect at = menu->actionGeometry(item);
    ASSERT_FALSE(at.isEmpty()) << actionName;
    QTest::mouseMove(menu, at.center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, at.center());
    EXPECT_FALSE(menu->isVisible());
}

// Chord identification on C major alone, root position, the root C in the middle of the range: the
// notes C E G need no accidental on the staff.
void MajorOnC(TItemExerciseSetup& b)
{
    std::fill(std::begin(b.Items), std::end(b.Items), uint8_t(0));
    b.Items[0] = 1; // major
    b.PlayTogether = 1;
    b.PlayUp = b.PlayDown = 0;
    OneKeyOnItsRoot(b, 6); // C major
    b.Inversions = 0;
}

std::vector<int> QuestionNotes(const TAkkord& s)
{
    std::vector<int> notes;
    for (int i = 0; i < s.Model.ToneCount; ++i)
        notes.push_back(s.Model.QuestionTones[size_t(i)].note);
    return notes;
}

// Fresh program, chord identification on buttons and staff (the piano never shown in this run),
// F5, then Answer input > Piano, Guitar or Staff: the question stands on the new instrument and its
// notes clicked there are the question's notes: F8 marks the answer right.
TEST_F(PitchScreenWalk, AnInputSwitchedOnDuringAQuestionWorksAsIfOnFromTheStart)
{
    const char* inputs[] = {"Action_AnswerInput_Piano", "Action_AnswerInput_Guitar", "Action_AnswerInput_Staff"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, 1);
        MajorOnC(ExerciseSetup.ChordIdentification);
        SetupChanged();
        const bool staff = std::string(input) != "Action_AnswerInput_Staff";
        CommandAction(*w, "Action_AnswerInput_Buttons")->setChecked(true);
        CommandAction(*w, "Action_AnswerInput_Piano")->setChecked(false);
        CommandAction(*w, "Action_AnswerInput_Guitar")->setChecked(false);
        CommandAction(*w, "Action_AnswerInput_Staff")->setChecked(staff);
        w->Action_AnswerInput_StaffExecute();
        SetCheck(w->NoteCommands()->NoteIdentificationItems[0], true); // absolute: the very notes count
        SetCheck(w->NoteCommands()->Menub_ShowFirstTone, false);
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9); // heard
        ASSERT_FALSE(s.QuestionAnswered);
        const std::vector<int> notes = QuestionNotes(s);
        ASSERT_EQ(notes.size(), 3u);

        ASSERT_NO_FATAL_FAILURE(ClickMenuItem(*w, "Menu_AnswerInput", input));
        ASSERT_TRUE(CommandAction(*w, input)->isChecked());
        QApplication::processEvents();
        ASSERT_FALSE(s.QuestionAnswered);
        for (size_t i = 0; i < notes.size(); ++i) {
            SCOPED_TRACE(notes[i]);
            const TQuestionTone& q = s.Model.QuestionTones[i];
            if (std::string(input) == "Action_AnswerInput_Piano") {
                ASSERT_TRUE(s.Piano_PaintBox->isVisible());
                ASSERT_FALSE(s.Piano->KeyRect(q.note).isEmpty()) << "the question's note is on the keyboard";
                ClickPianoKey(s, q.note);
            } else if (std::string(input) == "Action_AnswerInput_Guitar") {
                ASSERT_TRUE(s.Guitar_PaintBox->isVisible());
                const int fret = s.Guitar->FretOf(q.note, q.guitarString);
                ASSERT_GE(fret, 0) << "the question's note is on the fretboard, string " << int(q.guitarString);
                QTest::mouseClick(s.Guitar_PaintBox, Qt::LeftButton, {},
                                  s.Guitar->PositionCentre(q.guitarString, fret));
            } else {
                ASSERT_TRUE(s.Staff_Paintbox->isVisible());
                ASSERT_TRUE(q.note >= StaffLowNote && q.note <= StaffHighNote);
                const int y = s.Sheet->NoteY(q.note + q.accidental, 0, s.Sheet->OnBassStaff(q));
                const int x = s.Sheet->FirstNoteX + s.Sheet->NoteSpacing;
                QTest::mouseClick(s.Staff_Paintbox, Qt::LeftButton, {}, QPoint(x, y));
            }
            ASSERT_EQ(s.Answer.Count, int(i) + 1) << "each click enters one note";
        }
        std::vector<int> entered;
        for (int i = 0; i < s.Answer.Count; ++i)
            entered.push_back(s.Answer.Tones[size_t(i)].note);
        EXPECT_EQ(entered, notes);
        QTest::keyClick(w, Qt::Key_F8);
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_TRUE(s.AnswerCorrect) << s.InfoLabel->text().toStdString();
    }
}

// A chord that the fretboard would mark on one string without spreading, and that the question's
// notes were spread over its strings for (a chord low on the lowest string has no string below).
bool NeedsSpreading(const TAkkord& s)
{
    std::set<int> unspread, spread;
    for (int i = 0; i < s.Model.ToneCount; ++i) {
        TQuestionTone t = s.Model.QuestionTones[size_t(i)];
        spread.insert(t.guitarString);
        FindGuitarString(t, s.Guitar->OctaveShift);
        unspread.insert(t.guitarString);
    }
    return int(unspread.size()) < s.Model.ToneCount && int(spread.size()) == s.Model.ToneCount;
}

// Piano and fretboard on, chord identification: a right answer, with the answer button or with the
// chord's notes on the piano, stands on the fretboard on the question's strings, one note a string.
TEST_F(PitchScreenWalk, TheFretboardMarksARightAnswerOnTheQuestionsStrings)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 1);
    CommandAction(*w, "Action_AnswerInput_Buttons")->setChecked(true);
    CommandAction(*w, "Action_AnswerInput_Piano")->setChecked(true);
    CommandAction(*w, "Action_AnswerInput_Guitar")->setChecked(true);
    CommandAction(*w, "Action_AnswerInput_Staff")->setChecked(false);
    w->Action_AnswerInput_StaffExecute();
    SetCheck(w->NoteCommands()->NoteIdentificationItems[0], true);
    SetCheck(w->NoteCommands()->Menub_ShowFirstTone, false);
    for (bool withButton : {true, false}) {
        SCOPED_TRACE(withButton ? "answer button" : "piano");
        // A question whose notes would share a string unspread.
        int tries = 0;
        do {
            QTest::keyClick(w, Qt::Key_F5);
            ASSERT_FALSE(s.QuestionAnswered);
        } while (!NeedsSpreading(s) && ++tries < 200);
        ASSERT_TRUE(NeedsSpreading(s)) << "no such chord in " << tries << " questions";
        if (withButton) {
            QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
        } else {
            for (int i = 0; i < s.Model.ToneCount; ++i)
                ClickPianoKey(s, s.Model.QuestionTones[size_t(i)].note);
            QTest::keyClick(w, Qt::Key_F8);
        }
        ASSERT_TRUE(s.QuestionAnswered);
        ASSERT_TRUE(s.AnswerCorrect);
        ASSERT_EQ(s.DisplayCount(), s.Model.ToneCount) << "a right answer shows the answer alone";
        std::set<int> strings;
        for (int i = 0; i < s.Answer.Count; ++i) {
            const TQuestionTone& a = s.Answer.Tones[size_t(i)];
            const TQuestionTone& q = s.Model.QuestionTones[size_t(i)];
            ASSERT_EQ(a.note, q.note);
            EXPECT_EQ(int(a.guitarString), int(q.guitarString)) << "note " << int(a.note);
            EXPECT_GE(s.Guitar->FretOf(a.note, a.guitarString), 0) << "note " << int(a.note);
            strings.insert(a.guitarString);
        }
        EXPECT_EQ(int(strings.size()), s.Answer.Count) << "one note a string";
    }
}

} // namespace
} // namespace kv
