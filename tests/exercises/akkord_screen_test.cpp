// The pitch exercise screens: creation of the seven kinds, a question from setup to sequence, the
// cues, stop and reset.
#include "exercises/akkord.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/grading.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"
#include "pitch_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <algorithm>

using namespace kv;
using namespace kv::pitchtest;

namespace {

struct ScreenFixture : PitchScreensFixture {
    std::vector<std::string> errors;

    // Wires the screen for the exercise, loads the setup and then resets fully, so item results
    // start at zero and the screen reads whatever setup fields the test changed before calling;
    // fields changed afterwards need another SetExerciseSetup, as the no-root case does.
    TAkkord& Screen(int exercise, TPitchPlayback& pb)
    {
        TAkkord& s = Wire(exercise, pb, [this](const std::string& text) { errors.push_back(text); });
        s.SetExerciseSetup();
        s.ResetExercise(true);
        return s;
    }
};

} // namespace

// Only the pitch exercises among 0 to 12 get a screen. Each gets its kind, its number, an answer
// buffer of twice the model's tone capacity, and a staff whose chord mode follows the kind table.
TEST_F(ScreenFixture, SevenKindsByExerciseNumber)
{
    ASSERT_EQ(screens.size(), 7u);
    for (int e = 0; e <= 12; ++e) // the screens made are the pitch screens
        EXPECT_EQ(screens.contains(e), IsPitchScreen(e)) << e;
    // Exercise number paired with the kind constant its screen must carry.
    const std::pair<int, uint8_t> kinds[] = {{1, KindChordID},      {2, KindIntervalID},  {7, KindChordInvID},
                                             {8, KindScaleID},      {9, KindMelodicDict}, {10, KindChordProgID},
                                             {12, KindIntervalSing}};
    for (auto [exercise, kind] : kinds) {
        TAkkord* s = screens.at(exercise);
        EXPECT_EQ(s->Kind, kind);
        EXPECT_EQ(s->ExerciseNumber, exercise);
        EXPECT_EQ(s->Answer.Tones.size(), size_t(2 * s->Model.ToneCapacity));
        EXPECT_NE(s->Sheet, nullptr);
        // Chord mode is 1 exactly where the kind's table entry says the staff shows chords, else
        // 0.
        EXPECT_EQ(s->Sheet->ChordMode, PitchKinds[kind].StaffShowsChords ? 1 : 0);
    }
    // Exercise 12 is built as the derived tExIntervalSing class, not a plain TAkkord.
    EXPECT_NE(dynamic_cast<tExIntervalSing*>(screens.at(12)), nullptr);
    EXPECT_EQ(screens.at(10)->AnswerVoices.size(), 72u);
}

