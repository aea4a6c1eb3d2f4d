/*
 * Connects the main window's microphone wizard, guitar tuner and custom tuning commands, and runs
 * each tool between SuspendExercise(true) and SuspendExercise(false), which share one state
 * record. NewCommand makes a QAction owned by the window, adds it to the menu when one is given,
 * and registers it with the language identifier table so a language change retitles it. The wizard
 * and tuner items already exist on the menu bar and are only connected. The custom tuning item is
 * built here.
 */
#include "shell/microphone_commands.h"

#include "core/code_page.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "shell/exercise_switching.h"
#include "shell/guitar_tuner.h"
#include "shell/main_window.h"
#include "shell/menu_bar.h"
#include "shell/microphone_wizard.h"

#include <QAction>
#include <QMenu>

namespace kv {

namespace {

// Makes an action named `name` whose text comes from language entry `identifier`, shown with an
// ellipsis; a null menu leaves it out of any menu.
QAction* NewCommand(TKvintarisMain& window, QMenu* menu, const char* name, int identifier)
{
    auto* action = new QAction(&window);
    action->setObjectName(QString::fromLatin1(name));
    if (menu)
        menu->addAction(action);
    // Owned by the action: the main window renews its own targets when it registers them.
    LanguageIdentifierTable().Add(LanguageGroupMain, identifier, std::string("TKvintarisMain.") + name,
        TLanguageDecoration::Ellipsis, [action](const LangString& t) { action->setText(LanguageToDisplay(t)); }, action);
    // Drops the action's table entries once it is destroyed, so a later language change cannot
    // call setText on a deleted action.
    QObject::connect(action, &QObject::destroyed, [action] { LanguageIdentifierTable().RemoveOwner(action); });
    return action;
}

// Runs a modal window with the exercise suspended.
template <typename Run>
auto Suspended(TKvintarisMain& window, Run run)
{
    // SuspendExercise(true) fills this record and SuspendExercise(false) reads it back, so the
    // exercise resumes as it was.
    TExerciseSuspendState state{};
    window.SuspendExercise(true, state);
    // Suspended stores the result in a variable, so `run` must return a value; the wizard and
    // tuner lambdas return 0 for that reason.
    auto result = run();
    window.SuspendExercise(false, state);
    return result;
}

} // namespace

MicrophoneCommandActions AddMicrophoneCommands(TKvintarisMain& window, QMenu* menu)
{
    MicrophoneCommandActions actions;
    // The menu bar's own items (Options and File).
    actions.MicrophoneTuneWiz = ConnectCommand(window, "Action_MicrophoneTuneWiz", [&window] { RunMicrophoneWizard(window); });
    actions.GuitarTuner = ConnectCommand(window, "TBXItem69", [&window] { RunGuitarTuner(window); });
    // 5700 is the language entry that gives this item its text.
    actions.CustomTuning = NewCommand(window, menu, "Menub_CustomTuning", 5700);
    QObject::connect(actions.CustomTuning, &QAction::triggered, &window, [&window] { RunCustomTuningEditor(window); });
    return actions;
}

void RunMicrophoneWizard(TKvintarisMain& window)
{
    Suspended(window, [&window] {
        ShowMicrophoneWizard(window.LanguageHost(), &window);
        return 0;
    });
}

void RunGuitarTuner(TKvintarisMain& window)
{
    Suspended(window, [&window] {
        ShowGuitarTuner(&window);
        return 0;
    });
}

bool RunCustomTuningEditor(TKvintarisMain& window)
{
    // The editor's own result passes through Suspended unchanged.
    return Suspended(window, [&window] { return EditCustomTuning(Settings.CustomTuning, Settings.CustomTuningLower, &window); });
}

} // namespace kv
