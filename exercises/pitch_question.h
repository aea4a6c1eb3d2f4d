#pragma once
// The question model of the pitch exercise screens (chords, inversions, intervals, scales, melodic
// dictation, progressions, interval singing): the kind table, the item and key lists a kind builds
// from its setup block, the question bag, and question generation. Plain logic without widgets; the
// screen (exercises/akkord.h) owns one model and shows what it holds.
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/question_tone.h"
#include "core/tone_naming.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// Kinds of pitch screen, numbered as the screens number them.
enum TPitchKind : uint8_t {
    KindChordID = 0,
    KindChordInvID = 1,
    KindIntervalID = 2,
    KindScaleID = 3,
    KindMelodicDict = 4,
    KindChordProgID = 5,
    KindIntervalSing = 6,
};
constexpr int PitchKindCount = 7;

struct TPitchKindInfo {
    uint8_t Kind;
    int Exercise;
    int HelpContext;      // 0 not set
    uint8_t ToneCapacity; // question tones; answer tones are twice as many
    uint8_t MaxSameNote;  // times one MIDI note may stand in an answer
    bool StaffShowsChords;
    int FixedItemCount;
    int ItemsOffered; // items read from the block, 0 none
};
extern const std::array<TPitchKindInfo, PitchKindCount> PitchKinds;
// The kind of a pitch screen (IsPitchScreen); -1 for the other exercises.
int PitchKindOfExercise(int exercise);

// One item of a kind: its voicings (element 0 the definition in root position, notes as semitones
// above the item's C; further elements its inversions), its result and its name.
struct TPitchItem {
    std::vector<TChordRecord> Voicings;
    int32_t ItemResult = 0;
    std::string Name;
    int Button = 0; // pool button number 1..120, 0 none
};

// A chord that belongs to a key rather than to a root of its own: its definition does not begin on
// the C it is written over (the Neapolitan and the augmented sixths, whose C is their key's tonic).
bool BelongsToKey(const TPitchItem& item);
// The key of such a chord is minor when the chord holds the minor third or the minor sixth of it.
bool KeyOfItemIsMinor(const TPitchItem& item);

// What a generation did.
enum class TGenerateResult { Ok, NoItems, NoRootCandidate, NoMelodyGenerator };

inline constexpr const char* NoRootCandidateMessage
    = "Error: unable to choose a root tone with current limitations on tone range";

// Melodic dictation: the melody generator fills tones[0..count-1], the root, and the key and minor
// flag the staff shows (it gets the question's key in staffKey). A model uses its own Generator when
// set (the screen sets one over the program's melody generator), else the one installed here (tests);
// with neither it makes no question.
using TMelodyGenerator = std::function<void(const TMelodyExerciseSetup& setup, const TDefinitionsTable& table,
                                            std::vector<TQuestionTone>& tones, uint16_t& count, uint8_t& root,
                                            int32_t& staffKey, uint8_t& staffMinor)>;
TMelodyGenerator SetMelodyGenerator(TMelodyGenerator generator);
const TMelodyGenerator& MelodyGenerator();

class TPitchQuestion {
public:
    explicit TPitchQuestion(uint8_t kind);

    // ---- kind constants
    uint8_t Kind = 0;
    uint8_t ToneCapacity = 12;
    uint8_t MaxSameNote = 1;
    bool StaffShowsChords = true;
    int32_t FixedItemCount = 0;

