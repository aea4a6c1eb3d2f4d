/*
 * Loads the tonescan analyzer library at run time, opens it on the first microphone start and
 * relays its messages. Analyzer failures become Qt events sent to a receiver object on the GUI
 * thread, and every other message is posted to the stored analyzer window. TMicrophoneInput keeps
 * the open state and the current capture type: Start sets the capture type, Stop and CloseAnalyzer
 * clear it, and HandleAnalyzerFailure reads it to decide whether a failure ends capture. Settings
 * reach the analyzer only through api_, so the setters do nothing before the library is loaded.
 * One lazily made instance serves the free routines at the end.
 */
#include "engine/microphone_input.h"

#ifndef KV_INSTALL_LIBDIR
// The install folder given at build time may be absolute, or relative to the folder above the
// executable's.
#define KV_INSTALL_LIBDIR "lib"
#endif

#include "core/exercise_numbers.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/processor_speed.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace kv {

// ---- TonescanLibrary ----

TonescanLibrary::~TonescanLibrary()
{
    // The library stays loaded to the end of the process: it may still hold a closed analyzer's
    // code on the stack of a late callback, and unloading gains nothing.
}

std::vector<std::string> TonescanLibrary::CandidatePaths()
{
    std::vector<std::string> paths;
    std::string exe(4096, '\0');
    // readlink does not end its result with a zero, so the buffer keeps one byte spare and is cut
    // to the length returned. When readlink fails, only the bare file name is tried.
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (length > 0) {
        exe.resize(static_cast<size_t>(length));
        const std::string dir = exe.substr(0, exe.find_last_of('/'));
        paths.push_back(dir + "/" + tonescan::LibraryFileName);
        // The installed library folder beside bin/ (lib, or lib/<multiarch> on Debian).
        const std::string libDir = KV_INSTALL_LIBDIR;
        paths.push_back((libDir.starts_with('/') ? libDir : dir + "/../" + libDir) + "/" + tonescan::LibraryFileName);
        paths.push_back(dir + "/../analyzer/" + tonescan::LibraryFileName); // the build tree
    }
    paths.push_back(tonescan::LibraryFileName); // the system's search path
    return paths;
}

bool TonescanLibrary::Load(std::string& error)
{
    if (loaded_)
        return true;
    std::string reasons;
    for (const std::string& path : CandidatePaths()) {
        // Paths with a folder are tried only when the file exists, so missing candidates add no
        // dlopen error. The bare name is always handed to dlopen, which searches the system's
        // paths.
        if (path.find('/') != std::string::npos && access(path.c_str(), F_OK) != 0)
            continue;
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            break;
        const char* reason = dlerror();
        reasons += std::string(reasons.empty() ? "" : "; ") + (reason ? reason : path);
    }
    if (!handle_) {
        error = std::string("The analyzer library ") + tonescan::LibraryFileName + " was not found"
            + (reasons.empty() ? std::string(".") : ": " + reasons);
        return false;
    }
    // Each operation is looked up in SymbolNames order and the array is copied over Api, so Api's
    // members must be laid out in that same order. Any missing operation unloads the library and
    // makes Load fail.
    std::array<void*, tonescan::SymbolCount> symbols{};
    for (int i = 0; i < tonescan::SymbolCount; ++i) {
        symbols[i] = dlsym(handle_, tonescan::SymbolNames[i]);
        if (!symbols[i]) {
            error = std::string("The analyzer library lacks the operation ") + tonescan::SymbolNames[i] + ".";
            dlclose(handle_);
            handle_ = nullptr;
            return false;
        }
    }
    static_assert(sizeof(tonescan::Api) == sizeof(symbols));
    std::memcpy(&api_, symbols.data(), sizeof(api_));
    loaded_ = true;
    return true;
}

// ---- TMicrophoneInput ----

