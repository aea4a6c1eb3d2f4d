// The program's side of the analyzer library tonescan: loading it, starting and stopping microphone
// input for a purpose (CaptureType), the sensitivity and harmonic settings, and the delivery of the
// analyzer's messages to the main window as posted events.
#pragma once

#include "analyzer/include/tonescan.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

// One analyzer message (CM_PitchReady, CM_ClapDetected, CM_LevelMeter) as posted to AnalyzerWindow.
class AnalyzerEvent : public QEvent {
public:
    AnalyzerEvent(uint32_t msg, int32_t wParam, int64_t lParam, int64_t timeMs, QString caption = {}, QString text = {});
    static QEvent::Type EventType();

    uint32_t Msg;
    int32_t WParam;
    int64_t LParam;
    int64_t TimeMs; // capture time of the buffer the message is about, on the analyzer's clock
    QString Caption; // failures of the audio input only
    QString Text;
};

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

// The settings the analyzer takes at start-up (fields of the program settings record).
struct MicrophoneSettings {
    uint8_t MicOnsetSensitivity = 2;
    uint8_t MicPitchSensitivity = 3;
    bool MicLongFft = false;
    int32_t Harmonics = 0;
    uint16_t ConcertPitch = 4400; // tenths of a hertz
};

// What microphone input needs from the rest of the program.
struct MicrophoneHooks {
    // The settings record's microphone fields.
    std::function<MicrophoneSettings()> Settings;
    // Language texts by number (5199: the slow-processor question with %d, 5008: its caption).
    std::function<QString(int)> LangText;
    // A Yes/No question; true for Yes.
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;
    // A message box.
    std::function<void(const QString& caption, const QString& text)> ShowMessage;
    std::function<double()> MeasureCpuSpeed;
    // Handles every event already posted (so analyzer messages are handled now).
    std::function<void()> ProcessPendingMessages;
    // Called after microphone input was switched off because the audio input failed.
    std::function<void()> CaptureFailed;
    // CLOCK_MONOTONIC nanoseconds at the program clock's zero; analyzer times are on that clock.
    int64_t ClockOriginNs = 0;
};

class TMicrophoneInput {
public:
    // Uses `api` when given (tests), else loads libtonescan on the first start.
    explicit TMicrophoneInput(MicrophoneHooks hooks, const tonescan::Api* api = nullptr);
    ~TMicrophoneInput();
    TMicrophoneInput(const TMicrophoneInput&) = delete;
    TMicrophoneInput& operator=(const TMicrophoneInput&) = delete;

    // The main window: receives the analyzer's messages as AnalyzerEvents.
    void SetAnalyzerWindow(QObject* window);
    QObject* AnalyzerWindow() const;

    bool StartMicrophoneInput(uint8_t captureType);
    void StopMicrophoneInput();
    void SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft);
    void SetFourHarmonics(int32_t choice);
    void SetConcertPitch(uint16_t tenthsOfHertz);
    // Closes the analyzer (the main window's destruction).
    void CloseAnalyzer();

    bool AnalyzerOpen() const { return analyzerOpen_; }
    int32_t CaptureType() const { return captureType_; }
    // The analyzer's operations, once loaded (the main window calls getmiditone with them).
    const tonescan::Api* Api() const { return api_; }

    // A failure of the audio input reported by the analyzer (on the GUI thread).
    void HandleAnalyzerFailure(const QString& caption, const QString& text, bool warning);

private:
    static void Callback(void* context, const tonescan_message* message);
    bool EnsureLibrary();

    MicrophoneHooks hooks_;
    const tonescan::Api* api_ = nullptr;
    TonescanLibrary library_;
    bool analyzerOpen_ = false;
    int32_t captureType_ = 0;
    mutable std::mutex windowLock_;
    QObject* window_ = nullptr;
    QObject* failures_ = nullptr; // receives failure events on the GUI thread
};

// The program's single instance and the routines under their own names.
TMicrophoneInput& MicrophoneInput();
void InstallMicrophoneInput(MicrophoneHooks hooks);
bool StartMicrophoneInput(uint8_t captureType);
void StopMicrophoneInput();
void SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft);
void SetFourHarmonics(int32_t choice);

} // namespace kv
