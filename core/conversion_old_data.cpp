/*
 * Converts the version-4 program's data into current layouts: its definitions table (60 entries
 * per block widened to 120), tutor lesson blocks, custom items from "Chord.dat" and 380-byte
 * result records. Every reader works on raw bytes at fixed offsets, with 16-bit words stored low
 * byte first. ImportVersion4Data ties these together. It lays "Chord.dat" into the user's
 * definitions table, copies that table as the working table used to name result details, then has
 * ImportOldResults convert older user 1's results and merge those not yet held. The services
 * behind Version4Import can be replaced, and later calls use the replacements.
 */
#include "core/conversion_old_data.h"
#include "core/short_string.h"

#include "core/chord_file.h"
#include "core/code_page.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "core/tutor.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"

#include <QFile>

#include <filesystem>

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// Little-endian word: bytes 0x34, 0x12 give 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes the low 16 bits of v, low byte first; 70000 (0x11170) is stored as 0x1170.
void PutWord(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Copies a length-prefixed string from a field of capacity FromCap into one of capacity ToCap.
void CopyShortString(const uint8_t* From, int FromCap, uint8_t* To, int ToCap)
{
    // The caps are string capacities, one less than the field sizes, since the length byte comes
    // first.
    StoreShortString(To, static_cast<size_t>(ToCap), ShortStringView(From, static_cast<size_t>(FromCap)));
}

void PutShortString(uint8_t* To, int ToCap, const QByteArray& Text) { SetLengthPrefixed(To, ToCap, Text); }

QByteArray GetShortString(const uint8_t* From, int Cap) { return LengthPrefixedText(From, Cap); }

} // namespace

// The blocks lie in the order chords, inversions, intervals, scales, so exercise 7 is the second
// block; progressions start at ProgressionsAt (48480 = 4 × 12120).
int DefinitionsLayout::BlockOf(int Exercise)
{
    switch (Exercise) {
    case 1:
        return 0;
    case 7:
        return BlockSize;
    case 2:
        return 2 * BlockSize;
    case 8:
        return 3 * BlockSize;
    case 10:
        return ProgressionsAt;
    default:
        return -1;
    }
}

// ----- definitions -----

void ConvertDefinitionsV4(const uint8_t* Old, uint8_t* Table)
{
    namespace O = OldDefinitionsLayout;
    namespace N = DefinitionsLayout;
    // A stored count above 12 would describe more tones than an entry's 48 bytes hold.
    auto count = [](uint8_t c) { return static_cast<uint8_t>(std::min<int>(c, MaxDefinitionTones)); };
    // Each older 6000-byte block maps onto a 12120-byte block at the same index.
    for (int b = 0; b < 4; ++b) {
        const uint8_t* ob = Old + b * O::BlockSize;
        uint8_t* nb = Table + b * N::BlockSize;
        for (int e = 0; e < O::Entries; ++e) {
            std::memcpy(nb + e * N::EntrySize, ob + e * O::EntrySize, N::EntrySize);
            nb[N::CountsAt + e] = count(ob[O::CountsAt + e]);
            // An older name holds at most 50 characters and the new field holds 51, so every older
            // name fits whole.
            CopyShortString(ob + O::NamesAt + e * O::NameSize, O::NameSize - 1, nb + N::NamesAt + e * N::NameSize,
                            N::NameSize - 1);
        }
        // Entries 61..120 get count 0 and an empty name; their tone bytes are not written and keep
        // what Table held.
        for (int e = O::Entries; e < N::Entries; ++e) {
            nb[N::CountsAt + e] = 0;
            nb[N::NamesAt + e * N::NameSize] = 0;
        }
    }
    // Progressions have no names, and their older counts sit at ProgressionCountsAt rather than
    // inside a block.
    uint8_t* np = Table + N::ProgressionsAt;
    for (int e = 0; e < O::Entries; ++e) {
        std::memcpy(np + e * N::EntrySize, Old + O::ProgressionsAt + e * O::EntrySize, N::EntrySize);
        np[N::CountsAt + e] = count(Old[O::ProgressionCountsAt + e]);
    }
    for (int e = O::Entries; e < N::Entries; ++e)
        np[N::CountsAt + e] = 0;
}

void ConvertDefinitionsV4(const uint8_t* Old, TDefinitionsTable& Table)
{
    // The byte view matches the struct by the static_asserts further down.
    ConvertDefinitionsV4(Old, reinterpret_cast<uint8_t*>(&Table));
}

