#pragma once
// TRhythmCorrection: rhythm error detection (exercise 6). The screen shows a rhythm and plays a copy
// with a few changes; the student marks the notes involved with the mouse and answers. The marking
// rules are plain functions below; the widget frames the question, playback and the two staves.
#include "engine/exercise_base.h"
#include "exercises/rhythm_mark_screens.h"
#include "engine/rhythm.h"

#include <QString>

#include <bitset>
#include <functional>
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

using TNoteMarks = std::bitset<256>;

// A new question in the rhythm: generated again with one bar fewer while list 0 has 256 notes or
// more (the marks hold note numbers below 256), then the changes. False when no change was made.
bool PrepareCorrectionRhythm(tCorrectionRhythm& Rhythm);

// The note of list 0 a click at (X, Y) of the shown staff toggles (0 none). The notes' places come
// from the last layout of list 0.
int CorrectionNoteAt(const tBasicRhythm& Rhythm, int X, int Y);

// The marks against the changed notes. A question without changes is right exactly when nothing is
// marked (score 100, else 0).
struct TCorrectionResult {
    int Found = 0, Total = 0, Wrong = 0, Score = 0;
    bool Correct = false;
};
TCorrectionResult EvaluateCorrectionMarks(const tCorrectionRhythm& Rhythm, const TNoteMarks& Marks);

class TRhythmCorrection : public tRhythmMarkExercise<tCorrectionRhythm> {
    Q_OBJECT
public:
    explicit TRhythmCorrection(QWidget* parent = nullptr);
    ~TRhythmCorrection() override;

    // ---- own fields
    QString ResultText;
    uint32_t Spare = 0;
    bool PlayingChanged = false;
    TNoteMarks Marks;
    // Texts 1225, 1230 and 1235 of the language file (English until one is read).
    std::string Text1225 = "Listen: which notes are played differently?";
    std::string Text1230 = "Mark the notes that were played differently, then answer";
    std::string Text1235 = "%d of %d changes found";

    // ---- widgets
    QLabel* Label_Orig = nullptr;
    QLabel* Label_Changed = nullptr;
    QScrollArea* ScrollBox_Orig = nullptr;
    QScrollArea* ScrollBox_Changed = nullptr;
    TStaffPaintBox* PaintBox_Orig = nullptr;
    TStaffPaintBox* PaintBox_Changed = nullptr;
    int OrigFullHeight = 0; // ScrollBox_Orig's Tag
    int ChangedHeight = 0;  // ScrollBox_Changed's Tag

    void FormCreate() override;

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

    void PrepareCorrection();
    void PaintBox_OrigPaint(QPainter& canvas);
    void PaintBox_OrigMouseDown(int x, int y);
    void PaintBox_ChangedPaint(QPainter& canvas);

private:
    void RepaintStaves() override;
};

} // namespace kv
