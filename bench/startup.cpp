// Start-up time of kvint50 for a returning user (one start has been made in the folder beforehand), on
// the X display (the session's, else a private Xvfb; Qt's offscreen platform only with --offscreen or
// when there is neither, and the output says so), with the machine's sound output (opened during the
// start-up; a null sink where there is no sound device, and the output says which) and the program's
// sounds beside it as installed (the start page plays its introduction):
//   ColdStartToShownMainWindow  a fresh process (loading the program and Qt) until the main window's
//                               first paint has been put on the screen (user, folders, settings, the
//                               exercise menu drawn);
//   ColdStartWithBigData        the same with 1,000 users in the users file and 100,000 results in the
//                               login user's result file (4,000 lessons of seven courses and own
//                               setups, with their detail entries);
//   ...ThroughDeferredLoad      both once more, until the start-up is over: the work done after the
//                               first paint has run (the exercises reset; the user's figures, read
//                               from the whole result file on a worker thread from the first show on,
//                               handed over and in place) and the program answers.
// The ratio big / none through the deferred load is the headline (target: at most 1.1); the ratio of
// the first paints and the time the deferred load of the big data takes are printed beside it.
//   StartToShownMainWindow      the start-up inside a running process (no loading).
#include "bench/made_up_results.h"
#include "bench/private_display.h"
#include "bench/private_program.h"
#include "core/data_files.h"
#include "core/results.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/audio_output.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program folder with the English language file and the program's sounds, the data and the
// registry in root.
kv::StartupOptions OptionsFor(const std::string& root)
{
    kv::bench::InstallProgramSounds(root);
    return kv::bench::PrivateProgram(root);
}

// Says 'p' through fd once the first paint of the main window has been put on the screen: its window's
// first expose is handled here (the whole window is drawn and flushed while it is), then 'p' is said,
// before anything posted meanwhile runs. Everything the start-up does before the paint has been done.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(int fd)
        : fd_(fd)
    { }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Expose && kv::KvintarisMain
            && watched == kv::KvintarisMain->windowHandle() && kv::KvintarisMain->windowHandle()->isExposed()) {
            painted = true;
            watched->event(event); // painted and put on the screen
            const char c = 'p';
            if (::write(fd_, &c, 1) != 1)
                _exit(2);
            return true;
        }
        return false;
    }

private:
    int fd_;
};

