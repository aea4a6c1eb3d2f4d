#pragma once
// The answer-option mask that ends every block of the exercise setup record: which options the
// user may change, the forced values of the others, and a few forced value bytes.
#include <cstddef>
#include <cstdint>

namespace kv {

#pragma pack(push, 1)
struct TAnswerPermissions {
    uint32_t UserChoice = 0;        // set bit: the user's own setting applies
    uint32_t Forced = 0;            // for options not left to the user: set bit = forced on
    uint8_t ToneNaming = 0;         // 0 standard, 1 fixed do, 2 movable do, 3 the user's setting
    uint8_t NoteIdentification = 0; // 0 absolute, 1 any octave, 2 relative, 3 the user's setting
    uint8_t ReplayLimit = 0;        // 0 the user's setting, else the forced replay limit
    uint8_t AutoNewDelay = 0;       // delay of the automatic new question when forced on
    uint8_t AutoRepeatDelay = 0;    // delay of the automatic repeat when forced on
    uint8_t AnswerTimeLimit = 0;    // 0 the user's setting, else the forced time limit
    uint8_t AutoAnswer = 0;         // value of automatic answering when forced
    uint8_t Reserved = 0;
};
#pragma pack(pop)

static_assert(sizeof(TAnswerPermissions) == 16);
static_assert(offsetof(TAnswerPermissions, Forced) == 4);
static_assert(offsetof(TAnswerPermissions, ToneNaming) == 8);
static_assert(offsetof(TAnswerPermissions, AutoAnswer) == 14);

// Option bits of UserChoice and Forced.
namespace AnswerOption {
inline constexpr uint32_t Buttons = 0x1;
inline constexpr uint32_t Piano = 0x2;
inline constexpr uint32_t Guitar = 0x4;
inline constexpr uint32_t Staff = 0x8;
inline constexpr uint32_t Devices = 0xF; // the four answer devices
inline constexpr uint32_t MidiIn = 0x10;
inline constexpr uint32_t Microphone = 0x20;
inline constexpr uint32_t PlayToneOnClick = 0x40;
inline constexpr uint32_t ShowFirstTone = 0x80;
inline constexpr uint32_t ShowKeySignature = 0x100;
inline constexpr uint32_t TempoChange = 0x200;
inline constexpr uint32_t RepeatSameRhythm = 0x400;
inline constexpr uint32_t EvaluateNoteLength = 0x800;
inline constexpr uint32_t AutoRepeat = 0x1000;
inline constexpr uint32_t AutoNewQuestion = 0x2000;
inline constexpr uint32_t ToneNaming = 0x200000;
inline constexpr uint32_t NoteIdentification = 0x400000;
inline constexpr uint32_t AutoAnswer = 0x800000;
inline constexpr uint32_t ShowKeyName = 0x1000000;
inline constexpr uint32_t Unused = 0x2000000;
} // namespace AnswerOption

// Per-exercise corrections (index 1..12; index 0 unused).
// E: options that do not apply to the exercise (forced off); B: options always on.
inline constexpr uint32_t ExerciseMaskE[13] = {0,         0,         0, 0x1E00DF1, 0x80000F, 0x280100F, 0x800C3F,
                                               0x1000100, 0x1000000, 1, 0x4000A0,  0x800437, 1};
inline constexpr uint32_t ExerciseMaskB[13] = {0, 0, 0, 0, 0x1000, 8, 8, 0, 0, 8, 8, 8, 0};

// The built-in permissions of every block of the default setup.
TAnswerPermissions DefaultAnswerPermissions();

// The corrections a screen applies when it takes its block: UserChoice loses E and B,
// Forced gains B and loses E. Exercise numbers outside 1..12 leave the permissions unchanged.
void ApplyExerciseMasks(int Exercise, TAnswerPermissions& P);

// Bring values read from a file into the ranges the screens index with.
void ClampAnswerPermissions(TAnswerPermissions& P);

} // namespace kv
