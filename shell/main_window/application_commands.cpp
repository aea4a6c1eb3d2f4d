// The program-wide commands of the main window.
#include "shell/main_window/application_commands.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/language_loader.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "platform/dialogs.h"
#include "shell/windows/help_viewer.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/main_window/program_version.h"
#include "shell/windows/splash_window.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>

namespace kv {

// Connects the program-wide menu and toolbar commands to the main window and builds the
// update-check and support addresses. ConnectApplicationCommands looks up each command action once
// and binds a handler to it, and it adds close buttons to whichever ToolWindows slots already hold
// toolbars. The handlers share the global Settings: they flip Settings.Toolbars and LockToolbars,
// and UpdateToolbarViewItems reads these back into the check marks. Web pages and mail go through
// one process-wide DesktopLauncher, which starts with xdg-open and xdg-email and can be swapped
// with InstallDesktopLauncher.
const char* const MakerWebSite = "https://www.kvintaris.net";
const char* const FeedbackAddress = "feedback@kvintaris.net";
const char* const FeedbackName = "Kvintaris development";

// Example: build 510 with variant 0 gives (510 - 500) * 4 + 0 = 40. The range 500..1523 yields
// codes up to 1023 * 4 + 3 = 4095, the largest value that fits two base-64 digits. A build outside
// the range collapses to the variant alone.
uint32_t EncodeBuildNumber(uint16_t build, int variant)
{
    const uint32_t v = variant >= 0 && variant <= 3 ? uint32_t(variant) : 3u;
    if (build >= 500 && build < 1524)
        return uint32_t(build - 500) * 4 + v;
    return v;
}

// The remainder by 64 is the lowest digit and is inserted at the front, so the digits come out
// most significant first. Example: 40 gives the single digit 'E' (index 40), and 4095 gives "__".
std::string IntToDigits64(int64_t value)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
    std::string out;
    while (value > 0) {
        out.insert(out.begin(), digits[value % 64]);
        value /= 64;
    }
    return out;
}

