#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <fstream>

#include <QStringDecoder>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/csv_export.h"
#include "core/data_files.h"
#include "platform/file_lock.h"
#include "core/code_page.h"
#include "core/definitions.h"
#include "core/exercise_order.h"
#include "core/text_table.h"
#include "core/userdata_file.h"
#include "platform/runtime.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::UserDataTest;

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// What every file that holds text begins with: the byte-order mark of UTF-8.
const std::string kBom = "\xEF\xBB\xBF";

const std::string kMainHeader = "\"Date\",\"Time\",\"Exercise\",\"Duration\",\"Tutor\",\"LessonNumber\","
                                "\"LessonName\",\"Questions\",\"Correct%\"";

// A reader of the file as data (RFC 4180) that takes a guard apostrophe off a quoted field.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, wasQuoted = false;
    auto endField = [&] {
        if (wasQuoted && !field.empty() && field[0] == '\'')
            field.erase(0, 1);
        rows.back().push_back(field);
        field.clear();
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            endField();
            ++i;
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    if (rows.back().empty() && field.empty())
        rows.pop_back();
    return rows;
}

class CsvExportTest : public UserDataTest {
public:
    void SetUp() override
    {
        UserDataTest::SetUp();
        SetCsvDateTimeFormats("yyyy-MM-dd", "HH:mm:ss");
        savedDefinitions = Definitions;
        Definitions = TDefinitionsTable{};
        SetNameText(ItemName(Definitions, DefinitionKind::Chords, 1), "Major");
        SetNameText(ItemName(Definitions, DefinitionKind::Chords, 3), "Say \"7\"");
        for (int e = 1; e <= 12; ++e)
            ExerciseNames[e] = "Ex" + std::to_string(e);
        out = root + "/Out/";
        std::filesystem::create_directories(out);
        ExportedFiles.clear();
    }
    void TearDown() override
    {
        Definitions = savedDefinitions;
        for (int e = 1; e <= 12; ++e)
            ExerciseNames[e].clear();
        for (int k = 0; k <= 3; ++k)
            AccessNames[k].clear();
        SetCsvDateTimeFormats("", "");
        UserDataTest::TearDown();
    }

