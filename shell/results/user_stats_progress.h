#pragma once
// The small window that shows how far the statistics of all users have come.
class QWidget;

namespace kv {

// From now on a long calculation of all users' statistics shows the window "Calculating user stats"
// (always on top, centred on the screen of Parent), with a bar that moves on after each user.
void InstallUserStatsProgress(QWidget* parent);
// Takes the window away again (the program ends).
void RemoveUserStatsProgress();

} // namespace kv
