// The tips as a student meets them in the running program: a tip beside the exercise and then a tip
// that waits for an answer, each closed as the student closes it (also with the end of a lesson in
// front); the tips that the setup window, the settings and the start page show; and their texts.
#include "common/running_program.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/users.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "engine/shell_hooks.h"
#include "exercises/akkord.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "exercises/melody_options.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/report_dialog.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/tutor/high_score_dialog.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/windows/help_viewer.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/windows/tips_window.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "common/course_files.h"

#include <QApplication>
#include <QStackedWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kv {
namespace {

// The modal windows of the names given are shown for real, as the student meets them: when one shows,
// the student looks at it, may act in it, and closes it with a key sent through the window system as a
// real key press is, so a window that no key reaches stays open. A guard closes what is left open
// after a few seconds; a window that cannot be closed at all ends the test program with a message
// instead of hanging. Other modal windows are answered by act, as in ActingDialogs.
class StudentAtTheWindows : public test::ActingDialogs {
public:
    struct Way {
        std::function<QWidget*()> find;         // the window of that name
        Qt::Key key = Qt::Key_Escape;           // the key that closes it
        std::function<void(QWidget&)> inWindow; // what the student does in it first
    };
    struct Seen {
        std::string name;
        bool window = false;      // a window of its own
        bool inFront = false;     // the window that takes the keys and clicks
        bool closedByKey = false; // the key closed it
    };
    std::map<std::string, Way> real;
    std::vector<Seen> seen;

    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        const auto way = real.find(name);
        if (way == real.end())
            return ActingDialogs::Modal(name, show);
        names.push_back(name);
        const size_t index = seen.size();
        seen.push_back({name});
        const Way w = way->second;
        QTimer look, guard, end;
        for (QTimer* t : {&look, &guard, &end})
            t->setSingleShot(true);
        QObject::connect(&look, &QTimer::timeout, [this, w, index] {
            QPointer<QWidget> window = w.find();
            if (!window)
                return;
            seen[index].window = window->isWindow();
            seen[index].inFront = QApplication::activeModalWidget() == window;
            if (w.inWindow)
                w.inWindow(*window);
            if (window && window->windowHandle())
                QTest::keyClick(window->windowHandle(), w.key);
            seen[index].closedByKey = window && window->isHidden();
        });
        QObject::connect(&guard, &QTimer::timeout, [w] {
            if (auto* dialog = qobject_cast<QDialog*>(w.find()); dialog && !dialog->isHidden())
                dialog->done(QDialog::Rejected);
        });
        // A window that not even that closes leaves its caller waiting for ever, as the program would.
        QObject::connect(&end, &QTimer::timeout, [name] {
            std::fprintf(stderr, "The modal window %s cannot be closed: its caller never returns.\n", name.c_str());
            std::_Exit(1);
        });
        look.start(50);
        guard.start(4000);
        end.start(6000);
        return show();
    }
};

class TipsInTheProgram : public test::RunningProgram {
protected:
    StudentAtTheWindows student;
    // The program on interval identification with every tip to be shown, and another answer input
    // chosen: the tip about the inputs stands beside the exercise.
    TKvintarisMain* WithATipBeside(KvintarisProgram& program)
    {
        TKvintarisMain* main = StartOn(program, 1);
        Settings.ShownTips = 0x00FFFFFF;
        CommandAction(*main, "Action_AnswerInput_Piano")->trigger();
        QTest::qWait(20);
        EXPECT_EQ(TipShownAside(), 8);
        return main;
    }
};

