#pragma once
// The program's MIDI sequencer: two event tracks that start together and play MIDI short messages to
// the current output, with waits in ticks (672 to a quarter note, a tick lasting 90 / tempo ms) and
// cues that come back to a window as CM_SequencerEvent messages on the GUI thread.
//
// Events may be added while the sequencer plays; a second start is a no-op; every cue carries its
// scheduled time; a stop empties both tracks and discards the cues of the stopped playback, also those
// already posted but not yet handled (each playback has a generation number).
//
// The sequencer runs either on its own timing thread on the monotonic clock (TSequencer::RealTime) or
// on a virtual clock that the owner advances (TSequencer::Virtual: tests, offline rendering).
#include "platform/midi_devices.h"
#include "platform/window_message.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace kv {

constexpr int SeqTicksPerQuarter = 672;

// Event kinds of SeqAddEvent.
constexpr uint32_t SeqKindMidi = 0; // Data = MIDI short message (status | data1 << 8 | data2 << 16)
constexpr uint32_t SeqKindWait = 1; // Data = ticks to wait
constexpr uint32_t SeqKindCue = 2;  // Data = window handle, Code = WParam of CM_SequencerEvent

// Milliseconds that n ticks last at a tempo (quarter notes per minute): n x 90 div tempo.
int64_t TicksToMs(int64_t ticks, int tempo);
// Ticks in t milliseconds: t x tempo div 90.
int64_t MsToTicks(int64_t ms, int tempo);

// Nanoseconds on the program's monotonic clock (the real clock of platform/clock.h: NowUs x 1000).
int64_t SeqClockNowNs();

// The seven operations the program uses.
class ISequencer {
public:
    virtual ~ISequencer() = default;
    virtual void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind) = 0;
    virtual void SeqStop() = 0;
    virtual void SeqSetOutput(IMidiOutput* output) = 0;
    virtual void SeqStart() = 0;
    virtual void SeqSetTempo(int tempo) = 0;
    virtual void SeqSetMetronome(bool on) = 0;
    virtual void SeqSetDelay(uint16_t delayMs) = 0;
};

class TSequencer : public ISequencer {
public:
    enum TClockMode { RealTime, Virtual };

    explicit TSequencer(TClockMode mode = RealTime);
    ~TSequencer() override;
    TSequencer(const TSequencer&) = delete;
    TSequencer& operator=(const TSequencer&) = delete;

    // Track 1 or 2 (others are ignored). A negative wait counts as 0.
    void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind) override;
    // Stops at once, empties both tracks and discards the cues of this playback.
    void SeqStop() override;
    // MIDI messages go to this output from now on (null: nowhere). When the call returns the old
    // output is no longer used by the sequencer, so it may be closed.
    void SeqSetOutput(IMidiOutput* output) override;
    // Both tracks start together from their first events; while playing, nothing happens.
    void SeqStart() override;
    // Quarter notes per minute, at least 1; takes effect from the next wait.
    void SeqSetTempo(int tempo) override;
    // The metronome is heard or silent: track 2 carries the metronome clicks, and while the
    // metronome is off its note-ons are not sent (its waits and cues go on as before).
    void SeqSetMetronome(bool on) override;
    bool Metronome() const;
    // Cues are delivered this many ms after their place in the music, so that they meet the sound
    // coming out of a late sound card; a cue's time is the time it is delivered for.
    void SeqSetDelay(uint16_t delayMs) override;

    bool Playing() const;
    int Tempo() const;
    // Generation of the current playback; each stop begins a new one.
    uint64_t Generation() const { return generation_->load(); }
    // Start time of the current playback on the sequencer's clock (ns).
    int64_t PlaybackStartNs() const;
    // The timing thread got the real-time priority it asked for (false until it has asked, and
    // where the system does not grant it).
    bool RealTimePriority() const { return realTime_.load(); }

    // Virtual clock: the current time, the next time something is due (INT64_MAX: nothing), and
    // moving the clock forward, which plays everything due until then in the caller's thread.
    int64_t NowNs() const;
    int64_t NextDueNs() const;
    void AdvanceTo(int64_t ns);

    // Called for every cue when it is delivered, on the sequencer's thread, before it is posted
    // (handle, code, time in ms). For measurements and tests; may be empty.
    using TCueObserver = std::function<void(THandle, uint32_t code, int64_t timeMs)>;
    void SetCueObserver(TCueObserver observer);

private:
    struct TEvent {
        uint32_t data, code, kind;
    };
    struct TTrack {
        std::deque<TEvent> events;
        int64_t timeNs = 0; // when the front event is due
    };
    struct TPendingCue {
        int64_t dueNs;
        THandle window;
        uint32_t code;
    };
    class TRelay;

    int64_t ClockNs() const;
    void ProcessLocked(int64_t nowNs);
    int64_t NextDueLocked() const;
    void DeliverCue(const TPendingCue& cue, uint64_t generation);
    void ThreadMain();

    const TClockMode mode_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> realTime_{false};
    TTrack tracks_[2];
    std::deque<TPendingCue> cues_;
    IMidiOutput* output_ = nullptr;
    bool playing_ = false;
    bool metronome_ = true;
    int tempo_ = 120;
    int64_t delayNs_ = 0;
    int64_t startNs_ = 0;
    int64_t virtualNowNs_ = 0;
    std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(1);
    TCueObserver observer_;
    TRelay* relay_ = nullptr;
    bool quit_ = false;
    std::thread thread_;
};

// The program's sequencer (real time, created on first use) and the operations on it.
ISequencer& Sequencer();
void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind);
void SeqStop();
void SeqSetOutput(IMidiOutput* output);
void SeqStart();
void SeqSetTempo(int tempo);
void SeqSetMetronome(bool on);
void SeqSetDelay(uint16_t delayMs);

} // namespace kv