// ----- tutor lessons -----

bool ConvertOlderLessonBlock(int Exercise, const uint8_t* V4Block, uint8_t* Block)
{
    // Block stays untouched for these slots, as the header promises.
    if (Exercise < 1 || Exercise > 10)
        return false;
    // The template supplies the nine other blocks; only this exercise's block is laid in, and only
    // it is converted into the default setup.
    TExerciseSetupRecV4 v4 = SetupTemplateV4();
    StoreExerciseBlockV4(Exercise, V4Block, v4);
    TExerciseSetupRec setup = DefaultExerciseSetup();
    ConvertLessonBlockV4(Exercise, v4, setup);
    // Zeroed first so that bytes the exercise's block does not cover stay 0.
    std::memset(Block, 0, LessonSetupSize);
    FetchExerciseBlock(Exercise, setup, Block);
    return true;
}

void InstallTutorConversions()
{
    // Must run before the tutor reader meets a version-4 tutor, or it has no conversions to call.
    TutorServices& svc = Tutor();
    svc.ConvertOlderDefinitions = [](const uint8_t* older, uint8_t* table) { ConvertDefinitionsV4(older, table); };
    svc.ConvertOlderLessonBlock = [](int exercise, const uint8_t* v4Block, TTutorLessonSetup& block) {
        return ConvertOlderLessonBlock(exercise, v4Block, block.Bytes);
    };
}

// ----- custom items -----

TOldChordImport LoadOldChordRecords(const QByteArray& File, uint8_t* Table, const TInversionWords& Words)
{
    namespace N = DefinitionsLayout;
    TOldChordImport result;
    std::vector<int> inversions;
    const auto* data = reinterpret_cast<const uint8_t*>(File.constData());
    // Only whole 106-byte records are read; a trailing partial record is dropped.
    const qsizetype whole = File.size() / ChordRecordSize;
    for (qsizetype r = 0; r < whole; ++r) {
        const uint8_t* rec = data + r * ChordRecordSize;
        // Record layout: byte 0 kind, byte 1 tone count, word at 2 item number, 48-byte entry at
        // 6, name at 54.
        const int kind = rec[0];
        const int count = rec[1];
        const int item = Word(rec + 2);
        const int first = FirstOwnUserItem(kind); // intervals and unknown kinds are not taken
        // Built-in items (below first), numbers above 120 and counts above 12 are skipped; a count
        // of 0 is taken.
        if (first == 0 || item < first || item > N::Entries || count > MaxDefinitionTones) {
            ++result.Skipped;
            continue;
        }
        // Relies on FirstOwnUserItem returning nonzero only for kinds that BlockOf places; -1
        // would index before Table.
        uint8_t* block = Table + N::BlockOf(kind);
        block[N::CountsAt + item - 1] = static_cast<uint8_t>(count);
        std::memcpy(block + (item - 1) * N::EntrySize, rec + 6, N::EntrySize);
        // Only chords and scales carry names in the file; inversion names are built below.
        if (kind == 1 || kind == 8)
            CopyShortString(rec + 54, 51, block + N::NamesAt + (item - 1) * N::NameSize, 51);
        // Collected in file order; an item given twice keeps its last record's entry and is
        // renamed twice with the same result.
        if (kind == 7)
            inversions.push_back(item);
        ++result.Taken;
    }
    // Inversion names are made once every chord is in place, as the language loader makes them.
    uint8_t* inv = Table + N::BlockOf(7);
    const uint8_t* chords = Table + N::BlockOf(1);
    for (int item : inversions) {
        // An inversion taken with count 0 holds no chord to name.
        if (inv[N::CountsAt + item - 1] == 0)
            continue;
        const uint8_t* entry = inv + (item - 1) * N::EntrySize;
        // Byte 2 of the first tone is read as the 0-based chord index, byte 2 of the second tone
        // as the inversion 0..5.
        const int chord = entry[2];
        const int inversion = entry[4 + 2];
        if (chord >= N::Entries || inversion > 5)
            continue; // 255: no chord; anything else out of range names nothing
        // For example chord name "Maj7" with word "First" becomes "Maj7 (first)", cut to 51 bytes
        // on storing.
        QByteArray name = GetShortString(chords + N::NamesAt + chord * N::NameSize, 51);
        const std::string word = Words[static_cast<size_t>(inversion)].toStdString();
        name += " (" + QByteArray::fromStdString(LanguageLowerCase(word)) + ")";
        PutShortString(inv + N::NamesAt + (item - 1) * N::NameSize, 51, name);
    }
    return result;
}