    static TResultRec Result(uint16_t user, uint16_t ex, double start, uint16_t score, uint16_t answered)
    {
        TResultRec r{};
        r.UserId = user;
        r.Exercise = ex;
        r.FirstStart = start;
        r.WorkTime = (5 * 60 + 7) / 86400.0; // 00:05:07
        r.Score = score;
        r.Answered = answered;
        udata::Set(r.LessonName, "my setup");
        return r;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static uint16_t MaskOf(std::initializer_list<int> exercises)
    {
        uint16_t m = 0;
        for (int e : exercises)
            m |= uint16_t(1u << (ExerciseListPosition[e] - 1));
        return m;
    }

    TDefinitionsTable savedDefinitions;
    std::string out;
};

TEST(ExerciseOrder, PositionIsTheInverseOfTheOrder)
{
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(ExerciseListPosition[ExerciseListOrder[n]], n);
}

TEST_F(CsvExportTest, TwoUsersGiveTheirFilesAndTheUserList)
{
    const double day = EncodeDate(2024, 3, 5);
    const double at1030 = day + (10 * 3600 + 30 * 60) / 86400.0;
    // Anna: a chord result with item results, an interval-comparison result, a rhythm result
    // (mean score), one result too old for the export and one without questions.
    TResultRec chords = Result(1, 1, at1030, 7, 9);
    chords.ItemResults[0][0] = 2; // item 1: 2 of 3 right
    chords.ItemResults[0][1] = 3;
    chords.ItemResults[36][0] = 1; // item 37: 1 of 1
    chords.ItemResults[36][1] = 1;
    chords.ItemResults[4][0] = 4; // item 5: never asked, nothing shown
    chords.LessonNumber = 3;
    udata::Set(chords.TutorTitle, "Standard, part 1"); // a comma stays in its column
    ASSERT_TRUE(SaveResult(chords, {}));
    ASSERT_TRUE(SaveResult(Result(1, 3, at1030 + 1, 5, 8), {}));
    ASSERT_TRUE(SaveResult(Result(1, 4, at1030 + 2, 85, 10), {}));
    ASSERT_TRUE(SaveResult(Result(1, 3, day - 3, 1, 1), {})); // before the date given
    ASSERT_TRUE(SaveResult(Result(1, 1, at1030 + 3, 0, 0), {}));
    // Bruno: one scale result.
    ASSERT_TRUE(SaveResult(Result(2, 8, at1030, 3, 4), {}));

    TUserInfo anna, bruno;
    udata::Set(anna.Rec.LoginName, "Anna");
    anna.Rec.UserId = 1;
    anna.Rec.Kind = 1;
    anna.FullName = "Anna Berg";
    anna.ClassName = "4b";
    udata::Set(bruno.Rec.LoginName, "Bruno");
    bruno.Rec.UserId = 2;
    bruno.Rec.Kind = 3;
    bruno.FullName = "Bruno Casal";
    AccessNames[1] = "Student";
    AccessNames[3] = "Teacher";
    std::vector<std::pair<std::string, TUserInfo*>> users{{"Anna", &anna}, {"Bruno", &bruno}};

    ASSERT_TRUE(ExportUsers(users, MaskOf({1, 3, 4, 8}), out, day));

    const std::string emptyItems = Repeat(",", 120);
    const std::string chordNames = ",\"Major\",\"\",\"Say \"\"7\"\"\"" + Repeat(",\"\"", 117);
    // Sections in list order: 3, then 1, then 4; 8 has no result for Anna.
    const std::string annaWant = kMainHeader + "\r\n" + "2024-03-06,10:30:00,Ex3,00:05:07,,0,my setup,8,62%\r\n"
        + kMainHeader + chordNames + "\r\n"
        + "2024-03-05,10:30:00,Ex1,00:05:07,\"Standard, part 1\",3,my setup,9,77%,66%" + Repeat(",", 35) + ",100%"
        + Repeat(",", 83) + "\r\n" + "2024-03-08,10:30:00,Ex1,00:05:07,,0,my setup,0," + emptyItems + "\r\n"
        + kMainHeader + "\r\n" + "2024-03-07,10:30:00,Ex4,00:05:07,,0,my setup,10,85%\r\n";
    EXPECT_EQ(Read(out + "anna.csv"), kBom + annaWant);

    const std::string brunoWant = kMainHeader + Repeat(",\"\"", 120) + "\r\n"
        + "2024-03-05,10:30:00,Ex8,00:05:07,,0,my setup,4,75%" + emptyItems + "\r\n";
    EXPECT_EQ(Read(out + "bruno.csv"), kBom + brunoWant);

    EXPECT_EQ(Read(out + "Users.csv"),
              kBom
                  + "\"Username\",\"Full name\",\"Access\",\"Class\"\r\n"
                    "Anna,Anna Berg,Student,4b\r\n"
                    "Bruno,Bruno Casal,Teacher,\r\n");
    EXPECT_EQ(ExportedFiles, "\nUsers.csv anna.csv bruno.csv");
}

TEST_F(CsvExportTest, AllResultsSinceDayOneAndNothingWithoutExercises)
{
    ASSERT_TRUE(SaveResult(Result(1, 3, EncodeDate(2001, 1, 2), 1, 2), {}));
    EXPECT_FALSE(ExportUserResults(0, 1, "Anna", 1.0, out));
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_TRUE(dialogs.shown().empty());

    TUserInfo anna;
    udata::Set(anna.Rec.LoginName, "Anna");
    anna.Rec.UserId = 1;
    EXPECT_FALSE(ExportUsers({{"Anna", &anna}}, 0, out, 1.0));
    EXPECT_TRUE(std::filesystem::is_empty(out));

    ASSERT_TRUE(ExportUserResults(0xFFF, 1, "Anna", 1.0, out.substr(0, out.size() - 1))); // no "/"
    EXPECT_EQ(Read(out + "anna.csv"),
              kBom + kMainHeader + "\r\n2001-01-02,00:00:00,Ex3,00:05:07,,0,my setup,2,50%\r\n");
}

TEST_F(CsvExportTest, FileNamesAreLowerCaseAndStayInTheFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "results.csv"},
        {"Anna Berg", "anna berg.csv"},
        {"\xC3\x89LODIE", "\xC3\xA9lodie.csv"}, // a login name is UTF-8, lower-cased by its letters
        {"\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0", "\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0.csv"}, // "Ольга"
        {"../../etc/passwd", "___.._etc_passwd.csv"},
        {"..", "__.csv"},
        {".hidden", "_hidden.csv"},
        {"a\\b", "a_b.csv"},
        {"tab\there", "tab_here.csv"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(CsvFileNameForUser(name), want) << name;

    // The folder is used as chosen: on a case-sensitive file system a lower-cased folder may not exist.
    const std::string mixed = root + "/My Exports/";
    std::filesystem::create_directories(mixed);
    ASSERT_TRUE(SaveResult(Result(1, 3, EncodeDate(2020, 6, 1), 1, 1), {}));
    ASSERT_TRUE(ExportUserResults(0xFFF, 1, "../Evil", 1.0, mixed));
    ASSERT_TRUE(ExportUserResults(0xFFF, 1, "", 1.0, mixed));
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(mixed))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"___evil.csv", "results.csv"}));
    EXPECT_FALSE(std::filesystem::exists(root + "/evil.csv"));
    EXPECT_EQ(ExportedFiles, " ___evil.csv results.csv");
}

