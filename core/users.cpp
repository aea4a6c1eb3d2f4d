/*
 * Keeps the program's users: their records in the users file with a backup copy in the results
 * folder, the shared id counters of the common file, the class list, the tutor references and each
 * user's statistics drawn from the result file. Records are found by id or by upper-cased login
 * name, and a record with a bad CRC is never taken. When only the users file holds a damaged copy,
 * a good backup copy is loaded and written back over it. A new user gets an id from the common
 * file's counters that neither users file already holds, and is saved with its backup before
 * anything is shown.
 */
#include "core/users.h"
#include "core/exercise_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "core/code_page.h"
#include "core/results.h"
#include "core/statistics_progress.h"
#include "core/tutor.h"
#include "core/data_files.h"
#include "core/userdata_bridge.h"
#include "core/userdata_file.h"
#include "platform/clock.h"

#include <QStringDecoder>

namespace kv {

// The logged-in user; LoadUser and FindOrCreateLoginUser fill it.
std::unique_ptr<TUserInfo> CurrentUser;
TUserInfo* SelectedUser = nullptr;
std::vector<std::pair<std::string, TUserInfo*>> UserList;
std::vector<std::pair<std::string, std::unique_ptr<TClassInfo>>> ClassList;
bool ClassListLoaded = false;
TCommonRec CommonData = DefaultCommonRec();
// How many days before today the statistics period reaches back; StatisticsPeriodStart subtracts
// it from today's date.
int32_t ResultSumDays = 6;

const TUserRec& DefaultUserRec()
{
    // Built once, on the first call. The whole record is zeroed first, so every byte not set below
    // is 0, and every tutor kind's lesson counters start at 1.
    static const TUserRec rec = [] {
        TUserRec r;
        std::memset(&r, 0, sizeof r);
        r.UserId = 1;
        r.Kind = 1;
        auto* bytes = reinterpret_cast<uint8_t*>(&r);
        bytes[484] = 1;
        bytes[485] = 1;
        bytes[486] = 0;
        bytes[487] = 1;
        r.Tutor.Kind = 0;
        for (auto& kind : r.Tutor.Counters)
            for (int32_t& c : kind)
                c = 1;
        r.ClassId = 0;
        return r;
    }();
    return rec;
}

const TCommonRec& DefaultCommonRec()
{
    // Built once and zeroed first like the user default; the id counters start at 1 for kind 1 and
    // at 2 for the other kinds.
    static const TCommonRec rec = [] {
        TCommonRec r;
        std::memset(&r, 0, sizeof r);
        const uint8_t head[8] = {1, 1, 0, 0, 1, 1, 0, 1};
        std::memcpy(r.Head, head, 8);
        r.NextIdKind1 = 1;
        r.NextIdOther = 2;
        reinterpret_cast<uint8_t*>(&r)[15] = 1;
        return r;
    }();
    return rec;
}

TUserInfo::TUserInfo()
    : Rec(DefaultUserRec())
{ }

// The CRC is taken over the first UserRecDataSize bytes of the record; UserRecCrcValid compares
// that value with the stored Crc field.
uint32_t UserRecCrc(const TUserRec& rec) { return udata::CrcOf(&rec, UserRecDataSize); }
bool UserRecCrcValid(const TUserRec& rec) { return rec.Crc == UserRecCrc(rec); }

std::string UsersFileName() { return udata::DataFolder() + "Users.da5"; }
std::string UsersBackupFileName() { return udata::ResultsFolder() + "Users.re5"; }
std::string CommonFileName() { return udata::DataFolder() + "Common.da5"; }
std::string ClassFileName() { return udata::DataFolder() + "Class.da5"; }

// ---- names ----

namespace {

// Position and length of the separator between first and last name ("_", else "§" in either
// the single-byte or the UTF-8 form); npos when there is none.
std::pair<std::size_t, std::size_t> NameSeparator(std::string_view name)
{
    // The two-byte UTF-8 form is searched before the single byte because its second byte is that
    // same single byte. Searching the single byte first would split "Anna\xC2\xA7Berg" inside the
    // separator and leave \xC2 at the end of the first name.
    std::size_t p = name.find('_');
    if (p != std::string_view::npos)
        return {p, 1};
    p = name.find("\xC2\xA7");
    if (p != std::string_view::npos)
        return {p, 2};
    p = name.find('\xA7');
    if (p != std::string_view::npos)
        return {p, 1};
    return {std::string_view::npos, 0};
}

} // namespace

std::string UserFirstName(std::string_view name)
{
    auto [p, len] = NameSeparator(name);
    (void)len;
    // "Anna_Berg" gives "Anna"; a name without a separator is all first name.
    return std::string(p == std::string_view::npos ? name : name.substr(0, p));
}

std::string UserLastName(std::string_view name)
{
    auto [p, len] = NameSeparator(name);
    // The separator's length is skipped: "Anna\xC2\xA7Berg" gives p=4 and len=2, so the last name
    // is "Berg".
    return p == std::string_view::npos ? std::string() : std::string(name.substr(p + len));
}

// Without a last name the result ends in a space ("Anna ").
std::string UserFullName(std::string_view name) { return UserFirstName(name) + " " + UserLastName(name); }

std::string LoginNameText(const TUserRec& rec)
{
    const std::string stored = udata::Get(rec.LoginName);
    // The stored bytes are decoded as strict UTF-8. When any sequence is invalid, the bytes are
    // converted from the language code page instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(stored.data(), qsizetype(stored.size())));
    return (utf8.hasError() ? LanguageToDisplay(stored) : text).toStdString();
}

std::string UserSortName(std::string_view name)
{
    std::string last = UserLastName(name);
    // "Anna_Berg" sorts as "Berg, Anna", and "Anna" stays "Anna".
    return last.empty() ? UserFirstName(name) : last + ", " + UserFirstName(name);
}

// ---- users file ----

namespace {

bool ReadUserAt(DataFile& f, TUserRec& rec, bool& whole)
{
    // A cut-off last record still returns true but sets whole to false; every loop here stops on
    // that, so a damaged tail is never used.
    int64_t got = f.Read(&rec, sizeof rec);
    whole = got == int64_t(sizeof rec);
    return got > 0;
}

bool Matches(const TUserRec& rec, uint16_t userId, const std::string& upperName)
{
    // An id of 0 matches by name only, and an empty name matches by id only.
    if (userId != 0 && rec.UserId == userId)
        return true;
    return !upperName.empty() && udata::UpperAscii(udata::Get(rec.LoginName)) == upperName;
}

// Searches a users file; damaged := a matching record with a bad CRC was seen (such records are
// never taken; the search goes on past them).
bool SearchUsers(const std::string& path, uint16_t userId, const std::string& name, TUserRec& out, bool& damaged)
{
    // A matching record with a bad CRC sets damaged, and the search goes on, so a later good copy
    // can still be found. A matching good record with id 0 ends the search without a result.
    damaged = false;
    DataFile f = OpenDataFileForRead(path);
    if (!f.isOpen())
        return false;
    const std::string upper = udata::UpperAscii(name);
    TUserRec rec;
    bool whole = false;
    while (ReadUserAt(f, rec, whole) && whole) {
        if (!Matches(rec, userId, upper))
            continue;
        if (!UserRecCrcValid(rec)) {
            damaged = true;
            continue;
        }
        if (rec.UserId == 0)
            return false;
        out = rec;
        return true;
    }
    return false;
}

// Login names are kept upper-case, with at most 31 bytes.
void NormaliseLoginName(TUserRec& rec) { udata::Set(rec.LoginName, udata::UpperAscii(udata::Get(rec.LoginName)), 31); }

std::string SaveErrorPrefix(const TUserRec& rec)
{
    std::string full = UserFullName(udata::Get(rec.FullName));
    // The user's full name goes into text 5033, which heads every save-failure message.
    return udata::bridge::LangTextFormat(5033, full, "Could not save user " + full);
}

// Writes rec at the place of the record with its id (any record, or only one with a good CRC),
// else appends it after the last whole record.
bool StoreUserRecord(const std::string& path, const TUserRec& recIn, bool onlyGoodCrc)
{
    TUserRec rec = recIn;
    // The CRC is set on a copy, so the caller's record is left as it was.
    rec.Crc = UserRecCrc(rec);
    DataFile f = OpenDataFileForWrite(path, SaveErrorPrefix(rec));
    if (!f.isOpen())
        return false;
    int64_t pos = 0;
    int64_t target = -1;
    TUserRec cur;
    bool whole = false;
    while (ReadUserAt(f, cur, whole) && whole) {
        // With onlyGoodCrc a damaged record that has the same id is left in place and the good
        // copy goes after the last whole record; searches then pass over the damaged one.
        if (cur.UserId == rec.UserId && (!onlyGoodCrc || UserRecCrcValid(cur))) {
            target = pos;
            break;
        }
        pos += int64_t(sizeof cur);
    }
    if (target < 0)
        target = pos; // after the last whole record (a cut-off tail is overwritten)
    if (!f.Seek(target))
        return false;
    if (udata::WriteAll(f, &rec, sizeof rec))
        return true;
    // A write that fails after a successful open is reported here with the file's own error text.
    udata::ShowMessage(SaveErrorPrefix(rec) + "\n" + f.lastErrorText()); // e.g. a full disk
    return false;
}

} // namespace

bool FindUserBackup(uint16_t userId, const std::string& name, TUserRec& rec)
{
    // The results folder is made first, so the backup path can be opened.
    udata::EnsureFolder(udata::ResultsFolder());
    bool damaged = false;
    return SearchUsers(UsersBackupFileName(), userId, name, rec, damaged);
}

bool LoadUser(uint16_t userId, const std::string& name, bool makeCurrent)
{
    udata::EnsureFolder(udata::DataFolder());
    TUserRec rec;
    bool damaged = false;
    bool found = SearchUsers(UsersFileName(), userId, name, rec, damaged);
    // The backup is consulted only when the users file gives no good record.
    if (!found)
        found = FindUserBackup(userId, name, rec);
    if (found) {
        NormaliseLoginName(rec);
        if (makeCurrent) {
            if (!CurrentUser)
                CurrentUser = std::make_unique<TUserInfo>();
            CurrentUser->Rec = rec;
        }
    }
    // damaged refers to the users file alone. When a copy was found, SaveUserRecord writes it over
    // the first record with that id in the users file, which includes a damaged one, since that
    // write does not check CRCs.
    if (damaged) {
        if (found)
            SaveUserRecord(rec, false); // the good copy repairs the users file
        else
            udata::ShowMessage(udata::bridge::LangTextFormat(
                5045, name, "The user record of " + name + " is damaged and no backup was found."));
    }
    return found;
}

bool ReadUserRecord(TUserRec& rec)
{
    udata::EnsureFolder(udata::DataFolder());
    TUserRec found;
    bool damaged = false;
    // The lookup uses the id only: rec brings the id in and takes the record out, and it is left
    // unchanged when nothing is found.
    if (SearchUsers(UsersFileName(), rec.UserId, std::string(), found, damaged)) {
        rec = found;
        return true;
    }
    bool damagedBackup = false;
    udata::EnsureFolder(udata::ResultsFolder());
    if (SearchUsers(UsersBackupFileName(), rec.UserId, std::string(), found, damagedBackup)) {
        rec = found;
        return true;
    }
    // Only damage in the users file is reported; the backup's damage flag is not looked at.
    if (damaged) {
        std::string login = udata::Get(rec.LoginName);
        udata::ShowMessage(udata::bridge::LangTextFormat(
            5045, login, "The user record of " + login + " is damaged and no backup was found."));
    }
    return false;
}

bool SaveUserRecord(const TUserRec& rec, bool backup)
{
    udata::EnsureFolder(udata::DataFolder());
    // The result reflects the users file only; whether the backup was written is not returned.
    bool ok = StoreUserRecord(UsersFileName(), rec, false);
    if (backup)
        SaveUserBackup(rec);
    return ok;
}

bool SaveUserBackup(const TUserRec& rec)
{
    udata::EnsureFolder(udata::ResultsFolder());
    return StoreUserRecord(UsersBackupFileName(), rec, true);
}

void ReadUserNames(std::vector<std::pair<std::string, TUserInfo*>>& list, int kindMask, int classId)
{
    list.clear();
    for (auto& [name, info] : UserList) {
        if (!info)
            continue;
        // Kinds 1, 2 and 3 map to bits 1, 2 and 4, so a mask of 5 takes kinds 1 and 3. Any other
        // kind gets bit 0 and passes only a negative mask; a negative classId takes every class.
        int bit = info->Rec.Kind == 1 ? 1 : info->Rec.Kind == 2 ? 2 : info->Rec.Kind == 3 ? 4 : 0;
        bool kindOk = kindMask < 0 || (kindMask & bit) != 0;
        bool classOk = classId < 0 || info->Rec.ClassId == classId;
        if (kindOk && classOk)
            list.emplace_back(name, info);
    }
}

// ---- shared counters ----

namespace {

// The record is always read from offset 0, and a short file gives false.
bool ReadCommon(DataFile& f, TCommonRec& rec) { return f.Seek(0) && f.Read(&rec, sizeof rec) == int64_t(sizeof rec); }

// All ids present in the users file and its backup (damaged records included: their id may
// still be the one that is in use).
std::set<uint16_t> UsedUserIds()
{
    // Id 0 is left out, so it never counts as taken.
    std::set<uint16_t> ids;
    for (const std::string& path : {UsersFileName(), UsersBackupFileName()}) {
        DataFile f = udata::OpenExistingForRead(path);
        if (!f.isOpen())
            continue;
        TUserRec rec;
        bool whole = false;
        while (ReadUserAt(f, rec, whole) && whole)
            if (rec.UserId != 0)
                ids.insert(rec.UserId);
    }
    return ids;
}

} // namespace

bool LoadCommonData()
{
    udata::EnsureFolder(udata::DataFolder());
    DataFile f = OpenDataFileForRead(CommonFileName());
    if (!f.isOpen()) {
        udata::ShowMessage("Error: could not open Common.dat - Kvintaris will not work correct");
        return false;
    }
    TCommonRec rec;
    if (ReadCommon(f, rec)) {
        CommonData = rec;
        return true;
    }
    // An unreadable or short common file is replaced by the defaults, written with force so that
    // the default counters go into the file. The function still returns false.
    f.Close();
    CommonData = DefaultCommonRec();
    SaveCommonData(true);
    return false;
}

bool SaveCommonData(bool force)
{
    udata::EnsureFolder(udata::DataFolder());
    DataFile f = OpenDataFileForWrite(CommonFileName(), "Could not save Common.da5");
    if (!f.isOpen())
        return false;
    TCommonRec out = CommonData;
    // An unforced save keeps the counters found in the file, so counters advanced there since this
    // copy was loaded are not set back.
    if (!force) {
        TCommonRec inFile;
        if (ReadCommon(f, inFile)) {
            out.NextIdKind1 = inFile.NextIdKind1;
            out.NextIdOther = inFile.NextIdOther;
        }
    }
    return f.Seek(0) && udata::WriteAll(f, &out, sizeof out);
}

uint16_t AssignUniqueUserId(uint8_t kind)
{
    udata::EnsureFolder(udata::DataFolder());
    DataFile f = OpenDataFileForWrite(CommonFileName(), udata::bridge::LangText(5031, "Could not open Common.da5"));
    if (!f.isOpen()) {
        udata::ShowMessage("Error assigning unique ID for user");
        return 0;
    }
    TCommonRec rec;
    // When the file cannot be read, the counters in memory are used, and the write below replaces
    // the file's content with them.
    if (!ReadCommon(f, rec)) {
        udata::ShowMessage("Error assigning unique ID for user");
        rec = CommonData;
    }
    // The reference makes the increment below go into rec, which is then written.
    uint16_t& counter = kind == 1 ? rec.NextIdKind1 : rec.NextIdOther;
    const std::set<uint16_t> used = UsedUserIds();
    // Take the counter's value, passing over 0 and ids already in use; the counter wraps past 65,535.
    uint16_t id = 0;
    uint16_t candidate = counter;
    // The 65,536 tries cover every value once. For example, a counter of 65535 with 65535 in use
    // wraps to 0, passes over it, and takes 1; the counter then becomes 2.
    for (uint32_t tries = 0; tries < 65536; ++tries, ++candidate) {
        if (candidate != 0 && !used.count(candidate)) {
            id = candidate;
            break;
        }
    }
    if (id == 0) {
        udata::ShowMessage("Error assigning unique ID for user: every user id is in use");
        return 0;
    }
    // An id of 65535 wraps the counter to 0, and the next search passes over 0.
    counter = static_cast<uint16_t>(id + 1);
    if (!f.Seek(0) || !udata::WriteAll(f, &rec, sizeof rec)) {
        udata::ShowMessage("Error assigning unique ID for user: Common.da5 could not be written");
        return 0;
    }
    // The counters in memory follow the file only after the write has succeeded.
    CommonData.NextIdKind1 = rec.NextIdKind1;
    CommonData.NextIdOther = rec.NextIdOther;
    return id;
}

// ---- classes ----

void LoadClasses()
{
    udata::EnsureFolder(udata::DataFolder());
    // The flag is set before reading, so a missing or empty class file is not read again by
    // GetClassNameById.
    ClassListLoaded = true;
    std::size_t filled = 0;
    DataFile f = OpenDataFileForRead(ClassFileName());
    if (f.isOpen()) {
        TClassRec rec;
        while (f.Read(&rec, sizeof rec) == int64_t(sizeof rec)) {
            if (rec.ClassId == 0)
                continue;
            // The TClassInfo objects already in the list are reused, position by position, instead
            // of being made anew.
            if (filled < ClassList.size()) {
                if (!ClassList[filled].second)
                    ClassList[filled].second = std::make_unique<TClassInfo>();
            } else {
                ClassList.emplace_back(std::string(), std::make_unique<TClassInfo>());
            }
            ClassList[filled].first = udata::Get(rec.Name);
            ClassList[filled].second->Rec = rec;
            ++filled;
        }
    }
    // Entries left over from an earlier, longer list are dropped. Records with id 0 were skipped
    // above, and reading stopped at the first short record.
    ClassList.resize(filled);
}

void GetClassNameById(uint16_t id, std::string& name)
{
    if (!ClassListLoaded)
        LoadClasses();
    name.clear();
    for (auto& [n, info] : ClassList)
        if (info && info->Rec.ClassId == id) {
            name = n;
            return;
        }
}

// ---- tutor progress ----

void GetTutorFileName(const TTutorRef& ref, std::string& name)
{
    name.clear();
    // Kinds 0 and 1 are found through FindTutorFile, and the name stays empty when that fails.
    // Kind 2 takes the stored file name, and any other kind gives "".
    if (ref.Kind == 0 || ref.Kind == 1) {
        std::string found;
        if (FindTutorFile(found, ref.Kind == 1)) {
            name = found;
            return;
        }
    }
    if (ref.Kind == 2)
        name = udata::Get(ref.CustomFile);
}

void GetTutorProgress(const TTutorRef& ref, int32_t (&counters)[20])
{
    // Only the counters of the current kind are copied; for any other kind the caller's array is
    // left untouched.
    if (ref.Kind >= 0 && ref.Kind <= 2)
        std::memcpy(counters, ref.Counters[ref.Kind], sizeof counters);
}

bool TutorRefFromFileName(const std::string& name, TTutorRef& ref)
{
    // The kind comes from a part of the name alone. Only kind 2 stores the name, and the function
    // always returns true.
    if (name.empty())
        ref.Kind = -1;
    else if (name.find("Stdtut_") != std::string::npos)
        ref.Kind = 0;
    else if (name.find("Jzztut_") != std::string::npos)
        ref.Kind = 1;
    else {
        ref.Kind = 2;
        udata::Set(ref.CustomFile, name, 255);
    }
    return true;
}

// ---- statistics ----

namespace {

struct TitleCacheEntry {
    std::string File;
    std::string Title;
};
std::vector<TitleCacheEntry> g_titleCache;

std::string CachedTutorTitle(const TUserRec& rec)
{
    std::string file;
    GetTutorFileName(rec.Tutor, file);
    if (file.empty())
        return {};
    // Titles are cached by the lower-cased, expanded path. A failed header read is not cached, and
    // the cache stops growing at 20 entries, after which new titles are read again on each call.
    std::string key = udata::LowerAscii(udata::bridge::ExpandCommon(file));
    for (const auto& e : g_titleCache)
        if (e.File == key)
            return e.Title;
    TTutorHeader header;
    if (!ReadTutorHeader(file, header))
        return {};
    if (g_titleCache.size() < 20)
        g_titleCache.push_back({key, header.Title});
    return header.Title;
}

} // namespace

namespace {

// The period sums of one result, taken from the last result to the first.
void AddToPeriod(TUserStatistic& s, const TResultRec& rr, double periodStart)
{
    // The test is strictly later: with today 10.75 and ResultSumDays 6 the period starts at 4, so
    // a result at 4.0 is left out and one at 4.2 counts.
    if (rr.FirstStart > periodStart) {
        s.PeriodWorkTime += rr.WorkTime;
        s.PeriodAnswerTime += rr.AnswerTime;
        s.PeriodScore += rr.Score;
        s.PeriodAnswered += rr.Answered;
        ++s.PeriodCount;
    }
}

void TakeAsNewest(TUserStatistic& s, const TResultRec& rr)
{
    s.LastDate = rr.FirstStart;
    s.LastSetupName = udata::Get(rr.LessonName);
    s.LastTutorTitle = udata::Get(rr.TutorTitle);
    s.LastScore = rr.Score;
    s.LastAnswered = rr.Answered;
}

void FinishStatistics(std::array<TUserStatistic, 12>& statistics)
{
    for (int n = 1; n <= 12; ++n) {
        TUserStatistic& s = statistics[size_t(n - 1)];
        // The answer time becomes the average per answered question, and for exercises whose score
        // does not count answers the score becomes the average per result.
        if (s.PeriodAnswered > 0)
            s.PeriodAnswerTime /= s.PeriodAnswered;
        if (!ScoreCountsAnswers(n) && s.PeriodCount > 0)
            s.PeriodScore /= uint32_t(s.PeriodCount);
    }
}

} // namespace

double StatisticsPeriodStart(double today)
{
    if (today < 0)
        today = udata::bridge::Now();
    return std::floor(today) - ResultSumDays;
}

void CalcUserStatistics(TUserInfo& user, bool recalculate, double today)
{
    if (recalculate) {
        user.Statistics = {};
        const double periodStart = StatisticsPeriodStart(today);
        // The results are reloaded only when none are loaded or when they belong to another user.
        if (!UserResults || UserResultsOwner != int32_t(user.Rec.UserId))
            LoadUserResults(user.Rec.UserId);
        const TResultList& list = *UserResults;
        // The list is walked from its last result to its first. Only a strictly later date
        // replaces the newest, so of equal dates the one latest in the list stays; results with an
        // invalid exercise number are skipped.
        for (std::size_t i = list.size(); i-- > 0;) {
            const TResultInfo* r = list[i].Info.get();
            if (!r || !IsExerciseNumber(r->Rec.Exercise))
                continue;
            const TResultRec& rr = r->Rec;
            TUserStatistic& s = user.Statistics[rr.Exercise - 1];
            AddToPeriod(s, rr, periodStart);
            if (rr.FirstStart > s.LastDate)
                TakeAsNewest(s, rr);
        }
        FinishStatistics(user.Statistics);
        user.StatisticsValid = 1;
    }
    // The class name, full name and tutor title are refreshed even when the statistics are not
    // recalculated.
    GetClassNameById(user.Rec.ClassId, user.ClassName);
    user.FullName = UserFullName(udata::Get(user.Rec.FullName));
    user.TutorTitle = CachedTutorTitle(user.Rec);
}

bool ReadUserStatistics(const std::string& resultFile, double periodStart, std::array<TUserStatistic, 12>& statistics,
                        TResultFileStamp& stamp, const std::atomic<bool>* cancel)
{
    statistics = {};
    // The file is read front to back; the sums go from the last result to the first, as for a loaded
    // list, so that they come out the same to the last bit. Of equal dates the later in the file is
    // the newest, as when going backwards; a date of 0 never is.
    struct Entry {
        double FirstStart, WorkTime, AnswerTime;
        uint16_t Exercise, Score, Answered;
    };
    std::vector<Entry> entries;
    if (const TResultFileStamp now = ResultFileStampOf(resultFile); now.Size > 0)
        entries.reserve(size_t(now.Size) / sizeof(TResultRec));
    const bool read = ScanResultFile(
        resultFile,
        [&](const TResultRec& rr) {
            if (!IsExerciseNumber(rr.Exercise))
                return;
            entries.push_back({rr.FirstStart, rr.WorkTime, rr.AnswerTime, rr.Exercise, rr.Score, rr.Answered});
            TUserStatistic& s = statistics[rr.Exercise - 1];
            // ">=" while reading forward picks the same newest result as ">" while going backward.
            // A date of 0 is excluded explicitly, because LastDate also starts at 0.
            if (rr.FirstStart > 0 && rr.FirstStart >= s.LastDate)
                TakeAsNewest(s, rr);
        },
        stamp, cancel);
    // On a failed or cancelled scan, statistics holds only the newest-result fields gathered so
    // far, without any period sums.
    if (!read)
        return false;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Entry& e = entries[i];
        // Only the fields that AddToPeriod reads are filled.
        TResultRec rr{};
        rr.FirstStart = e.FirstStart;
        rr.WorkTime = e.WorkTime;
        rr.AnswerTime = e.AnswerTime;
        rr.Score = e.Score;
        rr.Answered = e.Answered;
        AddToPeriod(statistics[e.Exercise - 1], rr, periodStart);
    }
    FinishStatistics(statistics);
    return true;
}

