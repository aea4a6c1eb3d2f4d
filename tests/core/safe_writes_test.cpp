// The writers of the data files against links, two copies of the program, a shared classroom
// folder, a full disk and stale temporary files. Concurrency is tested with real processes (fork),
// and bad timing is forced through the lock routine's hook rather than hoped for.
#include <gtest/gtest.h>

#include <thread>
#include <gtest/gtest-spi.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/data_files.h"
#include "core/settings.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "platform/file_lock.h"
#include "platform/shared_folder.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::ScopedFileSizeLimit;
using kv::testing::UserDataTest;

namespace {

namespace fs = std::filesystem;

TResultRec Result(uint16_t user, double start, uint16_t score = 3)
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = 2;
    r.FirstStart = start;
    r.Score = score;
    r.Answered = 5;
    udata::Set(r.LessonName, "setup of user " + std::to_string(user));
    return r;
}

std::vector<TResultDetailRec> TwoDetails()
{
    std::vector<TResultDetailRec> d(2);
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = TResultDetailRec{};
        d[i].Low = uint16_t(i + 1);
        udata::Set(d[i].Name, "item " + std::to_string(i + 28));
    }
    return d;
}

TUserRec User(uint16_t id, const std::string& login)
{
    TUserRec r{};
    r.UserId = id;
    r.Kind = 1;
    udata::Set(r.LoginName, login);
    udata::Set(r.FullName, login + "_X");
    return r;
}

// The user ids and first starts of the results in a user's file.
std::vector<std::pair<uint16_t, double>> ResultsIn(uint16_t user)
{
    LoadUserResults(user);
    std::vector<std::pair<uint16_t, double>> out;
    for (const TResultListEntry& e : *UserResults) {
        const uint16_t user = e.Info->Rec.UserId; // packed fields: copied, not referenced
        const double start = e.Info->Rec.FirstStart;
        out.emplace_back(user, start);
    }
    return out;
}

// One byte through a pipe: a child tells the parent it reached a step, or waits for the go-ahead.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(::pipe(fds), 0); }
    ~Signal()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Give() const
    {
        const char c = 1;
        (void)!::write(fds[1], &c, 1);
    }
    bool Take() const
    {
        char c = 0;
        return ::read(fds[0], &c, 1) == 1;
    }
};

// Runs body in a child process and returns what it returned (255 when it died).
pid_t StartChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}
int WaitChild(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 255;
    return WEXITSTATUS(status);
}

bool IsLink(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool AnyMessageHas(const std::vector<std::string>& messages, const std::string& text)
{
    for (const std::string& m : messages)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

using SafeWrites = UserDataTest;

// ---------------------------------------------------------------- links and odd files

TEST_F(SafeWrites, ALinkWhereADataFileShouldBeIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* file; // below Shared/
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"Data/Setting.da5", [] { return SaveSettings(2); }},
        {"Data/Users.da5", [] { return SaveUserRecord(User(2, "bob"), false); }},
        {"Data/Results/Users.re5", [] { return SaveUserBackup(User(2, "bob")); }},
        {"Data/Results/Res002.da5", [] { return SaveResult(Result(2, 45000.5), TwoDetails()); }},
        {"Data/Common.da5", [] { return SaveCommonData(true); }},
    };
    const std::string victim = root + "/victim.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(victim, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
        const std::string at = shared + c.file;
        fs::remove(at);
        fs::create_symlink(victim, at);
        messages.clear();
        EXPECT_FALSE(c.write());
        EXPECT_EQ(Slurp(victim), "precious");
        EXPECT_TRUE(IsLink(at));
        EXPECT_TRUE(AnyMessageHas(messages, "symbolic link")) << (messages.empty() ? "" : messages[0]);
        fs::remove(at);
    }
}

TEST_F(SafeWrites, ARewriteNeverGoesThroughALinkAtTheOldTemporaryName)
{
    ASSERT_TRUE(SaveResult(Result(2, 45000.5), {}));
    ASSERT_TRUE(SaveResult(Result(2, 45001.5), {}));
    const std::string victim = root + "/victim.txt";
    WriteBytes(victim, {'k', 'e', 'e', 'p'});
    fs::create_symlink(victim, ResultsPath("User.tmp"));

    int count = -1;
    ASSERT_TRUE(DeleteResultsBefore(2, count, 45001.0));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Slurp(victim), "keep");
    EXPECT_FALSE(IsLink(ResultsPath("Res002.da5")));
    EXPECT_EQ(ResultsIn(2), (std::vector<std::pair<uint16_t, double>>{{2, 45001.5}}));
}

