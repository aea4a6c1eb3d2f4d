#pragma once
// TExerciseBaseClass: the base of every exercise screen. It holds what the main window needs to
// drive any exercise the same way: the exercise number, the answer counters and score sum, the
// answer and working stopwatches (days since 1899-12-30 on the program clock), the saved state of
// the five question buttons while the screen is not current, the screen's copy of the answer
// permissions, the feedback icon and the virtual operations the main window calls.
//
// Screens are built in two phases: construct, then FormCreate (a constructor cannot call the
// derived class's virtual operations). Operations a screen must supply have default bodies that
// raise AbstractMethodError, which the main window's handlers catch.
//
// tInstrumentExercise adds the answer staff, piano and fretboard; tClapExercise the clap pad and the
// clap rhythm.
#include "core/answer_permissions.h"
#include "engine/navigation.h"
#include "engine/staff.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

class QLabel;
class QScrollBar;

namespace kv {

class TSheet;       // the answer staff (engine/staff.h)
class tPiano;       // the on-screen piano (engine/piano.h)
class tGuitar;      // the on-screen fretboard (engine/guitar.h)
class tClapControl; // the clap pad (engine/clap_pad.h)
class tClapRhythm;  // the rhythm of the clapping screens (engine/rhythm*.h)

// Raised by an operation a screen has not supplied.
class AbstractMethodError : public std::logic_error {
public:
    explicit AbstractMethodError(const std::string& operation)
        : std::logic_error("Abstract error: " + operation + " is not implemented by this screen")
    { }
};

// One question-control button while its screen is not current.
struct TQuestionButtonState {
    bool Enabled = false;
    int32_t ImageIndex = 0; // into NavigationButtonImages, 0..10
    QString Caption;
};

// The exercise kind of each exercise (index 1..12): the entry of TSettingsRec.Clef its staff uses
// (1..4), 0 for the rhythm exercises (StaffKindOf).
extern const std::array<uint8_t, 13> ExerciseKinds;

// The base part of SetExerciseSetup: UserChoice loses the options exercise n forbids and forces
// (ExerciseMaskE and ExerciseMaskB) and those in extraOff; Forced gains the forced ones and loses the
// forbidden ones. n outside 1..12 raises RangeError.
void MaskPermissions(int n, TAnswerPermissions& p, uint32_t extraOff = 0);
// The answer options a melody block forbids beyond melodic dictation's own entry: the key signature
// for scales 9 and 10, the key name for all scales but 1, 2, 3, 4 and 6, and the first tone for a
// melody of one tone. Reads the tone count (offset 0) and the scale (offset 3).
uint32_t MelodyOptionsOff(const uint8_t* melodyBlock);

// The next note value allowed by set (bits 0..7): from 6 or above to 0; otherwise up by one until
// it is 6 or its bit is in set; a value whose bit is not in set becomes 0.
uint8_t NextNoteValueAfter(uint8_t value, uint8_t set);

// Adds now - start to total when it is above 0 and below one day; returns whether it was added.
bool AddElapsedDays(double& total, double start, double now);

class TExerciseBaseClass : public QWidget {
    Q_OBJECT
public:
    explicit TExerciseBaseClass(QWidget* parent = nullptr);
    ~TExerciseBaseClass() override;

    // The mark an answer's percentage must reach: the lesson's own in a lesson, else the program's.
    int PassMark() const;
    // Whether the question in front is among the AnsweredCount answers: once it is answered (a
    // clapping screen keeps a rhythm clapped again after its marking counted, as it was).
    virtual bool QuestionCounted() const { return QuestionAnswered != 0; }
    // Whether the automatic new question may come when the screen is brought to the front: when it
    // has asked nothing since it was made or reset (the first question), or when its question is
    // answered and the automatic new question would have come after that answer (right, or in the
    // mode that asks always). An open question, or one answered wrong in the mode that waits for a
    // right answer, stays as the student left it.
    bool AutoNewQuestionDue() const;

