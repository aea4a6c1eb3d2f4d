// How loading a result file and working out the statistics grows with the file: 10,000, 100,000 and
// 1,000,000 results, each loaded once in a child process of its own (as a start of the program loads
// it), so that its peak memory is its own and no load finds the memory of an earlier one; the median
// of several such processes counts.
// Prints the time of each size, the ratios of neighbouring sizes (target: at most 12 for ten times the
// results) and the extra peak memory as a share of the file's size (target: at most 1.3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/made_up_results.h"
#include "core/data_files.h"
#include "core/results.h"
#include "core/userdata_file.h"
#include "core/users.h"

using namespace kv;

namespace {

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

struct Measure {
    double ms = 0;      // best of the rounds
    double extraMb = 0; // peak resident memory above the start of the first round
    std::size_t loaded = 0;
};

// In a child: loads the file `rounds` times; the first round's peak counts for the memory.
Measure MeasureInChild(int count, int rounds)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(2);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Measure m;
        m.ms = 1e30;
        std::ofstream("/proc/self/clear_refs") << "5"; // starts the peak afresh
        const long before = StatusKb("VmRSS:");
        TUserInfo user;
        user.Rec.UserId = 7;
        user.Rec.Tutor.Kind = -1;
        for (int r = 0; r < rounds; ++r) {
            UserResults.reset();
            const auto t0 = std::chrono::steady_clock::now();
            LoadUserResults(7);
            CalcUserStatistics(user, true, 45000.0 + count * 0.0001);
            const auto t1 = std::chrono::steady_clock::now();
            m.ms = std::min(m.ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (r == 0)
                m.extraMb = (StatusKb("VmHWM:") - before) / 1024.0;
            m.loaded = UserResults->size();
        }
        if (::write(fds[1], &m, sizeof m) != sizeof m)
            std::_Exit(3);
        std::_Exit(0);
    }
    ::close(fds[1]);
    Measure m;
    if (::read(fds[0], &m, sizeof m) != sizeof m)
        std::fprintf(stderr, "the measuring child failed\n");
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return m;
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/kv_bench_scaling_XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    SetSharedPath(root + "/Shared/");
    EnsureDataFolders();

    const int sizes[] = {10000, 100000, 1000000};
    Measure m[3];
    double fileMb[3];
    bool ok = true;
    std::printf("%10s %10s %12s %12s %14s\n", "results", "file MB", "load+stats", "extra peak", "peak / file");
    for (int i = 0; i < 3; ++i) {
        fileMb[i] = bench::WriteMadeUpResultFile(7, sizes[i], 0.0001) / (1024.0 * 1024.0);
        // One load per process, as a start of the program does it: the median of several processes.
        std::vector<Measure> runs;
        for (int k = 0; k < (sizes[i] >= 1000000 ? 3 : sizes[i] >= 100000 ? 9 : 15); ++k)
            runs.push_back(MeasureInChild(sizes[i], 1));
        std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.ms < b.ms; });
        m[i] = runs[runs.size() / 2];
        const double share = m[i].extraMb / fileMb[i];
        std::printf("%10d %10.1f %9.2f ms %9.1f MB %14.2f\n", sizes[i], fileMb[i], m[i].ms, m[i].extraMb, share);
        if (m[i].loaded != std::size_t(sizes[i])) {
            std::printf("  loaded %zu results, not %d\n", m[i].loaded, sizes[i]);
            ok = false;
        }
        if (sizes[i] >= 100000 && share > 1.3)
            ok = false;
    }
    const double r1 = m[1].ms / m[0].ms, r2 = m[2].ms / m[1].ms;
    std::printf("time ratio 100,000 / 10,000:    %.2f (at most 12)\n", r1);
    std::printf("time ratio 1,000,000 / 100,000: %.2f (at most 12)\n", r2);
    ok = ok && r1 <= 12 && r2 <= 12;
    std::printf("%s\n", ok ? "within the targets" : "OUTSIDE THE TARGETS");
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
