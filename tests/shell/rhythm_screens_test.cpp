// The four rhythm screens in the running program, worked as a student works them: the claps, the
// note entry and the answer buttons, with the sequencer and the clock moved on by the test.
#include "rhythm_screens.h"

#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/clap_pad.h"
#include "engine/navigation.h"
#include "engine/rhythm.h"
#include "engine/rhythm_drawing.h"
#include "engine/rhythm_glyphs.h"
#include "engine/staff.h"
#include "exercises/rhythm_correction.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_notate.h"
#include "exercises/rhythm_reading.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "exercises/clap_screens.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kv {
namespace {

constexpr int kEntryFirst = RhythmListCapacity + 1;

// ---------------------------------------------------------------- rhythm dictation

// Clicks into the entry staff of bar 1 just before its bar line, with the note value of the action.
void WriteNote(TKvintarisMain& main, TRhythmNotate& screen, const char* valueAction)
{
    CommandAction(main, valueAction)->trigger();
    const tNotationRhythm& r = *screen.Rhythm;
    const QPoint at(r.BarLineX[1][1] - 3, r.BarRow[1][1] * RhythmRowHeight + RhythmLineY);
    QTest::mouseClick(screen.PaintBox_Staff, Qt::LeftButton, {}, at);
    screen.PaintBox_Staff->grab(); // the entry drawn as the student sees it
}

TEST_F(RhythmScreens, DictationNamesTheExtraNotesThatCostPoints)
{
    TRhythmExerciseSetup setup = Block({.TimeSignatures = {4}, .Plain = {2}, .Bars = 1});
    KvintarisProgram program(options);
    TKvintarisMain* main = Enter(program, 11, &ExerciseSetup.RhythmDictation, setup);
    auto* screen = dynamic_cast<TRhythmNotate*>(main->CurrentScreen());
    ASSERT_TRUE(screen);
    QuestionActions[0]->trigger();
    Wait(6000);
    const tNotationRhythm& r = *screen->Rhythm;
    ASSERT_EQ(r.NoteCountOf(0), 2) << "the question is half, half";
    ASSERT_FALSE(LangText818.empty()) << "the language file names them";
    ASSERT_FALSE(LangText819.empty());
    // Note lengths are not marked (Exercise settings ▸ Evaluate note length off).
    QAction* lengths = CommandAction(*main, "Menub_EvaluateNoteLength");
    if (lengths->isChecked())
        lengths->trigger();
    ASSERT_EQ(r.EvaluateLength, 0);

    // Quarter, quarter, half against half, half: both halves are found, one quarter is too many.
    WriteNote(*main, *screen, "Action_Note_quarter");
    WriteNote(*main, *screen, "Action_Note_quarter");
    WriteNote(*main, *screen, "Action_Note_half");
    auto written = [&] {
        std::string out;
        for (int i = kEntryFirst; i <= r.LastIndex(1); ++i)
            out += (r.Notes[size_t(i)].Rest ? "r" : "") + std::to_string(r.Notes[size_t(i)].Value) + " ";
        return out;
    };
    ASSERT_EQ(written(), "3 3 2 ");
    QuestionActions[3]->trigger(); // Answer
    ASSERT_TRUE(screen->QuestionAnswered);
    EXPECT_EQ(screen->LastScore, 50);
    const QString text = Info(screen);
    EXPECT_TRUE(text.contains(Display(Format(LangText818, {1})))) << text.toStdString();
    EXPECT_FALSE(text.contains(Display(Format(LangText819, {1})))) << "none is missing: " << text.toStdString();

    // With the lengths marked, the first half is written wrong too: that is said as well.
    QuestionActions[0]->trigger();
    Wait(6000);
    lengths->trigger();
    ASSERT_EQ(r.EvaluateLength, 1);
    WriteNote(*main, *screen, "Action_Note_quarter");
    WriteNote(*main, *screen, "Action_Note_quarter");
    WriteNote(*main, *screen, "Action_Note_half");
    QuestionActions[3]->trigger();
    EXPECT_EQ(screen->LastScore, 0);
    EXPECT_TRUE(Info(screen).contains(Display(Format(LangText818, {1}))));
    EXPECT_TRUE(Info(screen).contains(Display(Format(LangText819, {1})))) << Info(screen).toStdString();
}

TEST_F(RhythmScreens, DictationFillsAnEmptyBarOfThreeFourWithAWholeRest)
{
    TRhythmExerciseSetup setup = Block({.TimeSignatures = {3}, .Plain = {3}, .Bars = 2});
    KvintarisProgram program(options);
    TKvintarisMain* main = Enter(program, 11, &ExerciseSetup.RhythmDictation, setup);
    auto* screen = dynamic_cast<TRhythmNotate*>(main->CurrentScreen());
    ASSERT_TRUE(screen);
    QuestionActions[0]->trigger();
    const tNotationRhythm& r = *screen->Rhythm;
    ASSERT_EQ(r.BarTicks, 2016);
    auto wholeBarRests = [&] {
        std::vector<std::string> out;
        for (int i = kEntryFirst; i <= r.LastIndex(1); ++i) {
            const TRhythmNote& n = r.Notes[size_t(i)];
            out.push_back(std::to_string(n.Bar) + (n.Rest ? " rest " : " note ") + std::to_string(n.Value)
                          + (n.Kind == 1 ? "." : "") + " " + std::to_string(n.Ticks));
        }
        return out;
    };
    EXPECT_EQ(wholeBarRests(), (std::vector<std::string>{"1 rest 1 2016", "2 rest 1 2016"}));

    // A quarter written and erased again: the bar is empty once more, and one whole rest again.
    WriteNote(*main, *screen, "Action_Note_quarter");
    EXPECT_EQ(wholeBarRests()[0], "1 note 3 672");
    CommandAction(*main, "Action_Note_Rubber")->trigger();
    const TRhythmNote& written = r.Notes[kEntryFirst];
    QTest::mouseClick(screen->PaintBox_Staff, Qt::LeftButton, {},
                      QPoint(written.X + 2, written.Row * RhythmRowHeight + RhythmLineY));
    EXPECT_EQ(wholeBarRests(), (std::vector<std::string>{"1 rest 1 2016", "2 rest 1 2016"}));

    // The empty entry lasts two bars of three quarters.
    int ticks = 0;
    for (int i = kEntryFirst; i <= r.LastIndex(1); ++i)
        ticks += r.Notes[size_t(i)].PlayedTicks;
    EXPECT_EQ(ticks, 2 * 2016);
}

// ---------------------------------------------------------------- rhythm reading

TEST_F(RhythmScreens, ReadingInSixEightIsWrittenInDottedQuarters)
{
    TRhythmExerciseSetup setup = Block({.TimeSignatures = {6}, .Plain = {2, 3, 4}, .Bars = 4});
    KvintarisProgram program(options);
    TKvintarisMain* main = Enter(program, 5, &ExerciseSetup.RhythmReading, setup);
    auto* screen = dynamic_cast<TRhythmReading*>(main->CurrentScreen());
    ASSERT_TRUE(screen);
    RandomSeed(7);
    for (int question = 0; question < 30; ++question) {
        CommandAction(*main, "Action_ExCtrl_Stop")->trigger();
        QuestionActions[0]->trigger();
        const tClapRhythm& r = *screen->Rhythm;
        ASSERT_EQ(r.BarTicks, 2016);
        int p = 0;
        for (int i = 1; i <= r.LastIndex(0); ++i) {
            const int start = p % 2016, end = start + r.Notes[size_t(i)].Ticks;
            p += r.Notes[size_t(i)].Ticks;
            // Inside one dotted quarter, or from one to another: never across the half bar.
            const bool inside = start / 1008 == (end - 1) / 1008;
            ASSERT_TRUE(inside || (start % 1008 == 0 && end % 1008 == 0))
                << "question " << question << ": note " << i << " from " << start << " to " << end;
        }
    }
}

// ---------------------------------------------------------------- rhythm imitation

TEST_F(RhythmScreens, ImitationDrawsTheTimeSignatureOnTheLeadInLamp)
{
    TRhythmExerciseSetup setup = Block({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2});
    KvintarisProgram program(options);
    TKvintarisMain* main = Enter(program, 4, &ExerciseSetup.RhythmImitation, setup);
    auto* screen = dynamic_cast<TRhythmImitation*>(main->CurrentScreen());
    ASSERT_TRUE(screen);
    main->resize(1024, 768);
    QuestionActions[0]->trigger(); // the lead-in lamp is lit
    ASSERT_EQ(screen->LampCell, 1);
    const QImage bars = screen->PaintBox_Bars->grab().toImage();
    const QRect lamp = LampRects(2, screen->PaintBox_Bars->width(), screen->PaintBox_Bars->height())[0];
    const QImage& glyph = screen->Rhythm->TimeSignatureGlyphs[screen->Rhythm->CurrentTimeSignature];
    ASSERT_FALSE(glyph.isNull());
    // Where the glyph stands inside the lamp, the lit lamp shows around its digits.
    const QRect box = QRect(lamp.topLeft() + QPoint(8, 4), glyph.size()).intersected(lamp.adjusted(12, 8, -12, -8));
    int lampColoured = 0, black = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = bars.pixelColor(x * bars.width() / screen->PaintBox_Bars->width(),
                                             y * bars.height() / screen->PaintBox_Bars->height());
            lampColoured += c.blue() > c.red() + 40;
            black += c.red() < 40 && c.green() < 40 && c.blue() < 40;
        }
    const int area = box.width() * box.height();
    ASSERT_GT(area, 100);
    EXPECT_GT(lampColoured, area / 3) << black << " of " << area << " black";
}

