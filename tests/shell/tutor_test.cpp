// The start page and the tutor, driven through the running program: the exercise menu, tutor mode,
// the lesson dialogs and the high scores, with the shipped courses.
#include "shell/main_window/startup.h"

#include "common/course_files.h"
#include "common/running_program.h"

#include "core/code_page.h"
#include "core/course_source.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/high_scores.h"
#include "core/language_loader.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/help_viewer.h"
#include "shell/tutor/high_score_dialog.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/splash_window.h"
#include "shell/windows/tips_window.h"
#include "shell/tutor/tutor_dialogs.h"
#include "engine/navigation.h"
#include "engine/rhythm.h"
#include "exercises/akkord.h"
#include "exercises/rhythm_notate.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace kv {
namespace {

using test::EnglishButtonNames;
using test::WriteCourse;

class Tutoring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_NO_FATAL_FAILURE(test::SetUpPrivateProgram(root, options));
        if (withCourses) {
            ASSERT_TRUE(WriteCourse("standard_course.txt", root + "prog/Language/Stdtut_English.tut"));
            ASSERT_TRUE(WriteCourse("jazz_course.txt", root + "prog/Language/Jzztut_English.tut"));
        }
        options.sequencer = &sequencer;
        options.midiOutDevices = &outDevices;
        options.midiInDevices = &inDevices;
        program = std::make_unique<KvintarisProgram>(options);
        ASSERT_TRUE(program->Start());
        Settings.ShownTips = 0; // no tips between the dialogs these tests answer
        main = program->mainWindow();
        menu = main->MenuDialog();
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        program.reset();
        TutorFileChooser = nullptr;
        test::TearDownPrivateProgram();
    }
    int Counter(int exercise) const { return CurrentUser->Rec.Tutor.Counters[CurrentUser->Rec.Tutor.Kind][exercise]; }
    std::vector<std::string> ModalNames() const
    {
        std::vector<std::string> names;
        for (const ShownDialog& d : dialogs.shown())
            if (!(d.kind == ShownDialog::Modal && d.text == "TConfigWizard")) // a first start's wizard
                names.push_back(d.kind == ShownDialog::Modal ? d.text : "message: " + d.text);
        return names;
    }
    // Begins exercise n from the start page in a training mode.
    void Begin(TQBRadioButton* mode, int n)
    {
        mode->Click();
        menu->ExerciseButtons[size_t(n)]->click();
        ASSERT_TRUE(menu->Button_Begin->isEnabled());
        menu->Button_Begin->click();
    }

    bool withCourses = true;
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

TEST_F(Tutoring, TheProgramStartsOnTheExerciseMenuWithBothCourses)
{
    EXPECT_EQ(main->Pages()->currentWidget(), menu);
    EXPECT_EQ(main->CurrentExercise(), 0);
    EXPECT_TRUE(menu->RadioButton_StandardTutor->isEnabled());
    EXPECT_EQ(menu->RadioButton_StandardTutor->Caption(), "Standard course");
    EXPECT_EQ(menu->RadioButton_JazzTutor->Caption(), "Jazz course");
    EXPECT_FALSE(menu->RadioButton_OtherTutor->isVisibleTo(menu));
    EXPECT_EQ(menu->Label_TrainingMode->text(), "Training mode");
    // The twelve buttons from top to bottom in the menu's order.
    const int order[12] = {3, 2, 12, 1, 7, 10, 8, 5, 4, 11, 6, 9};
    for (int row = 1; row < 12; ++row)
        EXPECT_LT(menu->ExerciseButtons[size_t(order[row - 1])]->y(), menu->ExerciseButtons[size_t(order[row])]->y());
    // The introduction scrolls on the board, the student's name in front of its first line.
    EXPECT_TRUE(menu->Scrolling());
    ASSERT_FALSE(menu->InfoLines.isEmpty());
    EXPECT_TRUE(menu->InfoLines[0].endsWith("Welcome to Kvintaris"));
    EXPECT_GT(menu->StopLine, 1);
    // Begin waits for an exercise; a click on the chosen exercise keeps it chosen.
    menu->RadioButton_CustomExSetup->Click();
    for (int n = 1; n <= 12; ++n)
        menu->ExerciseButtons[size_t(n)]->setChecked(false);
    menu->Speed1Click();
    EXPECT_FALSE(menu->Button_Begin->isEnabled());
    QTest::mouseClick(menu->ExerciseButtons[8], Qt::LeftButton);
    EXPECT_TRUE(menu->Button_Begin->isEnabled());
    QTest::mouseClick(menu->ExerciseButtons[8], Qt::LeftButton);
    EXPECT_TRUE(menu->ExerciseButtons[8]->isChecked());
    EXPECT_TRUE(menu->Button_Begin->isEnabled());
    QTest::mouseClick(menu->ExerciseButtons[2], Qt::LeftButton);
    EXPECT_FALSE(menu->ExerciseButtons[8]->isChecked());
    EXPECT_TRUE(menu->ExerciseButtons[2]->isChecked());
}

TEST_F(Tutoring, ADoubleClickOnAnExerciseBeginsIt)
{
    menu->RadioButton_StandardTutor->Click();
    dialogs.AnswerModal(1); // the lesson introduction
    QTest::mouseDClick(menu->ExerciseButtons[2], Qt::LeftButton);
    EXPECT_EQ(main->CurrentExercise(), 2);
    EXPECT_TRUE(main->TutorRunning());
    // Already chosen, it begins all the same.
    main->ExerciseActions()[0]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 0);
    menu->RadioButton_CustomExSetup->Click();
    dialogs.AnswerModal(0); // the setup window of the customised exercise
    QTest::mouseDClick(menu->ExerciseButtons[2], Qt::LeftButton);
    EXPECT_EQ(main->CurrentExercise(), 2);
    EXPECT_FALSE(main->TutorRunning());
}