// The reproduction: a tip beside the exercise, closed; then Save exercise setup as in the older file
// type, whose tip waits for the student. It is a window in front that the Escape key closes, and the
// save ends as it should.
TEST_F(TipsInTheProgram, ABlockingTipAfterATipBesideTheExerciseIsAWindowThatCloses)
{
    KvintarisProgram program(options);
    // Another answer input: the tip about them comes beside the exercise; the student closes it.
    TKvintarisMain* main = WithATipBeside(program);
    ASSERT_EQ(TipShownAside(), 8);
    QTest::mouseClick(TipformInstance()->Button_Cancel, Qt::LeftButton);
    ASSERT_EQ(TipShownAside(), -1);

    // File, Save exercise setup as: the "Kvintaris 4.0" file type and the name v4c.
    student.real["TTipform"] = {[] { return TipformInstance(); }, Qt::Key_Escape, nullptr};
    student.act = [](const std::string& name) {
        if (name != "TCustomSaveDialog")
            return 2;
        CustomSaveDialog().ChosenFile = QString::fromStdString(PrivatePath) + "v4c";
        CustomSaveDialog().FilterIndex = 2;
        return 1;
    };
    CommandAction(*main, "Action_SaveAsExSetup")->trigger();
    ASSERT_EQ(student.seen.size(), 1u);
    EXPECT_TRUE(student.seen[0].window);
    EXPECT_TRUE(student.seen[0].inFront);
    EXPECT_TRUE(student.seen[0].closedByKey);
    EXPECT_FALSE(TipformShowing());
    EXPECT_EQ(QFileInfo(QString::fromStdString(PrivatePath) + "v4c.kvr").size(), 670);
    EXPECT_TRUE(main->windowTitle().endsWith("v4c.kvr")) << main->windowTitle().toStdString();
    // The next Save as proposes the new file.
    QString proposed;
    student.act = [&](const std::string&) {
        proposed = CustomSaveDialog().Dialog->selectedFiles().value(0);
        return 2;
    };
    CommandAction(*main, "Action_SaveAsExSetup")->trigger();
    EXPECT_EQ(QFileInfo(proposed).fileName(), "v4c.kvr");
}

// A tip beside the exercise speaks of it: it stays when the student goes to another exercise it
// speaks of too; Esc closes it, and it goes with the exercise when the student leaves for the start
// page.
TEST_F(TipsInTheProgram, ATipBesideTheExerciseGoesWithTheExercise)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = WithATipBeside(program);
    ASSERT_EQ(TipShownAside(), 8);
    main->ExerciseActions()[2]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 2);
    EXPECT_EQ(TipShownAside(), 8);
    // The tip takes no keys; the first Esc closes it and the exercise stays.
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_EQ(main->CurrentExercise(), 2);
    EXPECT_EQ(TipShownAside(), -1);
    // Shown again, it goes with the exercise.
    TipformInstance()->ShowAside(8, main->Pages()->currentWidget());
    ASSERT_EQ(TipShownAside(), 8);
    main->ExerciseActions()[0]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 0);
    EXPECT_EQ(TipShownAside(), -1);
    EXPECT_FALSE(TipformInstance()->isVisible());
    EXPECT_NE(Settings.ShownTips & (1u << 8), 0u) << "not hidden for good: the student did not ask for it";
}

// The end of a lesson comes while a tip stands beside the exercise: the tip goes, so nothing is left
// that cannot be reached; a tip that waits for the student over the end-of-lesson window is in front
// of it and closes; then the end of the lesson and the next lesson's introduction close as usual.
TEST_F(TipsInTheProgram, TheEndOfALessonLeavesNoTipOutOfReach)
{
    ASSERT_TRUE(test::WriteCourse("standard_course.txt", root + "prog/Language/Stdtut_English.tut"));
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    TMenuDialog* menu = main->MenuDialog();
    Settings.ShownTips = 0;
    student.act = [](const std::string&) { return 1; }; // the first lesson's introduction
    menu->RadioButton_StandardTutor->Click();
    menu->ExerciseButtons[2]->click();
    menu->Button_Begin->click();
    ASSERT_EQ(main->CurrentExercise(), 2);
    ASSERT_TRUE(main->TutorRunning());
    main->show();
    QApplication::setActiveWindow(main);

    Settings.ShownTips = 0x00FFFFFF;
    CommandAction(*main, "Action_AnswerInput_Piano")->trigger();
    QTest::qWait(20);
    ASSERT_EQ(TipShownAside(), 8);
    // The last question of the lesson, answered with an answer button.
    TExerciseBaseClass* screen = main->CurrentScreen();
    screen->AnsweredCount = screen->TutorQuestionCount - 1;
    screen->ScoreSum = screen->AnsweredCount;
    QuestionActions[0]->trigger();
    ASSERT_GE(AnswerButtonCount, 1);
    int asideDuringEnd = -2;
    student.real["TEndTutorLesson"] = {[] { return static_cast<QWidget*>(EndTutorLessonDialog()); }, Qt::Key_Return,
                                       [&](QWidget&) {
                                           asideDuringEnd = TipShownAside();
                                           // A tip that waits for the student, over this window.
                                           ShowTip(3, true, false);
                                       }};
    student.real["TTipform"] = {[] { return TipformInstance(); }, Qt::Key_Escape, nullptr};
    student.real["TTutorLessonIntro"] = {[] { return static_cast<QWidget*>(TutorLessonIntro()); }, Qt::Key_Return,
                                         nullptr};
    QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
    EXPECT_EQ(asideDuringEnd, -1) << "a tip beside the exercise stayed under the end of the lesson";
    std::vector<std::string> order;
    for (const auto& s : student.seen) {
        order.push_back(s.name);
        EXPECT_TRUE(s.window) << s.name;
        EXPECT_TRUE(s.inFront) << s.name;
        EXPECT_TRUE(s.closedByKey) << s.name;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"TEndTutorLesson", "TTipform", "TTutorLessonIntro"}));
    EXPECT_EQ(screen->TutorLessonNumber, 2) << "the end of the lesson went on to the next one";
    EXPECT_FALSE(TipformShowing());
    main->hide();
}