TEST_F(SafeWrites, AFolderLinkInsideTheDataFolderIsNotFollowed)
{
    const std::string elsewhere = root + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(shared + "Data/Results");
    fs::create_directory_symlink(elsewhere, shared + "Data/Results");
    EXPECT_FALSE(SaveResult(Result(2, 45000.5), {}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(AnyMessageHas(messages, "symbolic link"));
}

TEST_F(SafeWrites, APipeOrFolderWhereADataFileShouldBeIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo((shared + "Data/Setting.da5").c_str(), 0600), 0);
    fs::create_directories(shared + "Data/Common.da5");
    EXPECT_FALSE(SaveSettings(2));
    EXPECT_FALSE(SaveCommonData(true));
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string& m : messages)
        EXPECT_NE(m.find("not a regular file"), std::string::npos) << m;
}

TEST_F(SafeWrites, TheTutorCopyIntoTheCommonFolderIgnoresALinkAtItsTemporaryName)
{
    WriteBytes(language + "Stdtut_English.tut", {1, 2, 3, 4, 5});
    const std::string victim = root + "/victim.txt";
    WriteBytes(victim, {'s', 'a', 'f', 'e'});
    fs::create_symlink(victim, shared + "Common/Stdtut_English.tut.part");
    Tutor().Language = [] { return std::string("English"); };

    std::string name;
    ASSERT_TRUE(FindTutorFile(name, false));
    EXPECT_EQ(name, "$$COMMON$$\\Stdtut_English.tut");
    EXPECT_EQ(Slurp(shared + "Common/Stdtut_English.tut"), std::string("\1\2\3\4\5"));
    EXPECT_EQ(Slurp(victim), "safe");
}

// ---------------------------------------------------------------- two copies of the program

TEST_F(SafeWrites, AnAppendWaitingThroughARewriteLandsInTheNewFile)
{
    ASSERT_TRUE(SaveResult(Result(2, 45000.5), {}));
    ASSERT_TRUE(SaveResult(Result(2, 45001.5), {}));
    Signal opened, rewritten;
    // The child opens the file, then waits while the parent rewrites it, and only then locks.
    const pid_t child = StartChild([&] {
        bool fired = false;
        SetLockHook([&](LockStep step, const std::string& path) {
            if (step == LockStep::Opened && path.find("Res002") != std::string::npos && !fired) {
                fired = true;
                opened.Give();
                rewritten.Take();
            }
        });
        return SaveResult(Result(2, 45002.5), TwoDetails()) ? 0 : 1;
    });
    ASSERT_TRUE(opened.Take());
    int count = -1;
    ASSERT_TRUE(DeleteResultsBefore(2, count, 45001.0)); // drops the first result
    rewritten.Give();
    ASSERT_EQ(WaitChild(child), 0); // the child was told its result is saved ...
    // ... and it is in the file.
    EXPECT_EQ(ResultsIn(2), (std::vector<std::pair<uint16_t, double>>{{2, 45001.5}, {2, 45002.5}}));
}

TEST_F(SafeWrites, AResultStoredWhileAnImportMergesIsKept)
{
    ASSERT_TRUE(SaveResult(Result(2, 45000.5), {}));
    // The package's results: two that the user does not have yet.
    std::vector<uint8_t> package;
    for (double start : {45001.5, 45002.5}) {
        TResultRec r = Result(2, start);
        r.Crc = ResultRecCrc(r, std::vector<TResultDetailRec>{});
        Append(package, r);
    }
    ASSERT_TRUE(WriteBytes(root + "/exresult.kv5", package));
    const std::string file = ResultsPath("Res002.da5");
    // Whether this process holds the file's lock for reading only (a second reader gets in).
    auto readLockOnly = [&] {
        const int fd = ::open(file.c_str(), O_RDONLY);
        const bool shared = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return shared;
    };
    Signal go, stored;
    // Another copy stores a result as soon as the import has read the result file ...
    const pid_t child = StartChild([&] {
        if (!go.Take())
            return 2;
        const bool ok = SaveResult(Result(2, 45003.5), {});
        stored.Give();
        return ok ? 0 : 1;
    });
    bool told = false, waited = false;
    SetLockHook([&](LockStep step, const std::string& path) {
        if (path != file)
            return;
        if (step == LockStep::Locked && !told && readLockOnly()) {
            told = true;
            go.Give();
        } else if (step == LockStep::Opened && told && !waited) {
            // ... and before the import opens it again (to write it): the other copy gets in.
            waited = true;
            stored.Take();
        }
    });
    int added = 0;
    const bool merged = MergeResults(root + "/exresult.kv5", 2, &added);
    SetLockHook({});
    EXPECT_TRUE(merged);
    EXPECT_EQ(added, 2);
    if (!told)
        go.Give();                  // the import read the file under its write lock: the other copy stores after it
    ASSERT_EQ(WaitChild(child), 0); // the other copy was told its result is saved ...
    // ... and it is in the file, with the imported ones.
    auto results = ResultsIn(2);
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results,
              (std::vector<std::pair<uint16_t, double>>{{2, 45000.5}, {2, 45001.5}, {2, 45002.5}, {2, 45003.5}}));
}

