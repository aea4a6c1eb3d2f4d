#include "core/course_source.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/rhythm_setup.h"
#include "core/tutor.h"
#include "core/tutor_progress.h"
#include "core/userdata_file.h"
#include "core/users.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace kv {
namespace {

std::string ReadSource(const char* name)
{
    std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A course compiled, written in the tutor format and read back as the program reads it.
struct ShippedCourse {
    CompiledCourse Compiled;
    ParsedTutor Parsed;
};

ShippedCourse CompileShipped(const char* name)
{
    ShippedCourse c;
    std::string error;
    const TDefinitionsTable& table = DefaultDefinitions();
    EXPECT_TRUE(CompileCourseSource(ReadSource(name), table, c.Compiled, error)) << name << ": " << error;
    const std::vector<uint8_t> image = BuildTutorImage(c.Compiled.Title, c.Compiled.Description, c.Compiled.Author,
                                                       reinterpret_cast<const uint8_t*>(&table), c.Compiled.Lessons);
    EXPECT_TRUE(ParseTutorImage(image.data(), image.size(), name, 0, c.Parsed, error)) << error;
    return c;
}

bool AnyFlag(const uint8_t* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (b[i])
            return true;
    return false;
}

// Every lesson as the program reads it: a name, an introduction, a positive question count, marks in
// order, and a setup its exercise can ask from (clamping changes nothing).
void CheckLessons(const ShippedCourse& c)
{
    const TDefinitionsTable& table = DefaultDefinitions();
    for (int n = 1; n <= 12; ++n) {
        ASSERT_EQ(c.Parsed.Lessons[size_t(n)].size(), c.Compiled.Lessons[size_t(n)].size());
        EXPECT_EQ(c.Parsed.Header.LessonCount(n), int(c.Compiled.Lessons[size_t(n)].size()));
        int number = 0;
        for (const auto& lesson : c.Parsed.Lessons[size_t(n)]) {
            ++number;
            const TTutorLessonRec& r = lesson->Rec;
            SCOPED_TRACE("exercise " + std::to_string(n) + " lesson " + std::to_string(number) + " " + udata::Get(r.Name));
            EXPECT_FALSE(udata::Get(r.Name).empty());
            EXPECT_FALSE(lesson->Text.empty());
            EXPECT_GT(int16_t(r.QuestionCount), 0);
            EXPECT_LE(r.RepeatMark, r.PassMark);
            EXPECT_GT(r.HighScoreWeight, 0);
            TTutorLessonSetup clamped = r.Setup;
            ClampLessonSetup(n, clamped);
            EXPECT_EQ(std::memcmp(clamped.Bytes, r.Setup.Bytes, sizeof clamped.Bytes), 0);
            switch (ExerciseBlockKind(n)) {
            case SetupBlockKind::Item: {
                const TItemExerciseSetup& b = r.Setup.Item;
                const DefinitionKind kind = n == 1 ? DefinitionKind::Chords : n == 7 ? DefinitionKind::Inversions
                                            : n == 8 ? DefinitionKind::Scales : n == 10 ? DefinitionKind::Progressions
                                                     : DefinitionKind::Intervals;
                int asked = 0;
                for (int item = 1; item <= 120; ++item)
                    if (b.Items[item - 1]) {
                        ++asked;
                        EXPECT_GT(ItemCount(table, kind, item), 0) << "item " << item;
                    }
                EXPECT_GE(asked, n == 1 || n == 8 || n == 10 ? 2 : 1);
                if (n != 3) {
                    EXPECT_TRUE(b.PlayTogether || b.PlayUp || b.PlayDown);
                }
                EXPECT_TRUE(AnyFlag(b.Keys.KeyFlags, 12));
                break;
            }
            case SetupBlockKind::Rhythm: {
                const TRhythmExerciseSetup& b = r.Setup.Rhythm;
                TRhythmValueSet values = RhythmValueSetOfBlock(b);
                const TTimeSignatureSet times = TimeSignatureSetOfBlock(b);
                ASSERT_NE(times, 0u);
                ASSERT_NE(values, 0u);
                const TRhythmValueSet before = values;
                PrepareRhythmSetup(values, times, false);
                EXPECT_EQ(values, before) << "every time signature can be filled";
                EXPECT_GE(int(b.Tempo), RhythmTempoMin);
                break;
            }
            case SetupBlockKind::Melody: {
                const TMelodyExerciseSetup& m = r.Setup.Melody;
                EXPECT_GE(m.ToneCount, 1);
                EXPECT_TRUE(AnyFlag(m.Keys.KeyFlags, 12));
                if (m.Rhythm) {
                    EXPECT_TRUE(AnyFlag(m.NoteValues, 5));
                }
                break;
            }
            case SetupBlockKind::None:
                FAIL();
            }
        }
    }
}

TEST(Courses, TheStandardCourseTeachesEveryExerciseStepByStep)
{
    const ShippedCourse c = CompileShipped("standard_course.txt");
    EXPECT_EQ(c.Parsed.Header.Title, "Standard course");
    EXPECT_EQ(c.Parsed.Header.Text2, "Kvintaris");
    EXPECT_FALSE(c.Parsed.Header.Text1.empty());
    for (int n = 1; n <= 12; ++n)
        EXPECT_GE(c.Compiled.Lessons[size_t(n)].size(), 10u) << "exercise " << n;
    CheckLessons(c);
    // Graded: the high-score weight never falls from one lesson to the next.
    for (int n = 1; n <= 12; ++n)
        for (size_t i = 1; i < c.Compiled.Lessons[size_t(n)].size(); ++i)
            EXPECT_GE(c.Compiled.Lessons[size_t(n)][i]->Rec.HighScoreWeight,
                      c.Compiled.Lessons[size_t(n)][i - 1]->Rec.HighScoreWeight)
                << "exercise " << n << " lesson " << i + 1;
}

TEST(Courses, TheJazzCourseCoversChordsProgressionsScalesAndSwing)
{
    const ShippedCourse c = CompileShipped("jazz_course.txt");
    EXPECT_EQ(c.Parsed.Header.Title, "Jazz course");
    for (int n : {1, 7, 8, 10})
        EXPECT_GE(c.Compiled.Lessons[size_t(n)].size(), 6u) << "exercise " << n;
    CheckLessons(c);
    // The II - V - I (progression 11) and swung eighths are taught.
    bool twoFiveOne = false, swing = false;
    for (const auto& l : c.Parsed.Lessons[10])
        twoFiveOne = twoFiveOne || l->Rec.Setup.Item.Items[10];
    for (int n : {4, 5, 11})
        for (const auto& l : c.Parsed.Lessons[size_t(n)])
            swing = swing || (l->Rec.Setup.Rhythm.Swing & 1);
    EXPECT_TRUE(twoFiveOne);
    EXPECT_TRUE(swing);
}

TEST(Courses, ASourceFaultNamesItsLine)
{
    const std::string head = "title: T\n\n[lesson]\nexercise: interval identification\nname: L\nquestions: 5\n";
    struct Case {
        std::string body;
        std::string message;
    } cases[] = {
        {"items: P5; P9\n", "\"P9\" is no item"},
        {"items: P5\ncolour: red\n", "\"colour\" is no setting"},
        {"items: P5\npass: 50\nrepeat: 60\n", "repeat mark lies above the pass mark"},
        {"items: P5\nplay: sideways\n", "\"sideways\" is none of together, up, down"},
        {"items:\nplay: up\n", "asks no items"},
        {"items: P5\nquestions: 0\n", "outside 1..500"},
    };
    for (const Case& c : cases) {
        CompiledCourse out;
        std::string error;
        EXPECT_FALSE(CompileCourseSource(head + c.body, DefaultDefinitions(), out, error)) << c.body;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
}

TEST(Courses, ALessonBlockBecomesItsLessonRecord)
{
    const std::string source = "title: Tiny\nauthor: Me\ndescription: Two\n lines.\n\n"
                               "[lesson]\nexercise: 5\nname: Read\nquestions: 12\npass: 90\nrepeat: 40\nweight: 7\n"
                               "time: 3/4\nvalues: quarter, half\ndotted: half\nbars: 3\ntempo: 100\n"
                               "text:\nFirst line\nruns on.\n\nSecond paragraph.\n"
                               "[lesson]\nexercise: chord identification\nname: Triads\nquestions: 3\n"
                               "items: Major; Minor; mi,maj7\nplay: together\nkeys: C, Bb, E\ninversions: any\n";
    CompiledCourse out;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), out, error)) << error;
    EXPECT_EQ(out.Description, "Two lines.");
    ASSERT_EQ(out.Lessons[5].size(), 1u);
    const TTutorObject& read = *out.Lessons[5][0];
    EXPECT_EQ(udata::Get(read.Rec.Name), "Read");
    EXPECT_EQ(int(read.Rec.QuestionCount), 12);
    EXPECT_EQ(read.Rec.PassMark, 90);
    EXPECT_EQ(read.Rec.RepeatMark, 40);
    EXPECT_EQ(read.Rec.HighScoreWeight, 7);
    EXPECT_EQ(read.Text, "First line runs on.\r\n\r\nSecond paragraph.");
    const TRhythmExerciseSetup& r = read.Rec.Setup.Rhythm;
    EXPECT_EQ(TimeSignatureSetOfBlock(r), 1u << 3);
    EXPECT_EQ(r.Bars, 3);
    EXPECT_EQ(int(r.Tempo), 100);
    EXPECT_EQ(r.PlainValues[1], 1);
    EXPECT_EQ(r.PlainValues[2], 1);
    EXPECT_EQ(r.PlainValues[3], 0);
    EXPECT_EQ(r.Dotted[1], 1);
    ASSERT_EQ(out.Lessons[1].size(), 1u);
    const TItemExerciseSetup& c = out.Lessons[1][0]->Rec.Setup.Item;
    EXPECT_EQ(c.Items[0] + c.Items[1] + c.Items[9], 3);
    EXPECT_EQ(std::count(std::begin(c.Items), std::end(c.Items), 1), 3);
    EXPECT_EQ(c.PlayTogether, 1);
    EXPECT_EQ(c.PlayUp, 0);
    EXPECT_EQ(c.Inversions, 1);
    const uint8_t keys[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0};  // Bb, C, E
    EXPECT_EQ(std::memcmp(c.Keys.KeyFlags, keys, 12), 0);

