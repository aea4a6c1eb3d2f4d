/*
 * Converts exercise setup records between the version-2 layout, the version-4 layout and the
 * current record. Version-2 records are turned into version 4 first. Each version-4 record starts
 * as a copy of a template, and every exercise block is then written at the offset
 * ExerciseBlockOffsetV4 gives. Item, rhythm and melody blocks each have a to-V4 and a from-V4
 * function that address the old layout by raw byte index. Going up, ConvertLessonBlockV4 first
 * resets a block to its defaults, then lays the old bytes over it and clamps the result, so fields
 * the old layout lacks keep their default values.
 */
#include "core/conversion.h"

#include "core/exercise_numbers.h"
#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// Major-key signature of each tonic pitch class (sharps positive, flats negative).
constexpr int kKeySignatures[12] = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};

// Tonic pitch class of the key of key flag k (k - 6 accidentals).
int TonicOfKeyFlag(int k)
{
    // Each sharp moves the tonic up a fifth. Example: k=8 (two sharps) gives 14 % 12 = 2. k=4
    // gives -14 % 12 = -2, which the correction turns into 10, because C++ % keeps the sign.
    const int pc = (7 * (k - 6)) % 12;
    return pc < 0 ? pc + 12 : pc;
}

// Device numbers 1..3 become bits 1, 2 and 4; any other number gives 0. The version-2 converters
// keep the 0x80 bit apart and map only the low seven bits through this.
uint8_t DeviceBitOfNumber(uint8_t Number)
{
    switch (Number) {
    case 1:
        return 1; // buttons
    case 2:
        return 2; // piano
    case 3:
        return 4; // guitar
    default:
        return 0;
    }
}

// Tonic byte for version 4: a root chord becomes base tones.
uint8_t TonicToV4(uint8_t Tonic)
{
    // A high nibble above 2 is replaced by 1 and the low nibble kept, e.g. 0x35 becomes 0x15;
    // bytes with a high nibble of 0..2 pass unchanged.
    if ((Tonic >> 4) > 2)
        return static_cast<uint8_t>((Tonic & 15) + 16);
    return Tonic;
}

uint8_t* BytesOf(TExerciseSetupRecV4& Rec) { return reinterpret_cast<uint8_t*>(&Rec); }
const uint8_t* BytesOf(const TExerciseSetupRecV4& Rec) { return reinterpret_cast<const uint8_t*>(&Rec); }

constexpr int kItemExercisesV4[] = {1, 7, 2, 3, 8, 10};
constexpr int kRhythmExercisesV4[] = {4, 5, 6};

// Every version-4 record starts from this template, so any byte no converter writes, such as byte
// 35 of the two rhythm blocks, keeps the value set here.
TExerciseSetupRecV4 MakeTemplateV4()
{
    TExerciseSetupRecV4 t;
    SetLengthPrefixed(t.Tag, 15, SetupTagV4);
    t.RhythmImitation[35] = 208;
    t.RhythmReading[35] = 208;
    return t;
}

} // namespace

// ----- block places of the version-4 record -----

int ExerciseBlockOffsetV4(int Exercise)
{
    // An unknown exercise gives offset 0; ExerciseBlockSizeV4 gives 0 for the same numbers, and
    // StoreExerciseBlockV4 uses that to refuse them.
    switch (Exercise) {
    case 1:
        return offsetof(TExerciseSetupRecV4, ChordIdentification);
    case 2:
        return offsetof(TExerciseSetupRecV4, IntervalIdentification);
    case 3:
        return offsetof(TExerciseSetupRecV4, IntervalComparison);
    case 4:
        return offsetof(TExerciseSetupRecV4, RhythmImitation);
    case 5:
        return offsetof(TExerciseSetupRecV4, RhythmReading);
    case 6:
        return offsetof(TExerciseSetupRecV4, RhythmErrorDetection);
    case 7:
        return offsetof(TExerciseSetupRecV4, ChordInversions);
    case 8:
        return offsetof(TExerciseSetupRecV4, ScaleIdentification);
    case 9:
        return offsetof(TExerciseSetupRecV4, MelodicDictation);
    case 10:
        return offsetof(TExerciseSetupRecV4, ChordProgressions);
    default:
        return 0;
    }
}

