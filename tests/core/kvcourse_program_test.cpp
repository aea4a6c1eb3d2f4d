// The course compiler as a teacher runs it: the program kvcourse on a source file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class KvcourseProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kv_kvcourse_XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Write(const fs::path& file, const std::string& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    static std::string Read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // How a file-size limit meets the program: as a full disk (the limit's signal ignored, a write
    // beyond it fails), or as `ulimit -f` in a shell sets it (the signal as the system leaves it).
    enum class SizeLimit { LikeAFullDisk, AsTheShellSetsIt };

    // Runs kvcourse SOURCE OUTPUT [LANGUAGE] in a child process whose files may grow to at most
    // `sizeLimit` bytes (0: no limit), in the test's folder, with KV_PROGRAM_FOLDER set to
    // `programFolder` (unset when null); the exit status, or -1 when it did not exit.
    int Run(const fs::path& source, const fs::path& output, rlim_t sizeLimit = 0,
            SizeLimit kind = SizeLimit::LikeAFullDisk, const char* programFolder = KV_SOURCE_RESOURCES,
            const char* language = nullptr)
    {
        const fs::path log = dir + ".log";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (sizeLimit) {
                ::signal(SIGXFSZ, kind == SizeLimit::LikeAFullDisk ? SIG_IGN : SIG_DFL);
                rlimit limit{sizeLimit, sizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::freopen(log.c_str(), "w", stderr);
            // The compiler in the build tree is not installed: it finds the language files through
            // KV_PROGRAM_FOLDER, as a copy in the build tree does.
            if (programFolder)
                ::setenv("KV_PROGRAM_FOLDER", programFolder, 1);
            else
                ::unsetenv("KV_PROGRAM_FOLDER");
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            ::execl(KV_KVCOURSE, KV_KVCOURSE, source.c_str(), output.c_str(), language, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        messages = Read(log);
        fs::remove(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir;
    std::string messages;
};

const char* const kSource = "title: Choir\n"
                            "description: Short lessons,\n"
                            " second line: with colon.\n"
                            "\n"
                            "[lesson]\n"
                            "exercise: chord identification\n"
                            "name: Triads\n"
                            "questions: 5\n"
                            "items: maj; mi; dim; 7sus4; mi(maj7); N6\n"
                            "keys: Dm, Am, Em\n"
                            "position: root\n"
                            "[lesson]\n"
                            "exercise: scale identification\n"
                            "name: Scales\n"
                            "questions: 5\n"
                            "items: Whole-tone; Major bebop; Minor beebop\n"
                            "[lesson]\n"
                            "exercise: interval singing\n"
                            "name: Sing down\n"
                            "questions: 5\n"
                            "items: P1; m3; Perfect fifth\n"
                            "play: down\n"
                            "[lesson]\n"
                            "exercise: Scales\n"
                            "name: Scales as the start page names them\n"
                            "questions: 5\n"
                            "items: Ionian (major); Whole-tone\n";

TEST_F(KvcourseProgram, CompilesASourceThatNamesItemsAsTheButtonsShowThem)
{
    Write(dir + "/c.txt", kSource);
    EXPECT_EQ(Run(dir + "/c.txt", dir + "/c.tut"), 0) << messages;
    EXPECT_EQ(messages, "");
    EXPECT_GT(fs::file_size(dir + "/c.tut"), 54808u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.tut", "c.txt"}));
}

// A file of the user's beside the course, named like a temporary file of the course and older than the
// run, is the user's: the compiler leaves it as it is.
TEST_F(KvcourseProgram, AFileOfTheUsersNamedLikeATemporaryFileStays)
{
    Write(dir + "/c.txt", kSource);
    const std::string mine = dir + "/c.tut.kvtmp-MINE01";
    Write(mine, "notes\n");
    fs::last_write_time(mine, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(Run(dir + "/c.txt", dir + "/c.tut"), 0) << messages;
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.tut", "c.tut.kvtmp-MINE01", "c.txt"}));
    EXPECT_EQ(Read(mine), "notes\n");
}

// A full disk, or a file-size limit as `ulimit -f 10` sets it (10,240 bytes, whose signal would end
// the program without a word): the compiler says why, the course already there stays as it was, a
// first write leaves no file at all, and no temporary file is left.
TEST_F(KvcourseProgram, AFailedWriteLeavesTheOldCourseWholeAndNoTemporaryFile)
{
    const std::string source = "title: T\n[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n";
    Write(dir + "/c.txt", source);
    ASSERT_EQ(Run(dir + "/c.txt", dir + "/c.tut"), 0) << messages;
    const std::string old = Read(dir + "/c.tut");
    // The course changes, but it cannot be written whole.
    Write(dir + "/c.txt", source + "[lesson]\nexercise: 2\nname: More\nquestions: 5\nitems: P4\n");
    const struct {
        rlim_t limit;
        SizeLimit kind;
    } limits[] = {{4096, SizeLimit::LikeAFullDisk}, {10240, SizeLimit::AsTheShellSetsIt}};
    for (const auto& l : limits)
        for (const char* output : {"c.tut", "new.tut"}) {
            SCOPED_TRACE(std::to_string(l.limit) + " " + output);
            const std::string target = dir + "/" + output;
            EXPECT_EQ(Run(dir + "/c.txt", target, l.limit, l.kind), 1) << messages;
            EXPECT_EQ(messages, target + ": the course cannot be written: File too large\n" + target + "\n");
            EXPECT_EQ(Read(dir + "/c.tut"), old);
            EXPECT_EQ(Files(), (std::vector<std::string>{"c.tut", "c.txt"}));
        }
}

// A course is never written over its source, by whatever name the output gives the source.
TEST_F(KvcourseProgram, TheOutputIsNeverTheSourceItself)
{
    const std::string source = "title: T\n[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n";
    Write(dir + "/c.txt", source);
    fs::create_directory(dir + "/sub");
    fs::create_hard_link(dir + "/c.txt", dir + "/sub/hard.txt");
    fs::create_symlink(dir + "/c.txt", dir + "/sub/link.txt");
    const std::vector<std::string> before = Files();
    for (const std::string& output :
         {dir + "/c.txt", dir + "/sub/../c.txt", dir + "//c.txt", dir + "/sub/hard.txt", dir + "/sub/link.txt"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(Run(dir + "/c.txt", output), 2);
        EXPECT_EQ(messages,
                  output + ": is the source itself; name another file for the course (the source stays as it is)\n");
        EXPECT_EQ(Read(dir + "/c.txt"), source);
        EXPECT_EQ(Files(), before);
    }
    // The source named through a link is the same file too.
    EXPECT_EQ(Run(dir + "/sub/link.txt", dir + "/c.txt"), 2);
    EXPECT_EQ(Read(dir + "/c.txt"), source);
}

// A kvcourse that is not installed (the one in a build folder), run outside the checkout, finds no
// language file: it says in which folder it looked and how to name the program folder, and given
// the folder as it says, it compiles the help's own example.
TEST_F(KvcourseProgram, OutsideTheCheckoutItSaysWhereItLookedAndHowToNameTheProgramFolder)
{
    Write(dir + "/c.txt",
          "title: T\n[lesson]\nexercise: interval identification\nname: Octave and fifth\n"
          "questions: 15\nitems: Perfect fifth; Octave\nplay: up\n");
    const std::string source = dir + "/c.txt", output = dir + "/c.tut";
    const std::string looked = "no English language file in " + dir + "/resources/Language/";
    const std::string how = "name the program folder (the one that holds Language/) with KV_PROGRAM_FOLDER, for "
                            "example: KV_PROGRAM_FOLDER=/path/to/resources "
        + std::string(KV_KVCOURSE) + " " + source + " " + output;
    // Without the language named: the warning, then the refusal of the button's name.
    EXPECT_EQ(Run(source, output, 0, SizeLimit::LikeAFullDisk, nullptr), 1);
    EXPECT_EQ(messages,
              source + ": the names the answer buttons show are not known (" + looked
                  + "); items go by their built-in names only; " + how + "\n" + source
                  + ": line 6: items: \"Perfect fifth\" is no item of interval identification\n");
    // With the language named, it stops at once.
    EXPECT_EQ(Run(source, output, 0, SizeLimit::LikeAFullDisk, nullptr, "English"), 1);
    EXPECT_EQ(messages, "English: no language file of the program (" + looked + "); " + how + " English\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.txt"}));
    // Told the folder, it compiles the example without a word of warning.
    EXPECT_EQ(Run(source, output, 0, SizeLimit::LikeAFullDisk, KV_SOURCE_RESOURCES), 0) << messages;
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.tut", "c.txt"}));
}

TEST_F(KvcourseProgram, ASourceFaultWritesNothing)
{
    Write(dir + "/c.txt", "title: T\n[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\nitems: P4\n");
    EXPECT_EQ(Run(dir + "/c.txt", dir + "/c.tut"), 1);
    EXPECT_EQ(messages,
              dir + "/c.txt: line 7: items: given twice in the lesson (first at line 6); give all of it on one line\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.txt"}));
}

} // namespace
