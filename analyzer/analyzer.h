// The analyzer's state: capture source, pitch and rhythm buffer rotations, the capture state machine,
// pitch and onset detection, and delivery of messages to the client.
//
// Threads. The client calls the operations on one thread of its choice. Samples travel from the
// source through the sample ring to Drain(), which runs on the library's capture thread for the
// audio device and on the client's thread for the feed. The state lock guards the state machine, the
// rotations and the buffers; it is never held while the client's callback runs. The real-time audio
// thread only writes into the ring.
#pragma once

#include "capture_source.h"
#include "include/tonescan.h"
#include "messages.h"
#include "onset_detector.h"
#include "pitch_detector.h"
#include "sample_ring.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

namespace kv::tonescan {

// Pitch mode: four slots in rotation, each naming one analysis frame. A slot is filled by one hop of
// new samples (the first after a start by a whole frame), then posted; the frame it names is the
// latest 2,048 samples (the long transform: 4,096) of the capture history at its end.
inline constexpr int PitchBufferCount = 4;
inline constexpr int PitchHopSamples = TONESCAN_PITCH_HOP;
static_assert(TONESCAN_PITCH_FRAME == PitchFrameSamples);
// The capture history of pitch mode: it holds the long frame of every slot, also while the slot is
// being refilled (a client that reads late still gets the frame that was posted) and across one stop
// and start (which costs at most a hop and a frame more). A frame whose samples it no longer holds
// gives no tone.
inline constexpr int PitchHistorySamples = 16384;
static_assert(PitchHistorySamples >= 2 * PitchFrameSamples + PitchFrameSamples + 4 * PitchHopSamples);

class Analyzer {
public:
    using ClockNs = std::function<int64_t()>; // the library clock in nanoseconds

    // Capture states.
    enum { Idle = 0, PitchMode = 1, RhythmMode = 2 };

    Analyzer(tonescan_callback callback, void* context, std::unique_ptr<CaptureSource> source, ClockNs clock);
    ~Analyzer();
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    // Opens the source (reporting problems through the callback) and starts the capture thread.
    bool Init();
    void Close();

    void SetParameters(int32_t onsetThreshold, bool longFft, double peakThreshold);
    void Set4Harmonics(double w1, double w2, double w3, double w4);
    void SetConcertPitch(double hz);
    void SetTestMode(bool on, double frequency);

    void SampleStart();
    void RSampleStart();
    uint32_t SampleContinue();
    uint32_t RSampleContinue(int32_t start);
    void SampleStop();

    uint8_t GetMidiTone(uint8_t bufferIndex, int32_t* cents, double* freq);
    void GetPowerSpec(double* dest);
    int32_t GetCompareData(int32_t* cents, int32_t* peakBin, double* freq);

    // Feed sources only: queues samples as the device would and processes them at once.
    uint32_t Feed(const int16_t* samples, int32_t count, int64_t captureTimeNs);

    void SetClockOrigin(int64_t monotonicOriginNs) { originNs_.store(monotonicOriginNs); }

    // Processes every block waiting in the ring (the consumer side).
    void Drain();
    // Checks that a running input still delivers; reports and stops delivery when it does not.
    void Watch();

    // For tests.
    int State();
    bool Stopping();
    bool DeviceOpen();
    int CurrentPitchBuffer();
    int RhythmRingIndex();
    std::vector<int> QueuedPitchBuffers();  // in queue order
    std::vector<int> QueuedRhythmBuffers(); // in queue order
    PitchDetector& Pitch() { return pitch_; }

private:
    enum class Kind : uint8_t { Pitch, Rhythm };
    struct Entry {
        Kind kind = Kind::Pitch;
        int index = 0;
    };

    uint32_t QueueLocked(Kind kind, int index);
    void PopFrontLocked();
    void ResetQueueLocked();
    void ConsumeLocked(const SampleBlock& block, Outbox& out);
    void CopyFrameLocked(int slot, int length);
    int64_t FrameTimeLocked(int64_t position) const; // capture time of a pitch sample
    void BufferFullLocked(Outbox& out);
    void Deliver(const Outbox& out);
    void Report(const std::string& caption, const std::string& text, bool warning);
    void CaptureThread();
    static int64_t ToMs(int64_t ns);

    tonescan_callback callback_;
    void* context_;
    std::unique_ptr<CaptureSource> source_;
    ClockNs clock_;

    std::mutex lock_;
    bool deviceOpen_ = false;
    bool stopping_ = false;
    int state_ = Idle;
    int currentPitch_ = 0;
    int rhythmRing_ = 0;
    std::atomic<int32_t> onsetThreshold_{23};
    std::atomic<bool> testMode_{false};

    // The device queue: buffers in the order they were queued; the front one is being filled.
    std::array<Entry, PitchBufferCount + RhythmBufferCount> queue_{};
    int queueHead_ = 0;
    int queueCount_ = 0;
    int fillPos_ = 0;
    std::array<bool, PitchBufferCount> pitchQueued_{};
    std::array<bool, RhythmBufferCount> rhythmQueued_{};

    // Pitch samples by their position in the capture (position mod PitchHistorySamples).
    std::array<int16_t, PitchHistorySamples> pitchHistory_{};
    int64_t pitchWritten_ = 0;     // pitch samples captured so far
    int64_t pitchPeriodStart_ = 0; // position of the first sample of the running capture period
    int fillSize_ = 0;             // samples the slot being filled takes
    // The capture time of one position: the samples are contiguous, so a frame's time follows from
    // its position, until a block arrives whose time says otherwise (samples were lost).
    int64_t anchorPosition_ = -1; // -1: none yet in this capture period
    int64_t anchorNs_ = 0;
    // Per slot: the end position of its frame, the first position of that frame's capture period
    // (earlier samples belong to another period and count as silence), and the capture time of the
    // first of its latest 2,048 samples.
    std::array<int64_t, PitchBufferCount> pitchEnd_{};
    std::array<int64_t, PitchBufferCount> pitchStart_{};
    std::array<int64_t, PitchBufferCount> pitchTimeNs_{};
    std::array<std::array<int16_t, RhythmBufferSamples>, RhythmBufferCount> rhythmBuffers_{};
    std::array<int64_t, RhythmBufferCount> rhythmTimeNs_{};

    // The client's copy of the frame it analyses, oldest sample first.
    std::array<int16_t, MaxFftSize> frame_{};

    PitchDetector pitch_;  // used on the client's thread
    OnsetDetector onsets_; // used under the state lock by Drain

    SampleRing ring_;
    std::atomic<uint32_t> epoch_{0};
    std::atomic<int64_t> originNs_{0};
    sem_t wake_{};
    std::thread thread_;
    std::atomic<bool> quit_{false};
    bool stopReported_ = false;
    int64_t runningSinceNs_ = 0;
    int64_t lastBlockNs_ = 0;
};

} // namespace kv::tonescan
