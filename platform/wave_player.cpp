/*
 * Loads sound files into memory as interleaved stereo floats at the output's sample rate, and
 * plays them on the audio thread. Plain RIFF WAVE files are parsed by ReadPlainWave; any other
 * file goes to libsndfile, which is opened only when first needed. LoadWaveFile then down-mixes to
 * two channels and resamples linearly. TWavePlayer passes sounds from the GUI thread to Render
 * through a single atomic slot, pending_, stamping each request with a rising serial. Render
 * records the serial it takes in taken_, and the next Publish frees every request and sound
 * reference that serial covers, so no memory the audio thread may still read is freed.
 */
#include "platform/wave_player.h"

#include "platform/lazy_library.h"
#include "platform/mixer.h"

#include "platform/runtime.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kv {

namespace {

// libsndfile, opened for a sound that is not a plain wave file (ADPCM, mu-law, AIFF...). With the
// codecs it brings along (FLAC, Vorbis, Opus, MPEG) it is a megabyte of pages that the program's own
// sounds never need. Null when it cannot be opened.
#define KV_SNDFILE_FUNCTIONS(X) X(sf_open) X(sf_close) X(sf_strerror) X(sf_readf_float)

// One member per function named in KV_SNDFILE_FUNCTIONS; Sndfile fills them through
// KV_LAZY_RESOLVE.
struct TSndfileApi {
    KV_SNDFILE_FUNCTIONS(KV_LAZY_MEMBER)
};

const TSndfileApi* Sndfile()
{
    // A function-local static, so the library is opened at the first call only; later calls return
    // the same pointer, including a null one, and never try again.
    static const TSndfileApi* const api = OpenLazyLibrary<TSndfileApi>(KV_SNDFILE_LIBRARY,
                                                                       [](void* lib, TSndfileApi& f) {
                                                                           KV_SNDFILE_FUNCTIONS(KV_LAZY_RESOLVE)
                                                                           return true;
                                                                       });
    return api;
}

// Sounds are short; anything longer than ten minutes is not one of ours.
bool UsableFormat(int channels, int rate, int64_t frames)
{
    // At 44100 Hz the length limit is 44100 * 600 = 26,460,000 frames.
    return channels >= 1 && channels <= 16 && rate >= 1000 && rate <= 384000 && frames >= 0
        && frames <= int64_t(rate) * 600;
}

// Reads a little-endian unsigned value of 1 to 4 bytes, starting from the last byte: the bytes
// 0x34, 0x12 give 0x1234.
uint32_t Le(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

TPlainWave ReadPlainWave(const std::string& path, int& channels, int& rate, std::vector<float>& raw)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char riff[12];
    // Needs the 12-byte RIFF header with the WAVE form type; otherwise the file is left to
    // libsndfile.
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return TPlainWave::NotPlain;
    int bytes = 0; // per sample
    bool isFloat = false;
    int blockAlign = 0;
    uint32_t dataSize = 0;
    for (;;) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8))
            return TPlainWave::NotPlain; // no data chunk
        const uint32_t size = Le(head + 4, 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // Zeroed so that a 16-byte fmt chunk leaves the extension fields at 0. At most 40
            // bytes are read, and the skip on 90 accounts for the rest.
            unsigned char fmt[40] = {};
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), std::min<uint32_t>(size, 40)))
                return TPlainWave::NotPlain;
            uint32_t tag = Le(fmt, 2);
            // The sub-format tag is only looked at when the chunk is long enough to hold it.
            if (tag == 0xFFFE && size >= 40)
                tag = Le(fmt + 24, 2); // the sub-format's first two bytes are the format tag
            channels = int(Le(fmt + 2, 2));
            // Clamped so that the conversion to int cannot wrap; UsableFormat rejects such a rate
            // later anyway.
            rate = int(std::min<uint32_t>(Le(fmt + 4, 4), INT32_MAX));
            blockAlign = int(Le(fmt + 12, 2));
            const int bits = int(Le(fmt + 14, 2));
            isFloat = tag == 3;
            // Tag 1 takes integer samples and tag 3 takes float samples; every other tag or width
            // goes to libsndfile.
            if (!(tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
                && !(tag == 3 && (bits == 32 || bits == 64)))
                return TPlainWave::NotPlain;
            bytes = bits / 8;
            // Frames must be packed with no padding. This also keeps blockAlign above 0 for the
            // division on 106.
            if (channels < 1 || blockAlign != channels * bytes)
                return TPlainWave::NotPlain;
            // Skips what is left of the chunk, plus RIFF's pad byte after an odd size. A size of
            // 50 skips 10 bytes; a size of 17 skips the 1 pad byte.
            in.seekg(std::streamoff(size) + (size & 1) - std::min<uint32_t>(size, 40), std::ios::cur);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (bytes == 0)
                return TPlainWave::NotPlain; // samples before their format
            dataSize = size;
            break;
        } else {
            in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
        }
    }
    // The frames the data chunk declares, as far as the file holds them (a writer that could not
    // go back to fill in the size leaves 0 there: then all that follows).
    const std::streamoff dataStart = in.tellg();
    // Measures how many bytes follow the data header, then returns to the start of the samples.
    in.seekg(0, std::ios::end);
    const int64_t held = std::max<int64_t>(in.tellg() - dataStart, 0);
    in.seekg(dataStart);
    // A trailing partial frame is dropped. With blockAlign 4 and 10000 bytes held, a declared size
    // of 0 gives 2500 frames and a declared size of 8000 gives 2000.
    const int64_t frames = (dataSize == 0 ? held : std::min<int64_t>(dataSize, held)) / blockAlign;
    if (!UsableFormat(channels, rate, frames))
        return TPlainWave::Unusable;
    raw.resize(size_t(frames) * size_t(channels));
    // Room for 4096 frames per read. want and got on 113 and 115 count samples, not frames.
    std::vector<unsigned char> block(size_t(blockAlign) * 4096);
    size_t at = 0;
    while (at < raw.size()) {
        const size_t want = std::min(raw.size() - at, block.size() / size_t(bytes));
        in.read(reinterpret_cast<char*>(block.data()), std::streamsize(want * size_t(bytes)));
        // A partial sample at the end of the file is not converted.
        const size_t got = size_t(in.gcount()) / size_t(bytes);
        for (size_t i = 0; i < got; ++i) {
            const unsigned char* p = &block[i * size_t(bytes)];
            float v;
            // The float's bits are rebuilt from little-endian bytes, so the host's byte order does
            // not matter.
            if (isFloat && bytes == 4) {
                const uint32_t u = Le(p, 4);
                std::memcpy(&v, &u, 4);
            } else if (isFloat) {
                const uint64_t u = uint64_t(Le(p + 4, 4)) << 32 | Le(p, 4);
                double d;
                std::memcpy(&d, &u, 8);
                v = float(d);
            } else if (bytes == 1) {
                // 8-bit samples are unsigned and centred on 128: a byte of 0 gives -1 and 255
                // gives 0.9921875.
                v = float(int(p[0]) - 128) / 128.0f;
            } else {
                // Sign-extend from the top byte: the value over 2^(bits-1).
                const int32_t top = int32_t(Le(p, bytes) << (32 - 8 * bytes));
                v = float(double(top) / 2147483648.0);
            }
            raw[at + i] = v;
        }
        at += got;
        // A short read means the file ended before the declared frames.
        if (got < want)
            break;
    }
    // Trims to whole frames: with 2 channels, 1001 samples become 1000.
    raw.resize(at - at % size_t(channels));
    return TPlainWave::Read;
}

