#pragma once
// The built-in General MIDI synthesizer (FluidSynth with a GM SoundFont). TSynth renders in the
// caller's thread; TSynthDevice is the MIDI output device "built-in synthesizer" that plays through
// the shared audio output: any thread may send it messages (they are serialised and handed to the
// audio callback through a lock-free queue), and the audio callback neither allocates nor locks.
#include "platform/audio_output.h"
#include "platform/midi_devices.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace kv {

struct TFluid;

// The GM SoundFont to use: the larger FluidR3_GM.sf2 when installed, else TimGM6mb.sf2, else any
// default-GM.sf2; empty when none is found. KV_SOUNDFONT in the environment names another file.
std::string FindSoundFont();

class TSynth {
public:
    // Why a synthesizer made without a SoundFont has none (for its error text).
    enum TNoFontReason { NoFontInstalled, NoSound };
    explicit TSynth(double sampleRate = 44100, const std::string& soundFont = FindSoundFont(),
                    TNoFontReason reason = NoFontInstalled);
    ~TSynth();
    TSynth(const TSynth&) = delete;
    TSynth& operator=(const TSynth&) = delete;

    // A SoundFont is loaded; without one the synthesizer renders silence.
    bool Loaded() const { return fontId_ >= 0; }
    const std::string& SoundFontPath() const { return fontPath_; }
    const std::string& Error() const { return error_; }
    double SampleRate() const { return sampleRate_; }

    // Applies one MIDI short message (status | data1 << 8 | data2 << 16) at once.
    void ShortMsg(uint32_t msg);
    // Renders frames of interleaved stereo into out (overwriting it).
    void Render(float* out, int frames);
    // Silences everything at once (all sound off on every channel).
    void Panic();
    // Voices still sounding (released ones included).
    int ActiveVoices() const;

private:
    void SelectProgram(int chan, int program);

    const TFluid* fluid_; // the library's functions; null when it could not be opened
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    int fontId_ = -1;
    std::array<bool, 16> selected_{}; // the channel has chosen its instrument
    double sampleRate_;
    std::string fontPath_;
    std::string error_;
};

// Fixed-size single-producer single-consumer queue of 32-bit values; no allocation after creation.
class TMessageRing {
public:
    explicit TMessageRing(size_t capacity = 4096);
    bool Push(uint32_t value); // producer; false when full
    bool Pop(uint32_t& value); // consumer
    bool Empty() const;        // consumer
private:
    std::vector<uint32_t> items_;
    std::atomic<size_t> head_{0}, tail_{0};
};

// The SoundFont is read only when sounds are coming: at Prepare() (an exercise is entered) or at the
// first note, on a thread of its own, so it never holds up the program and costs no memory while
// nothing is played. Until it is read the device renders silence and keeps the messages queued. On a
// null sink (no sound device, or KV_AUDIO=null) no synthesizer is made at all: the messages are taken
// and dropped (Synth() makes a silent one for whoever asks why nothing sounds).
class TSynthDevice : public IMidiOutput, public IAudioSource {
public:
    // Renders on the given audio output (the program's shared output by default).
    explicit TSynthDevice(TAudioOutput& output = TAudioOutput::Instance());
    ~TSynthDevice() override;

    void ShortMsg(uint32_t msg) override;                  // any thread; the first note starts the loading
    void Prepare() override;                               // any thread: starts reading the SoundFont
    void Render(float* out, int frames) noexcept override; // audio thread only
    bool Sounding() const noexcept override;               // audio thread only
    // Waits until the synthesizer is made (its SoundFont loaded or found missing) and returns it.
    const TSynth& Synth();
    // The synthesizer is made (its SoundFont read, or found missing).
    bool Ready() const { return ready_.load(std::memory_order_acquire); }
    // Messages lost because the queue was full (the audio side stalled).
    uint64_t Dropped() const { return dropped_.load(); }

private:
    void StartLoading();

    TAudioOutput& output_;
    const bool silent_;             // plays into a null sink
    std::unique_ptr<TSynth> synth_; // written once by the loader, before ready_ is set
    std::atomic<bool> ready_{false};
    std::thread loader_;
    std::once_flag loading_;
    TMessageRing ring_;
    std::mutex sendLock_; // serialises the senders (GUI thread, sequencer thread)
    std::atomic<uint64_t> dropped_{0};
};

} // namespace kv
