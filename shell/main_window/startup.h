#pragma once
// The program's main block: creates everything in a fixed order, shows the main window (its first
// show brings in the user, the settings and the language), then runs the message loop.
#include "platform/account.h"
#include "shell/main_window/exercise_screens.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kv {

class TKvintarisMain;
class ProgramDialogs;
class SessionEndWatcher;
class ISequencer;
class IMidiOutDevices;
class IMidiInDevices;

// The main window (the first application form); null before start-up and after the exit steps.
extern TKvintarisMain* KvintarisMain;

struct StartupOptions {
    std::string programFolder;          // empty: the installed share/kvint50 or the source resources
    std::string userDataFolder;         // the data folder when Shared/ cannot be written; empty: XDG
    std::vector<std::string> arguments; // command-line parameters after the program name
    // True when the data folder lies on a network drive; empty: the statfs check.
    std::function<bool(const std::string&)> isRemoteFolder;
    // MIDI and sound (null or empty: the program's own; see MainWindowEnvironment).
    ISequencer* sequencer = nullptr;
    IMidiOutDevices* midiOutDevices = nullptr;
    IMidiInDevices* midiInDevices = nullptr;
    std::function<std::string()> audioNullSinkReason;
    // The account information of a login name; empty: the password database.
    std::function<bool(const std::string& login, TUserAccountInfo& info)> accountInfo;
    // SIGTERM, SIGHUP and the end of the desktop session store the work and the settings and end the
    // program, from the start of Start() on (the configuration wizard may be open).
    bool watchSessionEnd = false;
    // How long the start-up waits for the main window's first paint before it goes on without it (a
    // window the system never puts on the screen); 0: until the window has been painted, however long
    // that takes.
    int firstPaintTimeLimitMs = 3000;
};

// "Datapath_DefaultIsCommonApp" under the program's key: the machine-wide value, else the user's.
bool ReadDataPathDefaultIsCommonApp();
// Lets the taking-over of a version-4 installation reach the registry, the definitions and the
// language's inversion words.
void InstallVersion4ImportServices();

class KvintarisProgram {
public:
    explicit KvintarisProgram(StartupOptions options);
    ~KvintarisProgram(); // the exit steps
    KvintarisProgram(const KvintarisProgram&) = delete;
    KvintarisProgram& operator=(const KvintarisProgram&) = delete;

    // Start-up steps up to showing the exercise menu. False when the first show ended the program,
    // or the session ended while it started.
    bool Start();
    // The message loop; returns the exit code.
    int Run();
    // A stop signal or the end of the session was received (watchSessionEnd).
    bool SessionEnded() const { return sessionEnded_; }

    TKvintarisMain* mainWindow() const { return main_; }
    // The class names of the application forms in the order they were created.
    const QStringList& creationOrder() const { return created_; }
    // The form created for a class name (null when none).
    QWidget* form(const QString& className) const;

private:
    QWidget* CreateForm(const QString& className);
    // The session ends: once the program has started, the main window stores and closes at once;
    // while it starts, every event loop running is left and Start() ends it at its next step.
    void EndSession();
    // Start()'s check after each step that runs event loops: true when the session has ended (the
    // main window, once it exists, has stored and closed).
    bool EndedWhileStarting();

    StartupOptions options_;
    // The dialogs made on first use (and the export and import dialog of the start-up order).
    std::unique_ptr<ProgramDialogs> dialogs_;
    TKvintarisMain* main_ = nullptr;
    QStringList created_;
    std::vector<QWidget*> forms_;
    TExerciseScreens screens_;
    bool screensMade_ = false;
    std::unique_ptr<SessionEndWatcher> sessionEnd_;
    bool sessionEnded_ = false;
    bool started_ = false;
    // The application's font before the program gave it the program font, given back at the end.
    QFont applicationFont_;
};

// main(): the QApplication, the dialogs, the program.
int RunKvintaris(int argc, char** argv);

} // namespace kv
