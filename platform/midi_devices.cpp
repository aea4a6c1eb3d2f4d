/*
 * Lists and opens MIDI devices through RtMidi on the ALSA sequencer. Each listing or opening
 * creates a fresh RtMidi object under the program's client name. Ports are listed without ALSA
 * client numbers and found again by that stripped name when opened. Outputs send short messages
 * under a mutex. Inputs register a callback on RtMidi's thread that repacks each short message and
 * posts it to a window while started. The built-in synthesizer is a fixed first output entry,
 * opened as a TSynthDevice.
 */
#include "platform/midi_devices.h"

#include <unistd.h>

#include "platform/synth.h"
#include "platform/window_message.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <QObject>
#include <atomic>
#include <cctype>
#include <mutex>

namespace kv {

const char* const BuiltInSynthName = "Built-in synthesizer";

namespace {

const char* const ClientName = "Kvintaris";

// Installed as the ALSA library's error handler so its messages are not printed.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) { }

// RtMidi reports problems by exception; keep its own printing quiet.
void QuietRtMidi(RtMidiError::Type, const std::string&, void*) { }

int MessageLength(uint8_t status)
{
    // Byte count of a short message from its status byte. For example, status 0x90 gives 3, 0xC5
    // gives 2, 0xF2 gives 3 and 0xF8 gives 1.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default:
        return 3;
    }
}

template <class TPort> std::vector<TMidiDeviceInfo> ListPorts(TPort& port)
{
    std::vector<TMidiDeviceInfo> list;
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = StripAlsaClientNumbers(port.getPortName(i));
        // Our own ports (another instance, the input's client) are not devices to choose.
        if (name.empty() || name.rfind(ClientName, 0) == 0)
            continue;
        // Id is only the index at listing time; opening looks the port up again by name.
        list.push_back(TMidiDeviceInfo{int32_t(i), name});
    }
    return list;
}

// The port to open for a listed device: the first one with the same name, else the same number.
template <class TPort> int FindPort(TPort& port, const TMidiDeviceInfo& device)
{
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (StripAlsaClientNumbers(port.getPortName(i)) == device.Name)
            return int(i);
    return -1;
}

class TRtMidiOutput : public IMidiOutput {
public:
    explicit TRtMidiOutput(std::unique_ptr<RtMidiOut> port)
        : port_(std::move(port))
    { }
    ~TRtMidiOutput() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        port_->closePort();
    }
    void ShortMsg(uint32_t msg) override
    {
        std::string error;
        SendChecked(msg, error); // a port that went away loses the message; the sequencer goes on
    }
    bool SendChecked(uint32_t msg, std::string& error) override
    {
        // Unpacks the low three bytes, status first. MessageLength then decides how many are sent,
        // so unused data bytes never go out.
        const unsigned char bytes[3] = {uint8_t(msg), uint8_t(msg >> 8), uint8_t(msg >> 16)};
        // The same lock orders sending against the destructor's closePort.
        std::lock_guard<std::mutex> guard(lock_);
        try {
            port_->sendMessage(bytes, size_t(MessageLength(bytes[0])));
            return true;
        } catch (const RtMidiError& e) {
            error = e.getMessage();
            return false;
        }
    }

private:
    std::mutex lock_;
    std::unique_ptr<RtMidiOut> port_;
};

class TRtMidiInput : public IMidiInput {
public:
    TRtMidiInput(std::unique_ptr<RtMidiIn> port, QObject* window)
        : port_(std::move(port))
        , window_(window)
    {
        // Drops system exclusive, timing and active-sensing messages before they reach the
        // callback.
        port_->ignoreTypes(true, true, true);
        // The callback runs on RtMidi's own thread with this object as user data, which is why
        // started_ is atomic.
        port_->setCallback(&TRtMidiInput::Received, this);
    }
    ~TRtMidiInput() override
    {
        // The flag is cleared and the callback cancelled before closing, so no message is posted
        // while the object is being destroyed.
        started_ = false;
        port_->cancelCallback();
        port_->closePort();
    }
    bool Start() override
    {
        started_ = true;
        return true;
    }
    void Stop() override { started_ = false; }

private:
    // RtMidi's input thread: each short message is posted to the window, so they arrive in order.
    static void Received(double, std::vector<unsigned char>* message, void* user)
    {
        auto* self = static_cast<TRtMidiInput*>(user);
        // Messages longer than three bytes are skipped, since a packed short message holds at most
        // three.
        if (!self->started_.load() || !message || message->empty() || message->size() > 3)
            return;
        uint32_t msg = 0;
        // Repacks in the order ShortMessage uses: bytes 90 3C 64 become 0x643C90.
        for (size_t i = 0; i < message->size(); ++i)
            msg |= uint32_t((*message)[i]) << (8 * i);
        // Posting rather than calling hands the message over to the window's thread.
        PostWindowMessage(self->window_, MM_MIM_DATA, 0, static_cast<intptr_t>(msg));
    }

