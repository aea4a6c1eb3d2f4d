#pragma once
// A throw-away data root for the user-data tests: Shared/ (with Data/, Data/Results/, Common/) and
// Language/ under a fresh temporary folder; messages collected instead of shown; globals reset.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "core/data_files.h"
#include "core/high_scores.h"
#include "core/results.h"
#include "core/tutor.h"
#include "core/userdata_bridge.h"
#include "core/users.h"
#include "platform/dialogs.h"

namespace kv::testing {

// Records the text of every message box (besides answering from the script).
class RecordingDialogs : public ScriptedDialogs {
public:
    explicit RecordingDialogs(std::vector<std::string>& sink)
        : sink_(sink)
    { }
    MsgResult Message(const MessageRequest& request) override
    {
        sink_.push_back(request.text);
        return ScriptedDialogs::Message(request);
    }

private:
    std::vector<std::string>& sink_;
};

// Holds the process's file size limit at `bytes` for its lifetime (a full disk for the writes made
// meanwhile: they fall short with EFBIG instead of a signal).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

class UserDataTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kv_userdata_XXXXXX";
        root = ::mkdtemp(tmpl);
        shared = root + "/Shared/";
        language = root + "/Language/";
        std::filesystem::create_directories(shared + "Data/Results");
        std::filesystem::create_directories(shared + "Common");
        std::filesystem::create_directories(language);
        savedShared = SharedPath;
        savedLanguage = LanguagePath;
        SetSharedPath(shared);
        LanguagePath = language;
        previousDialogs = InstallDialogs(&dialogs);
        ResetGlobals();
    }
    void TearDown() override
    {
        ResetGlobals();
        InstallDialogs(previousDialogs);
        SetSharedPath(savedShared);
        LanguagePath = savedLanguage;
        std::filesystem::remove_all(root);
    }
    static void ResetGlobals()
    {
        CurrentUser.reset();
        SelectedUser = nullptr;
        UserList.clear();
        ClassList.clear();
        ClassListLoaded = false;
        CommonData = DefaultCommonRec();
        UserResults.reset();
        UserResultsOwner = -1;
        OfferResultList(0, nullptr, {}); // drops a list read ahead
        FilteredResults.clear();
        HighScoreList.reset();
        ResetTutor();
        Tutor() = TutorServices();
        HighScorePathWritable = [](const std::string&) { return true; };
    }

    std::string DataPath(const std::string& name) const { return shared + "Data/" + name; }
    std::string ResultsPath(const std::string& name) const { return shared + "Data/Results/" + name; }

    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Writes a fixture file; a file that cannot be written whole (a full /tmp) fails the test here
    // instead of leaving a short fixture for the test to compare against.
    static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        std::error_code ec;
        const auto written = std::filesystem::file_size(path, ec);
        if (!out || ec || written != bytes.size()) {
            ADD_FAILURE() << "short write of the fixture " << path << ": " << (ec ? ec.message() : "") << " ("
                          << (ec ? 0 : written) << " of " << bytes.size() << " bytes)";
            return false;
        }
        return true;
    }
    template <class T> static void Append(std::vector<uint8_t>& bytes, const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    // Every file below the root, for checking that nothing was written elsewhere.
    std::vector<std::string> AllFiles() const
    {
        std::vector<std::string> files;
        for (auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file())
                files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // A seeded corpus of damaged variants of a good file image: truncations, oversized tails,
    // flipped bytes and pure noise.
    static std::vector<std::vector<uint8_t>> DamagedVariants(const std::vector<uint8_t>& good, uint32_t seed,
                                                             int randomCount = 40)
    {
        std::mt19937 rng(seed);
        std::vector<std::vector<uint8_t>> out;
        for (std::size_t cut :
             {std::size_t(0), std::size_t(1), good.size() / 3, good.size() / 2, good.size() > 0 ? good.size() - 1 : 0})
            out.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(std::min(cut, good.size())));
        for (int i = 0; i < randomCount; ++i) {
            std::vector<uint8_t> v = good;
            int kind = i % 4;
            if (kind == 0) { // flipped bytes
                for (int k = 0; k < 1 + int(rng() % 20) && !v.empty(); ++k)
                    v[rng() % v.size()] = uint8_t(rng());
            } else if (kind == 1) { // oversized: junk appended
                std::size_t extra = 1 + rng() % 5000;
                for (std::size_t k = 0; k < extra; ++k)
                    v.push_back(uint8_t(rng()));
            } else if (kind == 2) { // noise of a random size
                v.assign(rng() % 20000, 0);
                for (auto& b : v)
                    b = uint8_t(rng());
            } else { // a stretch overwritten with 0xFF
                if (!v.empty()) {
                    std::size_t at = rng() % v.size();
                    std::size_t len = std::min<std::size_t>(v.size() - at, 1 + rng() % 400);
                    std::fill(v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + len), 0xFF);
                }
            }
            out.push_back(std::move(v));
        }
        return out;
    }

    std::string root, shared, language;
    std::vector<std::string> messages;
    RecordingDialogs dialogs{messages};
    DialogsImpl* previousDialogs = nullptr;
    std::string savedShared, savedLanguage;
};

// Waits until some request for the lock on file (an flock, shared or exclusive) sleeps in the
// kernel behind the one who holds it: /proc/locks lists such a request with "->". This tells a test
// that a reader or writer is queued for the lock without guessing how long that takes; false only
// when nothing queued within a minute (a hang, not a slow machine).
inline bool LockRequestWaitsOn(const std::string& file)
{
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0)
        return false;
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (int i = 0; i < 60000; ++i) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) {
            std::istringstream words(line);
            std::string number, arrow, word;
            words >> number >> arrow;
            if (arrow != "->")
                continue;
            while (words >> word)
                if (word.size() > inode.size() && word.compare(word.size() - inode.size(), inode.size(), inode) == 0)
                    return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace kv::testing
