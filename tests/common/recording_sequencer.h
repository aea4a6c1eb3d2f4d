#pragma once
// Test doubles of the playback path shared by the engine and exercise tests: a sequencer that writes
// down what is queued and a MIDI output device list with one silent port.
#include "core/midi_out.h"
#include "platform/sequencer.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kv::playtest {

// Writes down the sequencer calls as short lines: "1 on 9 39 110", "2 wait 336", "2 cue 101".
class TRecordingSequencer : public ISequencer {
public:
    std::vector<std::string> Calls;

    void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind) override
    {
        std::ostringstream s;
        s << int(track) << ' ';
        if (kind == SeqKindWait) {
            s << "wait " << data;
        } else if (kind == SeqKindCue) {
            s << "cue " << code;
        } else {
            const uint32_t status = data & 0xFF;
            s << ((status & 0xF0) == 0x90       ? "on "
                      : (status & 0xF0) == 0x80 ? "off "
                                                : "msg ")
              << (status & 0x0F) << ' ' << ((data >> 8) & 0xFF) << ' ' << ((data >> 16) & 0xFF);
        }
        Calls.push_back(s.str());
    }
    void SeqStop() override { Calls.push_back("stop"); }
    void SeqSetOutput(IMidiOutput*) override { }
    void SeqStart() override { Calls.push_back("start"); }
    void SeqSetTempo(int) override { }
    void SeqSetMetronome(bool) override { }
    void SeqSetDelay(uint16_t) override { }

    // The calls of one track (without "start").
    std::vector<std::string> Track(int track) const
    {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(track) + " ";
        for (const std::string& c : Calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c.substr(prefix.size()));
        return out;
    }
};

class TNullOutput : public IMidiOutput {
public:
    void ShortMsg(uint32_t) override { }
};

class TOneDevice : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {{0, "Port A"}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override
    {
        return std::make_unique<TNullOutput>();
    }
};

} // namespace kv::playtest
