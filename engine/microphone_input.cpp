#include "engine/microphone_input.h"

#include "engine/processor_speed.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace kv {

// ---- AnalyzerEvent ----

AnalyzerEvent::AnalyzerEvent(uint32_t msg, int32_t wParam, int64_t lParam, int64_t timeMs, QString caption, QString text)
    : QEvent(EventType())
    , Msg(msg)
    , WParam(wParam)
    , LParam(lParam)
    , TimeMs(timeMs)
    , Caption(std::move(caption))
    , Text(std::move(text))
{
}

QEvent::Type AnalyzerEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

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
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (length > 0) {
        exe.resize(static_cast<size_t>(length));
        const std::string dir = exe.substr(0, exe.find_last_of('/'));
        paths.push_back(dir + "/" + tonescan::LibraryFileName);
        paths.push_back(dir + "/../lib/" + tonescan::LibraryFileName);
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

class FailureReceiver : public QObject {
public:
    explicit FailureReceiver(TMicrophoneInput* owner)
        : owner_(owner)
    {
    }
    bool event(QEvent* e) override
    {
        if (e->type() != AnalyzerEvent::EventType())
            return QObject::event(e);
        const auto* message = static_cast<AnalyzerEvent*>(e);
        owner_->HandleAnalyzerFailure(message->Caption, message->Text, message->WParam == 1);
        return true;
    }

private:
    TMicrophoneInput* owner_;
};

QString BuiltInText(int id)
{
    switch (id) {
    case 5199:
        return QStringLiteral("Microphone input needs a processor of at least %d MHz. Switch it on anyway?");
    case 5008:
        return QStringLiteral("Microphone");
    default:
        return {};
    }
}

MicrophoneHooks CompleteHooks(MicrophoneHooks hooks)
{
    if (!hooks.Settings)
        hooks.Settings = [] { return MicrophoneSettings{}; };
    if (!hooks.LangText)
        hooks.LangText = BuiltInText;
    if (!hooks.AskYesNo)
        hooks.AskYesNo = [](const QString& text, const QString& caption) {
            return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
    if (!hooks.ShowMessage)
        hooks.ShowMessage = [](const QString& caption, const QString& text) {
            QMessageBox::warning(nullptr, caption, text);
        };
    if (!hooks.MeasureCpuSpeed)
        hooks.MeasureCpuSpeed = [] { return kv::MeasureCpuSpeed(); };
    if (!hooks.ProcessPendingMessages)
        hooks.ProcessPendingMessages = [] { QCoreApplication::sendPostedEvents(nullptr, AnalyzerEvent::EventType()); };
    return hooks;
}

bool IsRhythmCapture(uint8_t captureType)
{
    return captureType == 4 || captureType == 5 || captureType == 6 || captureType == 21;
}

} // namespace

TMicrophoneInput::TMicrophoneInput(MicrophoneHooks hooks, const tonescan::Api* api)
    : hooks_(CompleteHooks(std::move(hooks)))
    , api_(api)
    , failures_(new FailureReceiver(this))
{
}

TMicrophoneInput::~TMicrophoneInput()
{
    CloseAnalyzer();
    {
        std::lock_guard guard(windowLock_);
        window_ = nullptr;
    }
    delete failures_;
}

void TMicrophoneInput::SetAnalyzerWindow(QObject* window)
{
    std::lock_guard guard(windowLock_);
    window_ = window;
}

QObject* TMicrophoneInput::AnalyzerWindow() const
{
    std::lock_guard guard(windowLock_);
    return window_;
}

void TMicrophoneInput::Callback(void* context, const tonescan_message* message)
{
    auto* self = static_cast<TMicrophoneInput*>(context);
    std::lock_guard guard(self->windowLock_);
    QObject* target = message->message == TONESCAN_MSG_ERROR ? self->failures_ : self->window_;
    if (!target)
        return;
    QCoreApplication::postEvent(target,
        new AnalyzerEvent(message->message, message->wparam, message->lparam, message->time_ms,
            QString::fromUtf8(message->caption ? message->caption : ""),
            QString::fromUtf8(message->text ? message->text : "")));
}

bool TMicrophoneInput::EnsureLibrary()
{
    if (api_)
        return true;
    std::string error;
    if (!library_.Load(error)) {
        hooks_.ShowMessage(QStringLiteral("Microphone"), QString::fromStdString(error));
        return false;
    }
    api_ = library_.Api();
    return true;
}

bool TMicrophoneInput::StartMicrophoneInput(uint8_t captureType)
{
    if (!analyzerOpen_) {
        bool go = true;
        if (hooks_.MeasureCpuSpeed() <= 190.0) {
            QString text = hooks_.LangText(5199);
            text.replace(QStringLiteral("%d"), QStringLiteral("200"));
            go = hooks_.AskYesNo(text, hooks_.LangText(5008));
        }
        if (go && EnsureLibrary()) {
            api_->setclockorigin(hooks_.ClockOriginNs);
            analyzerOpen_ = api_->init(&TMicrophoneInput::Callback, this) > 0;
            if (analyzerOpen_) {
                const MicrophoneSettings settings = hooks_.Settings();
                SetAnalyzerParameters(settings.MicOnsetSensitivity, settings.MicPitchSensitivity, settings.MicLongFft);
                // The stored harmonics choice and concert pitch apply from the start, not only
                // after the microphone wizard has set them.
                SetFourHarmonics(settings.Harmonics);
                SetConcertPitch(settings.ConcertPitch);
            }
        }
    }
    if (analyzerOpen_) {
        captureType_ = captureType;
        if (IsRhythmCapture(captureType))
            api_->rsamplestart();
        else
            api_->samplestart();
    }
    return analyzerOpen_;
}

void TMicrophoneInput::StopMicrophoneInput()
{
    if (captureType_ == 0)
        return;
    captureType_ = 0;
    hooks_.ProcessPendingMessages();
    if (api_)
        api_->samplestop();
}

void TMicrophoneInput::SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft)
{
    if (!api_)
        return;
    onsetIndex = std::min<uint8_t>(onsetIndex, 6);
    peakIndex = std::min<uint8_t>(peakIndex, 6);
    api_->setparameters(OnsetThresholds[onsetIndex], longFft ? 1 : 0, PeakThresholds[peakIndex] * 65536.0);
}

