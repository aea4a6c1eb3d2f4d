// Names from outside the program (the account's full name, setup file names, a course's title, a
// user's chord) and the setups a teacher saves and hands out, driven through the running program.
#include "common/course_files.h"
#include "common/running_program.h"
#include "setup_files_walk.h"

#include "core/code_page.h"
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "platform/clock.h"
#include "shell/windows/exercise_menu.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/windows/file_chooser.h"
#include "shell/windows/help_viewer.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/report_dialog.h"
#include "shell/results/results_grid.h"
#include "shell/main_window/main_window.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/windows/splash_window.h"
#include "shell/main_window/startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QFileInfo>
#include <QListWidget>
#include <QLineEdit>
#include <QTreeWidget>

#include <fstream>

namespace kv::test {
namespace {

std::string Cp1252(const QString& text) { return EncodeCodePage(text, "CP1252"); }

class NamesAndSetups : public SetupFilesProgram {
protected:
    void TearDown() override
    {
        // The setups the tests opened or made up do not stay for the tests that follow.
        ExerciseSetup = DefaultExerciseSetup();
        Settings = BuiltInSettings();
        RunningProgram::TearDown();
    }
    // Starts the course's lesson of exercise on the start page, gives it an hour of work and `right` of
    // `answered` answers right, and ends it as its question count runs out: the headline of the
    // lesson's end. The start page is shown again after it.
    std::string FinishLesson(TKvintarisMain& main, int exercise, int answered, int right)
    {
        SCOPED_TRACE(exercise);
        TMenuDialog* menu = main.MenuDialog();
        dialogs.clear();
        dialogs.AnswerModal(1); // the lesson's introduction
        menu->RadioButton_OtherTutor->Click();
        menu->ExerciseButtons[size_t(exercise)]->click();
        menu->Button_Begin->click();
        EXPECT_EQ(main.CurrentExercise(), exercise);
        EXPECT_TRUE(main.TutorRunning());
        TExerciseBaseClass* screen = main.ExerciseForms()[size_t(exercise)];
        if (main.CurrentExercise() != exercise || !screen)
            return {};
        screen->FirstStart = NowDateTime() - 1.0 / 24;
        screen->AnsweredCount = answered;
        screen->ScoreSum = right;
        dialogs.AnswerModal(10); // repeat
        dialogs.AnswerModal(1);  // the introduction again
        EXPECT_TRUE(main.CheckTutorQuestionCount());
        std::string headline = EndTutorLessonDialog() ? EndTutorLessonDialog()->Label4->text().toStdString() : "";
        main.ExerciseActions()[0]->trigger();
        return headline;
    }
    // The messages shown so far (their texts as the user reads them).
    std::vector<QString> Messages() const
    {
        std::vector<QString> out;
        for (const ShownDialog& d : dialogs.shown())
            if (d.kind == ShownDialog::Message)
                out.push_back(LanguageToDisplay(d.text));
        return out;
    }
    bool Told(const QString& part) const
    {
        for (const QString& m : Messages())
            if (m.contains(part))
                return true;
        return false;
    }
};

// The account's full name (UTF-8 in the password database) becomes the new user's name in the
// record's code page and reads right on the start page; a letter the code page lacks is kept as "?"
// and the student is told.
TEST_F(NamesAndSetups, TheAccountsFullNameIsStoredInTheRecordsCodePage)
{
    struct Case {
        QString account;
        QString shown;
        bool told;
    };
    const Case cases[] = {
        {QStringLiteral("Zoë Ångström"), QStringLiteral("Zoë Ångström"), false},
        {QStringLiteral("Łukasz Żak"), QStringLiteral("?ukasz ?ak"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString());
        QTemporaryDir caseDir;
        StartupOptions o;
        ASSERT_NO_FATAL_FAILURE(SetUpPrivateProgram(caseDir.path().toStdString() + "/", o));
        o.sequencer = &sequencer;
        o.midiOutDevices = &outDevices;
        o.midiInDevices = &inDevices;
        o.accountInfo = [&c](const std::string&, TUserAccountInfo& info) {
            info = TUserAccountInfo{};
            info.FullName = c.account.toStdString();
            return true;
        };
        dialogs.clear();
        KvintarisProgram program(o);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(udata::Get(CurrentUser->Rec.FullName), Cp1252(c.shown));
        TMenuDialog* menu = program.mainWindow()->MenuDialog();
        ASSERT_FALSE(menu->InfoLines.isEmpty());
        EXPECT_TRUE(menu->InfoLines[0].startsWith(c.shown)) << menu->InfoLines[0].toStdString();
        EXPECT_EQ(Told(QStringLiteral("cannot be written")), c.told);
        if (c.told) {
            EXPECT_TRUE(Told(QLatin1Char('"') + c.shown + QLatin1Char('"'))) << "the message names it as kept";
        }
    }
}

// "Gr. 7 intervals" has a dot of its own: it is still saved as a setup (".kvr"), listed by Ctrl+O on
// the start page and taken as the student's setup; a name beyond ASCII is listed as written and
// enters the results in the record's code page.
TEST_F(NamesAndSetups, ASetupNamedWithADotOrAccentsIsSavedListedAndOpenedAgain)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    for (const QString& typed : {QStringLiteral("Gr. 7 intervals"), QStringLiteral("Class 3B, Zoë")}) {
        SCOPED_TRACE(typed.toStdString());
        const QString file = typed + QStringLiteral(".kvr");
        main->ExerciseActions()[2]->trigger();
        ExerciseSetup.IntervalIdentification.Items[4] ^= 1;
        main->SetSetupModified(true);
        SaveAs(*main, typed);
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(PrivatePath) + file));
        EXPECT_TRUE(main->windowTitle().endsWith(file)) << main->windowTitle().toStdString();

