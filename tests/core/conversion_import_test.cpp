// Taking over the results of an older installation into the current user's result file.
#include "core/conversion_old_data.h"
#include "core/definitions.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "platform/registry_store.h"
#include "users_test_support.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>

using namespace kv;
using kv::testing::UserDataTest;

namespace {

void PutWord(std::string& b, size_t at, int v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// One 380-byte record of an older result file.
std::string OldRecord(int exercise, double start, int score, int answered)
{
    // The record holds the word 1 at offset 0, the exercise word at 2, the start as an 8-byte
    // double at 4, a length-prefixed "Setup" at 80 (length byte 5, no terminator), the score at
    // 134 and the answered count at 136. Every other byte stays zero, so each field a check
    // depends on is set here.
    std::string r(380, '\0');
    PutWord(r, 0, 1);
    PutWord(r, 2, exercise);
    std::memcpy(r.data() + 4, &start, 8);
    r[80] = 5;
    std::memcpy(r.data() + 81, "Setup", 5);
    PutWord(r, 134, score);
    PutWord(r, 136, answered);
    return r;
}

// Builds on UserDataTest, which supplies root, shared and the global UserResults used below. The
// zeroed table is the definitions table handed to every import for naming items.
class OldResultsImport : public UserDataTest {
protected:
    std::string oldFolder;
    std::vector<uint8_t> table = std::vector<uint8_t>(DefinitionsLayout::TableSize, 0);

    void SetUp() override
    {
        UserDataTest::SetUp();
        // The trailing slash matters because WriteOld and ReadOldInstallFolder append names
        // straight onto this string.
        oldFolder = root + "/Old/Data/";
        // Only the lower-case "result" folder exists, so the missing-file test can check that the
        // import creates no "Result" or "User001.dat" entries of its own.
        std::filesystem::create_directories(oldFolder + "result");
    }
    void WriteOld(const std::string& bytes, const std::string& name = "result/user001.DAT")
    {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the import reads them. The default lower-case name is the one every import below
        // is expected to find.
        std::ofstream(oldFolder + name, std::ios::binary) << bytes;
    }
    std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        // Reads a whole file as bytes. A missing file yields an empty vector, so before and after
        // comparisons still work.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

// A current-format record for user 7 with 10 answered. SaveResult stores it to seed the user's
// file before an import runs.
TResultRec Result(int exercise, double start, int score)
{
    TResultRec r{};
    r.UserId = 7;
    r.Exercise = static_cast<uint16_t>(exercise);
    r.FirstStart = start;
    r.Score = static_cast<uint16_t>(score);
    r.Answered = 10;
    return r;
}

} // namespace

TEST_F(OldResultsImport, NewResultsAreAddedOnceAndStored)
{
    // Exercise 4 at start 46002.0 matches the third older record. That record must count as
    // already present, so its score of 50 never replaces 90.
    ASSERT_TRUE(SaveResult(Result(4, 46002.0, 90), {}));
    // Six chunks: two new records, one duplicate, two damaged ones and a 100-byte tail. The tail
    // is shorter than 380 bytes and so is not a record at all.
    std::string old = OldRecord(1, 46000.5, 3, 4) + OldRecord(9, 46001.25, 6, 8) + OldRecord(4, 46002.0, 50, 1)
        +                             // already in the user's file
        OldRecord(0, 46003.0, 1, 1) + // damaged: no exercise
        OldRecord(2, 1.0e300, 1, 1) + // damaged: no real date
        std::string(100, '\x03');     // short last record
    WriteOld(old);

    // 2 is the number of new records taken over, exercises 1 and 9. Duplicates, damaged records
    // and the tail are not counted.
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 2);
    ASSERT_TRUE(UserResults);
    ASSERT_EQ(UserResults->size(), 3u);
    // Keys must rise strictly, so the merged list is sorted and holds no duplicate key.
    for (size_t i = 1; i < UserResults->size(); ++i)
        EXPECT_LT((*UserResults)[i - 1].Key, (*UserResults)[i].Key);
    int takenOver = 0;
    for (const TResultListEntry& e : *UserResults) {
        EXPECT_EQ(int(e.Info->Rec.UserId), 7);
        // Flag 1 marks the entries taken over. Each one must carry a Crc equal to ResultRecCrc
        // over its record and details.
        if (e.Info->Flag == 1) {
            ++takenOver;
            EXPECT_EQ(uint32_t(e.Info->Rec.Crc), ResultRecCrc(e.Info->Rec, e.Info->Details));
        }
    }
    EXPECT_EQ(takenOver, 2);
    // The aside copy must be gone after a write succeeds.
    EXPECT_FALSE(std::filesystem::exists(shared + "Data/Results/xRes007.da5"));

    // The file holds all three; the existing result kept its score.
    UserResults.reset();
    // Reloading from disk must return 0 and the same three entries. This shows the merge was
    // written and not only held in memory.
    EXPECT_EQ(LoadUserResults(7), 0);
    ASSERT_EQ(UserResults->size(), 3u);
    bool sawMelody = false;
    for (const TResultListEntry& e : *UserResults) {
        if (e.Info->Rec.Exercise == 4) {
            EXPECT_EQ(int(e.Info->Rec.Score), 90);
        }
        if (e.Info->Rec.Exercise == 9) {
            sawMelody = true;
            // The older score was 6 of 8 answered, which gives 6 * 100 / 8 = 75 percent.
            EXPECT_EQ(int(e.Info->Rec.Score), 75);
        }
    }
    EXPECT_TRUE(sawMelody);

    // A second take-over finds nothing new and writes nothing.
    const auto before = ReadBytes(shared + "Data/Results/Res007.da5");
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 0);
    EXPECT_EQ(ReadBytes(shared + "Data/Results/Res007.da5"), before);
}

