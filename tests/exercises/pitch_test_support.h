#pragma once
// A MIDI output on a recording sequencer for the pitch screens' playback tests.
#include "core/midi_out.h"
#include "core/settings.h"
#include "platform/sequencer.h"

#include <QObject>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kv::pitchtest {

// Writes the sequencer calls as short lines: "1 on 0 60 100", "1 wait 1344", "1 cue 55".
class TRecordingSequencer : public ISequencer {
public:
    std::vector<std::string> Calls;
    void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind) override {
        std::ostringstream s;
        s << int(track) << ' ';
        if (kind == SeqKindWait) {
            s << "wait " << data;
        } else if (kind == SeqKindCue) {
            s << "cue " << code;
        } else {
            const uint32_t status = data & 0xFF;
            const char* what = (status & 0xF0) == 0x90 ? "on " : (status & 0xF0) == 0x80 ? "off " : "msg ";
            s << what << (status & 0x0F) << ' ' << ((data >> 8) & 0xFF) << ' ' << ((data >> 16) & 0xFF);
        }
        Calls.push_back(s.str());
    }
    void SeqStop() override { Calls.push_back("stop"); }
    void SeqSetOutput(IMidiOutput*) override {}
    void SeqStart() override { Calls.push_back("start"); }
    void SeqSetTempo(int) override {}
    void SeqSetMetronome(bool) override {}
    void SeqSetDelay(uint16_t) override {}
    std::vector<std::string> Track(int track) const {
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
    void ShortMsg(uint32_t) override {}
};

class TOneDevice : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {{0, "Port A"}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override {
        return std::make_unique<TNullOutput>();
    }
};

// An open MIDI output whose cues 50..59 reach a stand-in screen of exercise `exercise`; settings with
// plain sounds (piano channel 0 velocity 100, guitar channel 1 velocity 90), restored afterwards.
struct TPitchPlayback {
    TRecordingSequencer Seq;
    TOneDevice Devices;
    QObject Screen;
    TSettingsRec Saved;
    std::unique_ptr<TMidiOut> Out;

    explicit TPitchPlayback(int exercise) : Saved(Settings) {
        Settings.PianoSound = TMidiSound{0, 0, 100, 0};
        Settings.GuitarSound = TMidiSound{1, 24, 90, 0};
        Settings.MetronomeAccentClick = TMidiSound{9, 0, 120, 56};
        Settings.MetronomeClick = TMidiSound{9, 0, 100, 37};
        Settings.Transposition = 0;
        Settings.GuitarOctaveLower = 0;
        Settings.PlayLeadIn = 0;
        Settings.PlayMetronome = 0;
        Settings.ShowMetronome = 0;
        Settings.PlayRhythmWithMetronome = 0;
        Out = std::make_unique<TMidiOut>(Seq, Devices, Settings);
        Out->ChangeDevice(1);
        Out->CueWindows.Exercises[size_t(exercise)] = &Screen;
        Out->CueWindows.CurrentExercise = exercise;
        Seq.Calls.clear();
    }
    ~TPitchPlayback() { Settings = Saved; }
};

} // namespace kv::pitchtest
