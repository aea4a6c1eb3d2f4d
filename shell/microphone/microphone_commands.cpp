/*
 * Wires the microphone wizard and guitar tuner menu items to their handlers, and runs each of the
 * three modal windows between a suspend and a resume of the running exercise. The Suspended helper
 * wraps any callable in SuspendExercise(true) and SuspendExercise(false) on one shared state
 * record. It hands back the callable's result, which lets the tuning editor's OK flag reach the
 * caller while the other two return a dummy 0.
 */
#include "shell/microphone/microphone_commands.h"

#include "core/settings.h"
#include "engine/microphone_input.h"
#include "shell/main_window/exercise_switching.h"
#include "shell/microphone/guitar_tuner.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/microphone/microphone_wizard.h"

#include <QAction>

namespace kv {

namespace {

// Runs a modal window with the exercise suspended.
template <typename Run> auto Suspended(TKvintarisMain& window, Run run)
{
    // One state record is passed to both calls, so the resume gets back what the suspend stored in
    // it.
    TExerciseSuspendState state{};
    window.SuspendExercise(true, state);
    auto result = run();
    window.SuspendExercise(false, state);
    return result;
}

} // namespace

MicrophoneCommandActions AddMicrophoneCommands(TKvintarisMain& window)
{
    MicrophoneCommandActions actions;
    // The menu bar's own items (Options and File).
    actions.MicrophoneTuneWiz = ConnectCommand(window, "Action_MicrophoneTuneWiz",
                                               [&window] { RunMicrophoneWizard(window); });
    actions.GuitarTuner = ConnectCommand(window, "TBXItem69", [&window] { RunGuitarTuner(window); });
    return actions;
}

void RunMicrophoneWizard(TKvintarisMain& window)
{
    // Runs before the exercise is suspended, so earlier reported failures are already forgotten
    // when the wizard starts its own capture.
    MicrophoneInput().ForgetReportedFailures();
    Suspended(window, [&window] {
        ShowMicrophoneWizard(window.LanguageHost(), &window);
        // The 0 exists only because Suspended returns the callable's result; the caller drops it.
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
    // The editor changes the two settings in place, and its OK flag passes straight through
    // Suspended as the return value.
    return Suspended(
        window, [&window] { return EditCustomTuning(Settings.CustomTuning, Settings.CustomTuningLower, &window); });
}

} // namespace kv
