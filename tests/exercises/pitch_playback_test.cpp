// Playback of the pitch exercises: event lists of a chord, an interval and a progression with
// cadence, the tonic kinds and their lengths, and the cue codes.
#include "exercises/pitch_playback.h"

#include "pitch_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::pitchtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Fills the tone list up to ToneCapacity with default tones before writing the given notes in
// order, so notes left from an earlier call (the five-tone chord after the three-tone one) never
// linger past ToneCount, which ends as the number of notes given.
void SetTones(TPitchQuestion& q, std::initializer_list<int> notes)
{
    q.QuestionTones.assign(q.ToneCapacity, TQuestionTone{});
    int i = 0;
    for (int n : notes)
        q.QuestionTones[size_t(i++)].note = int8_t(n);
    q.ToneCount = uint16_t(i);
}

// Clears the recorded calls first, so the returned track 1 and Seq.Calls hold only this play; the
// "stop" that QueuePitchPlay issues first is then Calls.front().
std::vector<std::string> Play(TPitchPlayback& pb, const TPitchQuestion& q, TPitchPlayInput in = {})
{
    pb.Seq.Calls.clear();
    QueuePitchPlay(q, in, *pb.Out, pb.Seq, Settings);
    return pb.Seq.Track(1);
}

} // namespace

// Together, the three tones start at velocity 70, hold 1344 ticks and end with cue 55; held up,
// each tone enters 622 ticks after the last and one more 622 passes before all are released.
TEST(PitchPlayback, ChordTogetherAndHeldUp)
{
    TPitchPlayback pb(1);
    TPitchQuestion q(KindChordID);
    SetTones(q, {60, 64, 67});
    q.PlayStyle = PlayTogether;
    EXPECT_THAT(Play(pb, q),
                ElementsAre("on 0 60 70", "on 0 64 70", "on 0 67 70", "wait 1344", "off 0 60 0", "off 0 64 0",
                            "off 0 67 0", "cue 55"));
    EXPECT_EQ(pb.Seq.Calls.front(), "stop"); // a new play stops the running one first
    q.PlayStyle = PlayUpHeld;
    EXPECT_THAT(Play(pb, q),
                ElementsAre("on 0 60 70", "wait 622", "on 0 64 70", "wait 622", "on 0 67 70", "wait 622", "wait 622",
                            "off 0 60 0", "off 0 64 0", "off 0 67 0", "cue 55"));
    // More than four tones together last a whole note.
    SetTones(q, {48, 52, 55, 58, 62});
    q.PlayStyle = PlayTogether;
    // Index 5 is the first event after the five note-ons, the single wait of the held chord.
    EXPECT_EQ(Play(pb, q)[5], "wait 2688");
}

// A unison of 62 and 62 sounds one note when played together but both notes when played up, each
// followed by a 50-tick gap.
TEST(PitchPlayback, IntervalUnisonSoundsOnceOnlyTogether)
{
    TPitchPlayback pb(2);
    TPitchQuestion q(KindIntervalID);
    SetTones(q, {62, 62});
    q.PlayStyle = PlayTogether;
    EXPECT_THAT(Play(pb, q), ElementsAre("on 0 62 70", "wait 1344", "off 0 62 0", "cue 55"));
    q.PlayStyle = PlayUp;
    EXPECT_THAT(Play(pb, q),
                ElementsAre("on 0 62 70", "wait 622", "off 0 62 0", "wait 50", "on 0 62 70", "wait 622", "off 0 62 0",
                            "wait 50", "cue 55"));
    SetTones(q, {62, 69});
    q.PlayStyle = PlayDownHeld;
    EXPECT_THAT(Play(pb, q),
                ElementsAre("on 0 69 70", "wait 622", "on 0 62 70", "wait 622", "wait 622", "off 0 62 0", "off 0 69 0",
                            "cue 55"));
    // The entered answer follows the same rule.
    std::vector<TQuestionTone> answer(4);
    answer[0].note = answer[1].note = 62;
    TPitchPlayInput in;
    in.Mode = PlayModeAnswer;
    in.AnswerTones = &answer;
    in.AnswerCount = 2;
    q.PlayStyle = PlayTogether;
    EXPECT_THAT(Play(pb, q, in), ElementsAre("on 0 62 70", "wait 1344", "off 0 62 0", "cue 55"));
}