// Each user of one export gets a file of their own, also where two login names make one file name
// (case, a character a file name cannot hold, an empty name beside "results", "Users" beside the
// user list); a file that was there before the export is replaced.
TEST_F(CsvExportTest, EachUserOfOneExportGetsAFileOfTheirOwn)
{
    const std::string emile = "\xC3\x89MILE", emile2 = "\xC3\xA9MILE"; // ÉMILE, éMILE
    const std::vector<std::string> logins{emile, emile2, "A/B", "A_B", "a_b-2", "", "RESULTS", "users", "Anna"};
    const std::vector<std::string> want{"\xC3\xA9mile.csv", "\xC3\xA9mile-2.csv", "a_b.csv",
                                        "a_b-2.csv",        "a_b-2-2.csv",        "results.csv",
                                        "results-2.csv",    "users-2.csv",        "anna.csv"};
    EXPECT_EQ(CsvFileNamesForExport(logins, true), want);
    EXPECT_EQ(CsvFileNamesForExport({"users", "Users"}, false), (std::vector<std::string>{"users.csv", "users-2.csv"}));

    // The export: one user per login, each with one result of their own (the score tells them apart).
    std::vector<TUserInfo> infos(logins.size());
    std::vector<std::pair<std::string, TUserInfo*>> users;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        infos[i].Rec.UserId = uint16_t(i + 1);
        udata::Set(infos[i].Rec.LoginName, logins[i]);
        ASSERT_TRUE(SaveResult(Result(uint16_t(i + 1), 4, EncodeDate(2024, 1, 1), uint16_t(10 + i), 10), {}));
        users.emplace_back(logins[i], &infos[i]);
    }
    // What an earlier export left in the folder is replaced.
    std::ofstream(out + "anna.csv") << "from before";
    ASSERT_TRUE(ExportUsers(users, MaskOf({4}), out, 1.0));
    std::string listed;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        SCOPED_TRACE(want[i]);
        EXPECT_NE(Read(out + want[i]).find(",10," + std::to_string(10 + i) + "%"), std::string::npos)
            << "the file holds its own user's result";
        listed += " " + want[i];
    }
    EXPECT_EQ(ExportedFiles, "\nUsers.csv" + listed) << "each file named once";
    std::size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(out))
        ++files;
    EXPECT_EQ(files, logins.size() + 1);
}

