#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/userdata_file.h"
#include "tests/core/users_test_support.h"

using namespace kv;
using kv::testing::UserDataTest;

namespace {

TResultRec MakeResult(uint16_t user, uint16_t ex, double start, uint16_t score, uint16_t answered,
                      const std::string& name = "setup", uint16_t lesson = 0, uint16_t lessonCount = 0,
                      const std::string& title = "")
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = ex;
    r.FirstStart = start;
    r.WorkTime = 0.002;
    r.AnswerTime = 0.001;
    udata::Set(r.TutorTitle, title);
    udata::Set(r.LessonName, name);
    r.LessonNumber = lesson;
    r.LessonQuestionCount = lessonCount;
    r.Score = score;
    r.Answered = answered;
    return r;
}

std::vector<TResultDetailRec> Details(int n)
{
    std::vector<TResultDetailRec> d(n);
    for (int i = 0; i < n; ++i) {
        d[i] = TResultDetailRec{};
        d[i].High = uint16_t(i + 1);
        d[i].Low = uint16_t(2 * i + 1);
        udata::Set(d[i].Name, "item " + std::to_string(i + 28));
    }
    return d;
}

// One entry as it stands in the file, CRC included.
std::vector<uint8_t> EntryBytes(TResultRec r, const std::vector<TResultDetailRec>& d)
{
    r.DetailCount = uint16_t(d.size());
    r.Crc = ResultRecCrc(r, d);
    std::vector<uint8_t> out;
    UserDataTest::Append(out, r);
    for (const auto& x : d)
        UserDataTest::Append(out, x);
    return out;
}

