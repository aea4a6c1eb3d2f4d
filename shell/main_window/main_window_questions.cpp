// TKvintarisMain: the question commands, the timers of a question and the results bar.
#include "shell/main_window/main_window.h"

#include "core/exercise_numbers.h"
#include "exercises/chord_editor.h"

#include "core/code_page.h"
#include "core/language_loader.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/form_helpers.h"
#include "engine/navigation.h"
#include "shell/main_window/question_timers.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace kv {

void TKvintarisMain::Action_ExCtrl_NewQuestionExecute(int tag)
{
    TExerciseBaseClass* screen = CurrentScreen();
    if (!screen)
        return;
    // A command that is not on offer (its action grey) does nothing, whichever way it was given.
    QAction* command = tag >= 0 && tag < 5 ? QuestionActions[size_t(tag)] : tag == 5 ? Action_ExCtrl_Undo : nullptr;
    if (!command || !command->isEnabled())
        return;
    if (tag == 0)
        ShowPendingTips(); // tips held back while the last answer's feedback was fresh
    CallScreen("question command", [&] {
        switch (tag) {
        case 0:
            screen->NewQuestion();
            break;
        case 1:
            screen->PlayQuestion();
            break;
        case 2:
            screen->PlaySelected();
            break;
        case 3:
            screen->Button3Function();
            break;
        case 4:
            screen->StopPlaying(true, true);
            break;
        case 5:
            screen->Undo();
            break;
        default:
            break;
        }
    });
}

// ---------------------------------------------------------------- limit menus

void TKvintarisMain::Menub_AutoNew_DisabledClick(QObject* sender)
{
    if (AutoNewSpinTag != 0)
        return;
    const bool on = !AutoNewItems[0]->isChecked();
    const bool ifCorrect = AutoNewItems[1]->isChecked();
    if (sender) {
        Settings.AutoNewDelay = uint8_t(MenubSpin_AutoNewDelay->value());
        Settings.AutoNewQuestion = on ? 1 : 0;
        if (on)
            Settings.AutoNewMode = ifCorrect ? 1 : 0;
    }
    if (TExerciseBaseClass* screen = CurrentScreen()) {
        Timer(ShellTimer::AutoNewQuestion)->setInterval(AutoNewQuestionInterval(MenubSpin_AutoNewDelay->value()));
        screen->AutoNewQuestion = on ? 1 : 0;
        screen->AutoNewMode = ifCorrect ? 1 : 0;
    }
}

void TKvintarisMain::Menub_AutoReplayQuestionClick(QObject* sender)
{
    if (AutoNewSpinTag != 0)
        return;
    const bool on = Menub_AutoReplayQuestion->isChecked();
    if (sender) {
        Settings.AutoRepeatDelay = uint8_t(MenubSpin_AutoReplayDelay->value());
        Settings.AutoRepeat = on ? 1 : 0;
    }
    if (TExerciseBaseClass* screen = CurrentScreen()) {
        QTimer* t = Timer(ShellTimer::AutoRepeatQuestion);
        t->setInterval(AutoRepeatInterval(MenubSpin_AutoReplayDelay->value()));
        if (on)
            t->start();
        else
            t->stop();
        screen->AutoRepeat = on ? 1 : 0;
    }
}

void TKvintarisMain::Menub_PlayQuestionNoLimitClick(QAction* sender)
{
    if (sender) {
        Settings.ReplayLimit = uint8_t(ReplayLimitFromTag(sender->data().toInt()));
        ReplayLimitTag = Settings.ReplayLimit;
    }
    ReplayLimitTag = ReplayLimitFromTag(ReplayLimitTag);
    if (TExerciseBaseClass* screen = CurrentScreen()) {
        screen->ReplayLimit = uint8_t(ReplayLimitTag);
        // A limit chosen while a question is open counts for it at once: once the question has been
        // heard (and is not playing), Repeat is on offer exactly while the new limit allows another
        // hearing, as the screen itself decides when a playback ends.
        if (sender && ShowsReplayLimit(currentExercise_) && !screen->QuestionAnswered && screen->PlayCount > 0
            && QuestionActions[4] && !QuestionActions[4]->isEnabled())
            screen->SetButtonEnabled(1, ReplayLimitTag == 0 || screen->PlayCount < ReplayLimitTag);
    }
    // Rhythm imitation says on its second info line how often the rhythm is played before the answer.
    if (TExerciseBaseClass* screen = CurrentScreen();
        screen && currentExercise_ == TExercise::RhythmImitation && screen->InfoLabel2) {
        QString caption = ReplayLimitItems[size_t(ReplayLimitTag)]->text();
        caption.remove(QLatin1Char('&'));
        const LangString format = LangText838.empty() ? LangString("Plays before the answer: %s") : LangText838;
        screen->InfoLabel2->setText(LanguageToDisplay(FormatLanguageText(format, {DisplayToLanguage(caption)})));
        screen->InfoLabel2->setVisible(ReplayLimitTag > 0);
    }
    Menub_ReplayQuestionLimitClick();
    if (sender) {
        ToolWin_ResultsResize();
        ShowLimitInfo();
    }
}

