#pragma once
// Spelling and naming of tones, keys, intervals and chords, and the voicing of question items.
//
// A tone is spelled by its pitch and an accidental: 0 natural, +1 flat, +2 double flat, -1 sharp,
// -2 double sharp (flats are positive). (pitch + accidental) is the pitch of the written letter.
// Texts are bytes in the language's code page; the language loader replaces the name tables marked
// below once a language file is read.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/definitions.h"
#include "core/question_tone.h"

namespace kv {

// ---------------------------------------------------------------- tables
struct TStepSpelling {
    uint8_t step;      // letter step 0..6 (C..B)
    int8_t accidental; // FlatSpelling: 1 = flat; SharpSpelling: 1 = sharp (negate it when used)
};

inline constexpr std::array<int, 7> StepSemitones = {0, 2, 4, 5, 7, 9, 11};
inline constexpr std::array<TStepSpelling, 12> FlatSpelling = {
    {{0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 0}, {4, 1}, {4, 0}, {5, 1}, {5, 0}, {6, 1}, {6, 0}}};
inline constexpr std::array<TStepSpelling, 12> SharpSpelling = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}}};
// Bit set of the natural pitch classes {0, 2, 4, 5, 7, 9, 11}.
inline constexpr uint16_t NaturalPitchClasses = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9)
    | (1u << 11);
// The 24 pitch classes 0, 7, 2, ... : entry i is the pitch class i fifths above C. The tonic of the
// major key with k accidentals (k = -12..11, sharps positive) is entry k + 12; the key-flag index
// f = k + 6 of a key block (0..11 for -6..5 accidentals) therefore finds its tonic at entry f + 6.
inline constexpr std::array<int, 24> FifthsOrder = {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5,
                                                    0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5};
// Signed count of sharps (+) or flats (-) of the major key on each pitch class.
inline constexpr std::array<int, 12> KeySignatures = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};
// Semitones of the diatonic steps -14..+14 (index 0 is step -14, index 14 step 0).
inline constexpr std::array<int, 29> DiatonicSemitones = {-24, -22, -20, -19, -17, -15, -13, -12, -10, -8,
                                                          -7,  -5,  -3,  -1,  0,   2,   4,   5,   7,   9,
                                                          11,  12,  14,  16,  17,  19,  21,  23,  24};
// Ticks of note values 1..6 (whole .. 32nd) by kind 0 plain, 1 dotted, 2 triplet; index [kind][value - 1].
inline constexpr std::array<std::array<int, 6>, 3> NoteValueTicks = {
    {{2688, 1344, 672, 336, 168, 84}, {4032, 2016, 1008, 504, 252, 126}, {1792, 896, 448, 224, 112, 56}}};
inline constexpr std::array<std::string_view, 12> RomanDegrees = {"I",  "bII", "II",  "bIII", "III",  "IV",
                                                                  "bV", "V",   "bVI", "VI",   "bVII", "VII"};
inline constexpr int kChordSuffixCount = 19;
inline constexpr std::array<std::string_view, kChordSuffixCount> BuiltInChordSuffixes = {
    "",     "mi",    "mb5",     "+",     "sus2",   "sus4", "7",   "mi7",   "maj7", "mi,maj7",
    "dim7", "7(b5)", "mi7(b5)", "7(#5)", "sus4,7", "6",    "mi6", "7(b9)", "7(#9)"};
// Chord type (chord item - 1) of each suffix.
inline constexpr std::array<uint8_t, kChordSuffixCount> SuffixChordTypes = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                                            10, 11, 12, 13, 14, 15, 16, 23, 25};
// Suffix index of each chord type 0..119 (types without a suffix of their own give 0).
uint8_t SuffixOfChordType(int chordType);

// Voicings made by permuting 3, 4 or 5 tones: every ordering except the identity and the rotations,
// in lexicographic order; rows of one-based tone positions.
inline constexpr std::array<int, 6> VoicingCounts = {0, 0, 0, 3, 20, 115};
inline constexpr std::array<int, 6> VoicingStart = {0, 0, 0, 0, 3, 23};
extern const std::array<std::array<uint8_t, 5>, 138> VoicingPermutations;