int ExerciseBlockSizeV4(int Exercise)
{
    switch (Exercise) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 10:
        return ItemBlockV4Size;
    case 4:
    case 5:
    case 6:
        return RhythmBlockV4Size;
    case 9:
        return MelodyBlockV4Size;
    default:
        return 0;
    }
}

void StoreExerciseBlockV4(int Exercise, const void* Block, TExerciseSetupRecV4& Rec)
{
    const int size = ExerciseBlockSizeV4(Exercise);
    if (size == 0 || Block == nullptr)
        return;
    // Copies the block's raw bytes; an unknown exercise or a null block leaves Rec unchanged.
    std::memmove(BytesOf(Rec) + ExerciseBlockOffsetV4(Exercise), Block, static_cast<size_t>(size));
}

const TExerciseSetupRecV4& SetupTemplateV4()
{
    // Built once, on first use.
    static const TExerciseSetupRecV4 t = MakeTemplateV4();
    return t;
}

// A file of 385 or 386 bytes holds the record whole. In a file of 388 bytes, each of the three
// rhythm blocks is followed by a pad byte, and the loop skips it. Example: the second block is
// read from head + RhythmBlockV2Size + 1 but stored at head + RhythmBlockV2Size. Any other size
// gives false.
bool ReadSetupV2(const QByteArray& Data, qint64 FileSize, TExerciseSetupRecV2& Old)
{
    const auto* d = reinterpret_cast<const uint8_t*>(Data.constData());
    constexpr size_t whole = sizeof(TExerciseSetupRecV2);
    if (FileSize == 385 || FileSize == 386) {
        if (Data.size() < static_cast<qsizetype>(whole))
            return false;
        std::memcpy(&Old, d, whole);
        return true;
    }
    if (FileSize == 388) {
        if (Data.size() < 388)
            return false;
        auto* o = reinterpret_cast<uint8_t*>(&Old);
        constexpr size_t head = offsetof(TExerciseSetupRecV2, RhythmImitation);
        std::memcpy(o, d, head);
        size_t from = head;
        size_t to = head;
        for (int i = 0; i < 3; ++i) { // each rhythm block is followed by a pad byte
            std::memcpy(o + to, d + from, RhythmBlockV2Size);
            to += RhythmBlockV2Size;
            from += RhythmBlockV2Size + 1;
        }
        std::memcpy(o + to, d + from, MelodyBlockV2Size);
        return true;
    }
    return false;
}

// ----- answer flags -----

TV4AnswerFlags PermissionsToV4Flags(const TAnswerPermissions& P)
{
    using namespace AnswerOption;
    TV4AnswerFlags f;
    // When the user may not pick every device, the byte sets 0x80 as a marker and lists the
    // devices chosen or forced; V4FlagsToPermissions reads the marker back.
    if ((P.UserChoice & Devices) != Devices)
        f.Devices = static_cast<uint8_t>(((P.UserChoice | P.Forced) & Devices) | 0x80);
    // Each of the three option flags is 1 when the option is in either the user's choice or the
    // forced set.
    auto forcedOrChosen = [&](uint32_t bit) -> uint8_t {
        if (P.UserChoice & bit)
            return 1;
        return (P.Forced & bit) ? 1 : 0;
    };
    f.PlayTone = forcedOrChosen(PlayToneOnClick);
    f.FirstTone = forcedOrChosen(ShowFirstTone);
    f.KeySignature = forcedOrChosen(ShowKeySignature);
    // Auto answer is stored as 1 only when the user may not choose it and the preset's mode is 2.
    f.AutoAnswer = (P.UserChoice & AnswerOption::AutoAnswer) ? 0 : (P.AutoAnswer == 2 ? 1 : 0);
    return f;
}

