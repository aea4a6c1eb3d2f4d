// Result files: loading 100,000 results with their details and working out the statistics of all
// twelve exercises (target: under 200 ms), and appending one result to files of different sizes
// (the time must not grow with the file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "core/results.h"
#include "core/userdata_file.h"
#include "core/users.h"

using namespace kv;

namespace {

std::string g_root;

TResultRec Result(uint16_t user, int i)
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = uint16_t(1 + i % 12);
    r.FirstStart = 45000.0 + i * 0.01;
    r.WorkTime = 0.003;
    r.AnswerTime = 0.0004;
    udata::Set(r.TutorTitle, i % 2 ? "Standard course" : "");
    udata::Set(r.LessonName, "Lesson " + std::to_string(i % 40));
    r.LessonNumber = uint16_t(i % 2 ? 1 + i % 40 : 0);
    r.Score = uint16_t(i % 11);
    r.Answered = 10;
    for (int k = 0; k < 37; ++k) {
        r.ItemResults[k][0] = uint16_t(k);
        r.ItemResults[k][1] = uint16_t(i % 7);
    }
    return r;
}

// A result file of `count` results, each with 0..3 detail entries, written in one go.
void WriteResultFile(uint16_t user, int count)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(std::size_t(count) * (294 + 2 * 56));
    for (int i = 0; i < count; ++i) {
        TResultRec r = Result(user, i);
        std::vector<TResultDetailRec> d(std::size_t(i % 4));
        for (std::size_t k = 0; k < d.size(); ++k) {
            d[k] = TResultDetailRec{};
            d[k].High = uint16_t(k);
            d[k].Low = 1;
            udata::Set(d[k].Name, "own chord " + std::to_string(28 + k));
        }
        r.DetailCount = uint16_t(d.size());
        r.Crc = ResultRecCrc(r, d);
        const auto* p = reinterpret_cast<const uint8_t*>(&r);
        bytes.insert(bytes.end(), p, p + sizeof r);
        const auto* q = reinterpret_cast<const uint8_t*>(d.data());
        bytes.insert(bytes.end(), q, q + d.size() * sizeof(TResultDetailRec));
    }
    std::ofstream out(ResultFileNameFor(user), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BM_LoadAndStatistics(benchmark::State& state)
{
    const int count = int(state.range(0));
    WriteResultFile(7, count);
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
    WriteResultFile(user, count);
    std::vector<TResultDetailRec> details(2);
    for (auto& d : details) {
        d = TResultDetailRec{};
        udata::Set(d.Name, "own chord");
    }
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveResult(Result(user, i++), details));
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UserResults.reset();
    std::filesystem::remove_all(g_root);
    return 0;
}
