#include "shell/main_window.h"

#include "core/data_files.h"
#include "core/settings.h"
#include "core/texts_fallback.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/fs_type.h"
#include "platform/folders.h"
#include "platform/runtime.h"
#include "shell/qt_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>

#include <ctime>

namespace kv {

namespace {
std::string FileExtensionLower(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return AsciiLower(path.substr(dot));
}

std::string Cut(const std::string& s, size_t n)
{
    return s.size() > n ? s.substr(0, n) : s;
}
} // namespace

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

bool SameFileName(const std::string& a, const std::string& b)
{
    return SameTextAscii(a, b);
}

// ---------------------------------------------------------------- creation

TKvintarisMain::TKvintarisMain(MainWindowEnvironment env, QWidget* parent) : QMainWindow(parent), env_(std::move(env))
{
    if (!env_.isRemoteFolder)
        env_.isRemoteFolder = [](const std::string& folder) { return IsOnRemoteFileSystem(folder); };
    FormCreate();
}

TKvintarisMain::~TKvintarisMain()
{
    FormDestroy();
}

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
        // 2. LATER(main window resources): the custom cursors 5..21 of the note-entry tools.
    } catch (const std::exception& e) {
        MessageBox(std::string("Error loading cursors and image resources\n") + e.what(), {}, MsgButtons::Ok,
                   MsgIcon::Error);
    }
    // 3. LATER(MIDI output and input): MidiIn (calling back this window) and MidiOut; the scratch
    //    bitmaps; CurrentResults (Part results) and LessonLists (tutor progression).
    // 4.-5. LATER(menus): the string-tunings menu and the interval shortcuts.
    // 6. LATER(registry values): FirstRun := ReadFirstRunFlag.
    FirstRun = false;
    // 7.-8. LATER(menus and actions): ExerciseActions, QuestionActions, NavigationButtonImages,
    //       NoteValueActions and the keypad shortcuts.
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("ExercisePages");
    setCentralWidget(pages_);
    label9_ = new QLabel(this);
    label9_->setObjectName("Label9");
    statusBar()->addPermanentWidget(label9_);
    // 9. The caption (the tutor progression extends it).
    BaseCaption = "Kvintaris Pro";
    setWindowTitle(QString::fromStdString(BaseCaption));
    // 10.-12.
    FirstShowPending = true;
    SettingsDialogOpen = false;
    ConfigWizardCreated = false;
    // LATER(setups, definitions): ExerciseSetup := DefaultExerciseSetup; Definitions := DefaultDefinitions.
    SetupModified = false;
    TutorRunning = false;
    DefinitionsChanged = false;
    AccessApplied = false;
    CurrentExercise = 0;
    LessonCheckPending = true;
    LayoutChanging = true;
    // 13. "File does not exist:" and "Error" are built in (core/texts_fallback) until a language is read.
    // 14. LATER(microphone binding): AnalyzerWindow := this window.
    // 15. LATER(help): the application's help handler.
}

// ---------------------------------------------------------------- first show

void TKvintarisMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TKvintarisMain::FormShow()
{
    if (FirstShowPending) {
        FirstShowPending = false;
        RunFirstShow();
        if (terminateRequested_)
            return;
    }
    // 16. Every show.
    if (!AccessApplied)
        ApplyAccessRights(false);
    // LATER(exercise switching): UpdateExerciseMenus.
    const TFormRect r = Settings.FormRects[0];
    if ((r.State & 0xFF) == 2) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        if (r.Width > 0 && r.Height > 0)
            setGeometry(r.Left, r.Top, r.Width, r.Height);
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    }
    // LATER(splash window): hide the splash.
}