void V4FlagsToPermissions(const TV4AnswerFlags& Flags, TAnswerPermissions& P)
{
    using namespace AnswerOption;
    // A byte below 128 (no marker) restores free device choice; with the marker, the listed device
    // bits are added to the forced set.
    if (Flags.Devices < 128) {
        P.UserChoice = 0x3F;
        P.Forced = 0x3F;
    } else {
        P.UserChoice = 0x30;
        P.Forced = 0x30 | (Flags.Devices & Devices);
    }
    P.UserChoice |= 0x7E03E00;
    if (Flags.PlayTone)
        P.Forced |= PlayToneOnClick;
    if (Flags.FirstTone)
        P.Forced |= ShowFirstTone;
    if (Flags.KeySignature)
        P.Forced |= ShowKeySignature;
    // Mirror of the store: flag 1 sets mode 2 and takes the option out of the user's choice.
    if (Flags.AutoAnswer) {
        P.AutoAnswer = 2;
        P.UserChoice &= ~AnswerOption::AutoAnswer;
    } else {
        P.AutoAnswer = 0;
    }
    // These fields have no version-4 byte and get fixed values.
    P.ToneNaming = 3;
    P.NoteIdentification = 3;
    P.ReplayLimit = 0;
    P.AutoRepeatDelay = 10;
    P.AnswerTimeLimit = 0;
}

// ----- current -> version 4 -----

void KeyBlockToV4(const TItemExerciseSetup& B, uint8_t* V)
{
    // Without bit 4 of the range choice the screens ignore the block's keys and use the built-in
    // ones with the preset's range, so that is what the older version gets.
    const TSetupKeyBlock used = (B.RangeChoice & 16) ? B.Keys : DefaultKeyBlockForRange(B.RangeChoice);
    int count = 0;
    int last = -1;
    for (int k = 0; k < 12; ++k)
        if (used.KeyFlags[k]) {
            ++count;
            last = k;
        }
    // With more than one key, byte 71 is 0. Otherwise the one flag (6 when none is set) is stored
    // as 11 + tonic in root-tone mode, or else as 25 + flag. Example: flag 8 alone gives 13 in
    // root-tone mode and 33 otherwise; ItemBlockFromV4 maps both back to flag 8.
    if (count > 1) {
        V[71] = 0;
    } else {
        const int k = last < 0 ? 6 : last;
        V[71] = static_cast<uint8_t>(used.RootToneMode ? 11 + TonicOfKeyFlag(k) : 25 + k);
    }
    V[80] = used.UpperLimit;
    V[81] = used.LowerLimit;
}

void ItemBlockToV4(int Exercise, const TItemExerciseSetup& B, uint8_t* V)
{
    const TV4AnswerFlags f = PermissionsToV4Flags(B.Permissions);
    V[66] = f.Devices;
    V[67] = f.PlayTone;
    V[68] = f.FirstTone;
    V[69] = f.AutoAnswer;
    V[63] = f.KeySignature;
    // Only the first 60 item bytes fit in the version-4 block.
    std::memcpy(V, B.Items, 60);
    V[60] = B.PlayTogether;
    V[61] = B.PlayUp;
    V[62] = B.PlayDown;
    // Byte 63 first gets the key-signature flag; for interval comparison it is overwritten with
    // SameRoot, so that exercise stores no key-signature flag.
    if (Exercise == TExercise::IntervalComparison)
        V[63] = B.SameRoot;
    V[70] = TonicToV4(B.Tonic);
    // Inversion counts above 2 are stored as 0, and 16 is added for root bass; other exercises get
    // 0 here.
    if (Exercise == TExercise::ChordProgression)
        V[72] = static_cast<uint8_t>((B.ProgressionInversions > 2 ? 0 : B.ProgressionInversions)
                                     + (B.ProgressionRootBass ? 16 : 0));
    else
        V[72] = 0;
    // Must come before the next step: the key block writes bytes 71, 80 and 81, and interval
    // identification then reuses byte 72, overwriting the 0 set above.
    KeyBlockToV4(B, V);
    if (Exercise == TExercise::IntervalId && (B.RangeChoice & 16))
        V[72] = B.Keys.Position == 3 ? 1 : 0;
}

