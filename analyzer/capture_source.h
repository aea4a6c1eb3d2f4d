// Where capture samples come from: the audio device, or a feed that tests and benchmarks fill.
#pragma once

#include "sample_ring.h"

#include <atomic>
#include <cstdint>
#include <semaphore.h>
#include <string>
#include <vector>

namespace kv::tonescan {

// A problem to report to the client: caption and text; a warning lets opening go on.
struct SourceReport {
    std::string caption;
    std::string text;
    bool warning = false;
};

// What a source writes into: the ring, the capture period to tag blocks with, the capture thread's
// wake-up and the clock origin (CLOCK_MONOTONIC nanoseconds of the library clock's zero).
struct SourceLink {
    SampleRing* ring = nullptr;
    const std::atomic<uint32_t>* epoch = nullptr;
    sem_t* wake = nullptr;
    const std::atomic<int64_t>* originNs = nullptr;
};

// Queues `frames` captured samples, the first captured at `firstNs` on the library clock, as blocks
// tagged with the current capture period, and wakes the capture thread. Safe on the real-time audio
// thread (no allocation, no lock). Returns the number of blocks the full ring refused.
int PushCaptured(const SourceLink& link, const int16_t* samples, int64_t frames, int64_t firstNs);

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Opens the input for 11,025 samples per second, mono, 16 bit.
    virtual bool Open(const SourceLink& link, std::vector<SourceReport>& reports) = 0;
    virtual bool Start(std::string& error) = 0;
    // Stops delivering samples (like a reset of the wave input); false with a text on failure.
    virtual bool Stop(std::string& error) = 0;
    virtual void Close() = 0;
    // True once the input has stopped by itself (device lost, stream failed); `why` says how.
    virtual bool StoppedByItself(std::string& why) = 0;
    // True when samples arrive on a thread of their own, so the library needs its capture thread.
    virtual bool Threaded() const = 0;
};

// The feed: samples are handed over by the client (tonescan_feed) on its own thread.
class FeedSource : public CaptureSource {
public:
    bool Open(const SourceLink&, std::vector<SourceReport>&) override { return true; }
    bool Start(std::string&) override { return true; }
    bool Stop(std::string&) override { return true; }
    void Close() override { }
    bool StoppedByItself(std::string&) override { return false; }
    bool Threaded() const override { return false; }
};

} // namespace kv::tonescan