// The tip on the answer buttons, earned with an answer button in interval identification, waits while
// the student sings intervals (interval singing has no answer buttons) and comes with the next
// question of a screen that has them.
TEST_F(TipsInTheProgram, TheAnswerButtonTipWaitsThroughIntervalSinging)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    main->show();
    Settings.ShownTips = (1u << 9) | TipBitsSettled;
    QuestionActions[0]->trigger();
    ASSERT_GE(AnswerButtonCount, 1);
    QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
    ASSERT_TRUE(main->CurrentScreen()->QuestionAnswered);
    main->ExerciseActions()[12]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 12);
    for (int question = 0; question < 2; ++question) {
        QuestionActions[0]->trigger();
        QTest::qWait(5);
        EXPECT_EQ(TipShownAside(), -1) << "the answer-button tip in interval singing";
        QuestionActions[4]->trigger();
    }
    main->ExerciseActions()[1]->trigger();
    QuestionActions[0]->trigger();
    EXPECT_EQ(TipShownAside(), 9);
    if (TipShownAside() >= 0)
        TipformInstance()->Button_Cancel->click();
    main->hide();
}

// The tip on the answer inputs stands beside every pitch screen: it speaks only of the inputs the
// screen in front has, those its Answer input menu offers (interval singing and melodic dictation
// have no answer buttons, chord progressions no microphone).
TEST_F(TipsInTheProgram, TheInputTipSpeaksOnlyOfTheInputsOfTheScreenInFront)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    main->show();
    const struct {
        const char* words;
        const char* action;
    } inputs[] = {{"answer buttons", "Action_AnswerInput_Buttons"}, {"piano", "Action_AnswerInput_Piano"},
                  {"guitar", "Action_AnswerInput_Guitar"},          {"staff", "Action_AnswerInput_Staff"},
                  {"MIDI keyboard", "Action_AnswerInput_MidiIn"},   {"microphone", "Action_AnswerInput_Microphone"}};
    int screens = 0;
    for (int n = 1; n <= 12; ++n) {
        if (!TipSpeaksOfExercise(8, n))
            continue;
        SCOPED_TRACE("exercise " + std::to_string(n));
        main->ExerciseActions()[size_t(n)]->trigger();
        ASSERT_EQ(main->CurrentExercise(), n);
        if (TipShownAside() >= 0)
            TipformInstance()->Button_Cancel->click();
        Settings.ShownTips = (1u << 8) | TipBitsSettled;
        ASSERT_TRUE(ShowTipAside(8, main->Pages()->currentWidget()));
        ++screens;
        const QString text = TipformInstance()->JvLinkLabel1->text();
        int named = 0;
        for (const auto& input : inputs) {
            if (!text.contains(QLatin1String(input.words), Qt::CaseInsensitive))
                continue;
            ++named;
            QAction* offered = CommandAction(*main, input.action);
            ASSERT_NE(offered, nullptr) << input.action;
            EXPECT_TRUE(offered->isEnabled() || offered->isChecked())
                << "the tip speaks of the " << input.words
                << ", which the screen does not have: " << text.toStdString();
        }
        EXPECT_GT(named, 0) << "the tip names no answer input: " << text.toStdString();
        TipformInstance()->Button_Cancel->click();
    }
    EXPECT_EQ(screens, 7);
    main->hide();
}

