// Rhythm generation, beaming and swing.
#include "engine/rhythm.h"

#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

// Builds list 0 of the rhythm by drawing one setup pattern after another at random until the
// chosen number of bars is filled. It then groups the short notes into beams and derives the
// played lengths for swing. GenerateRhythm uses the patterns, combinations and time-signature
// queries that ApplySetup and SelectTimeSignature prepare, and collects each position's candidates
// through AddStep. GroupBeams and ApplySwing run last because both read the finished notes' Value,
// Ticks, Rest and BarEnd. PossibleNewStep and AltPossibleNewStep are scratch lists that are
// emptied again at every position.
void tBasicRhythm::AddStep(bool Fits, int Pattern, int Weight)
{
    auto& list = Fits ? PossibleNewStep : AltPossibleNewStep;
    int32_t& count = Fits ? PossibleNewStepCount : AltPossibleNewStepCount;
    for (int i = 0; i < Weight; ++i) {
        // A pattern added Weight times is drawn that much more often by the Random pick in
        // GenerateRhythm. The message comes when one slot is left; that slot is still filled, and
        // only later entries are dropped.
        if (count == RhythmStepListCapacity - 1)
            ShowMessage(Fits ? "PossibleNewStep buffer full" : "AltPossibleNewStep buffer full");
        if (count >= RhythmStepListCapacity)
            return;
        list[size_t(count++)] = Pattern;
    }
}

