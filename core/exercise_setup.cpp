/*
 * Keeps the exercise setup record and moves it between memory and ".kvr" files. Each exercise
 * number (1..12) maps to a block kind, an offset and a size in the packed record; the accessors,
 * the block copy helpers and the checks all go through that mapping. Reading picks a form by the
 * tag at the file's start and converts older forms step by step. A current-form record is checked
 * by SetupBounds, refused if any value is out of range, and then clamped. Writing builds the bytes
 * of either form and replaces the file atomically. The global ExerciseSetup starts as a copy of
 * the built-in record, which is created on first use.
 */
#include "core/exercise_setup.h"
#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/short_string.h"

#include "core/conversion.h"
#include "core/data_files.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/texts_fallback.h"
#include "platform/dialogs.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace kv {

// ----- short strings -----

void SetLengthPrefixed(uint8_t* Field, int Capacity, const QByteArray& Text)
{
    // Capacity counts only the bytes after the length byte, so the 16-byte tag field is passed 15.
    StoreShortString(Field, static_cast<size_t>(Capacity), std::string_view(Text.constData(), Text.size()));
}

QByteArray LengthPrefixedText(const uint8_t* Field, int Capacity)
{
    // The view points into Field and covers only the length the first byte states; the QByteArray
    // then copies those bytes.
    const std::string_view t = ShortStringView(Field, static_cast<size_t>(Capacity));
    return QByteArray(t.data(), static_cast<qsizetype>(t.size()));
}

bool LengthPrefixedIs(const uint8_t* Field, int Capacity, const char* Text)
{
    const size_t len = std::strlen(Text);
    // The length byte must match first, so "Kvintaris 5.0" (13 bytes) matches only when Field[0]
    // is 13 and the next 13 bytes are equal; bytes after the text are never compared. The capacity
    // test comes before memcmp, so a Text longer than the field is rejected without reading past
    // it.
    return Field[0] == len && static_cast<int>(len) <= Capacity && std::memcmp(Field + 1, Text, len) == 0;
}

// ----- block places -----

SetupBlockKind ExerciseBlockKind(int Exercise)
{
    // The item, rhythm and melody tests are tried in that order; any number none of them accepts
    // gets None, which gives a size of 0 below.
    if (IsItemExercise(Exercise))
        return SetupBlockKind::Item;
    if (IsRhythmExercise(Exercise))
        return SetupBlockKind::Rhythm;
    if (Exercise == TExercise::MelodicDictation)
        return SetupBlockKind::Melody;
    return SetupBlockKind::None;
}

int ExerciseBlockOffset(int Exercise)
{
    // These offsets are the ones the header's static_asserts pin down; for example
    // IntervalComparison gives 514. Other numbers give 0, and the helpers below do nothing for
    // them because their size is 0.
    switch (Exercise) {
    case NumberOf(TExercise::ChordId):
        return offsetof(TExerciseSetupRec, ChordIdentification);
    case NumberOf(TExercise::IntervalId):
        return offsetof(TExerciseSetupRec, IntervalIdentification);
    case NumberOf(TExercise::IntervalComparison):
        return offsetof(TExerciseSetupRec, IntervalComparison);
    case NumberOf(TExercise::RhythmImitation):
        return offsetof(TExerciseSetupRec, RhythmImitation);
    case NumberOf(TExercise::RhythmReading):
        return offsetof(TExerciseSetupRec, RhythmReading);
    case NumberOf(TExercise::RhythmErrorDetection):
        return offsetof(TExerciseSetupRec, RhythmErrorDetection);
    case NumberOf(TExercise::ChordInversion):
        return offsetof(TExerciseSetupRec, ChordInversions);
    case NumberOf(TExercise::Scales):
        return offsetof(TExerciseSetupRec, ScaleIdentification);
    case NumberOf(TExercise::MelodicDictation):
        return offsetof(TExerciseSetupRec, MelodicDictation);
    case NumberOf(TExercise::ChordProgression):
        return offsetof(TExerciseSetupRec, ChordProgressions);
    case NumberOf(TExercise::RhythmDictation):
        return offsetof(TExerciseSetupRec, RhythmDictation);
    case NumberOf(TExercise::IntervalSinging):
        return offsetof(TExerciseSetupRec, IntervalSinging);
    default:
        return 0;
    }
}