void TKvintarisMain::Menub_ReplayQuestionLimitClick()
{
    ReplayLimitItems[size_t(ReplayLimitFromTag(ReplayLimitTag))]->setChecked(true);
}

void TKvintarisMain::Menub_AnswerTimeNoLimitClick(QAction* sender)
{
    if (sender) {
        Settings.AnswerTimeLimit = uint8_t(sender->data().toInt());
        answerTimeLimitTag_ = Settings.AnswerTimeLimit;
    }
    if (TExerciseBaseClass* screen = CurrentScreen()) {
        TimerTag(ShellTimer::QuestionTimeLimit) = answerTimeLimitTag_;
        screen->TimeLimitOn = answerTimeLimitTag_ > 0 ? 1 : 0;
        // No limit chosen while the seconds of a question run: they stop (counted on from no seconds
        // left, they would mark the open question as if its time had run out).
        if (answerTimeLimitTag_ == 0)
            EndQuestionTimeLimit();
    }
    Menub_AnswerTimeLimitClick();
    if (sender) {
        ToolWin_ResultsResize();
        ShowLimitInfo();
    }
}

void TKvintarisMain::Menub_AnswerTimeLimitClick()
{
    AnswerTimeLimitItems[size_t(AnswerTimeLimitItem(answerTimeLimitTag_))]->setChecked(true);
}

// ---------------------------------------------------------------- timers

void TKvintarisMain::AutoNewQuestTimerTimer()
{
    if (TExerciseBaseClass* screen = CurrentScreen())
        CallScreen("AutoNewQuestTimerTimer",
                   [&] { screen->AutoNewQuestTimerTimer(Timer(ShellTimer::AutoNewQuestion)); });
}

void TKvintarisMain::AutoRepeatQuestionTimerTimer()
{
    TExerciseBaseClass* screen = CurrentScreen();
    if (!screen
        || AutoRepeatMustStop(currentExercise_, screen->QuestionAnswered != 0, screen->Permissions.ReplayLimit,
                              screen->PlayCount)) {
        Timer(ShellTimer::AutoRepeatQuestion)->stop();
        return;
    }
    // The repeat never cuts the question short to play it again from its start: while it still
    // plays (Stop on offer), or while Repeat is not on offer, this tick passes.
    if ((QuestionActions[4] && QuestionActions[4]->isEnabled())
        || (QuestionActions[1] && !QuestionActions[1]->isEnabled()))
        return;
    // The timer keeps running: the screen restarts or stops it when playing ends.
    CallScreen("PlayQuestion", [&] { screen->PlayQuestion(); });
}

void TKvintarisMain::QuestionTimeLimitTimerTimer()
{
    // The seconds run on under a window that leaves the limit running (in a course every window
    // does: a lesson's limit is not paused by opening one), and the question is marked when they
    // run out there.
    const TTimeLimitTick t = TimeLimitTick(TimerTag(ShellTimer::QuestionTimeLimit));
    TimerTag(ShellTimer::QuestionTimeLimit) = t.SecondsLeft;
    if (t.RefreshLimitInfo)
        ShowLimitInfo();
    if (t.Expired) {
        TimeLimitExpired(currentExercise_);
        EndQuestionTimeLimit();
    }
}

void TKvintarisMain::EndQuestionTimeLimit()
{
    QTimer* limit = Timer(ShellTimer::QuestionTimeLimit);
    if (!limit->isActive())
        return;
    limit->stop();
    ShowLimitInfo();
}

