// TKvintarisMain: the results view (Ctrl+R) with the work not yet stored, deleting older results, the
// CSV export of results, the clicks and hints of the results window and the window-size label.
#include "shell/main_window/main_window.h"

#include "core/code_page.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/users.h"
#include "platform/clock.h"
#include "engine/exercise_base.h"
#include "shell/results/csv_export_dialog.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/main_window/exercise_switching.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/question_timers.h"
#include "shell/results/results_grid.h"
#include "shell/widgets/clock_label.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <functional>

namespace kv {

namespace {

// A click on a label (or, with MouseButtonPress, the press of the left button) runs a handler.
class OnClick : public QObject {
public:
    OnClick(std::function<void()> handler, QEvent::Type when, QObject* parent)
        : QObject(parent)
        , handler_(std::move(handler))
        , when_(when)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == when_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            handler_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
    QEvent::Type when_;
};

// Runs a command when it is enabled.
std::function<void()> Runs(QAction* command)
{
    return [command = QPointer<QAction>(command)] {
        if (command && command->isEnabled())
            command->trigger();
    };
}

void RunOnClick(QWidget* w, OnClick* filter)
{
    if (!w)
        return;
    w->installEventFilter(filter);
    w->setCursor(Qt::PointingHandCursor);
}

// The results window lays itself out again whenever its size or the room beside it changes (the
// window is resized, a tool window of its row comes or goes); the exercise time label makes its hint
// when the mouse moves over it.
class ResultsWindowEvents : public QObject {
public:
    ResultsWindowEvents(TKvintarisMain& w, QWidget* results, QWidget* exerciseTime)
        : QObject(&w)
        , w_(w)
        , main_(&w)
        , results_(results)
        , exerciseTime_(exerciseTime)
    {
        for (QWidget* watched : {static_cast<QWidget*>(&w), results, exerciseTime})
            if (watched)
                watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((watched == results_ && (type == QEvent::Resize || type == QEvent::Show))
            || (watched == main_ && (type == QEvent::Resize || type == QEvent::LayoutRequest)))
            w_.ToolWin_ResultsResize();
        else if (watched == exerciseTime_ && (event->type() == QEvent::MouseMove || event->type() == QEvent::ToolTip))
            w_.Label_ExerciseTimeMouseMove();
        return QObject::eventFilter(watched, event);
    }

private:
    TKvintarisMain& w_;
    QObject* main_;
    QObject* results_;
    QObject* exerciseTime_;
};

} // namespace

void TKvintarisMain::CreateResultsCommands()
{
    QAction* results = ConnectCommand(*this, "Action_Results", [this] { Action_ResultsExecute(); });
    ConnectCommand(*this, "Menub_Deleteresults", [this] { Menub_DeleteresultsClick(); });
    ConnectCommand(*this, "Menub_ExportResults", [this] { Menub_ExportResultsClick(); });
    auto* opensResults = new OnClick(Runs(results), QEvent::MouseButtonRelease, this);
    RunOnClick(Label_Score, opensResults);
    RunOnClick(Label_CorrectTotal, opensResults);
    RunOnClick(PaintBox_Progress, new OnClick(Runs(results), QEvent::MouseButtonPress, this));
    auto* lessonInfo = new OnClick(Runs(Action_Tutor_LessonInfo), QEvent::MouseButtonRelease, this);
    RunOnClick(Label_LessonInfo1, lessonInfo);
    RunOnClick(Label_LessonInfo2, lessonInfo);
    // The developer's window-size label of the main toolbar.
    if (label9_)
        label9_->installEventFilter(new OnClick([this] { Label9Click(); }, QEvent::MouseButtonRelease, this));
    // The tutor head stands at the front of the results window (it asks for the lesson information
    // itself) and is there in tutor mode only.
    if (PaintBox_TutorHead && Label_CorrectTotal)
        if (auto* row = qobject_cast<QHBoxLayout*>(Label_CorrectTotal->parentWidget()->layout())) {
            PaintBox_TutorHead->setParent(Label_CorrectTotal->parentWidget());
            row->insertWidget(0, PaintBox_TutorHead);
            PaintBox_TutorHead->setVisible(Settings.TutorMode != 0);
        }
    if (Label_ExerciseTime)
        Label_ExerciseTime->setMouseTracking(true);
    new ResultsWindowEvents(*this, toolWindows_[4], Label_ExerciseTime);
}

void TKvintarisMain::Label9Click()
{
    // Each click takes the window to the next of four sizes.
    static const QSize kSizes[4] = {{640, 480}, {800, 574}, {1024, 742}, {1280, 998}};
    const int tag = (label9_->property("Tag").toInt() + 1) % 4;
    label9_->setProperty("Tag", tag);
    if (isMaximized() || isFullScreen())
        showNormal();
    resize(kSizes[tag]);
}

void TKvintarisMain::Label_ExerciseTimeMouseMove()
{
    const TExerciseBaseClass* screen = CurrentScreen();
    if (!screen || !Label_ExerciseTime)
        return;
    if (screen->FirstStart == 0) {
        Label_ExerciseTime->setToolTip(QString::fromStdString(DurationToText(0, true, false)));
        return;
    }
    const double days = ExerciseTimeDays(screen->WorkTime, screen->StopwatchStart, NowDateTime());
    Label_ExerciseTime->setToolTip(LanguageToDisplay(ResultColumns[1].Caption) + QStringLiteral(": ")
                                   + QString::fromStdString(DurationToText(days, true, false)));
}

void TKvintarisMain::Action_ResultsExecute()
{
    TExSetupParentForm* window = ExSetupParentForm;
    if (!window)
        return;
    // Previews of an earlier opening are gone (that work may have been stored since); the work of
    // every screen with an answer is shown as it stands now, without storing it.
    for (int n = 1; n <= 12; ++n)
        if (CurrentResults[size_t(n)])
            CurrentResults[size_t(n)]->Rec.Answered = 0;
    uint16_t found = 0;
    if (AnsweredExercises(0xFFFF, 1, found))
        StoreExerciseResults(found, tutorRunning_, true);
    if (!SelectedUser)
        SelectedUser = CurrentUser.get();
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    window->ShowResultsMode(currentExercise_, false);
    SuspendExercise(false, suspended);
    activateWindow();
    if (TExerciseBaseClass* screen = CurrentScreen())
        screen->setFocus();
}

void TKvintarisMain::Menub_DeleteresultsClick()
{
    TExSetupParentForm* window = ExSetupParentForm;
    if (!window || !CurrentUser)
        return;
    SelectedUser = CurrentUser.get();
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    window->Action_DeleteListuserResultsExecute();
    SuspendExercise(false, suspended);
}

void TKvintarisMain::Menub_ExportResultsClick()
{
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    ShowExportResults(currentExercise_, false, 0, CurrentUserId(), -1);
    SuspendExercise(false, suspended);
}

} // namespace kv
