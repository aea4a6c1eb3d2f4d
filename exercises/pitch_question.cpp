/*
 * Builds and draws the questions of the pitch exercises. A table per kind fixes capacities and
 * item limits. ApplySetup turns an exercise's setup block and the definitions table into the item
 * list, play styles, key list and a question bag. GenerateQuestion then draws key, item, play
 * style, inversion and root, and writes the question tones with letters, accidentals and guitar
 * strings; for melodic dictation it leaves the tones to the installed melody generator. Helpers at
 * file scope pick the letters of roots and key tonics. For the item kinds, ApplySetup has to run
 * first, or GenerateQuestion returns NoItems.
 */
#include "exercises/pitch_question.h"

#include "core/exercise_numbers.h"
#include "engine/guitar_board.h"
#include "platform/runtime.h"

#include <algorithm>

namespace kv {

// The constructor reads this table with PitchKinds.at(kind), so the rows must stand in the order
// of the kind numbers.
const std::array<TPitchKindInfo, PitchKindCount> PitchKinds = {{
    {KindChordID, NumberOf(TExercise::ChordId), 10, 12, 1, true, kBuiltInChords, kMaxItems},
    {KindChordInvID, NumberOf(TExercise::ChordInversion), 0, 12, 1, true, kBuiltInInversions, kMaxItems},
    {KindIntervalID, NumberOf(TExercise::IntervalId), 20, 12, 2, true, kBuiltInIntervals, kBuiltInIntervals},
    {KindScaleID, NumberOf(TExercise::Scales), 10, 12, 1, false, kBuiltInScales, kMaxItems},
    {KindMelodicDict, NumberOf(TExercise::MelodicDictation), 10, 64, 32, false, 0, 0},
    {KindChordProgID, NumberOf(TExercise::ChordProgression), 0, 12, 1, true, kBuiltInProgressions, kMaxItems},
    {KindIntervalSing, NumberOf(TExercise::IntervalSinging), 0, 12, 2, true, kBuiltInIntervals, kSungIntervalItems},
}};

// Linear search over the table; an exercise with no pitch kind gives -1.
int PitchKindOfExercise(int exercise)
{
    for (const TPitchKindInfo& k : PitchKinds)
        if (k.Exercise == exercise)
            return k.Kind;
    return -1;
}

namespace {
// A function-local static, so the generator exists on first use; SetMelodyGenerator replaces its
// contents.
TMelodyGenerator& MelodyGeneratorSlot()
{
    static TMelodyGenerator generator;
    return generator;
}

// A remainder that is never negative, e.g. Mod(-1, 12) = 11, which lets pitch and step arithmetic
// go below zero.
int Mod(int a, int n) { return ((a % n) + n) % n; }

// Letter steps of a pitch above the tonic of the major key with `key` fifths. A tone of the scale
// takes its degree whatever the signature (C-flat is the fourth of G-flat major), as the melody
// generator counts the degrees of its scales; a tone outside the scale is spelled from the flat
// (key 0 or flat) or the sharp spelling table.
int LetterStep(int pitch, int key)
{
    // Bit n is set when n semitones above the tonic lie in the major scale: 0, 2, 4, 5, 7, 9, 11.
    constexpr uint16_t majorScale = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11);
    const int tonic = MajorTonicPitch(key);
    const int above = Mod(pitch - tonic, 12);
    if ((majorScale >> above) & 1)
        return FlatSpelling[size_t(above)].step;
    auto step = [key](int pc) { return key > 0 ? SharpSpelling[size_t(pc)].step : FlatSpelling[size_t(pc)].step; };
    // Both pitches are spelled from the same table, so the difference of their letters, folded
    // into 0..6, is the number of letter steps above the tonic.
    return Mod(step(Mod(pitch, 12)) - step(tonic), 7);
}

constexpr uint16_t ScaleSet = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11);

// The letter on which the tonic of a key on pitch class `pitch` is written so that the key has the
// fewest accidentals: C-sharp minor (four sharps) rather than D-flat minor (eight flats), B-flat minor
// rather than A-sharp minor. `letter` is kept when it is as good (E-flat and D-sharp minor both have
// six).
int FewestAccidentalsLetter(int pitch, int letter, bool minor)
{
    static constexpr int letterFifths[7] = {0, 2, 4, -1, 1, 3, 5}; // C D E F G A B on the circle of fifths
    auto accidentals = [&](int l) {
        // sharps is the pitch's distance from the letter's natural, folded into -6..5. Each sharp
        // moves the key seven fifths, and minor takes three fifths off for the relative major. For
        // C-sharp minor: 0 + 7 − 3 = 4.
        const int sharps = Mod(pitch - StepSemitones[size_t(l)] + 6, 12) - 6;
        return std::abs(letterFifths[l] + 7 * sharps - (minor ? 3 : 0));
    };
    int best = letter;
    // Only letters within two semitones of the pitch are tried; because the test is a strict
    // less-than, the given letter wins ties.
    for (int l = 0; l < 7; ++l)
        if (std::abs(Mod(pitch - StepSemitones[size_t(l)] + 6, 12) - 6) <= 2 && accidentals(l) < accidentals(best))
            best = l;
    return best;
}
} // namespace

