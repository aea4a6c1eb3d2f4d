#pragma once
// Answer grading and feedback: the grade of a score, the feedback icon and its pictures, the
// correct and wrong sounds, and the texts of the score display.
#include "core/settings.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <string>

namespace kv {

// Feedback level of a score 0..100: 1 at exactly 100, 2 at or above the pass mark, 3 above 20,
// else 4.
int FeedbackLevel(int score, int passMark);
// The picture of the PNG image collection that shows a feedback level: 12 + level for 1..6, else -1.
int FeedbackPictureIndex(int level);
// Our own feedback pictures (41 x 41): 1 excellent, 2 passed, 3 partly right, 4 wrong, 5 attention,
// 6 listen (a new question); a null picture for other levels.
QPixmap DrawFeedbackPicture(int level);

// The file the feedback sound plays for an answer: the media folder + the correct or wrong sound of
// the settings; empty when sound effects are off or no sound is named. Chosen by correctness alone.
std::string FeedbackSoundFile(bool correct, const TSettingsRec& settings);

// How wave sounds are played (the program's wave player unless a test installs its own).
struct TSoundPlayer {
    std::function<bool(const std::string& fileName)> Play;
    std::function<void()> Stop;
};
// Installs a player (empty functions restore the wave player); returns the one installed before.
TSoundPlayer SetSoundPlayer(TSoundPlayer player);
// Plays a file asynchronously; a file that cannot be played is silently not played.
void PlayFeedbackSound(const std::string& fileName);
void StopFeedbackSound();

// The score display: Label_CorrectTotal, Label_Score and the progress value.
struct TScoreDisplay {
    QString CorrectTotal;
    QString Score;
    int Progress = 0;
};
// answered A, scoreSum S, lastScore L; scoreLabelVisible: Label_Score is shown in the results window.
TScoreDisplay ComputeScoreDisplay(int exercise, int answered, int scoreSum, int lastScore, bool scoreLabelVisible);

} // namespace kv
