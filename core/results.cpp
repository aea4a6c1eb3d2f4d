#include "core/results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/data_files.h"
#include "core/userdata_bridge.h"
#include "core/userdata_file.h"
#include "core/users.h"

namespace kv {

std::unique_ptr<TResultList> UserResults;
int32_t UserResultsOwner = -1;
std::vector<std::pair<std::string, TResultInfo*>> FilteredResults;
std::string UserResultFile;

TResultInfo::TResultInfo() { std::memset(&Rec, 0, sizeof(Rec)); }

std::string ResultFileNameFor(uint16_t userId)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(userId));
    return udata::ResultsFolder() + "Res" + digits + ".da5";
}

void SetResultFileName(uint16_t userId)
{
    if (userId == 0) {
        if (SelectedUser)
            userId = SelectedUser->Rec.UserId;
        else {
            UserResultFile.clear();
            return;
        }
    }
    UserResultFile = ResultFileNameFor(userId);
}

uint32_t ResultRecCrc(const TResultRec& rec, const TResultDetailRec* details, std::size_t count)
{
    uint32_t crc = udata::CrcOf(&rec, offsetof(TResultRec, Crc));
    if (count > 0)
        udata::CrcFeed(details, count * sizeof(TResultDetailRec), crc);
    return crc;
}

bool ScoreCountsAnswers(int exercise)
{
    switch (exercise) {
    case 1: case 2: case 3: case 7: case 8: case 12:
        return true;
    default:
        return false;
    }
}

uint8_t ResultPercent(int exercise, uint16_t score, uint16_t answered)
{
    if (ScoreCountsAnswers(exercise)) {
        if (answered == 0)
            return 100;
        return static_cast<uint8_t>(uint32_t(score) * 100u / answered);
    }
    return static_cast<uint8_t>(score);
}

namespace {

// Dates from 1899-12-30 up to the end of year 9999.
bool PlausibleDate(double d) { return std::isfinite(d) && d >= 0.0 && d < 2958466.0; }

bool ReadRec(const uint8_t* data, std::size_t size, std::size_t pos, TResultRec& rec)
{
    if (size - pos < sizeof(TResultRec))
        return false;
    std::memcpy(&rec, data + pos, sizeof rec);
    return true;
}

} // namespace

bool ResultRecPlausible(const TResultRec& rec)
{
    return rec.Exercise >= 1 && rec.Exercise <= 12 && rec.DetailCount <= MaxResultDetails &&
           PlausibleDate(rec.FirstStart);
}

namespace {

std::size_t EntrySize(const TResultRec& rec)
{
    return sizeof(TResultRec) + std::size_t(rec.DetailCount) * sizeof(TResultDetailRec);
}

bool EntryCrcMatches(const uint8_t* data, std::size_t pos, const TResultRec& rec)
{
    const std::size_t detailBytes = EntrySize(rec) - sizeof(TResultRec);
    uint32_t crc = udata::CrcOf(&rec, offsetof(TResultRec, Crc));
    if (detailBytes)
        udata::CrcFeed(data + pos + sizeof(TResultRec), detailBytes, crc);
    return crc == rec.Crc;
}

void TakeEntry(const uint8_t* data, std::size_t pos, const TResultRec& rec, ParsedResultFile& out)
{
    ParsedResult entry;
    entry.Rec = rec;
    entry.Details.resize(rec.DetailCount);
    if (rec.DetailCount)
        std::memcpy(entry.Details.data(), data + pos + sizeof(TResultRec),
                    std::size_t(rec.DetailCount) * sizeof(TResultDetailRec));
    entry.Offset = pos;
    entry.Size = EntrySize(rec);
    out.Entries.push_back(std::move(entry));
}

} // namespace

// Entries are taken as they stand (their CRC is not required) as long as the file stays in step:
// the next entry starts with a usable record, or the file ends. Where it does not, an entry whose CRC
// fails is suspect (a cut-off entry with a new one appended after it, or damage): the parser looks
// for the next position that holds an intact entry, checked by its CRC. When nothing intact follows,
// the suspect entry is taken after all and the rest counts as a cut-off tail.
ParsedResultFile ParseResultFile(const uint8_t* data, std::size_t size)
{
    ParsedResultFile out;
    std::size_t pos = 0;
    bool resyncing = false;
    std::size_t regionStart = 0;
    bool haveSuspect = false;
    std::size_t suspectPos = 0;
    TResultRec suspect{};
    while (pos < size) {
        TResultRec rec;
        if (!ReadRec(data, size, pos, rec)) {
            if (!resyncing)
                out.TruncatedTail = true;
            break;
        }
        const bool whole = ResultRecPlausible(rec) && size - pos >= EntrySize(rec);
        if (resyncing) {
            if (whole && EntryCrcMatches(data, pos, rec)) {
                TakeEntry(data, pos, rec, out);
                pos += EntrySize(rec);
                resyncing = false;
                haveSuspect = false;
            } else {
                ++pos;
            }
            continue;
        }
        if (!whole) {
            ++out.DamagedRegions;
            resyncing = true;
            regionStart = pos;
            ++pos;
            continue;
        }
        const std::size_t next = pos + EntrySize(rec);
        TResultRec following;
        const bool inStep = next == size || (ReadRec(data, size, next, following) && ResultRecPlausible(following));
        if (!inStep && !EntryCrcMatches(data, pos, rec)) {
            ++out.DamagedRegions;
            resyncing = true;
            regionStart = pos;
            haveSuspect = true;
            suspectPos = pos;
            suspect = rec;
            ++pos;
            continue;
        }
        TakeEntry(data, pos, rec, out);
        pos = next;
    }
    if (resyncing) {
        // The damage reached the end of the file.
        --out.DamagedRegions;
        if (haveSuspect) {
            TakeEntry(data, suspectPos, suspect, out);
            out.TruncatedTail = suspectPos + EntrySize(suspect) < size;
        } else {
            // A usable record whose details run past the end, or less than a record: a cut-off last
            // entry. Anything else is damage.
            TResultRec rec;
            if (!ReadRec(data, size, regionStart, rec) || ResultRecPlausible(rec))
                out.TruncatedTail = true;
            else
                ++out.DamagedRegions;
        }
    }
    return out;
}

