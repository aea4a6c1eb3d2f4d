#pragma once
// The rhythm engine: one object per rhythm screen (and one for the melody generator) holding a
// rhythm as lists of note records, the rules from which rhythms are made, the knowledge of the
// time signatures, and the options of the rhythm exercises.
//
// Everything here is plain logic: generation, beaming, swing, the playback event lists, clap
// timing and clap marking. The note pictures come through a small hook that the rhythm options
// dialog fills (IRhythmGlyphSource); the rhythm is drawn into the staff frames the object holds.
//
// Time is counted in ticks, 672 to a quarter note. n ticks last n * 90 div tempo ms, t ms are
// t * tempo div 90 ticks (tempo in quarter notes per minute).
#include "core/question_tone.h"
#include "core/rhythm_setup.h"
#include "engine/staff.h"
#include "platform/wave_player.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kv {

class ISequencer;
class TMidiOut;

// ---------------------------------------------------------------- note records

// Timing marks of a note (set by clap marking and dictation marking).
enum : uint8_t { MarkLate = 0, MarkEarly = 1, MarkMissed = 2, MarkOnTime = 3, MarkNone = 4 };
// Length marks of a note.
enum : uint8_t { LengthTooLong = 0, LengthTooShort = 1, LengthRight = 3 };

inline constexpr int32_t NoClapDeviation = 32767;

struct TRhythmNote {
    int32_t Ticks = 0;       // written duration
    uint8_t Value = 0;       // 1 whole .. 6 thirty-second
    uint8_t Kind = 0;        // 0 plain, 1 dotted, 2 triplet
    uint8_t Rest = 0;        // the note is a rest
    uint8_t Tied = 0;        // tied to the note before it (sounds as one note with it)
    uint8_t Filler = 0;      // a rest that note entry inserted to complete a bar
    int32_t StartMs = 0;     // start in ms from the first note
    uint8_t TripletPos = 0;  // 1..3 inside its triplet, 0 for other kinds
    uint8_t Bar = 0;         // bar number from 1
    uint8_t BarEnd = 0;      // 1 ends a bar, 2 the last note of the list
    uint8_t BeamGroup = 0;   // 0 = not beamed
    uint8_t OnPulse = 0;     // see GenerateRhythm
    uint8_t BeamBreak = 0;   // the secondary beams break before this note
    int32_t X = 0;           // place on the staff (drawing)
    int32_t Row = 0;         // staff row (drawing)
    int32_t PlayedTicks = 0; // sounding duration after swing
    uint8_t Accent = 0;      // 0..3, 3 the strongest
    uint8_t TimingMark = MarkNone;
    uint8_t LengthMark = LengthRight;
    int32_t ClapIndex = 0;               // the clap matched to the note
    int32_t Deviation = NoClapDeviation; // clap time minus note time in ms
};

// A recorded clap. Times in ms from the timing reference.
struct TClapRecord {
    int32_t PressMs = 0; // raw clock time while timing is pending
    int32_t ReleaseMs = 0;
    int32_t PressX = 0; // pixels from the left of PressNote's place
    int32_t ReleaseX = 0;
    int32_t PressNote = 0;
    int32_t ReleaseNote = -1; // -1 while held
    int32_t MatchedNote = -1; // -1 after placing, 0 not matched, else the note
};

// One change of the error-detection rhythm.
struct TRhythmChange {
    uint16_t Note = 0;      // note number of list 0
    uint8_t ChangeKind = 0; // 0 the note becomes a rest, 1 it is split in two halves
    uint8_t Spare = 0;
};

// One step of the notation entry's undo stack.
struct TNotationUndoStep {
    TRhythmNote Note;
    uint8_t Action = 0;     // 0 a note was inserted, 1 a note was deleted
    int32_t Position = 0;   // note index
    uint8_t GroupStart = 0; // first step of one user action
};

