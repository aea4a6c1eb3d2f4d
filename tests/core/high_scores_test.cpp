/*
 * Checks how per-lesson high scores are weighted, stored and read back for a course tutor written
 * by the fixture. SaveHighScore keeps one entry per user: a record followed by one byte per tutor
 * lesson, after a 100-byte header, and it keeps the best value for each lesson. LoadHighScores
 * fills the global HighScoreList with per-exercise sums and their total. The tests also cover
 * refused lesson numbers, missing or damaged files, the fallback copy in the data folder and the
 * name derived from the tutor path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/core/tutor_test_support.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::BuildTutor;
using kv::testing::LessonSpec;
using kv::testing::UserDataTest;

namespace {

class HighScoreTest : public UserDataTest {
protected:
    void SetUp() override
    {
        UserDataTest::SetUp();
        // Exercise 1: 2 lessons (0, 1), exercise 2: none, exercise 4: 3 lessons (2..4).
        std::vector<std::vector<LessonSpec>> l(5);
        // Lessons are numbered across the whole tutor in exercise order, so lesson 2 of exercise 4
        // is tutor lesson 3, and its score sits in byte 3 of an entry's five score bytes.
        l[1] = {{"C1", 10, 50, ""}, {"C2", 10, 50, ""}};
        l[4] = {{"R1", 10, 50, ""}, {"R2", 10, 50, ""}, {"R3", 10, 50, ""}};
        WriteBytes(shared + "Common/Course.tut", BuildTutor("Course", l));
        // The tutor is named by its $$COMMON$$ form, and his is the .HiS path that
        // HighScoreFileName derives beside it.
        tutor = "$$COMMON$$\\Course.tut";
        his = shared + "Common/Course.HiS";
    }
    TUserRec User(uint16_t id, const std::string& full)
    {
        TUserRec u = DefaultUserRec();
        u.UserId = id;
        udata::Set(u.FullName, full);
        return u;
    }
    // Entry N's score bytes start at 100 + N × (72 + 5) + 72. For entry 1 that is 249.
    std::vector<uint8_t> Scores(std::size_t entry)
    {
        auto b = ReadBytes(FindHighScoreFile(tutor));
        std::size_t at = 100 + entry * (72 + 5) + 72;
        return std::vector<uint8_t>(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 5));
    }
    std::string tutor, his;
};

} // namespace

TEST(HighScoreValue, WeightTimesPercent)
{
    TResultRec r{};
    r.Exercise = 2;
    r.Score = 8;
    r.Answered = 10;
    // 8 of 10 answered is 80 percent of weight 50, which gives 40.
    EXPECT_EQ(HighScoreValue(r, 50), 40);
    r.Answered = 0;
    EXPECT_EQ(HighScoreValue(r, 50), 0) << "nothing answered gives 0 (not 100)";
    // The expected 18 is 20 × 90 / 100, so for exercise 4 Score already counts as the percent and
    // is not divided by Answered.
    r.Exercise = 4;
    r.Score = 90;
    r.Answered = 3;
    EXPECT_EQ(HighScoreValue(r, 20), 18);
    r.Score = 255;
    // 255 × 255 / 100 would be 650, and the result is held to 255.
    EXPECT_EQ(HighScoreValue(r, 255), 255) << "capped to a byte";
}

TEST_F(HighScoreTest, TheBestScoreOfEachLessonIsKept)
{
    const TUserRec ann = User(3, "Ann_Lee");
    ASSERT_TRUE(SaveHighScore(tutor, ann, 4, 40, 2));
    // A lower score for the same lesson leaves the stored 40 in place.
    ASSERT_TRUE(SaveHighScore(tutor, ann, 4, 15, 2));
    EXPECT_EQ(Scores(0), (std::vector<uint8_t>{0, 0, 0, 40, 0}));

    auto bytes = ReadBytes(his);
    ASSERT_EQ(bytes.size(), 100u + 72 + 5);
    THighScoreHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    // N is the tutor's lesson count (2 + 3), which is the number of score bytes per entry.
    EXPECT_EQ(+h.N, 5);
    EXPECT_EQ(udata::Get(h.Title), "Course");
    EXPECT_EQ(+h.Crc, HighScoreHeaderCrc(h));
    THighScoreEntry e;
    std::memcpy(&e, bytes.data() + 100, sizeof e);
    // The underscore in the full name is stored as a space.
    EXPECT_EQ(udata::Get(e.Name), "Ann Lee");
    // The entry checksum covers the 72-byte record and the five score bytes that follow it at
    // offset 172.
    EXPECT_EQ(+e.Crc, HighScoreEntryCrc(e, bytes.data() + 172, 5));

    // A second user appends a second entry; a zero score still makes the entry.
    ASSERT_TRUE(SaveHighScore(tutor, User(4, "Bo"), 1, 0, 1));
    EXPECT_EQ(ReadBytes(his).size(), 100u + 2 * 77);
    EXPECT_EQ(Scores(1), (std::vector<uint8_t>(5, 0)));
}

TEST_F(HighScoreTest, RecordHighScoreUsesTheLoadedTutorAndTheLoggedInUser)
{
    // RecordHighScore takes the tutor from the loaded tutor file and the user from CurrentUser, so
    // both are set first.
    ASSERT_TRUE(LoadTutorFile(tutor, 0));
    CurrentUser = std::make_unique<TUserInfo>();
    CurrentUser->Rec = User(3, "Ann");
    TResultRec r{};
    r.Exercise = 1;
    r.LessonNumber = 2;
    r.Score = 8;
    r.Answered = 10;
    RecordHighScore(r, 50);
    // 80 percent of 50 is 40, stored at tutor lesson 1, which is the second lesson of exercise 1.
    EXPECT_EQ(Scores(0), (std::vector<uint8_t>{0, 40, 0, 0, 0}));
}

TEST_F(HighScoreTest, LessonsOutsideTheTutorAreRefused)
{
    const TUserRec ann = User(3, "Ann");
    struct Case {
        uint16_t slot, lesson;
    } cases[] = {{1, 0}, {1, 3}, {2, 1}, {0, 1}, {13, 1}, {4, 4}};
    for (const Case& c : cases) {
        messages.clear();
        EXPECT_FALSE(SaveHighScore(tutor, ann, c.slot, 50, c.lesson)) << c.slot << "/" << c.lesson;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Error saving highscore (3)");
    }
    auto b = ReadBytes(his);
    EXPECT_LE(b.size(), 100u) << "no entry was written";
}

TEST_F(HighScoreTest, ReadingAMissingFileCreatesNothing)
{
    HighScoreList = std::make_unique<std::vector<std::unique_ptr<tHighScoreListObject>>>();
    // A leftover item shows that a failed load still empties the list.
    HighScoreList->push_back(std::make_unique<tHighScoreListObject>());
    std::string title = "unchanged";
    EXPECT_FALSE(LoadHighScores(HighScoreFileName(tutor), title));
    EXPECT_TRUE(HighScoreList->empty());
    EXPECT_FALSE(std::filesystem::exists(his));
    EXPECT_EQ(FindHighScoreFile(tutor), "");
}

TEST_F(HighScoreTest, ABrokenHeaderShowsNothingAndIsRepairedOnTheNextStore)
{
    // 30 bytes are fewer than the 100-byte header, so the file cannot be read.
    WriteBytes(his, std::vector<uint8_t>(30, 0x33));
    std::string title;
    EXPECT_FALSE(LoadHighScores(his, title));
    EXPECT_TRUE(HighScoreList->empty());
    ASSERT_TRUE(SaveHighScore(tutor, User(3, "Ann"), 1, 70, 1));
    ASSERT_TRUE(LoadHighScores(his, title));
    EXPECT_EQ(title, "Course");
    ASSERT_EQ(HighScoreList->size(), 1u);
    // Scores is indexed by exercise, and index 1 holds the sum for exercise 1.
    EXPECT_EQ((*HighScoreList)[0]->Scores[1], 70u);
}

TEST_F(HighScoreTest, ListTotalsAreTheSumOfTheExerciseSums)
{
    const TUserRec ann = User(3, "Ann");
    ASSERT_TRUE(SaveHighScore(tutor, ann, 1, 10, 1));
    ASSERT_TRUE(SaveHighScore(tutor, ann, 1, 20, 2));
    ASSERT_TRUE(SaveHighScore(tutor, ann, 4, 30, 3));
    ASSERT_TRUE(SaveHighScore(tutor, User(9, "Zed"), 4, 5, 1));
    std::string title;
    ASSERT_TRUE(LoadHighScores(his, title));
    ASSERT_EQ(HighScoreList->size(), 2u);
    const tHighScoreListObject& a = *(*HighScoreList)[0];
    EXPECT_EQ(a.UserId, 3);
    // Lessons 1 and 2 of exercise 1 add up to 30, and Scores[0] is that 30 plus the 30 from
    // exercise 4.
    EXPECT_EQ(a.Scores[1], 30u);
    EXPECT_EQ(a.Scores[4], 30u);
    EXPECT_EQ(a.Scores[0], 60u);
    EXPECT_EQ((*HighScoreList)[1]->Scores[0], 5u);

    // Lesson starts pointing past the score bytes count only the bytes there are.
    auto b = ReadBytes(his);
    THighScoreHeader h;
    std::memcpy(&h, b.data(), sizeof h);
    for (int n = 5; n < 20; ++n)
        h.Words[n] = 900;
    std::memcpy(b.data(), &h, sizeof h);
    WriteBytes(his, b);
    ASSERT_TRUE(LoadHighScores(his, title));
    EXPECT_EQ((*HighScoreList)[0]->Scores[0], 60u);
}

TEST_F(HighScoreTest, AnUnwritableTutorFolderKeepsTheScoresInTheDataFolder)
{
    // Only paths under the Common folder count as unwritable, so the data folder stays usable.
    HighScorePathWritable = [this](const std::string& path) { return path.rfind(shared + "Common", 0) != 0; };
    ASSERT_TRUE(SaveHighScore(tutor, User(3, "Ann"), 4, 55, 1));
    EXPECT_FALSE(std::filesystem::exists(his));
    const std::string stored = FindHighScoreFile(tutor);
    EXPECT_EQ(stored.rfind(shared + "Data/HighScores/Course_", 0), 0u) << stored;
    EXPECT_EQ(stored, HighScoreDataFolderName(HighScoreFileName(tutor)));

    // The reader, given the name beside the tutor, finds the copy in the data folder.
    std::string title;
    ASSERT_TRUE(LoadHighScores(HighScoreFileName(tutor), title));
    ASSERT_EQ(HighScoreList->size(), 1u);
    EXPECT_EQ((*HighScoreList)[0]->Scores[4], 55u);
    EXPECT_FALSE(std::filesystem::exists(his));

    // Once there, later scores go on to the same copy even when the folder becomes writable.
    HighScorePathWritable = [](const std::string&) { return true; };
    ASSERT_TRUE(SaveHighScore(tutor, User(3, "Ann"), 4, 60, 2));
    EXPECT_FALSE(std::filesystem::exists(his));
    ASSERT_TRUE(LoadHighScores(HighScoreFileName(tutor), title));
    // 55 from lesson 1 plus 60 from lesson 2 of exercise 4 make 115, so the second store went to
    // the data-folder copy.
    EXPECT_EQ((*HighScoreList)[0]->Scores[4], 115u);
}

TEST_F(HighScoreTest, HighScoreNameComesFromTheExpandedTutorPath)
{
    EXPECT_EQ(HighScoreFileName("$$COMMON$$\\Course.tut"), shared + "Common/Course.HiS");
    // A path that climbs out of the expanded common folder gives an empty name.
    EXPECT_EQ(HighScoreFileName("$$COMMON$$\\..\\..\\etc\\x.tut"), "") << "no file outside the common folder";
    EXPECT_EQ(HighScoreFileName("/a/b/Jazz.tut"), "/a/b/Jazz.HiS");
}

TEST_F(HighScoreTest, HighScoreFilesSurviveTruncatedOversizedAndRandomContent)
{
    ASSERT_TRUE(SaveHighScore(tutor, User(3, "Ann"), 1, 10, 1));
    ASSERT_TRUE(SaveHighScore(tutor, User(4, "Bo"), 4, 20, 3));
    const auto good = ReadBytes(his);
    // Each damaged variant must load with totals that still match the exercise sums, and must
    // accept a further store. The results of the load and the store are not checked, only what
    // they leave behind.
    for (const auto& variant : DamagedVariants(good, 777, 60)) {
        WriteBytes(his, variant);
        std::string title;
        LoadHighScores(his, title);
        for (const auto& o : *HighScoreList) {
            uint32_t sum = 0;
            for (int n = 1; n <= 12; ++n)
                sum += o->Scores[n];
            EXPECT_EQ(o->Scores[0], sum);
        }
        SaveHighScore(tutor, User(5, "Cy"), 4, 33, 2);
        EXPECT_GE(ReadBytes(his).size(), variant.size()) << "storing never shortens the file";
    }
    // Every file written must lie under the shared folder.
    for (const std::string& f : AllFiles())
        EXPECT_EQ(f.rfind(shared, 0), 0u) << f;
}
