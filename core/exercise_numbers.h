#pragma once
// The twelve exercises by name, the groups the program treats alike, and the order the menu and the
// lists show them in. Stored records, settings and the windows keep the plain numbers 0..12; compare
// such a number with a name directly (`ex == TExercise::Scales`).
#include <array>
#include <cstdint>

namespace kv {

enum class TExercise : int {
    Overview = 0, // the exercise menu
    ChordId = 1,
    IntervalId = 2,
    IntervalComparison = 3,
    RhythmImitation = 4,
    RhythmReading = 5,
    RhythmErrorDetection = 6,
    ChordInversion = 7,
    Scales = 8,
    MelodicDictation = 9,
    ChordProgression = 10,
    RhythmDictation = 11,
    IntervalSinging = 12,
};

constexpr int NumberOf(TExercise e) { return static_cast<int>(e); }
constexpr bool operator==(int n, TExercise e) { return n == NumberOf(e); }

// One of the twelve exercises (not the menu, a capture mode or a MIDI target).
constexpr bool IsExerciseNumber(int e)
{
    return e >= NumberOf(TExercise::ChordId) && e <= NumberOf(TExercise::IntervalSinging);
}

// The language text each exercise's action takes its caption from (the menu entry at 0): the name the
// program shows the exercise by on the start page, the toolbar, the results and their export.
inline constexpr std::array<int, 13> ExerciseNameTexts = {31,   200,  400,  600,  800,  1000, 1200,
                                                          1400, 1600, 1800, 2000, 1100, 450};

// The menu's exercise buttons and menu items from top to bottom; the lists, the report, the CSV
// files and the high scores show the exercises in the same order.
inline constexpr std::array<TExercise, 12> ExerciseMenuOrder = {
    TExercise::IntervalComparison,
    TExercise::IntervalId,
    TExercise::IntervalSinging,
    TExercise::ChordId,
    TExercise::ChordInversion,
    TExercise::ChordProgression,
    TExercise::Scales,
    TExercise::RhythmReading,
    TExercise::RhythmImitation,
    TExercise::RhythmDictation,
    TExercise::RhythmErrorDetection,
    TExercise::MelodicDictation,
};

// The pitch screens: chord, interval, inversion, scale, melody, progression and singing.
constexpr bool IsPitchScreen(int e)
{
    return e == TExercise::ChordId || e == TExercise::IntervalId || e == TExercise::ChordInversion
        || e == TExercise::Scales || e == TExercise::MelodicDictation || e == TExercise::ChordProgression
        || e == TExercise::IntervalSinging;
}

// The pitch screens whose answer is built tone by tone: all but chord progressions. These take the
// microphone's pitches, the Insert-tone remote command and the accidentals, and show the pitch tuner.
constexpr bool IsSingleTonePitchScreen(int e) { return IsPitchScreen(e) && e != TExercise::ChordProgression; }

// The pitch screens with a row of answer buttons: all but interval singing.
constexpr bool HasAnswerButtons(int e) { return IsPitchScreen(e) && e != TExercise::IntervalSinging; }

// The screens answered with the hands: clapping or tapping (also with the microphone's claps).
constexpr bool IsClapExercise(int e) { return e == TExercise::RhythmImitation || e == TExercise::RhythmReading; }

// The exercises whose results bar names the replay limit: all but the clapped ones (rhythm
// imitation shows its limit on its own screen).
constexpr bool ShowsReplayLimit(int e) { return IsExerciseNumber(e) && !IsClapExercise(e); }

// The rhythm screens: imitation, reading, error detection and dictation.
constexpr bool IsRhythmExercise(int e)
{
    return IsClapExercise(e) || e == TExercise::RhythmErrorDetection || e == TExercise::RhythmDictation;
}

// The exercises asking for items of a definition list (chords, intervals, scales, progressions).
constexpr bool IsItemExercise(int e)
{
    return e == TExercise::IntervalComparison || (IsPitchScreen(e) && e != TExercise::MelodicDictation);
}

// The staff kind of an exercise: the entry of the settings' clef list (1..4) its staff uses: 1 the
// item exercises, 2 melodic dictation, 3 chord progressions; 0 the rhythm exercises and the menu.
constexpr int StaffKindOf(int e)
{
    if (e == TExercise::MelodicDictation)
        return 2;
    if (e == TExercise::ChordProgression)
        return 3;
    return IsItemExercise(e) ? 1 : 0;
}

// The exercises whose results keep a row per item (all item exercises but interval comparison).
constexpr bool StoresItemResults(int e) { return IsItemExercise(e) && e != TExercise::IntervalComparison; }

// The exercises scored by counting right answers out of those given (shown as a percentage of
// them); the others score a percentage per question.
constexpr bool ScoreCountsAnswers(int e)
{
    return e == TExercise::ChordId || e == TExercise::IntervalId || e == TExercise::IntervalComparison
        || e == TExercise::ChordInversion || e == TExercise::Scales || e == TExercise::IntervalSinging;
}

// A share of right answers out of those given, in whole percent; 0 when none were given. Each figure
// takes it as its own rule says:
// - cut down (`× 100 div`): the stored work's figures: the results file's percentage (and with it the
//   best attempt of a lesson), the results view, the report, the CSV file, the high scores and the
//   results taken over from older data: 7 of 9 is 77 %, 199 of 200 is 99 %: only all right reads 100 %;
// - rounded to the nearest, halves up: the work in hand: the results bar (2 of 3 is 67 %) and the
//   lesson's percentage at its end (7 of 9 is 78 %).
constexpr uint32_t CorrectPercentCut(uint32_t correct, uint32_t given)
{
    return given == 0 ? 0 : uint32_t(uint64_t(correct) * 100 / given);
}
constexpr uint32_t CorrectPercentRounded(uint32_t correct, uint32_t given)
{
    return given == 0 ? 0 : uint32_t((uint64_t(correct) * 100 + given / 2) / given);
}

} // namespace kv
