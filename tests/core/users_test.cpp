/*
 * Exercises the user store end to end: the byte layout and CRC of user records, name formatting,
 * tutor references, loading users with repair from the backup file, saving users, backups and the
 * common record, handing out unique ids, creating the login user, reading classes, and summing
 * result statistics. Most tests run in the UserDataTest fixture, which supplies DataPath and
 * ResultsPath for the files, WriteBytes and ReadBytes for raw file bytes, and collects messages
 * and queued dialog answers. Files are built as raw records laid end to end, so a test can damage,
 * cut or pad one record and then check what is read, repaired or written back. The globals
 * CurrentUser, CommonData and ClassList are inspected after the calls to check their side effects.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "core/userdata_file.h"
#include "platform/file_lock.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::UserDataTest;

namespace {

// Builds a record from the built-in default with the given id and names and computes Crc last, so
// the result passes UserRecCrcValid; a test that changes a field afterwards leaves the CRC stale,
// and the record then reads as damaged.
TUserRec MakeUser(uint16_t id, const std::string& login, const std::string& full)
{
    TUserRec r = DefaultUserRec();
    r.UserId = id;
    udata::Set(r.LoginName, login);
    udata::Set(r.FullName, full);
    r.Crc = UserRecCrc(r);
    return r;
}

// Lays records end to end with no header, so record i starts at byte i * sizeof(TUserRec) and an
// empty list gives an empty file.
std::vector<uint8_t> UsersImage(const std::vector<TUserRec>& recs)
{
    std::vector<uint8_t> bytes;
    for (const TUserRec& r : recs)
        UserDataTest::Append(bytes, r);
    return bytes;
}

// Copies record i out of a raw file image by offset; the image must hold at least i + 1 whole
// records, which is why the tests assert the file size before calling it.
TUserRec RecordAt(const std::vector<uint8_t>& bytes, std::size_t i)
{
    TUserRec r;
    std::memcpy(&r, bytes.data() + i * sizeof r, sizeof r);
    return r;
}

} // namespace

// Pins the built-in user and common records to raw bytes at fixed offsets, so a change to the
// struct layout or to the defaults fails here before it meets files already on disk.
TEST(UserRecord, BuiltInRecordMatchesItsLayout)
{
    const TUserRec& r = DefaultUserRec();
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    // Bytes 0 and 1, combined low byte first, must give 1.
    EXPECT_EQ(b[0] | b[1] << 8, 1);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ((std::vector<uint8_t>{b[484], b[485], b[486], b[487]}), (std::vector<uint8_t>{1, 1, 0, 1}));
    // The unary + promotes the narrow integer field to int so gtest prints a number rather than a
    // character; the tests use it this way throughout.
    EXPECT_EQ(+r.Tutor.Kind, 0);
    // Every counter of every tutor kind starts at 1.
    for (auto& kind : r.Tutor.Counters)
        for (int32_t c : kind)
            EXPECT_EQ(c, 1);
    // Counter 1 of the jazz tutor (kind 1) lies at 492 + 4 + 80 + 4.
    EXPECT_EQ(b[492 + 4 + 80 + 4], 1);
    EXPECT_EQ(+r.ClassId, 0);

    const TCommonRec& c = DefaultCommonRec();
    const auto* cb = reinterpret_cast<const uint8_t*>(&c);
    EXPECT_EQ((std::vector<uint8_t>(cb, cb + 8)), (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 0, 1}));
    // With these start values AssignUniqueUserId(1) first returns 1 and AssignUniqueUserId(2)
    // first returns 2, as the later tests on a fresh common file expect.
    EXPECT_EQ(+c.NextIdKind1, 1);
    EXPECT_EQ(+c.NextIdOther, 2);
    EXPECT_EQ(cb[15], 1);
}

TEST(UserRecord, CrcCoversTheFirst1252Bytes)
{
    TUserRec r = MakeUser(5, "ann", "Ann_Lee");
    EXPECT_TRUE(UserRecCrcValid(r));
    // Byte 1251 is the last byte the CRC covers, so flipping one bit of it must make the check
    // fail.
    reinterpret_cast<uint8_t*>(&r)[1251] ^= 1;
    EXPECT_FALSE(UserRecCrcValid(r));
}

TEST(UserNames, FirstLastFullAndSortNames)
{
    // The separator in a stored name splits first and last name: the full name joins them with a
    // space and the sort name puts the last name first after a comma. With no separator, as in
    // "Ann", the whole text is the first name, so the full name ends in a space; an empty first
    // name gives a leading space and a trailing ", ". The two other separators, one byte and two
    // bytes long, give the same results as the underscore.
    struct Case {
        const char* field;
        const char* full;
        const char* sort;
    } cases[] = {
        {"Ann_Lee", "Ann Lee", "Lee, Ann"},
        {"Ann\xA7Lee", "Ann Lee", "Lee, Ann"},
        {"Ann\xC2\xA7Lee", "Ann Lee", "Lee, Ann"},
        {"Ann", "Ann ", "Ann"},
        {"_Lee", " Lee", "Lee, "},
    };
    for (const Case& c : cases) {
        // Streaming c.field into the failure message names the case that failed.
        EXPECT_EQ(UserFullName(c.field), c.full) << c.field;
        EXPECT_EQ(UserSortName(c.field), c.sort) << c.field;
    }
}

TEST(TutorRef, KindFromFileNameAndProgress)
{
    TTutorRef ref = DefaultUserRec().Tutor;
    // In these cases the kind follows the file name: a Jzztut name gives 1 and a Stdtut name gives
    // 0 whatever the folder or suffix, an empty name gives -1, and any other name gives 2 and
    // keeps the whole path in CustomFile.
    TutorRefFromFileName("$$COMMON$$\\Jzztut_English.tut", ref);
    EXPECT_EQ(+ref.Kind, 1);
    TutorRefFromFileName("/x/Stdtut_Deutsch.tut", ref);
    EXPECT_EQ(+ref.Kind, 0);
    TutorRefFromFileName("", ref);
    EXPECT_EQ(+ref.Kind, -1);
    TutorRefFromFileName("/home/a/My course.tut", ref);
    EXPECT_EQ(+ref.Kind, 2);
    EXPECT_EQ(udata::Get(ref.CustomFile), "/home/a/My course.tut");

    // GetTutorProgress copies the counter row of the reference's own kind, here kind 2, into the
    // 20-slot output.
    ref.Counters[2][3] = 7;
    int32_t counters[20] = {};
    GetTutorProgress(ref, counters);
    EXPECT_EQ(counters[3], 7);
    // With kind 5 no row is copied and the caller's zeroed array stays as it was.
    ref.Kind = 5;
    int32_t untouched[20] = {};
    GetTutorProgress(ref, untouched);
    EXPECT_EQ(untouched[3], 0);
}

TEST_F(UserDataTest, DamagedRecordIsRepairedFromTheBackup)
{
    TUserRec good = MakeUser(5, "ann", "Ann_Lee");
    TUserRec damaged = good;
    damaged.Email[3] ^= 0x55; // CRC no longer matches
    // The damaged copy is the second record of the data file while the backup holds the good copy
    // as its only record, so the repair has to match by id, not by position.
    WriteBytes(DataPath("Users.da5"), UsersImage({MakeUser(2, "bob", "Bob"), damaged}));
    WriteBytes(ResultsPath("Users.re5"), UsersImage({good}));

    // Loading by id takes the backup copy, writes it over slot 1 of the data file and makes it
    // current; the login stored as "ann" comes back upper-cased.
    ASSERT_TRUE(LoadUser(5, "", true));
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(+CurrentUser->Rec.UserId, 5);
    EXPECT_EQ(udata::Get(CurrentUser->Rec.LoginName), "ANN");

    auto bytes = ReadBytes(DataPath("Users.da5"));
    ASSERT_EQ(bytes.size(), 2 * sizeof(TUserRec));
    TUserRec repaired = RecordAt(bytes, 1);
    EXPECT_TRUE(UserRecCrcValid(repaired));
    EXPECT_EQ(+repaired.UserId, 5);
    EXPECT_EQ(+repaired.Email[3], +good.Email[3]);
    // A repair that succeeds shows no message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(UserDataTest, DamagedRecordWithoutBackupIsReportedAndNotTaken)
{
    TUserRec damaged = MakeUser(5, "ann", "Ann_Lee");
    // Flipping the stored CRC alone marks the record damaged without touching its data.
    damaged.Crc ^= 1;
    WriteBytes(DataPath("Users.da5"), UsersImage({damaged}));
    // With no backup file the record is not taken: LoadUser fails, CurrentUser stays empty and
    // exactly one message names the login.
    EXPECT_FALSE(LoadUser(0, "ANN", true));
    EXPECT_FALSE(CurrentUser);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("ANN"), std::string::npos);
}

TEST_F(UserDataTest, LookupByLoginNameIgnoresCase)
{
    // Login names match regardless of case in both directions: an upper-case query finds "dora"
    // and a lower-case query finds "Carl".
    WriteBytes(DataPath("Users.da5"), UsersImage({MakeUser(3, "Carl", "Carl_X"), MakeUser(4, "dora", "D")}));
    ASSERT_TRUE(LoadUser(0, "DORA", true));
    EXPECT_EQ(+CurrentUser->Rec.UserId, 4);
    // The lookup with MakeCurrent false still succeeds but leaves CurrentUser on id 4.
    ASSERT_TRUE(LoadUser(0, "carl", false));
    EXPECT_EQ(+CurrentUser->Rec.UserId, 4) << "without MakeCurrent the current user stays";
}

TEST_F(UserDataTest, SaveReplacesInPlaceAppendsAndKeepsBadBackupRecords)
{
    TUserRec a = MakeUser(3, "a", "A");
    TUserRec b = MakeUser(4, "b", "B");
    // The first two saves append a and b in that order; the third, for an id already present,
    // overwrites slot 0 in place, so the file stays at two records.
    ASSERT_TRUE(SaveUserRecord(a, true));
    ASSERT_TRUE(SaveUserRecord(b, true));
    udata::Set(a.Email, "a@example.org");
    ASSERT_TRUE(SaveUserRecord(a, true));
    auto users = ReadBytes(DataPath("Users.da5"));
    ASSERT_EQ(users.size(), 2 * sizeof(TUserRec));
    EXPECT_EQ(udata::Get(RecordAt(users, 0).Email), "a@example.org");
    EXPECT_TRUE(UserRecCrcValid(RecordAt(users, 0)));

    // A bad record in the backup is never overwritten: the good copy is appended.
    auto backup = ReadBytes(ResultsPath("Users.re5"));
    ASSERT_EQ(backup.size(), 2 * sizeof(TUserRec));
    backup[sizeof(TUserRec) + 100] ^= 1; // damage b's backup
    WriteBytes(ResultsPath("Users.re5"), backup);
    // The appended copy sits in slot 2 after the damaged slot 1, and FindUserBackup passes over
    // the bad slot to return the good copy.
    ASSERT_TRUE(SaveUserBackup(b));
    backup = ReadBytes(ResultsPath("Users.re5"));
    ASSERT_EQ(backup.size(), 3 * sizeof(TUserRec));
    EXPECT_FALSE(UserRecCrcValid(RecordAt(backup, 1)));
    EXPECT_TRUE(UserRecCrcValid(RecordAt(backup, 2)));
    TUserRec found;
    ASSERT_TRUE(FindUserBackup(4, "", found));
    EXPECT_EQ(+found.UserId, 4);
}

TEST_F(UserDataTest, AppendAfterACutOffRecordKeepsRecordsAligned)
{
    auto bytes = UsersImage({MakeUser(3, "a", "A")});
    bytes.resize(bytes.size() + 500, 0x11); // a cut-off second record
    WriteBytes(DataPath("Users.da5"), bytes);
    // The new record must land at offset sizeof(TUserRec), over the 500 partial bytes rather than
    // after them: the file then ends at exactly two records and LoadUser finds id 9 on the record
    // grid.
    ASSERT_TRUE(SaveUserRecord(MakeUser(9, "nine", "Nine"), false));
    EXPECT_EQ(ReadBytes(DataPath("Users.da5")).size(), 2 * sizeof(TUserRec));
    ASSERT_TRUE(LoadUser(9, "", true));
}

TEST_F(UserDataTest, ReadUserRecordFallsBackToTheBackup)
{
    TUserRec a = MakeUser(7, "g", "G");
    TUserRec bad = a;
    bad.Crc ^= 0xFF;
    WriteBytes(DataPath("Users.da5"), UsersImage({bad}));
    WriteBytes(ResultsPath("Users.re5"), UsersImage({a}));
    // ReadUserRecord fills the probe by its UserId; with the CRC in the data file wrong, the
    // backup copy is taken.
    TUserRec probe = DefaultUserRec();
    probe.UserId = 7;
    ASSERT_TRUE(ReadUserRecord(probe));
    EXPECT_EQ(udata::Get(probe.LoginName), "g");

    // With the backup emptied both sources fail, so the call returns false and one message is
    // shown.
    WriteBytes(ResultsPath("Users.re5"), {});
    probe.UserId = 7;
    EXPECT_FALSE(ReadUserRecord(probe));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(UserDataTest, ShortCommonFileIsReplacedByTheBuiltInRecord)
{
    // 100 bytes is shorter than one TCommonRec, so LoadCommonData rejects the file, returns false
    // and rewrites it with the built-in record.
    WriteBytes(DataPath("Common.da5"), std::vector<uint8_t>(100, 0xAB));
    EXPECT_FALSE(LoadCommonData());
    auto bytes = ReadBytes(DataPath("Common.da5"));
    ASSERT_EQ(bytes.size(), sizeof(TCommonRec));
    EXPECT_EQ(std::memcmp(bytes.data(), &DefaultCommonRec(), sizeof(TCommonRec)), 0);
    // Ids then follow the built-in counters: argument 2 gives 2 then 3, and argument 1 gives 1.
    EXPECT_EQ(AssignUniqueUserId(2), 2);
    EXPECT_EQ(AssignUniqueUserId(2), 3);
    EXPECT_EQ(AssignUniqueUserId(1), 1);
}

TEST_F(UserDataTest, SaveCommonDataKeepsTheCountersInTheFileUnlessForced)
{
    ASSERT_TRUE(SaveCommonData(true));
    EXPECT_EQ(AssignUniqueUserId(2), 2); // the file now says 3, CommonData too
    // SaveCommonData(false) writes Head from memory but keeps the counter already in the file, so
    // the stale 2 does not roll the file back from 3; with true, as the next test shows, the
    // counter in memory is written too.
    CommonData.NextIdOther = 2;          // a stale copy in another instance
    CommonData.Head[0] = 9;
    ASSERT_TRUE(SaveCommonData(false));
    TCommonRec rec;
    auto bytes = ReadBytes(DataPath("Common.da5"));
    std::memcpy(&rec, bytes.data(), sizeof rec);
    EXPECT_EQ(+rec.NextIdOther, 3);
    EXPECT_EQ(+rec.Head[0], 9);
}

TEST_F(UserDataTest, UniqueIdsSkipZeroAndIdsAlreadyInUse)
{
    WriteBytes(DataPath("Users.da5"), UsersImage({MakeUser(1, "a", "A"), MakeUser(2, "b", "B")}));
    WriteBytes(ResultsPath("Users.re5"), UsersImage({MakeUser(3, "c", "C")}));
    // Saving writes the counters from CommonData to the file; ids 1 and 2 in the data file and 3
    // in the backup are all passed over, so argument 1 yields 4.
    ASSERT_TRUE(SaveCommonData(true));
    EXPECT_EQ(AssignUniqueUserId(1), 4) << "1, 2 and 3 are taken";

    // A counter at the top of the range wraps past 0.
    CommonData.NextIdOther = 65535;
    ASSERT_TRUE(SaveCommonData(true));
    // Trace: 65535 is free and returned; the counter then wraps to 0, skips 0 and the ids 1 to 3
    // in use, and returns 4.
    EXPECT_EQ(AssignUniqueUserId(2), 65535);
    EXPECT_EQ(AssignUniqueUserId(2), 4) << "0 is never handed out; 1..3 are in use";
}

TEST_F(UserDataTest, NewLoginUserGetsAFreshIdAndTheAccountName)
{
    WriteBytes(DataPath("Users.da5"), UsersImage({MakeUser(1, "first", "First")}));
    int applied = 0;
    LoginUserInput in{"kari", true, "Kari_Nordmann"};
    // The callback runs exactly once during creation; the new user gets id 2, the first free one
    // after the stored id 1, and the full name given in the input.
    EXPECT_EQ(FindOrCreateLoginUser(in, [&] { ++applied; }), LoginUserOutcome::Created);
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(+CurrentUser->Rec.UserId, 2);
    EXPECT_EQ(udata::Get(CurrentUser->Rec.FullName), "Kari_Nordmann");
    // With CurrentUser cleared, the same login is found on disk as Existing with the same id, and
    // a backup copy of it exists.
    CurrentUser.reset();
    EXPECT_EQ(FindOrCreateLoginUser(in), LoginUserOutcome::Existing);
    EXPECT_EQ(+CurrentUser->Rec.UserId, 2);
    TUserRec backup;
    EXPECT_TRUE(FindUserBackup(2, "", backup));
}

TEST_F(UserDataTest, ANewUserIsWrittenBeforeTheSettingsOrAnyQuestionComeUp)
{
    // The settings (which may show messages) and the name question come after the user is on disk,
    // with and without a login name.
    struct Case {
        LoginUserInput in;
        uint16_t id;
    };
    // Two cases: a login name with one user already stored, expecting id 2, and an empty input
    // with an empty data file, expecting id 1.
    for (const Case& c : {Case{{"kari", false, ""}, 2}, Case{{}, 1}}) {
        SCOPED_TRACE(c.in.LoginName);
        std::filesystem::remove(DataPath("Users.da5"));
        WriteBytes(
            DataPath("Users.da5"),
            UsersImage(c.id == 2 ? std::vector<TUserRec>{MakeUser(1, "first", "First")} : std::vector<TUserRec>{}));
        CurrentUser.reset();
        bool storedBeforeSettings = false;
        // The answer is queued beforehand so the name question, if it comes up, gets it without
        // blocking.
        dialogs.AnswerInput(std::string("Ann_Lee"));
        ASSERT_EQ(FindOrCreateLoginUser(c.in,
                                        [&] {
                                            TUserRec onDisk;
                                            storedBeforeSettings = FindUserBackup(c.id, "", onDisk)
                                                && ReadBytes(DataPath("Users.da5")).size()
                                                    >= (c.id == 2 ? 2u : 1u) * 1256u;
                                        }),
                  LoginUserOutcome::Created);
        EXPECT_TRUE(storedBeforeSettings);
        EXPECT_EQ(+CurrentUser->Rec.UserId, c.id);
    }
}

TEST_F(UserDataTest, WithoutLoginNameTheFirstUserIsUsedOrCreated)
{
    LoginUserInput in;
    dialogs.AnswerInput(std::string("Ann_Lee"));
    // With an empty input and no stored user, id 1 is created after exactly one input dialog
    // asking for the full name, and the answer is stored unchanged.
    EXPECT_EQ(FindOrCreateLoginUser(in), LoginUserOutcome::Created);
    EXPECT_EQ(+CurrentUser->Rec.UserId, 1);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Input);
    EXPECT_EQ(dialogs.shown()[0].text, "Please enter your full name:");
    EXPECT_EQ(udata::Get(CurrentUser->Rec.FullName), "Ann_Lee");
    CurrentUser.reset();
    // The second call finds that first user and reports Existing.
    EXPECT_EQ(FindOrCreateLoginUser(in), LoginUserOutcome::Existing);
}

// A name typed into the start-up question enters the record in the language's code page (CP1252 for
// English); a letter it cannot hold is kept as "?" and the user is told.
TEST_F(UserDataTest, ANameTypedAtTheFirstStartIsConvertedAndALostLetterIsTold)
{
    struct Case {
        const char* typed; // UTF-8, as the input box gives it
        std::string stored;
        bool told;
    };
    // Each case gives the UTF-8 text typed, the bytes expected in the record, and whether a
    // message must follow; each lost letter becomes one "?", so the last case keeps none of its
    // five letters.
    const Case cases[] = {
        {"Zo\xC3\xAB_\xC3\x85ngstr\xC3\xB6m", "Zo\xEB_\xC5ngstr\xF6m", false},
        {"\xC5\x81ukasz_W\xC3\xB3jcik", "?ukasz_W\xF3jcik", true},
        {"\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0", "?????", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Both files and the messages are cleared each round, so every case creates user 1 in an
        // empty store and counts only its own message.
        std::filesystem::remove(DataPath("Users.da5"));
        std::filesystem::remove(ResultsPath("Users.re5"));
        CurrentUser.reset();
        messages.clear();
        dialogs.AnswerInput(std::string(c.typed));
        ASSERT_EQ(FindOrCreateLoginUser(LoginUserInput{}), LoginUserOutcome::Created);
        EXPECT_EQ(udata::Get(CurrentUser->Rec.FullName), c.stored);
        TUserRec stored = CurrentUser->Rec;
        // Reading back from disk shows that the converted bytes, not the typed UTF-8, were
        // written.
        ASSERT_TRUE(ReadUserRecord(stored));
        EXPECT_EQ(udata::Get(stored.FullName), c.stored);
        EXPECT_EQ(messages.size(), c.told ? 1u : 0u);
        if (c.told && !messages.empty()) {
            // The message quotes the name as it was stored, inside double quotes.
            EXPECT_NE(messages[0].find("\"" + c.stored + "\""), std::string::npos) << messages[0];
        }
    }
}

TEST_F(UserDataTest, FailedIdAssignmentStopsTheCreation)
{
    // Common.da5 cannot be opened: the path is a folder.
    std::filesystem::create_directories(DataPath("Common.da5"));
    LoginUserInput in{"kari", false, ""};
    // No id can be assigned, so creation stops with Failed, leaves CurrentUser empty, shows a
    // message and writes no user record.
    EXPECT_EQ(FindOrCreateLoginUser(in), LoginUserOutcome::Failed);
    EXPECT_FALSE(CurrentUser);
    EXPECT_FALSE(messages.empty());
    auto users = ReadBytes(DataPath("Users.da5"));
    EXPECT_TRUE(users.empty()) << "no user with id 0 was stored";
}

TEST_F(UserDataTest, ClassesSkipEmptyIdsAndAreFoundById)
{
    std::vector<uint8_t> bytes;
    // Appends one class record holding only the given name and id; every other byte is zero.
    auto cls = [&](const char* name, uint16_t id) {
        TClassRec c{};
        udata::Set(c.Name, name);
        c.ClassId = id;
        Append(bytes, c);
    };
    cls("3A", 4);
    cls("gone", 0);
    cls("3B", 7);
    bytes.resize(bytes.size() + 10); // cut-off record
    WriteBytes(DataPath("Class.da5"), bytes);
    std::string name;
    // Reading the class file keeps only records with a nonzero id; the "gone" record and the 10
    // trailing bytes are dropped, leaving two entries in ClassList.
    GetClassNameById(7, name);
    EXPECT_EQ(name, "3B");
    // An unknown id clears the output rather than leaving "3B" in it.
    GetClassNameById(0, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(ClassList.size(), 2u);
}

TEST_F(UserDataTest, StatisticsSumThePeriodAndTakeTheNewestResult)
{
    const double today = 46000.0;
    // Every result belongs to user 3 and its answer time is 0.001 per answered question.
    auto add = [](uint16_t ex, double start, uint16_t score, uint16_t answered, const char* name) {
        TResultRec r{};
        r.UserId = 3;
        r.Exercise = ex;
        r.FirstStart = start;
        r.WorkTime = 0.01;
        r.AnswerTime = 0.001 * answered;
        r.Score = score;
        r.Answered = answered;
        udata::Set(r.LessonName, name);
        ASSERT_TRUE(SaveResult(r, {}));
    };
    add(2, today - 10, 5, 10, "old"); // outside the 6-day period
    add(2, today - 2.5, 7, 9, "a");
    add(2, today - 0.5, 3, 4, "b");
    add(4, today - 1, 80, 10, "r1");
    add(4, today - 1, 60, 10, "r2"); // same date: the later in the file is the newest
    TUserInfo user;
    user.Rec = DefaultUserRec();
    user.Rec.UserId = 3;
    udata::Set(user.Rec.FullName, "Ann_Lee");
    user.Rec.Tutor.Kind = -1;
    // With today at 46000 and a six-day period, the result at today - 10 is left out; exercise 2
    // sums the two inside: count 2, score 7 + 3 = 10, answered 9 + 4 = 13, answer time (0.009 +
    // 0.004) / 13 = 0.001 per answer, and "b" is the newest.
    CalcUserStatistics(user, true, today);
    const TUserStatistic& s2 = user.Statistics[1];
    EXPECT_EQ(s2.PeriodCount, 2);
    EXPECT_EQ(s2.PeriodScore, 10u);
    EXPECT_EQ(s2.PeriodAnswered, 13u);
    EXPECT_NEAR(s2.PeriodAnswerTime, 0.001, 1e-12);
    EXPECT_EQ(s2.LastSetupName, "b");
    // Statistics are indexed by exercise minus 1; exercise 4 averages (80 + 60) / 2 = 70, and of
    // the two equal dates the later-written r2 counts as newest.
    const TUserStatistic& s4 = user.Statistics[3];
    EXPECT_EQ(s4.PeriodScore, 70u) << "percentage exercises average over the results";
    EXPECT_EQ(s4.LastSetupName, "r2");
    EXPECT_EQ(user.StatisticsValid, 1);
    // The stored underscore becomes a space in the display name.
    EXPECT_EQ(user.FullName, "Ann Lee");
}

// The statistics summed straight from the file (as a worker thread does at start-up) are those worked
// out from the loaded list, to the last bit; a file that the usual reading has to report on is left
// to it; the file's stamp tells a change.
TEST_F(UserDataTest, StatisticsReadFromTheFileAreThoseOfTheLoadedList)
{
    const double today = 46000.0;
    // The path of user 3's results file, which SaveResult writes to and the scan reads.
    const std::string file = ResultFileNameFor(3);
    auto result = [](uint16_t ex, double start, double work, uint16_t score, uint16_t answered, const char* name) {
        TResultRec r{};
        r.UserId = 3;
        r.Exercise = ex;
        r.FirstStart = start;
        r.WorkTime = work;
        // Work times differ by tiny steps and answer time is a seventh of them, so the sums round
        // in floating point; the comparison below uses exact equality, so both paths must add in
        // the same order.
        r.AnswerTime = work / 7;
        r.Score = score;
        r.Answered = answered;
        udata::Set(r.LessonName, name);
        udata::Set(r.TutorTitle, std::string("tutor ") + name);
        r.DetailCount = 0;
        return r;
    };
    // 300 results across 12 exercises in 0.03-day steps from today - 9 to today - 0.03, so part
    // fall before the period and part inside it.
    auto writeMany = [&] {
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(SaveResult(result(uint16_t(1 + i % 12), today - 9 + i * 0.03, 0.001 * (i % 17) + 1e-7 * i,
                                          uint16_t(i % 11), uint16_t(10), ("n" + std::to_string(i)).c_str()),
                                   {}));
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        bool readable;
    };
    // readable marks cases where ReadUserStatistics must accept the file and match
    // CalcUserStatistics exactly; for the rest it must return false.
    const Case cases[] = {
        {"no file", [] {}, true},
        {"an empty file", [&] { WriteBytes(file, {}); }, true},
        {"the period, equal dates and a date of 0",
         [&] {
             ASSERT_TRUE(SaveResult(result(2, today - 10, 0.01, 5, 10, "old"), {}));
             ASSERT_TRUE(SaveResult(result(2, today - 0.5, 0.01, 3, 4, "b"), {}));
             ASSERT_TRUE(SaveResult(result(4, today - 1, 0.02, 80, 10, "r1"), {}));
             ASSERT_TRUE(SaveResult(result(4, today - 1, 0.03, 60, 10, "r2"), {}));
             ASSERT_TRUE(SaveResult(result(5, 0, 0.04, 50, 10, "zero"), {}));
             ASSERT_TRUE(SaveResult(result(5, 0, 0.05, 40, 10, "zero too"), {}));
         },
         true},
        {"many results of every exercise", writeMany, true},
        {"a cut-off last entry",
         [&] {
             writeMany();
             // Appends 100 bytes, less than one record, after the last whole record; the file
             // stays readable.
             std::ofstream(file, std::ios::binary | std::ios::app) << std::string(100, 'x');
         },
         true},
        {"damage in the middle",
         [&] {
             writeMany();
             std::vector<uint8_t> bytes = ReadBytes(file);
             // Inserting 57 bytes after the third record shifts every later record off its slot.
             bytes.insert(bytes.begin() + sizeof(TResultRec) * 3, 57, uint8_t(0xEE));
             WriteBytes(file, bytes);
         },
         false},
        {"a link",
         [&] {
             const std::string target = root + "/elsewhere.da5";
             WriteBytes(target, {});
             // The results path becomes a symbolic link, which the scan refuses.
             std::filesystem::create_symlink(target, file);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        c.make();
        std::array<TUserStatistic, 12> read{};
        TResultFileStamp stamp;
        ASSERT_EQ(ReadUserStatistics(file, StatisticsPeriodStart(today), read, stamp), c.readable);
        if (!c.readable)
            continue;
        // The stamp returned must equal a fresh ResultFileStampOf, Exists false included when
        // there is no file.
        EXPECT_EQ(stamp, ResultFileStampOf(file));
        EXPECT_EQ(stamp.Exists, std::filesystem::exists(file));
        TUserInfo user;
        user.Rec.UserId = 3;
        user.Rec.Tutor.Kind = -1;
        // Dropping the cached result list and its owner makes CalcUserStatistics read the file
        // anew instead of reusing an earlier case's results.
        UserResults.reset();
        UserResultsOwner = -1;
        CalcUserStatistics(user, true, today);
        for (int n = 0; n < 12; ++n) {
            SCOPED_TRACE(n + 1);
            const TUserStatistic& want = user.Statistics[size_t(n)];
            const TUserStatistic& got = read[size_t(n)];
            EXPECT_EQ(got.PeriodCount, want.PeriodCount);
            EXPECT_EQ(got.PeriodScore, want.PeriodScore);
            EXPECT_EQ(got.PeriodAnswered, want.PeriodAnswered);
            EXPECT_EQ(got.PeriodWorkTime, want.PeriodWorkTime);
            EXPECT_EQ(got.PeriodAnswerTime, want.PeriodAnswerTime);
            EXPECT_EQ(got.LastDate, want.LastDate);
            EXPECT_EQ(got.LastSetupName, want.LastSetupName);
            EXPECT_EQ(got.LastTutorTitle, want.LastTutorTitle);
            EXPECT_EQ(got.LastScore, want.LastScore);
            EXPECT_EQ(got.LastAnswered, want.LastAnswered);
        }
        // Exercise 4 takes the later-written r2 of two equal dates, exercise 5 with only dates of
        // 0 gives no last setup name, and exercise 2 counts only b because the other lies ten days
        // back.
        if (std::string(c.what) == "the period, equal dates and a date of 0") {
            EXPECT_EQ(read[3].LastSetupName, "r2");
            EXPECT_EQ(read[4].LastSetupName, "");
            EXPECT_EQ(read[1].PeriodCount, 1);
        }
        // A result stored afterwards changes the stamp.
        ASSERT_TRUE(SaveResult(result(1, today, 0.01, 1, 1, "later"), {}));
        EXPECT_NE(stamp, ResultFileStampOf(file));
    }
}

// The scan shares the file's lock with other readers: it waits a moment for a writer at work and
// reads once the writer is done; a writer that stays, or a cancel, leaves the file to the usual
// reading.
TEST_F(UserDataTest, TheScanWaitsAMomentForAWriter)
{
    TResultRec r{};
    r.UserId = 3;
    r.Exercise = 2;
    r.FirstStart = 46000.0;
    ASSERT_TRUE(SaveResult(r, {}));
    ASSERT_TRUE(SaveResult(r, {}));
    const std::string file = ResultFileNameFor(3);
    int entries = 0;
    // Counts the entries the scan hands to the callback.
    const auto count = [&entries](const TResultRec&) { ++entries; };
    TResultFileStamp stamp;
    {
        SCOPED_TRACE("a reader at the same time");
        // A shared lock held by another reader does not block the scan, which reads both entries.
        FileLock reader(file, LockMode::Shared);
        ASSERT_TRUE(reader.locked());
        EXPECT_TRUE(ScanResultFile(file, count, stamp));
        EXPECT_EQ(entries, 2);
    }
    {
        SCOPED_TRACE("a writer that is done soon");
        auto writer = std::make_unique<FileLock>(file, LockMode::Exclusive);
        ASSERT_TRUE(writer->locked());
        // The writer is done as soon as the scan has queued for the lock.
        std::thread done([&writer, &file] {
            // Releases only once the scan's request is queued on the lock, so the scan really has
            // to wait rather than finding the file free.
            EXPECT_TRUE(kv::testing::LockRequestWaitsOn(file));
            writer->release();
        });
        entries = 0;
        EXPECT_TRUE(ScanResultFile(file, count, stamp));
        done.join();
        EXPECT_EQ(entries, 2);
    }
    {
        SCOPED_TRACE("a writer that stays");
        FileLock writer(file, LockMode::Exclusive);
        ASSERT_TRUE(writer.locked());
        entries = 0;
        const auto start = std::chrono::steady_clock::now();
        // While the exclusive lock stays held, the scan gives up after at least 300 ms without
        // calling the callback.
        EXPECT_FALSE(ScanResultFile(file, count, stamp));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_EQ(entries, 0);
        SCOPED_TRACE("and a cancel");
        const std::atomic<bool> cancel{true};
        // With the cancel flag already set, the scan returns false and reads nothing.
        EXPECT_FALSE(ScanResultFile(file, count, stamp, &cancel));
        EXPECT_EQ(entries, 0);
    }
}

TEST_F(UserDataTest, StatisticSumsDoNotWrapAt16Bits)
{
    const double today = 46000.0;
    TResultRec r{};
    r.UserId = 3;
    r.Exercise = 2;
    r.FirstStart = today - 1;
    // Two results of score 40000 and 50000 answered sum to 80000 and 100000, both above 65535, so
    // the period sums need wider types than the 16-bit fields.
    r.Score = 40000;
    r.Answered = 50000;
    ASSERT_TRUE(SaveResult(r, {}));
    ASSERT_TRUE(SaveResult(r, {}));
    TUserInfo user;
    user.Rec.UserId = 3;
    user.Rec.Tutor.Kind = -1;
    CalcUserStatistics(user, true, today);
    EXPECT_EQ(user.Statistics[1].PeriodScore, 80000u);
    EXPECT_EQ(user.Statistics[1].PeriodAnswered, 100000u);
}

TEST_F(UserDataTest, DamagedUserCommonAndClassFilesNeverCrashOrWriteElsewhere)
{
    std::vector<uint8_t> users = UsersImage({MakeUser(1, "a", "A"), MakeUser(2, "b", "B"), MakeUser(3, "c", "C")});
    std::vector<uint8_t> common(reinterpret_cast<const uint8_t*>(&DefaultCommonRec()),
                                reinterpret_cast<const uint8_t*>(&DefaultCommonRec()) + sizeof(TCommonRec));
    std::vector<uint8_t> classes(44 * 3, 0);
    int i = 0;
    // DamagedVariants yields altered copies of the image; each copy goes into both user files and
    // through every reading path, none of which may crash, and any id handed out must be nonzero.
    for (const auto& variant : DamagedVariants(users, 1234)) {
        WriteBytes(DataPath("Users.da5"), variant);
        WriteBytes(ResultsPath("Users.re5"), variant);
        LoadUser(2, "", true);
        LoadUser(0, "C", true);
        uint16_t id = AssignUniqueUserId(1);
        EXPECT_NE(id, 0);
        TUserRec probe = DefaultUserRec();
        probe.UserId = 3;
        ReadUserRecord(probe);
        ++i;
    }
    for (const auto& variant : DamagedVariants(common, 99)) {
        WriteBytes(DataPath("Common.da5"), variant);
        LoadCommonData();
        EXPECT_NE(AssignUniqueUserId(2), 0);
    }
    for (const auto& variant : DamagedVariants(classes, 7)) {
        WriteBytes(DataPath("Class.da5"), variant);
        LoadClasses();
        // Class names must stay within 39 characters however the file is damaged.
        for (auto& [name, info] : ClassList)
            EXPECT_LE(name.size(), 39u);
    }
    EXPECT_GT(i, 0);
    // AllFiles lists every file that exists afterwards; each must lie under shared + "Data/", so
    // no damaged record leads to a write elsewhere.
    for (const std::string& f : AllFiles())
        EXPECT_EQ(f.rfind(shared + "Data/", 0), 0u) << f;
}