    // ---- item list, bag and keys
    std::array<TPitchItem, kMaxItems + 1> Items{}; // [1..120]
    std::vector<uint8_t> ItemList;                 // selected items, ascending
    std::vector<uint8_t> QuestionBag;
    int32_t BagFill = 0;
    uint8_t LowestTone = 53;
    int ToneSpan = 19;
    std::array<uint8_t, 3> PlayStyles{};
    uint8_t PlayStyleCount = 1;
    std::vector<int32_t> KeyList; // key signatures -6..5
    uint8_t KeyOrder = 0;
    int32_t KeyIndex = 1; // 1-based
    uint8_t PositionMode = 0;
    uint8_t RootToneMode = 0;
    uint8_t InversionMode = 0;
    uint8_t PlayTonic = 0;
    uint8_t TonicKind = 0;
    uint8_t ProgressionInversions = 0;
    uint8_t AddRootBass = 0;
    uint8_t RemoveFifth = 0;
    uint8_t RhythmMode = 0;
    uint8_t NoteValue = 1;   // the note-entry value
    uint8_t NoteToolSet = 3; // the screen's note-entry tool set
    // Questions of the running tutor lesson, 0 outside a lesson: set before the setup is applied, it
    // sizes the question bag for the lesson, which is then never refilled.
    int LessonQuestionCount = 0;
    TMelodyGenerator Generator; // melodic dictation (see TMelodyGenerator)

    // ---- the question
    uint8_t PlayStyle = 0;
    uint8_t Descending = 0;
    uint16_t ToneCount = 0;
    uint8_t CurrentItem = 0;
    int32_t Inversion = 0;
    uint8_t PreviousItem = 0;
    uint8_t Root = 60;
    uint8_t PreviousRoot = 0;
    int32_t FirstStep = 0;
    int32_t ReferenceTone = -1;
    uint8_t AnsweredItem = 0;
    std::vector<TQuestionTone> QuestionTones;
    int32_t StaffKey = 0;   // the staff's key signature
    uint8_t StaffMinor = 0; // the staff's minor flag
    int32_t QuestionHigh = 60, QuestionLow = 60;
    // Progressions: the voiced question (36 tones) and its 13 chord boundaries.
    std::vector<TQuestionTone> VoicedQuestion;
    std::array<int, 13> ChordBoundaries{};
    // Root candidates of the last generation (for tests and the screen).
    std::vector<int> Candidates;

    // ---- setup
    size_t ItemCount() const { return ItemList.size(); }
    int KeyCount() const { return int(KeyList.size()); }
    // Applies the kind's block of setup (clearing the block's inversion byte in setup where the kind
    // does) over the definitions table.
    void ApplySetup(TExerciseSetupRec& setup, const TDefinitionsTable& table);
    void BuildItemList(const TItemExerciseSetup& block, int count, const uint8_t* toneCounts,
                       const TChordEntry* entries, const std::vector<std::string>& names);
    void BuildKeyList(const TSetupKeyBlock& keys);

    // ---- generation
    uint8_t DrawFromBag();
    TGenerateResult GenerateQuestion(const TDefinitionsTable& table, const TMelodyExerciseSetup* melody = nullptr);
    // The tones of item's voicing v at root, spelled and ordered as the question's tones are (for
    // showing an answer given with an item button). Not for progressions.
    std::vector<TQuestionTone> ItemTones(int item, size_t v, int root) const;
    // The chords of a progression's voicing on root: each chord's root spelled by its degree in the
    // staff's key, its type in the chord index.
    std::vector<TQuestionTone> ProgressionChords(const TChordRecord& voicing, int root,
                                                 const TDefinitionsTable& table) const;
    // Progressions: whether the k-th item of ItemList (0-based) has as many chords as the question.
    bool ItemFitsQuestion(size_t k) const;
    bool IsMinorLikeChordType(int type) const;
    // Major tonic pitch class of the staff's key.
    int TonicPitch() const;

private:
    void FindRootCandidates(int mode, int R, int T, int minor);
    // The letter step of the C of a chord of chord identification in the staff's key, firstStep as
    // the question spells it: a chord that belongs to a key writes its C as that key's tonic with the
    // fewest accidentals (C-sharp minor rather than D-flat minor).
    int ChordFirstStep(const TPitchItem& item, int root, int firstStep) const;
    bool InScale(int pitch, int T) const;
};

// Makes a model of each kind's setup easier to test: the item names of a kind from the table.
std::vector<std::string> PitchItemNames(uint8_t kind, const TDefinitionsTable& table);

} // namespace kv
