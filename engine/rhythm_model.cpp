// The rhythm object: creation, turning a rhythm block into generation rules, the time-signature
// queries and the exchange of notes with the melody generator.
#include "engine/rhythm.h"

#include "core/text_table.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

namespace kv {

namespace {

// Creates the rhythm object and turns an exercise setup block into the patterns, combination
// lengths and allowed time signatures that generation draws from. ApplySetup calls
// SelectTimeSignature and AppendItem and ends with MakeCombinations. GroupAt underlies the group
// queries, which reduce a position to its place in the bar and its group. g_glyphSource, set
// through SetRhythmGlyphSource, is read only in the constructor, so it must be installed before
// rhythm objects are made. Notes move to and from the melody generator's tones in list 0.
IRhythmGlyphSource* g_glyphSource = nullptr;

std::string EnglishRhythmText(int id)
{
    // English texts used when the text table has none; an unknown id gives an empty string.
    switch (id) {
    case 811:
        return "Excellent! The rhythm is perfect.";
    case 812:
        return "Very good! Almost perfect.";
    case 813:
        return "Good. Watch the timing.";
    case 814:
        return "%d of %d notes correct.";
    case 816:
        return "None of the claps matched. Try again.";
    case 817:
        return "All notes clapped, but %d were held too long or too short.";
    case 818:
        return "Extra notes: %d.";
    case 819:
        return "Notes missing or wrong: %d.";
    case 942:
        return "No rhythm can be made with the chosen note values and time signature. "
               "Please choose more note values.";
    case 5005:
        return "Error";
    default:
        return {};
    }
}

} // namespace

std::string RhythmText(int id)
{
    // A non-empty text table entry wins; an empty or missing one falls back to English.
    if (const LangString* text = LangTextVariable(id); text && !text->empty())
        return *text;
    return EnglishRhythmText(id);
}

// Returns the source installed before, so that a caller can restore it.
IRhythmGlyphSource* SetRhythmGlyphSource(IRhythmGlyphSource* source) { return std::exchange(g_glyphSource, source); }

// Tempo is held to at least 1, so zero or negative tempos do not divide by zero; 672 ticks at
// tempo 120 give 60480 / 120 = 504 ms.
int32_t RhythmTicksToMs(int64_t ticks, int tempo) { return int32_t(ticks * 90 / std::max(tempo, 1)); }

// The inverse of RhythmTicksToMs; both truncate, so a round trip can lose a tick or a millisecond.
int32_t RhythmMsToTicks(int64_t ms, int tempo) { return int32_t(ms * std::max(tempo, 1) / 90); }

int NoteWidth(int ticks, int notationSpacing)
{
    // For a note of 672 ticks, spacings 0, 1 and 2 give widths 84, 45 and 29; any other spacing
    // gives every note 17 px.
    switch (notationSpacing) {
    case 0:
        return ticks / 8;
    case 1:
        return ticks / 21 + 13;
    case 2:
        return ticks / 45 + 15;
    default:
        return 17;
    }
}

// ---------------------------------------------------------------- creation

tBasicRhythm::tBasicRhythm()
{
    StaffFrame = std::make_unique<tBasicStaff>();
    SecondFrame = nullptr;
    ForcedLastValue = 0;
    BarTicks = RhythmTicksPerWhole;
    // Pictures come from the installed glyph source, if any. A false result or an exception is
    // reported, and construction goes on without them.
    if (g_glyphSource) {
        bool ok = false;
        try {
            ok = g_glyphSource->NoteValueGlyphs(NoteValueGlyphs);
            for (int i = 1; i <= TimeSignatureCount; ++i)
                TimeSignatureGlyphs[size_t(i)] = g_glyphSource->TimeSignatureGlyph(i);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok)
            ShowMessage("error reading noteimages");
    }
    TimeSignatureDefs = kv::TimeSignatureDefs;
    // Starts in time signature 4 with every note record reset.
    SelectTimeSignature(4);
    for (int i = 0; i < RhythmNoteCount; ++i)
        Notes[size_t(i)] = FreshNote();
}

tBasicRhythm::~tBasicRhythm() = default;

tClapRhythm::tClapRhythm()
{
    ClapCount = 0;
    EvaluateLength = 0;
}

tNotationRhythm::tNotationRhythm() { UndoCount = 0; }

TRhythmNote tBasicRhythm::FreshNote() { return TRhythmNote{}; }

// ---------------------------------------------------------------- setup

void tBasicRhythm::SelectTimeSignature(int Number)
{
    // Out-of-range numbers fall back to 4. Beat and bar ticks follow from the definition, and
    // unlisted groups get length 0.
    if (Number < 1 || Number > TimeSignatureCount)
        Number = 4;
    const TTimeSignatureDef& def = TimeSignatureDefs[size_t(Number)];
    CurrentTimeSignature = uint8_t(Number);
    BeatTicks = RhythmTicksPerWhole / def.Denominator;
    BarTicks = def.Numerator * BeatTicks;
    for (int g = 0; g < 4; ++g)
        GroupTicks[size_t(g)] = g < def.GroupCount ? uint16_t(def.Groups[g].Beats * BeatTicks) : 0;
}

void tBasicRhythm::AppendItem(int Value, int Kind, bool StartsPattern)
{
    // PatternEnds[k] holds the index of pattern k's last item, with items counted from 1 and
    // PatternEnds[0] = 0. A new pattern starts empty at the previous pattern's end, and an item
    // arriving before any pattern is dropped.
    if (StartsPattern) {
        if (PatternCount >= RhythmMaxPatterns) {
            ShowMessage("SetupItem buffer full");
            return;
        }
        ++PatternCount;
        PatternEnds[size_t(PatternCount)] = PatternEnds[size_t(PatternCount - 1)];
        PatternTicks[size_t(PatternCount)] = 0;
    } else if (PatternCount == 0) {
        return;
    }
    const int end = PatternEnds[size_t(PatternCount)] + 1;
    // If the item buffer is full, a newly started pattern stays empty with 0 ticks, and
    // GenerateRhythm skips it.
    if (end > RhythmMaxItems) {
        ShowMessage("SetupItem buffer full");
        return;
    }
    PatternTicks[size_t(PatternCount)] += RhythmNoteTicks(Value, Kind);
    PatternEnds[size_t(PatternCount)] = end;
    SetupItems[size_t(end)] = TRhythmSetupItem{uint8_t(Value), uint8_t(Kind), {0, 0}};
}

void tBasicRhythm::MakeCombinations()
{
    CombinationCount = 0;
    if (PatternCount == 0)
        return;
    // first is the shortest pattern and second the shortest pattern that is not a multiple of it.
    // IsReachable accepts any multiple of a listed length.
    int first = PatternTicks[1];
    for (int g = 2; g <= PatternCount; ++g)
        first = std::min(first, int(PatternTicks[size_t(g)]));
    if (first <= 0)
        return;
    Combinations[0] = first;
    CombinationCount = 1;

    int second = 0;
    for (int g = 1; g <= PatternCount; ++g) {
        const int len = PatternTicks[size_t(g)];
        if (len % first != 0 && (second == 0 || len < second))
            second = len;
    }
    if (second == 0)
        return;
    Combinations[1] = second;
    CombinationCount = 2;

    // Sums of both below a half note that are multiples of neither. The list is full at 13; that
    // is reported once and the remaining sums are left out.
    const int half = 2 * RhythmTicksPerQuarter;
    // With lengths 4 and 6 below a larger half note, 4 + 6 = 10 and 8 + 6 = 14 are added, while 4
    // + 12 = 16 is skipped as a multiple of 4.
    for (int a = 1; a <= half / first; ++a)
        for (int b = 1; b <= half / second; ++b) {
            const int sum = a * first + b * second;
            if (sum >= half || sum % first == 0 || sum % second == 0)
                continue;
            const auto end = Combinations.begin() + CombinationCount;
            if (std::find(Combinations.begin(), end, sum) != end)
                continue;
            if (CombinationCount >= RhythmMaxCombinations) {
                ShowMessage("List of note combinations exceeded");
                return;
            }
            Combinations[size_t(CombinationCount++)] = sum;
        }
}

void tBasicRhythm::ApplySetup(const TRhythmExerciseSetup& Block)
{
    TimeSignatureCountAllowed = 0;
    // Without any allowed time signature, 4 is used.
    for (int i = 1; i <= TimeSignatureCount; ++i)
        if (Block.TimeSignatures[i - 1] != 0)
            TimeSignatures[TimeSignatureCountAllowed++] = uint8_t(i);
    if (TimeSignatureCountAllowed == 0)
        TimeSignatures[TimeSignatureCountAllowed++] = 4;
    SelectTimeSignature(TimeSignatures[0]);

    PatternCount = 0;
    PatternEnds[0] = 0;
    SyncopationPatterns = 0;
    // Patterns are appended as single plain values, then triplets of three equal items with values
    // 2..5, then dotted values, then the special patterns.
    for (int v = 1; v <= 6; ++v)
        if (Block.PlainValues[v - 1] != 0)
            AppendItem(v, 0, true);
    for (int t = 0; t < 4; ++t)
        if (Block.Triplets[t] != 0)
            for (int i = 0; i < 3; ++i)
                AppendItem(t + 2, 2, i == 0);
    for (int v = 1; v <= 5; ++v)
        if (Block.Dotted[v - 1] != 0)
            AppendItem(v, 1, true);
    for (int s = 1; s <= 8; ++s) {
        if (Block.Patterns[s - 1] == 0)
            continue;
        // The bit index is PatternCount before the pattern is appended, which is the same 0-based
        // u that GenerateRhythm tests; only the first 32 patterns can carry the mark.
        if (s == 8 && PatternCount < 32)
            SyncopationPatterns |= 1u << PatternCount;
        const TSpecialPattern& pattern = SpecialPatterns[size_t(s)];
        for (int i = 0; i < pattern.Count; ++i)
            AppendItem(pattern.Values[i], 0, i == 0);
    }
    MakeCombinations();

    Ties = Block.Ties;
    Rests = Block.Rests;
    Bars = Block.Bars;
    Swing = Block.Swing;
    Corrections = Block.Changes;
    Evaluation = Block.Strictness;
    ClapsShown = 0;
    NoteEnd = {0, RhythmListCapacity};
}

// ---------------------------------------------------------------- position queries

void tBasicRhythm::GroupAt(int q, int& start, int& length, int& pulses) const
{
    // Walks the groups from the bar start, repeating the last listed group and treating 0 beats or
    // pulses as 1; the last group is cut at the bar end. In a 7-beat bar with groups 2 and 2
    // listed, the groups become 2, 2, 2 and 1.
    const TTimeSignatureDef& def = TimeSignatureDefs[CurrentTimeSignature];
    const int listed = std::clamp(int(def.GroupCount), 1, 4);
    start = 0;
    for (int g = 0;; ++g) {
        const int k = std::min(g, listed - 1);
        length = std::max(1, int(def.Groups[k].Beats)) * BeatTicks;
        pulses = std::max(1, int(def.Groups[k].Pulses));
        if (start + length >= BarTicks) {
            length = BarTicks - start; // the last group ends with the bar
            return;
        }
        if (q < start + length)
            return;
        start += length;
    }
}

bool tBasicRhythm::IsOnPulse(int p) const
{
    const int q = FloorMod(p, BarTicks);
    int start, length, pulses;
    GroupAt(q, start, length, pulses);
    // A group of 12 ticks with 3 pulses has pulses at 0, 4 and 8 ticks from its start.
    const int pulse = std::max(1, length / pulses);
    return (q - start) % pulse == 0;
}

bool tBasicRhythm::IsGroupStart(int p) const
{
    const int q = FloorMod(p, BarTicks);
    int start, length, pulses;
    GroupAt(q, start, length, pulses);
    return q == start;
}

int tBasicRhythm::GroupTicksAt(int p) const
{
    const int q = FloorMod(p, BarTicks);
    int start, length, pulses;
    GroupAt(q, start, length, pulses);
    return length;
}

int tBasicRhythm::TicksToGroupEnd(int p) const
{
    const int q = FloorMod(p, BarTicks);
    int start, length, pulses;
    GroupAt(q, start, length, pulses);
    // At a group start this is the whole group's length.
    return start + length - q;
}

bool tBasicRhythm::IsReachable(int p) const
{
    // Exactly one bar is reachable even without combinations; 0 is reachable whenever a
    // combination exists.
    if (p < 0)
        return false;
    if (p == BarTicks)
        return true;
    for (int i = 0; i < CombinationCount; ++i)
        if (Combinations[size_t(i)] > 0 && p % Combinations[size_t(i)] == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------- melody notes

void tBasicRhythm::LoadMelodyNotes(const TQuestionTone* Tones, int Count)
{
    // Fills list 0 from index 1 with plain notes whose played length is their written length.
    Count = std::clamp(Count, 0, RhythmListCapacity);
    NoteEnd[0] = uint16_t(Count);
    for (int i = 1; i <= Count; ++i) {
        const TQuestionTone& tone = Tones[i - 1];
        TRhythmNote& note = Notes[size_t(i)];
        note = FreshNote();
        note.Value = tone.noteValue;
        note.Kind = 0;
        note.Ticks = RhythmNoteTicks(tone.noteValue, 0);
        note.PlayedTicks = note.Ticks;
        note.Accent = tone.accent;
        note.BarEnd = tone.barEnd;
        note.BeamGroup = tone.beamGroup;
        note.BeamBreak = tone.beamFlag;
    }
}

void tBasicRhythm::StoreMelodyNotes(TQuestionTone* Tones, int Last) const
{
    // Last is 0-based, so Last + 1 tones are written. duration takes PlayedTicks, so any swing is
    // kept.
    Last = std::min(Last, RhythmListCapacity - 1);
    for (int i = 0; i <= Last; ++i) {
        const TRhythmNote& note = Notes[size_t(i + 1)];
        TQuestionTone& tone = Tones[i];
        tone.noteValue = note.Value;
        tone.barEnd = note.BarEnd;
        tone.beamGroup = note.BeamGroup;
        tone.beamFlag = note.BeamBreak;
        tone.accent = note.Accent;
        tone.duration = note.PlayedTicks;
    }
}

} // namespace kv
