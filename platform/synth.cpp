#include "platform/synth.h"

#include "platform/lazy_library.h"
#include "platform/mixer.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/stat.h>

namespace kv {

// The FluidSynth functions the synthesizer calls.
// clang-format off
#define KV_FLUID_FUNCTIONS(X)             \
    X(fluid_set_log_function)             \
    X(new_fluid_settings)                 \
    X(delete_fluid_settings)              \
    X(fluid_settings_setnum)              \
    X(fluid_settings_setint)              \
    X(new_fluid_synth)                    \
    X(delete_fluid_synth)                 \
    X(fluid_synth_sfload)                 \
    X(fluid_synth_noteon)                 \
    X(fluid_synth_noteoff)                \
    X(fluid_synth_key_pressure)           \
    X(fluid_synth_cc)                     \
    X(fluid_synth_program_change)         \
    X(fluid_synth_channel_pressure)       \
    X(fluid_synth_pitch_bend)             \
    X(fluid_synth_system_reset)           \
    X(fluid_synth_write_float)            \
    X(fluid_synth_all_sounds_off)         \
    X(fluid_synth_get_active_voice_count)
// clang-format on

struct TFluid {
    KV_FLUID_FUNCTIONS(KV_LAZY_MEMBER)
};

namespace {

bool IsFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// FluidSynth reports what it cannot do on stderr; the program says it in its own words.
void QuietFluid(int, const char*, void*) { }

// FluidSynth, opened when the first synthesizer is made: with the libraries it brings along (its
// audio drivers, SDL, readline, the codecs of libsndfile) it is a few megabytes of pages that the
// start page, and a program without a sound device, never use. Null when it cannot be opened.
const TFluid* Fluid()
{
    static const TFluid* const api = OpenLazyLibrary<TFluid>(KV_FLUIDSYNTH_LIBRARY, [](void* lib, TFluid& f) {
        KV_FLUID_FUNCTIONS(KV_LAZY_RESOLVE)
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            f.fluid_set_log_function(level, QuietFluid, nullptr);
        return true;
    });
    return api;
}

} // namespace

std::string FindSoundFont()
{
    if (const char* env = std::getenv("KV_SOUNDFONT"); env && IsFile(env))
        return env;
    static const char* const candidates[] = {
        "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/soundfonts/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2",
    };
    for (const char* path : candidates)
        if (IsFile(path))
            return path;
    return {};
}

TSynth::TSynth(double sampleRate, const std::string& soundFont, TNoFontReason reason)
    : fluid_(Fluid())
    , sampleRate_(sampleRate)
{
    if (!fluid_) {
        error_ = "the synthesizer could not be created (" KV_FLUIDSYNTH_LIBRARY " could not be opened)";
        return;
    }
    settings_ = fluid_->new_fluid_settings();
    if (!settings_) {
        error_ = "the synthesizer could not be created";
        return;
    }
    fluid_->fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
    // Only one thread (the audio thread, or the renderer) ever calls the synthesizer.
    fluid_->fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_->fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    // Only the samples of the instruments in use are held in memory: a preset's samples are read
    // when a channel selects it and let go when no channel uses it any more. A GM SoundFont holds
    // 128 instruments and a question uses one or two.
    fluid_->fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = fluid_->new_fluid_synth(settings_);
    if (!synth_) {
        error_ = "the synthesizer could not be created";
        return;
    }
    fontPath_ = soundFont;
    if (soundFont.empty()) {
        error_ = reason == NoSound ? "there is no sound device to play through"
                                   : "no General MIDI SoundFont is installed";
        return;
    }
    // No channel selects an instrument yet, so nothing but the font's directory is read here: a
    // channel's instrument is selected (and its samples read) at its first program change or note.
    fontId_ = fluid_->fluid_synth_sfload(synth_, soundFont.c_str(), 0);
    if (fontId_ < 0)
        error_ = "the SoundFont " + soundFont + " could not be loaded";
}

TSynth::~TSynth()
{
    if (synth_)
        fluid_->delete_fluid_synth(synth_);
    if (settings_)
        fluid_->delete_fluid_settings(settings_);
}

void TSynth::ShortMsg(uint32_t msg)
{
    if (!synth_)
        return;
    const int status = msg & 0xFF;
    const int chan = status & 0x0F;
    const int d1 = (msg >> 8) & 0x7F;
    const int d2 = (msg >> 16) & 0x7F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_->fluid_synth_noteoff(synth_, chan, d1);
        break;
    case 0x90:
        if (d2 == 0) {
            fluid_->fluid_synth_noteoff(synth_, chan, d1);
        } else {
            if (!selected_[chan])
                SelectProgram(chan, 0); // the General MIDI default: a grand piano, or the drum kit on 10
            fluid_->fluid_synth_noteon(synth_, chan, d1, d2);
        }
        break;
    case 0xA0:
        fluid_->fluid_synth_key_pressure(synth_, chan, d1, d2);
        break;
    case 0xB0:
        fluid_->fluid_synth_cc(synth_, chan, d1, d2);
        break;
    case 0xC0:
        SelectProgram(chan, d1);
        break;
    case 0xD0:
        fluid_->fluid_synth_channel_pressure(synth_, chan, d1);
        break;
    case 0xE0:
        fluid_->fluid_synth_pitch_bend(synth_, chan, d1 | (d2 << 7));
        break;
    default:
        if (status == 0xFF) {
            fluid_->fluid_synth_system_reset(synth_); // selects the default instruments on every channel
            selected_.fill(true);
        }
        break;
    }
}

