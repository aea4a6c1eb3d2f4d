#include "shell/main_window/startup.h"
#include "common/main_window_probe.h"

#include "common/acting_dialogs.h"
#include "common/course_files.h"
#include "common/running_program.h"
#include "../core/tutor_test_support.h"

#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/registry_values.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/users.h"
#include "core/userdata_bridge.h"
#include "core/userdata_file.h"
#include "engine/microphone_input.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"
#include "platform/window_message.h"
#include "engine/exercise_base.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "shell/main_window/main_window.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/results/user_data_dialog.h"
#include "shell/main_window/session_end.h"
#include "shell/main_window/user_figures.h"
#include "shell/settings/config_wizard.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/splash_window.h"
#include "shell/widgets/owner_drawn_controls.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QPointer>
#include <QWindow>
#include <QPaintEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace kv {
namespace {

// MIDI output devices of a machine with the built-in synthesizer and one port; opening is recorded.
class FakeOutDevices : public IMidiOutDevices {
public:
    struct Output : IMidiOutput {
        explicit Output(int& prepared)
            : prepared_(prepared)
        { }
        void ShortMsg(uint32_t) override { }
        void Prepare() override { ++prepared_; }
        int& prepared_;
    };
    std::vector<TMidiDeviceInfo> List() override { return {{BuiltInSynthId, BuiltInSynthName}, {0, "USB Keyboard"}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo& device, std::string&) override
    {
        opened.push_back(device.Name);
        return std::make_unique<Output>(prepared);
    }
    std::vector<std::string> opened;
    int prepared = 0; // times the output was told that questions are coming
};

std::string ReadRegistry(RegistryRoot root, const std::string& key, const std::string& name)
{
    auto k = ProgRegistry().OpenKeyReadOnly(root, key);
    return k ? k->ReadString(name).value_or("<missing>") : "<no key>";
}

void WriteRegistry(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value)
{
    auto k = ProgRegistry().OpenKeyForWrite(root, key);
    ASSERT_TRUE(k);
    k->WriteString(name, value);
    ASSERT_TRUE(k->Close());
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_NO_FATAL_FAILURE(test::SetUpPrivateProgram(root, options));
        options.sequencer = &sequencer;
        options.midiOutDevices = &outDevices;
        options.midiInDevices = &inDevices;
        // The start-up waits for the first paint however long a loaded machine takes to draw it: the
        // order of what comes before and after it does not hang on the machine's speed.
        options.firstPaintTimeLimitMs = 0;
    }
    void TearDown() override { test::TearDownPrivateProgram(); }
    QTemporaryDir dir;
    std::string root;
    TSequencer sequencer{TSequencer::Virtual};
    FakeOutDevices outDevices;
    test::NoMidiInDevices inDevices;
    StartupOptions options;
    ScopedScriptedDialogs dialogs;
    // What was shown besides the configuration wizard, which a first start opens.
    std::vector<ShownDialog> Boxes() const
    {
        std::vector<ShownDialog> out;
        for (const ShownDialog& d : dialogs.shown())
            if (!(d.kind == ShownDialog::Modal && d.text == "TConfigWizard"))
                out.push_back(d);
        return out;
    }
    bool WizardShown() const { return Boxes().size() != dialogs.shown().size(); }
};

TEST_F(Startup, FormsAreCreatedInTheirOrderAndTheScreensGetTheirNumbers)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    const QStringList want = {
        "TKvintarisMain",  "TUserResult",    "TExportImport",    "TTutorLessonIntro",  "TKVfileChooser",
        "TRytmeOps",       "TMelodyOps",     "TChordOps",        "TExSetupParentForm", "tExChordID",
        "tExIntervalID",   "TIntervalSam",   "TRhythmReading",   "tExChordInvID",      "tExScaleID",
        "tExMelodicDict",  "tExChordProgID", "TRhythmImitation", "TRhythmCorrection",  "TRhythmNotate",
        "tExIntervalSing", "TMenuDialog",
    };
    EXPECT_EQ(program.creationOrder(), want);
    // The export and import dialog is the real one, made at its place in the order.
    EXPECT_EQ(program.form("TExportImport"), &ExportImport());
    TKvintarisMain* main = program.mainWindow();
    ASSERT_EQ(KvintarisMain, main);
    const char* byNumber[13] = {
        nullptr,          "tExChordID",        "tExIntervalID",  "TIntervalSam", "TRhythmImitation",
        "TRhythmReading", "TRhythmCorrection", "tExChordInvID",  "tExScaleID",   "tExMelodicDict",
        "tExChordProgID", "TRhythmNotate",     "tExIntervalSing"};
    for (int i = 1; i <= 12; ++i) {
        TExerciseBaseClass* screen = main->ExerciseForms()[static_cast<size_t>(i)];
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->objectName(), byNumber[i]);
        EXPECT_EQ(screen->ExerciseNumber, i);
        EXPECT_EQ(main->Pages()->indexOf(screen), i);
        // Every exercise has its screen; the instrument screens take the answer-input panels.
        const bool pitch = i == 1 || i == 2 || i == 7 || i == 8 || i == 9 || i == 10 || i == 12;
        EXPECT_EQ(qobject_cast<TAkkord*>(screen) != nullptr, pitch) << i;
        // The piano's key lights tick from the main window's timer on every screen with a piano.
        EXPECT_EQ(bool(main->ScreenCalls()[size_t(i)].LightTick), pitch || i == 3) << i;
        EXPECT_EQ(bool(main->ScreenCalls()[size_t(i)].UpdateInstrumentPanels), pitch || i == 3) << i;
        EXPECT_EQ(bool(main->ScreenCalls()[size_t(i)].TimeLimitExpired), i == 3 || i == 4 || i == 5) << i;
    }
    EXPECT_EQ(main->CurrentExercise(), 0);
    EXPECT_EQ(main->Pages()->currentWidget(), program.form("TMenuDialog"));
    EXPECT_EQ(main->windowTitle(), "Kvintaris - Customized"); // the training mode chosen (no course here)
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Startup, AFirstStartCreatesTheUserAndItsSettingsAndTheSecondFindsThem)
{
    uint16_t id = 0;
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        EXPECT_TRUE(main->FirstRun());
        EXPECT_FALSE(test::MainWindowProbe::CurrentUserExisted(*main));
        EXPECT_FALSE(test::MainWindowProbe::FirstShowPending(*main));
        EXPECT_TRUE(test::MainWindowProbe::AccessApplied(*main));
        ASSERT_TRUE(CurrentUser);
        EXPECT_EQ(SelectedUser, CurrentUser.get());
        id = CurrentUser->Rec.UserId;
        EXPECT_GT(id, 0);
        if (passwd* pw = getpwuid(geteuid())) {
            EXPECT_EQ(test::MainWindowProbe::LoginName(*main), pw->pw_name);
            EXPECT_TRUE(SameTextAscii(udata::Get(CurrentUser->Rec.LoginName), pw->pw_name));
        }
        EXPECT_FALSE(udata::Get(CurrentUser->Rec.FullName).empty());
        // The new user was saved at once, with a settings record from the built-in one.
        EXPECT_EQ(std::filesystem::file_size(UsersFileName()), 1256u);
        // The data folders; the built-in setup and definitions; the language (English, loaded).
        EXPECT_TRUE(DirectoryExists(SharedPath + "Data/Results"));
        EXPECT_EQ(PrivatePath, root + "xdg/Kvintaris/");
        EXPECT_FALSE(ExerciseSetupChanged(ExerciseSetup, DefaultExerciseSetup()));
        EXPECT_EQ(Settings.Language.str(), "English");
        EXPECT_EQ(ExerciseNames[1], "Chord identification");
        EXPECT_EQ(main->ExerciseActions()[2]->iconText(), "Interval identification");
        EXPECT_TRUE(WizardShown());                        // a first start asks for the sound and the instrument
        EXPECT_EQ(Settings.SetupFolder.str(), CommonPath); // missing folders fall back
        EXPECT_EQ(Settings.TutorFolder.str(), CommonPath);
        // The settings were applied: the window has the place FormRects[0] says, as far as the
        // screen holds it with the window's frame (the built-in place is as wide as this screen).
        const TFormRect r = Settings.FormRects[0];
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int frame = main->frameGeometry().width() - main->width();
        EXPECT_TRUE(screen.contains(main->frameGeometry()));
        EXPECT_EQ(main->geometry().top(), r.Top);
        EXPECT_EQ(main->height(), r.Height);
        EXPECT_EQ(main->frameGeometry().width(), std::min(r.Width + frame, screen.width()));
        EXPECT_EQ(main->palette().color(QPalette::Window), QColor(0xE8, 0xD0, 0xA0));
        // The first-run flag is reset for the next start (no machine-wide key: in the user's).
        EXPECT_EQ(ReadRegistry(RegistryRoot::CurrentUser, kProgramKey, "Firsttime"), "FALSE");
        ASSERT_TRUE(main->close());
    }
    EXPECT_FALSE(CurrentUser); // freed with the main window
    EXPECT_EQ(std::filesystem::file_size(SettingsFileName()), 1782u);
    EXPECT_EQ(std::filesystem::file_size(UsersBackupFileName()), 1256u);
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        EXPECT_FALSE(main->FirstRun());
        EXPECT_TRUE(test::MainWindowProbe::CurrentUserExisted(*main));
        ASSERT_TRUE(CurrentUser);
        EXPECT_EQ(CurrentUser->Rec.UserId, id);
        EXPECT_EQ(std::filesystem::file_size(UsersFileName()), 1256u); // no second record
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Startup, AUserThatCannotGetAnIdStopsTheProgramWithAMessage)
{
    if (!getpwuid(geteuid()))
        GTEST_SKIP() << "a new user gets an id only with a login name";
    // "Common.da5", which hands out the ids, cannot be opened.
    ASSERT_TRUE(ForceDirectories(root + "prog/Shared/Data/Common.da5"));
    ASSERT_TRUE(ForceDirectories(root + "xdg/Kvintaris/Data/Common.da5"));
    KvintarisProgram program(options);
    EXPECT_FALSE(program.Start());
    EXPECT_TRUE(program.mainWindow()->TerminateRequested());
    EXPECT_FALSE(CurrentUser);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_NE(dialogs.shown().back().text.find("was not created"), std::string::npos);
    EXPECT_TRUE(program.mainWindow()->close());
    EXPECT_FALSE(FileExists(SettingsFileName()));
}

