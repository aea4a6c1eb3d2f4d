// Result files: loading 100,000 results with their details and working out the statistics of all
// twelve exercises (target: under 200 ms), and appending one result to files of different sizes
// (the time must not grow with the file: with 1,000,000 results at most twice that with 100).
// The exit status is 0 only when both checks held.
#include "bench/checked_runs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/made_up_results.h"
#include "core/data_files.h"
#include "core/results.h"
#include "core/userdata_file.h"
#include "core/users.h"

using namespace kv;

namespace {

std::string g_root;

void BM_LoadAndStatistics(benchmark::State& state)
{
    const int count = int(state.range(0));
    bench::WriteMadeUpResultFile(7, count, 0.01);
    TUserInfo user;
    user.Rec.UserId = 7;
    user.Rec.Tutor.Kind = -1;
    for (auto _ : state) {
        UserResults.reset();
        LoadUserResults(7);
        CalcUserStatistics(user, true, 45000.0 + count * 0.01);
        benchmark::DoNotOptimize(user.Statistics[0].PeriodScore);
    }
    state.counters["results"] = double(UserResults->size());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadAndStatistics)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AppendOneResult(benchmark::State& state)
{
    const int count = int(state.range(0));
    const uint16_t user = uint16_t(100 + state.range(0) % 1000);
    bench::WriteMadeUpResultFile(user, count, 0.01);
    std::vector<TResultDetailRec> details(2);
    for (auto& d : details) {
        d = TResultDetailRec{};
        udata::Set(d.Name, "own chord");
    }
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveResult(bench::MadeUpResult(user, i++, 0.01), details));
    state.counters["file_results"] = count;
}
BENCHMARK(BM_AppendOneResult)->Arg(100)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/kv_bench_results_XXXXXX";
    g_root = ::mkdtemp(tmpl);
    SetSharedPath(g_root + "/Shared/");
    EnsureDataFolders();
    bench::CheckedRuns runs;
    runs.RunAll(argc, argv);
    UserResults.reset();
    std::filesystem::remove_all(g_root);

    // The targets: the load and its statistics under this many milliseconds; an append to the largest
    // file at most this many times one to the smallest.
    constexpr double MostLoadMs = 200, MostAppendGrowth = 2;
    bool ok = runs.NoneFailed();
    const double load = runs.RealMs("BM_LoadAndStatistics/100000");
    const double small = runs.RealMs("BM_AppendOneResult/100"), large = runs.RealMs("BM_AppendOneResult/1000000");
    if (load < 0 || small <= 0 || large < 0) {
        std::printf("a run the checks need did not run\n");
        ok = false;
    } else {
        std::printf("loading 100,000 results and their statistics: %.1f ms (target: under %.0f)\n", load, MostLoadMs);
        std::printf("appending to 1,000,000 results / to 100: %.2f (target: at most %.0f)\n", large / small,
                    MostAppendGrowth);
        ok = ok && load < MostLoadMs && large / small <= MostAppendGrowth;
    }
    return bench::Verdict(ok);
}
