// What the course compiler says about the keys of a chord lesson holds for the questions the lesson
// asks: a chord that belongs to a key (the Neapolitan and the augmented sixths) is asked in the minor
// key of each signature a lesson gives when the lesson says position: root, and on other notes of
// those keys otherwise, as the compiler's warning says.
#include "common/course_files.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "exercises/pitch_question.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv {
namespace {

// The keys (minor tonic pitch classes) a chord identification lesson asks its items in, over many
// questions, with the warnings its source compiled with.
struct Asked {
    std::set<int> keys;
    std::vector<std::string> warnings;
};

Asked AskedKeys(const std::string& lines)
{
    Asked asked;
    CompiledCourse course;
    std::string error;
    const std::string source = "title: T\n[lesson]\nexercise: chord identification\nname: L\nquestions: 200\n" + lines;
    EXPECT_TRUE(CompileCourseSource(source, DefaultDefinitions(), course, error, test::EnglishButtonNames())) << error;
    if (course.Lessons[1].empty())
        return asked;
    asked.warnings = course.Warnings;
    TExerciseSetupRec setup = DefaultExerciseSetup();
    StoreExerciseBlock(NumberOf(TExercise::ChordId), course.Lessons[1][0]->Rec.Setup.Bytes, setup);
    TPitchQuestion q(KindChordID);
    q.LessonQuestionCount = 200;
    q.ApplySetup(setup, DefaultDefinitions());
    for (int i = 0; i < 200; ++i) {
        RandomSeed(uint64_t(i) + 1);
        EXPECT_EQ(q.GenerateQuestion(DefaultDefinitions()), TGenerateResult::Ok);
        // The chord's C is its key's tonic.
        asked.keys.insert(q.Root % 12);
    }
    return asked;
}

constexpr int A = 9, FSharp = 6;

TEST(CourseKeys, AChordOfAKeyIsAskedInTheKeysNamedWithPositionRootAndTheWarningSaysSoOtherwise)
{
    for (const char* items : {"items: N6\n", "items: It+6; Ger+6; Fr+6\n"}) {
        SCOPED_TRACE(items);
        const Asked root = AskedKeys(std::string(items) + "keys: Am, F#m\nposition: root\n");
        EXPECT_EQ(root.keys, (std::set<int>{A, FSharp}));
        EXPECT_TRUE(root.warnings.empty());
        // Without it the keys of other notes of A minor come, and the compiler says so.
        const Asked scale = AskedKeys(std::string(items) + "keys: Am\n");
        EXPECT_GT(scale.keys.size(), 1u);
        ASSERT_EQ(scale.warnings.size(), 1u);
        EXPECT_NE(scale.warnings[0].find("add position: root to ask"), std::string::npos) << scale.warnings[0];
        // "C" names the signature of A minor: the chord is asked there, as the compiler says.
        const Asked major = AskedKeys(std::string(items) + "keys: C\nposition: root\n");
        EXPECT_EQ(major.keys, (std::set<int>{A}));
        ASSERT_EQ(major.warnings.size(), 1u);
        EXPECT_NE(major.warnings[0].find("asked in Am ("), std::string::npos) << major.warnings[0];
    }
}

} // namespace
} // namespace kv