TEST_F(Startup, AMissingLanguageFileStartsWithTheBuiltInTextsAndNamesTheFile)
{
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root + "prog/Language/English.LAN")));
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    ASSERT_EQ(Boxes().size(), 1u);
    const ShownDialog d = Boxes()[0];
    EXPECT_EQ(d.caption, "Error");
    EXPECT_EQ(d.text.rfind("File does not exist:", 0), 0u);
    EXPECT_NE(d.text.find(root + "prog/Language/English.LAN"), std::string::npos);
    EXPECT_EQ(Settings.Language.str(), "English");
    EXPECT_EQ(LangText5005, "Error");
    EXPECT_TRUE(ExerciseNames[1].empty());
}

TEST_F(Startup, WithoutSoundTheStatusBarSaysSoOnceInOneWordingAndNoBoxIsShown)
{
    // The program's own audio output (a null sink under KV_AUDIO=null) and another reason.
    const std::vector<std::function<std::string()>> reasons = {{}, [] { return std::string("no device found"); }};
    for (const auto& reason : reasons) {
        dialogs.clear();
        options.audioNullSinkReason = reason;
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        program.mainWindow()->ApplySettings();
        EXPECT_TRUE(Boxes().empty());
        ASSERT_TRUE(program.mainWindow()->findChild<QLabel*>("NoSoundNotice"));
        EXPECT_EQ(program.mainWindow()->findChild<QLabel*>("NoSoundNotice")->text().toStdString(), NoSoundNoticeText);
        EXPECT_FALSE(program.mainWindow()->findChild<QLabel*>("NoSoundNotice")->toolTip().isEmpty());
        EXPECT_TRUE(test::MainWindowProbe::NullSinkNoticeShown(*program.mainWindow()));
    }
}

