#pragma once
// The rhythm options dialog: allowed time signatures and note values, bars, tempo, rests, ties,
// swing, changes and clapping strictness of the rhythm block of exercises 4, 5, 6 and 11. It also
// hands the rhythm engine its note and time-signature pictures, so it is made before any rhythm
// object. TRhythmOptionsModel holds the button states and the rules; TRytmeOps is the thin form.
#include "core/rhythm_setup.h"
#include "engine/rhythm_glyphs.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;
class QSpinBox;
class QPushButton;

namespace kv {

// The states of the dialog's buttons and boxes, with the rules that tie them together.
struct TRhythmOptionsModel {
    // Value buttons in catalogue order (index 1..23) and time-signature buttons (index 1..14).
    std::array<bool, NoteValueEntryCount + 1> ValueDown{};
    std::array<bool, NoteValueEntryCount + 1> ValueEnabled{};
    std::array<bool, TimeSignatureCount + 1> TimeDown{};
    std::array<bool, TimeSignatureCount + 1> TimeEnabled{};
    bool Rests = false, Ties = false, TiesEnabled = true;
    bool Swing8 = false, Swing16 = false;
    int Bars = 1, BarsMax = 6;
    int Tempo = 120;
    int Corrections = 1;
    bool CorrectionsVisible = false;
    int Evaluation = 0;
    bool EvaluationVisible = false;
    TAnswerPermissions Permissions{};
    int Exercise = 0;

    TRhythmOptionsModel();

    void LoadSetup(int exercise, const TRhythmExerciseSetup& block);
    void StoreSetup(int exercise, TRhythmExerciseSetup& block) const;

    // A value button (entry 1..23) was toggled to down. Special patterns 2 and 8 share a group.
    void ValueClick(int entry, bool down);
    // A time-signature button (1..14) was toggled to down.
    void TimeSignatureClick(int number, bool down);
    // Either swing box changed.
    void SwingClick(bool swing8, bool swing16);

    // The rules run after a click: SpeedButton13Click and SpeedButton1Click (clicked: entry or 0).
    void TimeSignaturesChanged();
    void ValuesChanged(int clicked);
    void ApplySwing();

    static int ValueTag(int entry);          // length in 32nds
    static int TimeSignatureTag(int number); // bar length in 32nds
};

class TRytmeOps : public QWidget {
public:
    explicit TRytmeOps(QWidget* parent = nullptr);
    ~TRytmeOps() override;

    void LoadSetup(int exercise, const TRhythmExerciseSetup& block);
    void StoreSetup(int exercise, TRhythmExerciseSetup& block);

    TRhythmOptionsModel Model;

    // Controls (named as the form names them; reachable for the setup window and tests).
    std::array<QToolButton*, TimeSignatureCount + 1> TimeSignatureButtons{}; // index 1..14
    std::array<QToolButton*, NoteValueEntryCount + 1> ValueButtons{};        // index 1..23
    QGroupBox* GroupBox_NoteValues = nullptr;
    QGroupBox* GroupBox_TimeSignatures = nullptr;
    QGroupBox* GroupBox_Include = nullptr;
    QGroupBox* GroupBox_Options = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* Checkbox_Rests = nullptr;
    QCheckBox* CheckBox_Ties = nullptr;
    QCheckBox* CheckBox_Swing8 = nullptr;
    QCheckBox* CheckBox_Swing16 = nullptr;
    QLabel* Label_Bars = nullptr;
    QSpinBox* Edit_Bars = nullptr;
    QLabel* Label_Tempo = nullptr;
    QSpinBox* Edit_Tempo = nullptr;
    QLabel* Label_Corrections = nullptr;
    QSpinBox* Edit_Corrections = nullptr;
    QGroupBox* RadioGroup_Evaluation = nullptr;
    std::array<QRadioButton*, 3> EvaluationItems{};
    QPushButton* Button_Permissions = nullptr;

    // Control handlers (also used by tests to click programmatically).
    void SpeedButton1Click(int entry);   // a value button was toggled
    void SpeedButton13Click(int number); // a time-signature button was toggled
    void CheckBox_Swing8Click();

private:
    void ModelToControls();
    void ControlsToModel();
    bool syncing_ = false;
    TMusicRhythmGlyphSource glyphs_;
    IRhythmGlyphSource* previousGlyphs_ = nullptr;
};

// The global form; created at start-up before the exercise screens.
extern TRytmeOps* RytmeOps;
// Makes the global form (once) under the host pane's widget and returns it.
TRytmeOps* CreateRytmeOps(QWidget* parent);

// Picture of a value button (catalogue entry 1..23), and its size (known without drawing it).
QImage RhythmValueButtonPicture(int entry);
QSize RhythmValueButtonPictureSize(int entry);
// A checkable button of the option forms that shows a picture of `size`, drawn by `draw` when the
// button is first shown.
QToolButton* MakePictureToggle(QWidget* parent, const QString& name, QSize size, std::function<QImage()> draw);

} // namespace kv
