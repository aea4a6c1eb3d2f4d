#pragma once
// The main window's pictures that the screens and tool windows draw: drawn here by code at the
// screen's pixel ratio, so they stay crisp on high-density displays.
//
//   10, 11  metronome pendulum swung left and right (44 x 44)   12  metronome at rest (44 x 44)
//   19      pitch meter scale (72 x 50)
//   24      a missed rhythm note or change (11 x 11)             25  a found one (11 x 11)
//   26, 27  progress bar left and right ends (2 x 15)
//   28      progress bar filled, 50 % or more (8 x 15)           29  progress bar empty part (8 x 15)
//   30      progress bar filled, below 50 % (8 x 15)
// Other numbers give a null picture (the caller draws its own or nothing).
#include <QPixmap>

namespace kv {

QPixmap CollectionPicture(int index, qreal devicePixelRatio);
QSize CollectionPictureSize(int index); // in device-independent pixels; empty for unknown numbers

// The screen background: a band across the top (tiled sideways, 49 pixels high) and the tile that
// covers the rest.
QPixmap BackgroundTopPicture(qreal devicePixelRatio);
QPixmap BackgroundTilePicture(qreal devicePixelRatio);

} // namespace kv