TEST_F(Startup, TheStoredMidiDeviceIsOpenedAndAMissingOneFallsBackToTheSynthesizer)
{
    // A user who has started the program before: no first start's wizard stores the device machine-wide.
    WriteRegistry(RegistryRoot::CurrentUser, kProgramKey, "Firsttime", "FALSE");
    WriteRegistry(RegistryRoot::CurrentUser, kMidiKey, "OutputDevice", "USB Keyboard");
    WriteRegistry(RegistryRoot::CurrentUser, kMidiKey, "Syncrodelay", "120");
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(MidiOut && MidiIn);
        EXPECT_EQ(outDevices.opened, std::vector<std::string>{"USB Keyboard"});
        EXPECT_EQ(Settings.SoundCardDelay, 120);
        EXPECT_EQ(MidiOut->CueWindows.MainWindow, program.mainWindow());
        EXPECT_EQ(MidiOut->CueWindows.Exercises[4], program.mainWindow()->ExerciseForms()[4]);
        EXPECT_EQ(MidiIn->Window, program.mainWindow());
        EXPECT_TRUE(MidiIn->Device(MidiIn->Count).Placeholder); // input opens when it starts
        EXPECT_EQ(HandleWindow(MicrophoneInput().AnalyzerWindow()), program.mainWindow());
    }
    EXPECT_EQ(MidiOut, nullptr);
    EXPECT_EQ(MidiIn, nullptr);
    EXPECT_EQ(MicrophoneInput().AnalyzerWindow(), 0u);

    outDevices.opened.clear();
    WriteRegistry(RegistryRoot::CurrentUser, kMidiKey, "OutputDevice", "Unplugged Synth");
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(outDevices.opened, std::vector<std::string>{BuiltInSynthName});
        EXPECT_TRUE(MidiOut->Open);
        ASSERT_TRUE(program.mainWindow()->close());
    }
    // The stored choice is kept for the day the device is back.
    EXPECT_EQ(MidiOutDeviceName, "Unplugged Synth");
    const std::string stored = ReadRegistry(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice");
    EXPECT_TRUE(stored == "Unplugged Synth" || stored == "<no key>") << stored;
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Startup, TheVersion4ImportIsOfferedOnlyOnTheFirstRun)
{
    ASSERT_TRUE(ForceDirectories(root + "old/Data"));
    std::ofstream(root + "old/Data/User.dat") << "x";
    WriteRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Tembrix\\Kvintaris", "InstallDir1", root + "old");
    {
        dialogs.AnswerWith(MsgResult::No);
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(Boxes()[0].caption, "Question");
        EXPECT_NE(Boxes()[0].text.find("earlier Kvintaris"), std::string::npos);
    }
    dialogs.clear();
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(Startup, ADataFolderOnANetworkDriveStopsTheProgram)
{
    std::string asked;
    options.isRemoteFolder = [&](const std::string& folder) {
        asked = folder;
        return true;
    };
    KvintarisProgram program(options);
    EXPECT_FALSE(program.Start());
    EXPECT_TRUE(program.mainWindow()->TerminateRequested());
    EXPECT_EQ(asked, SharedPath); // the whole folder path is judged
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(program.mainWindow()->close());
}

TEST_F(Startup, TheCommandLineSelectsASetupOrATutor)
{
    std::string kvr = root + "My Setup.KVR";
    std::string tut = root + "jazz.tut";
    WriteExerciseSetupFile(QString::fromStdString(kvr), DefaultExerciseSetup(), false); // a setup that reads
    {
        // A tutor the exercise menu can read (its training mode is the one the command line chose).
        const std::array<TLessonList, 13> noLessons;
        const std::vector<uint8_t> image = BuildTutorImage(
            "Jazz", "", "", reinterpret_cast<const uint8_t*>(&DefaultDefinitions()), noLessons);
        std::ofstream(tut, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    EXPECT_EQ(ClassifyCommandLineFile(kvr), CommandLineFile::ExerciseSetup);
    EXPECT_EQ(ClassifyCommandLineFile(tut), CommandLineFile::Tutor);
    EXPECT_EQ(ClassifyCommandLineFile(root + "missing.tut"), CommandLineFile::None);
    EXPECT_EQ(ClassifyCommandLineFile(root + "prog"), CommandLineFile::None);
    std::ofstream(root + "notes.txt") << "x";
    EXPECT_EQ(ClassifyCommandLineFile(root + "notes.txt"), CommandLineFile::None);
    EXPECT_TRUE(SameFileName(root + "JAZZ.TUT", root + "jazz.tut"));

    options.arguments = {kvr};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(Settings.TutorMode, 0);
        EXPECT_EQ(program.mainWindow()->CustomExerciseFileName(), kvr);
    }
    options.arguments = {tut};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(Settings.TutorMode, 1);
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName(), tut);
        EXPECT_EQ(program.mainWindow()->TutorKind(), 2);
        CurrentUser->Rec.Tutor.Counters[2][3] = 7; // progress in the other tutor, stored at close
        ASSERT_TRUE(program.mainWindow()->close());
    }
    // The same tutor again (in other case) keeps the progress; the training mode is left alone.
    options.arguments = {root + "JAZZ.TUT"};
    std::filesystem::rename(tut, root + "JAZZ.TUT");
    {
        Settings.TutorMode = 0;
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][3], 7);
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName(), tut);
    }
    options.arguments = {root + "notes.txt"};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName(), tut);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][3], 7);
    }
}

class CourseOnTheCommandLine : public test::RunningProgram {
protected:
    // Answers the questions of the lesson in front by the answer buttons, all of them right.
    void AnswerTheLesson(TKvintarisMain& main, int questions)
    {
        auto* screen = dynamic_cast<TAkkord*>(main.CurrentScreen());
        ASSERT_NE(screen, nullptr);
        for (int q = 0; q < questions; ++q) {
            QuestionActions[0]->trigger();
            const auto& items = screen->Model.ItemList;
            const auto right = std::find(items.begin(), items.end(), screen->Model.CurrentItem);
            ASSERT_NE(right, items.end());
            QTest::mouseClick(AnswerButtons[size_t(right - items.begin() + 1)], Qt::LeftButton);
        }
    }
};

