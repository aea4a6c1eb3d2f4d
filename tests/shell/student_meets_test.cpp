// What a student meets in the running program from a fresh home: leaving lessons half-way, the
// window's title on the start page, the lesson in the results bar, the answer buttons after a
// cancelled wizard, the questions of the lessons and their marking, and the small things around.
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/code_page.h"
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/users.h"
#include "engine/clap_pad.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "engine/rhythm.h"
#include "exercises/akkord.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_reading.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/splash_window.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kv {
namespace {

void InstallCourse(const char* source, const std::string& target)
{
    std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + source, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    CompiledCourse course;
    std::string error;
    const TDefinitionsTable& table = DefaultDefinitions();
    ASSERT_TRUE(CompileCourseSource(text.str(), table, course, error, test::EnglishButtonNames())) << error;
    const auto image = BuildTutorImage(course.Title, course.Description, course.Author,
                                       reinterpret_cast<const uint8_t*>(&table), course.Lessons);
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    ASSERT_TRUE(out.good());
}

class StudentMeets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearNavigationTables();
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_NO_FATAL_FAILURE(test::SetUpPrivateProgram(root, options));
        ASSERT_NO_FATAL_FAILURE(InstallCourse("standard_course.txt", root + "prog/Language/Stdtut_English.tut"));
        ASSERT_NO_FATAL_FAILURE(InstallCourse("jazz_course.txt", root + "prog/Language/Jzztut_English.tut"));
        options.sequencer = &sequencer;
        options.midiOutDevices = &outDevices;
        options.midiInDevices = &inDevices;
        program = std::make_unique<KvintarisProgram>(options);
        ASSERT_TRUE(program->Start()); // a first start: the wizard is cancelled (no answer given)
        Settings.ShownTips = 0;
        main = program->mainWindow();
        menu = main->MenuDialog();
        ASSERT_NE(menu, nullptr);
        main->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        program.reset();
        ClearNavigationTables();
        ResetTutor();
        test::TearDownPrivateProgram();
    }
    // Begins exercise n of a course from the start page; its lesson introduction is closed.
    void Begin(TQBRadioButton* mode, int n)
    {
        mode->Click();
        menu->ExerciseButtons[size_t(n)]->click();
        ASSERT_TRUE(menu->Button_Begin->isEnabled());
        dialogs.AnswerModal(1); // the lesson introduction
        menu->Button_Begin->click();
        ASSERT_EQ(main->CurrentExercise(), n);
        ASSERT_TRUE(main->TutorRunning());
    }
    // Goes to exercise n of the course in tutor mode; its introduction is closed.
    void GoTo(int n)
    {
        dialogs.AnswerModal(1);
        main->ExerciseActions()[size_t(n)]->trigger();
        ASSERT_EQ(main->CurrentExercise(), n);
    }
    void AnswerByTheFirstButton()
    {
        QuestionActions[0]->trigger();
        ASSERT_GE(AnswerButtonCount, 1);
        ASSERT_NE(AnswerButtons[1], nullptr);
        QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
    }
    std::vector<ShownDialog> Messages() const
    {
        std::vector<ShownDialog> boxes;
        for (const ShownDialog& d : dialogs.shown())
            if (d.kind == ShownDialog::Message)
                boxes.push_back(d);
        return boxes;
    }
    QLabel* Label(const char* name) const { return main->findChild<QLabel*>(QString::fromLatin1(name)); }
    bool ShownInResults(const char* name) const
    {
        QApplication::processEvents();
        return Label(name)->isVisibleTo(main->ToolWindows()[4]) && !Label(name)->text().isEmpty();
    }

    QTemporaryDir dir;
    std::string root;
    TSequencer sequencer{TSequencer::Virtual};
    test::SilentOutDevices outDevices;
    test::NoMidiInDevices inDevices;
    StartupOptions options;
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<KvintarisProgram> program;
    TKvintarisMain* main = nullptr;
    TMenuDialog* menu = nullptr;
};

// ---------------------------------------------------------------- leaving lessons