// A new question queues the root chord and the question on the sequencer and starts it. The cues
// then drive the buttons and timers: 55 ends playback, and 57 arms the time limit and auto repeat.
TEST_F(ScreenFixture, NewQuestionPlaysAndCuesFrameIt)
{
    TPitchPlayback pb(1);
    setup.ChordIdentification.Tonic = 1 | (3 << 4); // root chord before each question
    TAkkord& s = Screen(1, pb);
    EXPECT_EQ(s.Model.ItemCount(), 2u);
    EXPECT_GE(AnswerButtonCount, 2);
    // A fixed seed makes the drawn question the same on every run.
    RandomSeed(4);
    // Drops the calls made while wiring, so only NewQuestion's calls remain.
    pb.Seq.Calls.clear();
    s.NewQuestion();
    EXPECT_EQ(s.QuestionAnswered, 0);
    EXPECT_EQ(s.PlayCount, 1);
    ASSERT_FALSE(pb.Seq.Calls.empty());
    // The sequencer is started last, after every event has been queued.
    EXPECT_EQ(pb.Seq.Calls.back(), "start");
    const auto t1 = pb.Seq.Track(1);
    // Track 1 closes with the cue that the test later feeds back as command 55.
    EXPECT_EQ(t1.back(), "cue 55");
    // Counts note-on events: three for the root chord plus one per question tone, e.g. 3 + 2 = 5
    // for a two-tone question.
    EXPECT_EQ(std::count_if(t1.begin(), t1.end(), [](const std::string& e) { return e.rfind("on ", 0) == 0; }),
              3 + s.Model.ToneCount);        // the root chord and the question
    EXPECT_TRUE(s.ButtonStates[4].Enabled);  // Stop
    EXPECT_FALSE(s.ButtonStates[1].Enabled); // Repeat while playing
    EXPECT_TRUE(s.ButtonStates[3].Enabled);  // Answer
    EXPECT_EQ(s.Sheet->Key, s.Model.StaffKey);

    // Commands 53 and 56 leave Stop on; only 55 switches Stop off and Repeat back on.
    s.HandleCommand(53); // ignored
    s.HandleCommand(56);
    EXPECT_TRUE(s.ButtonStates[4].Enabled);
    s.HandleCommand(55); // end of playback
    EXPECT_FALSE(s.ButtonStates[4].Enabled);
    EXPECT_TRUE(s.ButtonStates[1].Enabled);

    // Cue 57 starts the answer time limit with its seconds, and auto repeat under its limit.
    hooks.answerTimeLimit = 12;
    // With the time limit on, cue 57 starts the limit timer and tags it with the shell's 12
    // seconds.
    s.TimeLimitOn = 1;
    s.AutoRepeat = 1;
    s.ReplayLimit = 3;
    s.HandleCommand(57);
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::QuestionTimeLimit));
    EXPECT_EQ(hooks.TimerTag(ShellTimer::QuestionTimeLimit), 12);
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::AutoRepeatQuestion));
    // The timer is switched off by hand, so the next check shows that cue 57 did not switch it on
    // again.
    hooks.SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // PlayCount equal to ReplayLimit (3 of 3) means no further auto repeat is armed.
    s.PlayCount = 3; // the limit is reached
    s.HandleCommand(57);
    EXPECT_FALSE(hooks.TimerEnabled(ShellTimer::AutoRepeatQuestion));
}

// In scale identification the base tone is held at the tonic when the question starts. Cue 51
// moves it an octave up (tonic + 12), and cue 52 releases it and hides it.
TEST_F(ScreenFixture, BaseTonesLightTheTonicThroughTheirCues)
{
    TPitchPlayback pb(8);
    setup.ScaleIdentification.Tonic = 1 | (1 << 4);
    TAkkord& s = Screen(8, pb);
    RandomSeed(9);
    s.NewQuestion();
    EXPECT_EQ(s.ToneShown, 1);
    EXPECT_EQ(s.HeldTone, s.TonicNote);
    s.HandleCommand(51);
    EXPECT_EQ(s.HeldTone, s.TonicNote + 12);
    s.HandleCommand(52);
    EXPECT_EQ(s.HeldTone, 0);
    EXPECT_EQ(s.ToneShown, 0);
}

// With every item switched off, NewQuestion plays nothing and leaves the question marked answered.
// With one item but keys that allow no root, it reports the no-root message once and still plays
// nothing.
TEST_F(ScreenFixture, NoQuestionWithoutItemsAndNoRootKeepsThePrevious)
{
    TPitchPlayback pb(2);
    std::fill(std::begin(setup.IntervalIdentification.Items), std::end(setup.IntervalIdentification.Items), 0);
    TAkkord& s = Screen(2, pb);
    pb.Seq.Calls.clear();
    s.NewQuestion();
    EXPECT_TRUE(pb.Seq.Calls.empty());
    EXPECT_EQ(s.QuestionAnswered, 1);

    setup.IntervalIdentification.Items[0] = 1;
    setup.IntervalIdentification.RangeChoice = 16;
    TSetupKeyBlock& k = setup.IntervalIdentification.Keys;
    std::fill(std::begin(k.KeyFlags), std::end(k.KeyFlags), 0);
    // Only one key flag is set and the limits are two semitones apart (63 to 65), so no root fits.
    k.KeyFlags[8] = 1; // D major
    k.Position = 4;
    k.LowerLimit = 63;
    k.UpperLimit = 65;
    // The screen copied the setup when it was wired, so the changed key block is only seen after
    // reloading it here.
    s.SetExerciseSetup();
    s.NewQuestion();
    EXPECT_THAT(errors, ::testing::ElementsAre(NoRootCandidateMessage));
    EXPECT_TRUE(pb.Seq.Calls.empty());
}