TEST_F(Tutoring, TheBoardShowsTheDescriptionOfTheButtonUnderThePointer)
{
    ASSERT_FALSE(main->ExerciseForms()[2]->ExerciseDescription.isEmpty());
    menu->Hover(2);
    EXPECT_FALSE(menu->Scrolling());
    EXPECT_EQ(menu->HoverTag, 2);
    EXPECT_TRUE(menu->HoverLines.join(' ').contains("name the interval"));
    menu->Hover(100);
    EXPECT_TRUE(menu->HoverLines.join(' ').contains("lesson by lesson"));
    menu->Hover(0); // back on the plate: the introduction scrolls on
    EXPECT_TRUE(menu->Scrolling());
    EXPECT_FALSE(menu->RenderBoard().isNull());
}

TEST_F(Tutoring, TheIntroductionPausesBehindAnExerciseAndGoesOnOnTheStartPage)
{
    ASSERT_TRUE(menu->Scrolling());
    main->ExerciseActions()[2]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 2);
    EXPECT_FALSE(menu->Scrolling()); // nothing wakes the program for a board nobody sees
    const int line = menu->TopLine;
    main->ExerciseActions()[0]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 0);
    EXPECT_TRUE(menu->Scrolling());
    EXPECT_EQ(menu->TopLine, line);
}

TEST_F(Tutoring, TheResultsWindowShowsTheLessonWhereThereIsRoomAndItOpensTheLessonInformation)
{
    Settings.LastExercise = 0;
    dialogs.AnswerModal(1); // the lesson introduction
    Begin(menu->RadioButton_StandardTutor, 2);
    ASSERT_TRUE(main->TutorRunning());
    QWidget* results = main->ToolWindows()[4];
    auto lessonShown = [&] {
        QApplication::processEvents();
        EXPECT_EQ(main->findChild<QLabel*>("Label_LessonInfo2")->isVisibleTo(results),
                  main->findChild<QFrame*>("Bevel3")->isVisibleTo(results));
        return main->findChild<QLabel*>("Label_LessonInfo1")->isVisibleTo(results);
    };
    main->resize(1280, 800);
    // The tutor's head leads the results window in tutor mode, and a bevel parts the groups.
    EXPECT_EQ(main->findChild<QWidget*>("PaintBox_TutorHead")->parentWidget(),
              main->findChild<QLabel*>("Label_Score")->parentWidget());
    EXPECT_TRUE(main->findChild<QWidget*>("PaintBox_TutorHead")->isVisibleTo(results));
    EXPECT_TRUE(main->findChild<QFrame*>("Bevel1")->isVisibleTo(results));
    // The results window keeps a row of its own: the speed and answer-input bars stand in another.
    ASSERT_FALSE(main->ToolWindows()[5]->isHidden());
    EXPECT_NE(main->ToolWindows()[5]->y(), results->y());
    EXPECT_TRUE(lessonShown());
    // In a window too narrow for 200 pixels beside the score the lesson gives way.
    main->resize(main->minimumSizeHint().width(), 800);
    QApplication::processEvents();
    if (results->width() < 500) {
        EXPECT_FALSE(lessonShown());
    }
    main->resize(1024, 768);
    EXPECT_TRUE(lessonShown());

    // A click on either lesson label asks for the lesson information.
    for (QLabel* label :
         {main->findChild<QLabel*>("Label_LessonInfo1"), main->findChild<QLabel*>("Label_LessonInfo2")}) {
        dialogs.clear();
        dialogs.AnswerModal(2);
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &click);
        EXPECT_EQ(ModalNames(), std::vector<std::string>{"TTutorLessonIntro"});
    }
    // Out of tutor mode the head goes.
    CommandAction(*main, "Action_Tutor")->trigger();
    ASSERT_FALSE(main->TutorRunning());
    main->resize(1024, 800);
    EXPECT_FALSE(lessonShown());
    EXPECT_FALSE(main->findChild<QWidget*>("PaintBox_TutorHead")->isVisibleTo(results));
}

TEST_F(Tutoring, AStudentWorksTheFirstLessonAndMovesOn)
{
    Settings.LastExercise = 0;
    dialogs.AnswerModal(1); // the lesson introduction
    Begin(menu->RadioButton_StandardTutor, 2);
    ASSERT_EQ(main->CurrentExercise(), 2);
    ASSERT_TRUE(main->TutorRunning());
    EXPECT_TRUE(CommandAction(*main, "Action_Tutor")->isChecked());
    EXPECT_EQ(ModalNames(), std::vector<std::string>{"TTutorLessonIntro"});
    TExerciseBaseClass* screen = main->ExerciseForms()[2];
    EXPECT_EQ(screen->TutorLessonNumber, 1);
    EXPECT_EQ(screen->TutorQuestionCount, 15);
    EXPECT_EQ(ExerciseSetup.IntervalIdentification.Items[7] + ExerciseSetup.IntervalIdentification.Items[12], 2);
    EXPECT_TRUE(main->findChild<QLabel*>("Label_LessonInfo2")->text().endsWith("of 15"));
    EXPECT_TRUE(main->findChild<QLabel*>("Label_LessonInfo1")->toolTip().contains("Octave and fifth"));
    EXPECT_TRUE(TutorLessonIntro()->Label_LessonTitle->text().contains("Octave and fifth"));

    // The lesson goes on until its fifteenth answer.
    screen->AnsweredCount = 14;
    screen->ScoreSum = 14;
    EXPECT_FALSE(main->CheckTutorQuestionCount());
    dialogs.clear();
    screen->AnsweredCount = 15;
    screen->ScoreSum = 13;   // 87 %: passed
    dialogs.AnswerModal(11); // next lesson
    dialogs.AnswerModal(1);  // its introduction
    EXPECT_TRUE(main->CheckTutorQuestionCount());
    EXPECT_EQ(ModalNames(), (std::vector<std::string>{"TEndTutorLesson", "TTutorLessonIntro"}));
    ASSERT_NE(EndTutorLessonDialog(), nullptr);
    EXPECT_TRUE(EndTutorLessonDialog()->RadioButton_NextLesson->isChecked());
    EXPECT_EQ(EndTutorLessonDialog()->Label4->text(), "You scored 87% in lesson 1.");
    EXPECT_EQ(Counter(2), 2);
    EXPECT_EQ(screen->TutorLessonNumber, 2);
    EXPECT_EQ(screen->TutorQuestionCount, 20);
    EXPECT_EQ(screen->AnsweredCount, 0);
    // The lesson's weighted score is in the tutor's high scores.
    std::string title;
    ASSERT_TRUE(LoadHighScores(FindHighScoreFile(TutorFileName), title));
    EXPECT_EQ(title, "Standard course");
    ASSERT_EQ(HighScoreList->size(), 1u);
    EXPECT_EQ((*HighScoreList)[0]->Scores[2], 40u * 87 / 100);

    // A poor second lesson sends the student back; Close leaves the tutor.
    screen->AnsweredCount = 20;
    screen->ScoreSum = 5;
    dialogs.AnswerModal(9);
    dialogs.AnswerModal(1);
    EXPECT_TRUE(main->CheckTutorQuestionCount());
    EXPECT_TRUE(EndTutorLessonDialog()->RadioButton_PreviousLesson->isChecked());
    EXPECT_EQ(Counter(2), 1);
    screen->AnsweredCount = 15;
    screen->ScoreSum = 15;
    dialogs.AnswerModal(2);
    EXPECT_TRUE(main->CheckTutorQuestionCount());
    EXPECT_EQ(Counter(2), 1);
    EXPECT_FALSE(main->TutorRunning());
    EXPECT_FALSE(CommandAction(*main, "Action_Tutor")->isChecked());
    EXPECT_EQ(screen->TutorQuestionCount, 0);
}