        // Work stored under the setup carries its name.
        TExerciseBaseClass* screen = main->ExerciseForms()[2];
        screen->FirstStart = NowDateTime() - 1.0 / 24;
        screen->AnsweredCount = 6;
        screen->ScoreSum = 4;
        main->StoreExerciseResults(uint16_t(1u << 1), false, false);
        LoadUserResults(main->CurrentUserId());
        ASSERT_FALSE(UserResults->empty());
        EXPECT_EQ(udata::Get(UserResults->back().Info->Rec.LessonName), Cp1252(file));

        // From the start page, Ctrl+O lists it and makes it the student's setup.
        main->ExerciseActions()[0]->trigger();
        ASSERT_EQ(main->CurrentExercise(), 0);
        Settings.TutorMode = 1;
        dialogs.clear();
        EXPECT_TRUE(OpenWithCtrlO(*main, file));
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(udata::Get(CurrentUser->Rec.CustomSetupFile), PrivatePath + file.toStdString());
        EXPECT_EQ(Settings.TutorMode, 0);
        EXPECT_TRUE(main->MenuDialog()->RadioButton_LoadExSetup->Caption().contains(typed))
            << main->MenuDialog()->RadioButton_LoadExSetup->Caption().toStdString();
    }
}

// A file that is no setup is refused with the reason and its name, from Ctrl+O on the start page as
// inside an exercise; a setup cut short is called damaged. The student keeps the setup and training
// mode he had.
TEST_F(NamesAndSetups, Ctrl_O_RefusesADamagedOrForeignFileNamingIt)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = program.Start() ? program.mainWindow() : nullptr;
    ASSERT_NE(main, nullptr);
    Settings.ShownTips = 0;
    std::ofstream(PrivatePath + "garbage.kvr", std::ios::binary) << std::string(3000, 'J');
    const QByteArray whole = ExerciseSetupFileBytes(DefaultExerciseSetup(), false, {});
    std::ofstream(PrivatePath + "cut short.kvr", std::ios::binary) << whole.left(900).toStdString();
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage.kvr", "not a Kvintaris 5.0 exercise setup"},
        {"cut short.kvr", "damaged"},
    };
    for (int exercise : {0, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(exercise) + " " + c.file);
            main->ExerciseActions()[size_t(exercise)]->trigger();
            ASSERT_EQ(main->CurrentExercise(), exercise);
            udata::Set(CurrentUser->Rec.CustomSetupFile, "");
            Settings.TutorMode = exercise == 0 ? 1 : 0;
            const std::string setupBefore = main->SetupFileName();
            dialogs.clear();
            EXPECT_TRUE(OpenWithCtrlO(*main, QString::fromLatin1(c.file)));
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_TRUE(Messages()[0].contains(QString::fromLatin1(c.reason))) << Messages()[0].toStdString();
            EXPECT_TRUE(Messages()[0].contains(QString::fromStdString(PrivatePath) + QString::fromLatin1(c.file)))
                << Messages()[0].toStdString();
            EXPECT_EQ(udata::Get(CurrentUser->Rec.CustomSetupFile), "");
            EXPECT_EQ(Settings.TutorMode, exercise == 0 ? 1 : 0);
            EXPECT_EQ(main->SetupFileName(), setupBefore);
        }
}