void AppendBytes(std::vector<uint8_t>& to, const std::vector<uint8_t>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

TEST(ResultRecord, PercentFollowsTheExerciseKind)
{
    struct Case {
        int ex;
        uint16_t score, answered;
        int percent;
    } cases[] = {{2, 7, 9, 77}, // cut down: 7 x 100 div 9
                 {2, 7, 0, 100},
                 {12, 3, 3, 100},
                 {4, 85, 10, 85},
                 {9, 40, 0, 40},
                 {1, 0, 5, 0},
                 // A damaged or foreign record's score out of range stays a percentage.
                 {2, 65535, 1, 100},
                 {4, 65535, 1, 100},
                 {5, 300, 3, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(ResultPercent(c.ex, c.score, c.answered), c.percent) << c.ex << " " << c.score;
}

// A share of right answers in whole percent: cut down for the stored work's figures, rounded (halves
// up) for the work in hand. Only all right reads 100 % cut down.
TEST(ResultRecord, CorrectPercentIsCutDownOrRounded)
{
    const struct {
        uint32_t correct, given, cut, rounded;
    } cases[] = {
        {7, 9, 77, 78},
        {2, 3, 66, 67},
        {4, 6, 66, 67},
        {1, 3, 33, 33},
        {5, 8, 62, 63},
        {1, 8, 12, 13},
        {199, 200, 99, 100},
        {1, 200, 0, 1}, // halves
        {0, 7, 0, 0},
        {7, 7, 100, 100},
        {0, 0, 0, 0}, // none given
        {65535, 65535, 100, 100},
        {65535, 1, 6553500, 6553500}, // no overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CorrectPercentCut(c.correct, c.given), c.cut) << c.correct << "/" << c.given;
        EXPECT_EQ(CorrectPercentRounded(c.correct, c.given), c.rounded) << c.correct << "/" << c.given;
    }
}

TEST(ResultRecord, ChainedCrcFeedsTheDetailsIntoTheRecordCrc)
{
    TResultRec r = MakeResult(1, 1, 45000.5, 3, 4);
    auto d = Details(2);
    r.DetailCount = 2;
    // Without details the check value is the standard CRC-32 of bytes 0..289.
    EXPECT_EQ(ResultRecCrc(r, nullptr, 0), udata::CrcOf(&r, 290));
    uint32_t reg = udata::CrcOf(&r, 290);
    udata::CrcFeed(d.data(), 2 * sizeof(TResultDetailRec), reg);
    EXPECT_EQ(ResultRecCrc(r, d), reg);
    // The standard CRC-32 itself: "abc" gives $352441C2.
    EXPECT_EQ(udata::CrcOf("abc", 3), 0x352441C2u);
}

TEST(ResultRecord, KeysAndFileNames)
{
    EXPECT_EQ(UserIdTimeKey(3, 45000.123456), "4500012345/3");
    // Time and exercise stay apart: exercise 12 at t and exercise 2 a little later are two keys.
    EXPECT_NE(UserIdTimeKey(12, 45000.0), UserIdTimeKey(2, 450000.00001));
    EXPECT_NE(UserIdTimeKey(12, 1.0), UserIdTimeKey(2, 10.00001));
    EXPECT_EQ(ResultFileNameFor(1234).substr(ResultFileNameFor(1234).rfind('/') + 1), "Res1234.da5");
    EXPECT_EQ(ResultFileNameFor(12).substr(ResultFileNameFor(12).rfind('/') + 1), "Res012.da5");
    EXPECT_EQ(ResultFileNameFor(7).substr(ResultFileNameFor(7).rfind('/') + 1), "Res007.da5");
}

TEST_F(UserDataTest, SavedResultsLoadBackWithTheirDetails)
{
    ASSERT_TRUE(SaveResult(MakeResult(7, 1, 45000.25, 8, 10), Details(3)));
    ASSERT_TRUE(SaveResult(MakeResult(7, 4, 45001.5, 90, 5), {}));
    auto bytes = ReadBytes(ResultsPath("Res007.da5"));
    ASSERT_EQ(bytes.size(), 294u + 3 * 56 + 294u);
    TResultRec first;
    std::memcpy(&first, bytes.data(), sizeof first);
    EXPECT_EQ(+first.DetailCount, 3);
    std::vector<TResultDetailRec> d(3);
    std::memcpy(d.data(), bytes.data() + 294, 3 * 56);
    EXPECT_EQ(+first.Crc, ResultRecCrc(first, d));

    EXPECT_EQ(LoadUserResults(7), 0);
    ASSERT_EQ(UserResults->size(), 2u);
    const TResultInfo& a = *(*UserResults)[0].Info;
    EXPECT_EQ((*UserResults)[0].Key, UserIdTimeKey(1, 45000.25));
    EXPECT_EQ(a.Details.size(), 3u);
    EXPECT_EQ(udata::Get(a.Details[2].Name), "item 30");
    EXPECT_EQ(a.Flag, 2);
    EXPECT_EQ(a.Attempts, 1);
    EXPECT_EQ(UserResultsOwner, 7);

    // Reloading another user's (missing) file empties the reused list.
    EXPECT_EQ(LoadUserResults(8), 0);
    EXPECT_TRUE(UserResults->empty());
}

TEST_F(UserDataTest, DamagedRecordsAreSkippedAndLaterOnesStillLoad)
{
    std::vector<uint8_t> file;
    AppendBytes(file, EntryBytes(MakeResult(7, 2, 45000, 5, 6, "a"), Details(1)));
    auto bad = EntryBytes(MakeResult(7, 13, 45001, 5, 6, "bad exercise"), {}); // exercise out of range
    AppendBytes(file, bad);
    AppendBytes(file, EntryBytes(MakeResult(7, 3, 45002, 5, 6, "b"), Details(2)));
    TResultRec huge = MakeResult(7, 1, 45003, 1, 1, "bad length");
    huge.DetailCount = 40000; // its length cannot be right
    UserDataTest::Append(file, huge);
    file.resize(file.size() + 37, 0x5A); // and some junk after it
    AppendBytes(file, EntryBytes(MakeResult(7, 12, 45004, 2, 2, "c"), {}));
    auto cut = EntryBytes(MakeResult(7, 8, 45005, 1, 1, "cut"), Details(4));
    cut.resize(294 + 100); // a cut-off last entry
    AppendBytes(file, cut);
    WriteBytes(ResultsPath("Res007.da5"), file);

    EXPECT_EQ(LoadUserResults(7), 2);
    ASSERT_EQ(UserResults->size(), 3u);
    EXPECT_EQ(udata::Get((*UserResults)[0].Info->Rec.LessonName), "a");
    EXPECT_EQ(udata::Get((*UserResults)[1].Info->Rec.LessonName), "b");
    EXPECT_EQ((*UserResults)[1].Info->Details.size(), 2u);
    EXPECT_EQ(udata::Get((*UserResults)[2].Info->Rec.LessonName), "c");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Res007.da5"), std::string::npos);
}

// What is stored can be read back: a record the reader would take for damage (a date past the end
// of year 9999, from a clock set wrong) is refused when it is stored, with a message, and the file
// stays as it was; the last day of 9999 is stored and stays through "delete old results".
TEST_F(UserDataTest, AResultIsStoredOnlyWhenItCanBeReadBack)
{
    ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45000.5, 1, 1), {}));
    const auto before = ReadBytes(ResultsPath("Res007.da5"));
    const double refused[] = {2958466.0, 3.0e6, -1.0, std::nan("")};
    for (double date : refused) {
        SCOPED_TRACE(date);
        messages.clear();
        EXPECT_FALSE(SaveResult(MakeResult(7, 2, date, 1, 1), {}));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("outside the years 1899 to 9999"), std::string::npos) << messages[0];
        EXPECT_EQ(ReadBytes(ResultsPath("Res007.da5")), before);
    }
    messages.clear();
    EXPECT_FALSE(SaveResult(MakeResult(7, 13, 45000.5, 1, 1), {}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("names no exercise"), std::string::npos) << messages[0];

    ASSERT_TRUE(SaveResult(MakeResult(7, 2, 2958465.5, 1, 1), {})); // 9999-12-31, noon
    int deleted = -1;
    ASSERT_TRUE(DeleteResultsBefore(7, deleted, 45000.0));
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(LoadUserResults(7), 0);
    EXPECT_EQ(UserResults->size(), 2u);
}

