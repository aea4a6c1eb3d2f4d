// Grading: the feedback grade of a score, the sound chosen by correctness, the score display.
#include "engine/grading.h"

#include "core/data_files.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/exercise_base.h"
#include "engine/shell_hooks.h"
#include "platform/clock.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Grading, FeedbackLevelBoundaries)
{
    struct Case {
        int score, passMark, level;
    };
    // The cases trace the grade bands. A score of 100 is level 1. A score at or above the pass
    // mark is level 2, even for 20 of 20. Below the pass mark, scores above 20 are level 3 and
    // scores of 20 or less are level 4. A pass mark above 100, as in 21 of 101, only lowers the
    // grade.
    const Case cases[] = {
        {100, 100, 1}, {100, 50, 1}, {99, 90, 2}, {90, 90, 2},  {89, 90, 3},  {21, 90, 3},
        {20, 90, 4},   {0, 90, 4},   {20, 20, 2}, {21, 101, 3}, {99, 100, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FeedbackLevel(c.score, c.passMark), c.level) << c.score << " with pass mark " << c.passMark;
        // The picture index is 12 plus the level, so level 3 gives 15; indexes 0 and 7 lie outside
        // the levels and give -1.
        EXPECT_EQ(FeedbackPictureIndex(c.level), 12 + c.level);
    }
    EXPECT_EQ(FeedbackPictureIndex(0), -1);
    EXPECT_EQ(FeedbackPictureIndex(7), -1);
}

// Settings and hooks for one test, with a scripted sound player that records what it plays.
struct FeedbackFixture : ::testing::Test {
    // Settings is global, so SetUp saves it whole and TearDown restores it. Both sounds are named
    // here so that each feedback call can be traced to a file.
    void SetUp() override
    {
        saved = Settings;
        Settings.SoundEffects = 1;
        Settings.CorrectSound = "Correct.wav";
        Settings.WrongSound = "Wrong.wav";
        Settings.PassMark = 80;
        // SetSoundPlayer returns the player it replaces, which TearDown puts back; the recording
        // player reports every play as successful.
        previous = SetSoundPlayer({[this](const std::string& f) {
                                       played.push_back(f);
                                       return true;
                                   },
                                   nullptr});
    }
    void TearDown() override
    {
        SetSoundPlayer(previous);
        Settings = saved;
    }
    TSettingsRec saved;
    TSoundPlayer previous;
    std::vector<std::string> played;
    VirtualClock clock;
    RecordingShellHooks hooks;
};