// A student starts the program with a course file, passes its first lesson, works the second to its
// end and leaves the course with Close in the end-of-lesson window, quits and starts the program with
// the same course again: the course stays theirs with the lessons reached, and the start page offers
// it, but the training mode is the one they left the course for (the same course named again changes
// neither). Another course named on the command line becomes the chosen training mode, from its first
// lessons.
TEST_F(CourseOnTheCommandLine, TheSameCourseAgainKeepsTheLessonsAndTheTrainingModeTheStudentLeft)
{
    const std::string course = root + "intervals.tut";
    ASSERT_TRUE(test::WriteCourseText("title: Fifths and fourths\n"
                                      "[lesson]\nexercise: interval identification\nname: Fifths\nquestions: 2\n"
                                      "items: 7; 12\n"
                                      "[lesson]\nexercise: interval identification\nname: Fourths\nquestions: 2\n"
                                      "items: 5; 12\n",
                                      course));
    options.arguments = {course};
    std::vector<int> lessonEnds; // the lesson each end-of-lesson window reported
    dialogs.act = [&](const std::string& name) {
        if (name == "TTutorLessonIntro")
            return 1;
        if (name == "TEndTutorLesson") {
            lessonEnds.push_back(CurrentUser->Rec.Tutor.Counters[2][2]);
            // Continue to the next lesson after the first, Close (out of the course) after the second.
            return lessonEnds.size() == 1 ? 11 : 2;
        }
        return 2;
    };
    auto begin = [](TMenuDialog& menu, int exercise) {
        menu.ExerciseButtons[size_t(exercise)]->click();
        ASSERT_TRUE(menu.Button_Begin->isEnabled());
        menu.Button_Begin->click();
    };
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        Settings.ShownTips = 0;
        TMenuDialog* menu = main->MenuDialog();
        ASSERT_TRUE(menu->RadioButton_OtherTutor->Checked()) << "the course named on the command line";
        ASSERT_NO_FATAL_FAILURE(begin(*menu, 2));
        ASSERT_TRUE(main->TutorRunning());
        CommandAction(*main, "Action_AnswerInput_Buttons")->setChecked(true);
        main->Action_AnswerInput_StaffExecute();
        ASSERT_NO_FATAL_FAILURE(AnswerTheLesson(*main, 2));
        ASSERT_TRUE(main->TutorRunning()) << "on to the second lesson";
        EXPECT_EQ(main->CurrentScreen()->TutorLessonNumber, 2);
        ASSERT_NO_FATAL_FAILURE(AnswerTheLesson(*main, 2));
        EXPECT_EQ(lessonEnds, (std::vector<int>{1, 2}));
        EXPECT_FALSE(main->TutorRunning()) << "out of the course";
        EXPECT_EQ(Settings.TutorMode, 0);
        ASSERT_TRUE(main->close());
    }
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        Settings.ShownTips = 0;
        TMenuDialog* menu = main->MenuDialog();
        EXPECT_EQ(main->OtherTutorFileName(), course);
        EXPECT_EQ(main->TutorKind(), 2);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][2], 2) << "the lessons reached";
        EXPECT_EQ(Settings.TutorMode, 0);
        EXPECT_TRUE(menu->RadioButton_CustomExSetup->Checked()) << "the training mode the student left";
        EXPECT_FALSE(menu->RadioButton_OtherTutor->Checked());
        ASSERT_TRUE(menu->RadioButton_OtherTutor->isVisible());
        EXPECT_TRUE(menu->RadioButton_OtherTutor->Caption().contains("Fifths and fourths"))
            << menu->RadioButton_OtherTutor->Caption().toStdString();
        // The course chosen on the start page goes on where the student left it.
        menu->RadioButton_OtherTutor->Click();
        ASSERT_NO_FATAL_FAILURE(begin(*menu, 2));
        ASSERT_TRUE(main->TutorRunning());
        EXPECT_EQ(main->CurrentScreen()->TutorLessonNumber, 2);
        ASSERT_TRUE(main->close());
    }
    // Another course: the chosen training mode, from its first lessons.
    const std::string other = root + "fourths.tut";
    ASSERT_TRUE(std::filesystem::copy_file(course, other));
    options.arguments = {other};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        EXPECT_EQ(main->OtherTutorFileName(), other);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][2], 1);
        EXPECT_EQ(Settings.TutorMode, 1);
        EXPECT_TRUE(main->MenuDialog()->RadioButton_OtherTutor->Checked());
        ASSERT_TRUE(main->close());
    }
}

TEST_F(Startup, ATutorThatCannotBeUsedIsRefusedAndTheUserKeepsTutorAndLessons)
{
    // Tutor A with a lesson, which the user has worked in up to lesson 5 of every exercise.
    const std::vector<uint8_t> good = testing::BuildTutor("A",
                                                          {{}, {}, {testing::LessonSpec{"First", 10, 50, "Listen."}}});
    auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string a = root + "a.tut";
    write(a, good);
    options.arguments = {a};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        ASSERT_EQ(program.mainWindow()->OtherTutorFileName(), a);
        for (int32_t& counter : CurrentUser->Rec.Tutor.Counters[2])
            counter = 5;
        ASSERT_TRUE(program.mainWindow()->close());
    }

    std::vector<uint8_t> random(3000);
    uint32_t x = 12345;
    for (uint8_t& b : random)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<uint8_t> huge = good;
    const uint16_t lessonsToo = 65535; // exercise 2 claims 65,535 lessons
    std::memcpy(huge.data() + offsetof(TTutorFileHeader, Words) + 2 * sizeof(uint16_t), &lessonsToo, 2);
    const std::pair<const char*, std::vector<uint8_t>> broken[] = {
        {"3,000 random bytes", random}, {"a truncated tutor", truncated}, {"a huge lesson count", huge}};
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        const std::string b = root + "broken.tut";
        write(b, bytes);
        options.arguments = {b};
        dialogs.clear();
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName(), a);
        EXPECT_EQ(program.mainWindow()->TutorKind(), 2);
        for (int n = 0; n < 20; ++n)
            EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][n], 5) << n;
        bool told = false;
        for (const ShownDialog& d : Boxes())
            told |= d.text.find("error loading course lessons") != std::string::npos
                && d.text.find(b) != std::string::npos;
        EXPECT_TRUE(told) << "the refusal is shown";
        ASSERT_TRUE(program.mainWindow()->close());
        TUserRec stored = CurrentUser->Rec;
        ASSERT_TRUE(ReadUserRecord(stored));
        EXPECT_EQ(udata::Get(stored.Tutor.CustomFile), a);
        EXPECT_EQ(stored.Tutor.Counters[2][4], 5);
    }
}

// Open tutor on the start page reads the chosen tutor whole before the student's record names it.
TEST_F(Startup, ATutorChosenOnTheStartPageThatCannotBeUsedChangesNothing)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    ASSERT_EQ(main->CurrentExercise(), 0);
    const TTutorRef before = CurrentUser->Rec.Tutor;
    const std::string broken = root + "junk.tut";
    std::ofstream(broken, std::ios::binary) << std::string(100, 'J');
    TutorFileChooser = [&](std::string& file) {
        file = broken;
        return true;
    };
    dialogs.clear();
    main->Action_Tutor_OpenExecute();
    TutorFileChooser = nullptr;
    EXPECT_EQ(udata::Get(CurrentUser->Rec.Tutor.CustomFile), udata::Get(before.CustomFile));
    EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, before.Kind);
    EXPECT_EQ(std::memcmp(CurrentUser->Rec.Tutor.Counters, before.Counters, sizeof before.Counters), 0);
    bool told = false;
    for (const ShownDialog& d : Boxes())
        told |= d.text.find("error loading course lessons") != std::string::npos
            && d.text.find(broken) != std::string::npos;
    EXPECT_TRUE(told) << "the refusal is shown";
}

TEST_F(Startup, ClosingStoresTheWindowPlaceAndAMaximisedWindowKeepsItsNormalPlace)
{
    uint16_t id = 0;
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        id = main->CurrentUserId();
        main->setGeometry(40, 50, 700, 500);
        ASSERT_TRUE(main->close());
    }
    Settings = BuiltInSettings();
    ASSERT_TRUE(LoadSettings(id));
    TFormRect r = Settings.FormRects[0];
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(40, 50, 700, 500));
    EXPECT_EQ(r.State, 0);
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        EXPECT_EQ(main->geometry(), QRect(40, 50, 700, 500)); // the stored place comes back
        main->showMaximized();
        ASSERT_TRUE(main->close());
    }
    ASSERT_TRUE(LoadSettings(id));
    r = Settings.FormRects[0];
    EXPECT_EQ(r.State, 2);
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(40, 50, 700, 500));
}

