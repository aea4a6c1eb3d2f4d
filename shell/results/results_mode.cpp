// TExSetupParentForm in results mode: the upper pane shows the results grid of one exercise at a
// time, with the result-sum period, the column choices and the deleting of older results.
#include "shell/windows/exercise_setup_window.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/text_table.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "platform/dialogs.h"
#include "shell/results/results_grid.h"
#include "shell/settings/settings_applied.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolBar>

#include <algorithm>

namespace kv {

namespace {

// The result-sum periods: days, language identifier, English text.
struct ResultSumPeriod {
    // Number of days the period covers; it also becomes the action's data and part of its object
    // name, such as "Action_Resultsum_7".
    int days;
    // Language identifier passed to TFormTexts::Property for this period's action.
    int identifier;
    const char* text;
};
// The index of an entry is the index of its action in ResultSumActions and the value kept in
// Settings.ResultSumItem, so the order must stay fixed.
constexpr ResultSumPeriod kPeriods[5] = {{1, 51, "Last day"},
                                         {3, 53, "Last 3 days"},
                                         {7, 55, "Last week"},
                                         {14, 56, "Last 2 weeks"},
                                         {30, 58, "Last month"}};

// Turns a menu caption into text for a label or a dialog title: "&Delete results..." becomes
// "Delete results".
QString PlainCaption(const QAction* a)
{
    QString t = a->text();
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QStringLiteral("...")))
        t.chop(3);
    return t;
}

// Where the results window stands (entry 2 of the form places), whole on the screen.
void RestorePlace(QWidget& w, const TFormRect& r)
{
    // (the record is packed: its fields are read by value)
    const int left = r.Left, top = r.Top, width = r.Width, height = r.Height;
    // The window is at least 820 by 520: a stored 600 by 400 opens as 820 by 520.
    w.resize(std::max(width, 820), std::max(height, 520));
    // A stored place of 0,0 counts as none, so the window keeps the position it already has.
    if (left != 0 || top != 0)
        w.move(left, top);
    PlaceOnScreen(w);
    KeepOnScreenWhenShown(w);
}

} // namespace

// Builds the results-mode commands once, next to the window's other menus; ArrangeResultsControls
// later shows them only when Mode is 1.
void TExSetupParentForm::CreateResultsModeControls()
{
    Action_DeleteListuserResults = new QAction(QStringLiteral("Delete results..."), this);
    Action_DeleteListuserResults->setObjectName(QStringLiteral("Action_DeleteListuserResults"));
    connect(Action_DeleteListuserResults, &QAction::triggered, this, [this] { Action_DeleteListuserResultsExecute(); });
    // File: print, delete results, close.
    Menub_file->insertAction(Menub_Close, Action_DeleteListuserResults);
    // Both the command and the separator are inserted before Menub_Close, so the separator ends up
    // between them.
    Menub_file->insertSeparator(Menub_Close);

    // Results: the statistics period.
    QMenuBar* bar = TopDock->menuBar();
    Menub_Results = new QMenu(QStringLiteral("&Results"), bar);
    Menub_Results->setObjectName(QStringLiteral("Menub_Results"));
    // The Results menu goes just before the View menu in the menu bar.
    bar->insertMenu(Menub_View->menuAction(), Menub_Results);
    Menub_resultsum = Menub_Results->addMenu(QStringLiteral("Results summary"));
    Menub_resultsum->setObjectName(QStringLiteral("Menub_resultsum"));
    resultSumGroup_ = new QActionGroup(this);
    resultSumGroup_->setExclusive(true);
    // One checkable action per period in an exclusive group, so checking one unchecks the others;
    // all of them share one handler, which reads the days from the action's data.
    for (size_t i = 0; i < 5; ++i) {
        auto* a = new QAction(QString::fromUtf8(kPeriods[i].text), this);
        a->setObjectName(QStringLiteral("Action_Resultsum_%1").arg(kPeriods[i].days));
        a->setData(kPeriods[i].days);
        a->setCheckable(true);
        resultSumGroup_->addAction(a);
        Menub_resultsum->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { Action_Resultsum_1dayExecute(a); });
        ResultSumActions[i] = a;
    }
    // View: the columns of the grid.
    Menub_ViewResultColumns = new QMenu(QStringLiteral("Columns"), Menub_View);
    Menub_ViewResultColumns->setObjectName(QStringLiteral("Menub_ViewResultColumns"));
    // Inserted ahead of the View menu's first entry; in an empty menu value(0) gives null and the
    // submenu is appended instead.
    Menub_View->insertMenu(Menub_View->actions().value(0), Menub_ViewResultColumns);
    // The toolbar stays empty until RegisterResultsForm adds the grid's column actions to it.
    Toolbar_ResultColumns = new QToolBar(TopDock);
    Toolbar_ResultColumns->setObjectName(QStringLiteral("Toolbar_ResultColumns"));
    Toolbar_ResultColumns->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TopDock->addToolBar(Qt::TopToolBarArea, Toolbar_ResultColumns);

    TFormTexts texts(this, "TExSetupParentForm");
    texts.Property(26, "Action_DeleteListuserResults", Action_DeleteListuserResults, "text",
                   TLanguageDecoration::Ellipsis);
    texts.Property(45, "Menub_resultsum", Menub_resultsum->menuAction(), "text");
    // Each period's text is keyed by the action's object name, such as "Action_Resultsum_30".
    for (size_t i = 0; i < 5; ++i)
        texts.Property(kPeriods[i].identifier, ResultSumActions[i]->objectName().toLatin1().constData(),
                       ResultSumActions[i], "text");
    texts.Property(4519, "Menub_ViewResultColumns", Menub_ViewResultColumns->menuAction(), "text");
    texts.Property(4534, "Menub_Results", Menub_Results->menuAction(), "text", TLanguageDecoration::AccessKey);

    // A grid that exists already is registered now; ArrangeResultsControls then sets the
    // visibility for the current Mode.
    if (UserResult)
        RegisterResultsForm(UserResult);
    ArrangeResultsControls();
}