// The folder button beside "My exercise setup" opens the file chooser, and the file chosen becomes
// the student's setup.
TEST_F(NamesAndSetups, TheFolderButtonBesideMyExerciseSetupOpensASetup)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    ExerciseSetup.IntervalIdentification.Items[4] ^= 1;
    main->SetSetupModified(true);
    SaveAs(*main, QStringLiteral("mine"));
    WriteExerciseSetupFile(QString::fromStdString(PrivatePath + "other.kvr"), DefaultExerciseSetup(), false);
    main->ExerciseActions()[0]->trigger();
    ASSERT_TRUE(OpenWithCtrlO(*main, QStringLiteral("mine.kvr"))); // the student's own setup now
    TMenuDialog* menu = main->MenuDialog();
    ASSERT_TRUE(menu->SpeedButton2->isVisibleTo(menu));
    bool listed = false;
    dialogs.names.clear();
    dialogs.act = [&](const std::string& name) {
        if (name != "TKVfileChooser")
            return 2;
        TKVfileChooser& chooser = KVfileChooser();
        for (int row = 0; row < chooser.ListView1->topLevelItemCount(); ++row)
            if (chooser.ListView1->topLevelItem(row)->text(0) == QStringLiteral("other.kvr")) {
                listed = true;
                chooser.SelectItem(row);
                return 1;
            }
        return 2;
    };
    QTest::mouseClick(menu->SpeedButton2, Qt::LeftButton);
    dialogs.act = nullptr;
    EXPECT_EQ(dialogs.names, std::vector<std::string>{"TKVfileChooser"});
    EXPECT_TRUE(listed);
    EXPECT_EQ(udata::Get(CurrentUser->Rec.CustomSetupFile), PrivatePath + "other.kvr");
    EXPECT_TRUE(menu->RadioButton_LoadExSetup->Caption().contains(QStringLiteral("other")))
        << menu->RadioButton_LoadExSetup->Caption().toStdString();
}

// While "My exercise setup" is chosen on the start page the title names that setup, whether it was
// named on the command line or chosen with a click; the customised exercise is named as such.
TEST_F(NamesAndSetups, TheStartPageTitleNamesTheOwnSetupWhileItIsChosen)
{
    ASSERT_TRUE(ForceDirectories(root + "files"));
    WriteExerciseSetupFile(QString::fromStdString(root + "files/Gr. 7 intervals.kvr"), DefaultExerciseSetup(), false);
    options.arguments = {root + "files/Gr. 7 intervals.kvr"};
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    TMenuDialog* menu = main->MenuDialog();
    ASSERT_EQ(main->CurrentExercise(), 0);
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Gr. 7 intervals.kvr");
    menu->RadioButton_CustomExSetup->Click();
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Customized");
    menu->RadioButton_LoadExSetup->Click();
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Gr. 7 intervals.kvr");
}

