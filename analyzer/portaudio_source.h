// Capture from the default audio input through PortAudio.
#pragma once

#include "capture_source.h"
#include "capture_timing.h"

namespace kv::tonescan {

class PortAudioSource : public CaptureSource {
public:
    ~PortAudioSource() override;
    bool Open(const SourceLink& link, std::vector<SourceReport>& reports) override;
    bool Start(std::string& error) override;
    bool Stop(std::string& error) override;
    void Close() override;
    bool StoppedByItself(std::string& why) override;
    bool Threaded() const override { return true; }

    // The audio thread's work: stamps the samples with their capture time and queues them.
    void Deliver(const int16_t* samples, unsigned long frames, double adcLagSeconds, bool overflow);
    void MarkFinished() { finished_.store(true, std::memory_order_release); }

private:
    SourceLink link_;
    void* stream_ = nullptr;
    bool initialised_ = false;
    bool running_ = false;
    std::atomic<bool> finished_{false};
    std::atomic<bool> restartTiming_{true};
    CaptureTiming timing_{11025};
};

} // namespace kv::tonescan
