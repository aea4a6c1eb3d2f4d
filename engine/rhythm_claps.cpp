// Clap timing and marking: claps are recorded against the question rhythm (list 0) on the
// program's millisecond clock, placed on the staff, then matched to the notes and scored.
#include "engine/rhythm.h"

#include "core/settings.h"
#include "engine/shell_hooks.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace kv {

namespace {

// This is the press time used for the clap after the last one. It is large, so at the comparison
// in the matching loop a real clap is always nearer than it.
constexpr int32_t SentinelPress = 16777215;

// A time of 0 means the current clock time.
int64_t TimeOrNow(int64_t Time) { return Time == 0 ? NowMs() : Time; }

} // namespace

// This is the sounding length of note n in milliseconds, at the tempo that was fixed when clapping
// began.
int tClapRhythm::PlayedMs(int n) const { return RhythmTicksToMs(Notes[size_t(n)].PlayedTicks, TempoInUse); }

void tClapRhythm::ComputeStartTimes()
{
    // Each start is converted from the ticks since the first note, so that rounding never adds up.
    const int last = NoteEnd[0];
    int64_t ticks = 0;
    // The start of note last+1 is filled in as well, giving the end time of the whole rhythm. The
    // RhythmNoteCount bound keeps that extra write inside Notes.
    for (int n = 1; n <= last + 1 && n < RhythmNoteCount; ++n) {
        Notes[size_t(n)].StartMs = RhythmTicksToMs(ticks, TempoInUse);
        if (n <= last)
            ticks += Notes[size_t(n)].PlayedTicks;
    }
}

// A millisecond time is turned into a note index plus a pixel offset within that note's drawn
// width. When a note ends a bar, barAllowance widens it by the bar gap. An offset within
// snapMargin of the wider end moves to the next note as a negative offset. For example, with w =
// 20 + 13 = 33 and snapMargin 9, an offset of 26 becomes note n+1 at -7.
void tClapRhythm::PlaceTime(int32_t time, int from, int barAllowance, int snapMargin, int32_t& note,
                            int32_t& offset) const
{
    const int last = NoteEnd[0];
    note = 0;
    offset = 0;
    // With an empty list, note and offset stay 0.
    if (last < 1)
        return;
    int n = std::clamp(from, 1, last);
    // The scan starts at `from` and moves on while the next note starts before `time`. For a
    // release, the scan starts at the press note.
    while (n < last && Notes[size_t(n + 1)].StartMs < time)
        ++n;
    int w = NoteWidth(Notes[size_t(n)].Ticks, Settings.NotationSpacing);
    // A time before the rhythm starts is extrapolated leftwards from note 1's width and length.
    if (time < 0 && n == 1) {
        offset = int32_t(DivOrZero(time * w, PlayedMs(1)));
    } else {
        const bool barLine = Notes[size_t(n)].BarEnd != 0 && n != last;
        if (barLine)
            w += barAllowance;
        offset = int32_t(DivOrZero((time - Notes[size_t(n)].StartMs) * w, PlayedMs(n)));
        if (barLine && offset > w - snapMargin) {
            ++n;
            offset -= w;
        }
    }
    note = n;
}

void tClapRhythm::LocateClap(int k)
{
    if (k < 1 || k > ClapCount)
        return;
    TClapRecord& clap = Claps[size_t(k)];
    // Presses use a 13-pixel bar allowance and a 9-pixel snap. MatchedNote is reset to -1 until
    // the next marking.
    PlaceTime(clap.PressMs, 1, 13, 9, clap.PressNote, clap.PressX);
    clap.MatchedNote = -1;
}

// A Start call fixes the reference time in Claps[0].PressMs, then rebases every recorded clap onto
// it. This covers claps that were stored as absolute clock times while TimingPending. When
// StartsWithBarRest is set, the reference lies one bar (at TempoSet) before Time.
void tClapRhythm::UpdateClapTiming(bool Start, int64_t Time)
{
    Time = TimeOrNow(Time);
    if (Start) {
        int64_t reference = Time;
        if (StartsWithBarRest)
            reference -= RhythmTicksToMs(BarTicks, TempoSet);
        Claps[0].PressMs = int32_t(reference);
        for (int k = ClapCount; k >= 1; --k) {
            Claps[size_t(k)].PressMs -= int32_t(reference);
            LocateClap(k);
            if (OnClapChanged)
                OnClapChanged(k);
        }
        TempoInUse = TempoSet;
        ComputeStartTimes();
        return;
    }

    // Once RhythmMaxClaps is reached, the last record is reused instead of adding a new one.
    if (ClapCount < RhythmMaxClaps)
        ++ClapCount;
    const int k = ClapCount;
    TClapRecord& clap = Claps[size_t(k)];
    clap = TClapRecord{};
    clap.ReleaseNote = -1;
    // The first clap fixes TempoInUse and the note start times that all later placing uses.
    if (k == 1) {
        TempoInUse = TempoSet;
        ComputeStartTimes();
    }
    // While TimingPending, the absolute clock time is kept and the clap is not placed. The next
    // Start call converts it and places it.
    if (!TimingPending) {
        clap.PressMs = int32_t(Time - Claps[0].PressMs);
        clap.ReleaseMs = clap.PressMs;
        LocateClap(k);
        if (OnClapChanged)
            OnClapChanged(k);
    } else {
        clap.PressMs = int32_t(Time);
        clap.ReleaseMs = clap.PressMs;
    }
    if (!ClapsShown) // the first press after an evaluation: the answer time limit is over
        Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    ClapsShown = 1;
}

