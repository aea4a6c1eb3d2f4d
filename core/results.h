#pragma once
// The user's result file "Res<id>.da5": one TResultRec per stored piece of work, each followed by
// the detail entries of the user-defined items asked, guarded by a chained CRC-32. Loading into the
// global result list, appending, rewriting, deleting old results, selecting for the results view.
#include "core/exercise_numbers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kv {

#pragma pack(push, 1)
// A result keeps the answers to each built-in item in one slot of its own (an item beyond these, such as
// one of the user's own, is kept as a detail entry, found by its name).
inline constexpr int ResultItemSlots = 37;

struct TResultRec {
    uint16_t UserId;
    uint16_t Exercise;      // 1..12
    double FirstStart;      // days since 1899-12-30
    double WorkTime;        // days
    double AnswerTime;      // days
    uint8_t TutorTitle[52]; // at most 51 bytes
    uint8_t LessonName[52]; // lesson or setup name, at most 51 bytes
    uint16_t LessonNumber;  // 0 outside tutor mode
    uint16_t LessonQuestionCount;
    uint16_t Score;
    uint16_t Answered;
    uint16_t ItemResults[ResultItemSlots][2];
    uint16_t DetailCount;
    uint32_t Crc;
};

struct TResultDetailRec {
    uint16_t High;
    uint16_t Low;
    uint8_t Name[52]; // at most 51 bytes
};
#pragma pack(pop)

static_assert(sizeof(TResultRec) == 294);
static_assert(offsetof(TResultRec, FirstStart) == 4);
static_assert(offsetof(TResultRec, TutorTitle) == 28);
static_assert(offsetof(TResultRec, LessonName) == 80);
static_assert(offsetof(TResultRec, LessonNumber) == 132);
static_assert(offsetof(TResultRec, Score) == 136);
static_assert(offsetof(TResultRec, ItemResults) == 140);
static_assert(offsetof(TResultRec, DetailCount) == 288);
static_assert(offsetof(TResultRec, Crc) == 290);
static_assert(sizeof(TResultDetailRec) == 56);

// The largest detail count an intact record can carry (one per item of a kind).
constexpr uint16_t MaxResultDetails = 120;

// The detail entries of one result. The results loaded from a file view one block that their
// result list holds for all of them, so loading allocates nothing per result; a result that is made
// or changed during the run owns its entries (any non-const access copies a view first). A view
// must not outlive the list it was loaded into.
class TResultDetails {
public:
    TResultDetails() = default;
    TResultDetails(const std::vector<TResultDetailRec>& v) { Assign(v.data(), v.size()); }
    TResultDetails(const TResultDetails& o) { Assign(o.data_, o.count_); }
    TResultDetails(TResultDetails&& o) noexcept;
    TResultDetails& operator=(const TResultDetails& o);
    TResultDetails& operator=(TResultDetails&& o) noexcept;
    TResultDetails& operator=(const std::vector<TResultDetailRec>& v);
    ~TResultDetails() { Release(); }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const TResultDetailRec* data() const { return data_; }
    TResultDetailRec* data()
    {
        MakeOwn();
        return data_;
    }
    const TResultDetailRec& operator[](std::size_t i) const { return data_[i]; }
    TResultDetailRec& operator[](std::size_t i)
    {
        MakeOwn();
        return data_[i];
    }
    const TResultDetailRec* begin() const { return data_; }
    const TResultDetailRec* end() const { return data_ + count_; }
    TResultDetailRec* begin()
    {
        MakeOwn();
        return data_;
    }
    TResultDetailRec* end()
    {
        MakeOwn();
        return data_ + count_;
    }
    void resize(std::size_t n);
    void push_back(const TResultDetailRec& d);
    void clear() { Release(); }
    std::vector<TResultDetailRec> ToVector() const { return {begin(), end()}; }
    // Points at `n` entries held elsewhere (the loaded block of a result list).
    void View(const TResultDetailRec* d, std::size_t n);

private:
    void Assign(const TResultDetailRec* d, std::size_t n);
    void Reserve(std::size_t n);
    void MakeOwn();
    void Release();
    TResultDetailRec* data_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0; // 0 while empty or a view
};

