// Interval comparison worked as a student works it in the running program: a question, an answer by
// the A or B button, and Ctrl+T, which switches the course on or off and starts the exercise afresh.
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/code_page.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "engine/navigation.h"
#include "exercises/interval_comparison.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/exercise_menu.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kv {
namespace {

class IntervalComparisonWalk : public test::RunningProgram {
protected:
    void SetUp() override
    {
        ClearNavigationTables();
        test::RunningProgram::SetUp();
        ASSERT_TRUE(test::WriteCourse("standard_course.txt", root + "prog/Language/Stdtut_English.tut"));
        // Every modal window a course opens (the lesson's introduction) is closed with OK.
        dialogs.act = [](const std::string&) { return 1; };
    }
    void TearDown() override
    {
        ClearNavigationTables();
        ResetTutor();
        test::RunningProgram::TearDown();
    }
    TIntervalSam& Enter(KvintarisProgram& program)
    {
        EXPECT_TRUE(program.Start());
        w = program.mainWindow();
        Settings.ShownTips = 0;
        w->resize(1024, 768);
        w->show();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 2000));
        // From the start page: the customised exercise, interval comparison, Begin.
        TMenuDialog* menu = w->MenuDialog();
        EXPECT_NE(menu, nullptr);
        menu->RadioButton_CustomExSetup->Click();
        menu->ExerciseButtons[size_t(ExIntervalComparison)]->click();
        menu->Button_Begin->click();
        EXPECT_EQ(w->CurrentExercise(), ExIntervalComparison);
        auto* screen = dynamic_cast<TIntervalSam*>(w->CurrentScreen());
        EXPECT_NE(screen, nullptr);
        // Answers on the buttons, with staff, piano and fretboard in sight.
        for (const char* input : {"Action_AnswerInput_Piano", "Action_AnswerInput_Guitar", "Action_AnswerInput_Staff"})
            CommandAction(*w, input)->setChecked(true);
        w->Action_AnswerInput_StaffExecute();
        return *screen;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(w), Qt::Key(key), modifiers);
        QApplication::processEvents();
    }
    // What the student sees of the question: staff, piano and fretboard as drawn.
    static std::vector<QImage> Instruments(TIntervalSam& s)
    {
        std::vector<QImage> out;
        for (QWidget* box : {s.PaintBox_Staff, s.PaintBox_Piano, s.PaintBox_Guitar})
            out.push_back(box->grab().toImage());
        return out;
    }
    // A question (F5) answered with the A button.
    void AskAndAnswer(TIntervalSam& s)
    {
        Key(Qt::Key_F5);
        ASSERT_FALSE(s.QuestionAnswered);
        QTest::mouseClick(s.Button1, Qt::LeftButton);
        ASSERT_TRUE(s.QuestionAnswered);
        ASSERT_NE(s.Button1->text(), QStringLiteral("&A")) << "the answer names the intervals";
        ASSERT_FALSE(s.Shape1->isHidden() && s.Shape2->isHidden()) << "the answer is framed";
    }
    // The screen as a new start leaves it: "Press New question to begin", the plain A and B buttons
    // without frames, and nothing on staff, piano and fretboard.
    void ExpectFresh(TIntervalSam& s, const std::vector<QImage>& fresh, const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(s.InfoLabel->text().toStdString(), LanguageToDisplay(LangText406).toStdString());
        EXPECT_EQ(s.Button1->text().toStdString(), "&A");
        EXPECT_EQ(s.Button2->text().toStdString(), "&B");
        EXPECT_EQ(s.Button1->font().pointSize(), 36);
        EXPECT_TRUE(s.Shape1->isHidden());
        EXPECT_TRUE(s.Shape2->isHidden());
        const std::vector<QImage> now = Instruments(s);
        const char* names[] = {"staff", "piano", "fretboard"};
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE(now[i] == fresh[i]) << names[i] << " still shows the last answer";
        // A click on A is an answer again once there is a question, and plays nothing before one.
        QTest::mouseClick(s.Button1, Qt::LeftButton);
        EXPECT_FALSE(QuestionActions[4]->isEnabled()) << "nothing is played";
        EXPECT_EQ(s.InfoLabel->text().toStdString(), LanguageToDisplay(LangText406).toStdString());
    }

    TKvintarisMain* w = nullptr;
};

TEST_F(IntervalComparisonWalk, CtrlTStartsTheExerciseAfreshInAndOutOfTheCourse)
{
    KvintarisProgram program(options);
    TIntervalSam& s = Enter(program);
    ASSERT_FALSE(w->TutorRunning());
    QApplication::processEvents();
    const std::vector<QImage> fresh = Instruments(s);

    AskAndAnswer(s);
    EXPECT_FALSE(Instruments(s)[0] == fresh[0]) << "the answer shows on the staff";
    Key(Qt::Key_T, Qt::ControlModifier); // the course on
    ASSERT_TRUE(w->TutorRunning());
    ASSERT_EQ(w->CurrentScreen(), &s);
    ExpectFresh(s, fresh, "course on");

    AskAndAnswer(s);
    Key(Qt::Key_T, Qt::ControlModifier); // the course off
    ASSERT_FALSE(w->TutorRunning());
    ASSERT_EQ(w->CurrentScreen(), &s);
    ExpectFresh(s, fresh, "course off");
}

} // namespace
} // namespace kv
