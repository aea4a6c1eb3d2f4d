#include "platform/sequencer.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <climits>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace kv {

int64_t TicksToMs(int64_t ticks, int tempo) { return tempo > 0 ? ticks * 90 / tempo : 0; }

int64_t MsToTicks(int64_t ms, int tempo) { return ms * tempo / 90; }

namespace {

// The start of the program's clock (NowMs of platform/clock.h) as a steady-clock time point, so
// that cue times compare with onset and clap times.
std::chrono::steady_clock::time_point ClockOrigin()
{
    static const std::chrono::steady_clock::time_point origin = [] {
        RealClock real;
        const auto now = std::chrono::steady_clock::now();
        return now - std::chrono::microseconds(real.NowUs());
    }();
    return origin;
}

// A cue on its way from the sequencer's thread to the GUI thread.
class TCueEvent : public QEvent {
public:
    TCueEvent(THandle window, uint32_t code, int64_t timeMs, uint64_t generation)
        : QEvent(Type())
        , window(window)
        , code(code)
        , timeMs(timeMs)
        , generation(generation)
    { }
    static QEvent::Type Type()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    THandle window;
    uint32_t code;
    int64_t timeMs;
    uint64_t generation;
};

bool IsNoteOn(uint32_t msg) { return (msg & 0xF0) == 0x90 && ((msg >> 16) & 0x7F) != 0; }

} // namespace

int64_t SeqClockNowNs()
{
    const auto origin = ClockOrigin();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin).count();
}

// Lives on the GUI thread; hands a cue to its window unless its playback was stopped meanwhile.
class TSequencer::TRelay : public QObject {
public:
    explicit TRelay(std::shared_ptr<const std::atomic<uint64_t>> generation)
        : generation_(std::move(generation))
    { }
    bool event(QEvent* e) override
    {
        if (e->type() != TCueEvent::Type())
            return QObject::event(e);
        auto* cue = static_cast<TCueEvent*>(e);
        if (cue->generation != generation_->load())
            return true; // the playback was stopped: the cue is void
        if (QObject* window = HandleWindow(cue->window)) {
            TWindowMessage msg(CM_SequencerEvent, static_cast<intptr_t>(cue->code), static_cast<intptr_t>(cue->timeMs),
                               cue->timeMs);
            QCoreApplication::sendEvent(window, &msg);
        }
        return true;
    }

private:
    std::shared_ptr<const std::atomic<uint64_t>> generation_;
};

TSequencer::TSequencer(TClockMode mode)
    : mode_(mode)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        relay_ = new TRelay(generation_);
        if (relay_->thread() != app->thread())
            relay_->moveToThread(app->thread());
    }
    if (mode_ == RealTime)
        thread_ = std::thread([this] { ThreadMain(); });
}

TSequencer::~TSequencer()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
        output_ = nullptr;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (relay_) {
        if (QThread::currentThread() == relay_->thread())
            delete relay_;
        else
            relay_->deleteLater();
    }
}

int64_t TSequencer::ClockNs() const { return mode_ == Virtual ? virtualNowNs_ : SeqClockNowNs(); }

int64_t TSequencer::NowNs() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ClockNs();
}

void TSequencer::SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind)
{
    if (track < 1 || track > 2)
        return;
    if (kind == SeqKindWait && static_cast<int32_t>(data) < 0)
        data = 0;
    if (kind == SeqKindCue && !relay_ && QCoreApplication::instance()) {
        // The application was made after the sequencer: cues need their relay on its thread.
        auto* relay = new TRelay(generation_);
        if (relay->thread() != QCoreApplication::instance()->thread())
            relay->moveToThread(QCoreApplication::instance()->thread());
        std::lock_guard<std::mutex> guard(lock_);
        relay_ = relay;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        TTrack& t = tracks_[track - 1];
        if (playing_ && t.events.empty())
            t.timeNs = std::max(t.timeNs, ClockNs()); // a track that ran dry goes on from now
        t.events.push_back(TEvent{data, code, kind});
    }
    wake_.notify_all();
}

void TSequencer::SeqStop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        playing_ = false;
        for (TTrack& t : tracks_)
            t.events.clear();
        cues_.clear();
        generation_->fetch_add(1);
    }
    wake_.notify_all();
}

void TSequencer::SeqSetOutput(IMidiOutput* output)
{
    std::lock_guard<std::mutex> guard(lock_);
    output_ = output;
}

void TSequencer::SeqStart()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (playing_)
            return;
        playing_ = true;
        startNs_ = ClockNs();
        for (TTrack& t : tracks_)
            t.timeNs = startNs_;
    }
    wake_.notify_all();
}

void TSequencer::SeqSetTempo(int tempo)
{
    std::lock_guard<std::mutex> guard(lock_);
    tempo_ = std::max(tempo, 1);
}

