// What the course compiler tells a teacher about a source: the faulty line itself, and what it had
// to change to fit a course file.
#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/code_page.h"
#include "core/course_source.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "platform/file_lock.h"

using namespace kv;

namespace {

// A whole file's bytes ("" when there is none).
std::string ReadWhole(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes course as target in a child process that is killed at `step` of its write (on a file
// system with or without unnamed files); true when it was killed there.
::testing::AssertionResult KilledWritingCourse(const std::string& target, const CompiledCourse& course, LockStep step,
                                               bool unnamedFiles = true)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetUnnamedFilesForTests(unnamedFiles);
        SetLockHook([step](LockStep at, const std::string&) {
            if (at == step)
                ::raise(SIGKILL);
        });
        std::string why;
        WriteCourseFile(target, course, DefaultDefinitions(), why);
        ::_exit(0); // not killed: the caller fails
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return ::testing::AssertionFailure() << "the writer cannot be waited for";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the writer was not killed: status " << status;
    return ::testing::AssertionSuccess();
}

TEST(CourseCompiler, AFaultIsToldAtItsOwnLine)
{
    // Line 3 opens the lesson; the lines after the head are numbered from 6.
    const std::string head = "title: T\n\n[lesson]\nexercise: interval identification\nname: L\n";
    struct Case {
        std::string body;
        std::string error;
    } cases[] = {
        {"questons: 5\nitems: P5\n", "line 6: \"questons\" is no setting of interval identification"},
        {"questions: 5\nitems: P5\ncolour: red\n", "line 8: \"colour\" is no setting of interval identification"},
        {"questions: 5\n\nitems: P5; P9\n", "line 8: items: \"P9\" is no item of interval identification"},
        {"questions: 5\nitems: P5\n# a comment\nplay: sideways\n",
         "line 9: play: \"sideways\" is none of together, up, down"},
        {"questions: 0\n", "line 6: questions: 0 lies outside 1..500"},
        // A fault of the whole lesson is told at its first line.
        {"items: P5\n", "lesson from line 3: questions: missing (the lesson needs a question count of 1 or more)"},
    };
    for (const Case& c : cases) {
        CompiledCourse out;
        std::string error;
        EXPECT_FALSE(CompileCourseSource(head + c.body, DefaultDefinitions(), out, error)) << c.body;
        EXPECT_EQ(error, c.error) << c.body;
    }
    // In a rhythm lesson too.
    CompiledCourse out;
    std::string error;
    EXPECT_FALSE(CompileCourseSource("title: T\n[lesson]\nexercise: 4\nname: R\nquestions: 3\ntempo: 90\nbarz: 2\n",
                                     DefaultDefinitions(), out, error));
    EXPECT_EQ(error, "line 7: \"barz\" is no setting of rhythm imitation");
}

TEST(CourseCompiler, AByteOrderMarkInFrontIsNoPartOfTheCourse)
{
    const std::string source
        = "\xEF\xBB\xBFtitle: Zoë's course\n[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n";
    CompiledCourse out;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), out, error)) << error;
    EXPECT_EQ(out.Title, Utf8ToRecord("Zoë's course"));
}

TEST(CourseCompiler, ALessonTextTooLongIsCutAtACharacterAndSaidSo)
{
    // 65,534 bytes of "a", then "é" and "bc": the course's texts go into the tutor in the language's
    // code page, where "é" is one byte; the cut keeps 65,535 bytes, the "é" whole.
    const std::string text = std::string(65534, 'a') + "\xC3\xA9" + "bc";
    const std::string source = "title: T\n[lesson]\nexercise: 2\nname: Long\nquestions: 5\nitems: P5\ntext: " + text
        + "\n";
    CompiledCourse out;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), out, error)) << error;
    ASSERT_EQ(out.Lessons[2].size(), 1u);
    const std::string kept = Utf8ToRecord(std::string(65534, 'a') + "\xC3\xA9");
    ASSERT_EQ(kept.size(), 65535u);
    EXPECT_EQ(out.Lessons[2][0]->Text, kept);
    ASSERT_EQ(out.Warnings.size(), 1u);
    EXPECT_EQ(out.Warnings[0],
              "lesson from line 2 (\"Long\"): the text is longer than 65,535 bytes and was cut to 65535 bytes");
    // The tutor file holds the text as cut.
    const std::vector<uint8_t> image = BuildTutorImage(out.Title, "", "", nullptr, out.Lessons);
    ParsedTutor parsed;
    ASSERT_TRUE(ParseTutorImage(image.data(), image.size(), "t.tut", 0, parsed, error)) << error;
    EXPECT_EQ(parsed.Lessons[2][0]->Text, kept);
}