// True when the first voicing has tones and its first tone is not on pitch class 0.
bool BelongsToKey(const TPitchItem& item)
{
    return !item.Voicings.empty() && item.Voicings[0].count > 0 && Mod(item.Voicings[0].tones[0].pitch, 12) != 0;
}

// Minor when any tone of the first voicing falls on pitch class 3 or 8.
bool KeyOfItemIsMinor(const TPitchItem& item)
{
    if (item.Voicings.empty())
        return false;
    const TChordRecord& v = item.Voicings[0];
    for (int i = 0; i < v.count; ++i) {
        const int pc = Mod(v.tones[i].pitch, 12);
        if (pc == 3 || pc == 8)
            return true;
    }
    return false;
}

// Only chord-identification items that pass BelongsToKey are re-spelled. The root's letter is
// chosen for the fewest accidentals, then turned back into letter steps above the staff tonic's
// letter.
int TPitchQuestion::ChordFirstStep(const TPitchItem& item, int root, int firstStep) const
{
    if (Kind != KindChordID || !BelongsToKey(item))
        return firstStep;
    const int tonicLetter = TonicSteps(StaffKey + 3 * StaffMinor);
    const int letter = FewestAccidentalsLetter(Mod(root, 12), Mod(tonicLetter + firstStep, 7), KeyOfItemIsMinor(item));
    return Mod(letter - tonicLetter, 7);
}

// Returns the generator it replaces, so a caller can put it back afterwards.
TMelodyGenerator SetMelodyGenerator(TMelodyGenerator generator)
{
    TMelodyGenerator previous = std::move(MelodyGeneratorSlot());
    MelodyGeneratorSlot() = std::move(generator);
    return previous;
}

const TMelodyGenerator& MelodyGenerator() { return MelodyGeneratorSlot(); }

TPitchQuestion::TPitchQuestion(uint8_t kind)
{
    // at() throws for a kind outside the table; QuestionTones is sized to the kind's capacity at
    // once.
    const TPitchKindInfo& info = PitchKinds.at(kind);
    Kind = kind;
    ToneCapacity = info.ToneCapacity;
    MaxSameNote = info.MaxSameNote;
    StaffShowsChords = info.StaffShowsChords;
    FixedItemCount = info.FixedItemCount;
    QuestionTones.resize(ToneCapacity);
}

std::vector<std::string> PitchItemNames(uint8_t kind, const TDefinitionsTable& table)
{
    // Index 0 stays empty so that item numbers 1..kMaxItems index names directly; kinds not
    // listed, such as melodic dictation, get only empty names.
    std::vector<std::string> names(size_t(kMaxItems) + 1);
    for (int i = 1; i <= kMaxItems; ++i) {
        switch (kind) {
        case KindChordID:
            names[size_t(i)] = NameText(table.Chords.names[i - 1]);
            break;
        case KindChordInvID:
            names[size_t(i)] = NameText(table.Inversions.names[i - 1]);
            break;
        case KindIntervalID:
        case KindIntervalSing:
            names[size_t(i)] = NameText(table.Intervals.names[i - 1]);
            break;
        case KindScaleID:
            names[size_t(i)] = NameText(table.Scales.names[i - 1]);
            break;
        case KindChordProgID:
            // Progressions have no names of their own: the chords joined by " - ", cut to 51 bytes.
            names[size_t(i)] = ChordToneList(table.Progressions.entries[i - 1], table.Progressions.counts[i - 1])
                                   .substr(0, size_t(kItemNameMax));
            break;
        default:
            break;
        }
    }
    return names;
}

