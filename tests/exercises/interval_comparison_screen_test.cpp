// The interval comparison screen: creation, a question from setup to sequence, the cue codes, the
// answer with its marks and score, replays after the answer, blinking and reset.
#include "exercises/interval_comparison.h"

#include "core/code_page.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/grading.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"
#include "pitch_test_support.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include "engine/staff.h"

#include <algorithm>

using namespace kv;
using namespace kv::pitchtest;

namespace {

// Members are built in declaration order, so parent exists before CreateIntervalComparisonScreen
// gets its address, and the sound player is swapped before the constructor body runs.
struct CompareScreen : ::testing::Test {
    RecordingShellHooks hooks;
    QWidget parent;
    TIntervalSam* s = CreateIntervalComparisonScreen(&parent);
    TExerciseSetupRec setup = DefaultExerciseSetup();
    TDefinitionsTable table = DefaultDefinitions();
    TPitchPlayback pb{ExIntervalComparison};
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});

    // Setup, Table, Output and Seq are all assigned before SetExerciseSetup and ResetExercise run,
    // so every test starts from a reset screen with two intervals and one play style.
    CompareScreen()
    {
        Settings.Tempo = 90;
        TItemExerciseSetup& b = setup.IntervalComparison;
        std::fill(std::begin(b.Items), std::end(b.Items), 0);
        // Items is zero-based: the Block helper of the model test also stores item i at i - 1, so
        // indices 4 and 7 select items 5 and 8.
        b.Items[4] = b.Items[7] = 1; // major third and fifth
        b.PlayTogether = 1;
        b.PlayUp = b.PlayDown = 0;
        b.RangeChoice = 16;
        b.Keys.LowerLimit = 60;
        b.Keys.UpperLimit = 72;
        b.SameRoot = 0;
        s->Setup = &setup;
        s->Table = &table;
        s->Output = pb.Out.get();
        s->Seq = &pb.Seq;
        s->SetExerciseSetup();
        s->ResetExercise(true);
    }
    ~CompareScreen() override
    {
        // Clearing the navigation tables keeps one test's screen from reaching the next.
        SetSoundPlayer(savedPlayer);
        ClearNavigationTables();
    }
    // A question with A = the fifth from 60 and B = the third from 62.
    void FifthThenThird()
    {
        // The script gives root offsets 0 and 2 over LowerLimit 60 (roots 60 and 62), style 0
        // (together, the only style), A from interval index 1 (the fifth) and B from index 0 (the
        // third). Calls are cleared first so only this question's sequence is checked.
        ScopedRandomScript script({0, 2, 0, 1, 0});
        pb.Seq.Calls.clear();
        s->NewQuestion();
    }
    // Calls carry their track number in front, so a cue on track 1 is counted as "1 cue 47".
    int Count(const std::string& call) const { return int(std::count(pb.Seq.Calls.begin(), pb.Seq.Calls.end(), call)); }
};

} // namespace

TEST_F(CompareScreen, CreatedAsExerciseThree)
{
    EXPECT_EQ(s->ExerciseNumber, 3);
    EXPECT_NE(s->Sheet, nullptr);
    EXPECT_NE(s->Piano, nullptr);
    EXPECT_NE(s->Guitar, nullptr);
    EXPECT_EQ(s->Sheet->ChordMode, 1);
    EXPECT_EQ(s->ButtonStates[1].ImageIndex, 3);
    EXPECT_EQ(s->ButtonStates[2].ImageIndex, 5);
    EXPECT_EQ(s->ButtonStates[3].ImageIndex, 6);
    EXPECT_EQ(s->Button1->text(), QStringLiteral("&A"));
    EXPECT_EQ(s->Button1->font().pointSize(), 36);
    EXPECT_EQ(s->InfoLabel->objectName(), QStringLiteral("tmpLabel_Info"));
    // After reset: only New question, nothing to answer.
    EXPECT_TRUE(s->ButtonStates[0].Enabled);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(s->ButtonStates[size_t(i)].Enabled);
    // QuestionAnswered is 1 after the reset, so the CheckAnswer below finds no open question and
    // counts nothing.
    EXPECT_EQ(s->QuestionAnswered, 1);
    EXPECT_EQ(s->InfoLabel->text(), LanguageToDisplay(LangText406));
    s->CheckAnswer(1);
    EXPECT_EQ(s->AnsweredCount, 0);
}

