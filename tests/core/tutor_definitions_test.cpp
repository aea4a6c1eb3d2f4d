#include <gtest/gtest.h>

#include <cstring>

#include "core/definitions.h"
#include "tests/core/tutor_test_support.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::BuildTutor;
using kv::testing::LessonSpec;
using kv::testing::UserDataTest;

namespace {

class TutorDefinitionsTest : public UserDataTest {
protected:
    void SetUp() override
    {
        UserDataTest::SetUp();
        Definitions = DefaultDefinitions();
        SetNameText(Definitions.Intervals.names[4], "major third"); // as a language file names it
        DefinitionsSaved = false;
    }
    void TearDown() override
    {
        UserDataTest::TearDown();
        Definitions = DefaultDefinitions();
        DefinitionsSaved = false;
    }
    std::vector<std::vector<LessonSpec>> Lessons(int userChord)
    {
        std::vector<std::vector<LessonSpec>> l(2);
        l[1] = {{"Chords", 10, 50, "", userChord}};
        return l;
    }
};

} // namespace

TEST_F(TutorDefinitionsTest, BuiltInItemsOnlyLeaveTheUsersTableAlone)
{
    const TDefinitionsTable before = Definitions;
    WriteBytes(shared + "Common/T.tut", BuildTutor("T", Lessons(0)));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\T.tut", 0));
    EXPECT_EQ(std::memcmp(&Definitions, &before, sizeof before), 0);
    EXPECT_FALSE(DefinitionsSaved);
}

TEST_F(TutorDefinitionsTest, OwnItemsReplaceTheTableUntilTheTutorIsReset)
{
    const TDefinitionsTable user = Definitions;
    int replaced = 0;
    Tutor().DefinitionsReplaced = [&] { ++replaced; };
    WriteBytes(shared + "Common/Own.tut", BuildTutor("Own", Lessons(30)));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Own.tut", 0));
    EXPECT_TRUE(DefinitionsSaved);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(ItemCount(Definitions, DefinitionKind::Chords, 1), 3) << "the tutor's table";
    EXPECT_EQ(ItemCount(Definitions, DefinitionKind::Chords, 2), 0);
    EXPECT_EQ(NameText(Definitions.Intervals.names[4]), "major third") << "built-in names from the current table";
    EXPECT_EQ(std::memcmp(&SavedDefinitions, &user, sizeof user), 0);

    // A second tutor with its own items keeps the user's table aside, not the first tutor's.
    WriteBytes(shared + "Common/Own2.tut", BuildTutor("Own2", Lessons(29)));
    ASSERT_TRUE(LoadTutorFile("$$COMMON$$\\Own2.tut", 0));
    EXPECT_EQ(std::memcmp(&SavedDefinitions, &user, sizeof user), 0);

    ResetTutor();
    EXPECT_EQ(std::memcmp(&Definitions, &user, sizeof user), 0);
}