void TPitchQuestion::ApplySetup(TExerciseSetupRec& setup, const TDefinitionsTable& table)
{
    // Styles 1 and 2 become 5 and 6 for the kinds that call this. GenerateQuestion tests both 2
    // and 6 when it picks the reference tone and the direction.
    auto remapStyles = [this] {
        for (uint8_t& s : PlayStyles)
            if (s == 1 || s == 2)
                s = uint8_t(s + 4);
    };
    const std::vector<std::string> names = PitchItemNames(Kind, table);
    switch (Kind) {
    case KindChordID: {
        const TItemExerciseSetup& b = setup.ChordIdentification;
        BuildItemList(b, kMaxItems, table.Chords.counts, table.Chords.entries, names);
        // Position mode 3 becomes 5 for chords; mode 5 also checks a third tone and falls back to
        // 3 when it finds no root.
        if (PositionMode == 3)
            PositionMode = 5;
        remapStyles();
        break;
    }
    case KindChordInvID: {
        // This writes into the caller's setup block, so these kinds always build with inversion
        // mode 0.
        setup.ChordInversions.Inversions = 0;
        BuildItemList(setup.ChordInversions, kMaxItems, table.Inversions.counts, table.Inversions.entries, names);
        if (PositionMode == 3)
            PositionMode = 5;
        remapStyles();
        break;
    }
    case KindIntervalID:
        setup.IntervalIdentification.Inversions = 0;
        BuildItemList(setup.IntervalIdentification, kBuiltInIntervals, table.Intervals.counts, table.Intervals.entries,
                      names);
        remapStyles();
        break;
    case KindScaleID:
        setup.ScaleIdentification.Inversions = 0;
        BuildItemList(setup.ScaleIdentification, kMaxItems, table.Scales.counts, table.Scales.entries, names);
        // Scales always take position mode 4 (the reference on the key's tonic only) and play
        // style 1.
        PositionMode = 4;
        PlayStyle = 1;
        break;
    // Melodic dictation builds no item list. It plays style 4 with rhythm and 1 without, and takes
    // its keys and tonic from the melody block.
    case KindMelodicDict: {
        const TMelodyExerciseSetup& m = setup.MelodicDictation;
        NoteValue = 1;
        RhythmMode = m.Rhythm;
        PlayStyleCount = 1;
        PlayStyle = RhythmMode ? 4 : 1;
        NoteToolSet = RhythmMode ? 63 : 3;
        PlayStyles = {PlayStyle, 0, 0};
        // Bit 16 of RangeChoice selects the block's own keys; otherwise a preset key block for the
        // range choice is used.
        BuildKeyList((m.RangeChoice & 16) == 0 ? DefaultKeyBlockForRange(m.RangeChoice) : m.Keys);
        KeyIndex = 1;
        // The low nibble of Tonic switches the tonic on, and the high nibble gives its kind.
        PlayTonic = (m.Tonic & 15) != 0;
        TonicKind = uint8_t(m.Tonic >> 4);
        break;
    }
    case KindChordProgID:
        setup.ChordProgressions.Inversions = 0;
        BuildItemList(setup.ChordProgressions, kMaxItems, table.Progressions.counts, table.Progressions.entries, names);
        PositionMode = 4;
        remapStyles();
        break;
    // Each sung interval borrows the tone count, tones and name of the interval definition that
    // SungIntervalDefinition names for it; names stay indexed from 1.
    case KindIntervalSing: {
        std::array<uint8_t, kSungIntervalItems> counts{};
        std::array<TChordEntry, kSungIntervalItems> entries{};
        std::vector<std::string> derived(kSungIntervalItems + 1);
        for (int i = 1; i <= kSungIntervalItems; ++i) {
            const int src = SungIntervalDefinition(i);
            counts[size_t(i - 1)] = table.Intervals.counts[src - 1];
            entries[size_t(i - 1)] = table.Intervals.entries[src - 1];
            derived[size_t(i)] = names[size_t(src)];
        }
        setup.IntervalSinging.Inversions = 0;
        BuildItemList(setup.IntervalSinging, kSungIntervalItems, counts.data(), entries.data(), derived);
        // In GenerateQuestion, items up to kSungIntervals play PlayStyles[0] (1) and the rest play
        // PlayStyles[1] (2).
        PlayStyleCount = 2;
        PlayStyles = {1, 2, 0};
        break;
    }
    default:
        break;
    }
}

void TPitchQuestion::BuildKeyList(const TSetupKeyBlock& keys)
{
    // Flags 0..11 stand for keys of -6..5 fifths, e.g. flag 6 is 0 fifths.
    KeyList.clear();
    for (int k = 0; k < 12; ++k)
        if (keys.KeyFlags[k])
            KeyList.push_back(k - 6);
    KeyOrder = keys.KeyOrder;
    KeyIndex = 1;
    PositionMode = keys.Position;
    RootToneMode = keys.RootToneMode;
    // Root-tone mode overrides the block's position with mode 4.
    if (RootToneMode)
        PositionMode = 4;
    LowestTone = keys.LowerLimit;
    ToneSpan = int(keys.UpperLimit) - int(keys.LowerLimit);
}