TEST_F(CompareScreen, FewerThanTwoIntervalsDisableNewQuestion)
{
    // Only item 5 remains, so Generate fails: NewQuestion queues nothing and turns off the New
    // question button.
    setup.IntervalComparison.Items[7] = 0;
    s->SetExerciseSetup();
    pb.Seq.Calls.clear();
    s->NewQuestion();
    EXPECT_TRUE(pb.Seq.Calls.empty());
    EXPECT_FALSE(s->ButtonStates[0].Enabled);
    EXPECT_EQ(s->QuestionAnswered, 1);
}

TEST_F(CompareScreen, NewQuestionPlaysBothIntervalsAndCuesFrameThem)
{
    FifthThenThird();
    EXPECT_EQ(s->QuestionAnswered, 0);
    EXPECT_EQ(s->PlayCount, 1);
    // RangeLow is the lower root, 60. RangeHigh is the higher top tone: the fifth reaches 60 + 7 =
    // 67, the third only 62 + 4 = 66.
    EXPECT_EQ(s->RangeLow, 60);
    EXPECT_EQ(s->RangeHigh, 67);
    EXPECT_EQ(pb.Seq.Calls.back(), "start");
    const auto t1 = pb.Seq.Track(1);
    // A new question pauses 400 ms, once, between A and B. Without a time limit no cue 47 is
    // queued, and cue 45 ends the track.
    EXPECT_EQ(std::count(t1.begin(), t1.end(), "wait 400"), 1);
    EXPECT_EQ(t1.back(), "cue 45");
    EXPECT_EQ(Count("1 cue 47"), 0);
    EXPECT_FALSE(s->Shape1->isHidden());
    EXPECT_EQ(s->Shape1->property("Colour").toUInt(), ComparePlayingColour);
    EXPECT_TRUE(s->Shape2->isHidden());
    EXPECT_TRUE(s->ButtonStates[4].Enabled);
    EXPECT_EQ(s->CheckedPlayStyleAction, 0);
    EXPECT_EQ(s->InfoLabel->text(), LanguageToDisplay(LangText615));

    // Cue 41 moves the frame from A to B. Cue 42 hides it and enables answer button 1. Cue 45 ends
    // playback, turning off state 4, which was on while playing.
    s->HandleCommand(41); // B starts
    EXPECT_TRUE(s->Shape1->isHidden());
    EXPECT_FALSE(s->Shape2->isHidden());
    s->HandleCommand(42); // B ended
    EXPECT_TRUE(s->Shape2->isHidden());
    EXPECT_TRUE(s->ButtonStates[1].Enabled);
    s->HandleCommand(44); // not ours: ignored
    s->HandleCommand(45); // playback ended
    EXPECT_FALSE(s->ButtonStates[4].Enabled);
    EXPECT_TRUE(s->ButtonStates[3].Enabled);

    // With a time limit the question queues cue 47, which starts the limit with its seconds.
    s->TimeLimitOn = 1;
    // The hooks report a 9 second limit; handling cue 47 starts the time-limit timer with that
    // number as its tag.
    hooks.answerTimeLimit = 9;
    FifthThenThird();
    EXPECT_EQ(Count("1 cue 47"), 1);
    s->HandleCommand(47);
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::QuestionTimeLimit));
    EXPECT_EQ(hooks.TimerTag(ShellTimer::QuestionTimeLimit), 9);

    // Auto repeat under a replay limit.
    s->AutoRepeat = 1;
    // With PlayCount 1 under ReplayLimit 2 the auto-repeat timer is armed; once PlayCount reaches
    // 2 it stays off.
    s->ReplayLimit = 2;
    s->HandleCommand(47);
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::AutoRepeatQuestion));
    hooks.SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    s->PlayCount = 2;
    s->HandleCommand(47);
    EXPECT_FALSE(hooks.TimerEnabled(ShellTimer::AutoRepeatQuestion));
}

TEST_F(CompareScreen, RepeatPausesLongerAndRunsTheTimeLimitAtOnce)
{
    FifthThenThird();
    s->HandleCommand(45);
    s->TimeLimitOn = 1;
    pb.Seq.Calls.clear();
    // A repeat pauses 800 ms and queues no cue 47; the time limit starts at once instead. The
    // answer buttons stay off while it plays.
    s->PlayQuestion();
    EXPECT_EQ(s->PlayCount, 2);
    const auto t1 = pb.Seq.Track(1);
    EXPECT_EQ(std::count(t1.begin(), t1.end(), "wait 800"), 1);
    EXPECT_EQ(Count("1 cue 47"), 0);
    EXPECT_EQ(t1.back(), "cue 45");
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::QuestionTimeLimit));
    EXPECT_FALSE(s->ButtonStates[1].Enabled);
    EXPECT_FALSE(s->ButtonStates[3].Enabled);
    EXPECT_TRUE(s->ButtonStates[4].Enabled);
}