TEST(CourseCompiler, MoreLessonsThanATutorFileHoldsAreRefused)
{
    std::string source = "title: T\n";
    const std::string lesson = "[lesson]\nexercise: 2\nname: L\nquestions: 1\nitems: P5\n";
    source.reserve(65536 * lesson.size() + 16);
    for (int i = 0; i < 65536; ++i)
        source += lesson;
    CompiledCourse out;
    std::string error;
    EXPECT_FALSE(CompileCourseSource(source, DefaultDefinitions(), out, error));
    EXPECT_EQ(error, "the course has more than 65,535 lessons, more than a course file can hold");
}

// A compiler killed the moment its course is about to take the output's name (the write done, the
// rename next) leaves the source and a course already there as they were, and no file of its own.
TEST(CourseCompiler, KilledAtItsRenameItLeavesNothingBehind)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/kv_kvcourse_kill_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string source = "title: T\n[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n";
    std::ofstream(dir + "/c.txt", std::ios::binary) << source;
    CompiledCourse course;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), course, error)) << error;
    ASSERT_TRUE(WriteCourseFile(dir + "/old.tut", course, DefaultDefinitions(), error)) << error;
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string oldCourse = ReadWhole(dir + "/old.tut");
    CompiledCourse changed;
    ASSERT_TRUE(CompileCourseSource(source + "[lesson]\nexercise: 2\nname: M\nquestions: 5\nitems: P4\n",
                                    DefaultDefinitions(), changed, error))
        << error;
    for (const char* output : {"old.tut", "new.tut"}) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(KilledWritingCourse(dir + "/" + output, changed, LockStep::BeforeRename));
        EXPECT_EQ(ReadWhole(dir + "/c.txt"), source);
        EXPECT_EQ(ReadWhole(dir + "/old.tut"), oldCourse);
        EXPECT_EQ(files(), (std::vector<std::string>{"c.txt", "old.tut"}));
    }
    fs::remove_all(dir);
}

// A compiler killed after its new course got its temporary name (and, where the file system has no
// unnamed files, at any moment of its write) leaves nothing under the output's name that is not a
// whole course: the old course as it was, or no file. What it left is its temporary file only, and
// the next compile of the same course removes it.
TEST(CourseCompiler, KilledOnItsWayItLeavesNoHalfCourseAndTheNextRunClearsUp)
{
    namespace fs = std::filesystem;
    const std::string source = "title: T\n[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n";
    CompiledCourse course, changed;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), course, error)) << error;
    ASSERT_TRUE(CompileCourseSource(source + "[lesson]\nexercise: 2\nname: M\nquestions: 5\nitems: P4\n",
                                    DefaultDefinitions(), changed, error))
        << error;
    const struct {
        bool unnamedFiles; // the file system makes files without a name (O_TMPFILE)
        LockStep step;     // where the compiler is killed
    } cases[] = {
        {true, LockStep::Named},
        {false, LockStep::BeforeRename},
        {false, LockStep::Named},
    };
    for (const auto& c : cases)
        for (const char* output : {"old.tut", "new.tut"}) {
            // A new file made without a name never has a temporary one (the test above).
            if (c.unnamedFiles && std::string(output) == "new.tut")
                continue;
            SCOPED_TRACE(std::string(output) + (c.unnamedFiles ? ", unnamed files" : ", no unnamed files")
                         + (c.step == LockStep::Named ? ", killed once named" : ", killed before the rename"));
            char tmpl[] = "/tmp/kv_kvcourse_kill_XXXXXX";
            const std::string dir = ::mkdtemp(tmpl);
            std::ofstream(dir + "/c.txt", std::ios::binary) << source;
            ASSERT_TRUE(WriteCourseFile(dir + "/old.tut", course, DefaultDefinitions(), error)) << error;
            const std::string oldCourse = ReadWhole(dir + "/old.tut");
            const std::string target = dir + "/" + output;
            ASSERT_TRUE(KilledWritingCourse(target, changed, c.step, c.unnamedFiles));
            EXPECT_EQ(ReadWhole(dir + "/c.txt"), source);
            EXPECT_EQ(ReadWhole(dir + "/old.tut"), oldCourse);
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string name = e.path().filename().string();
                if (name != "c.txt" && name != "old.tut")
                    left.push_back(name);
            }
            // Only the killed compiler's temporary file, never a file under the output's own name.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].rfind(std::string(output) + ".kvtmp-", 0), 0u) << left[0];
            // The next compile of the course writes it and removes what the killed one left.
            SetUnnamedFilesForTests(c.unnamedFiles);
            EXPECT_TRUE(WriteCourseFile(target, changed, DefaultDefinitions(), error)) << error;
            SetUnnamedFilesForTests(true);
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir))
                names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            const std::vector<std::string> expected = std::string(output) == "old.tut"
                ? std::vector<std::string>{"c.txt", "old.tut"}
                : std::vector<std::string>{"c.txt", "new.tut", "old.tut"};
            EXPECT_EQ(names, expected);
            EXPECT_NE(ReadWhole(target), oldCourse);
            // A new course can be read as any new file of its folder can.
            std::ofstream(dir + "/plain.txt") << "x";
            EXPECT_EQ(fs::status(target).permissions(), fs::status(dir + "/plain.txt").permissions());
            fs::remove_all(dir);
        }
}

