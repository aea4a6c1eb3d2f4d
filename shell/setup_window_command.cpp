// TKvintarisMain: the command that opens the exercise setup window (F3) and takes over what the user
// set there.
#include "shell/main_window.h"

#include "core/code_page.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/text_table.h"
#include "shell/exercise_setup_window.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

namespace kv {

void TKvintarisMain::CreateExerciseSetupCommand()
{
    // The command belongs to the main window itself, so F3 works whether or not a menu or toolbar
    // holds it.
    Action_ExSetup = new QAction(this);
    Action_ExSetup->setObjectName(QStringLiteral("Action_ExSetup"));
    Action_ExSetup->setText(QStringLiteral("Exercise setup..."));
    Action_ExSetup->setShortcut(QKeySequence(Qt::Key_F3));
    Action_ExSetup->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    addAction(Action_ExSetup);
    connect(Action_ExSetup, &QAction::triggered, this, [this] { Action_ExSetupExecute(); });
    if (Menub_ExerciseSettings) {
        // The command goes before the menu's first item, with a separator after it; in an empty
        // menu first is null and both are appended.
        QAction* first = Menub_ExerciseSettings->actions().value(0);
        Menub_ExerciseSettings->insertAction(first, Action_ExSetup);
        Menub_ExerciseSettings->insertSeparator(first);
    }
    // When the first tool window is a toolbar, the command is appended to it after a separator.
    if (auto* bar = qobject_cast<QToolBar*>(ToolWindows[0])) {
        bar->addSeparator();
        bar->addAction(Action_ExSetup);
    }
    // Text and tooltip are both registered under number 44 of the main group, so a language change
    // relabels them; only the text takes the ellipsis decoration.
    TIdentifierTable& table = LanguageIdentifierTable();
    table.Add(LanguageGroupMain, 44, "TKvintarisMain.Action_ExSetup", TLanguageDecoration::Ellipsis,
              PropertyTarget(Action_ExSetup, "text"), this);
    table.Add(LanguageGroupMain, 44, "TKvintarisMain.Action_ExSetup.Hint", PropertyTarget(Action_ExSetup, "toolTip"),
              this);
}

void TKvintarisMain::Action_ExSetupExecute()
{
    // Setups may be changed only with the right to save them, and not in tutor mode.
    if (!AccessRights.MaySaveExerciseSetups || TutorRunning)
        return;
    TExSetupParentForm* window = ExSetupParentForm;
    if (!window)
        return;
    // No return lies between here and the SuspendExercise(false) call at the end, so the exercise
    // resumes however the setup window closes.
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    window->Action_Answerinput_guitar->setText(Action_AnswerInput_Guitar ? Action_AnswerInput_Guitar->text()
                                                                         : QStringLiteral("Guitar"));
    const QString name =
        SetupDisplayName(QString::fromStdString(SetupFileName),
                         CustomizedText.empty() ? QStringLiteral("Customized") : LanguageToDisplay(CustomizedText));
    if (window->ExecuteSetup(CurrentExercise, Definitions, name.toStdString(), ExerciseSetup)) {
        // Copied after the setup window closes but before the edits are taken, so the comparison
        // below sees only what GetEditedSetup changed.
        const TExerciseSetupRec before = ExerciseSetup;
        // Definitions changed earlier and not yet saved stay marked.
        if (window->GetEditedSetup(Definitions, ExerciseSetup))
            DefinitionsChanged = true;
        if (ExerciseSetupChanged(before, ExerciseSetup)) {
            // The caption gains the LangText5108 suffix only on the first change, and never for
            // the autosave setup, so repeated edits do not stack suffixes.
            if (!SetupModified && !IsAutosaveSetup(QString::fromStdString(SetupFileName)))
                SetExerciseCaptions(name + QStringLiteral(" (") + LanguageToDisplay(LangText5108) + QStringLiteral(")"));
            SetSetupModified(true);  // Save is offered now
        }
        // The screens start afresh from the new setup.
        for (int n = 1; n <= 12; ++n)
            if (TExerciseBaseClass* screen = ExerciseForms[size_t(n)])
                CallScreen("ResetExercise", [&] { screen->ResetExercise(false); });
        SetTutorQuestionCount(0xFFFF, 0);
        UpdateExerciseMenus();
    }
    SuspendExercise(false, suspended);
    // After the modal window the main window is activated, and its current screen takes focus so
    // that keys reach the exercise.
    activateWindow();
    if (TExerciseBaseClass* screen = CurrentScreen())
        screen->setFocus();
}

} // namespace kv
