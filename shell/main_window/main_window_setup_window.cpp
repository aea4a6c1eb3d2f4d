// TKvintarisMain: the command that opens the exercise setup window (F3) and takes over what the user
// set there.
#include "shell/main_window/main_window.h"

#include "core/code_page.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/text_table.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/main_window/menu_bar.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

namespace kv {

void TKvintarisMain::CreateExerciseSetupCommand()
{
    // The command's place, text and key (F3) come from the menu table; this window serves it.
    Action_ExSetup = ConnectCommand(*this, "Action_ExSetup", [this] { Action_ExSetupExecute(); });
    // The program starts on the exercise menu, where there is no exercise to set up.
    if (Action_ExSetup)
        Action_ExSetup->setEnabled(false);
}

void TKvintarisMain::Action_ExSetupExecute()
{
    // Setups may be changed only with the right to save them, and not in tutor mode.
    if (!accessRights_.MaySaveExerciseSetups || tutorRunning_)
        return;
    TExSetupParentForm* window = ExSetupParentForm;
    if (!window)
        return;
    TExerciseSuspendState suspended;
    SuspendExercise(true, suspended);
    window->Action_Answerinput_guitar->setText(Action_AnswerInput_Guitar ? Action_AnswerInput_Guitar->text()
                                                                         : QStringLiteral("Guitar"));
    const QString name = SetupDisplayName(QString::fromStdString(setupFileName_),
                                          CustomizedText.empty() ? QStringLiteral("Customized")
                                                                 : LanguageToDisplay(CustomizedText));
    if (window->ExecuteSetup(currentExercise_, Definitions, name.toStdString(), ExerciseSetup)) {
        const TExerciseSetupRec before = ExerciseSetup;
        // Definitions changed earlier and not yet saved stay marked.
        if (window->GetEditedSetup(Definitions, ExerciseSetup))
            definitionsChanged_ = true;
        if (ExerciseSetupChanged(before, ExerciseSetup)) {
            if (!setupModified_ && !IsAutosaveSetup(QString::fromStdString(setupFileName_)))
                SetExerciseCaptions(name + QStringLiteral(" (") + LanguageToDisplay(LangText5108)
                                    + QStringLiteral(")"));
            SetSetupModified(true); // Save is offered now
        }
        // The screens start afresh from the new setup.
        for (int n = 1; n <= 12; ++n)
            if (TExerciseBaseClass* screen = exerciseForms_[size_t(n)])
                CallScreen("ResetExercise", [&] { screen->ResetExercise(false); });
        SetTutorQuestionCount(0xFFFF, 0);
        UpdateExerciseMenus();
    }
    SuspendExercise(false, suspended);
    activateWindow();
    if (TExerciseBaseClass* screen = CurrentScreen())
        screen->setFocus();
}

} // namespace kv
