// kvint50 at rest, as a returning user finds it with the default settings (the introduction sound, the
// scrolling introduction, the question replayed every 12 s): the share of a core the process uses and
// the wake-ups of its main thread and of its busiest thread,
//   on the start page while its introduction scrolls, 3 s after start for 5 s (it moves a pixel a
//   tenth of a second: one wake-up each, the board alone redrawn);
//   on the start page as a user meets it: from 60 s after start, for 60 s (the introduction scrolls
//   on for some seconds, then stands; nothing is wound on);
//   in interval identification waiting for an answer: a question asked and played, then 60 s of its
//   automatic replays and of the working-time clock's seconds.
// Beside the start page and the exercise, on the same display and over the same seconds, two plain Qt
// programs are measured as yardsticks of what this machine charges at that moment: a window whose
// label clock changes once a second as any Qt label does, and a window that wakes once a second and
// draws nothing (the least a program with a seconds clock can cost). The machine's load moves all
// three alike; the targets compare kvint50 with the label clock: the start page and the exercise at
// most 1.0 x its share of a core. While the introduction scrolls: at most 22 wake-ups a second of the
// main thread (a step every tenth of a second).
// Each line is followed by where the process's time went: the main thread's on the clock's ticks
// (their number and median), on the other events it handled (the replays, the introduction's steps)
// and in the event loop's own waking and waiting, and the other threads' (the three that took the
// most); then the three kinds of other event that took the most (how many, their type and receiver,
// and their time).
// The program runs on the X display (the session's, else a private Xvfb; offscreen only when there is
// neither, and the output says so; then there are no yardsticks), with the machine's sound output (a
// null sink where there is no sound device; KV_AUDIO=null forces it). The user has started the
// program once before (the first start's wizard answered), so this start is a returning user's.
// Left out: the program's start-up itself (the first 3 s), and any window manager or compositor (the
// private Xvfb has none).
//   bench_at_rest [--seconds N] [--offscreen] [--exercise-only]
// (bench_at_rest --yardstick clock|wake WARM SECONDS is one of the yardsticks, started by the benchmark.)
// --seconds N measures the start page and the exercise over N seconds each (60 by default);
// --exercise-only measures the exercise alone (entered 3 s after start, while the introduction still
// scrolls, which pauses behind it).
// The exit status is 0 only when every target was checked and held: a target that could not be
// checked (no yardsticks offscreen, an introduction that did not scroll, no question asked) fails.
#include "bench/private_display.h"
#include "bench/private_program.h"
#include "core/exercise_numbers.h"
#include "core/settings.h"
#include "platform/audio_output.h"
#include "platform/dialogs.h"
#include "shell/windows/exercise_menu.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each thread of this process by task id: its name, its wake-ups (voluntary context switches) and its
// time on a processor (nanoseconds).
struct Task {
    std::string name;
    long wakeUps = 0;
    long long cpuNs = 0;
};
std::map<std::string, Task> Tasks()
{
    std::map<std::string, Task> out;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = e->d_name;
        std::ifstream in("/proc/self/task/" + task + "/status");
        std::string line;
        Task t;
        while (std::getline(in, line)) {
            if (line.compare(0, 5, "Name:") == 0)
                t.name = line.substr(6);
            // A thread that went to sleep and was woken again; a thread preempted by another (the
            // machine's load) is not counted.
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0)
                t.wakeUps += std::atol(line.c_str() + line.find(':') + 1);
        }
        std::ifstream("/proc/self/task/" + task + "/schedstat") >> t.cpuNs;
        out[task] = t;
    }
    ::closedir(dir);
    return out;
}

// The main thread's processor time in microseconds.
long ThreadMicroseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return long(t.tv_sec) * 1000000L + t.tv_nsec / 1000;
}

// The program's application, which times each event it hands to the program (not those handed out
// while another is handled: they count in that one).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool timing = false;
    std::vector<long> ticks; // the working-time clock's, microseconds each
    long others = 0;         // every other event, microseconds in all
    // The other events by their type and receiver: how many, and microseconds in all.
    std::map<std::string, std::pair<int, long>> otherKinds;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!timing || depth_ > 0)
            return QApplication::notify(receiver, event);
        // Asked before the event is handled: the receiver may be gone after it (a single shot).
        const QString name = receiver->objectName();
        const bool tick = event->type() == QEvent::Timer && name == QLatin1String("Timer_Stopwatch");
        const std::string kind = tick ? std::string() : KindOf(event, receiver, name);
        ++depth_;
        const long start = ThreadMicroseconds();
        const bool done = QApplication::notify(receiver, event);
        const long spent = ThreadMicroseconds() - start;
        --depth_;
        if (tick) {
            ticks.push_back(spent);
        } else {
            others += spent;
            auto& counted = otherKinds[kind];
            ++counted.first;
            counted.second += spent;
        }
        return done;
    }