// Activation sets different play-style tags for interval singing (1, 2) and for chords (5, 6). A
// partial reset keeps item results but clears the question, with root 60 and no tones. A full
// reset also zeroes the results.
TEST_F(ScreenFixture, ActivationSetsThePlayStyleTagsAndResetClears)
{
    TPitchPlayback pb(12);
    TAkkord& sing = Screen(12, pb);
    sing.ActivateExercise();
    EXPECT_EQ(sing.PlayStyleUpTag, 1);
    EXPECT_EQ(sing.PlayStyleDownTag, 2);
    // The same playback object serves both screens; only the tags are checked here.
    TAkkord& chords = Screen(1, pb);
    chords.ActivateExercise();
    EXPECT_EQ(chords.PlayStyleUpTag, 5);
    EXPECT_EQ(chords.PlayStyleDownTag, 6);

    // A result planted by hand shows which reset keeps it and which clears it.
    chords.Model.Items[1].ItemResult = 7;
    RandomSeed(1);
    chords.NewQuestion();
    chords.ResetExercise(false);
    EXPECT_EQ(chords.Model.Items[1].ItemResult, 7);
    EXPECT_EQ(chords.QuestionAnswered, 1);
    EXPECT_EQ(chords.Model.ToneCount, 0);
    EXPECT_EQ(chords.Model.Root, 60);
    EXPECT_TRUE(chords.ButtonStates[0].Enabled);
    EXPECT_FALSE(chords.ButtonStates[3].Enabled);
    chords.ResetExercise(true);
    EXPECT_EQ(chords.Model.Items[1].ItemResult, 0);
}

// A wrong item answer marks the question, counts it and scores nothing, and the two shapes carry
// the right and wrong item numbers in their Tag property. MIDI note-ons then build the answer
// chord, which Undo can take back whole.
TEST_F(ScreenFixture, AnsweringWithButtonsAndMidiNotes)
{
    TPitchPlayback pb(2);
    TAkkord& s = Screen(2, pb);
    s.BuildAnswerButtons();
    RandomSeed(21);
    s.NewQuestion();
    const int right = s.Model.CurrentItem;
    // Takes whichever of the first two listed items is not the current one, so it needs at least
    // two items in the list.
    const int wrong = s.Model.ItemList[0] == right ? s.Model.ItemList[1] : s.Model.ItemList[0];
    // With the second argument true the item is only played.
    s.AnswerWithItem(wrong, true); // playing an item marks nothing
    EXPECT_EQ(s.QuestionAnswered, 0);
    s.AnswerWithItem(wrong, false);
    EXPECT_EQ(s.QuestionAnswered, 1);
    EXPECT_FALSE(s.LastMark.Correct);
    EXPECT_EQ(s.LastMark.LabelText, 235);
    EXPECT_EQ(s.AnsweredCount, 1);
    EXPECT_EQ(s.ScoreSum, 0);
    EXPECT_TRUE(s.ButtonStates[0].Enabled);
    EXPECT_FALSE(s.ButtonStates[3].Enabled);
    EXPECT_EQ(s.Shape_correct->property("Tag").toInt(), right);
    EXPECT_EQ(s.Shape_wrong->property("Tag").toInt(), wrong);

    // The question's own notes from a MIDI keyboard, then Answer.
    s.NewQuestion();
    const TPitchQuestion& q = s.Model;
    // Standard MIDI note-on: status 0x90 in the low byte, note number next, velocity 100 in the
    // third byte. The two question notes arrive in reverse order and still form one chord.
    s.MidiInput(0x90u | (uint32_t(q.QuestionTones[1].note) << 8) | (100u << 16));
    s.MidiInput(0x90u | (uint32_t(q.QuestionTones[0].note) << 8) | (100u << 16));
    EXPECT_EQ(s.Answer.Count, 2);
    // Note 99 pressed while the other two are still down joins the same chord, so Undo removes all
    // three.
    s.MidiInput(0x90u | (99u << 8) | (100u << 16)); // a third key of the same chord
    s.Undo();                                       // takes the whole chord back
    EXPECT_EQ(s.Answer.Count, 0);
    // Note-offs (status 0x80) release every key, so the next presses start a fresh chord.
    s.MidiInput(0x80u | (99u << 8));
    s.MidiInput(0x80u | (uint32_t(q.QuestionTones[0].note) << 8));
    s.MidiInput(0x80u | (uint32_t(q.QuestionTones[1].note) << 8));
    s.MidiInput(0x90u | (uint32_t(q.QuestionTones[0].note) << 8) | (100u << 16));
    s.MidiInput(0x90u | (uint32_t(q.QuestionTones[1].note) << 8) | (100u << 16));
    // Button 3 is Answer; it grades the entered chord against the question.
    s.Button3Function();
    EXPECT_TRUE(s.LastMark.Correct);
    // One wrong and one right answer give a score sum of 1.
    EXPECT_EQ(s.ScoreSum, 1); // one point per right answer: "1 of 2 correct"
    EXPECT_EQ(s.Answer.Tones[0].mark, 2);
}