void TSynth::SelectProgram(int chan, int program)
{
    if (fontId_ >= 0)
        fluid_->fluid_synth_program_change(synth_, chan, program);
    selected_[size_t(chan)] = fontId_ >= 0;
}

void TSynth::Render(float* out, int frames)
{
    if (!synth_ || fontId_ < 0) {
        std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
        return;
    }
    fluid_->fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2);
}

void TSynth::Panic()
{
    if (synth_)
        fluid_->fluid_synth_all_sounds_off(synth_, -1);
}

int TSynth::ActiveVoices() const
{
    return synth_ && fontId_ >= 0 ? fluid_->fluid_synth_get_active_voice_count(synth_) : 0;
}

TMessageRing::TMessageRing(size_t capacity)
    : items_(capacity + 1)
{ }

bool TMessageRing::Push(uint32_t value)
{
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t next = (tail + 1) % items_.size();
    if (next == head_.load(std::memory_order_acquire))
        return false;
    items_[tail] = value;
    tail_.store(next, std::memory_order_release);
    return true;
}

bool TMessageRing::Empty() const
{
    return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
}

bool TMessageRing::Pop(uint32_t& value)
{
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
        return false;
    value = items_[head];
    head_.store((head + 1) % items_.size(), std::memory_order_release);
    return true;
}

TSynthDevice::TSynthDevice(TAudioOutput& output)
    : output_(output)
    , silent_(output.IsNullSink() && !output.IsManual())
{
    output_.AddSource(this);
}

TSynthDevice::~TSynthDevice()
{
    output_.RemoveSource(this);
    std::call_once(loading_, [] {}); // waits for a loading that is starting at this moment
    if (loader_.joinable())
        loader_.join();
}

void TSynthDevice::StartLoading()
{
    std::call_once(loading_, [this] {
        if (silent_) {
            // Nothing is ever heard through a null sink: no SoundFont is read for it.
            synth_ = std::make_unique<TSynth>(output_.SampleRate(), std::string(), TSynth::NoSound);
            ready_.store(true, std::memory_order_release);
            return;
        }
        loader_ = std::thread([this] {
            synth_ = std::make_unique<TSynth>(output_.SampleRate());
            // Reading the SoundFont's directory leaves megabytes of parsing records freed on this
            // thread's heap; they go back to the system rather than wait for a use that never comes.
            malloc_trim(0);
            ready_.store(true, std::memory_order_release);
            output_.Wake(); // the notes that waited for the SoundFont
        });
    });
}

void TSynthDevice::Prepare()
{
    if (!silent_)
        StartLoading();
}

const TSynth& TSynthDevice::Synth()
{
    StartLoading();
    if (loader_.joinable())
        loader_.join();
    return *synth_;
}

void TSynthDevice::ShortMsg(uint32_t msg)
{
    // Through a null sink nothing is ever heard: the message is taken and dropped here, and the
    // output is not woken to mix silence for a second after every note of a question.
    if (silent_)
        return;
    if ((msg & 0xF0) == 0x90 && ((msg >> 16) & 0x7F) != 0)
        StartLoading();
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        if (!ring_.Push(msg))
            dropped_.fetch_add(1, std::memory_order_relaxed);
    }
    output_.Wake();
}

bool TSynthDevice::Sounding() const noexcept
{
    if (silent_)
        return !ring_.Empty();
    // Until the SoundFont is read the messages wait; the loader wakes the output when it is.
    if (!ready_.load(std::memory_order_acquire))
        return false;
    return !ring_.Empty() || synth_->ActiveVoices() > 0;
}

void TSynthDevice::Render(float* out, int frames) noexcept
{
    uint32_t msg;
    if (silent_) {
        while (ring_.Pop(msg)) { }
        std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
        return;
    }
    if (!ready_.load(std::memory_order_acquire)) {
        std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
        return;
    }
    while (ring_.Pop(msg))
        synth_->ShortMsg(msg);
    synth_->Render(out, frames);
    ApplyMixerGain(SynthVolumeControl, out, frames);
}

} // namespace kv
