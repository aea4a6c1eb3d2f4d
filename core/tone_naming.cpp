/*
 * Holds the tone-name tables: letter names, sharp and flat solfège syllables and chord suffixes.
 * They start from built-in texts, are filled through ToneNameTextTarget and
 * DeriveDefinitionsTexts, and go back to the built-ins with ResetToneNameTables. The spelling
 * helpers give each tone a letter step above the key's tonic letter and derive its accidental,
 * where positive counts are flats and negative ones sharps, as AccidentalText writes them. The
 * naming functions build letter, solfège, key and Roman-degree texts from this. SpellChordVoices
 * expands chords into spelled, voice-led voices, BuildChordInversions derives other voicings, and
 * problems go to a replaceable reporter.
 */
#include "core/tone_naming.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace kv {

namespace {

// Indexed by pitch class from C = 0; blank entries stand for pitch classes without a letter of
// their own, and index 10 holds the letter LetterToneName uses for B-flat spellings.
constexpr std::array<std::string_view, 12> kBuiltInLetterNames = {"C", " ", "D", " ", "E",  "F",
                                                                  " ", "G", " ", "A", "Bb", "B"};
// Indexed by semitones above the tonic; SolfegeName takes the flat list for a flat accidental, so
// the two lists differ only at the five chromatic classes 1, 3, 6, 8 and 10.
constexpr std::array<std::string_view, 12> kBuiltInSharpSyllables = {"do", "di",  "re", "ri", "mi", "fa",
                                                                     "fi", "sol", "si", "la", "li", "ti"};
constexpr std::array<std::string_view, 12> kBuiltInFlatSyllables = {"do", "ra",  "re", "me", "mi", "fa",
                                                                    "se", "sol", "le", "la", "te", "ti"};

// Copies the views into owned strings, so the tables can be overwritten with loaded texts and
// later restored from the same constants.
template <size_t N> std::array<std::string, N> ToStrings(const std::array<std::string_view, N>& in)
{
    std::array<std::string, N> out;
    for (size_t i = 0; i < N; ++i)
        out[i] = std::string(in[i]);
    return out;
}

// Used at start and whenever SetNamingReporter is handed an empty function.
void DefaultReporter(const std::string& message) { ShowMessage(message); }
NamingReporter g_reporter = &DefaultReporter;

void Report(const std::string& message)
{
    if (g_reporter)
        g_reporter(message);
}

int Mod(int a, int n) { return FloorMod(a, n); }

// Every ordering of 1..p except the identity and its rotations, in lexicographic order.
constexpr std::array<std::array<uint8_t, 5>, 138> MakeVoicingPermutations()
{
    // Rows for p = 3, 4 and 5 are kept in turn: 3! − 3 = 3, 4! − 4 = 20 and 5! − 5 = 115 rows, 138
    // in all, so the blocks begin at rows 0, 3 and 23. Entries past p stay 0. For p = 3 the rows
    // are 132, 213 and 321.
    std::array<std::array<uint8_t, 5>, 138> rows{};
    int row = 0;
    for (int p = 3; p <= 5; ++p) {
        std::array<uint8_t, 5> perm{};
        for (int i = 0; i < p; ++i)
            perm[i] = static_cast<uint8_t>(i + 1);
        do {
            bool rotation = false;
            // Rotation r of the identity holds (i + r) mod p + 1 at position i; r = 0 is the
            // identity itself, and for p = 3, r = 1 gives 2, 3, 1.
            for (int r = 0; r < p && !rotation; ++r) {
                bool same = true;
                for (int i = 0; i < p; ++i)
                    if (perm[i] != (i + r) % p + 1)
                        same = false;
                rotation = same;
            }
            if (!rotation)
                rows[row++] = perm;
        } while (std::next_permutation(perm.begin(), perm.begin() + p));
    }
    return rows;
}

} // namespace

const std::array<std::array<uint8_t, 5>, 138> VoicingPermutations = MakeVoicingPermutations();

