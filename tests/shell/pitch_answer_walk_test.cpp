// The answer of the pitch screens in the running program, as a student enters it: the given first
// note switched on over an entered answer and undone, a melody's score and verdict, and the prompt
// after a verdict.
#include "pitch_screen_walk.h"

#include "core/code_page.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/staff.h"
#include "shell/main_window/note_entry_commands.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kv {
namespace {

std::vector<int> AnswerNotes(const TAkkord& s)
{
    std::vector<int> notes;
    for (int i = 0; i < s.Answer.Count; ++i)
        notes.push_back(s.Answer.Tones[size_t(i)].note);
    return notes;
}

// Chord identification, F5, "Show first note" off, the other notes of the chord clicked, the first
// note on again, Ctrl+Z: the notes went as one group and come back as one, in note order beside the
// given note, and the label names what the staff shows. In every note identification mode.
TEST_F(PitchScreenWalk, GivingTheFirstNoteOverAnAnswerIsUndoneWholeInNoteOrder)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        KvintarisProgram program(options);
        TAkkord& s = EnterChordsWithGivenNote(program, mode);
        QAction* given = w->NoteCommands()->Menub_ShowFirstTone;
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9); // the question is heard
        ASSERT_FALSE(s.QuestionAnswered);
        ASSERT_GE(s.Model.ToneCount, 3);
        ASSERT_EQ(s.Answer.Count, 1);
        const QString prompt = s.InfoLabel->text();
        const int first = s.FirstToneIndex;
        ASSERT_GE(first, 0);

        SetCheck(given, false);
        ASSERT_EQ(s.Answer.Count, 0);
        for (int i = 0; i < s.Model.ToneCount; ++i)
            if (i != first)
                ClickPianoKey(s, s.Model.QuestionTones[size_t(i)].note);
        ASSERT_EQ(s.Answer.Count, s.Model.ToneCount - 1);
        ASSERT_NE(s.InfoLabel->text(), prompt) << "the entered notes are named";

        SetCheck(given, true);
        EXPECT_EQ(AnswerNotes(s), std::vector<int>{s.Model.QuestionTones[size_t(first)].note});
        EXPECT_EQ(s.InfoLabel->text().toStdString(), prompt.toStdString()) << "only the given note is left";
        ASSERT_TRUE(CommandAction(*w, "Action_ExCtrl_Undo")->isEnabled());

        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        // Absolute: the given note stays and counts; otherwise the entered notes replace it.
        std::vector<int> expected;
        for (int i = 0; i < s.Model.ToneCount; ++i)
            if (i != first || mode == 0)
                expected.push_back(s.Model.QuestionTones[size_t(i)].note);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(AnswerNotes(s), expected) << "one Ctrl+Z brings the notes back, in note order";
        // The label names the notes in the staff's order.
        const QString label = s.InfoLabel->text();
        const uint8_t keyFlag = s.Sheet->ShowKey || s.Model.PlayTonic ? 1 : 0;
        qsizetype at = 0;
        for (int i = 0; i < s.Answer.Count; ++i) {
            const QString name = LanguageToDisplay(
                ToneNameBySystem(s.Answer.Tones[size_t(i)], s.Model.StaffKey, keyFlag));
            at = label.indexOf(name, at);
            ASSERT_GE(at, 0) << name.toStdString() << " in " << label.toStdString();
            at += name.size();
        }

        QTest::keyClick(w, Qt::Key_F8); // Answer
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_TRUE(s.AnswerCorrect) << s.InfoLabel->text().toStdString();
    }
}

// A melody of three notes with its first note given: the verdict and the score count the same
// notes, the two the student writes.
TEST_F(PitchScreenWalk, AMelodysVerdictAndScoreCountTheSameNotes)
{
    for (int right : {0, 1, 2}) {
        SCOPED_TRACE(right);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, 9);
        MelodySetup(ExerciseSetup.MelodicDictation, false, 3);
        SetupChanged();
        Inputs(false, true);
        SetCheck(w->NoteCommands()->NoteIdentificationItems[0], true);
        SetCheck(w->NoteCommands()->Menub_ShowFirstTone, true);
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9);
        ASSERT_EQ(s.Model.ToneCount, 3);
        ASSERT_EQ(s.Answer.Count, 1) << "the first note is given";
        for (int i = 1; i <= 2; ++i)
            ClickPianoKey(s, s.Model.QuestionTones[size_t(i)].note + (i <= right ? 0 : 1));
        QTest::keyClick(w, Qt::Key_F8);
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_EQ(s.LastScore, right * 100 / 2);
        const std::string verdict = right == 2 ? LangText230 : Format(LangText1810, {right, 2});
        EXPECT_EQ(s.InfoLabel->text().toStdString(), LanguageToDisplay(verdict).toStdString());
    }
}

// The verdict is set large; the prompt of the next question is in the screen's font again, as the
// first prompt was (interval singing writes its own prompt).
TEST_F(PitchScreenWalk, ThePromptAfterAVerdictIsInTheScreensFont)
{
    for (int exercise : {1, 12}) {
        SCOPED_TRACE(exercise);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, exercise);
        Inputs(false, true);
        QTest::keyClick(w, Qt::Key_F5);
        const QFont prompt = s.InfoLabel->font();
        QTest::keyClick(w, Qt::Key_F8); // Answer, with no notes: a verdict
        ASSERT_TRUE(s.QuestionAnswered);
        ASSERT_NE(s.InfoLabel->font().pointSize(), prompt.pointSize()) << "the verdict is larger";
        QTest::keyClick(w, Qt::Key_F5);
        ASSERT_FALSE(s.QuestionAnswered);
        EXPECT_EQ(s.InfoLabel->font().toString().toStdString(), prompt.toString().toStdString());
    }
}

// Chord progressions, F5, and a chord clicked on the piano while the progression still plays: the
// chord sounds in its place, and once it has sounded the screen is no longer playing: Stop is grey
// and Repeat and Play my answer are on offer, as after any playing.
TEST_F(PitchScreenWalk, AChordClickedWhileTheProgressionPlaysEndsThePlaying)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 10);
    Inputs(false, true);
    if (!w->NoteCommands()->Menub_PlayToneOnClick->isChecked())
        SetCheck(w->NoteCommands()->Menub_PlayToneOnClick, true);
    QTest::keyClick(w, Qt::Key_F5);
    ASSERT_GE(s.Model.ToneCount, 2);
    ASSERT_TRUE(QuestionActions[4]->isEnabled()) << "the progression plays";
    ClickPianoKey(s, s.Model.Root);
    ASSERT_NE(s.Answer.Tones[0].note, 0) << "the chord is entered";
    // A minute passes on the sequencer: whatever was queued has sounded and said so.
    for (int ms = 0; ms < 60000; ms += 10) {
        sequencer.AdvanceTo(sequencer.NowNs() + 10'000'000);
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_FALSE(QuestionActions[4]->isEnabled()) << "Stop stays on with nothing playing";
    EXPECT_TRUE(QuestionActions[1]->isEnabled()) << "Repeat";
    EXPECT_TRUE(QuestionActions[2]->isEnabled()) << "Play my answer";
    EXPECT_TRUE(QuestionActions[3]->isEnabled()) << "Answer";
    EXPECT_FALSE(s.QuestionAnswered);
}

} // namespace
} // namespace kv
