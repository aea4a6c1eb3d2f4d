#include "shell/main_window/main_window.h"
#include "shell/windows/tips_window.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/results/results_grid.h"

#include "core/chord_file.h"
#include "core/code_page.h"
#include "core/conversion_old_data.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/high_scores.h"
#include "core/identifier_table.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/registry_values.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/texts_fallback.h"
#include "core/tone_naming.h"
#include "core/tutor.h"
#include "core/user_data_package.h"
#include "core/users.h"
#include "core/userdata_file.h"
#include "engine/form_helpers.h"
#include "engine/microphone_input.h"
#include "engine/navigation.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/fs_type.h"
#include "platform/folders.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"
#include "platform/window_message.h"
#include "exercises/akkord.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "exercises/clap_screens.h"
#include "shell/microphone/guitar_tuner.h"
#include "shell/main_window/input_dispatch.h"
#include "shell/microphone/microphone_wizard.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/toolbar_room.h"
#include "shell/windows/help_viewer.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/settings/program_volumes.h"
#include "shell/widgets/qt_dialogs.h"
#include "shell/settings/settings_applied.h"
#include "shell/windows/splash_window.h"
#include "shell/settings/config_wizard.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/tutor/tutor_dialogs.h"
#include "platform/mixer.h"
#include "shell/main_window/user_figures.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QStackedWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

namespace kv {

namespace {

// Runs work once window has first been shown on the screen: after the expose that paints it (its
// widgets are painted and put on the screen while the expose is handled); at once, through the event
// loop, when the window is not shown or already on the screen. A window that is shown but not put on
// the screen (started minimised) gets the work after timeLimitMs all the same (0: never); either way
// the work runs once.
class FirstExposeWatch : public QObject {
public:
    FirstExposeWatch(QWindow* window, std::function<void()> work)
        : QObject(window)
        , window_(window)
        , work_(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            window_->removeEventFilter(this);
            // Posted now, run once the paint of this expose is on the screen.
            QTimer::singleShot(0, window_, std::move(work_));
            deleteLater();
        }
        return false;
    }

private:
    QWindow* window_;
    std::function<void()> work_;
};

// Set while the first show applies the settings: the devices are opened once the window has been
// painted, as its first picture does not need them.
bool g_devicesAfterFirstPaint = false;

void AfterFirstPaint(QWidget* window, int timeLimitMs, std::function<void()> work)
{
    QWindow* handle = window->windowHandle();
    if (window->isVisible() && handle && !handle->isExposed()) {
        auto pending = std::make_shared<std::function<void()>>(std::move(work));
        auto once = [pending] {
            if (std::function<void()> w = std::exchange(*pending, nullptr))
                w();
        };
        if (timeLimitMs > 0)
            QTimer::singleShot(timeLimitMs, window, once);
        new FirstExposeWatch(handle, once);
    } else
        QTimer::singleShot(0, window, std::move(work));
}

} // namespace

bool SmallFonts = false;