// In progression dictation the answer starts with one empty chord per question tone. Answering
// without filling them marks the question wrong with a score of 0.
TEST_F(ScreenFixture, ProgressionAnswerShowsDirectly)
{
    TPitchPlayback pb(10);
    TAkkord& s = Screen(10, pb);
    RandomSeed(8);
    s.NewQuestion();
    ASSERT_GT(s.Model.ToneCount, 0);
    EXPECT_EQ(s.Answer.Count, s.Model.ToneCount); // empty chords to fill
    EXPECT_EQ(s.Answer.Tones[0].chordIndex, 255);
    s.Button3Function();
    EXPECT_EQ(s.QuestionAnswered, 1);
    EXPECT_FALSE(s.LastMark.Correct);
    EXPECT_EQ(s.LastMark.LabelText, 222);
    EXPECT_EQ(s.LastMark.LabelText2, 224);
    EXPECT_EQ(s.LastScore, 0);
}

// Over 20 seeds, each melody has between one and capacity tones, all positive. Each tone's
// spelling agrees with its key step, the highest note is recorded, and track 1 ends with cue 55.
TEST_F(ScreenFixture, MelodicDictationAsksTheMelodyGenerator)
{
    TPitchPlayback pb(9);
    TAkkord& s = Screen(9, pb);
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        RandomSeed(seed);
        pb.Seq.Calls.clear();
        s.NewQuestion();
        ASSERT_GT(s.Model.ToneCount, 0) << seed;
        ASSERT_LE(s.Model.ToneCount, s.Model.ToneCapacity);
        for (int i = 0; i < s.Model.ToneCount; ++i) {
            const TQuestionTone& t = s.Model.QuestionTones[size_t(i)];
            ASSERT_GT(t.note, 0);
            // Letter index 0 to 6: the tonic step of the staff key, shifted by 3 in minor, plus
            // the tone's key step, wrapped at 7.
            const int letter = (TonicSteps(s.Model.StaffKey + 3 * s.Model.StaffMinor) + t.keyStep) % 7;
            // Adding the accidental undoes the alteration, e.g. note 61 with accidental 1 gives 62
            // and pitch class 2. The double modulo keeps any sum in 0 to 11.
            EXPECT_EQ(((t.note + t.accidental) % 12 + 12) % 12, StepSemitones[size_t(letter)]) << seed;
        }
        EXPECT_EQ(s.Model.QuestionHigh,
                  (*std::max_element(s.Model.QuestionTones.begin(), s.Model.QuestionTones.begin() + s.Model.ToneCount,
                                     [](auto& a, auto& b) { return a.note < b.note; }))
                      .note);
        EXPECT_EQ(pb.Seq.Track(1).back(), "cue 55");
        // A partial reset between seeds keeps the screen and its results for the next draw.
        s.ResetExercise(false);
    }
}

// The melody's key and mode go onto the staff: minor scales set its minor flag, whole-tone and
// chromatic melodies clear the key signature, the others keep the key drawn for the question.
TEST_F(ScreenFixture, MelodyKeyAndModeReachTheStaff)
{
    struct Case {
        uint8_t scale;
        uint8_t minor;
        bool keyCleared;
    } cases[] = {{0, 0, false}, {5, 1, false}, {9, 0, true}, {10, 0, true}, {54, 1, false}};
    TPitchPlayback pb(9);
    for (const Case& c : cases) {
        setup.MelodicDictation.Scale = c.scale;
        TAkkord& s = Screen(9, pb);
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            RandomSeed(seed);
            // The staff is preset to key 5 with the opposite minor flag, so the checks prove
            // NewQuestion wrote both values.
            s.Sheet->Key = 5;
            s.Sheet->Minor = uint8_t(1 - c.minor);
            s.NewQuestion();
            ASSERT_GT(s.Model.ToneCount, 0) << int(c.scale);
            EXPECT_EQ(s.Sheet->Minor, c.minor) << int(c.scale);
            EXPECT_EQ(s.Sheet->Key, s.Model.StaffKey) << int(c.scale);
            if (c.keyCleared) {
                EXPECT_EQ(s.Sheet->Key, 0) << int(c.scale);
            }
            s.ResetExercise(false);
        }
    }
}