private:
    static std::string KindOf(const QEvent* event, const QObject* receiver, const QString& name)
    {
        std::string kind = event->type() == QEvent::Timer ? "timer" : "event " + std::to_string(int(event->type()));
        kind += std::string(" to ") + receiver->metaObject()->className();
        if (!name.isEmpty())
            kind += " " + name.toStdString();
        return kind;
    }

    int depth_ = 0;
};

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Lets the program run for ms milliseconds (the event loop sleeps while nothing happens).
void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Rest {
    double share = 0, main = 0, most = 0;
    std::string busiest;
    std::vector<long> ticks;
    double processMs = 0, othersMs = 0;
    double mainMs = 0;        // the main thread's time on a processor
    double threadsMs = 0;     // the other threads' time on a processor
    std::string otherThreads; // the other threads that took the most time on a processor
    std::map<std::string, std::pair<int, long>> otherKinds;
};

// Measures `seconds` of rest: the share of a core, the main thread's wake-ups and the busiest threads'.
Rest MeasureRest(int seconds)
{
    auto* app = static_cast<TimedApplication*>(qApp);
    app->ticks.clear();
    app->others = 0;
    app->otherKinds.clear();
    const auto before = Tasks();
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    app->timing = true;
    Run(seconds * 1000);
    app->timing = false;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    Rest r;
    r.processMs = (CpuSeconds() - cpu0) * 1000;
    r.share = r.processMs / 1000 / wall * 100;
    r.ticks = app->ticks;
    r.othersMs = app->others / 1000.0;
    r.otherKinds = app->otherKinds;
    const auto after = Tasks();
    const std::string self = std::to_string(::getpid());
    std::vector<std::pair<double, std::string>> rates, times;
    for (const auto& [task, t] : after) {
        const auto it = before.find(task);
        const double rate = double(t.wakeUps - (it == before.end() ? 0 : it->second.wakeUps)) / wall;
        const double ms = double(t.cpuNs - (it == before.end() ? 0 : it->second.cpuNs)) / 1e6;
        rates.emplace_back(rate, task == self ? "main" : t.name);
        if (task == self) {
            r.main = rate;
            r.mainMs = ms;
        } else {
            times.emplace_back(ms, t.name);
            r.threadsMs += ms;
        }
    }
    std::sort(rates.rbegin(), rates.rend());
    r.most = rates.empty() ? 0 : rates[0].first;
    for (size_t i = 0; i < rates.size() && i < 3 && rates[i].first > 0; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s %.1f/s", i ? ", " : "", rates[i].second.c_str(), rates[i].first);
        r.busiest += buf;
    }
    std::sort(times.rbegin(), times.rend());
    for (size_t i = 0; i < times.size() && i < 3 && times[i].first >= 0.05; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s %.1f ms", i ? ", " : "", times[i].second.c_str(), times[i].first);
        r.otherThreads += buf;
    }
    return r;
}

// Prints the figures of `r`; true unless `maxMainWakeUps` is given (>= 0) and the main thread woke
// more often.
bool Report(const char* what, const Rest& r, double maxMainWakeUps = -1)
{
    const bool ok = maxMainWakeUps < 0 || r.main <= maxMainWakeUps;
    std::printf("%-44s %6.3f %% of a core, main thread %5.1f wake-ups/s (busiest: %s)%s\n", what, r.share, r.main,
                r.busiest.c_str(), ok ? "" : "  OUTSIDE THE TARGET");
    std::vector<long> ticks = r.ticks;
    double ticksMs = 0;
    for (long t : ticks)
        ticksMs += t / 1000.0;
    long median = 0;
    if (!ticks.empty()) {
        std::nth_element(ticks.begin(), ticks.begin() + ticks.size() / 2, ticks.end());
        median = ticks[ticks.size() / 2];
    }
    std::printf("  %.1f ms in all: the clock's %zu ticks %.1f ms (median %ld us), other events %.1f ms, the event loop "
                "%.1f ms, the other threads %.1f ms (%s)\n",
                r.processMs, r.ticks.size(), ticksMs, median, r.othersMs,
                std::max(0.0, r.mainMs - ticksMs - r.othersMs), r.threadsMs,
                r.otherThreads.empty() ? "none" : r.otherThreads.c_str());
    // The other events that took the most.
    std::vector<std::pair<long, std::string>> kinds;
    for (const auto& [kind, counted] : r.otherKinds) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%d x ", counted.first);
        kinds.emplace_back(counted.second, buf + kind);
    }
    std::sort(kinds.rbegin(), kinds.rend());
    for (size_t i = 0; i < kinds.size() && i < 3; ++i)
        std::printf("%s%s %.1f ms", i ? ", " : "  the other events that took the most: ", kinds[i].second.c_str(),
                    kinds[i].first / 1000.0);
    if (!kinds.empty())
        std::printf("\n");
    return ok;
}

