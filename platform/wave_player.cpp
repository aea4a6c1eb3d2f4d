#include "platform/wave_player.h"

#include "platform/mixer.h"

#include "platform/runtime.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

std::shared_ptr<const TWaveData> LoadWaveFile(const std::string& fileName, int sampleRate, std::string& error) {
    // Names are written as the sounds were once called ("Correct.wav"); find them whatever their case.
    const std::string found = FindFileCaseInsensitive(fileName);
    if (found.empty()) {
        error = "the sound file " + fileName + " does not exist";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(found.c_str(), SFM_READ, &info);
    if (!file) {
        error = "the sound file " + fileName + " cannot be read: " + sf_strerror(nullptr);
        return nullptr;
    }
    // Sounds are short; anything longer than ten minutes is not one of ours.
    if (info.channels < 1 || info.channels > 16 || info.samplerate < 1000 || info.samplerate > 384000 ||
        info.frames < 0 || info.frames > int64_t(info.samplerate) * 600) {
        sf_close(file);
        error = "the sound file " + fileName + " has an unusable format";
        return nullptr;
    }
    std::vector<float> raw(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_float(file, raw.data(), info.frames);
    sf_close(file);
    const int64_t frames = std::max<sf_count_t>(got, 0);

    // Down-mix to two channels: mono to both, stereo as is, more channels averaged into both.
    std::vector<float> stereo(size_t(frames) * 2);
    for (int64_t f = 0; f < frames; ++f) {
        const float* in = &raw[size_t(f) * size_t(info.channels)];
        float l, r;
        if (info.channels == 1) {
            l = r = in[0];
        } else if (info.channels == 2) {
            l = in[0];
            r = in[1];
        } else {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += in[c];
            l = r = sum / float(info.channels);
        }
        stereo[size_t(f) * 2] = l;
        stereo[size_t(f) * 2 + 1] = r;
    }

    auto wave = std::make_shared<TWaveData>();
    wave->SampleRate = sampleRate;
    if (info.samplerate == sampleRate || frames == 0) {
        wave->Samples = std::move(stereo);
    } else {
        // Linear interpolation to the output's rate.
        const double step = double(info.samplerate) / sampleRate;
        const int64_t outFrames = int64_t(std::floor(double(frames - 1) / step)) + 1;
        wave->Samples.resize(size_t(outFrames) * 2);
        for (int64_t o = 0; o < outFrames; ++o) {
            const double pos = double(o) * step;
            const int64_t i = int64_t(pos);
            const double frac = pos - double(i);
            const int64_t j = std::min(i + 1, frames - 1);
            for (int c = 0; c < 2; ++c)
                wave->Samples[size_t(o) * 2 + c] = float(stereo[size_t(i) * 2 + c] * (1 - frac) + stereo[size_t(j) * 2 + c] * frac);
        }
    }
    return wave;
}

TWavePlayer::TWavePlayer(TAudioOutput& output) : output_(output) {
    output_.AddSource(this);
}

TWavePlayer::~TWavePlayer() {
    output_.RemoveSource(this);
    pending_.store(nullptr); // the requests themselves belong to requests_
}

void TWavePlayer::ReleaseFinished() {
    const uint64_t taken = taken_.load(std::memory_order_acquire);
    // A request is done with once the audio thread has taken it or a later one.
    std::erase_if(requests_, [&](const std::unique_ptr<TRequest>& r) { return r->serial <= taken; });
    // A sound may still be played by the audio thread until it has taken a later request.
    std::erase_if(inUse_, [&](const auto& entry) { return entry.second < taken; });
}

void TWavePlayer::Publish(std::shared_ptr<const TWaveData> wave) {
    ReleaseFinished();
    auto request = std::make_unique<TRequest>();
    request->wave = wave.get();
    request->serial = nextSerial_++;
    TRequest* old = pending_.exchange(request.get(), std::memory_order_acq_rel);
    if (old) {
        // The audio thread never saw the older request: forget it and its sound now.
        const uint64_t serial = old->serial;
        std::erase_if(requests_, [&](const std::unique_ptr<TRequest>& r) { return r.get() == old; });
        std::erase_if(inUse_, [&](const auto& entry) { return entry.second == serial; });
    }
    if (wave)
        inUse_.emplace_back(std::move(wave), request->serial);
    requests_.push_back(std::move(request));
    output_.Wake();
}

bool TWavePlayer::Sounding() const noexcept {
    return current_ != nullptr || pending_.load(std::memory_order_acquire) != nullptr;
}

bool TWavePlayer::PlayWave(std::shared_ptr<const TWaveData> wave) {
    if (!wave)
        return false;
    if (wave->SampleRate != output_.SampleRate()) {
        error_ = "the sound was made for another sample rate";
        return false;
    }
    Publish(std::move(wave));
    return true;
}

bool TWavePlayer::PlaySound(const std::string& fileName) {
    auto wave = LoadWaveFile(fileName, output_.SampleRate(), error_);
    if (!wave)
        return false;
    Publish(std::move(wave));
    return true;
}

void TWavePlayer::StopSound() {
    Publish(nullptr);
}

void TWavePlayer::Render(float* out, int frames) noexcept {
    if (TRequest* request = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
        current_ = request->wave;
        position_ = 0;
        taken_.store(request->serial, std::memory_order_release);
    }
    int done = 0;
    if (current_) {
        const int64_t left = current_->Frames() - position_;
        const int n = int(std::min<int64_t>(left, frames));
        std::memcpy(out, current_->Samples.data() + position_ * 2, sizeof(float) * 2 * size_t(n));
        ApplyMixerGain(WaveVolumeControl, out, n);
        position_ += n;
        done = n;
        if (position_ >= current_->Frames())
            current_ = nullptr;
    }
    if (done < frames)
        std::memset(out + 2 * done, 0, sizeof(float) * 2 * size_t(frames - done));
    busy_.store(current_ != nullptr, std::memory_order_relaxed);
}

TWavePlayer& WavePlayer() {
    static TWavePlayer player;
    return player;
}

bool PlaySound(const std::string& fileName) {
    return WavePlayer().PlaySound(fileName);
}

void StopSound() {
    WavePlayer().StopSound();
}

} // namespace kv