// The icon's Tag is 12 plus the level graded from LastScore against a pass mark of 80. A score of
// 50 is level 3, giving 15, and a score of 100 is level 1, giving 13. The sound follows the
// correctness flag instead, so the full score answered wrongly still plays the wrong sound.
TEST_F(FeedbackFixture, SoundFollowsCorrectnessNotTheGrade)
{
    TExerciseBaseClass s;
    s.SetExerciseNumber(9);
    s.LastScore = 50;
    s.AnswerFeedback(true); // counted correct by the screen, graded 3
    EXPECT_EQ(s.FeedbackIcon->property("Tag").toInt(), 15);
    s.LastScore = 100;
    s.AnswerFeedback(false);
    EXPECT_EQ(s.FeedbackIcon->property("Tag").toInt(), 13);
    // Played files are the configured names prefixed with MediaPath.
    EXPECT_EQ(played, (std::vector<std::string>{MediaPath + "Correct.wav", MediaPath + "Wrong.wav"}));

    // An empty sound name, or SoundEffects set to 0, plays nothing, so only the two earlier sounds
    // are recorded.
    Settings.WrongSound = ""; // no sound named: nothing plays
    s.AnswerFeedback(false);
    Settings.SoundEffects = 0;
    s.AnswerFeedback(true);
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(FeedbackFixture, ScoreDisplayOfBothKindsOfExercise)
{
    // The language texts are globals; they are replaced with simple formats to make the expected
    // strings readable, and restored at the end.
    const LangString saved220 = LangText220, saved241 = LangText241, saved242 = LangText242, saved243 = LangText243,
                     saved244 = LangText244;
    LangText220 = "%d of %d";
    LangText241 = "%d%%";
    LangText242 = "mean %d%%";
    LangText243 = "%d answers, last %d%%";
    LangText244 = "%d/%d";

    // Exercise 1 shows correct answers of total: 2 of 3 is 66.67 percent, shown as 67.
    TScoreDisplay d = ComputeScoreDisplay(1, 3, 2, 0, true); // 2 correct of 3: rounded half up
    EXPECT_EQ(d.Progress, 67);
    EXPECT_EQ(d.CorrectTotal, QStringLiteral("2 of 3"));
    EXPECT_EQ(d.Score, QStringLiteral("67%"));
    // With no answers the progress is 0 and no division by zero happens.
    d = ComputeScoreDisplay(12, 0, 0, 0, true);
    EXPECT_EQ(d.Progress, 0);
    EXPECT_EQ(d.CorrectTotal, QStringLiteral("0 of 0"));

    // Exercise 5 shows a mean: a sum of 125 over 2 answers is 62.5, truncated to 62, while the
    // score label shows the count and the last score.
    d = ComputeScoreDisplay(5, 2, 125, 75, true); // scores 50 and 75: the mean truncates
    EXPECT_EQ(d.Progress, 62);
    EXPECT_EQ(d.Score, QStringLiteral("2 answers, last 75%"));
    EXPECT_EQ(d.CorrectTotal, QStringLiteral("mean 62%"));
    // Without room for the score label, the count and last score move into CorrectTotal through
    // LangText244, and Score stays empty.
    d = ComputeScoreDisplay(5, 2, 125, 75, false); // no room for the score label
    EXPECT_EQ(d.CorrectTotal, QStringLiteral("2/75"));
    EXPECT_TRUE(d.Score.isEmpty());
    // With no answers in this kind, the score label is empty and the mean is 0.
    d = ComputeScoreDisplay(11, 0, 0, 0, true);
    EXPECT_EQ(d.Progress, 0);
    EXPECT_TRUE(d.Score.isEmpty());
    EXPECT_EQ(d.CorrectTotal, QStringLiteral("mean 0%"));

    // When the format does not match its arguments, the raw text is shown instead of a formatted
    // one.
    LangText241 = "%s broken"; // a text that does not fit its arguments is shown as it stands
    EXPECT_EQ(ComputeScoreDisplay(1, 1, 1, 0, true).Score, QStringLiteral("%s broken"));

    // ShowScore hands its results to the shell hooks: 310 over 4 answers is 77.5, shown as a mean
    // of 77.
    TExerciseBaseClass s; // the screen writes through the main window's displays
    s.SetExerciseNumber(4);
    s.AnsweredCount = 4;
    s.ScoreSum = 310;
    s.LastScore = 90;
    hooks.scoreLabelVisible = true;
    s.ShowScore();
    EXPECT_EQ(hooks.progress, 77);
    EXPECT_EQ(hooks.scoreText, QStringLiteral("4 answers, last 90%"));
    EXPECT_EQ(hooks.correctTotalText, QStringLiteral("mean 77%"));

    LangText220 = saved220;
    LangText241 = saved241;
    LangText242 = saved242;
    LangText243 = saved243;
    LangText244 = saved244;
}

// Each level from 1 to 6 draws a 41 by 41 picture with a transparent corner and an opaque point
// near the bottom centre. Level 0 gives a null picture, and levels 1 and 4 differ.
TEST(Grading, FeedbackPicturesAreRoundIconsWithTransparentCorners)
{
    for (int level = 1; level <= 6; ++level) {
        const QImage img = DrawFeedbackPicture(level).toImage();
        ASSERT_EQ(img.size(), QSize(41, 41)) << level;
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << level;
        EXPECT_EQ(qAlpha(img.pixel(20, 35)), 255) << level;
    }
    EXPECT_TRUE(DrawFeedbackPicture(0).isNull());
    EXPECT_NE(DrawFeedbackPicture(1).toImage(), DrawFeedbackPicture(4).toImage());
}

} // namespace
} // namespace kv