// A file named on the command line that cannot be opened as a setup or tutor is not passed over
// without a word, and changes nothing.
TEST_F(NamesAndSetups, AFileOnTheCommandLineThatCannotBeOpenedIsNamedInAMessage)
{
    ASSERT_TRUE(ForceDirectories(root + "files"));
    std::ofstream(root + "files/garbage.kvr", std::ios::binary) << std::string(3000, 'J');
    std::ofstream(root + "files/notes.txt") << "my notes";
    WriteExerciseSetupFile(QString::fromStdString(root + "files/Gr. 7 intervals.kvr"), DefaultExerciseSetup(), false);
    struct Case {
        std::string argument;
        const char* told; // nullptr: taken without a message
    };
    const Case cases[] = {
        {root + "files/missing.kvr", "File does not exist"},
        {root + "files/notes.txt", "neither an exercise setup"},
        {root + "files/garbage.kvr", "not a Kvintaris 5.0 exercise setup"},
        {root + "files/Gr. 7 intervals.kvr", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        options.arguments = {c.argument};
        dialogs.clear();
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        const std::string own = udata::Get(CurrentUser->Rec.CustomSetupFile);
        if (c.told) {
            EXPECT_TRUE(Told(QString::fromUtf8(c.told)));
            EXPECT_NE(own, c.argument);
        } else {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(own, c.argument);
            EXPECT_EQ(Settings.TutorMode, 0);
        }
        ASSERT_TRUE(program.mainWindow()->close());
    }
}

// A setup file holds item numbers, not the tones of a user's own chords: a setup from another
// computer that asks for chords not defined here says which are left out.
TEST_F(NamesAndSetups, ASetupAskingForOwnItemsNotDefinedHereSaysWhichAreLeftOut)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    TExerciseSetupRec other = DefaultExerciseSetup();
    other.ChordIdentification.Items[39] = 1; // chord 40: nobody's here
    other.ScaleIdentification.Items[44] = 1; // scale 45
    ASSERT_EQ(ItemCount(Definitions, DefinitionKind::Chords, 40), 0);
    WriteExerciseSetupFile(QString::fromStdString(PrivatePath + "from school.kvr"), other, false);
    dialogs.clear();
    EXPECT_TRUE(OpenWithCtrlO(*main, QStringLiteral("from school.kvr")));
    ASSERT_TRUE(Told(QStringLiteral("left out")));
    const QString told = Messages().back();
    EXPECT_TRUE(told.contains(QStringLiteral(": 40"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral(": 45"))) << told.toStdString();

    // A setup that asks only for items defined here says nothing.
    WriteExerciseSetupFile(QString::fromStdString(PrivatePath + "plain.kvr"), DefaultExerciseSetup(), false);
    dialogs.clear();
    EXPECT_TRUE(OpenWithCtrlO(*main, QStringLiteral("plain.kvr")));
    EXPECT_TRUE(Messages().empty());
}

// A chord named in the chord editor goes into the definitions in the record's code page and is
// listed as typed; a letter the code page lacks is kept as "?" and the user is told.
TEST_F(NamesAndSetups, AUserChordsNameIsStoredInTheRecordsCodePage)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    struct Case {
        QString typed;
        QString stored;
        bool told;
    };
    const Case cases[] = {
        {QStringLiteral("Zoë's triad"), QStringLiteral("Zoë's triad"), false},
        {QStringLiteral("Łódź chord"), QStringLiteral("?ód? chord"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        int row = -1;
        dialogs.act = [&](const std::string& name) {
            if (name == "ChordEdit") {
                ChordEdit->Edit1->setText(c.typed);
                ChordEdit->Model().Clear();
                for (int n : {60, 64, 67})
                    ChordEdit->Model().AddTone(n);
                return 1;
            }
            ChordOps->Action_Chord_New->trigger();
            row = ChordOps->CheckListBox_Items->currentRow();
            return 1;
        };
        dialogs.clear();
        CommandAction(*main, "Action_ExSetup")->trigger();
        dialogs.act = nullptr;
        ASSERT_GE(row, 27);
        int item = 0;
        for (int i = 28; i <= 120 && !item; ++i)
            if (NameText(Definitions.Chords.names[i - 1]) == Cp1252(c.stored))
                item = i;
        EXPECT_NE(item, 0) << "stored in the code page";
        EXPECT_EQ(Told(QStringLiteral("cannot be written")), c.told);
    }
}

// A course compiled from a UTF-8 source keeps its title in the tutor's code page, so every place
// that shows it (the start page, the lesson introduction, the results) reads it right.
TEST_F(NamesAndSetups, ACoursesTitleBeyondAsciiReadsRightOnTheStartPage)
{
    const std::string source = "title: Zoë's course\nauthor: Zoë Ångström\ndescription: For class 3B\n\n"
                               "[lesson]\nexercise: 2\nname: Thirds for Zoë\nquestions: 5\nitems: m3; M3\n";
    CompiledCourse course;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), course, error)) << error;
    EXPECT_EQ(course.Title, Cp1252(QStringLiteral("Zoë's course")));
    EXPECT_TRUE(course.Warnings.empty());
    const auto image = BuildTutorImage(course.Title, course.Description, course.Author,
                                       reinterpret_cast<const uint8_t*>(&DefaultDefinitions()), course.Lessons);
    const std::string tutor = root + "Zoe.tut";
    std::ofstream(tutor, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    options.arguments = {tutor};
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TMenuDialog* menu = program.mainWindow()->MenuDialog();
    EXPECT_TRUE(menu->RadioButton_OtherTutor->Caption().contains(QStringLiteral("Zoë's course")))
        << menu->RadioButton_OtherTutor->Caption().toStdString();

    // A letter the code page cannot hold is kept as "?" and the compiler says on which line.
    CompiledCourse lossy;
    ASSERT_TRUE(CompileCourseSource("title: Łódź\n\n[lesson]\nexercise: 2\nname: a\nquestions: 5\nitems: M3\n",
                                    DefaultDefinitions(), lossy, error))
        << error;
    EXPECT_EQ(lossy.Title,
              "?\xF3"
              "d?");
    ASSERT_EQ(lossy.Warnings.size(), 1u);
    EXPECT_EQ(lossy.Warnings[0].rfind("line 1:", 0), 0u);
}