// A window left larger than the screen it opens on now (or beyond its edge) is fitted into the
// screen: its whole frame, with Begin, the results bar and the status bar, is in sight.
TEST_F(Startup, ARestoredWindowIsFittedIntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QRect left;
        bool fillsTheScreen; // else it keeps its size
    };
    const Case cases[] = {
        {QRect(screen.left() + 40, screen.top() + 30, screen.width() + 250, screen.height() + 250), true},
        {QRect(screen.right() - 100, screen.bottom() - 80, 500, 400), false}, // beyond the edge
    };
    for (const auto& [left, fills] : cases) {
        SCOPED_TRACE(
            QString("%1,%2 %3x%4").arg(left.x()).arg(left.y()).arg(left.width()).arg(left.height()).toStdString());
        uint16_t id = 0;
        {
            KvintarisProgram program(options);
            ASSERT_TRUE(program.Start());
            TKvintarisMain* main = program.mainWindow();
            id = main->CurrentUserId();
            main->setGeometry(left); // as a larger screen let it be
            ASSERT_TRUE(main->close());
        }
        Settings = BuiltInSettings();
        ASSERT_TRUE(LoadSettings(id));
        const TFormRect r = Settings.FormRects[0];
        ASSERT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), left);
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        EXPECT_TRUE(screen.contains(main->frameGeometry()))
            << main->frameGeometry().x() << "," << main->frameGeometry().y() << " " << main->frameGeometry().width()
            << "x" << main->frameGeometry().height();
        EXPECT_EQ(fills ? main->frameGeometry().size() : main->size(), fills ? screen.size() : left.size());
        ASSERT_TRUE(main->close());
    }
}

// A logout or a stop signal while the configuration wizard of the first start is open ends the
// program as closing it does: the settings (with the window's place) are stored, and the program
// does not go on into its message loop.
TEST_F(Startup, AStopSignalWhileTheWizardIsOpenEndsTheProgramAsClosingDoes)
{
    options.watchSessionEnd = true;
    uint16_t id = 0;
    const QRect place(50, 60, 700, 500);
    bool handled = false;
    {
        KvintarisProgram program(options);
        test::ActingDialogs acting;
        acting.act = [&](const std::string& name) {
            if (name != "TConfigWizard")
                return 2;
            TKvintarisMain* main = program.mainWindow();
            id = main->CurrentUserId();
            main->setGeometry(place);
            // The signal is taken, not left to end the process at once.
            struct sigaction current { };
            ::sigaction(SIGTERM, nullptr, &current);
            handled = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
            if (!handled)
                return 2;
            ::raise(SIGTERM);
            // The wizard's own event loop runs until the program leaves it.
            QEventLoop wizardLoop;
            QTimer::singleShot(60000, &wizardLoop, [&wizardLoop] { wizardLoop.exit(7); });
            EXPECT_NE(wizardLoop.exec(), 7) << "the wizard was not left";
            return 2;
        };
        EXPECT_FALSE(program.Start());
        ASSERT_TRUE(handled) << "SIGTERM would end the program at once (status 143)";
        EXPECT_TRUE(program.SessionEnded());
        EXPECT_TRUE(program.mainWindow()->SessionEnding());
        EXPECT_FALSE(program.mainWindow()->isVisible());
        EXPECT_EQ(program.Run(), 0); // no message loop
    }
    Settings = BuiltInSettings();
    ASSERT_TRUE(LoadSettings(id));
    const TFormRect r = Settings.FormRects[0];
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), place);
}

TEST_F(Startup, AChangedSetupIsAutosavedAtCloseAndACancelKeepsTheProgramOpen)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    main->SetSetupModified(true); // a custom setup (no file): written to the autosave file
    ASSERT_TRUE(main->close());
    EXPECT_EQ(main->SetupFileName(), PrivatePath + "CustomAutosave.kvr");
    EXPECT_TRUE(FileExists(main->SetupFileName()));
    EXPECT_EQ(main->CustomExerciseFileName(), ""); // the autosave file is not the user's own setup

    main->show();
    WriteExerciseSetupFile(QString::fromStdString(root + "mine.kvr"), DefaultExerciseSetup(), true);
    test::MainWindowProbe::SetupFileName(*main) = root + "mine.kvr";
    main->SetSetupModified(true);
    dialogs.AnswerWith(MsgResult::Cancel);
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    dialogs.AnswerWith(MsgResult::Yes);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(QFileInfo(QString::fromStdString(root + "mine.kvr")).size(), 1579); // saved in the current form
    EXPECT_EQ(main->CustomExerciseFileName(), root + "mine.kvr");
}

TEST_F(Startup, MidiInputReachesTheHeldNotesTransposed)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    Settings.MidiInTranspose = 12;
    Settings.Transposition = 2;
    ClearHeldNotes();
    QObject* main = program.mainWindow();
    PostWindowMessage(main, MM_MIM_DATA, 0, ShortMessage(0x90, 60, 100)); // C4 pressed: 70 held
    PostWindowMessage(main, MM_MIM_DATA, 0, ShortMessage(0x91, 125, 90)); // 135 held as 127
    PostWindowMessage(main, MM_MIM_DATA, 0, 0xFE);                        // active sensing: nothing
    QApplication::processEvents();
    ASSERT_EQ(HeldCount, 2);
    EXPECT_EQ(HeldNotes[0], 70);
    EXPECT_EQ(HeldNotes[1], 127);
    PostWindowMessage(main, MM_MIM_DATA, 0, ShortMessage(0x90, 60, 0)); // velocity 0 releases
    QApplication::processEvents();
    ASSERT_EQ(HeldCount, 1);
    EXPECT_EQ(HeldNotes[0], 127);
    PostWindowMessage(main, CM_LevelMeter, 1, 40);
    QApplication::processEvents();
    EXPECT_EQ(test::MainWindowProbe::LevelMeterValue(*program.mainWindow()), 40);
    EXPECT_TRUE(Boxes().empty());
    PostWindowMessage(main, CM_LevelMeter, 1, 101); // out of range: reported, the meter keeps its value
    QApplication::processEvents();
    EXPECT_EQ(test::MainWindowProbe::LevelMeterValue(*program.mainWindow()), 40);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text.rfind("Error using Microphone peakmeter data\n", 0), 0u);
    ClearHeldNotes();
}

// Runs the event loop until the current user's figures are in place (at most a minute: a guard against a
// hang, not a time the work must keep).
bool WaitForUserFigures()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(CurrentUser && CurrentUser->StatisticsValid) && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return CurrentUser && CurrentUser->StatisticsValid;
}

