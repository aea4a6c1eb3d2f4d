#pragma once
// TRhythmNotate: rhythm dictation (exercise 11). The program plays a rhythm; the student writes it
// on the entry staff with the mouse (note value, rest, dot, triplet and tie from the main window's
// notation toolbar), can hear the entry and undo it step by step, and answers. The editing rules
// are plain functions below; the widget frames the question, playback and the two staves.
#include "engine/exercise_base.h"
#include "exercises/rhythm_mark_screens.h"
#include "engine/note_entry.h"
#include "engine/rhythm.h"

#include <QString>

#include <memory>
#include <string>

class QLabel;
class QPainter;
class QScrollArea;

namespace kv {

class ISequencer;
class TMidiOut;
struct TExerciseSetupRec;
class TStaffPaintBox;

// A new dictation: a rhythm in list 0; the entry (list 1) holds one whole filler rest per bar and
// the undo stack is empty.
void PrepareDictationRhythm(tNotationRhythm& Rhythm);

// Editing at (X, Y) of the entry staff, whose last layout gave the notes' places. Each returns
// true when the entry changed (bars then completed, entry recomputed).
bool InsertEntryNoteAt(tNotationRhythm& Rhythm, int X, int Y, const TNotationEntryState& Entry);
bool EraseEntryNoteAt(tNotationRhythm& Rhythm, int X, int Y);
bool ToggleEntryTieAt(tNotationRhythm& Rhythm, int X, int Y);
// The entry note drawn within 8 pixels vertically and 6 horizontally of (X, Y); 0 none.
int EntryNoteAt(const tNotationRhythm& Rhythm, int X, int Y);

class TRhythmNotate : public tRhythmMarkExercise<tNotationRhythm> {
    Q_OBJECT
public:
    explicit TRhythmNotate(QWidget* parent = nullptr);
    ~TRhythmNotate() override;

    // ---- own fields
    bool PlayingEntry = false;
    std::string Text1106 = "Listen to the rhythm and write it down";
    uint8_t RestsAllowed = 0; // the setup block's Rests, for the main window's notation actions

    // The note-entry choices the screen reads (the program's NotationEntry unless set).
    TNotationEntryState* Entry = nullptr;

    // ---- widgets
    QScrollArea* ScrollBox_Staff = nullptr;
    QScrollArea* ScrollBox_Staff2 = nullptr;
    TStaffPaintBox* PaintBox_Staff = nullptr;
    TStaffPaintBox* PaintBox_Staff2 = nullptr;
    QLabel* Label_Staff2header = nullptr;
    int EntryFullHeight = 0; // ScrollBox_Staff's Tag
    int HalfHeight = 0;      // ScrollBox_Staff2's Tag

    void FormCreate() override;
    void FormDestroy();

    void SetExerciseSetup() override;
    void ResetExercise(bool zeroStatistics) override;
    void MidiInput(uint32_t message) override;
    void HandleCommand(int code) override;
    void NewQuestion() override;
    void PlayQuestion() override;
    void PlaySelected() override;
    void Button3Function() override;
    void StopPlaying(bool userStop, bool mayAutoNew) override;
    void Undo() override;
    void ArrangeLayout() override;

    void PrepareDictation();
    // Mouse on the entry staff (button: Qt::LeftButton or Qt::RightButton).
    void PaintBox_StaffMouseDown(Qt::MouseButton button, int x, int y);
    void PaintBox_StaffPaint(QPainter& canvas);
    void PaintBox_Staff2Paint(QPainter& canvas);

private:
    TNotationEntryState& Choices() const { return Entry ? *Entry : NotationEntry; }
    void UpdateUndoAction();
    void RepaintStaves() override;
};

} // namespace kv
