#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include "core/code_page.h"
#include "core/crc32.h"
#include "core/tutor.h"
#include "core/data_files.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "platform/file_lock.h"
#include "platform/zip_archive.h"
#include "tests/core/tutor_test_support.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::ScopedFileSizeLimit;
using kv::testing::UserDataTest;
namespace fs = std::filesystem;

namespace {

class UserDataPackageTest : public UserDataTest {
public:
    void SetUp() override
    {
        UserDataTest::SetUp();
        // Temporary folders of the program go below the test's root, so that the test sees them.
        tmp = root + "/tmp";
        fs::create_directories(tmp);
        savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        out = root + "/Out/";
        fs::create_directories(out);
        MailPackageFolder = root + "/Mail";
        LangText4035 = "damaged";
        LangText4026 = "not imported";
        LangText4028 = "exported %s";
        LangText4020 = "package of %s into %s?";
        LangText4023 = "replace tutor?";
        LangText4033 = "no package";
        CurrentUser = std::make_unique<TUserInfo>();
        CurrentUser->Rec = DefaultUserRec();
        CurrentUser->Rec.UserId = 7;
        udata::Set(CurrentUser->Rec.FullName, "Ann_Lee");
        udata::Set(CurrentUser->Rec.Email, "ann@example.org");
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
        SelectedUser = CurrentUser.get();
    }
    void TearDown() override
    {
        InstallPackageMailer({});
        MailPackageFolder.clear();
        if (savedTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
        for (LangString* t : {&LangText4035, &LangText4026, &LangText4028, &LangText4020, &LangText4023, &LangText4033})
            t->clear();
        UserDataTest::TearDown();
    }

    static TResultRec Result(uint16_t user, uint16_t ex, double start, uint16_t score)
    {
        TResultRec r{};
        r.UserId = user;
        r.Exercise = ex;
        r.FirstStart = start;
        r.Score = score;
        r.Answered = 10;
        udata::Set(r.LessonName, "setup");
        return r;
    }
    // Switches the program to a second installation (another data root) with the same user id.
    void MoveToSecondInstallation()
    {
        const std::string second = root + "/Second/";
        fs::create_directories(second + "Data/Results");
        fs::create_directories(second + "Common");
        SetSharedPath(second);
        UserResults.reset();
        UserResultsOwner = -1;
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    }
    int StoredResults(uint16_t user)
    {
        UserResults.reset();
        LoadUserResults(user);
        return int(UserResults->size());
    }
    bool TempIsEmpty() const { return fs::is_empty(tmp); }
    // A whole tutor of one lesson.
    static std::vector<uint8_t> TutorImage(const std::string& title)
    {
        return kv::testing::BuildTutor(title, {{}, {}, {kv::testing::LessonSpec{"First", 10, 50, "Listen."}}});
    }
    // The user trains with a tutor of their own in the common folder, at lesson `lesson` of exercise 4.
    void UseOwnTutor(const std::string& name, const std::vector<uint8_t>& image, int32_t lesson = 5)
    {
        WriteBytes(CommonPath + name, image);
        CurrentUser->Rec.Tutor.Kind = 2;
        CurrentUser->Rec.Tutor.Counters[2][3] = lesson;
        udata::Set(CurrentUser->Rec.Tutor.CustomFile, "$$COMMON$$\\" + name);
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    }

    std::string tmp, out, savedTmp;
};

TEST_F(UserDataPackageTest, ExportedPackageImportsOnAnotherInstallationOnceAndWhole)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(SaveResult(Result(7, 4, 45001.5, 90), std::vector<TResultDetailRec>{}));
    // The user trains with a tutor of his own in the common folder.
    const std::vector<uint8_t> tutor = TutorImage("Mine");
    UseOwnTutor("Mine.tut", tutor);

    ASSERT_TRUE(ExportUserData(ExportTutorData | ExportResults, out, true, false));
    ASSERT_TRUE(fs::exists(out + PackageArchiveName));
    EXPECT_TRUE(TempIsEmpty()) << "the members are made in a temporary folder that goes with the export";
    const TPackageSummary summary = InspectPackage(out);
    EXPECT_TRUE(summary.Valid);
    EXPECT_EQ(summary.Flags, ExportTutorData | ExportResults);
    EXPECT_EQ(summary.FullName, "Ann_Lee");

    MoveToSecondInstallation();
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    // One result is there already (taken over earlier): it is not added twice.
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, ExportTutorData | ExportResults))
        << ::testing::PrintToString(messages);
    EXPECT_EQ(StoredResults(7), 2);
    EXPECT_EQ(ReadBytes(CommonPath + "mine.tut"), tutor);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, 2);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][3], 5);
    EXPECT_EQ(udata::Get(CurrentUser->Rec.Tutor.CustomFile), CommonPath + "mine.tut");
    TUserRec stored = CurrentUser->Rec;
    ASSERT_TRUE(ReadUserRecord(stored));
    EXPECT_EQ(stored.Tutor.Counters[2][3], 5);

    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, ExportTutorData | ExportResults));
    EXPECT_EQ(StoredResults(7), 2) << "importing a package twice adds nothing";
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(UserDataPackageTest, ExportLeavesOutWhatIsNotThere)
{
    // No result file, and a tutor of his own that has gone: the package says so and still imports.
    CurrentUser->Rec.Tutor.Kind = 2;
    udata::Set(CurrentUser->Rec.Tutor.CustomFile, "$$COMMON$$\\Gone.tut");
    uint8_t flags = ExportTutorData | ExportResults;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, out));
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(fs::exists(out + PackageResultMember));
    const auto header = ReadBytes(out + PackageHeaderMember);
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[1], 0);
    EXPECT_TRUE(ImportUserFiles(out, *CurrentUser, 0xFF));
}

TEST_F(UserDataPackageTest, ImportTakesOnlyThePartsTheUserTicked)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    CurrentUser->Rec.Tutor.Kind = 1;
    CurrentUser->Rec.Tutor.Counters[1][0] = 9;
    ASSERT_TRUE(ExportUserData(ExportTutorData | ExportResults, out, true, false));
    MoveToSecondInstallation();
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));

    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, ExportTutorData));
    EXPECT_EQ(StoredResults(7), 0);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[1][0], 9);
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, ExportResults));
    EXPECT_EQ(StoredResults(7), 1);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, 0);
}

TEST_F(UserDataPackageTest, AnotherUsersPackageIsTakenOnlyWhenConfirmed)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserData(ExportResults, out, true, false));
    MoveToSecondInstallation();
    udata::Set(CurrentUser->Rec.FullName, "Bob_Stone");
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    messages.clear();
    dialogs.AnswerWith(MsgResult::No);
    EXPECT_FALSE(ImportUserPackage(out, *CurrentUser, 0xFF));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "package of \"Ann Lee\" into \"Bob Stone\"?");
    EXPECT_EQ(StoredResults(7), 0);
    // The same names in other case are the same user.
    udata::Set(CurrentUser->Rec.FullName, "ANN_lee");
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    messages.clear();
    EXPECT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF));
    EXPECT_TRUE(messages.empty() || messages.back() != "package of \"Ann Lee\" into \"ANN lee\"?");
    EXPECT_EQ(StoredResults(7), 1);
}

TEST_F(UserDataPackageTest, AnInstalledTutorThatDiffersIsReplacedOnlyWhenAsked)
{
    const std::vector<uint8_t> tutor = TutorImage("Mine");
    UseOwnTutor("mine.tut", tutor);
    ASSERT_TRUE(ExportUserData(ExportTutorData, out, true, false));
    MoveToSecondInstallation();
    // The other installation has another tutor of that name, newer or older: never replaced unasked.
    WriteBytes(CommonPath + "mine.tut", {9, 9});
    fs::last_write_time(CommonPath + "mine.tut", fs::file_time_type::clock::now() - std::chrono::hours(48));
    dialogs.clear();
    dialogs.AnswerWith(MsgResult::No);
    EXPECT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF));
    EXPECT_EQ(ReadBytes(CommonPath + "mine.tut"), (std::vector<uint8_t>{9, 9}));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown()[0].text, "replace tutor?");
    dialogs.AnswerWith(MsgResult::Yes);
    EXPECT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF));
    EXPECT_EQ(ReadBytes(CommonPath + "mine.tut"), tutor);
}

