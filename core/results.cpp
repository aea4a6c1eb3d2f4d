#include "core/results.h"

#include "core/exercise_numbers.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <unordered_map>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/data_files.h"
#include "core/short_string.h"
#include "core/userdata_bridge.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/file_lock.h"

namespace kv {

std::unique_ptr<TResultList> UserResults;
int32_t UserResultsOwner = -1;
std::vector<std::pair<std::string, TResultInfo*>> FilteredResults;
uint64_t ResultSelectionGeneration = 0;
std::string UserResultFile;

TResultInfo::TResultInfo() { std::memset(&Rec, 0, sizeof(Rec)); }

// ---- detail entries ----

TResultDetails::TResultDetails(TResultDetails&& o) noexcept
    : data_(o.data_)
    , count_(o.count_)
    , capacity_(o.capacity_)
{
    o.data_ = nullptr;
    o.count_ = o.capacity_ = 0;
}

TResultDetails& TResultDetails::operator=(const TResultDetails& o)
{
    if (this != &o)
        Assign(o.data_, o.count_); // a copy owns its entries: it may outlive the loaded block
    return *this;
}

TResultDetails& TResultDetails::operator=(TResultDetails&& o) noexcept
{
    if (this != &o) {
        Release();
        data_ = o.data_;
        count_ = o.count_;
        capacity_ = o.capacity_;
        o.data_ = nullptr;
        o.count_ = o.capacity_ = 0;
    }
    return *this;
}

TResultDetails& TResultDetails::operator=(const std::vector<TResultDetailRec>& v)
{
    Assign(v.data(), v.size());
    return *this;
}

void TResultDetails::View(const TResultDetailRec* d, std::size_t n)
{
    Release();
    if (n == 0)
        return;
    data_ = const_cast<TResultDetailRec*>(d); // never written through while a view
    count_ = static_cast<uint32_t>(n);
}

void TResultDetails::Assign(const TResultDetailRec* d, std::size_t n)
{
    if (capacity_ != 0 && n <= capacity_ && d != data_) {
        if (n)
            std::memmove(data_, d, n * sizeof(TResultDetailRec));
        count_ = static_cast<uint32_t>(n);
        return;
    }
    TResultDetails fresh;
    fresh.Reserve(n);
    if (n)
        std::memcpy(fresh.data_, d, n * sizeof(TResultDetailRec));
    fresh.count_ = static_cast<uint32_t>(n);
    *this = std::move(fresh);
}

void TResultDetails::Reserve(std::size_t n)
{
    if (n <= capacity_ || n == 0)
        return;
    auto* grown = static_cast<TResultDetailRec*>(::operator new(n * sizeof(TResultDetailRec)));
    if (count_)
        std::memcpy(grown, data_, count_ * sizeof(TResultDetailRec));
    const uint32_t count = count_;
    Release();
    data_ = grown;
    count_ = count;
    capacity_ = static_cast<uint32_t>(n);
}

void TResultDetails::MakeOwn()
{
    if (capacity_ == 0 && count_ > 0)
        Assign(data_, count_);
}

void TResultDetails::Release()
{
    if (capacity_ != 0)
        ::operator delete(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
}

void TResultDetails::resize(std::size_t n)
{
    MakeOwn();
    if (n > capacity_)
        Reserve(std::max<std::size_t>(n, std::size_t(capacity_) * 2));
    if (n > count_)
        std::memset(data_ + count_, 0, (n - count_) * sizeof(TResultDetailRec));
    count_ = static_cast<uint32_t>(n);
}

void TResultDetails::push_back(const TResultDetailRec& d)
{
    const TResultDetailRec copy = d; // d may live in this array
    resize(count_ + 1);
    data_[count_ - 1] = copy;
}

// ---- the pool that results are made in ----

namespace {

// Slabs of result objects. A slab is handed out front to back, so a slot is first touched when a
// result is made in it, and slots given back are used again first. Past the first few small slabs
// they are 2 MB blocks that the system may back with huge pages, so a list of a million results
// costs a few hundred page faults.
// They are given back once no result is left, so a loaded list that is dropped returns its memory.
class ResultPool {
public:
    void* Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++live_;
        if (free_) {
            Slot* s = free_;
            free_ = s->next;
            return s;
        }
        if (next_ == end_) {
            // The first slabs are small, so a short list does not hold a whole huge page.
            const bool huge = slabs_.size() >= SmallSlabs;
            const std::size_t bytes = huge ? HugeSlabBytes : SmallSlabBytes;
            void* block = std::aligned_alloc(huge ? HugeSlabBytes : alignof(Slot), bytes);
            if (!block) {
                --live_;
                throw std::bad_alloc();
            }
            if (huge)
                ::madvise(block, bytes, MADV_HUGEPAGE);
            slabs_.push_back(block);
            next_ = static_cast<Slot*>(block);
            end_ = next_ + bytes / sizeof(Slot);
        }
        return next_++;
    }
    void Give(void* p)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto* s = static_cast<Slot*>(p);
        s->next = free_;
        free_ = s;
        if (--live_ == 0) {
            for (void* slab : slabs_)
                std::free(slab);
            slabs_.clear();
            free_ = next_ = end_ = nullptr;
        }
    }

private:
    union Slot {
        Slot* next;
        alignas(TResultInfo) unsigned char bytes[sizeof(TResultInfo)];
    };
    static constexpr std::size_t HugeSlabBytes = std::size_t(2) << 20;
    static constexpr std::size_t SmallSlabBytes = std::size_t(128) << 10;
    static constexpr std::size_t SmallSlabs = 16;
    std::mutex mutex_;
    std::vector<void*> slabs_;
    Slot* free_ = nullptr;
    Slot* next_ = nullptr; // the first slot of the newest slab not handed out yet
    Slot* end_ = nullptr;
    std::size_t live_ = 0;
};

ResultPool& Pool()
{
    static ResultPool* pool = new ResultPool; // outlives every static list
    return *pool;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool PoolResults = false; // let the sanitizer see every result on its own
#else
constexpr bool PoolResults = true;
#endif

} // namespace

void* TResultInfo::operator new(std::size_t size)
{
    if (!PoolResults || size != sizeof(TResultInfo))
        return ::operator new(size);
    return Pool().Take();
}

void TResultInfo::operator delete(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    if (!PoolResults || size != sizeof(TResultInfo)) {
        ::operator delete(p);
        return;
    }
    Pool().Give(p);
}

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

uint8_t ResultPercent(int exercise, uint16_t score, uint16_t answered)
{
    if (ScoreCountsAnswers(exercise)) {
        if (answered == 0)
            return 100;
        return static_cast<uint8_t>(std::min(CorrectPercentCut(score, answered), 100u));
    }
    return static_cast<uint8_t>(std::min<uint16_t>(score, 100));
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
    return IsExerciseNumber(rec.Exercise) && rec.DetailCount <= MaxResultDetails && PlausibleDate(rec.FirstStart);
}

bool ResultValuesInRange(const TResultRec& rec, const TResultDetailRec* details, std::size_t count)
{
    // A piece of work lasts less than a year (times are in days).
    auto time = [](double d) { return std::isfinite(d) && d >= 0.0 && d <= 366.0; };
    if (!ResultRecPlausible(rec) || !time(rec.WorkTime) || !time(rec.AnswerTime))
        return false;
    if (ScoreCountsAnswers(rec.Exercise) ? rec.Score > rec.Answered : rec.Score > 100)
        return false;
    for (const auto& item : rec.ItemResults)
        if (item[0] > item[1])
            return false;
    for (std::size_t i = 0; i < count; ++i)
        if (details[i].High > details[i].Low)
            return false;
    return true;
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

// Whether a record at q could be usable, by its two cheapest fields (an exercise number and a detail
// count a record can have); most positions of damaged bytes fail here, without a copy of the record.
bool UsableFieldsAt(const uint8_t* data, std::size_t size, std::size_t q)
{
    if (size - q < sizeof(TResultRec))
        return false;
    const uint8_t* p = data + q;
    const unsigned exercise = p[offsetof(TResultRec, Exercise)] | (p[offsetof(TResultRec, Exercise) + 1] << 8);
    const unsigned details = p[offsetof(TResultRec, DetailCount)] | (p[offsetof(TResultRec, DetailCount) + 1] << 8);
    return IsExerciseNumber(int(exercise)) && details <= MaxResultDetails;
}

// Whether a record at q stands as the program stores one: usable, dated on a real day (not within the
// first day of the calendar, where the fields of other bytes read as a date mostly fall) and with
// values a stored result can have. Its details need not follow whole (a cut-off result).
bool RecordStandsAsStored(const uint8_t* data, std::size_t size, std::size_t q)
{
    if (!UsableFieldsAt(data, size, q))
        return false;
    TResultRec rec;
    std::memcpy(&rec, data + q, sizeof rec);
    return rec.FirstStart >= 1.0 && ResultValuesInRange(rec, nullptr, 0);
}

// Whether an intact entry (a usable record, its details within the image, its CRC holding) starts at
// a position from `from` up to, not including, `to`; at := the first such position.
bool FindIntactEntry(const uint8_t* data, std::size_t size, std::size_t from, std::size_t to, std::size_t& at)
{
    for (std::size_t q = from; q < to && size - q >= sizeof(TResultRec); ++q) {
        if (!UsableFieldsAt(data, size, q))
            continue;
        TResultRec rec;
        std::memcpy(&rec, data + q, sizeof rec);
        if (ResultRecPlausible(rec) && size - q >= EntrySize(rec) && EntryCrcMatches(data, q, rec)) {
            at = q;
            return true;
        }
    }
    return false;
}

// Walks the entries of a result file image. Entries are taken as they stand (their CRC is not
// required) as long as the file stays in step (the next entry starts with a usable record, or the
// file ends) and their values are ones the program can have stored. Where not, an entry whose CRC
// fails is suspect (a cut-off entry with a new one
// appended after it, or damage): the walk looks for the next position that holds an intact entry,
// checked by its CRC. When nothing intact follows, the suspect entry is taken after all and the rest
// counts as a cut-off tail. An entry whose CRC fails is never taken where an intact entry starts
// inside it: it is a cut-off one whose place the whole result stored after it took, and the walk
// goes on at that result.
// sink.Take(rec, pos) receives each entry; sink.Passed(offset) says that no byte before offset is
// looked at again.
template <class Sink>
void WalkResultFile(const uint8_t* data, std::size_t size, Sink& sink, int& damagedRegions, bool& truncatedTail)
{
    damagedRegions = 0;
    truncatedTail = false;
    std::size_t pos = 0;
    bool resyncing = false;
    std::size_t regionStart = 0;
    bool haveSuspect = false;
    std::size_t suspectPos = 0;
    TResultRec suspect{};
    while (pos < size) {
        sink.Passed(resyncing ? regionStart : pos);
        TResultRec rec;
        if (!ReadRec(data, size, pos, rec)) {
            if (!resyncing)
                truncatedTail = true;
            break;
        }
        if (resyncing) {
            std::size_t intact = 0;
            if (!FindIntactEntry(data, size, pos, size, intact))
                break; // the damage reaches the end
            ReadRec(data, size, intact, rec);
            sink.Take(rec, intact);
            pos = intact + EntrySize(rec);
            resyncing = false;
            haveSuspect = false;
            continue;
        }
        const bool whole = ResultRecPlausible(rec) && size - pos >= EntrySize(rec);
        if (!whole) {
            ++damagedRegions;
            resyncing = true;
            regionStart = pos;
            ++pos;
            continue;
        }
        const std::size_t next = pos + EntrySize(rec);
        TResultRec following;
        const bool hasFollowing = next < size && ReadRec(data, size, next, following);
        const bool inStep = next == size || (hasFollowing && ResultRecPlausible(following));
        // Out of step, or holding values the program cannot have stored (a cut-off entry read
        // together with the start of the next one), an entry counts only when its CRC holds.
        const bool fits = inStep && ResultValuesInRange(rec, nullptr, 0);
        if (!fits && !EntryCrcMatches(data, pos, rec)) {
            ++damagedRegions;
            resyncing = true;
            regionStart = pos;
            haveSuspect = true;
            suspectPos = pos;
            suspect = rec;
            ++pos;
            continue;
        }
        // In step, an entry may still be a cut-off one whose details run into the whole result
        // stored after it: what follows it is then read from the middle of that result, and hardly
        // ever looks like a result of the same owner with a real date, as the program stores them.
        // There (and at the end of the file) an entry whose CRC fails is not taken when an intact
        // entry starts inside it: the walk goes on at that one. (Checked only there, so that reading
        // an intact file computes no CRC.)
        const bool looksStored = hasFollowing && following.UserId == rec.UserId && following.FirstStart >= 1.0;
        if (std::size_t intact = 0; fits && !looksStored && !EntryCrcMatches(data, pos, rec)
            && FindIntactEntry(data, size, pos + 1, next, intact)) {
            ++damagedRegions;
            pos = intact;
            continue;
        }
        sink.Take(rec, pos);
        pos = next;
    }
    if (resyncing) {
        // The damage reached the end of the file. A suspect entry whose values a stored result can
        // have is taken after all (the rest is a cut-off tail); one whose values no stored result
        // can have is damaged, at the end as anywhere else, and so is one inside which a record
        // starts that stands as the program stores them: it is a cut-off entry, and that record
        // another one, cut off at the end.
        // (A suspect entry is whole: its details lie within the image.)
        auto recordInside = [&] {
            for (std::size_t q = suspectPos + 1; q < suspectPos + EntrySize(suspect); ++q)
                if (RecordStandsAsStored(data, size, q))
                    return true;
            return false;
        };
        if (haveSuspect
            && ResultValuesInRange(suspect,
                                   reinterpret_cast<const TResultDetailRec*>(data + suspectPos + sizeof(TResultRec)),
                                   suspect.DetailCount)
            && !recordInside()) {
            --damagedRegions;
            sink.Take(suspect, suspectPos);
            truncatedTail = suspectPos + EntrySize(suspect) < size;
        } else if (!haveSuspect) {
            --damagedRegions;
            // A usable record whose details run past the end, or less than a record: a cut-off last
            // entry. Anything else is damage.
            TResultRec rec;
            if (!ReadRec(data, size, regionStart, rec) || ResultRecPlausible(rec))
                truncatedTail = true;
            else
                ++damagedRegions;
        }
    }
}

} // namespace

ParsedResultFile ParseResultFile(const uint8_t* data, std::size_t size)
{
    struct Collect {
        const uint8_t* data;
        ParsedResultFile& out;
        void Passed(std::size_t) { }
        void Take(const TResultRec& rec, std::size_t pos)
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
    };
    ParsedResultFile out;
    Collect sink{data, out};
    WalkResultFile(data, size, sink, out.DamagedRegions, out.TruncatedTail);
    // The stretches between the entries taken, and the results they held: the records that stand as
    // the program stores them, and those whose own check value holds (of the owner of the results
    // taken, where there are any), however unusable their fields.
    const int owner = out.Entries.empty() ? -1 : int(out.Entries.front().Rec.UserId);
    int stored = 0;
    std::size_t at = 0;
    auto stretch = [&](std::size_t from, std::size_t to) {
        if (to <= from)
            return;
        int checks = 4096; // check values worked out in one stretch, at most
        auto resultAt = [&](std::size_t q) {
            if (RecordStandsAsStored(data, size, q))
                return true;
            if (size - q < sizeof(TResultRec) || checks == 0)
                return false;
            const uint8_t* p = data + q;
            const unsigned user = p[offsetof(TResultRec, UserId)] | (p[offsetof(TResultRec, UserId) + 1] << 8);
            const unsigned details = p[offsetof(TResultRec, DetailCount)]
                | (p[offsetof(TResultRec, DetailCount) + 1] << 8);
            if (details > MaxResultDetails || size - q < sizeof(TResultRec) + details * sizeof(TResultDetailRec)
                || (owner >= 0 && int(user) != owner))
                return false;
            --checks;
            TResultRec rec;
            std::memcpy(&rec, p, sizeof rec);
            return EntryCrcMatches(data, q, rec);
        };
        int records = 0;
        bool first = false;
        for (std::size_t q = from; q < to; ++q)
            if (resultAt(q)) {
                ++records;
                first = first || q == from;
            }
        stored += records;
        out.LeftOut += records + (first ? 0 : 1);
    };
    for (const ParsedResult& e : out.Entries) {
        stretch(at, e.Offset);
        at = e.Offset + e.Size;
    }
    stretch(at, size);
    out.HoldsResults = !out.Entries.empty() || stored > 0;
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
    // The two numbers are kept apart, so that (12, t) and (2, 10t + 0.00001) never meet.
    char text[48];
    char* end = std::to_chars(text, text + 24, v).ptr;
    *end++ = '/';
    end = std::to_chars(end, text + sizeof text, number).ptr;
    key.assign(text, end);
}

std::string UserIdTimeKey(int number, double time)
{
    std::string key;
    UserIdTimeKey(number, key, time);
    return key;
}

namespace {

// A read-only mapping of a result file. The pages already walked are given back as the walk goes
// on, so a large file never sits in memory twice.
class MappedFile {
public:
    explicit MappedFile(DataFile& file)
    {
        const long long size = file.Size();
        if (size <= 0)
            return;
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, file.handle(), 0);
        if (p == MAP_FAILED)
            return;
        ::madvise(p, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
        data_ = static_cast<const uint8_t*>(p);
        size_ = static_cast<std::size_t>(size);
    }
    ~MappedFile()
    {
        if (data_)
            ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool mapped() const { return data_ != nullptr; }
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Gives back the whole pages before offset, in steps of two megabytes.
    void Release(std::size_t offset)
    {
        static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t upTo = offset / page * page;
        if (upTo < released_ + Step)
            return;
        ::madvise(const_cast<uint8_t*>(data_) + released_, upTo - released_, MADV_DONTNEED);
        released_ = upTo;
    }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t released_ = 0;
    static constexpr std::size_t Step = std::size_t(2) << 20;
};

// Lays the entries of a result file out in the result list: entry i goes to position i (reusing the
// object there), its details into the new detail block.
struct ListFiller {
    const uint8_t* data;
    MappedFile* map; // null when the image is not a mapping
    TResultList& list;
    std::vector<TResultDetailRec>& block; // reserved for every detail the file could hold
    std::size_t filled = 0;