std::shared_ptr<const TWaveData> LoadWaveFile(const std::string& fileName, int sampleRate, std::string& error)
{
    // Names are written as the sounds were once called ("Correct.wav"); find them whatever their case.
    const std::string found = FindFileCaseInsensitive(fileName);
    if (found.empty()) {
        error = "the sound file " + fileName + " does not exist";
        return nullptr;
    }
    std::vector<float> raw;
    int channels = 0, rate = 0;
    // Read fills raw. NotPlain falls through to libsndfile. Unusable skips libsndfile and fails at
    // 178.
    const TPlainWave plain = ReadPlainWave(found, channels, rate, raw);
    if (plain == TPlainWave::NotPlain) {
        const TSndfileApi* sf = Sndfile();
        if (!sf) {
            error = "the sound file " + fileName + " cannot be read: " KV_SNDFILE_LIBRARY " could not be opened";
            return nullptr;
        }
        SF_INFO info{};
        // libsndfile expects info to be zeroed when it opens a file for reading.
        SNDFILE* file = sf->sf_open(found.c_str(), SFM_READ, &info);
        if (!file) {
            error = "the sound file " + fileName + " cannot be read: " + sf->sf_strerror(nullptr);
            return nullptr;
        }
        channels = info.channels;
        rate = info.samplerate;
        if (UsableFormat(channels, rate, info.frames)) {
            raw.resize(size_t(info.frames) * size_t(channels));
            const sf_count_t got = sf->sf_readf_float(file, raw.data(), info.frames);
            // libsndfile may return fewer frames than it declared, so raw is cut to what arrived;
            // a negative count leaves it empty.
            raw.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(channels));
        } else {
            // A channel count of 0 marks the file as unusable for the shared check on 178.
            channels = 0;
        }
        sf->sf_close(file);
    }
    if (plain == TPlainWave::Unusable || channels == 0) {
        error = "the sound file " + fileName + " has an unusable format";
        return nullptr;
    }
    const int64_t frames = int64_t(raw.size() / size_t(channels));

    // Down-mix to two channels: mono to both, stereo as is, more channels averaged into both.
    std::vector<float> stereo(size_t(frames) * 2);
    for (int64_t f = 0; f < frames; ++f) {
        const float* in = &raw[size_t(f) * size_t(channels)];
        float l, r;
        if (channels == 1) {
            l = r = in[0];
        } else if (channels == 2) {
            l = in[0];
            r = in[1];
        } else {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[c];
            // Four channels of 0.2, 0.4, 0 and 0 give 0.15 on both sides.
            l = r = sum / float(channels);
        }
        stereo[size_t(f) * 2] = l;
        stereo[size_t(f) * 2 + 1] = r;
    }

    auto wave = std::make_shared<TWaveData>();
    wave->SampleRate = sampleRate;
    // frames == 0 also keeps frames - 1 at 211 from going negative.
    if (rate == sampleRate || frames == 0) {
        wave->Samples = std::move(stereo);
    } else {
        // Linear interpolation to the output's rate.
        const double step = double(rate) / sampleRate;
        // The last output frame lands on or before the last input frame. Going from 22050 Hz to
        // 44100 Hz, step is 0.5; 100 input frames give floor(99 / 0.5) + 1 = 199 output frames.
        const int64_t outFrames = int64_t(std::floor(double(frames - 1) / step)) + 1;
        wave->Samples.resize(size_t(outFrames) * 2);
        for (int64_t o = 0; o < outFrames; ++o) {
            const double pos = double(o) * step;
            const int64_t i = int64_t(pos);
            const double frac = pos - double(i);
            // j is clamped so that the last output frame never reads past the end of stereo.
            const int64_t j = std::min(i + 1, frames - 1);
            for (int c = 0; c < 2; ++c)
                wave->Samples[size_t(o) * 2 + c] = float(stereo[size_t(i) * 2 + c] * (1 - frac)
                                                         + stereo[size_t(j) * 2 + c] * frac);
        }
    }
    return wave;
}

