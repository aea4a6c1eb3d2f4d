/*
 * Checks the exercise-number tables: each group predicate against the exact set of numbers it must
 * accept, the TExercise names against plain stored integers, and the menu order against the list
 * order and its inverse. The first test asks every predicate about every number from -1 to 23. The
 * last walks the twelve menu rows once and checks all three tables in step.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/exercise_numbers.h"
#include "core/exercise_order.h"

using namespace kv;

namespace {

using Predicate = bool (*)(int);

// One predicate under test and the numbers for which it must return true; name only labels
// failures.
struct GroupCase {
    const char* name;
    Predicate predicate;
    std::set<int> members;
};

// Each group as the numbers it must hold; every number from -1 to 23 is asked, so a group that
// takes in a number outside 1..12 (a capture mode, a MIDI target) fails too.
TEST(ExerciseNumbers, EachGroupHoldsExactlyItsExercises)
{
    const std::vector<GroupCase> cases = {
        {"IsExerciseNumber", IsExerciseNumber, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"IsPitchScreen", IsPitchScreen, {1, 2, 7, 8, 9, 10, 12}},
        {"IsSingleTonePitchScreen", IsSingleTonePitchScreen, {1, 2, 7, 8, 9, 12}},
        {"HasAnswerButtons", HasAnswerButtons, {1, 2, 7, 8, 9, 10}},
        {"IsClapExercise", IsClapExercise, {4, 5}},
        {"ShowsReplayLimit", ShowsReplayLimit, {1, 2, 3, 6, 7, 8, 9, 10, 11, 12}},
        {"IsRhythmExercise", IsRhythmExercise, {4, 5, 6, 11}},
        {"IsItemExercise", IsItemExercise, {1, 2, 3, 7, 8, 10, 12}},
        {"StoresItemResults", StoresItemResults, {1, 2, 7, 8, 10, 12}},
        {"ScoreCountsAnswers", ScoreCountsAnswers, {1, 2, 3, 7, 8, 12}},
    };
    for (const GroupCase& c : cases)
        for (int e = -1; e <= 23; ++e)
            EXPECT_EQ(c.predicate(e), c.members.count(e) == 1) << c.name << " of " << e;
}

TEST(ExerciseNumbers, NamesCompareWithStoredNumbers)
{
    // The name stands on either side and meets an int and a uint8_t, so each mixed comparison form
    // must compile and agree.
    EXPECT_TRUE(0 == TExercise::Overview);
    EXPECT_TRUE(TExercise::IntervalSinging == 12);
    EXPECT_TRUE(uint8_t(9) == TExercise::MelodicDictation);
    EXPECT_TRUE(11 != TExercise::RhythmImitation);
    EXPECT_EQ(NumberOf(TExercise::RhythmDictation), 11);
}

TEST(ExerciseNumbers, ListOrderIsTheMenuOrderAndPositionIsItsInverse)
{
    // Exercise numbers in menu order: row 1 holds exercise 3 and row 3 holds exercise 12.
    // ExerciseListOrder is indexed from 1, and ExerciseListPosition[12] must give back 3.
    const int expected[12] = {3, 2, 12, 1, 7, 10, 8, 5, 4, 11, 6, 9};
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(NumberOf(ExerciseMenuOrder[size_t(n - 1)]), expected[n - 1]) << "menu row " << n;
        EXPECT_EQ(ExerciseListOrder[n], expected[n - 1]) << "list position " << n;
        EXPECT_EQ(ExerciseListPosition[ExerciseListOrder[n]], n) << "position of exercise " << ExerciseListOrder[n];
    }
}

} // namespace