    void Passed(std::size_t offset)
    {
        if (map)
            map->Release(offset);
    }
    void Take(const TResultRec& rec, std::size_t pos)
    {
        if (filled < list.size()) {
            if (!list[filled].Info)
                list[filled].Info = std::make_unique<TResultInfo>();
        } else {
            list.push_back({std::string(), std::make_unique<TResultInfo>()});
        }
        TResultListEntry& e = list[filled];
        UserIdTimeKey(rec.Exercise, e.Key, rec.FirstStart);
        TResultInfo& info = *e.Info;
        info.Rec = rec;
        info.Attempts = 1;
        info.Flag = 2;
        const std::size_t start = block.size();
        if (rec.DetailCount) {
            const auto* d = reinterpret_cast<const TResultDetailRec*>(data + pos + sizeof(TResultRec));
            block.insert(block.end(), d, d + rec.DetailCount);
        }
        info.Details.View(block.data() + start, rec.DetailCount); // the block never moves
        ++filled;
    }
};

} // namespace

namespace {

// A list read ahead of need, for the next load of its user.
struct OfferedList {
    uint16_t User = 0;
    std::string File;
    TResultFileStamp Stamp;
    std::unique_ptr<TResultList> List;
};
std::unique_ptr<OfferedList> g_offered;

// Makes the offered list the user's result list when it is that user's and the file is still as it
// was read; drops the offer either way.
bool TakeOfferedResultList(uint16_t userId)
{
    const std::unique_ptr<OfferedList> offer = std::move(g_offered);
    if (!offer || !offer->List || userId == 0 || offer->User != userId)
        return false;
    const std::string file = ResultFileNameFor(userId);
    if (offer->File != file || !(ResultFileStampOf(file) == offer->Stamp))
        return false;
    SetResultFileName(userId);
    UserResults = std::move(offer->List);
    UserResultsOwner = userId;
    ++ResultSelectionGeneration;
    return true;
}

} // namespace

void OfferResultList(uint16_t userId, std::unique_ptr<TResultList> list, const TResultFileStamp& stamp)
{
    g_offered.reset();
    if (!list || userId == 0 || !stamp.Exists)
        return;
    g_offered = std::make_unique<OfferedList>(OfferedList{userId, ResultFileNameFor(userId), stamp, std::move(list)});
}

bool ResultListOffered(uint16_t userId) { return g_offered && g_offered->User == userId; }

int LoadUserResults(uint16_t userId)
{
    // What was read ahead for this user, while the file is unchanged since.
    if (TakeOfferedResultList(userId))
        return 0;
    if (!UserResults)
        UserResults = std::make_unique<TResultList>();
    SetResultFileName(userId);
    TResultList& list = *UserResults;
    std::vector<TResultDetailRec> block;
    std::size_t filled = 0;
    int damaged = 0;
    if (!UserResultFile.empty()) {
        udata::EnsureFolder(udata::ResultsFolder());
        DataFile file = OpenDataFileForRead(UserResultFile);
        if (file.isOpen()) {
            MappedFile map(file);
            std::vector<uint8_t> bytes;
            const uint8_t* data = map.data();
            std::size_t size = map.size();
            if (!map.mapped() && file.Size() > 0 && ReadWholeFile(file, bytes)) {
                data = bytes.data();
                size = bytes.size();
            }
            // Room for as many entries and details as the file could hold: only what is filled is
            // ever touched, and nothing is moved while loading.
            list.reserve(std::max(list.size(), size / sizeof(TResultRec)));
            block.reserve(size / sizeof(TResultDetailRec));
            ListFiller filler{data, map.mapped() ? &map : nullptr, list, block, 0};
            bool truncated = false;
            if (size)
                WalkResultFile(data, size, filler, damaged, truncated);
            file.Close();
            filled = filler.filled;
            if (damaged > 0)
                udata::ShowMessage("The result file " + UserResultFile + " is damaged: " + std::to_string(damaged)
                                   + " damaged part(s) were skipped; the other results were loaded.");
        }
    }
    list.resize(filled);
    list.DetailBlock.swap(block); // the old block goes only now that nothing views it
    UserResultsOwner = userId;
    ++ResultSelectionGeneration;
    return damaged;
}

namespace {

TResultFileStamp StampOf(const struct stat& st)
{
    TResultFileStamp stamp;
    stamp.Exists = true;
    stamp.Device = static_cast<uint64_t>(st.st_dev);
    stamp.Inode = static_cast<uint64_t>(st.st_ino);
    stamp.Size = static_cast<int64_t>(st.st_size);
    stamp.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

TResultFileStamp ResultFileStampOf(const std::string& fileName)
{
    struct stat st { };
    if (::lstat(fileName.c_str(), &st) != 0)
        return {};
    return StampOf(st);
}

namespace {

// The reading of ScanResultFile: take(rec, entry) gets each entry and the bytes it starts at (valid
// only during the call); truncated tells whether the last entry was cut short.
bool ScanResultEntries(const std::string& fileName, const std::function<void(const TResultRec&, const uint8_t*)>& take,
                       TResultFileStamp& stamp, const std::atomic<bool>* cancel, bool& truncated)
{
    stamp = {};
    truncated = false;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT; // nothing stored yet
    // Readers share the file's lock and a writer holds it alone: while it is held here nothing is
    // appended, cut back or rewritten under the mapping. A writer at work is waited for a moment (half
    // a second at most); one that stays is left to the usual reading.
    // The lock is held for the whole scan, so a writer waits behind it that long: a result stored by
    // another copy of the program waited 468 ms behind the scan of a 406 MB file.
    bool locked = TryLock(fd, LockMode::Shared);
    if (!locked && errno == EWOULDBLOCK) {
        LockWaiter waiter(fd, LockMode::Shared);
        for (int slice = 0; slice < 10 && !locked && !(cancel && cancel->load()); ++slice)
            locked = waiter.WaitFor(50);
        locked = locked || waiter.Cancel();
    }
    struct stat st { };
    if (!locked || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    stamp = StampOf(st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const uint8_t* data = nullptr;
    void* map = MAP_FAILED;
    std::vector<uint8_t> bytes;
    if (size > 0) {
        // Mapped in at once: one walk over the page cache instead of a fault for every page.
        map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            data = static_cast<const uint8_t*>(map);
        } else {
            bytes.resize(size);
            std::size_t got = 0;
            while (got < size) {
                const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            bytes.resize(got);
            data = bytes.data();
        }
    }
    struct Sink {
        const std::function<void(const TResultRec&, const uint8_t*)>& take;
        const std::atomic<bool>* cancel;
        const uint8_t* data;
        bool cancelled = false;
        std::size_t count = 0;
        void Passed(std::size_t) { }
        void Take(const TResultRec& rec, std::size_t pos)
        {
            if (cancelled)
                return;
            if (cancel && (++count & 1023) == 0 && cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                return;
            }
            take(rec, data + pos);
        }
    };
    Sink sink{take, cancel, data};
    int damaged = 0;
    const std::size_t length = data == bytes.data() ? bytes.size() : size;
    if (length)
        WalkResultFile(data, length, sink, damaged, truncated);
    if (map != MAP_FAILED)
        ::munmap(map, size);
    ::close(fd); // gives the lock back
    return damaged == 0 && !sink.cancelled && !(cancel && cancel->load());
}

} // namespace

bool ScanResultFile(const std::string& fileName, const std::function<void(const TResultRec&)>& take,
                    TResultFileStamp& stamp, const std::atomic<bool>* cancel)
{
    bool truncated = false;
    return ScanResultEntries(
        fileName, [&take](const TResultRec& rec, const uint8_t*) { take(rec); }, stamp, cancel, truncated);
}

bool ReadResultList(const std::string& fileName, TResultList& list, TResultFileStamp& stamp,
                    const std::atomic<bool>* cancel)
{
    list.clear();
    list.DetailBlock.clear();
    // Laid out as LoadUserResults lays the list out: entry i at position i, keyed by exercise and first
    // start, its details viewing the list's one block (pointed at once the block is complete).
    std::vector<TResultDetailRec> block;
    std::vector<std::size_t> firstDetail;
    bool truncated = false;
    const bool read = ScanResultEntries(
        fileName,
        [&](const TResultRec& rec, const uint8_t* entry) {
            auto info = std::make_unique<TResultInfo>();
            info->Rec = rec;
            info->Attempts = 1;
            info->Flag = 2;
            firstDetail.push_back(block.size());
            if (rec.DetailCount) {
                const auto* d = reinterpret_cast<const TResultDetailRec*>(entry + sizeof(TResultRec));
                block.insert(block.end(), d, d + rec.DetailCount);
            }
            list.push_back({UserIdTimeKey(rec.Exercise, rec.FirstStart), std::move(info)});
        },
        stamp, cancel, truncated);
    if (!read || truncated) {
        // Damage or a cut-off entry: the usual reading deals with the file.
        list.clear();
        return false;
    }
    list.DetailBlock.swap(block);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].Info->Details.View(list.DetailBlock.data() + firstDetail[i], list[i].Info->Rec.DetailCount);
    return true;
}

bool SaveResult(const TResultRec& recIn, const std::vector<TResultDetailRec>& details)
{
    TResultRec rec = recIn;
    rec.DetailCount = static_cast<uint16_t>(std::min<std::size_t>(details.size(), MaxResultDetails));
    rec.Crc = ResultRecCrc(rec, details.data(), rec.DetailCount);
    // Only what the file can give back is stored: a record the reader would take for damage (a date
    // outside 1899-12-30 .. 9999-12-31, say from a clock set wrong) is refused here, not acknowledged
    // and then lost at the next reading.
    if (!ResultRecPlausible(rec)) {
        udata::ShowMessage(udata::bridge::LangText(5027, "Could not save the result") + "\n"
                           + (IsExerciseNumber(rec.Exercise)
                                  ? udata::bridge::LangText(6079,
                                                            "The result's date lies outside the years 1899 to "
                                                            "9999; check the computer's clock.")
                                  : udata::bridge::LangText(6080, "The result names no exercise of the program.")));
        return false;
    }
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
// ("User.tmp.kvtmp-" + the letters only the program makes) renamed over it while the file's lock is held.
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

bool MergeIntoResultFile(uint16_t userId, const std::vector<TNewResult>& entries, int& added)
{
    added = 0;
    const std::string name = ResultFileNameFor(userId);
    const std::string errorPrefix = udata::bridge::LangText(5027, "Could not save the result");
    udata::EnsureFolder(udata::ResultsFolder());
    // The lock is held from here until the new file has taken the old one's place: an appender
    // waits and then writes into the new file.
    DataFile file = OpenDataFileForWrite(name, errorPrefix);
    if (!file.isOpen())
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes)) {
        udata::ShowMessage(errorPrefix + "\nCould not read the result file\n" + name);
        return false;
    }
    std::set<std::string> keys;
    for (const ParsedResult& p : ParseResultFile(bytes.data(), bytes.size()).Entries)
        keys.insert(UserIdTimeKey(p.Rec.Exercise, p.Rec.FirstStart));
    int count = 0;
    for (const TNewResult& e : entries) {
        if (!keys.insert(UserIdTimeKey(e.Rec.Exercise, e.Rec.FirstStart)).second)
            continue; // there already: a package imported twice adds nothing
        TResultRec rec = e.Rec;
        rec.DetailCount = static_cast<uint16_t>(e.Details.size());
        const auto* r = reinterpret_cast<const uint8_t*>(&rec);
        bytes.insert(bytes.end(), r, r + sizeof rec);
        const auto* d = reinterpret_cast<const uint8_t*>(e.Details.data());
        bytes.insert(bytes.end(), d, d + e.Details.size() * sizeof(TResultDetailRec));
        ++count;
    }
    if (count == 0)
        return true;
    if (!ReplaceResultFile(file, bytes, errorPrefix))
        return false;
    added = count;
    return true;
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
    // The results of damaged stretches and a cut-off last entry are not results any more: they are
    // dropped and counted.
    dropped += parsed.LeftOut;
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "Could not delete results of user %u", unsigned(userId));
    std::string errorPrefix = udata::bridge::LangTextFormat(5042, static_cast<long long>(userId), prefix);
    if (!ReplaceResultFile(file, kept, errorPrefix))
        return false;
    count = dropped;
    return true;
}

namespace {

// The attempt groups of the best-attempt selection, each found by one hash look-up. A tutor lesson's
// result meets the chosen result of the same lesson number and tutor title (never more than one is
// chosen); a result outside a tutor meets every chosen result of its lesson or setup name, tutor
// lessons included, and is compared with the one chosen first.
struct AttemptGroups {
    struct Chosen {
        const std::string* key;
        TResultInfo* info;
        bool kept;
    };
    struct TutorLesson {
        uint16_t lesson;
        std::string_view title;
        bool operator==(const TutorLesson&) const = default;
    };
    struct TutorLessonHash {
        std::size_t operator()(const TutorLesson& k) const noexcept
        {
            return std::hash<std::string_view>()(k.title) * 31u + k.lesson;
        }
    };
    struct NameGroup {
        std::vector<std::size_t> chosen; // in the order chosen
        std::size_t first = 0;           // the entries before it are no longer chosen
    };
    static constexpr std::size_t None = std::size_t(-1);