TEST_F(OldResultsImport, MissingOlderFileTakesNothingOver)
{
    // An older file that does not exist and an empty folder string both give 0 and create no
    // result file for user 7.
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 0);
    EXPECT_EQ(ImportOldResults("", 1, 7, table.data()), 0);
    EXPECT_FALSE(std::filesystem::exists(shared + "Data/Results/Res007.da5"));
    EXPECT_FALSE(std::filesystem::exists(oldFolder + "Result/User001.dat")); // nothing created there
    EXPECT_FALSE(std::filesystem::exists(oldFolder + "result/User001.dat"));
}

TEST_F(OldResultsImport, AnEarlierCopyAsideBlocksWritingAndKeepsTheFile)
{
    ASSERT_TRUE(SaveResult(Result(5, 46010.0, 70), {}));
    const auto before = ReadBytes(shared + "Data/Results/Res007.da5");
    // An aside copy left from earlier. Its content does not matter, only that the file exists.
    std::ofstream(shared + "Data/Results/xRes007.da5") << "earlier";
    WriteOld(OldRecord(8, 46000.5, 1, 2));
    // The record is still counted and merged into the list, but the user's file on disk must keep
    // its earlier bytes.
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 1); // in memory only
    EXPECT_EQ(UserResults->size(), 2u);
    EXPECT_EQ(ReadBytes(shared + "Data/Results/Res007.da5"), before);
}

TEST_F(OldResultsImport, AUserWithoutAResultFileGetsOne)
{
    // User 7 has no result file yet, so the import must create one that loads back with the single
    // converted entry.
    WriteOld(OldRecord(3, 46000.5, 4, 5));
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 1);
    UserResults.reset();
    LoadUserResults(7);
    ASSERT_EQ(UserResults->size(), 1u);
    EXPECT_EQ(int((*UserResults)[0].Info->Rec.Exercise), 3);
}