// ---------------------------------------------------------------- the results' tools

class ResultsTools : public NamesAndSetups {
protected:
    // The start applies the language's help file: the built one is set afterwards.
    TKvintarisMain* StartOn(KvintarisProgram& program, int exercise)
    {
        TKvintarisMain* main = NamesAndSetups::StartOn(program, exercise);
        SetHelpFile(KV_HELP_DIR "/English/English.qhc");
        return main;
    }
    void TearDown() override
    {
        CloseHelp();
        SetHelpFile({});
        NamesAndSetups::TearDown();
    }
    static QWidget* Window(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name))
                return w;
        return nullptr;
    }
    static QString HelpPage() { return HelpWindow() ? HelpWindow()->CurrentPage() : QString(); }
    // Results of the logged-in user in two exercises, the last of them a year ago.
    static void StoreOldResults(TKvintarisMain& main)
    {
        for (int k = 0; k < 4; ++k) {
            TResultRec r{};
            r.UserId = main.CurrentUserId();
            r.Exercise = uint16_t(k % 2 ? 4 : 2);
            r.FirstStart = NowDateTime() - 400 + k;
            r.Answered = 10;
            r.Score = 5;
            udata::Set(r.LessonName, "Old setup");
            ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
        }
    }
    static size_t StoredCount(TKvintarisMain& main)
    {
        LoadUserResults(main.CurrentUserId());
        return UserResults ? UserResults->size() : 0;
    }
};

// F1 in the print dialog, the delete dialog and the user's properties opens the page on them, and
// help asked for from a modal dialog belongs to it: it stands in front and takes input.
TEST_F(ResultsTools, F1InTheResultsDialogsOpensTheirPagesInFront)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    StoreOldResults(*main);
    struct Case {
        const char* window;
        const char* page;
    };
    const Case cases[] = {{"TReports", "print_results.html"},
                          {"TDeleteDialog", "results.html"},
                          {"TUserProperties", "user_properties.html"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        CloseHelp();
        bool asked = false;
        dialogs.act = [&](const std::string& name) {
            if (name == "ExSetupParentForm") {
                ExSetupParentForm->Action_DeleteListuserResults->trigger();
                return 2;
            }
            if (name != c.window)
                return 2;
            QWidget* w = Window(c.window);
            if (!w)
                w = DeleteDialog;
            EXPECT_NE(w, nullptr);
            if (!w)
                return 2;
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            QTest::keyClick(w, Qt::Key_F1);
            asked = true;
            EXPECT_EQ(HelpPage().toStdString(), c.page);
            EXPECT_TRUE(HelpWindow() && HelpWindow()->isVisible());
            EXPECT_EQ(HelpWindow() ? HelpWindow()->parentWidget() : nullptr, w) << "in front of the dialog";
            w->hide();
            w->setWindowModality(Qt::NonModal);
            return 2;
        };
        if (std::string(c.window) == "TReports")
            CommandAction(*main, "Action_Print")->trigger();
        else if (std::string(c.window) == "TDeleteDialog")
            CommandAction(*main, "Action_Results")->trigger();
        else
            CommandAction(*main, "Action_LoginUserInfo")->trigger();
        dialogs.act = nullptr;
        EXPECT_TRUE(asked);
    }
}

