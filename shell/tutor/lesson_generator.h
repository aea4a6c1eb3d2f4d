#pragma once
// A developer aid (custom mode, Alt+3): fills the current user's result file with made-up results of
// the standard tutor's lessons, to try the results view, the report and the high scores with plenty
// of data.
#include <cstdint>
#include <random>

namespace kv {

class TKvintarisMain;

// Asks how many lessons to add (10 by default) and adds them. Nothing happens on Cancel; a count
// that is not a whole number above 0 is reported.
void RunLessonGenerator(TKvintarisMain& window);

// Adds made-up results of `count` lessons of the standard tutor of the current language for user
// `userId`, taking the lessons in course order (exercise 1 to 12, and again from the start when
// there are more to add than lessons), and copies each lesson's setup block into the current
// exercise setup. Returns the number of results stored; 0 when there is no standard tutor.
int AddMadeUpLessonResults(int count, uint16_t userId, std::mt19937& random);

} // namespace kv
