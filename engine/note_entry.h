#pragma once
// The program's note-entry choices, set by the main window's note-entry toolbar and Notes menu and
// read by the screens that take notes from the mouse (the pitch screens' staff, rhythm dictation).
// The accidental chosen on the toolbar is the staff's NoteAccidental (engine/staff.h).
#include <cstdint>

namespace kv {

// NoteValue 0 (the eraser) or 1 whole .. 6 thirty-second; NotationMode 0 plain, 1 dotted, 2 triplet;
// rests and ties.
struct TNotationEntryState {
    uint8_t NoteValue = 3;
    uint8_t NotationMode = 0;
    bool RestEntry = false;
    bool TiedEntry = false;
};
// The program's choices (the main window's notation actions write them).
extern TNotationEntryState NotationEntry;

} // namespace kv
