/*
 * Checks how tutor course files are read and loaded into the global tutor state (TutorHeader,
 * LessonLists, TutorFileName) and how a failed or partial load leaves that state. Images come from
 * BuildTutor and BuildOlderTutor, are written under the shared folder, and are loaded by
 * "$$COMMON$$\\" names. Hooks on Tutor() stand in for the definitions, conversion and screen
 * steps, so each test can count calls or capture data. Tests built on UserDataTest rely on its
 * setup for the shared and language folders, the messages list and the dialogs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/conversion.h"
#include "core/exercise_setup.h"
#include "tests/core/tutor_test_support.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::BuildOlderTutor;
using kv::testing::BuildTutor;
using kv::testing::LessonSpec;
using kv::testing::UserDataTest;

namespace {

// Outer index is the exercise slot; slot 0 stays empty because BuildTutor starts at slot 1. Slot 2
// is left empty so lesson counts must come from differences of the start words, with an empty slot
// in the middle.
std::vector<std::vector<LessonSpec>> ThreeNoneFive()
{
    std::vector<std::vector<LessonSpec>> l(4);
    l[1] = {{"Triads 1", 10, 50, "Major and minor"}, {"Triads 2", 12, 50, ""}, {"Triads 3", 15, 50, "x"}};
    for (int i = 0; i < 5; ++i)
        l[3].push_back({"Compare " + std::to_string(i + 1), 20, 40, "text"});
    return l;
}

} // namespace

TEST(TutorHeader, LessonStartsCountingFromOneAreShifted)
{
    // With true, the start words run 1, 1, 4, 4, 9, so every start is one too high.
    auto image = BuildTutor("Course", ThreeNoneFive(), true);
    TTutorHeader h;
    bool older = true;
    // older starts true so that the assertion below proves the decoder clears it for a
    // current-format image.
    ASSERT_TRUE(DecodeTutorHeader(image.data(), image.size(), h, older));
    EXPECT_FALSE(older);
    // The decoder shifts the starts down by the first word: 1, 1, 4 become 0, 0, 3, giving 3, 0
    // and 5 lessons.
    EXPECT_EQ(h.Words[0], 0);
    EXPECT_EQ(h.LessonCount(1), 3);
    EXPECT_EQ(h.LessonCount(2), 0);
    EXPECT_EQ(h.LessonCount(3), 5);
    EXPECT_EQ(h.Title, "Course");
    EXPECT_EQ(h.Text1, "about this course");
}

TEST(TutorLesson, ClampedToTheRangesTheProgramUses)
{
    // Each field is set past its limit, so every clamp below is exercised in one call.
    TTutorLessonRec rec{};
    rec.PassMark = 250;
    rec.RepeatMark = 101;
    rec.QuestionCount = 60000;
    rec.Name[0] = 200;
    ClampLessonRec(rec);
    EXPECT_EQ(rec.PassMark, 100);
    EXPECT_EQ(rec.RepeatMark, 100);
    EXPECT_EQ(+rec.QuestionCount, 32767);
    // The first byte of the 52-byte name field is limited to 51, one below the field size.
    EXPECT_EQ(rec.Name[0], 51);
}

TEST_F(UserDataTest, LoadingAWholeTutorFillsTheLessonLists)
{
    WriteBytes(shared + "Common/Course.tut", BuildTutor("Course", ThreeNoneFive(), true));
    // The second argument 0 loads the whole tutor; a slot number with a list pointer loads just
    // that slot into the list.
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Course.tut", 0));
    EXPECT_EQ(TutorFileName, "$$COMMON$$\\Course.tut");
    EXPECT_EQ(TutorHeader.Title, "Course");
    ASSERT_EQ(LessonLists[1].size(), 3u);
    EXPECT_EQ(LessonLists[2].size(), 0u);
    ASSERT_EQ(LessonLists[3].size(), 5u);
    EXPECT_EQ(udata::Get(LessonLists[1][0]->Rec.Name), "Triads 1");
    EXPECT_EQ(LessonLists[1][0]->Text, "Major and minor");
    EXPECT_EQ(+LessonLists[1][1]->Rec.QuestionCount, 12);
    EXPECT_EQ(LessonLists[3][4]->Text, "text");
}

TEST_F(UserDataTest, OnlyLessonsWithUserItemsBringTheTutorsDefinitions)
{
    int used = 0;
    Tutor().UseTutorDefinitions = [&](const uint8_t* table) {
        ++used;
        // BuildTutor writes 3 at 448 + 5760, so this checks that the hook gets the table without
        // the 448-byte header.
        EXPECT_EQ(table[5760], 3);
    };
    WriteBytes(shared + "Common/Builtin.tut", BuildTutor("B", ThreeNoneFive()));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Builtin.tut", 0));
    EXPECT_EQ(used, 0);

    auto lessons = ThreeNoneFive();
    // Sets flag byte 58 + 27 of that lesson's block besides item 1.
    lessons[1][1].UserItem = 28; // the first user chord
    WriteBytes(shared + "Common/Own.tut", BuildTutor("O", lessons));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Own.tut", 0));
    EXPECT_EQ(used, 1);

    // Interval items count as built-in here: slot 3 never asks for the tutor's table.
    lessons = ThreeNoneFive();
    // A flag of 100 in slot 3 is still seen as built in, so the count stays at 1.
    lessons[3][0].UserItem = 100;
    WriteBytes(shared + "Common/Intervals.tut", BuildTutor("I", lessons));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Intervals.tut", 0));
    EXPECT_EQ(used, 1);
}

TEST_F(UserDataTest, LoadingOneExerciseLeavesTheLoadedTutorAlone)
{
    WriteBytes(shared + "Common/A.tut", BuildTutor("A", ThreeNoneFive()));
    std::vector<std::vector<LessonSpec>> other(8);
    other[7] = {{"Inv 1", 5, 10, ""}, {"Inv 2", 5, 10, ""}};
    WriteBytes(shared + "Common/B.tut", BuildTutor("B", other));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\A.tut", 0));
    TLessonList seven;
    // Only the list passed in is filled; the globals checked next must still describe A.
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\B.tut", 7, &seven));
    EXPECT_EQ(seven.size(), 2u);
    EXPECT_EQ(TutorHeader.Title, "A");
    EXPECT_EQ(LessonLists[1].size(), 3u);
    EXPECT_EQ(LessonLists[7].size(), 0u);
    EXPECT_EQ(TutorFileName, "$$COMMON$$\\A.tut");
}

TEST_F(UserDataTest, AFailedLoadKeepsThePreviousTutor)
{
    int resets = 0;
    WriteBytes(shared + "Common/A.tut", BuildTutor("A", ThreeNoneFive()));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\A.tut", 0));
    // Set after the good load, so the count tells only whether a failed load cleared the lessons.
    Tutor().ClearScreenLessons = [&] { ++resets; };

    auto broken = BuildTutor("Broken", ThreeNoneFive());
    // Removing 30 bytes cuts into the 4-byte text "text" of the last lesson and into its record.
    broken.resize(broken.size() - 30); // the last lesson's text is cut off
    WriteBytes(shared + "Common/Broken.tut", broken);
    EXPECT_FALSE(LoadTutorFile("$$COMMON$$\\Broken.tut", 0));
    EXPECT_FALSE(LoadTutorFile("$$COMMON$$\\Missing.tut", 0));
    auto wrongFormat = BuildTutor("W", ThreeNoneFive());
    // Byte 0 is the low byte of the format word 24234; zeroing it makes the file neither format.
    wrongFormat[0] = 0;
    WriteBytes(shared + "Common/W.tut", wrongFormat);
    EXPECT_FALSE(LoadTutorFile("$$COMMON$$\\W.tut", 0));

    EXPECT_EQ(resets, 0);
    EXPECT_EQ(TutorHeader.Title, "A");
    EXPECT_EQ(LessonLists[3].size(), 5u);
    EXPECT_EQ(TutorFileName, "$$COMMON$$\\A.tut");
    // Each of the three failed loads reports one message; the first is the truncated file's.
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("error loading tutorlessons"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(shared + "Common/Missing.tut")) << "loading never creates a tutor";
}

TEST_F(UserDataTest, HeaderReaderAndLoaderFallBackToTheSameTitle)
{
    WriteBytes(shared + "Common/No.Title.Course.tut", BuildTutor("", ThreeNoneFive()));
    TTutorHeader h;
    ASSERT_TRUE(ReadTutorHeader("$$COMMON$$\\No.Title.Course.tut", h));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\No.Title.Course.tut", 0));
    EXPECT_EQ(h.Title, TutorHeader.Title);
    // With an empty title both paths use the file name with only its last extension removed.
    EXPECT_EQ(h.Title, "No.Title.Course");
}

TEST_F(UserDataTest, ResetTutorEmptiesEverythingAndGivesBackTheUsersTable)
{
    int restored = 0;
    Tutor().RestoreUserDefinitions = [&] { ++restored; };
    WriteBytes(shared + "Common/A.tut", BuildTutor("A", ThreeNoneFive()));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\A.tut", 0));
    ResetTutor();
    EXPECT_TRUE(TutorFileName.empty());
    EXPECT_TRUE(TutorHeader.Title.empty());
    for (const auto& l : LessonLists)
        EXPECT_TRUE(l.empty());
    EXPECT_GE(restored, 1);
}

TEST_F(UserDataTest, OlderTutorsAreConvertedLessonByLesson)
{
    std::vector<std::vector<LessonSpec>> l(3);
    l[2] = {{"Old 1", 15, 0, "hello"}, {"Old 2", 8, 0, ""}};
    WriteBytes(shared + "Common/Old.tut", BuildOlderTutor("Old course", l));

    // By default each version-4 block goes through the setup conversion of older versions.
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Old.tut", 0));
    ASSERT_EQ(LessonLists[2].size(), 2u);
    {
        // Same first byte 0x42 that BuildOlderTutor writes at offset 316 of each lesson.
        uint8_t v4Block[82] = {0x42};
        TExerciseSetupRecV4 v4 = SetupTemplateV4();
        StoreExerciseBlockV4(2, v4Block, v4);
        TExerciseSetupRec setup = DefaultExerciseSetup();
        ConvertLessonBlockV4(2, v4, setup);
        TItemExerciseSetup expect = *ItemBlockOf(setup, 2);
        // The expected item setup goes through the same steps as the loader: store the v4 block,
        // convert, pick the slot's item block, clamp.
        ClampItemSetup(2, expect);
        EXPECT_EQ(std::memcmp(&LessonLists[2][0]->Rec.Setup.Item, &expect, sizeof expect), 0);
    }

    std::vector<int> converted;
    Tutor().ConvertOlderLessonBlock = [&](int ex, const uint8_t* v4, TTutorLessonSetup& block) {
        converted.push_back(ex);
        // Copies 0x42 into the first byte; the loader's clamp then turns it into 1.
        block.Bytes[0] = v4[0];
        return true;
    };
    std::vector<uint8_t> table;
    // Captures the converted definitions table before built-in names are applied.
    Tutor().CopyBuiltInNames = [&](uint8_t* t) { table.assign(t, t + DefinitionsTableSize); };
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Old.tut", 0));
    EXPECT_EQ(converted, (std::vector<int>{2, 2}));
    ASSERT_EQ(LessonLists[2].size(), 2u);
    const TTutorLessonRec& r = LessonLists[2][0]->Rec;
    EXPECT_EQ(udata::Get(r.Name), "Old 1");
    EXPECT_EQ(r.Exercise, 2);
    EXPECT_EQ(r.HighScoreWeight, 20);
    EXPECT_EQ(r.PassMark, 80);
    EXPECT_EQ(r.RepeatMark, 40);
    EXPECT_EQ(+r.QuestionCount, 15);
    EXPECT_EQ(r.Setup.Bytes[0], 1) << "converted, then clamped to an item flag";
    EXPECT_EQ(LessonLists[2][0]->Text, "hello");
    EXPECT_EQ(TutorHeader.Title, "Old course");
    // The older table: 61 without an accidental became a flat; name and count carried over.
    ASSERT_EQ(table.size(), DefinitionsTableSize);
    // Each tone takes four bytes; byte 1 of tone 1 (pitch 61) is 1, a flat, and of tone 2 (pitch
    // 67) it is 0.
    EXPECT_EQ(table[4 + 1], 1);
    EXPECT_EQ(table[8 + 1], 0);
    // The older count at 2880 and the name at 2940 land at 5760 and 5880 in the current layout.
    EXPECT_EQ(table[5760], 3);
    EXPECT_EQ(udata::GetShortString(table.data() + 5880, 52), "older chord");
}

TEST_F(UserDataTest, FindTutorFileCopiesTheEnglishTutorIntoTheCommonFolder)
{
    // Only the English tutor exists, in the language folder, so the search falls back to it and
    // copies it into Common.
    Tutor().Language = [] { return std::string("Deutsch"); };
    auto image = BuildTutor("Standard", ThreeNoneFive());
    WriteBytes(language + "Stdtut_English.tut", image);
    std::string name;
    // false asks for the standard tutor; true asks for the jazz one, which no folder holds.
    ASSERT_TRUE(FindTutorFile(name, false));
    EXPECT_EQ(name, "$$COMMON$$\\Stdtut_English.tut");
    EXPECT_EQ(ReadBytes(shared + "Common/Stdtut_English.tut"), image);
    EXPECT_FALSE(FindTutorFile(name, true)) << "no jazz tutor anywhere";

    // The language's own tutor wins once it is there; an existing common copy is never overwritten.
    WriteBytes(language + "Stdtut_Deutsch.tut", BuildTutor("Deutsch", {}));
    // The common copy holds the English image, so the comparison below shows it is kept, not
    // replaced.
    WriteBytes(shared + "Common/Stdtut_Deutsch.tut", image);
    ASSERT_TRUE(FindTutorFile(name, false));
    EXPECT_EQ(name, "$$COMMON$$\\Stdtut_Deutsch.tut");
    EXPECT_EQ(ReadBytes(shared + "Common/Stdtut_Deutsch.tut"), image);
}

TEST_F(UserDataTest, OpenUserTutorChecksLessonsAgainstTheUsersCounters)
{
    Tutor().Language = [] { return std::string("English"); };
    WriteBytes(shared + "Common/Stdtut_English.tut", BuildTutor("Std", ThreeNoneFive()));
    TUserInfo user;
    user.Rec.Tutor.Kind = 0;
    EXPECT_TRUE(OpenUserTutor(user, false));
    EXPECT_EQ(LessonLists[1].size(), 3u);

    // Exercise 3 has five lessons, so a counter of 0 is out of range and the whole open fails,
    // leaving no tutor loaded.
    user.Rec.Tutor.Counters[0][3] = 0; // exercise 3 has lessons but no valid counter
    EXPECT_FALSE(OpenUserTutor(user, false));
    EXPECT_TRUE(TutorFileName.empty());

    // A missing other tutor falls back to the standard one.
    TUserInfo other;
    TutorRefFromFileName("/nowhere/Gone.tut", other.Rec.Tutor);
    EXPECT_FALSE(OpenUserTutor(other, false));
    // With fallback allowed the missing file is replaced by the standard tutor and the reference
    // switches to Kind 0.
    EXPECT_TRUE(OpenUserTutor(other, true));
    EXPECT_EQ(other.Rec.Tutor.Kind, 0);
}

TEST_F(UserDataTest, TutorReaderSurvivesTruncatedOversizedAndRandomFiles)
{
    auto lessons = ThreeNoneFive();
    // Slot 10 is added so the damaged images also cover lessons beyond the ten slots of the older
    // format.
    lessons.resize(11);
    lessons[10] = {{"Prog", 10, 30, "p"}};
    auto good = BuildTutor("Good", lessons);
    WriteBytes(shared + "Common/Good.tut", good);
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Good.tut", 0));
    auto olderGood = BuildOlderTutor("Older", {{}, {{"a", 5, 0, "t"}}});
    int loaded = 0;
    for (const auto* base : {&good, &olderGood})
        for (const auto& variant : DamagedVariants(*base, 4242, 60)) {
            WriteBytes(shared + "Common/Bad.tut", variant);
            if (LoadTutorFile("$$COMMON$$\\Bad.tut", 0)) {
                ++loaded;
                // Any accepted image must have its lessons clamped to the limits that
                // ClampLessonRec enforces.
                for (int n = 1; n <= 12; ++n)
                    for (const auto& l : LessonLists[n]) {
                        EXPECT_LE(l->Rec.PassMark, 100);
                        EXPECT_LE(+l->Rec.QuestionCount, 32767);
                    }
                ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Good.tut", 0));
            } else {
                EXPECT_EQ(TutorHeader.Title, "Good") << "the loaded tutor stays";
            }
            TTutorHeader h;
            // The header reader must cope with the same bytes; its result is ignored on purpose.
            ReadTutorHeader("$$COMMON$$\\Bad.tut", h);
        }
    EXPECT_GT(loaded, 0);
    // No load or header read may create a file outside the shared folder.
    for (const std::string& f : AllFiles())
        EXPECT_EQ(f.rfind(shared, 0), 0u) << f;
}