// What the start-up had done when the main window's first paint came: the first picture waits for
// nothing it does not show.
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe() { qApp->installEventFilter(this); }
    ~FirstPaintProbe() override { qApp->removeEventFilter(this); }
    bool painted = false;
    bool wizardDecided = false;
    bool figuresWorkedOut = false;
    bool devicesOpened = false;
    bool staleFileLeft = false;
    const FakeOutDevices* devices = nullptr; // whose openings count
    std::string staleFile;                   // a temporary file a killed copy left behind
    TKvintarisMain* main = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        main = qobject_cast<TKvintarisMain*>(static_cast<QWidget*>(watched)->window());
        if (!main)
            return false;
        painted = true;
        wizardDecided = main->ConfigWizardCreated() || ConfigWizard();
        figuresWorkedOut = CurrentUser && CurrentUser->StatisticsValid;
        devicesOpened = devices && !devices->opened.empty();
        staleFileLeft = !staleFile.empty() && std::filesystem::exists(staleFile);
        // Work of a screen that only a reset of the exercises clears: a reset that ran before the
        // paint leaves it standing.
        main->ExerciseForms()[2]->AnsweredCount = 3;
        return false;
    }
};

// The dialogs of the test, told whether the main window had been painted when a modal window opened.
class PaintAwareDialogs : public ScriptedDialogs {
public:
    explicit PaintAwareDialogs(const FirstPaintProbe& probe)
        : probe_(probe)
        , previous_(InstallDialogs(this))
    { }
    ~PaintAwareDialogs() override { InstallDialogs(previous_); }
    std::vector<std::string> beforePaint;
    QString wizardTitle, wizardCancel;
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        if (!probe_.painted)
            beforePaint.push_back(name);
        if (name == "TConfigWizard" && ConfigWizard()) {
            wizardTitle = ConfigWizard()->windowTitle();
            wizardCancel = ConfigWizard()->Button_Cancel->text();
        }
        return ScriptedDialogs::Modal(name, show);
    }

private:
    const FirstPaintProbe& probe_;
    DialogsImpl* previous_;
};

// The user's figures read the whole result file; the exercises' resets, the wizard's decision and the
// wizard itself, the sound and MIDI devices and the clearing away of what a killed copy left behind
// are not part of the first picture either: all of them come once the window has been painted, a
// first start's wizard included.
TEST_F(Startup, TheFirstPaintComesBeforeTheResetsTheWizardAndTheUsersFigures)
{
    const std::string data = root + "prog/Shared/Data/";
    ASSERT_TRUE(ForceDirectories(data));
    for (const bool firstStart : {true, false}) {
        SCOPED_TRACE(firstStart ? "first start" : "returning user");
        const std::string stale = data + TemporaryNameFor("Setting.da5", firstStart ? "Xy4dE1" : "Xy4dE2");
        std::ofstream(stale) << "old";
        std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
        outDevices.opened.clear();
        FirstPaintProbe probe;
        probe.devices = &outDevices;
        probe.staleFile = stale;
        PaintAwareDialogs shown(probe);
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        ASSERT_TRUE(probe.painted);
        EXPECT_EQ(probe.main, main);
        EXPECT_FALSE(probe.wizardDecided);
        EXPECT_FALSE(probe.figuresWorkedOut);
        EXPECT_FALSE(probe.devicesOpened);
        EXPECT_TRUE(probe.staleFileLeft);
        EXPECT_FALSE(outDevices.opened.empty()); // opened once the window was painted
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_EQ(main->ExerciseForms()[2]->AnsweredCount, 0); // the resets ran after the paint
        EXPECT_TRUE(shown.beforePaint.empty());
        bool wizard = false;
        for (const ShownDialog& d : shown.shown())
            wizard = wizard || (d.kind == ShownDialog::Modal && d.text == "TConfigWizard");
        if (firstStart) {
            EXPECT_TRUE(wizard); // after the paint, asking for the sound and the instrument
            // Made after the language file was read, it has its texts all the same.
            EXPECT_EQ(shown.wizardTitle, "Configuration wizard");
            EXPECT_FALSE(shown.wizardCancel.isEmpty());
        }
        EXPECT_TRUE(WaitForUserFigures());
        EXPECT_TRUE(main->windowHandle()->isExposed());
        ASSERT_TRUE(main->close());
    }
}

// The first expose of the main window held back by `delayMs`, as a loaded machine holds back the first
// paint; then it is handed to the window.
class LateExpose : public QObject {
public:
    explicit LateExpose(int delayMs)
        : delayMs_(delayMs)
    {
        qApp->installEventFilter(this);
    }
    ~LateExpose() override { qApp->removeEventFilter(this); }
    bool held = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (held || event->type() != QEvent::Expose || !window || !KvintarisMain
            || window != KvintarisMain->windowHandle() || !window->isExposed())
            return false;
        held = true;
        QPointer<QWindow> later(window);
        QTimer::singleShot(delayMs_, this, [later] {
            if (!later)
                return;
            QExposeEvent expose(QRegion(QRect(QPoint(), later->size())));
            QCoreApplication::sendEvent(later, &expose);
        });
        return true;
    }

private:
    int delayMs_;
};

// A first paint that comes later than the start-up would wait for it on its own keeps the order all
// the same: nothing of the work after it runs before it.
TEST_F(Startup, AFirstPaintThatComesLateStillComesBeforeTheWorkAfterIt)
{
    // A returning user.
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(WaitForUserFigures());
        ASSERT_TRUE(program.mainWindow()->close());
    }
    outDevices.opened.clear();
    FirstPaintProbe probe;
    probe.devices = &outDevices;
    LateExpose late(StartupOptions().firstPaintTimeLimitMs + 500);
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(late.held);
    ASSERT_TRUE(probe.painted) << "the start-up went on before the first paint";
    EXPECT_FALSE(probe.figuresWorkedOut);
    EXPECT_FALSE(probe.devicesOpened);
    EXPECT_EQ(program.mainWindow()->ExerciseForms()[2]->AnsweredCount, 0); // the resets ran after the paint
    EXPECT_TRUE(WaitForUserFigures());
    EXPECT_FALSE(outDevices.opened.empty());
    ASSERT_TRUE(program.mainWindow()->close());
}

// A result of exercise 2 of the user, started `daysAgo` days ago.
TResultRec MadeResult(uint16_t user, double daysAgo, uint16_t score, uint16_t answered)
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = 2;
    r.FirstStart = udata::bridge::Now() - daysAgo;
    r.WorkTime = 0.001;
    r.AnswerTime = 0.0001;
    r.Score = score;
    r.Answered = answered;
    return r;
}