TWavePlayer::TWavePlayer(TAudioOutput& output)
    : output_(output)
{
    // Registers this player as a source of the output; output_ is a reference, so the output must
    // outlive the player.
    output_.AddSource(this);
}

TWavePlayer::~TWavePlayer()
{
    output_.RemoveSource(this);
    pending_.store(nullptr); // the requests themselves belong to requests_
}

void TWavePlayer::ReleaseFinished()
{
    // The acquire pairs with Render's release store of taken_, so by now the audio thread has
    // finished reading every request up to taken.
    const uint64_t taken = taken_.load(std::memory_order_acquire);
    // A request is done with once the audio thread has taken it or a later one.
    std::erase_if(requests_, [&](const std::unique_ptr<TRequest>& r) { return r->serial <= taken; });
    // A sound may still be played by the audio thread until it has taken a later request.
    std::erase_if(inUse_, [&](const auto& entry) { return entry.second < taken; });
}

void TWavePlayer::Publish(std::shared_ptr<const TWaveData> wave)
{
    ReleaseFinished();
    auto request = std::make_unique<TRequest>();
    request->wave = wave.get();
    // Serials start at 1, so a taken_ of 0 means that nothing has been taken.
    request->serial = nextSerial_++;
    // If the slot still held a request, Render never took it and now never will, so it can be
    // freed at once.
    TRequest* old = pending_.exchange(request.get(), std::memory_order_acq_rel);
    if (old) {
        // The audio thread never saw the older request: forget it and its sound now.
        const uint64_t serial = old->serial;
        std::erase_if(requests_, [&](const std::unique_ptr<TRequest>& r) { return r.get() == old; });
        // Only the entry of that serial is dropped; the same sound published under another serial
        // keeps its own entry.
        std::erase_if(inUse_, [&](const auto& entry) { return entry.second == serial; });
    }
    // A null wave is a stop request, with no sound to keep alive.
    if (wave)
        inUse_.emplace_back(std::move(wave), request->serial);
    requests_.push_back(std::move(request));
    output_.Wake();
}

