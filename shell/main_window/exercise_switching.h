#pragma once
// The plain rules behind changing exercises: what a running exercise keeps while a modal window is
// open, and how an exercise's answer permissions and the user's settings decide which answer inputs
// and question options are on and which of them the user may change.
#include "core/answer_permissions.h"
#include "core/exercise_numbers.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace kv {

struct TSettingsRec;

// What SuspendExercise saves of a running exercise and gives back afterwards.
struct TExerciseSuspendState {
    bool AutoNewWasOn = false;        // AutoNewQuestTimer was enabled
    bool StopwatchWasRunning = false; // the screen's answer stopwatch was running
    int32_t MicrophoneMode = 0;       // CaptureType at suspension (0 off)
    int32_t MidiInMode = 0;           // MIDI input target at suspension (0 off)
    int32_t Exercise = 0;             // CurrentExercise at suspension
};

// The permissions of the exercise menu (exercise 0): all zero except the repeat delay 6.
TAnswerPermissions OverviewPermissions();

// Whether microphone or MIDI input may come back after a modal window: the option is left to the
// user or forced in the screen's permissions.
bool InputMayResume(const TAnswerPermissions& p, uint32_t option);

// What UpdateExerciseMenus applies, computed from the current screen's permissions P, the exercise
// number, the user's settings and the user's microphone choice of this run.
struct TExerciseMenuState {
    // Answer instruments: buttons, piano, guitar, staff.
    uint8_t InstrumentMask = 0;
    std::array<bool, 4> InstrumentEnabled{};
    bool MidiIn = false, MidiInEnabled = false;
    bool Microphone = false, MicrophoneEnabled = false;
    // Replay limit (Tag of Menub_ReplayQuestionLimit) and whether the user may choose it.
    int ReplayLimit = 0;
    bool ReplayLimitEnabled = false;
    // Automatic new question.
    bool AutoNewOn = false;
    int AutoNewMode = 0;        // 0 always, 1 only after a correct answer
    int AutoNewDelay = 0;       // seconds
    int AutoNewCheckedItem = 0; // 0 Disabled, 1 IfCorrect, 2 Always
    bool AutoNewEnabled = false, AutoNewDelayEnabled = false;
    // Automatic repeat.
    bool AutoRepeat = false;
    int AutoRepeatDelay = 0;
    bool AutoRepeatEnabled = false;
    // Answer time limit in seconds (Tag of Menub_AnswerTimeLimit).
    int AnswerTimeLimit = 0;
    bool AnswerTimeLimitEnabled = false;
    // Tone naming and note identification (only where they apply).
    bool ToneNamingApplies = false;
    int ToneNaming = 0;
    bool ToneNamingItemsEnabled = false;
    bool NoteIdApplies = false;
    int AnswerMode = 0; // 0 absolute, 1 any octave, 2 relative
    bool NoteIdAbsoluteEnabled = false, NoteIdRelativeEnabled = false;
    // Other options.
    bool TempoChangeEnabled = false;
    bool MetronomeEnabled = false;
};

// melodyRhythm: exercise 9's setup plays its melody with a rhythm (the metronome applies then).
TExerciseMenuState ComputeExerciseMenuState(const TAnswerPermissions& p, int exercise, const TSettingsRec& s,
                                            bool microphoneChosen, bool melodyRhythm = false);

// The menu items that an exercise change shows or enables for some exercises only. A set holds bit n
// for exercise n (0 the exercise menu, 1..12); KeepState leaves that side of the item as it is (the
// answer permissions or the screen decide it).
inline constexpr uint16_t KeepState = 0xFFFF;
constexpr uint16_t ExerciseSet(std::initializer_list<TExercise> exercises)
{
    uint16_t set = 0;
    for (TExercise e : exercises)
        set = uint16_t(set | (1u << NumberOf(e)));
    return set;
}
// The exercises 1..12 that a group of core/exercise_numbers.h holds (IsPitchScreen, ...).
constexpr uint16_t ExerciseSet(bool (*inGroup)(int))
{
    uint16_t set = 0;
    for (int e = NumberOf(TExercise::ChordId); e <= NumberOf(TExercise::IntervalSinging); ++e)
        if (inGroup(e))
            set = uint16_t(set | (1u << e));
    return set;
}
constexpr bool InExerciseSet(uint16_t set, int exercise)
{
    return exercise >= 0 && exercise <= 12 && (set >> exercise) & 1;
}

struct TExerciseItemRule {
    const char* Name; // the item's command name
    uint16_t Visible; // where it is shown
    uint16_t Enabled; // where it is enabled
};
std::span<const TExerciseItemRule> ExerciseItemRules();
// The rule of the item of that name; null when no exercise change touches it.
const TExerciseItemRule* ExerciseItemRule(const char* name);

// The rhythm screens that play while they are shown (all but dictation): stopped before they are left.
// The pitch screens and the other groups are in core/exercise_numbers.h.
bool IsRhythmPlaybackExercise(int exercise);
// The exercises that play with the metronome: the rhythm screens, and melodic dictation when its
// melody has a rhythm (melodyRhythm).
bool UsesMetronome(int exercise, bool melodyRhythm);

// The tempo the tempo field shows for an exercise: the rhythm block's tempo for 4..6, the
// settings' tempo outside 4..6 and 11, and no change (returns -1) for 11.
int TempoForExercise(int exercise, int settingsTempo, const std::array<int, 4>& rhythmTempos);

} // namespace kv