void TKvintarisMain::TimeLimitExpired(int exercise)
{
    if (!IsExerciseNumber(exercise))
        return;
    TExerciseBaseClass* screen = exerciseForms_[size_t(exercise)];
    if (!screen || screen->QuestionAnswered)
        return;
    const TScreenCalls& calls = screenCalls_[size_t(exercise)];
    if (TimeLimitExpiryFor(exercise) == TimeLimitExpiry::AnswerCommand)
        CallScreen("Button3Function", [&] { screen->Button3Function(); });
    else if (calls.TimeLimitExpired)
        CallScreen("TimeLimitExpired", calls.TimeLimitExpired);
}

void TKvintarisMain::Timer_StopwatchTimer() { ShowExerciseTime(); }

void TKvintarisMain::LightDisplaytimeTimer()
{
    // While the chord editor is open its keyboard has the keys, and the screen's piano stays still.
    if (ChordEditorShowing)
        return;
    const int ex = currentExercise_;
    if (LightReceiver(ex) != TickReceiver::None && screenCalls_[size_t(ex)].LightTick)
        CallScreen("LightTick", screenCalls_[size_t(ex)].LightTick);
}

void TKvintarisMain::AnswerbuttonBlinkTimer()
{
    const int ex = currentExercise_;
    if (BlinkReceiver(ex) != TickReceiver::None && screenCalls_[size_t(ex)].BlinkTick)
        CallScreen("BlinkTick", screenCalls_[size_t(ex)].BlinkTick);
}

void TKvintarisMain::Timer_FirstRunOnComputerTimer()
{
    firstRunTimer_->stop();
    FirstRunTimerTag = 0;
    hooks_->ShowTip(10, false, false);
}

// ---------------------------------------------------------------- results bar

void TKvintarisMain::ShowLimitInfo()
{
    TExerciseBaseClass* screen = CurrentScreen();
    if (!screen || !Label_TimeInfo1)
        return;
    QTimer* limit = Timer(ShellTimer::QuestionTimeLimit);
    const int seconds = limit->isActive() ? TimerTag(ShellTimer::QuestionTimeLimit) : answerTimeLimitTag_;
    const int item = ReplayLimitFromTag(screen->ReplayLimit);
    const TLimitTexts t = ComposeLimitTexts(currentExercise_, screen->ReplayLimit, LangText840,
                                            replayLimitCaptions_[size_t(item)], screen->TimeLimitOn != 0, seconds,
                                            LangText420);
    Label_TimeInfo1->setText(LanguageToDisplay(t.Line1));
    Label_TimeInfo2->setText(LanguageToDisplay(t.Line2));
    ToolWin_ResultsResize();
}

void TKvintarisMain::SetProgress(int value)
{
    if (!PaintBox_Progress)
        return;
    PaintBox_Progress->setProperty("Tag", value);
    PaintBox_Progress->setToolTip(LanguageToDisplay(FormatLanguageText(LangText242, {value})));
    PaintBox_Progress->update();
}

int TKvintarisMain::ResultsWindowRoom() const
{
    // Docked, the results window may take what the other tool windows of its row leave free.
    auto* results = qobject_cast<QToolBar*>(toolWindows_[4]);
    if (!results || results->isFloating())
        return toolWindows_[4] ? toolWindows_[4]->contentsRect().width() : 0;
    const Qt::ToolBarArea area = toolBarArea(results);
    const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
    if (!horizontal)
        return results->contentsRect().width();
    int room = width();
    for (QWidget* w : toolWindows_)
        if (auto* other = qobject_cast<QToolBar*>(w); other && other != results && !other->isHidden()
            && !other->isFloating() && toolBarArea(other) == area && other->y() == results->y())
            room -= other->sizeHint().width();
    return std::max(room - (results->width() - results->contentsRect().width()), results->contentsRect().width());
}

void TKvintarisMain::KeepResultsRowOwn()
{
    // The lesson, the question count and an active limit are what a student watches: the results
    // window gets a dock row of its own the first time it is laid out in a run (after the stored
    // places were applied), so what it shows does not depend on the bars placed beside it. Where it
    // stands is stored with the other places when the program ends.
    auto* results = qobject_cast<QToolBar*>(toolWindows_[4]);
    if (resultsRowChecked_ || !results || results->isFloating() || results->isHidden())
        return;
    resultsRowChecked_ = true;
    const Qt::ToolBarArea area = toolBarArea(results);
    if (area != Qt::TopToolBarArea && area != Qt::BottomToolBarArea)
        return;
    addToolBarBreak(area);
    addToolBar(area, results); // the last row of its side, alone
    results->show();
}