TEST_F(CompareScreen, RightAnswerScoresAndShowsBothIntervals)
{
    FifthThenThird();
    // The fifth (7 semitones) is larger than the third (4), so A is right: one point and a last
    // score of 100.
    s->Button1Click(); // A, the fifth, is larger
    EXPECT_EQ(s->QuestionAnswered, 1);
    EXPECT_EQ(s->AnswerCorrect, 1);
    EXPECT_EQ(s->AnsweredCount, 1);
    EXPECT_EQ(s->ScoreSum, 1);
    EXPECT_EQ(s->LastScore, 100);
    EXPECT_EQ(s->Model.CorrectAnswer, 1);
    EXPECT_EQ(s->InfoLabel->text(), LanguageToDisplay(LangText230));
    EXPECT_FALSE(s->Shape1->isHidden());
    EXPECT_EQ(s->Shape1->property("Colour").toUInt(), CompareCorrectColour);
    EXPECT_TRUE(s->Shape2->isHidden());
    // After the answer each button shows its interval's name in a 14 point font instead of the 36
    // point letter. A used index 1 and B index 0.
    EXPECT_EQ(s->Button1->text(), LanguageToDisplay(s->Model.Intervals[1].Name));
    EXPECT_EQ(s->Button2->text(), LanguageToDisplay(s->Model.Intervals[0].Name));
    EXPECT_EQ(s->Button1->font().pointSize(), 14);
    EXPECT_EQ(s->Model.TonesA[2].note, 62); // B behind A for the displays
    EXPECT_EQ(s->Model.TonesA[3].mark, 3);
    for (int i = 0; i <= 3; ++i)
        EXPECT_TRUE(s->ButtonStates[size_t(i)].Enabled);
    // The right frame blinks on a 200 ms timer.
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::AnswerButtonBlink));
    EXPECT_EQ(hooks.timerInterval[size_t(ShellTimer::AnswerButtonBlink)], 200);

    // Answering again changes nothing.
    s->CheckAnswer(2);
    EXPECT_EQ(s->AnsweredCount, 1);
    EXPECT_EQ(s->ScoreSum, 1);

    // Four blink steps toggle the right frame and end with it shown.
    for (int i = 0; i < 4; ++i)
        s->Timer1Timer();
    EXPECT_FALSE(s->Shape1->isHidden());
    EXPECT_FALSE(hooks.TimerEnabled(ShellTimer::AnswerButtonBlink));
    EXPECT_EQ(s->BlinkCount, 0);
}

TEST_F(CompareScreen, WrongAnswersAndTimeOutScoreNothing)
{
    // Answer 2 is wrong and 0 is a time-out. Both score nothing but still count as answered, and
    // both frames show: the right one and the wrong one in its colour.
    for (int answer : {2, 0}) {
        FifthThenThird();
        const int scoreBefore = s->ScoreSum;
        s->CheckAnswer(answer);
        EXPECT_EQ(s->AnswerCorrect, 0);
        EXPECT_EQ(s->ScoreSum, scoreBefore);
        EXPECT_EQ(s->LastScore, 0);
        EXPECT_EQ(s->InfoLabel->text(), LanguageToDisplay(LangText233));
        EXPECT_FALSE(s->Shape1->isHidden()); // the right one, green
        EXPECT_FALSE(s->Shape2->isHidden()); // the other, red
        EXPECT_EQ(s->Shape2->property("Colour").toUInt(), CompareWrongColour);
    }
    EXPECT_EQ(s->AnsweredCount, 2);

    // Auto new question only after a right answer when the mode asks so.
    s->AutoNewQuestion = 1;
    // With AutoNewMode 1 the auto-new-question timer starts only after a right answer.
    s->AutoNewMode = 1;
    FifthThenThird();
    s->CheckAnswer(2);
    EXPECT_FALSE(hooks.TimerEnabled(ShellTimer::AutoNewQuestion));
    FifthThenThird();
    s->CheckAnswer(1);
    EXPECT_TRUE(hooks.TimerEnabled(ShellTimer::AutoNewQuestion));
}

