#pragma once
// The program's one audio output: a PortAudio output stream (interleaved stereo float) that mixes its
// sources, the built-in synthesizer and the wave player. Where no sound device can be opened, a null
// sink takes its place: a thread that pulls the sources in real time and throws the sound away, so
// everything behaves as with a sound card, silently.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kv {

// Something that makes sound. Render is called on the audio thread: it must not allocate, lock or
// block, and it adds to nothing: it writes frames of interleaved stereo into out.
class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    virtual void Render(float* out, int frames) noexcept = 0;
};

class TAudioOutput {
public:
    // Device: the default sound device, or a null sink when there is none. NullSink: always the null
    // sink. Manual: nothing runs by itself; the owner calls Mix (tests).
    enum TKind { Device, NullSink, Manual };
    static constexpr int MaxSources = 4;
    static constexpr int MaxBlock = 4096;

    // Opens the default output device, or a null sink when none can be opened (or when KV_AUDIO=null
    // is in the environment).
    explicit TAudioOutput(TKind kind = Device);
    ~TAudioOutput();
    TAudioOutput(const TAudioOutput&) = delete;
    TAudioOutput& operator=(const TAudioOutput&) = delete;

    // The program's shared output, opened on first use.
    static TAudioOutput& Instance();

    bool IsNullSink() const { return nullSink_; }
    bool IsManual() const { return manual_; }
    int SampleRate() const { return sampleRate_; }
    const std::string& DeviceName() const { return deviceName_; }
    // Why no device could be opened (empty when one is open).
    const std::string& Error() const { return error_; }

    // Adds a source; false when all places are taken. RemoveSource returns only when the audio
    // thread no longer uses the source, so it may then be destroyed.
    bool AddSource(IAudioSource* source);
    void RemoveSource(IAudioSource* source);

    // Number of blocks rendered so far (the audio thread counts them).
    uint64_t Cycles() const { return cycles_.load(); }

    // The mixing of one block; called by the stream's callback or the null sink.
    void Mix(float* out, int frames) noexcept;

private:
    bool OpenDevice();
    void NullSinkMain();

    void* stream_ = nullptr; // PaStream
    bool paInitialised_ = false;
    bool nullSink_ = true;
    bool manual_ = false;
    int sampleRate_ = 44100;
    std::string deviceName_;
    std::string error_;
    std::atomic<IAudioSource*> sources_[MaxSources] = {};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<bool> quit_{false};
    std::thread nullThread_;
    float scratch_[MaxBlock * 2];
    float nullBlock_[512 * 2];
};

} // namespace kv
