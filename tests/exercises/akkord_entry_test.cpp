// Entering the answer's tones on the pitch screens: clicks on the staff, piano and fretboard, the
// held-tone rule with the automatic insert, the microphone, one-by-one and chord MIDI input, the keys,
// added intervals and the chords of progressions.
#include "exercises/akkord.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "engine/note_entry.h"
#include "engine/piano.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "engine/grading.h"
#include "platform/runtime.h"
#include "pitch_test_support.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace kv;
using namespace kv::pitchtest;

namespace {

struct EntryFixture : PitchScreensFixture {
    TNotationEntryState savedEntry = NotationEntry;
    int savedAccidental = NoteAccidental;

    TAkkord& Screen(int exercise, TPitchPlayback& pb, int inputs = 8 | 2 | 4)
    {
        TAkkord& s = Wire(exercise, pb);
        s.SetExerciseSetup();
        s.ResetExercise(true);
        parent.resize(1000, 760);
        s.setGeometry(0, 0, 1000, 760);
        parent.show();
        s.show();
        s.UpdateInstrumentPanels(inputs);
        s.ArrangeLayout();
        return s;
    }
    ~EntryFixture() override
    {
        NotationEntry = savedEntry;
        NoteAccidental = savedAccidental;
    }
    static uint32_t On(int note) { return 0x90u | (uint32_t(note) << 8) | (100u << 16); }
    static uint32_t Off(int note) { return 0x80u | (uint32_t(note) << 8); }
    static std::vector<int> Notes(const TAkkord& s)
    {
        std::vector<int> n;
        for (int i = 0; i < s.Answer.Count; ++i)
            n.push_back(s.Answer.Tones[size_t(i)].note);
        return n;
    }
    static std::vector<int> QuestionNotes(const TAkkord& s)
    {
        std::vector<int> n;
        for (int i = 0; i < s.Model.ToneCount; ++i)
            n.push_back(s.Model.QuestionTones[size_t(i)].note);
        return n;
    }
    // Clicks the staff where the question tone i is written, with its accidental from the toolbar.
    static void ClickStaffTone(TAkkord& s, int i, int x)
    {
        const TQuestionTone& t = s.Model.QuestionTones[size_t(i)];
        NoteAccidental = -t.accidental;
        const int y = s.Sheet->NoteY(t.note + t.accidental, 0, s.Sheet->OnBassStaff(t));
        QTest::mousePress(s.Staff_Paintbox, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseRelease(s.Staff_Paintbox, Qt::LeftButton, {}, QPoint(x, y));
    }
};

} // namespace

TEST_F(EntryFixture, ClickingTheStaffAnswersEveryPitchKind)
{
    const int exercises[] = {1, 2, 7, 8, 9, 12};
    for (int exercise : exercises) {
        SCOPED_TRACE(exercise);
        TPitchPlayback pb(exercise);
        TAkkord& s = Screen(exercise, pb);
        RandomSeed(uint32_t(3 + exercise));
        NotationEntry.NoteValue = 1;
        s.NewQuestion();
        ASSERT_GT(s.Model.ToneCount, 0);
        s.Sheet->FixedClef = 0;
        if (s.Answer.HasFirstTone)
            s.ShowFirstTone(false, true);
        const int first = s.Kind == KindIntervalSing ? 1 : 0; // the singer's tone; the start is given
        for (int i = first; i < s.Model.ToneCount; ++i)
            ClickStaffTone(s, i, s.Sheet->FirstNoteX + 60 + 50 * i + 400);
        EXPECT_EQ(s.HeldTone, 0);
        if (s.QuestionAnswered == 0)
            s.Button3Function();
        EXPECT_TRUE(s.LastMark.Correct) << ::testing::PrintToString(Notes(s)) << " for "
                                        << ::testing::PrintToString(QuestionNotes(s));
    }
}

TEST_F(EntryFixture, AHeldToneGoesInOnlyWhenReleased)
{
    TPitchPlayback pb(1);
    TAkkord& s = Screen(1, pb);
    RandomSeed(5);
    s.NewQuestion();
    s.PlayOnClick = 1;
    pb.Seq.Calls.clear();
    // The piano: the key sounds while it is held, and goes into the answer on release.
    const QRect key = s.Piano->KeyRect(60);
    ASSERT_FALSE(key.isEmpty());
    const QPoint at(key.center().x(), key.bottom() - 8);
    QTest::mousePress(s.Piano_PaintBox, Qt::LeftButton, {}, at);
    EXPECT_EQ(s.HeldTone, 60);
    EXPECT_EQ(s.HeldSource, 2);
    EXPECT_EQ(s.Answer.Count, 0);
    QTest::mouseRelease(s.Piano_PaintBox, Qt::LeftButton, {}, at);
    EXPECT_EQ(s.HeldTone, 0);
    EXPECT_EQ(Notes(s), std::vector<int>{60});
    EXPECT_TRUE(hooks.Called("ClearAccidentalActions"));
    // A chord takes each note once; undo takes the last tone out again.
    QTest::mousePress(s.Piano_PaintBox, Qt::LeftButton, {}, at);
    QTest::mouseRelease(s.Piano_PaintBox, Qt::LeftButton, {}, at);
    EXPECT_EQ(s.Answer.Count, 1);
    s.KeyDown(Qt::Key_Delete, 0);
    EXPECT_EQ(s.Answer.Count, 0);
    // The right button on an answer note of the staff removes it.
    s.MidiInput(On(64));
    s.MidiInput(Off(64));
    ASSERT_EQ(s.Answer.Count, 1);
    s.Sheet->RenderNotes(s.Answer.Tones.data(), s.Answer.Count, true); // places the notes as drawn
    const TQuestionTone& t = s.Answer.Tones[0];
    ASSERT_GT(t.x, 0) << t.y;
    QTest::mouseClick(s.Staff_Paintbox, Qt::RightButton, {}, QPoint(t.x, t.y));
    EXPECT_EQ(s.Answer.Count, 0);
}

TEST_F(EntryFixture, FretboardPositionsEnterTheirNotes)
{
    TPitchPlayback pb(2);
    TAkkord& s = Screen(2, pb, 4);
    RandomSeed(2);
    s.NewQuestion();
    ASSERT_GT(s.Guitar->BoardWidth, 0);
    // Each open string and fret as the board places it.
    const int string = 2;
    const int fret = 3;
    const QPoint at = s.Guitar->PositionCentre(string, fret);
    TQuestionTone place;
    ASSERT_TRUE(s.Guitar->MouseDown(at.x(), at.y(), place));
    QTest::mouseClick(s.Guitar_PaintBox, Qt::LeftButton, {}, at);
    ASSERT_EQ(s.Answer.Count, 1);
    EXPECT_EQ(s.Answer.Tones[0].note, place.note + s.Guitar->OctaveShift);
    EXPECT_EQ(s.Answer.Tones[0].guitarString, place.guitarString);
}

TEST_F(EntryFixture, ASungToneGoesInAfterTheAutomaticInsertTime)
{
    TPitchPlayback pb(12);
    TAkkord& s = Screen(12, pb);
    RandomSeed(7);
    s.NewQuestion();
    s.HandleCommand(55);
    const struct {
        int Ticks; // 125 ms each
        bool Inserted;
    } cases[] = {{12, false}, {13, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ticks);
        s.Answer.Clear();
        s.MicrophoneTone(0); // silence first
        s.MicrophoneTone(67);
        EXPECT_EQ(s.HeldTone, 67);
        EXPECT_EQ(s.HeldSource, 3);
        EXPECT_TRUE(s.AutoInsertTimer->isActive());
        for (int i = 0; i < c.Ticks && s.AutoInsertTimer->isActive(); ++i)
            s.AutoInsertTimerTimer();
        s.MicrophoneTone(67); // still sung: never taken twice
        s.MicrophoneTone(0);  // silence ends a tone not yet inserted
        EXPECT_EQ(s.Answer.Count, c.Inserted ? 1 : 0);
        EXPECT_EQ(s.HeldTone, 0);
    }
}

TEST_F(EntryFixture, ASungIntervalIsMarked)
{
    TPitchPlayback pb(12);
    TAkkord& s = Screen(12, pb);
    RandomSeed(11);
    s.NoteIdentification = NoteModeAbsolute;
    s.NewQuestion();
    s.HandleCommand(55);
    ASSERT_EQ(s.Model.ToneCount, 2);
    const int other = 1 - s.Model.ReferenceTone;
    const int sung = s.Model.QuestionTones[size_t(other)].note;
    s.MicrophoneTone(sung);
    s.KeyDown(Qt::Key_Insert, 0); // Insert takes the sung tone at once
    s.MicrophoneTone(0);
    ASSERT_EQ(s.Answer.Count, 1);
    s.Button3Function();
    EXPECT_TRUE(s.LastMark.Correct);
    EXPECT_EQ(s.LastScore, 100);
}

TEST_F(EntryFixture, OneByOneMidiHoldsUntilCtrlOrRelease)
{
    TPitchPlayback pb(1);
    TAkkord& s = Screen(1, pb);
    Settings.MidiOneByOne = 1;
    RandomSeed(5);
    s.NewQuestion();
    s.MidiInput(On(60));
    EXPECT_EQ(s.HeldTone, 60);
    EXPECT_EQ(s.HeldSource, 5);
    EXPECT_EQ(s.Answer.Count, 0);
    s.KeyDown(Qt::Key_Control, int(Qt::ControlModifier));
    EXPECT_EQ(Notes(s), std::vector<int>{60});
    s.MidiInput(Off(60));
    // A key released before it is inserted is not taken.
    s.MidiInput(On(64));
    s.MidiInput(Off(64));
    EXPECT_EQ(Notes(s), std::vector<int>{60});
    Settings.MidiOneByOne = 0;
}

TEST_F(EntryFixture, AddedIntervalsCountFromTheReferenceTone)
{
    TPitchPlayback pb(2);
    TAkkord& s = Screen(2, pb);
    RandomSeed(4);
    s.NewQuestion();
    ASSERT_GE(s.Model.ReferenceTone, 0);
    const TQuestionTone ref = s.Model.QuestionTones[size_t(s.Model.ReferenceTone)];
    s.AddIntervalTone(0); // the prime: the reference tone itself
    ASSERT_EQ(s.Answer.Count, 1);
    EXPECT_EQ(s.Answer.Tones[0].note, ref.note);
    s.Undo();
    s.AddIntervalTone(7); // an octave above
    ASSERT_EQ(s.Answer.Count, 1);
    EXPECT_EQ(s.Answer.Tones[0].note, ref.note + 12);
    s.Undo();
    s.AddIntervalTone(-7);
    EXPECT_EQ(s.Answer.Tones[0].note, ref.note - 12);
}

TEST_F(EntryFixture, ProgressionsTakeChordsAtTheCursor)
{
    TPitchPlayback pb(10);
    TAkkord& s = Screen(10, pb);
    RandomSeed(8);
    s.NewQuestion();
    ASSERT_GT(s.Model.ToneCount, 1);
    // The question's chords played one after the other: root position, all keys at once.
    for (int i = 0; i < s.Model.ToneCount; ++i) {
        const TQuestionTone& chord = s.Model.QuestionTones[size_t(i)];
        const TChordEntry& def = table.Chords.entries[chord.chordIndex];
        std::vector<int> keys;
        for (int k = 0; k < table.Chords.counts[chord.chordIndex] && k < 4; ++k)
            keys.push_back(chord.note + def.tones[k].pitch - 60);
        for (int k : keys)
            s.MidiInput(On(k));
        EXPECT_EQ(s.Answer.Tones[size_t(i)].chordIndex, chord.chordIndex) << i;
        for (int k : keys)
            s.MidiInput(Off(k));
    }
    EXPECT_EQ(s.AnswerCursor, s.Model.ToneCount - 1);
    // Undo takes the last chord back; Ctrl+Left moves the cursor.
    s.Undo();
    EXPECT_EQ(s.Answer.Tones[size_t(s.Model.ToneCount - 1)].note, 0);
    s.KeyDown(Qt::Key_Left, int(Qt::ControlModifier));
    EXPECT_EQ(s.AnswerCursor, std::max(0, s.Model.ToneCount - 2));
}

TEST_F(EntryFixture, APianoChordTakesTheChosenQuality)
{
    TPitchPlayback pb(10);
    TAkkord& s = Screen(10, pb, 2);
    RandomSeed(8);
    s.NewQuestion();
    const TQuestionTone& chord = s.Model.QuestionTones[0];
    const int quality = SuffixOfChordType(chord.chordIndex);
    s.SpeedButton2Click(quality);
    const int root = chord.note;
    const QRect key = s.Piano->KeyRect(root);
    ASSERT_FALSE(key.isEmpty());
    QTest::mouseClick(s.Piano_PaintBox, Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 8));
    EXPECT_EQ(s.Answer.Tones[0].note % 12, root % 12);
    EXPECT_EQ(s.Answer.Tones[0].chordIndex, chord.chordIndex);
    EXPECT_EQ(s.AnswerCursor, 1); // on to the next empty chord
}