// ---------------------------------------------------------------- rhythm error detection

// "Show changes" answers while nothing plays: it is grey while the changed rhythm plays (also in the
// automatic repeat) and while the shown rhythm plays; the notes can be marked meanwhile, and once the
// playing ends or is stopped the answer is given.
TEST_F(RhythmScreens, ErrorDetectionAnswersWhileNothingPlays)
{
    TRhythmExerciseSetup setup = Block({.TimeSignatures = {4}, .Plain = {2, 3}, .Bars = 2});
    setup.Changes = 1;
    KvintarisProgram program(options);
    TKvintarisMain* main = Enter(program, 6, &ExerciseSetup.RhythmErrorDetection, setup);
    auto* screen = dynamic_cast<TRhythmCorrection*>(main->CurrentScreen());
    ASSERT_TRUE(screen);
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 2000));
    ASSERT_TRUE(Settings.AutoRepeat);
    ASSERT_EQ(screen->ButtonStates[3].Caption, QStringLiteral("Show changes"));
    auto tryToAnswer = [&] {
        QTest::keyClick(main, Qt::Key_F8);
        QTest::mouseClick(NavigationButtons[3], Qt::LeftButton);
    };
    ASSERT_FALSE(QuestionActions[0]->isEnabled()) << "the question is made: Repeat plays it";
    QTest::keyClick(main, Qt::Key_F6);
    Wait(3500); // the lead-in and into the first bar
    ASSERT_TRUE(QuestionActions[4]->isEnabled()) << "the changed rhythm plays";
    EXPECT_FALSE(QuestionActions[3]->isEnabled());
    tryToAnswer();
    EXPECT_FALSE(screen->QuestionAnswered);
    Wait(6000);
    ASSERT_EQ(Info(screen), Display(screen->Text1230));
    EXPECT_TRUE(QuestionActions[3]->isEnabled()) << "played: it can be answered";

    // The automatic repeat plays the changed rhythm again; meanwhile the changed note is marked.
    main->AutoRepeatQuestionTimerTimer(); // its delay is over
    Wait(3500);
    ASSERT_TRUE(QuestionActions[4]->isEnabled()) << "the replay plays";
    ASSERT_EQ(screen->PlayCount, 2);
    const tCorrectionRhythm& r = *screen->Rhythm;
    ASSERT_EQ(r.ChangeCount, 1);
    screen->PaintBox_Orig->grab(); // the shown rhythm drawn as the student sees it
    const TRhythmNote& changed = r.Notes[r.Changes[0].Note];
    QTest::mouseClick(screen->PaintBox_Orig, Qt::LeftButton, {},
                      QPoint(changed.X, changed.Row * RhythmRowHeight + RhythmLineY));
    EXPECT_FALSE(QuestionActions[3]->isEnabled());
    tryToAnswer();
    EXPECT_FALSE(screen->QuestionAnswered);

    // The shown rhythm, played with F7, takes the answer away as well; Stop gives it back.
    QTest::keyClick(main, Qt::Key_F7);
    Wait(1000);
    ASSERT_TRUE(QuestionActions[4]->isEnabled());
    EXPECT_FALSE(QuestionActions[3]->isEnabled());
    tryToAnswer();
    EXPECT_FALSE(screen->QuestionAnswered);
    QTest::keyClick(main, Qt::Key_F9);
    ASSERT_TRUE(QuestionActions[3]->isEnabled());
    QTest::keyClick(main, Qt::Key_F8);
    ASSERT_TRUE(screen->QuestionAnswered);
    EXPECT_EQ(screen->AnsweredCount, 1);
    EXPECT_TRUE(screen->AnswerCorrect) << "the changed note was marked during the replay";
    EXPECT_FALSE(screen->Label_Changed->isHidden());
}