TEST_F(SafeWrites, TwoUsersRewritingAtOnceKeepTheirOwnResults)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SaveResult(Result(2, 45000.5 + i), {}));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(SaveResult(Result(3, 46000.5 + i), TwoDetails()));
    Signal aboutToRename, otherDone;
    // User 2's rewrite stops just before its rename while user 3's rewrite runs whole.
    const pid_t child = StartChild([&] {
        bool fired = false;
        SetLockHook([&](LockStep step, const std::string& path) {
            if (step == LockStep::BeforeRename && path.find("Res002") != std::string::npos && !fired) {
                fired = true;
                aboutToRename.Give();
                otherDone.Take();
            }
        });
        int count = -1;
        return DeleteResultsBefore(2, count, 45001.0) && count == 1 ? 0 : 1;
    });
    ASSERT_TRUE(aboutToRename.Take());
    int waits = 0; // the waits for a lock held elsewhere, of 200 ms each
    SetOpenRetryObserver([&waits](int) { ++waits; });
    int count = -1;
    EXPECT_TRUE(DeleteResultsBefore(3, count, 46001.0));
    SetOpenRetryObserver(nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(waits, 0); // nobody waited
    otherDone.Give();
    ASSERT_EQ(WaitChild(child), 0);

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ResultsIn(2), (std::vector<std::pair<uint16_t, double>>{{2, 45001.5}, {2, 45002.5}}));
    EXPECT_EQ(ResultsIn(3), (std::vector<std::pair<uint16_t, double>>{{3, 46001.5}}));
    for (const auto& e : fs::directory_iterator(ResultsPath("")))
        EXPECT_FALSE(IsOwnTemporaryFileName(e.path().filename().string())) << e.path();
}

// A writer that finds the file busy queues for its lock in the kernel, rather than trying again
// now and then: so it gets the file at the first moment the other copy lets it go, however busy that
// copy keeps it, and never runs into the Retry/Cancel question.
TEST_F(SafeWrites, AWriterWaitingForABusyFileGetsItAtTheFirstPauseInsteadOfStarving)
{
    const std::string path = ResultsPath("Res002.da5");
    ASSERT_TRUE(SaveResult(Result(2, 45000.5), {}));
    Signal holding, letGo;
    // Another copy holds the file until it is told to let go.
    const pid_t child = StartChild([&] {
        const int fd = ::open(path.c_str(), O_RDWR);
        ::flock(fd, LOCK_EX);
        holding.Give();
        letGo.Take();
        ::flock(fd, LOCK_UN);
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holding.Take());
    std::thread other([&] {
        // Only a request sleeping in the kernel's queue shows as waiting: one that tries again
        // later would never be seen here, and the test would fail.
        EXPECT_TRUE(kv::testing::LockRequestWaitsOn(path));
        letGo.Give();
    });
    EXPECT_TRUE(SaveResult(Result(2, 45001.5), {}));
    other.join();
    ::kill(child, SIGKILL);
    WaitChild(child);
    EXPECT_TRUE(messages.empty()) << messages[0]; // no Retry/Cancel question
    EXPECT_EQ(ResultsIn(2).size(), 2u);
}

// ---------------------------------------------------------------- a full disk

TEST_F(SafeWrites, AResultThatDoesNotFitIsNotInTheFileAndTheReasonIsShown)
{
    ASSERT_TRUE(SaveResult(Result(2, 45000.5), TwoDetails()));
    const auto before = ReadBytes(ResultsPath("Res002.da5"));
    {
        ScopedFileSizeLimit full(before.size() + 100);
        EXPECT_FALSE(SaveResult(Result(2, 45001.5), TwoDetails()));
    }
    EXPECT_EQ(ReadBytes(ResultsPath("Res002.da5")), before); // no cut-off entry
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(SystemErrorText(EFBIG)), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Res002.da5"), std::string::npos) << messages[0];

    // With room again the next result follows the first whole one, and the file loads cleanly.
    messages.clear();
    ASSERT_TRUE(SaveResult(Result(2, 45002.5), {}));
    EXPECT_EQ(ResultsIn(2), (std::vector<std::pair<uint16_t, double>>{{2, 45000.5}, {2, 45002.5}}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SafeWrites, AShortWriteOverTheEndPutsBackTheBytesItCovered)
{
    const std::string path = DataPath("Chord.da5");
    WriteBytes(path, std::vector<uint8_t>(40, 'a'));
    DataFile f = OpenDataFileForWrite(path, "");
    ASSERT_TRUE(f);
    ASSERT_TRUE(f.Seek(30));
    const std::vector<uint8_t> block(100, 'b');
    {
        ScopedFileSizeLimit full(60);
        EXPECT_EQ(f.Write(block.data(), block.size()), -1);
    }
    EXPECT_EQ(f.lastError(), EFBIG);
    f.Close();
    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(40, 'a'));
}

TEST_F(SafeWrites, TheTestsOwnFileWriterReportsAShortWrite)
{
    ::testing::TestPartResultArray failures;
    bool written = true;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        ScopedFileSizeLimit full(10);
        written = WriteBytes(root + "/fixture", std::vector<uint8_t>(50, 7));
    }
    EXPECT_FALSE(written);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("short write"), std::string::npos);
}