// What the next run removes is only what a killed writer of the same file left: the output's name
// with the temporary marker and the letters only the program makes, a regular file that no running
// writer holds and that was there before the run. Everything else stays, a user's file named like a
// temporary one too.
TEST(CourseCompiler, TheNextRunRemovesOnlyWhatADeadWriterOfItsOutputLeft)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/kv_kvcourse_left_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    auto make = [&](const std::string& name, int ageSeconds) {
        std::ofstream(dir + "/" + name, std::ios::binary) << "left";
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ageSeconds;
        times[1] = times[0];
        ::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0);
    };
    const std::string killed = TemporaryNameFor("c.tut", "Ab3dE9"), old = TemporaryNameFor("c.tut", "Zz9yY8"),
                      locked = TemporaryNameFor("c.tut", "Locked"), young = TemporaryNameFor("c.tut", "Young1"),
                      other = TemporaryNameFor("d.tut", "Ab3dE9"), link = TemporaryNameFor("c.tut", "Link01");
    make(killed, 10);                 // a killed run's: removed
    make(old, 7200);                  // also an old one: removed
    make(locked, 10);                 // a running writer holds it
    make(young, -60);                 // changed after the run began
    make(other, 10);                  // another file's
    make("c.tut.kvtmp-MINE01", 3600); // the user's own, named like a temporary file
    make("c.tut.kvtmp-Ab3dE9", 10);   // the marker and six letters alone: not the program's
    make(killed.substr(0, killed.size() - 1) + (killed.back() == 'x' ? "y" : "x"), 10); // a letter off
    make("c.tut.kvtmp-Ab3", 10);
    make(killed + "x", 10);
    make("c.tut.backup", 10);
    make("mine.txt", 10);
    fs::create_symlink(dir + "/mine.txt", dir + "/" + link);
    const int held = ::open((dir + "/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(dir))
        before.push_back(e.path().filename().string());
    EXPECT_EQ(RemoveTemporaryFilesOfDeadWriters(dir + "/c.tut"), 2);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const std::string& n : before)
        if (n != killed && n != old)
            expected.push_back(n);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Once its writer is gone, the held one goes too.
    ::close(held);
    EXPECT_EQ(RemoveTemporaryFilesOfDeadWriters(dir + "/c.tut"), 1);
    EXPECT_FALSE(fs::exists(dir + "/" + locked));
    EXPECT_TRUE(fs::exists(dir + "/c.tut.kvtmp-MINE01"));
    fs::remove_all(dir);
}

} // namespace

// ---- What a teacher reads: the line and the field of every fault -------------------------------