TEST_F(CsvExportTest, AWriteFailureIsReportedAndStopsTheExport)
{
    TUserInfo anna;
    udata::Set(anna.Rec.LoginName, "Anna");
    EXPECT_FALSE(ExportUsers({{"Anna", &anna}}, 0xFFF, root + "/missing/", 1.0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Users.csv"), std::string::npos) << messages[0];
}

// An export killed on its way (on a file system without unnamed files, where the new file has a
// temporary name before it takes its own) leaves its temporary file; the next export into the folder,
// of whichever user, removes it, and only what a killed export of the program left there.
TEST_F(CsvExportTest, WhatAKilledExportLeftTheNextOneRemoves)
{
    ASSERT_TRUE(SaveResult(Result(1, 3, EncodeDate(2024, 1, 2), 1, 2), {}));
    ASSERT_TRUE(SaveResult(Result(2, 3, EncodeDate(2024, 1, 3), 2, 2), {}));
    const std::string mine = out + "notes.csv.kvtmp-MINE01";                 // the user's own
    const std::string setup = out + TemporaryNameFor("Setup.kvr", "Ab3dE9"); // no export's
    for (const std::string& f : {mine, setup})
        std::ofstream(f) << "mine";
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            if (IsOwnTemporaryFileName(name) && name.rfind("Setup.kvr", 0) != 0)
                names.push_back(name);
        }
        return names;
    };
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "over an earlier file" : "a first export");
        const pid_t pid = ::fork();
        if (pid == 0) {
            SetUnnamedFilesForTests(false);
            SetLockHook([](LockStep step, const std::string&) {
                if (step == LockStep::Named)
                    ::raise(SIGKILL);
            });
            ExportUserResults(0xFFF, 1, "Anna", 1.0, out);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export was not killed";
        const std::vector<std::string> left = leftovers();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("anna.csv.kvtmp-", 0), 0u) << left[0];
        EXPECT_EQ(std::filesystem::exists(out + "anna.csv"), earlierFile);

        SetUnnamedFilesForTests(false);
        EXPECT_TRUE(ExportUserResults(0xFFF, 2, "Bruno", 1.0, out));
        SetUnnamedFilesForTests(true);
        EXPECT_TRUE(leftovers().empty());
        EXPECT_EQ(Read(mine), "mine");
        EXPECT_EQ(Read(setup), "mine");
        std::ofstream(out + "anna.csv") << "from before";
    }
}

// A file of the same name that another account's export left in a shared folder (two logins that
// make one file name, ÉMILE and éMILE) cannot be replaced: the student is told that it belongs to
// another export, whose it is and what to do, and the file stays as it was.
TEST_F(CsvExportTest, AFileOfAnotherAccountsExportIsToldAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two accounts";
    const uid_t student = 4311, other = 4312;
    ::chmod(root.c_str(), 0755);
    const std::string shared = root + "/shared/";
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 01777); // every account may put files there, each keeps its own
    const std::string taken = shared + "\xC3\xA9mile.csv";
    std::ofstream(taken) << "the other export";
    ASSERT_EQ(::chown(taken.c_str(), other, other), 0);
    ::chmod(taken.c_str(), 0644);
    const std::string own = root + "/student/";
    std::filesystem::create_directories(own + "Data/Results");
    for (const char* p : {"", "Data", "Data/Results"})
        ASSERT_EQ(::chown((own + p).c_str(), student, student), 0);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(student) != 0 || ::setuid(student) != 0)
            ::_exit(10);
        SetSharedPath(own);
        if (!SaveResult(Result(5, 3, EncodeDate(2024, 1, 2), 1, 2), {}))
            ::_exit(11);
        messages.clear();
        const bool written = ExportUserResults(0xFFF, 5, "\xC3\xA9MILE", 1.0, shared);
        std::string text;
        for (const std::string& m : messages)
            text += m + "\x01";
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(written ? 12 : 0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the export did not fail as it should";
    const std::string account = std::to_string(other); // an account with no name on this computer
    EXPECT_EQ(text,
              taken + "\nbelongs to another export, made by the account \"" + account
                  + "\", and cannot be replaced by this one. Choose another folder for the export, or ask the "
                    "owner of that account to move the file away.\x01");
    EXPECT_EQ(Read(taken), "the other export");
}

TEST_F(CsvExportTest, UserListKeepsItsColumnsForLongNames)
{
    TUserInfo u;
    udata::Set(u.Rec.LoginName, std::string(40, 'x'));
    u.Rec.Kind = 9; // no such access kind
    u.FullName = "X";
    EXPECT_EQ(BuildUsersCsv({{"x", &u}}),
              "\"Username\",\"Full name\",\"Access\",\"Class\"\r\n" + std::string(31, 'x') + ",X,,\r\n");
}