    // ---- fields, in order
    int32_t ExerciseNumber = 0;
    bool ScreenActive = false;
    int32_t TutorLessonNumber = -1;
    // The pass mark of the lesson whose setup the screen holds; 0 outside a lesson.
    uint8_t LessonPassMark = 0;
    QLabel* InfoLabel = nullptr;
    QLabel* InfoLabel2 = nullptr;
    QWidget* FeedbackIcon = nullptr;
    std::array<TQuestionButtonState, 5> ButtonStates{};
    bool UndoEnabled = false;
    double FirstStart = 0;
    double WorkTime = 0;
    double StopwatchStart = 0;
    double AnswerTime = 0;
    double QuestionStart = 0;
    int32_t AnsweredCount = 0;
    int32_t ScoreSum = 0;
    uint8_t QuestionAnswered = 0;
    uint8_t AnswerCorrect = 0;
    int32_t LastScore = 0;
    int32_t PlayCount = 0;
    int32_t TutorQuestionCount = 0;
    TAnswerPermissions Permissions{};
    uint8_t NotationOptions = 0;
    uint8_t NoteValueSet = 0;
    uint8_t ReplayLimit = 0;
    uint8_t AutoNewQuestion = 0;
    uint8_t AutoNewMode = 0;
    uint8_t AutoRepeat = 0;
    uint8_t UserStopped = 0;
    uint8_t TimeLimitOn = 0;
    // A question has been asked (NewQuestion) since the screen was made or reset (ResetExercise).
    bool QuestionAsked = false;
    // Answer options the screen's setup forbids beyond its exercise's own (MaskPermissions).
    uint32_t SetupOptionsOff = 0;
    QString ExerciseDescription;

    // ---- second phase of construction: the form's creation handler (screens override it and call
    // the inherited one). The main window calls it once after construction.
    virtual void FormCreate() { }

    // ---- virtual operations, in slot order
    virtual void AutoNewQuestTimerTimer(QObject* sender);
    virtual void SetExerciseNumber(int number);
    virtual void SetExerciseSetup();
    virtual void ResetExercise(bool zeroStatistics);
    virtual void MidiInput(uint32_t message);
    virtual void HandleCommand(int code);
    virtual void NewQuestion();
    virtual void PlayQuestion();
    virtual void PlaySelected();
    virtual void Button3Function();
    virtual void StopPlaying(bool userStop, bool mayAutoNew);
    virtual void Undo();
    virtual void ShowScore();
    virtual void ActivateExercise();
    virtual void DeactivateExercise();
    virtual void ArrangeLayout();

    // ---- other operations
    // Index 0..4 (else RangeError): the main window's action when this screen is current, else the
    // saved state.
    void SetButtonEnabled(int index, bool enabled);
    // Saved caption and picture of a question button (used while the screen is not current).
    void SetButtonImage(int index, int imageIndex);
    void SetButtonCaption(int index, const QString& caption);
    bool IsCurrent() const;
    // The end of the question is cued while it is unanswered and the answer time limit is on but not
    // yet running, or automatic repeat is on.
    bool QuestionEndCueWanted() const;
    // Starts the answer time limit when it is on and not yet running (the question has been heard).
    void StartAnswerTimeLimit();
    void StartStopwatch();
    void StopStopwatch();
    // Feedback after marking (the screen set LastScore first): grade, icon, sound, answer time.
    void AnswerFeedback(bool correct);
    void ShowFeedbackIcon(uint8_t level);

    void FormPaint();
    void InfoIconPaint();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Keys pressed on the screen go to the main window's key handling (FormKeyDown, FormKeyUp) when
    // KeysToMainWindow is set; otherwise Qt's own handling.
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // A resize lays the screen out again (ArrangeLayout) once LayoutReady says its parts exist.
    void resizeEvent(QResizeEvent* e) override;
    virtual bool LayoutReady() const { return false; }

    bool KeysToMainWindow = false;
};

// NextNoteValue(Screen): steps noteValue (the note-entry value 0..6) as the screen's NoteValueSet
// allows, then the main window refreshes its notation actions.
void NextNoteValue(const TExerciseBaseClass& screen, uint8_t& noteValue);

// ---------------------------------------------------------------- instrument exercises

// The clef kind of the staff for clef choice c and the question range (h highest, l lowest note):
// c = 1 both staves (0) unless the range stays within 5 semitones on one side of middle C, then
// bass (2) or treble (1); c = 2 single bass (4) or treble (3); 3..5 themselves; else current.
int ChooseClefKind(int c, int h, int l, int current);

// Heights of the answer panes for the pixels available (piano p, guitar g, staff s).
struct TInstrumentHeights {
    int Piano = 0, Guitar = 0, Staff = 0;
};
TInstrumentHeights ComputeInstrumentHeights(int height, bool piano, bool guitar, bool staff, int stringCount,
                                            int guitarBottomFrame);
// The whole-octave shift that brings an instrument showing low..high over rangeLow..rangeHigh.
int OctaveShiftToShow(int low, int high, int rangeLow, int rangeHigh);

// What tInstrumentExercise needs of its staff, piano and fretboard. The instrument classes come
// with their own headers; a screen (or the hand-over below) connects them here.
struct TInstrumentPane {
    bool Visible = false;
    int LowNote = 0;     // lowest note shown before the shift (staff: StaffLowNote)
    int HighNote = 0;    // highest note shown before the shift
    int OctaveShift = 0; // written by FitInstrumentRange
    int Height = 0;      // written by ArrangeInstruments (0 = unchanged)
    int Width = 0;
    int FrameLeftMargin = 0;
};

class tInstrumentExercise : public TExerciseBaseClass {
    Q_OBJECT
public:
    explicit tInstrumentExercise(QWidget* parent = nullptr);
    ~tInstrumentExercise() override;

