// Loading and storing one user's settings in a "Setting.da5" that holds 1,000 users. No speed
// target; the exit status is 1 when a load found another user's record or a store failed.
#include "bench/checked_runs.h"
#include "core/data_files.h"
#include "core/settings.h"
#include "platform/runtime.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>

namespace {

// Lays out a temporary program folder, points the data folders at it and writes the settings file
// as 1,000 built-in records with UserId 1 to 1000 in order, so user n's record starts at byte (n -
// 1) * sizeof(TSettingsRec).
struct SettingsFileFixture {
    QTemporaryDir dir;
    SettingsFileFixture()
    {
        std::string root = dir.path().toStdString() + "/";
        kv::ForceDirectories(root + "prog/Language");
        kv::InitFolderPathsAt(root + "prog", {});
        kv::EnsureDataFolders();
        std::ofstream out(kv::SettingsFileName(), std::ios::binary | std::ios::trunc);
        for (uint16_t id = 1; id <= 1000; ++id) {
            kv::TSettingsRec r = kv::BuiltInSettings();
            r.UserId = id;
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
    }
};

SettingsFileFixture& Fixture()
{
    // This is built once, on the first call from either benchmark, and kept until the program
    // ends, so the stores write into the same file the loads read.
    static SettingsFileFixture f;
    return f;
}

void LoadSettingsOfUser(benchmark::State& state)
{
    Fixture();
    const auto id = static_cast<uint16_t>(state.range(0));
    // Only the last LoadSettings call's record is left in kv::Settings, so the user id is checked
    // once, after the timed loop.
    for (auto _ : state)
        if (!kv::LoadSettings(id))
            state.SkipWithError("not loaded");
    if (kv::Settings.UserId != id)
        state.SkipWithError("wrong record");
}
// Arguments 1, 500 and 1000 reach the first, a middle and the last record of the file.
BENCHMARK(LoadSettingsOfUser)->Arg(1)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

void SaveSettingsOfUser(benchmark::State& state)
{
    Fixture();
    const auto id = static_cast<uint16_t>(state.range(0));
    // Each store starts from this user's own loaded settings; this load's result is not checked,
    // and only failed stores mark the run.
    kv::LoadSettings(id);
    for (auto _ : state)
        if (!kv::SaveSettings(id))
            state.SkipWithError("not stored");
}
BENCHMARK(SaveSettingsOfUser)->Arg(1)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    kv::bench::CheckedRuns runs;
    runs.RunAll(argc, argv);
    return runs.NoneFailed() ? 0 : 1;
}