// Two chords of the user's own, rows 28 and 29 of chord identification.
void TwoOwnChords()
{
    for (int i : {27, 28}) {
        Definitions.Chords.entries[i] = Definitions.Chords.entries[0];
        Definitions.Chords.counts[i] = Definitions.Chords.counts[0];
        SetNameText(Definitions.Chords.names[i], i == 27 ? "Mine one" : "Mine two");
    }
}

// Deleting a chord of one's own asks with the deletion question while the student still wants it;
// once that tip is hidden, the button and the toolbar delete at once.
TEST_F(TipsInTheProgram, DeletingAChordAsksUntilTheQuestionIsHiddenThenDeletesAtOnce)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    TwoOwnChords();
    QListWidget* list = ChordOps->CheckListBox_Items;
    const QString empty = LanguageToDisplay(LangText510);
    QString asked;
    int answer = 2;
    auto inSetup = [&](const std::function<void()> steps) {
        student.act = [&, steps](const std::string& name) {
            if (name == "TTipform") {
                asked = TipformInstance()->JvLinkLabel1->text();
                return answer;
            }
            if (name == "ExSetupParentForm")
                steps();
            return 2;
        };
        CommandAction(*main, "Action_ExSetup")->trigger();
    };
    auto press = [&](int row, bool toolbar) {
        list->setCurrentRow(row);
        if (toolbar)
            static_cast<QToolButton*>(
                ExSetupParentForm->Toolbar_ChordItems->widgetForAction(ChordOps->Action_Chord_Delete))
                ->click();
        else
            ChordOps->Button_Delete->click();
    };

    // Still asked: No keeps the chord, Yes deletes it.
    Settings.ShownTips = 0x00FFFFFF | TipBitsSettled;
    inSetup([&] {
        answer = 2;
        press(27, false);
        EXPECT_EQ(list->item(27)->text(), "Mine one");
        EXPECT_TRUE(asked.contains("Delete")) << asked.toStdString();
        answer = 1;
        press(27, false);
        EXPECT_EQ(list->item(27)->text(), empty);
    });
    EXPECT_EQ(std::count(student.names.begin(), student.names.end(), "TTipform"), 2);

    // The question hidden: the button and the toolbar delete without a word.
    Settings.ShownTips = (0x00FFFFFF & ~(1u << 3)) | TipBitsSettled;
    student.names.clear();
    inSetup([&] {
        press(27, false);
        EXPECT_EQ(list->item(27)->text(), empty) << "the button";
        press(28, true);
        EXPECT_EQ(list->item(28)->text(), empty) << "the toolbar";
    });
    EXPECT_EQ(student.names, std::vector<std::string>{"ExSetupParentForm"});
}

// The scale list of the setup window is headed as scales, not chords.
TEST_F(TipsInTheProgram, TheScalesPageIsHeadedWithScales)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 8);
    QString heading;
    student.act = [&](const std::string&) {
        heading = ChordOps->findChild<QGroupBox*>(QStringLiteral("GroupBox_Items"))->title();
        return 2;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    EXPECT_EQ(heading, "Scales to practice");
}

// Adding a scale of one's own: the tip on the note values "ticked here" comes right after the chord
// editor, also after Cancel, in front of the melody options, and not later beside a question.
TEST_F(TipsInTheProgram, TheMelodyOptionsTipComesRightAfterTheEditor)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 9);
    Settings.ShownTips = (1u << MelodyOptionsTip) | TipBitsSettled;
    QString tip;
    student.act = [&](const std::string& name) {
        if (name == "ExSetupParentForm")
            MelodyOps->Button_AddCustomScale->click();
        if (name == "TTipform")
            tip = TipformInstance()->JvLinkLabel1->text();
        return 2; // the editor and the setup window cancelled
    };
    student.names.clear();
    CommandAction(*main, "Action_ExSetup")->trigger();
    EXPECT_EQ(student.names, (std::vector<std::string>{"ExSetupParentForm", "ChordEdit", "TTipform"}));
    EXPECT_TRUE(tip.contains("note values")) << tip.toStdString();
    student.act = nullptr;
    QuestionActions[0]->trigger();
    EXPECT_EQ(TipShownAside(), -1);
}