void RhythmBlockToV4(const TRhythmExerciseSetup& B, uint8_t* V, const TV4RhythmExtras& Extras)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&B);
    std::memcpy(V, b, 26);
    // Tempo is capped at 250 to fit one byte.
    V[26] = static_cast<uint8_t>(std::min<int>(B.Tempo, 250));
    V[27] = B.Bars;
    V[28] = B.Rests;
    V[29] = B.Changes;
    V[30] = B.Strictness; // a word
    // Strictness is a little-endian word in the version-4 layout; its high byte is always 0 here,
    // and reading back caps it at 255.
    V[31] = 0;
    V[32] = B.Ties;
    // The version-4 layout has one dotted flag, set when any value is dotted.
    V[34] = std::any_of(std::begin(B.Dotted), std::end(B.Dotted), [](uint8_t x) { return x != 0; }) ? 1 : 0;
    V[36] = Extras.AutoShowRhythm;
    V[37] = Extras.PlayRhythmWithMetronome;
    uint8_t triplets = 0;
    // Triplet flags 0..3 go to bits 1..4 of byte 38, e.g. flags {1,0,1,0} give 0x0A.
    for (int i = 0; i < 4; ++i)
        if (B.Triplets[i])
            triplets |= static_cast<uint8_t>(1u << (i + 1));
    V[38] = triplets;
}

void MelodyBlockToV4(const TMelodyExerciseSetup& B, uint8_t* V)
{
    V[0] = B.ToneCount;
    V[1] = B.LargestInterval;
    V[2] = B.Ambit;
    // Scales from 50 shift down by 39, so 50 becomes 11 and 55 becomes 16; MelodyBlockFromV4 adds
    // 39 back to numbers from 11.
    if (B.Scale >= 50)
        V[3] = static_cast<uint8_t>(B.Scale - 39);
    else if (B.Scale < 11)
        V[3] = B.Scale;
    else
        V[3] = 0; // scales 12..50 have no version-4 number
    // The same rule as for item blocks: the block's own keys are used only when bit 4 of
    // RangeChoice is set.
    const TSetupKeyBlock used = (B.RangeChoice & 16) ? B.Keys : DefaultKeyBlockForRange(B.RangeChoice);
    std::memcpy(V + 4, used.KeyFlags, 12);
    V[16] = used.Reserved;
    V[27] = used.UpperLimit;
    V[28] = used.LowerLimit;
    V[18] = TonicToV4(B.Tonic);
    V[24] = B.Rhythm;
    const TV4AnswerFlags f = PermissionsToV4Flags(B.Permissions);
    V[20] = f.Devices;
    V[19] = f.PlayTone;
    V[22] = f.FirstTone;
    V[17] = f.KeySignature;
    V[21] = f.AutoAnswer;
}

void ConvertSetupV5ToV4(const TExerciseSetupRec& Setup, TExerciseSetupRecV4& Rec, const TV4RhythmExtras& Extras)
{
    // Starts from the template, then writes six item blocks, three rhythm blocks and the melody
    // block.
    Rec = SetupTemplateV4();
    uint8_t* r = BytesOf(Rec);
    for (int n : kItemExercisesV4)
        ItemBlockToV4(n, *ItemBlockOf(Setup, n), r + ExerciseBlockOffsetV4(n));
    for (int n : kRhythmExercisesV4)
        RhythmBlockToV4(*RhythmBlockOf(Setup, n), r + ExerciseBlockOffsetV4(n), Extras);
    MelodyBlockToV4(Setup.MelodicDictation, Rec.MelodicDictation);
}

// ----- version 4 -> current -----