TEST_F(UserDataPackageTest, AUserRecordWithAWrongCrcIsRefusedBeforeAnythingChanges)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    uint8_t flags = ExportResults;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, out));
    auto user = ReadBytes(out + PackageUserMember);
    user[70] ^= 0x20;
    WriteBytes(out + PackageUserMember, user);
    MoveToSecondInstallation();
    EXPECT_FALSE(ImportUserPackage(out, *CurrentUser, 0xFF));
    EXPECT_EQ(messages.back(), "damaged\nthe user record's CRC is wrong");
    EXPECT_EQ(StoredResults(7), 0);
}

TEST_F(UserDataPackageTest, ATamperedResultComesInWithItsOldCrc)
{
    TResultRec good = Result(7, 2, 45000.5, 8);
    TResultRec bad = Result(7, 3, 45002.5, 4);
    ASSERT_TRUE(SaveResult(good, std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(SaveResult(bad, std::vector<TResultDetailRec>{}));
    // The second record's score is changed after it was stored; the member's CRC in the header fits.
    auto bytes = ReadBytes(ResultFileNameFor(7));
    bytes[sizeof(TResultRec) + offsetof(TResultRec, Score)] = 9; // (still a score of 10 answers)
    // A record of no exercise is not taken in; one whose details run past the end ends the file.
    TResultRec alien = Result(7, 99, 45003.5, 1);
    alien.Crc = ResultRecCrc(alien, std::vector<TResultDetailRec>{});
    TResultRec cut = Result(7, 5, 45004.5, 1);
    cut.DetailCount = 60;
    Append(bytes, alien);
    Append(bytes, cut);
    WriteBytes(root + "/exresult.kv5", bytes);
    MoveToSecondInstallation();
    int added = 0;
    ASSERT_TRUE(MergeResults(root + "/exresult.kv5", 7, &added));
    EXPECT_EQ(added, 2);
    StoredResults(7);
    ASSERT_EQ(UserResults->size(), 2u);
    const TResultInfo& second = *(*UserResults)[1].Info;
    EXPECT_EQ(second.Rec.Score, 9);
    const uint32_t secondCrc = second.Rec.Crc;
    EXPECT_NE(ResultRecCrc(second.Rec, second.Details), secondCrc) << "it still shows as damaged";
    const TResultInfo& first = *(*UserResults)[0].Info;
    const uint32_t firstCrc = first.Rec.Crc;
    EXPECT_EQ(ResultRecCrc(first.Rec, first.Details), firstCrc);
}

TEST_F(UserDataPackageTest, AFailedSaveLeavesTheResultFileAndSaysSo)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(SaveResult(Result(7, 3, 45001.5, 8), std::vector<TResultDetailRec>{}));
    WriteBytes(root + "/exresult.kv5", ReadBytes(ResultFileNameFor(7)));
    MoveToSecondInstallation();
    ASSERT_TRUE(SaveResult(Result(7, 5, 45003.5, 8), std::vector<TResultDetailRec>{}));
    const auto before = ReadBytes(ResultFileNameFor(7));
    {
        ScopedFileSizeLimit full(before.size() + 10);
        EXPECT_FALSE(MergeResults(root + "/exresult.kv5", 7));
    }
    EXPECT_EQ(ReadBytes(ResultFileNameFor(7)), before);
    EXPECT_EQ(UserResults->size(), 1u) << "nothing stays in memory that the file does not hold";
}

TEST_F(UserDataPackageTest, ThePackageForTheMailStaysForTheMailProgram)
{
    std::string attached, address;
    InstallPackageMailer([&](const std::string& file, const std::string& subject, const std::string& to) {
        attached = file;
        address = to;
        EXPECT_EQ(subject, "Kvintaris");
        return true;
    });
    ASSERT_TRUE(ExportUserData(ExportResults, "", true, true));
    EXPECT_EQ(address, "ann@example.org");
    EXPECT_TRUE(fs::exists(attached)) << "xdg-email returns before the mail program has read the file";
    EXPECT_EQ(fs::path(attached).filename(), PackageArchiveName);
    EXPECT_TRUE(TempIsEmpty());

    InstallPackageMailer([](const std::string&, const std::string&, const std::string&) { return false; });
    LangText4038 = "no mail";
    EXPECT_FALSE(ExportUserData(ExportResults, "", true, true));
    EXPECT_EQ(messages.back(), "no mail");
    LangText4038.clear();
}

// ---------------------------------------------------------------- hostile packages

// Builds an archive of the given members (name, bytes, unix mode; 0 = plain file).
struct ArchiveMember {
    std::string name;
    std::string bytes;
    unsigned mode = 0;
};
void MakeArchive(const std::string& path, const std::vector<ArchiveMember>& members, bool stored = false)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ArchiveMember& m : members) {
        // The member keeps its bytes until the archive is closed, which reads them.
        zip_source_t* src = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0) << m.name;
        if (stored)
            zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
        if (m.mode)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(m.mode) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Members of many zeros (a gigabyte by default), made on the fly (a gigabyte packs to about a
// megabyte), after the small ones.
struct ZeroMember {
    std::string name;
    uint64_t size;
};
void MakeHugeArchive(const std::string& path, const std::vector<ArchiveMember>& small,
                     const std::vector<ZeroMember>& zeroMembers = {{"exresult.kv5", 1ull << 30}})
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ArchiveMember& m : small) {
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0),
                                           0);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0); // (their bytes stay findable)
    }
    struct Zeros {
        uint64_t size = 0;
        uint64_t left = 0;
    };
    static std::vector<Zeros> all; // each source's own state, alive until the archive is closed
    all.assign(zeroMembers.size(), Zeros{});
    for (size_t m = 0; m < zeroMembers.size(); ++m) {
        all[m].size = zeroMembers[m].size;
        zip_source_t* src = zip_source_function(
            z,
            [](void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
                Zeros& zeros = *static_cast<Zeros*>(state);
                switch (cmd) {
                case ZIP_SOURCE_OPEN:
                    zeros.left = zeros.size;
                    return 0;
                case ZIP_SOURCE_READ: {
                    const zip_uint64_t n = std::min<zip_uint64_t>(len, zeros.left);
                    std::memset(data, 0, size_t(n));
                    zeros.left -= n;
                    return zip_int64_t(n);
                }
                case ZIP_SOURCE_CLOSE:
                    return 0;
                case ZIP_SOURCE_STAT: {
                    auto* st = static_cast<zip_stat_t*>(data);
                    zip_stat_init(st);
                    st->size = zeros.size;
                    st->valid |= ZIP_STAT_SIZE;
                    return sizeof(zip_stat_t);
                }
                case ZIP_SOURCE_ERROR:
                    return 0;
                case ZIP_SOURCE_FREE:
                    return 0;
                case ZIP_SOURCE_SUPPORTS:
                    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                          ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
                default:
                    return -1;
                }
            },
            &all[m]);
        const zip_int64_t i = zip_file_add(z, zeroMembers[m].name.c_str(), src, 0);
        ASSERT_GE(i, 0);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(UserDataPackageTest, HostilePackagesAreRefusedAndWriteNothingOutside)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    uint8_t flags = ExportResults;
    const std::string members = root + "/members/";
    fs::create_directories(members);
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    auto read = [&](const char* name) {
        std::ifstream in(members + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const ArchiveMember user{PackageUserMember, read(PackageUserMember)};
    const ArchiveMember header{PackageHeaderMember, read(PackageHeaderMember)};
    const ArchiveMember result{PackageResultMember, read(PackageResultMember)};
    const std::string victim = root + "/victim.kv5";

    struct Case {
        const char* what;
        std::vector<ArchiveMember> extra;
        std::string rule; // the message after "damaged\n": the rule and the member at fault
    };
    const std::string badName = ZipProblemText(ZipProblem::BadName);
    const std::string notAFile = ZipProblemText(ZipProblem::NotAFile);
    const std::vector<Case> cases = {
        {"a name that climbs out", {{"../victim.kv5", "x"}}, badName + ": ../victim.kv5"},
        {"a name that climbs out with backslashes", {{"..\\..\\victim.kv5", "x"}}, badName + ": ..\\..\\victim.kv5"},
        {"an absolute name", {{victim, "x"}}, badName + ": " + victim},
        {"a folder part", {{"sub/exresult.kv5", "x"}}, badName + ": sub/exresult.kv5"},
        {"a drive name", {{"C:victim.kv5", "x"}}, badName + ": C:victim.kv5"},
        // Stored as a DOS name, which libzip translates (the control character becomes a picture
        // character, U+263A): the bytes in the archive are what breaks the rule.
        {"a control character",
         {{"a\x01"
           "b.kv5",
           "x"}},
         badName + ": a\u263Ab.kv5"},
        {"a link", {{"link.kv5", victim, 0120777}}, notAFile + ": link.kv5"},
        {"a device", {{"dev.kv5", "", 0020666}}, notAFile + ": dev.kv5"},
        {"a name twice in other case",
         {{"EXRESULT.KV5", "x"}},
         std::string(ZipProblemText(ZipProblem::DuplicateName)) + ": EXRESULT.KV5"},
        {"too many members",
         {{"a1", "x"}, {"a2", "x"}, {"a3", "x"}, {"a4", "x"}, {"a5", "x"}, {"a6", "x"}},
         ZipProblemText(ZipProblem::TooManyMembers)},
    };
    const std::string pkg = root + "/pkg/";
    fs::create_directories(pkg);
    MoveToSecondInstallation();
    EXPECT_EQ(StoredResults(7), 0);
    const auto filesBefore = AllFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ArchiveMember> all{user, header, result};
        all.insert(all.end(), c.extra.begin(), c.extra.end());
        MakeArchive(pkg + PackageArchiveName, all);
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "damaged\n" + c.rule);
        EXPECT_FALSE(fs::exists(victim));
        EXPECT_FALSE(fs::exists(root + "/victim.kv5"));
        EXPECT_TRUE(TempIsEmpty());
        fs::remove(pkg + PackageArchiveName);
        EXPECT_EQ(AllFiles(), filesBefore);
        EXPECT_EQ(StoredResults(7), 0);
    }

    {
        SCOPED_TRACE("a damaged CRC");
        MakeArchive(pkg + PackageArchiveName, {user, header, result}, true);
        // The result member's CRC, in its local header and in the central directory, no longer fits.
        int error = 0;
        zip_t* z = zip_open((pkg + PackageArchiveName).c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(z, nullptr);
        zip_stat_t st;
        ASSERT_EQ(zip_stat(z, PackageResultMember, 0, &st), 0);
        zip_discard(z);
        auto bytes = ReadBytes(pkg + PackageArchiveName);
        uint8_t crc[4];
        std::memcpy(crc, &st.crc, 4);
        int patched = 0;
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), crc, crc + 4)) != bytes.end(); at += 4) {
            at[0] ^= 0x5A;
            ++patched;
        }
        ASSERT_GE(patched, 2);
        WriteBytes(pkg + PackageArchiveName, bytes);
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        ASSERT_EQ(messages.size(), 1u);
        // A record followed by its own CRC-32 always has the same CRC (the CRC's residue), so the
        // user record's CRC was patched too, and it is the first member read.
        EXPECT_EQ(messages[0], "damaged\n" + std::string(ZipProblemText(ZipProblem::Damaged)) + ": exuser.kv5");
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_EQ(StoredResults(7), 0);
    }
    {
        SCOPED_TRACE("a gigabyte member");
        MakeHugeArchive(pkg + PackageArchiveName, {user, header});
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "damaged\n" + std::string(ZipProblemText(ZipProblem::TooLarge)) + ": exresult.kv5");
        EXPECT_TRUE(TempIsEmpty());
    }
    {
        // Two members of exactly one name: the archive's directory is refused by the rule it broke,
        // naming the member (libzip itself will not open such an archive when asked to check it).
        SCOPED_TRACE("a name twice exactly");
        MakeArchive(pkg + PackageArchiveName, {user, header, result, {"exuser.kvX", "other user"}}, true);
        auto bytes = ReadBytes(pkg + PackageArchiveName);
        const std::string from = "exuser.kvX", to = "exuser.kv5";
        int renamed = 0;
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();
             ++renamed)
            at = std::copy(to.begin(), to.end(), at);
        ASSERT_EQ(renamed, 2); // the local header and the central directory
        WriteBytes(pkg + PackageArchiveName, bytes);
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        EXPECT_EQ(messages,
                  std::vector<std::string>{"damaged\n" + std::string(ZipProblemText(ZipProblem::DuplicateName))
                                           + ": exuser.kv5"});
        const TPackageSummary summary = InspectPackage(pkg);
        EXPECT_FALSE(summary.Valid);
        EXPECT_EQ(summary.Problem, std::string(ZipProblemText(ZipProblem::DuplicateName)) + ": exuser.kv5");
        EXPECT_EQ(StoredResults(7), 0);
    }
    {
        SCOPED_TRACE("not a zip archive");
        WriteBytes(pkg + PackageArchiveName, {'P', 'K', 3, 4, 0, 0});
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        EXPECT_EQ(messages, std::vector<std::string>{"no package"});
        EXPECT_FALSE(InspectPackage(pkg).Valid);
        EXPECT_EQ(InspectPackage(pkg).Problem, "") << "no package is no rule broken";
    }
    // And the genuine package goes in.
    MakeArchive(pkg + PackageArchiveName, {user, header, result});
    EXPECT_TRUE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
    EXPECT_EQ(StoredResults(7), 1);
}