void TKvintarisMain::ToolWin_ResultsResize()
{
    QWidget* results = toolWindows_[4];
    if (LayoutChanging || !results || results->isHidden())
        return;
    KeepResultsRowOwn();
    // The widths the labels need, measured with sample texts in their own fonts.
    auto widthOf = [](const QLabel* label, const LangString& text) {
        return label->fontMetrics().horizontalAdvance(LanguageToDisplay(text)) + 4;
    };
    const int ex = currentExercise_;
    const bool percentOnly = ScoreCountsAnswers(ex);
    // The row lays its parts out with its own spacing, and a bevel with that spacing on either side
    // stands in front of each group after the first. The layout arithmetic counts a 10-pixel gap
    // before the limits and the lessons and 34 pixels for the tutor head: the widths it gets are
    // what each part takes in the row, less what the arithmetic adds itself.
    QWidget* row = Label_CorrectTotal->parentWidget();
    const int spacing = row->layout()->spacing();
    const QMargins margins = row->layout()->contentsMargins();
    const int front = spacing + ResultsBevels[0]->sizeHint().width() + spacing;
    const bool headInRow = PaintBox_TutorHead && PaintBox_TutorHead->parentWidget() == row;
    TResultsBarWidths w;
    w.TutorMode = Settings.TutorMode != 0;
    // The results window's room, less its own parts beside the row (its margins and close button: as
    // laid out, else by the size hints) and the row's margins.
    const int laidOut = results->width() - row->width();
    const int ownParts = row->width() > 0 && laidOut >= 0 && laidOut < results->width() / 2
        ? laidOut
        : results->sizeHint().width() - row->sizeHint().width();
    w.ClientWidth = ResultsWindowRoom() - ownParts - margins.left() - margins.right() - (spacing - 10);
    if (w.TutorMode && headInRow)
        w.ClientWidth -= PaintBox_TutorHead->width() + spacing - TutorHeadRoom;
    w.CorrectTotal = widthOf(Label_CorrectTotal, FormatLanguageText(LangText220, {88, 888}));
    const int scoreText = widthOf(
        Label_Score, percentOnly ? FormatLanguageText(LangText241, {100}) : FormatLanguageText(LangText243, {88, 100}));
    w.Score = front - spacing + PaintBox_Progress->width() + spacing + scoreText;
    w.HasLimits = !Label_TimeInfo1->text().isEmpty();
    // The two limit labels stand side by side: each as wide as its text, and at least as wide as the
    // time limit's sample text (its seconds count down), with the row's spacing between them.
    const int timeSample = widthOf(Label_TimeInfo1, FormatLanguageText(LangText420, {88}));
    auto limitWidth = [&](const QLabel* label) {
        return std::max(timeSample, label->fontMetrics().horizontalAdvance(label->text()) + 4);
    };
    w.Limits = front + limitWidth(Label_TimeInfo1) - 10;
    if (!Label_TimeInfo2->text().isEmpty())
        w.Limits += spacing + limitWidth(Label_TimeInfo2);
    const TResultsBarLayout l = ResultsBarLayout(w);
    // Each part is shown or hidden only where that changes: every change asks the main window for
    // a new layout, which comes back here.
    if (headInRow)
        PaintBox_TutorHead->setVisible(l.TutorHead);
    Label_CorrectTotal->setMinimumWidth(w.CorrectTotal);
    Label_Score->setMinimumWidth(scoreText);
    Label_TimeInfo1->setVisible(l.Limits);
    Label_TimeInfo2->setVisible(l.Limits && !Label_TimeInfo2->text().isEmpty());
    Label_LessonInfo1->setVisible(l.Lessons);
    Label_LessonInfo2->setVisible(l.Lessons);
    if (l.Lessons) {
        // The lessons' group has its bevel in front where the arithmetic counted 10 pixels.
        const int lessons = l.LessonWidth + 10 - front;
        const int room = std::max(0, lessons - Label_LessonInfo2->sizeHint().width() - spacing);
        Label_LessonInfo1->setMaximumWidth(room);
        // The lesson's name (its hint) shortened only as far as the room it now has asks.
        if (const QString name = Label_LessonInfo1->toolTip(); !name.isEmpty())
            Label_LessonInfo1->setText(FitTextToWidth(QLatin1Char('"') + name, Label_LessonInfo1->fontMetrics(),
                                                      std::max(40, room - 4), true));
    }
    for (size_t i = 0; i < ResultsBevels.size(); ++i)
        ResultsBevels[i]->setVisible(l.Bevels[i]);
}

} // namespace kv