void TPitchQuestion::BuildItemList(const TItemExerciseSetup& block, int count, const uint8_t* toneCounts,
                                   const TChordEntry* entries, const std::vector<std::string>& names)
{
    NoteValue = 1;
    PlayStyleCount = 0;
    PlayStyles = {};
    // Style numbers follow the flag order: 0 together, 1 up, 2 down. With no flag set, the list
    // falls back to style 0 alone.
    const uint8_t flags[3] = {block.PlayTogether, block.PlayUp, block.PlayDown};
    for (uint8_t s = 0; s < 3; ++s)
        if (flags[s])
            PlayStyles[PlayStyleCount++] = s;
    if (PlayStyleCount == 0) {
        PlayStyles[0] = 0;
        PlayStyleCount = 1;
    }
    BuildKeyList((block.RangeChoice & 16) == 0 ? DefaultKeyBlockForRange(block.RangeChoice) : block.Keys);
    PlayTonic = (block.Tonic & 15) != 0;
    TonicKind = uint8_t(block.Tonic >> 4);
    ProgressionInversions = block.ProgressionInversions;
    AddRootBass = block.ProgressionRootBass;
    RemoveFifth = block.RemoveFifth;
    InversionMode = block.Inversions;

    count = std::clamp(count, 0, kMaxItems);
    ItemList.clear();
    // Every slot 1..kMaxItems is cleared; slots above count stay empty. A chosen item with tones
    // gets a button number equal to its place in ItemList. Unchosen items still keep their
    // voicing.
    for (int i = 1; i <= kMaxItems; ++i) {
        TPitchItem& item = Items[size_t(i)];
        item.Button = 0;
        item.Voicings.clear();
        if (i > count)
            continue;
        const int tones = std::min<int>(toneCounts[i - 1], kMaxItemTones);
        if (block.Items[i - 1] && tones != 0) {
            ItemList.push_back(uint8_t(i));
            item.Button = int(ItemList.size());
        }
        item.Name = size_t(i) < names.size() ? names[size_t(i)] : std::string();
        TChordRecord rec{};
        for (int t = 0; t < kMaxItemTones; ++t) {
            rec.tones[t] = entries[i - 1].tones[t];
            // Pitches are stored as offsets from 60, so a root is added when tones are placed.
            rec.tones[t].pitch = int8_t(rec.tones[t].pitch - 60);
        }
        rec.count = uint8_t(tones);
        item.Voicings.push_back(rec);
        // Inversions are built only for items of three to six tones.
        if ((InversionMode == 1 || InversionMode == 2) && tones >= 3 && tones <= 6)
            BuildChordInversions(item.Voicings, 1);
    }

    // The bag holds n copies of the item list. With a lesson count it holds enough to cover the
    // lesson: 10 questions over 4 items gives 3 copies, 12 entries. Without a lesson count it
    // holds 2 copies.
    const size_t n = ItemList.empty() ? 0
        : LessonQuestionCount > 0     ? size_t((LessonQuestionCount - 1) / int(ItemList.size()) + 1)
                                      : 2;
    QuestionBag.clear();
    for (size_t r = 0; r < n; ++r)
        QuestionBag.insert(QuestionBag.end(), ItemList.begin(), ItemList.end());
    BagFill = int32_t(QuestionBag.size());
}

uint8_t TPitchQuestion::DrawFromBag()
{
    if (BagFill <= 0) {
        // An emptied tutor bag (or none built yet) is refilled rather than read past its end.
        QuestionBag.assign(ItemList.begin(), ItemList.end());
        BagFill = int32_t(QuestionBag.size());
        if (BagFill == 0)
            return 0;
    }
    // Picks a random live entry, moves the last live entry into its place and shrinks the live
    // part by one.
    const int i = Random(BagFill);
    const uint8_t item = QuestionBag[size_t(i)];
    QuestionBag[size_t(i)] = QuestionBag[size_t(BagFill - 1)];
    --BagFill;
    // Outside a lesson, once one list or less remains, a fresh full list is appended. With 4 items
    // the bag goes back from 4 to 8 live entries, so draws never run dry.
    if (LessonQuestionCount <= 0 && BagFill <= int32_t(ItemList.size())) {
        QuestionBag.resize(size_t(BagFill));
        QuestionBag.insert(QuestionBag.end(), ItemList.begin(), ItemList.end());
        BagFill = int32_t(QuestionBag.size());
    }
    return item;
}

// The chord types this vote treats as minor-like when it guesses the mode of a progression.
bool TPitchQuestion::IsMinorLikeChordType(int type) const
{
    switch (type) {
    case 1:
    case 2:
    case 7:
    case 9:
    case 10:
    case 12:
    case 16:
        return true;
    default:
        return false;
    }
}

// Pitch class of the major tonic from the count of fifths: StaffKey 2 gives 14 mod 12 = 2, and -1
// gives 5.
int TPitchQuestion::TonicPitch() const { return Mod(7 * StaffKey, 12); }

bool TPitchQuestion::InScale(int pitch, int T) const { return (ScaleSet >> Mod(pitch - T, 12)) & 1; }