// The members of a package of user 7 (as an export writes them) in a folder of their own.
class PackageMembers : public UserDataPackageTest {
public:
    void SetUp() override
    {
        UserDataPackageTest::SetUp();
        members = root + "/members/";
        fs::create_directories(members);
        pkg = root + "/pkg/";
        fs::create_directories(pkg);
    }
    // The member read back, for an archive.
    ArchiveMember Member(const std::string& name) const
    {
        const auto bytes = ReadBytes(members + name);
        return ArchiveMember{name, std::string(bytes.begin(), bytes.end())};
    }
    // exresult.kv5 := bytes, with the header's CRC to fit.
    void WriteResultMember(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(WriteBytes(members + PackageResultMember, bytes));
        auto header = ReadBytes(members + PackageHeaderMember);
        ASSERT_EQ(header.size(), 20u);
        const uint32_t crc = ~Crc32OfBuffer(bytes.data(), int64_t(bytes.size()));
        std::memcpy(header.data() + 12, &crc, 4);
        header[1] |= ExportResults;
        ASSERT_TRUE(WriteBytes(members + PackageHeaderMember, header));
    }
    static std::vector<uint8_t> Entry(const TResultRec& rec, const std::vector<TResultDetailRec>& details = {})
    {
        TResultRec r = rec;
        r.DetailCount = uint16_t(details.size());
        r.Crc = ResultRecCrc(r, details);
        std::vector<uint8_t> bytes;
        Append(bytes, r);
        for (const TResultDetailRec& d : details)
            Append(bytes, d);
        return bytes;
    }
    std::string members, pkg;
};

