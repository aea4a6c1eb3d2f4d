/*
 * Keeps each user's best weighted lesson score for a tutor in a binary ".HiS" file. The file holds
 * a 100-byte header, copied from the tutor's lesson-start words, followed by records that are each
 * a 72-byte entry plus N score bytes. RecordHighScore turns a result into a weighted byte and
 * hands it to SaveHighScore. SaveHighScore picks the target file, rebuilds a short or
 * CRC-mismatched header, then finds or appends the user's record and raises one score byte.
 * LoadHighScores reads the records back into the shared HighScoreList and sums the score bytes per
 * exercise slot. Reading prefers the data-folder copy, and writing falls back to it when
 * HighScorePathWritable refuses the tutor's file or folder.
 */
#include "core/high_scores.h"
#include "core/exercise_numbers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/results.h"
#include "core/tutor.h"
#include "core/data_files.h"
#include "core/userdata_bridge.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/runtime.h"

namespace kv {

// LoadHighScores reuses the objects in this list between loads and overwrites them. It then
// resizes the list to the number of records just read, so a shorter file drops the leftover
// objects.
std::unique_ptr<std::vector<std::unique_ptr<tHighScoreListObject>>> HighScoreList;

namespace {

// Returns true only when access reports success (0) for write permission on the path, which may be
// a folder or a file.
bool DefaultWritable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

std::string FolderOf(const std::string& path)
{
    // Keeps the trailing slash, so "a/b/t.HiS" gives "a/b/". A path without any slash gives "./",
    // the current folder.
    std::size_t p = path.rfind('/');
    return p == std::string::npos ? std::string("./") : path.substr(0, p + 1);
}

std::string NameOf(const std::string& path)
{
    // "a/b/t.HiS" gives "t.HiS"; a path without a slash is returned whole.
    std::size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

} // namespace

// Only HighScoreTargetFile consults this check, so replacing it changes where scores are written
// but not where they are read from.
std::function<bool(const std::string& path)> HighScorePathWritable = DefaultWritable;

uint32_t HighScoreHeaderCrc(const THighScoreHeader& header)
{
    // The CRC covers the 96 bytes before the Crc field, so the Crc field itself and nothing after
    // it is hashed.
    return udata::CrcOf(&header, offsetof(THighScoreHeader, Crc));
}

uint32_t HighScoreEntryCrc(const THighScoreEntry& entry, const uint8_t* scores, std::size_t n)
{
    // Hashes the first 68 bytes of the entry, then feeds the score bytes into the same running
    // CRC. When n is zero, only the entry bytes count.
    uint32_t crc = udata::CrcOf(&entry, offsetof(THighScoreEntry, Crc));
    if (n > 0)
        udata::CrcFeed(scores, n, crc);
    return crc;
}

std::string HighScoreFileName(const std::string& tutorFileName)
{
    // An empty expansion means the stored path leaves the common folder, which is handled just
    // below.
    std::string path = udata::bridge::ExpandCommon(tutorFileName);
    if (path.empty())
        return {}; // a stored path that leaves the common folder has no high-score file
    // Drops the last four characters whatever they are, so "x/Tut.tut" becomes "x/Tut.HiS". A path
    // of fewer than four characters keeps them all and gets ".HiS" appended.
    if (path.size() >= 4)
        path.resize(path.size() - 4);
    return path + ".HiS";
}

std::string HighScoreDataFolderName(const std::string& highScoreFileName)
{
    // The tutor's name keeps the file recognisable; the CRC of the whole path keeps tutors of the
    // same name in different folders apart.
    std::string base = NameOf(highScoreFileName);
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    // "_" plus eight hex digits plus the terminator needs 10 bytes, which fits in 16.
    char tag[16];
    std::snprintf(tag, sizeof tag, "_%08X",
                  static_cast<unsigned>(udata::CrcOf(highScoreFileName.data(), highScoreFileName.size())));
    return udata::DataFolder() + "HighScores/" + base + tag + ".HiS";
}

std::string FindHighScoreFile(const std::string& tutorFileName)
{
    std::string beside = HighScoreFileName(tutorFileName);
    if (beside.empty())
        return {};
    std::string inData = HighScoreDataFolderName(beside);
    // The data-folder copy wins over the file beside the tutor, which matches the order
    // HighScoreTargetFile uses for writing.
    if (udata::FileExists(inData))
        return inData;
    return FindFileCaseInsensitive(beside);
}

uint8_t HighScoreValue(const TResultRec& rec, uint8_t weight)
{
    // Stays 0 when nothing was answered. Otherwise it is either a percentage from
    // CorrectPercentCut or the raw score, depending on the exercise.
    uint32_t p = 0;
    if (rec.Answered != 0)
        p = ScoreCountsAnswers(rec.Exercise) ? CorrectPercentCut(rec.Score, rec.Answered) : rec.Score;
    p = std::min<uint32_t>(p, 255);
    if (p == 0)
        return 0;
    // Scales by weight percent with a cap of 255. For example, score 80 with weight 50 gives
    // 50*80/100 = 40, while p 255 with weight 255 gives 650, which is cut to 255.
    return static_cast<uint8_t>(std::min<uint32_t>(uint32_t(weight) * p / 100u, 255));
}

void RecordHighScore(const TResultRec& rec, uint8_t weight)
{
    // Without a logged-in user nothing is saved and no message is shown.
    if (!CurrentUser)
        return;
    SaveHighScore(TutorFileName, CurrentUser->Rec, rec.Exercise, HighScoreValue(rec, weight), rec.LessonNumber);
}

namespace {

// The file a score is written to: the data-folder copy when it exists or when the tutor's folder
// (or its existing file) cannot be written; otherwise the file beside the tutor.
std::string HighScoreTargetFile(const std::string& tutorFileName)
{
    std::string beside = HighScoreFileName(tutorFileName);
    if (beside.empty())
        return {};
    std::string inData = HighScoreDataFolderName(beside);
    if (udata::FileExists(inData))
        return inData;
    if (std::string existing = FindFileCaseInsensitive(beside); !existing.empty())
        beside = existing;
    // An existing file must itself be writable; a file still to be created needs a writable
    // folder.
    bool writable = udata::FileExists(beside) ? HighScorePathWritable(beside) : HighScorePathWritable(FolderOf(beside));
    if (writable)
        return beside;
    // The data folder is created before its path is returned, so the open for writing can create
    // the file in it.
    udata::EnsureFolder(FolderOf(inData));
    return inData;
}

void Fail(const char* text) { udata::ShowMessage(text); }

} // namespace

bool SaveHighScore(const std::string& tutorFileName, const TUserRec& user, uint16_t slot, uint8_t score,
                   uint16_t lesson)
{
    // Lesson 0 or a slot outside 1..12 has no place in the file.
    if (!IsExerciseNumber(slot) || lesson < 1) {
        Fail("Error saving highscore (3)");
        return false;
    }
    const std::string target = HighScoreTargetFile(tutorFileName);
    if (target.empty()) {
        Fail("Error saving highscore (1)");
        return false;
    }
    // This call shows its own message on failure, so no Fail call follows here.
    DataFile f = OpenDataFileForWrite(target, "Error saving highscore (1)");
    if (!f.isOpen())
        return false;

    THighScoreHeader header;
    // A header that is short or fails its CRC is treated as absent and is rebuilt from the tutor
    // file.
    bool headerOk = f.Read(&header, sizeof header) == int64_t(sizeof header)
        && header.Crc == HighScoreHeaderCrc(header);
    if (!headerOk) {
        TTutorHeader tutor;
        if (!ReadTutorHeader(tutorFileName, tutor)) {
            Fail("Error saving highscore (2)");
            return false;
        }
        std::memset(&header, 0, sizeof header);
        // N, the number of score bytes per record, is taken from the tutor's word at index 12.
        header.N = tutor.Words[12];
        std::memcpy(header.Words, tutor.Words, sizeof header.Words);
        udata::Set(header.Title, tutor.Title, 51);
        header.Crc = HighScoreHeaderCrc(header);
        // Only the header is rewritten here; any records after byte 100 stay where they are.
        if (!f.Seek(0) || !udata::WriteAll(f, &header, sizeof header)) {
            Fail("Error saving highscore (1)");
            return false;
        }
    }

    const uint32_t n = header.N;
    // A slot's lessons occupy bytes Words[slot-1] up to Words[slot]-1. With Words[2]=10 and
    // Words[3]=15, slot 3 lesson 2 gives index 11 and passes, since 12 <= 15; lesson 6 gives 16 >
    // 15 and is refused.
    const uint32_t first = header.Words[slot - 1];
    const uint32_t index = first + lesson - 1;
    if (first + lesson > header.Words[slot] || index >= n) {
        Fail("Error saving highscore (3)");
        return false;
    }

    // One record is 72 + n bytes; buf holds exactly one record.
    std::vector<uint8_t> buf(sizeof(THighScoreEntry) + n);
    int64_t pos = sizeof header;
    bool found = false;
    if (!f.Seek(pos))
        return false;
    // Scans the records from offset 100 until one carries the user's id, leaving pos at that
    // record. A partial record counts as damage (error 4), and a read of nothing ends the scan
    // with pos at the end of the file.
    for (;;) {
        int64_t got = f.Read(buf.data(), int64_t(buf.size()));
        if (got == int64_t(buf.size())) {
            THighScoreEntry e;
            std::memcpy(&e, buf.data(), sizeof e);
            if (e.UserId == user.UserId) {
                found = true;
                break;
            }
            pos += got;
            continue;
        }
        if (got > 0) {
            Fail("Error saving highscore (4)");
            return false;
        }
        break; // end of the file: a new entry goes there
    }
    THighScoreEntry e;
    if (found) {
        std::memcpy(&e, buf.data(), sizeof e);
    } else {
        // A new record starts zeroed, so every lesson score not yet earned reads 0. The name and
        // class name are cut to 31 bytes.
        std::memset(&e, 0, sizeof e);
        std::fill(buf.begin(), buf.end(), 0);
        e.UserId = user.UserId;
        udata::Set(e.Name, UserFullName(udata::Get(user.FullName)), 31);
        std::string className;
        GetClassNameById(user.ClassId, className);
        udata::Set(e.ClassName, className, 31);
    }
    uint8_t* scores = buf.data() + sizeof e;
    // Only a higher score replaces the stored byte. An equal or lower score still rewrites the
    // record, unchanged apart from its recomputed CRC.
    if (scores[index] < score)
        scores[index] = score;
    // The CRC is recomputed over the updated entry and its score bytes, then copied into buf
    // before the write.
    e.Crc = HighScoreEntryCrc(e, scores, n);
    std::memcpy(buf.data(), &e, sizeof e);
    // Writes the record back at pos, which either overwrites the user's found record or appends a
    // new one at the end.
    return f.Seek(pos) && udata::WriteAll(f, buf.data(), int64_t(buf.size()));
}

bool LoadHighScores(const std::string& fileName, std::string& title)
{
    // The list is created on first use and kept for the rest of the run.
    if (!HighScoreList)
        HighScoreList = std::make_unique<std::vector<std::unique_ptr<tHighScoreListObject>>>();
    auto& list = *HighScoreList;
    // The data-folder copy stands in for a tutor folder that could not be written.
    std::string path = fileName.empty() ? std::string() : HighScoreDataFolderName(fileName);
    if (!udata::FileExists(path))
        path = FindFileCaseInsensitive(fileName);
    // Reading never creates a file: a missing one is an empty list.
    DataFile f = udata::OpenExistingForRead(path);
    // A file that cannot be opened empties the list and returns false.
    if (!f.isOpen()) {
        list.clear();
        return false;
    }
    std::size_t filled = 0;
    bool result = false;
    THighScoreHeader header;
    // When the header is not whole, result stays false and the resize at the end empties the list.
    if (f.Read(&header, sizeof header) == int64_t(sizeof header)) {
        result = true;
        title = udata::Get(header.Title);
        const uint32_t n = header.N;
        std::vector<uint8_t> buf(sizeof(THighScoreEntry) + n);
        // Reading stops at the first incomplete record, so a trailing fragment is ignored.
        while (f.Read(buf.data(), int64_t(buf.size())) == int64_t(buf.size())) {
            THighScoreEntry e;
            std::memcpy(&e, buf.data(), sizeof e);
            const uint8_t* scores = buf.data() + sizeof e;
            if (filled >= list.size())
                list.push_back(std::make_unique<tHighScoreListObject>());
            tHighScoreListObject& o = *list[filled++];
            // The object is reset so that no data from a previous load remains in a reused object.
            o = tHighScoreListObject();
            o.UserId = e.UserId;
            o.Name = udata::Get(e.Name);
            o.ClassName = udata::Get(e.ClassName);
            for (int slot = 1; slot <= 12; ++slot) {
                // Lesson starts that point past the N score bytes count only the bytes that exist.
                uint32_t from = std::min<uint32_t>(header.Words[slot - 1], n);
                uint32_t to = std::min<uint32_t>(header.Words[slot], n);
                uint32_t sum = 0;
                for (uint32_t i = from; i < to; ++i)
                    sum += scores[i];
                o.Scores[slot] = sum;
                o.Scores[0] += sum;
            }
        }
    }
    list.resize(filled);
    return result;
}

} // namespace kv
