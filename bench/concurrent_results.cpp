// Two copies of the program of the same user each append results to that user's result file while
// a third copy keeps rewriting it (and another user's file) the way deleting old results does, and a
// fourth keeps importing packages of 20 results each for the same user. Every result that SaveResult
// reported as saved, and every result of a package whose import reported success, must be in the
// file at the end, exactly once, and a user's result file must never hold another user's results.
//
//   bench_concurrent_results [appends per appender, default 5000]
//
// Prints the figures and exits 0 when nothing was lost or mixed up, 1 otherwise.
#include "core/crc32.h"
#include "core/data_files.h"
#include "core/results.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/dialogs.h"
#include "platform/zip_archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the message boxes instead of showing them (a Retry/Cancel question is answered Retry).
class CountingDialogs : public ScriptedDialogs {
public:
    int messages = 0;
    MsgResult Message(const MessageRequest& request) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        return request.buttons == MsgButtons::RetryCancel ? MsgResult::Retry : MsgResult::Ok;
    }
};

TResultRec MakeResult(uint16_t user, uint16_t writer, uint16_t index)
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = 2;
    r.FirstStart = 45000.0 + writer + index * 1e-5;
    r.Score = writer;   // which appender
    r.Answered = index; // which append
    udata::Set(r.LessonName, "bench");
    return r;
}

struct Stats {
    double maxMs = 0;
    double totalMs = 0;
    int failed = 0;
};

void WriteInts(const std::string& path, const std::vector<int>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(int)));
}
std::vector<int> ReadInts(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<int> v;
    int x;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x))
        v.push_back(x);
    return v;
}

int Appender(const std::string& dir, uint16_t writer, int count)
{
    CountingDialogs dialogs;
    InstallDialogs(&dialogs);
    std::vector<int> acked;
    Stats s;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        const bool ok = SaveResult(MakeResult(2, writer, uint16_t(i)), {});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        s.maxMs = std::max(s.maxMs, ms);
        s.totalMs += ms;
        if (ok)
            acked.push_back(i);
        else
            ++s.failed;
    }
    WriteInts(dir + "/acked" + std::to_string(writer), acked);
    std::printf("appender %u: %d appends, %zu acknowledged, %d failed, %d messages, mean %.3f ms, max %.1f ms\n",
                unsigned(writer), count, acked.size(), s.failed, dialogs.messages, s.totalMs / count, s.maxMs);
    std::fflush(stdout); // the child ends with _exit
    return 0;
}