TEST_F(OldResultsImport, RandomOlderFilesLeaveALoadableResultFile)
{
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 rng(4242);
    int total = 0;
    for (int round = 0; round < 30; ++round) {
        std::string bytes;
        // Each round writes 0 to 5 records. On each record, 60 random byte overwrites below may
        // hit any field, including the exercise and the date, so some records are skipped as
        // damaged.
        const int records = static_cast<int>(rng() % 6);
        for (int i = 0; i < records; ++i) {
            std::string r = OldRecord(1 + static_cast<int>(rng() % 14), 40000.0 + (rng() % 100000) / 7.0,
                                      static_cast<int>(rng() % 500), static_cast<int>(rng() % 50));
            for (int k = 0; k < 60; ++k)
                r[static_cast<size_t>(rng() % 380)] = static_cast<char>(rng() & 0xFF);
            bytes += r;
        }
        // The tail is 0 to 379 bytes long, so it never forms a full 380-byte record.
        bytes += std::string(rng() % 380, '\x11');
        WriteOld(bytes);
        UserResults.reset();
        const int added = ImportOldResults(oldFolder, 1, 7, table.data());
        // Only whole records can be added, so the count can never exceed the records written this
        // round.
        EXPECT_LE(added, records);
        total += added;
        const size_t held = UserResults->size();
        UserResults.reset();
        // Each round's file must reload without error and hold as many entries as memory did after
        // the import.
        EXPECT_EQ(LoadUserResults(7), 0) << round; // nothing damaged was written
        EXPECT_EQ(UserResults->size(), held) << round;
    }
    // Across 30 rounds the noise must leave at least one record good enough to take over.
    EXPECT_GT(total, 0);
    // Nothing but the user's result file was written.
    std::vector<std::string> files;
    // Walks everything under root. Only the older file and the user's result file may exist, so no
    // aside copy or stray file is left behind.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Old/Data/result/user001.DAT", "Shared/Data/Results/Res007.da5"}));
}

namespace {

// A 106-byte older items record: the kind at 0, the count 3 at 1, the item word at 2, three tones
// 4 bytes apart from offset 6, and a length-prefixed name at 54. For an inversion record (kind 7),
// byte 2 of the first tone gives the zero-based base chord and byte 2 of the second tone gives the
// inversion number.
std::string ChordDatRecord(int kind, int item, const char* name, int tone0byte2 = 0, int tone1byte2 = 0)
{
    std::string r(106, '\0');
    r[0] = static_cast<char>(kind);
    r[1] = 3;
    PutWord(r, 2, item);
    r[6] = 60;
    r[6 + 2] = static_cast<char>(tone0byte2);
    r[10] = 64;
    r[10 + 2] = static_cast<char>(tone1byte2);
    r[14] = 67;
    r[54] = static_cast<char>(std::strlen(name));
    std::memcpy(r.data() + 55, name, std::strlen(name));
    return r;
}

} // namespace

TEST_F(OldResultsImport, TakingOverAnInstallation)
{
    std::string installDir = root + "/Old";
    std::vector<uint8_t> definitions(DefinitionsLayout::TableSize, 0);
    int saves = 0;
    // The import's services are swapped for ones that point at the test installation, a local
    // definitions table, a save that only counts calls, and fixed inversion words. The copy in
    // saved restores them at the end.
    TVersion4ImportServices& svc = Version4Import();
    const TVersion4ImportServices saved = svc;
    svc.InstallDirValue = [&] { return installDir; };
    svc.TargetDefinitions = [&] { return definitions.data(); };
    svc.SaveCustomChords = [&] {
        ++saves;
        return true;
    };
    svc.InversionWords = [] { return TInversionWords{"Root", "First", "Second", "Third", "Fourth", "Fifth"}; };

    std::string folder;
    ASSERT_TRUE(ReadOldInstallFolder(folder));
    // The data folder is the install folder followed by "/Data/".
    EXPECT_EQ(folder, root + "/Old/Data/");

    std::ofstream(folder + "CHORD.DAT", std::ios::binary)
        << ChordDatRecord(1, 30, "Cluster") + ChordDatRecord(7, 27, "", 29, 2) + ChordDatRecord(2, 40, "Wide");
    std::string r = OldRecord(1, 46000.5, 3, 4);
    // Offset 138 + 29 * 4 + 2 = 256 is the second word of item 30. A nonzero value there makes
    // item 30 a named detail.
    PutWord(r, 138 + 29 * 4 + 2, 2); // item 30 was asked twice
    WriteOld(r);

    EXPECT_EQ(ImportVersion4Data(folder, 7), 1);
    // Custom items were taken, so the definitions are saved exactly once.
    EXPECT_EQ(saves, 1);
    namespace N = DefinitionsLayout;
    EXPECT_EQ(definitions[N::CountsAt + 29], 3);
    const uint8_t* invName = definitions.data() + N::BlockOf(7) + N::NamesAt + 26 * N::NameSize;
    // The inversion name joins the base chord's name with the lower-cased word "Second".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(invName + 1), invName[0]), "Cluster (second)");
    ASSERT_EQ(UserResults->size(), 1u);
    const TResultInfo& info = *(*UserResults)[0].Info;
    ASSERT_EQ(info.Details.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.Details[0].Name + 1), info.Details[0].Name[0]), "Cluster");

    // Without the older items file, details are named "?".
    std::filesystem::remove(folder + "CHORD.DAT");
    // The result file is removed so the same older record counts as new again.
    std::filesystem::remove(shared + "Data/Results/Res007.da5");
    UserResults.reset();
    EXPECT_EQ(ImportVersion4Data(folder, 7), 1);
    // With no items file there is nothing to save, so the count stays 1. The detail name falls
    // back to "?".
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*UserResults)[0].Info->Details[0].Name + 1), 1), "?");

    // No value, or no data folder: nothing.
    installDir.clear();
    // An empty install value must fail and also clear the folder string.
    EXPECT_FALSE(ReadOldInstallFolder(folder));
    EXPECT_TRUE(folder.empty());
    installDir = root + "/Shared";
    std::filesystem::remove_all(root + "/Shared/Data");
    // An install folder that exists but has no Data folder must also fail.
    EXPECT_FALSE(ReadOldInstallFolder(folder));
    svc = saved;
}

