// A chord inversion lesson of the shipped courses gives its answer away through nothing it shows
// before the answer: where a lesson lets the student show the question's first note (the bass of a
// chord played together), that note must name no position, whatever it is; in few keys it would
// (with F, C and G only, a bass of F, C or G is always root position and A, E or B first inversion).
#include "common/course_files.h"
#include "core/answer_permissions.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/userdata_file.h"
#include "exercises/pitch_question.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace kv {
namespace {

constexpr int kQuestions = 1500;

// The positions (items) a lesson asks with each pitch class of the note it gives first.
std::map<int, std::set<int>> ItemsByFirstNote(const TTutorObject& lesson)
{
    TExerciseSetupRec setup = DefaultExerciseSetup();
    StoreExerciseBlock(NumberOf(TExercise::ChordInversion), lesson.Rec.Setup.Bytes, setup);
    TPitchQuestion q(KindChordInvID);
    q.LessonQuestionCount = kQuestions;
    q.ApplySetup(setup, DefaultDefinitions());
    std::map<int, std::set<int>> items;
    for (int i = 0; i < kQuestions; ++i) {
        RandomSeed(uint64_t(i) + 1);
        EXPECT_EQ(q.GenerateQuestion(DefaultDefinitions()), TGenerateResult::Ok);
        // The first note shown: the last tone of a question played downwards, else the first.
        const bool down = q.PlayStyle == 2 || q.PlayStyle == 6;
        items[q.QuestionTones[down ? q.ToneCount - 1 : 0].note % 12].insert(q.CurrentItem);
    }
    return items;
}

TEST(InversionLessons, TheNoteALessonMayShowFirstNamesNoPosition)
{
    for (const char* source : {"standard_course.txt", "jazz_course.txt"}) {
        CompiledCourse course;
        ASSERT_TRUE(test::CompileCourse(source, course, DefaultDefinitions()));
        int number = 0;
        for (const auto& lesson : course.Lessons[size_t(NumberOf(TExercise::ChordInversion))]) {
            ++number;
            SCOPED_TRACE(std::string(source) + ", lesson " + std::to_string(number) + " \""
                         + udata::Get(lesson->Rec.Name) + "\"");
            TAnswerPermissions p = lesson->Rec.Setup.Item.Permissions;
            ApplyExerciseMasks(NumberOf(TExercise::ChordInversion), p);
            if (((p.UserChoice | p.Forced) & AnswerOption::ShowFirstTone) == 0)
                continue; // the lesson never shows the first note
            std::set<int> all;
            const std::map<int, std::set<int>> items = ItemsByFirstNote(*lesson);
            for (const auto& [note, asked] : items)
                all.insert(asked.begin(), asked.end());
            for (const auto& [note, asked] : items)
                EXPECT_EQ(asked, all) << "a first note of pitch class " << note << " names the answer";
        }
    }
    // The rule holds for a lesson that shows the first note in few keys: it fails there.
    CompiledCourse few;
    std::string error;
    ASSERT_TRUE(
        CompileCourseSource("title: T\n[lesson]\nexercise: chord inversions\nname: L\nquestions: 15\n"
                            "items: maj (root position); maj (first inversion)\nplay: together\nkeys: F, C, G\n",
                            DefaultDefinitions(), few, error, test::EnglishButtonNames()))
        << error;
    const std::map<int, std::set<int>> items = ItemsByFirstNote(*few.Lessons[7][0]);
    ASSERT_TRUE(items.count(5) && items.count(9)); // F and A
    EXPECT_EQ(items.at(5), (std::set<int>{1}));
    EXPECT_EQ(items.at(9), (std::set<int>{2}));
}

} // namespace
} // namespace kv