// k indexes ItemList from 0; an item fits when its root-position voicing has exactly ToneCount
// tones.
bool TPitchQuestion::ItemFitsQuestion(size_t k) const
{
    if (k >= ItemList.size())
        return false;
    const TPitchItem& item = Items[ItemList[k]];
    return !item.Voicings.empty() && item.Voicings[0].count == ToneCount;
}

// A candidate r is a root, and r + R is its reference tone, kept within
// LowestTone..LowestTone+ToneSpan; the list stops at 101 candidates. d is the reference's degree
// above the tonic, with 3 added in minor: tonic 0 and A (57) in minor give (57 + 24 + 3) mod 12 =
// 0.
void TPitchQuestion::FindRootCandidates(int mode, int R, int T, int minor)
{
    Candidates.clear();
    const TPitchItem& item = Items[CurrentItem];
    const TChordRecord& rootPos = item.Voicings[0];
    const TChordRecord& voicing = item.Voicings[size_t(Inversion)];
    const int count = std::max<int>(ToneCount, 1);
    const int ref = std::max<int>(ReferenceTone, 0);
    // The tone after the reference tone, and the one after that.
    const int next1 = Inversion == 0 ? rootPos.tones[Mod(ref + 1, count)].pitch : voicing.tones[1].pitch;
    const int next2 = Inversion == 0 ? rootPos.tones[Mod(ref + 2, count)].pitch : voicing.tones[2].pitch;
    for (int r = int(LowestTone) - R; r <= int(LowestTone) + ToneSpan - R && Candidates.size() < 101; ++r) {
        const int d = Mod(r + R + 24 - T + 3 * minor, 12);
        bool ok = false;
        // Modes: 0 any root; 1 the reference in the scale; 2 reference on degree 0, 5 or 7; 3
        // reference and next tone in the scale; 5 also the tone after, when there are more than
        // two tones; 4 the tonic only.
        switch (mode) {
        case 0:
            ok = true;
            break;
        case 1:
            ok = InScale(r + R, T);
            break;
        case 2:
            ok = d == 0 || d == 5 || d == 7;
            break;
        case 3:
            ok = InScale(r + R, T) && InScale(r + next1, T);
            break;
        case 5:
            ok = InScale(r + R, T) && InScale(r + next1, T) && (ToneCount <= 2 || InScale(r + next2, T));
            break;
        case 4:
            ok = d == 0;
            break;
        default:
            ok = true;
            break;
        }
        if (ok)
            Candidates.push_back(r);
    }
}

