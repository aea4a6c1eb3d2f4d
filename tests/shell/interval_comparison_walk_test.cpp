// Interval comparison worked as a student works it in the running program: a question, an answer by
// the A or B button, a tip and the automatic repeat while a question plays, and Ctrl+T, which
// switches the course on or off and starts the exercise afresh.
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
#include "shell/windows/tips_window.h"
#include "platform/midi_devices.h"
#include "platform/runtime.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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
    // A question low in the range, answered: the staff takes the bass clef for it (a new start has
    // the treble clef), so what a new start leaves of the staff can be told from what it left.
    void AskAndAnswerLow(TIntervalSam& s)
    {
        const int fresh = s.Sheet->ClefKind;
        // The lowest roots, then the choices in turn.
        int draws = 0;
        const RandomSource builtIn = SetRandomSource([&draws](int n) {
            ++draws;
            return draws <= 2 || n <= 0 ? 0 : draws % n;
        });
        AskAndAnswer(s);
        SetRandomSource(builtIn);
        ASSERT_NE(+s.Sheet->ClefKind, fresh) << "the question took the clef of a new start";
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

// The messages the program sends to its MIDI output, written down.
class RecordedOutput : public IMidiOutDevices {
public:
    std::vector<uint32_t> Sent;
    std::vector<TMidiDeviceInfo> List() override { return {{BuiltInSynthId, BuiltInSynthName}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override
    {
        struct Output : IMidiOutput {
            std::vector<uint32_t>& sent;
            explicit Output(std::vector<uint32_t>& to)
                : sent(to)
            { }
            void ShortMsg(uint32_t message) override { sent.push_back(message); }
        };
        return std::make_unique<Output>(Sent);
    }
    // The notes struck, in order (note-ons above velocity 0).
    std::vector<int> NotesStruck() const
    {
        std::vector<int> notes;
        for (uint32_t m : Sent)
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) > 0)
                notes.push_back(int((m >> 8) & 0x7F));
        return notes;
    }
    // "All notes off" (controller 123) sent after the first note struck and before the last one ended.
    int CutsWhilePlaying() const
    {
        const auto first = std::find_if(Sent.begin(), Sent.end(),
                                        [](uint32_t m) { return (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) > 0; });
        auto last = Sent.end();
        for (auto it = Sent.begin(); it != Sent.end(); ++it)
            if ((*it & 0xF0) == 0x80 || ((*it & 0xF0) == 0x90 && ((*it >> 16) & 0x7F) == 0))
                last = it;
        if (first == Sent.end() || last == Sent.end())
            return 0;
        return int(
            std::count_if(first, last, [](uint32_t m) { return (m & 0xF0) == 0xB0 && ((m >> 8) & 0x7F) == 123; }));
    }
};

// Standard course, interval comparison lesson 1: two minutes in, the tip on the Exercise settings
// menu is offered, and it comes beside the exercise with the next question (F5). While interval B
// plays, the automatic repeat's timer ticks (it runs from the start of the lesson, so a tick may come
// at any moment of a question) and the student closes the tip. The question plays on to its end as
// it began, interval A and then interval B, nothing cut and nothing played again; once it has been
// heard, the automatic repeat plays it again.
TEST_F(IntervalComparisonWalk, ATipAndTheAutomaticRepeatLeaveAPlayingQuestionAlone)
{
    RecordedOutput output;
    options.midiOutDevices = &output;
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    w = program.mainWindow();
    w->resize(1024, 768);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 2000));
    Settings.ShownTips = 0x00FFFFFF; // a new student: every tip is still to come
    TMenuDialog* menu = w->MenuDialog();
    menu->RadioButton_StandardTutor->Click();
    menu->ExerciseButtons[size_t(ExIntervalComparison)]->click();
    menu->Button_Begin->click();
    ASSERT_TRUE(w->TutorRunning());
    auto& s = dynamic_cast<TIntervalSam&>(*w->CurrentScreen());
    QTimer* repeat = w->Timer(ShellTimer::AutoRepeatQuestion);
    ASSERT_TRUE(repeat->isActive()) << "the automatic repeat runs from the start of the lesson";
    auto playOn = [&](int ms) {
        for (int t = 0; t < ms; t += 5) {
            sequencer.AdvanceTo(sequencer.NowNs() + 5'000'000);
            QCoreApplication::sendPostedEvents();
        }
    };
    w->Timer_FirstRunOnComputerTimer(); // two minutes have passed

    output.Sent.clear();
    Key(Qt::Key_F5);
    ASSERT_EQ(TipShownAside(), 10) << "the tip comes with the question";
    std::vector<int> question;
    for (int i = 0; i < s.Model.CountA; ++i)
        question.push_back(s.Model.TonesA[size_t(i)].note);
    for (int i = 0; i < s.Model.CountB; ++i)
        question.push_back(s.Model.TonesB[size_t(i)].note);
    playOn(2000); // interval B plays
    ASSERT_TRUE(QuestionActions[4]->isEnabled());
    w->AutoRepeatQuestionTimerTimer();
    QTest::mouseClick(TipformInstance()->Button_Cancel, Qt::LeftButton);
    EXPECT_EQ(TipShownAside(), -1);
    playOn(3000);
    EXPECT_EQ(output.NotesStruck(), question) << "interval A, then interval B, once";
    EXPECT_EQ(output.CutsWhilePlaying(), 0) << "the question was cut";
    EXPECT_FALSE(QuestionActions[4]->isEnabled()) << "played to its end";
    EXPECT_FALSE(s.QuestionAnswered);
    EXPECT_EQ(s.PlayCount, 1);

    // Heard, it is played again by the next tick.
    output.Sent.clear();
    w->AutoRepeatQuestionTimerTimer();
    playOn(4000);
    EXPECT_EQ(output.NotesStruck(), question);
    EXPECT_EQ(s.PlayCount, 2);
}

TEST_F(IntervalComparisonWalk, CtrlTStartsTheExerciseAfreshInAndOutOfTheCourse)
{
    KvintarisProgram program(options);
    TIntervalSam& s = Enter(program);
    ASSERT_FALSE(w->TutorRunning());
    QApplication::processEvents();
    const std::vector<QImage> fresh = Instruments(s);

    ASSERT_NO_FATAL_FAILURE(AskAndAnswerLow(s));
    EXPECT_FALSE(Instruments(s)[0] == fresh[0]) << "the answer shows on the staff";
    Key(Qt::Key_T, Qt::ControlModifier); // the course on
    ASSERT_TRUE(w->TutorRunning());
    ASSERT_EQ(w->CurrentScreen(), &s);
    ExpectFresh(s, fresh, "course on");

    ASSERT_NO_FATAL_FAILURE(AskAndAnswerLow(s));
    Key(Qt::Key_T, Qt::ControlModifier); // the course off
    ASSERT_FALSE(w->TutorRunning());
    ASSERT_EQ(w->CurrentScreen(), &s);
    ExpectFresh(s, fresh, "course off");
}

} // namespace
} // namespace kv