int ExerciseBlockSize(int Exercise)
{
    // 166, 83 or 69 bytes by kind; these sizes and the offsets above fix where each block starts
    // and ends in the 1,579 bytes.
    switch (ExerciseBlockKind(Exercise)) {
    case SetupBlockKind::Item:
        return sizeof(TItemExerciseSetup);
    case SetupBlockKind::Rhythm:
        return sizeof(TRhythmExerciseSetup);
    case SetupBlockKind::Melody:
        return sizeof(TMelodyExerciseSetup);
    default:
        return 0;
    }
}

TItemExerciseSetup* ItemBlockOf(TExerciseSetupRec& Setup, int Exercise)
{
    if (ExerciseBlockKind(Exercise) != SetupBlockKind::Item)
        return nullptr;
    // The record is packed, so a block can start at any byte; for example ChordProgressions is at
    // &Setup + 1164.
    return reinterpret_cast<TItemExerciseSetup*>(reinterpret_cast<uint8_t*>(&Setup) + ExerciseBlockOffset(Exercise));
}

const TItemExerciseSetup* ItemBlockOf(const TExerciseSetupRec& Setup, int Exercise)
{
    // Const is cast away only so the mutable lookup can be reused; the result is handed back as a
    // const pointer.
    return ItemBlockOf(const_cast<TExerciseSetupRec&>(Setup), Exercise);
}

TRhythmExerciseSetup* RhythmBlockOf(TExerciseSetupRec& Setup, int Exercise)
{
    if (ExerciseBlockKind(Exercise) != SetupBlockKind::Rhythm)
        return nullptr;
    return reinterpret_cast<TRhythmExerciseSetup*>(reinterpret_cast<uint8_t*>(&Setup) + ExerciseBlockOffset(Exercise));
}

const TRhythmExerciseSetup* RhythmBlockOf(const TExerciseSetupRec& Setup, int Exercise)
{
    return RhythmBlockOf(const_cast<TExerciseSetupRec&>(Setup), Exercise);
}

TAnswerPermissions* PermissionsOf(TExerciseSetupRec& Setup, int Exercise)
{
    const int size = ExerciseBlockSize(Exercise);
    if (size == 0)
        return nullptr;
    // Each block ends with its TAnswerPermissions, so that field starts at offset + size - sizeof
    // permissions. For IntervalId this is 348 + 166 - 16 = 498, which matches the item block's
    // Permissions at 150.
    return reinterpret_cast<TAnswerPermissions*>(reinterpret_cast<uint8_t*>(&Setup) + ExerciseBlockOffset(Exercise)
                                                 + size - static_cast<int>(sizeof(TAnswerPermissions)));
}

void StoreExerciseBlock(int Exercise, const void* Block, TExerciseSetupRec& Setup)
{
    const int size = ExerciseBlockSize(Exercise);
    if (size == 0 || Block == nullptr)
        return;
    // memmove still works when Block points into the same record.
    std::memmove(reinterpret_cast<uint8_t*>(&Setup) + ExerciseBlockOffset(Exercise), Block, static_cast<size_t>(size));
}

void FetchExerciseBlock(int Exercise, const TExerciseSetupRec& Setup, void* Block)
{
    const int size = ExerciseBlockSize(Exercise);
    if (size == 0 || Block == nullptr)
        return;
    std::memmove(Block, reinterpret_cast<const uint8_t*>(&Setup) + ExerciseBlockOffset(Exercise),
                 static_cast<size_t>(size));
}

bool ExerciseSetupChanged(const TExerciseSetupRec& A, const TExerciseSetupRec& B)
{
    // A plain byte comparison. The structs are packed and have no padding, so differences in the
    // tag or the reserved bytes also count as a change.
    return std::memcmp(&A, &B, sizeof(TExerciseSetupRec)) != 0;
}

// ----- defaults -----

