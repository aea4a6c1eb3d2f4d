#pragma once
// The tone range picker of the keys-and-roots dialog: the lowest and highest note of the question
// range are dragged as two marks on a small keyboard, a grand staff or a small fretboard. The dialog
// owns a picker and the paint box, and forwards the box's paint and mouse events to the picker; it
// reads the two limits back when it closes.
#include <cstdint>
#include <utility>

#include <qnamespace.h>

#include "core/question_tone.h"

class QPainter;
class QWidget;

namespace kv {

class tMicroGuitar;

enum : int { LimitModeStaff = 0, LimitModePiano = 1, LimitModeGuitar = 2 };

// Size of the small keyboard picture (F2 .. E6).
constexpr int PickerKeyboardWidth = 308;
constexpr int PickerKeyboardHeight = 36;

// Note of the small keyboard under (X, Y).
int PickerKeyboardNote(int X, int Y);
// Mark x of a note on the small keyboard, and its y (17 on black keys, 29 on white ones).
int PickerKeyboardMarkX(int note);
int PickerKeyboardMarkY(int note);
// Staff note under Y (before any sideways drag): bass region below y 70 gives 41..59, the treble
// region above it 60..108.
int PickerStaffNote(int Y);
// The y of a written note's staff step (the head's centre).
int PickerStaffY(int note, int accidental);
// The picker's limits and the state of a drag.
class TRangePicker {
public:
    TQuestionTone LowerLimit;
    TQuestionTone UpperLimit;
    int32_t MinLimitDistance = 1;    // the upper limit stays this many semitones above the lower
    uint8_t DraggedLimit = 0;        // 0 none, 1 lower, 2 upper
    int32_t LimitDragAnchor = 0;     // x where the mouse went down (staff mode)
    int32_t LimitAccidentalDrag = 0; // -1, 0, +1 semitones chosen by dragging sideways (staff mode)
    QWidget* LimitPickerBox = nullptr;
    tMicroGuitar* LimitPickerGuitar = nullptr;

    // The tone under the mouse in a mode (staff mode: with the sideways drag from the anchor, which it
    // may move). False when the fretboard has no position there.
    bool LimitPickerToneAt(int X, int Y, int mode, TQuestionTone& tone);

    void SetLimitPickerRange(int lower, int upper, int mode);
    void LimitPickerMouseDown(int X, int Y, Qt::MouseButton button, int mode);
    void LimitPickerMouseMove(int X, int Y, int mode);
    void LimitPickerMouseUp(Qt::MouseButton button);
    // The cursor the picker shows at (X, Y) while nothing is dragged.
    Qt::CursorShape LimitPickerCursorAt(int X, int Y, int mode) const;

    // Staff mode: the grand staff with both limits (stores their drawn positions).
    void LimitPickerPaint(QPainter& p, int width, int height);
    // Piano mode: the keyboard, the range line and the two marks.
    void LimitPickerPaintMarks(QPainter& p) const;

private:
    void Repaint();
    std::pair<int, int> Bounds(int mode) const;
    void FindLimitStrings(int mode);
};

// The small keyboard picture alone.
void DrawPickerKeyboard(QPainter& p);

} // namespace kv