// ----- results -----

QString OldResultFileName(int UserId)
{
    // User 7 gives "Result/User007.dat"; the width is a minimum, so 1234 keeps four digits.
    return QStringLiteral("Result/User%1.dat").arg(UserId, 3, 10, QLatin1Char('0'));
}

// Items below this number are built-in in the older catalogue; from it up they are the user's own.
int OldFirstUserItem(int Exercise)
{
    switch (Exercise) {
    case 1:
        return 28;
    case 2:
        return 26;
    case 7:
        return 27;
    case 8:
        return 32;
    case 10:
        return 1;
    default:
        return 0;
    }
}

int ScorePercent(int Score, int Answered)
{
    // A negative score counts as 0, and nothing answered gives 0 rather than dividing by zero.
    return Answered > 0 ? int(CorrectPercentCut(uint32_t(std::max(0, Score)), uint32_t(Answered))) : 0;
}

QByteArray OldResultItemName(int Exercise, int Item, const uint8_t* Table, const ProgressionNamer& Namer)
{
    namespace N = DefinitionsLayout;
    // Item is 1-based; a missing table or out-of-range item names nothing.
    if (Item < 1 || Item > N::Entries || Table == nullptr)
        return "?";
    switch (Exercise) {
    case 1:
    case 2:
    case 7:
    case 8:
        return GetShortString(Table + N::BlockOf(Exercise) + N::NamesAt + (Item - 1) * N::NameSize, 51);
    case 10:
        // Without a namer progressions stay "?"; a long symbol list is cut to the 51-byte name
        // capacity.
        return Namer ? Namer(Table, Item).left(51) : QByteArray("?");
    default:
        return "?";
    }
}

bool ConvertOldResult(const uint8_t* Old, const uint8_t* Table, TConvertedResult& Out, const ProgressionNamer& Namer)
{
    // Word at offset 2 holds the exercise; anything outside 1..12 rejects the record.
    const int exercise = Word(Old + 2);
    if (!IsExerciseNumber(exercise))
        return false;
    TConvertedResult r;
    uint8_t* R = r.Rec.data();
    // The first 28 bytes share one layout; two 51-character strings follow at 28 and 80.
    std::memcpy(R, Old, 28);
    CopyShortString(Old + 28, 51, R + 28, 51);
    CopyShortString(Old + 80, 51, R + 80, 51);
    // The older record keeps lesson, score and answered at 132..137; the current one puts
    // answered-in-lesson at 134, score at 136 and answered at 138.
    const int lesson = Word(Old + 132);
    const int score = Word(Old + 134);
    const int answered = Word(Old + 136);
    PutWord(R + 132, lesson);
    PutWord(R + 134, lesson != 0 ? answered : 0);
    // Melodic dictation and chord progressions store a percentage: score 7 of 9 answered is stored
    // as ScorePercent(7, 9), not 7.
    PutWord(R + 136,
            (exercise == TExercise::MelodicDictation || exercise == TExercise::ChordProgression)
                ? ScorePercent(score, answered)
                : score);
    PutWord(R + 138, answered);

    const int first = OldFirstUserItem(exercise);
    // Chords (first 28) copy 27 built-in tallies; exercises without items copy all
    // ResultItemSlots. Tallies move from 138 to 140, four bytes each.
    const int builtIn = first > 0 ? first - 1 : ResultItemSlots;
    std::memcpy(R + 140, Old + 138, static_cast<size_t>(std::min(builtIn, ResultItemSlots)) * 4);
    // User items of interval identification are dropped rather than turned into details.
    if (first > 0 && exercise != TExercise::IntervalId) {
        for (int i = first; i <= 60; ++i) {
            const uint8_t* item = Old + 138 + (i - 1) * 4;
            // An item whose second word is 0 yields no detail.
            if (Word(item + 2) == 0)
                continue;
            std::array<uint8_t, ResultDetailSize> d{};
            std::memcpy(d.data(), item, 4);
            // A detail is the 4 tally bytes followed by the item's 52-byte name field.
            PutShortString(d.data() + 4, 51, OldResultItemName(exercise, i, Table, Namer));
            r.Details.push_back(d);
        }
    }
    // Detail count at offset 288.
    PutWord(R + 288, static_cast<int>(r.Details.size()));
    Out = std::move(r);
    return true;
}