TSetupKeyBlock BuiltInKeyBlock()
{
    TSetupKeyBlock k;
    // All twelve keys are on here and Reserved is 1; the shipped blocks below set three keys and
    // Reserved 0.
    std::fill(std::begin(k.KeyFlags), std::end(k.KeyFlags), uint8_t(1));
    k.Reserved = 1;
    k.KeyOrder = 0;
    k.RootToneMode = 0;
    k.Position = 3;
    k.UpperLimit = 72;
    k.LowerLimit = 53;
    return k;
}

TSetupKeyBlock DefaultKeyBlockForRange(uint8_t RangeChoice)
{
    TSetupKeyBlock k = BuiltInKeyBlock();
    TToneRangePreset range;
    // When the preset is not recognised, the built-in 53..72 range stays.
    if (ToneRangePreset(RangeChoice, range)) {
        k.UpperLimit = range.Upper;
        k.LowerLimit = range.Lower;
    }
    return k;
}

namespace {

// Keys F, C and G, roots 53..72.
TSetupKeyBlock ShippedKeyBlock(uint8_t Position)
{
    TSetupKeyBlock k;
    // Flag k means k - 6 accidentals, so flags 5, 6 and 7 give one flat, none and one sharp.
    k.KeyFlags[5] = k.KeyFlags[6] = k.KeyFlags[7] = 1;
    k.Reserved = 0;
    k.Position = Position;
    k.UpperLimit = 72;
    k.LowerLimit = 53;
    return k;
}

TItemExerciseSetup ShippedItemBlock(std::initializer_list<int> Items, bool Together, uint8_t Position)
{
    TItemExerciseSetup b;
    // Item numbers count from 1, and byte i - 1 holds item i.
    for (int i : Items)
        b.Items[i - 1] = 1;
    b.PlayTogether = Together ? 1 : 0;
    // Up and down are played only when the notes are not played together.
    b.PlayUp = Together ? 0 : 1;
    b.PlayDown = Together ? 0 : 1;
    // 16 sets bit 4 and leaves preset 0, so the key block below chooses the roots.
    b.RangeChoice = 16;
    b.Keys = ShippedKeyBlock(Position);
    b.Permissions = DefaultAnswerPermissions();
    return b;
}

TRhythmExerciseSetup ShippedRhythmBlock(uint8_t Bars)
{
    TRhythmExerciseSetup b;
    b.TimeSignatures[1] = b.TimeSignatures[2] = b.TimeSignatures[3] = 1; // 2/4, 3/4, 4/4
    b.PlainValues[1] = b.PlainValues[2] = b.PlainValues[3] = 1;          // half, quarter, eighth
    b.Bars = Bars;
    // The four rhythm exercises share every default and differ only in bars: reading gets 4, the
    // others 2.
    b.Changes = 1;
    b.Strictness = 1;
    b.Tempo = 90;
    b.Permissions = DefaultAnswerPermissions();
    return b;
}

TExerciseSetupRec MakeDefaultExerciseSetup()
{
    TExerciseSetupRec s;
    // The tag is set first, so the built-in record reads as the current form.
    SetLengthPrefixed(s.Tag, 15, SetupTagV5);
    s.ChordIdentification = ShippedItemBlock({1, 2}, false, 1);
    s.ChordInversions = ShippedItemBlock({1, 2, 3, 4, 5, 6}, false, 4);
    s.IntervalIdentification = ShippedItemBlock({1, 5, 8, 13}, false, 3);
    s.IntervalComparison = ShippedItemBlock({1, 5, 8, 13}, false, 3);
    s.ScaleIdentification = ShippedItemBlock({1, 6}, false, 4);
    s.ChordProgressions = ShippedItemBlock({1, 2}, true, 4);
    s.IntervalSinging = ShippedItemBlock({1, 5, 8, 13}, false, 3);
    s.RhythmImitation = ShippedRhythmBlock(2);
    s.RhythmReading = ShippedRhythmBlock(4);
    s.RhythmErrorDetection = ShippedRhythmBlock(2);
    s.RhythmDictation = ShippedRhythmBlock(2);

    TMelodyExerciseSetup& m = s.MelodicDictation;
    m.ToneCount = 5;
    m.LargestInterval = 2;
    m.Ambit = 3;
    m.Scale = 0;
    m.RangeChoice = 0;
    m.Keys = ShippedKeyBlock(4);
    m.NoteValues[1] = m.NoteValues[2] = m.NoteValues[3] = 1;
    // 17 is 0x11: upper nibble 1 (base tones) and lower nibble 1.
    m.Tonic = 17;
    m.Rhythm = 0;
    m.Bars = 2;
    m.Swing = 0;
    m.Permissions = DefaultAnswerPermissions();
    return s;
}

} // namespace

