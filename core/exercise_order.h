#pragma once
// The order in which lists, the report, the CSV files and the high scores show the twelve exercises.
#include "core/text_table.h"

#include <cstdint>

namespace kv {

// Position n (1..12) in the lists shows exercise ExerciseListOrder[n].
inline const TRangeArray<int32_t, 1, 12> ExerciseListOrder({3, 2, 12, 1, 7, 10, 8, 5, 4, 11, 6, 9});
// The inverse: exercise e (1..12) stands at position ExerciseListPosition[e].
inline const TRangeArray<int32_t, 1, 12> ExerciseListPosition({4, 2, 1, 9, 8, 11, 5, 7, 12, 6, 10, 3});

} // namespace kv