void TSequencer::SeqSetMetronome(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    metronome_ = on;
}

bool TSequencer::Metronome() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return metronome_;
}

void TSequencer::SeqSetDelay(uint16_t delayMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    delayNs_ = int64_t(delayMs) * 1000000;
}

bool TSequencer::Playing() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return playing_;
}

int TSequencer::Tempo() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return tempo_;
}

int64_t TSequencer::PlaybackStartNs() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return startNs_;
}

void TSequencer::SetCueObserver(TCueObserver observer)
{
    std::lock_guard<std::mutex> guard(lock_);
    observer_ = std::move(observer);
}

int64_t TSequencer::NextDueLocked() const
{
    int64_t next = INT64_MAX;
    if (playing_)
        for (const TTrack& t : tracks_)
            if (!t.events.empty())
                next = std::min(next, t.timeNs);
    if (!cues_.empty())
        next = std::min(next, cues_.front().dueNs);
    return next;
}

int64_t TSequencer::NextDueNs() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return NextDueLocked();
}

void TSequencer::DeliverCue(const TPendingCue& cue, uint64_t generation)
{
    const int64_t timeMs = cue.dueNs / 1000000;
    if (observer_)
        observer_(cue.window, cue.code, timeMs);
    if (relay_)
        QCoreApplication::postEvent(relay_, new TCueEvent(cue.window, cue.code, timeMs, generation));
}

void TSequencer::ProcessLocked(int64_t nowNs)
{
    const uint64_t generation = generation_->load();
    for (;;) {
        // The earliest due event of the two tracks; on a tie track 1 goes first.
        TTrack* next = nullptr;
        if (playing_)
            for (TTrack& t : tracks_)
                if (!t.events.empty() && t.timeNs <= nowNs && (!next || t.timeNs < next->timeNs))
                    next = &t;
        // Cues that are due before that event go out first, so everything leaves in time order.
        while (!cues_.empty() && cues_.front().dueNs <= nowNs && (!next || cues_.front().dueNs <= next->timeNs)) {
            DeliverCue(cues_.front(), generation);
            cues_.pop_front();
        }
        if (!next)
            break;
        const TEvent e = next->events.front();
        next->events.pop_front();
        switch (e.kind) {
        case SeqKindMidi:
            if (output_ && !(next == &tracks_[1] && !metronome_ && IsNoteOn(e.data)))
                output_->ShortMsg(e.data);
            break;
        case SeqKindWait:
            next->timeNs += int64_t(e.data) * 90000000 / tempo_;
            break;
        case SeqKindCue: {
            TPendingCue cue{next->timeNs + delayNs_, e.data, e.code};
            // Keep the pending cues in time order (the delay may have changed meanwhile).
            auto at = std::upper_bound(cues_.begin(), cues_.end(), cue.dueNs,
                                       [](int64_t due, const TPendingCue& c) { return due < c.dueNs; });
            cues_.insert(at, cue);
            break;
        }
        default:
            break; // unknown kinds are skipped
        }
    }
}

void TSequencer::AdvanceTo(int64_t ns)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (mode_ == Virtual && ns > virtualNowNs_)
        virtualNowNs_ = ns;
    ProcessLocked(ClockNs());
}

void TSequencer::ThreadMain()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); // wake as close to the due time as the kernel allows
    // A real-time priority where the system grants one (a user may not have the right: then the
    // thread runs at normal priority, which only costs precision on a busy machine).
    sched_param param{};
    param.sched_priority = std::min(20, sched_get_priority_max(SCHED_FIFO));
    realTime_.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0);
    // The waits below end at absolute times on the monotonic clock (a condition variable on the
    // steady clock waits with pthread_cond_clockwait), so a late wake-up never shifts later events.
    const auto origin = ClockOrigin();
    std::unique_lock<std::mutex> lk(lock_);
    while (!quit_) {
        ProcessLocked(SeqClockNowNs());
        const int64_t next = NextDueLocked();
        if (next == INT64_MAX)
            wake_.wait(lk);
        else
            wake_.wait_until(lk, origin + std::chrono::nanoseconds(next));
    }
}

ISequencer& Sequencer()
{
    static TSequencer sequencer(TSequencer::RealTime);
    return sequencer;
}

void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind)
{
    Sequencer().SeqAddEvent(track, data, code, kind);
}
void SeqStop() { Sequencer().SeqStop(); }
void SeqSetOutput(IMidiOutput* output) { Sequencer().SeqSetOutput(output); }
void SeqStart() { Sequencer().SeqStart(); }
void SeqSetTempo(int tempo) { Sequencer().SeqSetTempo(tempo); }
void SeqSetMetronome(bool on) { Sequencer().SeqSetMetronome(on); }
void SeqSetDelay(uint16_t delayMs) { Sequencer().SeqSetDelay(delayMs); }

} // namespace kv