namespace {

// A text of the status bar that takes as many lines as the window's width leaves it (a large program
// font on a small screen).
class WrappingNotice : public QLabel {
public:
    explicit WrappingNotice(QWidget* parent)
        : QLabel(parent)
    {
        setWordWrap(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        FitHeight();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            FitHeight();
    }

private:
    void FitHeight()
    {
        const int height = heightForWidth(width());
        if (height > 0 && (height != minimumHeight() || height != maximumHeight()))
            setFixedHeight(height);
    }
};

std::string FileExtensionLower(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return AsciiLower(path.substr(dot));
}

std::string AbsoluteFilePath(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The exercise actions' object names; their captions and hints come from ExerciseNameTexts.
const char* const kExerciseActions[13] = {
    "Action_Overview",       "Action_Ex1_ChordID",    "Action_Ex2_IntvID",     "Action_Ex3_IntvComp",
    "Action_Ex4_RhythmImit", "Action_Ex5_RhythmRead", "Action_Ex6_RhythmCorr", "Action_Ex7_ChordINV",
    "Action_Ex8_Scales",     "Action_Ex9_MelodyDict", "Action_Ex10_ChordProg", "Action_Ex11_RhythmNotate",
    "Action_Ex12_IntvSing",
};

void ShowError(const char* what, const std::exception& e) { ShowMessage(std::string(what) + "\n" + e.what()); }
} // namespace

// What the language loader reaches of the main window.
class MainLanguageHost : public TLanguageHost {
public:
    explicit MainLanguageHost(TKvintarisMain& window)
        : window_(window)
    { }
    bool SettingsDialogOpen() const override { return window_.SettingsDialogOpen(); }
    bool MicrophoneWizardCreated() const override { return kv::MicrophoneWizardCreated(); }
    bool ExerciseActionTexts(int exercise, LangString& caption, LangString& hint) const override
    {
        if (!IsExerciseNumber(exercise) || !window_.ExerciseActions()[size_t(exercise)])
            return false;
        caption = window_.actionCaptions_[size_t(exercise)];
        hint = window_.actionHints_[size_t(exercise)];
        return true;
    }
    void ClearInfoLines() override
    {
        if (window_.MenuDialog())
            window_.MenuDialog()->ClearInfoLines();
    }
    void BuildInfoBoard() override
    {
        if (window_.MenuDialog())
            window_.MenuDialog()->BuildInfoBoard();
    }
    void SetAddIntervalMenu(const std::array<LangString, 18>& captions) override
    {
        QMenu* menu = CommandMenu(window_, "Menu_AddInterval");
        const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>();
        for (int i = 0; i < int(items.size()) && i < 18; ++i)
            if (!items[i]->isSeparator())
                items[i]->setText(LanguageToDisplay(captions[size_t(i)]));
    }
    // The information board and the setup window's exercise actions: hooks of the exercise menu
    // and the setup window (ShellHooks); the tuning menu and the answer-time-limit items take
    // their texts in RefreshCommandTexts.

private:
    TKvintarisMain& window_;
};

CommandLineFile ClassifyCommandLineFile(const std::string& parameter)
{
    if (parameter.empty() || !FileExists(parameter))
        return CommandLineFile::None;
    std::string ext = FileExtensionLower(parameter);
    if (ext == ".kvr")
        return CommandLineFile::ExerciseSetup;
    if (ext == ".tut")
        return CommandLineFile::Tutor;
    return CommandLineFile::None;
}

bool SameFileName(const std::string& a, const std::string& b) { return SameTextAscii(a, b); }

// ---------------------------------------------------------------- creation

TKvintarisMain::TKvintarisMain(MainWindowEnvironment env, QWidget* parent)
    : QMainWindow(parent)
    , env_(std::move(env))
{
    if (!env_.isRemoteFolder)
        env_.isRemoteFolder = [](const std::string& folder) { return IsOnRemoteFileSystem(folder); };
    if (!env_.audioNullSinkReason)
        env_.audioNullSinkReason = [] {
            TAudioOutput& out = TAudioOutput::Instance();
            return out.IsNullSink() ? (out.Error().empty() ? std::string("no sound device") : out.Error())
                                    : std::string();
        };
    languageHost_ = std::make_unique<MainLanguageHost>(*this);
    FormCreate();
}

TKvintarisMain::~TKvintarisMain() { FormDestroy(); }

void TKvintarisMain::FormCreate()
{
    // 1. Colour depth; the work area the window places are fitted to.
    try {
        QScreen* screen = QGuiApplication::primaryScreen();
        DisplayInfo d;
        if (screen) {
            QRect area = screen->availableGeometry();
            d.left = area.left();
            d.top = area.top();
            d.width = area.width();
            d.height = area.height();
            d.bitsPerPixel = screen->depth();
        }
        SetDisplayInfo(d);
        HighColor = d.bitsPerPixel > 8;
        // 2. The note-entry tools' mouse pointers are drawn when a tool is chosen (note entry).
    } catch (const std::exception& e) {
        MessageBox(std::string("Error loading cursors and image resources\n") + e.what(), {}, MsgButtons::Ok,
                   MsgIcon::Error);
    }
    // 3. MIDI input (calling back this window) and output; the results not yet stored; the tutor's
    //    lesson lists (core/tutor.h) start empty. The screens paint through Qt's own back buffers,
    //    so no scratch bitmaps are kept.
    try {
        MidiIn = env_.midiInDevices ? new TMidiIn(this, *env_.midiInDevices) : new TMidiIn(this);
        ISequencer& sequencer = env_.sequencer ? *env_.sequencer : Sequencer();
        IMidiOutDevices& outDevices = env_.midiOutDevices ? *env_.midiOutDevices : SystemMidiOutDevices();
        MidiOut = new TMidiOut(sequencer, outDevices);
        // Cues for the main window (codes 100..120) come here; the screens enter themselves when
        // they exist; CueWindows.CurrentExercise follows CurrentExercise (exercise switching).
        MidiOut->CueWindows.MainWindow = this;
        for (size_t i = 1; i <= 12; ++i)
            CurrentResults[i] = std::make_unique<TResultInfo>();
        for (TLessonList& list : LessonLists)
            list.clear();
    } catch (const std::exception& e) {
        MessageBox(std::string("Error creating objects\n") + e.what(), {}, MsgButtons::Ok, MsgIcon::Error);
    }
    // 4.-5. The string-tunings menu and the added-interval items are made with the menus
    //       (CreateMenusAndToolbars); the note entry connects their handlers.
    // 6. The first start on this computer (the flag is reset in the registry).
    firstRun_ = ReadFirstRunFlag();
    // 7.-8. The exercise and question actions, the answer inputs, the timers, the menus and tool bars
    //       of the exercises; the note entry makes NoteValueActions with their keypad shortcuts.
    CreateExerciseActions();
    CreateQuestionActions();
    CreateAnswerInputActions();
    CreateTimers();
    CreateMenusAndToolbars();
    CreateFileCommands();
    CreateTutorCommands();
    noteCommands_ = new TNoteCommands(*this);
    noteCommands_->Create();
    noteCommands_->Install(qobject_cast<QToolBar*>(toolWindows_[6]));
    CreateKeypadKeys();
    CreateExerciseSetupCommand();
    CreateResultsCommands();
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("ExercisePages");
    setCentralWidget(pages_);
    // The tool windows at a side of the window keep every button in sight.
    new SideToolbarRoom(*this,
                        {qobject_cast<QToolBar*>(toolWindows_[5]), qobject_cast<QToolBar*>(toolWindows_[6]),
                         qobject_cast<QToolBar*>(toolWindows_[7])});
    // 9. The caption (the tutor progression extends it).
    BaseCaption = "Kvintaris";
    setWindowTitle(QString::fromStdString(BaseCaption));
    // 10.-12.
    firstShowPending_ = true;
    settingsDialogOpen_ = false;
    configWizardCreated_ = false;
    ExerciseSetup = DefaultExerciseSetup();
    Definitions = DefaultDefinitions();
    DefinitionsSaved = false;
    setupModified_ = false;
    tutorRunning_ = false;
    definitionsChanged_ = false;
    accessApplied_ = false;
    currentExercise_ = 0;
    LessonCheckPending = true;
    LayoutChanging = true;
    // 13. The only texts there are before a language file is read.
    PresetLangTexts();
    RegisterLanguageTargets();
    // 14. The analyzer's messages come to this window.
    MicrophoneInput().SetAnalyzerWindow(WindowHandle(this));
    MicrophoneInput().SetCaptureFailedHandler([this] { MicrophoneCaptureFailed(); });
    // 15. The application's help: F1 in every window (InstallHelpKey with the commands).
    // The engine and the screens call back here from now on.
    hooks_ = MakeMainWindowHooks(*this);
    previousHooks_ = InstallShellHooks(hooks_.get());
}

void TKvintarisMain::CreateExerciseActions()
{
    for (int i = 0; i <= 12; ++i) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(kExerciseActions[i]));
        action->setData(i); // the Tag: the exercise number
        exerciseActions_[size_t(i)] = action;
    }
}