TEST_F(UserDataTest, ACutOffLastEntryAloneIsNotReportedAsDamage)
{
    std::vector<uint8_t> file = EntryBytes(MakeResult(7, 2, 45000, 5, 6), Details(2));
    file.resize(file.size() - 10);
    WriteBytes(ResultsPath("Res007.da5"), file);
    EXPECT_EQ(LoadUserResults(7), 0);
    EXPECT_TRUE(UserResults->empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(UserDataTest, AResultAppendedAfterACutOffEntryStillLoads)
{
    std::vector<uint8_t> file = EntryBytes(MakeResult(7, 2, 45000, 5, 6, "first"), {});
    auto cut = EntryBytes(MakeResult(7, 2, 45001, 5, 6, "cut"), Details(3));
    cut.resize(cut.size() - 70);
    AppendBytes(file, cut);
    WriteBytes(ResultsPath("Res007.da5"), file);
    ASSERT_TRUE(SaveResult(MakeResult(7, 8, 45002, 1, 2, "appended"), Details(1)));
    EXPECT_EQ(LoadUserResults(7), 1);
    ASSERT_EQ(UserResults->size(), 2u);
    EXPECT_EQ(udata::Get((*UserResults)[1].Info->Rec.LessonName), "appended");
}

// A result cut off in the middle of the file, with whole results stored after it: every whole result
// stays, none of them is read as the cut-off one's details, and deleting old results keeps them. (User
// 2's results hold their owner's number among the answer counts too.)
TEST_F(UserDataTest, AWholeResultRightAfterACutOffOneStays)
{
    // As a lesson leaves them: the items asked answered 2 of 3 times.
    auto lesson = [](uint16_t user, double start, const std::string& name) {
        TResultRec r = MakeResult(user, 2, start, 4, 6, name, 1, 6, "Course");
        for (auto& item : r.ItemResults) {
            item[0] = 2;
            item[1] = 3;
        }
        return r;
    };
    const struct {
        const char* what;
        std::size_t keep;  // bytes of the cut-off result left in the file
        int secondDetails; // details of the whole result right after it
    } cases[] = {
        {"cut in its details", 426, 0},          {"cut in its details, details after it", 426, 2},
        {"one byte short", 294 + 5 * 56 - 1, 0}, {"cut after its record", 294, 1},
        {"cut in its record", 200, 0},
    };
    for (const uint16_t user : {uint16_t(7), uint16_t(2)})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", user " + std::to_string(user));
            const auto first = EntryBytes(lesson(user, 45000.5, "r0"), {});
            const auto cut = EntryBytes(lesson(user, 45001.5, "r1"), Details(5));
            std::vector<uint8_t> kept = first;
            AppendBytes(kept, EntryBytes(lesson(user, 45002.5, "r2"), Details(c.secondDetails)));
            AppendBytes(kept, EntryBytes(lesson(user, 45003.5, "r3"), {}));
            std::vector<uint8_t> file = first;
            file.insert(file.end(), cut.begin(), cut.begin() + std::ptrdiff_t(c.keep));
            file.insert(file.end(), kept.begin() + std::ptrdiff_t(first.size()), kept.end());
            const std::vector<std::string> expected{"r0", "r2", "r3"};

            const ParsedResultFile parsed = ParseResultFile(file.data(), file.size());
            std::vector<std::string> names;
            for (const ParsedResult& p : parsed.Entries)
                names.push_back(udata::Get(p.Rec.LessonName));
            EXPECT_EQ(names, expected);
            EXPECT_EQ(parsed.DamagedRegions, 1);

            const std::string fileName = user == 7 ? "Res007.da5" : "Res002.da5";
            WriteBytes(ResultsPath(fileName), file);
            EXPECT_EQ(LoadUserResults(user), 1);
            names.clear();
            for (const auto& e : *UserResults)
                names.push_back(udata::Get(e.Info->Rec.LessonName));
            EXPECT_EQ(names, expected);
            ASSERT_EQ(UserResults->size(), 3u);
            EXPECT_EQ((*UserResults)[1].Info->Details.size(), std::size_t(c.secondDetails));

            int dropped = -1;
            ASSERT_TRUE(DeleteResultsBefore(user, dropped, 45000.0));
            EXPECT_EQ(dropped, 1) << "only the cut-off result goes";
            EXPECT_EQ(ReadBytes(ResultsPath(fileName)), kept);
        }
}

