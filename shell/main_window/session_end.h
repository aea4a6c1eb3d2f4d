#pragma once
// The end of a session: SIGTERM, SIGHUP (the terminal or the desktop went away) and the desktop
// session manager's request to save (Qt's commitDataRequest) store the settings and the work on the
// screens as closing the program does, without asking, and then end the program.
//
// The signal handler only writes the signal's number into a pipe (nothing else is safe in a
// handler); the pipe's reading end is watched by the Qt event loop, which does the storing on the
// GUI thread. After the first stop signal a second one ends the process at once.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kv {

class TKvintarisMain;

class SessionEndWatcher {
public:
    // onEnd runs once, on the GUI thread, at the first stop signal or session-end request.
    explicit SessionEndWatcher(std::function<void()> onEnd);
    ~SessionEndWatcher(); // puts the signals' earlier handling back
    SessionEndWatcher(const SessionEndWatcher&) = delete;
    SessionEndWatcher& operator=(const SessionEndWatcher&) = delete;

    bool ended() const { return ended_; }

private:
    void End();

    std::function<void()> onEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool ended_ = false;
};

// The screens' work that closing would store: stored without asking.
void StoreScreensAtSessionEnd(TKvintarisMain& main);

// The watcher of the running program: the main window's EndSession, then the event loop ends.
std::unique_ptr<SessionEndWatcher> WatchSessionEnd(TKvintarisMain* main);

} // namespace kv