// A yardstick: a plain Qt window that wakes once a second and, as `clock`, shows the time in a label
// (set as any Qt label is: laid out and painted by Qt); after `warm` seconds it measures `seconds` and
// prints its share of a core.
int Yardstick(int argc, char** argv, bool clock, int warm, int seconds)
{
    QApplication app(argc, argv);
    // A small window along the screen's foot, clear of kvint50's (laid out in the middle of the screen).
    QWidget window;
    window.setWindowTitle(clock ? QStringLiteral("label clock") : QStringLiteral("waking once a second"));
    window.setGeometry(clock ? 10 : 270, 940, 240, 70);
    auto* label = new QLabel(QStringLiteral("0:00:00"), &window);
    label->move(20, 25);
    window.show();
    int elapsed = 0;
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] {
        if (clock)
            label->setText(QTime(0, 0).addSecs(++elapsed).toString(QStringLiteral("h:mm:ss")));
    });
    second.start(1000);
    double cpu0 = 0;
    Clock::time_point t0;
    QTimer::singleShot(warm * 1000, [&] {
        cpu0 = CpuSeconds();
        t0 = Clock::now();
    });
    QTimer::singleShot((warm + seconds) * 1000, [&] {
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%.3f\n", (CpuSeconds() - cpu0) / wall * 100);
        app.quit();
    });
    return app.exec();
}

// The yardsticks running beside the program: started together, each read when it has measured.
class Yardsticks {
public:
    void Start(int warm, int seconds)
    {
        // Made before the fork: the child only execs.
        const std::string self = kv::bench::OwnExecutable();
        if (self.empty())
            return;
        const std::string w = std::to_string(warm), s = std::to_string(seconds);
        for (const char* kind : {"clock", "wake"}) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) // the other yardstick does not hold this one's pipe
                continue;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(fds[1], 1);
                ::close(fds[0]);
                ::close(fds[1]);
                ::execl(self.c_str(), self.c_str(), "--yardstick", kind, w.c_str(), s.c_str(),
                        static_cast<char*>(nullptr));
                std::_Exit(127);
            }
            ::close(fds[1]);
            if (pid < 0)
                ::close(fds[0]);
            else
                running_.push_back({kind, pid, fds[0]});
        }
    }
    // Each yardstick's share of a core by its kind ("clock", "wake"), once it has measured (none that
    // failed).
    std::map<std::string, double> Read()
    {
        std::map<std::string, double> out;
        for (const Running& r : running_) {
            std::string figure;
            char c;
            while (::read(r.fd, &c, 1) == 1 && c != '\n')
                figure += c;
            ::close(r.fd);
            ::waitpid(r.pid, nullptr, 0);
            if (!figure.empty())
                out[r.kind] = std::atof(figure.c_str());
        }
        running_.clear();
        return out;
    }

private:
    struct Running {
        const char* kind;
        pid_t pid;
        int fd;
    };
    std::vector<Running> running_;
};

