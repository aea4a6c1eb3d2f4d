#pragma once
// The program laid out for a benchmark below root: the program folder with the English language file,
// its own data and registry files. The options start it there.
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::bench {

// The benchmark's own executable (to start it again in another role), or `fallback` when unknown.
inline std::string OwnExecutable(const std::string& fallback = {})
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : fallback;
}

// The program's sounds beside it, as installed (the start page plays its introduction).
inline void InstallProgramSounds(const std::string& root)
{
    const QString media = QString::fromStdString(root + "/prog/Media/");
    QDir().mkpath(media);
    for (const QString& name : QDir(KV_SOURCE_RESOURCES "/Media").entryList({"*.wav"}, QDir::Files))
        if (!QFile::exists(media + name))
            QFile::copy(KV_SOURCE_RESOURCES "/Media/" + name, media + name);
}

inline StartupOptions PrivateProgram(const std::string& root)
{
    ForceDirectories(root + "/prog/Language");
    const QString lan = QString::fromStdString(root + "/prog/Language/English.LAN");
    if (!QFile::exists(lan))
        QFile::copy(KV_SOURCE_RESOURCES "/Language/English.LAN", lan);
    SetProgRegistryFiles(root + "/reg/machine/Registry.ini", root + "/reg/user/Registry.ini");
    StartupOptions o;
    o.programFolder = root + "/prog";
    o.userDataFolder = root + "/xdg/Kvintaris/";
    return o;
}

// Makes the folder below root that of a returning user: the program's first start there (its wizard
// answered by script) runs in a child process, so it leaves nothing in this one; `then`, when given,
// runs in that start before the program is closed (to lay out the user's data). Call before the
// QApplication is made. False when the first start failed.
inline bool PrepareReturningUser(const std::string& root, const std::function<void(TKvintarisMain&)>& then = {})
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int argc = 1;
        char name[] = "kvint50";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        ScopedScriptedDialogs dialogs;
        InstallProgramSounds(root);
        bool ok = false;
        {
            KvintarisProgram program(PrivateProgram(root));
            ok = program.Start();
            if (ok && then)
                then(*program.mainWindow());
            ok = ok && program.mainWindow()->close();
        }
        std::fflush(nullptr);
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The real program started in a private folder that goes with it, its dialogs answered by script.
// Start() says on standard output when the start stops.
struct PrivateRun {
    QTemporaryDir dir;
    std::string root() const { return dir.path().toStdString(); }
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<KvintarisProgram> program;

    // `adjust`, when given, changes the options first (the MIDI devices, say).
    bool Start(const std::function<void(StartupOptions&)>& adjust = {})
    {
        StartupOptions options = PrivateProgram(dir.path().toStdString());
        if (adjust)
            adjust(options);
        program = std::make_unique<KvintarisProgram>(std::move(options));
        if (program->Start())
            return true;
        std::printf("start-up stopped\n");
        return false;
    }
};

} // namespace kv::bench
