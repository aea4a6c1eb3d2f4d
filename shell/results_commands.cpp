// TKvintarisMain: the results view (Ctrl+R) with the work not yet stored, deleting older results and
// the CSV export of results.
#include "shell/main_window.h"

#include "core/users.h"
#include "engine/exercise_base.h"
#include "shell/csv_export_dialog.h"
#include "shell/exercise_setup_window.h"
#include "shell/exercise_switching.h"
#include "shell/menu_bar.h"
#include "shell/results_grid.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace kv {

namespace {

// A click on the results window's score labels opens the results view.
class OpensResults : public QObject {
public:
    OpensResults(QAction* results, QObject* parent) : QObject(parent), results_(results) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && results_ && results_->isEnabled()) {
            results_->trigger();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAction> results_;
};

} // namespace

void TKvintarisMain::CreateResultsCommands()
{
    QAction* results = ConnectCommand(*this, "Action_Results", [this] { Action_ResultsExecute(); });
    ConnectCommand(*this, "Menub_Deleteresults", [this] { Menub_DeleteresultsClick(); });
    ConnectCommand(*this, "Menub_ExportResults", [this] { Menub_ExportResultsClick(); });
    auto* clicks = new OpensResults(results, this);
    for (QLabel* label : {Label_Score, Label_CorrectTotal})
        if (label) {
            label->installEventFilter(clicks);
            label->setCursor(Qt::PointingHandCursor);
        }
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
        StoreExerciseResults(found, TutorRunning, true);
    if (!SelectedUser)
        SelectedUser = CurrentUser.get();
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    window->ShowResultsMode(CurrentExercise, false);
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
    ShowExportResults(CurrentExercise, false, 0, CurrentUserId(), -1);
    SuspendExercise(false, suspended);
}

} // namespace kv
