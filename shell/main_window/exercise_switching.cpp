/*
 * Holds the fixed rules an exercise change applies. A table maps menu command names to bit sets of
 * the exercises where each item is shown and where it is enabled, with KeepState leaving that side
 * untouched; ExerciseItemRule looks an item up by name. ComputeExerciseMenuState merges a screen's
 * answer permissions with the user's settings. For each option, a bit in UserChoice lets the
 * user's setting through and enables the control; otherwise the Forced bit or the permission's own
 * value decides, and the control is disabled. Small helpers give the exercise menu's permissions,
 * the tempo an exercise shows, and which exercises use playback or the metronome.
 */
#include "shell/main_window/exercise_switching.h"

#include "core/exercise_numbers.h"
#include "core/settings.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kv {

TAnswerPermissions OverviewPermissions()
{
    TAnswerPermissions p{};
    // Clears every byte, padding included, before the one nonzero field is set.
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.AutoRepeatDelay = 6;
    return p;
}

// Either source is enough: the option left to the user, or the option forced by the screen.
bool InputMayResume(const TAnswerPermissions& p, uint32_t option) { return ((p.UserChoice | p.Forced) & option) != 0; }

namespace {
using E = TExercise;
// ExerciseSet with a predicate tests only 1..12, so bit 0, the exercise menu, is never in these
// sets. An item enabled by AllExercises is therefore disabled on the exercise menu.
constexpr uint16_t AllExercises = ExerciseSet(IsExerciseNumber);
constexpr uint16_t PitchScreens = ExerciseSet(IsPitchScreen);
// The pitch screens and interval comparison: the exercises with a staff.
constexpr uint16_t StaffExercises = PitchScreens | ExerciseSet({E::IntervalComparison});
// The exercises that play with a metronome.
constexpr uint16_t MetronomeExercises = ExerciseSet(
    {E::RhythmImitation, E::RhythmReading, E::RhythmErrorDetection, E::MelodicDictation, E::RhythmDictation});
constexpr uint16_t Clapped = ExerciseSet(IsClapExercise);

// Each entry is name, visible set, enabled set. For example, Menub_PlayRhythmwithmetronome is
// shown on the metronome exercises and the exercise menu, but enabled only on the metronome
// exercises.
constexpr TExerciseItemRule kItemRules[] = {
    {"Action_MetronomeVisible", MetronomeExercises, KeepState},
    {"Action_MetronomeSound", MetronomeExercises, KeepState},
    {"Menub_Speed", KeepState, AllExercises},
    {"Menub_AutoNewQuestion", KeepState, AllExercises},
    {"Menub_AnswerTimeLimit", KeepState, AllExercises},
    {"Menub_ReplayQuestionLimit", KeepState, uint16_t(AllExercises & ~ExerciseSet({E::RhythmReading}))},
    {"Menub_ReplayQuestion", KeepState, uint16_t(AllExercises & ~ExerciseSet({E::RhythmReading}))},
    {"Menub_PlayLeadIn", MetronomeExercises, MetronomeExercises},
    {"Menub_PlayRhythmwithmetronome", uint16_t(MetronomeExercises | ExerciseSet({E::Overview})), MetronomeExercises},
    {"Menub_ClapRhythmWithMetronome", uint16_t(Clapped | ExerciseSet({E::Overview})), Clapped},
    {"Menub_EvaluateNoteLength", uint16_t(Clapped | ExerciseSet({E::RhythmDictation})), KeepState},
    {"Menub_AutoShowRhythm", ExerciseSet({E::Overview, E::RhythmImitation}), ExerciseSet({E::RhythmImitation})},
    {"Menub_NoteIdentification", PitchScreens, KeepState},
    {"Menub_Autoanswer", PitchScreens, PitchScreens},
    {"Menub_Tonenaming", StaffExercises, KeepState},
    {"Menub_PlayToneOnClick", PitchScreens, KeepState},
    {"Menub_ShowFirstTone", PitchScreens, KeepState},
    {"Menu_PlayTonic", PitchScreens, KeepState},
    {"Menub_ShowKeySignature", StaffExercises, KeepState},
    {"Menub_Showkeyname", StaffExercises, KeepState},
    {"Action_Clef_Double", KeepState, StaffExercises},
    {"Action_Clef_Single", KeepState, StaffExercises},
    {"Action_Clef_G", KeepState, StaffExercises},
    {"Action_Clef_F", KeepState, StaffExercises},
    {"Action_Clef_C", KeepState, StaffExercises},
    {"Action_Clef_Text", KeepState, ExerciseSet({E::ChordProgression})},
    {"Action_Playstyle_Harm",
     ExerciseSet({E::ChordId, E::IntervalId, E::IntervalComparison, E::ChordInversion, E::ChordProgression}),
     KeepState},
    {"Action_Playstyle_Up", uint16_t(StaffExercises & ~ExerciseSet({E::MelodicDictation})), KeepState},
    {"Action_Playstyle_Down", uint16_t(StaffExercises & ~ExerciseSet({E::MelodicDictation})), KeepState},
};
} // namespace