TEST_F(StudentMeets, LeavingSeveralLessonsHalfWaySaysItOnceNamingEachLessonAndItsExercise)
{
    Begin(menu->RadioButton_StandardTutor, 2);
    AnswerByTheFirstButton();
    AnswerByTheFirstButton();
    GoTo(1);
    AnswerByTheFirstButton();
    dialogs.clear();
    main->ExerciseActions()[0]->trigger(); // the Exercise overview button
    ASSERT_EQ(main->CurrentExercise(), 0);
    const std::vector<ShownDialog> boxes = Messages();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    const size_t chords = text.find("(Chord identification): 1 answer\n");
    const size_t intervals = text.find("(Interval identification): 2 answers");
    EXPECT_NE(chords, std::string::npos) << text;
    EXPECT_NE(intervals, std::string::npos) << text;
    EXPECT_LT(chords, intervals) << "the exercise just left comes first: " << text;
    EXPECT_NE(text.find("\"Octave and fifth\""), std::string::npos) << text;
}

TEST_F(StudentMeets, OneLessonLeftWithOneAnswerIsSaidInTheSingular)
{
    Begin(menu->RadioButton_StandardTutor, 2);
    AnswerByTheFirstButton();
    dialogs.clear();
    main->ExerciseActions()[0]->trigger();
    const std::vector<ShownDialog> boxes = Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"Octave and fifth\" (Interval identification)"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("The answer you gave is kept"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("1 answer"), std::string::npos) << "one answer is not counted: " << boxes[0].text;
}

TEST_F(StudentMeets, EscInALessonHalfWayAsksBeforeLeavingAndTheAnswerIsTheOnlyBox)
{
    Begin(menu->RadioButton_StandardTutor, 2);
    AnswerByTheFirstButton();
    dialogs.clear();
    dialogs.AnswerWith(MsgResult::No);
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_EQ(main->CurrentExercise(), 2) << "No keeps the lesson";
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].buttons, MsgButtons::YesNo);
    // Asked before anything is left, in the words of a question.
    const std::string asked = Messages()[0].text;
    EXPECT_EQ(asked.find("You left"), std::string::npos) << asked;
    EXPECT_NE(asked.find("\"Octave and fifth\" (Interval identification) is not finished"), std::string::npos) << asked;
    EXPECT_EQ(asked.back(), '?') << asked;
    EXPECT_EQ(main->ExerciseForms()[2]->AnsweredCount, 1);
    dialogs.clear();
    dialogs.AnswerWith(MsgResult::Yes);
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_EQ(main->CurrentExercise(), 0);
    EXPECT_EQ(Messages().size(), 1u) << "asked once, not told again";
    // Without answers Esc goes back at once.
    GoTo(2);
    menu->Button_Begin->click();
    dialogs.clear();
    if (main->CurrentExercise() != 0) {
        QTest::keyClick(main, Qt::Key_Escape);
        EXPECT_EQ(main->CurrentExercise(), 0);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(StudentMeets, EscClosesAnOpenChevronOfTheToolbarsAndLeavesTheLessonAlone)
{
    Begin(menu->RadioButton_StandardTutor, 2);
    AnswerByTheFirstButton();
    main->resize(420, 600); // the toolbars overflow into their chevrons
    QApplication::processEvents();
    // A tool window's chevron opens over the window; that of the commands beside the exercise's name
    // opens as a menu.
    QToolButton* chevron = nullptr;
    QToolButton* menuChevron = nullptr;
    for (QToolBar* bar : main->findChildren<QToolBar*>())
        for (auto* b :
             bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly))
            if (b->isVisible())
                (qobject_cast<QMainWindow*>(bar->parentWidget()) ? chevron : menuChevron) = b;
    ASSERT_NE(chevron, nullptr);
    chevron->click();
    ASSERT_TRUE(chevron->isChecked());
    dialogs.clear();
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_FALSE(chevron->isChecked());
    EXPECT_EQ(main->CurrentExercise(), 2);
    EXPECT_TRUE(Messages().empty());
    ASSERT_NE(menuChevron, nullptr);
    bool opened = false, closed = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = true;
            QTest::keyClick(popup, Qt::Key_Escape);
            closed = !popup->isVisible();
        }
    });
    menuChevron->click(); // the menu is open until Esc closes it
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
    EXPECT_EQ(main->CurrentExercise(), 2);
    EXPECT_TRUE(Messages().empty());
}

// ---------------------------------------------------------------- the title

