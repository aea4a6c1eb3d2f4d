/*
 * Captures mono 16-bit audio from the default PortAudio input and hands each buffer, stamped with
 * its capture time, to PushCaptured. Open starts PortAudio and opens the stream with
 * StreamCallback bound to this object, recording problems as reports. Start and Stop run and abort
 * the stream, and Close releases the stream and then the library. On the audio thread the callback
 * works out the buffer's lag and calls Deliver. StoppedByItself, polled from outside, reads the
 * flag that StreamFinished sets and asks the stream whether it is still active.
 */
#include "portaudio_source.h"

#include "pitch_detector.h"

#include <algorithm>
#include <ctime>
#include <portaudio.h>

namespace kv::tonescan {

namespace {

const char* const OpenCaption = "Open WaveIn device";

// Nanoseconds on the monotonic clock: tv_sec 3 and tv_nsec 250 give 3000000250.
int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs on PortAudio's audio thread for each captured buffer. It always returns paContinue, so it
// never asks the stream to end.
int StreamCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo* timeInfo,
                   PaStreamCallbackFlags flags, void* userData)
{
    auto* source = static_cast<PortAudioSource*>(userData);
    // How long ago the first sample was captured, from the stream's own times when it gives them.
    double lag = static_cast<double>(frames) / SampleRate;
    // By default the first sample is taken to be one buffer old: with SampleRate at 11,025, 256
    // frames give about 23 ms. The stream's times replace this only when both are set and their
    // difference lies in [0, 2) s.
    if (timeInfo && timeInfo->currentTime > 0.0 && timeInfo->inputBufferAdcTime > 0.0) {
        const double reported = timeInfo->currentTime - timeInfo->inputBufferAdcTime;
        if (reported >= 0.0 && reported < 2.0)
            lag = reported;
    }
    // A null input is dropped. An input overflow is passed on so that Deliver restarts its timing.
    if (input)
        source->Deliver(static_cast<const int16_t*>(input), frames, lag, (flags & paInputOverflow) != 0);
    return paContinue;
}

// Setting this flag lets StoppedByItself see the end without querying the stream.
void StreamFinished(void* userData) { static_cast<PortAudioSource*>(userData)->MarkFinished(); }

std::string ErrorText(PaError error)
{
    std::string text = Pa_GetErrorText(error);
    // For a host error, the host API's own message is added when it is non-empty.
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        if (info && info->errorText && *info->errorText)
            text += std::string(": ") + info->errorText;
    }
    return text;
}

} // namespace

PortAudioSource::~PortAudioSource() { Close(); }

bool PortAudioSource::Open(const SourceLink& link, std::vector<SourceReport>& reports)
{
    // Stored before the stream exists, because Deliver reads link_ on the audio thread.
    link_ = link;
    PaError error = Pa_Initialize();
    if (error != paNoError) {
        reports.push_back({OpenCaption, "The audio system could not be started: " + ErrorText(error), false});
        return false;
    }
    // Set at once so that Close calls Pa_Terminate on every later failure path; a false return
    // leaves nothing open.
    initialised_ = true;
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    if (device == paNoDevice) {
        reports.push_back({OpenCaption, "No audio input device was found.", false});
        Close();
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = 1;
    parameters.sampleFormat = paInt16;
    // Without device info, the suggested latency falls back to 50 ms.
    parameters.suggestedLatency = info ? info->defaultLowInputLatency : 0.05;
    parameters.hostApiSpecificStreamInfo = nullptr;
    // An unsupported format is only reported, with a true flag where the fatal reports carry
    // false. The open is still attempted, and its own result decides.
    if (Pa_IsFormatSupported(&parameters, nullptr, SampleRate) != paFormatIsSupported)
        reports.push_back({OpenCaption, "The device does not support the format", true});
    // No fixed buffer size is requested, so the frames per callback can vary. This object is the
    // userData for both callbacks.
    error = Pa_OpenStream(&stream_, &parameters, nullptr, SampleRate, paFramesPerBufferUnspecified, paNoFlag,
                          StreamCallback, this);
    if (error != paNoError) {
        // Cleared so that Close does not close a stream that was never opened.
        stream_ = nullptr;
        std::string name = info && info->name ? info->name : "the default input";
        reports.push_back({OpenCaption,
                           "The audio input \"" + name
                               + "\" could not be opened for 11,025 Hz mono 16-bit capture: " + ErrorText(error),
                           false});
        Close();
        return false;
    }
    Pa_SetStreamFinishedCallback(stream_, StreamFinished);
    return true;
}

bool PortAudioSource::Start(std::string& error)
{
    if (!stream_) {
        error = "The audio input is not open.";
        return false;
    }
    // Both flags are reset before the stream starts. The first buffer then restarts timing, and a
    // finished flag left from an earlier run is not read as a new stop.
    finished_.store(false, std::memory_order_release);
    restartTiming_.store(true, std::memory_order_release);
    const PaError result = Pa_StartStream(stream_);
    if (result != paNoError) {
        error = "The audio input could not be started: " + ErrorText(result);
        return false;
    }
    running_ = true;
    return true;
}

bool PortAudioSource::Stop(std::string& error)
{
    if (!stream_ || !running_)
        return true;
    running_ = false;
    // Abort, unlike stop, drops buffered input. A stream that is already stopped counts as
    // success.
    const PaError result = Pa_AbortStream(stream_);
    if (result != paNoError && result != paStreamIsStopped) {
        error = "The audio input could not be stopped: " + ErrorText(result);
        return false;
    }
    return true;
}

// Each step checks and clears its own flag, so the destructor and Open's failure paths can both
// call Close.
void PortAudioSource::Close()
{
    if (stream_) {
        if (running_)
            Pa_AbortStream(stream_);
        running_ = false;
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
    if (initialised_) {
        Pa_Terminate();
        initialised_ = false;
    }
}

bool PortAudioSource::StoppedByItself(std::string& why)
{
    if (!stream_ || !running_)
        return false;
    if (finished_.load(std::memory_order_acquire)) {
        why = "The audio input stopped.";
        return true;
    }
    // A negative value is an error and 0 means inactive; either one ends the capture with a
    // reason.
    const PaError active = Pa_IsStreamActive(stream_);
    if (active < 0) {
        why = "The audio input failed: " + ErrorText(active);
        return true;
    }
    if (active == 0) {
        why = "The audio input stopped.";
        return true;
    }
    return false;
}

void PortAudioSource::Deliver(const int16_t* samples, unsigned long frames, double adcLagSeconds, bool overflow)
{
    // The exchange reads and clears the restart request in one step, so each Start causes one
    // restart.
    if (restartTiming_.exchange(false, std::memory_order_acq_rel) || overflow)
        timing_.Restart();
    // The stamp is made relative to the origin that link_.originNs holds.
    const int64_t firstNs = timing_.FirstSampleNs(MonotonicNs(), static_cast<int64_t>(adcLagSeconds * 1e9),
                                                  static_cast<int64_t>(frames))
        - link_.originNs->load(std::memory_order_relaxed);
    PushCaptured(link_, samples, static_cast<int64_t>(frames), firstNs);
}

} // namespace kv::tonescan
