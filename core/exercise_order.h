#pragma once
// The order in which lists, the report, the CSV files and the high scores show the twelve exercises.
#include "core/exercise_numbers.h"
#include "core/text_table.h"

#include <cstdint>

namespace kv {

namespace detail {
constexpr std::array<int32_t, 12> ListOrderNumbers()
{
    std::array<int32_t, 12> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = NumberOf(ExerciseMenuOrder[i]);
    return order;
}

constexpr std::array<int32_t, 12> ListPositionNumbers()
{
    std::array<int32_t, 12> position{};
    for (size_t i = 0; i < ExerciseMenuOrder.size(); ++i)
        position[size_t(NumberOf(ExerciseMenuOrder[i]) - 1)] = int32_t(i + 1);
    return position;
}
} // namespace detail

// Position n (1..12) in the lists shows exercise ExerciseListOrder[n].
inline const TRangeArray<int32_t, 1, 12> ExerciseListOrder(detail::ListOrderNumbers());
// The inverse: exercise e (1..12) stands at position ExerciseListPosition[e].
inline const TRangeArray<int32_t, 1, 12> ExerciseListPosition(detail::ListPositionNumbers());

} // namespace kv