void ItemBlockFromV4(int Exercise, const uint8_t* V, TItemExerciseSetup& B)
{
    std::memcpy(B.Items, V, 60);
    // Items beyond the 60 that version 4 stores are cleared.
    std::memset(B.Items + 60, 0, 60);
    B.PlayTogether = V[60];
    B.PlayUp = V[61];
    B.PlayDown = V[62];
    // Byte 63 is the key-signature flag except in interval comparison, where it holds SameRoot.
    uint8_t keySignature = 0;
    if (Exercise == TExercise::IntervalComparison) {
        B.SameRoot = V[63];
    } else {
        B.SameRoot = 0;
        keySignature = V[63];
    }
    V4FlagsToPermissions({V[66], V[67], V[68], keySignature, V[69]}, B.Permissions);
    B.Tonic = V[70];

    TSetupKeyBlock& k = B.Keys;
    const int choice = V[71];
    // Presets up to 8: up to 4 set all twelve keys; 5 and 6 set the flags for -6, -3, 0 and 3
    // accidentals; 7 and 8 set the flags for -6 to 4 accidentals in steps of 2. Values outside
    // 0..8, 11..22 and 25..36 leave KeyFlags and KeyOrder as they were.
    if (choice <= 8) {
        std::fill(std::begin(k.KeyFlags), std::end(k.KeyFlags), uint8_t(0));
        if (choice <= 4) {
            std::fill(std::begin(k.KeyFlags), std::end(k.KeyFlags), uint8_t(1));
            k.Reserved = 1;
        } else if (choice <= 6) {
            for (int a : {-6, -3, 0, 3})
                k.KeyFlags[a + 6] = 1;
            k.Reserved = 0;
        } else {
            for (int a : {-6, -4, -2, 0, 2, 4})
                k.KeyFlags[a + 6] = 1;
            k.Reserved = 0;
        }
        if (choice <= 2)
            k.KeyOrder = 0;
        else if (choice == 3 || choice == 6 || choice == 7)
            k.KeyOrder = 1;
        else
            k.KeyOrder = 2;
    } else if (choice >= 11 && choice <= 22) {
        std::fill(std::begin(k.KeyFlags), std::end(k.KeyFlags), uint8_t(0));
        // Choice 11 + tonic finds its signature in kKeySignatures, e.g. 13 gives tonic 2,
        // signature 2 and flag 8.
        k.KeyFlags[kKeySignatures[choice - 11] + 6] = 1;
        k.KeyOrder = 0;
    } else if (choice >= 25 && choice <= 36) {
        std::fill(std::begin(k.KeyFlags), std::end(k.KeyFlags), uint8_t(0));
        k.KeyFlags[choice - 25] = 1;
        k.KeyOrder = 0;
    }
    k.RootToneMode = (choice >= 11 && choice <= 22) ? 1 : 0;
    // Position 3 only for interval identification with byte 72 set, the inverse of the store;
    // otherwise 4.
    k.Position = (Exercise == TExercise::IntervalId && V[72] != 0) ? 3 : 4;
    k.UpperLimit = V[80];
    k.LowerLimit = V[81];
    // RangeChoice 16 makes the screens use the keys just converted instead of a preset range.
    B.RangeChoice = 16;
    // Byte 72 splits into inversions in the low nibble and root bass at 16 or above, e.g. 0x12
    // gives 2 inversions with root bass.
    B.ProgressionInversions = V[72] & 15;
    B.ProgressionRootBass = V[72] >= 16 ? 1 : 0;
    B.RemoveFifth = 0;
}

void RhythmBlockFromV4(const uint8_t* V, TRhythmExerciseSetup& B)
{
    auto* b = reinterpret_cast<uint8_t*>(&B);
    std::memcpy(b, V, 26);
    B.Bars = V[27];
    B.Rests = V[28];
    B.Changes = V[29];
    const int strictness = V[30] | (V[31] << 8);
    B.Strictness = static_cast<uint8_t>(std::min(strictness, 255));
    B.Ties = V[32];
    // With the dotted flag, each of the five plain values is dotted exactly when it is enabled.
    if (V[34]) {
        std::memcpy(B.Dotted, B.PlainValues, 5);
        B.Gap3 = 0;
    } else {
        std::fill(std::begin(B.Dotted), std::end(B.Dotted), uint8_t(0));
    }
    std::fill(std::begin(B.Patterns), std::end(B.Patterns), uint8_t(0));
    B.Swing = 0;
    // Bits 0..5 of byte 38 become six raw bytes from byte 26. Tempo is assigned afterwards, so the
    // loop cannot leave a triplet bit in it.
    for (int i = 0; i < 6; ++i) // bytes 26..31: the triplet flags at 27..30
        b[26 + i] = (V[38] >> i) & 1;
    B.Tempo = V[26];

    // The value set read from the block goes through PrepareRhythmSetup with the block's time
    // signatures and is stored back into B.
    TRhythmValueSet values = RhythmValueSetOfBlock(B);
    PrepareRhythmSetup(values, TimeSignatureSetOfBlock(B), true);
    StoreRhythmValueSet(values, B);
}