TEST_F(PackageMembers, OnlyTheMembersTheImportNeedsAreUnpacked)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    uint8_t flags = ExportResults;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    MoveToSecondInstallation();
    // Beside the real members: a tutor-named member of 255 MB of zeros that nothing asks for, and
    // one whose data is damaged. Neither is ever unpacked.
    MakeHugeArchive(pkg + PackageArchiveName,
                    {Member(PackageUserMember),
                     Member(PackageHeaderMember),
                     Member(PackageResultMember),
                     {"extra.bin", "JUNKJUNK"}},
                    {{"mine.tut", 255ull << 20}});
    {
        auto bytes = ReadBytes(pkg + PackageArchiveName);
        const std::string junk = "JUNKJUNK";
        auto at = std::search(bytes.begin(), bytes.end(), junk.begin(), junk.end());
        ASSERT_NE(at, bytes.end());
        *at ^= 0x20;
        ASSERT_TRUE(WriteBytes(pkg + PackageArchiveName, bytes));
    }
    ASSERT_TRUE(ImportUserPackage(pkg, *CurrentUser, 0xFF)) << ::testing::PrintToString(messages);
    EXPECT_EQ(StoredResults(7), 1);
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_FALSE(fs::exists(CommonPath + "mine.tut"));
}

TEST_F(PackageMembers, NeededMembersLargerThanAllowedTogetherAreRefusedBeforeAnyIsUnpacked)
{
    // The package says the user has a tutor of his own; its results and its tutor are each within
    // the member limit, together not.
    CurrentUser->Rec.Tutor.Kind = 2;
    udata::Set(CurrentUser->Rec.Tutor.CustomFile, "$$COMMON$$\\big.tut");
    uint8_t flags = 0;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    auto header = ReadBytes(members + PackageHeaderMember);
    header[1] = ExportResults | ExportTutorData;
    ASSERT_TRUE(WriteBytes(members + PackageHeaderMember, header));
    MoveToSecondInstallation();
    MakeHugeArchive(pkg + PackageArchiveName, {Member(PackageUserMember), Member(PackageHeaderMember)},
                    {{PackageResultMember, 200ull << 20}, {"big.tut", 200ull << 20}});
    const auto recordBefore = ReadBytes(root + "/Second/Data/Users.da5");
    messages.clear();
    EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "damaged\nthe needed members are larger than allowed together: big.tut");
    EXPECT_EQ(ReadBytes(root + "/Second/Data/Users.da5"), recordBefore);
    EXPECT_EQ(StoredResults(7), 0);
}

TEST_F(PackageMembers, ATutorInAPackageMustBeAWholeTutor)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    std::vector<uint8_t> cut = TutorImage("Cut");
    cut.resize(cut.size() - 5);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"100 bytes of J", std::vector<uint8_t>(100, 'J')},
        {"a tutor cut short", cut},
    };
    for (const auto& [what, image] : cases) {
        SCOPED_TRACE(what);
        SetSharedPath(shared); // the first installation
        UseOwnTutor("junk.tut", image, 5);
        fs::remove_all(members);
        fs::create_directories(members);
        uint8_t flags = ExportTutorData | ExportResults;
        ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
        MoveToSecondInstallation();
        fs::remove(CommonPath + "junk.tut");
        fs::remove(ResultFileNameFor(7));
        CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
        CurrentUser->Rec.Tutor.Counters[0][3] = 4;
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
        messages.clear();
        EXPECT_FALSE(ImportUserFiles(members, *CurrentUser, 0xFF));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("damaged\nthe tutor is no tutor file (", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find("): junk.tut"), std::string::npos) << messages[0];
        EXPECT_FALSE(fs::exists(CommonPath + "junk.tut"));
        TUserRec stored = CurrentUser->Rec;
        ASSERT_TRUE(ReadUserRecord(stored));
        EXPECT_EQ(stored.Tutor.Kind, 0);
        EXPECT_EQ(stored.Tutor.Counters[0][3], 4);
        EXPECT_EQ(StoredResults(7), 0) << "nothing of the package went in";
    }
}

TEST_F(PackageMembers, WhenTheResultsCannotBeStoredNeitherTutorNorUserRecordChange)
{
    const std::vector<uint8_t> tutor = TutorImage("Mine");
    UseOwnTutor("mine.tut", tutor, 5);
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5 + i, 8), std::vector<TResultDetailRec>{}));
    uint8_t flags = ExportTutorData | ExportResults;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    MoveToSecondInstallation();
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(SaveResult(Result(7, 3, 46000.5 + i, 8), std::vector<TResultDetailRec>{}));
    const auto results = ReadBytes(ResultFileNameFor(7));
    ASSERT_GT(results.size(), tutor.size());
    const auto users = ReadBytes(root + "/Second/Data/Users.da5");
    {
        // Room for the tutor, not for the merged results.
        ScopedFileSizeLimit full(results.size() + 1000);
        EXPECT_FALSE(ImportUserFiles(members, *CurrentUser, 0xFF));
    }
    EXPECT_EQ(ReadBytes(ResultFileNameFor(7)), results);
    EXPECT_FALSE(fs::exists(CommonPath + "mine.tut"));
    EXPECT_EQ(ReadBytes(root + "/Second/Data/Users.da5"), users);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, 0);
}

TEST_F(PackageMembers, ATutorWithAColonInItsNameGoesThereAndBack)
{
    const std::vector<uint8_t> tutor = TutorImage("Jazz");
    UseOwnTutor("Jazz: Level 1.tut", tutor, 5);
    ASSERT_TRUE(ExportUserData(ExportTutorData | ExportResults, out, true, false));
    MoveToSecondInstallation();
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF)) << ::testing::PrintToString(messages);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, 2);
    EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][3], 5);
    const std::string installed = udata::Get(CurrentUser->Rec.Tutor.CustomFile);
    EXPECT_EQ(installed, CommonPath + "jazz: level 1.tut");
    EXPECT_EQ(ReadBytes(installed), tutor);
    // Imported again, the installed tutor is found in whatever case it was written.
    fs::rename(installed, CommonPath + "Jazz: Level 1.tut");
    messages.clear();
    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF)) << ::testing::PrintToString(messages);
    EXPECT_EQ(udata::Get(CurrentUser->Rec.Tutor.CustomFile), CommonPath + "Jazz: Level 1.tut");
    EXPECT_FALSE(fs::exists(CommonPath + "jazz: level 1.tut"));
}

TEST_F(PackageMembers, LooseMembersAreNeverReadThroughALink)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    uint8_t flags = ExportResults;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    MoveToSecondInstallation();
    for (const char* linked : {PackageUserMember, PackageResultMember}) {
        SCOPED_TRACE(linked);
        const std::string loose = root + "/loose/";
        fs::remove_all(loose);
        fs::create_directories(loose);
        for (const char* m : {PackageUserMember, PackageHeaderMember, PackageResultMember})
            if (std::string(m) == linked)
                fs::create_symlink(members + m, loose + m);
            else
                fs::copy_file(members + m, loose + m);
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(loose, *CurrentUser, 0xFF));
        EXPECT_EQ(
            messages,
            std::vector<std::string>{"damaged\n" + std::string(ZipProblemText(ZipProblem::NotAFile)) + ": " + linked});
        EXPECT_EQ(StoredResults(7), 0);
    }
}

TEST_F(PackageMembers, AResultWithValuesOutOfRangeRefusesThePackage)
{
    uint8_t flags = 0;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    TResultDetailRec detail{};
    detail.High = 3;
    detail.Low = 2;
    udata::Set(detail.Name, "Mine");
    auto with = [&](auto change) {
        TResultRec r = Result(7, 2, 45000.5, 8);
        change(r);
        return r;
    };
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"a working time of 1e300 days", Entry(with([](TResultRec& r) { r.WorkTime = 1e300; }))},
        {"a working time that is no number", Entry(with([](TResultRec& r) { r.WorkTime = std::nan(""); }))},
        {"a negative answer time", Entry(with([](TResultRec& r) { r.AnswerTime = -1; }))},
        {"more correct answers than answers", Entry(with([](TResultRec& r) { r.Score = 11; }))},
        {"a mean score above 100 %", Entry(with([](TResultRec& r) {
             r.Exercise = 4;
             r.Score = 65535;
         }))},
        {"an item right more often than asked", Entry(with([](TResultRec& r) {
             r.ItemResults[0][0] = 5;
             r.ItemResults[0][1] = 4;
         }))},
        {"a detail entry right more often than asked", Entry(Result(7, 1, 45000.5, 8), {detail})},
    };
    for (const auto& [what, bad] : cases) {
        SCOPED_TRACE(what);
        std::vector<uint8_t> bytes = Entry(Result(7, 3, 44000.5, 5));
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        WriteResultMember(bytes);
        messages.clear();
        EXPECT_FALSE(ImportUserFiles(members, *CurrentUser, 0xFF));
        EXPECT_EQ(messages,
                  std::vector<std::string>{"damaged\na result with values out of range (times, score or item counts)"});
        EXPECT_EQ(StoredResults(7), 0);
    }
}