TEST_F(CsvExportTest, TextsThatLookLikeFormulasStayTextAndSeparatorsStayInTheirField)
{
    struct Case {
        std::string text, field;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"plain - text", "plain - text"},
        {"'quoted", "\"''quoted\""}, // its own apostrophe is kept apart from the guard
    };
    for (const Case& c : cases) {
        TUserInfo u;
        udata::Set(u.Rec.LoginName, "u");
        u.FullName = c.text;
        const std::string csv = BuildUsersCsv({{"u", &u}});
        EXPECT_EQ(csv, "\"Username\",\"Full name\",\"Access\",\"Class\"\r\nu," + c.field + ",,\r\n") << c.text;
        // Read as data, one leading apostrophe taken off a quoted field gives the text back.
        const auto rows = ParseCsv(csv);
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[1].size(), 4u);
        EXPECT_EQ(rows[1][1], c.text);
    }
    // The same rule for the texts of a result line.
    UserResults = std::make_unique<TResultList>();
    auto info = std::make_unique<TResultInfo>();
    info->Rec = Result(1, 4, EncodeDate(2024, 3, 1), 80, 5);
    udata::Set(info->Rec.LessonName, "=1+1");
    udata::Set(info->Rec.TutorTitle, "My, tutor");
    UserResults->push_back(TResultListEntry{"k", std::move(info)});
    EXPECT_EQ(BuildUserResultsCsv(MaskOf({4}), 1.0),
              kMainHeader + "\r\n2024-03-01,00:00:00,Ex4,00:05:07,\"My, tutor\",0,\"'=1+1\",5,80%\r\n");
}

TEST_F(CsvExportTest, ItemCaptionsAreGuardedLikeDataFields)
{
    // A user's own chords named like formulas.
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 28), "=HYPERLINK(\"http://x\",\"a\")");
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 29), "+1+1");
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 30), "@SUM(1)");
    ASSERT_TRUE(SaveResult(Result(1, 1, EncodeDate(2024, 3, 1), 1, 2), {}));
    ASSERT_TRUE(ExportUserResults(MaskOf({1}), 1, "Anna", 1.0, out));
    const auto rows = ParseCsv(Read(out + "anna.csv"));
    ASSERT_FALSE(rows.empty());
    const std::string header = Read(out + "anna.csv").substr(0, Read(out + "anna.csv").find("\r\n"));
    EXPECT_NE(header.find(",\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\",\"'+1+1\",\"'@SUM(1)\","), std::string::npos)
        << header;
    ASSERT_GE(rows[0].size(), 9u + 30u);
    EXPECT_EQ(rows[0][9 + 27], "=HYPERLINK(\"http://x\",\"a\")"); // read as data: the name as it is
}

TEST_F(CsvExportTest, TheUsersOwnItemsHaveTheirResultsInTheirColumns)
{
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 28), "Mine");
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 31), "Also mine");
    TResultRec r = Result(1, 1, EncodeDate(2024, 3, 1), 5, 8);
    r.ItemResults[0][0] = 3; // Major: 3 of 4
    r.ItemResults[0][1] = 4;
    std::vector<TResultDetailRec> details(2);
    details[0].High = 1; // "Also mine": 1 of 4
    details[0].Low = 4;
    udata::Set(details[0].Name, "Also mine");
    details[1].High = 2; // "Mine": 2 of 2
    details[1].Low = 2;
    udata::Set(details[1].Name, "Mine");
    ASSERT_TRUE(SaveResult(r, details));
    ASSERT_TRUE(ExportUserResults(MaskOf({1}), 1, "Anna", 1.0, out));
    const auto rows = ParseCsv(Read(out + "anna.csv"));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 9u + 120u);
    EXPECT_EQ(rows[1][9 + 0], "75%");
    EXPECT_EQ(rows[1][9 + 27], "100%");
    EXPECT_EQ(rows[1][9 + 30], "25%");
    for (int item : {2, 29, 30, 32, 120})
        EXPECT_EQ(rows[1][size_t(9 + item - 1)], "") << item;
}

} // namespace

namespace {

// The texts of a file as UTF-8 text; empty when the bytes are not UTF-8.
QString Utf8Text(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return utf8.hasError() ? QString() : text;
}

} // namespace