// ToneNameTextTarget hands out pointers into these tables, so loaded texts replace the built-in
// ones in place.
std::array<std::string, 12> LetterNames = ToStrings(kBuiltInLetterNames);
std::array<std::string, 12> SharpSyllables = ToStrings(kBuiltInSharpSyllables);
std::array<std::string, 12> FlatSyllables = ToStrings(kBuiltInFlatSyllables);
std::array<std::string, kChordSuffixCount> ChordSuffixes = ToStrings(BuiltInChordSuffixes);
// Naming system for the short ToneNameBySystem overload: 0 letters, 1 syllables with do on C, 2
// syllables with do on the key's tonic.
uint8_t ToneNaming = 0;

// Discards every loaded name and restores the four tables from their built-in texts; ToneNaming is
// left unchanged.
void ResetToneNameTables()
{
    LetterNames = ToStrings(kBuiltInLetterNames);
    SharpSyllables = ToStrings(kBuiltInSharpSyllables);
    FlatSyllables = ToStrings(kBuiltInFlatSyllables);
    ChordSuffixes = ToStrings(BuiltInChordSuffixes);
}

std::string* ToneNameTextTarget(int identifier, std::string** alsoTarget)
{
    // Cleared first, so a caller sees nullptr unless the identifier fills a second slot;
    // alsoTarget itself may be null.
    if (alsoTarget)
        *alsoTarget = nullptr;
    static constexpr int kNaturals[7] = {0, 2, 4, 5, 7, 9, 11};
    if (identifier >= 3400 && identifier <= 3406)
        return &LetterNames[kNaturals[identifier - 3400]];
    if (identifier == 3416)
        return &LetterNames[10];
    if (identifier >= 3500 && identifier <= 3506) {
        if (alsoTarget)
            *alsoTarget = &FlatSyllables[kNaturals[identifier - 3500]];
        return &SharpSyllables[kNaturals[identifier - 3500]];
    }
    switch (identifier) {
    case 3511:
        return &FlatSyllables[1];
    case 3512:
        return &FlatSyllables[3];
    case 3514:
        return &FlatSyllables[6];
    case 3515:
        return &FlatSyllables[8];
    case 3516:
        return &FlatSyllables[10];
    case 3520:
        return &SharpSyllables[1];
    case 3521:
        return &SharpSyllables[3];
    case 3523:
        return &SharpSyllables[6];
    case 3524:
        return &SharpSyllables[8];
    case 3525:
        return &SharpSyllables[10];
    case 322:
        return &ChordSuffixes[1];
    default:
        return nullptr;
    }
}

// Keeps at most the first three bytes of a loaded syllable; a shorter text is kept whole.
void SetSyllable(std::string& target, std::string_view text) { target = std::string(text.substr(0, 3)); }

// Each used inversion entry keeps its chord type in tones[0].chord and its inversion number in
// tones[1].chord, capped at 5 to index the six words; a chord named "7" in inversion 2 becomes "7
// (" + word 2 + ")". Suffixes from index 2 up are then replaced by the names of the chord types in
// SuffixChordTypes, while suffixes 0 and 1 keep their texts.
void DeriveDefinitionsTexts(TDefinitionsTable& table, const std::array<std::string, 6>& lowerInversionWords)
{
    for (int e = 0; e < kMaxItems; ++e) {
        if (table.Inversions.counts[e] == 0)
            continue;
        const TChordEntry& entry = table.Inversions.entries[e];
        const int chord = entry.tones[0].chord;
        if (chord >= kMaxItems)
            continue;
        const int inversion = std::min<int>(entry.tones[1].chord, 5);
        SetNameText(table.Inversions.names[e],
                    NameText(table.Chords.names[chord]) + " (" + lowerInversionWords[inversion] + ")");
    }
    for (int i = 2; i < kChordSuffixCount; ++i)
        ChordSuffixes[i] = NameText(table.Chords.names[SuffixChordTypes[i]]);
}

// An empty reporter is replaced by DefaultReporter, so Report has a reporter to call; the previous
// one is returned so a caller can restore it.
NamingReporter SetNamingReporter(NamingReporter reporter)
{
    NamingReporter previous = g_reporter;
    g_reporter = reporter ? reporter : &DefaultReporter;
    return previous;
}