TEST_F(StudentMeets, TheStartPageTitleNamesTheChosenTrainingMode)
{
    Begin(menu->RadioButton_StandardTutor, 2);
    AnswerByTheFirstButton();
    main->ExerciseActions()[0]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 0);
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Standard course");
    menu->RadioButton_JazzTutor->Click();
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Jazz course");
    menu->RadioButton_CustomExSetup->Click();
    EXPECT_FALSE(main->windowTitle().contains("course")) << main->windowTitle().toStdString();
}

// A course of a long name: its button on the start page shortens it, the window's title names it
// whole, when the course is opened and when it is chosen again, and in its lesson.
TEST_F(StudentMeets, TheTitleNamesAnotherCourseWhole)
{
    const std::string title = "Gehörbildung für die Mittelstufe, Klasse 7B";
    CompiledCourse course;
    std::string error;
    ASSERT_TRUE(CompileCourseSource("title: " + title
                                        + "\n[lesson]\nexercise: interval identification\nname: Quinten\n"
                                          "questions: 5\nitems: 7; 12\n",
                                    DefaultDefinitions(), course, error))
        << error;
    const std::string file = root + "gehoer.tut";
    ASSERT_TRUE(WriteCourseFile(file, course, DefaultDefinitions(), error)) << error;
    const QString whole = QString::fromStdString("Kvintaris - Other course \"" + title + "\"");

    // Opened on the start page (Ctrl+Alt+O).
    TutorFileChooser = [&](std::string& chosen) {
        chosen = file;
        return true;
    };
    CommandAction(*main, "Action_Tutor_Open")->trigger();
    TutorFileChooser = nullptr;
    ASSERT_TRUE(menu->RadioButton_OtherTutor->Checked());
    EXPECT_TRUE(menu->RadioButton_OtherTutor->Caption().endsWith("...\"")) << "the button has to shorten it";
    EXPECT_EQ(main->windowTitle(), whole);
    // Chosen again after another mode.
    menu->RadioButton_StandardTutor->Click();
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Standard course");
    menu->RadioButton_OtherTutor->Click();
    EXPECT_EQ(main->windowTitle(), whole);
    // In its lesson, and back on the start page.
    Begin(menu->RadioButton_OtherTutor, 2);
    EXPECT_EQ(main->windowTitle(), QString::fromStdString("Kvintaris - " + title + " - Lesson 1 of 1"));
    main->ExerciseActions()[0]->trigger();
    EXPECT_EQ(main->windowTitle(), whole);
}

// The training modes are chosen with the arrow keys as in any dialog: each key moves the choice and
// the mode with it.
TEST_F(StudentMeets, TheArrowKeysChooseTheTrainingMode)
{
    menu->RadioButton_StandardTutor->Click();
    QTest::keyClick(menu->RadioButton_StandardTutor, Qt::Key_Down);
    EXPECT_TRUE(menu->RadioButton_JazzTutor->Checked());
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Jazz course");
    QTest::keyClick(menu->RadioButton_JazzTutor, Qt::Key_Right); // past the hidden and disabled ones
    EXPECT_TRUE(menu->RadioButton_CustomExSetup->Checked());
    EXPECT_EQ(Settings.TutorMode, 0);
    QTest::keyClick(menu->RadioButton_CustomExSetup, Qt::Key_Up);
    QTest::keyClick(menu->RadioButton_JazzTutor, Qt::Key_Left);
    EXPECT_TRUE(menu->RadioButton_StandardTutor->Checked());
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Standard course");
    EXPECT_FALSE(menu->RadioButton_JazzTutor->Checked());
}

// ---------------------------------------------------------------- the results bar

