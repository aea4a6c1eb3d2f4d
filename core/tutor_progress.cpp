/*
 * Works out a finished lesson's percentage, the end-of-lesson verdict from it, and keeps the
 * user's lesson counter, stored in ref.Counters[ref.Kind][exercise], between 1 and the exercise's
 * lesson count.
 */
#include "core/tutor_progress.h"

#include "core/exercise_numbers.h"
#include "core/users.h"

#include <algorithm>

namespace kv {

int TutorLessonPercent(int exercise, int answered, int scoreSum)
{
    if (answered <= 0)
        return 0;
    if (ScoreCountsAnswers(exercise))
        return int(CorrectPercentRounded(uint32_t(std::max(0, scoreSum)), uint32_t(answered)));
    // Integer division truncates the mean: 3 answers summing 250 give 83.
    return scoreSum / answered;
}

TEndLessonVerdict JudgeTutorLesson(int score, int passMark, int repeatMark, int lesson, int lessonCount)
{
    TEndLessonVerdict v;
    const bool last = lessonCount <= lesson;
    // Lesson 1 has no previous lesson, so a low score there still means repeat rather than going
    // back.
    const bool first = lesson < 2;
    v.NextVisible = !last;
    v.PreviousVisible = !first;
    v.Score = score;
    if (score >= passMark) {
        v.Passed = true;
        if (!last) {
            v.Choice = 1;
            v.AdviceId = 4314;
        } else {
            v.Choice = 0;
            v.AdviceId = 4312;
            v.Score = 200;
        }
    } else if (score > repeatMark || first) {
        v.Choice = 0;
        v.AdviceId = 4318;
    } else {
        v.Choice = -1;
        v.AdviceId = 4316;
    }
    // Passing the last lesson sets Score to 200, so even a 100 there gives 4322, not 4320.
    v.ResultId = v.Score == 100 ? 4320 : v.Score == 200 ? 4322 : 4324;
    return v;
}

int TutorLessonCounter(TTutorRef& ref, int exercise, int lessonCount)
{
    if (ref.Kind < 0 || ref.Kind > 2 || !IsExerciseNumber(exercise))
        return 0;
    int32_t& counter = ref.Counters[ref.Kind][exercise];
    if (counter < 1)
        counter = 1;
    if (lessonCount > 0 && counter > lessonCount)
        counter = lessonCount;
    return counter;
}

void MoveTutorLessonCounter(TTutorRef& ref, int exercise, int delta, int lessonCount)
{
    if (ref.Kind < 0 || ref.Kind > 2 || !IsExerciseNumber(exercise))
        return;
    int32_t& counter = ref.Counters[ref.Kind][exercise];
    // With no lessons the upper bound becomes 1, so the counter stays at 1.
    counter = std::clamp(counter + delta, 1, std::max(1, lessonCount));
}

} // namespace kv