// ---------------------------------------------------------------- stale temporary files

TEST(TemporaryFileNames, OnlyTheProgramsOwnPatterns)
{
    const std::string setup = TemporaryNameFor("Setup2.kvr", "Ab3dE9");
    const std::pair<std::string, bool> cases[] = {
        {setup, true},
        {TemporaryNameFor("Res002.da5", "x1Y2z3"), true},
        {TemporaryNameFor("User.tmp", "QWErty"), true},
        {TemporaryNameFor("Course.HiS", "abcdef"), true},
        {TemporaryNameFor("results.CSV", "abcdef"), true},
        // The old name of a result-file rewrite counts only in the results folder (see below).
        {"User.tmp", false},
        {"user.TMP", false},
        // A user's own files, however they look.
        {"Class.tut.backup", false},
        {"Class.tut.part", false},
        {"Res001.da5.backup", false},
        {"Setup2.kvr.Ab3dE9", false},
        {"Stdtut_English.tut.part", false},
        {"Setup2.kvr", false},
        {"course.tut.kvtmp-MINE01", false}, // the marker and six letters, without the four that check them
        {"Setup2.kvr.kvtmp-Ab3dE9", false},
        {TemporaryNameFor("notes.txt", "Ab3dE9"), false},
        {setup.substr(0, setup.size() - 1), false},
        {setup + "x", false},
        {setup.substr(0, setup.size() - 1) + (setup.back() == 'a' ? "b" : "a"), false},
        {"setup2.kvr" + setup.substr(10), false}, // the check covers the stem as written
        {"Res002.da5", false},
        {TemporaryNameFor("", "Ab3dE9"), false},
        {"tutor.part", false},
    };
    for (const auto& [name, own] : cases)
        EXPECT_EQ(IsOwnTemporaryFileName(name), own) << name;
}

TEST_F(SafeWrites, StaleTemporaryFilesOlderThanAnHourAreRemovedAtStartUp)
{
    PrivatePath = root + "/Private/";
    fs::create_directories(PrivatePath);
    auto make = [&](const std::string& path, int ageMinutes) {
        WriteBytes(path, {1});
        const auto when = fs::file_time_type::clock::now() - std::chrono::minutes(ageMinutes);
        fs::last_write_time(path, when);
    };
    const std::string gone[] = {shared + "Common/" + TemporaryNameFor("Setup2.kvr", "Ab3dE9"), ResultsPath("User.tmp"),
                                ResultsPath(TemporaryNameFor("User.tmp", "q1W2e3")),
                                DataPath(TemporaryNameFor("Setting.da5", "zzzzzz")),
                                PrivatePath + TemporaryNameFor("Mine.kvr", "AAAAAA")};
    const std::string held = DataPath(TemporaryNameFor("Users.da5", "Held01")); // its writer still runs
    const std::string kept[] = {
        shared + "Common/" + TemporaryNameFor("Setup3.kvr", "Ab3dE9") /* young */, DataPath("Setting.da5"),
        shared + "Common/" + TemporaryNameFor("notes.txt", "Ab3dE9"), ResultsPath("Res002.da5"),
        // a teacher's own copies beside the course and the results
        shared + "Common/Class.tut.backup", shared + "Common/Class.tut.part", ResultsPath("Res001.da5.backup"),
        // named like a temporary file, but not by the program
        PrivatePath + "Mine.kvr.kvtmp-MINE01", shared + "Common/Setup2.kvr.kvtmp-Ab3dE9",
        // "User.tmp" is the program's own old name only as it wrote it, in the
        // results folder: in another case or another folder it is someone else's.
        ResultsPath("user.tmp"), ResultsPath("USER.TMP"), DataPath("User.tmp"), shared + "Common/User.tmp",
        PrivatePath + "user.tmp", held};
    for (const std::string& p : gone)
        make(p, 90);
    make(kept[0], 30);
    for (size_t i = 1; i < std::size(kept); ++i)
        make(kept[i], 600);
    const std::string link = DataPath(TemporaryNameFor("Users.da5", "ABCDEF"));
    fs::create_symlink(root + "/nowhere", link); // not a regular file
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    EXPECT_EQ(RemoveStaleTemporaryFiles(), int(std::size(gone)));
    for (const std::string& p : gone)
        EXPECT_FALSE(fs::exists(p)) << p;
    for (const std::string& p : kept)
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(IsLink(link));
    ::close(holder);
    EXPECT_EQ(RemoveStaleTemporaryFiles(), 1) << "its writer is gone";
    EXPECT_FALSE(fs::exists(held));
}