// TonicKind 2 with PlayTonic plays a four-chord cadence at velocity 100 before the question; its
// length gives TonicTime 5376 = 1344 + 672 + 672 + 1344 + the 1344 pause.
TEST(PitchPlayback, ProgressionWithCadenceChordByChord)
{
    TPitchPlayback pb(10);
    TPitchQuestion q(KindChordProgID);
    q.StaffKey = 0;
    q.StaffMinor = 0;
    q.PlayTonic = 1;
    q.TonicKind = 2;
    q.PlayStyle = PlayTogether;
    SetTones(q, {60, 67});
    q.VoicedQuestion.assign(36, TQuestionTone{});
    const int voices[] = {48, 64, 67, 72, 43, 62, 67, 71};
    for (int i = 0; i < 8; ++i)
        q.VoicedQuestion[size_t(i)].note = int8_t(voices[i]);
    // Boundaries 0, 4, 8 split VoicedQuestion into two chords of four voices each, indices 0..3
    // and 4..7; these voices are what sounds, not the two QuestionTones.
    q.ChordBoundaries = {0, 4, 8};
    pb.Seq.Calls.clear();
    const TPitchPlayResult r = QueuePitchPlay(q, {}, *pb.Out, pb.Seq, Settings);
    EXPECT_EQ(r.TonicTime, 5376);
    EXPECT_EQ(r.TonicNote, 60);
    const std::vector<std::string> expected = {
        // I IV V7 I on C, then a half-note pause
        "on 0 60 100", "on 0 64 100", "on 0 67 100", "on 0 72 100", "wait 1344", "off 0 60 0", "off 0 64 0",
        "off 0 67 0", "off 0 72 0", "on 0 53 100", "on 0 65 100", "on 0 69 100", "on 0 72 100", "wait 672",
        "off 0 53 0", "off 0 65 0", "off 0 69 0", "off 0 72 0", "on 0 55 100", "on 0 62 100", "on 0 65 100",
        "on 0 71 100", "wait 672", "off 0 55 0", "off 0 62 0", "off 0 65 0", "off 0 71 0", "on 0 60 100", "on 0 64 100",
        "on 0 67 100", "on 0 72 100", "wait 1344", "off 0 60 0", "off 0 64 0", "off 0 67 0", "off 0 72 0", "wait 1344",
        // the voiced chords, each its own chord of four voices
        "on 0 48 70", "on 0 64 70", "on 0 67 70", "on 0 72 70", "wait 1344", "off 0 48 0", "off 0 64 0", "off 0 67 0",
        "off 0 72 0", "on 0 43 70", "on 0 62 70", "on 0 67 70", "on 0 71 70", "wait 1344", "off 0 43 0", "off 0 62 0",
        "off 0 67 0", "off 0 71 0", "cue 55"};
    EXPECT_THAT(pb.Seq.Track(1), ElementsAreArray(expected));

    // Repeat question never plays the tonic; Play tonic plays it even with the tonic off.
    TPitchPlayInput repeat;
    repeat.Mode = PlayModeRepeat;
    EXPECT_EQ(Play(pb, q, repeat).front(), "on 0 48 70");
    q.PlayTonic = 0;
    TPitchPlayInput tonic;
    tonic.Mode = PlayModeTonic;
    const auto events = Play(pb, q, tonic);
    // 38 = four cadence chords of 4 ons, a wait and 4 offs (36), the 1344 pause, and cue 55; no
    // question chord sounds in this mode.
    EXPECT_EQ(events.size(), 38u); // the cadence and cue 55 alone
    EXPECT_EQ(events.back(), "cue 55");
}