const TExerciseSetupRec& DefaultExerciseSetup()
{
    // The record is built on the first call only; later calls return the same object.
    static const TExerciseSetupRec setup = MakeDefaultExerciseSetup();
    return setup;
}

// The current setup starts as a copy of the built-in one. Reading or editing replaces it later.
TExerciseSetupRec ExerciseSetup = DefaultExerciseSetup();

// ----- clamping -----

namespace {

// Any nonzero byte becomes 1; for example 7 becomes 1.
uint8_t Flag(uint8_t b) { return b != 0 ? 1 : 0; }

// The lower nibble is kept and a bad upper nibble becomes 1; for example 0x52 becomes 0x12.
void ClampTonic(uint8_t& Tonic)
{
    // Upper nibble: 1 base tones, 2 cadence, 3 root chord.
    if ((Tonic >> 4) > 3)
        Tonic = static_cast<uint8_t>((Tonic & 15) | 0x10);
}

} // namespace

// A bad KeyOrder falls back to 0 and a bad Position to 3, the built-in value. Both limits are
// capped at 127 and then put in order, so lower 80 with upper 60 becomes 60..80. Reserved is left
// as it is.
void ClampKeyBlock(TSetupKeyBlock& Keys)
{
    for (auto& f : Keys.KeyFlags)
        f = Flag(f);
    if (Keys.KeyOrder > 2)
        Keys.KeyOrder = 0;
    Keys.RootToneMode = Flag(Keys.RootToneMode);
    if (Keys.Position > 4)
        Keys.Position = 3;
    Keys.UpperLimit = std::min<uint8_t>(Keys.UpperLimit, 127);
    Keys.LowerLimit = std::min<uint8_t>(Keys.LowerLimit, 127);
    if (Keys.LowerLimit > Keys.UpperLimit)
        std::swap(Keys.LowerLimit, Keys.UpperLimit);
}

void ClampItemSetup(int /*Exercise*/, TItemExerciseSetup& Block)
{
    for (auto& f : Block.Items)
        f = Flag(f);
    Block.PlayTogether = Flag(Block.PlayTogether);
    Block.PlayUp = Flag(Block.PlayUp);
    Block.PlayDown = Flag(Block.PlayDown);
    // Bits 0 to 4 are kept (preset and key-block bit); for example 0x35 becomes 0x15.
    Block.RangeChoice &= 0x1F;
    ClampKeyBlock(Block.Keys);
    Block.SameRoot = Flag(Block.SameRoot);
    ClampTonic(Block.Tonic);
    if (Block.Inversions > 2)
        Block.Inversions = 0;
    if (Block.ProgressionInversions > 2)
        Block.ProgressionInversions = 0;
    Block.ProgressionRootBass = Flag(Block.ProgressionRootBass);
    Block.RemoveFifth = Flag(Block.RemoveFifth);
    ClampAnswerPermissions(Block.Permissions);
}

void ClampMelodySetup(TMelodyExerciseSetup& Block)
{
    // Counts are pulled to the nearest end of their range; for example ToneCount 0 becomes 1 and
    // 200 becomes 11.
    Block.ToneCount = static_cast<uint8_t>(std::clamp<int>(Block.ToneCount, 1, 11));
    Block.LargestInterval = static_cast<uint8_t>(std::clamp<int>(Block.LargestInterval, 1, 7));
    Block.Ambit = static_cast<uint8_t>(std::clamp<int>(Block.Ambit, 1, 7));
    if (Block.Scale > 55)
        Block.Scale = 0;
    Block.RangeChoice &= 0x1F;
    ClampKeyBlock(Block.Keys);
    for (auto& f : Block.NoteValues)
        f = Flag(f);
    for (auto& f : Block.RhythmPatterns)
        f = Flag(f);
    ClampTonic(Block.Tonic);
    Block.Rhythm = Flag(Block.Rhythm);
    Block.Bars = static_cast<uint8_t>(std::clamp<int>(Block.Bars, 1, 4));
    // Only the two swing bits are kept.
    Block.Swing &= 3;
    ClampAnswerPermissions(Block.Permissions);
}

