// A part of a window's picture put on its X window straight from the picture, through the X
// connection: the server copies the pixels out of the request, so nothing waits for its answer
// (a flush through shared memory makes the next paint of the same place wait for it).
#pragma once

class QImage;
class QRect;
class QWindow;

namespace kv {

// Puts `part` of `picture` (the window's picture, in the window's coordinates) on `window`. False,
// with nothing sent, where the window is not on an X server, its pixels are scaled, or the picture's
// pixels are not the server's: the caller then flushes the usual way.
bool PutOnXWindow(QWindow* window, const QImage& picture, const QRect& part);

} // namespace kv