// The files are UTF-8 with a byte-order mark, as a spreadsheet on Linux reads them: the texts the
// program keeps in the language's code page (CP1252 here) are converted on their way out, and the
// login name, which the system gives as UTF-8, names the file as it is written.
TEST_F(CsvExportTest, TheFilesAreUtf8AndNamedAfterTheLoginAsItIs)
{
    const std::string olga = "\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0"; // "ольга"
    ExerciseNames[4] = "Rhythmus h\xF6ren";
    AccessNames[1] = "Sch\xFCler";
    TResultRec r = Result(1, 4, EncodeDate(2024, 3, 1), 80, 5);
    udata::Set(r.TutorTitle, "Geh\xF6rbildung");
    udata::Set(r.LessonName,
               "Erste \xDC"
               "bung");
    ASSERT_TRUE(SaveResult(r, {}));
    TUserInfo user;
    udata::Set(user.Rec.LoginName, olga);
    user.Rec.UserId = 1;
    user.Rec.Kind = 1;
    user.FullName = "Zo\xEB Br\xFCnner";
    user.ClassName = "K\xF6ln 4b";
    ASSERT_TRUE(ExportUsers({{olga, &user}}, MaskOf({4}), out, 1.0));
    EXPECT_EQ(ExportedFiles, "\nUsers.csv " + olga + ".csv");

    const std::string results = Read(out + olga + ".csv");
    ASSERT_EQ(results.substr(0, 3), kBom);
    EXPECT_EQ(Utf8Text(results.substr(3)),
              QString::fromStdString(kMainHeader)
                  + QString::fromUtf8(
                      "\r\n2024-03-01,00:00:00,Rhythmus hören,00:05:07,Gehörbildung,0,Erste Übung,5,80%\r\n"));
    const std::string users = Read(out + "Users.csv");
    ASSERT_EQ(users.substr(0, 3), kBom);
    EXPECT_EQ(
        Utf8Text(users.substr(3)),
        QString::fromUtf8("\"Username\",\"Full name\",\"Access\",\"Class\"\r\nольга,Zoë Brünner,Schüler,Köln 4b\r\n"));
    // A login name of an older installation, in the code page, is read in it.
    udata::Set(user.Rec.LoginName, "\xC9lodie");
    EXPECT_EQ(LoginNameText(user.Rec), "\xC3\x89lodie");
}

// An item's result goes to the item's column, whatever name its detail entry carries: the name the
// item has now, or the built-in name of a built-in chord 28..31 (a course's table named N6 so before
// it took the language's names). A result of an item that is no longer there gets a column of its
// own, headed by its name; none is left out.
TEST_F(CsvExportTest, AnItemsResultGoesToTheItemsColumnAndNoneIsLeftOut)
{
    Definitions = DefaultDefinitions();
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 28), "N6"); // as the language names it
    auto detail = [](const char* name, uint16_t correct, uint16_t asked) {
        TResultDetailRec d{};
        d.High = correct;
        d.Low = asked;
        udata::Set(d.Name, name);
        return d;
    };
    TResultRec r = Result(1, 1, EncodeDate(2024, 3, 1), 4, 4);
    ASSERT_TRUE(SaveResult(r, {detail("Neapolitan sixth", 4, 4)}));
    r.FirstStart += 1;
    ASSERT_TRUE(SaveResult(r, {detail("Gone", 1, 4), detail("N6", 1, 2)}));
    ASSERT_TRUE(ExportUserResults(MaskOf({1}), 1, "Anna", 1.0, out));
    auto rows = ParseCsv(Read(out + "anna.csv"));
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 9u + 120u + 1u);
    EXPECT_EQ(rows[0][9 + 27], "N6");
    EXPECT_EQ(rows[0][9 + 120], "Gone");
    ASSERT_EQ(rows[1].size(), rows[0].size());
    EXPECT_EQ(rows[1][9 + 27], "100%");
    EXPECT_EQ(rows[1][9 + 120], "");
    ASSERT_EQ(rows[2].size(), rows[0].size());
    EXPECT_EQ(rows[2][9 + 27], "50%");
    EXPECT_EQ(rows[2][9 + 120], "25%");

    // Where the user keeps a chord of their own in place 28, the course's N6 is no result of it.
    ItemEntry(Definitions, DefinitionKind::Chords, 28).tones[0].pitch = 61;
    SetNameText(ItemName(Definitions, DefinitionKind::Chords, 28), "Mine");
    ASSERT_TRUE(ExportUserResults(MaskOf({1}), 1, "Anna", 1.0, out));
    rows = ParseCsv(Read(out + "anna.csv"));
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 9u + 120u + 3u);
    EXPECT_EQ(rows[0][9 + 27], "Mine");
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 9 + 120, rows[0].end()),
              (std::vector<std::string>{"Neapolitan sixth", "Gone", "N6"}));
    EXPECT_EQ(rows[1][9 + 27], "");
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 9 + 120, rows[1].end()),
              (std::vector<std::string>{"100%", "", ""}));
    EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 9 + 120, rows[2].end()),
              (std::vector<std::string>{"", "25%", "50%"}));
}