// A result whose check value is wrong (changed by hand, or a tampered one taken in by an import) is
// read as it stands where the file stays in step after it.
TEST_F(UserDataTest, AResultWithAWrongCheckValueInStepStillLoads)
{
    std::vector<uint8_t> file = EntryBytes(MakeResult(7, 2, 45000.5, 3, 4, "a"), Details(2));
    auto changed = EntryBytes(MakeResult(7, 2, 45001.5, 3, 4, "b"), Details(3));
    changed[offsetof(TResultRec, Score)] = 4; // its check value no longer holds
    AppendBytes(file, changed);
    AppendBytes(file, EntryBytes(MakeResult(7, 2, 45002.5, 3, 4, "c"), {}));
    WriteBytes(ResultsPath("Res007.da5"), file);
    EXPECT_EQ(LoadUserResults(7), 0);
    ASSERT_EQ(UserResults->size(), 3u);
    EXPECT_EQ(+(*UserResults)[1].Info->Rec.Score, 4);
    EXPECT_EQ((*UserResults)[1].Info->Details.size(), 3u);
}

// A list read ahead on a worker thread is laid out entry by entry as LoadUserResults lays out the
// loaded list; a file the usual reading has to deal with (damage, a cut-off last entry) gives none.
TEST_F(UserDataTest, AListReadAheadIsLaidOutAsTheLoadedOne)
{
    ASSERT_TRUE(SaveResult(MakeResult(7, 1, 45000.25, 8, 10, "one"), Details(3)));
    ASSERT_TRUE(SaveResult(MakeResult(7, 4, 45001.5, 90, 5, "two"), {}));
    ASSERT_TRUE(SaveResult(MakeResult(7, 8, 45002.5, 1, 2, "three", 3, 2, "course"), Details(1)));
    const std::string file = ResultFileNameFor(7);
    TResultList read;
    TResultFileStamp stamp;
    ASSERT_TRUE(ReadResultList(file, read, stamp));
    EXPECT_EQ(stamp, ResultFileStampOf(file));
    ASSERT_EQ(LoadUserResults(7), 0);
    const TResultList& loaded = *UserResults;
    ASSERT_EQ(read.size(), loaded.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const TResultInfo& a = *read[i].Info;
        const TResultInfo& b = *loaded[i].Info;
        EXPECT_EQ(read[i].Key, loaded[i].Key);
        EXPECT_EQ(std::memcmp(&a.Rec, &b.Rec, sizeof a.Rec), 0);
        ASSERT_EQ(a.Details.size(), b.Details.size());
        if (!a.Details.empty()) {
            EXPECT_EQ(std::memcmp(a.Details.data(), b.Details.data(), a.Details.size() * sizeof(TResultDetailRec)), 0);
        }
        EXPECT_EQ(a.Attempts, b.Attempts);
        EXPECT_EQ(a.Flag, b.Flag);
        EXPECT_EQ(ResultRecCrc(a.Rec, a.Details), +a.Rec.Crc);
    }

    // Damage, and a cut-off last entry: none.
    std::vector<uint8_t> bytes = ReadBytes(file);
    std::vector<uint8_t> damaged = bytes;
    damaged[294 + 3 * 56 + 10] ^= 0xFF; // inside the second record
    damaged[294 + 3 * 56 + 2] = 13;     // an exercise that does not exist
    ASSERT_TRUE(WriteBytes(file, damaged));
    EXPECT_FALSE(ReadResultList(file, read, stamp));
    EXPECT_TRUE(read.empty());
    bytes.resize(bytes.size() - 20);
    ASSERT_TRUE(WriteBytes(file, bytes));
    EXPECT_FALSE(ReadResultList(file, read, stamp));
    EXPECT_TRUE(read.empty());
}