// New sound settings: tip 0 follows for a user who may set them up (access kind 2 or more), not for a
// student, and not when nothing of them changed.
TEST_F(TipsInTheProgram, TheSoundTipFollowsANewSoundCardDelay)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    struct Case {
        uint8_t kind;
        int delayChange;
        bool tip;
    };
    const Case cases[] = {{2, 20, true}, {3, 10, true}, {1, 20, false}, {2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.delayChange));
        CurrentUser->Rec.Kind = c.kind;
        Settings.ShownTips = 0x00FFFFFF | TipBitsSettled;
        QString tip;
        student.names.clear();
        student.act = [&](const std::string& name) {
            if (name == "TTipform") {
                tip = TipformInstance()->JvLinkLabel1->text();
                return 2;
            }
            QSpinBox* delay = ProgramSettingsDialog()->Edit_SoundCardDelay;
            delay->setValue(delay->value() + c.delayChange);
            return 1; // OK
        };
        CommandAction(*main, "Menub_Programsettings")->trigger();
        const bool tipShown = std::find(student.names.begin(), student.names.end(), "TTipform") != student.names.end();
        EXPECT_EQ(tipShown, c.tip);
        if (c.tip) {
            EXPECT_TRUE(tip.contains("delay")) << tip.toStdString();
        }
    }
}

// The welcome on the start page has a number of its own and its own text. A user who hid it before it
// had its number keeps it hidden, and still gets the tip after new sound settings, which had shared
// its number.
TEST_F(TipsInTheProgram, TheWelcomeKeepsWhatAUserChoseBeforeItHadItsOwnNumber)
{
    student.act = [](const std::string&) { return 2; };
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        // A moment after the page shows, however long a loaded machine makes that moment.
        for (int waited = 0; waited < 60000 && std::count(student.names.begin(), student.names.end(), "TTipform") == 0;
             waited += 50)
            QTest::qWait(50);
        ASSERT_EQ(std::count(student.names.begin(), student.names.end(), "TTipform"), 1);
        EXPECT_TRUE(TipformInstance()->JvLinkLabel1->text().contains("Welcome"));
        Settings.ShownTips = 0x00FFFFFE; // as written when bit 0 was the welcome's: hidden
        ASSERT_TRUE(program.mainWindow()->close());
    }
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    student.names.clear();
    QTest::qWait(StartPageTipDelayMs + 300);
    EXPECT_EQ(std::count(student.names.begin(), student.names.end(), "TTipform"), 0) << "the welcome stays hidden";
    CurrentUser->Rec.Kind = 2;
    student.act = [](const std::string& name) {
        if (name == "TProgramSettings") {
            QSpinBox* delay = ProgramSettingsDialog()->Edit_SoundCardDelay;
            delay->setValue(delay->value() + 20);
            return 1;
        }
        return 2;
    };
    CommandAction(*main, "Menub_Programsettings")->trigger();
    EXPECT_EQ(std::count(student.names.begin(), student.names.end(), "TTipform"), 1) << "tip 0 comes";
    EXPECT_TRUE(TipformInstance()->JvLinkLabel1->text().contains("delay"));
}

// The welcome comes a moment after the start page, and only to a student who has not begun on it
// meanwhile: a click on an exercise is the student's, not the tip's, and a student who has begun gets
// the welcome on the next return to the start page. After the welcome is closed with Return, the
// first click on the exercise list chooses the exercise.
TEST_F(TipsInTheProgram, TheWelcomeTakesNoClickMeantForTheStartPage)
{
    student.real["TTipform"] = {[] { return TipformInstance(); }, Qt::Key_Return, nullptr};
    auto tipsSeen = [this] { return std::count(student.names.begin(), student.names.end(), "TTipform"); };
    {
        // The student clicks an exercise at once.
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        main->show();
        TMenuDialog* menu = main->MenuDialog();
        QTest::mouseClick(menu->ExerciseButtons[2], Qt::LeftButton);
        QTest::qWait(StartPageTipDelayMs + 300);
        EXPECT_EQ(tipsSeen(), 0) << "the welcome came over the student's clicks";
        EXPECT_TRUE(menu->ExerciseButtons[2]->isChecked());
        // Into the exercise and back, without a click: now it comes.
        main->ExerciseActions()[2]->trigger();
        main->ExerciseActions()[0]->trigger();
        QTest::qWait(StartPageTipDelayMs + 300);
        EXPECT_EQ(tipsSeen(), 1);
        main->hide();
        ASSERT_TRUE(main->close());
    }
    // The student waits: the welcome comes, Return closes it, and the first click chooses.
    student.names.clear();
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    main->show();
    TMenuDialog* menu = main->MenuDialog();
    QTest::qWait(StartPageTipDelayMs + 300);
    ASSERT_EQ(tipsSeen(), 1);
    ASSERT_EQ(student.seen.size(), 2u);
    EXPECT_TRUE(student.seen[1].closedByKey);
    QTest::mouseClick(menu->ExerciseButtons[8], Qt::LeftButton);
    EXPECT_TRUE(menu->ExerciseButtons[8]->isChecked());
    EXPECT_FALSE(menu->ExerciseButtons[2]->isChecked());
    main->hide();
}

