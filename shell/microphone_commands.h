#pragma once
// The main window's commands around the microphone and string instruments: the microphone wizard,
// the guitar tuner and the custom tuning editor, each run with the exercise suspended.
class QAction;
class QMenu;

namespace kv {

class TKvintarisMain;

struct MicrophoneCommandActions {
    QAction* MicrophoneTuneWiz = nullptr;  // Action_MicrophoneTuneWiz
    QAction* GuitarTuner = nullptr;        // the guitar tuner item (TBXItem69)
    QAction* CustomTuning = nullptr;       // the custom tuning editor
};

// Connects the menu bar's microphone wizard and guitar tuner items, and makes the custom tuning
// editor's item in `menu` with its language text.
MicrophoneCommandActions AddMicrophoneCommands(TKvintarisMain& window, QMenu* menu);

void RunMicrophoneWizard(TKvintarisMain& window);
void RunGuitarTuner(TKvintarisMain& window);
// Edits Settings.CustomTuning and CustomTuningLower; true when they were changed (OK).
bool RunCustomTuningEditor(TKvintarisMain& window);

} // namespace kv