TEST_F(Tutoring, TheSetupWindowOpensOnlyInTheCustomisedModeAndAnotherTutorOnlyInATutorMode)
{
    QAction* setup = CommandAction(*main, "Action_ExSetup");
    QAction* open = CommandAction(*main, "Action_Tutor_Open");
    ASSERT_TRUE(setup && open);
    EXPECT_FALSE(setup->isEnabled()); // the exercise menu
    EXPECT_TRUE(open->isEnabled());
    dialogs.AnswerModal(1); // the lesson introduction
    Begin(menu->RadioButton_StandardTutor, 2);
    ASSERT_TRUE(main->TutorRunning());
    EXPECT_FALSE(setup->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    main->ExerciseActions()[0]->trigger(); // back to the menu: tutor mode goes off
    ASSERT_EQ(main->CurrentExercise(), 0);
    EXPECT_FALSE(setup->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    // The customised exercise: the setup window opens at once (cancelled here) and stays at hand.
    dialogs.clear();
    Begin(menu->RadioButton_CustomExSetup, 1);
    ASSERT_EQ(main->CurrentExercise(), 1);
    EXPECT_FALSE(main->TutorRunning());
    EXPECT_TRUE(setup->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(CommandAction(*main, "Action_Tutor_LessonInfo")->isEnabled());
}

TEST_F(Tutoring, TheWelcomeTipComesOnTheExerciseMenuOnceARun)
{
    ASSERT_TRUE(QString::fromStdString(TipTexts[WelcomeTip]).contains("Begin"));
    Settings.ShownTips = 0x00FFFFFF;
    dialogs.clear();
    // A moment after the page shows, however long a loaded machine makes that moment.
    for (int waited = 0; waited < 60000 && ModalNames().empty(); waited += 50)
        QTest::qWait(50);
    EXPECT_EQ(ModalNames(), std::vector<std::string>{"TTipform"});
    main->OfferStartPageTip();
    QTest::qWait(StartPageTipDelayMs + 300);
    EXPECT_EQ(ModalNames().size(), 1u);
}

TEST_F(Tutoring, TheHighScoreListShowsTheLoadedTutorsBest)
{
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 3);
    TExerciseBaseClass* screen = main->ExerciseForms()[3];
    screen->AnsweredCount = 15;
    screen->ScoreSum = 15;
    dialogs.AnswerModal(11);
    dialogs.AnswerModal(1);
    ASSERT_TRUE(main->CheckTutorQuestionCount());
    dialogs.AnswerModal(1);
    CommandAction(*main, "Action_Highscore")->trigger();
    THighscore* list = HighScoreDialog();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Label_TutorTitle->text(), "Standard course");
    ASSERT_EQ(list->ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(list->ListView1->topLevelItem(0)->text(1).trimmed(), "40");
    EXPECT_EQ(list->ListView1->currentItem(), list->ListView1->topLevelItem(0));
    list->ComboBox_ExerciseSelect->setCurrentIndex(2); // interval identification: no score there
    EXPECT_EQ(list->ListView1->topLevelItemCount(), 0);
    list->ComboBox_ExerciseSelect->setCurrentIndex(1); // interval comparison
    EXPECT_EQ(list->ListView1->topLevelItemCount(), 1);
}

TEST_F(Tutoring, ACounterPastTheEndStandsOnTheLastLessonWithoutAnError)
{
    CurrentUser->Rec.Tutor.Kind = 0;
    CurrentUser->Rec.Tutor.Counters[0][4] = 300;
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 4);
    ASSERT_TRUE(main->TutorRunning());
    const int lessons = int(LessonLists[4].size());
    EXPECT_EQ(main->ExerciseForms()[4]->TutorLessonNumber, lessons);
    EXPECT_EQ(Counter(4), lessons);
    main->ExerciseForms()[4]->AnsweredCount = 3;
    EXPECT_FALSE(main->CheckTutorQuestionCount());
    for (const ShownDialog& d : dialogs.shown())
        EXPECT_NE(d.kind, ShownDialog::Message) << d.text;
}

TEST_F(Tutoring, TheLessonIntroductionChoosesAnotherLesson)
{
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_JazzTutor, 10);
    ASSERT_TRUE(main->TutorRunning());
    EXPECT_EQ(udata::Get(LessonLists[10][0]->Rec.Name), "The II - V - I");
    TTutorLessonIntro* intro = TutorLessonIntro();
    EXPECT_EQ(intro->TrackBar1->maximum(), int(LessonLists[10].size()));
    // The student moves the slider to lesson 3 and closes the introduction.
    intro->TrackBar1->setValue(3);
    EXPECT_TRUE(intro->Label_LessonTitle->text().contains("The II - V - I in the flat keys"));
    EXPECT_EQ(intro->Label3->text(), "3");
    intro->Finish();
    EXPECT_EQ(Counter(10), 3);
    EXPECT_EQ(main->ExerciseForms()[10]->TutorLessonNumber, 3);
}