namespace {

// A failure report of the analyzer on its way to the GUI thread.
class FailureEvent : public QEvent {
public:
    FailureEvent(std::string caption, std::string text, bool warning)
        : QEvent(EventType())
        , Caption(std::move(caption))
        , Text(std::move(text))
        , Warning(warning)
    { }
    static QEvent::Type EventType()
    {
        // The event type is registered once, the first time it is asked for, and is shared by
        // poster and receiver.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::string Caption;
    std::string Text;
    bool Warning;
};

class FailureReceiver : public QObject {
public:
    explicit FailureReceiver(TMicrophoneInput* owner)
        : owner_(owner)
    { }
    bool event(QEvent* e) override
    {
        if (e->type() != FailureEvent::EventType())
            return QObject::event(e);
        const auto* failure = static_cast<FailureEvent*>(e);
        owner_->HandleAnalyzerFailure(failure->Caption, failure->Text, failure->Warning);
        return true;
    }

private:
    TMicrophoneInput* owner_;
};

MicrophoneHooks CompleteHooks(MicrophoneHooks hooks)
{
    // Missing hooks get the program's defaults; CaptureFailed stays empty unless set.
    if (!hooks.MeasureCpuSpeed)
        hooks.MeasureCpuSpeed = [] { return kv::MeasureCpuSpeed(); };
    if (!hooks.ProcessPendingMessages)
        hooks.ProcessPendingMessages = [] {
            QCoreApplication::sendPostedEvents(nullptr, TWindowMessage::EventType());
            QCoreApplication::sendPostedEvents(nullptr, FailureEvent::EventType());
        };
    return hooks;
}

bool IsRhythmCapture(uint8_t captureType)
{
    // The rhythm screens but dictation, and the wizard's clap test.
    return (IsRhythmExercise(captureType) && captureType != TExercise::RhythmDictation)
        || captureType == CaptureWizardClap;
}

std::string SlowProcessorQuestion()
{
    try {
        // If formatting the text with 200 throws, the text is shown as it stands.
        return Format(LangText5199, {200});
    } catch (const FormatError&) {
        return LangText5199;
    }
}

} // namespace

int64_t ProgramClockOriginNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    RealClock real;
    // The monotonic clock now, less the program clock now in nanoseconds, is the monotonic time of
    // the program clock's zero. At 5,000,000,000 ns monotonic and 2,000,000 µs program time, the
    // origin is 3,000,000,000 ns.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec - real.NowUs() * 1000;
}

TMicrophoneInput::TMicrophoneInput(MicrophoneHooks hooks, const tonescan::Api* api)
    : hooks_(CompleteHooks(std::move(hooks)))
    , api_(api)
    , failures_(new FailureReceiver(this))
{ }

TMicrophoneInput::~TMicrophoneInput()
{
    CloseAnalyzer();
    // CloseAnalyzer runs first, while the receiver that failure reports are posted to still
    // exists.
    delete failures_;
}

void TMicrophoneInput::SetAnalyzerWindow(THandle window)
{
    std::lock_guard guard(windowLock_);
    window_ = window;
}

THandle TMicrophoneInput::AnalyzerWindow() const
{
    std::lock_guard guard(windowLock_);
    return window_;
}

void TMicrophoneInput::Callback(void* context, const tonescan_message* message)
{
    auto* self = static_cast<TMicrophoneInput*>(context);
    // A failure is posted as an event to the receiver, with wparam 1 marking a warning. The window
    // is read under the lock because SetAnalyzerWindow may change it from another thread.
    if (message->message == TONESCAN_MSG_ERROR) {
        QCoreApplication::postEvent(self->failures_,
                                    new FailureEvent(message->caption ? message->caption : "",
                                                     message->text ? message->text : "", message->wparam == 1));
        return;
    }
    THandle window;
    {
        std::lock_guard guard(self->windowLock_);
        window = self->window_;
    }
    PostWindowMessage(HandleWindow(window), message->message, message->wparam, static_cast<intptr_t>(message->lparam),
                      message->time_ms);
}