void tBasicRhythm::GenerateRhythm()
{
    // Without patterns or an allowed time signature, nothing is generated and list 0 keeps its
    // previous notes.
    if (PatternCount == 0 || TimeSignatureCountAllowed == 0)
        return;
    NoteEnd[0] = 0;
    int p = 0;
    SelectTimeSignature(TimeSignatures[size_t(Random(TimeSignatureCountAllowed))]);
    const TTimeSignatureDef& def = TimeSignatureDefs[CurrentTimeSignature];
    const bool fourFour = def.Numerator == 4 && def.Denominator == 4;
    const int beatValue = BeatNoteValue(def.Denominator);
    // total is the rhythm's length in ticks; p is the start of the next note, counted from the
    // rhythm's start.
    const int total = std::min(int(Bars), RhythmMaxBars) * BarTicks;

    while (p < total) {
        PossibleNewStepCount = 0;
        AltPossibleNewStepCount = 0;
        // r is what is left of the bar, G the length of the group p lies in, e the ticks from p to
        // that group's end, and o how far p is into the group.
        const int r = BarTicks - FloorMod(p, BarTicks);
        const int G = GroupTicksAt(p);
        const int e = TicksToGroupEnd(p);
        const int o = G - e;
        if (o < 0)
            ShowMessage("error");
        const bool forcedEnd = ForcedLastValue > 0 && RhythmNoteTicks(ForcedLastValue, 0) == total - p;

        for (int u = 0; u < PatternCount; ++u) {
            const int L = PatternTicks[size_t(u + 1)];
            if (L <= 0)
                continue;
            // A note as long as a group starts or ends on a group's start; in compound time (a
            // group of three beat notes, as the dotted quarters of 6/8) it does both, so that the
            // bar is read in its groups.
            const bool compound = G == 3 * BeatTicks;
            // A pattern fits when it ends inside the current group, or when it covers at least a
            // whole group and lines up with group starts. Patterns that do not fit go to the
            // alternative list, which is drawn from only when no pattern fits.
            const bool fits = L <= e
                || (L >= G
                    && (compound ? IsGroupStart(p) && IsGroupStart(p + L) : IsGroupStart(p) || IsGroupStart(p + L)));
            const bool onOwnGrid = FloorMod(p, BarTicks) % L == 0;
            // A pattern may start only at a multiple of half its length within the group: one of
            // 200 ticks passes at offset 100 but not at 50. In 4/4, syncopation patterns must
            // instead start at a multiple of their whole length from the bar start.
            bool aligned = FloorMod(o, std::max(1, L / 2)) == 0;
            if (fourFour && u < 32 && (SyncopationPatterns >> u) & 1u)
                aligned = onOwnGrid;
            if (!aligned || L > r)
                continue;
            // Skips a pattern after which neither the rest of its group nor the rest of the bar is
            // a multiple of a combination length; this makes a position no pattern can fill less
            // likely.
            if (!IsReachable(TicksToGroupEnd(p + L)) && !IsReachable(r - L))
                continue;
            const TRhythmSetupItem& firstItem = SetupItems[size_t(PatternEnds[size_t(u)] + 1)];
            // When the remaining ticks are exactly one plain note of ForcedLastValue, only
            // patterns starting with that value qualify, each with weight 1.
            if (forcedEnd) {
                if (firstItem.Value == ForcedLastValue)
                    AddStep(fits, u, 1);
                continue;
            }
            // Draw weights are 3 for plain, 2 for dotted and 2 for a triplet on its own grid. A
            // triplet off its grid gets weight 0 and so enters neither list.
            int weight = 3;
            if (firstItem.Kind == 1)
                weight = 2;
            else if (firstItem.Kind == 2)
                weight = onOwnGrid ? 2 : 0;
            AddStep(fits, u, weight);
        }

        if (PossibleNewStepCount == 0 && AltPossibleNewStepCount == 0) {
            ShowMessage(RhythmText(942));
            break;
        }
        const int pattern = PossibleNewStepCount > 0 ? PossibleNewStep[size_t(Random(PossibleNewStepCount))]
                                                     : AltPossibleNewStep[size_t(Random(AltPossibleNewStepCount))];

        const int firstItem = PatternEnds[size_t(pattern)] + 1;
        const int lastItem = PatternEnds[size_t(pattern + 1)];
        for (int item = firstItem; item <= lastItem; ++item) {
            if (NoteEnd[0] >= RhythmListCapacity)
                break;
            const int index = NoteEnd[0] + 1;
            NoteEnd[0] = uint16_t(index);
            TRhythmNote& note = Notes[size_t(index)];
            TRhythmNote* before = index > 1 ? &Notes[size_t(index - 1)] : nullptr;
            note = FreshNote();
            const int q = FloorMod(p, BarTicks);

            if (Swing == 0) {
                // Without swing, the accent counts how many of group start, bar start and beat
                // start p lies on, so a bar's first note scores 3. With swing, it comes from the
                // bar position: q = 1176 gives 1176 % 672 = 504 and so accent 3.
                note.Accent = uint8_t((IsGroupStart(p) ? 1 : 0) + (q == 0 ? 1 : 0) + (p % BeatTicks == 0 ? 1 : 0));
            } else if (q == 0 || q == 1344) {
                note.Accent = 0;
            } else if (q == 672 || q == 2016 || q == 3360) {
                note.Accent = 1;
            } else if (q % 672 == 504) {
                note.Accent = 3;
            } else {
                note.Accent = 2;
            }

            note.Value = SetupItems[size_t(item)].Value;
            note.Kind = SetupItems[size_t(item)].Kind;
            note.Ticks = RhythmNoteTicks(note.Value, note.Kind);

            // On average one note in eight becomes a rest, never directly after another rest.
            if (Rests && Random(8) == 0 && (!before || !before->Rest))
                note.Rest = 1;

            // Only a sounding note on a group start that follows a sounding note can be tied, with
            // an even chance. At a bar start this always applies; elsewhere the two Values must
            // differ by at least 2, or both must exceed beatValue.
            if (Ties && !note.Rest && IsGroupStart(p) && before && !before->Rest) {
                if (q == 0) {
                    note.Tied = Random(2) == 0;
                } else if (std::abs(int(note.Value) - int(before->Value)) >= 2) {
                    note.Tied = Random(2) == 0;
                } else if (note.Value > beatValue && before->Value > beatValue) {
                    note.Tied = Random(2) == 0;
                }
            }

            note.Bar = uint8_t(p / BarTicks + 1);
            p += note.Ticks;
            // p has already moved past the note, so BarEnd marks a note that ends exactly on a bar
            // line.
            note.BarEnd = p % BarTicks == 0 ? 1 : 0;
            note.Filler = 0;

            if (note.Kind == 2) {
                // A triplet note's place 1..3 is its item's position in the pattern. The third
                // note is on the pulse, and so is the note before a triplet's first note or before
                // a resting third.
                note.TripletPos = uint8_t(item - firstItem + 1);
                note.OnPulse = note.TripletPos == 3;
                if (before && (note.TripletPos == 1 || (note.TripletPos == 3 && note.Rest)))
                    before->OnPulse = 1;
            } else {
                note.TripletPos = 0;
                // Tested at the note's end, since p was advanced above.
                note.OnPulse = IsOnPulse(p);
            }
        }
        if (NoteEnd[0] >= RhythmListCapacity)
            break;
    }

    if (NoteEnd[0] >= 1) {
        // BarEnd 2 marks the rhythm's last note; a one-note rhythm is never a rest.
        Notes[NoteEnd[0]].BarEnd = 2;
        if (NoteEnd[0] == 1)
            Notes[1].Rest = 0;
    }
    GroupBeams(0);
    ApplySwing(0);
    StartsWithBarRest = NoteEnd[0] >= 1 && Notes[1].Rest && Notes[1].Ticks == BarTicks;
}