// F1 in the lesson windows opens the page on courses and lessons.
TEST_F(Tutoring, F1InTheLessonWindowsOpensTheCoursePage)
{
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    struct NoHelpAfterwards {
        ~NoHelpAfterwards()
        {
            CloseHelp();
            SetHelpFile({});
        }
    } noHelpAfterwards;
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 2);
    ASSERT_TRUE(main->TutorRunning());
    TTutorLessonIntro* intro = TutorLessonIntro();
    ASSERT_NE(intro, nullptr);
    // The windows stand in front as when they open (the script only answered them): the main
    // window, painted and active since the start-up, does not take their keys.
    intro->show();
    QApplication::setActiveWindow(intro);
    QTest::keyClick(intro->TrackBar1, Qt::Key_F1);
    intro->hide();
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->CurrentPage(), "tutor.html");
    HelpContents();
    TEndTutorLesson end(main);
    end.show();
    QApplication::setActiveWindow(&end);
    QTest::keyClick(&end, Qt::Key_F1);
    end.hide();
    EXPECT_EQ(HelpWindow()->CurrentPage(), "tutor.html");
}

// A course source names an exercise as the program shows it: the course compiler reads the same
// names from the language file as the start page, the toolbar, the results and their export show.
TEST_F(Tutoring, TheCourseCompilerKnowsTheExercisesByTheNamesTheProgramShows)
{
    std::array<std::string, 13> shown;
    std::string error;
    ASSERT_TRUE(ShownExerciseNames(FindLanguageFile(LanguagePath, Settings.Language.str()), shown, error)) << error;
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(shown[size_t(n)], ExerciseNames[n]);
        EXPECT_EQ(LanguageToDisplay(shown[size_t(n)]), main->ExerciseActions()[size_t(n)]->text().remove('&'));
        EXPECT_EQ(CourseExerciseNumber(shown[size_t(n)], &shown), n);
    }
}

TEST_F(Tutoring, EveryLessonOfBothCoursesAsksAQuestion)
{
    for (const char* course : {"standard_course.txt", "jazz_course.txt"}) {
        std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + course, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        CompiledCourse compiled;
        std::string error;
        ASSERT_TRUE(CompileCourseSource(text.str(), DefaultDefinitions(), compiled, error, EnglishButtonNames()))
            << error;
        Settings.TutorMode = 0;
        for (int n = 1; n <= 12; ++n) {
            for (const auto& lesson : compiled.Lessons[size_t(n)]) {
                SCOPED_TRACE(std::string(course) + " exercise " + std::to_string(n) + " "
                             + udata::Get(lesson->Rec.Name));
                dialogs.clear();
                StoreExerciseBlock(n, lesson->Rec.Setup.Bytes, ExerciseSetup);
                main->SetTutorQuestionCount(uint16_t(1u << (n - 1)), lesson->Rec.QuestionCount);
                main->ChangeExercise(n);
                TExerciseBaseClass* screen = main->ExerciseForms()[size_t(n)];
                screen->NewQuestion();
                EXPECT_EQ(screen->QuestionAnswered, 0);
                for (const ShownDialog& d : dialogs.shown())
                    EXPECT_NE(d.kind, ShownDialog::Message) << d.text;
                screen->StopPlaying(false, false);
            }
        }
    }
}

// The lessons of a shipped course as its source compiles them.
const CompiledCourse& ShippedCourse(const std::string& course)
{
    static std::map<std::string, std::unique_ptr<CompiledCourse>> courses;
    std::unique_ptr<CompiledCourse>& c = courses[course];
    if (!c) {
        c = std::make_unique<CompiledCourse>();
        std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + course, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        EXPECT_TRUE(CompileCourseSource(text.str(), DefaultDefinitions(), *c, error, EnglishButtonNames())) << error;
    }
    return *c;
}

// The key signatures a key block allows, in signature order.
std::vector<int32_t> KeysOf(const TSetupKeyBlock& keys)
{
    std::vector<int32_t> list;
    for (int k = 0; k < 12; ++k)
        if (keys.KeyFlags[k])
            list.push_back(k - 6);
    return list;
}