void TExSetupParentForm::RegisterResultsForm(QWidget* form)
{
    // Registering the same form twice would add its column actions to the toolbar and menu again,
    // so a repeat is ignored.
    if (!form || form == resultsForm_)
        return;
    resultsForm_ = form;
    LMDFormDisplay1->addWidget(form);
    auto* grid = dynamic_cast<TUserResult*>(form);
    // A form that is not a TUserResult only goes into the stacked pane, with no menu entries.
    if (!grid)
        return;
    for (QAction* a : grid->ColumnActions()) {
        Toolbar_ResultColumns->addAction(a);
        Menub_ViewResultColumns->addAction(a);
    }
    // The grid's view actions join the Results menu after a separator; the period actions added
    // below are the same objects as in the Results menu, so a period checked in the status bar's
    // menu shows as checked there too.
    Menub_Results->addSeparator();
    Menub_Results->addAction(grid->Action_ViewAllAttempts);
    Menub_Results->addAction(grid->Action_ViewOnlyTutorResults);
    addAction(grid->Action_ViewAllAttempts);
    // The status bar's menu offers the periods too.
    for (QAction* a : ResultSumActions)
        grid->TBXPopupMenu2->addAction(a);
}

void TExSetupParentForm::ArrangeResultsControls()
{
    // Mode 1 is results mode; any other value hides every results control added here.
    const bool results = Mode == 1;
    Action_DeleteListuserResults->setVisible(results);
    Menub_Results->menuAction()->setVisible(results);
    Menub_ViewResultColumns->menuAction()->setVisible(results);
    Toolbar_ResultColumns->setVisible(results);
    if (!results)
        return;
    // The period of the statistics: the stored choice, applied afresh.
    if (Settings.ResultSumItem >= ResultSumActions.size())
        Settings.ResultSumItem = 0;
    // A stored index past the list, for example 7 with five periods, was reset to 0 ("Last day")
    // above; ResultSumDays is set to -1 because Action_Resultsum_1dayExecute skips a period equal
    // to it, so the stored period is applied even if it matches the last one.
    ResultSumDays = -1;
    QAction* period = ResultSumActions[Settings.ResultSumItem];
    period->setChecked(true);
    Action_Resultsum_1dayExecute(period);
}

