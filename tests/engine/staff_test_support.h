#pragma once
// A tone for the staff tests: note, written accidental, note value, bar end and mark (2: right, drawn
// in the normal style; 0: a reference tone).
#include <cstdint>

#include "core/question_tone.h"

namespace kv::stafftest {

inline TQuestionTone Tone(int note, int accidental, uint8_t value = 1, uint8_t barEnd = 0, uint8_t mark = 2)
{
    TQuestionTone t;
    t.note = static_cast<int8_t>(note);
    t.accidental = static_cast<int8_t>(accidental);
    t.noteValue = value;
    t.barEnd = barEnd;
    t.mark = mark;
    return t;
}

} // namespace kv::stafftest