// "Which exercise do you want to practice?" under the start page's board, once the introduction has
// scrolled up, is a link to the help on choosing an exercise.
class StartPageHelp : public ResultsTools { };

TEST_F(StartPageHelp, TheQuestionUnderTheBoardOpensTheHelpOnChoosing)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    main->ExerciseActions()[0]->trigger();
    main->show();
    TMenuDialog* menu = main->MenuDialog();
    for (int tick = 0; tick < 20000 && !menu->Label_WhatExerciseToChoose->isVisible(); ++tick)
        menu->Timer_PageScrollerTimer(); // the student waits for the board to stop
    ASSERT_TRUE(menu->Label_WhatExerciseToChoose->isVisible());
    CloseHelp();
    // Clicked on the screen: through the window, as the window system delivers it.
    QLabel* question = menu->Label_WhatExerciseToChoose;
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, question->mapTo(main, question->rect().center()));
    EXPECT_EQ(HelpPage().toStdString(), "exercise_menu.html");
    EXPECT_TRUE(HelpWindow() && HelpWindow()->isVisible());
}

// Closing the main window with the help open ends the program: nothing is left that keeps it
// running.
TEST_F(ResultsTools, ClosingTheMainWindowWithHelpOpenLeavesNoWindow)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    CommandAction(*main, "Action_HelpContext")->trigger();
    ASSERT_TRUE(HelpWindow() && HelpWindow()->isVisible());
    ASSERT_TRUE(main->close());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose))
            << w->objectName().toStdString() << " would keep the program running";
}

// Delete results says what goes (whose results, up to which day, in every exercise) and deletes
// nothing unless the answer is yes.
TEST_F(ResultsTools, DeleteResultsAsksFirstAndDeletesOnlyAfterYes)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    StoreOldResults(*main);
    ASSERT_EQ(StoredCount(*main), 4u);
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        dialogs.clear();
        dialogs.AnswerWith(answer);
        dialogs.act = [&](const std::string& name) {
            if (name == "ExSetupParentForm")
                ExSetupParentForm->Action_DeleteListuserResults->trigger();
            else if (name == "TDeleteDialog") {
                DeleteDialog->DateTimePicker1->setDate(QDate::currentDate().addDays(-100));
                DeleteDialog->Button_Delete->click();
            }
            return 2;
        };
        CommandAction(*main, "Action_Results")->trigger();
        dialogs.act = nullptr;
        ASSERT_FALSE(Messages().empty());
        const QString question = Messages().front();
        EXPECT_TRUE(question.contains(QStringLiteral("all exercises"))) << question.toStdString();
        EXPECT_TRUE(
            question.contains(QLocale::system().toString(QDate::currentDate().addDays(-100), QLocale::ShortFormat)));
        EXPECT_EQ(StoredCount(*main), answer == MsgResult::Yes ? 0u : 4u);
    }
}