class TResultInfo {
public:
    TResultInfo();
    TResultRec Rec;
    TResultDetails Details;
    uint16_t Attempts = 1;
    uint8_t Flag = 0; // 2 read from the file or stored in this run; 1 a preview / taken over

    // Results come from a pool of slabs, so a list of a million results costs a few allocations.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

// A string list of results keyed by UserIdTimeKey.
struct TResultListEntry {
    std::string Key;
    std::unique_ptr<TResultInfo> Info;
};
class TResultList : public std::vector<TResultListEntry> {
public:
    using std::vector<TResultListEntry>::vector;
    // The detail entries of the results loaded from the file, in file order.
    std::vector<TResultDetailRec> DetailBlock;
};

extern std::unique_ptr<TResultList> UserResults;                          // null until first loaded
extern int32_t UserResultsOwner;                                          // -1 initially
extern std::vector<std::pair<std::string, TResultInfo*>> FilteredResults; // entries of UserResults
// Grows whenever the results may have moved or changed their attempt counts (a load, a selection):
// whoever keeps pointers to results checks it before using them.
extern uint64_t ResultSelectionGeneration;
extern std::string UserResultFile;

// "Res" + the id padded to 3 digits + ".da5" in the results folder.
std::string ResultFileNameFor(uint16_t userId);
void SetResultFileName(uint16_t userId);

uint32_t ResultRecCrc(const TResultRec& rec, const TResultDetailRec* details, std::size_t count);
inline uint32_t ResultRecCrc(const TResultRec& rec, const std::vector<TResultDetailRec>& details)
{
    return ResultRecCrc(rec, details.data(), details.size());
}
// (A template, so that a braced list still means the vector.)
template <class D, class = std::enable_if_t<std::is_same_v<D, TResultDetails>>>
inline uint32_t ResultRecCrc(const TResultRec& rec, const D& details)
{
    return ResultRecCrc(rec, details.data(), details.size());
}

// A record whose fields can be used: exercise 1..12, detail count within bounds, a real date.
bool ResultRecPlausible(const TResultRec& rec);

// One entry parsed out of a result file image.
struct ParsedResult {
    TResultRec Rec;
    std::vector<TResultDetailRec> Details;
    std::size_t Offset; // where the entry starts in the image
    std::size_t Size;   // its length in bytes
};
struct ParsedResultFile {
    std::vector<ParsedResult> Entries;
    int DamagedRegions = 0;     // stretches of bytes that held no usable entry (skipped)
    bool TruncatedTail = false; // the last entry was cut short
    // The results the stretches that were skipped held (a damaged result, a cut-off one, several
    // cut-off ones in a row), which the reader could not take. Each stretch counts the records in it
    // that stand as the program stores them (a usable record with a real date and values a result
    // can have, whether or not its details follow whole), and one more where it does not begin with
    // such a record: the damaged result it begins with.
    int LeftOut = 0;
    // Whether the image holds any result at all: an entry taken, or a record that stands as the
    // program stores them in a stretch that was skipped. False for an empty image and for bytes that
    // hold no result (zeros, foreign data).
    bool HoldsResults = false;
};
// Parses a whole result file image. A damaged entry is skipped: the parser moves on to the next
// position that holds an intact entry (checked by its CRC), so later results still load.
ParsedResultFile ParseResultFile(const uint8_t* data, std::size_t size);

// What a result file was when it was read (or looked at): compared with what it is later, it tells
// whether anything was appended, rewritten or put in its place meanwhile.
struct TResultFileStamp {
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const TResultFileStamp&) const = default;
};
// The file as it stands now (a link is taken as itself, not followed).
TResultFileStamp ResultFileStampOf(const std::string& fileName);