// The next load of the user takes the list read ahead, and only while the file is the one read: a
// result appended (by a store or another copy of the program), a rewrite put in its place (an
// import, a deletion of old results), a change of the same size, a load of another user or a first
// load that took it all make the load read the file.
TEST_F(UserDataTest, AListReadAheadIsTakenOnlyWhileTheFileIsUnchanged)
{
    const std::string file = ResultFileNameFor(7);
    const struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool taken;
        std::size_t results; // in the list loaded
    } cases[] = {
        {"unchanged", [] {}, true, 3},
        {"a result appended", [] { ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45003.5, 1, 1, "new"), {})); }, false, 3},
        {"a rewrite put in its place",
         [] {
             int dropped = 0;
             ASSERT_TRUE(DeleteResultsBefore(7, dropped, 45002.0));
         },
         false, 1},
        {"changed at the same size",
         [&file] {
             std::vector<uint8_t> bytes = ReadBytes(file);
             bytes[100] ^= 1;
             ASSERT_TRUE(WriteBytes(file, bytes));
             std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
         },
         false, 2},
        {"another user loaded first", [] { LoadUserResults(8); }, false, 2},
        {"taken by an earlier load", [] { LoadUserResults(7); }, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45001.5, 3, 4, "first"), Details(1)));
        ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45002.5, 2, 4, "second"), {}));
        auto list = std::make_unique<TResultList>();
        TResultFileStamp stamp;
        ASSERT_TRUE(ReadResultList(file, *list, stamp));
        // A mark that only the list read ahead holds.
        auto mark = std::make_unique<TResultInfo>();
        mark->Rec = MakeResult(7, 2, 45000.5, 1, 1, "read ahead");
        list->push_back({UserIdTimeKey(2, 45000.5), std::move(mark)});
        OfferResultList(7, std::move(list), stamp);
        ASSERT_TRUE(ResultListOffered(7));
        ASSERT_NO_FATAL_FAILURE(c.meanwhile());
        EXPECT_EQ(LoadUserResults(7), 0);
        EXPECT_FALSE(ResultListOffered(7));
        EXPECT_EQ(UserResultsOwner, 7);
        ASSERT_FALSE(UserResults->empty());
        EXPECT_EQ(udata::Get(UserResults->back().Info->Rec.LessonName) == "read ahead", c.taken);
        EXPECT_EQ(UserResults->size(), c.results);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(UserDataTest, BestOnlyKeepsTheBestAttemptOfALesson)
{
    UserResults = std::make_unique<TResultList>();
    auto add = [](TResultRec r) {
        auto info = std::make_unique<TResultInfo>();
        info->Rec = r;
        UserResults->push_back({UserIdTimeKey(r.Exercise, r.FirstStart), std::move(info)});
    };
    add(MakeResult(7, 4, 45000, 60, 10, "L1", 1, 10, "Tutor"));
    add(MakeResult(7, 4, 45001, 80, 10, "L1", 1, 10, "Tutor"));
    add(MakeResult(7, 4, 45002, 70, 10, "L1", 1, 10, "Tutor"));
    add(MakeResult(7, 4, 45003, 99, 4, "L1", 1, 10, "Tutor"));  // broken off: 4 of 10 answered
    add(MakeResult(7, 4, 45004, 50, 10, "L1", 1, 10, "Other")); // another tutor
    add(MakeResult(7, 2, 45005, 9, 10, "L1", 1, 10, "Tutor"));  // another exercise
    add(MakeResult(7, 4, 45006, 40, 10, "free"));

    SelectResults(4, true, false, -1);
    ASSERT_EQ(FilteredResults.size(), 3u);
    EXPECT_EQ(+FilteredResults[0].second->Rec.Score, 80);
    EXPECT_EQ(FilteredResults[0].second->Attempts, 4);
    EXPECT_EQ(udata::Get(FilteredResults[1].second->Rec.TutorTitle), "Other");

    SelectResults(4, true, true, 45002);
    ASSERT_EQ(FilteredResults.size(), 2u);
    EXPECT_EQ(+FilteredResults[0].second->Rec.Score, 70);
    EXPECT_EQ(FilteredResults[0].second->Attempts, 2);

    SelectResults(4, false, false, -1);
    EXPECT_EQ(FilteredResults.size(), 6u);
}