// ---------------------------------------------------------------- the tip buttons

TEST_F(RhythmScreens, TheTipButtonsFollowTheTipsStillToBeShown)
{
    auto tipButtons = [](TKvintarisMain& main) {
        auto* imitation = dynamic_cast<TRhythmImitation*>(main.ExerciseForms()[4]);
        auto* reading = dynamic_cast<TRhythmReading*>(main.ExerciseForms()[5]);
        return std::pair<QToolButton*, QToolButton*>{imitation->SpeedButton_Tip, reading->SpeedButton_tip};
    };
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = Enter(program, 5);
        auto [imitation, reading] = tipButtons(*main);
        // A fresh user may still see tip 6: both buttons stand on their screens.
        EXPECT_TRUE(reading->isVisibleTo(main->ExerciseForms()[5]));
        EXPECT_TRUE(imitation->isVisibleTo(main->ExerciseForms()[4]));
        EXPECT_TRUE(main->ExerciseForms()[5]->rect().contains(reading->geometry()));

        // The tip, hidden for good from its own window: the button goes.
        Settings.ShownTips = 0x00FFFFFF;
        dialogs.act = [](const std::string& name) {
            if (name == "TTipform")
                TipformInstance()->CheckBox_HideTip->setChecked(true);
            return 2;
        };
        QTest::mouseClick(reading, Qt::LeftButton);
        EXPECT_EQ(dialogs.names.back(), "TTipform");
        EXPECT_FALSE(Settings.ShownTips & (1u << 6));
        EXPECT_FALSE(reading->isVisibleTo(main->ExerciseForms()[5]));

        // Tips reset in the program settings: both come back.
        imitation->hide();
        dialogs.act = [](const std::string& name) {
            if (name == "TProgramSettings")
                ProgramSettingsDialog()->Button_ResetTips->click();
            return 1;
        };
        CommandAction(*main, "Menub_Programsettings")->trigger();
        EXPECT_TRUE(Settings.ShownTips & (1u << 6));
        EXPECT_TRUE(reading->isVisibleTo(main->ExerciseForms()[5]));
        EXPECT_TRUE(imitation->isVisibleTo(main->ExerciseForms()[4]));

        // Tip 6 hidden again; the settings are stored when the program closes.
        Settings.ShownTips &= ~(1u << 6);
        dialogs.act = nullptr;
        main->close();
    }
    {
        // The next start shows neither button.
        KvintarisProgram program(options);
        TKvintarisMain* main = Enter(program, 4);
        auto [imitation, reading] = tipButtons(*main);
        EXPECT_FALSE(imitation->isVisibleTo(main->ExerciseForms()[4]));
        EXPECT_FALSE(reading->isVisibleTo(main->ExerciseForms()[5]));
    }
}

} // namespace
} // namespace kv