// Chord types 0..16 use the suffix of the same index, and types 23 and 25 use suffixes 17 and 18;
// every other type falls back to suffix 0.
uint8_t SuffixOfChordType(int chordType)
{
    if (chordType >= 0 && chordType <= 16)
        return static_cast<uint8_t>(chordType);
    if (chordType == 23)
        return 17;
    if (chordType == 25)
        return 18;
    return 0;
}

// Up to two flats (positive) or two sharps (negative); any other count writes nothing.
std::string_view AccidentalText(int accidental)
{
    switch (accidental) {
    case 2:
        return "bb";
    case 1:
        return "b";
    case 0:
        return "";
    case -1:
        return "#";
    case -2:
        return "##";
    default:
        return "";
    }
}

// ---------------------------------------------------------------- keys and spelling

int MajorTonicPitch(int fifths) { return Mod(7 * fifths, 12); }

// For 2 fifths, 4 × 2 = 8 and 8 mod 7 = 1, one letter above C.
int TonicSteps(int fifths)
{
    // Each fifth up moves the letter 4 steps; the key with 0 accidentals is C (step 0).
    return Mod(4 * fifths, 7);
}

// Gives the accidental a tone needs on the letter at tonic + tone.keyStep. A nonzero mode adds
// three fifths, which moves from the signature's major tonic to its minor tonic. With respell, a
// tone with an accidental whose pitch class is natural is moved onto that pitch class's own
// letter: keyStep changes in place and 0 is returned.
int8_t AddIntervalToTone(TQuestionTone& tone, int key, uint8_t mode, bool respell)
{
    const int t = TonicSteps(key + 3 * (mode ? 1 : 0));
    const int s = Mod(t + tone.keyStep, 7);
    const int n = StepSemitones[s];
    const int pc = Mod(tone.note, 12);
    // Adding 17 and subtracting 5 keeps the result in −5..6, positive when the letter lies above
    // the tone. A letter value n = 2 with pc = 1 gives 18 mod 12 − 5 = 1, one flat, while n = 0
    // with pc = 1 gives −1, one sharp.
    const int accidental = Mod(n + 17 - pc, 12) - 5;
    if (respell && accidental != 0 && (NaturalPitchClasses >> pc & 1)) {
        // Move to the tone's own letter: for accidentals up to double this is one step down for a
        // flat and one up for a sharp.
        int delta = Mod(FlatSpelling[pc].step - s, 7);
        // Keeps the move in −3..3, so the letter goes the short way round the seven steps.
        if (delta > 3)
            delta -= 7;
        tone.keyStep = static_cast<uint8_t>(Mod(tone.keyStep + delta, 7));
        return 0;
    }
    return static_cast<int8_t>(accidental);
}

// Returns the letter shift −1, 0 or +1 for a chord root. While every tone fits in a double
// accidental the root keeps its letter. Otherwise the neighbouring letter with the smaller largest
// accidental wins, down on a tie, and there is no shift when neither neighbour beats the unshifted
// letter.
int ChordSpellingShift(int baseNote, int baseKeyStep, std::span<const TChordTone> tones, int pitchOrigin, int key,
                       uint8_t mode)
{
    auto largestAccidental = [&](int shift) {
        int largest = 0;
        for (const TChordTone& t : tones) {
            TQuestionTone v;
            v.note = static_cast<int8_t>(std::clamp(baseNote + t.pitch - pitchOrigin, -128, 127));
            v.keyStep = static_cast<uint8_t>(
                Mod(baseKeyStep + shift + FlatSpelling[Mod(t.pitch + t.accidental, 12)].step, 7));
            largest = std::max(largest, std::abs(int(AddIntervalToTone(v, key, mode, false))));
        }
        return largest;
    };
    const int plain = largestAccidental(0);
    if (plain <= 2)
        return 0;
    const int down = largestAccidental(-1);
    const int up = largestAccidental(1);
    if (std::min(down, up) >= plain)
        return 0;
    return down <= up ? -1 : 1;
}

