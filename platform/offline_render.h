#pragma once
// Offline rendering: a sequencer on a virtual clock playing into the built-in synthesizer, rendered
// into a sample buffer without any sound device and as fast as the machine allows. Events take
// effect at their exact sample.
#include "platform/midi_devices.h"
#include "platform/sequencer.h"
#include "platform/synth.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class TOfflineRender {
public:
    explicit TOfflineRender(int sampleRate = 44100, const std::string& soundFont = FindSoundFont());

    // The sequencer (virtual clock, output already set to the synthesizer).
    TSequencer& Sequencer() { return sequencer_; }
    TSynth& Synth() { return synth_; }
    // A MIDI output device that sends straight into the synthesizer (for TMidiOut in tests).
    IMidiOutput& SynthOutput() { return output_; }
    int SampleRate() const { return sampleRate_; }

    // Renders the next frames (interleaved stereo), moving the sequencer's clock along with them.
    std::vector<float> Render(int64_t frames);
    std::vector<float> RenderSeconds(double seconds) { return Render(int64_t(seconds * sampleRate_ + 0.5)); }
    // Frames rendered so far.
    int64_t Position() const { return position_; }

private:
    class TDirect : public IMidiOutput {
    public:
        explicit TDirect(TSynth& synth)
            : synth_(synth)
        { }
        void ShortMsg(uint32_t msg) override { synth_.ShortMsg(msg); }

    private:
        TSynth& synth_;
    };

    int64_t FrameToNs(int64_t frame) const;

    int sampleRate_;
    TSynth synth_;
    TDirect output_;
    TSequencer sequencer_;
    int64_t position_ = 0;
};

// Mono mix of interleaved stereo.
std::vector<float> StereoToMono(const std::vector<float>& stereo);

} // namespace kv