TEST_F(StudentMeets, TheLessonAndAnActiveLimitStayInSightAtTheUsualSizes)
{
    // The window's size on a 1280 x 1024 screen, and a 1024 x 768 screen.
    for (QSize size : {QSize(1050, 850), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        main->resize(size);
        QApplication::processEvents();
        if (main->CurrentExercise() == 0)
            Begin(menu->RadioButton_StandardTutor, 2);
        QApplication::processEvents();
        EXPECT_TRUE(ShownInResults("Label_LessonInfo1"));
        EXPECT_TRUE(ShownInResults("Label_LessonInfo2"));
        EXPECT_EQ(Label("Label_LessonInfo2")->text(), "Question 1 of 15") << "before the first question";
        EXPECT_EQ(Label("Label_LessonInfo1")->text(), "\"Octave and fifth\"") << "the name whole where it fits";
        // An answer-time limit comes into sight beside the lesson.
        CommandMenu(*main, "Menub_AnswerTimeLimit")->actions()[3]->trigger(); // 6 seconds
        QApplication::processEvents();
        EXPECT_TRUE(ShownInResults("Label_TimeInfo1"));
        EXPECT_TRUE(ShownInResults("Label_LessonInfo2"));
        AnswerByTheFirstButton();
        QApplication::processEvents();
        EXPECT_TRUE(ShownInResults("Label_LessonInfo2"));
        CommandMenu(*main, "Menub_AnswerTimeLimit")->actions()[0]->trigger();
    }
}

// A replay limit and an answer time limit stand side by side: with both shown, the lesson and the
// question count are shown whole (the lesson's name shortened with "..." at most) where they fit
// beside them, and left out where they do not; no text of the bar is cut.
TEST_F(StudentMeets, WithBothLimitsShownNoTextOfTheResultsBarIsCut)
{
    Begin(menu->RadioButton_StandardTutor, 3);
    CommandMenu(*main, "Menub_ReplayQuestionLimit")->actions()[1]->trigger(); // play once
    CommandMenu(*main, "Menub_AnswerTimeLimit")->actions()[3]->trigger();     // 6 seconds
    for (QSize size : {QSize(1050, 850), QSize(1024, 768), QSize(1270, 850)}) {
        SCOPED_TRACE(size.width());
        main->resize(size);
        QApplication::processEvents();
        EXPECT_TRUE(ShownInResults("Label_TimeInfo1"));
        EXPECT_TRUE(ShownInResults("Label_TimeInfo2"));
        EXPECT_EQ(ShownInResults("Label_LessonInfo1"), ShownInResults("Label_LessonInfo2"));
        for (const char* name : {"Label_TimeInfo1", "Label_TimeInfo2", "Label_LessonInfo1", "Label_LessonInfo2"}) {
            QLabel* l = Label(name);
            if (l->isVisibleTo(main->ToolWindows()[4])) {
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()))
                    << name << " \"" << l->text().toStdString() << "\"";
            }
        }
    }
    // Where there is room, the lesson stands beside the limits.
    EXPECT_TRUE(ShownInResults("Label_LessonInfo1"));
    EXPECT_EQ(Label("Label_LessonInfo2")->text(), "Question 1 of 15");
    CommandMenu(*main, "Menub_ReplayQuestionLimit")->actions()[0]->trigger();
    CommandMenu(*main, "Menub_AnswerTimeLimit")->actions()[0]->trigger();
}

// ---------------------------------------------------------------- closing

// While the close, or Results > Reset (Ctrl+Del), asks whether to save the results, the exercise
// stands still: the answer time limit of the open question does not run out behind the question and
// mark a wrong answer.
TEST_F(StudentMeets, TheAnswerTimeLimitStandsStillBehindTheSaveQuestion)
{
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "Ctrl+Del");
        menu->RadioButton_CustomExSetup->Click();
        main->ExerciseActions()[2]->trigger(); // the setup window it opens is closed
        ASSERT_EQ(main->CurrentExercise(), 2);
        ASSERT_FALSE(main->TutorRunning());
        CommandMenu(*main, "Menub_AnswerTimeLimit")->actions()[1]->trigger(); // 2 seconds
        TExerciseBaseClass* screen = main->ExerciseForms()[2];
        screen->FirstStart = NowDateTime() - 1.0 / 24;
        screen->AnsweredCount = 6;
        screen->ScoreSum = 3;
        QuestionActions[0]->trigger();
        QTimer* limit = main->Timer(ShellTimer::QuestionTimeLimit);
        for (int ms = 0; ms < 20000 && !limit->isActive(); ms += 10) {
            sequencer.AdvanceTo(sequencer.NowNs() + 10'000'000);
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_TRUE(limit->isActive()) << "the question has been played and its time runs";

        // The student reads the question for longer than the time limit, then says Yes.
        struct ReadingSlowly : ScriptedDialogs {
            std::function<void()> reading;
            MsgResult Message(const MessageRequest& request) override
            {
                if (reading)
                    reading();
                return ScriptedDialogs::Message(request);
            }
        } boxes;
        DialogsImpl* before = InstallDialogs(&boxes);
        bool limitRanBehind = true, newQuestionDue = true;
        boxes.reading = [&] {
            limitRanBehind = limit->isActive();
            newQuestionDue = main->Timer(ShellTimer::AutoNewQuestion)->isActive();
            QTest::qWait(2500);
        };
        boxes.AnswerWith(MsgResult::Yes);
        if (closing) {
            EXPECT_TRUE(main->close());
        } else {
            QTest::keyClick(main, Qt::Key_Delete, Qt::ControlModifier);
            EXPECT_EQ(screen->AnsweredCount, 0) << "the exercise starts over";
        }
        InstallDialogs(before);
        ASSERT_FALSE(boxes.shown().empty()) << "the question was asked";
        EXPECT_FALSE(limitRanBehind);
        EXPECT_FALSE(newQuestionDue);
        LoadUserResults(main->CurrentUserId());
        ASSERT_TRUE(UserResults && !UserResults->empty());
        EXPECT_EQ(UserResults->back().Info->Rec.Exercise, 2);
        EXPECT_EQ(UserResults->back().Info->Rec.Answered, 6);
        EXPECT_EQ(UserResults->back().Info->Rec.Score, 3);
    }
}

