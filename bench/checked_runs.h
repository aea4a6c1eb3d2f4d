#pragma once
// For the benchmark programs built on Google benchmark: runs the benchmarks chosen on the command line
// as usual (the same console output) and keeps what each run measured, so that the program's stated
// checks can decide its exit status. A run that reported an error (SkipWithError) is a failed check.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kv::bench {

class CheckedRuns : public benchmark::ConsoleReporter {
public:
    struct Measured {
        std::string name;  // as printed, with its arguments ("BM_AppendOneResult/100")
        double realMs = 0; // wall-clock milliseconds per iteration
        bool error = false;
        std::string message;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            Measured m;
            m.name = r.run_name.str();
            m.error = r.error_occurred;
            m.message = r.error_message;
            if (r.iterations > 0)
                m.realMs = r.real_accumulated_time * 1000.0 / double(r.iterations);
            measured.push_back(m);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Runs what the command line chose (argc and argv as Google benchmark takes them).
    void RunAll(int& argc, char** argv)
    {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
        std::fflush(stdout);
    }

    // The milliseconds per iteration of the run of that name (the smallest of its repetitions); < 0
    // when it did not run or failed.
    double RealMs(const std::string& name) const
    {
        double best = -1;
        for (const Measured& m : measured)
            if (m.name == name && !m.error && (best < 0 || m.realMs < best))
                best = m.realMs;
        return best;
    }

    // Prints each failed run; true when none failed.
    bool NoneFailed() const
    {
        bool ok = true;
        for (const Measured& m : measured)
            if (m.error) {
                std::printf("%s failed: %s\n", m.name.c_str(), m.message.c_str());
                ok = false;
            }
        return ok;
    }

    std::vector<Measured> measured;
};

// Prints the verdict line of a benchmark program and gives its exit status: 0 when every check was
// made and held, 1 otherwise.
inline int Verdict(bool ok)
{
    std::printf("%s\n", ok ? "within the targets" : "OUTSIDE THE TARGETS");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace kv::bench
