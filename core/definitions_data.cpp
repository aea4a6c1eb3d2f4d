// The built-in items of the definitions table, written as a musician reads them.
//
// Chords, inversions and scales are spelled note names over C: the first tone lies in the octave
// from middle C (60) up ("_" in front puts it an octave lower), every further tone is the next
// such note above the one before. "b" is a flat, "#" a sharp. The third column says where the item
// comes from (chord tones as degrees, scale formula, mode of a parent scale); a musician can check
// each line against it. Progressions are written as their chord symbols, Roman degree of the root
// over the key's tonic plus the chord-quality suffix; minor progressions count from the minor tonic.
//
// Suggested guitar strings (chords and inversions) are worked out from standard tuning as the
// fretboard writes it (strings 1..6: 76 71 67 62 57 52): one string per tone, higher tones on higher
// strings, frets 0..15, the smallest stretch between the fretted tones, then the lowest position;
// an octave higher when the chord lies too low to be played as written. A chord that cannot be laid
// out that way (six tones within an octave and a half) gets each tone on the first string that
// reaches it, as the fretboard does for a single tone.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/definitions.h"
#include "core/tone_naming.h"

namespace kv {

namespace {

struct ItemSource {
    const char* name;
    const char* tones;
    const char* origin;
};

// Chords 1..31. Items 28..31 are built in but count as user slots.
constexpr ItemSource kChords[] = {
    {"Major", "C E G", "1 3 5"},
    {"Minor", "C Eb G", "1 b3 5"},
    {"mb5", "C Eb Gb", "1 b3 b5 (diminished triad)"},
    {"+", "C E G#", "1 3 #5 (augmented triad)"},
    {"sus2", "C D G", "1 2 5"},
    {"sus4", "C F G", "1 4 5"},
    {"7", "C E G Bb", "1 3 5 b7 (dominant seventh)"},
    {"mi7", "C Eb G Bb", "1 b3 5 b7"},
    {"maj7", "C E G B", "1 3 5 7"},
    {"mi,maj7", "C Eb G B", "1 b3 5 7"},
    {"dim7", "C Eb Gb Bbb", "1 b3 b5 bb7"},
    {"7(b5)", "C E Gb Bb", "1 3 b5 b7"},
    {"mi7(b5)", "C Eb Gb Bb", "1 b3 b5 b7 (half-diminished)"},
    {"7(#5)", "C E G# Bb", "1 3 #5 b7"},
    {"sus4,7", "C F G Bb", "1 4 5 b7"},
    {"6", "C E G A", "1 3 5 6"},
    {"mi6", "C Eb G A", "1 b3 5 6"},
    {"maj7(13)", "C E G A B", "1 3 5 6(13) 7"},
    {"maj9", "C E G B D", "1 3 5 7 9"},
    {"maj13", "C E G A B D", "1 3 5 13 7 9 (eleventh left out)"},
    {"mi6/9", "C Eb G A D", "1 b3 5 6 9"},
    {"mi,maj9", "C Eb G B D", "1 b3 5 7 9"},
    {"mi,maj13", "C Eb G A B D", "1 b3 5 13 7 9 (eleventh left out)"},
    {"7(b9)", "C E G Bb Db", "1 3 5 b7 b9"},
    {"9", "C E G Bb D", "1 3 5 b7 9"},
    {"7(#9)", "C E G Bb D#", "1 3 5 b7 #9"},
    {"mi9", "C Eb G Bb D", "1 b3 5 b7 9"},
    {"Neapolitan sixth", "F Ab Db", "bII in first inversion (C minor: Db/F)"},
    {"Italian sixth", "_Ab C F#", "b6 1 #4 (C minor, resolves to G)"},
    {"German sixth", "_Ab C Eb F#", "b6 1 b3 #4"},
    {"French sixth", "_Ab C D F#", "b6 1 2 #4"},
};
static_assert(std::size(kChords) == kFilledChords);

struct InversionSource {
    const char* chordName;
    int chordType; // chord item - 1
    int inversion;
    const char* tones;
};

// Inversions 1..26: the chord's tones from the bass up; a bass 9 or more semitones above C puts the
// chord an octave lower (as the inversion builder does).
constexpr InversionSource kInversions[] = {
    {"Major", 0, 0, "C E G"},          {"Major", 0, 1, "E G C"},
    {"Major", 0, 2, "G C E"},          {"Minor", 1, 0, "C Eb G"},
    {"Minor", 1, 1, "Eb G C"},         {"Minor", 1, 2, "G C Eb"},
    {"mb5", 2, 0, "C Eb Gb"},          {"mb5", 2, 1, "Eb Gb C"},
    {"mb5", 2, 2, "Gb C Eb"},          {"maj7", 8, 0, "C E G B"},
    {"maj7", 8, 1, "E G B C"},         {"maj7", 8, 2, "G B C E"},
    {"maj7", 8, 3, "_B C E G"},        {"7", 6, 0, "C E G Bb"},
    {"7", 6, 1, "E G Bb C"},           {"7", 6, 2, "G Bb C E"},
    {"7", 6, 3, "_Bb C E G"},          {"mi7", 7, 0, "C Eb G Bb"},
    {"mi7", 7, 1, "Eb G Bb C"},        {"mi7", 7, 2, "G Bb C Eb"},
    {"mi7", 7, 3, "_Bb C Eb G"},       {"mi7(b5)", 12, 0, "C Eb Gb Bb"},
    {"mi7(b5)", 12, 1, "Eb Gb Bb C"},  {"mi7(b5)", 12, 2, "Gb Bb C Eb"},
    {"mi7(b5)", 12, 3, "_Bb C Eb Gb"}, {"+", 3, 0, "C E G#"},
};
static_assert(std::size(kInversions) == kBuiltInInversions);
constexpr const char* kInversionWords[] = {"root position", "1st inversion", "2nd inversion", "3rd inversion"};

// Scales 1..31: every scale but the chromatic one ends on the octave.
constexpr ItemSource kScales[] = {
    {"Ionian (major)", "C D E F G A B C", "1 2 3 4 5 6 7"},
    {"Dorian", "C D Eb F G A Bb C", "1 2 b3 4 5 6 b7"},
    {"Phrygian", "C Db Eb F G Ab Bb C", "1 b2 b3 4 5 b6 b7"},
    {"Lydian", "C D E F# G A B C", "1 2 3 #4 5 6 7"},
    {"Mixolydian", "C D E F G A Bb C", "1 2 3 4 5 6 b7"},
    {"Aeolian (minor)", "C D Eb F G Ab Bb C", "1 2 b3 4 5 b6 b7"},
    {"Locrian", "C Db Eb F Gb Ab Bb C", "1 b2 b3 4 b5 b6 b7"},
    {"Harmonic minor", "C D Eb F G Ab B C", "1 2 b3 4 5 b6 7"},
    {"Melodic minor", "C D Eb F G A B C", "1 2 b3 4 5 6 7 (ascending form)"},
    {"Wholetone", "C D E F# G# A# C", "1 2 3 #4 #5 #6"},
    {"Chromatic", "C Db D Eb E F F# G Ab A Bb B", "harmonic chromatic spelling, twelve tones"},
    {"Major pentatonic", "C D E G A C", "1 2 3 5 6"},
    {"Minor pentatonic", "C Eb F G Bb C", "1 b3 4 5 b7"},
    {"Blues", "C Eb F F# G Bb C", "1 b3 4 #4 5 b7"},
    {"Major bebop", "C D E F G G# A B C", "major scale with #5 added"},
    {"Minor bebop", "C D Eb E F G A Bb C", "Dorian with 3 added"},
    {"Ionian (#5)", "C D E F G# A B C", "1 2 3 4 #5 6 7 (harmonic minor, mode 3)"},
    {"Dorian (b2)", "C Db Eb F G A Bb C", "1 b2 b3 4 5 6 b7 (melodic minor, mode 2)"},
    {"Dorian (#4)", "C D Eb F# G A Bb C", "1 2 b3 #4 5 6 b7 (harmonic minor, mode 4)"},
    {"Lydian (#2)", "C D# E F# G A B C", "1 #2 3 #4 5 6 7 (harmonic minor, mode 6)"},
    {"Lydian (#5)", "C D E F# G# A B C", "1 2 3 #4 #5 6 7 (melodic minor, mode 3)"},
    {"Lydian (b7)", "C D E F# G A Bb C", "1 2 3 #4 5 6 b7 (melodic minor, mode 4)"},
    {"Locrian (#2)", "C D Eb F Gb Ab Bb C", "1 2 b3 4 b5 b6 b7 (melodic minor, mode 6)"},
    {"Locrian (#6)", "C Db Eb F Gb A Bb C", "1 b2 b3 4 b5 6 b7 (harmonic minor, mode 2)"},
    {"Dim (1-\xBD)", "C D Eb F Gb Ab A B C", "whole step, half step, ..."},
    {"Dim (\xBD-1)", "C Db Eb E F# G A Bb C", "half step, whole step, ..."},
    {"Phrygian (#3)", "C Db E F G Ab Bb C", "1 b2 3 4 5 b6 b7 (Phrygian dominant, harmonic minor mode 5)"},
    {"Mixolydian (b6)", "C D E F G Ab Bb C", "1 2 3 4 5 b6 b7 (melodic minor, mode 5)"},
    {"Altered", "C Db Eb Fb Gb Ab Bb C", "1 b2 b3 b4 b5 b6 b7 (super Locrian, melodic minor mode 7)"},
    {"Dominant bebop", "C D E F G A Bb B C", "Mixolydian with 7 added"},
    {"Hungarian minor", "C D Eb F# G Ab B C", "1 2 b3 #4 5 b6 7"},
};
static_assert(std::size(kScales) == kBuiltInScales);

// Interval names of n = 0..19 semitones; the larger ones have no built-in name.
constexpr const char* kIntervalNames[] = {"1",  "2-", "2", "3-", "3", "4",   "5-", "5",  "6-",  "6",
                                          "7-", "7",  "8", "9-", "9", "10-", "10", "11", "12-", "12"};

// Progressions 1..35. 8, 9, 11 and 33 (major) and 34 and 35 (minor) carry the melodies of melodic
// dictation; 11, 13 and 15 are played by the sound test; 1 and 2 are in the default setup.
constexpr const char* kProgressions[] = {
    "V - I",                                   // 1 authentic cadence
    "IV - I",                                  // 2 plagal cadence
    "V 7 - I",                                 // 3
    "I - V",                                   // 4 half cadence
    "V 7 - VI mi",                             // 5 deceptive cadence
    "IV - V - I",                              // 6
    "II mi - V - I",                           // 7
    "I - IV - V 7 - I",                        // 8 melody
    "I - II mi - V 7 - I",                     // 9 melody
    "I - VI mi - IV - V",                      // 10
    "II mi7 - V 7 - I maj7",                   // 11 melody, sound test
    "VI mi - II mi - V - I",                   // 12
    "I maj7 - VI mi7 - II mi7 - V 7 - I maj7", // 13 sound test
    "II mi7 - V 7 - I 6",                      // 14
    "II mi7(b5) - V 7(b9) - I maj7",           // 15 sound test
    "I - bVII - IV - I",                       // 16 Mixolydian cadence
    "I - IV mi - I",                           // 17 minor plagal cadence in major
    "bVI - bVII - I",                          // 18
    "II 7 - V 7 - I",                          // 19 secondary dominant
    "II mi7 - bII 7 - I maj7",                 // 20 tritone substitution
    "I - I 7 - IV - IV mi - I",                // 21
    "III mi7 - VI 7 - II mi7 - V 7 - I maj7",  // 22
    "I - III mi - IV - V",                     // 23
    "V sus4 - V 7 - I",                        // 24 suspension
    "I - V - VI mi - IV",                      // 25
    "VI mi7 - II mi7 - V 7 - I maj7",          // 26
    "IV - II mi - V 7 - I",                    // 27
    "V 7 - I mi",                              // 28 minor
    "IV mi - I mi",                            // 29 minor plagal cadence
    "I mi - bVI - bVII - I mi",                // 30 Aeolian cadence
    "II mi7(b5) - V 7(b9) - I mi6",            // 31 minor II-V-I
    "I mi - bVII - bVI - V 7",                 // 32 Andalusian cadence
    "I - VI mi - II mi - V 7 - I",             // 33 melody
    "I mi - IV mi - V 7 - I mi",               // 34 melody (minor)
    "I mi - bVI - II mi7(b5) - V 7 - I mi",    // 35 melody (minor)
};
static_assert(std::size(kProgressions) == kFilledProgressions);

[[noreturn]] void Bad(const std::string& what) { throw std::logic_error("built-in definitions: " + what); }

struct Spelled {
    int pitchClass; // may be -1 (Cb) or 12 (B#)
    int accidental;
    bool lower;
};

Spelled ParseNote(const std::string& token)
{
    size_t i = 0;
    Spelled s{0, 0, false};
    if (i < token.size() && token[i] == '_') {
        s.lower = true;
        ++i;
    }
    if (i >= token.size())
        Bad("empty note");
    static const char kLetters[] = "CDEFGAB";
    const char* at = std::strchr(kLetters, token[i]);
    if (!at || !*at)
        Bad("bad letter in " + token);
    const int natural = StepSemitones[at - kLetters];
    for (++i; i < token.size(); ++i) {
        if (token[i] == 'b')
            ++s.accidental;
        else if (token[i] == '#')
            --s.accidental;
        else
            Bad("bad accidental in " + token);
    }
    s.pitchClass = natural - s.accidental;
    return s;
}

std::vector<std::string> Split(const std::string& text, const std::string& sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + sep.size();
    }
    return parts;
}

int ParseTones(const char* text, TChordEntry& entry)
{
    int count = 0;
    int previous = 0;
    for (const std::string& token : Split(text, " ")) {
        if (count == kMaxItemTones)
            Bad(std::string("too many tones in ") + text);
        const Spelled s = ParseNote(token);
        int pitch;
        if (count == 0) {
            pitch = 60 + s.pitchClass - (s.lower ? 12 : 0);
        } else {
            pitch = previous + 1;
            while (((pitch - s.pitchClass) % 12 + 12) % 12 != 0)
                ++pitch;
        }
        entry.tones[count].pitch = static_cast<int8_t>(pitch);
        entry.tones[count].accidental = static_cast<int8_t>(s.accidental);
        previous = pitch;
        ++count;
    }
    return count;
}

constexpr int kOpenStrings[7] = {0, 76, 71, 67, 62, 57, 52};

// Strings for the count tones of entry (see the comment at the top of this file).
void AssignSuggestedStrings(TChordEntry& entry, int count)
{
    for (int shift : {0, 12}) {
        bool found = false;
        int bestKey[3] = {};
        int bestStrings[6] = {};
        int strings[6];
        // Choose count of the six strings, in order from the lowest (6) up.
        const int total = 1 << 6;
        for (int mask = 0; mask < total; ++mask) {
            if (__builtin_popcount(static_cast<unsigned>(mask)) != count)
                continue;
            int k = 0;
            for (int s = 6; s >= 1; --s)
                if (mask & (1 << (s - 1)))
                    strings[k++] = s;
            bool playable = true;
            int lowFret = 99, highFret = 0;
            for (int t = 0; t < count && playable; ++t) {
                const int fret = entry.tones[t].pitch + shift - kOpenStrings[strings[t]];
                if (fret < 0 || fret > 15)
                    playable = false;
                else if (fret > 0) {
                    lowFret = std::min(lowFret, fret);
                    highFret = std::max(highFret, fret);
                }
            }
            if (!playable)
                continue;
            const int span = highFret >= lowFret ? highFret - lowFret : 0;
            const int key[3] = {span > 4 ? 1 : 0, span, highFret};
            if (!found || std::lexicographical_compare(key, key + 3, bestKey, bestKey + 3)) {
                found = true;
                std::copy(key, key + 3, bestKey);
                std::copy(strings, strings + count, bestStrings);
            }
        }
        if (found) {
            for (int t = 0; t < count; ++t)
                entry.tones[t].guitarString = static_cast<uint8_t>(bestStrings[t]);
            return;
        }
    }
    for (int t = 0; t < count; ++t) {
        entry.tones[t].guitarString = 0;
        for (int s = 1; s <= 6; ++s)
            if (kOpenStrings[s] <= entry.tones[t].pitch) {
                entry.tones[t].guitarString = static_cast<uint8_t>(s);
                break;
            }
    }
}

int ParseProgression(const char* text, TChordEntry& entry)
{
    int count = 0;
    for (const std::string& chord : Split(text, " - ")) {
        if (count == kMaxItemTones)
            Bad(std::string("too many chords in ") + text);
        const size_t blank = chord.find(' ');
        const std::string roman = chord.substr(0, blank);
        const std::string suffix = blank == std::string::npos ? std::string() : chord.substr(blank + 1);
        int degree = -1;
        for (int i = 0; i < 12; ++i)
            if (RomanDegrees[i] == roman)
                degree = i;
        int suffixIndex = -1;
        for (int i = 0; i < kChordSuffixCount; ++i)
            if (BuiltInChordSuffixes[i] == suffix)
                suffixIndex = i;
        if (degree < 0 || suffixIndex < 0)
            Bad("bad chord symbol " + chord);
        TChordTone& t = entry.tones[count++];
        t.pitch = static_cast<int8_t>(60 + degree);
        t.accidental = FlatSpelling[degree].accidental;
        t.chord = SuffixChordTypes[suffixIndex];
    }
    return count;
}

TDefinitionsTable BuildDefaultDefinitions()
{
    TDefinitionsTable table{};
    for (int i = 0; i < kFilledChords; ++i) {
        TChordEntry& e = table.Chords.entries[i];
        table.Chords.counts[i] = static_cast<uint8_t>(ParseTones(kChords[i].tones, e));
        AssignSuggestedStrings(e, table.Chords.counts[i]);
        SetNameText(table.Chords.names[i], kChords[i].name);
    }
    for (int i = 0; i < kBuiltInInversions; ++i) {
        const InversionSource& src = kInversions[i];
        TChordEntry& e = table.Inversions.entries[i];
        table.Inversions.counts[i] = static_cast<uint8_t>(ParseTones(src.tones, e));
        AssignSuggestedStrings(e, table.Inversions.counts[i]);
        e.tones[0].chord = static_cast<uint8_t>(src.chordType);
        e.tones[1].chord = static_cast<uint8_t>(src.inversion);
        SetNameText(table.Inversions.names[i],
                    std::string(src.chordName) + " (" + kInversionWords[src.inversion] + ")");
    }
    for (int n = 0; n < kBuiltInIntervals; ++n) {
        TChordEntry& e = table.Intervals.entries[n];
        const int pc = n % 12;
        e.tones[0] = {60, 0, 0, 0};
        e.tones[1] = {static_cast<int8_t>(60 + n), FlatSpelling[pc].accidental, 0, 0};
        table.Intervals.counts[n] = 2;
        if (n < static_cast<int>(std::size(kIntervalNames)))
            SetNameText(table.Intervals.names[n], kIntervalNames[n]);
    }
    for (int i = 0; i < kBuiltInScales; ++i) {
        table.Scales.counts[i] = static_cast<uint8_t>(ParseTones(kScales[i].tones, table.Scales.entries[i]));
        SetNameText(table.Scales.names[i], kScales[i].name);
    }
    for (int i = 0; i < kFilledProgressions; ++i)
        table.Progressions.counts[i] = static_cast<uint8_t>(
            ParseProgression(kProgressions[i], table.Progressions.entries[i]));
    return table;
}

} // namespace

const TDefinitionsTable& DefaultDefinitions()
{
    static const TDefinitionsTable table = BuildDefaultDefinitions();
    return table;
}

} // namespace kv