// Answer texts as the English language file words them: the item after its root, the full words of
// the major and minor chords and interval names in lower case inside the sentence; without those
// language texts the item comes first, as the names stand.
TEST_F(ScreenFixture, AnswerTextsNameTheRootFirstAsTheLanguageSays)
{
    // One set of language texts swapped in for a case; an empty set stands for texts the language
    // file leaves out.
    struct Texts {
        std::string withRoot, lowerCase, correct, major, minor;
    };
    const Texts english{"%1:s %0:s", "1", "Correct: %s", "Major", "Minor"};
    const Texts none{};
    // The six texts are saved here and written back after the loop, so later tests see them
    // unchanged.
    const std::string savedTexts[] = {LangText1817,     LangText1818,     LangText1819,
                                      LangTexts3001[0], LangTexts3001[1], LangText230};
    auto use = [](const Texts& t) {
        LangText230 = "Correct!";
        LangText1817 = t.withRoot;
        LangText1818 = t.lowerCase;
        LangText1819 = t.correct;
        LangTexts3001[0] = t.major;
        LangTexts3001[1] = t.minor;
    };
    struct Case {
        int exercise;
        int item;
        const Texts* texts;
        std::string expected; // "<root>" stands for the question's root name
    };
    const Case cases[] = {
        {1, 1, &english, "Correct: <root> major"},
        {1, 2, &english, "Correct: <root> minor"},
        {1, 7, &english, "Correct: <root>7"}, // a chord symbol stands against its root
        {2, 5, &english, "Correct: major third"},
        {8, 2, &english, "Correct: <root> Dorian"},
        {7, 14, &english, "Correct: <root>7 (root position)"}, // as chord identification writes it
        {8, 13, &english, "Correct: <root> minor pentatonic"},
        {8, 31, &english, "Correct: <root> Hungarian minor"},
        {1, 1, &none, "Correct!: Major <root>"},
        {2, 5, &none, "Correct!: Major third"},
    };
    for (const Case& c : cases) {
        // Only the case's item is enabled (Items is 0-based, items 1-based), and it plays as a
        // chord in the first key position, so the drawn question is that item.
        TItemExerciseSetup& b = *ItemBlockOf(setup, c.exercise);
        std::fill(std::begin(b.Items), std::end(b.Items), 0);
        b.Items[c.item - 1] = 1;
        b.PlayTogether = 1;
        b.PlayUp = b.PlayDown = 0;
        b.Keys.Position = 0;
        b.Keys.RootToneMode = 0;
        // Interval item 5 takes its name from names[4]; the text without language texts shows it
        // unchanged.
        SetNameText(table.Intervals.names[4], "Major third");
        TPitchPlayback pb(c.exercise);
        TAkkord& s = Screen(c.exercise, pb);
        s.BuildAnswerButtons();
        RandomSeed(uint64_t(c.item));
        s.NewQuestion();
        ASSERT_EQ(s.Model.CurrentItem, c.item);
        std::string expected = c.expected;
        const size_t at = expected.find("<root>");
        if (at != std::string::npos) {
            // The reference tone is clamped into the question's tones, e.g. 5 with 3 tones gives
            // index 2, and its letter name replaces the placeholder.
            const int ref = std::clamp(s.Model.ReferenceTone, 0, s.Model.ToneCount - 1);
            expected.replace(at, 6, LetterToneName(s.Model.QuestionTones[size_t(ref)]));
        }
        // Texts are swapped after the question is drawn and before answering, so only the answer
        // text is affected.
        use(*c.texts);
        s.AnswerWithItem(c.item, false);
        ASSERT_TRUE(s.LastMark.Correct);
        EXPECT_EQ(s.InfoLabel->text().toStdString(), expected) << "exercise " << c.exercise << " item " << c.item;
    }
    LangText1817 = savedTexts[0];
    LangText1818 = savedTexts[1];
    LangText1819 = savedTexts[2];
    LangTexts3001[0] = savedTexts[3];
    LangTexts3001[1] = savedTexts[4];
    LangText230 = savedTexts[5];
}