void TKvintarisMain::RegisterLanguageTargets()
{
    TIdentifierTable& table = LanguageIdentifierTable();
    table.RemoveOwner(this);
    for (int i = 0; i <= 12; ++i) {
        const int identifier = ExerciseNameTexts[size_t(i)];
        const std::string name = std::string("TKvintarisMain.") + kExerciseActions[i];
        table.Add(
            LanguageGroupMain, identifier, name,
            [this, i](const LangString& text) {
                actionCaptions_[size_t(i)] = text;
                exerciseActions_[size_t(i)]->setText(LanguageToDisplay(text));
            },
            this);
        if (i == 0)
            continue; // the exercise menu's action has no hint of its own
        table.Add(
            LanguageGroupMain, identifier, name + ".Hint",
            [this, i](const LangString& text) {
                actionHints_[size_t(i)] = text;
                exerciseActions_[size_t(i)]->setToolTip(LanguageToDisplay(text));
            },
            this);
    }
    RegisterCommandLanguageTargets();
    // The command table's menus and actions registered theirs in RegisterCommandLanguageTargets.
}

// ---------------------------------------------------------------- first show

void TKvintarisMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TKvintarisMain::FormShow()
{
    if (firstShowPending_) {
        firstShowPending_ = false;
        RunFirstShow();
        if (terminateRequested_)
            return;
    }
    // 16. Every show.
    if (!accessApplied_)
        ApplyAccessRights(false);
    UpdateExerciseMenus();
    if (QAction* a = exerciseActions_[currentExercise_]) {
        a->setChecked(true);
        Label_ExerciseName->setText(a->text().remove(QLatin1Char('&')));
    }
    const TFormRect r = Settings.FormRects[0];
    if ((r.State & 0xFF) == 2) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // The place it was left at, fitted into the screen it opens on now (which may be smaller);
        // again once the window manager has framed it, when its frame is not known yet.
        if (r.Width > 0 && r.Height > 0) {
            const QMargins frame = FrameMargins(*this);
            setGeometry(FitIntoScreen(QRect(r.Left, r.Top, r.Width, r.Height), frame));
            framePending_ = frame.isNull();
        }
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    }
    if (SplashForm)
        SplashForm->hide();
}

