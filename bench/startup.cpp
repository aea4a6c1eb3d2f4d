// Start-up time of kvint50 for a returning user (one start has been made in the folder beforehand and
// closed as the user closes it), on the X display (the session's, else a private Xvfb; Qt's offscreen
// platform only with --offscreen or when there is neither, and the output says so), with the machine's
// sound output (opened during the start-up; a null sink where there is no sound device, and the output
// says which) and the program's sounds beside it as installed (the start page plays its introduction).
// Two folders are started in turn, round by round (a machine whose load changes slows both alike):
//   none   the user alone;
//   big    the same with 1,000 users in the users file and 100,000 results in the login user's result
//          file (4,000 lessons of seven courses and own setups, with their detail entries).
// Each start is a fresh process (loading the program and Qt), timed to two moments of that one start:
//   first paint     the main window's first paint has been put on the screen (user, folders, settings,
//                   the exercise menu drawn);
//   start-up over   the work after the first paint has run (the exercises reset; the user's figures,
//                   read from the whole result file on a worker thread from the first show on, handed
//                   over and in place) and the program answers;
// and "after the paint", the second less the first, is taken start by start. Then the program is
// closed as the user closes it: its main window's close (which stores the settings and the user
// record, as on leaving), and it ends as it ends then; one still running 15 s later is ended by a
// signal, and the output says so. The time to close is not in the figures.
// Printed: the medians of each folder, and the headline: big / none of the start-up over, the ratio
// taken round by round (the two starts of a round side by side), its median (target: at most 1.1); the
// same of the first paints beside it.
//   StartToShownMainWindow   (a Google benchmark) the start-up inside a running process (no loading).
// The exit status is 0 only when every start started up and the headline ratio is within its target.
// Usage: bench_startup [--rounds N] [--offscreen] [Google benchmark options]   (10 rounds by default)
#include "bench/checked_runs.h"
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
#include <string>
#include <thread>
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
// 'n' when start-up failed), then close the main window as the user does and end as the program ends.
int ChildMain(const std::string& root, int fd)
{
    int argc = 1;
    char name[] = "kvint50";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    kv::ScopedScriptedDialogs dialogs; // the notices are answered at once
    PaintWatch watch(fd);
    app.installEventFilter(&watch);
    auto say = [fd](char c) {
        if (::write(fd, &c, 1) != 1)
            _exit(2);
    };
    bool closed = false;
    {
        kv::KvintarisProgram program(OptionsFor(root));
        if (!program.Start() || !program.mainWindow()) {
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
        app.removeEventFilter(&watch);
        // The user closes the window: the settings and the user record are stored as on leaving.
        closed = program.mainWindow()->close();
    } // the exit steps
    ::close(fd);
    return closed ? 0 : 3;
}

std::string g_self;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One start of a fresh process of the program on root: the milliseconds to its first paint and to the
// end of its start-up (both < 0 when it did not start up). The program is then closed by itself as the
// user closes it; `closedAsUser` says whether it ended so within 15 s (else it is ended by a signal).
struct TimedStart {
    double paint = -1, over = -1;
    bool closedAsUser = false;
};

TimedStart TimedChildStart(const std::string& root)
{
    TimedStart t;
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return t;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        const std::string fd = std::to_string(pipefd[1]);
        ::execl(g_self.c_str(), g_self.c_str(), "--child", root.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipefd[1]);
    auto since = [start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    char c = 0;
    while (::read(pipefd[0], &c, 1) == 1) {
        if (c == 'p')
            t.paint = since();
        else if (c == 'd') {
            t.over = since();
            break;
        } else if (c == 'n')
            break;
    }
    ::close(pipefd[0]);
    int status = 0;
    for (int i = 0; i < 750; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            t.closedAsUser = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return t;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return t;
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

// The headline's target: the start-up with the big data at most this many times the one with none.
constexpr double MostRatio = 1.1;

struct Folder {
    const char* name;
    std::string root;
    std::vector<TimedStart> starts;
};

// The starts of both folders, round by round, and what they come to. False when a start failed or
// the headline ratio is outside its target.
bool ColdStarts(int rounds)
{
    static QTemporaryDir noneDir, bigDir;
    Folder none{"none", noneDir.path().toStdString(), {}};
    Folder big{"big", bigDir.path().toStdString(), {}};
    // One start makes the login user of each (its wizard answered, the program closed as the user
    // closes it); then the big data goes in beside the one user.
    for (Folder* f : {&none, &big}) {
        kv::bench::InstallProgramSounds(f->root);
        if (!kv::bench::PrepareReturningUser(f->root)) {
            std::printf("%s: the first start failed\n", f->name);
            return false;
        }
    }
    if (!AddBigData(big.root)) {
        std::printf("the big data could not be written\n");
        return false;
    }
    int signalled = 0;
    for (int r = 0; r < rounds; ++r) {
        // The folder that starts first changes round by round.
        Folder* const order[2] = {r % 2 ? &big : &none, r % 2 ? &none : &big};
        for (Folder* f : order) {
            const TimedStart t = TimedChildStart(f->root);
            if (t.paint < 0 || t.over < 0) {
                std::printf("%s round %d: the program did not start up\n", f->name, r + 1);
                return false;
            }
            signalled += !t.closedAsUser;
            f->starts.push_back(t);
        }
    }
    std::printf("%d rounds, each a start on the folder without data and one on the folder with the big data, in "
                "turn (fresh processes):\n",
                rounds);
    std::printf("%-6s %20s %22s %26s\n", "folder", "first paint (median)", "start-up over (median)",
                "after the paint (median)");
    for (const Folder* f : {&none, &big}) {
        std::vector<double> paint, over, after;
        for (const TimedStart& t : f->starts) {
            paint.push_back(t.paint);
            over.push_back(t.over);
            after.push_back(t.over - t.paint);
        }
        std::printf("%-6s %17.0f ms %19.0f ms %23.0f ms\n", f->name, Median(paint), Median(over), Median(after));
    }
    std::vector<double> overRatio, paintRatio;
    for (size_t i = 0; i < none.starts.size() && i < big.starts.size(); ++i) {
        overRatio.push_back(big.starts[i].over / none.starts[i].over);
        paintRatio.push_back(big.starts[i].paint / none.starts[i].paint);
    }
    const double ratio = Median(overRatio);
    const bool within = ratio <= MostRatio;
    std::printf("start-up over, 1,000 users and 100,000 results / none (median of the rounds' ratios): %.2f (target "
                "at most %.2f)%s\n",
                ratio, MostRatio, within ? "" : "  OUTSIDE THE TARGET");
    std::printf("first paint, big / none (median of the rounds' ratios): %.2f\n", Median(paintRatio));
    if (signalled)
        std::printf("%d start(s) still running 15 s after the window's close were ended by a signal\n", signalled);
    std::fflush(stdout);
    return within;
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
    int rounds = 10;
    // The options of this program; the rest go to the Google benchmark.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--offscreen")
            offscreen = true;
        else if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    kv::bench::BenchDisplay display(offscreen); // the children start on it too
    std::printf("display: %s\n", display.Describe().c_str());
    std::fflush(stdout);
    // The cold starts first: the folders' first starts run in child processes, before this process
    // makes its QApplication.
    const bool ok = ColdStarts(rounds);
    QApplication app(argc, argv);
    const kv::TAudioOutput& output = kv::TAudioOutput::Instance();
    std::printf("sound output: %s\n",
                output.IsNullSink() ? "null sink (no sound device)" : output.DeviceName().c_str());
    std::fflush(stdout);
    kv::bench::CheckedRuns runs;
    runs.RunAll(argc, argv);
    const bool ran = runs.NoneFailed();
    display.End();
    return kv::bench::Verdict(ok && ran);
}
