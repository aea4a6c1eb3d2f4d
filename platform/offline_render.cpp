/*
 * Renders MIDI played by a sequencer on a virtual clock into a stereo buffer. Render alternates
 * between advancing the sequencer to the current frame's time and rendering the synthesizer up to
 * the next due event, so each event lands on its own sample. The constructor wires the sequencer
 * to a direct output that calls the synthesizer.
 */
#include "platform/offline_render.h"

#include <algorithm>
#include <climits>

namespace kv {

TOfflineRender::TOfflineRender(int sampleRate, const std::string& soundFont)
    : sampleRate_(sampleRate)
    , synth_(sampleRate, soundFont)
    , output_(synth_)
    , sequencer_(TSequencer::Virtual)
{
    sequencer_.SeqSetOutput(&output_);
}

int64_t TOfflineRender::FrameToNs(int64_t frame) const { return frame * 1000000000 / sampleRate_; }

std::vector<float> TOfflineRender::Render(int64_t frames)
{
    std::vector<float> out(size_t(std::max<int64_t>(frames, 0)) * 2);
    const int64_t end = position_ + frames;
    int64_t written = 0;
    while (position_ < end) {
        // Everything due at the current sample happens before it is rendered.
        sequencer_.AdvanceTo(FrameToNs(position_));
        const int64_t nextNs = sequencer_.NextDueNs();
        int64_t nextFrame = end;
        if (nextNs != INT64_MAX) {
            // The first frame at or after the next due time.
            const int64_t f = (nextNs * sampleRate_ + 999999999) / 1000000000;
            // At least one frame is rendered, so the loop always advances; no more than end is
            // rendered either.
            nextFrame = std::clamp<int64_t>(f, position_ + 1, end);
        }
        int64_t n = std::min<int64_t>(nextFrame - position_, 4096);
        synth_.Render(out.data() + written * 2, int(n));
        written += n;
        position_ += n;
    }
    return out;
}

std::vector<float> StereoToMono(const std::vector<float>& stereo)
{
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

} // namespace kv
