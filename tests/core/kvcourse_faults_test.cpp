// What the course compiler tells a teacher about a source: the faulty line itself, and what it had
// to change to fit a tutor file.
#include <gtest/gtest.h>

#include <string>

#include "core/code_page.h"
#include "core/course_source.h"
#include "core/definitions.h"

using namespace kv;

namespace {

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
        {"items: P5\n", "lesson from line 3: the lesson needs a question count of 1 or more"},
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
    EXPECT_EQ(error, "the course has more than 65,535 lessons, more than a tutor file can hold");
}

} // namespace
