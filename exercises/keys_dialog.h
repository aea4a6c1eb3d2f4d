#pragma once
// The keys, roots and tone range dialog: which keys (or root tones) questions may use, their order,
// the root's position in the key and the lowest and highest root of one 18-byte key block. The
// chord and melody options open it through EditKeysAndRoots. TKeysDialogModel holds the states and
// rules of the buttons and boxes; TRootsNkeysForm is the thin modal dialog over it and the picker.
#include "core/exercise_setup.h"
#include "engine/range_picker.h"

#include <QDialog>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

inline constexpr int KeysDialogHelpContext = 10016;

struct TKeysDialogModel {
    // Index k + 6 for the key (or root) with k accidentals, k = -6..5.
    std::array<bool, 12> KeyDown{}, RootDown{};
    bool KeysEnabled = true, RootsEnabled = true, PositionEnabled = true;
    bool ChooseTone = false;        // RadioButton_ChooseTone checked
    bool KeyOrderEnabled = true;    // ComboBox_KeySelection
    bool PositionBoxEnabled = true; // ComboBox4
    int KeyOrder = 0;               // 0..2
    int Position = 0;               // 0..4
    uint8_t Instrument = 0;         // 1 piano, 2 fretboard, other: staff
    int32_t Exercise = 0;

    // Steps of opening the dialog: every control from the block (the picker is set apart).
    void Prepare(const TSetupKeyBlock& block, uint8_t instrument, int exercise, bool keysEnabled, bool rootsEnabled,
                 bool positionEnabled);
    // RadioButton_ChooseKeyClick with the radio buttons' new state.
    void ChooseClick(bool chooseTone);
    // A key (or root) button k = -6..5 was toggled.
    void KeyClick(int k, bool down);
    void RootClick(int k, bool down);
    // OK: the flags, the key order, the position and the mode (the limits are written apart).
    void Store(TSetupKeyBlock& block) const;

    bool KeyButtonsVisible() const { return !ChooseTone; }
    bool RootButtonsVisible() const { return ChooseTone; }
    // The picker mode of an instrument choice (range_picker.h).
    static int PickerMode(uint8_t instrument);
};

class TRootsNkeysForm : public QDialog {
public:
    explicit TRootsNkeysForm(QWidget* parent = nullptr);
    ~TRootsNkeysForm() override;

    // Steps 2 to 9 of opening the dialog: model, picker range, controls and sizes.
    void Prepare(const TSetupKeyBlock& block, uint8_t instrument, int exercise, bool keysEnabled, bool rootsEnabled,
                 bool positionEnabled);
    // The OK step: the controls and the picker's limits into the block.
    void Apply(TSetupKeyBlock& block);

    TKeysDialogModel Model;
    TRangePicker Picker;                           // the tone range, dragged on PaintBox1
    std::function<void(int helpContext)> ShowHelp; // Button_HelpClick

    std::array<QToolButton*, 12> KeyButtons{};  // index k + 6
    std::array<QToolButton*, 12> RootButtons{}; // index k + 6
    QGroupBox* GroupBox_Key = nullptr;
    QGroupBox* GroupBox_ChordRoot = nullptr;
    QRadioButton* RadioButton_ChooseKey = nullptr;
    QRadioButton* RadioButton_ChooseTone = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox_KeySelection = nullptr;
    QLabel* Label_PosInKey = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QLabel* Label_UpLowLimit = nullptr;
    QWidget* PaintBox1 = nullptr;
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_Help = nullptr;

    void SpeedButton15Click(int k); // a key button
    void SpeedButton1Click(int k);  // a root button
    void RadioButton_ChooseKeyClick();

private:
    void ModelToControls();
    void ControlsToModel();
    void ArrangeRing();
    bool syncing_ = false;
    QWidget* ring_ = nullptr;
    std::array<QRect, 12> keyPlaces_{}, rootPlaces_{}; // the buttons' places for the standard font
};

// The dialog, made on the first EditKeysAndRoots and kept.
extern TRootsNkeysForm* RootsNkeysForm;
extern uint8_t RootsNkeysFormCreated;

// Opens the dialog on KeyBlock; true (and KeyBlock changed) only when it was closed with OK.
bool EditKeysAndRoots(TSetupKeyBlock& KeyBlock, uint8_t Instrument, int Exercise, bool KeysEnabled, bool RootsEnabled,
                      bool PositionEnabled);
// Replaces the modal loop (tests answer the dialog with it); empty: QDialog::exec.
extern std::function<int(TRootsNkeysForm&)> RootsNkeysExecHook;
// Frees the dialog at program end.
void FreeRootsNkeysForm();

} // namespace kv