void ClampExerciseSetup(TExerciseSetupRec& Setup)
{
    // Each number gets either its item or its rhythm block clamped. Neither accessor returns the
    // melody block, so it is clamped on its own after the loop.
    for (int n = 1; n <= 12; ++n) {
        if (TItemExerciseSetup* b = ItemBlockOf(Setup, n))
            ClampItemSetup(n, *b);
        else if (TRhythmExerciseSetup* r = RhythmBlockOf(Setup, n))
            ClampRhythmSetup(n, *r);
    }
    ClampMelodySetup(Setup.MelodicDictation);
}

// ----- what a setup can hold -----

namespace {

// Collects the first value of a setup that lies outside what a setup can hold.
class SetupBounds {
public:
    // The string belongs to the caller. Every check first tests ok(), so the first problem found
    // stays and all later checks do nothing.
    explicit SetupBounds(std::string& problem)
        : problem_(problem)
    { }
    bool ok() const { return problem_.empty(); }
    void Exercise(int n)
    {
        // The shown name of the exercise is used when it exists and is non-empty, else "exercise
        // 5" and so on. Exercise() must be called before the checks so that messages say where the
        // problem is.
        const std::string& shown = ExerciseNames.InRange(n) ? static_cast<const std::string&>(ExerciseNames[n])
                                                            : std::string();
        where_ = shown.empty() ? "exercise " + std::to_string(n) : shown;
    }
    // A value from low to high.
    void Range(const char* field, int value, int low, int high)
    {
        // For example, bars 13 gives "exercise 5, bars: 13 (1 to 12)".
        if (ok() && (value < low || value > high))
            problem_ = where_ + ", " + field + ": " + std::to_string(value) + " (" + std::to_string(low) + " to "
                + std::to_string(high) + ")";
    }
    void Flag(const char* field, int value)
    {
        if (ok() && value != 0 && value != 1)
            problem_ = where_ + ", " + field + ": " + std::to_string(value) + " (0 or 1)";
    }
    // count flags, numbered from 1 in the message.
    void Flags(const char* field, const uint8_t* flags, int count)
    {
        // The first flag above 1 stops the scan; if flags[2] is 5, the message reads "item 3: 5 (0
        // or 1)".
        for (int i = 0; i < count && ok(); ++i)
            if (flags[i] > 1)
                problem_ = where_ + ", " + field + " " + std::to_string(i + 1) + ": " + std::to_string(flags[i])
                    + " (0 or 1)";
    }
    void Keys(const TSetupKeyBlock& k)
    {
        // The Reserved byte of the key block is not checked.
        Flags("key", k.KeyFlags, 12);
        Range("key order", k.KeyOrder, 0, 2);
        Flag("root tones", k.RootToneMode);
        Range("position in the key", k.Position, 0, 4);
        Range("highest root", k.UpperLimit, 0, 127);
        Range("lowest root", k.LowerLimit, 0, 127);
    }
    // Bits 0-3 the tonic played (any value), bits 4-7 what is played: 1 to 3 (0 none chosen).
    void Tonic(uint8_t tonic) { Range("tonic played as", tonic >> 4, 0, 3); }
    void Permissions(const TAnswerPermissions& p)
    {
        // Each permission byte has its own upper bound: 3 for the naming and replay choices, 30
        // for the two delays, 60 for the time limit and 2 for the automatic answer.
        Range("tone naming", p.ToneNaming, 0, 3);
        Range("note identification", p.NoteIdentification, 0, 3);
        Range("replay limit", p.ReplayLimit, 0, 3);
        Range("delay of the automatic new question", p.AutoNewDelay, 0, 30);
        Range("delay of the automatic repeat", p.AutoRepeatDelay, 0, 30);
        Range("answer time limit", p.AnswerTimeLimit, 0, 60);
        Range("automatic answer", p.AutoAnswer, 0, 2);
    }

private:
    std::string& problem_;
    std::string where_;
};

} // namespace