// The hook on the user figures' worker: each read is let through only when the test says so.
class HeldFigureReads {
public:
    HeldFigureReads()
    {
        SetUserFiguresReadHook([this] {
            std::unique_lock lock(mutex_);
            ++reads_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_ >= reads_; });
        });
    }
    ~HeldFigureReads()
    {
        Release(1000);
        SetUserFiguresReadHook({});
    }
    // Runs the event loop (at most a minute) until the worker has read the file `count` times in all.
    bool WaitForRead(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Reads() < count && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Reads() >= count;
    }
    // Lets the worker go on after its first `count` reads.
    void Release(int count)
    {
        std::lock_guard lock(mutex_);
        released_ = count;
        changed_.notify_all();
    }
    int Reads()
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reads_ = 0;
    int released_ = 0;
};

class StartupFigures : public Startup {
protected:
    // A returning user (one start made) with `count` results of exercise 2 from yesterday; the user's id.
    uint16_t ReturningUserWithResults(int count)
    {
        uint16_t id = 0;
        {
            KvintarisProgram program(options);
            EXPECT_TRUE(program.Start());
            EXPECT_TRUE(WaitForUserFigures());
            id = CurrentUser ? CurrentUser->Rec.UserId : 0;
            EXPECT_TRUE(program.mainWindow()->close());
        }
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(SaveResult(MadeResult(id, 1, 3, 4), {}));
        return id;
    }
};

// The user's figures read the whole result file: on a worker thread, so the GUI thread loads no
// result list for them, and they are right once they are in place.
TEST_F(StartupFigures, TheUsersFiguresAreReadOnAWorkerThread)
{
    const uint16_t id = ReturningUserWithResults(50);
    ASSERT_NE(id, 0);
    // As in a fresh process: no list loaded, and none that the hidden results grid would take as newer
    // than the rows it has (it reloads then).
    UserResults.reset();
    UserResultsOwner = -1;
    ResultSelectionGeneration = 0;
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitForUserFigures());
    EXPECT_NE(UserResultsOwner, int32_t(id)) << "the result list was loaded on the GUI thread";
    const TUserStatistic& s = CurrentUser->Statistics[1];
    EXPECT_EQ(s.PeriodCount, 50);
    EXPECT_EQ(s.PeriodScore, 150u);
    EXPECT_EQ(s.PeriodAnswered, 200u);
    // The results view works its figures out from the list, which it loads then.
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(program.mainWindow()->close());
}

// A result stored while the worker reads the file is neither lost nor counted twice: the figures of
// a file that changed after it was read are read again.
TEST_F(StartupFigures, AResultStoredWhileTheFiguresAreReadCountsOnce)
{
    const uint16_t id = ReturningUserWithResults(5);
    ASSERT_NE(id, 0);
    HeldFigureReads held;
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(held.WaitForRead(1));
    ASSERT_TRUE(SaveResult(MadeResult(id, 0.5, 1, 1), {}));
    held.Release(1);
    ASSERT_TRUE(held.WaitForRead(2)) << "the changed file was not read again";
    held.Release(2);
    ASSERT_TRUE(WaitForUserFigures());
    const TUserStatistic& s = CurrentUser->Statistics[1];
    EXPECT_EQ(s.PeriodCount, 6);
    EXPECT_EQ(s.PeriodScore, 16u);
    EXPECT_EQ(s.PeriodAnswered, 21u);
    EXPECT_EQ(held.Reads(), 2);
    ASSERT_TRUE(program.mainWindow()->close());
}

// The program closed while the worker reads: the worker is waited for and hands nothing to the
// window that is gone.
TEST_F(StartupFigures, ClosingWhileTheFiguresAreReadIsSafe)
{
    ReturningUserWithResults(5);
    HeldFigureReads held;
    std::thread release;
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(held.WaitForRead(1));
        EXPECT_FALSE(CurrentUser->StatisticsValid);
        ASSERT_TRUE(program.mainWindow()->close());
        release = std::thread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held.Release(1);
        });
    } // the program ends while the worker is held
    release.join();
    QApplication::processEvents();
    EXPECT_EQ(held.Reads(), 1);
}

// The dialogs of the test, told whether the splash stood on top when a box or dialog opened.
class SplashAwareDialogs : public ScriptedDialogs {
public:
    SplashAwareDialogs()
        : previous_(InstallDialogs(this))
    { }
    ~SplashAwareDialogs() override { InstallDialogs(previous_); }
    std::vector<std::string> underSplash;
    MsgResult Message(const MessageRequest& request) override
    {
        Note(request.text);
        return ScriptedDialogs::Message(request);
    }
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText) override
    {
        Note(prompt);
        return ScriptedDialogs::Input(caption, prompt, defaultText);
    }
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        Note(name);
        return ScriptedDialogs::Modal(name, show);
    }

private:
    void Note(const std::string& what)
    {
        if (SplashForm && SplashForm->isVisible())
            underSplash.push_back(what);
    }
    DialogsImpl* previous_;
};

// The warnings of the first show (a name the record cannot hold, a data folder everyone can change,
// a missing language file) open with the stay-on-top splash put away, never beneath it.
TEST_F(Startup, NoBoxOfTheStartUpOpensBeneathTheSplash)
{
    if (!getpwuid(geteuid()))
        GTEST_SKIP() << "the account's full name is read only with a login name";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* expected; // a piece of the box's text
    };
    options.accountInfo = [](const std::string&, TUserAccountInfo& info) {
        info.FullName = "\xc5\x81ukasz Nowak"; // "Łukasz": a letter outside the record's code page
        return true;
    };
    const std::vector<Case> cases = {
        {"a first start with a full name the record cannot hold", [] {}, "ukasz"},
        {"a data folder open to everyone",
         [this] {
             ResetDataRootWarning();
             ASSERT_EQ(::chmod(SharedPath.c_str(), 02777), 0);
         },
         "can be written by everyone"},
        {"a missing language file",
         [this] {
             ASSERT_EQ(::chmod(SharedPath.c_str(), 0755), 0);
             ASSERT_TRUE(QFile::remove(QString::fromStdString(root + "prog/Language/English.LAN")));
         },
         "File does not exist:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        SplashAwareDialogs shown;
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        bool found = false;
        for (const ShownDialog& d : shown.shown())
            found = found || d.text.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found);
        EXPECT_TRUE(shown.underSplash.empty()) << shown.underSplash.front();
        // Put away, and freed once the window has been painted (the About command makes it anew).
        EXPECT_EQ(SplashForm, nullptr);
        ASSERT_TRUE(program.mainWindow()->close());
    }
}

TEST_F(Startup, ResizeShowsTheWindowSize)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    main->resize(812, 603);
    QApplication::processEvents();
    EXPECT_EQ(main->SizeLabel()->text(), QString("%1x%2").arg(main->width()).arg(main->height()));
}