void TExSetupParentForm::ShowResultsMode(int exercise, bool allUsers)
{
    // 1. Results mode on the exercise.
    Mode = 1;
    AllUsers = allUsers;
    // The exercise is held to 1..12 before it indexes ExerciseActions: 0 becomes 1, 20 becomes 12.
    exercise = std::clamp(exercise, 1, 12);
    ExerciseActions[size_t(exercise)]->setChecked(true);
    // 3. The filters the user chose last time (before the grid is filled).
    if (UserResult) {
        // ResultViewBestOnly 0 means all attempts are shown; column 4 of the grid is visible only
        // when that setting is not 0.
        UserResult->Action_ViewOnlyTutorResults->setChecked(Settings.ResultViewTutorOnly != 0);
        UserResult->Action_ViewAllAttempts->setChecked(Settings.ResultViewBestOnly == 0);
        ResultColumns[4].Visible = Settings.ResultViewBestOnly != 0;
    }
    // 2. The grid in the upper pane.
    LMDFormDisplay1->setVisible(true);
    if (resultsForm_)
        ShowInPane(resultsForm_);
    SelectResultsExercise(exercise);
    ArrangeForMode();
    // The stored place is restored only after the pane and mode are arranged, just before the
    // window is shown.
    RestorePlace(*this, Settings.FormRects[2]);
    // 4. Modal; the place and the period are kept.
    ExecModal("ExSetupParentForm", [this] { return exec(); });
    // exec has returned by now; the lines below store the place and period for the next opening.
    TopDock->setProperty("PlacesKnown", true);
    Settings.FormRects[2].Left = x();
    Settings.FormRects[2].Top = y();
    Settings.FormRects[2].Width = width();
    Settings.FormRects[2].Height = height();
    // The group is exclusive, so at most one action is checked; if none is, the stored index keeps
    // its old value.
    for (size_t i = 0; i < ResultSumActions.size(); ++i)
        if (ResultSumActions[i]->isChecked())
            Settings.ResultSumItem = uint16_t(i);
    // Mode goes back to 0 so the period handler stops updating the grid once the window is closed.
    Mode = 0;
}

void TExSetupParentForm::SelectResultsExercise(int exercise)
{
    Exercise = exercise;
    // A number outside ExerciseNames gives an empty caption, and then RefreshCaptions sets the
    // captions again.
    Label1->setText(LanguageToDisplay(ExerciseNames.InRange(exercise) ? ExerciseNames[exercise] : LangString()));
    if (Label1->text().isEmpty())
        RefreshCaptions();
    if (!UserResult)
        return;
    UserResult->RefreshResultGrid(exercise);
    // The detail columns are offered only for exercises that store item results.
    const bool items = StoresItemResults(exercise);
    UserResult->Action_ViewColumn_Details->setVisible(items);
    UserResult->Action_ViewColumn_Detailstext->setVisible(items);
}

void TExSetupParentForm::Action_Resultsum_1dayExecute(QAction* action)
{
    // 1. The period, unless it is already applied.
    const int days = action ? action->data().toInt() : 0;
    // A null action, one whose data is not a positive day count, or the period already applied is
    // ignored.
    if (days <= 0 || days == ResultSumDays)
        return;
    // The period is recorded even outside results mode; only the status bar and grid wait for Mode
    // 1.
    ResultSumDays = days;
    // 2. In results mode the status bar shows the period's statistics.
    if (Mode != 1 || !UserResult)
        return;
    // The label reads, for example, "Results - Last week :", with the language's text in place of
    // "Results" when one is loaded.
    UserResult->Label4->setText(LanguageToDisplay(LangText4516.empty() ? LangString("Results") : LangText4516)
                                + QStringLiteral(" - ") + PlainCaption(action) + QStringLiteral(" :"));
    if (SelectedUser) {
        // The user's statistics are marked not valid and calculated again after the period
        // changed.
        SelectedUser->StatisticsValid = 0;
        CalcUserStatistics(*SelectedUser, true);
    }
    // The statistics may have reloaded the result list: the grid lists it afresh.
    UserResult->RefreshResultGrid(0);
}

void TExSetupParentForm::Action_DeleteListuserResultsExecute()
{
    // Without a selected user nothing is deleted and nothing is recalculated.
    TUserInfo* user = SelectedUser;
    if (!user)
        return;
    ShowDeleteResultsDialog(*user, PlainCaption(Action_DeleteListuserResults));
    // Statistics are recalculated whether or not the dialog deleted anything; in results mode the
    // shown exercise's grid is refilled as well.
    CalcUserStatistics(*user, true);
    if (Mode == 1)
        SelectResultsExercise(Exercise);
}

} // namespace kv
