#pragma once
// One tone of a question, an answer or a melody. Shared by the pitch screens, interval comparison,
// the staff, piano and guitar, tone naming, the melody generator, the rhythm engine and MIDI output.
// The byte offsets matter: the rhythm engine exchanges melody notes by byte position.
#include <cstddef>
#include <cstdint>

namespace kv {

#pragma pack(push, 1)
struct TQuestionTone {
    int8_t note = 0;               // MIDI note; 0 = rest / empty chord
    int8_t accidental = 0;         // written accidental in the key (positive flats, negative sharps)
    uint8_t chordIndex = 0;        // progressions: chord type (255 = none / single tone); otherwise 0
    uint8_t guitarString = 0;      // string of the tone on the guitar
    uint8_t chordStep = 0;         // letter step 0..6 within its chord, interval or scale definition
    uint8_t keyStep = 0;           // diatonic step 0..6 in the key
    uint8_t noteValue = 0;         // 1 whole .. 6 thirty-second
    uint8_t occurrence = 0;        // number among tones with the same note
    uint8_t mark = 0;              // 0 reference, 1 entered, 2 right, 3 wrong
    uint8_t barEnd = 0;            // 1 bar line / end of chord, 2 end of last chord of a voiced progression
    uint8_t beamGroup = 0;         // beam group number of melody notes
    uint8_t beamFlag = 0;          // the note is beamed
    int32_t x = 0;                 // drawn x of the note head (written by the staff)
    int32_t y = 0;                 // drawn y of the note head
    uint8_t row = 0;               // staff row
    uint8_t shownAccidental = 255; // accidental drawn by the staff, 255 none
    uint8_t lowVoice = 0;          // an added bass below the chord
    uint8_t reserved[3] = {};      // keeps accent and duration at their byte positions
    uint8_t accent = 0;            // accent level of a melody tone
    uint8_t reserved2 = 0;
    int32_t duration = 0; // played length in ticks (quarter = 672)
};
#pragma pack(pop)

static_assert(offsetof(TQuestionTone, noteValue) == 6);
static_assert(offsetof(TQuestionTone, barEnd) == 9);
static_assert(offsetof(TQuestionTone, beamGroup) == 10);
static_assert(offsetof(TQuestionTone, beamFlag) == 11);
static_assert(offsetof(TQuestionTone, accent) == 26);
static_assert(offsetof(TQuestionTone, duration) == 28);
static_assert(sizeof(TQuestionTone) == 32);

} // namespace kv