// ---------------------------------------------------------------- a shared classroom folder

class ClassroomFolder : public UserDataTest {
protected:
    // A fresh data root with the given mode and group; the data layer pointed at it.
    std::string MakeRoot(mode_t mode, gid_t group = static_cast<gid_t>(-1))
    {
        const std::string classroom = root + "/classroom/";
        fs::create_directories(classroom);
        ::chmod(root.c_str(), 0755);
        if (group != static_cast<gid_t>(-1)) {
            EXPECT_EQ(::chown(classroom.c_str(), 0, group), 0);
        }
        EXPECT_EQ(::chmod(classroom.c_str(), mode), 0);
        SetSharedPath(classroom);
        return classroom;
    }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }
};

TEST_F(ClassroomFolder, AGroupWritableRootGivesGroupWritableFoldersAndFiles)
{
    const std::string classroom = MakeRoot(0770);
    ASSERT_TRUE(EnsureDataFolders());
    for (const char* folder : {"Data", "Data/Results"}) {
        const mode_t m = ModeOf(classroom + folder);
        EXPECT_TRUE(m & S_IWGRP) << folder;
        EXPECT_TRUE(m & S_ISGID) << folder;
    }
    ASSERT_TRUE(SaveSettings(2));
    ASSERT_TRUE(SaveResult(Result(2, 45000.5), {}));
    EXPECT_TRUE(ModeOf(classroom + "Data/Setting.da5") & S_IWGRP);
    EXPECT_TRUE(ModeOf(classroom + "Data/Results/Res002.da5") & S_IWGRP);
    // A rewrite keeps the group's write permission.
    int count = -1;
    ASSERT_TRUE(DeleteResultsBefore(2, count, 0));
    EXPECT_TRUE(ModeOf(classroom + "Data/Results/Res002.da5") & S_IWGRP);
    EXPECT_FALSE(WarnWhenDataRootIsOpenToEveryone());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ClassroomFolder, ASecondAccountOfTheClassCanStoreItsSettingsAndResults)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two accounts";
    const gid_t classGroup = 4242;
    const std::string classroom = MakeRoot(02770, classGroup);
    // Each account: its own uid, the class as its group, the usual umask 022.
    auto asAccount = [&](uid_t uid, uint16_t userId) {
        return StartChild([&, uid, userId] {
            ::umask(022);
            if (::setgroups(0, nullptr) != 0 || ::setgid(classGroup) != 0 || ::setuid(uid) != 0)
                return 10;
            SetSharedPath(classroom);
            if (!EnsureDataFolders())
                return 11;
            if (!SaveSettings(userId))
                return 12;
            if (!SaveResult(Result(userId, 45000.5), {}))
                return 13;
            return 0;
        });
    };
    ASSERT_EQ(WaitChild(asAccount(4301, 2)), 0);
    EXPECT_EQ(WaitChild(asAccount(4302, 3)), 0); // the second account, on the first one's files
}

TEST_F(ClassroomFolder, ARootWritableByEveryoneIsReportedOnce)
{
    MakeRoot(0777);
    ResetDataRootWarning();
    ASSERT_TRUE(EnsureDataFolders());
    EXPECT_TRUE(WarnWhenDataRootIsOpenToEveryone());
    EXPECT_FALSE(WarnWhenDataRootIsOpenToEveryone());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("everyone"), std::string::npos);
    ResetDataRootWarning();
}

} // namespace