bool TWavePlayer::Sounding() const noexcept
{
    // A pending stop request counts too, so this stays true until Render has taken it.
    return current_ != nullptr || pending_.load(std::memory_order_acquire) != nullptr;
}

bool TWavePlayer::PlayWave(std::shared_ptr<const TWaveData> wave)
{
    if (!wave)
        return false;
    // Render copies samples without resampling, so a sound made for another rate is refused. A
    // null wave returns false without setting error_.
    if (wave->SampleRate != output_.SampleRate()) {
        error_ = "the sound was made for another sample rate";
        return false;
    }
    Publish(std::move(wave));
    return true;
}

bool TWavePlayer::PlaySound(const std::string& fileName)
{
    // On failure LoadWaveFile writes the reason into error_.
    auto wave = LoadWaveFile(fileName, output_.SampleRate(), error_);
    if (!wave)
        return false;
    Publish(std::move(wave));
    return true;
}

void TWavePlayer::StopSound() { Publish(nullptr); }

void TWavePlayer::Render(float* out, int frames) noexcept
{
    // Exchanging with null consumes the request, so it is taken only once.
    if (TRequest* request = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
        current_ = request->wave;
        position_ = 0;
        // The serial is stored after request->wave has been read; from then on the GUI side may
        // free this request.
        taken_.store(request->serial, std::memory_order_release);
    }
    int done = 0;
    if (current_) {
        const int64_t left = current_->Frames() - position_;
        const int n = int(std::min<int64_t>(left, frames));
        // Two floats per frame. With 232 frames left and 256 asked for, 232 are copied and 24 are
        // zeroed at 312.
        std::memcpy(out, current_->Samples.data() + position_ * 2, sizeof(float) * 2 * size_t(n));
        // Gain is applied only to the frames copied from the sound.
        ApplyMixerGain(WaveVolumeControl, out, n);
        position_ += n;
        done = n;
        // Once the end is reached current_ is cleared, so Sounding turns false unless a request is
        // pending.
        if (position_ >= current_->Frames())
            current_ = nullptr;
    }
    if (done < frames)
        std::memset(out + 2 * done, 0, sizeof(float) * 2 * size_t(frames - done));
    busy_.store(current_ != nullptr, std::memory_order_relaxed);
}

TWavePlayer& WavePlayer()
{
    // Created on the shared output instance at the first call.
    static TWavePlayer player;
    return player;
}

bool PlaySound(const std::string& fileName) { return WavePlayer().PlaySound(fileName); }

void StopSound() { WavePlayer().StopSound(); }

} // namespace kv