std::string ExerciseSetupProblem(const TExerciseSetupRec& Setup)
{
    std::string problem;
    SetupBounds b(problem);
    // The loop stops once a problem is recorded, and the result is "" when every block passes.
    for (int n = 1; n <= 12 && b.ok(); ++n) {
        b.Exercise(n);
        if (const TItemExerciseSetup* i = ItemBlockOf(Setup, n)) {
            b.Flags("item", i->Items, 120);
            b.Flag("play together", i->PlayTogether);
            b.Flag("play upwards", i->PlayUp);
            b.Flag("play downwards", i->PlayDown);
            b.Range("range choice", i->RangeChoice, 0, 31);
            b.Keys(i->Keys);
            b.Flag("same root", i->SameRoot);
            b.Tonic(i->Tonic);
            b.Range("inversions", i->Inversions, 0, 2);
            b.Range("progression inversions", i->ProgressionInversions, 0, 2);
            b.Flag("root in the bass", i->ProgressionRootBass);
            b.Flag("fifth left out", i->RemoveFifth);
            b.Permissions(i->Permissions);
        } else if (const TRhythmExerciseSetup* r = RhythmBlockOf(Setup, n)) {
            b.Flags("time signature", r->TimeSignatures, 14);
            b.Flags("note value", r->PlainValues, 6);
            b.Flags("triplet", r->Triplets, 4);
            b.Flags("dotted note", r->Dotted, 5);
            b.Flags("rhythm pattern", r->Patterns, 8);
            // (The rhythm exercises that are played back take at most 6 bars; a course may give them
            // more, which reading brings down to 6.)
            b.Range("bars", r->Bars, 1, 12);
            b.Flag("rests", r->Rests);
            b.Flag("ties", r->Ties);
            // Changes is checked only for error detection and strictness only for imitation and
            // reading; the other rhythm exercises may hold any value there.
            if (n == TExercise::RhythmErrorDetection)
                b.Range("changes", r->Changes, 1, 5);
            if (n == TExercise::RhythmImitation || n == TExercise::RhythmReading)
                b.Range("strictness", r->Strictness, 0, 2);
            b.Range("swing", r->Swing, 0, 3);
            b.Range("tempo", r->Tempo, RhythmTempoMin, RhythmTempoMax);
            b.Permissions(r->Permissions);
        } else if (n == TExercise::MelodicDictation) {
            const TMelodyExerciseSetup& m = Setup.MelodicDictation;
            b.Range("tones", m.ToneCount, 1, 11);
            b.Range("largest interval", m.LargestInterval, 1, 7);
            b.Range("ambit", m.Ambit, 1, 7);
            b.Range("scale", m.Scale, 0, 55);
            b.Range("range choice", m.RangeChoice, 0, 31);
            b.Keys(m.Keys);
            b.Flags("note value", m.NoteValues, 5);
            b.Flags("rhythm pattern", m.RhythmPatterns, 8);
            b.Tonic(m.Tonic);
            b.Flag("rhythm", m.Rhythm);
            b.Range("bars", m.Bars, 1, 4);
            b.Range("swing", m.Swing, 0, 3);
            b.Permissions(m.Permissions);
        }
    }
    return problem;
}

// ----- reading -----