TGenerateResult TPitchQuestion::GenerateQuestion(const TDefinitionsTable& table, const TMelodyExerciseSetup* melody)
{
    if (Kind != KindMelodicDict && ItemList.empty())
        return TGenerateResult::NoItems;
    // A generator set on this question takes precedence over the global one.
    const TMelodyGenerator& generator = Generator ? Generator : MelodyGenerator();
    if (Kind == KindMelodicDict && !generator)
        return TGenerateResult::NoMelodyGenerator;
    // A failed root choice keeps the previous question whole (the draw is undone too).
    const TPitchQuestion saved = *this;

    AnsweredItem = 0;
    // 2. key
    const int keyCount = KeyCount();
    // Key order 0 draws at random, 1 steps forward and others step backward, wrapping around: with
    // 3 keys, forward from 3 goes to 1.
    if (keyCount > 0) {
        if (KeyOrder == 0)
            KeyIndex = Random(keyCount) + 1;
        else if (KeyOrder == 1)
            KeyIndex = KeyIndex + 1 > keyCount ? 1 : KeyIndex + 1;
        else
            KeyIndex = KeyIndex - 1 < 1 ? keyCount : KeyIndex - 1;
        KeyIndex = std::clamp(KeyIndex, 1, keyCount);
        StaffKey = KeyList[size_t(KeyIndex - 1)];
    } else {
        StaffKey = 0; // no key selected: C
    }

    if (Kind == KindMelodicDict) {
        // 3. melodic dictation: the melody generator writes the tones.
        static const TMelodyExerciseSetup noSetup{};
        // A null melody block is treated as an empty one. The generator writes the tones, and
        // ToneCount is then cut to capacity.
        const TMelodyExerciseSetup& m = melody ? *melody : noSetup;
        QuestionTones.assign(ToneCapacity, TQuestionTone{});
        generator(m, table, QuestionTones, ToneCount, Root, StaffKey, StaffMinor);
        ToneCount = uint16_t(std::min<int>(ToneCount, ToneCapacity));
        // No tonic for scale bytes 9 and 10, nor when the block's tonic nibble is off.
        PlayTonic = !((m.Tonic & 15) == 0 || m.Scale == 9 || m.Scale == 10);
    } else {
        // 4. item
        PreviousItem = CurrentItem;
        // PreviousItem is kept so that step 11 can avoid repeating a root. Interval singing picks
        // its play style by item number; the other kinds draw one of their styles.
        CurrentItem = DrawFromBag();
        const TPitchItem& item = Items[CurrentItem];
        // 5. play style
        if (Kind == KindIntervalSing)
            PlayStyle = CurrentItem <= kSungIntervals ? PlayStyles[0] : PlayStyles[1];
        else
            PlayStyle = PlayStyles[size_t(Random(std::max<int>(PlayStyleCount, 1)))];
        // 6. inversion
        const int voicings = int(item.Voicings.size());
        // Mode 1 may draw root position too; mode 2 draws only true inversions when there are any.
        if (InversionMode == 1)
            Inversion = Random(voicings);
        else if (InversionMode == 2 && voicings > 1)
            Inversion = Random(voicings - 1) + 1;
        else
            Inversion = 0;
        const TChordRecord& rootPos = item.Voicings[0];
        const TChordRecord& voicing = item.Voicings[size_t(Inversion)];
        ToneCount = voicing.count;

        // 7. minor flag and key signature of the staff
        int minor = 0;
        if (Kind == KindChordProgID) {
            // The vote starts at 10. A chord on 2, 4 or 9 moves it up when its type is minor-like
            // and down otherwise, and a chord on 0 or 3 does the reverse. A last chord on 0 counts
            // twice. Below 10 means minor.
            int vote = 10;
            auto voteOf = [&](const TChordTone& t) {
                const int r = t.pitch;
                const bool minorLike = IsMinorLikeChordType(t.chord);
                if (r == 2 || r == 4 || r == 9)
                    vote += minorLike ? 1 : -1;
                else if (r == 0 || r == 3)
                    vote += minorLike ? -1 : 1;
            };
            for (int i = 0; i < rootPos.count; ++i)
                voteOf(rootPos.tones[i]);
            if (rootPos.count > 0 && rootPos.tones[rootPos.count - 1].pitch == 0)
                voteOf(rootPos.tones[rootPos.count - 1]);
            minor = vote < 10;
            // In root-tone mode a minor progression takes three fifths off the key, wrapping: -5
            // becomes -8, then 4.
            if (minor && RootToneMode) {
                StaffKey -= 3;
                if (StaffKey < -6)
                    StaffKey += 12;
            }
        } else if (Kind == KindChordID) {
            // Chord inversions keep minor 0: their first tones are not the chord's root. A chord that
            // belongs to a key is asked in the mode its name gives that key, so that one key signature
            // puts the Neapolitan and the augmented sixths on one tonic.
            if (BelongsToKey(item))
                minor = KeyOfItemIsMinor(item);
            else
                minor = rootPos.count >= 3
                    && (rootPos.tones[1].pitch - rootPos.tones[0].pitch == 3
                        || rootPos.tones[2].pitch - rootPos.tones[0].pitch == 3);
        }
        StaffMinor = uint8_t(minor);
        // In root-tone mode the staff key is looked up from the tonic shifted by the mode and by
        // the item's first tone.
        if (Kind != KindChordProgID && RootToneMode)
            StaffKey = KeySignatures[size_t(Mod(TonicPitch() + 24 + 3 * minor - rootPos.tones[0].pitch, 12))];

        // 8. reference tone
        int R = 0;
        // Intervals played downward refer to their upper tone. Chord inversions refer to tone
        // (ToneCount − n) mod ToneCount, e.g. 3 tones with n = 1 gives 2. Chords refer to their
        // first tone on pitch class 0 among the first five, otherwise to tone 5 or 1, and keep R =
        // 0.
        const bool intervalKind = Kind == KindIntervalID || Kind == KindIntervalSing;
        if (intervalKind && (PlayStyle == 2 || PlayStyle == 6) && ToneCount > 1) {
            ReferenceTone = 1;
            R = voicing.tones[1].pitch;
        } else if (Kind == KindChordInvID && rootPos.tones[0].chord != 255 && ToneCount > 0) {
            const int n = rootPos.tones[1].chord;
            ReferenceTone = Mod(ToneCount - n, ToneCount);
            R = voicing.tones[ReferenceTone].pitch;
        } else if (Kind == KindChordID) {
            ReferenceTone = -1;
            for (int i = 0; i < std::min<int>(5, ToneCount); ++i)
                if (Mod(voicing.tones[i].pitch, 12) == 0) {
                    ReferenceTone = i;
                    break;
                }
            if (ReferenceTone < 0)
                ReferenceTone = ToneCount > 5 ? 5 : 1;
            R = 0;
        } else {
            ReferenceTone = 0;
        }

        // 9. root candidates in the key drawn
        const int T = TonicPitch();
        // When mode 5 finds nothing, the looser mode 3 is tried.
        FindRootCandidates(PositionMode, R, T, minor);
        if (Candidates.empty() && PositionMode == 5)
            FindRootCandidates(3, R, T, minor);
        // 10. none: the previous question stays whole (the draws are undone too)
        if (Candidates.empty()) {
            // The failed (empty) candidate list survives the restore, so the caller can still see
            // it.
            std::vector<int> tried = std::move(Candidates);
            *this = saved;
            Candidates = std::move(tried);
            return TGenerateResult::NoRootCandidate;
        }
        // 11. an item asked twice in a row does not take its last root again, unless that root is
        // its only one
        if (Candidates.size() > 1 && PreviousItem == CurrentItem) {
            // Swap-and-pop removes the previous root, so the draw below cannot repeat it.
            auto it = std::find(Candidates.begin(), Candidates.end(), int(PreviousRoot));
            if (it != Candidates.end()) {
                *it = Candidates.back();
                Candidates.pop_back();
            }
        }
        Root = PreviousRoot = uint8_t(Candidates[size_t(Random(int(Candidates.size())))]);

        // Progressions write one tone per chord, then SpellChordVoices fills up to 36 voices. Its
        // counters give each chord's first voice, and ToneCount + 1 of them (13 at most) become
        // ChordBoundaries.
        if (Kind == KindChordProgID) {
            // 12. the chords of the progression, then their voices
            QuestionTones.assign(ToneCapacity, TQuestionTone{});
            const std::vector<TQuestionTone> chords = ProgressionChords(voicing, Root, table);
            std::copy(chords.begin(), chords.end(), QuestionTones.begin());
            VoicedQuestion.assign(36, TQuestionTone{});
            std::array<int, 14> counters{};
            TSpellOptions o;
            o.omitFifth = RemoveFifth != 0;
            o.addBass = AddRootBass != 0;
            o.voiceLeading = ProgressionInversions;
            o.mode = StaffMinor;
            o.key = StaffKey;
            o.referencePitch = Root;
            SpellChordVoices(std::span<const TQuestionTone>(QuestionTones.data(), ToneCount),
                             std::span<int>(counters.data(), size_t(ToneCount) + 1), VoicedQuestion, o, table);
            ChordBoundaries.fill(0);
            for (int i = 0; i <= ToneCount && i < 13; ++i)
                ChordBoundaries[size_t(i)] = counters[size_t(i)];
        } else {
            // 13. first step, direction and the question tones
            FirstStep = LetterStep(Root + R, StaffKey) + 7 + 2 * minor;
            // Chords are spelled from the letter of their C (R is 0), whichever tone is the reference:
            // the letter steps of the definition then give every tone its letter, also when the
            // definition does not begin with its root.
            if (ReferenceTone > 0 && Kind != KindChordID)
                FirstStep -= ToneStep(voicing.tones[ReferenceTone]);
            // FirstStep starts as the reference tone's letter, moved back by the reference's step
            // so that it names the letter of the definition's start. It is then shifted by
            // ChordSpellingShift and, for key chords, by ChordFirstStep.
            FirstStep = Mod(FirstStep, 7);
            FirstStep = Mod(
                FirstStep
                    + ChordSpellingShift(Root, FirstStep,
                                         std::span(voicing.tones, size_t(std::min<int>(ToneCount, kMaxItemTones))), 0,
                                         StaffKey, minor),
                7);
            FirstStep = ChordFirstStep(item, Root, FirstStep);
            // Downward styles on a staff without chords store the tones high to low and play them
            // as style 1.
            Descending = (PlayStyle == 2 || PlayStyle == 6) && !StaffShowsChords;
            if (Descending)
                PlayStyle = 1;
            QuestionTones.assign(ToneCapacity, TQuestionTone{});
            // Each tone's keyStep is its own step above the definition's start plus FirstStep,
            // folded into 0..6.
            for (int j = 0; j < ToneCount; ++j) {
                const TChordTone& c = voicing.tones[j];
                TQuestionTone& q = QuestionTones[size_t(Descending ? ToneCount - 1 - j : j)];
                q.note = int8_t(c.pitch + Root);
                q.chordIndex = 0;
                q.chordStep = uint8_t(ToneStep(c));
                q.keyStep = uint8_t(Mod(q.chordStep + 7 + FirstStep, 7));
                q.noteValue = NoteValue;
                q.accent = 0;
                q.barEnd = 0;
                q.mark = 2;
            }
        }
    }

    // 15. highest and lowest note of the question
    QuestionHigh = 0;
    // Notes of 0 and progression low voices are skipped; a question with no note counts as 60 both
    // ways.
    QuestionLow = 127;
    if (Kind == KindChordProgID) {
        const int voices = ChordBoundaries[std::min<size_t>(ToneCount, 12)];
        for (int i = 0; i < voices && i < int(VoicedQuestion.size()); ++i) {
            if (VoicedQuestion[size_t(i)].lowVoice)
                continue;
            QuestionHigh = std::max<int>(QuestionHigh, VoicedQuestion[size_t(i)].note);
            QuestionLow = std::min<int>(QuestionLow, VoicedQuestion[size_t(i)].note);
        }
    } else {
        for (int i = 0; i < ToneCount; ++i) {
            if (QuestionTones[size_t(i)].note == 0)
                continue;
            QuestionHigh = std::max<int>(QuestionHigh, QuestionTones[size_t(i)].note);
            QuestionLow = std::min<int>(QuestionLow, QuestionTones[size_t(i)].note);
        }
    }
    if (QuestionHigh < QuestionLow)
        QuestionHigh = QuestionLow = 60;

    // 17./18. answer preparation is the screen's; here the tones get their spelling and strings.
    if (Kind == KindChordProgID) {
        // Each progression chord closes a bar and gets a bass string; the other kinds get an
        // accidental and a guitar string for each sounding tone.
        for (int i = 0; i < ToneCount; ++i) {
            QuestionTones[size_t(i)].barEnd = 1;
            AssignBassString(QuestionTones[size_t(i)]);
        }
    } else {
        for (int i = 0; i < ToneCount; ++i) {
            TQuestionTone& q = QuestionTones[size_t(i)];
            if (q.note == 0)
                continue;
            q.accidental = AddIntervalToTone(q, StaffKey, StaffMinor, false);
            FindGuitarString(q, 0);
            q.lowVoice = 0;
        }
    }
    return TGenerateResult::Ok;
}