// Reads a result file for a worker thread: touches no global, takes no lock and shows nothing. A
// rewrite is renamed in place and an append under way shows as a cut-off tail, so whoever uses what
// was read compares `stamp` with ResultFileStampOf afterwards. take(rec) gets each entry in file
// order. A missing file has no entries. False when the file cannot be read as LoadUserResults reads
// it (a link, not a regular file, an error, damage, or cancel set): the caller reads it the usual
// way, which reports what is wrong.
bool ScanResultFile(const std::string& fileName, const std::function<void(const TResultRec&)>& take,
                    TResultFileStamp& stamp, const std::atomic<bool>* cancel = nullptr);

// Reads a result file into a list of its own, laid out as LoadUserResults lays out UserResults, for a
// worker thread (read as ScanResultFile reads: no global touched, nothing shown). False, with the list
// empty, when the file cannot be read so or its last entry is cut short: the usual reading deals with
// it then. stamp: the file as it was read.
bool ReadResultList(const std::string& fileName, TResultList& list, TResultFileStamp& stamp,
                    const std::atomic<bool>* cancel = nullptr);
// A list of the user's results read ahead of need (the start-up reads the logged-in user's file on a
// worker thread), with the file as it was read: the next LoadUserResults of that user takes it in
// place of reading the file again, but only while the file is the same (the same file, size and
// modification time); otherwise, or at a load of another user, the offer is dropped and the file read.
// A new offer replaces the last one. GUI thread only.
void OfferResultList(uint16_t userId, std::unique_ptr<TResultList> list, const TResultFileStamp& stamp);
// Whether a list read ahead waits for that user's next load.
bool ResultListOffered(uint16_t userId);

// Fills UserResults from the user's file in one pass over a read-only mapping of it: the results are
// laid out once, their details in the list's one block; returns the number of damaged stretches
// skipped (reported). A list offered for the user while the file is unchanged is taken instead.
int LoadUserResults(uint16_t userId);
// Appends one result and its details to the file of rec.UserId (CRC set here).
bool SaveResult(const TResultRec& rec, const std::vector<TResultDetailRec>& details);
template <class D, class = std::enable_if_t<std::is_same_v<D, TResultDetails>>>
inline bool SaveResult(const TResultRec& rec, const D& details)
{
    return SaveResult(rec, details.ToVector());
}
// Writes every entry of UserResults from the start of the file, keeping any longer tail. The list
// was loaded before the file was locked, so a result appended meanwhile can be overwritten: results
// are added with MergeIntoResultFile, which reads the file under its lock.
bool SaveUserResults(uint16_t userId);

// A result to be added to a user's file: its record (user id and CRC as they are to be stored) and
// its details.
struct TNewResult {
    TResultRec Rec;
    std::vector<TResultDetailRec> Details;
};
// Adds to the user's result file every entry whose key (exercise, first start) the file does not
// hold yet, under the file's lock from reading to replacing: no result another copy appends or
// stores meanwhile can be lost. The file's own bytes stay as they are, damaged stretches included;
// the new entries follow them. added := the entries written. False (reported) when the file cannot
// be opened, read or replaced; it is then unchanged.
bool MergeIntoResultFile(uint16_t userId, const std::vector<TNewResult>& entries, int& added);

// The values of a result that the program could have stored: times finite and between 0 and a year,
// a score within what the answers allow, every item's correct count within its asked count.
bool ResultValuesInRange(const TResultRec& rec, const TResultDetailRec* details, std::size_t count);
// Keeps the results whose first start is at or after `date`; count := the entries dropped.
bool DeleteResultsBefore(uint16_t userId, int& count, double date);

void UserIdTimeKey(int number, std::string& key, double time);
std::string UserIdTimeKey(int number, double time);
uint8_t ResultPercent(int exercise, uint16_t score, uint16_t answered);
void SelectResults(int exercise, bool bestOnly, bool tutorOnly, double fromDate);

// ScoreCountsAnswers (which exercises count correct answers) is in core/exercise_numbers.h.

} // namespace kv
