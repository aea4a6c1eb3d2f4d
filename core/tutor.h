#pragma once
// Tutor files (".tut"): a course of lessons, each for one exercise with its own setup block, question
// count, pass marks and an introduction text; optionally the tutor's own definitions table. Both the
// current format and the older (version-4) format are read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#include "core/exercise_setup.h"
#include "core/rhythm_setup.h"

namespace kv {

class TUserInfo;
struct TDefinitionsTable;

constexpr uint16_t TutorFormatCurrent = 24234; // $5EAA
constexpr uint16_t TutorFormatOlder = 24229;   // $5EA5
constexpr std::size_t DefinitionsTableSize = 54360;
constexpr std::size_t OlderDefinitionsTableSize = 26940;
constexpr std::size_t TutorLessonSetupSize = 166; // the largest exercise block (item block)

#pragma pack(push, 1)
// A lesson's exercise setup: the block of its exercise in the setup record's layout.
union TTutorLessonSetup {
    TItemExerciseSetup Item;     // exercises 1, 2, 3, 7, 8, 10, 12
    TRhythmExerciseSetup Rhythm; // exercises 4, 5, 6, 11
    TMelodyExerciseSetup Melody; // exercise 9
    uint8_t Bytes[TutorLessonSetupSize];
    TTutorLessonSetup()
        : Bytes{}
    { }
};

struct TTutorFileHeader { // current format, 448 bytes
    uint16_t Format;
    uint8_t Title[52];
    uint8_t Text1[256];
    uint8_t Text2[40];
    uint16_t Words[20];
    uint8_t Unread[58];
};

struct TTutorFileHeaderV4 { // older format, 448 bytes
    uint8_t Title[52];
    uint8_t Text1[256];
    uint8_t Text2[40];
    uint16_t Words[20];
    uint16_t Format;
    uint8_t Unread[58];
};

struct TTutorLessonRec { // 236 bytes
    uint8_t Name[52];
    uint8_t Exercise; // not interpreted here
    uint8_t HighScoreWeight;
    uint8_t PassMark;   // percent
    uint8_t RepeatMark; // percent
    uint16_t QuestionCount;
    TTutorLessonSetup Setup; // copied into ExerciseSetup with StoreExerciseBlock
    uint8_t Reserved[10];
    uint16_t TextLength;
};

struct TTutorLessonRecV4 { // 448 bytes
    uint8_t Name[52];
    uint8_t Unread52[256];
    uint8_t PassMark;
    uint8_t RepeatMark;
    uint16_t QuestionCount;
    uint8_t Unread312[4];
    uint8_t Block[130]; // the exercise's version-4 block (82, 44 or 29 bytes)
    uint16_t TextLength;
};
#pragma pack(pop)

static_assert(sizeof(TTutorLessonSetup) == TutorLessonSetupSize);
static_assert(sizeof(TItemExerciseSetup) == TutorLessonSetupSize);
static_assert(sizeof(TRhythmExerciseSetup) <= TutorLessonSetupSize);
static_assert(sizeof(TMelodyExerciseSetup) <= TutorLessonSetupSize);
static_assert(std::is_trivially_copyable_v<TTutorLessonSetup>);
static_assert(sizeof(TTutorFileHeader) == 448);
static_assert(offsetof(TTutorFileHeader, Title) == 2);
static_assert(offsetof(TTutorFileHeader, Text1) == 54);
static_assert(offsetof(TTutorFileHeader, Text2) == 310);
static_assert(offsetof(TTutorFileHeader, Words) == 350);
static_assert(sizeof(TTutorFileHeaderV4) == 448);
static_assert(offsetof(TTutorFileHeaderV4, Text1) == 52);
static_assert(offsetof(TTutorFileHeaderV4, Text2) == 308);
static_assert(offsetof(TTutorFileHeaderV4, Words) == 348);
static_assert(offsetof(TTutorFileHeaderV4, Format) == 388);
static_assert(sizeof(TTutorLessonRec) == 236);
static_assert(offsetof(TTutorLessonRec, HighScoreWeight) == 53);
static_assert(offsetof(TTutorLessonRec, QuestionCount) == 56);
static_assert(offsetof(TTutorLessonRec, Setup) == 58);
static_assert(offsetof(TTutorLessonRec, TextLength) == 234);
static_assert(sizeof(TTutorLessonRecV4) == 448);
static_assert(offsetof(TTutorLessonRecV4, PassMark) == 308);
static_assert(offsetof(TTutorLessonRecV4, QuestionCount) == 310);
static_assert(offsetof(TTutorLessonRecV4, Block) == 316);
static_assert(offsetof(TTutorLessonRecV4, TextLength) == 446);

// The header as held in memory.
struct TTutorHeader {
    uint16_t Format = 0;
    std::string Title;
    std::string Text1;
    std::string Text2;
    uint16_t Words[20] = {}; // lesson starts; slot n has the lessons Words[n-1] .. Words[n]-1
    // Lessons of exercise slot n (1..20): Words[n] - Words[n-1], 0 when not positive.
    int LessonCount(int slot) const;
};

class TTutorObject {
public:
    TTutorLessonRec Rec{};
    std::string Text;
};

using TLessonList = std::vector<std::unique_ptr<TTutorObject>>;

extern TTutorHeader TutorHeader;
extern std::string TutorFileName;
// The loaded tutor's lessons per exercise, index 1..12 (index 0 unused).
extern std::array<TLessonList, 13> LessonLists;

// What the tutor routines need from the rest of the program. An empty entry means the built-in
// behaviour (given after the struct); tests and the main window fill in what they need.
struct TutorServices {
    // Copies the names of the built-in items of the current Definitions into a tutor's table.
    std::function<void(uint8_t* tutorTable)> CopyBuiltInNames;
    // A loaded tutor needs its own items: put the user's table aside and use the tutor's.
    std::function<void(const uint8_t* tutorTable)> UseTutorDefinitions;
    // Called after a tutor's table became Definitions (the exercise-setup window takes it over).
    std::function<void()> DefinitionsReplaced;
    // The user's own table goes back (ResetTutor).
    std::function<void()> RestoreUserDefinitions;
    // Every exercise screen forgets its current lesson (ResetTutor).
    std::function<void()> ClearScreenLessons;
    // Converts the older definitions table (26,940 bytes) into the current one (54,360 bytes).
    std::function<void(const uint8_t* older, uint8_t* table)> ConvertOlderDefinitions;
    // Converts an older lesson's version-4 block of `exercise` into the current block (default: the
    // setup conversion of older versions).
    std::function<bool(int exercise, const uint8_t* v4Block, TTutorLessonSetup& block)> ConvertOlderLessonBlock;
    // The language of the tutor files (default: the settings' Language, "English" when empty).
    std::function<std::string()> Language;
};
TutorServices& Tutor();

// The built-in behaviour over Definitions, SavedDefinitions and DefinitionsSaved: the names of the
// 37 intervals, 27 chords, 26 inversions and 31 scales come from Definitions, and so do those of
// chords 28..31 where the tutor and Definitions both hold the built-in chord there (the tutor under
// its built-in name); the user's table is put aside once (unless already) and the tutor's takes its
// place; ResetTutor puts the user's back.
void TutorCopyBuiltInNames(uint8_t* tutorTable);
void TutorUseDefinitions(const uint8_t* tutorTable);
void TutorRestoreUserDefinitions();

// Whether chord `item` (1..120) of table is the chord the built-in table has there, by its tones.
// Chords 28..31 are filled in the built-in table, yet a user or a tutor may put chords of its own
// in their places.
bool IsBuiltInChord(const TDefinitionsTable& table, int item);

std::string TutorFallbackTitle(const std::string& fileName);

bool ReadTutorHeader(const std::string& fileName, TTutorHeader& header);
// Exercise 0 loads the whole tutor (into new objects; the loaded tutor is replaced only on success).
// Another exercise reads only that exercise's lessons into `lessons` (when given) and changes no
// global list.
bool LoadTutorFile(const std::string& fileName, int exercise, TLessonList* lessons = nullptr);
void ResetTutor();
bool FindTutorFile(std::string& fileName, bool jazz);
bool OpenUserTutor(TUserInfo& user, bool fallback);

// Parsing a whole tutor image (used by LoadTutorFile; exposed for tests).
struct ParsedTutor {
    TTutorHeader Header;
    bool Older = false;
    std::vector<uint8_t> Definitions; // 54,360 bytes, current form
    std::array<TLessonList, 13> Lessons;
    bool NeedsOwnDefinitions = false;
};
// Fills `out` for exercise 0 (all) or one exercise; false with `error` set on a damaged file.
bool ParseTutorImage(const uint8_t* data, std::size_t size, const std::string& fileName, int exercise, ParsedTutor& out,
                     std::string& error);
// Whether an image is a whole, usable tutor: its header, definitions, every lesson and text read,
// and the lessons of each exercise as many as the header says. False with `error` saying why.
bool CheckTutorImage(const uint8_t* data, std::size_t size, const std::string& fileName, std::string& error);
// The same for a file, read whole (a missing or unreadable file is no tutor either).
bool CheckTutorFile(const std::string& fileName, std::string& error);
// Decodes and checks a 448-byte header of either format.
bool DecodeTutorHeader(const uint8_t* data, std::size_t size, TTutorHeader& header, bool& older);

// Writing a tutor (the course compiler): the current format. The header's lesson-start words are
// worked out from the lessons (slot n's lessons follow those of slots 1..n-1); Text1 holds the
// tutor's description (at most 255 bytes) and Text2 its author (at most 39 bytes). Each lesson's
// TextLength is set from its text (cut to 65,535 bytes).
std::vector<uint8_t> BuildTutorImage(const std::string& title, const std::string& description,
                                     const std::string& author, const uint8_t* definitions,
                                     const std::array<TLessonList, 13>& lessons);
// Replaces the file atomically with the image; false with `error` set when it cannot be written.
bool WriteTutorFile(const std::string& fileName, const std::vector<uint8_t>& image, std::string& error);

// The lesson's fields and its setup block brought into the ranges the rest of the program uses.
void ClampLessonRec(TTutorLessonRec& rec);
void ClampLessonSetup(int exercise, TTutorLessonSetup& block);

} // namespace kv