// One tone per chord, capped at ToneCapacity and kMaxItemTones. The root's letter comes from its
// degree and is moved by ChordSpellingShift, using the chord's definition measured from 60.
std::vector<TQuestionTone> TPitchQuestion::ProgressionChords(const TChordRecord& voicing, int root,
                                                             const TDefinitionsTable& table) const
{
    std::vector<TQuestionTone> chords(
        size_t(std::clamp<int>(std::min<int>(voicing.count, ToneCapacity), 0, kMaxItemTones)));
    for (size_t i = 0; i < chords.size(); ++i) {
        const TChordTone& c = voicing.tones[i];
        TQuestionTone& q = chords[i];
        q.note = int8_t(c.pitch + root);
        q.chordIndex = c.chord;
        // The root takes the letter of its degree in the key; only a chord that would need more than
        // a double accidental is written from the neighbouring letter.
        q.chordStep = q.keyStep = uint8_t(ToneStep(c));
        // A chord index at or above kMaxItems has no definition to look up, so it keeps the letter
        // of its degree.
        if (c.chord < kMaxItems) {
            const TChordEntry& chord = table.Chords.entries[c.chord];
            const int tones = std::min<int>(table.Chords.counts[c.chord], kMaxItemTones);
            const int shift = ChordSpellingShift(q.note, q.keyStep, std::span(chord.tones, size_t(tones)), 60, StaffKey,
                                                 StaffMinor);
            q.keyStep = uint8_t(Mod(q.keyStep + shift, 7));
        }
        q.accidental = AddIntervalToTone(q, StaffKey, StaffMinor, false);
        q.barEnd = 0;
        q.mark = 2;
    }
    return chords;
}

