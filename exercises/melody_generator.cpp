/*
 * Builds a random melody into question tones. A rhythm pass sets note values and bar ends, and the
 * chord under each tone is assigned walking back from the end. A tonic root is then fixed inside
 * the tone range, and one table of 37 scale positions per chord gives each position's note,
 * accidental, key step and chord-tone flag. The last tone is drawn first; each earlier tone is
 * then drawn backwards through TMelodyCandidates, weighted by step size, chord tones, continuing
 * direction and a semitone below the next note. MelodyRhythm supplies the rhythm object, which
 * SetMelodyRhythm can replace.
 */
#include "exercises/melody_generator.h"

#include "core/rhythm_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/rhythm.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kv {

// ---------------------------------------------------------------- candidate list

void TMelodyCandidates::Clear()
{
    // Clearing also resets reported_, so the full-list message can show once again for the next
    // tone.
    distinct_ = 0;
    total_ = 0;
    reported_ = false;
}

void TMelodyCandidates::AddCandidate(int Value, int Weight)
{
    // A weight of zero or less is not stored, so that candidate can never be drawn and Count()
    // stays unchanged.
    if (Weight <= 0)
        return;
    // Past Capacity distinct entries, further candidates are dropped; the message shows only once
    // until Clear.
    if (distinct_ >= Capacity) {
        if (!reported_)
            ShowMessage("ERROR: PossibleNewStep buffer full");
        reported_ = true;
        return;
    }
    entries_[static_cast<size_t>(distinct_++)] = Entry{Value, Weight};
    total_ += Weight;
}

// Walks the entries, subtracting each weight from i until i falls inside one. With weights 3, 1,
// 2, the values i = 0..2 give the first value, 3 gives the second, and 4..5 give the third. An i
// past the total gives the last value; an empty list gives 0.
int TMelodyCandidates::At(int i) const
{
    for (int e = 0; e < distinct_; ++e) {
        const Entry& entry = entries_[static_cast<size_t>(e)];
        if (i < entry.weight)
            return entry.value;
        i -= entry.weight;
    }
    return distinct_ > 0 ? entries_[static_cast<size_t>(distinct_ - 1)].value : 0;
}

int TMelodyCandidates::Draw() const { return At(Random(total_)); }

// ---------------------------------------------------------------- rhythm object

