#pragma once
// TAkkord: the pitch exercise screen shared by chord identification (1), interval identification (2),
// chord inversions (7), scale identification (8), melodic dictation (9), chord progressions (10) and
// interval singing (12). Each exercise has its own kind class; the question model (pitch_question.h)
// and the playback (pitch_playback.h) hold the logic, this widget frames a question: new question,
// stop, reset, activation and the sequencer's cues.
//
// Answers come from the answer buttons, from tones entered on the staff, piano and fretboard, from a
// MIDI keyboard or the microphone (akkord_entry.cpp), and the Answer command (marking rules in
// akkord_answer.h); the display (akkord_display.cpp) hands question and answer to staff, piano and
// fretboard.
#include "core/midi_out.h"
#include "engine/exercise_base.h"
#include "exercises/akkord_answer.h"
#include "exercises/pitch_playback.h"
#include "exercises/pitch_question.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMouseEvent;
class QPainter;
class QScrollBar;
class QTimer;
class QWidget;
class QFrame;

namespace kv {

class TAkkord : public tInstrumentExercise {
    Q_OBJECT
public:
    TAkkord(uint8_t kind, QWidget* parent = nullptr);
    ~TAkkord() override;

    // ---- the question model and the screen's own state
    TPitchQuestion Model;
    uint8_t Kind = 0;
    int HelpContext = 0;
    TPitchAnswer Answer;        // twice the tone capacity
    int NoteIdentification = 0; // 0 absolute, 1 any octave, 2 relative (main window)
    TMarkResult LastMark;
    int32_t AnswerCursor = 0;
    std::array<int, 13> AnswerBoundaries{};
    std::vector<TQuestionTone> AnswerVoices; // progressions: 72
    int32_t TonicNote = 0;
    int32_t FirstToneIndex = 0;
    uint8_t FirstToneState = 0;
    int8_t HeldTone = 0;
    uint8_t HeldSource = 0;
    uint8_t ShowFirstToneOn = 0;
    uint8_t PlayOnClick = 0;
    uint8_t AutoAnswerMode = 0;
    uint8_t ToneShown = 0;
    uint8_t KeyHeld = 0;
    int32_t ButtonWidth = 75;
    int32_t AlterationButtonCount = 0;
    uint8_t InputBits = 1;    // 1 buttons, 2 piano, 4 guitar, 8 staff
    bool GuitarSound = false; // the answer instrument is the guitar alone
    QString InfoText;
    // Chord qualities used by the selected progressions (suffix indices 0..18).
    std::array<bool, kChordSuffixCount> QualitiesUsed{};
    // What the main window's play-style actions should show: the checked one (0 together, 1 up,
    // 2 down) and the Tags of the up and down actions.
    int CheckedPlayStyleAction = 0;
    bool PlayStyleActionsEnabled = true; // off while a tutor lesson's question is open
    int PlayStyleUpTag = 5, PlayStyleDownTag = 6;
    // A play-style action (its Tag) was chosen: the question's replays follow it.
    void ChoosePlayStyle(int tag);
    int AlterationQualityDown = -1; // -1: "no alteration" is down

    // Where the screen plays (the program's MIDI output and sequencer unless set; tests record).
    TMidiOut* Output = nullptr;
    ISequencer* Seq = nullptr;
    // Reports a failed generation to the user (a message box unless replaced).
    std::function<void(const std::string&)> ShowError;

    // ---- widgets
    QWidget* Staff_Paintbox = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QWidget* Piano_PaintBox = nullptr;
    QWidget* Guitar_PaintBox = nullptr;
    QFrame* Shape_correct = nullptr;
    QFrame* Shape_wrong = nullptr;
    QWidget* Panel_AnswerAlteration = nullptr;
    QString ChordQualityCaption; // the caption of Label_ChordQuality (chord progressions)

    void FormCreate() override;
    void FormDestroy();