// In the print dialog "All exercises" shows what its boxes say: grey when some are ticked.
TEST_F(ResultsTools, ThePrintDialogsAllBoxFollowsItsExercises)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    main->ExerciseActions()[0]->trigger(); // from the start page: every exercise ticked
    dialogs.act = [&](const std::string& name) {
        auto* r = qobject_cast<TReports*>(Window("TReports"));
        EXPECT_EQ(name, "TReports");
        if (!r)
            return 2;
        r->show();
        EXPECT_EQ(r->CheckBox_AllExercises->checkState(), Qt::Checked);
        r->ExerciseBoxes[3]->click();
        EXPECT_EQ(r->CheckBox_AllExercises->checkState(), Qt::PartiallyChecked);
        r->ExerciseBoxes[3]->click();
        EXPECT_EQ(r->CheckBox_AllExercises->checkState(), Qt::Checked);
        r->CheckBox_AllExercises->click();
        EXPECT_EQ(r->CheckBox_AllExercises->checkState(), Qt::Unchecked);
        EXPECT_FALSE(r->ExerciseBoxes[5]->isChecked());
        r->ExerciseBoxes[5]->click();
        EXPECT_EQ(r->CheckBox_AllExercises->checkState(), Qt::PartiallyChecked);
        r->hide();
        return 2;
    };
    CommandAction(*main, "Action_Print")->trigger();
    dialogs.act = nullptr;
}

// The two velocities of the metronome box are named apart.
TEST_F(ResultsTools, TheMetronomeBoxNamesItsTwoVelocitiesApart)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    dialogs.act = [&](const std::string& name) {
        QWidget* settings = Window("TProgramSettings");
        EXPECT_NE(settings, nullptr) << name;
        if (!settings)
            return 2;
        QWidget* box = settings->findChild<QWidget*>(QStringLiteral("Panel_Metronome"));
        EXPECT_NE(box, nullptr);
        if (!box)
            return 2;
        QStringList captions;
        for (QLabel* l : box->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                captions << l->text();
        EXPECT_EQ(captions.count(QStringLiteral("Velocity")), 1) << captions.join(" | ").toStdString();
        EXPECT_TRUE(captions.contains(QStringLiteral("Velocity (Accented beat)")))
            << captions.join(" | ").toStdString();
        return 2;
    };
    CommandAction(*main, "Menub_Programsettings")->trigger();
    dialogs.act = nullptr;
}

// ---------------------------------------------------------------- tutors

// A course written for these tests: one lesson of interval identification and one of chord
// identification, each of five questions with a pass mark of 60 %.
bool WriteTwoExerciseCourse(const std::string& target)
{
    const std::string source
        = "title: Two steps\nauthor: Class 3B\ndescription: Two lessons\n\n"
          "[lesson]\nexercise: 2\nname: Thirds\nquestions: 5\npass: 60\nrepeat: 20\nitems: m3; M3\n\n"
          "[lesson]\nexercise: 1\nname: Triads\nquestions: 5\npass: 60\nrepeat: 20\nitems: Major; Minor\n";
    CompiledCourse course;
    std::string error;
    if (!CompileCourseSource(source, DefaultDefinitions(), course, error))
        return ADD_FAILURE() << error, false;
    const auto image = BuildTutorImage(course.Title, course.Description, course.Author,
                                       reinterpret_cast<const uint8_t*>(&DefaultDefinitions()), course.Lessons);
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return bool(out);
}

// Passing the last lesson of one exercise completes that exercise's lessons; the tutor is completed
// when the last lessons of all its exercises are passed.
TEST_F(NamesAndSetups, TheEndOfTheLastLessonSaysWhatIsCompleted)
{
    ASSERT_TRUE(WriteTwoExerciseCourse(root + "two.tut"));
    options.arguments = {root + "two.tut"};
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    Settings.ShownTips = 0;
    TKvintarisMain* main = program.mainWindow();
    ASSERT_TRUE(main->MenuDialog()->RadioButton_OtherTutor->isVisible());
    EXPECT_EQ(FinishLesson(*main, 2, 5, 5), "You scored 100% in lesson 1 and completed every lesson of this exercise!");
    EXPECT_EQ(FinishLesson(*main, 1, 5, 5), "You scored 100% in lesson 1 and completed the course!");
}

