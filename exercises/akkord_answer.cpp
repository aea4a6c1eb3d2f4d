/*
 * Keeps the student's entered answer tones and marks them against a pitch question. TPitchAnswer
 * holds a fixed-size tone array whose first Count slots are live, an undo stack of grouped
 * records, and a given first tone whose state decides whether entries replace it or it is put
 * back. Insert, Remove and GiveFirstTone record undo steps, which Undo replays by the same entry
 * rules. MarkPitchAnswer counts the right tones with CountCorrectTones, names other tone answers
 * with IdentifyItem, updates the question's item tallies and sets the mark of every live answer
 * tone.
 */
#include "exercises/akkord_answer.h"

#include <algorithm>

namespace kv {

namespace {
// Maps any note, negative ones included, into 0..11; for example -1 gives 11.
int PitchClass(int note) { return ((note % 12) + 12) % 12; }
// Division truncating toward zero, as the marking rules count octaves.
int DivTrunc(int a, int b) { return a / b; }
} // namespace

// Tones is sized to twice the capacity and keeps that size: each insert pops the last slot and
// each removal pushes a blank one, so the slots from Count on are padding.
TPitchAnswer::TPitchAnswer(uint8_t kind, uint8_t capacity, uint8_t maxSameNote)
    : Kind(kind)
    , Capacity(capacity)
    , MaxSameNote(maxSameNote)
    , Tones(size_t(capacity) * 2)
{ }

// Blanks every slot and drops the undo history; HasFirstTone, FirstTone and FirstToneState are
// left as they are.
void TPitchAnswer::Clear()
{
    std::fill(Tones.begin(), Tones.end(), TQuestionTone{});
    Count = 0;
    UndoStack.clear();
}

int TPitchAnswer::SameNoteCount(int note) const
{
    int n = 0;
    for (int i = 0; i < Count; ++i)
        n += Tones[size_t(i)].note == note;
    return n;
}

// undoMode 1 starts a new undo group (Chain set), 2 joins the current group and 0 records nothing.
// At MaxUndoDepth the oldest group is dropped whole: record 0 goes together with the following
// records up to the next Chain record.
void TPitchAnswer::Record(const TQuestionTone& tone, bool removed, int position, int undoMode)
{
    if (undoMode == 0)
        return;
    if (int(UndoStack.size()) >= MaxUndoDepth) {
        // The oldest group goes.
        size_t n = 1;
        while (n < UndoStack.size() && !UndoStack[n].Chain)
            ++n;
        UndoStack.erase(UndoStack.begin(), UndoStack.begin() + long(n));
    }
    // A joining record on an emptied stack, as after the trim removed the only group, starts a
    // group itself, so Undo has a group start to stop at.
    UndoStack.push_back({tone, uint8_t(removed ? 1 : 0), position, uint8_t(undoMode == 1 || UndoStack.empty())});
}

// Needs Count below Tones.size(), or the pop_back would drop a live tone; Insert keeps this by
// refusing at Capacity, which is half the slots.
void TPitchAnswer::InsertToneAt(const TQuestionTone& tone, int position, int undoMode)
{
    position = std::clamp(position, 0, Count);
    Tones.insert(Tones.begin() + position, tone);
    Tones.pop_back();
    ++Count;
    // Unisons are numbered so that the second is drawn as a second mark.
    int occurrence = 0;
    // Renumbers every tone with this note in order, so entering 60 twice gives occurrences 1 and
    // 2.
    for (int i = 0; i < Count; ++i)
        if (Tones[size_t(i)].note == tone.note)
            Tones[size_t(i)].occurrence = uint8_t(++occurrence);
    Record(tone, false, position, undoMode);
}

// Out-of-range positions are ignored.
void TPitchAnswer::RemoveToneAt(int position, int undoMode)
{
    if (position < 0 || position >= Count)
        return;
    const TQuestionTone tone = Tones[size_t(position)];
    Tones.erase(Tones.begin() + position);
    Tones.push_back(TQuestionTone{});
    --Count;
    Record(tone, true, position, undoMode);
}

bool TPitchAnswer::Insert(TQuestionTone tone, int undoMode, int position)
{
    // While the given first tone stands as a placeholder (state 2), the first entry replaces it:
    // the tone leaves slot 0 unrecorded, the requested position shifts down by one and the state
    // turns to 1.
    if (HasFirstTone && FirstToneState == 2 && Count > 0) {
        RemoveToneAt(0, 0);
        if (position > 0)
            --position;
        FirstToneState = 1;
    }
    if (SameNoteCount(tone.note) >= MaxSameNote || Count >= Capacity)
        return false;
    int pos;
    // Scales and melodies keep entry order, and a position outside 0..Count appends.
    if (Kind == KindScaleID || Kind == KindMelodicDict) {
        pos = position < 0 || position > Count ? Count : position;
    } else {
        // Other kinds stay sorted by note, with a new tone going after all equal or lower notes,
        // so 64 entered into 60,64,67 lands at place 2.
        pos = 0;
        for (int i = 0; i < Count; ++i)
            if (Tones[size_t(i)].note <= tone.note)
                pos = i + 1;
    }
    tone.chordIndex = 0;
    tone.chordStep = 0;
    tone.barEnd = 0;
    tone.lowVoice = 0;
    tone.accent = 0;
    // A keyStep that reads negative as a signed byte becomes 0.
    if (int8_t(tone.keyStep) < 0)
        tone.keyStep = 0;
    tone.mark = 1;
    InsertToneAt(tone, pos, undoMode);
    return true;
}

bool TPitchAnswer::Remove(const TQuestionTone& tone, int undoMode, int position)
{
    // Removing the given tone is refused while it is kept or shown (state 0 or 2) and is the only
    // tone with that note; a duplicate of it can still go.
    if (HasFirstTone && tone.note == FirstTone.note && (FirstToneState == 0 || FirstToneState == 2)
        && SameNoteCount(tone.note) == 1)
        return false; // the given first tone stays
    int pos = position;
    // Without a valid position, the last tone with that note is taken.
    if (pos < 0 || pos >= Count) {
        pos = -1;
        for (int i = 0; i < Count; ++i)
            if (Tones[size_t(i)].note == tone.note)
                pos = i;
    }
    if (pos < 0)
        return false;
    RemoveToneAt(pos, undoMode);
    // Emptying an answer whose given tone was replaced puts that tone back at slot 0 as the
    // placeholder, unrecorded.
    if (Count == 0 && HasFirstTone && FirstToneState == 1) {
        InsertToneAt(FirstTone, 0, 0);
        FirstToneState = 2;
    }
    return true;
}

void TPitchAnswer::GiveFirstTone(const TQuestionTone& tone, uint8_t state)
{
    // The answer is cleared last tone first, as one undo group. Undone, its tones come back behind
    // the given tone, which stands at place 0.
    const int last = Count - 1;
    for (int i = last; i >= 0; --i)
        RemoveToneAt(i, i == last ? 1 : 2);
    // Only this clearing group's records shift, stopping after its Chain record; with 3 tones the
    // recorded positions 2, 1, 0 become 3, 2, 1. An empty answer made no records, so nothing
    // shifts.
    for (auto r = UndoStack.rbegin(); last >= 0 && r != UndoStack.rend(); ++r) {
        ++r->Position;
        if (r->Chain)
            break;
    }
    HasFirstTone = true;
    FirstTone = tone;
    // Mark 0 for the placeholder state 2, otherwise 1 as for an entered tone.
    FirstTone.mark = state == 2 ? 0 : 1;
    FirstToneState = state;
    InsertToneAt(FirstTone, 0, 0);
}

// Expects the given tone at slot 0 whenever it is kept or shown; in state 1 nothing is removed.
void TPitchAnswer::TakeFirstTone()
{
    if (HasFirstTone && (FirstToneState == 0 || FirstToneState == 2) && Count > 0)
        RemoveToneAt(0, 0);
    if (FirstToneState == 2)
        FirstToneState = 1;
    HasFirstTone = false;
}

// Returns true whenever a group was popped, even if the entry rules refused a replayed step.
bool TPitchAnswer::Undo()
{
    if (UndoStack.empty())
        return false;
    // Each record is taken back by the rules of entry, unrecorded: a tone comes back at its place
    // (by note in the kinds kept in note order) and replaces a reference tone, and a tone goes out
    // by its note, so that a given first tone put in or taken out since stays as it is.
    while (!UndoStack.empty()) {
        const TUndoRecord r = UndoStack.back();
        UndoStack.pop_back();
        if (r.Removed) {
            Insert(r.Tone, 0, r.Position);
        } else {
            // An added tone is removed at its recorded place only if that slot still holds its
            // note; otherwise Remove looks it up by note.
            const bool atPlace = r.Position >= 0 && r.Position < Count && Tones[size_t(r.Position)].note == r.Tone.note;
            Remove(r.Tone, 0, atPlace ? r.Position : -1);
        }
        if (r.Chain)
            break;
    }
    return true;
}

int CountCorrectTones(const TPitchQuestion& q, const TQuestionTone* a, int count, int noteMode)
{
    int m = noteMode;
    // A single question tone has no distance to compare, so relative mode falls back to any
    // octave.
    if (q.ToneCount == 1 && m == NoteModeRelative)
        m = NoteModeAnyOctave;
    const TQuestionTone* t = q.QuestionTones.data();
    // A single answered tone against a chord scores 1 if it matches any question tone; in relative
    // mode this branch gives 0.
    if (count == 1 && q.ToneCount >= 2) {
        int n = 0;
        for (int i = 0; i < q.ToneCount; ++i) {
            if (m == NoteModeAbsolute && t[i].note == a[0].note)
                ++n;
            if (m == NoteModeAnyOctave && PitchClass(t[i].note) == PitchClass(a[0].note))
                ++n;
        }
        return std::min(n, 1);
    }
    int n = 0;
    bool distance = false;
    // Relative example: question 60,64,67 and answer 62,66,69 match at places 1 and 2 by distance,
    // and the first tone adds one, giving 3.
    for (int i = 0; i < count && i < q.ToneCount; ++i) {
        if (m == NoteModeAbsolute && a[i].note == t[i].note)
            ++n;
        else if (m == NoteModeAnyOctave && PitchClass(a[i].note) == PitchClass(t[i].note))
            ++n;
        else if (m == NoteModeRelative && i >= 1 && a[i].note - a[0].note == t[i].note - t[0].note) {
            ++n;
            distance = true;
        }
    }
    if (m == NoteModeRelative && distance)
        ++n; // the first tone is right when the distances from it are
    return n;
}

// Finds an item with a voicing of the answer's size and the same steps between successive notes,
// at any transposition, so 60,64,67 matches a voicing 0,4,7. The first match in item order wins,
// and 0 means none.
int IdentifyItem(const TPitchQuestion& q, const TQuestionTone* a, int count)
{
    if (count < 2 || q.Kind == KindChordProgID)
        return 0;
    const int last = q.Kind == KindIntervalSing ? 25 : kMaxItems;
    for (int item = 1; item <= last; ++item) {
        for (const TChordRecord& v : q.Items[size_t(item)].Voicings) {
            if (v.count != count)
                continue;
            bool same = true;
            for (int i = 0; i + 1 < count && same; ++i)
                same = a[i + 1].note - a[i].note == v.tones[i + 1].pitch - v.tones[i].pitch;
            if (same)
                return item;
        }
    }
    return 0;
}

// With a voicing matched as in IdentifyItem, the root is the answer tone standing where the
// voicing has its pitch-class-0 tone; for a voicing 4,7,12 that is index 2. The result is 0 when
// nothing matches.
int ChordRootIndex(const TPitchItem& item, const TQuestionTone* a, int count)
{
    if (!a || count < 2)
        return 0;
    for (const TChordRecord& v : item.Voicings) {
        if (v.count != count)
            continue;
        bool same = true;
        for (int i = 0; i + 1 < count && same; ++i)
            same = a[i + 1].note - a[i].note == v.tones[i + 1].pitch - v.tones[i].pitch;
        if (!same)
            continue;
        for (int j = 0; j < count; ++j)
            if ((v.tones[j].pitch % 12 + 12) % 12 == 0)
                return j;
    }
    return 0;
}

// Changes both arguments: the answer may gain tones, and the question's AnsweredItem and item
// tallies change. answeredItem > 0 is a button answer, which leaves c1 and c2 at -1.
TMarkResult MarkPitchAnswer(TPitchQuestion& q, TPitchAnswer& a, int answeredItem, int noteMode, bool withRhythm,
                            bool firstToneShown, bool staffInput)
{
    TMarkResult r;
    const int s = firstToneShown ? 1 : 0;
    int item = answeredItem;
    int c1 = -1, c2 = -1;
    if (answeredItem <= 0 && q.Kind != KindChordProgID) {
        // Interval singing with one sung tone: the question's reference tone joins the answer,
        // before the sung tone when ReferenceTone is 0.
        if (q.Kind == KindIntervalSing && a.Count == 1 && (!a.HasFirstTone || a.FirstToneState == 1)
            && q.ReferenceTone >= 0) {
            TQuestionTone start = q.QuestionTones[size_t(q.ReferenceTone)];
            a.Tones.insert(a.Tones.begin() + std::min<int>(q.ReferenceTone, a.Count), start);
            a.Tones.pop_back();
            ++a.Count;
            if (noteMode == NoteModeAnyOctave && a.Count >= 2 && q.ToneCount >= 2) {
                const int d = a.Tones[1].note - q.QuestionTones[1].note;
                // The start tone moves by whole octaves toward the sung tone. For example,
                // question 60 to 67 sung as 79 gives d 12 and k 1, so the start becomes 72 and the
                // answer is the fifth 72,79.
                const int k = d > 6 ? DivTrunc(d - 6, 12) + 1 : d < -6 ? DivTrunc(d + 6, 12) - 1 : 0;
                a.Tones[0].note = int8_t(a.Tones[0].note + 12 * k);
                if (a.Tones[0].note > a.Tones[1].note)
                    std::swap(a.Tones[0], a.Tones[1]);
            }
        } else if (q.Kind != KindIntervalSing && firstToneShown && a.HasFirstTone && a.FirstToneState == 1
                   && a.Count >= 1 && a.Count < int(a.Tones.size())
                   && (a.Count == q.ToneCount - 1
                       || (q.Kind == KindMelodicDict && a.Count < q.ToneCount
                           && PitchClass(a.Tones[0].note) != PitchClass(a.FirstTone.note)))) {
            // The given tone counts: an answer of every other tone gets it back at its place. A melody
            // is written on from its given first note, however far the student got: the notes entered
            // after it are compared with the notes after it.
            int pos = 0;
            // Played downward (style 2 or 6) with the given tone as the last question tone, the
            // given tone goes back at the end in scales and melodies.
            const bool down = q.ToneCount > 1 && (q.PlayStyle == 2 || q.PlayStyle == 6)
                && a.FirstTone.note == q.QuestionTones[size_t(q.ToneCount - 1)].note;
            if (q.Kind == KindScaleID || q.Kind == KindMelodicDict)
                pos = down ? a.Count : 0;
            else
                while (pos < a.Count && a.Tones[size_t(pos)].note <= a.FirstTone.note)
                    ++pos;
            TQuestionTone given = a.FirstTone;
            given.mark = 1;
            a.Tones.insert(a.Tones.begin() + pos, given);
            a.Tones.pop_back();
            ++a.Count;
            a.FirstToneState = 0;
        }
        c1 = CountCorrectTones(q, a.Tones.data(), a.Count, noteMode);
        c2 = c1;
        // With rhythm, c2 counts note values matching place by place; otherwise c2 equals c1, so
        // pitches count twice in the score.
        if (q.Kind == KindMelodicDict && withRhythm) {
            c2 = 0;
            for (int i = 0; i < a.Count && i < q.ToneCount; ++i)
                c2 += a.Tones[size_t(i)].noteValue == q.QuestionTones[size_t(i)].noteValue;
        }
        // Melodies and complete, all-right answers keep the asked item; any other tone answer is
        // named by its step pattern, and c2 becomes -1.
        if ((a.Count == q.ToneCount && q.ToneCount == c1) || q.Kind == KindMelodicDict) {
            item = q.CurrentItem;
        } else {
            item = IdentifyItem(q, a.Tones.data(), a.Count);
            if (q.Kind == KindIntervalSing && item >= 2 && item <= kSungIntervals && q.ReferenceTone == 1)
                item = SungDownwardItem(item);
            q.AnsweredItem = uint8_t(item);
            c2 = -1;
        }
    } else {
        q.AnsweredItem = uint8_t(std::max(answeredItem, 0));
    }
    r.Item = item;
    r.Correct1 = c1;
    r.Correct2 = c2;

    // ItemResult packs two tallies, times asked in the low 16 bits and times right above them: 3
    // asked and 2 right give 131075.
    auto asked = [&](int it) {
        if (it >= 1 && it <= kMaxItems)
            q.Items[size_t(it)].ItemResult += 1;
    };
    auto right = [&](int it) {
        if (it >= 1 && it <= kMaxItems)
            q.Items[size_t(it)].ItemResult += 1 << 16;
    };

    // Progression chords count separately by root pitch class and by chordIndex; a slot with note
    // 0 counts for neither.
    if (q.Kind == KindChordProgID && answeredItem <= 0) {
        // Entered chords: roots and types counted chord by chord.
        c1 = c2 = 0;
        for (int i = 0; i < a.Count && i < q.ToneCount; ++i) {
            const TQuestionTone& x = a.Tones[size_t(i)];
            const TQuestionTone& t = q.QuestionTones[size_t(i)];
            if (x.note != 0 && PitchClass(x.note) == PitchClass(t.note))
                ++c1;
            if (x.note != 0 && x.chordIndex == t.chordIndex)
                ++c2;
        }
        r.Correct1 = c1;
        r.Correct2 = c2;
        asked(q.CurrentItem);
        r.Correct = c1 == q.ToneCount && c2 == q.ToneCount;
        // Example: 4 chords with the first given, 4 roots and 3 qualities right give (4 + 3 - 2) *
        // 100 / 6 = 83.
        const int div = 2 * (q.ToneCount - s);
        r.Score = div <= 0 ? 0 : std::max(0, (c1 + c2 - 2 * s) * 100 / div);
        if (r.Correct) {
            right(q.CurrentItem);
            r.LabelText = 230;
        } else {
            r.LabelText = c1 == q.ToneCount ? 221 : 222;
            if (r.LabelText == 222)
                r.LabelNumbers = {c1, q.ToneCount};
            r.LabelText2 = c2 == q.ToneCount ? 223 : 224;
            if (r.LabelText2 == 224)
                r.LabelNumbers2 = {c2, q.ToneCount};
        }
    } else if (q.Kind == KindMelodicDict) {
        // One rule for the score and the text, with or without a rhythm: a given first note is the
        // student's by gift, so it is counted neither among the notes nor among the right ones.
        const int n = q.ToneCount - s;
        // Pitches and values weigh equally: 8 notes with the first given, 6 pitches and 8 values
        // right give (6 + 8 - 2) * 100 / 14 = 85.
        r.Score = n < 1 ? 0 : std::max(0, (c1 + c2 - 2 * s) * 100 / (2 * n));
        // Only pitches decide correctness, and this branch leaves the item tallies untouched.
        r.Correct = c1 == q.ToneCount;
        if (r.Correct) {
            r.LabelText = 230;
        } else if (!withRhythm) {
            r.LabelText = 1810;
            r.LabelNumbers = {std::max(c1 - s, 0), n};
        } else {
            r.LabelText = 238;
            r.LabelNumbers = {std::max(c1 - s, 0), n, std::max(c2 - s, 0)};
        }
    } else {
        asked(q.CurrentItem);
        if (q.Kind == KindChordProgID)
            r.Correct = item == q.CurrentItem;
        else
            r.Correct = (c1 == -1 && item == q.CurrentItem) || (c1 == q.ToneCount && q.ToneCount == a.Count);
        r.Score = r.Correct ? 100 : 0;
        if (r.Correct) {
            right(q.CurrentItem);
            r.LabelText = 230;
            // Spelling is compared only for staff entry outside relative mode, and a differing
            // accidental leaves the answer correct.
            if (staffInput && noteMode != NoteModeRelative)
                for (int i = 0; i < a.Count && i < q.ToneCount; ++i)
                    if (a.Tones[size_t(i)].accidental != q.QuestionTones[size_t(i)].accidental)
                        r.AccidentalsDiffer = true;
        } else if (item <= 0) {
            r.LabelText = 234;
        } else if (item == q.CurrentItem) {
            // The tones form the asked item by their steps but are not all right, as when a chord
            // has the right shape at other notes.
            r.LabelText = 236;
        } else {
            r.LabelText = 235;
        }
    }
    // Every live tone gets mark 2 when the answer is correct and 3 when it is not, replacing any
    // earlier mark.
    for (int i = 0; i < a.Count; ++i)
        a.Tones[size_t(i)].mark = r.Correct ? 2 : 3;
    return r;
}

} // namespace kv