// Asks a question in front and checks it against lesson `number` of exercise n in `course`: the
// lesson's question count, its items, keys, time signatures, bars and tempo.
void ExpectTheLessonAsks(TKvintarisMain* main, const std::string& course, int n, int number, const char* path)
{
    SCOPED_TRACE(path);
    const auto& lessons = ShippedCourse(course).Lessons[size_t(n)];
    ASSERT_GE(int(lessons.size()), number);
    const TTutorLessonRec& lesson = lessons[size_t(number - 1)]->Rec;
    SCOPED_TRACE(course + " exercise " + std::to_string(n) + " lesson " + std::to_string(number) + " "
                 + udata::Get(lesson.Name));
    ASSERT_EQ(main->CurrentExercise(), n);
    ASSERT_TRUE(main->TutorRunning());
    TExerciseBaseClass* screen = main->ExerciseForms()[size_t(n)];
    EXPECT_EQ(screen->TutorLessonNumber, number);
    EXPECT_EQ(screen->TutorQuestionCount, int(lesson.QuestionCount));
    if (!QuestionActions[0]->isEnabled() && QuestionActions[3]->isEnabled())
        QuestionActions[3]->trigger(); // a question left open is answered first
    if (QuestionActions[0]->isEnabled())
        QuestionActions[0]->trigger();
    else
        ASSERT_EQ(n, 5) << "no question can be asked"; // rhythm reading shows its rhythm at once
    if (auto* pitch = dynamic_cast<TAkkord*>(screen)) {
        const TPitchQuestion& q = pitch->Model;
        if (n == 9) {
            const TMelodyExerciseSetup& m = lesson.Setup.Melody;
            EXPECT_EQ(q.KeyList, KeysOf(m.Keys));
            EXPECT_EQ(ExerciseSetup.MelodicDictation.ToneCount, m.ToneCount);
            EXPECT_EQ(ExerciseSetup.MelodicDictation.Scale, m.Scale);
        } else {
            const TItemExerciseSetup& b = lesson.Setup.Item;
            EXPECT_EQ(q.KeyList, KeysOf(b.Keys));
            for (uint8_t item : q.ItemList)
                EXPECT_EQ(b.Items[item - 1], 1) << "item " << int(item) << " is not the lesson's";
            EXPECT_EQ(b.Items[q.CurrentItem - 1], 1);
        }
        EXPECT_NE(std::find(q.KeyList.begin(), q.KeyList.end(), q.StaffKey), q.KeyList.end())
            << "asked in key " << q.StaffKey;
    } else {
        const TRhythmExerciseSetup& r = lesson.Setup.Rhythm;
        auto* clap = dynamic_cast<tClapExercise*>(screen);
        ASSERT_TRUE(clap && clap->Rhythm);
        const tClapRhythm& rhythm = *clap->Rhythm;
        EXPECT_EQ(r.TimeSignatures[rhythm.CurrentTimeSignature - 1], 1)
            << "time signature " << int(rhythm.CurrentTimeSignature) << " is not the lesson's";
        EXPECT_EQ(rhythm.Bars, r.Bars);
        EXPECT_EQ(rhythm.TempoSet, int(r.Tempo));
        EXPECT_EQ(main->NoteCommands()->Toolb_SpinEditSpeed->value(), int(r.Tempo));
    }
    QuestionActions[4]->trigger(); // Stop
}

// Every way into a lesson gives the screen the whole lesson before its first question: a lesson of
// each kind of exercise (chords, progressions, rhythm, melody) along every path a student takes.
TEST_F(Tutoring, EveryWayIntoALessonAsksWhatTheLessonSays)
{
    const std::string standard = "standard_course.txt", jazz = "jazz_course.txt";
    QToolBar* toolbar = main->findChild<QToolBar*>(QStringLiteral("TBXToolbar1"));
    ASSERT_NE(toolbar, nullptr);
    auto intro = [&] { dialogs.AnswerModal(1); };
    for (int n : {1, 10, 5, 9}) {
        SCOPED_TRACE("exercise " + std::to_string(n));
        const int other = n == 1 ? 2 : 1;
        // The start page's Begin.
        intro();
        Begin(menu->RadioButton_StandardTutor, n);
        ExpectTheLessonAsks(main, standard, n, Counter(n), "Begin");
        const int first = Counter(n);
        // Stop, the overview, Begin again.
        main->ExerciseActions()[0]->trigger();
        intro();
        Begin(menu->RadioButton_StandardTutor, n);
        ExpectTheLessonAsks(main, standard, n, first, "Stop, overview, Begin");
        // Away and back through the Exercises menu, then through the toolbar.
        intro();
        main->ExerciseActions()[size_t(other)]->trigger();
        intro();
        main->ExerciseActions()[size_t(n)]->trigger();
        ExpectTheLessonAsks(main, standard, n, first, "the Exercises menu");
        intro();
        main->ExerciseActions()[size_t(other)]->trigger();
        intro();
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(main->ExerciseActions()[size_t(n)]));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ExpectTheLessonAsks(main, standard, n, first, "the toolbar");
        // The jazz course after the standard one, and back.
        main->ExerciseActions()[0]->trigger();
        intro();
        Begin(menu->RadioButton_JazzTutor, n);
        ExpectTheLessonAsks(main, jazz, n, Counter(n), "jazz after standard");
        main->ExerciseActions()[0]->trigger();
        intro();
        Begin(menu->RadioButton_StandardTutor, n);
        ExpectTheLessonAsks(main, standard, n, first, "standard after jazz");
        // Continue after the end of the lesson: the next lesson.
        TExerciseBaseClass* screen = main->ExerciseForms()[size_t(n)];
        screen->AnsweredCount = screen->TutorQuestionCount;
        screen->ScoreSum = n == 1 ? screen->AnsweredCount : 100 * screen->AnsweredCount;
        dialogs.AnswerModal(11); // next lesson
        intro();
        ASSERT_TRUE(main->CheckTutorQuestionCount());
        ASSERT_EQ(Counter(n), first + 1);
        ExpectTheLessonAsks(main, standard, n, first + 1, "Continue after the end of the lesson");
        // The jazz course opened from the file chooser in the exercise, and another of its exercises
        // whose screen held a lesson of the standard course.
        const int m = n == 1 ? 10 : 1;
        intro();
        main->ExerciseActions()[size_t(m)]->trigger();
        ExpectTheLessonAsks(main, standard, m, Counter(m), "another exercise");
        intro();
        main->ExerciseActions()[size_t(n)]->trigger();
        TutorFileChooser = [this](std::string& file) {
            file = root + "prog/Language/Jzztut_English.tut";
            return true;
        };
        intro();
        CommandAction(*main, "Action_Tutor_Open")->trigger();
        ExpectTheLessonAsks(main, jazz, n, Counter(n), "a tutor from the file chooser");
        TutorFileChooser = nullptr;
        intro();
        main->ExerciseActions()[size_t(m)]->trigger();
        ExpectTheLessonAsks(main, jazz, m, Counter(m), "another exercise of a tutor from the file chooser");
        main->ExerciseActions()[0]->trigger();
        // A restart on the standard course's next lesson.
        menu->RadioButton_StandardTutor->Click();
        program.reset();
        program = std::make_unique<KvintarisProgram>(options);
        ASSERT_TRUE(program->Start());
        Settings.ShownTips = 0;
        main = program->mainWindow();
        menu = main->MenuDialog();
        toolbar = main->findChild<QToolBar*>(QStringLiteral("TBXToolbar1"));
        intro();
        Begin(menu->RadioButton_StandardTutor, n);
        ExpectTheLessonAsks(main, standard, n, first + 1, "a restart");
        main->ExerciseActions()[0]->trigger();
    }
}

