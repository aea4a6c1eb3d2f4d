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
// The frame a top-level window has: its own once the window system has framed it; before, that of
// the active window or of another shown window in its normal state (one window manager frames them
// alike); none when no window is framed yet.
QMargins ExpectedFrameMargins(const QWidget& window);
// A top-level window about to be shown, fitted with the frame it is expected to get into the screen
// at its place (made smaller when its layout's room or its size is larger, moved back when it
// reaches beyond an edge). A window without a place of its own (a dialog the window system places
// over its parent) only has its size fitted.
void PlaceOnScreen(QWidget& window);
// Keeps a top-level window whole on the screen at each showing: once the window system has framed
// it (and placed it, for a dialog without a place of its own) it is fitted again with its own frame.
void KeepOnScreenWhenShown(QWidget& window);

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