// ---------------------------------------------------------------- beams

void tBasicRhythm::UndoBeamGroup(int From, int First, int Group)
{
    // Walks back from From, clearing the group of rests and of notes in Group, and stops at the
    // first sounding note of another group. A group with a single sounding note thus gets no beam.
    for (int j = From; j >= First; --j) {
        TRhythmNote& note = Notes[size_t(j)];
        if (!note.Rest && note.BeamGroup != Group)
            break;
        note.BeamGroup = 0;
    }
}

void tBasicRhythm::GroupBeams(int List)
{
    List = List == 0 ? 0 : 1;
    const int first = FirstIndex(List);
    const int last = LastIndex(List);
    // Only sounding notes of Value 4 or more start a beam. Once a group runs, rests of such values
    // stay inside it without ending it.
    auto beamable = [&](const TRhythmNote& n) { return !n.Rest && n.Value >= 4; };

    int q = 0;
    int G = 0;
    int i = first;
    // Moves q on over note i; a note that ends its bar starts the next bar at 0.
    auto endOfBar = [&](const TRhythmNote& n) { return n.BarEnd != 0 || q >= BarTicks; };

    while (i <= last) {
        while (i <= last && !beamable(Notes[size_t(i)])) {
            TRhythmNote& n = Notes[size_t(i)];
            q += n.Ticks;
            n.BeamGroup = 0;
            if (endOfBar(n))
                q = 0;
            ++i;
        }
        if (i > last)
            break;
        ++G;
        int c = 0;
        while (i <= last && Notes[size_t(i)].Value >= 4) {
            TRhythmNote& n = Notes[size_t(i)];
            if (n.Rest) {
                q += n.Ticks;
                n.BeamGroup = 0;
            } else {
                // BeamBreak comes from the largest halving of the beat, down to a sixteenth of it,
                // that the note starts or ends on: a start on it gives 1, an end on it gives 0. A
                // half-beat note at half a beat ends on the beat, so at d = BeatTicks it gets 0.
                for (int d = BeatTicks; d >= BeatTicks / 16 && d > 0; d /= 2) {
                    if (q % d == 0) {
                        n.BeamBreak = 1;
                        break;
                    }
                    if ((q + n.Ticks) % d == 0) {
                        n.BeamBreak = 0;
                        break;
                    }
                }
                q += n.Ticks;
                n.BeamGroup = uint8_t(G);
                ++c;
            }
            const bool barEnd = endOfBar(n);
            // A group closes at the next group start or at the bar's end; a group holding just one
            // sounding note is undone.
            if (IsGroupStart(q) || barEnd) {
                if (c == 1)
                    UndoBeamGroup(i, first, G);
                ++G;
                c = 0;
            }
            if (barEnd)
                q = 0;
            ++i;
        }
        if (c == 1)
            UndoBeamGroup(i - 1, first, G);
    }

    // The records after the list carry no group (within the list's own part of the notes).
    const int limit = FirstIndex(List) + RhythmListCapacity - 1;
    // Clearing up to two records after the list keeps old groups from being read as a
    // continuation. limit keeps this loop and setBreak inside the list's own part of Notes.
    for (int j = last + 1; j <= std::min(last + 2, limit); ++j)
        Notes[size_t(j)].BeamGroup = 0;

    auto setBreak = [&](int j, uint8_t value) {
        if (j >= first && j <= limit)
            Notes[size_t(j)].BeamBreak = value;
    };
    // Second pass: around a sounding note of Value 1..3 and around a rest between different
    // groups, the next note gets BeamBreak 1 and the previous one 0. The last beamable note always
    // gets 0.
    for (int j = first; j <= last; ++j) {
        const TRhythmNote& n = Notes[size_t(j)];
        if (!n.Rest) {
            if (n.Value >= 1 && n.Value <= 3 && j != first) {
                setBreak(j + 1, 1);
                setBreak(j - 1, 0);
            }
            if (j == last && beamable(n))
                Notes[size_t(j)].BeamBreak = 0;
        } else if (j == first) {
            setBreak(j + 1, 1);
        } else {
            const int after = j + 1 <= limit ? Notes[size_t(j + 1)].BeamGroup : 0;
            if (Notes[size_t(j - 1)].BeamGroup != after) {
                setBreak(j + 1, 1);
                setBreak(j - 1, 0);
            }
        }
    }
}