namespace kv {
namespace {

std::string English() { return std::string(KV_SOURCE_RESOURCES) + "/Language/English.LAN"; }

// The item names of the English answer buttons, read once.
const TDefinitionsTable& EnglishButtons()
{
    static const TDefinitionsTable table = [] {
        TDefinitionsTable t;
        std::string error;
        EXPECT_TRUE(ButtonItemNames(English(), t, error)) << error;
        return t;
    }();
    return table;
}

struct Compiled {
    bool ok = false;
    std::string error;
    CompiledCourse course;
};

Compiled Compile(const std::string& source, bool buttons = true)
{
    Compiled c;
    c.ok = CompileCourseSource(source, DefaultDefinitions(), c.course, c.error, buttons ? &EnglishButtons() : nullptr);
    return c;
}

std::vector<int> AskedItems(const TTutorObject& lesson)
{
    std::vector<int> items;
    for (int i = 1; i <= 120; ++i)
        if (lesson.Rec.Setup.Item.Items[i - 1])
            items.push_back(i);
    return items;
}

TEST(CourseCompilerMessages, EachFaultNamesItsLineAndField)
{
    const std::string lesson = "[lesson]\nexercise: interval identification\nname: L\n";
    struct Case {
        std::string source;
        std::string error;
    } cases[] = {
        // The key as written, not lower-cased.
        {"title: T\n" + lesson + "questions: 5\nitems: P5\nColour: red\n",
         "line 7: \"Colour\" is no setting of interval identification"},
        {"Titel: T\n", "line 1: \"Titel\" is no setting of the course (title, author, description)"},
        // The header's fields, each at its own line.
        {"title: " + std::string(60, 'T') + "\n" + lesson + "questions: 5\nitems: P5\n",
         "line 1: title: longer than 51 characters (60), more than a course file holds"},
        {"title: T\nauthor: A\ndescription: D\n " + std::string(260, 'd') + "\n\n" + lesson
             + "questions: 5\nitems: P5\n",
         "line 3: description: longer than 255 characters (262), more than a course file holds"},
        {"title: T\nauthor: " + std::string(40, 'a') + "\n" + lesson + "questions: 5\nitems: P5\n",
         "line 2: author: longer than 39 characters (40), more than a course file holds"},
        {"author: A\n" + lesson + "questions: 5\nitems: P5\n", "title: missing (the course has no title)"},
        {"title: T\ntitle: U\n", "line 2: title: given twice (first at line 1)"},
        // Items: an empty line at its own line, a second line refused.
        {"title: T\n" + lesson + "questions: 5\nitems:\n",
         "line 6: items: no item given (items are separated by \";\")"},
        {"title: T\n" + lesson + "questions: 5\nitems: P5\nitems: P4\n",
         "line 7: items: given twice in the lesson (first at line 6); give all of it on one line"},
        {"title: T\n" + lesson + "questions: 5\nquestions: 6\nitems: P4\n",
         "line 6: questions: given twice in the lesson (first at line 5); give all of it on one line"},
        // Faults of the whole lesson name the field: at its line when given, else the lesson's first.
        {"title: T\n" + lesson + "items: P5\n",
         "lesson from line 2: questions: missing (the lesson needs a question count of 1 or more)"},
        {"title: T\n[lesson]\nname: L\nquestions: 5\n",
         "lesson from line 2: exercise: missing (every lesson names its exercise)"},
        {"title: T\n[lesson]\nexercise: 2\nquestions: 5\n",
         "lesson from line 2: name: missing (every lesson has a name)"},
        {"title: T\n" + lesson + "questions: 5\nitems: P5\npass: 50\nrepeat: 60\n",
         "line 8: repeat: 60 lies above the pass mark (50)"},
        {"title: T\n" + lesson + "questions: 5\nitems: P5\npass: 40\n",
         "line 7: pass: 40 lies below the repeat mark (50)"},
        {"title: T\n" + lesson + "questions: 5\nitems: P5\nplay:\n", "line 7: play: no way given (together, up, down)"},
        {"title: T\n[lesson]\nexercise: 4\nname: R\nquestions: 5\ntime:\n", "line 6: time: no time signature given"},
        {"title: T\n[lesson]\nexercise: 9\nname: M\nquestions: 5\nvalues:\nrhythm: yes\n",
         "line 6: values: a melody with rhythm needs note values"},
        {"title: T\n[lesson]\nexercise: 9\nname: M\nquestions: 5\nrhythm: yes\nvalues:\n",
         "line 7: values: a melody with rhythm needs note values"},
        // A lesson key above the first lesson, a course key inside one.
        {"title: T\n" + lesson + "questions: 5\nitems: P5\nauthor: A\n",
         "line 7: \"author\" belongs to the course's own lines, before the first [lesson]"},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.error, c.error) << c.source;
    }
}

TEST(CourseCompilerMessages, ADescriptionGoesOnOverIndentedLinesWhateverTheyHold)
{
    const Compiled r = Compile("title: T\ndescription: First line,\n second line: with colon\n\tthird line.\n\n"
                               "[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.course.Description, "First line, second line: with colon third line.");
    // An unindented line after the description is a key of its own again.
    const Compiled k = Compile("title: T\ndescription: First\nauthor: A\n[lesson]\nexercise: 2\nname: L\n"
                               "questions: 5\nitems: P5\n");
    ASSERT_TRUE(k.ok) << k.error;
    EXPECT_EQ(k.course.Description, "First");
    EXPECT_EQ(k.course.Author, "A");
}

TEST(CourseCompilerMessages, ASourceThatIsNotUtf8IsToldSoAtItsLine)
{
    // "Café" in Latin-1: the fault is the file's encoding, not the program's character set.
    const std::string lesson = "[lesson]\nexercise: 2\nname: L\nquestions: 5\nitems: P5\n";
    struct Case {
        std::string source;
        std::string error;
    } cases[] = {
        {"title: T\n" + lesson + "text:\nA caf\xE9 song.\n",
         "line 8: text: the file is not UTF-8 here (a letter in another encoding, such as Latin-1): save the "
         "source as UTF-8"},
        {"title: Caf\xE9\n" + lesson,
         "line 1: title: the file is not UTF-8 here (a letter in another encoding, such as Latin-1): save the "
         "source as UTF-8"},
        {"title: T\ndescription: A\n caf\xE9\n" + lesson,
         "line 3: description: the file is not UTF-8 here (a letter in another encoding, such as Latin-1): save "
         "the source as UTF-8"},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // UTF-8 with a letter the language's code page lacks: kept as "?" and said, with the field.
    const Compiled r = Compile("title: T\n" + lesson + "text:\nA \xE2\x99\xAA song.\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.course.Warnings.size(), 1u);
    EXPECT_EQ(r.course.Warnings[0],
              "line 8: text: letters that the program's character set cannot hold are kept as \"?\"");
}

// ---- Items by the names the buttons show -------------------------------------------------------

TEST(CourseCompilerItems, ItemsMayBeNamedAsTheirButtonsShowThem)
{
    struct Case {
        const char* exercise;
        const char* items;
        std::vector<int> asked;
    } cases[] = {
        {"chord identification", "maj; mi; dim; 7sus4; mi(maj7); N6", {1, 2, 3, 10, 15, 28}},
        {"chord identification", "Major; sus4,7; Neapolitan sixth; mi,maj7", {1, 10, 15, 28}},
        {"scale identification", "Whole-tone; Wholetone; Aeolian (natural minor); Major bebop", {6, 10, 15}},
        {"interval identification", "P1; p8; Perfect fifth; Minor second; m3", {1, 2, 4, 8, 13}},
        {"chord inversions", "maj (first inversion); Major (2nd inversion)", {2, 3}},
        // The names as written in other cases, where they name one item only.
        {"scale identification", "whole-tone; HARMONIC MINOR", {8, 10}},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(std::string("title: T\n[lesson]\nexercise: ") + c.exercise
                                   + "\nname: L\nquestions: 5\nitems: " + c.items + "\n");
        ASSERT_TRUE(r.ok) << c.items << ": " << r.error;
        const int n = CourseExerciseNumber(c.exercise);
        EXPECT_EQ(AskedItems(*r.course.Lessons[size_t(n)][0]), c.asked) << c.items;
    }
    // Without the buttons' names only the built-in names are known.
    const Compiled r = Compile("title: T\n[lesson]\nexercise: 1\nname: L\nquestions: 5\nitems: maj\n", false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "line 6: items: \"maj\" is no item of chord identification");
}

TEST(CourseCompilerItems, TheOlderSpellingOfTheBebopScalesStillCompiles)
{
    EXPECT_EQ(NameText(ItemName(DefaultDefinitions(), DefinitionKind::Scales, 15)), "Major bebop");
    EXPECT_EQ(NameText(ItemName(DefaultDefinitions(), DefinitionKind::Scales, 16)), "Minor bebop");
    EXPECT_EQ(NameText(ItemName(DefaultDefinitions(), DefinitionKind::Scales, 30)), "Dominant bebop");
    for (bool buttons : {true, false}) {
        const Compiled r = Compile("title: T\n[lesson]\nexercise: 8\nname: L\nquestions: 5\n"
                                   "items: Major beebop; Minor beebop; Dominant beebop\n"
                                   "[lesson]\nexercise: 9\nname: M\nquestions: 5\nscale: Dominant beebop\n",
                                   buttons);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(AskedItems(*r.course.Lessons[8][0]), (std::vector<int>{15, 16, 30}));
        EXPECT_EQ(r.course.Lessons[9][0]->Rec.Setup.Melody.Scale, 29);
    }
}

// Reading the buttons' names leaves the program's own tables and texts as they were.
TEST(CourseCompilerItems, ReadingTheButtonNamesChangesNothingOfTheProgram)
{
    const TDefinitionsTable definitions = Definitions;
    const auto words = LangTexts1510;
    const auto suffixes = ChordSuffixes;
    TDefinitionsTable names;
    std::string error;
    ASSERT_TRUE(ButtonItemNames(English(), names, error)) << error;
    EXPECT_EQ(NameText(ItemName(names, DefinitionKind::Inversions, 2)), "maj (first inversion)");
    EXPECT_EQ(std::memcmp(&definitions, &Definitions, sizeof definitions), 0);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(LangTexts1510[i], words[i]);
    EXPECT_EQ(ChordSuffixes, suffixes);
    EXPECT_FALSE(ButtonItemNames(English() + ".missing", names, error));
    EXPECT_EQ(error, English() + ".missing: the language file cannot be read");
}

// Every name, built in or on a button, stands for one item of its kind only.
TEST(CourseCompilerItems, NoNameStandsForTwoItems)
{
    for (DefinitionKind kind :
         {DefinitionKind::Chords, DefinitionKind::Inversions, DefinitionKind::Intervals, DefinitionKind::Scales}) {
        std::map<std::string, int> seen;
        for (const TDefinitionsTable* table : {&DefaultDefinitions(), &EnglishButtons()})
            for (int item = 1; item <= 120; ++item) {
                if (ItemCount(*table, kind, item) == 0)
                    continue;
                const std::string name = NameText(ItemName(*table, kind, item));
                if (name.empty())
                    continue;
                const auto [at, fresh] = seen.emplace(name, item);
                EXPECT_EQ(at->second, item) << "\"" << name << "\" of kind " << int(kind);
            }
    }
}

// ---- Exercises by the names the program shows ------------------------------------------------

// The start page, the toolbar, the results and their export call exercise 8 "Scales": a lesson may
// name its exercise so. A name that is no exercise is refused with the names that are.
TEST(CourseCompilerExercises, AnExerciseMayBeNamedAsTheProgramShowsIt)
{
    std::array<std::string, 13> shown;
    std::string error;
    ASSERT_TRUE(ShownExerciseNames(English(), shown, error)) << error;
    EXPECT_EQ(shown[8], "Scales");
    EXPECT_EQ(shown[1], "Chord identification");
    auto compile = [&](const std::string& exercise, const std::array<std::string, 13>* names) {
        Compiled c;
        c.ok = CompileCourseSource("title: T\n[lesson]\nexercise: " + exercise + "\nname: L\nquestions: 5\n",
                                   DefaultDefinitions(), c.course, c.error, &EnglishButtons(), names);
        return c;
    };
    for (const char* name : {"Scales", "scales", "SCALES", "scale identification", "8"}) {
        const Compiled c = compile(name, &shown);
        ASSERT_TRUE(c.ok) << name << ": " << c.error;
        EXPECT_EQ(c.course.Lessons[8].size(), 1u) << name;
    }
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(CourseExerciseNumber(shown[size_t(n)], &shown), n) << shown[size_t(n)];
    const Compiled refused = compile("Scale", &shown);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "line 3: exercise: \"Scale\" is no exercise; name one by its number or its name: 1 chord identification, "
              "2 interval identification, 3 interval comparison, 4 rhythm imitation, 5 rhythm reading, 6 rhythm "
              "error detection, 7 chord inversions, 8 scale identification or Scales, 9 melodic dictation, 10 chord "
              "progressions, 11 rhythm dictation, 12 interval singing");
    EXPECT_FALSE(ShownExerciseNames(English() + ".missing", shown, error));
    EXPECT_EQ(error, English() + ".missing: the language file cannot be read");
}

// ---- Keys that cannot do what they say ---------------------------------------------------------

// Where a lesson's keys cannot decide what a teacher reads them to decide, the compiler says what
// they do instead (the course is written all the same).
TEST(CourseCompilerKeys, AWarningSaysWhereALessonsKeysCannotTakeEffect)
{
    struct Case {
        const char* exercise;
        const char* lines;
        std::vector<std::string> warnings;
    } cases[] = {
        // The Neapolitan and the augmented sixths are asked in a key of a signature only on its tonic.
        {"1",
         "items: N6; It+6\nkeys: Am\n",
         {"line 7: keys: N6 and It+6 belong to keys of their own, but with position: scale they are asked on other "
          "notes of these keys, that is in other keys; add position: root to ask them in Am (the minor key of each "
          "signature given)"}},
        {"1",
         "items: maj; Ger+6\nposition: steps\nkeys: C, F#m\n",
         {"line 8: keys: Ger+6 belongs to a key of its own, but with position: steps it is asked on other notes of "
          "these keys, that is in other keys; add position: root to ask it in Am and F#m (the minor key of each "
          "signature given)"}},
        {"1",
         "items: N6\n",
         {"lesson from line 2 (\"L\"): keys: N6 belongs to a key of its own, but with position: scale it is asked on "
          "other notes of these keys, that is in other keys; add position: root to ask it in Dm, Am and Em (the "
          "minor key of each signature given)"}},
        {"1",
         "items: N6; maj\nkeys: C, Am, F#m, Eb\nposition: root\n",
         {"line 7: keys: \"C\" is the signature of Am too, and N6 belongs to a minor key: it is asked in Am (write "
          "the minor key you mean, as Cm for C minor)",
          "line 7: keys: \"Eb\" is the signature of Cm too, and N6 belongs to a minor key: it is asked in Cm (write "
          "the minor key you mean, as Cm for C minor)"}},
        {"1",
         "items: Fr+6\nkeys: A\nroots: yes\n",
         {"line 8: roots: with roots: yes the keys name the lowest note of Fr+6, not the key it belongs to; write "
          "position: root instead of roots: yes to ask it in F#m"}},
        // Keys are taken as they are written.
        {"1", "items: N6; It+6\nkeys: Am, F#m\nposition: root\n", {}},
        {"1", "items: N6\nkeys: all\nposition: root\n", {}},
        {"1", "items: maj; mi; 7\nkeys: C, Am\n", {}},
        // Keys that nothing asks in.
        {"3",
         "items: m3; M3\nkeys: C, G\nposition: root\n",
         {"line 7: keys: interval comparison asks in no key (its roots are any notes from lowest to highest): the "
          "line has no effect",
          "line 8: position: interval comparison asks in no key (its roots are any notes from lowest to highest): "
          "the line has no effect"}},
        {"2",
         "items: m3; M3\nkeys: C, G\nrange: 1\n",
         {"line 7: keys: range 1 asks every key in random order over its own range: the line has no effect (range: "
          "16 takes the lesson's keys)"}},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(std::string("title: T\n[lesson]\nexercise: ") + c.exercise
                                   + "\nname: L\nquestions: 5\n" + c.lines);
        ASSERT_TRUE(r.ok) << c.lines << ": " << r.error;
        EXPECT_EQ(r.course.Warnings, c.warnings) << c.lines;
    }
}

// ---- Options that an exercise does not have ----------------------------------------------------

// A display line the exercise's screen cannot follow (it keeps the option off and grayed, whatever
// the lesson says) is told with its line; so is a key name left to the student while the key
// signature is fixed (the program grays the key name then). The course is written all the same.
TEST(CourseCompilerOptions, ALineTheExerciseCannotFollowIsToldWithItsLine)
{
    auto never = [](int line, const char* key, const char* exercise, const char* what) {
        return "line " + std::to_string(line) + ": " + key + ": " + exercise + " never shows the " + what
            + " (the program keeps it off): the line has no effect";
    };
    const std::string keyNameGreyed
        = "line 8: keyname: the student may switch the key name only where the key signature is theirs too "
          "(keysignature: user); with the key signature fixed the key name stays as the student last set it, grayed";
    struct Case {
        const char* exercise;
        const char* items;
        const char* lines; // from line 7
        std::vector<std::string> warnings;
    } cases[] = {
        {"chord inversions",
         "maj (root position); maj (first inversion)",
         "keysignature: on\nkeyname: on\nfirstnote: off\n",
         {never(7, "keysignature", "chord inversions", "key signature"),
          never(8, "keyname", "chord inversions", "key name")}},
        {"scale identification",
         "Dorian; Lydian",
         "keysignature: off\nkeyname: user\n",
         {never(8, "keyname", "scale identification", "key name")}},
        {"interval comparison",
         "m3; M3",
         "keysignature: on\nfirstnote: user\nkeyname: off\n",
         {never(7, "keysignature", "interval comparison", "key signature"),
          never(8, "firstnote", "interval comparison", "first note"),
          never(9, "keyname", "interval comparison", "key name")}},
        {"chord progressions",
         "1; 2",
         "keysignature: off\nkeyname: off\nfirstnote: on\n",
         {never(9, "firstnote", "chord progressions", "first note")}},
        // Where the exercise has the option, the line takes effect.
        {"chord identification", "maj; mi", "keysignature: off\nkeyname: off\nfirstnote: on\n", {}},
        {"interval identification", "m3; M3", "keysignature: user\nkeyname: user\nfirstnote: off\n", {}},
        {"interval singing", "m3; M3", "keysignature: on\nkeyname: on\nfirstnote: user\n", {}},
        {"chord inversions", "maj (root position); maj (first inversion)", "firstnote: user\n", {}},
        {"rhythm reading", nullptr, "autonew: off\n", {}},
        {"rhythm imitation", nullptr, "autonew: user\n", {}},
        // The key name is the student's only together with the key signature.
        {"chord identification", "maj; mi", "keysignature: off\nkeyname: user\n", {keyNameGreyed}},
        {"interval singing", "m3; M3", "keysignature: on\nkeyname: user\n", {keyNameGreyed}},
        {"chord identification", "maj; mi", "keysignature: user\nkeyname: user\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exercise) + ": " + c.lines);
        const Compiled r = Compile(
            std::string("title: T\n[lesson]\nexercise: ") + c.exercise + "\nname: L\nquestions: 5\n"
            + (c.items ? std::string("items: ") + c.items : std::string("time: 4/4")) + "\n" + c.lines);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.course.Warnings, c.warnings);
        EXPECT_EQ(r.course.LessonTotal(), 1) << "the course is written all the same";
    }
}

// ---- Interval singing sings down what a lesson asks down ---------------------------------------

TEST(CourseCompilerItems, IntervalSingingTakesItsDirectionFromThePlayLine)
{
    struct Case {
        const char* lines;
        std::vector<int> asked;
    } cases[] = {
        // m3 is interval 4, P5 interval 8; sung downwards they are items 28 and 32.
        {"items: m3; P5\nplay: up\n", {4, 8}},
        {"items: m3; P5\nplay: down\n", {28, 32}},
        {"play: down\nitems: Minor third; Perfect fifth\n", {28, 32}},
        {"items: m3; P5\nplay: up, down\n", {4, 8, 28, 32}},
        {"items: m2; P8\n", {2, 13, 26, 37}},     // the built-in setup sings both ways
        {"items: P1; M2\nplay: down\n", {1, 27}}, // the unison has no direction
        {"items: 1; 30\nplay: up\n", {1, 30}},    // numbers are the items as they stand
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(
            std::string("title: T\n[lesson]\nexercise: interval singing\nname: L\nquestions: 5\n") + c.lines);
        ASSERT_TRUE(r.ok) << c.lines << ": " << r.error;
        EXPECT_EQ(AskedItems(*r.course.Lessons[12][0]), c.asked) << c.lines;
    }
    const struct {
        const char* lines;
        const char* error;
    } faults[] = {
        {"items: m3\nplay: together\n", "line 7: play: interval singing sings up or down (play: up, down or both)"},
        {"items: Two octaves and a minor third\n",
         "line 6: items: \"Two octaves and a minor third\" is wider than two octaves, more than interval singing asks"},
        {"items: 50\n", "line 6: items: 50 lies outside 1..49"},
    };
    for (const auto& f : faults) {
        const Compiled r = Compile(std::string("title: T\n[lesson]\nexercise: 12\nname: L\nquestions: 5\n") + f.lines);
        EXPECT_FALSE(r.ok) << f.lines;
        EXPECT_EQ(r.error, f.error);
    }
}

} // namespace
} // namespace kv