int KeySignatureOfTone(const TQuestionTone& tone, int key, uint8_t mode)
{
    // The letter comes from the flat spelling of note + accidental and is counted in steps above
    // the key's tonic letter, giving 0..6.
    const int letter = FlatSpelling[Mod(tone.note + tone.accidental, 12)].step;
    return Mod(letter - TonicSteps(key + 3 * (mode ? 1 : 0)), 7);
}

int ToneStep(int pitch, int accidental)
{
    const int pc = Mod(pitch + accidental, 12);
    // A pitch + accidental that is not a natural pitch class is reported, but the step of its flat
    // spelling is still returned.
    if (!(NaturalPitchClasses >> pc & 1))
        Report("Error in tone definition");
    return FlatSpelling[pc].step;
}

// ---------------------------------------------------------------- names

std::string LetterToneName(int pitch, int accidental)
{
    // Accidentals beyond doubles have no text.
    if (accidental < -2 || accidental > 2)
        return "???";
    int p = Mod(pitch + accidental, 12);
    // A flat that would be written on the letter at index 11 moves to index 10 with one flat
    // fewer: pitch 10 with one flat gives p = 11 and becomes index 10 with no accidental, and
    // pitch 9 with two flats becomes index 10 plus "b".
    if (p == 11 && accidental > 0) {
        p = 10;
        --accidental;
    }
    return LetterNames[p] + std::string(AccidentalText(accidental));
}

std::string MidiNoteName(int note, bool sharp)
{
    const int pc = Mod(note, 12);
    // The sharp spelling's accidental is negated to fit this file's signs, in which sharps are
    // negative.
    const TStepSpelling sp = sharp ? SharpSpelling[pc] : FlatSpelling[pc];
    const int accidental = sharp ? -sp.accidental : sp.accidental;
    // Note 60 has pc 0 and gives octave 5 − 2 = 3.
    const int octave = (note - pc) / 12 - 2; // floor division: note -1 is B in octave -3
    return LetterToneName(note, accidental) + std::to_string(octave);
}

std::string KeyName(int fifths, bool minor)
{
    // A minor key names the pitch class three semitones below its major tonic. Keys with fifths
    // below 1 are spelled with flats and the others with sharps: 3 fifths minor gives 21 mod 12 =
    // 9, minus 3 = 6, spelled by SharpSpelling.
    const int pc = Mod(MajorTonicPitch(fifths) - (minor ? 3 : 0), 12);
    if (fifths < 1)
        return LetterToneName(pc, FlatSpelling[pc].accidental);
    return LetterToneName(pc, -SharpSpelling[pc].accidental);
}

std::string SolfegeName(int pitch, int accidental, int keyFifths)
{
    if (accidental < -2 || accidental > 2)
        return "???";
    // Adding 24 keeps the sum positive; the index counts semitones above the key's major tonic, so
    // key 0 means do on C.
    const int index = Mod(pitch + 24 - MajorTonicPitch(keyFifths), 12);
    return accidental > 0 ? FlatSyllables[index] : SharpSyllables[index];
}

std::string ToneNameBySystem(const TQuestionTone& tone, int keyFifths, uint8_t relative, uint8_t naming)
{
    // With naming 2, relative 0 makes keyFifths × 0 = 0, so the syllables count from C as in
    // system 1.
    switch (naming) {
    case 0:
        return LetterToneName(tone);
    case 1:
        return SolfegeName(tone, 0);
    case 2:
        return SolfegeName(tone, keyFifths * relative);
    default:
        return "???";
    }
}

std::string ToneNameBySystem(const TQuestionTone& tone, int keyFifths, uint8_t relative)
{
    return ToneNameBySystem(tone, keyFifths, relative, ToneNaming);
}

std::string ChordSymbolText(const TChordTone& chordTone)
{
    // The Roman degree comes from the pitch class. A suffix is added only for a chord type below
    // kMaxItems, so an entry marking a single tone gets the degree alone.
    std::string text(RomanDegrees[Mod(chordTone.pitch + 24, 12)]);
    if (chordTone.chord < kMaxItems) {
        const std::string& suffix = ChordSuffixes[SuffixOfChordType(chordTone.chord)];
        if (!suffix.empty())
            text += suffix; // written as musicians write it: V7, IImi7
    }
    return text;
}

