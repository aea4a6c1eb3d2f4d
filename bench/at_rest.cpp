// kvint50 at rest, on Qt's offscreen platform with the program's own audio output (a null sink where the
// machine has no sound device; KV_AUDIO=null forces it): the share of a core the process uses and the
// wake-ups of its busiest thread, over 10 s each
//   on the start page once its information board has stopped scrolling, and
//   in an exercise that waits for an answer (a question was asked and has been played; its replay
//   every 12 s switched off);
// targets: at most 0.05 % of a core, no thread waking more than 5 times a second.
//   bench_at_rest [--seconds N]
#include "core/settings.h"
#include "platform/audio_output.h"
#include "bench/private_program.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "shell/windows/exercise_menu.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Context switches of each thread of this process (a wake-up of a sleeping thread is one).
std::map<std::string, long> Switches()
{
    std::map<std::string, long> out;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = e->d_name;
        std::ifstream in("/proc/self/task/" + task + "/status");
        std::string line, name;
        long n = 0;
        while (std::getline(in, line)) {
            if (line.compare(0, 5, "Name:") == 0)
                name = line.substr(6);
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0
                || line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0)
                n += std::atol(line.c_str() + line.find(':') + 1);
        }
        out[task + " " + name] = n;
    }
    ::closedir(dir);
    return out;
}

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Lets the program run for ms milliseconds (the event loop sleeps while nothing happens).
void Run(QApplication&, int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Measures `seconds` of rest; prints the figures and returns whether they are within the targets.
bool MeasureRest(QApplication& app, const char* what, int seconds)
{
    const auto before = Switches();
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    Run(app, seconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double share = (CpuSeconds() - cpu0) / wall * 100;
    const auto after = Switches();
    std::vector<std::pair<double, std::string>> rates;
    for (const auto& [task, n] : after) {
        const auto it = before.find(task);
        rates.emplace_back(double(n - (it == before.end() ? 0 : it->second)) / wall, task);
    }
    std::sort(rates.rbegin(), rates.rend());
    const double most = rates.empty() ? 0 : rates[0].first;
    std::string busiest;
    for (size_t i = 0; i < rates.size() && i < 3 && rates[i].first > 0; ++i)
        busiest += (i ? ", " : "") + rates[i].second + " "
            + std::to_string(int(rates[i].first * 10 + 0.5) / 10.0).substr(0, 4) + "/s";
    const bool ok = share <= 0.05 && most <= 5;
    std::printf("%-40s %6.3f %% of a core, busiest thread %5.1f wake-ups/s (threads: %s)%s\n", what, share, most,
                busiest.c_str(), ok ? "" : "  OUTSIDE THE TARGETS");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::bench::PrivateRun run;
    if (!run.Start())
        return 1;
    kv::KvintarisProgram& program = *run.program;
    kv::TKvintarisMain* main = program.mainWindow();
    kv::TAudioOutput& output = kv::TAudioOutput::Instance();
    std::printf("sound output: %s\n",
                output.IsNullSink() ? "null sink (no sound device)" : output.DeviceName().c_str());
    bool ok = true;

    // The start page, once its board has stopped: the introduction's scrolling is wound on to its
    // last line (it moves a pixel a tenth of a second), then it stops by itself.
    Run(app, 1000);
    if (kv::TMenuDialog* menu = main->MenuDialog(); menu && menu->Scrolling() && menu->StopLine > 1) {
        menu->TopLine = menu->StopLine - 1;
        menu->ScrollOffset = 1 - menu->LineHeight;
    }
    QElapsedTimer waited;
    waited.start();
    while (main->MenuDialog() && main->MenuDialog()->Scrolling() && waited.elapsed() < 180000)
        Run(app, 200);
    Run(app, 1500); // whatever the last moves started settles
    ok = MeasureRest(app, "start page, board stopped:", seconds) && ok;

    // An exercise with a question asked and played. The question's replay every 12 s (on by
    // default) is sound, not rest: it is switched off.
    kv::Settings.AutoRepeat = 0;
    main->ExerciseActions()[2]->trigger();
    Run(app, 500);
    for (QAction* a : main->findChildren<QAction*>())
        if (a->objectName() == QLatin1String("Action_ExCtrl_NewQuestion") && a->isEnabled()) {
            a->trigger();
            break;
        }
    Run(app, 12000); // the question plays; the output then rests
    ok = MeasureRest(app, "exercise waiting for an answer:", seconds) && ok;

    std::printf("%s (the machine's load counts in these figures)\n", ok ? "within the targets" : "OUTSIDE THE TARGETS");
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}