    std::unique_ptr<RtMidiIn> port_;
    QObject* window_;
    std::atomic<bool> started_{false};
};

template <class TPort> std::unique_ptr<TPort> MakePort(std::string* error)
{
    snd_lib_error_set_handler(QuietAlsa);
    // Without the sequencer device RtMidi would print its failure before we can hand it a callback.
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
        if (error)
            *error = "this computer has no ALSA MIDI sequencer";
        return nullptr;
    }
    try {
        // Constructing opens an ALSA client under ClientName, which ListPorts recognises as its
        // own and hides.
        auto port = std::make_unique<TPort>(RtMidi::LINUX_ALSA, ClientName);
        port->setErrorCallback(QuietRtMidi, nullptr);
        return port;
    } catch (const RtMidiError& e) {
        if (error)
            *error = e.getMessage();
        return nullptr;
    }
}

} // namespace

std::string StripAlsaClientNumbers(const std::string& portName)
{
    // Drop a trailing " <client>:<port>" whose numbers ALSA gives out anew at each start.
    size_t end = portName.size();
    size_t i = end;
    // Moves pos back over a run of digits and says whether there was at least one.
    auto digitsBack = [&](size_t& pos) {
        size_t start = pos;
        while (pos > 0 && std::isdigit(static_cast<unsigned char>(portName[pos - 1])))
            --pos;
        return pos < start;
    };
    // Trace for "Port-0 14:0": the last digits stop at ':', the run "14" must follow a space, then
    // every space before it is dropped, leaving "Port-0". Anything else, such as "Port 14" without
    // a colon, comes back unchanged.
    if (!digitsBack(i) || i == 0 || portName[i - 1] != ':')
        return portName;
    --i;
    if (!digitsBack(i) || i == 0 || portName[i - 1] != ' ')
        return portName;
    --i;
    while (i > 0 && portName[i - 1] == ' ')
        --i;
    return portName.substr(0, i);
}

// Opens the port of `device` under our own port name; null with `error` set when it cannot.
template <class TPort>
std::unique_ptr<TPort> OpenPort(const TMidiDeviceInfo& device, const char* portName, std::string& error)
{
    auto port = MakePort<TPort>(&error);
    if (!port)
        return nullptr;
    try {
        // Matching by name keeps a device working when its port index changed after listing.
        const int index = FindPort(*port, device);
        if (index < 0) {
            error = "the device is not connected";
            return nullptr;
        }
        // portName is this program's own port name, "output" or "input", under its ALSA client.
        port->openPort(unsigned(index), portName);
        if (!port->isPortOpen()) {
            error = "the device could not be opened";
            return nullptr;
        }
    } catch (const RtMidiError& e) {
        error = e.getMessage();
        return nullptr;
    }
    return port;
}

std::vector<TMidiDeviceInfo> TSystemMidiOutDevices::List()
{
    // The synthesizer entry comes first and is present even when ALSA is unavailable.
    std::vector<TMidiDeviceInfo> list{TMidiDeviceInfo{BuiltInSynthId, BuiltInSynthName}};
    if (auto port = MakePort<RtMidiOut>(nullptr)) {
        try {
            for (auto& d : ListPorts(*port))
                list.push_back(d);
        } catch (const RtMidiError&) { }
    }
    return list;
}

std::unique_ptr<IMidiOutput> TSystemMidiOutDevices::Open(const TMidiDeviceInfo& device, std::string& error)
{
    // Matched by Id alone; the entry's name is not consulted.
    if (device.Id == BuiltInSynthId)
        return std::make_unique<TSynthDevice>();
    auto port = OpenPort<RtMidiOut>(device, "output", error);
    return port ? std::make_unique<TRtMidiOutput>(std::move(port)) : nullptr;
}

std::vector<TMidiDeviceInfo> TSystemMidiInDevices::List()
{
    std::vector<TMidiDeviceInfo> list;
    if (auto port = MakePort<RtMidiIn>(nullptr)) {
        try {
            list = ListPorts(*port);
        } catch (const RtMidiError&) { }
    }
    return list;
}

std::unique_ptr<IMidiInput> TSystemMidiInDevices::Open(const TMidiDeviceInfo& device, QObject* window,
                                                       std::string& error)
{
    auto port = OpenPort<RtMidiIn>(device, "input", error);
    if (!port)
        return nullptr;
    try {
        // The constructor's ignoreTypes and setCallback may throw, hence the try.
        return std::make_unique<TRtMidiInput>(std::move(port), window);
    } catch (const RtMidiError& e) {
        error = e.getMessage();
        return nullptr;
    }
}

IMidiOutDevices& SystemMidiOutDevices()
{
    // One instance per process, created on first call.
    static TSystemMidiOutDevices devices;
    return devices;
}

IMidiInDevices& SystemMidiInDevices()
{
    static TSystemMidiInDevices devices;
    return devices;
}

} // namespace kv