std::string ChordDegreeSymbol(const TChordTone& chordTone, int keyRoot)
{
    // Moves the chord down by the key's root, so the Roman degree counts from the key, and takes
    // the accidental from the flat spelling of the new pitch class.
    TChordTone t = chordTone;
    t.pitch = static_cast<int8_t>(chordTone.pitch - keyRoot);
    t.accidental = FlatSpelling[Mod(t.pitch, 12)].accidental;
    return ChordSymbolText(t);
}

std::string ChordToneList(const TChordEntry& entry, int count)
{
    std::string text;
    // At most kMaxItemTones symbols, joined by " - "; a count of 0 or less gives an empty text.
    count = std::min(count, kMaxItemTones);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += " - ";
        text += ChordSymbolText(entry.tones[i]);
    }
    return text;
}

std::string GetIntervalName(const TDefinitionsTable& table, int id, std::string_view formatUp,
                            std::string_view formatDown)
{
    // Identifier 1 is never formatted. 2..25 use names 1..24 with the upward format and 26..144
    // use names 1..119 with the downward format, so 26 is interval 2 going down; any other
    // identifier gives an empty text.
    if (id == 1)
        return NameText(table.Intervals.names[0]);
    // A format text that does not take one text argument names the interval alone.
    auto format = [](std::string_view fmt, const std::string& name) {
        try {
            return Format(fmt, {name});
        } catch (const FormatError&) {
            return name;
        }
    };
    if (id >= 2 && id <= 25)
        return format(formatUp, NameText(table.Intervals.names[id - 1]));
    if (id >= 26 && id <= 144)
        return format(formatDown, NameText(table.Intervals.names[id - 25]));
    return {};
}

// ---------------------------------------------------------------- voicing

namespace {

bool OmitsFifth(int chordType)
{
    return chordType == 6 || chordType == 8 || chordType == 11 || chordType == 13 || chordType == 15 || chordType == 16;
}

void InsertAscending(std::vector<TQuestionTone>& voices, const TQuestionTone& v)
{
    // upper_bound places a voice after those with an equal note, so equal notes keep the order in
    // which they were inserted.
    auto at = std::upper_bound(voices.begin(), voices.end(), v,
                               [](const TQuestionTone& a, const TQuestionTone& b) { return a.note < b.note; });
    voices.insert(at, v);
}

int8_t ClampNote(int note) { return static_cast<int8_t>(std::clamp(note, -128, 127)); }

// Neighbouring voices less than two semitones apart: the lower one goes down an octave, so the
// chord keeps every tone (and its top voice). Repeated while a clash is left, at most once a voice.
void SeparateClashingVoices(std::vector<TQuestionTone>& voices)
{
    // For 59, 60 and 64, voice 59 drops to 47, giving 47, 60, 64; the next round finds no clash
    // and returns.
    for (size_t round = 0; round < voices.size(); ++round) {
        size_t k = 0;
        while (k + 1 < voices.size() && voices[k + 1].note - voices[k].note >= 2)
            ++k;
        if (k + 1 >= voices.size() || voices[k].note - 12 < -128)
            return;
        TQuestionTone lower = voices[k];
        lower.note = static_cast<int8_t>(lower.note - 12);
        voices.erase(voices.begin() + static_cast<long>(k));
        InsertAscending(voices, lower);
    }
}

} // namespace