// ---------------------------------------------------------------- the cancelled wizard

TEST_F(StudentMeets, AStudentWhoCancelledTheWizardAnswersChordsByTheButtons)
{
    Begin(menu->RadioButton_StandardTutor, 1);
    EXPECT_TRUE(CommandAction(*main, "Action_AnswerInput_Buttons")->isChecked());
    QuestionActions[0]->trigger();
    ASSERT_GE(AnswerButtonCount, 1);
    QApplication::processEvents();
    EXPECT_TRUE(AnswerButtons[1]->isVisibleTo(main->CurrentScreen()));
}

// ---------------------------------------------------------------- questions and marking

TEST_F(StudentMeets, WhenTheQuestionHasPlayedTheFocusGoesStraightFromStopToAnswer)
{
    Begin(menu->RadioButton_StandardTutor, 1);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 2000));
    QuestionActions[0]->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(QuestionActions[4]->isEnabled());
    ASSERT_TRUE(NavigationButtons[4]->hasFocus()); // Stop, while the question plays

    // Which widgets take the focus until the playback is over.
    struct FocusWatch : QObject {
        std::vector<QObject*> taken;
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::FocusIn && watched->isWidgetType())
                taken.push_back(watched);
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    for (int ms = 0; ms < 20000 && QuestionActions[4]->isEnabled(); ms += 5) {
        sequencer.AdvanceTo(sequencer.NowNs() + 5'000'000);
        QCoreApplication::sendPostedEvents();
    }
    qApp->removeEventFilter(&watch);
    ASSERT_FALSE(QuestionActions[4]->isEnabled());
    // Answer; no widget between Stop and Answer in the tab order takes it (and is drawn) on the way.
    EXPECT_TRUE(NavigationButtons[3]->hasFocus());
    EXPECT_EQ(watch.taken, std::vector<QObject*>{NavigationButtons[3]});
}

TEST_F(StudentMeets, AScaleAskedAgainComesOnAnotherRootWhereItHasOne)
{
    // The first scale lesson: two scales, each on the tonic of the lesson's keys. A scale asked twice
    // in a row takes another of the roots its key allows in the range, the same root only when the
    // key drawn allows no other.
    Begin(menu->RadioButton_StandardTutor, 8);
    auto* s = dynamic_cast<TAkkord*>(main->CurrentScreen());
    ASSERT_NE(s, nullptr);
    int lastItem = -1, lastRoot = -1, repeats = 0;
    for (int lesson = 0; lesson < 4; ++lesson) {
        ASSERT_EQ(s->TutorLessonNumber, 1);
        for (int q = 1; q <= s->TutorQuestionCount; ++q) {
            if (q == s->TutorQuestionCount) {
                dialogs.AnswerModal(10); // the end of the lesson: repeat it
                dialogs.AnswerModal(1);  // its introduction
            }
            AnswerByTheFirstButton();
            if (q == s->TutorQuestionCount)
                break; // a repeated lesson starts afresh
            if (s->Model.CurrentItem == lastItem) {
                if (s->Model.Root == lastRoot) {
                    EXPECT_EQ(s->Model.Candidates, std::vector<int>{lastRoot})
                        << "lesson " << lesson << " question " << q;
                } else {
                    ++repeats;
                }
            }
            lastItem = s->Model.CurrentItem;
            lastRoot = s->Model.Root;
        }
        lastItem = lastRoot = -1;
    }
    EXPECT_GT(repeats, 0);
}