// The best-attempt rule, result by result against the results chosen so far, as the selection has
// always applied it: the grouping must choose the same results in the same order with the same
// attempt counts.
std::vector<std::pair<std::string, TResultInfo*>> BestAttemptsByTheRule(int exercise, bool tutorOnly, double fromDate)
{
    std::vector<std::pair<std::string, TResultInfo*>> chosen;
    for (TResultListEntry& e : *UserResults) {
        TResultInfo* r = e.Info.get();
        r->Attempts = 1;
        const TResultRec& rr = r->Rec;
        if (rr.Exercise != exercise || !(fromDate < 0 || rr.FirstStart >= fromDate)
            || (tutorOnly && rr.LessonNumber == 0))
            continue;
        bool choose = true;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            TResultInfo* ex = chosen[i].second;
            const TResultRec& er = ex->Rec;
            const bool same = rr.LessonNumber != 0
                ? er.LessonNumber == rr.LessonNumber && udata::Get(er.TutorTitle) == udata::Get(rr.TutorTitle)
                : udata::Get(er.LessonName) == udata::Get(rr.LessonName);
            if (!same)
                continue;
            const bool whole = rr.LessonQuestionCount == 0 || rr.LessonQuestionCount == rr.Answered;
            if (whole
                && ResultPercent(exercise, rr.Score, rr.Answered) > ResultPercent(exercise, er.Score, er.Answered)) {
                r->Attempts = uint16_t(ex->Attempts + 1);
                chosen.erase(chosen.begin() + std::ptrdiff_t(i));
            } else {
                choose = false;
                ex->Attempts = uint16_t(ex->Attempts + 1);
            }
            break;
        }
        if (choose)
            chosen.emplace_back(e.Key, r);
    }
    return chosen;
}

TEST_F(UserDataTest, BestAttemptsMatchTheRuleOnTablesOfMixedAttempts)
{
    // Few names, titles and lessons, so that groups meet often: free results with the names of tutor
    // lessons, one lesson number in two tutors, broken-off attempts, equal scores, both kinds of score.
    const char* names[] = {"A", "B", "Lesson", ""};
    const char* titles[] = {"", "Tutor", "Other"};
    for (uint32_t seed : {1u, 7u, 1234u, 99991u}) {
        UserResults = std::make_unique<TResultList>();
        uint32_t x = seed;
        auto next = [&x](uint32_t n) {
            x = x * 1664525u + 1013904223u;
            return (x >> 8) % n;
        };
        for (int i = 0; i < 600; ++i) {
            const uint16_t lesson = uint16_t(next(3));
            const uint16_t answered = uint16_t(next(2) ? 10 : next(11));
            TResultRec r = MakeResult(7, uint16_t(next(2) ? 2 : 4), 45000 + i * 0.01,
                                      uint16_t(next(answered + 1) * (next(2) ? 1 : 10)), answered, names[next(4)],
                                      lesson, uint16_t(next(3) ? 10 : 0), titles[lesson ? next(3) : 0]);
            auto info = std::make_unique<TResultInfo>();
            info->Rec = r;
            UserResults->push_back({UserIdTimeKey(r.Exercise, r.FirstStart), std::move(info)});
        }
        struct Case {
            int exercise;
            bool tutorOnly;
            double from;
        };
        for (const Case c : {Case{2, false, -1}, Case{4, false, -1}, Case{2, true, -1}, Case{4, false, 45003}}) {
            const auto expected = BestAttemptsByTheRule(c.exercise, c.tutorOnly, c.from);
            std::vector<uint16_t> attempts;
            for (const auto& e : *UserResults)
                attempts.push_back(e.Info->Attempts);
            SelectResults(c.exercise, true, c.tutorOnly, c.from);
            ASSERT_EQ(FilteredResults, expected) << "seed " << seed << " exercise " << c.exercise;
            for (std::size_t i = 0; i < UserResults->size(); ++i)
                EXPECT_EQ((*UserResults)[i].Info->Attempts, attempts[i]) << "seed " << seed << " result " << i;
        }
    }
}

TEST_F(UserDataTest, AFreeResultMeetsTheFirstChosenResultOfItsName)
{
    UserResults = std::make_unique<TResultList>();
    auto add = [](TResultRec r) {
        auto info = std::make_unique<TResultInfo>();
        info->Rec = r;
        UserResults->push_back({UserIdTimeKey(r.Exercise, r.FirstStart), std::move(info)});
    };
    add(MakeResult(7, 4, 45000, 50, 10, "Same", 2, 0, "Tutor")); // lesson 2 of a tutor
    add(MakeResult(7, 4, 45001, 40, 10, "Same", 3, 0, "Tutor")); // lesson 3, the same name
    add(MakeResult(7, 4, 45002, 60, 10, "Same"));                // free: beats lesson 2 and takes its place
    add(MakeResult(7, 4, 45003, 45, 10, "Same", 2, 0, "Tutor")); // lesson 2 again: its best is gone
    add(MakeResult(7, 4, 45004, 45, 10, "Same"));                // free: meets lesson 3 (chosen first now)
    SelectResults(4, true, false, -1);
    ASSERT_EQ(FilteredResults.size(), 3u);
    EXPECT_EQ(+FilteredResults[0].second->Rec.Score, 60);
    EXPECT_EQ(FilteredResults[0].second->Attempts, 2);
    EXPECT_EQ(+FilteredResults[1].second->Rec.LessonNumber, 2);
    EXPECT_EQ(FilteredResults[1].second->Attempts, 1);
    EXPECT_EQ(+FilteredResults[2].second->Rec.Score, 45); // lesson 3 lost to the second free result
    EXPECT_EQ(+FilteredResults[2].second->Rec.LessonNumber, 0);
    EXPECT_EQ(FilteredResults[2].second->Attempts, 2);
}