// Names the language file replaces (identifiers 3400..3406 and 3416; the syllables and suffix 1 too).
// LetterNames is indexed by natural pitch class; entry 10 is the one-word name of B-flat, entry 11 that
// of B. The entries of black keys other than 10 are never used.
extern std::array<std::string, 12> LetterNames;
extern std::array<std::string, 12> SharpSyllables; // at most 3 bytes each
extern std::array<std::string, 12> FlatSyllables;
extern std::array<std::string, kChordSuffixCount> ChordSuffixes;
// The names the language identifier table uses for the two syllable arrays.
inline std::array<std::string, 12>& SolfegeSharpNames = SharpSyllables;
inline std::array<std::string, 12>& SolfegeFlatNames = FlatSyllables;
// Puts the built-in values back into the four tables above.
void ResetToneNameTables();
// The text a language identifier fills in these tables: LetterNames (3400..3406, 3416), the
// syllables (3500..3506 both arrays, flats 3511..3516, sharps 3520..3525) and ChordSuffixes[1] (322).
// The syllable identifiers 3500..3506 fill both arrays: the second target comes back in alsoTarget.
// nullptr for any other identifier. Syllables are cut to 3 bytes by the caller (SetSyllable does).
std::string* ToneNameTextTarget(int identifier, std::string** alsoTarget = nullptr);
void SetSyllable(std::string& target, std::string_view text);
// After a full language load: every inversion of table whose first tone names a chord gets the
// name "<chord name> (<inversion word>)" (lowerInversionWords: the six inversion words already in
// lower case), cut to 51 bytes; ChordSuffixes[2..18] become the names of their chords.
void DeriveDefinitionsTexts(TDefinitionsTable& table, const std::array<std::string, 6>& lowerInversionWords);

// The tone naming in effect: 0 letter names, 1 fixed do, 2 movable do (set by the main window).
extern uint8_t ToneNaming;

// Text of an accidental: "bb", "b", "", "#", "##"; "" outside -2..2.
std::string_view AccidentalText(int accidental);

// ---------------------------------------------------------------- reports
// Shows a message of the naming routines ("Error in tone definition", "(X mod 12) <> 0"). The
// default shows it through the dialogs wrapper; tests may collect them instead.
using NamingReporter = void (*)(const std::string& message);
NamingReporter SetNamingReporter(NamingReporter reporter);

// ---------------------------------------------------------------- keys and spelling
// Pitch class of the major tonic of a key with fifths accidentals (any value; sharps positive).
int MajorTonicPitch(int fifths);
// Letter step of the major tonic of the key with fifths accidentals, -6..12 (other values wrap by 7 fifths).
int TonicSteps(int fifths);

// Accidental that spells Tone in the key (positive flats, negative sharps, -5..+6). Tone.keyStep holds
// the tone's diatonic step in the key. Key: signature -6..9 (the minor tonic is found 3 fifths up);
// Mode 0 major, 1 minor. With Respell, a natural pitch class that would carry an accidental is moved
// to its own letter instead (Tone.keyStep changes) and 0 is returned.
int8_t AddIntervalToTone(TQuestionTone& tone, int key, uint8_t mode, bool respell);
// Letter shift (0, -1 or +1) with which a chord is spelled from the letter baseKeyStep (the degree
// of its root's letter in the key): 0 unless some tone would need more than a double accidental, then
// the neighbouring letter that needs fewer. Tone t sounds at baseNote + t.pitch - pitchOrigin and
// takes the letter baseKeyStep + its own letter step (that of t.pitch + t.accidental).
int ChordSpellingShift(int baseNote, int baseKeyStep, std::span<const TChordTone> tones, int pitchOrigin, int key,
                       uint8_t mode);
