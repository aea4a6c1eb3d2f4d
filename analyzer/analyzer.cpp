/*
 * Runs the capture state machine between a capture source and the client's callback. Samples reach
 * the ring from the source or from Feed, and Drain passes each block to ConsumeLocked.
 * ConsumeLocked fills the buffer at the front of a shared queue: a pitch slot that points into the
 * rolling history, or a rhythm buffer. A full buffer goes to BufferFullLocked, which posts or
 * analyses it and queues the next one. Every capture period bumps epoch_, so blocks from an
 * earlier period are dropped. Messages are gathered in an Outbox under lock_ and delivered only
 * after the lock is released.
 */
#include "analyzer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace kv::tonescan {

namespace {

const char* const StartCaption = "SampleStart";

// Remainder that is never negative: FloorMod(-3, 16) = (-3 + 16) % 16 = 13.
int FloorMod(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

// Nanoseconds spanned by a count of samples, truncated. At 11,025 per second a hop of 512 samples
// is about 46.4 ms.
int64_t SampleOffsetNs(int64_t samples) { return samples * 1000000000 / SampleRate; }

} // namespace

// The pitch detector gets its own clock, the library clock converted to milliseconds.
Analyzer::Analyzer(tonescan_callback callback, void* context, std::unique_ptr<CaptureSource> source, ClockNs clock)
    : callback_(callback)
    , context_(context)
    , source_(std::move(source))
    , clock_(std::move(clock))
    , pitch_([this] { return ToMs(clock_()); })
{
    // A count of zero makes CaptureThread wait until PushCaptured posts or its timeout passes. The
    // second argument of zero keeps the semaphore to this process.
    sem_init(&wake_, 0, 0);
}

Analyzer::~Analyzer()
{
    // Close joins the capture thread, which may be waiting on wake_, so it must run before the
    // semaphore is destroyed.
    Close();
    sem_destroy(&wake_);
}

int64_t Analyzer::ToMs(int64_t ns)
{
    int64_t ms = ns / 1000000;
    // Rounds toward minus infinity, where plain division rounds toward zero: -1 ns gives 0, then
    // the negative remainder makes it -1 ms.
    if (ns % 1000000 < 0)
        --ms;
    return ms;
}

bool Analyzer::Init()
{
    // Defaults: onset threshold 23, long FFT, peak threshold 1.2, weights 1, 0.75, 0.5, 0.3, 440 Hz.
    pitch_.SetParameters(23, true, 1.2);
    onsetThreshold_ = 23;
    pitch_.Set4Harmonics(1.0, 0.75, 0.5, 0.3);
    pitch_.SetConcertPitch(440.0);
    pitch_.SetTestMode(false, 0.0);
    testMode_ = false;
    pitch_.ClearHistory();
    onsets_.Reset();

    // Problems found while opening are collected here and reported only after lock_ is released,
    // because the callback never runs under the lock.
    std::vector<SourceReport> reports;
    SourceLink link{&ring_, &epoch_, &wake_, &originNs_};
    const bool open = source_->Open(link, reports);
    {
        std::lock_guard guard(lock_);
        deviceOpen_ = open;
        state_ = Idle;
        stopping_ = false;
        currentPitch_ = 0;
        rhythmRing_ = 0;
    }
    for (const SourceReport& report : reports)
        Report(report.caption, report.text, report.warning);
    // Only sources that deliver on a thread of their own need the capture thread. A feed is
    // drained on the caller's thread inside Feed.
    if (open && source_->Threaded()) {
        quit_ = false;
        thread_ = std::thread([this] { CaptureThread(); });
    }
    return open;
}

void Analyzer::Close()
{
    bool wasOpen;
    {
        std::lock_guard guard(lock_);
        wasOpen = deviceOpen_;
        // Setting stopping_ and bumping epoch_ under the lock makes any block still in the ring
        // fail the epoch test in ConsumeLocked.
        stopping_ = true;
        state_ = Idle;
        deviceOpen_ = false;
        ResetQueueLocked();
        ++epoch_;
    }
    if (thread_.joinable()) {
        // The post wakes the thread at once instead of after its 250 ms timeout. quit_ is set
        // first so the thread sees it when it wakes.
        quit_ = true;
        sem_post(&wake_);
        thread_.join();
    }
    // Stop and Close go to the source only when Init opened it, so a second Close does nothing
    // more.
    if (wasOpen) {
        std::string ignored;
        source_->Stop(ignored);
        source_->Close();
    }
}

void Analyzer::SetParameters(int32_t onsetThreshold, bool longFft, double peakThreshold)
{
    pitch_.SetParameters(onsetThreshold, longFft, peakThreshold);
    onsetThreshold_ = onsetThreshold;
}

void Analyzer::Set4Harmonics(double w1, double w2, double w3, double w4) { pitch_.Set4Harmonics(w1, w2, w3, w4); }

void Analyzer::SetConcertPitch(double hz) { pitch_.SetConcertPitch(hz); }

void Analyzer::SetTestMode(bool on, double frequency)
{
    pitch_.SetTestMode(on, frequency);
    testMode_ = on;
}

uint32_t Analyzer::QueueLocked(Kind kind, int index)
{
    // The queued flags keep each buffer in the queue at most once. queueCount_ therefore never
    // exceeds PitchBufferCount + RhythmBufferCount, the size of queue_.
    if (!deviceOpen_)
        return TONESCAN_ERR_NOTOPEN;
    bool& queued = kind == Kind::Pitch ? pitchQueued_[index] : rhythmQueued_[index];
    if (queued)
        return TONESCAN_ERR_STILLQUEUED;
    queue_[(queueHead_ + queueCount_) % queue_.size()] = Entry{kind, index};
    ++queueCount_;
    queued = true;
    return TONESCAN_NOERROR;
}

void Analyzer::PopFrontLocked()
{
    const Entry entry = queue_[queueHead_];
    (entry.kind == Kind::Pitch ? pitchQueued_[entry.index] : rhythmQueued_[entry.index]) = false;
    queueHead_ = (queueHead_ + 1) % static_cast<int>(queue_.size());
    --queueCount_;
    // The next front buffer starts empty. A half-filled buffer dropped by ResetQueueLocked also
    // loses its partial contents.
    fillPos_ = 0;
}

void Analyzer::ResetQueueLocked()
{
    while (queueCount_ > 0)
        PopFrontLocked();
    fillPos_ = 0;
}

void Analyzer::SampleStart()
{
    std::string error;
    bool failed = false;
    {
        std::lock_guard guard(lock_);
        if (!deviceOpen_ || state_ != Idle)
            return;
        // Frames are measured from here: the first slot of the period needs a whole frame, and
        // older history counts as silence.
        pitchPeriodStart_ = pitchWritten_;
        // Forces ConsumeLocked to take the first block's time as the new anchor.
        anchorPosition_ = -1;
        // Queues the slot being filled and the one after it, keeping two pitch slots queued as
        // BufferFullLocked does.
        QueueLocked(Kind::Pitch, currentPitch_);
        QueueLocked(Kind::Pitch, (currentPitch_ + 1) % PitchBufferCount);
        stopping_ = false;
        ++epoch_;
        failed = !source_->Start(error);
        // The state is entered even when Start failed. The failure is only reported, after the
        // lock is released.
        state_ = PitchMode;
        stopReported_ = false;
        runningSinceNs_ = lastBlockNs_ = clock_();
    }
    pitch_.ResetTestPhase();
    pitch_.ForgetReported();
    if (failed)
        Report(StartCaption, error, false);
}

void Analyzer::RSampleStart()
{
    std::string error;
    bool failed = false;
    {
        std::lock_guard guard(lock_);
        if (!deviceOpen_ || state_ != Idle)
            return;
        rhythmRing_ = 0;
        onsets_.Start();
        for (int j = 0; j < RhythmBufferCount; ++j)
            QueueLocked(Kind::Rhythm, (rhythmRing_ + j) % RhythmBufferCount);
        stopping_ = false;
        ++epoch_;
        failed = !source_->Start(error);
        state_ = RhythmMode;
        stopReported_ = false;
        runningSinceNs_ = lastBlockNs_ = clock_();
    }
    if (failed)
        Report(StartCaption, error, false);
}

uint32_t Analyzer::SampleContinue()
{
    std::lock_guard guard(lock_);
    return QueueLocked(Kind::Pitch, (currentPitch_ + 1) % PitchBufferCount);
}

uint32_t Analyzer::RSampleContinue(int32_t start)
{
    std::lock_guard guard(lock_);
    uint32_t result = TONESCAN_NOERROR;
    // Queues eight buffers starting at start modulo the ring. Only the last QueueLocked result is
    // returned, so an earlier refusal is not seen by the caller.
    for (int k = 0; k < 8; ++k)
        result = QueueLocked(Kind::Rhythm,
                             FloorMod(static_cast<int>(start % RhythmBufferCount) + k, RhythmBufferCount));
    return result;
}

void Analyzer::SampleStop()
{
    std::string error;
    bool failed = false;
    {
        std::lock_guard guard(lock_);
        // A stop while idle changes nothing and calls no source method.
        if (state_ == Idle)
            return;
        stopping_ = true;
        state_ = Idle;
        failed = !source_->Stop(error);
        ResetQueueLocked();
        ++epoch_;
    }
    if (failed)
        Report("", error, false);
}

uint8_t Analyzer::GetMidiTone(uint8_t bufferIndex, int32_t* cents, double* freq)
{
    if (bufferIndex >= PitchBufferCount)
        return 0;
    int64_t timeNs = 0;
    // In test mode the detector does not read the captured frame, so the slot checks and copy are
    // skipped and timeNs stays 0.
    if (!pitch_.TestMode()) {
        std::lock_guard guard(lock_);
        const int length = pitch_.FftSize();
        // A slot read late, while it is refilled, still names the frame that was posted: the history
        // holds its samples. Once refilled it names its newer frame, which was posted too. A slot with
        // no frame of this capture period, or one the history no longer holds, gives no tone.
        if (pitchEnd_[bufferIndex] <= pitchPeriodStart_
            || pitchWritten_ - pitchEnd_[bufferIndex] > PitchHistorySamples - length)
            return 0;
        // Copied under lock_ so the consumer cannot overwrite the history during the copy. The
        // transform then runs on frame_ without the lock.
        CopyFrameLocked(bufferIndex, length);
        timeNs = pitchTimeNs_[bufferIndex];
    }
    const PitchResult result = pitch_.GetMidiTone(frame_.data());
    Outbox out;
    out.Post(CM_LevelMeter, 1, result.level, ToMs(timeNs));
    Deliver(out);
    if (result.error) {
        {
            std::lock_guard guard(lock_);
            // Setting stopping_ makes BufferFullLocked stop posting and re-queueing, so capture
            // winds down until the next start.
            stopping_ = true;
        }
        Report("GetMidiTone", "Error in FFT or FreqToMidi", false);
        return 0;
    }
    if (result.toneFound) {
        // Without a tone, cents and freq are left as the caller set them, while the note is still
        // returned.
        if (cents)
            *cents = result.cents;
        if (freq)
            *freq = result.freq;
    }
    return result.note;
}

void Analyzer::GetPowerSpec(double* dest)
{
    if (!dest)
        return;
    const auto& spectrum = pitch_.PowerSpectrum();
    // dest must hold as many values as the spectrum has; the C header documents 4,097.
    std::copy(spectrum.begin(), spectrum.end(), dest);
}

int32_t Analyzer::GetCompareData(int32_t* cents, int32_t* peakBin, double* freq)
{
    const PitchDetector::CompareData& data = pitch_.Compare();
    if (cents)
        *cents = data.cents;
    if (peakBin)
        *peakBin = data.peakBin;
    if (freq)
        *freq = data.freq;
    return data.note;
}

uint32_t Analyzer::Feed(const int16_t* samples, int32_t count, int64_t captureTimeNs)
{
    {
        std::lock_guard guard(lock_);
        // The device source fills the ring on its own thread, so Feed is refused for it as well as
        // when nothing is open.
        if (!deviceOpen_ || source_->Threaded())
            return TONESCAN_ERR_NOTOPEN;
    }
    if (!samples || count <= 0)
        return TONESCAN_NOERROR;
    // The epoch is read once, so every block of one call is tagged with the same capture period.
    const uint32_t epoch = epoch_.load();
    int32_t done = 0;
    while (done < count) {
        const int32_t n = std::min(count - done, SampleBlock::MaxSamples);
        // A full ring is emptied on this same thread and the push retried, so no samples are
        // dropped. Each block's time is the first sample's time plus the samples before it.
        if (!ring_.Push(samples + done, n, captureTimeNs + SampleOffsetNs(done), epoch)) {
            Drain();
            continue;
        }
        done += n;
    }
    // Processes the last blocks, so their messages are delivered before Feed returns.
    Drain();
    return TONESCAN_NOERROR;
}

void Analyzer::Drain()
{
    Outbox out;
    // Drain is the only consumer of the ring. The lock is held for one block at a time and
    // released before any callback.
    while (const SampleBlock* block = ring_.Front()) {
        {
            std::lock_guard guard(lock_);
            ConsumeLocked(*block, out);
        }
        ring_.Pop();
        if (out.Count() > 0) {
            Deliver(out);
            out.Clear();
        }
    }
}

void Analyzer::ConsumeLocked(const SampleBlock& block, Outbox& out)
{
    if (block.epoch != epoch_.load() || state_ == Idle)
        return; // samples of an earlier capture period, or of none
    lastBlockNs_ = clock_();
    if (state_ == PitchMode) {
        // The expected capture time follows from the sample count since the anchor. A block more
        // than 1 ms away from it means samples were lost or timing jumped, so the anchor is reset
        // to this block.
        const int64_t expectedNs = anchorNs_ + SampleOffsetNs(pitchWritten_ - anchorPosition_);
        if (anchorPosition_ < 0 || std::abs(block.timeNs - expectedNs) > 1000000) {
            anchorPosition_ = pitchWritten_;
            anchorNs_ = block.timeNs;
        }
    }
    int32_t i = 0;
    while (i < block.count && queueCount_ > 0) {
        const Entry entry = queue_[queueHead_];
        const bool pitch = entry.kind == Kind::Pitch;
        // fillSize_ is fixed when a buffer starts. The pitch rule gives 2,048 at a period's start
        // (0 samples since the start), then max(512, 2048 − 2048) = 512 for every later slot.
        if (fillPos_ == 0) {
            if (pitch) {
                // A hop of new samples completes a frame, the first of a capture period a whole frame.
                fillSize_ = static_cast<int>(
                    std::max<int64_t>(PitchHopSamples, PitchFrameSamples - (pitchWritten_ - pitchPeriodStart_)));
            } else {
                fillSize_ = RhythmBufferSamples;
                // A rhythm buffer's time is that of its first sample, which may lie partway into
                // the block.
                rhythmTimeNs_[entry.index] = block.timeNs + SampleOffsetNs(i);
            }
        }
        // A block can finish one buffer and go on into the next, so the loop continues until the
        // block or the queue runs out.
        const int32_t n = std::min(block.count - i, fillSize_ - fillPos_);
        if (pitch) {
            for (int32_t k = 0; k < n; ++k)
                pitchHistory_[static_cast<size_t>((pitchWritten_ + k) % PitchHistorySamples)]
                    = block.samples[size_t(i + k)];
            pitchWritten_ += n;
        } else {
            std::copy(block.samples.begin() + i, block.samples.begin() + i + n,
                      rhythmBuffers_[entry.index].data() + fillPos_);
        }
        fillPos_ += n;
        i += n;
        if (fillPos_ == fillSize_) {
            if (pitch) {
                pitchEnd_[entry.index] = pitchWritten_;
                pitchStart_[entry.index] = pitchPeriodStart_;
                // The capture time of the first of the latest 2,048 samples. For the first frame
                // that position can lie before the anchor, which FrameTimeLocked allows.
                pitchTimeNs_[entry.index] = FrameTimeLocked(pitchWritten_ - PitchFrameSamples);
            }
            PopFrontLocked();
            BufferFullLocked(out);
        }
    }
}

int64_t Analyzer::FrameTimeLocked(int64_t position) const
{
    const int64_t samples = position - anchorPosition_;
    // Negative distances are mirrored so truncation moves toward the anchor on both sides.
    return anchorNs_ + (samples >= 0 ? SampleOffsetNs(samples) : -SampleOffsetNs(-samples));
}

void Analyzer::CopyFrameLocked(int slot, int length)
{
    // The latest `length` samples at the slot's end; those before its capture period are silence.
    const int64_t end = pitchEnd_[slot];
    for (int k = 0; k < length; ++k) {
        // With the long transform the first frame reaches 2,048 samples before position 0. Such
        // positions are below pitchStart_, which is never negative, so they become silence and
        // never reach the modulo.
        const int64_t position = end - length + k;
        frame_[size_t(k)] = position >= pitchStart_[slot]
            ? pitchHistory_[static_cast<size_t>(position % PitchHistorySamples)]
            : 0;
    }
}

void Analyzer::BufferFullLocked(Outbox& out)
{
    // While stopping, nothing is posted or re-queued: the queue runs dry and the source's samples
    // are ignored.
    if (stopping_)
        return;
    if (state_ == PitchMode) {
        const int w = currentPitch_;
        currentPitch_ = (w + 1) % PitchBufferCount;
        // Queues the slot after the new current one, so three slots are ahead of a posted slot
        // before it is refilled.
        QueueLocked(Kind::Pitch, (currentPitch_ + 1) % PitchBufferCount);
        out.Post(CM_PitchReady, w, 0, ToMs(pitchTimeNs_[w]));
    } else if (state_ == RhythmMode) {
        const int r = rhythmRing_;
        // The rhythm buffer's end time is its start plus 128 samples' worth, handed to the onset
        // detector in milliseconds.
        const int64_t endNs = rhythmTimeNs_[r] + SampleOffsetNs(RhythmBufferSamples);
        onsets_.AnalyseRhythmBuffer(r, rhythmBuffers_[r].data(), ToMs(endNs), onsetThreshold_.load(), testMode_.load(),
                                    out);
        rhythmRing_ = (r + 1) % RhythmBufferCount;
        // Queues rhythmRing_ + 8 .. + 15: all but the last are still queued and refused, so in effect
        // the buffer just analysed goes to the back of the queue.
        for (int k = 0; k < 8; ++k)
            QueueLocked(Kind::Rhythm, (rhythmRing_ + 8 + k) % RhythmBufferCount);
    }
}

void Analyzer::Deliver(const Outbox& out)
{
    if (!callback_)
        return;
    for (int i = 0; i < out.Count(); ++i) {
        const Message& m = out[i];
        // Non-error messages carry empty caption and text.
        const tonescan_message message{m.message, m.wparam, m.lparam, m.timeMs, "", ""};
        callback_(context_, &message);
    }
}

void Analyzer::Report(const std::string& caption, const std::string& text, bool warning)
{
    if (!callback_)
        return;
    // The strings are valid only during this callback.
    const tonescan_message message{TONESCAN_MSG_ERROR, warning ? 1 : 0, 0, 0, caption.c_str(), text.c_str()};
    callback_(context_, &message);
}

void Analyzer::Watch()
{
    std::string why;
    {
        std::lock_guard guard(lock_);
        if (state_ == Idle || stopping_ || stopReported_)
            return;
        const bool stopped = source_->StoppedByItself(why);
        // Three seconds without a consumed block while running counts as lost input, even if the
        // source does not say it stopped.
        const bool silent = clock_() - lastBlockNs_ > 3000000000LL;
        if (!stopped && !silent)
            return;
        if (!stopped)
            why = "The audio input delivers no sound.";
        // stopReported_ limits the report to one per capture period, and stopping_ halts posting
        // as in BufferFullLocked.
        stopping_ = true;
        stopReported_ = true;
    }
    Report("Audio input", why + " Microphone input is switched off.", false);
}

void Analyzer::CaptureThread()
{
    while (!quit_.load()) {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        // A 250 ms timeout lets Watch run even when no samples arrive. PushCaptured's post wakes
        // the thread earlier.
        until.tv_nsec += 250000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_nsec -= 1000000000;
            ++until.tv_sec;
        }
        sem_clockwait(&wake_, CLOCK_MONOTONIC, &until);
        if (quit_.load())
            break;
        Drain();
        Watch();
    }
}

