#pragma once
// High scores of a tutor: the ".HiS" file beside the tutor file (or, when the tutor's folder cannot
// be written, in the data folder) keeps every user's best weighted score of each lesson.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct TResultRec;
struct TUserRec;

#pragma pack(push, 1)
struct THighScoreHeader {
    uint16_t N;         // lessons of the tutor (the 13th lesson-start word)
    uint16_t Words[20]; // the tutor's lesson-start words
    uint8_t Title[52];  // at most 51 bytes
    uint16_t Unused;
    uint32_t Crc; // standard CRC-32 of bytes 0..95
};

struct THighScoreEntry { // followed by N score bytes
    uint16_t UserId;
    uint8_t Name[32];      // at most 31 bytes
    uint8_t ClassName[32]; // at most 31 bytes
    uint16_t Unused;
    uint32_t Crc; // CRC-32 of bytes 0..67, then fed with the N score bytes
};
#pragma pack(pop)

static_assert(sizeof(THighScoreHeader) == 100);
static_assert(offsetof(THighScoreHeader, Words) == 2);
static_assert(offsetof(THighScoreHeader, Title) == 42);
static_assert(offsetof(THighScoreHeader, Crc) == 96);
static_assert(sizeof(THighScoreEntry) == 72);
static_assert(offsetof(THighScoreEntry, Name) == 2);
static_assert(offsetof(THighScoreEntry, ClassName) == 34);
static_assert(offsetof(THighScoreEntry, Crc) == 68);

class tHighScoreListObject {
public:
    uint16_t UserId = 0;
    std::string Name;
    std::string ClassName;
    uint32_t Scores[13] = {}; // 0 the total, 1..12 per exercise slot
};

// Created on first use, kept for the run.
extern std::unique_ptr<std::vector<std::unique_ptr<tHighScoreListObject>>> HighScoreList;

uint32_t HighScoreHeaderCrc(const THighScoreHeader& header);
uint32_t HighScoreEntryCrc(const THighScoreEntry& entry, const uint8_t* scores, std::size_t n);

// The ".HiS" file beside the tutor: the expanded tutor path with its last four characters replaced.
std::string HighScoreFileName(const std::string& tutorFileName);
// Where the scores of that tutor live when its folder cannot be written: in the data folder.
std::string HighScoreDataFolderName(const std::string& highScoreFileName);
// The file the scores of a tutor are read from: the data-folder copy when there is one, else the
// file beside the tutor. Never creates anything.
std::string FindHighScoreFile(const std::string& tutorFileName);

// The lesson value of a stored tutor result, given to SaveHighScore for the logged-in user.
uint8_t HighScoreValue(const TResultRec& rec, uint8_t weight);
void RecordHighScore(const TResultRec& rec, uint8_t weight);
// Keeps `score` for lesson `lesson` (1-based within exercise slot `slot`) when it beats the user's
// earlier best. False when nothing could be stored.
bool SaveHighScore(const std::string& tutorFileName, const TUserRec& user, uint16_t slot, uint8_t score,
                   uint16_t lesson);
// Fills HighScoreList from a ".HiS" file (or its data-folder copy); True when its header was whole.
bool LoadHighScores(const std::string& fileName, std::string& title);

// Whether a folder (for a new file) or an existing file may be written; replaceable in tests.
extern std::function<bool(const std::string& path)> HighScorePathWritable;

} // namespace kv
