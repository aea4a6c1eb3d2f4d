#pragma once
// The main window's commands around the microphone and string instruments: the microphone wizard,
// the guitar tuner and the custom tuning editor, each run with the exercise suspended.
class QAction;

namespace kv {

class TKvintarisMain;

struct MicrophoneCommandActions {
    QAction* MicrophoneTuneWiz = nullptr; // Action_MicrophoneTuneWiz
    QAction* GuitarTuner = nullptr;       // the guitar tuner item (TBXItem69)
};

// Connects the menu bar's microphone wizard and guitar tuner items. The custom tuning editor opens
// from the custom tuning's item of the tuning menu (the fretboard tuning command).
MicrophoneCommandActions AddMicrophoneCommands(TKvintarisMain& window);

void RunMicrophoneWizard(TKvintarisMain& window);
void RunGuitarTuner(TKvintarisMain& window);
// Edits Settings.CustomTuning and CustomTuningLower; true when they were changed (OK).
bool RunCustomTuningEditor(TKvintarisMain& window);

} // namespace kv