void TKvintarisMain::RunFirstShow()
{
    // 1. ToolWindows: the main window's eight are made with the menus, then the setup window's.
    accessApplied_ = false;
    if (ExSetupParentForm) {
        const std::array<QWidget*, 8> setup = ExSetupParentForm->ToolWindows();
        std::copy(setup.begin(), setup.end(), toolWindows_.begin() + 8);
    }
    // 2. Seed the random numbers.
    RandomSeed(static_cast<uint64_t>(NowUs()) ^ (static_cast<uint64_t>(std::time(nullptr)) << 20));
    // 3. The login name and the account's full name.
    if (!GetLoginUserName(loginName_))
        loginName_.clear();
    AccountInfoOk = !loginName_.empty()
        && (env_.accountInfo ? env_.accountInfo(loginName_, AccountInfo)
                             : GetUserAccountInfo(loginName_, AccountInfo, false));
    // 4. The data folder.
    std::string common;
    if (env_.dataPathDefaultIsCommonApp && GetSpecialFolder(35, common, false))
        SetSharedPath(common + "Kvintaris/5.0/");
    EnsureDataFolders();
    // Temporary files and package work folders that a copy of the program killed mid-write left
    // behind (once the window has been painted: the first picture does not need it); a data folder
    // that anyone on the machine can change is pointed out.
    AfterFirstPaint(this, env_.firstPaintTimeLimitMs, [] {
        RemoveStaleTemporaryFiles();
        RemoveStalePackageFolders();
    });
    WarnWhenDataRootIsOpenToEveryone();
    // 5.-8. The current user: found by the login name (user 1 without one), or made from the built-in
    //       record with a fresh id; a new user gets the settings applied before the full name is
    //       asked, and is saved with its backup.
    LoginUserInput input;
    input.LoginName = Cut(loginName_, 31);
    input.AccountKnown = AccountInfoOk;
    // The account's name is the system's (UTF-8); the user record holds it in the language's code page.
    bool nameLost = false;
    input.AccountFullName = Utf8ToRecord(AccountInfo.FullName, &nameLost);
    g_devicesAfterFirstPaint = true;
    const LoginUserOutcome outcome = FindOrCreateLoginUser(input, [this] { ApplySettings(); });
    if (outcome == LoginUserOutcome::Failed) {
        g_devicesAfterFirstPaint = false;
        // No id could be given to a new user (the reason has been shown): without a user nothing
        // could be stored, so the program ends.
        terminateRequested_ = true;
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        return;
    }
    currentUserExisted_ = outcome == LoginUserOutcome::Existing;
    // The user's figures read the whole result file: on a worker thread from here on (see step 11).
    StartReadingUserFigures(this, *CurrentUser);
    if (!currentUserExisted_ && nameLost && AccountInfoOk)
        MessageBox(LostCharactersMessage(input.AccountFullName), {}, MsgButtons::Ok, MsgIcon::Warning);
    // 9. Settings are applied exactly once, after the user is known.
    ApplyAccessRights(true);
    SelectedUser = CurrentUser.get();
    if (currentUserExisted_)
        ApplySettings();
    g_devicesAfterFirstPaint = false;
    AfterFirstPaint(this, env_.firstPaintTimeLimitMs, [this] { SelectMidiDevices(); });
    // 10. A data folder on a network drive stops the program.
    if (env_.isRemoteFolder(SharedPath)) {
        MessageBox(CoreText(5050), {}, MsgButtons::Ok, MsgIcon::None);
        terminateRequested_ = true;
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        return;
    }
    // 11. Small fonts; the user's statistics; the student's name in front of the introduction.
    CheckSmallFonts();
    if (menuDialog_ && CurrentUser && !menuDialog_->InfoLines.isEmpty())
        menuDialog_->InfoLines[0] = LanguageToDisplay(UserFullName(udata::Get(CurrentUser->Rec.FullName)))
            + QLatin1Char(' ') + menuDialog_->InfoLines[0];
    // The names now; the figures, which read the whole result file on a worker thread since the user
    // is known, are handed over once the window has been painted: a long history holds up neither
    // the first paint nor the program's answers.
    if (CurrentUser) {
        CalcUserStatistics(*CurrentUser, false);
        AfterFirstPaint(this, env_.firstPaintTimeLimitMs, [this] { UserFiguresWindowPainted(this); });
    }
    // 12. On the first run on this computer: the data of a version-4 installation.
    if (firstRun_)
        OfferVersion4Import();
    // 13. The command line.
    ApplyCommandLine();
    // 14. The training modes of the exercise menu.
    if (menuDialog_)
        menuDialog_->RefreshTrainingModes();
}