namespace {

bool ReadWholeFile(DataFile& file, std::vector<uint8_t>& bytes)
{
    int64_t size = file.Size();
    if (size < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (!file.Seek(0))
        return false;
    int64_t got = size ? file.Read(bytes.data(), size) : 0;
    if (got < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

} // namespace

void UserIdTimeKey(int number, std::string& key, double time)
{
    double scaled = std::trunc(time * 100000.0);
    long long v = 0;
    if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e18)
        v = static_cast<long long>(scaled);
    key = std::to_string(v) + std::to_string(number);
}

std::string UserIdTimeKey(int number, double time)
{
    std::string key;
    UserIdTimeKey(number, key, time);
    return key;
}

int LoadUserResults(uint16_t userId)
{
    if (!UserResults)
        UserResults = std::make_unique<TResultList>();
    SetResultFileName(userId);
    std::size_t filled = 0;
    int damaged = 0;
    if (!UserResultFile.empty()) {
        udata::EnsureFolder(udata::ResultsFolder());
        DataFile file = OpenDataFileForRead(UserResultFile);
        std::vector<uint8_t> bytes;
        if (file.isOpen() && ReadWholeFile(file, bytes)) {
            file.Close();
            ParsedResultFile parsed = ParseResultFile(bytes.data(), bytes.size());
            TResultList& list = *UserResults;
            for (ParsedResult& p : parsed.Entries) {
                if (filled < list.size()) {
                    if (!list[filled].Info)
                        list[filled].Info = std::make_unique<TResultInfo>();
                } else {
                    list.push_back({std::string(), std::make_unique<TResultInfo>()});
                }
                TResultListEntry& e = list[filled];
                UserIdTimeKey(p.Rec.Exercise, e.Key, p.Rec.FirstStart);
                e.Info->Rec = p.Rec;
                e.Info->Details = std::move(p.Details);
                e.Info->Attempts = 1;
                e.Info->Flag = 2;
                ++filled;
            }
            damaged = parsed.DamagedRegions;
            if (damaged > 0)
                udata::ShowMessage("The result file " + UserResultFile + " is damaged: " +
                                   std::to_string(damaged) +
                                   " damaged part(s) were skipped; the other results were loaded.");
        }
    }
    UserResults->resize(filled);
    UserResultsOwner = userId;
    return damaged;
}

bool SaveResult(const TResultRec& recIn, const std::vector<TResultDetailRec>& details)
{
    TResultRec rec = recIn;
    rec.DetailCount = static_cast<uint16_t>(std::min<std::size_t>(details.size(), MaxResultDetails));
    rec.Crc = ResultRecCrc(rec, details.data(), rec.DetailCount);
    udata::EnsureFolder(udata::ResultsFolder());
    DataFile file = OpenDataFileForWrite(ResultFileNameFor(rec.UserId),
                                           udata::bridge::LangText(5027, "Could not save the result"));
    if (!file.isOpen() || !file.SeekEnd())
        return false;
    std::vector<uint8_t> buf(sizeof rec + rec.DetailCount * sizeof(TResultDetailRec));
    std::memcpy(buf.data(), &rec, sizeof rec);
    if (rec.DetailCount)
        std::memcpy(buf.data() + sizeof rec, details.data(), rec.DetailCount * sizeof(TResultDetailRec));
    if (udata::WriteAll(file, buf.data(), static_cast<int64_t>(buf.size())))
        return true;
    // The entry is not in the file at all (a short write is undone); say why.
    udata::ShowMessage(udata::bridge::LangText(5027, "Could not save the result") + "\n" + file.lastErrorText());
    return false;
}

namespace {

// Puts `bytes` in place of the open result file: through a temporary file of this writer's own
// ("User.tmp." + six letters) renamed over it while the file's lock is held.
bool ReplaceResultFile(DataFile& file, const std::vector<uint8_t>& bytes, const std::string& errorPrefix)
{
    if (file.ReplaceContents(bytes.data(), bytes.size(), "User.tmp"))
        return true;
    udata::ShowMessage(errorPrefix + "\nCould not replace the result file: " + file.lastErrorText());
    return false;
}

} // namespace

bool SaveUserResults(uint16_t userId)
{
    if (!UserResults)
        return false;
    const std::string name = ResultFileNameFor(userId);
    udata::EnsureFolder(udata::ResultsFolder());
    DataFile file = OpenDataFileForWrite(name, udata::bridge::LangText(5027, "Could not save the result"));
    if (!file.isOpen())
        return false;
    std::vector<uint8_t> old;
    if (!ReadWholeFile(file, old))
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(old.size());
    for (const TResultListEntry& e : *UserResults) {
        if (!e.Info)
            continue;
        TResultRec rec = e.Info->Rec;
        rec.DetailCount = static_cast<uint16_t>(e.Info->Details.size());
        const auto* r = reinterpret_cast<const uint8_t*>(&rec);
        bytes.insert(bytes.end(), r, r + sizeof rec);
        const auto* d = reinterpret_cast<const uint8_t*>(e.Info->Details.data());
        bytes.insert(bytes.end(), d, d + e.Info->Details.size() * sizeof(TResultDetailRec));
    }
    // The file is never shortened: whatever lay beyond the written entries stays.
    if (old.size() > bytes.size())
        bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(bytes.size()), old.end());
    return ReplaceResultFile(file, bytes, udata::bridge::LangText(5027, "Could not save the result"));
}

bool DeleteResultsBefore(uint16_t userId, int& count, double date)
{
    count = 0;
    const std::string name = ResultFileNameFor(userId);
    udata::EnsureFolder(udata::ResultsFolder());
    // The result file stays open (and locked) until it has been replaced.
    DataFile file = OpenDataFileForWrite(name, udata::bridge::LangText(5027, "Could not save the result"));
    if (!file.isOpen())
        return false;
    std::vector<uint8_t> old;
    if (!ReadWholeFile(file, old)) {
        udata::ShowMessage("Could not read the result file\n" + name);
        return false;
    }
    ParsedResultFile parsed = ParseResultFile(old.data(), old.size());
    std::vector<uint8_t> kept;
    kept.reserve(old.size());
    int dropped = 0;
    for (const ParsedResult& p : parsed.Entries) {
        if (p.Rec.UserId != 0 && p.Rec.FirstStart >= date)
            kept.insert(kept.end(), old.begin() + static_cast<std::ptrdiff_t>(p.Offset),
                        old.begin() + static_cast<std::ptrdiff_t>(p.Offset + p.Size));
        else
            ++dropped;
    }
    // A cut-off last entry and damaged stretches are not results any more: they are dropped and counted.
    dropped += parsed.DamagedRegions + (parsed.TruncatedTail ? 1 : 0);
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "Could not delete results of user %u", unsigned(userId));
    std::string errorPrefix =
        udata::bridge::LangTextFormat(5042, static_cast<long long>(userId), prefix);
    if (!ReplaceResultFile(file, kept, errorPrefix))
        return false;
    count = dropped;
    return true;
}