    void AutoNewQuestTimerTimer(QObject* sender) override;
    void SetExerciseSetup() override;
    void ResetExercise(bool full) override;
    void HandleCommand(int code) override;
    void NewQuestion() override;
    void PlayQuestion() override;
    void PlaySelected() override;
    void StopPlaying(bool userStop, bool mayAutoNew) override;
    void Button3Function() override;
    void Undo() override;
    void MidiInput(uint32_t message) override;
    // The notes the instruments on the screen show (staff, piano, fretboard), within 21..108.
    std::pair<int, int> EntryRange() const;
    // An entered tone goes into (or, with remove, out of) the answer; undoMode 0 none, 1 new group,
    // 2 same group; position -1 automatic.
    void InsertAnswerTone(TQuestionTone tone, bool remove, int undoMode, int position = -1);
    // After the answer changed (entry, undo, the given first tone): the melody's bars and beams, the
    // Undo action by the undo depth, the info label's tone names and the instruments follow.
    void AnswerChanged();
    // The answer button of item: plays it (playOnly) or answers with it.
    void AnswerWithItem(int item, bool playOnly);
    // Marks the question (item > 0: answered with that item's button).
    void ShowAnswer(int item);
    std::string AnswerName(int item) const;
    // The name of the item the student answered, with the root of the answer's tones where the
    // item's name takes one ("B minor" where the question's answer is "B major").
    std::string AnsweredName(int item) const;
    QString VerdictText(const TMarkResult& mark) const;
    void ActivateExercise() override;
    void ArrangeLayout() override;
    virtual void SetInfoLabel();
    // The given first tone on (the first question tone, or the last when played downwards) or off;
    // with redraw and an unanswered question the answer follows at once.
    virtual void ShowFirstTone(bool on, bool redraw);
    // Tones the instruments show: the answer, after a wrong answer with the question behind it.
    int DisplayCount() const;
    // The info label lists the entered tones' names (and the item they form).
    void ShowSelectedToneNames();
    void PaintStaff(QPainter& canvas);
    // Progressions: their chords on the staff, or as a row of named cells (ChordCells).
    void PaintProgression(QPainter& canvas, bool reserve);
    // Progressions are shown as cells: the clef "note names as text" is chosen for them, or the
    // staff is too cramped for two staves.
    bool ChordCells() const;
    // The labels over a wrong answer and over the question behind it (in melodic dictation each the
    // label, a line break and the melody's notes).
    std::pair<QString, QString> WrongAnswerLabels() const;
    // The top of the label box over the shown tones first..end-1 (their drawn places): above the
    // row in the compact layout, else at the bottom unless the notes reach down there.
    int LabelTop(int first, int end, int boxHeight) const;
    // The same over tones[first..end-1] of any drawn row; progressions never take the compact rule.
    int LabelTop(const TQuestionTone* tones, int first, int end, int boxHeight, bool compact) const;
    // The label boxes and the note heads (their drawn places) of the last paint of the staff.
    std::vector<QRect> PaintedLabels;
    std::vector<QPoint> PaintedHeads;
    // The arrow at the chord being entered (progressions), empty when none was drawn.
    QRect PaintedCursorArrow;
    void PaintPiano(QPainter& canvas);
    void PaintGuitar(QPainter& canvas);
    // The main window's answer-button blink timer (200 ms).
    void Timer1Timer();
    int BlinkCount = 0;

    // ---- tone entry (akkord_entry.cpp). Sources of a held tone: 0 a tonic shown by playback, 1 the
    // staff, 2 the piano, 3 the microphone, 4 the fretboard, 5 the MIDI keyboard one by one; 6 the
    // eraser is chosen on the staff.
    void HoldInputTone(TQuestionTone tone, uint8_t source);
    void EndHeldTone(bool remove, bool discard);
    void AutoInsertTimerTimer();
    void MicrophoneTone(int note);
    // The tone steps diatonic steps from the reference tone (the interval menu) goes into the answer.
    void AddIntervalTone(int steps);
    // Keys the main window hands on: Delete undo, Insert or Ctrl insert the held tone, Ctrl+Left and
    // Ctrl+Right move the chord cursor of progressions.
    void KeyDown(int key, int modifiers);
    void StaffMouseDown(QMouseEvent* e);
    void StaffMouseMove(QMouseEvent* e);
    void StaffMouseUp(QMouseEvent* e);
    void PianoMouseDown(QMouseEvent* e);
    void PianoMouseMove(QMouseEvent* e);
    void PianoMouseUp(QMouseEvent* e);
    void GuitarMouseDown(QMouseEvent* e);
    void GuitarMouseMove(QMouseEvent* e);
    void GuitarMouseUp(QMouseEvent* e);
    // Progressions: the chord at the answer cursor becomes root with the quality (suffix index 0..18);
    // the cursor moves on when the next chord is empty and advance is set.
    void SetAnswerChord(int root, int quality, bool advance, bool recordUndo = true);
    // The alteration button of a quality was pressed (-1 "no alteration").
    void SpeedButton2Click(int quality);
    // A played note spelled with the chosen accidental in the staff's key, with its guitar string.
    TQuestionTone SpellEnteredNote(int note) const;
    TQuestionTone HeldInput; // the held tone with its spelling and string
    QTimer* AutoInsertTimer = nullptr;
    int AutoInsertTag = 0;
    std::vector<int> MidiKeysHeld; // progressions: the keys down, in order of pressing
    std::array<QWidget*, kChordSuffixCount> AlterationButtons{};

