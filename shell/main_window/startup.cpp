#include "shell/main_window/startup.h"
#include "shell/results/results_grid.h"

#include "core/chord_file.h"
#include "core/conversion_old_data.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/midi_out.h"
#include "core/registry_values.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "platform/registry_store.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "engine/navigation.h"
#include "exercises/chord_options.h"
#include "exercises/melody_options.h"
#include "exercises/rhythm_options.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/settings/config_wizard.h"
#include "shell/windows/file_chooser.h"
#include "shell/windows/program_dialogs.h"
#include "shell/main_window/main_window.h"
#include "shell/windows/exercise_menu.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/widgets/qt_dialogs.h"
#include "shell/main_window/session_end.h"
#include "shell/windows/splash_window.h"
#include "shell/results/user_data_dialog.h"
#include "shell/results/user_stats_progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QTimer>
#include <QStackedWidget>

#include <cstdio>
#include <stdexcept>

namespace kv {

TKvintarisMain* KvintarisMain = nullptr;

namespace {
// The application forms after the main window, in the order of creation.
const char* const kFormOrder[] = {
    "TUserResult",    "TExportImport",    "TTutorLessonIntro",  "TKVfileChooser", "TRytmeOps",
    "TMelodyOps",     "TChordOps",        "TExSetupParentForm", "tExChordID",     "tExIntervalID",
    "TIntervalSam",   "TRhythmReading",   "tExChordInvID",      "tExScaleID",     "tExMelodicDict",
    "tExChordProgID", "TRhythmImitation", "TRhythmCorrection",  "TRhythmNotate",  "tExIntervalSing",
    "TMenuDialog",
};
// The exercise screens by exercise number 1..12.
const char* const kExerciseScreens[12] = {
    "tExChordID",    "tExIntervalID", "TIntervalSam",   "TRhythmImitation", "TRhythmReading", "TRhythmCorrection",
    "tExChordInvID", "tExScaleID",    "tExMelodicDict", "tExChordProgID",   "TRhythmNotate",  "tExIntervalSing",
};
} // namespace

namespace {
// While the splash stands on top, a box or dialog would open beneath it, unreadable and waiting:
// every one of them puts the splash away first.
class SplashHidingDialogs : public DialogsImpl {
public:
    SplashHidingDialogs()
        : inner_(InstallDialogs(this))
    { }
    ~SplashHidingDialogs() override { InstallDialogs(inner_); }
    SplashHidingDialogs(const SplashHidingDialogs&) = delete;
    SplashHidingDialogs& operator=(const SplashHidingDialogs&) = delete;

    MsgResult Message(const MessageRequest& request) override
    {
        HideSplash();
        return inner_ ? inner_->Message(request) : EscapeAnswer(request.buttons);
    }
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText) override
    {
        HideSplash();
        return inner_ ? inner_->Input(caption, prompt, defaultText) : std::nullopt;
    }
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        HideSplash();
        return inner_ ? inner_->Modal(name, show) : 2;
    }

private:
    static void HideSplash()
    {
        if (SplashForm && SplashForm->isVisible())
            SplashForm->hide();
    }
    DialogsImpl* inner_;
};

// Runs the event loop (without user input) until window has been painted and put on the screen;
// at once when it is not shown. A window the system does not put on the screen (started minimised)
// is waited for timeLimitMs at most (0: no limit).
class FirstPaintWait : public QObject {
public:
    FirstPaintWait(QWidget* window, int timeLimitMs)
        : window_(window)
        , timeLimitMs_(timeLimitMs)
    { }
    void Wait()
    {
        if (!window_->isVisible() || window_->isMinimized())
            return;
        qApp->installEventFilter(this);
        if (timeLimitMs_ > 0)
            QTimer::singleShot(timeLimitMs_, &loop_, &QEventLoop::quit);
        loop_.exec(QEventLoop::ExcludeUserInputEvents);
        qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window_) {
            painted_ = true;
            // Once this paint, which draws the whole window, has been put on the screen.
            QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        }
        return false;
    }

private:
    QWidget* window_;
    int timeLimitMs_;
    QEventLoop loop_;
    bool painted_ = false;
};

void WaitForFirstPaint(QWidget* window, int timeLimitMs) { FirstPaintWait(window, timeLimitMs).Wait(); }