// Fills out with the voices of all items in order, and counters with each item's first index into
// out plus the total at counters[count]. It returns that total, or 0 without writing anything when
// counters has fewer than count + 1 entries. Items are built from last to first, so a
// voice-leading reference missing from the options comes from the last chord and is then used for
// every earlier item.
int SpellChordVoices(std::span<const TQuestionTone> items, std::span<int> counters, std::span<TQuestionTone> out,
                     const TSpellOptions& o, const TDefinitionsTable& table)
{
    const int count = static_cast<int>(items.size());
    if (static_cast<int>(counters.size()) < count + 1)
        return 0;
    std::vector<std::vector<TQuestionTone>> voicesOf(count);
    int reference = o.referencePitch;
    bool haveReference = reference != 0;

    for (int e = count - 1; e >= 0; --e) {
        const TQuestionTone& item = items[e];
        std::vector<TQuestionTone>& voices = voicesOf[e];
        // An item with note 0 passes through as one voice with note 0 and no low-voice mark.
        if (item.note == 0) {
            TQuestionTone v = item;
            v.note = 0;
            v.lowVoice = 0;
            voices.push_back(v);
            continue;
        }
        if (item.chordIndex >= kMaxItems) { // 255: a single tone
            TQuestionTone v = item;
            // A single tone goes down an octave when a bass is added, and it is marked as a low
            // voice below note 60.
            v.note = ClampNote(item.note - (o.addBass ? 12 : 0));
            v.chordStep = 0;
            v.accidental = AddIntervalToTone(v, o.key, o.mode, false);
            v.lowVoice = v.note < 60 ? 1 : 0;
            voices.push_back(v);
            continue;
        }
        const int type = item.chordIndex;
        const TChordEntry& def = table.Chords.entries[type];
        // Only the first kMaxItemTones tones of the definition are used.
        std::vector<TChordTone> tones(def.tones, def.tones + std::min<int>(table.Chords.counts[type], kMaxItemTones));
        if (o.omitFifth && OmitsFifth(type)) {
            // Pitch 67 is seven semitones above the origin 60, the fifth; only the first such tone
            // is removed.
            auto fifth = std::find_if(tones.begin(), tones.end(), [](const TChordTone& t) { return t.pitch == 67; });
            if (fifth != tones.end())
                tones.erase(fifth);
        }
        // Each tone takes the letter its definition gives it above the root's letter; a root whose
        // chord would need more than a double accidental moves to its neighbouring letter.
        const int shift = ChordSpellingShift(item.note, item.keyStep, tones, 60, o.key, o.mode);
        for (const TChordTone& t : tones) {
            TQuestionTone v = item;
            // Definition pitches count from 60: item note 62 with tone pitch 64 gives voice 66.
            v.note = ClampNote(item.note + t.pitch - 60);
            v.chordStep = static_cast<uint8_t>(ToneStep(t));
            v.keyStep = static_cast<uint8_t>(Mod(item.keyStep + shift + v.chordStep, 7));
            v.accidental = AddIntervalToTone(v, o.key, o.mode, false);
            v.lowVoice = 0;
            voices.push_back(v);
        }
        if (voices.empty())
            continue;
        // Taken before voice leading reorders the voices, so the bass doubles the definition's
        // first remaining tone.
        const TQuestionTone rootVoice = voices.front();

        const int n = static_cast<int>(voices.size());
        if (o.voiceLeading != 0) {
            if (!haveReference) {
                // Mode 1 takes the top voice of the first chord built; any other nonzero mode
                // takes a random voice.
                reference = o.voiceLeading == 1 ? voices[n - 1].note : voices[Random(n)].note;
                haveReference = true;
            }
            int best = 0;
            int bestD = 7;
            for (int k = 0; k < n; ++k) {
                // d is the pitch-class distance to the reference, 0..6. bestD starts at 7, so some
                // voice is always chosen, and ties keep the lower index.
                const int d = std::abs(Mod(std::abs(reference - voices[k].note) + 6, 12) - 6);
                if (d < bestD) {
                    bestD = d;
                    best = k;
                }
            }
            // x is the octave move that puts the chosen voice d away from the reference: reference
            // 72 and note 62 give d = 2, and 72 − 62 − 2 = 8 is no octave multiple, so x = 12 and
            // the voice becomes 74.
            int x = reference - voices[best].note - bestD;
            if (Mod(x, 12) != 0) {
                x = reference - voices[best].note + bestD;
                if (Mod(x, 12) != 0)
                    Report("(X mod 12) <> 0");
            }
            // When the chosen voice is the top one, the whole chord moves by x; otherwise the
            // voices above it also drop an octave and the list is sorted again.
            if (best == n - 1) {
                for (TQuestionTone& v : voices)
                    v.note = ClampNote(v.note + x);
            } else {
                std::vector<TQuestionTone> moved;
                for (int k = best + 1; k < n; ++k) {
                    TQuestionTone v = voices[k];
                    v.note = ClampNote(v.note - 12 + x);
                    InsertAscending(moved, v);
                }
                for (int k = 0; k <= best; ++k) {
                    TQuestionTone v = voices[k];
                    v.note = ClampNote(v.note + x);
                    InsertAscending(moved, v);
                }
                voices = std::move(moved);
            }
        }
        if (type == 23) // 7(b9): the root must not stand a semitone under the minor ninth
            SeparateClashingVoices(voices);
        if (o.addBass) {
            TQuestionTone bass = rootVoice;
            bass.note = ClampNote(rootVoice.note - 12);
            bass.lowVoice = 1;
            // Below the chord by at least a fifth, even when voice leading moved the chord down.
            while (voices.front().note - bass.note < 7 && bass.note - 12 >= -128)
                bass.note = static_cast<int8_t>(bass.note - 12);
            voices.insert(voices.begin(), bass);
        }
    }

    int total = 0;
    bool dropped = false;
    int lowHigh = -1000, lowLow = 1000;
    bool haveLow = false;
    for (int e = 0; e < count; ++e) {
        // Set before item e's voices are copied, so an item skipped after out is full gets the end
        // position as its start.
        counters[e] = total;
        const std::vector<TQuestionTone>& voices = voicesOf[e];
        for (size_t k = 0; k < voices.size(); ++k) {
            if (total >= static_cast<int>(out.size())) {
                dropped = true;
                break;
            }
            TQuestionTone v = voices[k];
            // The last voice of each item ends its bar; every written voice has its accent and
            // note value reset and its mark set to 2.
            v.barEnd = k + 1 == voices.size() ? 1 : 0;
            v.accent = 0;
            v.noteValue = 0;
            v.mark = 2;
            if (v.lowVoice) {
                haveLow = true;
                const int written = v.note + v.accidental;
                lowHigh = std::max(lowHigh, written);
                lowLow = std::min(lowLow, written);
            }
            out[total++] = v;
        }
        // When out fills up, the last voice written is made to end its bar, and later items add
        // nothing.
        if (dropped && total > 0)
            out[total - 1].barEnd = 1;
    }
    counters[count] = total;
    // Low-voice marks are kept only while the written low voices lie mostly below 60: low voices
    // at 55 and 70 give 10 > 5, so every mark in out is cleared.
    if (haveLow && lowHigh - 60 > 60 - lowLow)
        for (int i = 0; i < total; ++i)
            out[i].lowVoice = 0;
    if (dropped)
        Report("Too many voices for the voice list; the last ones were left out");
    return total;
}