int Analyzer::State()
{
    std::lock_guard guard(lock_);
    return state_;
}

bool Analyzer::Stopping()
{
    std::lock_guard guard(lock_);
    return stopping_;
}

bool Analyzer::DeviceOpen()
{
    std::lock_guard guard(lock_);
    return deviceOpen_;
}

int Analyzer::CurrentPitchBuffer()
{
    std::lock_guard guard(lock_);
    return currentPitch_;
}

int Analyzer::RhythmRingIndex()
{
    std::lock_guard guard(lock_);
    return rhythmRing_;
}

std::vector<int> Analyzer::QueuedPitchBuffers()
{
    std::lock_guard guard(lock_);
    std::vector<int> result;
    // Walks the circular queue from the head, so the result is in fill order.
    for (int i = 0; i < queueCount_; ++i) {
        const Entry& e = queue_[(queueHead_ + i) % queue_.size()];
        if (e.kind == Kind::Pitch)
            result.push_back(e.index);
    }
    return result;
}

std::vector<int> Analyzer::QueuedRhythmBuffers()
{
    std::lock_guard guard(lock_);
    std::vector<int> result;
    for (int i = 0; i < queueCount_; ++i) {
        const Entry& e = queue_[(queueHead_ + i) % queue_.size()];
        if (e.kind == Kind::Rhythm)
            result.push_back(e.index);
    }
    return result;
}

} // namespace kv::tonescan