// Gives the tones of voicing v of any item at the given root, spelled with the current key,
// FirstStep and direction. An item out of range, a progression or a missing voicing gives an empty
// result; notes are kept within 1..127.
std::vector<TQuestionTone> TPitchQuestion::ItemTones(int item, size_t v, int root) const
{
    std::vector<TQuestionTone> tones;
    if (item < 1 || item > kMaxItems || Kind == KindChordProgID)
        return tones;
    const TPitchItem& it = Items[size_t(item)];
    if (v >= it.Voicings.size())
        return tones;
    const TChordRecord& voicing = it.Voicings[v];
    const int n = std::min<int>(voicing.count, ToneCapacity);
    const int firstStep = ChordFirstStep(it, root, FirstStep);
    tones.assign(size_t(std::max(n, 0)), TQuestionTone{});
    for (int j = 0; j < n; ++j) {
        const TChordTone& c = voicing.tones[j];
        TQuestionTone& q = tones[size_t(Descending ? n - 1 - j : j)];
        q.note = int8_t(std::clamp(root + c.pitch, 1, 127));
        q.chordStep = uint8_t(ToneStep(c));
        q.keyStep = uint8_t(Mod(q.chordStep + 7 + firstStep, 7));
        q.noteValue = NoteValue;
        q.mark = 2;
    }
    for (TQuestionTone& q : tones) {
        q.accidental = AddIntervalToTone(q, StaffKey, StaffMinor, false);
        FindGuitarString(q, 0);
    }
    return tones;
}

} // namespace kv