TEST_F(UserDataTest, DeleteBeforeADateAfterEveryResultEmptiesTheFile)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45000 + i, 1, 1), Details(i)));
    int count = -1;
    ASSERT_TRUE(DeleteResultsBefore(7, count, 50000));
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(ReadBytes(ResultsPath("Res007.da5")).empty());
    EXPECT_FALSE(std::filesystem::exists(ResultsPath("User.tmp")));
}

TEST_F(UserDataTest, DeleteKeepsNewerResultsByteForByte)
{
    std::vector<uint8_t> expect;
    std::vector<uint8_t> file;
    AppendBytes(file, EntryBytes(MakeResult(7, 2, 45000, 1, 1), Details(1)));
    auto keep1 = EntryBytes(MakeResult(7, 2, 45010, 1, 1), Details(2));
    AppendBytes(file, keep1);
    AppendBytes(expect, keep1);
    AppendBytes(file, EntryBytes(MakeResult(0, 2, 45011, 1, 1), {})); // user id 0 is dropped
    auto keep2 = EntryBytes(MakeResult(7, 9, 45020, 1, 1), {});
    AppendBytes(file, keep2);
    AppendBytes(expect, keep2);
    auto cut = EntryBytes(MakeResult(7, 2, 45030, 1, 1), Details(3));
    cut.resize(cut.size() - 1);
    AppendBytes(file, cut);
    WriteBytes(ResultsPath("Res007.da5"), file);
    // A stale temporary file from an earlier run must not leak into the result.
    WriteBytes(ResultsPath("User.tmp"), std::vector<uint8_t>(5000, 0x77));

    int count = 0;
    ASSERT_TRUE(DeleteResultsBefore(7, count, 45005));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ReadBytes(ResultsPath("Res007.da5")), expect);
}

TEST_F(UserDataTest, DeleteStopsWithTheFileUntouchedWhenItCannotProceed)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45000 + i, 1, 1), Details(1)));
    const auto before = ReadBytes(ResultsPath("Res007.da5"));

    // The temporary file cannot be written whole (the disk is full).
    int count = -1;
    {
        kv::testing::ScopedFileSizeLimit full(100);
        EXPECT_FALSE(DeleteResultsBefore(7, count, 45001));
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadBytes(ResultsPath("Res007.da5")), before);
    EXPECT_FALSE(messages.empty());
    for (const auto& e : std::filesystem::directory_iterator(ResultsPath("")))
        EXPECT_FALSE(IsOwnTemporaryFileName(e.path().filename().string())) << e.path();

    // The result file cannot be opened: nothing is created or replaced.
    std::filesystem::create_directories(ResultsPath("Res008.da5"));
    EXPECT_FALSE(DeleteResultsBefore(8, count, 50000));
    EXPECT_TRUE(std::filesystem::is_directory(ResultsPath("Res008.da5")));
    EXPECT_FALSE(std::filesystem::exists(ResultsPath("User.tmp")));
}

TEST_F(UserDataTest, RewritingTheListKeepsALongerFileTail)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45000 + i, 1, 1), Details(1)));
    const auto before = ReadBytes(ResultsPath("Res007.da5"));
    LoadUserResults(7);
    (*UserResults)[0].Info->Rec.Score = 1;
    UserResults->pop_back(); // a shorter list than the file
    ASSERT_TRUE(SaveUserResults(7));
    auto after = ReadBytes(ResultsPath("Res007.da5"));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 2 * 350, before.end(), after.begin() + 2 * 350));
}