// Answers the question in front with its first answer button, as the student clicks it.
void AnswerWithTheFirstButton()
{
    QuestionActions[0]->trigger();
    ASSERT_GE(AnswerButtonCount, 1);
    ASSERT_NE(AnswerButtons[1], nullptr);
    QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
}

TEST_F(Tutoring, TheWindowTitleNamesTheCourseAndTheLessonInFront)
{
    const int lessons = int(ShippedCourse("standard_course.txt").Lessons[2].size());
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 2);
    EXPECT_EQ(main->windowTitle(), QString("Kvintaris - Standard course - Lesson 1 of %1").arg(lessons));
    TExerciseBaseClass* screen = main->ExerciseForms()[2];
    screen->AnsweredCount = screen->TutorQuestionCount;
    screen->ScoreSum = screen->AnsweredCount;
    dialogs.AnswerModal(11); // next lesson
    dialogs.AnswerModal(1);
    ASSERT_TRUE(main->CheckTutorQuestionCount());
    EXPECT_EQ(main->windowTitle(), QString("Kvintaris - Standard course - Lesson 2 of %1").arg(lessons));
    // Out of the course the title names the setup again.
    main->ExerciseActions()[0]->trigger();
    EXPECT_FALSE(main->windowTitle().contains("Lesson"));
}

TEST_F(Tutoring, LeavingALessonHalfWaySaysThatItStartsOver)
{
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 2);
    // Leaving before any answer says nothing.
    main->ExerciseActions()[0]->trigger();
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 2);
    dialogs.clear();
    AnswerWithTheFirstButton();
    AnswerWithTheFirstButton();
    ASSERT_EQ(main->ExerciseForms()[2]->AnsweredCount, 2);
    main->ExerciseActions()[0]->trigger();
    std::vector<std::string> notices;
    for (const ShownDialog& d : dialogs.shown())
        if (d.kind == ShownDialog::Message)
            notices.push_back(d.text);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("\"Octave and fifth\""), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("The 2 answers"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("starts again at its first question"), std::string::npos) << notices[0];
    // As the notice says: the count starts again.
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 2);
    EXPECT_EQ(main->ExerciseForms()[2]->AnsweredCount, 0);
}