void MelodyBlockFromV4(const uint8_t* V, TMelodyExerciseSetup& B)
{
    B.ToneCount = V[0];
    B.LargestInterval = V[1];
    B.Ambit = V[2];
    const int scale = V[3] < 11 ? V[3] : V[3] + 39;
    // A stored number of 217 or more would pass 255 after adding 39, so it becomes 0.
    B.Scale = static_cast<uint8_t>(scale <= 255 ? scale : 0);
    B.RangeChoice = 16;
    std::memcpy(B.Keys.KeyFlags, V + 4, 12);
    B.Keys.Reserved = V[16];
    B.Keys.KeyOrder = 0;
    B.Keys.RootToneMode = 0;
    B.Keys.Position = 0;
    B.Keys.UpperLimit = V[27];
    B.Keys.LowerLimit = V[28];
    B.Tonic = V[18];
    B.Rhythm = V[24];
    const uint8_t values[5] = {1, 1, 1, 0, 0};
    std::memcpy(B.NoteValues, values, 5);
    // One bar per four tones plus one, by integer division, e.g. 10 tones give 3 bars.
    B.Bars = static_cast<uint8_t>(V[0] / 4 + 1);
    B.Swing = 0;
    V4FlagsToPermissions({V[20], V[19], V[22], V[17], V[21]}, B.Permissions);
}

void ConvertSetupV4ToV5(const TExerciseSetupRecV4& Old, TExerciseSetupRec& Setup)
{
    // Starts from the defaults so anything the ten lesson conversions leave untouched keeps its
    // default value.
    Setup = DefaultExerciseSetup();
    for (int n = 1; n <= 10; ++n)
        ConvertLessonBlockV4(n, Old, Setup);
}

void ConvertLessonBlockV4(int Exercise, const TExerciseSetupRecV4& Rec, TExerciseSetupRec& Setup)
{
    if (Exercise < 1 || Exercise > 10)
        return;
    uint8_t block[sizeof(TItemExerciseSetup)];
    // Resets the block to its default before the old bytes are laid over it; exercise numbers
    // outside 1..10 are ignored above.
    FetchExerciseBlock(Exercise, DefaultExerciseSetup(), block);
    StoreExerciseBlock(Exercise, block, Setup);
    const uint8_t* v = BytesOf(Rec) + ExerciseBlockOffsetV4(Exercise);
    switch (ExerciseBlockKind(Exercise)) {
    case SetupBlockKind::Item: {
        TItemExerciseSetup& b = *ItemBlockOf(Setup, Exercise);
        ItemBlockFromV4(Exercise, v, b);
        ClampItemSetup(Exercise, b);
        break;
    }
    case SetupBlockKind::Rhythm: {
        TRhythmExerciseSetup& b = *RhythmBlockOf(Setup, Exercise);
        RhythmBlockFromV4(v, b);
        ClampRhythmSetup(Exercise, b);
        break;
    }
    case SetupBlockKind::Melody:
        MelodyBlockFromV4(v, Setup.MelodicDictation);
        ClampMelodySetup(Setup.MelodicDictation);
        break;
    default:
        break;
    }
}

// ----- version 2 -> version 4 -----

