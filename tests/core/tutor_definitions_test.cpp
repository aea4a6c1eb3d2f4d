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

// Chords 28..31 (N6 and the augmented sixths) are filled in the built-in table yet count as places
// for chords of one's own. A course that carries them as built in shows them by the names the
// language gives them, as the user's table does; a course's own chord there, or a place where the
// user keeps a chord of their own, keeps the course's name.
TEST_F(TutorDefinitionsTest, TheFilledChordPlacesTakeTheLanguagesNamesWhereBothHoldTheBuiltInChord)
{
    const char* const language[] = {"N6", "It+6", "Ger+6", "Fr+6"}; // chords 28..31, as English names them
    for (int item = 28; item <= 31; ++item)
        SetNameText(ItemName(Definitions, DefinitionKind::Chords, item), language[item - 28]);
    // The user keeps a chord of their own in place 31.
    ItemEntry(Definitions, DefinitionKind::Chords, 31).tones[1].pitch = 70;
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 31), "Mine");
    // A course as kvcourse writes it (the built-in table), with a chord of its own in place 30.
    TDefinitionsTable course = DefaultDefinitions();
    ItemEntry(course, DefinitionKind::Chords, 30).tones[0].pitch = 61;
    SetNameText(ItemName(course, DefinitionKind::Chords, 30), "Course's own");
    TutorCopyBuiltInNames(reinterpret_cast<uint8_t*>(&course));
    const std::string builtIn31 = NameText(ItemName(DefaultDefinitions(), DefinitionKind::Chords, 31));
    const std::pair<int, std::string> want[] = {{27, NameText(ItemName(Definitions, DefinitionKind::Chords, 27))},
                                                {28, "N6"},
                                                {29, "It+6"},
                                                {30, "Course's own"},
                                                {31, builtIn31}};
    for (const auto& [item, name] : want)
        EXPECT_EQ(NameText(ItemName(course, DefinitionKind::Chords, item)), name) << item;
    EXPECT_EQ(builtIn31, "French sixth");
}