TEST_F(UserDataTest, ResultReaderSurvivesTruncatedOversizedAndRandomFiles)
{
    std::vector<uint8_t> good;
    for (int i = 0; i < 12; ++i)
        AppendBytes(
            good,
            EntryBytes(MakeResult(7, uint16_t(1 + i % 12), 45000 + i, 3, 4, "r" + std::to_string(i)), Details(i % 3)));
    for (const auto& variant : DamagedVariants(good, 20261214, 80)) {
        WriteBytes(ResultsPath("Res007.da5"), variant);
        LoadUserResults(7);
        for (const auto& e : *UserResults) {
            EXPECT_GE(+e.Info->Rec.Exercise, 1);
            EXPECT_LE(+e.Info->Rec.Exercise, 12);
            EXPECT_EQ(e.Info->Details.size(), +e.Info->Rec.DetailCount);
        }
        TUserInfo user;
        user.Rec.UserId = 7;
        user.Rec.Tutor.Kind = -1;
        CalcUserStatistics(user, true, 45010);
        SelectResults(3, true, false, -1);
        int count = 0;
        EXPECT_TRUE(DeleteResultsBefore(7, count, 45006));
    }
    // Good records survive damage elsewhere: flip one byte inside entry 5's name only.
    auto damaged = good;
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i)
        at += 294 + (i % 3) * 56;
    damaged[at + 2] = 0xEE; // entry 5's exercise number
    WriteBytes(ResultsPath("Res007.da5"), damaged);
    EXPECT_EQ(LoadUserResults(7), 1);
    EXPECT_EQ(UserResults->size(), 11u);
    for (const std::string& f : AllFiles())
        EXPECT_EQ(f.rfind(shared + "Data/", 0), 0u) << f;
}

// Loaded results view one detail block of their list; changing one result's details never reaches
// another result, the block or the file, and a reload keeps the result objects in their places.
TEST_F(UserDataTest, LoadedDetailsAreSharedUntilChanged)
{
    ASSERT_TRUE(SaveResult(MakeResult(7, 1, 45000.25, 8, 10, "a"), Details(2)));
    ASSERT_TRUE(SaveResult(MakeResult(7, 2, 45000.5, 3, 4, "b"), Details(3)));
    ASSERT_TRUE(SaveResult(MakeResult(7, 3, 45000.75, 1, 1, "c"), {}));
    const auto fileBefore = ReadBytes(ResultsPath("Res007.da5"));
    ASSERT_EQ(LoadUserResults(7), 0);
    ASSERT_EQ(UserResults->size(), 3u);
    TResultInfo* first = (*UserResults)[0].Info.get();
    TResultInfo* second = (*UserResults)[1].Info.get();
    const TResultInfo& cfirst = *first;
    EXPECT_EQ(cfirst.Details.data(), UserResults->DetailBlock.data());
    EXPECT_EQ(static_cast<const TResultInfo&>(*second).Details.data(), UserResults->DetailBlock.data() + 2);
    EXPECT_TRUE((*UserResults)[2].Info->Details.empty());

    second->Details[0].High = 999; // a private copy is made first
    second->Details.push_back(Details(1)[0]);
    EXPECT_EQ(UserResults->DetailBlock[2].High, 1);
    EXPECT_EQ(second->Details.size(), 4u);
    EXPECT_EQ(udata::Get(cfirst.Details[1].Name), "item 29");
    TResultInfo copy = *first; // a copy owns the same entries
    EXPECT_EQ(udata::Get(copy.Details[0].Name), "item 28");
    EXPECT_EQ(ReadBytes(ResultsPath("Res007.da5")), fileBefore);

    ASSERT_TRUE(SaveResult(MakeResult(7, 4, 45001.0, 2, 2, "d"), Details(1)));
    ASSERT_EQ(LoadUserResults(7), 0);
    ASSERT_EQ(UserResults->size(), 4u);
    EXPECT_EQ((*UserResults)[0].Info.get(), first);
    EXPECT_EQ((*UserResults)[1].Info.get(), second);
    EXPECT_EQ(second->Details.size(), 3u);
    EXPECT_EQ(static_cast<const TResultInfo&>(*second).Details[0].High, 1);
    EXPECT_EQ(udata::Get((*UserResults)[3].Info->Details[0].Name), "item 28");
}

// Results made one by one (the pool's slabs) survive a long run of making and dropping.
TEST(ResultRecord, ManyResultsMadeAndDropped)
{
    std::vector<std::unique_ptr<TResultInfo>> held;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10000; ++i) {
            held.push_back(std::make_unique<TResultInfo>());
            held.back()->Rec.Score = uint16_t(i);
            held.back()->Details.resize(std::size_t(i % 3));
        }
        for (std::size_t i = 0; i < held.size(); ++i)
            ASSERT_EQ(held[i]->Rec.Score, uint16_t(i % 10000));
        held.erase(held.begin(), held.begin() + 5000);
        held.clear();
    }
}