QAction* Command(kv::TKvintarisMain* main, const char* name)
{
    for (QAction* a : main->findChildren<QAction*>())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

// Prints the yardsticks' figures beside kvint50's; true when kvint50's share is at most `most` times
// the label clock's. Without yardsticks to compare with (offscreen, or they failed) the target is not
// checked, which does not pass.
bool Beside(const Rest& measured, const std::map<std::string, double>& beside, double most)
{
    if (!beside.count("clock") || !beside.count("wake")) {
        std::printf("  (no yardsticks beside it: the target is NOT CHECKED)\n");
        return false;
    }
    const double clock = beside.at("clock");
    const double ratio = clock > 0 ? measured.share / clock : 0.0;
    const bool ok = clock > 0 && ratio <= most;
    std::printf("  beside it, on the same display over the same seconds: a Qt window whose label clock changes "
                "once a second %.3f %% (kvint50 %.2f x that; target at most %.1f x)%s, a Qt window that wakes once "
                "a second and draws nothing %.3f %%\n",
                clock, ratio, most, ok ? "" : "  OUTSIDE THE TARGET", beside.at("wake"));
    return ok;
}

// Lets the program run until `ms` after start, starting the yardsticks so that they measure the
// `seconds` that follow.
void RunUntil(const QElapsedTimer& sinceStart, qint64 ms, Yardsticks& yardsticks, bool onScreen, int seconds)
{
    constexpr int Warm = 4; // the yardsticks' own start-up, before they measure
    Run(int(std::max<qint64>(0, ms - Warm * 1000 - sinceStart.elapsed())));
    if (onScreen)
        yardsticks.Start(Warm, seconds);
    Run(int(std::max<qint64>(0, ms - sinceStart.elapsed())));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && !std::strcmp(argv[1], "--yardstick"))
        return Yardstick(argc, argv, !std::strcmp(argv[2], "clock"), std::atoi(argv[3]), std::atoi(argv[4]));
    int seconds = 60;
    bool offscreen = false, exerciseOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(2, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--offscreen"))
            offscreen = true;
        else if (!std::strcmp(argv[i], "--exercise-only"))
            exerciseOnly = true;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    kv::bench::BenchDisplay display(offscreen);
    kv::bench::PrivateRun run;
    // The first start (its wizard answered by script) in a child; the start measured is a returning
    // user's.
    if (!kv::bench::PrepareReturningUser(run.root())) {
        std::printf("the first start failed\n");
        return 1;
    }
    TimedApplication app(argc, argv);
    std::printf("display: %s\n", display.Describe().c_str());
    if (!run.Start())
        return 1;
    QElapsedTimer sinceStart;
    sinceStart.start();
    kv::TKvintarisMain* main = run.program->mainWindow();
    kv::TAudioOutput& output = kv::TAudioOutput::Instance();
    std::printf("sound output: %s; settings: the defaults (introduction sound %s, question replayed every %d s)\n",
                output.IsNullSink() ? "null sink (no sound device)" : output.DeviceName().c_str(),
                kv::Settings.IntroMusic ? "on" : "off",
                kv::Settings.AutoRepeat ? int(kv::Settings.AutoRepeatDelay) : 0);
    bool ok = true;
    Yardsticks yardsticks;

    if (!exerciseOnly) {
        // The start page while its introduction scrolls (a pixel a tenth of a second), once the
        // introduction sound (1.6 s) has ended.
        kv::TMenuDialog* menu = main->MenuDialog();
        if (menu)
            std::printf("the introduction: %d lines of %d pixels, scrolling until line %d reaches the top\n",
                        int(menu->InfoLines.size()), menu->LineHeight, menu->StopLine);
        Run(int(std::max<qint64>(0, 3000 - sinceStart.elapsed())));
        if (menu && menu->Scrolling())
            ok = Report("start page, introduction scrolling (3 s):", MeasureRest(5), 22) && ok;
        else {
            std::printf("start page: the introduction did not scroll (its target is NOT CHECKED)\n");
            ok = false;
        }

        // The start page as a user meets it, a minute after start.
        RunUntil(sinceStart, 60000, yardsticks, display.OnScreen(), seconds);
        const bool scrolling = menu && menu->Scrolling();
        const Rest page = MeasureRest(seconds);
        char what[64];
        std::snprintf(what, sizeof what, "start page, from 60 s after start for %d s:", seconds);
        Report(what, page);
        if (menu)
            std::printf("  (the introduction %s at 60 s, %s at %.0f s)\n", scrolling ? "scrolled" : "stood",
                        menu->TopLine < menu->StopLine ? "and had not reached its end" : "and stood at its end",
                        sinceStart.elapsed() / 1000.0);
        ok = Beside(page, yardsticks.Read(), 1.0) && ok;
    }

    // Interval identification with a question asked and played, waiting for the answer over its replays.
    main->ExerciseActions()[size_t(kv::NumberOf(kv::TExercise::IntervalId))]->trigger();
    Run(500);
    if (QAction* ask = Command(main, "Action_ExCtrl_NewQuestion"); ask && ask->isEnabled())
        ask->trigger();
    else {
        std::printf("no question could be asked (not the state measured)\n");
        ok = false;
    }
    RunUntil(sinceStart, sinceStart.elapsed() + 4000, yardsticks, display.OnScreen(), seconds); // the question plays
    const Rest waiting = MeasureRest(seconds);
    char what[64];
    std::snprintf(what, sizeof what, "exercise waiting for an answer, %d s:", seconds);
    Report(what, waiting);
    ok = Beside(waiting, yardsticks.Read(), 1.0) && ok;

    std::printf("%s (the machine's load counts in these figures)\n", ok ? "within the targets" : "OUTSIDE THE TARGETS");
    std::fflush(stdout);
    display.End();
    std::_Exit(ok ? 0 : 1);
}