void tClapRhythm::ReleaseClap(int64_t Time)
{
    // Only the latest clap can be released, and only once. Its ReleaseNote starts at -1 and
    // becomes at least 1 once it has been placed.
    if (ClapCount < 1 || Claps[size_t(ClapCount)].ReleaseNote >= 1)
        return;
    Time = TimeOrNow(Time);
    TClapRecord& clap = Claps[size_t(ClapCount)];
    int64_t release = Time - Claps[0].PressMs;
    if (TimingPending)
        release -= RhythmTicksToMs(BarTicks, TempoInUse);
    clap.ReleaseMs = int32_t(release);
    // Without EvaluateLength, the release time is stored but never placed or drawn.
    if (!EvaluateLength)
        return;
    PlaceTime(clap.ReleaseMs, clap.PressNote, 4, 0, clap.ReleaseNote, clap.ReleaseX);
    if (OnClapChanged)
        OnClapChanged(ClapCount);
}

// ---------------------------------------------------------------- marking

int tClapRhythm::CalculateResult(std::string& Text)
{
    // An exception in the marking is reported, and the result is the fallback text with a score of
    // 0.
    try {
        return CalculateResultUnchecked(Text);
    } catch (const std::exception& e) {
        ShowMessage(std::string("Error calculating result\n") + e.what());
        Text = RhythmText(5005);
        return 0;
    }
}

