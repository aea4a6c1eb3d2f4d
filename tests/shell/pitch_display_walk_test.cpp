// What the pitch screens show in the running program, as a student meets it: nothing of the answer
// before it is entered, the label colours of progressions, the play style of a scale asked
// downwards, the names of a wrong answer and the step sizes of a scale beside its accidentals.
#include "pitch_screen_walk.h"

#include "common/recording_sequencer.h"
#include "core/definitions.h"
#include "engine/staff.h"
#include "shell/main_window/note_entry_commands.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

// The staff painted as the screen shows it now: the note heads and accidentals it drew.
size_t SymbolsOnTheStaff(TAkkord& s)
{
    QApplication::processEvents();
    s.Staff_Paintbox->grab();
    return s.Sheet->ToneSymbolRects.size();
}

// Chord progressions, F5, answered with the right button, F5 again: before a chord is entered the
// staff shows none, in the customised exercise and in the standard course's first lesson.
TEST_F(PitchScreenWalk, AProgressionShowsNoChordBeforeOneIsEntered)
{
    for (bool tutor : {false, true}) {
        SCOPED_TRACE(tutor);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, 10, tutor);
        Inputs(true, false);
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(q);
            QTest::keyClick(w, Qt::Key_F5);
            ASSERT_FALSE(s.QuestionAnswered);
            ASSERT_GT(s.Model.ToneCount, 0);
            EXPECT_EQ(SymbolsOnTheStaff(s), 0u) << "no chord stands on the staff before the answer";
            QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
            ASSERT_TRUE(s.QuestionAnswered);
            EXPECT_GT(SymbolsOnTheStaff(s), 0u) << "the answered progression is shown";
        }
    }
}

// A chord entered before the answer is labelled in olive (the colour value 0x008080 has blue in
// its high byte).
TEST_F(PitchScreenWalk, AChordEnteredBeforeTheAnswerIsLabelledInOlive)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 10);
    Inputs(false, true);
    QTest::keyClick(w, Qt::Key_F5);
    ASSERT_GT(s.Model.ToneCount, 0);
    ClickPianoKey(s, s.Model.QuestionTones[0].note);
    ASSERT_NE(s.Answer.Tones[0].note, 0) << "the first chord is entered";
    QApplication::processEvents();
    const QImage staff = s.Staff_Paintbox->grab().toImage();
    ASSERT_FALSE(s.PaintedLabels.empty());
    const QRect box = s.PaintedLabels[0];
    const QColor outline = staff.pixelColor(box.center().x(), box.top());
    EXPECT_EQ(outline, QColor(0x80, 0x80, 0x00)) << outline.name().toStdString();
}

// Chord progressions with every chord entered on the piano: the arrow at the chord being entered
// (the last one, where the cursor stays) never covers a chord's label, on a staff whose labels and
// arrow stand at the bottom and in the row of cells that the clef "note names as text" shows.
TEST_F(PitchScreenWalk, TheArrowAtAFullProgressionLeavesTheLastLabelLegible)
{
    for (const char* clef : {"Action_Clef_G", "Action_Clef_F", "Action_Clef_Text"}) {
        SCOPED_TRACE(clef);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, 10);
        Inputs(false, true);
        CommandAction(*w, clef)->trigger();
        ASSERT_EQ(s.ChordCells(), std::string(clef) == "Action_Clef_Text");
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9);
        ASSERT_GE(s.Model.ToneCount, 2);
        for (int i = 0; i < s.Model.ToneCount; ++i)
            ClickPianoKey(s, s.Model.QuestionTones[size_t(i)].note);
        ASSERT_NE(s.Answer.Tones[size_t(s.Model.ToneCount - 1)].note, 0) << "every chord is entered";
        ASSERT_FALSE(s.QuestionAnswered);
        QApplication::processEvents();
        s.Staff_Paintbox->grab();
        ASSERT_EQ(int(s.PaintedLabels.size()), s.Model.ToneCount);
        ASSERT_FALSE(s.PaintedCursorArrow.isEmpty()) << "the arrow is drawn";
        for (const QRect& label : s.PaintedLabels)
            EXPECT_FALSE(label.intersects(s.PaintedCursorArrow))
                << "label at " << label.x() << " arrow at " << s.PaintedCursorArrow.x();
        // It points at the last chord: it stands left of it, right of the chord before.
        EXPECT_LT(s.PaintedCursorArrow.right(), s.PaintedLabels.back().center().x());
        EXPECT_GT(s.PaintedCursorArrow.left(), s.PaintedLabels[s.PaintedLabels.size() - 2].center().x());
    }
}

// The notes a playback sounds on the piano's channel, in order.
std::vector<int> PlayedNotes(const playtest::TRecordingSequencer& seq)
{
    std::vector<int> notes;
    for (const std::string& call : seq.Track(1)) {
        std::istringstream in(call);
        std::string kind;
        int channel = 0, note = 0;
        in >> kind >> channel >> note;
        if (kind == "on")
            notes.push_back(note);
    }
    return notes;
}