// One item of a generation pattern.
struct TRhythmSetupItem {
    uint8_t Value = 0;
    uint8_t Kind = 0;
    uint8_t Unused[2] = {};
};

// ---------------------------------------------------------------- sizes

inline constexpr int RhythmListCapacity = 770;                     // notes per list
inline constexpr int RhythmNoteCount = 2 * RhythmListCapacity + 1; // indices 0..1540
inline constexpr int RhythmMaxPatterns = 200;
inline constexpr int RhythmMaxItems = 200;
inline constexpr int RhythmMaxCombinations = 13;
inline constexpr int RhythmStepListCapacity = 100;
inline constexpr int RhythmMaxBars = 12;
inline constexpr int RhythmMaxClaps = 770;
inline constexpr int RhythmMaxChanges = 5;
inline constexpr int RhythmUndoCapacity = 24;

// ---------------------------------------------------------------- hooks

// Where the pictures come from: the rhythm options dialog fills them from its buttons (it exists
// before any rhythm object is made). Without a source the pictures stay empty.
class IRhythmGlyphSource {
public:
    virtual ~IRhythmGlyphSource() = default;
    // The six note-value pictures, whole to thirty-second; false when they cannot be read.
    virtual bool NoteValueGlyphs(std::array<QImage, 6>& glyphs) = 0;
    // The picture of time signature 1..14 (empty when there is none).
    virtual QImage TimeSignatureGlyph(int number) = 0;
};
// Installs the source (not owned; nullptr = none) and returns the one installed before.
IRhythmGlyphSource* SetRhythmGlyphSource(IRhythmGlyphSource* source);

// ---------------------------------------------------------------- tap sound

// The wave of the tap sound (null when none is loaded) and the tap sound chosen: 0 clap, 1 piano.
extern std::shared_ptr<const TWaveData> ClapWaveStream;
extern uint8_t RhythmSoundIndex;

// Loads MediaPath + the settings' TapWaves[RhythmSoundIndex] into ClapWaveStream, or frees the
// stream when that name is empty. sampleRate 0: the wave player's rate. A file that cannot be read
// is reported and leaves no stream.
void LoadClapSound(int sampleRate = 0);
// Chooses the tap sound; reloads the wave when the sound-card delay is in use and the index changed.
void SelectClapSound(uint8_t Index);

// ---------------------------------------------------------------- time arithmetic

// n ticks last n * 90 div tempo ms; t ms are t * tempo div 90 ticks. A tempo below 1 counts as 1.
int32_t RhythmTicksToMs(int64_t ticks, int tempo);
int32_t RhythmMsToTicks(int64_t ms, int tempo);

// Width in pixels of a note of n written ticks for a notation spacing (0 proportional, 1 and 2
// compressed, other values all notes equal).
int NoteWidth(int ticks, int notationSpacing);

// ---------------------------------------------------------------- the rhythm objects

class tBasicRhythm {
public:
    tBasicRhythm();
    virtual ~tBasicRhythm();
    tBasicRhythm(const tBasicRhythm&) = delete;
    tBasicRhythm& operator=(const tBasicRhythm&) = delete;

    // Setup: turns a rhythm block into the generation rules; empties both note lists.
    void ApplySetup(const TRhythmExerciseSetup& Block);
    // Makes time signature 1..14 current: BeatTicks, BarTicks and GroupTicks follow it.
    void SelectTimeSignature(int Number);

    // Position queries: p in ticks, taken modulo BarTicks, in the current time signature's groups.
    bool IsOnPulse(int p) const;
    bool IsGroupStart(int p) const;
    int GroupTicksAt(int p) const;
    int TicksToGroupEnd(int p) const;
    // A rest of the bar or group of p ticks can be filled with the allowed patterns.
    bool IsReachable(int p) const;

    // Generation (a new rhythm in list 0), beams and swing of a list (0 or 1).
    void GenerateRhythm();
    void GroupBeams(int List);
    void ApplySwing(int List);

