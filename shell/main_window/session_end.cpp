#include "shell/main_window/session_end.h"

#include "core/data_files.h"
#include "core/exercise_setup.h"
#include "shell/main_window/main_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previousTerm { };
struct sigaction g_previousHup { };

extern "C" void OnStopSignal(int sig)
{
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(sig);
    (void)!::write(g_pipe[1], &c, 1);
    // A second stop signal ends the process at once.
    struct sigaction dfl { };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    errno = saved;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(std::function<void()> onEnd)
    : onEnd_(std::move(onEnd))
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    }
    if (g_pipe[0] >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            unsigned char buf[16];
            while (::read(g_pipe[0], buf, sizeof buf) > 0) { }
            End();
        });
        struct sigaction sa { };
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, &g_previousTerm);
        ::sigaction(SIGHUP, &sa, &g_previousHup);
    }
#ifndef QT_NO_SESSIONMANAGER
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, notifier_.get(),
                         [this](QSessionManager&) { End(); });
#endif
}

SessionEndWatcher::~SessionEndWatcher()
{
    if (notifier_) {
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        ::sigaction(SIGHUP, &g_previousHup, nullptr);
        notifier_.reset();
    }
}

void SessionEndWatcher::End()
{
    if (ended_)
        return;
    ended_ = true;
    if (onEnd_)
        onEnd_();
}

void StoreScreensAtSessionEnd(TKvintarisMain& main)
{
    // The screens with five answers or more are stored without asking, as in tutor mode, and reset.
    main.StoreWorkWithoutAsking();
}

void TKvintarisMain::EndSession()
{
    if (sessionEnding_ || destroyed_)
        return;
    sessionEnding_ = true;
    StoreScreensAtSessionEnd(*this);
    // A setup changed since it was loaded from one of the user's files is kept in the autosave file:
    // the user's own file is not overwritten without asking.
    if (setupModified_ && !IsAutosaveSetup(QString::fromStdString(setupFileName_)))
        setupFileName_ = PrivatePath + "CustomAutosave.kvr";
    close(); // the close query without questions: setup, user record, settings
}

std::unique_ptr<SessionEndWatcher> WatchSessionEnd(TKvintarisMain* main)
{
    QPointer<TKvintarisMain> window(main);
    return std::make_unique<SessionEndWatcher>([window] {
        if (window)
            window->EndSession();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
}

} // namespace kv