TEST(PitchPlayback, BaseTonesRootChordAndTheirCues)
{
    TPitchPlayback pb(8);
    TPitchQuestion q(KindScaleID);
    // Three flats minor puts the tonic on C; with one tone 62 the tonic is chosen at or below it,
    // 60.
    q.StaffKey = -3; // E flat major, minor: C minor
    q.StaffMinor = 1;
    q.PlayTonic = 1;
    q.TonicKind = 1;
    q.PlayStyle = PlayNothing;
    SetTones(q, {62});
    pb.Seq.Calls.clear();
    TPitchPlayResult r = QueuePitchPlay(q, {}, *pb.Out, pb.Seq, Settings);
    EXPECT_EQ(r.TonicNote, 60); // C at or below D 62
    // TonicKind 1 here yields three waits of 1344 on track 1, so 4032 ticks pass before the
    // question, which plays nothing in PlayNothing style.
    EXPECT_EQ(r.TonicTime, 4032);
    EXPECT_TRUE(r.ToneShown);
    EXPECT_THAT(pb.Seq.Track(1),
                ElementsAre("on 0 60 100", "wait 1344", "off 0 60 0", "cue 51", "on 0 72 100", "wait 1344",
                            "off 0 72 0", "msg 0 123 0", "cue 52", "wait 1344", "cue 55"));
    q.TonicKind = 3;
    TPitchPlayInput in;
    in.ShowFirstToneOn = true;
    EXPECT_THAT(Play(pb, q, in),
                ElementsAre("on 0 60 100", "on 0 63 100", "on 0 67 100", "wait 1344", "off 0 60 0", "off 0 63 0",
                            "off 0 67 0", "wait 1344", "cue 53", "cue 55"));
    // Guitar sound an octave lower: the tonic goes down with it.
    Settings.GuitarOctaveLower = 1;
    SetTones(q, {72});
    EXPECT_EQ(PitchTonicNote(q, true, Settings), 60);
    EXPECT_EQ(PitchTonicNote(q, false, Settings), 72);
    SetTones(q, {71});
    EXPECT_EQ(PitchTonicNote(q, false, Settings), 60);
}

// With ReferenceTone set and PlayDown, only the starting tone, the upper 67, sounds before the
// cue.
TEST(PitchPlayback, IntervalSingingPlaysTheStartingToneUntilAnswered)
{
    TPitchPlayback pb(12);
    TPitchQuestion q(KindIntervalSing);
    SetTones(q, {60, 67});
    q.ReferenceTone = 1;
    q.PlayStyle = PlayDown;
    EXPECT_THAT(Play(pb, q), ElementsAre("on 0 67 70", "wait 622", "off 0 67 0", "wait 50", "cue 55"));
    TPitchPlayInput in;
    in.Answered = true;
    // Once answered, both tones play as with PlayUp: per tone an on, a 622 wait, an off and a 50
    // wait, 8 events, plus the cue, 9.
    EXPECT_EQ(Play(pb, q, in).size(), 9u);
}

TEST(PitchPlayback, MelodyLeadInStartsOnABarLine)
{
    TPitchPlayback pb(9);
    Settings.PlayMetronome = 1;
    Settings.PlayLeadIn = 1;
    TPitchQuestion q(KindMelodicDict);
    q.RhythmMode = 1;
    q.PlayStyle = PlayUpOwnLength;
    SetTones(q, {60});
    q.QuestionTones[0].noteValue = 1;
    q.QuestionTones[0].duration = 2688;
    for (int kind : {1, 2, 3}) {
        q.PlayTonic = 1;
        q.TonicKind = uint8_t(kind);
        pb.Seq.Calls.clear();
        QueuePitchPlay(q, {}, *pb.Out, pb.Seq, Settings);
        const auto t1 = pb.Seq.Track(1);
        // Adds the waits on track 1 until the first melody note, which is the time the tonic and
        // lead-in take.
        int ticks = 0;
        for (const std::string& e : t1) {
            if (e == "on 0 60 70")
                break;
            if (e.rfind("wait ", 0) == 0)
                ticks += std::stoi(e.substr(5));
        }
        // Kinds 1 and 2 take 4032 and 5376 ticks, each rounded up to two bars of 2688 (5376); kind
        // 3, the root chord of 1344 + 1344, fills exactly one bar, 2688.
        EXPECT_EQ(ticks, kind == 3 ? 2688 : 5376) << kind;
        // Lead-in bars: the tonic rounded up to whole bars, four clicks each, then cue 54.
        const auto t2 = pb.Seq.Track(2);
        const int bars = kind == 3 ? 1 : 2;
        // Track 2 carries the metronome; this counts how often the event "on 9 56 120" occurs,
        // which the test expects once per lead-in bar.
        EXPECT_EQ(std::count(t2.begin(), t2.end(), "on 9 56 120"), bars) << kind;
        EXPECT_EQ(t2.back(), "cue 54");
    }
}