TEST_F(StudentMeets, AProgressionLessonsStaffIsDrawnWholeBeforeItsFirstQuestion)
{
    Begin(menu->RadioButton_StandardTutor, 7);
    AnswerByTheFirstButton();
    GoTo(10);
    auto& s = *dynamic_cast<TAkkord*>(main->CurrentScreen());
    QApplication::processEvents();
    // The paint box paints all of itself (it is opaque): whatever stood there before is covered.
    QImage shown(s.Staff_Paintbox->size(), QImage::Format_ARGB32);
    shown.fill(Qt::red);
    s.Staff_Paintbox->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    int red = 0;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7)
            red += shown.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(red, 0);
}

// Waits in steps of 5 ms of the test's clock and sequencer until done() holds (at most ms).
template <class Done> bool WaitUntil(VirtualClock& clock, TSequencer& sequencer, int ms, Done done)
{
    for (int t = 0; t < ms && !done(); t += 5) {
        clock.Advance(5);
        sequencer.AdvanceTo(sequencer.NowNs() + 5'000'000);
        QCoreApplication::sendPostedEvents();
    }
    return done();
}

class StudentClaps : public StudentMeets {
protected:
    void Clap(QWidget* pad)
    {
        QTest::keyPress(pad, Qt::Key_Space);
        QTest::keyRelease(pad, Qt::Key_Space);
    }
    VirtualClock clock;
};

TEST_F(StudentClaps, RhythmImitationCountsTheQuestionsOfTheLesson)
{
    Begin(menu->RadioButton_StandardTutor, 4);
    auto* screen = dynamic_cast<TRhythmImitation*>(main->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    screen->SetPlaybackTarget(nullptr, &sequencer);
    CommandAction(*main, "Menub_ClapRhythmWithMetronome")->trigger(); // clap freely after listening
    if (screen->AutoNewQuestion)
        CommandMenu(*main, "Menub_AutoNewQuestion")->actions()[0]->trigger(); // the student asks for each rhythm
    for (int question = 1; question <= 3; ++question) {
        SCOPED_TRACE(question);
        ASSERT_TRUE(QuestionActions[0]->isEnabled());
        QuestionActions[0]->trigger();
        EXPECT_EQ(Label("Label_LessonInfo2")->text().toStdString(),
                  "Question " + std::to_string(question) + " of " + std::to_string(screen->TutorQuestionCount));
        ASSERT_TRUE(WaitUntil(clock, sequencer, 20000,
                              [&] { return screen->InfoLabel->text() == LanguageToDisplay(screen->Text830); }));
        Clap(screen->ClapControl);
        ASSERT_TRUE(WaitUntil(clock, sequencer, 20000, [&] { return bool(screen->QuestionAnswered); }));
        EXPECT_EQ(screen->AnsweredCount, question);
        EXPECT_EQ(Label("Label_LessonInfo2")->text().toStdString(),
                  "Question " + std::to_string(question) + " of " + std::to_string(screen->TutorQuestionCount));
    }
}

// After the lesson's introduction the rhythm is on show to be read: Repeat (F6) begins its clapping,
// New question waits until it has been clapped, and a clap before the beginning is not marked. No
// automatic new question puts another rhythm on the page meanwhile: the course's reading lessons keep
// it off, and the student cannot switch it on.
TEST_F(StudentClaps, RhythmReadingAfterTheIntroductionBeginsTheRhythmOnShowWithRepeat)
{
    Begin(menu->RadioButton_StandardTutor, 5);
    auto* screen = dynamic_cast<TRhythmReading*>(main->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(main->Timer(ShellTimer::AutoNewQuestion)->isActive()) << "a new rhythm is on its way";
    EXPECT_FALSE(screen->AutoNewQuestion);
    for (const char* item : {"Menub_AutoNew_Disabled", "Menub_AutoNew_IfCorrect", "Menub_AutoNew_Always"}) {
        QAction* choice = CommandAction(*main, item);
        ASSERT_NE(choice, nullptr) << item;
        EXPECT_FALSE(choice->isEnabled()) << item;
        EXPECT_EQ(choice->isChecked(), std::string(item) == "Menub_AutoNew_Disabled") << item;
    }
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 2000));
    if (Settings.ClapRhythmWithMetronome)
        CommandAction(*main, "Menub_ClapRhythmWithMetronome")->trigger();
    if (Settings.PlayLeadIn)
        CommandAction(*main, "Menub_PlayLeadIn")->trigger();
    auto rhythm = [&] {
        std::vector<int> ticks;
        for (int i = 1; i <= screen->Rhythm->LastIndex(0); ++i)
            ticks.push_back(screen->Rhythm->Notes[size_t(i)].Ticks);
        return ticks;
    };
    ASSERT_GT(screen->Rhythm->LastIndex(0), 0) << "the lesson's rhythm is on show";
    const std::vector<int> shown = rhythm();
    EXPECT_EQ(screen->InfoLabel->text(), LanguageToDisplay(LangText1006));
    EXPECT_FALSE(QuestionActions[0]->isEnabled()) << "no new rhythm before this one is clapped";
    EXPECT_TRUE(QuestionActions[1]->isEnabled()) << "Repeat begins the clapping";

    // A clap on the rhythm not yet begun sounds, but nothing is marked.
    Clap(screen->ClapControl);
    EXPECT_FALSE(screen->MarkClaps);
    EXPECT_EQ(screen->Rhythm->ClapCount, 0);
    EXPECT_FALSE(QuestionActions[4]->isEnabled());

    QTest::keyClick(main, Qt::Key_F6);
    EXPECT_TRUE(screen->MarkClaps);
    EXPECT_EQ(rhythm(), shown) << "the rhythm on show is the one clapped";
    EXPECT_TRUE(QuestionActions[4]->isEnabled());
    EXPECT_EQ(screen->InfoLabel->text(), LanguageToDisplay(screen->Text830));
    Clap(screen->ClapControl);
    EXPECT_EQ(screen->Rhythm->ClapCount, 1) << "now the clap is the answer's first";
}