TEST_F(UserDataPackageTest, AFullTemporaryFolderIsToldAsSuch)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    LangText5033 = "user %s not saved";
    {
        ScopedFileSizeLimit full(200); // no room for the user record
        EXPECT_FALSE(ExportUserData(ExportResults, out, true, false));
    }
    LangText5033.clear();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("user Ann Lee not saved\n", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(std::strerror(EFBIG)), std::string::npos) << messages[0];
    EXPECT_FALSE(fs::exists(out + PackageArchiveName));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(UserDataPackageTest, TheMailCleanUpNeverDeletesThroughALink)
{
    InstallPackageMailer([](const std::string&, const std::string&, const std::string&) { return true; });
    const std::string mail = root + "/Mail/";
    const std::string precious = root + "/precious/";
    fs::create_directories(precious);
    fs::create_directories(mail + "package-OLD456");
    fs::create_directories(mail + "notmine-OLD789");
    ASSERT_TRUE(WriteBytes(precious + "work.txt", {1}));
    ASSERT_TRUE(WriteBytes(mail + "package-OLD456/ExpUserdata.zip", {1}));
    ASSERT_TRUE(WriteBytes(mail + "notmine-OLD789/keep.txt", {1}));
    fs::create_directory_symlink(precious, mail + "package-OLD123");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 8);
    for (const std::string& d : {precious, mail + "package-OLD456", mail + "notmine-OLD789"})
        fs::last_write_time(d, old);
    ASSERT_TRUE(ExportUserData(ExportResults, "", true, true));
    EXPECT_TRUE(fs::exists(precious + "work.txt"));
    EXPECT_FALSE(fs::exists(mail + "package-OLD456"));
    EXPECT_TRUE(fs::exists(mail + "notmine-OLD789/keep.txt"));
}

TEST_F(UserDataPackageTest, WorkFoldersLeftByAKilledExportAreRemovedAtStart)
{
    const std::string precious = root + "/precious/";
    fs::create_directories(precious);
    ASSERT_TRUE(WriteBytes(precious + "work.txt", {1}));
    const std::string stale = tmp + "/kvintaris-package-AAAAAA/";
    const std::string busy = tmp + "/kvintaris-package-BBBBBB/";
    const std::string other = tmp + "/kvint50-CCCCCC/";
    for (const std::string& d : {stale, busy, other}) {
        fs::create_directories(d);
        ASSERT_TRUE(WriteBytes(d + PackageUserMember, {1}));
    }
    fs::create_directory_symlink(precious, tmp + "/kvintaris-package-LLLLLL");
    // What an import of an earlier version left: removed when old and holding package members only.
    const std::string older = tmp + "/Kvintaris-DDDDDD/";
    const std::string notPackage = tmp + "/Kvintaris-EEEEEE/";
    fs::create_directories(older);
    fs::create_directories(notPackage);
    ASSERT_TRUE(WriteBytes(older + PackageResultMember, {1}));
    ASSERT_TRUE(WriteBytes(older + "Mine.tut", {1}));
    ASSERT_TRUE(WriteBytes(notPackage + "notes.txt", {1}));
    for (const std::string& d : {older, notPackage})
        fs::last_write_time(d, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // Another copy is exporting in the busy folder (it holds the folder's lock).
    const int fd = ::open(busy.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(RemoveStalePackageFolders(), 2);
    ::close(fd);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(notPackage + "notes.txt"));
    fs::remove_all(notPackage);
    EXPECT_TRUE(fs::exists(busy + PackageUserMember));
    EXPECT_TRUE(fs::exists(other + PackageUserMember));
    EXPECT_TRUE(fs::exists(precious + "work.txt"));
    // An export cleans up after itself and leaves no folder behind.
    fs::remove_all(busy);
    fs::remove_all(other);
    fs::remove(tmp + "/kvintaris-package-LLLLLL");
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserData(ExportResults, out, true, false));
    EXPECT_TRUE(TempIsEmpty());
}

// An export killed on its way (while the package takes its place in the chosen folder, on a file system
// without unnamed files, or while the package is zipped) leaves the package that was there whole or no
// package, and at most the program's temporary file beside it and its own work folder: the next export
// into the folder removes them, and nothing of the user's (a file named like a temporary one, what an
// older version's zipping left under a name of its own).
TEST_F(UserDataPackageTest, WhatAKilledExportLeftTheNextOneRemoves)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    const std::string archive = out + PackageArchiveName;
    const std::string mine = archive + ".kvtmp-MINE01", older = archive + ".Ab3dE9";
    for (const std::string& f : {mine, older})
        ASSERT_TRUE(WriteBytes(f, {1, 2, 3}));
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            if (IsTemporaryName(e.path().filename().string()))
                names.push_back(e.path().filename().string());
        return names;
    };
    const struct {
        const char* what;
        bool unnamedFiles;
        LockStep step;
        bool leavesTemporary;
    } cases[] = {
        {"placing the package, no unnamed files", false, LockStep::Named, true},
        {"placing the package", true, LockStep::BeforeRename, false},
    };
    for (const bool earlierPackage : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (earlierPackage ? ", over an earlier package" : ", a first package"));
            fs::remove(archive);
            if (earlierPackage) {
                ASSERT_TRUE(ExportUserData(ExportResults, out, true, false));
            }
            const auto before = ReadBytes(archive);
            const pid_t pid = ::fork();
            if (pid == 0) {
                SetUnnamedFilesForTests(c.unnamedFiles);
                SetLockHook([&](LockStep step, const std::string& path) {
                    if (step == c.step && path == archive)
                        ::raise(SIGKILL);
                });
                ExportUserData(ExportResults, out, true, false);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the export was not killed";
            EXPECT_EQ(ReadBytes(archive), before) << "the package before, whole, or none";
            EXPECT_EQ(leftovers().size(), c.leavesTemporary ? 1u : 0u);
            EXPECT_FALSE(TempIsEmpty()) << "its work folder";

            SetUnnamedFilesForTests(c.unnamedFiles);
            EXPECT_TRUE(ExportUserData(ExportResults, out, true, false));
            SetUnnamedFilesForTests(true);
            EXPECT_TRUE(leftovers().empty());
            EXPECT_TRUE(TempIsEmpty());
            EXPECT_EQ(ReadBytes(mine), (std::vector<uint8_t>{1, 2, 3}));
            EXPECT_EQ(ReadBytes(older), (std::vector<uint8_t>{1, 2, 3}));
            EXPECT_TRUE(InspectPackage(out).Valid);
        }
    }
}