int SpellChordVoices(std::span<const TQuestionTone> items, std::span<int> counters, std::span<TQuestionTone> out,
                     const TSpellOptions& options)
{
    // Uses the global Definitions table.
    return SpellChordVoices(items, counters, out, options, Definitions);
}

// ---------------------------------------------------------------- inversions

namespace {

void SortByPitch(TChordRecord& r)
{
    // stable_sort keeps tones of equal pitch in their earlier order.
    std::stable_sort(r.tones, r.tones + r.count,
                     [](const TChordTone& a, const TChordTone& b) { return a.pitch < b.pitch; });
}

void Shift(TChordRecord& r, int semitones)
{
    for (int i = 0; i < r.count; ++i)
        r.tones[i].pitch = static_cast<int8_t>(std::clamp(r.tones[i].pitch + semitones, -128, 127));
}

} // namespace

// chords[0] is the root-position chord and is kept; once mode 1 or 2 goes past its early returns,
// every record after it is replaced by the generated ones. Any other mode leaves chords unchanged,
// and only the first kMaxItemTones tones count.
void BuildChordInversions(std::vector<TChordRecord>& chords, uint8_t mode)
{
    if (chords.empty())
        return;
    const TChordRecord root = chords[0];
    const int c = std::min<int>(root.count, kMaxItemTones);
    if (mode == 1) {
        if (c < 2)
            return;
        // With up to four tones each rotation is an inversion, c − 1 of them; from five tones up
        // the root stays in the bass, leaving c − 2. Tones 0, 4, 7, 10 in third inversion become
        // 10, 12, 16, 19, and the bass 10 ≥ 9 shifts them to −2, 0, 4, 7.
        const int n = c <= 4 ? c - 1 : c - 2;
        chords.resize(1);
        for (int i = 1; i <= n; ++i) {
            TChordRecord r{};
            r.count = static_cast<uint8_t>(c);
            int k = 0;
            if (c <= 4) {
                for (int j = i; j < c; ++j)
                    r.tones[k++] = root.tones[j];
                for (int j = 0; j < i; ++j) {
                    r.tones[k] = root.tones[j];
                    r.tones[k++].pitch = static_cast<int8_t>(root.tones[j].pitch + 12);
                }
            } else {
                // Five tones and more: the root stays in the bass, tones 2..i+1 go an octave up.
                r.tones[k++] = root.tones[0];
                for (int j = i + 1; j < c; ++j)
                    r.tones[k++] = root.tones[j];
                for (int j = 1; j <= i; ++j) {
                    r.tones[k] = root.tones[j];
                    r.tones[k++].pitch = static_cast<int8_t>(root.tones[j].pitch + 12);
                }
            }
            SortByPitch(r);
            // A bass of 9 semitones or more above the root takes the chord down an octave.
            if (r.tones[0].pitch >= 9)
                Shift(r, -12);
            chords.push_back(r);
        }
    } else if (mode == 2) {
        // Other voicings. With five or six tones the root stays first and only the tones above it
        // are permuted; the root is then the predecessor of the first permuted tone. Each tone below
        // its predecessor goes up by whole octaves until it lies above it. Then h = (top - bottom)
        // div 2; when h > 12 the voicing comes down 12 x (h div 12); after that it comes down one
        // more octave when its lowest tone is still 9 or more.
        if (c > 6)
            return;
        // fixed is 1 when the root is held first; p, the number of permuted tones, is then 3..5
        // and selects a block of VoicingPermutations rows.
        const int fixed = c > 4 ? 1 : 0;
        const int p = c - fixed;
        if (p < 3)
            return;
        chords.resize(1);
        for (int v = 0; v < VoicingCounts[p]; ++v) {
            const auto& row = VoicingPermutations[VoicingStart[p] + v];
            TChordRecord r{};
            r.count = static_cast<uint8_t>(c);
            int k = 0;
            if (fixed)
                r.tones[k++] = root.tones[0];
            for (int j = 0; j < p; ++j)
                r.tones[k++] = root.tones[fixed + row[j] - 1];
            for (int j = 1; j < c; ++j) {
                const int pred = r.tones[j - 1].pitch;
                if (r.tones[j].pitch < pred) {
                    // Equal pitches move too, so each tone ends strictly above its predecessor:
                    // predecessor 16 and tone 4 give 12 / 12 + 1 = 2 octaves, 28.
                    const int octaves = (pred - r.tones[j].pitch) / 12 + 1;
                    r.tones[j].pitch = static_cast<int8_t>(std::clamp(r.tones[j].pitch + 12 * octaves, -128, 127));
                }
            }
            int lowest = r.tones[0].pitch, top = r.tones[0].pitch;
            for (int j = 1; j < c; ++j) {
                lowest = std::min<int>(lowest, r.tones[j].pitch);
                top = std::max<int>(top, r.tones[j].pitch);
            }
            // Tones 0, 16, 31 give h = 15 and down = 12, and the lowest tone lands at −12, so no
            // further octave is taken.
            const int h = (top - lowest) / 2;
            int down = h > 12 ? 12 * (h / 12) : 0;
            if (lowest - down >= 9)
                down += 12;
            Shift(r, -down);
            chords.push_back(r);
        }
    }
}

} // namespace kv