std::span<const TExerciseItemRule> ExerciseItemRules() { return kItemRules; }

const TExerciseItemRule* ExerciseItemRule(const char* name)
{
    // A linear search that compares contents, not pointers; the first entry with that name wins.
    // name must not be null, since a string_view is built from it.
    for (const TExerciseItemRule& r : kItemRules)
        if (std::string_view(r.Name) == name)
            return &r;
    return nullptr;
}

bool IsRhythmPlaybackExercise(int exercise)
{
    // Rhythm dictation is the one rhythm exercise left out.
    return IsRhythmExercise(exercise) && exercise != TExercise::RhythmDictation;
}

bool UsesMetronome(int exercise, bool melodyRhythm)
{
    return IsRhythmExercise(exercise) || (exercise == TExercise::MelodicDictation && melodyRhythm);
}

int TempoForExercise(int exercise, int settingsTempo, const std::array<int, 4>& rhythmTempos)
{
    if (IsRhythmPlaybackExercise(exercise))
        return rhythmTempos[size_t(exercise - NumberOf(TExercise::RhythmImitation))];
    // Rhythm dictation shows its own setup's tempo: keeping the value another exercise showed would
    // write it into this setup (the tempo field's handler stores it) without the setup being marked
    // as changed.
    if (exercise == TExercise::RhythmDictation)
        return rhythmTempos[3];
    // Every other exercise shows the settings' tempo.
    return settingsTempo;
}

