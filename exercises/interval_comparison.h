#pragma once
// Interval comparison (exercise 3): two different intervals are played one after the other, A then
// B, and the student answers which of the two is larger. After the answer both are shown by name on
// the answer buttons and on staff, piano and fretboard; either can be heard again by its button.
//
// TIntervalComparison holds the logic (setup, question generation, playback sequence, marking);
// TIntervalSam is the screen over it.
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/midi_out.h"
#include "core/question_tone.h"
#include "engine/exercise_base.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QFrame;
class QPainter;
class QPushButton;
class QScrollBar;

namespace kv {

// Cue codes of the interval comparison screen.
enum : uint16_t {
    CueIntervalBStart = 41,
    CueIntervalBEnd = 42,
    CueComparePlayEnd = 45,
    CueCompareQuestionPlayed = 47,
};

// Colours of the frames behind the answer buttons (BGR as stored, and as Qt colours in the screen).
inline constexpr uint32_t ComparePlayingColour = 0x8AF4F4;
inline constexpr uint32_t CompareCorrectColour = 0x7CD37C;
inline constexpr uint32_t CompareWrongColour = 0x8586D6;
inline constexpr uint32_t CompareNotChosenColour = 0x808080;

inline constexpr int MaxCompareIntervals = 37;
inline constexpr int MaxIntervalTones = 12;

// One interval definition: tones relative to C (pitch = semitones above C), tone count and name.
struct TIntervalEntry {
    std::array<TChordTone, MaxIntervalTones> Tones{};
    uint8_t Count = 0;
    std::string Name;
};

// Pauses between the two intervals, in milliseconds.
inline constexpr int NewQuestionPauseMs = 400;
inline constexpr int RepeatPauseMs = 800;

class TIntervalComparison {
public:
    std::array<TIntervalEntry, MaxCompareIntervals> Intervals{};
    uint8_t IntervalCount = 0;
    uint8_t LowestTone = 55;
    uint8_t ToneSpan = 11;
    std::array<uint8_t, 3> PlayStyles{};
    uint8_t PlayStyleCount = 1;
    uint8_t PlayStyle = 0;
    uint8_t SameRoot = 0;
    // TonesA has room for B's tones behind A's (the displays after the answer). Aligned for the
    // drawing code, which reads the packed records' coordinates as plain ints.
    alignas(8) std::array<TQuestionTone, 2 * MaxIntervalTones> TonesA{};
    alignas(8) std::array<TQuestionTone, MaxIntervalTones> TonesB{};
    uint8_t CountA = 0, CountB = 0;
    uint8_t IndexA = 0, IndexB = 0; // 1-based entries of Intervals
    uint8_t CorrectAnswer = 0;      // 1 A, 2 B
    int RangeHigh = 60, RangeLow = 60;

    // Reads the item block over the interval block of the definitions table. Definitions with fewer
    // than two tones have no size and are not taken.
    void ApplySetup(const TItemExerciseSetup& block, const TDefinitionsTable& table);
    // A new pair of intervals (false, nothing changed, with fewer than two intervals).
    bool Generate();
    // Size of interval A or B: second tone's note less the first's.
    int SizeA() const;
    int SizeB() const;
    // 2 when A is not larger than B (equal sizes: B), else 1.
    uint8_t LargerInterval() const;
    // Marks answer (1 A, 2 B, 0 none): sets CorrectAnswer, the tones' marks (2 the correct interval,
    // 3 the other) and puts B's tones behind A's. True when the answer is right.
    bool Mark(int answer);
    // Clears the first two tone records of both intervals.
    void ClearTones();

    // Appends the question to the sequencer through out (stopping it first): A, the pause, cue 41,
    // B, cue 42, cue 47 when questionPlayedCue, cue 45. out.Play() is the caller's.
    void QueueQuestion(TMidiOut& out, ISequencer& seq, int pauseMs, int tempo, bool questionPlayedCue) const;
    // One interval (1 A, 2 B) alone, then cue 45.
    void QueueSingle(TMidiOut& out, int which) const;

private:
    // The tones of interval `index` over root, the root written on letter rootStep.
    void BuildTones(int index, int root, int rootStep, TQuestionTone* tones, uint8_t& count) const;
    // Accidentals the interval's tones carry over root written on letter rootStep.
    int AccidentalCount(int index, int root, int rootStep) const;
    // The letter of a root under interval `index`: its own on a white key; on a black key the sharp or
    // flat name that leaves the interval the fewer accidentals, the flat on a tie (Bb-Db rather than
    // A#-C#, C#-E rather than Db-Fb, Db-F rather than C#-E#).
    int RootStep(int root, int index) const;
};

class tPiano;
class tGuitar;
class TSheet;

class TIntervalSam : public tInstrumentExercise {
    Q_OBJECT
public:
    explicit TIntervalSam(QWidget* parent = nullptr);
    ~TIntervalSam() override;

    TIntervalComparison Model;
    uint8_t BlinkCount = 0;
    int HelpContext = 30;
    // What the main window's play-style actions should show: the checked one (0 together, 1 up,
    // 2 down), whether they are enabled, and the Tags of the up and down actions.
    int CheckedPlayStyleAction = 0;
    bool PlayStyleActionsEnabled = true;
    int PlayStyleUpTag = 5, PlayStyleDownTag = 6;

    // Where the screen plays and what it reads (the program's own unless set; tests set them).
    TMidiOut* Output = nullptr;
    ISequencer* Seq = nullptr;
    TExerciseSetupRec* Setup = nullptr;
    const TDefinitionsTable* Table = nullptr;

    // ---- controls
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QWidget* PaintBox_Piano = nullptr;
    QWidget* PaintBox_Guitar = nullptr;
    QWidget* PaintBox_Staff = nullptr;
    QScrollBar* ScrollBar1 = nullptr;

    void FormCreate() override;
    void FormDestroy();

    void AutoNewQuestTimerTimer(QObject* sender) override;
    void SetExerciseSetup() override;
    void ResetExercise(bool zeroStatistics) override;
    void MidiInput(uint32_t message) override;
    void HandleCommand(int code) override;
    void NewQuestion() override;
    void PlayQuestion() override;
    void PlaySelected() override;
    void Button3Function() override;
    void StopPlaying(bool userStop, bool mayAutoNew) override;
    void ActivateExercise() override;
    void ArrangeLayout() override;

    // Answer 1 A, 2 B, 0 none (the question time limit).
    void CheckAnswer(int answer);
    // One blink step of the correct answer's frame (the main window's blink timer).
    void Timer1Timer();
    // Answer-input bits: 2 piano, 4 fretboard, 8 staff.
    void UpdateInstrumentPanels(int mask);
    // Centres the two answer buttons (209 pixels apart) with their frames, then the layout.
    void FormResize();
    void Button1Click();
    void Button2Click();

    void PaintStaff(QPainter& canvas);
    void PaintPiano(QPainter& canvas);
    void PaintGuitar(QPainter& canvas);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TMidiOut* Out() const;
    ISequencer& Sequence() const;
    void PlaySingle(int which);
    void FocusNavigation(int index);
    void ShowShape(QFrame* shape, uint32_t colour, bool visible);
    void ShowResultShapes();
    void SetButtonTexts(bool answered);
    void RepaintInstruments();
    void MaybeAutoNew();
    QFrame* ShapeOf(int answer) const;
};

// The interval comparison screen, constructed, created (FormCreate) and told its exercise number (3).
TIntervalSam* CreateIntervalComparisonScreen(QWidget* parent);

} // namespace kv
