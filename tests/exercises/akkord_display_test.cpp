// Display of the pitch screen: the answer-button grid, the given first tone, the display range and
// painting a marked question on staff, piano and fretboard.
#include "exercises/akkord.h"
#include "exercises/akkord_display.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "engine/grading.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"
#include "pitch_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cstdlib>
#include <QWidget>

using namespace kv;
using namespace kv::pitchtest;

TEST(PitchDisplay, AnswerButtonGrid) {
    // 1024 pixels, buttons 75 wide: 11 columns; 14 items in two rows.
    TAnswerButtonGrid g = LayoutAnswerButtons(1024, 75, 14, 100);
    EXPECT_EQ(g.Columns, (1024 - 16) / 86);
    EXPECT_EQ(g.Rows, 2);
    EXPECT_EQ(g.AreaHeight, 2 * 25 + 10 + 10 + 10);
    EXPECT_EQ(g.Buttons[0], QRect(8, 110, (1008 - 10 * 11) / 11, 25));
    EXPECT_EQ(g.Buttons[11].top(), 145);
    EXPECT_EQ(g.Buttons[11].left(), 8);
    // A narrow window puts every button in one column.
    g = LayoutAnswerButtons(60, 75, 3, 0);
    EXPECT_EQ(g.Columns, 1);
    EXPECT_EQ(g.Rows, 3);
    EXPECT_EQ(LayoutAnswerButtons(800, 75, 0, 0).AreaHeight, 0);
}

namespace {
struct DisplayFixture : ::testing::Test {
    RecordingShellHooks hooks;
    QWidget parent;
    std::map<int, TAkkord*> screens = CreatePitchScreens(&parent);
    TExerciseSetupRec setup = DefaultExerciseSetup();
    TDefinitionsTable table = DefaultDefinitions();
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});

    TAkkord& Screen(int exercise, TPitchPlayback& pb) {
        TAkkord& s = *screens.at(exercise);
        s.Setup = &setup;
        s.Table = &table;
        s.Output = pb.Out.get();
        s.Seq = &pb.Seq;
        s.ShowError = [](const std::string&) {};
        s.resize(1000, 700);
        s.SetExerciseSetup();
        s.ResetExercise(true);
        s.BuildAnswerButtons();
        s.UpdateInstrumentPanels(1 | 2 | 4 | 8);
        return s;
    }
    ~DisplayFixture() override {
        SetSoundPlayer(savedPlayer);
        ClearNavigationTables();
    }
};
} // namespace

TEST_F(DisplayFixture, GivenFirstToneStaysOrIsReplaced) {
    TPitchPlayback pb(1);
    TAkkord& s = Screen(1, pb);
    s.ShowFirstToneOn = 1;
    s.NoteIdentification = NoteModeAbsolute;
    RandomSeed(3);
    s.NewQuestion();
    ASSERT_EQ(s.Answer.Count, 1);
    // The first tone, or the last when the chord is played downwards.
    const int given = s.Model.PlayStyle == 6 ? s.Model.ToneCount - 1 : 0;
    EXPECT_EQ(s.FirstToneIndex, given);
    EXPECT_EQ(s.Answer.Tones[0].note, s.Model.QuestionTones[size_t(given)].note);
    EXPECT_EQ(s.FirstToneState, 0);
    // The rest of the chord completes it: the given tone counts.
    for (int i = 0; i < s.Model.ToneCount; ++i)
        if (i != given)
            s.InsertAnswerTone(s.Model.QuestionTones[size_t(i)], false, 1);
    s.Button3Function();
    EXPECT_TRUE(s.LastMark.Correct);
    EXPECT_EQ(s.DisplayCount(), s.Answer.Count); // a correct answer shows only the answer

    s.NoteIdentification = NoteModeRelative;
    s.NewQuestion();
    EXPECT_EQ(s.FirstToneState, 2);
    EXPECT_EQ(s.Answer.Tones[0].mark, 0); // a reference only
    TQuestionTone t;
    t.note = int8_t(s.Model.QuestionTones[size_t(s.FirstToneIndex)].note + 7);
    s.InsertAnswerTone(t, false, 1);
    EXPECT_EQ(s.Answer.Count, 1);
    EXPECT_EQ(s.Answer.Tones[0].note, t.note); // the student's first tone replaced it
    s.ShowFirstTone(false, true);
    EXPECT_EQ(s.FirstToneIndex, -1);
}

TEST_F(DisplayFixture, WrongAnswerShowsBothAndPaints) {
    for (int exercise : {1, 2, 8, 10, 12}) {
        SCOPED_TRACE(exercise);
        TPitchPlayback pb(exercise);
        TAkkord& s = Screen(exercise, pb);
        RandomSeed(uint64_t(exercise));
        s.NewQuestion();
        ASSERT_GT(s.Model.ToneCount, 0);
        parent.resize(1000, 700);
        s.ArrangeLayout();
        EXPECT_TRUE(AnswerButtons[1]->isVisibleTo(&s));
        if (exercise != 10) {
            TQuestionTone t;
            t.note = 40;
            s.InsertAnswerTone(t, false, 1);
        }
        s.Button3Function();
        EXPECT_FALSE(s.LastMark.Correct);
        if (exercise != 10) {
            EXPECT_EQ(s.DisplayCount(), s.Answer.Count + s.Model.ToneCount);
        }
        // KV_PITCH_PICTURE=<folder> keeps a picture of each marked screen.
        if (const char* folder = std::getenv("KV_PITCH_PICTURE")) {
            s.show();
            s.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/pitch_%1.png").arg(exercise));
        }
        // Every pane paints the marked question.
        for (QWidget* w : {s.Staff_Paintbox, s.Piano_PaintBox, s.Guitar_PaintBox}) {
            w->resize(std::max(w->width(), 400), std::max(w->height(), 120));
            const QImage image = w->grab().toImage();
            EXPECT_FALSE(image.isNull());
        }
    }
}

TEST_F(DisplayFixture, ToneNamesShrinkTheLabelToNinePoints) {
    TPitchPlayback pb(8);
    TAkkord& s = Screen(8, pb);
    s.resize(120, 400);
    QFont f = s.InfoLabel->font();
    f.setPointSize(20);
    s.InfoLabel->setFont(f);
    RandomSeed(5);
    s.NewQuestion();
    for (int n = 50; n < 62; ++n) {
        TQuestionTone t;
        t.note = int8_t(n);
        s.InsertAnswerTone(t, false, 1);
    }
    EXPECT_EQ(s.InfoLabel->font().pointSize(), 9);
    EXPECT_FALSE(s.InfoLabel->text().isEmpty());
}