void TKvintarisMain::OfferVersion4Import()
{
    std::string folder;
    if (!CurrentUser || !ReadOldInstallFolder(folder) || FindFileCaseInsensitive(folder + "User.dat").empty())
        return;
    std::string name = udata::Get(CurrentUser->Rec.FullName);
    name = UserFullName(name);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    LangString question = LangText5066.empty()
        ? LangString("Data of an earlier Kvintaris installation was found. Take over its "
                     "custom items and results for %s?")
        : LangText5066;
    question = FormatLanguageText(question, {name});
    const std::string caption = LangText5008.empty() ? std::string("Kvintaris") : LangText5008;
    if (MessageBox(question, caption, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes)
        ImportVersion4Data(folder, CurrentUser->Rec.UserId);
}

void TKvintarisMain::ApplyCommandLine()
{
    if (env_.arguments.empty() || !CurrentUser)
        return;
    // A message about the named file must not stand behind the splash.
    if (SplashForm)
        SplashForm->hide();
    const std::string& p = env_.arguments.front();
    TUserRec& rec = CurrentUser->Rec;
    switch (ClassifyCommandLineFile(p)) {
    case CommandLineFile::ExerciseSetup: {
        // A file that is no setup is refused with the reason (naming the file), and the user keeps
        // the setup he had.
        TExerciseSetupRec check;
        if (!ReadExerciseSetupFile(QString::fromStdString(p), check, false))
            break;
        // The full path: the file is found again whatever the folder of the next start.
        udata::Set(rec.CustomSetupFile, Cut(CompactCommonPath(AbsoluteFilePath(p)), 255));
        rec.OwnSetup = 1;
        Settings.TutorMode = 0;
        break;
    }
    case CommandLineFile::Tutor: {
        // The full path, as for a setup: the tutor is found again whatever the folder of the next start.
        const std::string tutor = AbsoluteFilePath(p);
        if (!SameFileName(tutor, udata::Get(rec.Tutor.CustomFile))) {
            // The tutor is read whole and checked first: one that cannot be used leaves the user
            // with the tutor and the lesson counters they had.
            if (!TutorFileUsable(tutor))
                break;
            udata::Set(rec.Tutor.CustomFile, Cut(tutor, 255));
            rec.Tutor.Kind = 2;
            std::copy(std::begin(DefaultUserRec().Tutor.Counters[2]), std::end(DefaultUserRec().Tutor.Counters[2]),
                      std::begin(rec.Tutor.Counters[2]));
            Settings.TutorMode = 1;
        }
        break;
    }
    case CommandLineFile::None:
        // A named file that cannot be opened is not passed over without a word.
        if (!p.empty()) {
            if (!FileExists(p))
                MessageBox(LangText5010 + "\n\n" + TextToRecord(QString::fromStdString(p)), LangText5005,
                           MsgButtons::Ok, MsgIcon::Error);
            else
                MessageBox(TextToRecord(QString::fromStdString(p)) + "\n\n" + LangText6071, LangText5005,
                           MsgButtons::Ok, MsgIcon::Error);
        }
        break;
    }
}

void TKvintarisMain::ApplyAccessRights(bool createFolder)
{
    accessRights_ = TAccessRights{};
    // The actions the fixed rights hide (tutor editing, user statistics, administration) are hidden
    // rows of the command table; every other right is granted.
    UsePerUserDataFolder(createFolder);
    accessApplied_ = true;
}

// ---------------------------------------------------------------- settings

void TKvintarisMain::ApplySettings()
{
    // 1. The user-defined items.
    LoadCustomChords(Definitions);
    // 2. The user's settings (user 1's without the right to change them).
    try {
        LoadSettings(accessRights_.MayChangeProgramSettings ? CurrentUserId() : uint16_t{1});
    } catch (const std::exception& e) {
        MessageBox(std::string("Error loading settings\n") + e.what(), {}, MsgButtons::Ok, MsgIcon::Error);
    }
    // 3. Tool windows. 4. The results grid's columns.
    ApplyToolWindowPlaces(*this);
    if (UserResult)
        UserResult->ApplyColumnSettings(Settings);
    // 5. Colours; the metronome's sound and view as the user left them (the sequencer is told); the
    //    rhythm option checks; the tone naming.
    SetAllFormColors(Settings.BackgroundColor);
    if (noteCommands_) {
        noteCommands_->MetroClick(false);
        noteCommands_->MetronomeVisibleClick(false);
    }
    const std::pair<const char*, uint8_t> checks[] = {
        {"Menub_PlayRhythmwithmetronome", Settings.PlayRhythmWithMetronome},
        {"Menub_ClapRhythmWithMetronome", Settings.ClapRhythmWithMetronome},
        {"Menub_PlayLeadIn", Settings.PlayLeadIn},
        {"Menub_AutoShowRhythm", Settings.AutoShowRhythm},
        {"Action_Note_MouseAccidentals", Settings.AccidentalsByMouse},
    };
    for (auto [name, value] : checks)
        CommandAction(*this, name)->setChecked(value != 0);
    //    The user's tone naming names the notes from the start, in every window.
    ToneNaming = Settings.ToneNaming <= 2 ? Settings.ToneNaming : 0;
    // 6. Folders last browsed.
    if (!DirectoryExists(Settings.SetupFolder.str()))
        Settings.SetupFolder = PrivatePath;
    if (!DirectoryExists(Settings.TutorFolder.str()))
        Settings.TutorFolder = CommonPath;
    // 7. The fretboard; the MIDI devices and the sound-card delay of this computer; the rhythm
    //    screens' tip buttons. Whether the configuration wizard is needed is decided by the start-up
    //    once the window has been painted (ConfigWizardDecide), from the settings applied here.
    ApplyTunings(*this);
    ShowTipButtons(exerciseForms_[4], exerciseForms_[5]);
    LoadMidiRegistry();
    // 8. The program font, on every form.
    ApplyProgramFont();
    SetAllFormFonts(font());
    // 9. The language: English when the settings' language has no file; a missing file is reported
    //    with the texts built in.
    std::string language = Settings.Language.str();
    LoadSettingsLanguage(*languageHost_, LanguagePath, language, Settings.FontCharset);
    Settings.Language = language;
    // 10. The help collection of the language, else the English one.
    HelpFileName = LanguagePath + LanguageFileBaseName(Settings.Language.str()) + ".qhc";
    if (FindFileCaseInsensitive(HelpFileName).empty() && !FindFileCaseInsensitive(LanguagePath + "English.qhc").empty())
        HelpFileName = LanguagePath + "English.qhc";
    if (const std::string found = FindFileCaseInsensitive(HelpFileName); !found.empty())
        HelpFileName = found;
    SetHelpFile(HelpFileName);
    // 11. The devices (at the first show once the window has been painted).
    if (!g_devicesAfterFirstPaint)
        SelectMidiDevices();
    // The analyzer takes the stored concert pitch and harmonics (again when it is opened).
    MicrophoneInput().SetConcertPitch(Settings.ConcertPitch);
    MicrophoneInput().SetFourHarmonics(Settings.Harmonics);
    // 12. The volumes on the program's mixer. 13.-14. The remote-control check; the guitar
    //     caption and the other captions made from language texts.
    ApplyStoredVolumes();
    Action_MIDIremote->setChecked(Settings.RemoteControl != 0);
    RefreshCommandTexts();
}

void TKvintarisMain::SelectMidiDevices()
{
    if (MidiIn && !placeholderInputDevice_) {
        MidiIn->AddPlaceholderDevice(); // the input device itself is opened when input starts
        placeholderInputDevice_ = true;
    }
    if (MidiOut) {
        // The stored device; when it is missing or cannot be opened, the built-in synthesizer plays.
        // The stored name is kept, so the device is used again once it is back.
        bool open = !MidiOutDeviceName.empty() && MidiOut->SelectDevice(MidiOutDeviceName) && MidiOut->Open;
        if (!open) {
            for (int i = 1; i <= MidiOut->Count; ++i)
                if (MidiOut->Device(i).Id == BuiltInSynthId && !MidiOut->Device(i).Placeholder) {
                    MidiOut->ChangeDevice(i);
                    break;
                }
        }
        if (!MidiOut->Open && MidiOut->Count > 0 && MidiOut->Device(1).Placeholder)
            MidiOut->ChangeDevice(1); // no device at all: the program runs without MIDI output
    }
    // Without a sound device the synthesizer and the sounds play into nothing: said once, in the
    // status bar, so the window is usable at once; the technical reason is in the notice's tooltip.
    if (!nullSinkNoticeShown_) {
        const std::string reason = env_.audioNullSinkReason();
        if (!reason.empty()) {
            nullSinkNoticeShown_ = true;
            if (!noSoundNotice_) {
                noSoundNotice_ = new WrappingNotice(this);
                noSoundNotice_->setObjectName("NoSoundNotice");
                statusBar()->addWidget(noSoundNotice_, 1);
            }
            noSoundNotice_->setText(QString::fromLatin1(NoSoundNoticeText));
            noSoundNotice_->setToolTip(QString::fromStdString(reason));
        }
    }
}

void TKvintarisMain::ApplyProgramFont()
{
    QFont f;
    if (!Settings.FontName.empty()) {
        f = QFont(TextToQString(Settings.FontName.str()));
        int32_t size = Settings.FontSize;
        if (size > 0)
            f.setPointSize(size);
        const uint8_t style = Settings.FontStyle;
        f.setBold(style & 1);
        f.setItalic(style & 2);
        f.setUnderline(style & 4);
        f.setStrikeOut(style & 8);
    } else {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (f.pointSize() > 10)
            f.setPointSize(10);
    }
    setFont(f);
}

void TKvintarisMain::SetAllFormFonts(const QFont& font)
{
    if (font.family().isEmpty())
        return;
    // The font by its name, size and style alone (a font dialog's choice also names a face, which
    // would keep the headings made from it from their own weight).
    QFont f(font.family());
    if (font.pointSizeF() > 0)
        f.setPointSizeF(font.pointSizeF());
    f.setWeight(font.weight());
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikeOut());
    // Every form takes the font: the windows made later (message boxes, the wizard, the help, the
    // dialogs made on first use) as the application's font; the forms inside the main window (the
    // screens, the exercise menu) take it from the main window, the option forms from the setup
    // window (also where a style sheet of their own would keep them from it).
    QApplication::setFont(f);
    SpreadFont(*this, f);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this)
            SpreadFont(*w, f);
    // The labels with a size of their own keep it and take the font's name and style; a heading
    // stays bold. (A Qt font has no character set: the texts are Unicode by then.)
    auto nameAndStyle = [&f](QWidget* label, bool heading) {
        if (!label)
            return;
        QFont g = label->font();
        g.setFamily(f.family());
        g.setWeight(heading ? std::max(f.weight(), QFont::Bold) : f.weight());
        g.setItalic(f.italic());
        g.setUnderline(f.underline());
        g.setStrikeOut(f.strikeOut());
        label->setFont(g);
    };
    if (SplashForm) {
        QFont small = f;
        small.setPointSize(8);
        SplashForm->setFont(small);
    }
    nameAndStyle(Label_ExerciseName, true);
    for (size_t n = 1; n <= 12; ++n)
        if (TExerciseBaseClass* screen = exerciseForms_[n]) {
            nameAndStyle(screen->InfoLabel, false);
            nameAndStyle(screen->InfoLabel2, false);
        }
    // The chord progression screen's label of the chord qualities takes the font's name and size.
    if (TExerciseBaseClass* progressions = exerciseForms_[size_t(NumberOf(TExercise::ChordProgression))])
        if (auto* quality = progressions->findChild<QLabel*>(QStringLiteral("Label_ChordQuality"))) {
            QFont g = quality->font();
            g.setFamily(f.family());
            if (f.pointSizeF() > 0)
                g.setPointSizeF(f.pointSizeF());
            quality->setFont(g);
        }
    if (ExSetupParentForm)
        nameAndStyle(ExSetupParentForm->Label1, true);
    if (TProgramSettings* settings = ProgramSettingsDialog())
        settings->SetDialogFonts(f); // its panel titles
    if (menuDialog_)
        menuDialog_->SetInfoBoardFont(f);
    if (TTutorLessonIntro* intro = TutorLessonIntro())
        intro->SetFonts(f);
}