void SelectResults(int exercise, bool bestOnly, bool tutorOnly, double fromDate)
{
    if (!UserResults)
        LoadUserResults(SelectedUser ? SelectedUser->Rec.UserId : 0);
    FilteredResults.clear();
    for (TResultListEntry& e : *UserResults) {
        TResultInfo* r = e.Info.get();
        if (!r)
            continue;
        r->Attempts = 1;
        const TResultRec& rr = r->Rec;
        if (rr.Exercise != exercise)
            continue;
        if (!(fromDate < 0 || rr.FirstStart >= fromDate))
            continue;
        if (tutorOnly && rr.LessonNumber == 0)
            continue;
        bool chosen = true;
        if (bestOnly) {
            const std::string rTitle = udata::Get(rr.TutorTitle);
            const std::string rName = udata::Get(rr.LessonName);
            for (std::size_t i = 0; i < FilteredResults.size(); ++i) {
                TResultInfo* ex = FilteredResults[i].second;
                const TResultRec& er = ex->Rec;
                bool sameGroup;
                if (rr.LessonNumber != 0)
                    sameGroup = er.LessonNumber == rr.LessonNumber && udata::Get(er.TutorTitle) == rTitle;
                else
                    sameGroup = udata::Get(er.LessonName) == rName;
                if (!sameGroup)
                    continue;
                bool whole = rr.LessonQuestionCount == 0 || rr.LessonQuestionCount == rr.Answered;
                if (whole && ResultPercent(exercise, rr.Score, rr.Answered) >
                                 ResultPercent(exercise, er.Score, er.Answered)) {
                    r->Attempts = static_cast<uint16_t>(ex->Attempts + 1);
                    FilteredResults.erase(FilteredResults.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    chosen = false;
                    ex->Attempts = static_cast<uint16_t>(ex->Attempts + 1);
                }
                break;
            }
        }
        if (chosen)
            FilteredResults.emplace_back(e.Key, r);
    }
}

} // namespace kv