bool TMicrophoneInput::EnsureLibrary()
{
    // An api given to the constructor skips loading. A load failure is shown in a message box each
    // time it is tried.
    if (api_)
        return true;
    std::string error;
    if (!library_.Load(error)) {
        MessageBox(error, "Microphone", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    api_ = library_.Api();
    return true;
}

bool TMicrophoneInput::StartMicrophoneInput(uint8_t captureType)
{
    if (!analyzerOpen_) {
        bool go = true;
        // A measured speed of 190 or less asks whether to go on; answering No leaves the analyzer
        // closed and the start fails.
        if (hooks_.MeasureCpuSpeed() <= 190.0)
            go = MessageBox(SlowProcessorQuestion(), LangText5008, MsgButtons::YesNo, MsgIcon::Question)
                == MsgResult::Yes;
        if (go && EnsureLibrary()) {
            // The clock origin is set before init, so the analyzer's message times use the
            // program's clock from the first message on; an init result above 0 counts as opened.
            api_->setclockorigin(ProgramClockOriginNs());
            analyzerOpen_ = api_->init(&TMicrophoneInput::Callback, this) > 0;
            if (analyzerOpen_) {
                SetAnalyzerParameters(Settings.MicOnsetSensitivity, Settings.MicPitchSensitivity,
                                      Settings.MicLongFft != 0);
                // The stored harmonics choice and concert pitch apply from the start, not only after
                // the microphone wizard has set them.
                SetFourHarmonics(Settings.Harmonics);
                SetConcertPitch(Settings.ConcertPitch);
            }
        }
    }
    if (analyzerOpen_) {
        captureType_ = captureType;
        // The analyzer stays open across captures, and only the capture type and the sampling call
        // change. Rhythm dictation, though a rhythm exercise, uses samplestart.
        if (IsRhythmCapture(captureType))
            api_->rsamplestart();
        else
            api_->samplestart();
    }
    return analyzerOpen_;
}

uint8_t TMicrophoneInput::GetMidiTone(uint8_t bufferIndex, int32_t& cents, double& freq)
{
    if (!analyzerOpen_)
        return 0;
    return api_->getmiditone(bufferIndex, &cents, &freq);
}

void TMicrophoneInput::StopMicrophoneInput()
{
    if (captureType_ == 0)
        return;
    // The capture type is cleared before pending messages are handled. A failure event handled
    // here then finds no capture and does not call StopMicrophoneInput again.
    captureType_ = 0;
    hooks_.ProcessPendingMessages();
    if (api_)
        api_->samplestop();
}

void TMicrophoneInput::SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft)
{
    if (!api_)
        return;
    // Indexes above 6 use the least sensitive entry; peak index 3 sends 40 × 65,536 = 2,621,440.
    onsetIndex = std::min<uint8_t>(onsetIndex, 6);
    peakIndex = std::min<uint8_t>(peakIndex, 6);
    api_->setparameters(OnsetThresholds[onsetIndex], longFft ? 1 : 0, PeakThresholds[peakIndex] * 65536.0);
}

void TMicrophoneInput::SetFourHarmonics(int32_t choice)
{
    if (!api_)
        return;
    // Choices other than 1 and 2 use row 0: choice 5 sends 1.0, 0.7, 0.4 and 0.15.
    const auto& w = HarmonicWeights[(choice == 1 || choice == 2) ? choice : 0];
    api_->set4harmonics(w[0], w[1], w[2], w[3]);
}

void TMicrophoneInput::SetConcertPitch(uint16_t tenthsOfHertz)
{
    if (!api_)
        return;
    // A concert pitch of 0 (a damaged setting) would make every detection fail: use 440 Hz.
    api_->setconcertpitch(tenthsOfHertz == 0 ? 440.0 : tenthsOfHertz / 10.0);
}

void TMicrophoneInput::CloseAnalyzer()
{
    if (!analyzerOpen_)
        return;
    // The capture type is cleared as well, so a later Stop does nothing and a failure that arrives
    // after the close ends no capture.
    captureType_ = 0;
    api_->close();
    analyzerOpen_ = false;
}

void TMicrophoneInput::HandleAnalyzerFailure(const std::string& caption, const std::string& text, bool warning)
{
    // Each caption and text pair is shown once until ForgetReportedFailures. Warnings, and
    // failures outside a capture, are only shown; an error during a capture stops it and calls
    // CaptureFailed.
    if (reportedFailures_.insert(caption + '\n' + text).second)
        MessageBox(text, caption, MsgButtons::Ok, warning ? MsgIcon::Warning : MsgIcon::Error);
    if (warning || captureType_ == 0)
        return;
    StopMicrophoneInput();
    if (hooks_.CaptureFailed)
        hooks_.CaptureFailed();
}

// ---- the program's instance ----

namespace {

std::unique_ptr<TMicrophoneInput>& Instance()
{
    // The instance is made on the first call to MicrophoneInput and destroyed at the end of the
    // program, which closes the analyzer.
    static std::unique_ptr<TMicrophoneInput> instance;
    return instance;
}

} // namespace

TMicrophoneInput& MicrophoneInput()
{
    if (!Instance())
        Instance() = std::make_unique<TMicrophoneInput>();
    return *Instance();
}

bool StartMicrophoneInput(uint8_t captureType) { return MicrophoneInput().StartMicrophoneInput(captureType); }

void StopMicrophoneInput() { MicrophoneInput().StopMicrophoneInput(); }

void SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft)
{
    MicrophoneInput().SetAnalyzerParameters(onsetIndex, peakIndex, longFft);
}

void SetFourHarmonics(int32_t choice) { MicrophoneInput().SetFourHarmonics(choice); }

} // namespace kv