int ItemNumberFromV2(int Exercise, int OldItem)
{
    // Old items 1..28. The first 14 go through the tables, and later ones are shifted. Example:
    // chord 15 becomes 28, inversion 15 becomes 27, and scale 12 becomes 32. Intervals keep their
    // numbers, and any other exercise or item gives 0.
    static constexpr int chords[14] = {1, 2, 3, 4, 6, 7, 16, 9, 15, 8, 13, 11, 17, 10};
    static constexpr int inversions[14] = {1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18, 19, 20, 21};
    if (OldItem < 1 || OldItem > 28)
        return 0;
    switch (Exercise) {
    case 1:
        return OldItem <= 14 ? chords[OldItem - 1] : OldItem + 13;
    case 7:
        return OldItem <= 14 ? inversions[OldItem - 1] : OldItem + 12;
    case 2:
    case 3:
        return OldItem;
    case 8:
        return OldItem <= 11 ? OldItem : OldItem + 20;
    default:
        return 0;
    }
}

void ConvertItemBlockV2(int Exercise, const uint8_t* Old, uint8_t* V)
{
    // Item bytes are cleared and each old byte is moved to its new number; a number outside 1..60
    // is dropped.
    std::memset(V, 0, 60);
    for (int i = 1; i <= 28; ++i) {
        const int n = ItemNumberFromV2(Exercise, i);
        if (n >= 1 && n <= 60)
            V[n - 1] = Old[i - 1];
    }
    // Bytes 28..47 of the old block move unchanged to 60..79, before 66, 70, 80 and 81 are
    // rewritten.
    std::memcpy(V + 60, Old + 28, 20);
    // Keeps the 0x80 marker and turns the old device number into its bit.
    V[66] = static_cast<uint8_t>((Old[34] & 0x80) | DeviceBitOfNumber(Old[34] & 0x7F));
    V[70] = 16;
    V[80] = Old[48];
    V[81] = Old[49];
}

void ConvertRhythmBlockV2(const uint8_t* Old, uint8_t* V)
{
    std::memcpy(V, Old, 6);
    std::memset(V + 6, 0, 14);
    std::memcpy(V + 20, Old + 6, 6);
    std::memcpy(V + 26, Old + 12, 4);
    V[30] = Old[16];
    V[31] = Old[17];
    V[32] = Old[18];
    V[34] = Old[20];
    std::memcpy(V + 35, Old + 21, 9);
    // Any old triplet setting turns on all the triplet bits in byte 38.
    if (Old[19])
        V[38] = 0xFF;
}

void ConvertMelodyBlockV2(const uint8_t* Old, uint8_t* V)
{
    std::memcpy(V, Old, MelodyBlockV2Size);
    // Example: 0x23 becomes 0x13.
    V[18] = static_cast<uint8_t>((Old[18] & 15) + 16); // the old byte holds only the play-tonic nibble
    V[20] = static_cast<uint8_t>((Old[20] & 0x80) | DeviceBitOfNumber(Old[20] & 0x7F));
}

void ConvertSetupV2ToV4(const TExerciseSetupRecV2& Old, TExerciseSetupRecV4& Rec)
{
    // Chord progressions have no version-2 block and keep the template's bytes.
    Rec = SetupTemplateV4();
    ConvertItemBlockV2(1, Old.ChordIdentification, Rec.ChordIdentification);
    ConvertItemBlockV2(7, Old.ChordInversions, Rec.ChordInversions);
    ConvertItemBlockV2(2, Old.IntervalIdentification, Rec.IntervalIdentification);
    ConvertItemBlockV2(3, Old.IntervalComparison, Rec.IntervalComparison);
    ConvertItemBlockV2(8, Old.ScaleIdentification, Rec.ScaleIdentification);
    ConvertRhythmBlockV2(Old.RhythmImitation, Rec.RhythmImitation);
    ConvertRhythmBlockV2(Old.RhythmReading, Rec.RhythmReading);
    ConvertRhythmBlockV2(Old.RhythmErrorDetection, Rec.RhythmErrorDetection);
    ConvertMelodyBlockV2(Old.MelodicDictation, Rec.MelodicDictation);
}

} // namespace kv
