#pragma once
// The program laid out for a benchmark below root: the program folder with the English language file,
// its own data and registry files. The options start it there.
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "shell/main_window/startup.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

namespace kv::bench {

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

// The real program started in a private folder that goes with it, its dialogs answered by script.
// Start() says on standard output when the start stops.
struct PrivateRun {
    QTemporaryDir dir;
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<KvintarisProgram> program;

    bool Start()
    {
        program = std::make_unique<KvintarisProgram>(PrivateProgram(dir.path().toStdString()));
        if (program->Start())
            return true;
        std::printf("start-up stopped\n");
        return false;
    }
};

} // namespace kv::bench