// A member whose data goes on beyond the size its entry declares is refused once it passes that size:
// never unpacked up to the member limit (a small package would otherwise cost hundreds of megabytes).
TEST_F(UserDataPackageTest, AMemberThatLiesAboutItsSizeIsUnpackedNoFurtherThanItSays)
{
    const std::string archive = root + "/liar.zip";
    const uint64_t real = 8ull << 20, declared = 1000;
    MakeHugeArchive(archive, {}, {{PackageResultMember, real}});
    // The declared size, in the local header and in the central directory, becomes 1,000.
    auto bytes = ReadBytes(archive);
    uint8_t size[4], lie[4];
    const uint32_t realSize = uint32_t(real), lieSize = uint32_t(declared);
    std::memcpy(size, &realSize, 4);
    std::memcpy(lie, &lieSize, 4);
    int patched = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), size, size + 4)) != bytes.end(); ++patched)
        at = std::copy(lie, lie + 4, at);
    ASSERT_EQ(patched, 2);
    ASSERT_TRUE(WriteBytes(archive, bytes));

    ZipReader zip;
    ASSERT_EQ(zip.Open(archive, PackageMemberLimit, PackageMemberCountLimit), ZipProblem::None);
    ASSERT_EQ(zip.DeclaredSize(PackageResultMember), declared);
    std::vector<uint8_t> data;
    EXPECT_EQ(zip.Read(PackageResultMember, PackageMemberLimit, data), ZipProblem::Damaged);
    EXPECT_TRUE(data.empty());
    EXPECT_LE(zip.BytesInflated(), declared + 1) << "unpacking stops one byte past the declared size";
    EXPECT_LT(data.capacity(), 1u << 20);
    // The same through the functions that unpack a member into memory or into a folder.
    EXPECT_EQ(UnzipToMemory(archive, PackageResultMember, data, PackageMemberLimit), ZipProblem::Damaged);
    EXPECT_LT(data.capacity(), 1u << 20);
    const std::string folder = root + "/unpacked";
    fs::create_directories(folder);
    EXPECT_EQ(UnzipAll(archive, folder, PackageMemberLimit, PackageMemberCountLimit), ZipProblem::Damaged);
}

// Results that cannot be used are left out and counted (the user is told how many); the others come in.
TEST_F(PackageMembers, ResultsThatCannotBeUsedAreLeftOutAndCounted)
{
    uint8_t flags = ExportResults;
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    TResultRec noExercise = Result(7, 99, 45001.5, 8);
    TResultRec noDate = Result(7, 3, -5.0, 8);
    std::vector<uint8_t> file = Entry(Result(7, 2, 45000.5, 8));
    for (const TResultRec& r : {noExercise, noDate, Result(7, 2, 45002.5, 9)}) {
        const auto e = Entry(r);
        file.insert(file.end(), e.begin(), e.end());
    }
    WriteResultMember(file);
    MoveToSecondInstallation();
    TImportCounts counts;
    ASSERT_TRUE(ImportUserFiles(members, *CurrentUser, 0xFF, &counts)) << ::testing::PrintToString(messages);
    EXPECT_TRUE(counts.Results);
    EXPECT_EQ(counts.Added, 2);
    EXPECT_EQ(counts.LeftOut, 2);
    EXPECT_EQ(StoredResults(7), 2);
    // Once more: every result is there already, and the count says so.
    ASSERT_TRUE(ImportUserFiles(members, *CurrentUser, 0xFF, &counts)) << ::testing::PrintToString(messages);
    EXPECT_EQ(counts.Added, 0);
    EXPECT_EQ(counts.LeftOut, 2);
    EXPECT_EQ(StoredResults(7), 2);
    // Without the results (not ticked) nothing is said of them.
    ASSERT_TRUE(ImportUserFiles(members, *CurrentUser, ExportTutorData, &counts));
    EXPECT_FALSE(counts.Results);

    LangText4029 = "imported";
    const std::pair<TImportCounts, std::string> cases[] = {
        {{false, 0, 0}, "imported"},
        {{true, 0, 0}, "imported\n\nNo result was added: every result of the package was there already."},
        {{true, 1, 0}, "imported\n\n1 result of the package was added."},
        {{true, 12, 2},
         "imported\n\n12 results of the package were added.\n2 results of the package could not be used and were "
         "left out."},
        {{true, 0, 1},
         "imported\n\nNo result was added: every result of the package was there already.\n1 result of the package "
         "could not be used and was left out."},
    };
    for (const auto& [c, text] : cases)
        EXPECT_EQ(ImportedMessage(c), text);
    LangText4029.clear();
}

// Results cut short (at the end of the package, or several in a row with whole ones after them) are
// left out, and the count says how many results they were: one per result, however many details it
// had and wherever it was cut. The whole ones come in.
TEST_F(PackageMembers, ResultsCutShortAreCountedOneByOne)
{
    uint8_t flags = ExportResults;
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    auto details = [](int n) {
        std::vector<TResultDetailRec> d(std::size_t(n), TResultDetailRec{});
        for (int i = 0; i < n; ++i) {
            d[std::size_t(i)].High = 1;
            d[std::size_t(i)].Low = 2;
            udata::Set(d[std::size_t(i)].Name, "Mine " + std::to_string(i));
        }
        return d;
    };
    auto cut = [](std::vector<uint8_t> e, std::size_t keep) {
        e.resize(keep);
        return e;
    };
    const std::vector<uint8_t> whole = Entry(Result(7, 2, 45000.5, 8));
    const std::vector<uint8_t> ten = Entry(Result(7, 1, 45001.5, 8), details(10));
    const std::vector<uint8_t> full = Entry(Result(7, 1, 45002.5, 8), details(120));
    const std::vector<uint8_t> two = Entry(Result(7, 1, 45003.5, 8), details(2));
    const std::vector<uint8_t> after = Entry(Result(7, 2, 45004.5, 9));
    ASSERT_EQ(full.size(), 7014u);
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> parts;
        int leftOut, stored;
    } cases[] = {
        {"details cut short", {whole, cut(two, two.size() - 10)}, 1, 1},
        {"a piece of a record", {whole, cut(two, 100)}, 1, 1},
        {"ten details, cut at 700 bytes", {whole, cut(ten, 700)}, 1, 1},
        {"120 details, cut at 7,000 bytes", {whole, cut(full, 7000)}, 1, 1},
        {"two cut short in a row at the end", {whole, cut(ten, 700), cut(two, 400)}, 2, 1},
        {"two cut short in a row, a whole one after them", {whole, cut(ten, 700), cut(two, 400), after}, 2, 2},
        {"three cut short in a row, the first in its record",
         {whole, cut(two, 150), cut(ten, 700), cut(full, 7000), after},
         3,
         2},
    };
    MoveToSecondInstallation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file;
        for (const auto& part : c.parts)
            file.insert(file.end(), part.begin(), part.end());
        WriteResultMember(file);
        fs::remove(ResultFileNameFor(7));
        TImportCounts counts;
        messages.clear();
        ASSERT_TRUE(ImportUserFiles(members, *CurrentUser, 0xFF, &counts)) << ::testing::PrintToString(messages);
        EXPECT_EQ(counts.LeftOut, c.leftOut);
        EXPECT_EQ(counts.Added, c.stored);
        EXPECT_EQ(StoredResults(7), c.stored);
    }
}

// Results that hold no result at all (foreign bytes, zeros, as a package made to look like one may
// hold) are refused as damaged; nothing is imported. An empty result file is no damage.
TEST_F(PackageMembers, ResultsThatHoldNoResultAreRefused)
{
    uint8_t flags = ExportResults;
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    std::vector<uint8_t> foreign(300);
    for (std::size_t i = 0; i < foreign.size(); ++i)
        foreign[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> piece = Entry(Result(7, 2, 45000.5, 8));
    piece.resize(100);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"300 foreign bytes", foreign},
        {"four megabytes of zeros", std::vector<uint8_t>(4u << 20, 0)},
        {"a piece of a record", piece},
    };
    MoveToSecondInstallation();
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        WriteResultMember(bytes);
        messages.clear();
        EXPECT_FALSE(ImportUserFiles(members, *CurrentUser, 0xFF));
        EXPECT_EQ(messages, std::vector<std::string>{"damaged\nthe results hold no result"});
        EXPECT_FALSE(fs::exists(ResultFileNameFor(7)));
    }
    WriteResultMember({});
    messages.clear();
    TImportCounts counts;
    EXPECT_TRUE(ImportUserFiles(members, *CurrentUser, 0xFF, &counts)) << ::testing::PrintToString(messages);
    EXPECT_EQ(counts.LeftOut, 0);
    EXPECT_EQ(counts.Added, 0);
    EXPECT_EQ(StoredResults(7), 0);
}