void TKvintarisMain::SetAllFormColors(uint32_t bgr)
{
    const QColor colour = QColor::fromRgb(ArgbFromBgr(bgr));
    auto paint = [&](QWidget* w) {
        if ((w->windowFlags() & Qt::WindowStaysOnTopHint) || w->property("Tag").toInt() == 1)
            return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, colour);
        w->setPalette(p);
    };
    paint(this); // the forms inside the main window take its palette
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this)
            paint(w);
}

void TKvintarisMain::CheckSmallFonts()
{
    const QFontMetrics metrics(font());
    const QString sample = QString("Hg") + LanguageToDisplay(LangText93) + LanguageToDisplay(LangText90);
    SmallFonts = metrics.horizontalAdvance(sample) < 15;
    if (!SmallFonts)
        return;
    NormalizeButtonHeights(this);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this)
            NormalizeButtonHeights(w);
}

void TKvintarisMain::StoreSettings()
{
    // 1. The user-defined items, when they changed.
    if (definitionsChanged_ && accessRights_.MaySaveUserDefinedItems)
        SaveCustomChords(Definitions);
    // 2. The main window's place; a maximised window keeps its last normal place.
    TFormRect r = Settings.FormRects[0];
    const Qt::WindowStates s = windowState();
    r.State = (s & Qt::WindowMaximized) ? 2 : (s & Qt::WindowMinimized) ? 1 : 0;
    if (!(s & Qt::WindowMaximized)) {
        QRect g = geometry();
        r.Left = g.left();
        r.Top = g.top();
        r.Width = g.width();
        r.Height = g.height();
    }
    Settings.FormRects[0] = r;
    // 3. Tool windows. 4. The results grid's columns. 5. Volumes.
    StoreToolWindowPlaces(*this);
    if (UserResult)
        UserResult->StoreColumnSettings(Settings);
    StoreVolumes();
    // 6. Save; the MIDI devices and the delay belong to the computer.
    SaveSettings(CurrentUserId());
    SaveMidiRegistry();
}