TOldResultScan ConvertOldResultFile(const QByteArray& File, const uint8_t* Table, const ProgressionNamer& Namer)
{
    TOldResultScan scan;
    const auto* data = reinterpret_cast<const uint8_t*>(File.constData());
    const qsizetype whole = File.size() / OldResultSize;
    // A trailing partial record is only flagged; the whole records before it are still converted.
    scan.ShortTail = File.size() % OldResultSize != 0;
    for (qsizetype i = 0; i < whole; ++i) {
        TConvertedResult r;
        if (ConvertOldResult(data + i * OldResultSize, Table, r, Namer))
            scan.Results.push_back(std::move(r));
        else
            ++scan.Skipped;
    }
    return scan;
}

} // namespace kv

// ----- taking over the results of the older version -----

namespace kv {

namespace {

bool ReadOlderFile(const std::string& Path, QByteArray& Bytes)
{
    // Looks the path up without regard to case; empty when nothing matches.
    const std::string found = FindFileCaseInsensitive(Path);
    if (found.empty())
        return false;
    QFile file(QString::fromStdString(found));
    // The older installation is only ever read.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Bytes = file.readAll();
    return true;
}

} // namespace

int ImportOldResults(const std::string& Folder, uint16_t OldUserId, uint16_t UserId, const uint8_t* Table,
                     const ProgressionNamer& Namer)
{
    QByteArray bytes;
    // Folder ends with a separator, as ReadOldInstallFolder gives it.
    if (Folder.empty() || !ReadOlderFile(Folder + OldResultFileName(OldUserId).toStdString(), bytes))
        return 0;
    TOldResultScan scan = ConvertOldResultFile(bytes, Table, Namer);

    LoadUserResults(UserId);
    TResultList& list = *UserResults;
    auto byKey = [](const TResultListEntry& a, const TResultListEntry& b) { return a.Key < b.Key; };
    // The list must be sorted by key for the lower_bound below; stable_sort keeps equal keys in
    // their order.
    std::stable_sort(list.begin(), list.end(), byKey);
    int added = 0;
    std::vector<TNewResult> taken;
    for (TConvertedResult& c : scan.Results) {
        auto info = std::make_unique<TResultInfo>();
        std::memcpy(&info->Rec, c.Rec.data(), sizeof(TResultRec));
        info->Details.resize(c.Details.size());
        for (size_t i = 0; i < c.Details.size(); ++i)
            std::memcpy(&info->Details[i], c.Details[i].data(), sizeof(TResultDetailRec));
        info->Rec.DetailCount = static_cast<uint16_t>(info->Details.size());
        // Checked before the key is made, so a damaged record neither blocks nor is counted.
        if (!ResultRecPlausible(info->Rec))
            continue; // a damaged record (no real date): the result list would refuse it later
        // Same exercise and first start count as the same result; as each taken record is
        // inserted, a duplicate later in the older file is skipped too, and a repeated import adds
        // nothing.
        const std::string key = UserIdTimeKey(info->Rec.Exercise, info->Rec.FirstStart);
        auto at = std::lower_bound(list.begin(), list.end(), key,
                                   [](const TResultListEntry& e, const std::string& k) { return e.Key < k; });
        if (at != list.end() && at->Key == key)
            continue;
        // The user id is changed before the check value so the value covers the new id.
        info->Rec.UserId = UserId;
        info->Rec.Crc = ResultRecCrc(info->Rec, info->Details);
        info->Attempts = 1;
        info->Flag = 1;
        taken.push_back(TNewResult{info->Rec, info->Details.ToVector()});
        // Inserting at the lower_bound position keeps the list sorted for the next search.
        list.insert(at, TResultListEntry{key, std::move(info)});
        ++added;
    }
    if (added == 0)
        return 0;

    // A copy set aside by an earlier rewrite that did not finish is left alone: nothing is written.
    const std::filesystem::path file = ResultFileNameFor(UserId);
    // The set-aside copy is the file's name with "x" in front, in the same folder.
    const std::filesystem::path aside = file.parent_path() / ("x" + file.filename().string());
    std::error_code ec;
    if (std::filesystem::exists(aside, ec))
        return added; // the results stay in memory
    // Added under the file's lock, after what the file holds at that moment (a result that another
    // copy stores meanwhile stays).
    int written = 0;
    // The count written is not used; the return value counts results added to the list.
    MergeIntoResultFile(UserId, taken, written);
    return added;
}

} // namespace kv