// The desktop's style, but the arrows of a menu bar or toolbar too narrow for its items are drawn
// here: the style would read them from image files, which brings in every image plugin while the
// main window is being made, long before such an arrow could be needed.
class ProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        const bool horizontal = which == SP_ToolBarHorizontalExtensionButton;
        const QColor colour = (widget ? widget->palette() : QGuiApplication::palette()).color(QPalette::ButtonText);
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Two chevrons pointing the way the hidden items lie: right, or down.
        for (const double at : {4.0, 9.0}) {
            QPolygonF chevron{{at, 4.0}, {at + 3.5, 8.0}, {at, 12.0}};
            if (!horizontal)
                for (QPointF& pt : chevron)
                    pt = QPointF(pt.y(), pt.x());
            p.drawPolyline(chevron);
        }
        p.end();
        return QIcon(picture);
    }
};
} // namespace

bool ReadDataPathDefaultIsCommonApp()
{
    for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
        std::unique_ptr<RegistryKey> key = ProgRegistry().OpenKeyReadOnly(root, kProgramKey);
        if (!key)
            continue;
        if (std::optional<std::string> value = key->ReadString("Datapath_DefaultIsCommonApp"))
            return *value == "TRUE";
    }
    return false;
}

void InstallVersion4ImportServices()
{
    TVersion4ImportServices& svc = Version4Import();
    svc.InstallDirValue = [] {
        std::unique_ptr<RegistryKey> key = ProgRegistry().OpenKeyReadOnly(RegistryRoot::LocalMachine,
                                                                          "SOFTWARE\\Tembrix\\Kvintaris");
        std::optional<std::string> value = key ? key->ReadString("InstallDir1") : std::nullopt;
        return value.value_or(std::string());
    };
    // While a tutor's own table is in use the user's items are in SavedDefinitions.
    auto target = []() -> TDefinitionsTable& { return DefinitionsSaved ? SavedDefinitions : Definitions; };
    svc.TargetDefinitions = [target] { return reinterpret_cast<uint8_t*>(&target()); };
    svc.SaveCustomChords = [target] { return SaveCustomChords(target()); };
    svc.Namer = [](const uint8_t* table, int item) {
        const auto* t = reinterpret_cast<const TDefinitionsTable*>(table);
        if (item < 1 || item > kMaxItems)
            return QByteArray("?");
        const std::string text = ChordToneList(t->Progressions.entries[item - 1], t->Progressions.counts[item - 1]);
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    };
    svc.InversionWords = [] {
        TInversionWords words;
        for (int i = 0; i <= 5; ++i)
            words[size_t(i)] = QByteArray::fromStdString(LangTexts1510[i]);
        return words;
    };
}

KvintarisProgram::KvintarisProgram(StartupOptions options)
    : options_(std::move(options))
    , dialogs_(std::make_unique<ProgramDialogs>())
    , applicationFont_(QApplication::font())
{ }

KvintarisProgram::~KvintarisProgram()
{
    // The signals are handled as before the program started.
    sessionEnd_.reset();
    // The dialogs go first, before the main window, the devices and the texts they use.
    dialogs_->FreeAll();
    // 17. Exit: free the splash. The registry object lives for the process.
    delete SplashForm;
    SplashForm = nullptr;
    ClearNavigationTables();
    RemoveUserStatsProgress();
    delete main_; // owns the forms
    main_ = nullptr;
    KvintarisMain = nullptr;
    LanguageIdentifierTable().RemoveOwner(nullptr);
    ResetTextTable();
    QApplication::setFont(applicationFont_);
}