TStatisticsProgress& StatisticsProgress()
{
    static TStatisticsProgress progress;
    return progress;
}

void CalcAllUserStatistics(bool all)
{
    const TStatisticsProgress& progress = StatisticsProgress();
    const int64_t start = NowMs();
    const int highest = int(UserList.size()) - 1;
    bool shown = false;
    int position = 0;
    for (auto& [name, info] : UserList) {
        if (info && (all || !info->StatisticsValid))
            CalcUserStatistics(*info, true);
        // Progress is shown only once the loop has run for more than a second. Show receives the
        // highest position, Step then reports each position, and Hide runs only when the progress
        // was shown.
        if (!shown && progress.Show && NowMs() - start > 1000) {
            progress.Show(highest);
            shown = true;
        }
        if (shown && progress.Step)
            progress.Step(position);
        ++position;
    }
    if (shown && progress.Hide)
        progress.Hide();
}

// ---- the logged-in user ----

LoginUserOutcome FindOrCreateLoginUser(const LoginUserInput& input, const std::function<void()>& applySettings)
{
    // Without a login name the user with id 1 is loaded; otherwise the user is looked up by name.
    bool found = input.LoginName.empty() ? LoadUser(1, std::string(), true) : LoadUser(0, input.LoginName, true);
    if (found)
        return LoginUserOutcome::Existing;

    auto user = std::make_unique<TUserInfo>();
    user->Rec = DefaultUserRec();
    if (!input.LoginName.empty()) {
        // The common data is reloaded before an id is taken. Without a login name the new user
        // keeps the default id 1, and no id is assigned.
        LoadCommonData();
        udata::Set(user->Rec.LoginName, input.LoginName, 31);
        uint16_t id = AssignUniqueUserId(user->Rec.Kind);
        if (id == 0) {
            udata::ShowMessage("No user id could be assigned; the user " + input.LoginName + " was not created.");
            return LoginUserOutcome::Failed;
        }
        user->Rec.UserId = id;
    }
    // The new user is written with its backup before anything is shown (settings applied, a name
    // asked): a program ended at that moment keeps the user and the id it was given.
    std::string full;
    // The account's full name comes first, then the login name; when neither is known the name is
    // asked for below.
    if (input.AccountKnown && !input.AccountFullName.empty())
        full = input.AccountFullName;
    else if (!input.LoginName.empty())
        full = input.LoginName;
    const bool askName = full.empty();
    udata::Set(user->Rec.FullName, full, 31);
    CurrentUser = std::move(user);
    SaveUserRecord(CurrentUser->Rec, true);
    if (applySettings)
        applySettings();
    if (askName) {
        // The input box gives the typed text as UTF-8; it enters the record through the one checked
        // conversion, and a letter the code page cannot hold is told.
        std::string typed;
        // A cancelled box leaves typed empty, and an empty full name is then stored.
        udata::bridge::InputText(std::string(), udata::bridge::LangText(5030, "Your name:"), typed);
        bool lost = false;
        full = Utf8ToRecord(typed, &lost);
        udata::Set(CurrentUser->Rec.FullName, full, 31);
        if (lost)
            udata::ShowMessage(LostCharactersMessage(udata::Get(CurrentUser->Rec.FullName)));
        // The record is saved again, with its backup, so that the name just entered is kept in
        // both files.
        SaveUserRecord(CurrentUser->Rec, true);
    }
    return LoginUserOutcome::Created;
}

} // namespace kv
