// Taking over the results of an older installation into the current user's result file.
#include "core/conversion_old_data.h"
#include "users_test_support.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>

using namespace kv;
using kv::testing::UserDataTest;

namespace {

void PutWord(std::string &b, size_t at, int v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// One 380-byte record of an older result file.
std::string OldRecord(int exercise, double start, int score, int answered)
{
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

class OldResultsImport : public UserDataTest {
protected:
    std::string oldFolder;
    std::vector<uint8_t> table = std::vector<uint8_t>(DefinitionsLayout::TableSize, 0);

    void SetUp() override
    {
        UserDataTest::SetUp();
        oldFolder = root + "/Old/Data/";
        std::filesystem::create_directories(oldFolder + "result");
    }
    void WriteOld(const std::string &bytes, const std::string &name = "result/user001.DAT")
    {
        std::ofstream(oldFolder + name, std::ios::binary) << bytes;
    }
    std::vector<uint8_t> ReadBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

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
    ASSERT_TRUE(SaveResult(Result(4, 46002.0, 90), {}));
    std::string old = OldRecord(1, 46000.5, 3, 4) + OldRecord(9, 46001.25, 6, 8) +
                      OldRecord(4, 46002.0, 50, 1) + // already in the user's file
                      OldRecord(0, 46003.0, 1, 1) +  // damaged: no exercise
                      OldRecord(2, 1.0e300, 1, 1) +  // damaged: no real date
                      std::string(100, '\x03');      // short last record
    WriteOld(old);

    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 2);
    ASSERT_TRUE(UserResults);
    ASSERT_EQ(UserResults->size(), 3u);
    for (size_t i = 1; i < UserResults->size(); ++i)
        EXPECT_LT((*UserResults)[i - 1].Key, (*UserResults)[i].Key);
    int takenOver = 0;
    for (const TResultListEntry &e : *UserResults) {
        EXPECT_EQ(int(e.Info->Rec.UserId), 7);
        if (e.Info->Flag == 1) {
            ++takenOver;
            EXPECT_EQ(uint32_t(e.Info->Rec.Crc), ResultRecCrc(e.Info->Rec, e.Info->Details));
        }
    }
    EXPECT_EQ(takenOver, 2);
    EXPECT_FALSE(std::filesystem::exists(shared + "Data/Results/xRes007.da5"));

    // The file holds all three; the existing result kept its score.
    UserResults.reset();
    EXPECT_EQ(LoadUserResults(7), 0);
    ASSERT_EQ(UserResults->size(), 3u);
    bool sawMelody = false;
    for (const TResultListEntry &e : *UserResults) {
        if (e.Info->Rec.Exercise == 4) {
            EXPECT_EQ(int(e.Info->Rec.Score), 90);
        }
        if (e.Info->Rec.Exercise == 9) {
            sawMelody = true;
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
    std::ofstream(shared + "Data/Results/xRes007.da5") << "earlier";
    WriteOld(OldRecord(8, 46000.5, 1, 2));
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 1); // in memory only
    EXPECT_EQ(UserResults->size(), 2u);
    EXPECT_EQ(ReadBytes(shared + "Data/Results/Res007.da5"), before);
}

TEST_F(OldResultsImport, AUserWithoutAResultFileGetsOne)
{
    WriteOld(OldRecord(3, 46000.5, 4, 5));
    EXPECT_EQ(ImportOldResults(oldFolder, 1, 7, table.data()), 1);
    UserResults.reset();
    LoadUserResults(7);
    ASSERT_EQ(UserResults->size(), 1u);
    EXPECT_EQ(int((*UserResults)[0].Info->Rec.Exercise), 3);
}

TEST_F(OldResultsImport, RandomOlderFilesLeaveALoadableResultFile)
{
    std::mt19937 rng(4242);
    int total = 0;
    for (int round = 0; round < 30; ++round) {
        std::string bytes;
        const int records = static_cast<int>(rng() % 6);
        for (int i = 0; i < records; ++i) {
            std::string r = OldRecord(1 + static_cast<int>(rng() % 14), 40000.0 + (rng() % 100000) / 7.0,
                                      static_cast<int>(rng() % 500), static_cast<int>(rng() % 50));
            for (int k = 0; k < 60; ++k)
                r[static_cast<size_t>(rng() % 380)] = static_cast<char>(rng() & 0xFF);
            bytes += r;
        }
        bytes += std::string(rng() % 380, '\x11');
        WriteOld(bytes);
        UserResults.reset();
        const int added = ImportOldResults(oldFolder, 1, 7, table.data());
        EXPECT_LE(added, records);
        total += added;
        const size_t held = UserResults->size();
        UserResults.reset();
        EXPECT_EQ(LoadUserResults(7), 0) << round; // nothing damaged was written
        EXPECT_EQ(UserResults->size(), held) << round;
    }
    EXPECT_GT(total, 0);
    // Nothing but the user's result file was written.
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Old/Data/result/user001.DAT", "Shared/Data/Results/Res007.da5"}));
}
