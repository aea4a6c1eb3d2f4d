// The error-detection rhythm: a copy of the question rhythm with a few notes changed (a note turned
// into a rest, or a note split into two of half its length).
#include "engine/rhythm.h"

#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// A candidate change for a note of list 0: the write-out loop below turns Kind 0 into a rest of
// the same length, and Kind 1 into two notes of half the length.
struct TChangeCandidate {
    int Note = 0;
    uint8_t Kind = 0;
};

constexpr int kCandidateCapacity = 1000;

} // namespace

bool tCorrectionRhythm::MakeChanges()
{
    ChangeCount = 0;
    std::vector<TChangeCandidate> candidates;
    candidates.reserve(kCandidateCapacity);
    bool fullReported = false;
    auto add = [&](int note, uint8_t kind) {
        // A warning is shown once, when one slot is left. The last slot still takes one more
        // candidate, and any candidates after that are dropped.
        if (int(candidates.size()) >= kCandidateCapacity - 1) {
            if (!fullReported)
                ShowMessage("Possiblechange buffer full");
            fullReported = true;
            if (int(candidates.size()) >= kCandidateCapacity)
                return;
        }
        candidates.push_back({note, kind});
    };

    const int N = NoteEnd[0];
    auto at = [&](int n) -> const TRhythmNote& { return Notes[size_t(n)]; };
    for (int n = 1; n <= N; ++n) {
        const TRhythmNote& note = at(n);
        // afterTied is true when the following note is tied onto this one, so this note cannot
        // become a rest without also cutting the tie.
        const bool afterTied = n < N && at(n + 1).Tied != 0;
        // A rest is offered only for a sounded note that is neither tied nor followed by a tie,
        // and that has no rest on either side. Because of this, a new rest never merges with an
        // existing rest.
        if (!note.Rest && !note.Tied && (n == 1 || !at(n - 1).Rest) && (n == N || (!afterTied && !at(n + 1).Rest)))
            add(n, 0);
        // A thirty-second has no shorter value to split into.
        const bool plain = note.Kind == 0 && !note.Rest && !note.Tied && note.Value >= 1 && note.Value <= 5;
        // A note that has a tie after it may be split even if it is itself tied or is a rest. The
        // write-out loop clears Rest on both halves.
        if (plain || (afterTied && note.Value >= 1 && note.Value <= 5))
            add(n, 1);
    }

    // With no candidates nothing is written to list 1, and ChangeCount stays 0.
    if (candidates.empty()) {
        MessageBox("KVINTARIS could not make changes\n\rwith the chosen setup!", RhythmText(5005), MsgButtons::Ok,
                   MsgIcon::Error);
        return false;
    }

    // Each split adds a note to list 1, which has room for RhythmListCapacity notes.
    int room = RhythmListCapacity - N;
    // Up to `wanted` changes are made. The loop ends early when the candidates run out, so
    // ChangeCount can be smaller than Corrections.
    const int wanted = std::clamp(int(Corrections), 1, RhythmMaxChanges);
    while (ChangeCount < wanted && !candidates.empty()) {
        const int pick = Random(int(candidates.size()));
        const TChangeCandidate chosen = candidates[size_t(pick)];
        // A split that would overflow list 1 is discarded without being counted. Rest candidates
        // for other notes stay available.
        if (chosen.Kind == 1 && room <= 0) {
            candidates[size_t(pick)] = candidates.back();
            candidates.pop_back();
            continue;
        }
        if (chosen.Kind == 1)
            --room;
        // An insertion step keeps Changes sorted by note. The write-out loop depends on that
        // order, because it walks Changes with a single cursor c.
        int k = ChangeCount;
        while (k > 0 && Changes[size_t(k - 1)].Note > chosen.Note) {
            Changes[size_t(k)] = Changes[size_t(k - 1)];
            --k;
        }
        Changes[size_t(k)] = TRhythmChange{uint16_t(chosen.Note), chosen.Kind, 0};
        ++ChangeCount;
        // Candidates of either kind for the chosen note and for both of its neighbours are
        // dropped. For example, choosing note 5 removes those for notes 4, 5 and 6, so no two
        // changes touch the same or adjacent notes.
        for (size_t i = 0; i < candidates.size();) {
            if (std::abs(candidates[i].Note - chosen.Note) <= 1) {
                candidates[i] = candidates.back();
                candidates.pop_back();
            } else {
                ++i;
            }
        }
    }

    // Pre-increment makes list 1 start at RhythmListCapacity + 1, and w ends as the absolute index
    // of its last note.
    int w = RhythmListCapacity;
    int c = 0;
    for (int n = 1; n <= N; ++n) {
        const TRhythmNote& note = at(n);
        if (c < ChangeCount && Changes[size_t(c)].Note == n) {
            const uint8_t kind = Changes[size_t(c)].ChangeKind;
            ++c;
            if (kind == 0) {
                TRhythmNote rest = note;
                rest.Rest = 1;
                Notes[size_t(++w)] = rest;
            } else {
                TRhythmNote half = note;
                // Integer halving: 12 ticks become two notes of 6. Value rises by one step, so the
                // thirty-second limit above keeps Value within range.
                half.Ticks = note.Ticks / 2;
                half.PlayedTicks = half.Ticks;
                half.Rest = 0;
                half.Value = uint8_t(note.Value + 1);
                TRhythmNote first = half;
                // Only the second half keeps the bar end, because it ends where the original note
                // ended.
                first.BarEnd = 0;
                first.OnPulse = 0;
                // The second half is heard: it is a new note even when the first one is tied.
                TRhythmNote second = half;
                second.Tied = 0;
                Notes[size_t(++w)] = first;
                Notes[size_t(++w)] = second;
            }
        } else {
            Notes[size_t(++w)] = note;
        }
    }
    // NoteEnd[1] holds an absolute index into Notes, not a count.
    NoteEnd[1] = uint16_t(w);
    // Swing and beam groups are recomputed because the note lengths and positions in list 1 have
    // changed.
    ApplySwing(1);
    GroupBeams(1);
    return true;
}

} // namespace kv