QWidget* KvintarisProgram::CreateForm(const QString& className)
{
    // The exercise screens: made together at the first of them, each taken at its own place in the
    // order.
    for (int n = 1; n <= 12; ++n) {
        if (className != QLatin1String(kExerciseScreens[n - 1]))
            continue;
        if (!screensMade_) {
            screens_ = CreateExerciseScreens(main_);
            screensMade_ = true;
        }
        QWidget* w = screens_.Forms[size_t(n)];
        w->setObjectName(className);
        created_ << className;
        forms_.push_back(w);
        return w;
    }
    if (className == QLatin1String("TTutorLessonIntro") && TutorLessonIntro()) {
        created_ << className;
        forms_.push_back(TutorLessonIntro());
        return TutorLessonIntro();
    }
    if (className == QLatin1String("TMenuDialog")) {
        auto* menu = new TMenuDialog(main_, main_);
        main_->SetMenuDialog(menu);
        menu->hide();
        created_ << className;
        forms_.push_back(menu);
        return menu;
    }
    // The file chooser of the setup and tutor commands.
    if (className == QLatin1String("TKVfileChooser")) {
        QWidget* w = &CreateKVfileChooser(main_);
        w->hide();
        created_ << className;
        forms_.push_back(w);
        return w;
    }
    // The option forms and the exercise setup window that hosts them (the rhythm options first: the
    // rhythm objects take their pictures from it).
    QWidget* w = nullptr;
    if (className == QLatin1String("TRytmeOps"))
        w = CreateRytmeOps(main_);
    else if (className == QLatin1String("TMelodyOps"))
        w = CreateMelodyOps(main_);
    else if (className == QLatin1String("TChordOps"))
        w = CreateChordOps(main_);
    else if (className == QLatin1String("TExSetupParentForm"))
        w = CreateExSetupParentForm(main_);
    else if (className == QLatin1String("TExportImport"))
        w = &ExportImport(); // the export and import dialog lives as long as the program
    else if (className == QLatin1String("TUserResult")) {
        // The results grid; it shows the main window's work not yet stored.
        TUserResult* grid = CreateUserResult(main_);
        TKvintarisMain* main = main_;
        grid->PendingResult = [main](int exercise) { return main->CurrentResult(exercise); };
        grid->hide();
        w = grid;
    }
    if (w) {
        w->setObjectName(className);
        if (w->isWindow())
            w->hide();
        created_ << className;
        forms_.push_back(w);
        return w;
    }
    throw std::logic_error("no form is made for " + className.toStdString());
}

QWidget* KvintarisProgram::form(const QString& className) const
{
    for (QWidget* w : forms_)
        if (w->objectName() == className)
            return w;
    return nullptr;
}