    // ---- fields, in order
    TSheet* Sheet = nullptr; // created by the screen's creation handler
    tPiano* Piano = nullptr;
    tGuitar* Guitar = nullptr;
    int32_t RangeHigh = 0;
    int32_t RangeLow = 0;
    int32_t AnswerLow = 0;
    int32_t AnswerHigh = 0;

    // The three panes as the computations see them (staff, piano, guitar), the staff's clef kind and
    // the fretboard's string count and bottom frame. Taken from Sheet, Piano and Guitar (those that
    // exist) before each computation and written back to them after it.
    TInstrumentPane StaffPane, PianoPane, GuitarPane;
    int StaffClefKind = 0;
    int GuitarStringCount = 6;
    int GuitarBottomFrame = 0;

    // After the question range is set: the staff's clef kind from the clef setting of the exercise's
    // kind and the range.
    void ChooseClef();
    // Pane sizes (staff frame, piano pane, guitar pane) for the pixels available; the screen then
    // lets each pane lay itself out.
    void ArrangeInstruments(int height);
    // Octave shifts of piano and guitar that show the question range; AnswerLow..AnswerHigh.
    void FitInstrumentRange();

protected:
    // Gives the staff, piano and fretboard their border boxes (children of this screen, named
    // tmpPaintBox_Staff/Piano/Guitar + Left/Right/Top/Bottom) and hooks their painting.
    void MakeInstrumentFrames(TSheet& sheet, tPiano& piano, tGuitar& guitar);
    // Makes Sheet (drawn on staffBox, scrolled by scrollBar, in chordMode), Piano (on pianoBox) and
    // Guitar (on guitarBox) with their border boxes. The screen holds them until ReleaseInstruments.
    void CreateInstruments(QWidget* staffBox, QScrollBar* scrollBar, uint8_t chordMode, QWidget* pianoBox,
                           QWidget* guitarBox);
    void ReleaseInstruments();
    // Shows the panes the answer inputs use (bits of inputs: 2 piano, 4 fretboard, 8 staff).
    void ShowInstrumentPanes(int inputs);

    virtual void ReadInstrumentPanes();
    virtual void WriteInstrumentPanes();

private:
    std::unique_ptr<TSheet> sheet_;
    std::unique_ptr<tPiano> piano_;
    std::unique_ptr<tGuitar> guitar_;
};

// ---------------------------------------------------------------- clapping exercises

class tClapExercise : public TExerciseBaseClass {
    Q_OBJECT
public:
    explicit tClapExercise(QWidget* parent = nullptr);
    ~tClapExercise() override;

    // ---- fields, in order
    tClapControl* ClapControl = nullptr;
    uint8_t ClapHeld = 0;
    uint8_t MarkClaps = 0;
    tClapRhythm* Rhythm = nullptr;

    // source 1 microphone, 0 key, mouse or MIDI; time in ms of the program clock (0 = now);
    // velocity of a MIDI note, else 0. The clap pad's presses and releases come here and to ClapUp.
    virtual void ClapDown(int source, int64_t time, int velocity);
    // End of a clap: recorded into the rhythm while claps are marked (time must not be negative);
    // unless silent the clap sound stops.
    void ClapUp(bool silent, int64_t time);

protected:
    // A mouse press on the screen, or on a child it watches (WatchForClaps), is a clap; its release
    // ends the clap. Keys go to the main window.
    void WatchForClaps(std::initializer_list<QWidget*> widgets);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Laid out once the rhythm and the info label exist.
    bool LayoutReady() const override;

    // Marks the clapped rhythm (LastScore, AnswerCorrect) and returns its text. A question counts
    // once: clapped again after it was marked, it is marked and shown, and its answer, score and
    // answer time stay as they were counted. A new question clears answerCounted_.
    std::string MarkClappedRhythm();
    bool answerCounted_ = false;

    // The rhythm records the end of a clap; the clap pad is drawn released; the rhythm engine's
    // current tap sound (RhythmSoundIndex, an index into TSettingsRec.TapSounds).
    virtual void RecordClapEnd(int64_t time);
    virtual void DrawClapReleased();
    virtual int TapSoundIndex() const;
};

} // namespace kv