// The high-score list has a Help button, and the user's properties take their caption, labels and
// buttons from the language file.
TEST_F(TipsInTheProgram, HighScoresHaveHelpAndTheUsersPropertiesSpeakTheLanguage)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    CloseHelp();
    QString page;
    student.act = [&](const std::string& name) {
        if (name != "THighscore")
            return 2;
        for (QPushButton* b : HighScoreDialog()->findChildren<QPushButton*>())
            if (b->text() == LanguageToDisplay(LangText80))
                b->click();
        page = HelpWindow() ? HelpWindow()->CurrentPage() : QString();
        return 2;
    };
    CommandAction(*main, "Action_Highscore")->trigger();
    EXPECT_EQ(page, "results.html");

    QStringList texts;
    student.act = [&](const std::string& name) {
        if (name != "TUserProperties")
            return 2;
        TUserProperties* w = UserPropertiesDialog();
        texts << w->windowTitle();
        for (QLabel* l : w->findChildren<QLabel*>())
            texts << l->text();
        for (QPushButton* b : w->findChildren<QPushButton*>())
            texts << b->text();
        return 2;
    };
    CommandAction(*main, "Action_LoginUserInfo")->trigger();
    EXPECT_EQ(texts, (QStringList{"User information", "Full name:", "E-mail address:", "OK", "Cancel"}));
}

// F1 in the print preview, in Save exercise setup as, and in the folder choice of Save to disk opens the
// page on that window, not the contents.
TEST_F(TipsInTheProgram, F1InThePreviewTheSaveDialogAndTheFolderChoiceOpensTheirPages)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    std::map<std::string, QString> pages;
    auto f1 = [&](const char* name) {
        return [&pages, name](QWidget& w) {
            QWidget* focus = w.focusWidget() ? w.focusWidget() : &w;
            QTest::keyClick(focus, Qt::Key_F1);
            pages[name] = HelpWindow() ? HelpWindow()->CurrentPage() : QString();
        };
    };
    student.real["TPreviewer"] = {[] { return static_cast<QWidget*>(PreviewerInstance()); }, Qt::Key_Escape,
                                  f1("TPreviewer")};
    student.real["TCustomSaveDialog"] = {[] { return static_cast<QWidget*>(CustomSaveDialog().Dialog); },
                                         Qt::Key_Escape, f1("TCustomSaveDialog")};
    student.real["SelectDirectory"] = {[] { return QApplication::activeModalWidget(); }, Qt::Key_Escape,
                                       f1("SelectDirectory")};
    student.act = [](const std::string& name) {
        if (name == "TReports")
            ReportsInstance()->Button_Preview->click();
        return 2;
    };
    for (const char* command : {"Action_Print", "Action_SaveAsExSetup", "Menub_ExportDisk"}) {
        CloseHelp();
        CommandAction(*main, command)->trigger();
    }
    EXPECT_EQ(pages,
              (std::map<std::string, QString>{{"SelectDirectory", "export_import.html"},
                                              {"TCustomSaveDialog", "exercise_setup.html"},
                                              {"TPreviewer", "print_results.html"}}));
    for (const auto& seen : student.seen)
        EXPECT_TRUE(seen.closedByKey) << seen.name;
}

// F1 in a dialog that stands low on the screen, and the Help command of the main window: the help
// window opens over the window it was asked from, wholly on the screen.
TEST_F(TipsInTheProgram, HelpOpensWhollyOnTheScreen)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    CloseHelp();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main->setGeometry(screen);
    main->show();
    std::vector<QRect> places;
    student.real["TProgramSettings"] = {[] { return static_cast<QWidget*>(ProgramSettingsDialog()); }, Qt::Key_Escape,
                                        [&](QWidget& w) {
                                            w.move(w.x(), screen.bottom() - w.frameGeometry().height());
                                            QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_F1);
                                            if (HelpWindow()) {
                                                places.push_back(HelpWindow()->frameGeometry());
                                                EXPECT_EQ(HelpWindow()->parentWidget(), &w);
                                                CloseHelp();
                                            }
                                        }};
    CommandAction(*main, "Menub_Programsettings")->trigger();
    CommandAction(*main, "Action_HelpContext")->trigger();
    ASSERT_TRUE(HelpWindow());
    places.push_back(HelpWindow()->frameGeometry());
    ASSERT_EQ(places.size(), 2u);
    for (const QRect& place : places)
        EXPECT_TRUE(screen.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x"
                                            << place.height() << " on " << screen.width() << "x" << screen.height();
    CloseHelp();
    main->hide();
}

