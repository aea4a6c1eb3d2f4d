#pragma once
// What the report and the CSV export dialogs share: the twelve exercise boxes under an "all
// exercises" box, and the date and time texts of a stored result.
#include <QString>

#include <array>

class QCheckBox;

namespace kv {

// boxes[1..12]: box n for exercise ExerciseListOrder[n]. exercise: the caller's exercise (0: none).
using TExerciseBoxes = std::array<QCheckBox*, 13>;

// The all box was set: checked or cleared ticks or clears every box; grayed with no box ticked
// ticks only the caller's exercise.
void AllExercisesBoxChanged(QCheckBox& all, const TExerciseBoxes& boxes, int exercise);
// An exercise box was set: the all box follows (checked, cleared or grayed); the user reaches the
// grayed state by clicking it only when the dialog was opened for one exercise.
void ExerciseBoxChanged(QCheckBox& all, const TExerciseBoxes& boxes, int exercise);

// A result's first start (days since 1899-12-30) as the system's short date and time.
QString ResultDateText(double days);
QString ResultTimeText(double days);

} // namespace kv
