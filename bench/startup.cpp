// Start-up time of kvint50 on Qt's offscreen platform:
//   ColdStartToShownMainWindow  a fresh process (loading the program and Qt) until the main window's
//                               first show has run (user, folders, settings) and the exercise menu is up;
//   StartToShownMainWindow      the same start-up inside a running process (no loading).
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "shell/main_window.h"
#include "shell/startup.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program folder with the English language file, the data and the registry in root; no sound.
kv::StartupOptions OptionsFor(const std::string& root)
{
    qputenv("KV_AUDIO", "null");
    kv::ForceDirectories(root + "/prog/Language");
    const QString lan = QString::fromStdString(root + "/prog/Language/English.LAN");
    if (!QFile::exists(lan))
        QFile::copy(KV_SOURCE_RESOURCES "/Language/English.LAN", lan);
    kv::SetProgRegistryFiles(root + "/reg/machine/Registry.ini", root + "/reg/user/Registry.ini");
    kv::StartupOptions o;
    o.programFolder = root + "/prog";
    o.userDataFolder = root + "/xdg/Kvintaris/";
    return o;
}

// The child process: start up, report through fd, leave without tearing down.
int ChildMain(const std::string& root, int fd)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "kvint50";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    kv::ScopedScriptedDialogs dialogs;  // the notices are answered at once
    kv::KvintarisProgram program(OptionsFor(root));
    bool ok = program.Start();
    char c = ok ? 'y' : 'n';
    if (::write(fd, &c, 1) != 1)
        _exit(2);
    _exit(ok ? 0 : 1);
}

std::string g_self;

void ColdStartToShownMainWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    for (auto _ : state) {
        int pipefd[2];
        if (::pipe(pipefd) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipefd[0]);
            std::string fd = std::to_string(pipefd[1]);
            ::execl(g_self.c_str(), g_self.c_str(), "--child", root.c_str(), fd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(pipefd[1]);
        char c = 0;
        ssize_t n = ::read(pipefd[0], &c, 1);
        auto end = std::chrono::steady_clock::now();
        ::close(pipefd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (n != 1 || c != 'y') {
            state.SkipWithError("the child did not start up");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(ColdStartToShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    g_self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv[0]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