TExerciseMenuState ComputeExerciseMenuState(const TAnswerPermissions& p, int exercise, const TSettingsRec& s,
                                            bool microphoneChosen, bool melodyRhythm)
{
    TExerciseMenuState m;
    // user tells whether the bit is left to the user. value gives the user's setting when the bit
    // is theirs, and otherwise whether the setup forces it on.
    const auto user = [&](uint32_t bit) { return (p.UserChoice & bit) != 0; };
    const auto value = [&](uint32_t bit, bool userSetting) { return user(bit) ? userSetting : (p.Forced & bit) != 0; };

    // 1. Instruments: the user's own bits are those of the exercise's AnswerInput entry (1..14).
    const uint8_t own = (exercise >= 1 && exercise <= 14) ? s.AnswerInput[exercise - 1] : 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t bit = 1u << i;
        // Example: bit 1 in both UserChoice and own sets mask bit 1 with the control enabled. Bit
        // 0 present only in Forced sets mask bit 0 with the control disabled.
        if (value(bit, (own & bit) != 0))
            m.InstrumentMask |= uint8_t(bit);
        m.InstrumentEnabled[size_t(i)] = user(bit);
    }
    // 2.-3. MIDI input and microphone.
    m.MidiIn = value(AnswerOption::MidiIn, s.AnswerByMidiIn != 0);
    m.MidiInEnabled = user(AnswerOption::MidiIn);
    m.Microphone = value(AnswerOption::Microphone, microphoneChosen);
    m.MicrophoneEnabled = user(AnswerOption::Microphone);
    // 6. Tone naming: the byte 3 leaves it to the user.
    m.ToneNamingApplies = user(AnswerOption::ToneNaming);
    if (m.ToneNamingApplies) {
        // A ToneNaming permission of 3 takes the user's setting; any other value is imposed, and
        // its items are disabled. When the option does not apply, ToneNaming stays 0.
        m.ToneNaming = p.ToneNaming == 3 ? s.ToneNaming : p.ToneNaming;
        m.ToneNamingItemsEnabled = p.ToneNaming == 3;
    }
    // 7. Note identification; exercise 12 never offers the relative mode.
    m.NoteIdApplies = user(AnswerOption::NoteIdentification);
    if (m.NoteIdApplies) {
        const bool own3 = p.NoteIdentification == 3;
        // When the exercise number is invalid there is no per-exercise setting, so the
        // permission's own value is used.
        m.AnswerMode = own3 && IsExerciseNumber(exercise) ? s.NoteIdentification[exercise - 1] : p.NoteIdentification;
        m.NoteIdAbsoluteEnabled = own3;
        m.NoteIdRelativeEnabled = own3 && exercise != TExercise::IntervalSinging;
        // Only the user's own relative choice gives way in exercise 12; a mode the setup forces
        // stays as the setup says.
        if (own3 && m.AnswerMode == 2 && !m.NoteIdRelativeEnabled)
            m.AnswerMode = 1;
    }
    // 8. Replay limit.
    m.ReplayLimit = p.ReplayLimit != 0 ? p.ReplayLimit : s.ReplayLimit;
    m.ReplayLimitEnabled = p.ReplayLimit == 0;
    // 9. Automatic new question.
    if (user(AnswerOption::AutoNewQuestion)) {
        m.AutoNewOn = s.AutoNewQuestion != 0;
        m.AutoNewMode = s.AutoNewMode;
        m.AutoNewDelay = s.AutoNewDelay;
    } else {
        // When the option is not the user's, the mode is fixed at 0 (always) and the delay comes
        // from the permissions.
        m.AutoNewOn = (p.Forced & AnswerOption::AutoNewQuestion) != 0;
        m.AutoNewMode = 0;
        m.AutoNewDelay = p.AutoNewDelay;
    }
    // Maps the mode to the checked item: mode 0 gives 2 (Always), mode 1 gives 1 (IfCorrect), and
    // off gives 0. The clamp keeps any other mode within 0..2.
    m.AutoNewCheckedItem = m.AutoNewOn ? std::clamp(2 - m.AutoNewMode, 0, 2) : 0;
    m.AutoNewEnabled = user(AnswerOption::AutoNewQuestion);
    // Rhythm imitation asks its next question at once after the answer: no delay to set there.
    m.AutoNewDelayEnabled = m.AutoNewEnabled && exercise != TExercise::RhythmImitation;
    // 10. Automatic repeat.
    if (user(AnswerOption::AutoRepeat)) {
        m.AutoRepeat = s.AutoRepeat != 0;
        m.AutoRepeatDelay = s.AutoRepeatDelay;
    } else {
        // Follows the same rule as the automatic new question, without a mode.
        m.AutoRepeat = (p.Forced & AnswerOption::AutoRepeat) != 0;
        m.AutoRepeatDelay = p.AutoRepeatDelay;
    }
    m.AutoRepeatEnabled = user(AnswerOption::AutoRepeat);
    // 11. Answer time limit; tempo change.
    m.AnswerTimeLimit = p.AnswerTimeLimit != 0 ? p.AnswerTimeLimit : s.AnswerTimeLimit;
    m.AnswerTimeLimitEnabled = p.AnswerTimeLimit == 0;
    m.TempoChangeEnabled = user(AnswerOption::TempoChange);
    // 12. The metronome.
    m.MetronomeEnabled = UsesMetronome(exercise, melodyRhythm);
    return m;
}

} // namespace kv