class StudentWrites : public StudentMeets {
protected:
    void Inputs(bool buttons, bool piano)
    {
        CommandAction(*main, "Action_AnswerInput_Buttons")->setChecked(buttons);
        CommandAction(*main, "Action_AnswerInput_Piano")->setChecked(piano);
        CommandAction(*main, "Action_AnswerInput_Guitar")->setChecked(false);
        CommandAction(*main, "Action_AnswerInput_Staff")->setChecked(true);
        main->Action_AnswerInput_StaffExecute();
    }
    static void ClickPianoKey(TAkkord& s, int note)
    {
        const QRect key = s.Piano->KeyRect(note);
        ASSERT_FALSE(key.isEmpty()) << note;
        QTest::mouseClick(s.Piano_PaintBox, Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 8));
    }
};

TEST_F(StudentWrites, AMelodysGivenFirstNoteCountsAlikeInEveryLesson)
{
    Begin(menu->RadioButton_StandardTutor, 9);
    auto& s = *dynamic_cast<TAkkord*>(main->CurrentScreen());
    Inputs(false, true);
    QAction* given = main->NoteCommands()->Menub_ShowFirstTone;
    ASSERT_TRUE(given->isEnabled());
    if (!given->isChecked())
        given->trigger();
    for (const char* mode : {"Menub_NoteIDAbsolute", "Menub_NoteIDAnyoctave"}) {
        SCOPED_TRACE(mode);
        CommandAction(*main, mode)->trigger();
        QuestionActions[0]->trigger();
        QuestionActions[4]->trigger();
        ASSERT_EQ(s.Model.ToneCount, 3);
        // The second note right, the third wrong: of the two notes written, one is right.
        ClickPianoKey(s, s.Model.QuestionTones[1].note);
        ClickPianoKey(s, s.Model.QuestionTones[2].note + 1);
        QuestionActions[3]->trigger();
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_EQ(s.InfoLabel->text(), "1 of 2 notes correct.");
        EXPECT_EQ(s.LastScore, 50);
    }
}