int tClapRhythm::CalculateResultUnchecked(std::string& Text)
{
    const int last = NoteEnd[0];
    ClapsShown = 0;
    // Rests, and tied notes other than the first, need no clap. They get no mark and are left out
    // of E.
    auto skippable = [&](int n) { return Notes[size_t(n)].Rest || (Notes[size_t(n)].Tied && n != 1); };
    for (int n = 1; n <= last; ++n) {
        TRhythmNote& note = Notes[size_t(n)];
        note.Deviation = NoClapDeviation;
        note.ClapIndex = 0;
        note.LengthMark = LengthRight;
    }
    // With no claps, every note that needs a clap is marked missed and the score is 0. This check
    // comes before the empty-list check.
    if (ClapCount < 1) {
        for (int n = 1; n <= last; ++n)
            Notes[size_t(n)].TimingMark = skippable(n) ? MarkNone : MarkMissed;
        return 0;
    }
    if (last < 1)
        return 0;

    // A clap still held down is released at the current time, so that its length can be judged.
    if (EvaluateLength && Claps[size_t(ClapCount)].ReleaseNote < 1)
        ReleaseClap(0);

    // T is the tolerance for each note: 700 ms for Evaluation 0, 120 for 2, and 280 otherwise. g =
    // T/6 is the on-time window, for example 46 ms when T is 280.
    const int T = Evaluation == 0 ? 700 : Evaluation == 2 ? 120 : 280;
    const int g = T / 6;

    auto press = [&](int k) -> int64_t { return k > ClapCount ? SentinelPress : Claps[size_t(k)].PressMs; };
    auto start = [&](int n) -> int64_t { return Notes[size_t(n)].StartMs; };
    // The next note after n that is not a rest or tied (the last note when none).
    auto advance = [&](int n) {
        int m = n + 1;
        while (m < last && (Notes[size_t(m)].Rest || Notes[size_t(m)].Tied))
            ++m;
        return std::min(m, last);
    };

    // Matching: each clap goes to the nearest open note unless the next clap is nearer to it.
    int n = 1;
    // Matching starts at the first note that needs a clap, or at the last note if no such note
    // comes before it.
    while (n < last && (Notes[size_t(n)].Rest || Notes[size_t(n)].Tied))
        ++n;
    int m = advance(n);
    int extra = 0;
    for (int k = 1; k <= ClapCount; ++k) {
        const int64_t p = press(k);
        // The open note moves forward while the next note that needs a clap starts nearer to this
        // press.
        while (n != last && std::llabs(start(m) - p) < std::llabs(start(n) - p)) {
            n = m;
            m = advance(m);
        }
        // A clap is given to note n only if it is nearer to n than the following clap is.
        // Otherwise it counts as extra. For example, with n at 1000, claps at 900 and 1010 give
        // 100 < 10 false, so the 900 clap is extra and the 1010 clap can take the note.
        if (std::llabs(start(n) - p) < std::llabs(start(n) - press(k + 1))) {
            Notes[size_t(n)].Deviation = int32_t(p - start(n));
            Notes[size_t(n)].ClapIndex = k;
            n = m;
            m = advance(m);
        } else {
            ++extra;
        }
        // 0 means unmatched. The timing loop sets the note index for claps whose note is not
        // missed.
        Claps[size_t(k)].MatchedNote = 0;
    }

    // Timing marks and penalties.
    int skipped = 0;
    int missed = 0;
    int64_t P = 0;
    for (int i = 1; i <= last; ++i) {
        TRhythmNote& note = Notes[size_t(i)];
        if (skippable(i)) {
            note.TimingMark = MarkNone;
            ++skipped;
            continue;
        }
        int penalty;
        // The penalty is T for a note with no clap, 0 within g, and |deviation| - g otherwise. It
        // is capped at T, and a capped note counts as missed. For example, with T = 280 and g =
        // 46, a deviation of 120 gives 74, scaled to 74·10000/280 = 2642.
        if (note.Deviation == NoClapDeviation) {
            note.TimingMark = MarkMissed;
            penalty = T;
        } else if (std::abs(note.Deviation) < g) {
            note.TimingMark = MarkOnTime;
            penalty = 0;
        } else {
            note.TimingMark = note.Deviation > 0 ? MarkLate : MarkEarly;
            penalty = std::abs(note.Deviation) - g;
            if (penalty > T) {
                penalty = T;
                note.TimingMark = MarkMissed;
            }
        }
        if (note.TimingMark != MarkMissed && note.ClapIndex >= 1 && note.ClapIndex <= ClapCount)
            Claps[size_t(note.ClapIndex)].MatchedNote = i;
        P += int64_t(penalty) * 10000 / T;
        if (note.TimingMark == MarkMissed)
            ++missed;
    }
    const int E = last - skipped;
    // The penalty is averaged over the E notes that need claps, and each extra clap adds 5000.
    // When E is 0 the penalty is the maximum, 10000.
    P = E == 0 ? 10000 : (int64_t(extra) * 5000 + P) / E;
    const int64_t timingPenalty = P;

    // Note lengths.
    int lengthErrors = 0;
    int64_t Q = 0;
    if (EvaluateLength) {
        for (int i = 1; i <= last; ++i) {
            TRhythmNote& note = Notes[size_t(i)];
            // Only notes with a matched clap that is not missed get a length mark. The others keep
            // LengthRight from the reset.
            if (note.TimingMark != MarkLate && note.TimingMark != MarkEarly && note.TimingMark != MarkOnTime)
                continue;
            // Tied notes after i extend its length up to the next note that is not tied.
            int next = i + 1;
            while (next <= last && Notes[size_t(next)].Tied)
                ++next;
            const int64_t end = start(next); // the record after the last note holds the end
            const int64_t length = end - start(i);
            const int64_t r = int64_t(Claps[size_t(note.ClapIndex)].ReleaseMs) - end;
            int64_t low, high;
            // Before a rest or at the end, the release may differ by ±(g+80). Before another note,
            // early releases are allowed far more room. For example, with g = 46 and a length of
            // 500, the window is -288 to +66 ms.
            if (next > last || Notes[size_t(next)].Rest) {
                low = -(g + 80);
                high = g + 80;
            } else {
                low = -100 - 3 * g - length / 10;
                high = g + 20;
            }
            if (r < low) {
                note.LengthMark = LengthTooShort;
                ++lengthErrors;
            } else if (r > high) {
                note.LengthMark = LengthTooLong;
                ++lengthErrors;
            } else {
                note.LengthMark = LengthRight;
            }
        }
        Q = E == 0 ? 10000 : int64_t(lengthErrors) * 10000 / E;
        // Timing weighs 70% and length errors 30% of the combined penalty.
        P = (7 * P + 3 * Q) / 10;
    }

    P = std::min<int64_t>(P, 10000);
    // The score runs from 0 to 100, with integer division. For example, P = 2642 gives 7358/100 =
    // 73.
    const int score = int((10000 - P) / 100);

    if (score == 100) {
        Text = RhythmText(811);
    } else if (score >= 95) {
        Text = RhythmText(812);
    } else {
        // missedShare is the percentage of notes needing claps that were missed, and it chooses
        // among the feedback texts.
        const int missedShare = E == 0 ? 0 : missed * 100 / E;
        auto formatted = [&](int id, std::initializer_list<FormatArg> args) {
            try {
                return Format(RhythmText(id), args);
            } catch (const FormatError&) {
                return RhythmText(id); // a damaged language text is shown as it stands
            }
        };
        if (missedShare >= 100)
            Text = RhythmText(816);
        else if (missedShare == 0)
            Text = EvaluateLength && 2 * timingPenalty < Q ? formatted(817, {lengthErrors}) : RhythmText(813);
        else
            Text = formatted(814, {E - missed, E});
    }
    return score;
}

} // namespace kv
