#pragma once
// Window messages between threads and windows. A message is one QEvent carrying the message number,
// WParam and LParam, posted with QCoreApplication::postEvent to the receiving QObject, which handles
// it on its own (GUI) thread. A "window handle" is a small number that names a receiving QObject, so
// that 32-bit event data can carry it and a closed window is never reached.
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace kv {

constexpr uint32_t CM_SequencerEvent = 0x500; // sequencer cue; WParam = cue code, LParam = its time (ms)
constexpr uint32_t CM_PitchReady = 0x501;     // analyzer: WParam = pitch buffer index
constexpr uint32_t CM_ClapDetected = 0x502;   // analyzer: WParam 1000 = onset, LParam = its time (ms)
constexpr uint32_t CM_LevelMeter = 0x503;     // analyzer: LParam = input level 0..100
constexpr uint32_t MM_MIM_DATA = 0x3C3;       // MIDI input: LParam = short message

// Handle of a receiving window; 0 names nobody.
using THandle = uint32_t;

class TWindowMessage : public QEvent {
public:
    TWindowMessage(uint32_t msg, intptr_t wParam, intptr_t lParam, int64_t timeMs = 0);
    TWindowMessage* clone() const override { return new TWindowMessage(*this); }

    // The QEvent type of every window message (registered once).
    static QEvent::Type EventType();

    uint32_t Msg;
    intptr_t WParam;
    intptr_t LParam;
    int64_t Time; // scheduled time in ms on the process clock (sequencer cues, onsets), else 0
};

// Posts a message to a window; nothing happens for a null window. Safe from any thread as long as the
// window lives until the message is handled or the window is destroyed (Qt drops its pending events).
void PostWindowMessage(QObject* window, uint32_t msg, intptr_t wParam, intptr_t lParam, int64_t timeMs = 0);

// The handle of a window (made on first use; the same window keeps its handle). 0 for null.
THandle WindowHandle(QObject* window);
// The window of a handle, or null when the window has been destroyed or the handle is unknown.
QObject* HandleWindow(THandle handle);

} // namespace kv