TEST_F(StudentWrites, ALongProgressionVerdictAndTheQualityCaptionStandWhole)
{
    // The turnarounds of the jazz course: progressions of four and five chords, in a narrow window.
    main->resize(720, 768);
    CurrentUser->Rec.Tutor.Counters[1][10] = 3;
    Begin(menu->RadioButton_JazzTutor, 10);
    auto& s = *dynamic_cast<TAkkord*>(main->CurrentScreen());
    ASSERT_EQ(s.TutorLessonNumber, 3);
    Inputs(true, true);
    QApplication::processEvents();
    auto* quality = s.findChild<QLabel*>("Label_ChordQuality");
    ASSERT_NE(quality, nullptr);
    ASSERT_TRUE(quality->isVisibleTo(&s));
    EXPECT_GE(quality->width(), quality->fontMetrics().horizontalAdvance(quality->text()))
        << quality->text().toStdString();
    QuestionActions[0]->trigger();
    // A wrong progression button.
    int wrong = 0;
    for (int k = 1; k <= AnswerButtonCount && !wrong; ++k)
        if (s.Model.ItemList[size_t(k - 1)] != s.Model.CurrentItem && AnswerButtons[size_t(k)]->isEnabled())
            wrong = k;
    ASSERT_GT(wrong, 0);
    QTest::mouseClick(AnswerButtons[size_t(wrong)], Qt::LeftButton);
    ASSERT_TRUE(s.QuestionAnswered);
    const QString verdict = s.InfoLabel->text();
    EXPECT_TRUE(verdict.startsWith("Wrong.")) << verdict.toStdString();
    EXPECT_LE(s.InfoLabel->fontMetrics().horizontalAdvance(verdict), s.InfoLabel->width()) << verdict.toStdString();
}

TEST_F(StudentClaps, KeysInARhythmReadingLessonNeverCloseTheToolbars)
{
    Begin(menu->RadioButton_StandardTutor, 5);
    QApplication::setActiveWindow(main);
    dialogs.AnswerModal(1);
    CommandAction(*main, "Action_Tutor_LessonInfo")->trigger();
    // The student walks the window with Tab and presses space and F5 where the focus stands.
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << i;
        EXPECT_NE(focus->objectName(), "CloseButton") << "a toolbar's close button took the focus";
        QTest::keyClick(focus, Qt::Key_Space);
        QTest::keyClick(focus, Qt::Key_F5);
        if (QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (main->CurrentExercise() != 5)
            break;
    }
    for (int index : {0, 4}) {
        EXPECT_FALSE(main->ToolWindows()[size_t(index)]->isHidden()) << index;
        EXPECT_NE(Settings.Toolbars[index].Visible, 0) << index;
    }
}

// ---------------------------------------------------------------- the small things

TEST_F(StudentMeets, AnyClickOnTheAboutPictureHidesTheBox)
{
    CommandAction(*main, "Menub_About")->trigger();
    TSplashForm* splash = SplashForm;
    ASSERT_NE(splash, nullptr);
    QWidget* picture = splash->Image_Pro;
    ASSERT_NE(picture, nullptr);
    for (int x : {15, 30, picture->width() - 2}) {
        SCOPED_TRACE(x);
        CommandAction(*main, "Menub_About")->trigger();
        ASSERT_TRUE(splash->isVisible());
        QTest::mouseClick(picture, Qt::LeftButton, Qt::ControlModifier, QPoint(x, picture->height() / 2));
        EXPECT_FALSE(splash->isVisible());
    }
}

TEST_F(StudentMeets, TheSettingsDialogsHelpButtonDoesNotWearTheCancelCross)
{
    dialogs.AnswerModal(2);
    CommandAction(*main, "Menub_Programsettings")->trigger();
    TProgramSettings* d = ProgramSettingsDialog();
    ASSERT_NE(d, nullptr);
    auto* help = d->findChild<QPushButton*>("Button_Help");
    auto* cancel = d->findChild<QPushButton*>("Button_Cancel");
    ASSERT_TRUE(help && cancel);
    EXPECT_TRUE(help->icon().isNull() || help->icon().cacheKey() != cancel->icon().cacheKey());
    EXPECT_TRUE(help->icon().isNull());
}

} // namespace
} // namespace kv