void TKvintarisMain::RunFirstShow()
{
    // 1. LATER(menus and toolbars, setup window): fill ToolWindows.
    AccessApplied = false;
    // 2. Seed the random numbers.
    RandomSeed(static_cast<uint64_t>(NowUs()) ^ (static_cast<uint64_t>(std::time(nullptr)) << 20));
    // 3. The login name and the account's full name.
    if (!GetLoginUserName(LoginName))
        LoginName.clear();
    AccountInfoOk = !LoginName.empty() && GetUserAccountInfo(LoginName, AccountInfo, false);
    // 4. The data folder.
    std::string common;
    if (env_.dataPathDefaultIsCommonApp && GetSpecialFolder(35, common, false))
        SetSharedPath(common + "Kvintaris/5.0/");
    EnsureDataFolders();
    // 5.-9. The current user; the settings are applied exactly once, after the user is known.
    CurrentUserExisted = LookUpLoginUser();
    if (!CurrentUserExisted) {
        CreateNewUser();  // 6.
        ApplySettings();  // 7.
        // 8. The full name of the new user.
        if (AccountInfoOk && !AccountInfo.FullName.empty())
            CurrentUserFullName = Cut(AccountInfo.FullName, 31);
        else if (!LoginName.empty())
            CurrentUserFullName = Cut(LoginName, 31);
        else
            CurrentUserFullName = Cut(InputBox("", CoreText(5030), ""), 31);
        // LATER(users): SaveUserRecord(CurrentUser, backup).
    }
    ApplyAccessRights(true);  // 9.
    // LATER(users): SelectedUser := CurrentUser.
    if (CurrentUserExisted)
        ApplySettings();
    // 10. A data folder on a network drive stops the program.
    if (env_.isRemoteFolder(SharedPath)) {
        MessageBox(CoreText(5050), {}, MsgButtons::Ok, MsgIcon::None);
        terminateRequested_ = true;
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        return;
    }
    // 11. LATER(settings applied): CheckSmallFonts. LATER(users): CalcUserStatistics.
    //     LATER(exercise menu): the user's name in front of the menu's hint.
    // 12. LATER(conversion of older data): with FirstRun, offer ImportVersion4Data.
    // 13. The command line.
    ApplyCommandLine();
    // 14. LATER(exercise menu): refresh the training modes.
}

bool TKvintarisMain::LookUpLoginUser()
{
    // LATER(users): LoadUser by LoginName (or user id 1 without one) into CurrentUser; true when found.
    CurrentUserId = 1;
    CurrentUserName = Cut(LoginName, 31);
    return false;
}

void TKvintarisMain::CreateNewUser()
{
    // LATER(users): CurrentUser := the built-in user record; with a login name LoadCommonData,
    // name := the login name (31), id := AssignUniqueUserId.
    CurrentUserId = 1;
    CurrentUserName = Cut(LoginName, 31);
}

void TKvintarisMain::ApplyCommandLine()
{
    if (env_.arguments.empty())
        return;
    const std::string& p = env_.arguments.front();
    switch (ClassifyCommandLineFile(p)) {
    case CommandLineFile::ExerciseSetup:
        CustomExerciseFileName = Cut(p, 255);  // LATER(users): the user's custom exercise file name
        Settings.TutorMode = 0;
        break;
    case CommandLineFile::Tutor:
        if (!SameFileName(p, OtherTutorFileName)) {
            OtherTutorFileName = Cut(p, 255);  // LATER(users): the user's other tutor file name
            TutorKind = 2;
            // LATER(users): reset the other tutor's 20 lesson counters from the built-in user record.
            Settings.TutorMode = 1;
        }
        break;
    case CommandLineFile::None:
        break;
    }
}

void TKvintarisMain::ApplyAccessRights(bool createFolder)
{
    AccessRights = TAccessRights{};
    // LATER(menus and actions): enable and show the actions the rights govern; Bevel7 width 60.
    UsePerUserDataFolder(createFolder);
    AccessApplied = true;
}

// ---------------------------------------------------------------- settings

