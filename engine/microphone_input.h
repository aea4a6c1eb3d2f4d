// The program's side of the analyzer library tonescan: loading it, starting and stopping microphone
// input for a purpose (CaptureType), the sensitivity and harmonic settings, and the delivery of the
// analyzer's messages to the main window (AnalyzerWindow) as posted window messages.
#pragma once

#include "analyzer/include/tonescan.h"
#include "platform/window_message.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kv {

// Finds and loads libtonescan.so.5: beside the executable, in ../lib, in the build tree's analyzer/
// folder, then through the system's library search path.
class TonescanLibrary {
public:
    TonescanLibrary() = default;
    ~TonescanLibrary();
    TonescanLibrary(const TonescanLibrary&) = delete;
    TonescanLibrary& operator=(const TonescanLibrary&) = delete;

    // True when loaded with every operation bound; else false with the reason in `error`.
    bool Load(std::string& error);
    const tonescan::Api* Api() const { return loaded_ ? &api_ : nullptr; }
    static std::vector<std::string> CandidatePaths();

private:
    void* handle_ = nullptr;
    bool loaded_ = false;
    tonescan::Api api_{};
};

// Sensitivity tables (index 6 = least sensitive) and the harmonic weightings.
inline constexpr std::array<int32_t, 7> OnsetThresholds{4, 10, 25, 50, 100, 180, 260};
inline constexpr std::array<int32_t, 7> PeakThresholds{3, 10, 20, 40, 70, 105, 145}; // × 65,536
// Rows: 0 odd and even (also any other choice), 1 odd harmonics, 2 even harmonics.
inline constexpr std::array<std::array<double, 4>, 3> HarmonicWeights{{
    {1.0, 0.7, 0.4, 0.15},
    {1.0, 0.1, 1.0, 0.0},
    {0.5, 1.0, 0.3, 0.7},
}};

// What tests replace.
struct MicrophoneHooks {
    std::function<double()> MeasureCpuSpeed; // default: kv::MeasureCpuSpeed
    // Handles every analyzer message already posted (default: the posted window messages).
    std::function<void()> ProcessPendingMessages;
    // Called after microphone input was switched off because the audio input failed.
    std::function<void()> CaptureFailed;
};

// The analyzer's failures (no device, a refused format, a stream that stopped) are shown through the
// dialogs wrapper on the GUI thread; a failure while capturing switches microphone input off, and the
// program goes on without it.
// What the microphone's pitches and claps go to besides an exercise screen (1..12, by its number).
enum : uint8_t {
    CaptureOff = 0,
    CaptureWizardPitch = 20, // the microphone wizard's pitch test
    CaptureWizardClap = 21,  // the microphone wizard's clap test
    CaptureGuitarTuner = 22,
};

class TMicrophoneInput {
public:
    // Uses `api` when given (tests), else loads libtonescan on the first start.
    explicit TMicrophoneInput(MicrophoneHooks hooks = {}, const tonescan::Api* api = nullptr);
    ~TMicrophoneInput();
    TMicrophoneInput(const TMicrophoneInput&) = delete;
    TMicrophoneInput& operator=(const TMicrophoneInput&) = delete;

    // Called after microphone input was switched off because the audio input failed (the main
    // window unchecks its microphone action).
    void SetCaptureFailedHandler(std::function<void()> handler) { hooks_.CaptureFailed = std::move(handler); }

    // The main window, stored by its creation handler; all analyzer messages go there.
    void SetAnalyzerWindow(THandle window);
    THandle AnalyzerWindow() const;

    bool StartMicrophoneInput(uint8_t captureType);
    void StopMicrophoneInput();
    void SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft);
    void SetFourHarmonics(int32_t choice);
    void SetConcertPitch(uint16_t tenthsOfHertz);
    // Closes the analyzer (the main window's destruction); a later start opens it again.
    void CloseAnalyzer();

    bool AnalyzerOpen() const { return analyzerOpen_; }
    int32_t CaptureType() const { return captureType_; }
    // The analyzer's operations once loaded.
    const tonescan::Api* Api() const { return api_; }
    // The answer to CM_PitchReady: the tone in pitch buffer `bufferIndex` (getmiditone); 0 = none,
    // also while the analyzer is not open. Cents and Freq are written only when a tone was found.
    uint8_t GetMidiTone(uint8_t bufferIndex, int32_t& cents, double& freq);

    // A failure of the audio input reported by the analyzer, on the GUI thread.
    void HandleAnalyzerFailure(const std::string& caption, const std::string& text, bool warning);
    // Starts a new switch to the microphone: each failure the analyzer reports is shown once per
    // switch, however often the switch tries to open the capture (the wizard, then the exercise).
    void ForgetReportedFailures() { reportedFailures_.clear(); }

private:
    std::set<std::string> reportedFailures_;
    static void Callback(void* context, const tonescan_message* message);
    bool EnsureLibrary();

    MicrophoneHooks hooks_;
    const tonescan::Api* api_ = nullptr;
    TonescanLibrary library_;
    bool analyzerOpen_ = false;
    int32_t captureType_ = 0;
    mutable std::mutex windowLock_;
    THandle window_ = 0;
    QObject* failures_ = nullptr; // receives failure reports on the GUI thread
};

// CLOCK_MONOTONIC nanoseconds at the zero of the program's clock (platform/clock.h): the analyzer
// reports its times on the program's clock.
int64_t ProgramClockOriginNs();

// The program's single instance and the routines under their own names.
TMicrophoneInput& MicrophoneInput();
bool StartMicrophoneInput(uint8_t captureType);
void StopMicrophoneInput();
void SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft);
void SetFourHarmonics(int32_t choice);

} // namespace kv