namespace kv {

namespace {

// These tie the byte layout constants to the structs the rest of the program uses.
static_assert(DefinitionsLayout::TableSize == sizeof(TDefinitionsTable));
static_assert(DefinitionsLayout::BlockSize == sizeof(TDefinitionsBlock));
static_assert(DefinitionsLayout::CountsAt == offsetof(TDefinitionsBlock, counts));
static_assert(DefinitionsLayout::NamesAt == offsetof(TDefinitionsBlock, names));
static_assert(DefinitionsLayout::ProgressionsAt == offsetof(TDefinitionsTable, Progressions));
static_assert(ChordRecordSize == sizeof(TChordFileRecord));

// The user's table: the current one, or the one put aside while a tutor's own table is in use.
TDefinitionsTable& UserDefinitions() { return DefinitionsSaved ? SavedDefinitions : Definitions; }

TVersion4ImportServices DefaultVersion4ImportServices()
{
    TVersion4ImportServices s;
    s.InstallDirValue = [] {
        // A missing key or value gives an empty string, which makes ReadOldInstallFolder fail.
        const auto key = ProgRegistry().OpenKeyReadOnly(RegistryRoot::LocalMachine, "SOFTWARE\\Tembrix\\Kvintaris");
        return key ? key->ReadString("InstallDir1").value_or(std::string()) : std::string();
    };
    s.TargetDefinitions = [] { return reinterpret_cast<uint8_t*>(&UserDefinitions()); };
    s.SaveCustomChords = [] { return SaveCustomChords(UserDefinitions()); };
    // Table must be a whole TDefinitionsTable (54,360 bytes), as the working table is.
    s.Namer = [](const uint8_t* table, int item) {
        const auto& t = *reinterpret_cast<const TDefinitionsTable*>(table);
        return QByteArray::fromStdString(ChordToneList(ItemEntry(t, DefinitionKind::Progressions, item),
                                                       ItemCount(t, DefinitionKind::Progressions, item)));
    };
    s.InversionWords = [] {
        TInversionWords words;
        // Copies the six language words from LangTexts1510, indices 0..5.
        for (int i = 0; i < 6; ++i)
            words[static_cast<size_t>(i)] = QByteArray::fromStdString(LangTexts1510[i]);
        return words;
    };
    return s;
}

} // namespace

TVersion4ImportServices& Version4Import()
{
    // Built on first call; a member replaced through the returned reference is what every later
    // call uses.
    static TVersion4ImportServices services = DefaultVersion4ImportServices();
    return services;
}

bool ReadOldInstallFolder(std::string& Folder)
{
    Folder.clear();
    const TVersion4ImportServices& svc = Version4Import();
    std::string dir = svc.InstallDirValue ? svc.InstallDirValue() : std::string();
    if (dir.empty())
        return false;
    // Adds a separator only when the value has none, so "C:\Prog\" and "C:\Prog" both lead to one
    // "Data" folder.
    if (dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    std::string found = FindFileCaseInsensitive(dir + "Data");
    std::error_code ec;
    if (found.empty() || !std::filesystem::is_directory(found, ec))
        return false;
    Folder = found + "/";
    return true;
}

int ImportVersion4Data(const std::string& Folder, uint16_t UserId)
{
    namespace N = DefinitionsLayout;
    const TVersion4ImportServices& svc = Version4Import();
    // Names "?" everywhere and no progressions until the older items are read.
    std::vector<uint8_t> working(N::TableSize, 0);
    // Every name starts as length 1 followed by "?", so items without data name themselves "?".
    for (int b = 0; b < 4; ++b)
        for (int e = 0; e < N::Entries; ++e) {
            uint8_t* name = working.data() + b * N::BlockSize + N::NamesAt + e * N::NameSize;
            name[0] = 1;
            name[1] = '?';
        }

    QByteArray chords;
    uint8_t* target = svc.TargetDefinitions ? svc.TargetDefinitions() : nullptr;
    // Without "Chord.dat" the working table keeps only "?" names and zero counts, and results are
    // converted against it.
    if (!Folder.empty() && target != nullptr && ReadOlderFile(Folder + "Chord.dat", chords)) {
        const TInversionWords words = svc.InversionWords ? svc.InversionWords() : TInversionWords{};
        // The taken and skipped counts are not used here.
        LoadOldChordRecords(chords, target, words);
        std::memcpy(working.data(), target, N::TableSize);
        if (svc.SaveCustomChords)
            svc.SaveCustomChords();
    }
    // Results are always taken from older user 1.
    return ImportOldResults(Folder, 1, UserId, working.data(), svc.Namer);
}

} // namespace kv
