/*
 * Turns one pitch question and a play mode into sequencer events: the tonic in one of three forms,
 * metronome clicks for melodic dictation with rhythm, then the question or the entered answer,
 * with screen cues in between. PitchTonicNote places the tonic against the first question note,
 * and QueuePitchPlay uses it. Notes and waits go on track 1 and the metronome's waits and cue on
 * track 2. Every call stops out first and ends with the end-of-playback cue, even when nothing
 * else was queued; starting playback is left to the caller.
 */
#include "exercises/pitch_playback.h"

#include "core/tone_naming.h"

#include <algorithm>

namespace kv {

namespace {
// Packs a MIDI short message with the status in the low byte and the two 7-bit data bytes above
// it, e.g. Short(0x90, 60, 100) gives 0x643C90.
uint32_t Short(int status, int d1, int d2)
{
    return uint32_t(status & 0xFF) | (uint32_t(d1 & 0x7F) << 8) | (uint32_t(d2 & 0x7F) << 16);
}
} // namespace

// Worked example: first note 64 and StaffKey 1 give TonicPitch 7, so t = 60 + 7 = 67; that is
// above 64, so t becomes 55. With StaffMinor 1, t = 64, which stays because it equals the first
// note.
int PitchTonicNote(const TPitchQuestion& q, bool guitarSound, const TSettingsRec& settings)
{
    // A question with no tones, or a first note of 0, is measured against 60.
    const int first = q.ToneCount > 0 && !q.QuestionTones.empty() && q.QuestionTones[0].note != 0
        ? q.QuestionTones[0].note
        : 60;
    // The minor tonic lies three semitones below the tonic of the major key with the same
    // signature.
    int t = (first / 12) * 12 + q.TonicPitch() - 3 * q.StaffMinor;
    // Folds t into the window (first - 12, first], so the tonic is never above the first note.
    if (t > first)
        t -= 12;
    else if (t <= first - 12)
        t += 12;
    if (guitarSound && settings.GuitarOctaveLower)
        t -= 12;
    return t;
}

TPitchPlayResult QueuePitchPlay(const TPitchQuestion& q, const TPitchPlayInput& in, TMidiOut& out, ISequencer& seq,
                                const TSettingsRec& settings)
{
    TPitchPlayResult r;
    out.Stop();
    const TMidiSound& sound = in.GuitarSound ? settings.GuitarSound : settings.PianoSound;
    const int ch = sound.Channel & 0x0F;
    // Velocity is kept in 1..127 because, in MIDI, a note-on with velocity 0 acts as a note-off.
    const int vel = std::clamp<int>(sound.Velocity, 1, 127);
    auto on = [&](int n) { seq.SeqAddEvent(1, Short(0x90 | ch, n, vel), 0, SeqKindMidi); };
    auto off = [&](int n) { seq.SeqAddEvent(1, Short(0x80 | ch, n, 0), 0, SeqKindMidi); };
    auto wait = [&](int t) { seq.SeqAddEvent(1, uint32_t(t), 0, SeqKindWait); };
    // All notes start together, one wait holds them for t ticks, then all are released.
    auto chord = [&](std::initializer_list<int> notes, int t) {
        for (int n : notes)
            on(n);
        wait(t);
        for (int n : notes)
            off(n);
    };

    // Tonic
    if ((in.Mode == PlayModeNewQuestion && q.PlayTonic) || in.Mode == PlayModeTonic) {
        // The tonic is played for a new question that asks for it, or in tonic mode alone.
        const int t = PitchTonicNote(q, in.GuitarSound, settings);
        // m lowers the third and the sixth by one semitone for a minor key.
        const int m = q.StaffMinor ? 1 : 0;
        r.TonicNote = t;
        switch (q.TonicKind) {
        // Base tones: the tonic, then its upper octave with the upper-tonic cue between them, then
        // controller 123 (all notes off), the tonic-end cue and a closing wait. This gives 3 ×
        // 1344 = 4032 ticks.
        case 1:
            on(t);
            wait(1344);
            off(t);
            out.QueueCue(CueUpperTonic);
            on(t + 12);
            wait(1344);
            off(t + 12);
            seq.SeqAddEvent(1, Short(0xB0 | ch, 123, 0), 0, SeqKindMidi);
            out.QueueCue(CueTonicEnd);
            wait(1344);
            r.ToneShown = true;
            r.TonicTime = 4032;
            break;
        case 2:
            // Cadence: tonic chord, the chord on the fourth over a bass seven semitones down, the
            // dominant seventh over a bass five below, and the tonic chord again. 1344 + 672 + 672
            // + 1344 + a 1344 rest = 5376.
            chord({t, t + 4 - m, t + 7, t + 12}, 1344);
            chord({t - 7, t + 5, t + 9 - m, t + 12}, 672);
            chord({t - 5, t + 2, t + 5, t + 11}, 672);
            chord({t, t + 4 - m, t + 7, t + 12}, 1344);
            wait(1344);
            r.TonicTime = 5376;
            break;
        case 3:
            // Root chord: a triad held 1344 ticks, then 1344 of silence.
            chord({t, t + 4 - m, t + 7}, 1344);
            wait(1344);
            r.TonicTime = 2688;
            break;
        default:
            break;
        }
        if (in.ShowFirstToneOn && in.Mode == PlayModeNewQuestion)
            out.QueueCue(CueFirstTone);
    }

    // Metronome of melodic dictation with rhythm
    const bool lead = settings.PlayLeadIn != 0;
    const bool withMetronome = settings.PlayRhythmWithMetronome != 0;
    if ((in.Mode == PlayModeNewQuestion || in.Mode == PlayModeRepeat) && q.Kind == KindMelodicDict && q.RhythmMode
        && (settings.PlayMetronome || settings.ShowMetronome)) {
        // L is the number of 2688-tick bars (four 672-tick clicks) the tonic fills, rounded up:
        // 4032 gives 2, 5376 gives 2, 2688 gives 1. Without a tonic, L is one bar when a lead-in
        // is set, otherwise 0.
        const bool tonic = r.TonicTime > 0;
        const int L = tonic ? (r.TonicTime - 1) / 2688 + 1 : (lead ? 1 : 0);
        int N = 0;
        // With the metronome running through the melody, N is the sum of the tones' note values in
        // whole bars; a partial last bar is dropped.
        if (withMetronome) {
            int ticks = 0;
            for (int i = 0; i < q.ToneCount; ++i) {
                const int v = q.QuestionTones[size_t(i)].noteValue;
                if (v >= 1 && v <= 6)
                    ticks += NoteValueTicks[0][size_t(v - 1)];
            }
            N = ticks / 2688;
        }
        if (lead)
            N += L;
        // Without a lead-in, the clicks on track 2 wait out the tonic so that they start with the
        // melody.
        if (withMetronome && !lead && tonic)
            seq.SeqAddEvent(2, uint32_t(r.TonicTime), 0, SeqKindWait);
        // When the metronome is only shown, the clicks are queued with the rest flag set, so their
        // timing is kept.
        const bool rest = !settings.PlayMetronome;
        for (int bar = 0; bar < N; ++bar)
            for (int beat = 1; beat <= 4; ++beat) {
                const TMidiSound& click = beat == 1 ? settings.MetronomeAccentClick : settings.MetronomeClick;
                out.QueueNote(672, beat == 1 ? 0 : 2, click, rest, uint16_t(4 * 256 + beat), 0);
            }
        // Here N equals L, so only the lead-in bars click; the cue marks where they end, and it is
        // queued only when out is open and a window takes the cue.
        if (lead && !withMetronome) {
            // The lead-in's end comes on the metronome's track.
            const TCueRoute route = out.RouteCue(CueLeadInEnd);
            if (out.Open && route.Window)
                seq.SeqAddEvent(2, WindowHandle(route.Window), route.WParam, SeqKindCue);
        }
        // Pads track 1 to whole bars before the question. Without a tonic it waits one bar; a
        // 4032-tick tonic gets 1344 more, reaching L × 2688 = 5376.
        if (lead) {
            if (!tonic)
                wait(2688);
            else if (r.TonicTime % 2688 != 0)
                wait(r.TonicTime % 2688);
        }
    }

    // Question
    if (in.Mode == PlayModeNewQuestion || in.Mode == PlayModeRepeat) {
        r.QuestionQueued = true;
        // Each chord i is queued from voice ChordBoundaries[i] to the voice before the next
        // boundary, for at most 12 chords.
        if (q.Kind == KindChordProgID) {
            for (int i = 0; i < q.ToneCount && i < 12; ++i)
                out.QueueTones(q.VoicedQuestion, q.ChordBoundaries[size_t(i)], q.ChordBoundaries[size_t(i) + 1] - 1,
                               q.PlayStyle, in.GuitarSound, false);
        } else if (q.Kind == KindIntervalSing && !in.Answered) {
            // Before an answer, interval singing plays only the reference tone; after it, all
            // tones are played.
            out.QueueTones(q.QuestionTones, q.ReferenceTone, q.ReferenceTone, q.PlayStyle, in.GuitarSound, false);
        } else if (q.Kind == KindIntervalSing) {
            out.QueueTones(q.QuestionTones, 0, q.ToneCount - 1, q.PlayStyle, in.GuitarSound, false);
        } else {
            int last = q.ToneCount - 1;
            // With play style 0 and two equal first notes, the second is dropped from the range.
            if (q.Kind == KindIntervalID && q.PlayStyle == 0 && q.ToneCount >= 2
                && q.QuestionTones[0].note == q.QuestionTones[1].note)
                --last; // a unison played together sounds once
            out.QueueTones(q.QuestionTones, 0, last, q.PlayStyle, in.GuitarSound, true);
        }
    }

    // Answer
    if (in.Mode == PlayModeAnswer && in.AnswerTones && in.AnswerCount > 0) {
        if (q.Kind == KindChordProgID && in.AnswerVoices && in.AnswerBoundaries) {
            const std::vector<int>& b = *in.AnswerBoundaries;
            for (int i = 0; i < in.AnswerCount && size_t(i) + 1 < b.size(); ++i)
                out.QueueTones(*in.AnswerVoices, b[size_t(i)], b[size_t(i) + 1] - 1, q.PlayStyle, in.GuitarSound,
                               false);
        } else {
            const std::vector<TQuestionTone>& a = *in.AnswerTones;
            // The range is cut to the tones the vector really holds, and the same unison rule as
            // the question applies.
            int last = std::min<int>(in.AnswerCount, int(a.size())) - 1;
            if (q.Kind == KindIntervalID && q.PlayStyle == 0 && last >= 1 && a[0].note == a[1].note)
                --last;
            out.QueueTones(a, 0, last, q.PlayStyle, in.GuitarSound, true);
        }
    }

    out.QueueCue(CuePlayEnd);
    return r;
}

} // namespace kv