    // Exchange of list 0 with the melody generator's tones.
    void LoadMelodyNotes(const TQuestionTone* Tones, int Count);
    void StoreMelodyNotes(TQuestionTone* Tones, int Last) const;

    // Playback (through MidiOut and the sequencer). Cue codes are CueBase + an offset.
    void QueueCountInBar(uint8_t CueAtEnd, uint8_t CueBeforeEnd, bool Sound, bool PadTrack1);
    void QueueCountIn(uint8_t CueBase, int Count);
    void QueueRhythm(uint8_t CueBase, int List, bool LeadIn);
    void QueueTapSound(int Duration);

    // Playback goes to this output and sequencer (null: the program's MidiOut and Sequencer()).
    void SetPlaybackTarget(TMidiOut* out, ISequencer* sequencer);

    // Index range of a list's notes: first index, and the last used index (first - 1 when empty).
    static int FirstIndex(int List) { return List * RhythmListCapacity + 1; }
    int LastIndex(int List) const { return NoteEnd[List == 0 ? 0 : 1]; }
    int NoteCountOf(int List) const { return LastIndex(List) - FirstIndex(List) + 1; }

    // ------------------------------------------------------------ fields
    std::array<QImage, 6> NoteValueGlyphs;
    std::array<QImage, TimeSignatureCount + 1> TimeSignatureGlyphs; // [1..14]

    std::array<TRhythmSetupItem, RhythmMaxItems + 1> SetupItems{}; // [1..200]
    std::array<int32_t, RhythmMaxPatterns + 1> PatternEnds{};      // [0..200]
    std::array<int32_t, RhythmMaxPatterns + 1> PatternTicks{};     // [1..200]
    int32_t PatternCount = 0;
    uint32_t SyncopationPatterns = 0; // bit k: pattern k + 1 is the syncopation

    std::array<int32_t, RhythmStepListCapacity> PossibleNewStep{};
    int32_t PossibleNewStepCount = 0;
    std::array<int32_t, RhythmStepListCapacity> AltPossibleNewStep{};
    int32_t AltPossibleNewStepCount = 0;

    std::array<int32_t, RhythmMaxCombinations> Combinations{};
    int32_t CombinationCount = 0;

    std::array<uint8_t, TimeSignatureCount> TimeSignatures{};
    uint8_t TimeSignatureCountAllowed = 0;

    uint8_t Ties = 0;
    uint8_t Rests = 0;
    uint8_t Swing = 0;

    std::unique_ptr<tBasicStaff> StaffFrame; // shows list 0; the screens attach their widgets to it
    tBasicStaff* SecondFrame = nullptr;      // shows list 1; owned by the screen that made it

    std::array<TTimeSignatureDef, TimeSignatureCount + 1> TimeSignatureDefs{};

    std::array<TRhythmNote, RhythmNoteCount> Notes{};
    std::array<uint16_t, 2> NoteEnd{0, RhythmListCapacity};

    uint8_t CurrentTimeSignature = 4;
    int32_t BarTicks = RhythmTicksPerWhole;
    int32_t BeatTicks = RhythmTicksPerQuarter;
    std::array<uint16_t, 4> GroupTicks{};

    uint8_t Bars = 1;
    uint8_t ForcedLastValue = 0;

    std::array<std::array<int32_t, RhythmMaxBars + 1>, 2> BarLineX{}; // [list][1..12]
    std::array<std::array<int32_t, RhythmMaxBars + 1>, 2> BarRow{};