TEST(HelpWindowPlace, CentredOverItsWindowAndWhollyOnTheScreen)
{
    struct Case {
        QRect over, screen, expected;
    };
    const QMargins frame(1, 20, 1, 1);
    const Case cases[] = {
        // A dialog low on a 1280 x 1024 screen: moved up so that its frame ends at the screen's foot.
        {{400, 600, 480, 400}, {0, 0, 1280, 1024}, {190, 383, 900, 640}},
        // Over the main window of a 1024 x 768 screen: centred.
        {{0, 0, 1024, 768}, {0, 0, 1024, 768}, {62, 73, 900, 640}},
        // Over a window at the screen's top left: kept on the screen.
        {{0, 0, 200, 100}, {0, 0, 1024, 768}, {1, 20, 900, 640}},
        // A screen lower than the window: as high as the screen allows.
        {{0, 0, 800, 600}, {0, 0, 800, 600}, {1, 20, 798, 579}},
    };
    for (const Case& c : cases) {
        const QRect place = HelpWindowPlace(QSize(900, 640), c.over, c.screen, frame);
        EXPECT_EQ(place, c.expected) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        EXPECT_TRUE(c.screen.contains(place.marginsAdded(frame)));
    }
}

// A tip beside the exercise stands clear of the answer it comments on: under the verdict, the question
// commands and the answer buttons, and off the labels that name the answer and the right one. The
// cases met: the automatic-question tip in scales at the default size, the answer-button tip in chord
// progressions at 1024 x 768.
TEST_F(TipsInTheProgram, ATipBesideTheExerciseKeepsClearOfTheAnswer)
{
    struct Case {
        int exercise, width, height, tip;
    };
    for (const Case c : {Case{8, 1050, 850, 10}, Case{10, 921, 691, 9}}) {
        SCOPED_TRACE(c.exercise);
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, c.exercise);
        main->resize(c.width, c.height);
        main->show();
        auto* screen = qobject_cast<TAkkord*>(main->CurrentScreen());
        ASSERT_NE(screen, nullptr);
        Settings.ShownTips = (1u << c.tip) | TipBitsSettled;
        Shell().ShowTip(c.tip, false, false); // offered: it comes with the next question
        for (int question = 0; question < 3; ++question) {
            QuestionActions[0]->trigger();
            ASSERT_EQ(TipShownAside(), c.tip);
            // A wrong answer with an answer button.
            for (int k = 1; k <= AnswerButtonCount; ++k)
                if (AnswerButtons[size_t(k)]->isVisible()
                    && screen->Model.ItemList[size_t(k - 1)] != screen->Model.CurrentItem) {
                    QTest::mouseClick(AnswerButtons[size_t(k)], Qt::LeftButton);
                    break;
                }
            if (!screen->QuestionAnswered)
                QuestionActions[3]->trigger();
            ASSERT_TRUE(screen->QuestionAnswered);
            screen->Staff_Paintbox->grab(); // paints the labels
            ASSERT_FALSE(screen->PaintedLabels.empty());
            const QRect tip = TipformInstance()->frameGeometry();
            for (QRect label : screen->PaintedLabels) {
                label.moveTopLeft(screen->Staff_Paintbox->mapToGlobal(label.topLeft()));
                EXPECT_FALSE(tip.intersects(label)) << "over the label at " << label.x() << "," << label.y();
            }
            std::vector<QWidget*> controls{screen->InfoLabel};
            for (int k = 1; k <= AnswerButtonCount; ++k)
                controls.push_back(AnswerButtons[size_t(k)]);
            for (QWidget* b : NavigationButtons)
                controls.push_back(b);
            for (QWidget* w : controls) {
                if (w && w->isVisible()) {
                    EXPECT_FALSE(tip.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
                        << w->objectName().toStdString();
                }
            }
        }
        QTest::mouseClick(TipformInstance()->Button_Cancel, Qt::LeftButton);
        main->hide();
    }
}

