#pragma once
// The editors of the user's own items: TChordEdit (chords, intervals, inversions, scales; tones entered
// with the mouse on a keyboard or from a MIDI keyboard, or for inversions a chord and an inversion)
// and TAkkProgEdit (a progression of 1 to 5 chords, each a degree and a chord type). The entry rules
// live in ChordEditModel and ProgressionEditModel; the dialogs are thin.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "core/definitions.h"
#include "core/question_tone.h"

class QAction;
class QComboBox;
class QToolBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QSlider;

namespace kv {

constexpr int kEditLowNote = 52;
constexpr int kEditHighNote = 91;

class ChordEditModel {
public:
    // Spelling of a newly added note in the current key (accidental: +1 flat, -1 sharp); C major spells
    // black keys flat.
    static int8_t SpellNote(int note, int keyFifths = 0);

    void Clear() { Tones.clear(); }
    // Adds note n at its place; false when present, when 12 tones exist or outside 52..91.
    bool AddTone(int note);
    // Removes the last tone with note n; false when there is none.
    bool RemoveTone(int note);
    void LoadStructure(const TChordEntry& entry, uint8_t count);
    // The structure and count the editor hands back.
    void StoreStructure(TChordEntry& entry, uint8_t& count) const;

    // Inversions: the chord items with at least 3 tones except 4 and 11 (list position 0 is empty).
    void BuildChordChoices(const TDefinitionsTable& table);
    // Position of a chord item in the list (0 when not listed).
    int ChoiceOf(int chordItem) const;
    // Number of inversions offered for a choice (root position included): min(5, n - 1) + 1.
    int InversionsOffered(int choice) const;
    // Chooses chord choice / inversion k; k falls back to 0 when k >= n. Returns the editor's name.
    std::string ChooseInversion(int choice, int& k, const std::vector<std::string>& inversionNames);

    std::vector<TQuestionTone> Tones;
    int KeyFifths = 0;
    std::vector<int> ChordChoices{0}; // chord item numbers, [0] = none
    const TDefinitionsTable* Table = nullptr;
    int InversionChord = 0; // chord item of the chosen inversion
    int InversionNumber = 0;
};

class ProgressionEditModel {
public:
    static TQuestionTone ChordRecord(int stepIndex, int suffixIndex);
    void LoadEntry(const TChordEntry& entry, uint8_t count);
    void StoreEntry(TChordEntry& entry, uint8_t& count) const;
    int StepIndex(int n) const; // n 0..4
    int SuffixIndex(int n) const;
    // Boxes -> chords; returns the name and sets ChordCount (0 below two chords).
    std::string ReadChords(const std::array<int, 5>& steps, const std::array<int, 5>& suffixes, int count);
    std::string Name() const;

    std::array<TQuestionTone, 5> Chords{};
    int ChordCount = 0;
};

class ChordPad;
class StaffPad;

class TChordEdit : public QDialog {
    Q_OBJECT
public:
    explicit TChordEdit(QWidget* parent = nullptr);
    bool Execute(TChordEntry& structure, uint8_t& count, std::string& name, int exercise, uint8_t instrument,
                 uint8_t playMelodic);
    // Prepares the dialog as Execute does, without showing it (tests and pictures).
    void Prepare(const TChordEntry& structure, uint8_t count, const std::string& name, int exercise, uint8_t instrument,
                 uint8_t playMelodic);
    void MidiInput(uint32_t data);
    ChordEditModel& Model() { return model_; }
    // The keyboard and the staff view as plain widgets.
    QWidget* KeyboardWidget() const;
    QWidget* StaffWidget() const;

    QLineEdit* Edit1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    ChordPad* PaintBox1 = nullptr; // keyboard (piano and fretboard)
    StaffPad* Staff = nullptr;     // staff (instrument 3)
    QPushButton* SpeedButton1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    std::array<QRadioButton*, 6> InversionButtons{};
    QButtonGroup* InversionGroup = nullptr;
    QPushButton *Button_Ok = nullptr, *Button_Cancel = nullptr, *Button_Help = nullptr;
    int Exercise = 0;
    uint8_t Instrument = 1;
    uint8_t PlayMelodic = 0;
    int HeldKeys = 0;
    bool Editable = true;
    // The staff's tools: pen and rubber, and the accidental of the next note (the staff's NoteAccidental).
    QToolBar* TBXToolbar1 = nullptr;
    QAction* TBXItem_WholeNote = nullptr;
    QAction* TBXItem_Rubber = nullptr;
    std::array<QAction*, 4> AccidentalItems{}; // double flat, flat, sharp, double sharp
    bool PenChosen() const;
    void SetPen(bool pen);
    void ClearAccidentals();

    void ComboBox1Change();
    void SpeedButton1Click();
    void ToneChanged();

private:
    ChordEditModel model_;
    bool filling_ = false;
};

class TAkkProgEdit : public QDialog {
    Q_OBJECT
public:
    explicit TAkkProgEdit(QWidget* parent = nullptr);
    void Setup();
    void TrackBar1Change();
    void ComboBox_1StepChange();
    void ReadChords();
    void SpeedButton1Click();
    // Runs the dialog on a progression entry; true (and the entry changed) on OK.
    bool Execute(TChordEntry& entry, uint8_t& count);

    ProgressionEditModel& Model() { return model_; }
    QSlider* TrackBar1 = nullptr;
    std::array<QComboBox*, 5> StepBoxes{};
    std::array<QComboBox*, 5> AlterationBoxes{};
    QLineEdit* Edit1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel *Label1 = nullptr, *LabelCount = nullptr;
    QPushButton *Button_Ok = nullptr, *Button_Cancel = nullptr, *Button_Help = nullptr;

private:
    ProgressionEditModel model_;
    bool filling_ = false;
};

// Set while the chord editor is shown (the key lights follow its keyboard then).
extern bool ChordEditorShowing;

} // namespace kv
