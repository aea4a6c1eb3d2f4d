#pragma once
// The program's one audio output: a PortAudio output stream (interleaved stereo float) that mixes its
// sources, the built-in synthesizer and the wave player. Where no sound device can be opened, a null
// sink takes its place: a thread that pulls the sources in real time and throws the sound away, so
// everything behaves as with a sound card, silently.
// The output rests while nothing sounds: once no source has had anything to play for a second, the
// stream stops (the null sink's thread sleeps) until a source wakes it with new work, so an idle
// program never wakes the processor for audio.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

// Something that makes sound. Render is called on the audio thread: it must not allocate, lock or
// block, and it adds to nothing: it writes frames of interleaved stereo into out.
class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    virtual void Render(float* out, int frames) noexcept = 0;
    // Audio thread: the source has something to play (or to take in) in the next blocks. A source
    // that becomes busy again calls its output's Wake.
    virtual bool Sounding() const noexcept = 0;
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
    // The output is resting: nothing pulls the sources until Wake.
    bool Resting() const { return resting_.load(); }
    // How often RemoveSource had to wait for the audio thread to let a source go.
    uint64_t RemovalWaits() const { return removalWaits_.load(); }
    // Any thread, after a source got something to play: starts pulling the sources again when the
    // output rests (cheap when it runs).
    void Wake();

    // The mixing of one block; called by the stream's callback or the null sink.
    void Mix(float* out, int frames) noexcept;
    // Audio thread, after a block: counts the blocks without sound; true when the output should rest.
    bool IdleAfterBlock(int frames) noexcept;

    // A second without sound, then the output rests.
    static constexpr int RestAfterMs = 1000;

private:
    bool OpenDevice();
    void NullSinkMain();
    bool AnySounding() const noexcept;

    void* stream_ = nullptr; // PaStream
    bool paInitialised_ = false;
    bool nullSink_ = true;
    bool manual_ = false;
    int sampleRate_ = 44100;
    std::string deviceName_;
    std::string error_;
    std::atomic<IAudioSource*> sources_[MaxSources] = {};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> removalWaits_{0};
    std::atomic<bool> quit_{false};
    // The audio thread rests (set by it, cleared by Wake or by itself when a source woke in between).
    std::atomic<bool> resting_{false};
    // The audio thread is between its first look at the sources and its rest.
    std::atomic<bool> active_{false};
    int idleFrames_ = 0;  // audio thread: frames mixed since a source last had sound
    std::mutex wakeLock_; // null sink: its sleep; device: restarting the stream
    std::condition_variable wakeUp_;
    std::thread nullThread_;
    float scratch_[MaxBlock * 2];
    float nullBlock_[512 * 2];
};

} // namespace kv
