#pragma once
// MIDI devices: outputs to ALSA sequencer ports (RtMidi) and the built-in synthesizer, which is always
// listed first, and inputs from ALSA ports delivered to a window as MM_MIM_DATA messages in the order
// they arrive. Device names carry no ALSA client numbers, so a stored choice survives a reboot.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace kv {

// Where MIDI short messages go (status | data1 << 8 | data2 << 16). Implementations serialise
// senders, so the GUI thread and the sequencer's thread may both send.
class IMidiOutput {
public:
    virtual ~IMidiOutput() = default;
    virtual void ShortMsg(uint32_t msg) = 0;
    // Sends at once and says whether the device took the message (error: the device's own text).
    virtual bool SendChecked(uint32_t msg, std::string& error)
    {
        (void)error;
        ShortMsg(msg);
        return true;
    }
    // Gets ready to play soon (a synthesizer starts reading its SoundFont); returns at once.
    virtual void Prepare() { }
};

struct TMidiDeviceInfo {
    int32_t Id = 0;   // port number at listing time; BuiltInSynthId for the built-in synthesizer
    std::string Name; // without ALSA client numbers
};

constexpr int32_t BuiltInSynthId = -1;
extern const char* const BuiltInSynthName; // "Built-in synthesizer"

// "Midi Through:Midi Through Port-0 14:0" -> "Midi Through:Midi Through Port-0".
std::string StripAlsaClientNumbers(const std::string& portName);

// The output devices, with everything needed to open one.
class IMidiOutDevices {
public:
    virtual ~IMidiOutDevices() = default;
    virtual std::vector<TMidiDeviceInfo> List() = 0;
    // Opens a device; on failure returns null and says why in error.
    virtual std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo& device, std::string& error) = 0;
};

// An open input device. Messages reach the window only while started.
class IMidiInput {
public:
    virtual ~IMidiInput() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
};

class IMidiInDevices {
public:
    virtual ~IMidiInDevices() = default;
    virtual std::vector<TMidiDeviceInfo> List() = 0;
    // Opens a device whose messages are posted to window as MM_MIM_DATA (LParam = short message).
    virtual std::unique_ptr<IMidiInput> Open(const TMidiDeviceInfo& device, QObject* window, std::string& error) = 0;
};

// The system's devices: the built-in synthesizer (on the shared audio output) and ALSA ports.
class TSystemMidiOutDevices : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override;
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo& device, std::string& error) override;
};

class TSystemMidiInDevices : public IMidiInDevices {
public:
    std::vector<TMidiDeviceInfo> List() override;
    std::unique_ptr<IMidiInput> Open(const TMidiDeviceInfo& device, QObject* window, std::string& error) override;
};

IMidiOutDevices& SystemMidiOutDevices();
IMidiInDevices& SystemMidiInDevices();

// Packs the bytes of a short message as MIDI output and input exchange them.
inline uint32_t ShortMessage(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0)
{
    return uint32_t(status) | (uint32_t(data1) << 8) | (uint32_t(data2) << 16);
}

} // namespace kv