// ---------------------------------------------------------------- window messages

bool TKvintarisMain::event(QEvent* event)
{
    // A place restored before the window manager had framed the window is fitted again, frame and
    // all, once the frame is known (the first time it is).
    if (framePending_
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::Expose)) {
        const QMargins frame = FrameMargins(*this);
        if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
            framePending_ = false;
        } else if (!frame.isNull()) {
            framePending_ = false;
            if (const QRect fitted = FitIntoScreen(geometry(), frame); fitted != geometry())
                setGeometry(fitted);
        }
    }
    if (event->type() == TWindowMessage::EventType()) {
        DispatchWindowMessage(*static_cast<TWindowMessage*>(event));
        return true;
    }
    return QMainWindow::event(event);
}

void TKvintarisMain::DispatchWindowMessage(const TWindowMessage& m)
{
    switch (m.Msg) {
    case MM_MIM_DATA:
        MMMimData(static_cast<uint32_t>(m.LParam));
        break;
    case CM_PitchReady:
        CMPitchReady(m.WParam);
        break;
    case CM_ClapDetected:
        CMClapDetected(m.WParam, m.LParam);
        break;
    case CM_LevelMeter:
        CMLevelMeter(m.LParam);
        break;
    case CM_SequencerEvent:
        CMSequencerEvent(m.WParam);
        break;
    default:
        break;
    }
}

void TKvintarisMain::MMMimData(uint32_t message)
{
    if (message == MidiActiveSensing)
        return;
    try {
        message = NormaliseMidiInMessage(message, Settings.MidiInTranspose, Settings.Transposition);
        const uint32_t status = message & 0xF0;
        const uint8_t note = uint8_t((message >> 8) & 0x7F);
        if (status == 0x90)
            AddHeldNote(note);
        else if (status == 0x80)
            RemoveHeldNote(note);
    } catch (const std::exception& e) {
        ShowError("Error converting MIDI in data", e);
    }
    try {
        if (IsExerciseNumber(InputTarget)) {
            int command = -1;
            if (Settings.RemoteControl) {
                // The settings record is packed: its codes are copied out before they are read.
                uint32_t codes[10];
                std::memcpy(codes, Settings.RemoteCodes, sizeof codes);
                command = MatchRemoteCommand(EncodeMidiEvent(message), codes);
            }
            TExerciseBaseClass* screen = exerciseForms_[InputTarget];
            if (command >= 0 && command <= 4) {
                if (QuestionActions[size_t(command)] && QuestionActions[size_t(command)]->isEnabled())
                    QuestionActions[size_t(command)]->trigger();
            } else if (command == 5) {
                if (screen && Action_ExCtrl_Undo->isEnabled())
                    screen->Undo();
            } else if (command == 6) {
                // Insert tone: a pitch screen holding a tone puts it into the answer.
                if (IsSingleTonePitchScreen(InputTarget) && screenCalls_[InputTarget].EndHeldTone)
                    if (auto* held = dynamic_cast<TAkkord*>(screen); held && held->HeldTone != 0)
                        screenCalls_[InputTarget].EndHeldTone(false, false);
            } else if (screen && Action_AnswerInput_MidiIn->isChecked()) {
                screen->MidiInput(message);
            }
        } else if (InputTarget == MidiTargetSettingsDialog) {
            if (settingsDialogOpen_ && ProgramSettingsDialog())
                ProgramSettingsDialog()->LearnFromMidi(message);
        } else if (InputTarget == MidiTargetChordEditor) {
            if (ChordEdit && ChordEditorShowing)
                ChordEdit->MidiInput(message);
        }
    } catch (const std::exception& e) {
        ShowError("Error using MIDI in data", e);
    }
    if (noteCommands_)
        noteCommands_->FlashMidiLamp();
}

void TKvintarisMain::CMPitchReady(intptr_t bufferIndex)
{
    try {
        int32_t cents = 0;
        double frequency = 0;
        int note = MicrophoneInput().GetMidiTone(uint8_t(bufferIndex & 3), cents, frequency);
        note = TransposeMicrophoneNote(note, Settings.PitchTransposition, Settings.Transposition);
        const int capture = MicrophoneInput().CaptureType();
        if (IsSingleTonePitchScreen(capture)) {
            if (const auto& tone = screenCalls_[size_t(capture)].MicrophoneTone)
                tone(note);
        } else if (capture == CaptureWizardPitch) {
            WizardShowPitch(note, frequency);
        } else if (capture == CaptureGuitarTuner) {
            TunerShowPitch(note, cents, frequency);
        }
        if (capture > 0) {
            PitchMeterCents = cents;
            PitchMeterNote = note;
            if (noteCommands_)
                noteCommands_->DrawPitchMeter(cents, note);
        }
    } catch (const std::exception& e) {
        ShowError("Error using Microphone pitches", e);
    }
}

