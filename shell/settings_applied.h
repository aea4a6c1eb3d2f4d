#pragma once
// The main window's side of the settings that are not applied in one line: the places of the
// tool windows, the fretboard tuning and options.
namespace kv {

class TKvintarisMain;

// Each of the main window's tool windows takes its dock side (0 floating, 1 top, 2 right,
// 3 bottom, 4 left), row and place from Settings.Toolbars; the standard toolbar is shown as its
// entry says, and the tutor window's stored visibility is cleared. Locked toolbars stay put.
void ApplyToolWindowPlaces(TKvintarisMain& window);
// The places back into Settings.Toolbars (the visibility bytes are the view commands' own).
void StoreToolWindowPlaces(TKvintarisMain& window);
// The custom tuning takes CustomTuning; the tuning of the settings is checked in the tuning menu
// and selected; left-handed and dots from FretboardOptions bits 0 and 1.
void ApplyTunings(TKvintarisMain& window);

} // namespace kv
