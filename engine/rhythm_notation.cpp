// Rhythm dictation: the student's entry in note list 1 (notes inserted and deleted with an undo
// stack, bars completed with filler rests) and its marking against the question in list 0.
#include "engine/rhythm.h"

#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <algorithm>

namespace kv {

namespace {

// Entry notes (list 1) occupy Notes[kEntryFirst..NoteEnd[1]], above the slots of the question
// list; an empty entry has NoteEnd[1] one below kEntryFirst, which is what DeleteNote tests for.
constexpr int kEntryFirst = RhythmListCapacity + 1;
// Highest slot the entry may use; InsertNote drops a note once NoteEnd[1] has reached it.
constexpr int kEntryLast = RhythmNoteCount - 1;

// A bar with nothing written in it is one whole rest, whatever the time signature; it lasts the bar.
bool IsWholeBarRest(const TRhythmNote& note)
{
    // All five tests must hold, so a whole rest the student wrote (not Filler) is still timed by
    // its note value and not by its stored Ticks.
    return note.Rest && note.Filler && note.Value == 1 && note.Kind == 0 && note.Ticks > 0;
}

// A filler whole-bar rest counts its stored Ticks, so in 3/4 it lasts BarTicks and not a whole
// note; any other note is timed by value and kind, falling back to stored Ticks when
// RhythmNoteTicks gives 0 or less.
int LengthOf(const TRhythmNote& note)
{
    if (IsWholeBarRest(note))
        return note.Ticks;
    const int ticks = RhythmNoteTicks(note.Value, note.Kind);
    return ticks > 0 ? ticks : note.Ticks;
}

// A text of the language file filled in; a text that does not take the values stands as it is.
std::string Filled(const std::string& text, std::initializer_list<FormatArg> values)
{
    // Only FormatError is caught; any other exception from Format passes on to the caller.
    try {
        return Format(text, values);
    } catch (const FormatError&) {
        return text;
    }
}

} // namespace

// A positive Position is clamped into the entry and the note is inserted there; 0 or below
// appends. UndoMode 0 records nothing, 1 starts a new undo group, and any other value joins the
// current group.
void tNotationRhythm::InsertNote(int Position, TRhythmNote Note, uint8_t UndoMode)
{
    // The list is tested before NoteEnd grows, so a note that does not fit is dropped without an
    // undo step.
    if (NoteEnd[1] >= kEntryLast) // the list is full
        return;
    if (Note.Kind == 2) {
        // A triplet note continues the triplet before it only if the previous slot lies in the
        // entry and holds a triplet of the same value not yet at place 3. For example, a previous
        // TripletPos of 2 gives 3, while a previous 3 starts a new triplet at 1.
        const bool continues = Position > kEntryFirst && Position <= NoteEnd[1] + 1
            && Notes[size_t(Position - 1)].Kind == 2 && Notes[size_t(Position - 1)].Value == Note.Value
            && Notes[size_t(Position - 1)].TripletPos < 3;
        if (continues) {
            Note.TripletPos = uint8_t(Notes[size_t(Position - 1)].TripletPos + 1);
            // Copying the bar number keeps every note of a triplet in the bar of its first note.
            Note.Bar = Notes[size_t(Position - 1)].Bar;
        } else {
            Note.TripletPos = 1;
        }
    } else {
        Note.TripletPos = 0;
    }
    // NoteEnd grows first, so end names the newly opened last slot; the shift runs downward from
    // it so no note is overwritten before it has been copied.
    NoteEnd[1] += 1;
    const int end = NoteEnd[1];
    if (Position > 0) {
        Position = std::clamp(Position, kEntryFirst, end);
        for (int i = end; i > Position; --i)
            Notes[size_t(i)] = Notes[size_t(i - 1)];
    } else {
        Position = end;
    }
    Notes[size_t(Position)] = Note;
    // The clamped Position is recorded, so Undo deletes exactly the slot this note ended up in.
    if (UndoMode != 0)
        PushUndo(0, Position, UndoMode == 1, Note);
}

void tNotationRhythm::DeleteNote(int Position, uint8_t UndoMode)
{
    const int end = NoteEnd[1];
    if (end < kEntryFirst)
        return;
    // A Position outside the entry removes the last note.
    if (Position < kEntryFirst || Position > end)
        Position = end;
    if (UndoMode != 0)
        PushUndo(1, Position, UndoMode == 1, Notes[size_t(Position)]);
    for (int i = Position; i < end; ++i)
        Notes[size_t(i)] = Notes[size_t(i + 1)];
    // The vacated last slot is reset, so no stale note is left beyond NoteEnd.
    Notes[size_t(end)] = FreshNote();
    NoteEnd[1] -= 1;
}

// Builds a Filler rest, which RebuildBars may delete and recreate; it is inserted with UndoMode 0,
// so filler rests never enter the undo stack.
void tNotationRhythm::AddRest(int Position, int Value, bool Dotted)
{
    TRhythmNote rest = FreshNote();
    rest.Value = uint8_t(Value);
    rest.Kind = Dotted ? 1 : 0;
    rest.Ticks = RhythmNoteTicks(Value, rest.Kind);
    rest.PlayedTicks = rest.Ticks;
    rest.Rest = 1;
    rest.Filler = 1;
    InsertNote(Position, rest, 0);
}

void tNotationRhythm::PushUndo(uint8_t Action, int Position, bool GroupStart, const TRhythmNote& Note)
{
    // When the stack is full, steps are dropped up to the first group start after index 0, so
    // whole user actions go. If groups start at 0 and 3, steps 0 to 2 go and UndoCount becomes
    // capacity minus 3; with no later group start, everything is dropped.
    if (UndoCount >= RhythmUndoCapacity) {
        // Drop the oldest user actions whole: keep from the first group start after the oldest step.
        int keepFrom = RhythmUndoCapacity;
        for (int i = 1; i < RhythmUndoCapacity; ++i)
            if (UndoSteps[size_t(i)].GroupStart) {
                keepFrom = i;
                break;
            }
        std::move(UndoSteps.begin() + keepFrom, UndoSteps.end(), UndoSteps.begin());
        UndoCount = RhythmUndoCapacity - keepFrom;
    }
    UndoCount += 1;
    TNotationUndoStep& step = UndoSteps[size_t(UndoCount - 1)];
    step.Note = Note;
    step.Action = Action;
    step.Position = Position;
    step.GroupStart = GroupStart ? 1 : 0;
}

// Pops steps until one with GroupStart has been undone, so one call reverses one user action made
// of several inserts and deletes, newest first, so the recorded positions still match.
bool tNotationRhythm::Undo()
{
    if (UndoCount <= 0)
        return false;
    while (UndoCount > 0) {
        const TNotationUndoStep step = UndoSteps[size_t(UndoCount - 1)];
        UndoCount -= 1;
        if (step.Action == 0) {
            // An insert (action 0) is reversed by deleting at its recorded slot with UndoMode 0,
            // so undoing records nothing.
            DeleteNote(step.Position, 0);
        } else if (NoteEnd[1] < kEntryLast) {
            // The deleted note comes back as it was (its triplet place included).
            NoteEnd[1] += 1;
            const int end = NoteEnd[1];
            // The note is written back directly instead of through InsertNote, which would
            // recompute its triplet place. If the list is full, the step is still popped but
            // nothing comes back.
            const int at = std::clamp(step.Position, kEntryFirst, end);
            for (int i = end; i > at; --i)
                Notes[size_t(i)] = Notes[size_t(i - 1)];
            Notes[size_t(at)] = step.Note;
        }
        if (step.GroupStart)
            break;
    }
    return true;
}

void tNotationRhythm::RebuildBars()
{
    const TTimeSignatureDef& def = TimeSignatureDefs[CurrentTimeSignature];
    // Dotted filler rests are allowed when the numerator does not divide twice the denominator:
    // 3/4 gives 8 % 3 = 2, so dotting is on; 4/4 gives 8 % 4 = 0, so it is off. A zero numerator
    // is excluded before the modulo.
    const bool dotting = def.Numerator != 0 && (2 * def.Denominator) % def.Numerator != 0;
    const int beatValue = BeatNoteValue(def.Denominator);
    // Clamped so that GroupTicks is indexed only at 0..3.
    const int listed = std::clamp(int(def.GroupCount), 1, 4);

    int point = 0; // insertion point of FillRests
    bool reported = false;
    // Fills span ticks starting at value (1 is a whole rest). A value too long moves to the next
    // value; otherwise the remainder is filled first at point, and this rest is added after it, so
    // shorter rests come before longer ones. For a half plus a quarter without dotting, this gives
    // a quarter and then a half. Past value 6 the remainder is left unfilled and reported once.
    auto fillRests = [&](auto& self, int span, int value, bool dotted) -> void {
        if (span <= 0)
            return;
        if (value > 6) {
            if (!reported)
                ShowMessage("error");
            reported = true;
            return;
        }
        const bool dottable = dotted && value < beatValue;
        const int plain = RhythmNoteTicks(value, 0);
        if (span < plain) {
            self(self, span, value + 1, dotted);
            return;
        }
        // A dot is used only when the span is exactly this value dotted, so a dotted rest never
        // leaves a remainder.
        const bool useDot = dottable && span == RhythmNoteTicks(value, 1);
        if (!useDot)
            self(self, span - plain, value + 1, dotted);
        AddRest(point, value, useDot);
        ++point;
    };

    // Each pass handles bar b. inBar also accepts notes whose Bar is 0, which is how freshly
    // inserted rests still count as in the current bar.
    int n = kEntryFirst;
    for (int b = 1; n <= NoteEnd[1]; ++b) {
        const int start = n;
        auto inBar = [&](int k) { return k <= NoteEnd[1] && Notes[size_t(k)].Bar <= b; };
        int s = 0;
        int k = n;
        // Written notes are summed up to the first filler that is not a triplet; what follows in
        // the bar is taken as fillers.
        while (inBar(k) && !(Notes[size_t(k)].Filler && Notes[size_t(k)].Kind != 2)) {
            s += LengthOf(Notes[size_t(k)]);
            ++k;
        }
        // An overfull bar is only reported; its notes stay as written.
        if (s > BarTicks)
            ShowMessage("error, bar exceed");
        int fillers = 0;
        int m = k;
        while (inBar(m)) {
            fillers += LengthOf(Notes[size_t(m)]);
            ++m;
        }
        // When the present fillers already complete the bar they are kept, so nothing is deleted
        // and re-added.
        if (s + fillers == BarTicks) {
            n = m;
        } else {
            // Deleting at k again and again removes the m - k fillers, because later notes shift
            // down each time.
            for (int i = m - 1; i >= k; --i)
                DeleteNote(k, 0);
            point = k;
            const int G = BarTicks - s;
            // Compound time (6/8, 9/8, 12/8, ...): a rest after the start of the bar never crosses
            // a beat of three beat notes; each beat is filled on its own.
            const int compoundBeat = def.Numerator > 3 && def.Numerator % 3 == 0 && def.Denominator >= 8 ? 3 * BeatTicks
                                                                                                         : 0;
            if (s == 0 && G > 0) {
                // An empty bar is one whole rest, whatever the time signature (engraving convention).
                AddRest(point, 1, false);
                // The stored Ticks is set to the bar, so that LengthOf, through IsWholeBarRest,
                // counts this rest as the full bar in any meter.
                Notes[size_t(point)].Ticks = BarTicks;
                Notes[size_t(point)].PlayedTicks = BarTicks;
                ++point;
            } else if (G > 0 && compoundBeat > 0) {
                int at = s;
                while (at < BarTicks) {
                    // For 6/8 with one eighth written (s = BeatTicks), the first fill runs to 3 *
                    // BeatTicks and the second fills the next beat whole.
                    const int beatEnd = std::min((at / compoundBeat + 1) * compoundBeat, BarTicks);
                    fillRests(fillRests, beatEnd - at, 1, dotting);
                    at = beatEnd;
                }
            } else if (G > 0) {
                // Groups are walked back from the last until they cover the gap G; only the part
                // of group g that lies in the gap is filled, then every later group is filled
                // whole. With two groups of two beats and G of three beats, one beat is filled,
                // then two.
                int g = listed;
                int a = GroupTicks[size_t(g - 1)];
                while (g > 1 && a < G) {
                    --g;
                    a += GroupTicks[size_t(g - 1)];
                }
                fillRests(fillRests, G - (a - GroupTicks[size_t(g - 1)]), 1, dotting);
                for (int h = g + 1; h <= listed; ++h)
                    fillRests(fillRests, GroupTicks[size_t(h - 1)], 1, dotting);
            }
            // Continues after the rests just inserted; when the bar was complete, n was set to m
            // instead.
            n = point;
        }
        // The inserted rests carry no bar number yet; they belong to bar b.
        for (int i = start; i < n; ++i)
            if (Notes[size_t(i)].Bar == 0)
                Notes[size_t(i)].Bar = uint8_t(std::min(b, 255));
        // Stops when a pass did not advance past the bar's start, or at bar 255, the most a
        // uint8_t Bar can hold.
        if (n <= start || b >= 255)
            break;
    }
}

// Recomputes bar, accent, bar end and pulse for every entry note from its running tick position p,
// before beaming and swing are applied to list 1.
void tNotationRhythm::UpdateEntry()
{
    const int first = kEntryFirst;
    const int last = NoteEnd[1];
    int p = 0;
    for (int i = first; i <= last; ++i) {
        TRhythmNote& note = Notes[size_t(i)];
        note.Bar = uint8_t(std::min(p / BarTicks + 1, 255));
        // Accent adds 1 each for a group start, a bar start and a beat start, so it runs from 0 to
        // 3.
        note.Accent = uint8_t((IsGroupStart(p) ? 1 : 0) + (p % BarTicks == 0 ? 1 : 0) + (p % BeatTicks == 0 ? 1 : 0));
        p += LengthOf(note);
        note.BarEnd = p % BarTicks == 0 ? 1 : 0;
        // The third note of a triplet is always on the pulse; any other note is on the pulse when
        // the position where it ends is.
        note.OnPulse = (note.Kind == 2 && note.TripletPos == 3) ? 1 : (IsOnPulse(p) ? 1 : 0);
    }
    if (last >= first)
        Notes[size_t(last)].BarEnd = 2;
    GroupBeams(1);
    ApplySwing(1);
    if (OnEntryChanged)
        OnEntryChanged();
}

// Walks the question (list 0, from slot 1) and the entry side by side by tick position. Each
// question note absorbs the tied notes after it, and also rests when lengths are not marked,
// forming one event. An event is right when the entry event starts at the same tick, matches rest
// against sound, and, when lengths are marked, has the same length.
int tNotationRhythm::EvaluateAnswer(std::string& Text)
{
    const int qLast = NoteEnd[0];
    const int eLast = NoteEnd[1];
    int q = 1;
    int e = kEntryFirst;
    int Pq = 0;
    int Pe = 0;
    int correct = 0;
    int extra = 0;
    int absorbed = 0;
    while (q <= qLast) {
        TRhythmNote& question = Notes[size_t(q)];
        int Lq = LengthOf(question);
        int j = q + 1;
        while (j <= qLast && (Notes[size_t(j)].Tied || (!EvaluateLength && Notes[size_t(j)].Rest))) {
            Lq += LengthOf(Notes[size_t(j)]);
            Notes[size_t(j)].TimingMark = MarkNone;
            // Absorbed notes are not scored, so E below counts question events and not notes.
            ++absorbed;
            ++j;
        }

        const bool haveEntry = e <= eLast;
        int Le = 0;
        int ej = e;
        if (haveEntry) {
            const TRhythmNote& entry = Notes[size_t(e)];
            Le = LengthOf(entry);
            ej = e + 1;
            auto merges = [&](const TRhythmNote& next) {
                // Without length marking, any tied note or rest merges; with it, a rest merges
                // only further rests, and a sounding note only tied notes.
                if (!EvaluateLength)
                    return next.Tied || next.Rest;
                return entry.Rest ? next.Rest != 0 : next.Tied != 0;
            };
            while (ej <= eLast && merges(Notes[size_t(ej)])) {
                Le += LengthOf(Notes[size_t(ej)]);
                ++ej;
            }
        }

        const bool right = haveEntry && Pq == Pe && (question.Rest != 0) == (Notes[size_t(e)].Rest != 0)
            && (!EvaluateLength || Lq == Le);
        question.TimingMark = right ? MarkOnTime : MarkMissed;
        if (right)
            ++correct;

        Pq += Lq;
        q = j;
        // The entry advances only while it is behind the question; an entry that is ahead waits
        // for the next question event. Every entry note skipped beyond the merged event counts as
        // extra.
        if (haveEntry && Pe < Pq) {
            Pe += Le;
            e = ej;
            while (e <= eLast && (Pe < Pq || Notes[size_t(e)].Tied)) {
                Pe += LengthOf(Notes[size_t(e)]);
                ++e;
                ++extra;
            }
        }
    }

    const int E = qLast - absorbed;
    // Extra notes cancel correct ones, and E <= 0 avoids a division by zero. With E = 8, correct =
    // 7 and extra = 1, the score is 6 * 100 / 8 = 75.
    const int score = E <= 0 ? 0 : std::max(0, correct - extra) * 100 / E;
    if (score == 100) {
        Text = RhythmText(811);
    } else {
        // Scores from 95 to 99 get text 812 without counts; below 95, text 814 is filled with
        // correct and E.
        Text = score < 95 ? Filled(RhythmText(814), {correct, E}) : RhythmText(812);
        // Name what cost the points: notes written that the rhythm does not have, and notes of the
        // rhythm that were not written as they stand.
        if (extra > 0)
            Text += " " + Filled(RhythmText(818), {extra});
        if (E - correct > 0)
            Text += " " + Filled(RhythmText(819), {E - correct});
    }
    return score;
}

} // namespace kv