    std::vector<Chosen> chosen; // in the order chosen: the selection's order
    std::unordered_map<TutorLesson, std::size_t, TutorLessonHash> byLesson;
    std::unordered_map<std::string_view, NameGroup> byName;

    static std::string_view View(const uint8_t (&field)[52]) { return ShortStringView(field, sizeof field - 1); }

    void Choose(const std::string& key, TResultInfo* r, std::size_t* lessonSlot, NameGroup& names)
    {
        const std::size_t at = chosen.size();
        chosen.push_back({&key, r, true});
        names.chosen.push_back(at);
        if (lessonSlot)
            *lessonSlot = at;
    }

    // Compares r with its group's first chosen result and chooses it when it is the better attempt
    // (or the first of its group).
    void Add(const std::string& key, TResultInfo* r, int exercise)
    {
        const TResultRec& rr = r->Rec;
        std::size_t* lessonSlot = nullptr;
        NameGroup* names = nullptr;
        std::size_t met = None;
        if (rr.LessonNumber != 0) {
            lessonSlot = &byLesson.try_emplace(TutorLesson{rr.LessonNumber, View(rr.TutorTitle)}, None).first->second;
            if (*lessonSlot != None && chosen[*lessonSlot].kept)
                met = *lessonSlot;
        } else {
            names = &byName[View(rr.LessonName)];
            while (names->first < names->chosen.size() && !chosen[names->chosen[names->first]].kept)
                ++names->first;
            if (names->first < names->chosen.size())
                met = names->chosen[names->first];
        }
        if (met != None) {
            TResultInfo* ex = chosen[met].info;
            const TResultRec& er = ex->Rec;
            const bool whole = rr.LessonQuestionCount == 0 || rr.LessonQuestionCount == rr.Answered;
            if (!(whole
                  && ResultPercent(exercise, rr.Score, rr.Answered) > ResultPercent(exercise, er.Score, er.Answered))) {
                ex->Attempts = static_cast<uint16_t>(ex->Attempts + 1);
                return;
            }
            r->Attempts = static_cast<uint16_t>(ex->Attempts + 1);
            chosen[met].kept = false;
        }
        if (!names)
            names = &byName[View(rr.LessonName)];
        Choose(key, r, lessonSlot, *names);
    }
};

} // namespace

void SelectResults(int exercise, bool bestOnly, bool tutorOnly, double fromDate)
{
    if (!UserResults)
        LoadUserResults(SelectedUser ? SelectedUser->Rec.UserId : 0);
    FilteredResults.clear();
    AttemptGroups groups;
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
        if (bestOnly)
            groups.Add(e.Key, r, exercise);
        else
            FilteredResults.emplace_back(e.Key, r);
    }
    if (bestOnly) {
        std::size_t kept = 0;
        for (const AttemptGroups::Chosen& c : groups.chosen)
            kept += c.kept;
        FilteredResults.reserve(kept);
        for (const AttemptGroups::Chosen& c : groups.chosen)
            if (c.kept)
                FilteredResults.emplace_back(*c.key, c.info);
    }
    ++ResultSelectionGeneration;
}

} // namespace kv
