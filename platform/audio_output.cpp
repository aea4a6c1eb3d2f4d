#include "platform/audio_output.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kv {

namespace {

// ALSA prints every failed probe of a missing card to stderr; the program reports problems itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) { }

int StreamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user)
{
    auto* out = static_cast<TAudioOutput*>(user);
    out->Mix(static_cast<float*>(output), static_cast<int>(frames));
    // Once nothing has sounded for a while the stream completes; Wake starts it again.
    return out->IdleAfterBlock(static_cast<int>(frames)) ? paComplete : paContinue;
}

} // namespace

TAudioOutput::TAudioOutput(TKind kind)
{
    snd_lib_error_set_handler(QuietAlsa);
    const char* env = std::getenv("KV_AUDIO");
    const bool forceNull = kind == NullSink || (env && std::strcmp(env, "null") == 0);
    manual_ = kind == Manual;
    if (manual_)
        error_ = "rendered by its owner";
    else if (forceNull)
        error_ = "no sound device used";
    else if (OpenDevice())
        nullSink_ = false;
    if (nullSink_ && !manual_) {
        resting_.store(true); // nothing sounds before a source has been given something to play
        nullThread_ = std::thread([this] { NullSinkMain(); });
    }
}

TAudioOutput::~TAudioOutput()
{
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        quit_ = true;
    }
    wakeUp_.notify_all();
    if (nullThread_.joinable())
        nullThread_.join();
    if (stream_) {
        Pa_StopStream(static_cast<PaStream*>(stream_));
        Pa_CloseStream(static_cast<PaStream*>(stream_));
    }
    if (paInitialised_)
        Pa_Terminate();
}

TAudioOutput& TAudioOutput::Instance()
{
    static TAudioOutput output;
    return output;
}

bool TAudioOutput::OpenDevice()
{
    // PortAudio also probes JACK; a missing JACK server must not be started on our behalf.
    setenv("JACK_NO_START_SERVER", "1", 0);
    if (Pa_Initialize() != paNoError) {
        error_ = "the audio system could not be started";
        return false;
    }
    paInitialised_ = true;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
        error_ = "no sound output device";
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info ? info->defaultLowOutputLatency : 0.02;
    PaError err = paNoError;
    for (int rate : {44100, 48000}) {
        PaStream* stream = nullptr;
        err = Pa_OpenStream(&stream, nullptr, &params, rate, 256, paNoFlag, StreamCallback, this);
        if (err == paNoError) {
            if (Pa_StartStream(stream) == paNoError) {
                stream_ = stream;
                sampleRate_ = rate;
                deviceName_ = info && info->name ? info->name : "";
                return true;
            }
            Pa_CloseStream(stream);
        }
    }
    error_ = Pa_GetErrorText(err);
    return false;
}

void TAudioOutput::NullSinkMain()
{
    using clock = std::chrono::steady_clock;
    constexpr int block = 512;
    const auto period = std::chrono::nanoseconds(int64_t(block) * 1000000000 / sampleRate_);
    auto next = clock::now();
    while (!quit_.load()) {
        if (resting_.load()) {
            std::unique_lock<std::mutex> lock(wakeLock_);
            wakeUp_.wait(lock, [this] { return quit_.load() || !resting_.load(); });
            next = clock::now();
            continue;
        }
        Mix(nullBlock_, block);
        if (IdleAfterBlock(block))
            continue;
        next += period;
        const auto now = clock::now();
        if (next < now - std::chrono::milliseconds(200))
            next = now; // after a long stall keep real time instead of catching up
        std::this_thread::sleep_until(next);
    }
}

bool TAudioOutput::AnySounding() const noexcept
{
    for (const auto& slot : sources_)
        if (IAudioSource* source = slot.load(); source && source->Sounding())
            return true;
    return false;
}

bool TAudioOutput::IdleAfterBlock(int frames) noexcept
{
    if (AnySounding()) {
        idleFrames_ = 0;
        return false;
    }
    idleFrames_ += frames;
    if (int64_t(idleFrames_) * 1000 < int64_t(RestAfterMs) * sampleRate_)
        return false;
    // Rest, unless a source got work between its check and now: Wake either sees the flag set or
    // its work is seen here.
    resting_.store(true);
    if (AnySounding()) {
        bool expected = true;
        if (resting_.compare_exchange_strong(expected, false)) {
            idleFrames_ = 0;
            return false;
        }
        // Wake took the flag at this moment and starts the output again itself.
    }
    idleFrames_ = 0;
    active_.store(false);
    return true;
}

void TAudioOutput::Wake()
{
    if (manual_)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!resting_.load())
        return;
    std::lock_guard<std::mutex> guard(wakeLock_);
    bool expected = true;
    if (!resting_.compare_exchange_strong(expected, false))
        return;
    if (nullSink_) {
        wakeUp_.notify_all();
        return;
    }
    // The stream completed by itself: it is stopped before it can start again.
    auto* stream = static_cast<PaStream*>(stream_);
    Pa_StopStream(stream);
    if (Pa_StartStream(stream) != paNoError)
        resting_.store(true); // the device went away; the next sound tries again
}

void TAudioOutput::Mix(float* out, int frames) noexcept
{
    if (!manual_)
        active_.store(true);
    std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
    for (auto& slot : sources_) {
        // In order with active_ above: RemoveSource relies on it.
        IAudioSource* source = slot.load();
        if (!source)
            continue;
        // Render each source into the scratch block and add it.
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, MaxBlock);
            source->Render(scratch_, n);
            float* o = out + 2 * done;
            for (int i = 0; i < 2 * n; ++i)
                o[i] += scratch_[i];
            done += n;
        }
    }
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = out[i] > 1.0f ? 1.0f : (out[i] < -1.0f ? -1.0f : out[i]);
    cycles_.fetch_add(1, std::memory_order_release);
}

bool TAudioOutput::AddSource(IAudioSource* source)
{
    for (auto& slot : sources_) {
        IAudioSource* expected = nullptr;
        if (slot.compare_exchange_strong(expected, source))
            return true;
    }
    return false;
}

void TAudioOutput::RemoveSource(IAudioSource* source)
{
    bool found = false;
    for (auto& slot : sources_) {
        IAudioSource* expected = source;
        if (slot.compare_exchange_strong(expected, nullptr))
            found = true;
    }
    if (!found || manual_)
        return;
    // A resting output holds no source: it looks at the slots again only after it is woken.
    if (!active_.load())
        return;
    // Wait until the audio thread has begun a new block twice: then it holds no pointer to source.
    removalWaits_.fetch_add(1);
    const uint64_t start = cycles_.load(std::memory_order_acquire);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (active_.load() && cycles_.load(std::memory_order_acquire) < start + 2
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace kv