// Rewrites both users' files until stopFile appears; after each rewrite checks whose results the
// file holds. Exit code 2 when a file held another user's results.
int Rewriter(const std::string& stopFile)
{
    CountingDialogs dialogs;
    InstallDialogs(&dialogs);
    int rewrites = 0, foreign = 0, failed = 0;
    double maxMs = 0;
    while (!std::filesystem::exists(stopFile)) {
        for (uint16_t user : {uint16_t(2), uint16_t(3)}) {
            int count = 0;
            const auto t0 = Clock::now();
            if (DeleteResultsBefore(user, count, 0.0))
                ++rewrites;
            else
                ++failed;
            maxMs = std::max(maxMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            LoadUserResults(user);
            for (const TResultListEntry& e : *UserResults)
                if (e.Info->Rec.UserId != user)
                    ++foreign;
        }
    }
    std::printf("rewriter: %d rewrites (%d failed), max %.1f ms per rewrite, %d foreign results seen, %d messages\n",
                rewrites, failed, maxMs, foreign, dialogs.messages);
    std::fflush(stdout); // the child ends with _exit
    return foreign ? 2 : 0;
}

// The importer's results carry writer number 3 and their index within all packages.
constexpr uint16_t ImporterWriter = 3;
constexpr int PackageResults = 20;

void WriteBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

// Imports packages for user 2 until stopFile appears; writes the indexes of the results of every
// package whose import reported success.
int Importer(const std::string& dir, const std::string& stopFile)
{
    CountingDialogs dialogs;
    InstallDialogs(&dialogs);
    std::vector<int> acked;
    int imports = 0, failed = 0;
    double maxMs = 0;
    const std::string folder = dir + "/package";
    std::filesystem::create_directories(folder);
    TUserInfo target;
    target.Rec = DefaultUserRec();
    target.Rec.UserId = 2;
    for (int k = 0; !std::filesystem::exists(stopFile) && k < 3000; ++k) {
        std::vector<uint8_t> results;
        for (int i = 0; i < PackageResults; ++i) {
            TResultRec r = MakeResult(2, ImporterWriter, uint16_t(k * PackageResults + i));
            r.Exercise = 4; // a percentage exercise: any number of answers goes with its score
            r.Crc = ResultRecCrc(r, std::vector<TResultDetailRec>{});
            const auto* b = reinterpret_cast<const uint8_t*>(&r);
            results.insert(results.end(), b, b + sizeof r);
        }
        TUserRec user = target.Rec;
        user.Crc = UserRecCrc(user);
        TExportHeader header{};
        header.Flags = ExportResults;
        header.ResultCrc = ~Crc32OfBuffer(results.data(), int64_t(results.size()));
        WriteBytes(folder + "/" + PackageUserMember, &user, sizeof user);
        WriteBytes(folder + "/" + PackageHeaderMember, &header, sizeof header);
        WriteBytes(folder + "/" + PackageResultMember, results.data(), results.size());
        const std::string archive = folder + "/" + PackageArchiveName;
        if (!ZipFiles(archive,
                      {folder + "/" + PackageUserMember, folder + "/" + PackageHeaderMember,
                       folder + "/" + PackageResultMember}))
            return 3;
        const auto t0 = Clock::now();
        const bool ok = ImportUserPackage(folder, target, ExportResults);
        maxMs = std::max(maxMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        std::filesystem::remove(archive);
        ++imports;
        if (!ok) {
            ++failed;
            continue;
        }
        for (int i = 0; i < PackageResults; ++i)
            acked.push_back(k * PackageResults + i);
    }
    WriteInts(dir + "/acked" + std::to_string(ImporterWriter), acked);
    std::printf("importer: %d imports of %d results (%d failed), %zu results acknowledged, max %.1f ms per "
                "import, %d messages\n",
                imports, PackageResults, failed, acked.size(), maxMs, dialogs.messages);
    std::fflush(stdout); // the child ends with _exit
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    char tmpl[] = "/tmp/kv_bench_results_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    SetSharedPath(dir + "/Shared/");
    EnsureDataFolders();
    CountingDialogs dialogs;
    InstallDialogs(&dialogs);
    for (int i = 0; i < 100; ++i) // the other user's file
        SaveResult(MakeResult(3, 9, uint16_t(i)), {});
    std::fflush(stdout);

    const auto t0 = Clock::now();
    const std::string stopFile = dir + "/stop";
    const pid_t rewriter = ::fork();
    if (rewriter == 0)
        ::_exit(Rewriter(stopFile));
    const pid_t importer = ::fork();
    if (importer == 0)
        ::_exit(Importer(dir, stopFile));
    pid_t appenders[2];
    for (uint16_t w = 1; w <= 2; ++w) {
        appenders[w - 1] = ::fork();
        if (appenders[w - 1] == 0)
            ::_exit(Appender(dir, w, count));
    }
    int status = 0;
    bool childFailed = false;
    for (pid_t p : appenders) {
        ::waitpid(p, &status, 0);
        childFailed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    const double appendSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::ofstream(stopFile) << "stop";
    for (pid_t p : {rewriter, importer}) {
        ::waitpid(p, &status, 0);
        childFailed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }

    // Every acknowledged result is in user 2's file once; user 3's file holds its 100 results only.
    LoadUserResults(2);
    std::set<std::pair<int, int>> found;
    int foreign = 0, duplicates = 0;
    for (const TResultListEntry& e : *UserResults) {
        if (e.Info->Rec.UserId != 2)
            ++foreign;
        if (!found.insert({e.Info->Rec.Score, e.Info->Rec.Answered}).second)
            ++duplicates;
    }
    int lost = 0, acknowledged = 0;
    for (int w = 1; w <= 3; ++w)
        for (int i : ReadInts(dir + "/acked" + std::to_string(w))) {
            ++acknowledged;
            if (!found.count({w, i}))
                ++lost;
        }
    LoadUserResults(3);
    int other = 0;
    for (const TResultListEntry& e : *UserResults)
        other += e.Info->Rec.UserId == 3 ? 0 : 1;
    const size_t otherCount = UserResults->size();

    std::printf("two appenders x %d results with a rewriter and an importer running: %.2f s (%.0f appends/s "
                "together)\n",
                count, appendSeconds, 2.0 * count / appendSeconds);
    std::printf("acknowledged %d, in the file %zu, lost %d, duplicated %d, foreign in Res002 %d, "
                "Res003 holds %zu (foreign %d)\n",
                acknowledged, found.size(), lost, duplicates, foreign, otherCount, other);
    std::filesystem::remove_all(dir);
    const bool ok = !childFailed && lost == 0 && duplicates == 0 && foreign == 0 && other == 0 && otherCount == 100;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