// ---------------------------------------------------------------- swing

void tBasicRhythm::ApplySwing(int List)
{
    List = List == 0 ? 0 : 1;
    const int first = FirstIndex(List);
    const int last = LastIndex(List);
    // PlayedTicks starts as the written length, so with Swing 0 the played rhythm is the written
    // one.
    for (int j = first; j <= last; ++j)
        Notes[size_t(j)].PlayedTicks = Notes[size_t(j)].Ticks;
    if (Swing == 0)
        return;

    // Bit 0 swings eighths and bit 1 sixteenths; with both set, eighths shift by 168 instead of
    // 112.
    const bool eighths = (Swing & 1) != 0;
    const bool sixteenths = (Swing & 2) != 0;
    const int s = sixteenths ? 168 : 112;
    auto plainSixteenth = [](const TRhythmNote& n) { return n.Value == 5 && n.Kind == 0; };

    int p = 0;
    for (int j = first; j <= last; ++j) {
        TRhythmNote& n = Notes[size_t(j)];
        TRhythmNote* before = j > first ? &Notes[size_t(j - 1)] : nullptr;
        TRhythmNote* after = j < last ? &Notes[size_t(j + 1)] : nullptr;
        const int q = FloorMod(p, BarTicks);
        // Each shift moves ticks between neighbours, so the sum of PlayedTicks stays that of
        // Ticks. For example, at p = 336 with q = 336, q/336 is odd, so the note before gains s
        // and this note loses it.
        if (eighths) {
            if (before && p % 336 == 0 && (q / 336) % 2 == 1 && n.Kind != 2 && before->Kind != 2 && n.Value <= 4
                && before->Value <= 4) {
                before->PlayedTicks += s;
                n.PlayedTicks -= s;
            }
            // With only eighth swing, a plain sixteenth next to a non-sixteenth takes 56 ticks
            // from it: from the next note at p % 672 == 0, from the previous note at 504.
            if (!sixteenths && plainSixteenth(n)) {
                if (p % 672 == 0 && after && after->Value != 5) {
                    n.PlayedTicks += 56;
                    after->PlayedTicks -= 56;
                } else if (p % 672 == 504 && before && before->Value != 5) {
                    n.PlayedTicks += 56;
                    before->PlayedTicks -= 56;
                }
            }
        }
        // With sixteenth swing, at every odd multiple of 168 within the bar, 56 ticks move from
        // this note to the one before; triplets are left out.
        if (sixteenths && before && p % 168 == 0 && (q / 168) % 2 == 1 && n.Kind != 2 && before->Kind != 2) {
            before->PlayedTicks += 56;
            n.PlayedTicks -= 56;
        }
        // p advances by written ticks, so every position test uses the unswung grid.
        p += n.Ticks;
    }
}

} // namespace kv