TEST_F(CompareScreen, ButtonsAfterTheAnswerOnlyReplayTheirInterval)
{
    FifthThenThird();
    s->HandleCommand(45);
    s->CheckAnswer(1);
    pb.Seq.Calls.clear();
    // After the answer a button replays only its own interval, B from 62 and 66, with no pause and
    // no answer counted, then cue 45.
    s->Button2Click();
    EXPECT_EQ(s->AnsweredCount, 1);
    EXPECT_EQ(
        pb.Seq.Track(1),
        (std::vector<std::string>{"on 0 62 70", "on 0 66 70", "wait 1344", "off 0 62 0", "off 0 66 0", "cue 45"}));
    EXPECT_EQ(pb.Seq.Calls.back(), "start");
    pb.Seq.Calls.clear();
    s->Button1Click();
    EXPECT_EQ(pb.Seq.Track(1).front(), "on 0 60 70");
    EXPECT_EQ(s->AnsweredCount, 1);

    // Cue 42 after the answer shows the result colours again.
    s->HandleCommand(41);
    s->HandleCommand(42);
    EXPECT_FALSE(s->Shape1->isHidden());
    EXPECT_EQ(s->Shape1->property("Colour").toUInt(), CompareCorrectColour);
}

TEST_F(CompareScreen, ReplayLimitBlocksSingleReplaysBeforeTheAnswer)
{
    // With ReplayLimit 1 the first play uses the whole limit, so neither single replay queues
    // anything before the answer. After the answer the limit no longer applies.
    s->ReplayLimit = 1;
    FifthThenThird();
    s->HandleCommand(45);
    EXPECT_FALSE(s->ButtonStates[1].Enabled); // the limit is reached
    pb.Seq.Calls.clear();
    s->PlaySelected();
    s->Button3Function();
    EXPECT_TRUE(pb.Seq.Calls.empty());
    EXPECT_EQ(s->PlayCount, 1);
    s->CheckAnswer(1);
    s->Button3Function();
    EXPECT_FALSE(pb.Seq.Calls.empty());
}

TEST_F(CompareScreen, UserStopWithoutLimitStopsAutoRepeat)
{
    s->AutoRepeat = 1;
    FifthThenThird();
    // A stop with the first argument true sets UserStopped, cancels auto repeat, hides the frame
    // and turns off state 4.
    s->StopPlaying(true, false);
    EXPECT_EQ(s->UserStopped, 1);
    EXPECT_FALSE(hooks.TimerEnabled(ShellTimer::AutoRepeatQuestion));
    EXPECT_TRUE(s->Shape1->isHidden());
    EXPECT_FALSE(s->ButtonStates[4].Enabled);
}

TEST_F(CompareScreen, PanelsLayoutAndPaintAfterTheAnswer)
{
    // At 1000 by 760 the buttons stand 209 px apart and each frame starts 8 px left of its button.
    s->resize(1000, 760);
    s->FormResize();
    s->UpdateInstrumentPanels(2 | 4 | 8);
    EXPECT_FALSE(s->PaintBox_Staff->isHidden());
    EXPECT_FALSE(s->PaintBox_Piano->isHidden());
    EXPECT_EQ(s->Button2->x() - s->Button1->x(), 209);
    EXPECT_EQ(s->Shape2->x() - s->Button1->x(), 201);
    EXPECT_EQ(s->Sheet->FrameHeight, 215);
    FifthThenThird();
    s->CheckAnswer(2);
    for (QWidget* w : {s->PaintBox_Staff, s->PaintBox_Piano, s->PaintBox_Guitar})
        EXPECT_FALSE(w->grab().isNull());
    // The staff wrote both intervals' notes (x of each head set by the drawing).
    EXPECT_LT(s->Model.TonesA[0].x, s->Model.TonesA[2].x);

    // With flag 8 alone the piano and guitar panels hide; with 0 the scroll bar hides too.
    s->UpdateInstrumentPanels(8);
    EXPECT_TRUE(s->PaintBox_Piano->isHidden());
    EXPECT_TRUE(s->PaintBox_Guitar->isHidden());
    s->UpdateInstrumentPanels(0);
    EXPECT_TRUE(s->ScrollBar1->isHidden());
}