SetupReadResult ParseExerciseSetupFile(const QByteArray& Data, TExerciseSetupRec& Setup, qint64 FileSize,
                                       std::string* Problem)
{
    // -1 means Data is the whole file, so the size checks below use Data's length.
    if (FileSize < 0)
        FileSize = Data.size();
    // Fewer than 16 bytes cannot hold the tag field, so no form can be recognised.
    if (Data.size() < 16)
        return SetupReadResult::Unknown;
    const auto* bytes = reinterpret_cast<const uint8_t*>(Data.constData());
    // All work goes into this copy, and Setup is assigned only at the end, so every failed read
    // leaves Setup untouched.
    TExerciseSetupRec work;

    if (LengthPrefixedIs(bytes, 15, SetupTagV2)) {
        TExerciseSetupRecV2 old;
        // A version-2 record is converted in two steps, 2 to 4 and then 4 to 5. The tag is checked
        // again after each step, and any mismatch gives Unknown.
        if (FileSize < static_cast<qint64>(sizeof(TExerciseSetupRecV2)))
            return SetupReadResult::Damaged;
        if (!ReadSetupV2(Data, FileSize, old) || !LengthPrefixedIs(old.Tag, 15, SetupTagV2))
            return SetupReadResult::Unknown;
        TExerciseSetupRecV4 v4;
        ConvertSetupV2ToV4(old, v4);
        if (!LengthPrefixedIs(v4.Tag, 15, SetupTagV4))
            return SetupReadResult::Unknown;
        ConvertSetupV4ToV5(v4, work);
        // A version-2 setup has no progression exercise: it keeps the built-in block.
        work.ChordProgressions = DefaultExerciseSetup().ChordProgressions;
    } else if (LengthPrefixedIs(bytes, 15, SetupTagV4)) {
        // The version-4 and current forms are checked against the bytes actually read, not the
        // file size.
        if (Data.size() < static_cast<qsizetype>(sizeof(TExerciseSetupRecV4)))
            return SetupReadResult::Damaged;
        TExerciseSetupRecV4 v4;
        std::memcpy(&v4, bytes, sizeof v4);
        ConvertSetupV4ToV5(v4, work);
    } else if (LengthPrefixedIs(bytes, 15, SetupTagV5)) {
        if (Data.size() < static_cast<qsizetype>(sizeof(TExerciseSetupRec)))
            return SetupReadResult::Damaged;
        std::memcpy(&work, bytes, sizeof work);
        // A value outside what a setup can hold is damage (a file of the right form whose body is
        // something else): the setup is refused, not made to fit.
        if (std::string problem = ExerciseSetupProblem(work); !problem.empty()) {
            if (Problem)
                *Problem = problem;
            return SetupReadResult::OutOfRange;
        }
        // Only a record that passed the range check gets here.
        ClampExerciseSetup(work);
    } else {
        return SetupReadResult::Unknown;
    }
    // Whatever form was read, the result carries the current tag.
    SetLengthPrefixed(work.Tag, 15, SetupTagV5);
    Setup = work;
    return SetupReadResult::Ok;
}

namespace {

// Setup files are small; anything larger than this is read only as far as any form reaches.
constexpr qint64 kMaxSetupRead = 4096;

} // namespace

QString ExpandSetupPath(const QString& FileName)
{
    // The marker is expanded by ExpandCommonPath, and the text passes through std::string on the
    // way there and back.
    return QString::fromStdString(ExpandCommonPath(FileName.toStdString()));
}

SetupReadResult ReadExerciseSetupFileResult(const QString& FileName, TExerciseSetupRec& Setup, std::string* Problem)
{
    // A blank name is reported apart from a missing file, and a name that expands to nothing
    // counts as missing.
    if (FileName.trimmed().isEmpty())
        return SetupReadResult::NoFileName;
    const QString path = ExpandSetupPath(FileName);
    if (path.isEmpty())
        return SetupReadResult::Missing;
    QFile file(path);
    // Opened for reading only: a missing file is never created.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return SetupReadResult::Missing;
    const qint64 size = file.size();
    // At most 4096 bytes are read, but the true size is passed on; a 10,000-byte file gives 4,096
    // bytes of Data and FileSize 10,000.
    const QByteArray data = file.read(std::min(size, kMaxSetupRead));
    return ParseExerciseSetupFile(data, Setup, size, Problem);
}