// The child process: start up, report through fd ('p' once the main window's first paint is on the
// screen, 'd' when the start-up is over: the work after the paint has run, the user's figures read;
// 'n' when start-up failed), leave without tearing down.
int ChildMain(const std::string& root, int fd)
{
    int argc = 1;
    char name[] = "kvint50";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    kv::ScopedScriptedDialogs dialogs; // the notices are answered at once
    PaintWatch watch(fd);
    app.installEventFilter(&watch);
    kv::KvintarisProgram program(OptionsFor(root));
    const bool ok = program.Start() && program.mainWindow();
    auto say = [fd](char c) {
        if (::write(fd, &c, 1) != 1)
            _exit(2);
    };
    if (!ok) {
        say('n');
        _exit(1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(watch.painted && kv::CurrentUser && kv::CurrentUser->StatisticsValid)
           && std::chrono::steady_clock::now() < deadline)
        app.processEvents(QEventLoop::AllEvents, 50);
    // Whatever the start-up posted runs before the program is taken as answering.
    app.processEvents();
    say('d');
    _exit(0);
}

std::string g_self;
std::map<std::string, double> g_medianMs;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void ColdStarts(benchmark::State& state, const std::string& root, const char* name, bool deferred);

// Starts a fresh process of the program on root and waits until its main window has been painted
// (deferred: until its deferred load has run): the time that took in milliseconds, or -1 when it did
// not start up.
double TimedChildStart(const std::string& root, bool deferred = false)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        const std::string fd = std::to_string(pipefd[1]);
        ::execl(g_self.c_str(), g_self.c_str(), "--child", root.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipefd[1]);
    const char want = deferred ? 'd' : 'p';
    char c = 0;
    while (::read(pipefd[0], &c, 1) == 1 && c != want && c != 'n') { }
    const auto end = std::chrono::steady_clock::now();
    ::close(pipefd[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return c == want ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

// Fills the data folder of a start-up in root with 1,000 more users and 100,000 results of the login
// user (the first user of the users file, made by one start beforehand).
bool AddBigData(const std::string& root)
{
    std::string users;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().filename() == "Users.da5")
            users = e.path().string();
    if (users.empty())
        return false;
    const std::string dataRoot = std::filesystem::path(users).parent_path().parent_path().string() + "/";
    kv::SetSharedPath(dataRoot);
    kv::EnsureDataFolders();
    kv::TUserRec login{};
    {
        std::ifstream in(users, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(&login), sizeof login))
            return false;
    }
    for (int i = 0; i < 1000; ++i) {
        kv::TUserRec rec = kv::DefaultUserRec();
        rec.UserId = uint16_t(2000 + i);
        kv::udata::Set(rec.LoginName, "pupil" + std::to_string(i), 31);
        if (!kv::SaveUserRecord(rec, false))
            return false;
    }
    return kv::bench::WriteMadeUpResultFile(login.UserId, 100000, 0.001) > 0;
}

// A folder below root where one start has been made: the starts timed are a returning user's.
const std::string& Returning(const std::string& root)
{
    static std::map<std::string, bool> made;
    if (!made[root]) {
        made[root] = true;
        TimedChildStart(root, true);
    }
    return root;
}

void ColdStartToShownMainWindow(benchmark::State& state)
{
    static QTemporaryDir dir;
    ColdStarts(state, Returning(dir.path().toStdString()), "none", false);
}
BENCHMARK(ColdStartToShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A folder with the big data, made once.
const std::string& BigDataRoot()
{
    static QTemporaryDir dir;
    static std::string root;
    if (root.empty()) {
        root = dir.path().toStdString();
        // One start makes the login user; then the big data goes in beside it.
        TimedChildStart(root);
        if (!AddBigData(root))
            root = "-";
    }
    return root;
}

void ColdStartWithBigData(benchmark::State& state)
{
    if (BigDataRoot() == "-") {
        state.SkipWithError("the big data could not be written");
        return;
    }
    ColdStarts(state, BigDataRoot(), "big", false);
}
BENCHMARK(ColdStartWithBigData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void ColdStartThroughDeferredLoad(benchmark::State& state)
{
    static QTemporaryDir dir;
    ColdStarts(state, Returning(dir.path().toStdString()), "none, deferred", true);
}
BENCHMARK(ColdStartThroughDeferredLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void ColdStartWithBigDataThroughDeferredLoad(benchmark::State& state)
{
    if (BigDataRoot() == "-") {
        state.SkipWithError("the big data could not be written");
        return;
    }
    ColdStarts(state, BigDataRoot(), "big, deferred", true);
}
BENCHMARK(ColdStartWithBigDataThroughDeferredLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void ColdStarts(benchmark::State& state, const std::string& root, const char* name, bool deferred)
{
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = TimedChildStart(root, deferred);
        if (ms < 0) {
            state.SkipWithError("the child did not start up");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    g_medianMs[name] = Median(times);
}

void StartToShownMainWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    kv::ScopedScriptedDialogs dialogs;
    const kv::StartupOptions options = OptionsFor(root);
    for (auto _ : state) {
        kv::KvintarisProgram program(options);
        if (!program.Start())
            state.SkipWithError("start-up stopped");
        QApplication::processEvents();
        state.PauseTiming();
        program.mainWindow()->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(StartToShownMainWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return ChildMain(argv[2], std::atoi(argv[3]));
    // For bench_first_paint: adds the big data to a home that one start of kvint50 has made.
    if (argc >= 3 && std::string(argv[1]) == "--make-big-data")
        return AddBigData(argv[2]) ? 0 : 1;
    g_self = kv::bench::OwnExecutable(argv[0]);
    bool offscreen = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--offscreen") {
            offscreen = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    kv::bench::BenchDisplay display(offscreen); // the children start on it too
    QApplication app(argc, argv);
    std::printf("display: %s\n", display.Describe().c_str());
    const kv::TAudioOutput& output = kv::TAudioOutput::Instance();
    std::printf("sound output: %s\n",
                output.IsNullSink() ? "null sink (no sound device)" : output.DeviceName().c_str());
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_medianMs.count("none, deferred") && g_medianMs.count("big, deferred") && g_medianMs["none, deferred"] > 0)
        std::printf("start-up over (first paint and the work after it), 1,000 users and 100,000 results / none "
                    "(medians): %.2f (target at most 1.1)\n",
                    g_medianMs["big, deferred"] / g_medianMs["none, deferred"]);
    if (g_medianMs.count("none") && g_medianMs.count("big") && g_medianMs["none"] > 0)
        std::printf("first paint alone, big / none (medians): %.2f\n", g_medianMs["big"] / g_medianMs["none"]);
    if (g_medianMs.count("big") && g_medianMs.count("big, deferred"))
        std::printf("the work after the first paint with the big data (until the user's figures, read from the "
                    "result file on a worker thread, are in place): %.0f ms\n",
                    g_medianMs["big, deferred"] - g_medianMs["big"]);
    std::fflush(stdout);
    display.End();
    return 0;
}
