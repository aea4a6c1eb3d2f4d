#pragma once
// The melody generator of melodic dictation: writes a short random melody into the question tones of
// the pitch exercise screen, following the melody block of the exercise setup (tone count or rhythm,
// scale or chord progression, tone range, largest step and ambit).
//
// The melody is placed in the key it is given: the root is the key's tonic inside the tone range, every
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

// The weighted candidate list of one tone: a draw picks a candidate with the chance of its weight
// over the sum of the weights. Count() is that sum, and At(i) the candidate that the i-th unit of
// weight belongs to (candidates in the order they were added). Weights of any size fit; only more
// than Capacity distinct candidates (a tone has at most 37 positions) are dropped, and reported once.
class TMelodyCandidates {
public:
    static constexpr int Capacity = 100;

    void Clear();
    void AddCandidate(int Value, int Weight);
    int Count() const { return total_; }
    int At(int i) const;
    // One candidate chosen with Random(Count()) (the list must not be empty).
    int Draw() const;

private:
    struct Entry {
        int value;
        int weight;
    };
    std::array<Entry, Capacity> entries_{};
    int distinct_ = 0;
    int total_ = 0;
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

// The key and mode a melody is written in, for the staff that shows it.
struct TMelodyKey {
    int32_t Key = 0;   // -6..6, sharps positive; 0 for whole-tone and chromatic melodies
    uint8_t Minor = 0; // the melody is in the relative minor of the key
};

// Writes a new melody in the key Key into Tones[0..Count-1] and its root into Root, and returns the
// key and mode it is written in: the mode of the scale, and the key given, or 0 for the whole-tone and
// chromatic scales. A melody longer than Tones is cut to it. Each tone carries: note, accidental
// (spelled in the key), chord index (11 a tone of the chord that sounds under it, 10 another tone),
// key step, note value, mark 2, bar end, beam group and flag, accent and duration.
// When no last tone fits the tone range, language text 1945 is shown and Count tones are returned
// unfilled (note 0).
TMelodyKey Makemelody(const TMelodyExerciseSetup& Setup, const TDefinitionsTable& Definitions,
                      std::span<TQuestionTone> Tones, int16_t& Count, uint8_t& Root, int Key);
// The same with a given rhythm object.
TMelodyKey Makemelody(const TMelodyExerciseSetup& Setup, const TDefinitionsTable& Definitions,
                      std::span<TQuestionTone> Tones, int16_t& Count, uint8_t& Root, int Key, tBasicRhythm& Rhythm);

} // namespace kv
