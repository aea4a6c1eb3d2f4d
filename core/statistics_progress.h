#pragma once
// How far the statistics of all users have come (CalcAllUserStatistics): the program shows a small
// window "Calculating user stats" once the work has taken more than a second. Empty entries: nothing
// is shown.
#include <functional>

namespace kv {

struct TStatisticsProgress {
    std::function<void(int highest)> Show;  // the bar runs from 0 to highest (the users - 1)
    std::function<void(int position)> Step; // after each user; the message loop runs here
    std::function<void()> Hide;             // at the end, when it was shown
};
TStatisticsProgress& StatisticsProgress();

} // namespace kv