// Scale identification asking scales downwards: the play style shows "down" while the scale is
// played from the top; "up" chosen for the replay plays it upwards, "down" downwards again.
TEST_F(PitchScreenWalk, AScaleAskedDownwardsShowsAndPlaysTheStyleChosen)
{
    playtest::TRecordingSequencer seq;
    options.sequencer = &seq;
    for (bool down : {true, false}) {
        SCOPED_TRACE(down);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, 8);
        TItemExerciseSetup& b = ExerciseSetup.ScaleIdentification;
        std::fill(std::begin(b.Items), std::end(b.Items), uint8_t(0));
        b.Items[0] = 1; // major
        b.PlayTogether = 0;
        b.PlayUp = down ? 0 : 1;
        b.PlayDown = down ? 1 : 0;
        SetupChanged();
        const auto& actions = w->NoteCommands()->PlayStyleActions;
        seq.Calls.clear();
        QTest::keyClick(w, Qt::Key_F5);
        ASSERT_FALSE(s.QuestionAnswered);
        EXPECT_TRUE(actions[down ? 2 : 1]->isChecked());
        const std::vector<int> asked = PlayedNotes(seq);
        ASSERT_GE(asked.size(), 7u);
        EXPECT_EQ(asked.front() > asked.back(), down) << "the scale is played as the style shows";
        for (int replay : {1, 2}) {
            SCOPED_TRACE(replay);
            QTest::keyClick(w, Qt::Key_F9);
            ASSERT_TRUE(actions[size_t(replay)]->isEnabled());
            actions[size_t(replay)]->trigger();
            EXPECT_TRUE(actions[size_t(replay)]->isChecked());
            seq.Calls.clear();
            QTest::keyClick(w, Qt::Key_F6);
            const std::vector<int> played = PlayedNotes(seq);
            ASSERT_EQ(played.size(), asked.size());
            EXPECT_EQ(played.front() < played.back(), replay == 1) << "replayed " << (replay == 1 ? "up" : "down");
        }
    }
    options.sequencer = &sequencer;
}

// Chord identification on middle C, major and minor chords, inversions too: a wrong answer names the
// student's chord with its root, from the answer button or from notes played on the piano (C E A
// is A minor in its first inversion).
TEST_F(PitchScreenWalk, AWrongAnswerNamesTheStudentsChordWithItsRoot)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 1);
    TItemExerciseSetup& b = ExerciseSetup.ChordIdentification;
    std::fill(std::begin(b.Items), std::end(b.Items), uint8_t(0));
    b.Items[0] = b.Items[1] = 1;
    b.PlayTogether = 1;
    b.PlayUp = b.PlayDown = 0;
    b.Inversions = 1;
    OneKeyOnItsRoot(b, 6, 60, 60);
    b.Keys.Position = 0; // any root: middle C, the one the range leaves
    SetupChanged();
    Inputs(true, true);
    SetCheck(w->NoteCommands()->NoteIdentificationItems[0], true);
    SetCheck(w->NoteCommands()->Menub_ShowFirstTone, false);
    auto askMajor = [&] {
        for (int tries = 0; tries < 50; ++tries) {
            // Back on the main window (a tip may have come up beside it), F5.
            QApplication::setActiveWindow(w);
            QTest::keyClick(w, Qt::Key_F5);
            if (s.QuestionAnswered)
                return false;
            if (s.Model.CurrentItem == 1)
                return true;
            QTest::keyClick(w, Qt::Key_F8);
        }
        return false;
    };
    ASSERT_TRUE(askMajor());
    const auto& items = s.Model.ItemList;
    const int minorButton = int(std::find(items.begin(), items.end(), uint8_t(2)) - items.begin()) + 1;
    QTest::mouseClick(AnswerButtons[size_t(minorButton)], Qt::LeftButton);
    ASSERT_TRUE(s.QuestionAnswered);
    EXPECT_EQ(s.InfoLabel->text().toStdString(), "Wrong. You answered C minor; the answer was C major.");
    EXPECT_EQ(s.WrongAnswerLabels().first.toStdString(), "C minor") << "the label over the answer";

    ASSERT_TRUE(askMajor());
    for (int note : {60, 64, 69})
        ClickPianoKey(s, note);
    QTest::keyClick(w, Qt::Key_F8);
    ASSERT_TRUE(s.QuestionAnswered);
    EXPECT_EQ(s.InfoLabel->text().toStdString(), "Wrong. You answered A minor; the answer was C major.");
    EXPECT_EQ(s.WrongAnswerLabels().first.toStdString(), "A minor");
}

// Scales in C with flats of their own (Phrygian, harmonic minor ...), answered right: every step
// size stands clear of the heads and accidentals on the staff.
TEST_F(PitchScreenWalk, StepSizesStandClearOfTheNotesAndTheirAccidentals)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 8);
    TItemExerciseSetup& b = ExerciseSetup.ScaleIdentification;
    std::fill(std::begin(b.Items), std::end(b.Items), uint8_t(0));
    for (int item : {2, 3, 6, 7, 8, 13, 14})
        b.Items[item - 1] = 1; // Dorian, Phrygian, Aeolian, Locrian, harmonic minor, minor pentatonic, blues
    b.PlayTogether = 0;
    b.PlayUp = 1;
    b.PlayDown = 1;
    OneKeyOnItsRoot(b, 6, 60, 60);
    SetupChanged();
    Inputs(true, false);
    int accidentals = 0;
    for (int q = 0; q < 10; ++q) {
        SCOPED_TRACE(q);
        QTest::keyClick(w, Qt::Key_F5);
        QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
        ASSERT_TRUE(s.QuestionAnswered);
        SymbolsOnTheStaff(s);
        ASSERT_EQ(int(s.Sheet->StepSizeRects.size()), s.Answer.Count - 1) << "a step size between each two notes";
        for (int i = 0; i < s.Answer.Count; ++i)
            accidentals += s.Answer.Tones[size_t(i)].shownAccidental != 255;
        for (const QRect& step : s.Sheet->StepSizeRects)
            for (const auto& [tone, symbol] : s.Sheet->ToneSymbolRects)
                EXPECT_FALSE(step.intersects(symbol)) << "step size at " << step.x() << "," << step.y() << " on tone "
                                                      << tone << " at " << symbol.x() << "," << symbol.y();
    }
    EXPECT_GT(accidentals, 0) << "the scales were written with accidentals";
}

} // namespace
} // namespace kv