// Lesson counters from a package are kept within the lessons of the tutor (at most what a tutor can
// hold where it has no lessons), and at least 1.
TEST_F(PackageMembers, LessonCountersFromAPackageStayWithinTheTutor)
{
    UseOwnTutor("mine.tut", TutorImage("Mine")); // one lesson, in exercise 2
    int32_t(&counters)[20] = CurrentUser->Rec.Tutor.Counters[2];
    counters[2] = 1000000;
    counters[3] = 5;
    counters[4] = 70000;
    counters[5] = -3;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    uint8_t flags = ExportTutorData;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    ASSERT_TRUE(WriteBytes(members + "mine.tut", TutorImage("Mine")));
    MoveToSecondInstallation();
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    ASSERT_TRUE(ImportUserFiles(members, *CurrentUser, 0xFF)) << ::testing::PrintToString(messages);
    ASSERT_EQ(CurrentUser->Rec.Tutor.Kind, 2);
    const int32_t* got = CurrentUser->Rec.Tutor.Counters[2];
    EXPECT_EQ(got[2], 1) << "exercise 2 has one lesson";
    EXPECT_EQ(got[3], 5) << "no lessons there: kept within what a tutor holds";
    EXPECT_EQ(got[4], 65535);
    EXPECT_EQ(got[5], 1);
    TUserRec stored = CurrentUser->Rec;
    ASSERT_TRUE(ReadUserRecord(stored));
    EXPECT_EQ(stored.Tutor.Counters[2][2], 1);
}

// A folder without a package, or whose package lacks a member, is told as such, naming the member.
TEST_F(PackageMembers, AMissingMemberIsNamed)
{
    uint8_t flags = 0;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    fs::remove(members + PackageHeaderMember);
    messages.clear();
    EXPECT_FALSE(ImportUserFiles(members, *CurrentUser, 0xFF));
    EXPECT_EQ(messages,
              std::vector<std::string>{"not imported\n" + std::string(ZipProblemText(ZipProblem::Missing)) + ": "
                                       + PackageHeaderMember});
    const TPackageSummary summary = InspectPackage(members);
    EXPECT_FALSE(summary.Valid);
    EXPECT_EQ(summary.Problem, "");
}

// An older package keeps the name of the user's own course in the language's character set, as every
// text of a record (here "Kurs-für.tut" in CP1252), and its member under the name the archive gives
// it (UTF-8, or a DOS code page that the archive reader turns into UTF-8): the course is found and
// installed under its name in lower case, and the user trains with it.
TEST_F(PackageMembers, ACourseNamedInTheLanguagesCharacterSetImports)
{
    const std::vector<uint8_t> tutor = TutorImage("Kurs");
    UseOwnTutor("Kurs-f\xC3\xBCr.tut", tutor);
    uint8_t flags = ExportTutorData;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    ASSERT_EQ(flags, ExportTutorData);
    TUserRec older;
    const auto userBytes = ReadBytes(members + PackageUserMember);
    ASSERT_EQ(userBytes.size(), sizeof older);
    std::memcpy(&older, userBytes.data(), sizeof older);
    udata::Set(older.Tutor.CustomFile, "$$COMMON$$\\Kurs-f\xFCr.tut");
    older.Crc = UserRecCrc(older);
    const std::string olderUser(reinterpret_cast<const char*>(&older), sizeof older);
    const auto tutorBytes = ReadBytes(members + "Kurs-f\xC3\xBCr.tut");
    const struct {
        const char* what;
        std::string member;
    } cases[] = {
        {"a member named in UTF-8", "Kurs-f\xC3\xBCr.tut"},
        {"a member named in the DOS code page", "Kurs-f\x81r.tut"},
    };
    MoveToSecondInstallation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(CommonPath);
        fs::create_directories(CommonPath);
        CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
        MakeArchive(pkg + PackageArchiveName,
                    {{PackageUserMember, olderUser},
                     Member(PackageHeaderMember),
                     {c.member, std::string(tutorBytes.begin(), tutorBytes.end())}});
        messages.clear();
        ASSERT_TRUE(ImportUserPackage(pkg, *CurrentUser, ExportTutorData)) << ::testing::PrintToString(messages);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(ReadBytes(CommonPath + "kurs-f\xC3\xBCr.tut"), tutor);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, 2);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][3], 5);
        TTutorHeader header;
        EXPECT_TRUE(ReadTutorHeader(udata::Get(CurrentUser->Rec.Tutor.CustomFile), header));
    }
}

TEST(ZipArchive, MemberNames)
{
    for (const char* good : {"exuser.kv5", "My Tutor.tut", "a..b", "Jazz: Level 1.tut"})
        EXPECT_TRUE(IsSafeMemberName(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "/etc/passwd", "a/b", "a\\b", "C:x", "a\nb"})
        EXPECT_FALSE(IsSafeMemberName(bad)) << bad;
}

} // namespace

// A course whose file name goes beyond ASCII travels in a package and is installed under its name
// in lower case (by the rules of its letters); the user trains with it on the other installation.
// A name too long for the record's whole path is kept relative to the shared folder.
TEST_F(UserDataPackageTest, ACourseNamedBeyondAsciiImports)
{
    std::string longName;
    for (int i = 0; i < 115; ++i)
        longName += "\xC3\x9C"; // Ü
    const struct {
        std::string name, installed;
    } cases[] = {
        {"Geh\xC3\xB6rbildung \xC3\x9C"
         "1.tut",
         "geh\xC3\xB6rbildung \xC3\xBC"
         "1.tut"}, // Gehörbildung Ü1
        {"\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0.TUT", "\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0.tut"}, // ОЛЬГА
        {"\xC4\xB0stanbul.tut", "i\xCC\x87stanbul.tut"}, // İ: its lower case is longer
        {"Jazz: Level 1.tut", "jazz: level 1.tut"},
        {longName + ".tut",
         [&] {
             std::string lower;
             for (int i = 0; i < 115; ++i)
                 lower += "\xC3\xBC";
             return lower + ".tut";
         }()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        const std::string home1 = root + "/home1-" + std::to_string(n) + "/",
                          home2 = root + "/home2-" + std::to_string(n) + "/",
                          folder = root + "/export-" + std::to_string(n) + "/";
        ++n;
        for (const std::string& home : {home1, home2}) {
            fs::create_directories(home + "Data/Results");
            fs::create_directories(home + "Common");
        }
        fs::create_directories(folder);
        SetSharedPath(home1);
        const std::vector<uint8_t> tutor = TutorImage("Mine " + std::to_string(n));
        UseOwnTutor(c.name, tutor);
        ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5 + n, 8), std::vector<TResultDetailRec>{}));
        messages.clear();
        ASSERT_TRUE(ExportUserData(ExportTutorData | ExportResults, folder, true, false))
            << ::testing::PrintToString(messages);

        SetSharedPath(home2);
        UserResults.reset();
        UserResultsOwner = -1;
        CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
        messages.clear();
        ASSERT_TRUE(ImportUserPackage(folder, *CurrentUser, ExportTutorData | ExportResults))
            << ::testing::PrintToString(messages);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(ReadBytes(CommonPath + c.installed), tutor);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Kind, 2);
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[2][3], 5);
        const std::string stored = udata::Get(CurrentUser->Rec.Tutor.CustomFile);
        EXPECT_EQ(ExpandCommonPath(stored), CommonPath + c.installed);
        TTutorHeader header;
        EXPECT_TRUE(ReadTutorHeader(stored, header)) << "the course is found by the name the user keeps";
        EXPECT_EQ(StoredResults(7), 1);
        // Once more: the same course is there already, nothing is asked, nothing is added.
        dialogs.clear();
        ASSERT_TRUE(ImportUserPackage(folder, *CurrentUser, ExportTutorData | ExportResults));
        EXPECT_TRUE(dialogs.shown().empty());
        EXPECT_EQ(StoredResults(7), 1);
        std::size_t files = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(CommonPath))
            ++files;
        EXPECT_EQ(files, 1u) << "one copy of the course";
    }
}