namespace {

// Set by SetMelodyRhythm; while it is null, MelodyRhythm falls back to its built-in object.
tBasicRhythm* InstalledRhythm = nullptr;

constexpr int kWholeScale = 9;      // scale byte of the whole-tone scale
constexpr int kChromaticScale = 10; // scale byte of the chromatic scale
// Scale bytes 50 upward name progressions: byte 50 + j uses progression item
// kMelodyProgressions[j], counted from 1 in Definitions.Progressions.
constexpr int kFirstProgression = 50;
// Progressions of the definitions table behind scale bytes 50..55.
constexpr std::array<int, 6> kMelodyProgressions = {8, 9, 11, 33, 34, 35};

// k counts scale positions from the root, so n positions make one octave; a table is indexed by k
// - kLowestK.
constexpr int kLowestK = -18;
constexpr int kPositions = 37; // k = -18..18

// One usable place for a tone under one chord. chordTone is 11 for a tone of the chord sounding
// under it and 10 otherwise; keyStep is the letter step 0..6.
struct TPosition {
    int note = 0; // 0: unusable
    int8_t accidental = 0;
    uint8_t chordTone = 10;
    uint8_t keyStep = 0;
};
using TPositionTable = std::array<TPosition, kPositions>;

// Weight of a step of d positions by note value (whole, half and quarter; eighth; sixteenth).
constexpr std::array<int, 8> kLongStepWeights = {1, 3, 2, 2, 2, 1, 1, 2};
// The index is the step d in positions; a step at or past an array's size weighs 0. An eighth
// therefore moves at most 4 positions, a sixteenth at most 2 and longer values at most 7.
constexpr std::array<int, 5> kEighthStepWeights = {1, 7, 4, 2, 1};
constexpr std::array<int, 3> kSixteenthStepWeights = {1, 6, 2};

// Every position a tone can take fits the candidate list as a candidate of its own.
static_assert(kPositions <= TMelodyCandidates::Capacity);

// Rounds toward negative infinity where / truncates: with FloorMod(-1, 7) = 6, FloorDiv(-1, 7) =
// (-1 - 6) / 7 = -1.
int FloorDiv(int a, int n) { return (a - FloorMod(a, n)) / n; }

// The diatonic setting is clamped to 0..14 and read from index 14 upward of DiatonicSemitones.
int Semitones(int diatonic) { return DiatonicSemitones[static_cast<size_t>(14 + std::clamp(diatonic, 0, 14))]; }

// Note values, bar ends, beams, accents and durations; returns the tone count.
int MakeRhythm(const TMelodyExerciseSetup& Setup, std::span<TQuestionTone> Tones, tBasicRhythm& Rhythm)
{
    const int capacity = static_cast<int>(Tones.size());
    // Without rhythm, every tone gets note value 1 and its ticks. Accents cycle 2, 1, 0, 1 by
    // position, so five tones get 2, 1, 0, 1, 2, and the last tone is always raised to 2.
    if (Setup.Rhythm != 1) {
        const int count = std::min<int>(Setup.ToneCount, capacity);
        static constexpr uint8_t accents[4] = {2, 1, 0, 1};
        for (int i = 0; i < count; ++i) {
            Tones[i].noteValue = 1;
            Tones[i].barEnd = 0;
            Tones[i].accent = accents[i % 4];
            Tones[i].duration = RhythmNoteTicks(1, 0);
        }
        if (count > 0)
            Tones[count - 1].accent = 2;
        return count;
    }

    // Builds a rhythm setup from the melody block: only time signature slot 3 is enabled, note
    // values and patterns are copied as on/off flags, and rests and ties are off.
    TRhythmExerciseSetup block;
    block.TimeSignatures[3] = 1; // 4/4 only
    bool anyValue = false;
    for (int v = 0; v < 5; ++v) {
        block.PlainValues[v] = Setup.NoteValues[v] != 0 ? 1 : 0;
        anyValue = anyValue || block.PlainValues[v] != 0;
    }
    for (int s = 0; s < 8; ++s) {
        block.Patterns[s] = Setup.RhythmPatterns[s] != 0 ? 1 : 0;
        anyValue = anyValue || block.Patterns[s] != 0;
    }
    // A block that allows nothing would give an empty melody: quarter notes then.
    if (!anyValue)
        block.PlainValues[2] = 1;
    std::copy(std::begin(Setup.RhythmOptions), std::end(Setup.RhythmOptions), std::begin(block.Reserved2));
    block.Bars = Setup.Bars;
    block.Rests = 0;
    block.Ties = 0;
    block.Swing = Setup.Swing;

    // The forced last value is the first enabled of note values 1..5, or 3 when none is enabled;
    // NoteValues {0, 1, ...} gives 2.
    int forced = 3;
    for (int v = 1; v <= 5; ++v)
        if (Setup.NoteValues[v - 1] != 0) {
            forced = v;
            break;
        }
    Rhythm.ApplySetup(block);
    Rhythm.ForcedLastValue = static_cast<uint8_t>(forced);
    Rhythm.GenerateRhythm();
    // The rhythm's tone count is cut to the capacity of Tones.
    const int count = std::min(Rhythm.NoteCountOf(0), capacity);
    if (count > 0)
        Rhythm.StoreMelodyNotes(Tones.data(), count - 1);
    return count;
}

} // namespace

tBasicRhythm& MelodyRhythm()
{
    if (InstalledRhythm)
        return *InstalledRhythm;
    // Lives as long as the program; made on first use so that the rhythm options exist by then.
    static tBasicRhythm* builtIn = new tBasicRhythm();
    return *builtIn;
}

void SetMelodyRhythm(tBasicRhythm* Rhythm) { InstalledRhythm = Rhythm; }