void KvintarisProgram::EndSession()
{
    sessionEnded_ = true;
    if (started_ && main_)
        main_->EndSession();
    // Every event loop that runs ends: the message loop, or while starting the wizard's or a box's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool KvintarisProgram::EndedWhileStarting()
{
    if (!sessionEnded_)
        return false;
    if (main_)
        main_->EndSession();
    return true;
}

bool KvintarisProgram::Start()
{
    // A logout or a stop signal from now on ends the program as closing it does.
    if (options_.watchSessionEnd && !sessionEnd_)
        sessionEnd_ = std::make_unique<SessionEndWatcher>([this] { EndSession(); });
    // No box or dialog of the start-up opens beneath the splash.
    SplashHidingDialogs splashAway;
    // The program's style, before the first window is made.
    if (!dynamic_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle);
    // 2. The splash window.
    if (!SplashForm)
        SplashForm = new TSplashForm();
    // 3. The registry object; the text table starts empty with the identifiers of the core layer
    //    registered (the windows add theirs); the readers of older data get what they need.
    ProgRegistry();
    ResetTextTable();
    LanguageIdentifierTable().RemoveOwner(nullptr);
    RegisterCoreLanguageIdentifiers(LanguageIdentifierTable());
    InstallTutorConversions();
    InstallVersion4ImportServices();
    // 4. The folders.
    if (options_.programFolder.empty() && options_.userDataFolder.empty()) {
        InitFolderPaths();
    } else {
        std::string fallback = options_.userDataFolder;
        if (fallback.empty()) {
            std::string xdg = UserDataFolder();
            fallback = xdg.empty() ? std::string() : xdg + "Kvintaris/";
        }
        InitFolderPathsAt(options_.programFolder.empty() ? ProgramFolder() : options_.programFolder, fallback);
    }
    // 5. "Datapath_DefaultIsCommonApp": the common application-data folder holds the data.
    const bool dataPathDefaultIsCommonApp = ReadDataPathDefaultIsCommonApp();
    // 6. Show the splash.
    ShowSplash(*SplashForm);
    // 7. The title; the main form is shown by step 13.
    QCoreApplication::setApplicationName("Kvintaris");
    SetDialogsTitle("Kvintaris");
    // 8. The application forms, the main window first.
    MainWindowEnvironment env;
    env.arguments = options_.arguments;
    env.isRemoteFolder = options_.isRemoteFolder;
    env.dataPathDefaultIsCommonApp = dataPathDefaultIsCommonApp;
    env.sequencer = options_.sequencer;
    env.midiOutDevices = options_.midiOutDevices;
    env.midiInDevices = options_.midiInDevices;
    env.audioNullSinkReason = options_.audioNullSinkReason;
    env.accountInfo = options_.accountInfo;
    env.firstPaintTimeLimitMs = options_.firstPaintTimeLimitMs;
    main_ = new TKvintarisMain(std::move(env));
    KvintarisMain = main_;
    InstallUserStatsProgress(main_);
    created_ << "TKvintarisMain";
    for (const char* name : kFormOrder)
        CreateForm(QString::fromLatin1(name));
    // 9. The navigation buttons, on the chord identification screen.
    CreateNavigationButtons(screens_.Forms[1], screens_.Forms[1]);
    main_->InstallQuestionHintHandler();
    // 10. The exercise menu's buttons draw their own pictures (ExerciseIcon), so no glyphs are copied.
    // 11.-12. The exercise screens by number; each is told its number. They and the exercise menu are
    //         pages of the main window: the menu is page 0, screen n page n.
    QWidget* menu = form("TMenuDialog");
    main_->Pages()->addWidget(menu);
    for (int i = 1; i <= 12; ++i) {
        TExerciseBaseClass* screen = screens_.Forms[size_t(i)];
        main_->SetExerciseScreen(i, screen, screens_.Calls[size_t(i)]);
        screen->SetExerciseNumber(i);
        main_->Pages()->addWidget(screen);
        if (MidiOut)
            MidiOut->CueWindows.Exercises[static_cast<size_t>(i)] = screen; // the cues of screen i
    }
    // 13. Show the main window: its first show brings in the user, the settings and the language.
    main_->show();
    if (main_->TerminateRequested() || EndedWhileStarting())
        return false;
    // 15. The exercise menu in front with the current training mode selected: the first picture.
    main_->ShowMaximizedQuietly(menu);
    menu->show();
    if (main_->MenuDialog())
        main_->MenuDialog()->SelectTrainingMode();
    // Nothing the first picture does not need runs before it is on the screen.
    WaitForFirstPaint(main_, options_.firstPaintTimeLimitMs);
    if (EndedWhileStarting())
        return false;
    // The splash has been put away by the first show: its window and picture go (the About command
    // makes it anew).
    if (SplashForm && !SplashForm->isVisible()) {
        delete SplashForm;
        SplashForm = nullptr;
    }
    // The screens take the setup (again whenever a setup is loaded) and start from a clean state.
    main_->SetTutorQuestionCount(0xFFFF, 0);
    main_->ResetAllExercises();
    // 14. The configuration wizard, when the settings call for it (first run, no MIDI output device
    //     stored, or no instrument chosen yet).
    ConfigWizardDecide(*main_);
    RunConfigWizard(*main_);
    if (EndedWhileStarting())
        return false;
    // The board starts scrolling (with the introduction sound); the welcome tip follows a moment later.
    if (main_->MenuDialog())
        main_->MenuDialog()->StartInfoBoard();
    main_->OfferStartPageTip();
    started_ = true;
    return true;
}

int KvintarisProgram::Run()
{
    if ((main_ && main_->TerminateRequested()) || sessionEnded_)
        return 0;
    return QApplication::exec();
}

int RunKvintaris(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "kvint50: there is no display to show the program on.\n"
                     "Start it from a desktop session (DISPLAY or WAYLAND_DISPLAY must be set).\n");
        return 1;
    }
    QApplication app(argc, argv); // 1.
    QtDialogs dialogs;
    InstallDialogs(&dialogs);
    StartupOptions options;
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    // The end of the desktop session, SIGTERM and SIGHUP store the work and end the program, also
    // while it starts.
    options.watchSessionEnd = true;
    int code = 0;
    {
        KvintarisProgram program(std::move(options));
        if (program.Start())
            code = program.Run();
    }
    InstallDialogs(nullptr);
    return code;
}

} // namespace kv