void TKvintarisMain::CMClapDetected(intptr_t kind, intptr_t timeMs)
{
    if (kind != 1000)
        return; // 999: a level in the analyzer's test mode
    try {
        const int capture = MicrophoneInput().CaptureType();
        switch (capture) {
        case 4:
        case 5:
            if (screenCalls_[size_t(capture)].MicrophoneClap)
                screenCalls_[size_t(capture)].MicrophoneClap(timeMs);
            break;
        case 21:
            WizardClapFlash();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ShowError("Error using Microphone claps", e);
    }
}

void TKvintarisMain::CMLevelMeter(intptr_t level)
{
    try {
        if (level < 0 || level > 100)
            throw std::out_of_range("level " + std::to_string(level) + " outside 0..100");
        const int capture = MicrophoneInput().CaptureType();
        if (capture == CaptureWizardPitch || capture == CaptureWizardClap) {
            WizardShowLevel(int(level));
        } else {
            levelMeterValue_ = int(level);
            if (noteCommands_)
                noteCommands_->ShowLevel(int(level));
        }
    } catch (const std::exception& e) {
        ShowError("Error using Microphone peakmeter data", e);
    }
}

void TKvintarisMain::CMSequencerEvent(intptr_t wParam)
{
    QWidget* metronome = toolWindows_[1];
    if (!metronome || !metronome->isVisible())
        return;
    MetronomeTag = MetronomeTagForBeat(MetronomeTag, uint32_t(wParam));
    if (noteCommands_)
        noteCommands_->MetronomeBeat(uint32_t(wParam));
}

void TKvintarisMain::MicrophoneCaptureFailed()
{
    if (Action_AnswerInput_Microphone && Action_AnswerInput_Microphone->isChecked()) {
        Action_AnswerInput_Microphone->setChecked(false);
        Action_AnswerInput_MicrophoneExecute(Action_AnswerInput_Microphone);
    }
}

// ---------------------------------------------------------------- close and destruction

void TKvintarisMain::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        // An open help window and a tip left open beside the exercise go with the main window: the
        // program ends.
        CloseHelp();
        if (TTipform* tip = TipformInstance(); tip && tip->isVisible())
            tip->reject();
        event->accept();
    } else {
        event->ignore();
    }
}

void TKvintarisMain::FormCloseQuery(bool& canClose)
{
    canClose = true;
    if (terminateRequested_)
        return; // the first show stopped the program: nothing was loaded to store
    // While the close asks its questions the exercise stands still, as behind any modal window: no
    // automatic question comes and no answer time runs out, so the work stored is the work done.
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    auto stayOpen = [&] {
        canClose = false;
        SuspendExercise(false, suspended);
    };
    // 1. Work of five answers or more: asked (stored without asking in tutor mode); Cancel keeps the
    //    program open. At the end of a session it has been stored without asking already (EndSession).
    switch (sessionEnding_ ? TStoreAnswer::NothingToStore : AskToStoreResults(0xFFFF, true)) {
    case TStoreAnswer::Cancel:
        stayOpen();
        return;
    case TStoreAnswer::Stored:
        ResetAllExercises();
        break;
    default:
        break;
    }
    // 2. A changed setup is saved or autosaved; a failure keeps the program open (not when the
    //    session ends: then the program goes whatever happens).
    if (!AutosaveExerciseSetup() && !sessionEnding_) {
        stayOpen();
        return;
    }
    // 3.-4. The user's own setup file, unless it is the autosave file; the user record with its backup.
    if (CurrentUser) {
        if (!IsAutosaveSetup(QString::fromStdString(setupFileName_)))
            udata::Set(CurrentUser->Rec.CustomSetupFile, Cut(setupFileName_, 255));
        SaveUserRecord(CurrentUser->Rec, true);
    }
    stopwatchTimer_->stop();
    // 5. A tutor's own definitions were in use: the user's come back.
    if (DefinitionsSaved) {
        Definitions = SavedDefinitions;
        DefinitionsSaved = false;
    }
    // 6. The settings.
    if (accessRights_.MayChangeProgramSettings)
        StoreSettings();
}

void TKvintarisMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    FreeCustomSaveDialog(); // it registered texts in the language table, which goes at exit
    for (QTimer* t : timers_)
        if (t)
            t->stop();
    if (hooks_) {
        InstallShellHooks(previousHooks_);
        hooks_.reset();
    }
    LanguageIdentifierTable().RemoveOwner(this);
    delete MidiIn;
    MidiIn = nullptr;
    delete MidiOut;
    MidiOut = nullptr;
    // The analyzer closes; its messages no longer come here.
    MicrophoneInput().CloseAnalyzer();
    MicrophoneInput().SetAnalyzerWindow(0);
    MicrophoneInput().SetCaptureFailedHandler({});
    // The mixer closes (the screens draw without scratch bitmaps); the settings dialog goes.
    CloseMixer();
    FreeProgramSettings();
    CloseHelp();
    for (TLessonList& list : LessonLists)
        list.clear();
    UserList.clear();
    ClassList.clear();
    ClassListLoaded = false;
    HighScoreList.reset();
    FilteredResults.clear();
    UserResults.reset();
    UserResultsOwner = -1;
    OfferResultList(0, nullptr, {}); // a list read ahead goes with the run
    SelectedUser = nullptr;
    CurrentUser.reset();
    for (auto& r : CurrentResults)
        r.reset();
}

void TKvintarisMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TKvintarisMain::FormResize() { label9_->setText(QString::number(width()) + "x" + QString::number(height())); }

void UseMainWindowFont(QWidget& dialog)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) {
            SpreadFont(dialog, w->font());
            return;
        }
}

} // namespace kv