// A last lesson passed with 2 of 3 answers (67 % against a pass mark of 67 %) counts as passed when
// the course's completion is judged, as the end of that lesson said.
TEST_F(NamesAndSetups, ALessonPassedAtItsMarkCountsForTheCourse)
{
    const std::string source
        = "title: Two steps\n\n"
          "[lesson]\nexercise: 2\nname: Thirds\nquestions: 3\npass: 67\nrepeat: 20\nitems: m3; M3\n\n"
          "[lesson]\nexercise: 1\nname: Triads\nquestions: 3\npass: 67\nrepeat: 20\nitems: Major; Minor\n";
    ASSERT_TRUE(test::WriteCourseText(source, root + "two.tut"));
    options.arguments = {root + "two.tut"};
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    Settings.ShownTips = 0;
    TKvintarisMain* main = program.mainWindow();
    EXPECT_EQ(FinishLesson(*main, 2, 3, 2), "You scored 67% in lesson 1 and completed every lesson of this exercise!");
    EXPECT_EQ(FinishLesson(*main, 1, 3, 3), "You scored 100% in lesson 1 and completed the course!");
}

// A tutor that an import brings is offered on the start page at once.
TEST_F(NamesAndSetups, AnImportedTutorIsOfferedOnTheStartPageAtOnce)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    TMenuDialog* menu = main->MenuDialog();
    ASSERT_FALSE(menu->RadioButton_OtherTutor->isVisible());
    dialogs.act = [&](const std::string& name) {
        if (name != "TExportImport")
            return 2;
        // What an import of a package with the student's own tutor leaves behind.
        EXPECT_TRUE(ForceDirectories(CommonPath));
        EXPECT_TRUE(WriteTwoExerciseCourse(CommonPath + "two.tut"));
        udata::Set(CurrentUser->Rec.Tutor.CustomFile, CommonPath + "two.tut");
        CurrentUser->Rec.Tutor.Kind = 2;
        return 1;
    };
    CommandAction(*main, "Menub_ImportUser")->trigger();
    dialogs.act = nullptr;
    EXPECT_TRUE(menu->RadioButton_OtherTutor->isVisible());
    EXPECT_TRUE(menu->RadioButton_OtherTutor->Caption().contains(QStringLiteral("Two steps")));
}

// The lesson generator of custom mode saves a changed setup before the lessons' setups take its
// place, asks first, and the results it adds are listed as intact (black) at once.
TEST_F(NamesAndSetups, TheLessonGeneratorAsksBeforeReplacingTheSetupAndItsRowsAreIntact)
{
    ASSERT_TRUE(WriteTwoExerciseCourse(root + "prog/Language/Stdtut_English.tut"));
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    ExerciseSetup.IntervalIdentification.Items[30] = 1;
    main->SetSetupModified(true);
    const TExerciseSetupRec customised = ExerciseSetup;
    const uint8_t savedMode = CustomMode;
    CustomMode = 1;
    const size_t before = UserResults ? UserResults->size() : 0;
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        dialogs.clear();
        dialogs.AnswerInput(std::string("4"));
        dialogs.AnswerWith(answer);
        main->FormKeyDown(Qt::Key_3, int(Qt::AltModifier));
        ASSERT_FALSE(Messages().empty());
        EXPECT_TRUE(Messages().back().contains(QStringLiteral("Go on?")));
        if (answer == MsgResult::No) {
            EXPECT_FALSE(ExerciseSetupChanged(ExerciseSetup, customised));
        }
    }
    CustomMode = savedMode;
    // The customised setup was kept in its file before it was replaced.
    TExerciseSetupRec kept;
    ASSERT_TRUE(ReadExerciseSetupFile(QString::fromStdString(PrivatePath + "CustomAutosave.kvr"), kept, true));
    EXPECT_FALSE(ExerciseSetupChanged(kept, customised));
    // The results view lists the new rows as intact.
    dialogs.act = [&](const std::string& name) {
        if (name == "ExSetupParentForm") {
            EXPECT_EQ(UserResults ? UserResults->size() : 0, before + 4);
            EXPECT_FALSE(UserResult->RowChecks.empty());
            for (int row = 0; row < int(UserResult->RowChecks.size()); ++row)
                EXPECT_FALSE(UserResult->RowIsUnchecked(row)) << row;
        }
        return 2;
    };
    CommandAction(*main, "Action_Results")->trigger();
    dialogs.act = nullptr;
    main->ExerciseActions()[0]->trigger(); // the standard course's tutor mode ends with the exercise
}

} // namespace
} // namespace kv::test
