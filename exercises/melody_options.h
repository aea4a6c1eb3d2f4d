#pragma once
// The option form of melodic dictation: melody length (tones, or bars with a rhythm), largest step and
// ambit, the scale or chord progression the melody is built on, the rhythm's note values and swing,
// the tonic played first, and the root movement (a preset range, or keys and limits through the keys
// and roots dialog). New scales of the user's own are made with the chord editor. The form also owns
// the melody rhythm object that the melody generator and the answer entry of melodic dictation use.
// TMelodyOptionsModel holds the states and rules; TMelodyOps is the thin form over it.
#include "core/definitions.h"
#include "core/exercise_setup.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace kv {

class tBasicRhythm;

// The progression items a melody may follow, in the order of their rows (scale bytes 50..55).
inline constexpr std::array<int, 6> MelodyProgressions = {8, 9, 11, 33, 34, 35};
// The highest scale item a melody can name: scale bytes 0..49 are scale items 1..50.
inline constexpr int MelodyLastScaleItem = 50;
// The first scale item the user may define.
inline constexpr int MelodyFirstUserScale = 32;

struct TMelodyScaleRow {
    std::string Name; // in the language's code page
    int Number = 0;   // the scale byte: scale item - 1, or 50 + progression row
};

struct TMelodyOptionsModel {
    int Exercise = 0;
    uint8_t Instrument = 1; // 1 piano, 2 fretboard, 3 staff
    TSetupKeyBlock KeyBlock{};
    // Working copy of the scales of the definitions table.
    std::array<TChordEntry, kMaxItems> Structures{};
    std::array<uint8_t, kMaxItems> Counts{};
    std::array<TItemName, kMaxItems> Names{};
    bool DefinitionsChanged = false;

    std::vector<TMelodyScaleRow> ScaleRows;
    int ScaleRow = -1;       // selected row of ComboBox_Scale
    int ToneCount = 1;       // 1..11
    int Bars = 1;            // 1..4
    int MaxIntervalRow = -1; // 0..6 (second .. octave), -1 none
    int MaxAmbitRow = -1;
    bool Rhythms = false;
    // Note-value buttons 1..7: whole, half, quarter, eighth, sixteenth, pattern 3, pattern 8.
    std::array<bool, 8> NoteDown{};
    bool Swing8 = false, Swing16 = false;
    bool PlayTonic = false, PlayTonicEnabled = true;
    int TonicKind = 1; // 1 root tones, 2 cadence, 3 root chord
    bool AdvancedRoot = false;
    int ToneRange = 0; // 0..2

    void Load(int exercise, uint8_t instrument, const TDefinitionsTable& definitions,
              const TMelodyExerciseSetup& block);
    // Writes the form into block (exercise 9 only) and added scales into definitions; returns
    // DefinitionsChanged.
    bool Store(int exercise, TMelodyExerciseSetup& block, TDefinitionsTable& definitions) const;

    // The scale byte of the selected row (-1 when none).
    int SelectedNumber() const;
    // RadioGroup1Click: the tonic box follows the scale.
    void ScaleChanged();
    bool TonicRadiosEnabled() const { return PlayTonic; }
    // Note-value button 1..7 toggled; buttons 6 and 7 share one group (at most one down).
    void SetNoteDown(int button, bool down);
    // The first scale item from 32 to 120 without tones, or 0 when all are in use. Only items up to
    // 50 can be named by a melody, so only those are offered to the editor.
    int FreeScaleItem() const;
    // A new scale of item n (name as typed) was made: working copy, row in front of the
    // progressions, selected.
    void AddScale(int item, const TChordEntry& entry, uint8_t count, const std::string& name);
    // Whether the keys dialog offers keys: not for the whole-tone and chromatic scales.
    bool KeysOffered() const;
};

class TMelodyOps : public QWidget {
public:
    explicit TMelodyOps(QWidget* parent = nullptr);
    ~TMelodyOps() override;

    void LoadSetup(int exercise, uint8_t instrument, const TDefinitionsTable& definitions,
                   const TMelodyExerciseSetup& block);
    bool StoreSetup(int exercise, TMelodyExerciseSetup& block, TDefinitionsTable& definitions);
    void SetInstrument(uint8_t instrument);
    void AddCustomScale();

    TMelodyOptionsModel Model;

    QWidget* PageControl1 = nullptr;
    QLabel *Label_Numtones = nullptr, *Label_Numbars = nullptr;
    QSpinBox *Edit_Numtones = nullptr, *Edit_Numbars = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox_Scale = nullptr;
    QPushButton* Button_AddCustomScale = nullptr;
    QLabel *Label2 = nullptr, *Label4 = nullptr;
    QComboBox *ComboBox_MaxInterval = nullptr, *ComboBox_MaxAmbit = nullptr;
    QCheckBox* CheckBox_Rhythms = nullptr;
    QGroupBox* GroupBox_Rhythms = nullptr;
    std::array<QToolButton*, 8> NoteValueButtons{}; // 1..7
    QCheckBox *Checkbox_Swing8 = nullptr, *Checkbox_Swing16 = nullptr;
    QGroupBox* GroupBox_Options = nullptr;
    QCheckBox* CheckBox_Playtonic = nullptr;
    QRadioButton *RadioButton_Tonic_RootTones = nullptr, *RadioButton_Tonic_RootChord = nullptr,
                 *RadioButton_Tonic_Cadence = nullptr;
    QGroupBox* GroupBox_KeysNroot = nullptr;
    QRadioButton *RadioButton_RandomRoot = nullptr, *RadioButton_AdvancedRoot = nullptr;
    QLabel* Label_ToneRange = nullptr;
    QComboBox* ComboBox_ToneRange = nullptr;
    QPushButton* Button_AdvancedEdit = nullptr;
    QPushButton* Button_Permissions = nullptr;

    // Handlers (also driven by tests).
    void RadioGroup1Click();
    void CheckBox_PlaytonicClick();
    void CheckBox5Click();
    void RadioButton_AdvancedRootClick();
    void Button_AdvancedEditClick();

private:
    void ModelToControls();
    void ControlsToModel();
    void FillScaleBox();
    bool syncing_ = false;
    std::unique_ptr<tBasicRhythm> rhythm_;
};

// The global form; made at start-up after the rhythm options.
extern TMelodyOps* MelodyOps;
TMelodyOps* CreateMelodyOps(QWidget* parent);

} // namespace kv