    uint8_t TimingPending = 0;
    uint8_t StartsWithBarRest = 0;
    uint8_t EvaluateLength = 0;
    uint8_t Corrections = 0;
    uint8_t Evaluation = 0;
    uint8_t ClapsShown = 0;

protected:
    TMidiOut* Out() const;
    ISequencer& Seq() const;
    // Adds a wait on track 1 (only while the MIDI output is open; negative waits count as 0).
    void QueueTrack1Wait(int64_t ticks);
    void QueueTrack1Note(int channel, int note, int velocity, int64_t ticks);
    // A fresh note record with nothing marked.
    static TRhythmNote FreshNote();

private:
    void AppendItem(int Value, int Kind, bool StartsPattern);
    void MakeCombinations();
    void AddStep(bool Fits, int Pattern, int Weight);
    // The group of position q (0 <= q < BarTicks): its start and length.
    void GroupAt(int q, int& start, int& length, int& pulses) const;
    void UndoBeamGroup(int From, int First, int Group);

    TMidiOut* out_ = nullptr;
    ISequencer* sequencer_ = nullptr;
};

class tClapRhythm : public tBasicRhythm {
public:
    tClapRhythm();

    // With Start: sets the timing reference; without: records a press. Time 0 = now.
    void UpdateClapTiming(bool Start, int64_t Time);
    // Records the release of the last clap. Time 0 = now.
    void ReleaseClap(int64_t Time);
    // Marks every note of list 0 and returns the score 0..100; sets Text.
    int CalculateResult(std::string& Text);
    // Places clap k's press on the staff (PressNote, PressX).
    void LocateClap(int k);
    // Computes the notes' StartMs at TempoInUse (the record after the last note gets the end).
    void ComputeStartTimes();
    // The student's claps with the metronome.
    void PlayClaps(uint8_t CueBase);

    std::array<TClapRecord, RhythmMaxClaps + 1> Claps{}; // [0] holds the reference in PressMs
    int16_t ClapCount = 0;
    int16_t TempoSet = 120;
    int16_t TempoInUse = 120;

    // Called when clap k was placed or released (the drawing redraws its mark).
    std::function<void(int k)> OnClapChanged;

private:
    int PlayedMs(int n) const;
    void PlaceTime(int32_t time, int from, int barAllowance, int snapMargin, int32_t& note, int32_t& offset) const;
    int CalculateResultUnchecked(std::string& Text);
};

class tCorrectionRhythm : public tBasicRhythm {
public:
    // Writes a copy of list 0 with up to Corrections changes (no two on neighbouring notes) into
    // list 1 and the changes into Changes; false (with a message) when no note can be changed.
    // Defined in rhythm_changes.cpp.
    bool MakeChanges();

    std::array<TRhythmChange, RhythmMaxChanges> Changes{};
    uint8_t ChangeCount = 0;
};

class tNotationRhythm : public tBasicRhythm {
public:
    tNotationRhythm();

    // Note entry into list 1 (defined in rhythm_notation.cpp). Position: a note index of list 1;
    // InsertNote with Position <= 0 appends, DeleteNote with a position outside the list deletes the
    // last note. UndoMode 0 no undo step, 1 a step that starts a group, 2 a step that continues it.
    void InsertNote(int Position, TRhythmNote Note, uint8_t UndoMode);
    void DeleteNote(int Position, uint8_t UndoMode);
    // Inserts a filler rest (no undo step).
    void AddRest(int Position, int Value, bool Dotted);
    // Completes every bar of list 1 with filler rests.
    void RebuildBars();
    // Bars, accents, bar ends, pulses, beams and swing of list 1; then OnEntryChanged.
    void UpdateEntry();
    void PushUndo(uint8_t Action, int Position, bool GroupStart, const TRhythmNote& Note);
    // Reverses the steps of the last user action; false when the stack is empty.
    bool Undo();
    // Marks list 0 against list 1; returns the score 0..100 and sets Text.
    int EvaluateAnswer(std::string& Text);

    // Called by UpdateEntry (the screen repaints the entry's staff frame).
    std::function<void()> OnEntryChanged;

    std::array<TNotationUndoStep, RhythmUndoCapacity> UndoSteps{};
    int32_t UndoCount = 0;
};

// A text of the language file used by the rhythm engine, English until a language is read.
std::string RhythmText(int id);

} // namespace kv
