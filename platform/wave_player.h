#pragma once
// Wave sounds (correct and wrong answers, clap sounds, the intro): files are read into memory (plain
// wave files by the program itself, other kinds with libsndfile) and played on the shared audio output. A new sound cuts the one that is playing. Without
// a sound device the audio output is a null sink, so sounds "play" silently and nothing fails.
#include "platform/audio_output.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

// A sound in memory: interleaved stereo at the output's sample rate.
struct TWaveData {
    std::vector<float> Samples;
    int SampleRate = 0;
    int64_t Frames() const { return int64_t(Samples.size() / 2); }
};

// Reads a wave file (its name found whatever its case) and converts it to stereo at the given sample
// rate. Null with a reason in error when the file is missing or cannot be read as sound.
std::shared_ptr<const TWaveData> LoadWaveFile(const std::string& fileName, int sampleRate, std::string& error);

// A RIFF WAVE file of plain samples (integer PCM of 8, 16, 24 or 32 bits, IEEE float of 32 or 64
// bits, in the classic or the extensible header) is read by the program itself, to the values
// libsndfile gives: integers over 2^(bits-1), 8-bit ones unsigned; raw receives them interleaved.
// Samples cut short are taken as far as whole frames go. NotPlain: another kind of file (or of wave
// file), left to libsndfile; Unusable: channels, rate or length out of the bounds of a sound.
enum class TPlainWave { Read, NotPlain, Unusable };
TPlainWave ReadPlainWave(const std::string& path, int& channels, int& rate, std::vector<float>& raw);

class TWavePlayer : public IAudioSource {
public:
    explicit TWavePlayer(TAudioOutput& output = TAudioOutput::Instance());
    ~TWavePlayer() override;
    TWavePlayer(const TWavePlayer&) = delete;
    TWavePlayer& operator=(const TWavePlayer&) = delete;

    // Plays a file or a sound in memory, cutting the sound that plays; false (and nothing changes)
    // when the file cannot be read. Call from one thread (the GUI thread).
    bool PlaySound(const std::string& fileName);
    bool PlayWave(std::shared_ptr<const TWaveData> wave);
    // Stops the sound that plays.
    void StopSound();
    // A sound is playing (as far as the audio thread has told).
    bool Busy() const { return busy_.load(); }
    const std::string& Error() const { return error_; }
    int SampleRate() const { return output_.SampleRate(); }

    void Render(float* out, int frames) noexcept override;
    bool Sounding() const noexcept override;

private:
    struct TRequest {
        const TWaveData* wave = nullptr; // null: stop
        uint64_t serial = 0;
    };
    void Publish(std::shared_ptr<const TWaveData> wave);
    void ReleaseFinished();

    TAudioOutput& output_;
    std::string error_;
    // Sounds the audio thread may still be reading, with the serial of the request that last named
    // them; freed on the GUI side once the audio thread has taken a later request.
    std::vector<std::pair<std::shared_ptr<const TWaveData>, uint64_t>> inUse_;
    std::vector<std::unique_ptr<TRequest>> requests_; // published, freed once taken
    uint64_t nextSerial_ = 1;
    std::atomic<TRequest*> pending_{nullptr};
    std::atomic<uint64_t> taken_{0};
    std::atomic<bool> busy_{false};
    // Audio thread only.
    const TWaveData* current_ = nullptr;
    int64_t position_ = 0;
};

// The program's wave player on the shared output, and the calls the screens use.
TWavePlayer& WavePlayer();
bool PlaySound(const std::string& fileName);
void StopSound();

} // namespace kv
