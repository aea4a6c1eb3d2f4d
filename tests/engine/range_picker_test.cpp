/*
 * Exercises the range picker through a fixture that derives from TRangePicker, so each test starts
 * with a fresh picker. It checks that the keyboard and staff coordinate mappings turn back into
 * the same notes. It checks that SetLimitPickerRange clamps the two limits to the piano, staff or
 * guitar range while keeping MinLimitDistance between them. It checks that mouse down, move and up
 * pick a limit, drag it or jump it, and that painting records the mark positions the cursor hit
 * test later reads. Painted pictures are kept, enlarged, for viewing.
 */
#include "engine/range_picker.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "engine/tunings.h"
#include "common/test_pictures.h"

namespace kv {
namespace {

// Each test drives a picker of its own.
class RangePicker : public ::testing::Test, public TRangePicker {
protected:
    // Fixes tuning 0 and a right-handed board before each test, so fretboard positions such as
    // fret 3 on string 5 give the notes the guitar tests expect.
    void SetUp() override
    {
        SetGuitarTuning(0);
        LeftHanded = false;
    }
    // Where the small keyboard shows a note.
    static int X(int note) { return PickerKeyboardMarkX(note); }
    static int Y(int note) { return PickerKeyboardMarkY(note); }
};

// For every note from 41 to 88, the point where a mark is drawn must click back to that note. The
// edge points then pin the first and last keys.
TEST_F(RangePicker, KeyboardMarksAndClicksAgreeOverTheWholeKeyboard)
{
    for (int note = 41; note <= 88; ++note)
        EXPECT_EQ(PickerKeyboardNote(X(note), Y(note)), note) << note;
    EXPECT_EQ(PickerKeyboardNote(0, 30), 41);   // F2
    EXPECT_EQ(PickerKeyboardNote(307, 30), 88); // E6
    // At y 10, in the black-key rows, a black key's zone starts at x 48, while x 40 falls in the
    // white gap between two black keys.
    EXPECT_EQ(PickerKeyboardNote(48, 10), 49);  // the left pixel of C sharp's zone
    EXPECT_EQ(PickerKeyboardNote(40, 10), 47);  // between A sharp and C sharp: the white B
}

// Only naturals are round-tripped, because a sharp or flat is drawn on a natural's step and so
// cannot be told apart by y alone.
TEST_F(RangePicker, StaffStepsAndClicksAgreeInBothStaves)
{
    for (int note = 41; note <= 108; ++note) {
        // NaturalPitchClasses is a 12-bit mask over pitch classes, and a clear bit marks an
        // accidental.
        if (!(NaturalPitchClasses >> (note % 12) & 1))
            continue;
        const int y = PickerStaffY(note, 0);
        // High notes can map above the picture, and PickerStaffNote never returns those because it
        // raises y to at least 5.
        if (y < 5)
            continue; // above the picture
        EXPECT_EQ(PickerStaffNote(y), note) << note;
    }
    // y 69 still belongs to the treble staff (C4 = 60), and 77 is B3 on the bass staff. The gap
    // between them, such as 70, is clamped to B3.
    EXPECT_EQ(PickerStaffNote(69), 60); // middle C just above the boundary
    EXPECT_EQ(PickerStaffNote(77), 59); // the bass staff begins at B3
    EXPECT_EQ(PickerStaffNote(70), 59); // clamped to the bass staff's range
    EXPECT_EQ(PickerStaffNote(190), 41);
    EXPECT_EQ(PickerStaffNote(0), 88);                    // y is raised to 5: E6
    // Accidental -1 places the note on the step below it (C sharp on C), and +1 on the step above
    // (D flat on D).
    EXPECT_EQ(PickerStaffY(61, -1), PickerStaffY(60, 0)); // C sharp sits on C's step
    EXPECT_EQ(PickerStaffY(61, 1), PickerStaffY(62, 0));  // D flat on D's
}

// Piano limits 30..100 are clamped to the keyboard's 41..88.
TEST_F(RangePicker, RangeIsClampedToTheInstrument)
{
    SetLimitPickerRange(30, 100, LimitModePiano);
    EXPECT_EQ(LowerLimit.note, 41);
    EXPECT_EQ(UpperLimit.note, 88);
    EXPECT_EQ(LowerLimit.noteValue, 1);
    MinLimitDistance = 11;
    // With distance 11, the range 80..82 is pushed apart, but the upper limit cannot pass 88. The
    // lower limit is then pulled down to 88 - 11 = 77.
    SetLimitPickerRange(80, 82, LimitModePiano); // pushed apart, then held below the top
    EXPECT_EQ(UpperLimit.note, 88);
    EXPECT_EQ(LowerLimit.note, 77);
    // On the staff, 20..30 raises the lower limit to 41, and the upper one to 41 + 11 = 52.
    SetLimitPickerRange(20, 30, LimitModeStaff);
    EXPECT_EQ(LowerLimit.note, 41);
    EXPECT_EQ(UpperLimit.note, 52);

    // A board of 20 frets spread across 308 pixels, with AutoShift off so the layout stays where
    // it is arranged.
    tMicroGuitar board;
    board.AutoShift = false;
    board.ArrangeFretboard(0, 308, 20);
    LimitPickerGuitar = &board;
    SetLimitPickerRange(30, 120, LimitModeGuitar);
    // The guitar range becomes 52..96, and the upper limit sits on the board's last fret, 20.
    EXPECT_EQ(LowerLimit.note, 52);
    EXPECT_EQ(UpperLimit.note, 96);
    EXPECT_EQ(LowerLimit.guitarString, 6); // the board can show both limits
    EXPECT_EQ(board.FretOf(UpperLimit.note, UpperLimit.guitarString), 20);
}

// Under the default minimum distance, a drag that would leave the limits 0 apart is refused and
// the limit stays put. A move that widens the range is taken.
TEST_F(RangePicker, DraggingKeepsTheMinimumDistance)
{
    SetLimitPickerRange(60, 61, LimitModePiano);
    LimitPickerMouseDown(X(60), Y(60), Qt::LeftButton, LimitModePiano);
    EXPECT_EQ(DraggedLimit, 1);
    LimitPickerMouseMove(X(61), Y(61), LimitModePiano);
    EXPECT_EQ(LowerLimit.note, 60); // the distance would be 0
    LimitPickerMouseMove(X(55), Y(55), LimitModePiano);
    EXPECT_EQ(LowerLimit.note, 55);
    LimitPickerMouseUp(Qt::LeftButton);
    EXPECT_EQ(DraggedLimit, 0);

    // Pressing on the upper mark drags limit 2, and the same rule stops it at the lower limit.
    LimitPickerMouseDown(X(61), Y(61), Qt::LeftButton, LimitModePiano);
    EXPECT_EQ(DraggedLimit, 2);
    LimitPickerMouseMove(X(55), Y(55), LimitModePiano);
    EXPECT_EQ(UpperLimit.note, 61);
    LimitPickerMouseMove(X(72), Y(72), LimitModePiano);
    EXPECT_EQ(UpperLimit.note, 72);
    // Releasing another button leaves DraggedLimit set. Only the left button clears it.
    LimitPickerMouseUp(Qt::RightButton); // only the left button ends the drag
    EXPECT_EQ(DraggedLimit, 2);
    LimitPickerMouseUp(Qt::LeftButton);
}

// With limits 50..80 and distance 11, a click off both marks moves the nearer limit without
// starting a drag.
TEST_F(RangePicker, ClicksBesideTheLimitsMoveTheNearerOne)
{
    MinLimitDistance = 11;
    SetLimitPickerRange(50, 80, LimitModePiano);
    LimitPickerMouseDown(X(64), Y(64), Qt::LeftButton, LimitModePiano); // halfway (65) or below: the lower
    EXPECT_EQ(LowerLimit.note, 64);
    EXPECT_EQ(DraggedLimit, 0);
    // 73 is nearer the upper limit, but 64 + 11 = 75, so the upper limit lands on 75 instead.
    LimitPickerMouseDown(X(73), Y(73), Qt::LeftButton, LimitModePiano); // above 72: the upper, pushed up
    EXPECT_EQ(UpperLimit.note, 75);
    // The midpoint of 64 and 75 is 69.5, so 69 goes to the lower limit. 75 - 11 = 64 then pushes
    // it back to 64.
    LimitPickerMouseDown(X(69), Y(69), Qt::LeftButton, LimitModePiano); // the lower, pushed back down
    EXPECT_EQ(LowerLimit.note, 64);
    LimitPickerMouseDown(X(86), Y(86), Qt::RightButton, LimitModePiano); // other buttons do nothing
    EXPECT_EQ(UpperLimit.note, 75);
}

// With MinLimitDistance 0 and both limits on one note, a press there picks limit 1 at 64 but limit
// 2 at 50.
TEST_F(RangePicker, EqualLimitsDragTheOneThatCanMove)
{
    MinLimitDistance = 0;
    SetLimitPickerRange(64, 64, LimitModePiano);
    LimitPickerMouseDown(X(64), Y(64), Qt::LeftButton, LimitModePiano);
    EXPECT_EQ(DraggedLimit, 1);
    LimitPickerMouseUp(Qt::LeftButton);
    SetLimitPickerRange(50, 50, LimitModePiano);
    LimitPickerMouseDown(X(50), Y(50), Qt::LeftButton, LimitModePiano);
    EXPECT_EQ(DraggedLimit, 2);
    LimitPickerMouseUp(Qt::LeftButton);
}

// A press at (100, 100) off the marks first jumps the lower limit to C3 (48). A second press there
// lands on the mark and starts a drag.
TEST_F(RangePicker, SidewaysDragOnTheStaffSpellsASemitone)
{
    SetLimitPickerRange(41, 84, LimitModeStaff);
    LimitPickerMouseDown(100, 100, Qt::LeftButton, LimitModeStaff); // C3: the lower limit jumps
    EXPECT_EQ(LowerLimit.note, 48);
    LimitPickerMouseDown(100, 100, Qt::LeftButton, LimitModeStaff);
    ASSERT_EQ(DraggedLimit, 1);
    // Moving 30 pixels right of the anchor spells the sharp (49, accidental -1). Moving 30 left
    // spells C flat (47, accidental +1).
    LimitPickerMouseMove(130, 100, LimitModeStaff);
    EXPECT_EQ(LowerLimit.note, 49);
    EXPECT_EQ(LowerLimit.accidental, -1); // C sharp
    LimitPickerMouseMove(70, 100, LimitModeStaff);
    EXPECT_EQ(LowerLimit.note, 47);
    EXPECT_EQ(LowerLimit.accidental, 1);            // C flat
    // At x 300 the anchor is dragged along to 220, 80 pixels behind the pointer. A move back to
    // 230 is then only 10 right of it and gives the natural C again.
    LimitPickerMouseMove(300, 100, LimitModeStaff); // far right: the anchor follows
    EXPECT_EQ(LimitDragAnchor, 220);
    LimitPickerMouseMove(230, 100, LimitModeStaff);
    EXPECT_EQ(LowerLimit.note, 48);
    EXPECT_EQ(LowerLimit.accidental, 0);
    LimitPickerMouseUp(Qt::LeftButton);
}

// A click at a fret position sets the limit to that string and note: string 5, fret 3 gives 60.
TEST_F(RangePicker, FretboardClicksGiveStringAndNote)
{
    tMicroGuitar board;
    board.AutoShift = false;
    board.ArrangeFretboard(0, 308, 20);
    LimitPickerGuitar = &board;
    MinLimitDistance = 11;
    SetLimitPickerRange(52, 96, LimitModeGuitar);
    const QPoint c = board.PositionCentre(5, 3); // C on the A string
    LimitPickerMouseDown(c.x(), c.y(), Qt::LeftButton, LimitModeGuitar);
    EXPECT_EQ(LowerLimit.note, 60);
    EXPECT_EQ(LowerLimit.guitarString, 5);
    // Grabbing a mark shows a different cursor per view: four-way on the board, horizontal on the
    // keyboard. Away from a mark it is the arrow.
    EXPECT_EQ(LimitPickerCursorAt(c.x(), c.y(), LimitModeGuitar), Qt::SizeAllCursor);
    EXPECT_EQ(LimitPickerCursorAt(X(60), Y(60), LimitModePiano), Qt::SizeHorCursor);
    EXPECT_EQ(LimitPickerCursorAt(X(61), Y(61), LimitModePiano), Qt::ArrowCursor);
}

// Painting on the staff writes each limit's x and y, and LimitPickerCursorAt tests against those
// stored values.
TEST_F(RangePicker, PaintingStoresTheStaffMarksForTheHoverTest)
{
    SetLimitPickerRange(43, 79, LimitModeStaff);
    // The upper limit is set directly as F sharp, so its stored y must use the step for accidental
    // -1.
    UpperLimit.accidental = -1;
    UpperLimit.note = 78; // F sharp
    QImage staff(220, 130, QImage::Format_ARGB32);
    QPainter p(&staff);
    LimitPickerPaint(p, 220, 130);
    p.end();
    EXPECT_EQ(LowerLimit.y, PickerStaffY(43, 0));
    EXPECT_EQ(UpperLimit.y, PickerStaffY(78, -1));
    // (x + 6, y - 3) is inside the lower mark's zone, and (x + 8, y) is outside it.
    EXPECT_EQ(LimitPickerCursorAt(LowerLimit.x + 6, LowerLimit.y - 3, LimitModeStaff), Qt::SizeVerCursor);
    EXPECT_EQ(LimitPickerCursorAt(LowerLimit.x + 8, LowerLimit.y, LimitModeStaff), Qt::ArrowCursor);
    test::KeepPicture(staff.scaled(staff.size() * 2), "range_picker_staff.png");

    // Marks closer than 8 pixels stand side by side.
    MinLimitDistance = 1;
    // 60 and 62 are less than 8 pixels apart on the staff, so the upper mark is drawn 14 pixels to
    // the right.
    SetLimitPickerRange(60, 62, LimitModeStaff);
    QImage close(220, 130, QImage::Format_ARGB32);
    QPainter q(&close);
    LimitPickerPaint(q, 220, 130);
    q.end();
    EXPECT_EQ(UpperLimit.x, LowerLimit.x + 14);

    // On the small keyboard, a pixel on the lowest key, below 48, comes out red. The midpoint
    // between the two marks is dark green, and the mark itself bright green.
    SetLimitPickerRange(48, 79, LimitModePiano);
    QImage keys(PickerKeyboardWidth, PickerKeyboardHeight, QImage::Format_ARGB32);
    QPainter k(&keys);
    LimitPickerPaintMarks(k);
    k.end();
    EXPECT_EQ(keys.pixelColor(2, 1), QColor(0xFF, 0, 0));
    EXPECT_EQ(keys.pixelColor((X(48) + X(79)) / 2, 2), QColor(0, 0x80, 0));
    EXPECT_EQ(keys.pixelColor(X(48), Y(48)), QColor(0, 0xFF, 0));
    test::KeepPicture(keys.scaled(keys.size() * 3), "range_picker_keyboard.png");
}

} // namespace
} // namespace kv
