/*
 * Pure functions that turn plain numbers into the main window's timer intervals, countdown steps,
 * menu item indexes, limit texts, exercise time and results-bar layout, with no state kept between
 * calls. Callers feed results back: the SecondsLeft of one TimeLimitTick is the argument of the
 * next. Exercise numbers are compared against NumberOf(TExercise) values and the core predicates
 * such as IsPitchScreen.
 */
#include "shell/main_window/question_timers.h"

#include "core/exercise_numbers.h"
#include "core/language_loader.h"

#include <algorithm>

namespace kv {

int AutoNewQuestionInterval(int delaySeconds) { return std::max(0, delaySeconds) * 1000 + 1; }

int AutoRepeatInterval(int delaySeconds) { return std::max(1, delaySeconds) * 1000; }

bool AutoRepeatMustStop(int exercise, bool questionAnswered, int forcedReplayLimit, int playCount)
{
    return IsClapExercise(exercise) || questionAnswered || (forcedReplayLimit != 0 && playCount >= forcedReplayLimit);
}

TTimeLimitTick TimeLimitTick(int secondsLeft)
{
    TTimeLimitTick t;
    t.SecondsLeft = secondsLeft - 1;
    // Starting from 16 gives 15 (refresh); from 12, 11 (no refresh); from 10, 9 (refresh on every
    // tick from here).
    t.RefreshLimitInfo = t.SecondsLeft < 10 || t.SecondsLeft % 5 == 0;
    t.Expired = t.SecondsLeft < 1;
    return t;
}

int AnswerTimeLimitItem(int seconds)
{
    const int last = int(AnswerTimeLimitChoices.size()) - 1;
    // The loop stops before the last item, so 100 seconds gives 9; 12 seconds gives 5 (15).
    for (int i = 0; i < last; ++i)
        if (AnswerTimeLimitChoices[size_t(i)] >= seconds)
            return i;
    return last;
}

// A negative Tag also means no limit.
int ReplayLimitFromTag(int tag) { return tag >= 0 && tag < 4 ? tag : 0; }

TimeLimitExpiry TimeLimitExpiryFor(int exercise)
{
    switch (exercise) {
    case NumberOf(TExercise::IntervalComparison):
        return TimeLimitExpiry::CompareNoChoice;
    case NumberOf(TExercise::RhythmImitation):
        return TimeLimitExpiry::EvaluateImitation;
    case NumberOf(TExercise::RhythmReading):
        return TimeLimitExpiry::EvaluateReading;
    default:
        return TimeLimitExpiry::AnswerCommand;
    }
}

TickReceiver BlinkReceiver(int exercise)
{
    if (IsPitchScreen(exercise))
        return TickReceiver::PitchScreen;
    return exercise == TExercise::IntervalComparison ? TickReceiver::IntervalComparison : TickReceiver::None;
}

TickReceiver LightReceiver(int exercise) { return BlinkReceiver(exercise); }

TLimitTexts ComposeLimitTexts(int exercise, int replayLimit, const std::string& replayFormat,
                              const std::string& replayText, bool timeLimitOn, int secondsShown,
                              const std::string& timeLimitFormat)
{
    TLimitTexts t;
    if (exercise <= 0)
        return t;
    if (ShowsReplayLimit(exercise) && replayLimit > 0)
        t.Line1 = FormatLanguageText(replayFormat, {replayText});
    if (timeLimitOn) {
        std::string text = FormatLanguageText(timeLimitFormat, {secondsShown});
        (t.Line1.empty() ? t.Line1 : t.Line2) = std::move(text);
    }
    return t;
}

double ExerciseTimeDays(double workTime, double stopwatchStart, double now)
{
    // Work 0.5, start 10.0, now 10.25 gives 0.75 days.
    return stopwatchStart <= 0 ? workTime : now - stopwatchStart + workTime;
}

std::vector<TProgressPiece> ProgressBarPieces(int width, int value)
{
    if (width < 4)
        return {};
    value = std::clamp(value, 0, 100);
    // Width 104, value 50: picture 28 spans 2..102 and picture 29 spans 52..102; the value decides
    // between pictures 28 and 30.
    return {{26, 0, 2},
            {27, width - 2, width},
            {value >= 50 ? 28 : 30, 2, width - 2},
            {29, value * (width - 4) / 100 + 2, width - 2}};
}

TResultsBarLayout ResultsBarLayout(const TResultsBarWidths& w)
{
    TResultsBarLayout l;
    l.TutorHead = w.TutorMode;
    // Width 800 in tutor mode with CorrectTotal 100 gives room 656; Limits 150 and Score 200 leave
    // 496 after the limits, so the lessons get 286.
    int room = w.ClientWidth - (l.TutorHead ? TutorHeadRoom : 0) - w.CorrectTotal - 10;
    if (w.HasLimits && w.Limits + 10 <= room - w.Score) {
        l.Limits = true;
        room -= w.Limits + 10;
    }
    if (w.TutorMode && room - w.Score >= MinLessonRoom) {
        l.Lessons = true;
        l.LessonWidth = room - w.Score - 10;
    }
    l.Bevels = {true, l.Limits, l.Lessons};
    return l;
}

} // namespace kv