// A tip beside the exercise never covers what the student answers with, nor the question and its
// commands, nor the score, the progress bar and the percentage of the results bar: on interval
// identification (answer buttons) and interval singing (none), with each
// answer input, in the window of a 1280 x 1024 screen and in that of a 1024 x 768 screen, normal and
// maximized. An answer input switched on while the tip stands moves it out of the way.
TEST_F(TipsInTheProgram, ATipBesideTheExerciseNeverCoversAnAnswerInput)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    main->show();
    enum : int { Buttons = 1, Piano = 2, Guitar = 4, Staff = 8 };
    const char* actions[] = {"Action_AnswerInput_Buttons", "Action_AnswerInput_Piano", "Action_AnswerInput_Guitar",
                             "Action_AnswerInput_Staff"};
    auto useInputs = [&](int inputs) {
        for (int i = 0; i < 4; ++i)
            if (QAction* a = CommandAction(*main, actions[i]); a->isChecked() != bool(inputs & (1 << i)))
                a->trigger();
        QCoreApplication::processEvents();
    };
    // What the student answers with and reads: every one that shows.
    auto covered = [&](const QRect& tip) {
        auto* screen = qobject_cast<TAkkord*>(main->CurrentScreen());
        std::vector<std::pair<std::string, QWidget*>> parts{{"the question", screen->InfoLabel},
                                                            {"the staff", screen->Staff_Paintbox}};
        if (screen->Piano)
            for (QWidget* w : {screen->Piano->KeysBox, screen->Piano->TopFrame, screen->Piano->LeftFrame,
                               screen->Piano->RightFrame, screen->Piano->BottomFrame})
                parts.emplace_back("the piano", w);
        if (screen->Guitar)
            for (QWidget* w : {screen->Guitar->FretboardBox, screen->Guitar->LeftFrame})
                parts.emplace_back("the fretboard", w);
        for (int k = 1; k <= AnswerButtonCount; ++k)
            parts.emplace_back("an answer button", AnswerButtons[size_t(k)]);
        for (QWidget* b : NavigationButtons)
            parts.emplace_back("a question command", b);
        // The results bar's figures, which a click opens the results by.
        for (const char* name : {"Label_CorrectTotal", "Label_Score"})
            parts.emplace_back(name, main->findChild<QLabel*>(QString::fromLatin1(name)));
        parts.emplace_back("the progress bar", main->findChild<QWidget*>(QStringLiteral("PaintBox_Progress")));
        std::vector<std::string> names;
        for (auto& [name, w] : parts)
            if (w && w->isVisible() && tip.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
                names.push_back(name);
        return names;
    };
    const QSize windows[] = {{1005, 830}, {921, 710}, {1024, 742}, {921, 691}};
    const int inputSets[] = {Buttons, Piano, Guitar, Staff, Buttons | Piano | Guitar | Staff};
    for (QSize window : windows)
        for (int exercise : {2, 12})
            for (int inputs : inputSets) {
                SCOPED_TRACE(std::to_string(window.width()) + "x" + std::to_string(window.height()) + " exercise "
                             + std::to_string(exercise) + " inputs " + std::to_string(inputs));
                if (TipShownAside() >= 0)
                    TipformInstance()->Button_Cancel->click();
                main->ExerciseActions()[size_t(exercise)]->trigger();
                main->resize(window);
                useInputs(inputs);
                QuestionActions[0]->trigger();
                QCoreApplication::processEvents();
                Settings.ShownTips = (1u << 8) | TipBitsSettled;
                ASSERT_TRUE(ShowTipAside(8, main->Pages()->currentWidget())) << "no place found";
                const QRect tip = TipformInstance()->frameGeometry();
                for (const std::string& part : covered(tip))
                    ADD_FAILURE() << "the tip covers " << part;
                // The piano and the fretboard switched on mid-question.
                useInputs(inputs | Piano | Guitar);
                QCoreApplication::processEvents();
                if (TipShownAside() >= 0)
                    for (const std::string& part : covered(TipformInstance()->frameGeometry()))
                        ADD_FAILURE() << "after the inputs changed, the tip covers " << part;
            }
    if (TipShownAside() >= 0)
        TipformInstance()->Button_Cancel->click();
    main->hide();
}

} // namespace
} // namespace kv