void TKvintarisMain::ApplySettings()
{
    // 1. LATER(definitions): LoadCustomChords.
    // 2. The user's settings (user 1's without the right to change them).
    try {
        LoadSettings(AccessRights.MayChangeProgramSettings ? CurrentUserId : uint16_t{1});
    } catch (const std::exception& e) {
        MessageBox(std::string("Error loading settings\n") + e.what(), {}, MsgButtons::Ok, MsgIcon::Error);
    }
    // 3.-4. LATER(menus and toolbars, results grid): tool windows and result columns.
    // 5. Colours. LATER(note entry and options): metronome handlers and option menu checks.
    SetAllFormColors(Settings.BackgroundColor);
    // 6. Folders last browsed.
    if (!DirectoryExists(Settings.SetupFolder.str()))
        Settings.SetupFolder = PrivatePath;
    if (!DirectoryExists(Settings.TutorFolder.str()))
        Settings.TutorFolder = CommonPath;
    // 7. LATER(fretboard, tips, registry values, configuration wizard): ApplyTunings, ShowTipButtons,
    //    LoadMidiRegistry, ConfigWizardDecide.
    // 8. The program font.
    ApplyProgramFont();
    // 9. The language. LATER(language loader): LoadLanguage(LanguagePath + Language + ".LAN", 255).
    std::string lang = LanguageFileBaseName(Settings.Language.str());
    if (FindFileCaseInsensitive(LanguagePath + lang + ".LAN").empty())
        Settings.Language = "English";
    // 10. The help file of the language, else the English one.
    HelpFileName = LanguagePath + LanguageFileBaseName(Settings.Language.str()) + ".chm";
    if (FindFileCaseInsensitive(HelpFileName).empty() && !FindFileCaseInsensitive(LanguagePath + "English.chm").empty())
        HelpFileName = LanguagePath + "English.chm";
    // 11.-14. LATER(mixer, MIDI input and output, fretboard): devices, volumes, remote control, captions.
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

void TKvintarisMain::SetAllFormColors(uint32_t bgr)
{
    const QColor colour = QColor::fromRgb(ArgbFromBgr(bgr));
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    // LATER(settings applied): every other form that is not stay-on-top and whose Tag is not 1.
}

void TKvintarisMain::StoreSettings()
{
    // 1. LATER(definitions): SaveCustomChords when DefinitionsChanged.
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
    // 3.-5. LATER(menus and toolbars, results grid, mixer): tool windows, result columns, volumes.
    // 6. Save. LATER(registry values): SaveMidiRegistry.
    SaveSettings(CurrentUserId);
}

void TKvintarisMain::SetToolWindowVisible(int index, bool fromSettings)
{
    if (index < 0 || index >= 16)
        return;
    QWidget* w = ToolWindows[static_cast<size_t>(index)];
    if (!w)
        return;
    bool visible = fromSettings && Settings.Toolbars[index].Visible != 0;
    if (w->isVisible() != visible)
        w->setVisible(visible);
}

void TKvintarisMain::ShowMaximizedQuietly(QWidget* page)
{
    if (page && pages_->indexOf(page) >= 0)
        pages_->setCurrentWidget(page);
}

// ---------------------------------------------------------------- close and destruction

void TKvintarisMain::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TKvintarisMain::FormCloseQuery(bool& canClose)
{
    canClose = true;
    if (terminateRequested_)
        return;  // the first show stopped the program: nothing was loaded to store
    // 1. LATER(storing results): with screens of at least 5 answers ask LangText98 (Yes/No/Cancel; Yes
    //    without asking in tutor mode), store their results and reset the screens; Cancel keeps it open.
    // 2. LATER(setups): AutosaveExerciseSetup; a failure keeps the program open.
    // 3. LATER(setups, users): the user's custom exercise file := SetupFileName unless it is the autosave file.
    // 4. LATER(users): save the user record with its backup; stop Timer_Stopwatch.
    // 5. LATER(definitions): SavedDefinitions back into Definitions when DefinitionsSaved.
    // 6. The settings.
    if (AccessRights.MayChangeProgramSettings)
        StoreSettings();
}

void TKvintarisMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    // LATER(MIDI output and input, analyzer, mixer, tutors, users, results): free MidiIn and MidiOut,
    // close the analyzer and the mixer control, free LessonLists, the data layer's lists, CurrentUser,
    // CurrentResults and the scratch bitmaps.
}

void TKvintarisMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TKvintarisMain::FormResize()
{
    label9_->setText(QString::number(width()) + "x" + QString::number(height()));
}

} // namespace kv