TEST_F(Startup, ToolWindowVisibilityFollowsTheSettings)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    QWidget tool(main);
    tool.setWindowFlags(Qt::Tool);
    main->SetToolWindow(2, &tool);
    Settings.Toolbars[2].Visible = 1;
    main->SetToolWindowVisible(2, true);
    EXPECT_TRUE(tool.isVisible());
    main->SetToolWindowVisible(2, false);
    EXPECT_FALSE(tool.isVisible());
    main->SetToolWindowVisible(16, true); // nothing past the table
    main->SetToolWindowVisible(5, true);  // no window there yet: nothing
    main->SetToolWindow(2, nullptr);
}

// Every item of a menu names its own key, in the menus as the language file fills them and after a
// menu's texts have changed (the Control menu takes the captions of the screen's buttons).
TEST_F(Startup, EveryMenuAndMenuItemHasAnAccessKeyOfItsOwn)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    auto AccessKeyOf = [](const QString& text) {
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
        return QChar();
    };
    std::function<void(const QString&, const QList<QAction*>&)> check = [&](const QString& where,
                                                                            const QList<QAction*>& actions) {
        std::map<QChar, QString> seen;
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible() || a->text().isEmpty() || a->inherits("QWidgetAction"))
                continue;
            const QChar key = AccessKeyOf(a->text());
            EXPECT_FALSE(key.isNull()) << where.toStdString() << ": " << a->text().toStdString();
            if (!key.isNull()) {
                EXPECT_EQ(seen.count(key), 0u)
                    << where.toStdString() << ": " << a->text().toStdString() << " and " << seen[key].toStdString();
                seen[key] = a->text();
            }
            if (QMenu* sub = a->menu()) {
                emit sub->aboutToShow();
                check(where + " > " + a->text(), sub->actions());
            }
        }
    };
    check("menu bar", main->menuBar()->actions());
    EXPECT_GE(main->menuBar()->actions().size(), 4);
    // Again on screens that show items of their own and put their button captions into the question
    // commands of the Control menu.
    for (int exercise : {1, 3, 4, 5, 9}) {
        main->ChangeExercise(exercise);
        check(QStringLiteral("exercise %1, menu bar").arg(exercise), main->menuBar()->actions());
    }
    main->ChangeExercise(0);
}

TEST_F(Startup, EveryExerciseCanBeChosenAskedAndLeft)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0; // no tip windows in between
    // The sounds are made ready (the synthesizer reads its SoundFont) only once an exercise is entered.
    EXPECT_EQ(outDevices.prepared, 0);
    main->ExerciseActions()[2]->trigger();
    EXPECT_GE(outDevices.prepared, 1);
    main->ExerciseActions()[0]->trigger();
    for (int n : {2, 3, 1, 4, 12, 0, 9}) {
        main->ExerciseActions()[size_t(n)]->trigger();
        EXPECT_EQ(main->CurrentExercise(), n);
        EXPECT_EQ(main->Pages()->currentIndex(), n);
        if (n > 0 && QuestionActions[0]->isEnabled())
            QuestionActions[0]->trigger();
        if (n > 0 && QuestionActions[4]->isEnabled())
            QuestionActions[4]->trigger();
    }
    EXPECT_EQ(main->findChild<QLabel*>("Label_ExerciseName")->text(), main->ExerciseActions()[9]->text().remove('&'));
    // No message box; the first start's wizard and the setup window that the customised exercise
    // opens when it is chosen on the exercise menu are windows the user asked for.
    for (const ShownDialog& d : Boxes())
        EXPECT_NE(d.kind, ShownDialog::Message) << d.text;
}

TEST_F(Startup, AStopSignalStoresTheWorkAndTheSettingsWithoutAskingAndEndsTheProgram)
{
    size_t storedBefore = 0;
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        uint16_t id = 0;
        const QRect place(60 + sig, 70, 720, 520);
        {
            KvintarisProgram program(options);
            ASSERT_TRUE(program.Start());
            TKvintarisMain* main = program.mainWindow();
            id = main->CurrentUserId();
            main->setGeometry(place);
            // A setup changed since it came from the user's file: a close would ask about it.
            test::MainWindowProbe::SetupFileName(*main) = root + "mine.kvr";
            main->SetSetupModified(true);
            // Work of six answers on interval identification: a close would ask about it.
            TExerciseBaseClass* screen = main->ExerciseForms()[2];
            screen->FirstStart = NowDateTime() - 1.0 / 24;
            screen->AnsweredCount = 6;
            screen->ScoreSum = 4;
            std::unique_ptr<SessionEndWatcher> watcher = WatchSessionEnd(main);
            QTimer::singleShot(0, [sig] { ::raise(sig); });
            // In case nothing happens; the deadline goes with this round, so that it cannot end the
            // event loops of the tests that follow.
            QObject deadline;
            QTimer::singleShot(60000, &deadline, [] { QCoreApplication::exit(7); });
            EXPECT_EQ(QCoreApplication::exec(), 0);
            EXPECT_TRUE(watcher->ended());
            EXPECT_FALSE(main->isVisible());
            EXPECT_TRUE(main->SessionEnding());
            EXPECT_TRUE(Boxes().empty());
            EXPECT_FALSE(FileExists(root + "mine.kvr"));                 // the user's own file is not overwritten ...
            EXPECT_TRUE(FileExists(PrivatePath + "CustomAutosave.kvr")); // ... the changes are kept
            EXPECT_EQ(screen->AnsweredCount, 0);                         // stored and reset
            LoadUserResults(id);
            ASSERT_EQ(UserResults->size(), storedBefore + 1);
            EXPECT_EQ(UserResults->back().Info->Rec.Answered, 6);
            storedBefore = UserResults->size();
        }
        Settings = BuiltInSettings();
        ASSERT_TRUE(LoadSettings(id));
        const TFormRect r = Settings.FormRects[0];
        EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), place);
    }
}

TEST_F(Startup, StaleTemporaryFilesAreRemovedAtStartUp)
{
    const std::string data = root + "prog/Shared/Data/";
    ASSERT_TRUE(ForceDirectories(data));
    const std::string stale = data + TemporaryNameFor("Setting.da5", "Ab3dE9");
    const std::string own = data + "Setting.da5.backup";         // the user's own copy
    const std::string alike = data + "Setting.da5.kvtmp-MINE01"; // and one named like a temporary file
    for (const std::string& f : {stale, own, alike}) {
        std::ofstream(f) << "old";
        std::filesystem::last_write_time(f, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    }
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(SharedPath + "Data/", data);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_TRUE(std::filesystem::exists(alike));
}

} // namespace
} // namespace kv
