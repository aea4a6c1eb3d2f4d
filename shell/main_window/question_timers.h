#pragma once
// The arithmetic of the question timers and the results bar: timer intervals, when the automatic
// repeat may play again, the countdown of the answer time limit, which menu item shows a stored
// limit, the limit texts, the exercise time and the pieces of the progress bar.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Milliseconds of the automatic new question (delay x 1000 + 1, so a delay of 0 still fires) and of
// the automatic repeat.
int AutoNewQuestionInterval(int delaySeconds);
int AutoRepeatInterval(int delaySeconds);

// The automatic repeat stops instead of playing: always in exercises 4 and 5, after the answer, and
// when the setup forces a replay limit (forcedReplayLimit > 0) that playCount has reached.
bool AutoRepeatMustStop(int exercise, bool questionAnswered, int forcedReplayLimit, int playCount);

// One second of the answer time limit: the seconds left after it, whether the limit texts are
// refreshed (below 10 s, else on multiples of 5) and whether the time ran out.
struct TTimeLimitTick {
    int SecondsLeft = 0;
    bool RefreshLimitInfo = false;
    bool Expired = false;
};
TTimeLimitTick TimeLimitTick(int secondsLeft);

// The limits of Menub_AnswerTimeLimit's ten items, in seconds.
inline constexpr std::array<int, 10> AnswerTimeLimitChoices = {0, 2, 4, 6, 10, 15, 20, 30, 45, 60};
// The item to check for a stored limit: the first (but the last) whose limit is not below it, else
// the last; a value between two choices shows the next larger one.
int AnswerTimeLimitItem(int seconds);
// The replay limit a menu Tag stands for (0 no limit, 1..3 plays); a Tag of 4 or more is no limit.
int ReplayLimitFromTag(int tag);

// What the answer time limit does when it runs out in an exercise.
enum class TimeLimitExpiry { AnswerCommand, CompareNoChoice, EvaluateImitation, EvaluateReading };
TimeLimitExpiry TimeLimitExpiryFor(int exercise);

// Who gets the ticks of the blinking answer buttons and of the piano key lights.
enum class TickReceiver { None, PitchScreen, IntervalComparison };
TickReceiver BlinkReceiver(int exercise);
TickReceiver LightReceiver(int exercise);

// The limit texts of the results bar, as language bytes. replayText: the caption of the chosen
// replay-limit item; replayFormat takes it (%s); timeLimitFormat takes the seconds shown (%d).
struct TLimitTexts {
    std::string Line1, Line2;
};
TLimitTexts ComposeLimitTexts(int exercise, int replayLimit, const std::string& replayFormat,
                              const std::string& replayText, bool timeLimitOn, int secondsShown,
                              const std::string& timeLimitFormat);

// The working time of a screen in days: WorkTime while the stopwatch stands (start 0 or less), else
// the running period added.
double ExerciseTimeDays(double workTime, double stopwatchStart, double now);

// The layout of the results bar from its client width and the widths its labels need (measured
// with sample texts): the tutor head (34 pixels) in tutor mode, then the correct/total label and
// a 10-pixel gap; the limit labels when the screen has a limit and they fit with a 10-pixel gap;
// the lesson labels in tutor mode when at least 200 pixels remain beside the score; the score
// (with its progress bar) takes the rest. A bevel stands in front of each group after the first.
struct TResultsBarWidths {
    int ClientWidth = 0;
    bool TutorMode = false;
    int CorrectTotal = 0;
    int Score = 0;
    bool HasLimits = false;
    int Limits = 0;
};
struct TResultsBarLayout {
    bool TutorHead = false, Limits = false, Lessons = false;
    int LessonWidth = 0;          // the room of the lesson labels
    std::array<bool, 3> Bevels{}; // in front of the score, the limits and the lesson labels
};
TResultsBarLayout ResultsBarLayout(const TResultsBarWidths& w);
inline constexpr int TutorHeadRoom = 34;
inline constexpr int MinLessonRoom = 200;

// The progress bar: pieces of the main window's PNG pictures 26..30 in paint order, each drawn
// from x From to x To (15 pixels high). Nothing for a width below 4.
struct TProgressPiece {
    int Picture, From, To;
};
std::vector<TProgressPiece> ProgressBarPieces(int width, int value);

} // namespace kv
