#pragma once
// The rules of tutor progression that need no window: the lesson percentage, the end-of-lesson
// verdict with its pass and repeat marks, and the user's lesson counter kept inside the lesson list.
#include <cstdint>

namespace kv {

struct TTutorRef;

// A finished lesson's percentage. Exercises 1, 2, 3, 7, 8 and 12 score each answer right or wrong:
// the rounded share of correct answers; the others score each answer in percent: their mean.
// 0 when nothing was answered.
int TutorLessonPercent(int exercise, int answered, int scoreSum);

// The end-of-lesson dialog's judgement.
struct TEndLessonVerdict {
    int Choice = 0;   // -1 previous lesson, 0 repeat, +1 next lesson (the ticked button)
    int AdviceId = 0; // 4312, 4314, 4316 or 4318
    int ResultId = 0; // 4320 (100 %), 4322 (tutor completed) or 4324
    int Score = 0;    // the score shown (200 marks a completed tutor)
    bool Passed = false;
    bool NextVisible = true;
    bool PreviousVisible = true;
};
TEndLessonVerdict JudgeTutorLesson(int score, int passMark, int repeatMark, int lesson, int lessonCount);

// The user's lesson counter of an exercise for a tutor kind 0..2: at least 1 and, for an exercise
// with lessons, at most its last lesson (a counter left past the end by a tutor change, an import or
// a language switch is put back on the last lesson). 0 for another kind or exercise.
int TutorLessonCounter(TTutorRef& ref, int exercise, int lessonCount);
// Moves the counter by delta (-1, 0, +1) and keeps it inside 1..lessonCount.
void MoveTutorLessonCounter(TTutorRef& ref, int exercise, int delta, int lessonCount);

} // namespace kv
