#pragma once
// The melody generator of melodic dictation: writes a short random melody into the question tones of
// the pitch exercise screen, following the melody block of the exercise setup (tone count or rhythm,
// scale or chord progression, tone range, largest step and ambit).
//
// The melody is placed in the staff's key: the root is the key's tonic inside the tone range, every
// tone gets its key step and its accidental in the key, its note value (whole notes, or the rhythm
// made by the melody rhythm object), its bar end and accent. The pitches are chosen backwards from the
// last tone with weighted random draws that favour small steps, continuing lines, chord tones and
// leading-tone resolutions.
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/question_tone.h"

#include <array>
#include <cstdint>
#include <span>

namespace kv {

class tBasicRhythm;
class TSheet;

// The weighted candidate list of one tone: a candidate of weight w stands w times in the list, so a
// draw picks it with the chance of its weight over the sum. The capacity holds the largest weights of
// all 37 positions a tone can take, so a melody never fills it; entries beyond it would be dropped and
// the first dropped entry of a fill reported ("ERROR: PossibleNewStep buffer full").
class TMelodyCandidates {
public:
    static constexpr int Capacity = 37 * 7 * 2 * 2 * 3;

    void Clear();
    void AddCandidate(int Value, int Weight);
    int Count() const { return count_; }
    int At(int i) const { return entries_[static_cast<size_t>(i)]; }
    // One entry chosen with Random (the list must not be empty).
    int Draw() const;

private:
    std::array<int, Capacity> entries_{};
    int count_ = 0;
    bool reported_ = false;
};

// True for the scale bytes (byte 3 of the melody block) whose melodies are written in minor: Aeolian,
// harmonic and melodic minor, minor pentatonic, minor bebop and the two minor progressions.
bool MelodyScaleIsMinor(uint8_t ScaleByte);

// The rhythm object of melodic dictation, shared by the generator, the melody options form and the
// answer entry. The options form installs its own object (nullptr takes it back); until one is
// installed a built-in object is used.
tBasicRhythm& MelodyRhythm();
void SetMelodyRhythm(tBasicRhythm* Rhythm);

// Writes a new melody into Tones[0..Count-1] and its root into Root; sets the staff's minor flag, and
// for the whole-tone and chromatic scales its key to 0. The staff's key must be set before the call.
// A melody longer than Tones is cut to it. Each tone carries: note, accidental (spelled in the key),
// chord index (11 a tone of the chord that sounds under it, 10 another tone), key step, note value,
// mark 2, bar end, beam group and flag, accent and duration.
// When no last tone fits the tone range, language text 1945 is shown and Count tones are returned
// unfilled (note 0).
void Makemelody(const TMelodyExerciseSetup& Setup, const TDefinitionsTable& Definitions,
                std::span<TQuestionTone> Tones, int16_t& Count, uint8_t& Root, TSheet& Staff);
// The same with a given rhythm object.
void Makemelody(const TMelodyExerciseSetup& Setup, const TDefinitionsTable& Definitions,
                std::span<TQuestionTone> Tones, int16_t& Count, uint8_t& Root, TSheet& Staff,
                tBasicRhythm& Rhythm);

} // namespace kv
