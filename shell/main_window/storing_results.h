#pragma once
// The result record made from an exercise screen's work (the storing itself is a routine of the main
// window, see main_window.h).
#include "core/results.h"

#include <string>
#include <vector>

namespace kv {

class TExerciseBaseClass;
struct TScreenItemResults;

// The tutor lesson a result belongs to.
struct TResultTutorInfo {
    std::string Title;
    std::string LessonName;
    int LessonNumber = 0;
    int QuestionCount = 0;
};

// The record of screen n's work: its times and counts; the score (right answers in exercises 1, 2, 3,
// 7, 8, 12, else the mean percentage); in exercises 1, 2, 7, 8, 10, 12 the built-in items' results and
// one detail entry per user-defined item asked. tutor null: the setup's name instead of the lesson.
TResultRec BuildResultRecord(int n, const TExerciseBaseClass& screen, uint16_t userId, const TScreenItemResults* items,
                             const TResultTutorInfo* tutor, const std::string& setupName,
                             std::vector<TResultDetailRec>& details);

} // namespace kv