bool ReadExerciseSetupFile(const QString& FileName, TExerciseSetupRec& Setup, bool Quiet)
{
    std::string problem;
    const SetupReadResult r = ReadExerciseSetupFileResult(FileName, Setup, &problem);
    if (r == SetupReadResult::Ok)
        return true;
    // Quiet hides every message, and a blank name never shows one.
    if (Quiet || r == SetupReadResult::NoFileName)
        return false;
    // Each message names the file, so that the user knows which one was refused.
    const std::string path = DisplayToLanguage(ExpandSetupPath(FileName));
    // A missing file and an out-of-range record use the error icon; an unknown or damaged file
    // uses a different title and no icon.
    if (r == SetupReadResult::Missing)
        MessageBox(LangText5010 + "\n\r\r" + path, LangText5005, MsgButtons::Ok, MsgIcon::Error);
    else if (r == SetupReadResult::OutOfRange)
        // What is wrong, where (for a teacher who made the file), and which file.
        MessageBox(std::string(LangText6081) + "\n" + problem + "\n\n" + path, LangText5005, MsgButtons::Ok,
                   MsgIcon::Error);
    else
        MessageBox((r == SetupReadResult::Damaged ? std::string(LangText6078) : std::string(LangText5015)) + "\n\n"
                       + path,
                   LangText5007, MsgButtons::Ok, MsgIcon::None);
    return false;
}

// ----- writing -----

QByteArray ExerciseSetupFileBytes(const TExerciseSetupRec& Setup, bool AsVersion4, const TV4RhythmExtras& Extras)
{
    if (AsVersion4) {
        TExerciseSetupRecV4 v4;
        // The version-4 form needs the two rhythm extras, because the current record does not hold
        // them.
        ConvertSetupV5ToV4(Setup, v4, Extras);
        return QByteArray(reinterpret_cast<const char*>(&v4), sizeof v4);
    }
    // A copy is tagged, so the caller's record stays as it was.
    TExerciseSetupRec rec = Setup;
    SetLengthPrefixed(rec.Tag, 15, SetupTagV5);
    return QByteArray(reinterpret_cast<const char*>(&rec), sizeof rec);
}

void WriteExerciseSetupFile(const QString& FileName, const TExerciseSetupRec& Setup, bool AsVersion4,
                            const TV4RhythmExtras& Extras)
{
    const QString path = ExpandSetupPath(FileName);
    // The expanded path is tested, so a name that expands to nothing throws as well.
    if (path.trimmed().isEmpty())
        throw SetupFileError("no setup file name");
    const QByteArray bytes = ExerciseSetupFileBytes(Setup, AsVersion4, Extras);
    std::string error;
    if (!ReplaceFileAtomically(path.toStdString(), bytes.constData(), static_cast<size_t>(bytes.size()), {}, &error))
        throw SetupFileError(error.empty() ? "cannot write " + path.toStdString() : error);
}

void WriteSetupFile(const QString& FileName, bool AsVersion4)
{
    // This changes the global record's tag, and it is done only for the current form.
    if (!AsVersion4)
        SetLengthPrefixed(ExerciseSetup.Tag, 15, SetupTagV5);
    TV4RhythmExtras extras;
    extras.AutoShowRhythm = Settings.AutoShowRhythm;
    extras.PlayRhythmWithMetronome = Settings.PlayRhythmWithMetronome;
    WriteExerciseSetupFile(FileName, ExerciseSetup, AsVersion4, extras);
}

// ----- names -----

bool IsAutosaveSetup(const QString& FileName)
{
    const QString t = FileName.trimmed();
    // An empty name counts as autosave, and so does any name that contains the autosave name
    // anywhere, not only at its end.
    return t.isEmpty() || t.contains(QLatin1String(AutosaveSetupName));
}

QString SetupDisplayName(const QString& FileName)
{
    return SetupDisplayName(FileName, LanguageToDisplay(CustomizedText));
}

QString SetupDisplayName(const QString& FileName, const QString& Customized)
{
    if (IsAutosaveSetup(FileName))
        return Customized;
    QString name = FileName;
    // The last '/' or '\' marks the cut, and -1 means there is no separator; "a\b/c.kvr" gives
    // "c.kvr".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? name.mid(cut + 1) : name;
}

QString AutosaveSetupPath() { return AutosaveSetupPath(QString::fromStdString(PrivatePath)); }

QString AutosaveSetupPath(const QString& Folder)
{
    QString p = Folder;
    // A slash is added only when the folder is non-empty and lacks one; an empty folder gives the
    // bare file name.
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p + QLatin1String(AutosaveSetupName);
}

} // namespace kv
