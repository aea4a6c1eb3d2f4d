#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <zip.h>

#include "core/crc32.h"
#include "core/data_files.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "platform/zip_archive.h"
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

    std::string tmp, out, savedTmp;
};

TEST_F(UserDataPackageTest, ExportedPackageImportsOnAnotherInstallationOnceAndWhole)
{
    ASSERT_TRUE(SaveResult(Result(7, 2, 45000.5, 8), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(SaveResult(Result(7, 4, 45001.5, 90), std::vector<TResultDetailRec>{}));
    // The user trains with a tutor of his own in the common folder.
    WriteBytes(CommonPath + "Mine.tut", {1, 2, 3, 4, 5});
    CurrentUser->Rec.Tutor.Kind = 2;
    CurrentUser->Rec.Tutor.Counters[2][3] = 5;
    udata::Set(CurrentUser->Rec.Tutor.CustomFile, "$$COMMON$$\\Mine.tut");
    ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));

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
    ASSERT_TRUE(ImportUserPackage(out, *CurrentUser, ExportTutorData | ExportResults)) << ::testing::PrintToString(messages);
    EXPECT_EQ(StoredResults(7), 2);
    EXPECT_EQ(ReadBytes(CommonPath + "mine.tut"), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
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
    WriteBytes(CommonPath + "mine.tut", {1, 2, 3});
    CurrentUser->Rec.Tutor.Kind = 2;
    udata::Set(CurrentUser->Rec.Tutor.CustomFile, "$$COMMON$$\\mine.tut");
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
    EXPECT_EQ(ReadBytes(CommonPath + "mine.tut"), (std::vector<uint8_t>{1, 2, 3}));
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
    EXPECT_EQ(messages.back(), "damaged");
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
    bytes[sizeof(TResultRec) + offsetof(TResultRec, Score)] = 99;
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
    EXPECT_EQ(second.Rec.Score, 99);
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

// A member of a gigabyte of zeros, made on the fly (it packs to about a megabyte).
void MakeHugeArchive(const std::string& path, const std::vector<ArchiveMember>& small)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ArchiveMember& m : small)
        zip_file_add(z, m.name.c_str(), zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0), 0);
    struct Zeros {
        uint64_t left = 1ull << 30;
    };
    static Zeros zeros;
    zeros = Zeros{};
    zip_source_t* src = zip_source_function(
        z,
        [](void*, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
            switch (cmd) {
            case ZIP_SOURCE_OPEN: zeros.left = 1ull << 30; return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t n = std::min<zip_uint64_t>(len, zeros.left);
                std::memset(data, 0, size_t(n));
                zeros.left -= n;
                return zip_int64_t(n);
            }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = 1ull << 30;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return 0;
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: return -1;
            }
        },
        nullptr);
    const zip_int64_t i = zip_file_add(z, "exresult.kv5", src, 0);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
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
    };
    const std::vector<Case> cases = {
        {"a name that climbs out", {{"../victim.kv5", "x"}}},
        {"a name that climbs out with backslashes", {{"..\\..\\victim.kv5", "x"}}},
        {"an absolute name", {{victim, "x"}}},
        {"a folder part", {{"sub/exresult.kv5", "x"}}},
        {"a drive name", {{"C:victim.kv5", "x"}}},
        {"a link", {{"link.kv5", victim, 0120777}}},
        {"a device", {{"dev.kv5", "", 0020666}}},
        {"a name twice in other case", {{"EXRESULT.KV5", "x"}}},
        {"too many members",
         {{"a1", "x"}, {"a2", "x"}, {"a3", "x"}, {"a4", "x"}, {"a5", "x"}, {"a6", "x"}}},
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
        EXPECT_EQ(messages[0].substr(0, 7), "damaged");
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
        EXPECT_EQ(messages[0].substr(0, 8), "damaged\n");
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_EQ(StoredResults(7), 0);
    }
    {
        SCOPED_TRACE("a gigabyte member");
        MakeHugeArchive(pkg + PackageArchiveName, {user, header});
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "damaged\nexresult.kv5");
        EXPECT_TRUE(TempIsEmpty());
    }
    {
        SCOPED_TRACE("not a zip archive");
        WriteBytes(pkg + PackageArchiveName, {'P', 'K', 3, 4, 0, 0});
        messages.clear();
        EXPECT_FALSE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
        EXPECT_EQ(messages, std::vector<std::string>{"no package"});
        EXPECT_FALSE(InspectPackage(pkg).Valid);
    }
    // And the genuine package goes in.
    MakeArchive(pkg + PackageArchiveName, {user, header, result});
    EXPECT_TRUE(ImportUserPackage(pkg, *CurrentUser, 0xFF));
    EXPECT_EQ(StoredResults(7), 1);
}

TEST(ZipArchive, MemberNames)
{
    for (const char* good : {"exuser.kv5", "My Tutor.tut", "a..b"})
        EXPECT_TRUE(IsSafeMemberName(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "/etc/passwd", "a/b", "a\\b", "C:x", "a\nb"})
        EXPECT_FALSE(IsSafeMemberName(bad)) << bad;
}

} // namespace