    void Play(int mode);
    void BuildAnswerButtons();
    // Keys on an answer button: the arrows move the focus through the grid (Up past the first row
    // and Tab back to the question buttons), any other key plays the button's item.
    void Button1KeyDown(tMyButton& button, QKeyEvent& e);
    // Question button index (0 New question .. 4 Stop) takes the focus when it can.
    void FocusNavigation(int index);
    void UpdateInstrumentPanels(int inputs);
    // The strings the fretboard marks the tones on, for the fretboard as it is laid out now: the
    // question's tones (spread over the strings as a chord is played, except in scales and melodies)
    // and the answer's the same way, unless the student placed answer tones on the fretboard.
    void PlaceGuitarStrings();
    // ButtonWidth from the names of the items offered, in the screen's font.
    void MeasureAnswerButtons();
    // The exercise setup the screen reads (the program's current one unless set).
    TExerciseSetupRec* Setup = nullptr;
    const TDefinitionsTable* Table = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Keys go on to the main window's key handlers (releasing one first clears KeyHeld).
    void keyReleaseEvent(QKeyEvent* event) override;
    TMidiOut* Out() const;
    ISequencer& Sequence() const;
    void PrepareAnswer();
    // Melodic dictation with rhythm: the answer's bar lines follow the running sum of its note
    // lengths and its notes are beamed again, as the question's are.
    void RegroupMelodyAnswer();
    QString InfoPrefix() const;
    // The info label shows a prompt (in the screen's font, not a verdict's).
    void ShowPrompt(const QString& text);

private:
    bool hadQuestion_ = false;
    int midiKeysDown_ = 0;
    int8_t soundingNote_ = 0; // the held note sounding (transposed), 0 none
    int8_t micInserted_ = 0;  // a sung note already inserted, not taken again while it lasts
    bool mouseHolding_ = false;
    bool answerOnFretboard_ = false; // a tone of the answer was entered on the fretboard
    void MakeAlterationButtons();
    void RepaintInstruments();
    void VoiceAnswerChords();
};

class tExChordID : public TAkkord {
    Q_OBJECT
public:
    explicit tExChordID(QWidget* parent = nullptr)
        : TAkkord(KindChordID, parent)
    { }
};
class tExChordInvID : public TAkkord {
    Q_OBJECT
public:
    explicit tExChordInvID(QWidget* parent = nullptr)
        : TAkkord(KindChordInvID, parent)
    { }
};
class tExIntervalID : public TAkkord {
    Q_OBJECT
public:
    explicit tExIntervalID(QWidget* parent = nullptr)
        : TAkkord(KindIntervalID, parent)
    { }
};
class tExScaleID : public TAkkord {
    Q_OBJECT
public:
    explicit tExScaleID(QWidget* parent = nullptr)
        : TAkkord(KindScaleID, parent)
    { }
};
class tExMelodicDict : public TAkkord {
    Q_OBJECT
public:
    explicit tExMelodicDict(QWidget* parent = nullptr)
        : TAkkord(KindMelodicDict, parent)
    { }
    void ResetExercise(bool full) override;
};
class tExChordProgID : public TAkkord {
    Q_OBJECT
public:
    explicit tExChordProgID(QWidget* parent = nullptr)
        : TAkkord(KindChordProgID, parent)
    { }
    void Button3Function() override { ShowAnswer(-1); }
};
class tExIntervalSing : public TAkkord {
    Q_OBJECT
public:
    explicit tExIntervalSing(QWidget* parent = nullptr)
        : TAkkord(KindIntervalSing, parent)
    { }
    void SetInfoLabel() override;
};

// The pitch screen the answer-button pool is lent to (BuildAnswerButtons), null none.
extern TAkkord* AnswerButtonOwner;

// The seven pitch screens by exercise number (1, 2, 7, 8, 9, 10, 12), constructed and created
// (FormCreate) on parent and told their exercise numbers. The caller owns them through parent.
std::map<int, TAkkord*> CreatePitchScreens(QWidget* parent);

} // namespace kv