// The names of two users are compared by the letters of the record's code page: a name beyond
// ASCII in another case is the same user and nothing is asked.
TEST_F(UserDataPackageTest, NamesBeyondAsciiInAnotherCaseAreTheSameUser)
{
    SetLanguageCodePage("CP1251");
    struct Restore {
        ~Restore() { SetLanguageCodePage("CP1252"); }
    } restore;
    udata::Set(CurrentUser->Rec.FullName, "\xD7\xE5\xF5\xEE\xE2_\xCE\xEB\xFC\xE3\xE0"); // Чехов_Ольга
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserData(ExportResults, out, true, false));
    MoveToSecondInstallation();
    udata::Set(CurrentUser->Rec.FullName, "\xF7\xE5\xF5\xEE\xE2_\xEE\xEB\xFC\xE3\xE0"); // чехов_ольга
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    dialogs.clear();
    dialogs.AnswerWith(MsgResult::No);
    EXPECT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF));
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().text;
    EXPECT_EQ(StoredResults(7), 1);
}

// A damaged record in the middle of a package's results, or the last one: every result the program's
// own reader takes comes in, and exactly the damaged one is counted as left out, whatever the damage
// (a record of no exercise, a detail count no record can have, a count far beyond the file, bytes
// overwritten, values no stored result can have). The last result is treated as any other.
TEST_F(PackageMembers, ADamagedRecordLosesOnlyItselfInTheMiddleAndAtTheEnd)
{
    uint8_t flags = ExportResults;
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, members));
    std::vector<TResultDetailRec> details(3);
    for (auto& d : details) {
        d.High = 1;
        d.Low = 2;
    }
    udata::Set(details[0].Name, "Mine");
    udata::Set(details[1].Name, "Also mine");
    udata::Set(details[2].Name, "Third");
    // 21 results, some with details (the last one too); the sixth or the last is damaged.
    std::vector<std::vector<uint8_t>> entries;
    for (int i = 0; i < 21; ++i) {
        const bool withDetails = i % 4 == 1 || i == 20;
        // As a course's lesson leaves them: its names, times, and the answers to the items asked.
        TResultRec r = Result(7, withDetails ? 1 : 2, 45000.5 + i / 1440.0, uint16_t(i % 7));
        udata::Set(r.TutorTitle,
                   "Geh\xf6rbildung f\xfcr die Aufnahmepr\xfc"
                   "fung der Klasse 7B");
        udata::Set(r.LessonName, "Quinte und Oktave");
        r.LessonNumber = 1;
        r.LessonQuestionCount = 6;
        r.Answered = 6;
        r.WorkTime = 0.00018;
        r.AnswerTime = 0.00009;
        r.ItemResults[7][0] = r.ItemResults[12][0] = 2;
        r.ItemResults[7][1] = r.ItemResults[12][1] = 3;
        entries.push_back(Entry(r, withDetails ? details : std::vector<TResultDetailRec>{}));
    }
    ASSERT_EQ(entries[5].size(), sizeof(TResultRec) + 3 * sizeof(TResultDetailRec));
    ASSERT_EQ(entries[20].size(), entries[5].size());
    auto setWord = [](std::vector<uint8_t>& e, std::size_t at, uint16_t v) { std::memcpy(e.data() + at, &v, 2); };
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"no exercise", [&](auto& e) { setWord(e, offsetof(TResultRec, Exercise), 0xFFFF); }},
        {"121 details", [&](auto& e) { setWord(e, offsetof(TResultRec, DetailCount), 121); }},
        {"60,000 details", [&](auto& e) { setWord(e, offsetof(TResultRec, DetailCount), 60000); }},
        {"4 details of 3", [&](auto& e) { setWord(e, offsetof(TResultRec, DetailCount), 4); }},
        {"bytes overwritten", [](auto& e) { std::fill(e.begin() + 2, e.begin() + 200, uint8_t(0xAB)); }},
        // Cut off with the others after it: read on as it stands, its place would take in the
        // following results' bytes as results of their own.
        {"cut to 150 bytes", [](auto& e) { e.resize(150); }},
        {"cut in its details", [](auto& e) { e.resize(sizeof(TResultRec) + 70); }},
        // Values no stored result can have, its check value left as it was.
        {"a working time of 1e300 days",
         [](auto& e) {
             const double t = 1e300;
             std::memcpy(e.data() + offsetof(TResultRec, WorkTime), &t, sizeof t);
         }},
        {"more correct answers than answers", [&](auto& e) { setWord(e, offsetof(TResultRec, Score), 7); }},
        {"an item right more often than asked",
         [&](auto& e) { setWord(e, offsetof(TResultRec, ItemResults) + 7 * 4, 9); }},
    };
    MoveToSecondInstallation();
    for (const int damaged : {5, 20})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (damaged == 20 ? ", the last result" : ", the sixth result"));
            std::vector<uint8_t> file;
            for (int i = 0; i < 21; ++i) {
                std::vector<uint8_t> e = entries[std::size_t(i)];
                if (i == damaged)
                    c.damage(e);
                file.insert(file.end(), e.begin(), e.end());
            }
            const ParsedResultFile read = ParseResultFile(file.data(), file.size());
            ASSERT_EQ(read.Entries.size(), 20u) << "the reader skips the damaged record and no other";
            WriteResultMember(file);
            fs::remove(ResultFileNameFor(7));
            TImportCounts counts;
            messages.clear();
            ASSERT_TRUE(ImportUserFiles(members, *CurrentUser, 0xFF, &counts)) << ::testing::PrintToString(messages);
            EXPECT_EQ(counts.LeftOut, 1);
            EXPECT_EQ(counts.Added, 20);
            EXPECT_EQ(StoredResults(7), 20);
            int withDetails = 0;
            for (const auto& r : *UserResults)
                withDetails += r.Info->Details.size() == 3 ? 1 : 0;
            EXPECT_EQ(withDetails, 5) << "the details stay with their results";
        }
}

// The import takes over the package's tutor fields; what the user has chosen and not yet stored
// (here an own setup opened a moment ago) stays, in memory and in the users file.
TEST_F(UserDataPackageTest, TheUsersOwnChoicesSurviveTheImport)
{
    CurrentUser->Rec.Tutor.Kind = 1;
    CurrentUser->Rec.Tutor.Counters[1][2] = 4;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    ASSERT_TRUE(ExportUserData(ExportTutorData, out, true, false));
    MoveToSecondInstallation();
    CurrentUser->Rec.Tutor = DefaultUserRec().Tutor;
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
    // Chosen since the record was stored.
    CurrentUser->Rec.OwnSetup = 1;
    udata::Set(CurrentUser->Rec.CustomSetupFile, PrivatePath + "mine.kvr");
    CurrentUser->Rec.Tutor.Counters[0][6] = 3;
    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, 0xFF)) << ::testing::PrintToString(messages);
    TUserRec stored = CurrentUser->Rec;
    ASSERT_TRUE(ReadUserRecord(stored));
    for (const TUserRec* rec : {&CurrentUser->Rec, &stored}) {
        SCOPED_TRACE(rec == &stored ? "in the users file" : "in memory");
        EXPECT_EQ(rec->OwnSetup, 1);
        EXPECT_EQ(udata::Get(rec->CustomSetupFile), PrivatePath + "mine.kvr");
        EXPECT_EQ(rec->Tutor.Counters[0][6], 3);
        EXPECT_EQ(rec->Tutor.Kind, 1);
        EXPECT_EQ(rec->Tutor.Counters[1][2], 4);
    }
}