    // Written and read back: the header counts the lessons of each exercise in order.
    const std::vector<uint8_t> image = BuildTutorImage(out.Title, out.Description, out.Author,
                                                       reinterpret_cast<const uint8_t*>(&DefaultDefinitions()), out.Lessons);
    ParsedTutor parsed;
    ASSERT_TRUE(ParseTutorImage(image.data(), image.size(), "tiny.tut", 0, parsed, error)) << error;
    EXPECT_EQ(int(parsed.Header.Words[0]), 0);
    EXPECT_EQ(int(parsed.Header.Words[1]), 1);
    EXPECT_EQ(int(parsed.Header.Words[5]), 2);
    EXPECT_EQ(int(parsed.Header.Words[12]), 2);
    EXPECT_EQ(parsed.Header.Text1, "Two lines.");
    EXPECT_EQ(parsed.Header.Text2, "Me");
    EXPECT_EQ(parsed.Lessons[5][0]->Text, read.Text);
}

TEST(TutorProgress, LessonPercentages)
{
    struct {
        int exercise, answered, sum, percent;
    } cases[] = {
        {1, 9, 7, 78},     // 7 of 9 right
        {2, 0, 0, 0},      // nothing answered
        {12, 3, 3, 100},
        {4, 3, 230, 76},   // rhythm scores 100, 50, 80
        {9, 2, 101, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TutorLessonPercent(c.exercise, c.answered, c.sum), c.percent) << c.exercise;
}

TEST(TutorProgress, EndOfLessonVerdicts)
{
    struct {
        int score, lesson, lessons;
        int choice, advice, result, shown;
        bool next, previous;
    } cases[] = {
        {80, 2, 5, +1, 4314, 4324, 80, true, true},    // exactly the pass mark passes
        {100, 1, 5, +1, 4314, 4320, 100, true, false}, // perfect, first lesson: no previous
        {90, 5, 5, 0, 4312, 4322, 200, false, true},   // last lesson passed: tutor completed
        {60, 3, 5, 0, 4318, 4324, 60, true, true},     // between the marks: repeat
        {50, 3, 5, -1, 4316, 4324, 50, true, true},    // exactly the repeat mark: back one
        {10, 1, 5, 0, 4318, 4324, 10, true, false},    // lesson 1 never goes back
    };
    for (const auto& c : cases) {
        const TEndLessonVerdict v = JudgeTutorLesson(c.score, 80, 50, c.lesson, c.lessons);
        SCOPED_TRACE(c.score);
        EXPECT_EQ(v.Choice, c.choice);
        EXPECT_EQ(v.AdviceId, c.advice);
        EXPECT_EQ(v.ResultId, c.result);
        EXPECT_EQ(v.Score, c.shown);
        EXPECT_EQ(v.NextVisible, c.next);
        EXPECT_EQ(v.PreviousVisible, c.previous);
    }
}

TEST(TutorProgress, ACounterPastTheLastLessonStandsOnTheLastLesson)
{
    TTutorRef ref = DefaultUserRec().Tutor;
    ref.Kind = 1;
    ref.Counters[1][3] = 40;   // left by a longer tutor
    EXPECT_EQ(TutorLessonCounter(ref, 3, 12), 12);
    EXPECT_EQ(ref.Counters[1][3], 12);
    ref.Counters[1][3] = 0;
    EXPECT_EQ(TutorLessonCounter(ref, 3, 12), 1);
    MoveTutorLessonCounter(ref, 3, +1, 12);
    EXPECT_EQ(ref.Counters[1][3], 2);
    ref.Counters[1][3] = 12;
    MoveTutorLessonCounter(ref, 3, +1, 12);
    EXPECT_EQ(ref.Counters[1][3], 12);
    ref.Kind = -1;
    EXPECT_EQ(TutorLessonCounter(ref, 3, 12), 0);
}

} // namespace
} // namespace kv
