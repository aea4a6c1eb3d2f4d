// A picture put on a part of an X window straight from its pixels, through the X
// connection: the server copies the pixels out of the request, so nothing waits for its answer
// (a flush through shared memory makes the next paint of the same place wait for it).
#pragma once

class QImage;
class QPoint;
class QWindow;

namespace kv {

// Puts `picture` on `window` with its top left corner at `at` (in the window's coordinates). False,
// with nothing sent, where the window is not on an X server, its pixels are scaled, or the picture's
// pixels are not the server's: the caller then flushes the usual way.
bool PutOnXWindow(QWindow* window, const QImage& picture, const QPoint& at);

} // namespace kv