void TMicrophoneInput::SetFourHarmonics(int32_t choice)
{
    if (!api_)
        return;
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
    captureType_ = 0;
    api_->close();
    analyzerOpen_ = false;
}

void TMicrophoneInput::HandleAnalyzerFailure(const QString& caption, const QString& text, bool warning)
{
    hooks_.ShowMessage(caption, text);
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
    static std::unique_ptr<TMicrophoneInput> instance;
    return instance;
}

} // namespace

TMicrophoneInput& MicrophoneInput()
{
    if (!Instance())
        Instance() = std::make_unique<TMicrophoneInput>(MicrophoneHooks{});
    return *Instance();
}

void InstallMicrophoneInput(MicrophoneHooks hooks)
{
    Instance() = std::make_unique<TMicrophoneInput>(std::move(hooks));
}

bool StartMicrophoneInput(uint8_t captureType)
{
    return MicrophoneInput().StartMicrophoneInput(captureType);
}

void StopMicrophoneInput()
{
    MicrophoneInput().StopMicrophoneInput();
}

void SetAnalyzerParameters(uint8_t onsetIndex, uint8_t peakIndex, bool longFft)
{
    MicrophoneInput().SetAnalyzerParameters(onsetIndex, peakIndex, longFft);
}

void SetFourHarmonics(int32_t choice)
{
    MicrophoneInput().SetFourHarmonics(choice);
}

} // namespace kv