TEST_F(OldResultsImport, TakingOverWithTheProgramsOwnServices)
{
    // The machine-wide registry key names the older installation.
    const std::string machine = root + "/machine.ini";
    const std::string user = root + "/user.ini";
    // The registry is redirected to files under root. The older install folder is read from the
    // machine-wide key's InstallDir1 value.
    SetProgRegistryFiles(machine, user);
    {
        auto key = ProgRegistry().OpenKeyForWrite(RegistryRoot::LocalMachine, "SOFTWARE\\Tembrix\\Kvintaris");
        ASSERT_TRUE(key);
        key->WriteString("InstallDir1", root + "/Old");
        ASSERT_TRUE(key->Close());
    }
    Definitions = DefaultDefinitions();
    DefinitionsSaved = false;
    // Supplies the inversion word that the program's own services use, which gives "(second
    // inversion)" below.
    LangTexts1510[2] = "Second Inversion";

    std::string folder;
    ASSERT_TRUE(ReadOldInstallFolder(folder));
    std::ofstream(folder + "Chord.dat", std::ios::binary)
        << ChordDatRecord(1, 40, "Cluster") + ChordDatRecord(7, 30, "", 39, 2) + ChordDatRecord(10, 2, "");
    std::string r = OldRecord(10, 46000.5, 1, 1);
    // Offset 138 + 1 * 4 + 2 is the second word of item 2, set to 1 here.
    PutWord(r, 138 + 1 * 4 + 2, 1); // progression 2 asked once
    WriteOld(r);

    EXPECT_EQ(ImportVersion4Data(folder, 7), 1);
    EXPECT_EQ(NameText(ItemName(Definitions, DefinitionKind::Chords, 40)), "Cluster");
    EXPECT_EQ(NameText(ItemName(Definitions, DefinitionKind::Inversions, 30)), "Cluster (second inversion)");
    // The program's own save writes the definitions to Chord.da5 in the shared Data folder.
    EXPECT_TRUE(std::filesystem::exists(shared + "Data/Chord.da5"));
    const TResultInfo& info = *(*UserResults)[0].Info;
    ASSERT_EQ(info.Details.size(), 1u);
    // A progression detail is named by its tone list, cut to 51 bytes like every detail name.
    const std::string expected = ChordToneList(ItemEntry(Definitions, DefinitionKind::Progressions, 2),
                                               ItemCount(Definitions, DefinitionKind::Progressions, 2))
                                     .substr(0, 51);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.Details[0].Name + 1), info.Details[0].Name[0]), expected);

    // Restores the globals and default registry files so later tests start clean.
    LangTexts1510[2].clear();
    Definitions = DefaultDefinitions();
    SetProgRegistryFiles(RegistryStore::DefaultMachineFile(), RegistryStore::DefaultUserFile());
}