bool MelodyScaleIsMinor(uint8_t ScaleByte)
{
    switch (ScaleByte) {
    case 5:  // Aeolian (minor)
    case 7:  // Harmonic minor
    case 8:  // Melodic minor
    case 12: // Minor pentatonic
    case 15: // Minor bebop
    case 54: // I mi - IV mi - V 7 - I mi
    case 55: // I mi - bVI - II mi7(b5) - V 7 - I mi
        return true;
    default:
        return false;
    }
}

// Uses whatever object MelodyRhythm returns at the time of the call.
TMelodyKey Makemelody(const TMelodyExerciseSetup& Setup, const TDefinitionsTable& Definitions,
                      std::span<TQuestionTone> Tones, int16_t& Count, uint8_t& Root, int Key)
{
    return Makemelody(Setup, Definitions, Tones, Count, Root, Key, MelodyRhythm());
}

TMelodyKey Makemelody(const TMelodyExerciseSetup& Setup, const TDefinitionsTable& Definitions,
                      std::span<TQuestionTone> Tones, int16_t& Count, uint8_t& Root, int Key, tBasicRhythm& Rhythm)
{
    const int scaleByte = Setup.Scale;
    // Bytes 50..55 are progressions; whole-tone and chromatic melodies are written with key 0.
    const bool progression = scaleByte >= kFirstProgression
        && scaleByte < kFirstProgression + static_cast<int>(kMelodyProgressions.size());
    const bool plainScale = scaleByte == kWholeScale || scaleByte == kChromaticScale;
    // 3. Minor (the mode follows the scale alone).
    const bool minor = MelodyScaleIsMinor(static_cast<uint8_t>(scaleByte));
    TMelodyKey result{Key, static_cast<uint8_t>(minor ? 1 : 0)};

    // 1. Note values and rhythm.
    std::fill(Tones.begin(), Tones.end(), TQuestionTone{});
    const int count = MakeRhythm(Setup, Tones, Rhythm);
    Count = static_cast<int16_t>(count);
    // With no tones, Count is 0 and only the key is returned.
    if (count <= 0)
        return result;
    Tones[count - 1].barEnd = 1;

    // The progression behind the melody (none for a scale).
    const TChordEntry* chords = nullptr;
    // Without a progression, every tone maps to chord 1 and a single table with no chord tones is
    // built.
    int chordCount = 1;
    if (progression) {
        const int item = kMelodyProgressions[static_cast<size_t>(scaleByte - kFirstProgression)];
        // The progression length is clipped to kMaxItemTones; an empty item leaves chords null.
        const int c = std::min<int>(Definitions.Progressions.counts[item - 1], kMaxItemTones);
        if (c > 0) {
            chords = &Definitions.Progressions.entries[item - 1];
            chordCount = c;
        }
    }

    // 2. The chord under each tone, walking back from the last tone.
    std::vector<int> chordOf(static_cast<size_t>(count), chordCount);
    if (chords) {
        // h is the chord number, starting from the last chord, and r starts at the tone count.
        int h = chordCount;
        int r = count;
        int sum = 0;
        for (int i = count - 1; i >= 0; --i) {
            chordOf[static_cast<size_t>(i)] = h;
            // sum counts ticks from the end; each time it reaches a whole multiple of a whole
            // note, r drops by one.
            sum += RhythmNoteTicks(Tones[i].noteValue, 0);
            if (sum % RhythmTicksPerWhole == 0)
                --r;
            // At a bar line, h steps down when it is not below r, or else when Random(r / h + 1 +
            // e) gives 1. For example, h = 3 and r = 5 away from the end gives Random(5). e is 0
            // at the bar line just before the last tone. h stops at 1, so the first chord can
            // cover several bars.
            if (i > 0 && Tones[i - 1].barEnd != 0) {
                const int e = i == count - 1 ? 0 : 3;
                if (h >= r || Random(std::max(1, r / h + 1 + e)) == 1)
                    h = std::max(1, h - 1);
            }
        }
    }

    // 4. Ranges.
    const int largest = Semitones(Setup.LargestInterval);
    const int ambit = Semitones(Setup.Ambit);
    int upper = Setup.Keys.UpperLimit;
    int lower = Setup.Keys.LowerLimit;
    // Bit 0x10 of RangeChoice takes the limits from Keys; otherwise they come from
    // DefaultExerciseOptions after SetDefaultToneRange.
    if ((Setup.RangeChoice & 0x10) == 0) {
        SetDefaultToneRange(Setup.RangeChoice);
        upper = DefaultExerciseOptions.UpperTone;
        lower = DefaultExerciseOptions.LowerTone;
    }

    // 6. The scale (needed by the root for its first tone).
    int scaleItem = scaleByte + 1;
    if (progression) {
        const int lastType = chords ? chords->tones[chordCount - 1].chord : 0;
        scaleItem = (lastType == 1 || lastType == 3 || lastType == 6) ? 6 : 1;
    }
    if (scaleItem < 1 || scaleItem > kMaxItems || Definitions.Scales.counts[scaleItem - 1] == 0)
        scaleItem = 1; // an empty user slot: the major scale
    const TChordEntry& scale = Definitions.Scales.entries[scaleItem - 1];
    int n = std::min<int>(Definitions.Scales.counts[scaleItem - 1], kMaxItemTones);
    // A scale whose last tone lies a whole number of octaves above its first repeats that tone, so
    // it is dropped. Eight tones from 60 to 72 leave n = 7 positions per octave.
    if (n > 1 && (scale.tones[n - 1].pitch - scale.tones[0].pitch) != 0
        && (scale.tones[n - 1].pitch - scale.tones[0].pitch) % 12 == 0)
        --n;
    // An empty scale leaves the rhythm in place with every note 0.
    if (n < 1)
        return result;

    // 5. Root: the key's tonic within the tone range.
    int root = Random(upper - lower) + lower;
    int letterShift = 0;
    if (plainScale) {
        result.Key = 0;
    } else {
        // f is the scale's first tone above 60 (0 for progressions); range checks use root + f,
        // the pitch of the melody's first scale tone.
        const int f = progression ? 0 : scale.tones[0].pitch - 60;
        const int tonic = MajorTonicPitch(result.Key);
        const int above = FloorMod(root - tonic, 12);
        root = above < 7 ? root - above : root + 12 - above;
        // Scales and progressions are written over their own tonic (C). A minor melody belongs to
        // the relative minor of the key, whose tonic the tonic playback sounds: a minor third lower.
        const int ownTonic = progression ? (chords ? chords->tones[chordCount - 1].pitch : 60) : 60 + f;
        // The shift applies only when the own tonic has pitch class 0: root 60 becomes 57, and the
        // letters move two steps down.
        if (minor && FloorMod(ownTonic, 12) == 0) {
            root -= 3;
            letterShift = -2;
        }
        // An octave is added at most once, while the loop lowers by as many octaves as needed.
        if (root + f < lower)
            root += 12;
        while (root + f > upper && root + f > 0)
            root -= 12;
    }

    // 7. Position tables, one per chord.
    std::vector<TPositionTable> tables(static_cast<size_t>(chordCount));
    // Keeps the message to one showing per call.
    bool reported355 = false;
    for (int b = 1; b <= chordCount; ++b) {
        // chordSet holds one bit per pitch class of chord b, built from the root plus the chord's
        // offset in the progression plus each chord tone's offset. Types at or past kMaxItems
        // leave it empty.
        uint16_t chordSet = 0;
        if (chords) {
            const TChordTone& c = chords->tones[b - 1];
            const int type = c.chord;
            if (type < kMaxItems) {
                const int tones = std::min<int>(Definitions.Chords.counts[type], kMaxItemTones);
                for (int t = 0; t < tones; ++t)
                    chordSet |= static_cast<uint16_t>(
                        1u << FloorMod(root + (c.pitch - 60) + (Definitions.Chords.entries[type].tones[t].pitch - 60),
                                       12));
            }
        }
        TPositionTable& table = tables[static_cast<size_t>(b - 1)];
        for (int k = kLowestK; k < kLowestK + kPositions; ++k) {
            // k selects scale degree FloorMod(k, n) in octave FloorDiv(k, n). With n = 7, k = -1
            // gives degree 6 one octave down: note = root + (pitch - 60) - 12.
            const TChordTone& tone = scale.tones[FloorMod(10 * n + k, n)];
            const int written = FloorMod(tone.pitch + tone.accidental, 12);
            if (!(NaturalPitchClasses >> written & 1) && !reported355) {
                ShowMessage("Error 355 in Makemelody");
                reported355 = true;
            }
            TPosition& p = table[static_cast<size_t>(k - kLowestK)];
            const int note = root + (tone.pitch - 60) + 12 * FloorDiv(k, n);
            // Notes outside 11..119 are stored as note 0, which every draw skips.
            if (note < 11 || note > 119) {
                p = TPosition{};
                continue;
            }
            p.note = note;
            p.chordTone = (chordSet >> FloorMod(note, 12) & 1) ? 11 : 10;
            // Plain scales spell by the sharp name of the sounding pitch class. Other scales take
            // the letter of the scale tone's written pitch, moved two letters up for minor and by
            // letterShift.
            if (plainScale)
                p.keyStep = SharpSpelling[static_cast<size_t>(FloorMod(note, 12))].step;
            else
                p.keyStep = static_cast<uint8_t>(FloorMod(
                    FlatSpelling[static_cast<size_t>(written)].step + 7 + 2 * (minor ? 1 : 0) + letterShift, 7));
            TQuestionTone spelled;
            spelled.note = static_cast<int8_t>(note);
            spelled.keyStep = p.keyStep;
            p.accidental = AddIntervalToTone(spelled, result.Key, minor ? 1 : 0, false);
        }
    }
    // Root is an 8-bit field, so the root is clamped to 0..255.
    Root = static_cast<uint8_t>(std::clamp(root, 0, 255));

    std::vector<int> chosen(static_cast<size_t>(count), 0); // k of each placed tone
    // Both start at 0 but are reset to the last tone's note before any earlier tone is weighed.
    int lowest = 0;
    int highest = 0;
    // Copies tone i's position from its own chord's table, records k for the next step back, and
    // widens the span used by the ambit check.
    auto place = [&](int i, int k) {
        const TPosition& p
            = tables[static_cast<size_t>(chordOf[static_cast<size_t>(i)] - 1)][static_cast<size_t>(k - kLowestK)];
        TQuestionTone& t = Tones[i];
        t.note = static_cast<int8_t>(p.note);
        t.accidental = p.accidental;
        t.chordIndex = p.chordTone;
        t.keyStep = p.keyStep;
        t.mark = 2;
        chosen[static_cast<size_t>(i)] = k;
        lowest = std::min(lowest, p.note);
        highest = std::max(highest, p.note);
    };
    auto position = [&](int i, int k) -> const TPosition& {
        return tables[static_cast<size_t>(chordOf[static_cast<size_t>(i)] - 1)][static_cast<size_t>(k - kLowestK)];
    };

    TMelodyCandidates candidates;
    const int last = count - 1;
    // 9. The earlier tones, backwards; false when a tone finds no candidate and mayRestart is set.
    auto placeEarlierTones = [&](bool mayRestart) {
        for (int i = count - 2; i >= 0; --i) {
            const int n1 = Tones[i + 1].note;
            const bool hasNext2 = i + 2 < count;
            const int n2 = hasNext2 ? Tones[i + 2].note : 0;
            const int k1 = chosen[static_cast<size_t>(i + 1)];
            const int value = Tones[i].noteValue;
            const bool barStart = i == 0 || Tones[i - 1].barEnd != 0;
            const bool chordChanges = i == 0 || chordOf[static_cast<size_t>(i)] != chordOf[static_cast<size_t>(i - 1)];
            bool reportedValue = false;
            candidates.Clear();
            for (int k = kLowestK; k < kLowestK + kPositions; ++k) {
                const TPosition& p = position(i, k);
                if (p.note == 0)
                    continue;
                const int note = p.note;
                // A candidate is rejected if it would stretch the placed notes beyond the ambit,
                // jump more than the largest interval from the next note, or leave the tone range.
                // With lowest 60, highest 64 and an ambit of 7, notes 57..67 pass the ambit test.
                if (highest - note > ambit || note - lowest > ambit || std::abs(note - n1) > largest || note < lower
                    || note > upper)
                    continue;
                const int d = std::abs(k - k1);
                int w = 0;
                // Chromatic melodies weigh every step equally, except that eighths and shorter
                // values skip steps beyond 5 positions.
                if (scaleByte == kChromaticScale) {
                    w = (value >= 4 && d > 5) ? 0 : 1;
                } else {
                    auto stepWeight = [&](auto& weights) {
                        if (d >= static_cast<int>(weights.size()))
                            return 0;
                        if (d == 0 && hasNext2 && n1 == n2)
                            return 0; // never a third time the same note
                        return weights[static_cast<size_t>(d)];
                    };
                    if (value >= 1 && value <= 3) {
                        w = stepWeight(kLongStepWeights);
                    } else if (value == 4) {
                        w = stepWeight(kEighthStepWeights);
                    } else if (value == 5) {
                        w = stepWeight(kSixteenthStepWeights);
                    } else {
                        if (!reportedValue)
                            ShowMessage("Melodymaker: Invalid notevalue");
                        reportedValue = true;
                        w = stepWeight(kLongStepWeights);
                    }
                    // A chord tone's weight is doubled at a chord change or bar start, and
                    // multiplied by 1.5 elsewhere, rounding down: 3 becomes 4.
                    if (p.chordTone == 11)
                        w = (chordChanges || barStart) ? 2 * w : 3 * w / 2;
                }
                // A line that keeps its direction through tones i, i+1 and i+2 gets double weight.
                if (hasNext2 && ((note > n1 && n1 > n2) || (note < n1 && n1 < n2)))
                    w *= 2;
                // A note a semitone below the next one gets double weight, or triple when the next
                // tone is the last: 2 becomes 6.
                if (n1 == note + 1)
                    w *= (i + 1 == last) ? 3 : 2;
                candidates.AddCandidate(k, w);
            }
            if (candidates.Count() == 0) {
                if (mayRestart)
                    return false;
                candidates.AddCandidate(k1, 1); // the tone repeats the next one
            }
            place(i, candidates.Draw());
        }
        return true;
    };

    // 8. The last tone, and 9. the earlier tones backwards. A melody that reaches a tone with no
    // candidate starts again from a new last tone; after kAttempts such starts the tone repeats the
    // next one instead.
    constexpr int kAttempts = 20;
    // The last tone may take positions -n..n-1, two octaves around the root, inside the range.
    // Under a progression it must be a chord tone. In a scale melody of more than one tone, it
    // must be degree 0, 2 or 4; plain scales allow any degree.
    for (int attempt = 1;; ++attempt) {
        candidates.Clear();
        for (int k = -n; k <= n - 1; ++k) {
            if (k < kLowestK || k >= kLowestK + kPositions)
                continue;
            const TPosition& p = position(last, k);
            if (p.note == 0 || p.note < lower || p.note > upper)
                continue;
            if (chords && p.chordTone != 11)
                continue;
            const int degree = FloorMod(k + n, n);
            if (!chords && !plainScale && count > 1 && degree != 0 && degree != 2 && degree != 4)
                continue;
            candidates.AddCandidate(k, 1);
        }
        if (candidates.Count() == 0) {
            // Before a language file is read the text is empty: say it in English then.
            ShowMessage(!LangText1945.empty()
                            ? LangText1945
                            : std::string("The melody's last tone finds no place in the tone range."));
            return result;
        }
        {
            const int k = candidates.Draw();
            // The ambit span restarts at the last tone on each attempt.
            lowest = highest = position(last, k).note;
            place(last, k);
        }
        // Attempts 1..19 may fail and restart. On attempt 20 a tone with no candidate repeats the
        // next one, so the loop always ends there.
        if (!placeEarlierTones(attempt < kAttempts))
            continue;
        break;
    }
    return result;
}

} // namespace kv
