#pragma once
// TProgramSettings: the program settings the menus do not edit, on five pages: environment
// (language, font, note spacing, pass mark, transposing instrument, tips), sound effects and
// volumes, MIDI devices with the sound-card delay and its test, the instruments' sounds, and the
// MIDI remote control. It fills its controls from a settings record and writes them back; the
// main window applies what changed (OpenProgramSettings).
#include "core/settings.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace kv {

class TKvintarisMain;

class TProgramSettings : public QDialog {
    Q_OBJECT
public:
    explicit TProgramSettings(QWidget* parent = nullptr);
    ~TProgramSettings() override;

    void SettingsToControls(const TSettingsRec& s);
    void ControlsToSettings(TSettingsRec& s);
    // Selects the listed devices whose names differ from the given ones; a name changes only when
    // its device was selected. True when either changed.
    bool ApplyDevices(std::string& inName, std::string& outName);
    // MIDI input while the dialog is open: program changes and notes choose sounds.
    void LearnFromMidi(uint32_t message);
    // The synchronisation test's notifications (codes 1 and 2).
    void SequencerEvent(int code);
    // The note list: "n - name" with drum names on the percussion channel.
    static void FillNoteList(QComboBox* list, bool drum);
    // The dialog and the titles of the sound panels take the face and the style of font; the size
    // stays the dialog's.
    void SetDialogFonts(const QFont& font);

    // The controls the tests and the main window reach.
    QTabWidget* PageControl1 = nullptr;
    QComboBox* ComboBox10 = nullptr; // language
    QLabel* Label12 = nullptr;       // the font sample
    QSlider* TrackBar1 = nullptr;    // note spacing
    QSpinBox* Edit14 = nullptr;      // pass mark
    QComboBox* ComboBox13 = nullptr; // transposing instrument
    QPushButton* Button_ResetTips = nullptr;
    QCheckBox* CheckBox_IntroMusic = nullptr;
    QCheckBox* Checkbox_Soundeffects = nullptr;
    QComboBox* ComboBox_Correct = nullptr;
    QComboBox* ComboBox_Wrong = nullptr;
    QSlider* TrackBar_WaveVolume = nullptr;
    QSpinBox* Edit19 = nullptr; // automatic tone insertion time
    QPushButton* Button_DesktopMixer = nullptr;
    QComboBox* ComboBox_MidiOutDevice = nullptr;
    QSlider* TrackBar_MidiVolume = nullptr;
    QComboBox* ComboBox_MidiInDevice = nullptr;
    QSpinBox* Edit_MidiInTranspose = nullptr;
    QCheckBox* CheckBox_OneByOneInput = nullptr;
    QSpinBox* Edit_SoundCardDelay = nullptr;
    QPushButton* Button_SyncBegin = nullptr;
    QFrame* Shape2 = nullptr;
    QComboBox* ComboBox_PianoInst = nullptr;
    QSpinBox* UpDown_PianoChannel = nullptr;
    QSpinBox* UpDown_PianoAttack = nullptr;
    QComboBox* ComboBox_GuitarInst = nullptr;
    QSpinBox* UpDown_GuitarChannel = nullptr;
    QSpinBox* UpDown_GuitarAttack = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QComboBox* ComboBox_RhythmInst = nullptr;
    QComboBox* ComboBox_RhythmTone = nullptr;
    QSpinBox* UpDown_RhythmChannel = nullptr;
    QSpinBox* UpDown_RhythmAttack = nullptr;
    QComboBox* ComboBox_RhythmWavefile = nullptr;
    QComboBox* ComboBox_MetronomeInst = nullptr;
    QComboBox* ComboBox_Metronome2Tone = nullptr;
    QComboBox* ComboBox_Metronome1Tone = nullptr;
    QSpinBox* UpDown_MetronomeChannel = nullptr;
    QSpinBox* UpDown_Metronome2Attack = nullptr;
    QSpinBox* UpDown_Metronome1Attack = nullptr;
    QCheckBox* CheckBox_SendProgramChange = nullptr;
    QCheckBox* CheckBox_RemoteControl = nullptr;
    QTreeWidget* CheckListBox1 = nullptr;
    QSpinBox* UpDown_RemoteChannel = nullptr;
    QSpinBox* UpDown_RemoteMsgType = nullptr;
    QSpinBox* UpDown_RemoteValue = nullptr;

    bool RhythmOnDrumChannel = false;
    bool MetronomeOnDrumChannel = false;
    uint8_t MetronomeProgram = 0;
    uint8_t RhythmProgram = 0;
    uint8_t LearnTarget = 0;
    bool PreviewOn = false;
    bool Loading = false;
    bool FontChanged = false;
    bool ResetTipsPending = false;
    int NoInputIndex = -1;
    std::array<uint32_t, 10> EditedRemoteCodes{};
    QFont ChosenFont;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The main window's font (the dialog's own when there is no main window).
    QFont MainWindowFont() const;
    void BuildEnvironmentPage();
    void BuildEffectsPage();
    void BuildDevicesPage();
    void BuildInstrumentsPage();
    void BuildRemotePage();
    void RegisterTexts();
    void ChannelChanged(bool rhythm);
    void InstrumentChosen(bool rhythm);
    void SendProgramChangeClick();
    void Preview(int panel); // 3 piano, 9 guitar, 4/6 rhythm, 7 off-beat click, 8 first-beat click
    void ShowRemoteRow();
    void RemoteEdited();
    void RefreshRemoteRows();
    void ShowFontSample();
    void SyncClick();
    // One flash and click of the synchronisation test; the click's length in the sequencer's ticks.
    void QueueSyncClick(uint16_t length);
    QString drumEntryText_ = QStringLiteral("Drum");
};

// The settings command (Page -1 keeps the dialog's page; 2 the MIDI devices page).
void OpenProgramSettings(TKvintarisMain& window, int page);
// The dialog while it exists (null before the first opening).
TProgramSettings* ProgramSettingsDialog();
// Frees the dialog (at close).
void FreeProgramSettings();

} // namespace kv