QUrl UpdateCheckUrl(uint16_t build)
{
    // A one-digit code gets a single leading '0', so build 510 sends "0E". A zero code yields an
    // empty string, which the pad turns into "0".
    std::string text = IntToDigits64(EncodeBuildNumber(build, 0));
    if (text.size() < 2)
        text.insert(text.begin(), '0');
    QUrl url(QString::fromLatin1(MakerWebSite) + QStringLiteral("/download/update.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("build"), QString::fromStdString(text));
    url.setQuery(query);
    return url;
}

QUrl SupportPageUrl() { return QUrl(QString::fromLatin1(MakerWebSite) + QStringLiteral("/support")); }

namespace {

// findExecutable searches PATH. When the helper is absent, the function returns false without
// trying to start it. startDetached leaves the started process running on its own.
bool StartDesktopProgram(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

DesktopLauncher DefaultLauncher()
{
    DesktopLauncher d;
    d.OpenUrl = [](const QUrl& url) { return StartDesktopProgram(QStringLiteral("xdg-open"), {url.toString()}); };
    // The recipient's name is dropped. The result follows the SendMail convention: 0 when started
    // and 2 when failed; 1 (cancelled) is never returned here.
    d.SendMail = [](const std::string&, const std::string& address, const std::string& subject) {
        // xdg-email takes the address alone; the recipient's name is shown by the mail program.
        return StartDesktopProgram(
                   QStringLiteral("xdg-email"),
                   {QStringLiteral("--subject"), QString::fromStdString(subject), QString::fromStdString(address)})
            ? 0
            : 2;
    };
    return d;
}

DesktopLauncher& Launcher()
{
    // This function-local static is built with the default launcher on first use. Desktop() and
    // InstallDesktopLauncher share it.
    static DesktopLauncher launcher = DefaultLauncher();
    return launcher;
}

void OpenPage(const QUrl& url)
{
    // When no browser starts, the address is shown instead so the user can open it by hand.
    if (!Desktop().OpenUrl(url))
        ShowMessage("No web browser could be started. Please open this address yourself:\n"
                    + url.toString().toStdString());
}

} // namespace

DesktopLauncher& Desktop() { return Launcher(); }

DesktopLauncher InstallDesktopLauncher(DesktopLauncher launcher)
{
    // Returning the previous launcher lets a test put it back afterwards.
    DesktopLauncher before = Launcher();
    Launcher() = std::move(launcher);
    return before;
}

namespace {

// The toolbar views of Options > Toolbars and of the docks' pop-up menu.
const char* const kToolbarViews[] = {"Action_ViewToolb_Standard", "Action_ViewToolb_Result", "Action_ViewToolb_Speed",
                                     "Action_ViewToolb_Extra", "Action_ViewToolb_Notes"};

// The close button at the end of a toolbar: the toolbar goes, and its view item follows it.
void AddCloseButton(TKvintarisMain& w, int index)
{
    // qobject_cast yields null when the slot is empty or holds something other than a toolbar, and
    // then no button is added.
    auto* bar = qobject_cast<QToolBar*>(w.ToolWindows()[size_t(index)]);
    if (!bar)
        return;
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoRaise(true);
    // Never in the focus chain: a space meant for the clap pad (or any key) must not close a bar.
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(bar->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setIconSize(QSize(10, 10));
    bar->addWidget(close);
    // The index is captured by value, so each button closes its own slot.
    QObject::connect(close, &QToolButton::clicked, &w, [&w, index] { w.ToolWin_SpeedClose(index); });
}

} // namespace

void TKvintarisMain::ToolWin_SpeedClose(int index)
{
    QWidget* window = toolWindows_[size_t(index)];
    window->hide();
    // The stored Visible flag is read back from the window after it is hidden.
    Settings.Toolbars[index].Visible = window->isVisible() ? 1 : 0;
}

QMenu* TKvintarisMain::createPopupMenu()
{
    // The docks' pop-up menu holds the same items as Options > Toolbars, so the two never differ.
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("TBXPopupMenu1"));
    // The items are refreshed before they are added, so the pop-up shows the same enabled and
    // checked states as the Options menu does on opening.
    UpdateToolbarViewItems(*this);
    for (const char* name : kToolbarViews)
        popup->addAction(CommandAction(*this, name));
    popup->addSeparator();
    popup->addAction(CommandAction(*this, "Action_View_LockToolb"));
    return popup;
}

void UpdateToolbarViewItems(TKvintarisMain& w)
{
    const int ex = w.CurrentExercise();
    const bool notes = IsPitchScreen(ex) || ex == TExercise::RhythmDictation;
    for (const char* name : kToolbarViews) {
        QAction* a = CommandAction(w, name);
        const int tag = a->data().toInt();
        bool enabled = true;
        // Tags 4 to 6 need an open exercise, because CurrentExercise 0 is the exercise menu. Tag 7
        // is enabled only on pitch screens and in rhythm dictation. Any other tag stays enabled.
        // Each action's data tag is also its index into Settings.Toolbars.
        if (tag == 4 || tag == 5 || tag == 6)
            enabled = ex > 0;
        else if (tag == 7)
            enabled = notes;
        a->setEnabled(enabled);
        a->setChecked(Settings.Toolbars[tag].Visible != 0);
    }
}

void ConnectApplicationCommands(TKvintarisMain& w)
{
    ConnectCommand(w, "Menub_ExitKvintaris", [&w] { w.close(); });
    ConnectCommand(w, "Menub_About", [] {
        if (!SplashForm)
            SplashForm = new TSplashForm();
        ShowAbout(*SplashForm);
    });

    // Help.
    ConnectCommand(w, "Menub_HelpContents", [] { HelpContents(); });
    ConnectCommand(w, "Action_HelpContext", [&w] { HelpExercise(w.CurrentExercise()); });
    // Each theory item carries its topic in its data. A topic with no help context, or a context
    // the help cannot show, opens the contents instead.
    for (const char* name : {"Menub_HelpKbShortcuts", "Menub_HelpTheoryIntervals", "Menub_HelpTheoryIntervalsID",
                             "Menub_HelpTheoryChords", "Menub_HelpTheoryChordProg", "Menub_HelpTheoryScales"}) {
        QAction* a = CommandAction(w, name);
        ConnectCommand(w, name, [a] {
            const int context = TheoryHelpContext(a->data().toInt());
            if (context < 0 || !HelpContext(context))
                HelpContents();
        });
    }
    InstallHelpKey();

    // Program settings.
    ConnectCommand(w, "Menub_Programsettings", [&w] { OpenProgramSettings(w, -1); });
    // Both items open the same dialog; the general item passes -1 as the page argument and the
    // MIDI item passes 2.
    ConnectCommand(w, "Menub_MidiDevices", [&w] { OpenProgramSettings(w, 2); });

    // Toolbar views.
    QObject::connect(CommandMenu(w, "Menub_ViewSpeedbars"), &QMenu::aboutToShow, &w,
                     [&w] { UpdateToolbarViewItems(w); });
    for (const char* name : kToolbarViews) {
        QAction* a = CommandAction(w, name);
        ConnectCommand(w, name, [&w, a] {
            const int tag = a->data().toInt();
            // The stored flag is flipped first, then applied with fromSettings true, and then
            // mirrored into the check mark, so each click leaves the three in step.
            Settings.Toolbars[tag].Visible = Settings.Toolbars[tag].Visible ? 0 : 1;
            w.SetToolWindowVisible(tag, true);
            a->setChecked(Settings.Toolbars[tag].Visible != 0);
        });
    }
    // Close buttons go only on slots 0 and 4 to 7; AddCloseButton skips any of these that holds no
    // toolbar.
    for (int index : {0, 4, 5, 6, 7})
        AddCloseButton(w, index);
    QAction* lock = CommandAction(w, "Action_View_LockToolb");
    ConnectCommand(w, "Action_View_LockToolb", [&w, lock] {
        // The stored lock follows the check mark. Slots 1 to 7 except 4 are then made movable or
        // fixed to match.
        Settings.LockToolbars = lock->isChecked() ? 1 : 0;
        // The main window's own (the setup window's have a lock of their own).
        for (int i = 1; i < 8; ++i)
            if (auto* bar = qobject_cast<QToolBar*>(w.ToolWindows()[size_t(i)]); bar && i != 4)
                bar->setMovable(!lock->isChecked());
    });

    // MIDI.
    ConnectCommand(w, "Menub_MIDIallnotesoff", [] {
        // MidiOut may be null, and the command then does nothing.
        if (MidiOut)
            MidiOut->AllNotesOff();
    });
    ConnectCommand(w, "Menub_ResetMIDIctrl", [] {
        if (MidiOut)
            MidiOut->ResetControllers();
    });

    // The maker's pages and mailbox.
    ConnectCommand(w, "Menub_CheckForUpdate", [] { OpenPage(UpdateCheckUrl(ProgramVersion().Build)); });
    ConnectCommand(w, "Menub_KvintarisWeb", [] { OpenPage(SupportPageUrl()); });
    ConnectCommand(w, "Menub_BugsAndSuggestions", [] {
        // Result 1 means the user cancelled and is not reported; only other non-zero results show
        // the message with the mailbox address.
        const int result = Desktop().SendMail(FeedbackName, FeedbackAddress, "Kvintaris suggestions");
        if (result != 0 && result != 1)
            ShowMessage(FormatLanguageText(LangText5002, {std::string(FeedbackAddress)}));
    });
}

} // namespace kv