// Degree 0..6 of the tone's letter counted from the key's tonic letter.
int KeySignatureOfTone(const TQuestionTone& tone, int key, uint8_t mode);
// Letter step of a definition tone; reports "Error in tone definition" when (pitch + accidental) is
// not a natural pitch class, and still returns the step.
int ToneStep(int pitch, int accidental);
inline int ToneStep(const TChordTone& tone) { return ToneStep(tone.pitch, tone.accidental); }

// ---------------------------------------------------------------- names
std::string LetterToneName(int pitch, int accidental);
inline std::string LetterToneName(const TQuestionTone& t) { return LetterToneName(t.note, t.accidental); }
inline std::string PitchToneName(int pitch, int accidental) { return LetterToneName(pitch, accidental); }
// Name of a MIDI note with its octave (60 is C3); spelled with sharps or flats.
std::string MidiNoteName(int note, bool sharp);
// Tonic name of a key, -12..12 accidentals; minor gives the relative minor's tonic.
std::string KeyName(int fifths, bool minor);
std::string SolfegeName(int pitch, int accidental, int keyFifths);
inline std::string SolfegeName(const TQuestionTone& t, int keyFifths)
{
    return SolfegeName(t.note, t.accidental, keyFifths);
}
// By ToneNaming (or the naming given): 0 letters, 1 fixed do, 2 movable do (key keyFifths x relative).
std::string ToneNameBySystem(const TQuestionTone& tone, int keyFifths, uint8_t relative);
std::string ToneNameBySystem(const TQuestionTone& tone, int keyFifths, uint8_t relative, uint8_t naming);

// "V 7", "II mi7", "I": Roman degree of the pitch (semitones above the tonic at 60) and the suffix
// of the chord type in the tone's chord byte.
std::string ChordSymbolText(const TChordTone& chordTone);
std::string ChordDegreeSymbol(const TChordTone& chordTone, int keyRoot);
// The chords of a progression entry joined by " - " (count is clamped to 0..12).
std::string ChordToneList(const TChordEntry& entry, int count);
// Interval names for ids 1..144 from the interval names of table: id 1 the unison's name, 2..25
// upwards (formatUp with the name of entry id), 26..144 downwards (formatDown with the name of entry
// id - 24). Other ids give "".
std::string GetIntervalName(const TDefinitionsTable& table, int id, std::string_view formatUp,
                            std::string_view formatDown);

// ---------------------------------------------------------------- voicing
struct TSpellOptions {
    bool omitFifth = false;
    bool addBass = false;
    uint8_t voiceLeading = 0; // 0 none, 1 keep the top voice, 2 a random voice
    uint8_t mode = 0;         // 0 major, 1 minor
    int key = 0;              // key signature (see AddIntervalToTone)
    int referencePitch = 0;   // 0 = take one from the first chord handled
};
// Turns question items (single tones, rests, chords of the chords block named by chordIndex) into
// spelled voices. counters needs at least items.size() + 1 entries: afterwards counters[i] is the
// index of item i's first voice and counters[items.size()] the number of voices. Voices beyond
// out.size() are dropped (reported once). Returns the number of voices written.
int SpellChordVoices(std::span<const TQuestionTone> items, std::span<int> counters, std::span<TQuestionTone> out,
                     const TSpellOptions& options, const TDefinitionsTable& table);
int SpellChordVoices(std::span<const TQuestionTone> items, std::span<int> counters, std::span<TQuestionTone> out,
                     const TSpellOptions& options); // over Definitions

#pragma pack(push, 1)
// A chord for inversions: 12 tones and a count, pitches relative to the root (0).
struct TChordRecord {
    TChordTone tones[kMaxItemTones] = {};
    uint8_t count = 0;
};
#pragma pack(pop)
static_assert(sizeof(TChordRecord) == 49);

// Appends to chords (element 0 filled by the caller) its inversions (mode 1) or its other voicings
// (mode 2). Other modes change nothing.
void BuildChordInversions(std::vector<TChordRecord>& chords, uint8_t mode);

} // namespace kv
