#pragma once
// The main window's side of the settings that are not applied in one line: the places of the
// tool windows, the fretboard tuning and options.
#include <QMargins>
#include <QRect>

class QWidget;

namespace kv {

class TKvintarisMain;

// Place moved (and if need be shrunk) so that it lies wholly inside Screen.
QRect KeepOnScreen(const QRect& place, const QRect& screen);
// The margins of a window's frame (none before the window system has framed it).
QMargins FrameMargins(const QWidget& window);
// A window's place (without its frame) fitted, frame and all, into the work area of the screen it
// lies on (the primary screen when it lies on none): made smaller when it is larger, moved back when
// it reaches beyond an edge.
QRect FitIntoScreen(const QRect& place, const QMargins& frame);

// Each of the 16 tool windows (the main window's and the setup window's) takes its dock side
// (0 floating, 1 top, 2 right, 3 bottom, 4 left, 5 the setup window's dock), row and place from
// Settings.Toolbars: the docked ones go into their side row by row, in the order of their places;
// a floating one becomes a window of its own at its place, moved onto the screen. The standard
// toolbar is shown as its entry says, and the tutor window's stored visibility is cleared. Locked
// toolbars stay put.
void ApplyToolWindowPlaces(TKvintarisMain& window);
// The places back into Settings.Toolbars (the visibility bytes are the view commands' own).
void StoreToolWindowPlaces(TKvintarisMain& window);
// The custom tuning takes CustomTuning; the tuning of the settings is checked in the tuning menu
// and selected; left-handed and dots from FretboardOptions bits 0 and 1.
void ApplyTunings(TKvintarisMain& window);

} // namespace kv