TEST_F(Tutoring, ALessonJudgesAnAnswerByItsOwnPassMark)
{
    const TTutorLessonRec& lesson = ShippedCourse("standard_course.txt").Lessons[11][0]->Rec;
    dialogs.AnswerModal(1);
    Begin(menu->RadioButton_StandardTutor, 11);
    auto* screen = dynamic_cast<TRhythmNotate*>(main->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    QuestionActions[0]->trigger();
    QuestionActions[4]->trigger();
    // The student writes the rhythm heard but its last note.
    tNotationRhythm& r = *screen->Rhythm;
    r.NoteEnd[1] = RhythmListCapacity;
    for (int i = 1; i < r.LastIndex(0); ++i) {
        TRhythmNote n = r.Notes[size_t(i)];
        n.Filler = 0;
        r.InsertNote(0, n, 1);
    }
    // The program's own pass mark lies on the other side of that answer's score than the lesson's.
    std::string text;
    const int score = r.EvaluateAnswer(text);
    ASSERT_GT(score, 0);
    ASSERT_LT(score, 100);
    const bool passes = score >= lesson.PassMark;
    Settings.PassMark = uint8_t(passes ? 100 : score);
    QuestionActions[3]->trigger(); // the answer is done
    ASSERT_EQ(screen->LastScore, score);
    EXPECT_EQ(bool(screen->AnswerCorrect), passes)
        << score << " % in a lesson whose pass mark is " << int(lesson.PassMark);
    // Outside a lesson the program's pass mark holds.
    main->ExerciseActions()[0]->trigger();
    menu->RadioButton_CustomExSetup->Click();
    menu->ExerciseButtons[11]->click();
    menu->Button_Begin->click();
    ASSERT_EQ(main->CurrentExercise(), 11);
    EXPECT_EQ(screen->PassMark(), Settings.PassMark);
}

TEST_F(Tutoring, ACustomisedSetupOutlivesAProgramClosedInTutorMode)
{
    // The customised exercise asks the fourth chord only.
    Settings.TutorMode = 0;
    dialogs.AnswerModal(2); // the setup window opens at once: closed
    Begin(menu->RadioButton_CustomExSetup, 1);
    for (uint8_t& item : ExerciseSetup.ChordIdentification.Items)
        item = 0;
    ExerciseSetup.ChordIdentification.Items[3] = 1;
    main->SetSetupModified(true);
    // Tutor mode on (its lesson's setup comes in), then the program is closed.
    dialogs.AnswerModal(1);
    CommandAction(*main, "Action_Tutor")->trigger();
    ASSERT_TRUE(main->TutorRunning());
    ASSERT_NE(ExerciseSetup.ChordIdentification.Items[0] + ExerciseSetup.ChordIdentification.Items[1]
                  + ExerciseSetup.ChordIdentification.Items[2],
              0);
    ASSERT_TRUE(main->close());
    TExerciseSetupRec saved;
    ASSERT_TRUE(ReadExerciseSetupFile(QString::fromStdString(PrivatePath + "CustomAutosave.kvr"), saved, true));
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(saved.ChordIdentification.Items[i], i == 3 ? 1 : 0) << "item " << i + 1;
}

// After F5 in a lesson, New question waits for the answer; the keyboard stays with the exercise.
TEST_F(Tutoring, ANewQuestionLeavesTheKeysWithTheExercise)
{
    for (int n : {12, 9}) {
        SCOPED_TRACE("exercise " + std::to_string(n));
        dialogs.AnswerModal(1);
        Begin(menu->RadioButton_StandardTutor, n);
        main->show();
        QApplication::setActiveWindow(main);
        QSpinBox* tempo = main->NoteCommands()->Toolb_SpinEditSpeed;
        const QString before = tempo->text();
        NavigationButtons[0]->setFocus();
        QuestionActions[0]->trigger(); // F5
        for (int step = 0; step < 1000 && QuestionActions[0]->isEnabled(); ++step) {
            sequencer.AdvanceTo(sequencer.NowNs() + 20'000'000);
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(QuestionActions[0]->isEnabled()) << "New question waits for the answer";
        QWidget* focus = QApplication::focusWidget();
        for (QSpinBox* spin : {main->NoteCommands()->Toolb_SpinEditSpeed, main->NoteCommands()->Menub_SpinEditSpeed})
            EXPECT_FALSE(focus && (focus == spin || spin->isAncestorOf(focus))) << "the tempo box took the keyboard";
        // The answer keys (8: an octave above) never type into the tempo.
        QTest::keyClick(focus ? focus : main, Qt::Key_8);
        EXPECT_EQ(tempo->text(), before);
        main->hide();
        main->ExerciseActions()[0]->trigger();
    }
}

// A measure of ten pixels per character.
int Chars(const QString& s) { return int(s.size()) * 10; }

TEST(InfoBoard, ParagraphsLineBreaksAndTheStopLine)
{
    std::array<std::string, 11> p;
    p[0] = "Welcome to the program of many words";
    p[1] = "one two three four five six";
    p[2] = "a<br><br>b";
    p[8] = "stop here";
    QStringList lines;
    int stop = 0;
    BuildInfoLines(p, lines, stop, Chars, 100);
    EXPECT_EQ(lines,
              (QStringList{"Welcome to the program of many words", "", "one two", "three four", "five six", "", "a",
                           "b", "", "stop here"}));
    EXPECT_EQ(stop, 8);        // the empty line before paragraph 8
    EXPECT_TRUE(p[1].empty()); // paragraphs 1..10 are used up, paragraph 0 stays
    EXPECT_FALSE(p[0].empty());

    // A word wider than the board stands alone; a run of blanks goes in front of the next word.
    QStringList wrapped;
    WrapInfoText("tiny enormouslylongword  x", wrapped, true, Chars, 100);
    EXPECT_EQ(wrapped, (QStringList{"", "tiny", "enormouslylongword", " x"}));
}

TEST_F(Tutoring, AnEmptyIntroductionStopsAtOnce)
{
    menu->InfoLines.clear();
    menu->StopLine = 0;
    menu->TopLine = 0;
    menu->StartInfoBoard();
    EXPECT_EQ(menu->StopLine, -1);
    menu->ScrollOffset = -menu->LineHeight + 1;
    menu->Timer_PageScrollerTimer();
    EXPECT_FALSE(menu->Scrolling());
    EXPECT_FALSE(menu->Label_WhatExerciseToChoose->isHidden());
}

// A step of the scrolling introduction repaints the board alone: nothing asks for a new layout, and
// nothing around the board is painted again.
TEST_F(Tutoring, AScrollStepRepaintsTheBoardAloneAndAsksForNoLayout)
{
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // The first paint and what the start-up posted after it, however long a loaded machine takes: until
    // a spell of the event loop lays nothing out and paints nothing but the board.
    for (int spell = 0; spell < 100; ++spell) {
        struct Settling : QObject {
            QObject* board = nullptr;
            bool busy = false;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                busy = busy || e->type() == QEvent::LayoutRequest || (e->type() == QEvent::Paint && o != board);
                return false;
            }
        } settling;
        settling.board = menu->PaintBox_InfoBoard;
        qApp->installEventFilter(&settling);
        QTest::qWait(100);
        qApp->removeEventFilter(&settling);
        if (!settling.busy)
            break;
    }
    ASSERT_TRUE(menu->Scrolling());
    struct Watch : QObject {
        int layouts = 0;
        std::set<QObject*> painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            layouts += e->type() == QEvent::LayoutRequest;
            if (e->type() == QEvent::Paint)
                painted.insert(o);
            return false;
        }
    } watch;
    const int offset = menu->ScrollOffset, line = menu->TopLine;
    qApp->installEventFilter(&watch);
    for (int step = 0; step < 5; ++step) {
        menu->Timer_PageScrollerTimer();
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(menu->ScrollOffset != offset || menu->TopLine != line); // it moved
    EXPECT_EQ(watch.layouts, 0);
    EXPECT_EQ(watch.painted, std::set<QObject*>{menu->PaintBox_InfoBoard});
}

TEST_F(Tutoring, LinksOpenOnlyWebAndMailAddresses)
{
    struct {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://example.org/lesson", true}, {"http://example.org", true},   {"mailto:teacher@example.org", true},
        {"file:///etc/passwd", false},        {"javascript:alert(1)", false}, {"/usr/bin/xterm", false},
        {"smb://server/share", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableLink(QString::fromLatin1(c.link)), c.opens) << c.link;
}

TEST_F(Tutoring, UserPropertiesChangeOnlyOnOk)
{
    udata::Set(CurrentUser->Rec.FullName, "Anna_Berg", 31);
    dialogs.AnswerModal(0); // Cancel
    CommandAction(*main, "Action_LoginUserInfo")->trigger();
    ASSERT_NE(UserPropertiesDialog(), nullptr);
    EXPECT_EQ(UserPropertiesDialog()->Edit_Fullname->text(), "Anna_Berg");
    EXPECT_EQ(UserPropertiesDialog()->Edit_Fullname->maxLength(), 31);
    EXPECT_EQ(UserPropertiesDialog()->Edit_Email->maxLength(), 127);
    UserPropertiesDialog()->Edit_Email->setText("anna@example.org");
    EXPECT_EQ(udata::Get(CurrentUser->Rec.Email), "");
}

class TutoringWithoutCourses : public Tutoring {
protected:
    void SetUp() override
    {
        withCourses = false;
        Tutoring::SetUp();
    }
};

// A standard course whose first chord lesson asks a chord of the tutor's own.
class TutoringWithOwnItems : public Tutoring {
protected:
    void SetUp() override
    {
        withCourses = false;
        const std::string folder = dir.path().toStdString() + "/prog/Language/";
        ASSERT_TRUE(ForceDirectories(folder));
        ASSERT_TRUE(WriteCourse("standard_course.txt", folder + "Stdtut_English.tut",
                                [](CompiledCourse& course, TDefinitionsTable& table) {
                                    table.Chords.counts[27] = 3; // item 28, the first user chord
                                    table.Chords.entries[27] = table.Chords.entries[0];
                                    course.Lessons[1].front()->Rec.Setup.Bytes[27] = 1;
                                }));
        Tutoring::SetUp();
    }
};

TEST_F(TutoringWithOwnItems, ATutorsOwnDefinitionsBecomeTheSetupWindowsWorkingCopy)
{
    Settings.LastExercise = 0;
    dialogs.AnswerModal(1); // the lesson introduction
    Begin(menu->RadioButton_StandardTutor, 1);
    ASSERT_TRUE(main->TutorRunning());
    ASSERT_TRUE(DefinitionsSaved) << "the tutor's table is in use";
    ASSERT_EQ(Definitions.Chords.counts[27], 3);
    ASSERT_NE(ExSetupParentForm, nullptr);
    EXPECT_EQ(ExSetupParentForm->EditedDefinitions().Chords.counts[27], 3);
    EXPECT_EQ(std::memcmp(&ExSetupParentForm->EditedDefinitions(), &Definitions, sizeof Definitions), 0);
    EXPECT_FALSE(ExSetupParentForm->DefinitionsChanged);
}

TEST_F(TutoringWithoutCourses, TheTutorButtonsAreOffAndAFailedSwitchStoresNothing)
{
    EXPECT_FALSE(menu->RadioButton_StandardTutor->isEnabled());
    EXPECT_EQ(menu->RadioButton_StandardTutor->Caption(), "Standard course");
    Begin(menu->RadioButton_CustomExSetup, 2);
    ASSERT_EQ(main->CurrentExercise(), 2);
    main->ExerciseForms()[2]->AnsweredCount = 7;
    CommandAction(*main, "Action_Tutor")->trigger(); // no tutor to open
    EXPECT_FALSE(main->TutorRunning());
    EXPECT_FALSE(CommandAction(*main, "Action_Tutor")->isChecked());
    // The work done so far is neither stored as tutor results nor thrown away.
    EXPECT_EQ(main->ExerciseForms()[2]->AnsweredCount, 7);
    EXPECT_TRUE(FindHighScoreFile("$$COMMON$$\\Stdtut_English.tut").empty()
                || !udata::FileExists(FindHighScoreFile("$$COMMON$$\\Stdtut_English.tut")));
}

TEST_F(Tutoring, TheTuningMenuTakesItsNamesFromTheLanguageFile)
{
    QMenu* tunings = CommandMenu(*main, "Menub_GuitarTunings");
    ASSERT_NE(tunings, nullptr);
    emit tunings->aboutToShow();
    const struct {
        const char* Item;
        const char* Text;
    } cases[] = {{"Menub_GuitarTuning0", "6-string Guitar - Standard (EBGDAE)"},
                 {"Menub_GuitarTuning1", "6-string Guitar - Drop D (EBGDAD)"},
                 {"Menub_GuitarTuning3", "7-string Guitar - Jazz/Drop A (EBGDAEA)"},
                 {"Menub_GuitarTuning8", "Violin - Standard (EADG)"},
                 {"Menub_GuitarTuning11", "Banjo - Plectrum (EBGD)"},
                 {"Menub_GuitarTuning12", "Custom tuning..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        QAction* item = CommandAction(*main, c.Item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().remove(QLatin1Char('&')).toStdString(), c.Text);
    }
}

TEST_F(Tutoring, TheLessonGeneratorAddsMadeUpLessonResultsInCustomMode)
{
    const uint16_t user = main->CurrentUserId();
    LoadUserResults(user);
    ASSERT_TRUE(UserResults);
    const size_t before = UserResults->size();
    dialogs.clear();
    // Outside custom mode Alt+3 asks nothing.
    CustomMode = 0;
    main->FormKeyDown(Qt::Key_3, int(Qt::AltModifier));
    EXPECT_TRUE(dialogs.shown().empty());
    CustomMode = 1;
    // A count that is no number is reported and adds nothing.
    dialogs.AnswerInput(std::string("three"));
    main->FormKeyDown(Qt::Key_3, int(Qt::AltModifier));
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Custom add lessons");
    EXPECT_EQ(dialogs.shown()[0].defaultText, "10");
    EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::Message);
    dialogs.clear();
    dialogs.AnswerInput(std::string("3"));
    dialogs.AnswerWith(MsgResult::Yes); // the lessons' setups may take the current one's place
    main->FormKeyDown(Qt::Key_3, int(Qt::AltModifier));
    CustomMode = 0;
    EXPECT_EQ(dialogs.shown().size(), 2u);
    // Read back from the file: the first three lessons of the standard course, exercise 1.
    LoadUserResults(user);
    ASSERT_EQ(UserResults->size(), before + 3);
    std::vector<int> numbers;
    for (const TResultListEntry& e : *UserResults) {
        const TResultRec& r = e.Info->Rec;
        if (r.LessonNumber == 0)
            continue;
        numbers.push_back(r.LessonNumber);
        EXPECT_EQ(r.Exercise, 1);
        EXPECT_EQ(udata::Get(r.TutorTitle), "Standard course");
        EXPECT_FALSE(udata::Get(r.LessonName).empty());
        EXPECT_GT(r.LessonQuestionCount, 0);
        EXPECT_GE(r.Answered, 1);
        EXPECT_LE(r.Answered, r.LessonQuestionCount);
        EXPECT_LE(r.Score, r.Answered); // chord identification counts right answers
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace kv
