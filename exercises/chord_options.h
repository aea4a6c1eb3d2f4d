#pragma once
// The option form of the item exercises (chords, intervals, interval comparison, inversions, scales,
// progressions, interval singing): which items are asked, play styles, tonic, inversions, root
// movement and tone range, and the user's own items through the chord and progression editors.
// ChordOptionsModel holds the logic; TChordOps is the thin form over it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/question_tone.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QAction;
class QPainter;

namespace kv {

// Default texts of the column captions (replaced from the language file when it has them).
struct TChordOpsCaptions {
    std::string Name = "Name";                             // 310
    std::string Structure = "Structure in C";              // 320
    std::string SameRoot = "Same root for both intervals"; // 760
    std::string DiatonicRoots = "Diatonic roots";          // 500
    std::string RootInBass = "Add root in the bass";       // 2100
    // The heading of the item list: chords and the other item exercises, the interval exercises, scales.
    std::string ItemsTitle = "Chords to practice";            // 308
    std::string IntervalItemsTitle = "Intervals to practice"; // 309
    std::string ScaleItemsTitle = "Scales to practice";       // 317
};

class ChordOptionsModel {
public:
    // Per-exercise item count, first user item (255 none) and audition style; false for other exercises.
    static bool ExerciseShape(int exercise, int& itemCount, int& firstUserItem, uint8_t& playMelodic);
    static DefinitionKind KindOf(int exercise);

    // names may be nullptr (progressions). counts/structures hold 120 entries.
    void Load(int exercise, const uint8_t* counts, const TChordEntry* structures, const TItemName* names,
              const TItemExerciseSetup& block, uint8_t tipOffset = 0);
    // Writes the form into block and, when the items changed, into definitions; returns DefinitionsChanged.
    bool Store(int exercise, TItemExerciseSetup& block, TDefinitionsTable& definitions);

    bool IsUserRow(int row) const;
    bool CanPlay(int row) const { return row >= 0 && row < ItemCount; }
    bool CanEdit(int row) const;
    // Row of the first free user item (count 0), or -1.
    int NewItemRow() const;
    // Sets the item's count to 0 and its row to the empty text (the structure stays).
    bool DeleteRow(int row);
    // Takes an edited item back (name ignored for progressions, whose row names come from the chords).
    void SetItem(int row, const TChordEntry& entry, uint8_t count, const std::string& name);
    bool RowHasTones(int row) const { return row >= 0 && row < ItemCount && Counts[size_t(row)] > 0; }
    // The name the editor starts from: as stored, empty for an empty user item.
    std::string EditName(int row) const;
    void SelectAllItems();
    void DeselectAllItems();
    // The item's tones (progressions: the chords' roots with their chord bytes).
    std::vector<TQuestionTone> ItemTones(int row) const;
    // The progression's chords voiced in C with the form's inversion, bass and fifth settings.
    std::vector<std::vector<TQuestionTone>> ProgressionVoicing(int row) const;

    int Exercise = 0;
    int ItemCount = 9;
    int FirstUserItem = 255;
    uint8_t PlayMelodic = 0;
    uint8_t TipOffset = 0;
    bool DefinitionsChanged = false;
    std::array<TChordEntry, kMaxItems> Structures{};
    std::array<uint8_t, kMaxItems> Counts{};
    std::vector<std::string> RowNames; // ItemCount rows (display text)
    std::vector<std::string> Names;    // the items' names as stored and typed
    // The display text of a row: the name without its first "&", or the empty-item text.
    std::string RowText(int row) const;
    std::vector<bool> Checked;
    TSetupKeyBlock KeyBlock{};

    bool PlayTogether = false, PlayUp = false, PlayDown = false;
    bool PlayTonic = false;
    int TonicKind = 1; // 1 base tones, 2 cadence, 3 root chord
    bool AdvancedRoot = false;
    int ToneRange = 0;
    int Inversions = 0;
    bool AddDeepRoot = false, Remove5th = false;
    bool InversionsVisible = false, AddDeepRootVisible = false, Remove5thVisible = false;
    std::string EmptyItemText; // overrides the empty-item text when set
    // The text of an empty user item: LangText510, "(empty)" until a language file is read.
    std::string EmptyText() const;
};

// The small keyboard of the item list: notes 53 (F) to 84, 77 pixels per octave.
inline constexpr int ItemKeyboardLowNote = 53;
inline constexpr int ItemKeyboardHighNote = 84;
// The black keys are the pitches 1, 3, 5, 8 and 10 counted from F.
bool ItemKeyboardBlackKey(int note);
// The x of a key's dot from the keyboard's left edge.
int ItemKeyboardDotX(int note);

class tMicroGuitar;
// The definition of an item beside its name: on the small keyboard (at is its top left), on the small
// fretboard, or as notes on a small staff (one column, or one after another for scales).
void DrawItemKeyboard(QPainter& p, QPoint at, const std::vector<TQuestionTone>& tones);
void DrawItemFretboard(QPainter& p, QPoint at, const tMicroGuitar& guitar, const ChordOptionsModel& m, int row);
void DrawItemStaff(QPainter& p, const QRect& r, const std::vector<TQuestionTone>& tones, bool oneAfterAnother);

class TChordEdit;
class TAkkProgEdit;
extern bool ChordEditorsCreated;
extern TChordEdit* ChordEdit;
extern TAkkProgEdit* AkkProgEdit;
// Creates both editors once (also used by the melody options form).
void EnsureChordEditors(QWidget* fontSource);

class TChordOps : public QWidget {
    Q_OBJECT
public:
    explicit TChordOps(QWidget* parent = nullptr);
    ~TChordOps() override;

    void LoadSetup(int exercise, uint8_t instrument, const uint8_t* counts, const TChordEntry* structures,
                   const TItemName* names, const TItemExerciseSetup& block, uint8_t readOnly);
    bool StoreSetup(int exercise, TItemExerciseSetup& block, TDefinitionsTable& definitions);
    void SetInstrument(uint8_t instrument);
    void SetShowToneDefinitions(bool show);
    void SelectAllItems();
    void DeselectAllItems();

    ChordOptionsModel& Model() { return model_; }
    QListWidget* CheckListBox_Items = nullptr;
    QCheckBox *Checkbox_Play_Simultan = nullptr, *Checkbox_Play_MeloUp = nullptr, *Checkbox_Play_MeloDown = nullptr;
    QCheckBox* CheckBox_PlayTonic = nullptr;
    QRadioButton *RadioButton_Tonic_RootTones = nullptr, *RadioButton_Tonic_Cadence = nullptr,
                 *RadioButton_Tonic_RootChord = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox_Inversions = nullptr;
    QCheckBox *CheckBox_AddDeepRoot = nullptr, *CheckBox_Remove5th = nullptr;
    QRadioButton *RadioButton_RandomRoot = nullptr, *RadioButton_AdvancedRoot = nullptr;
    QPushButton* Button_AdvancedEdit = nullptr;
    QComboBox* ComboBox_ToneRange = nullptr;
    QLabel* Label_ToneRange = nullptr;
    QPushButton *Button_Play = nullptr, *Button_New = nullptr, *Button_Edit = nullptr, *Button_Delete = nullptr;
    QAction *Action_Chord_Play = nullptr, *Action_Chord_New = nullptr, *Action_Chord_Edit = nullptr,
            *Action_Chord_Delete = nullptr;
    uint8_t Instrument = 1;
    bool ShowToneDefinitions = false;
    TChordOpsCaptions ColumnCaptions;

    // The definitions are drawn beside the names (not for progressions).
    bool DefinitionsShown() const { return ShowToneDefinitions && model_.Exercise != TExercise::ChordProgression; }
    // The list's row height: 26 for the keyboard, the small fretboard's height + 2, 42 for the staff.
    int RowHeight() const;
    const tMicroGuitar& SmallFretboard() const { return *microGuitar_; }
    // Lays the small fretboard out again for the tuning in effect (0, 207, 16).
    void ArrangeSmallFretboard();

    // Editing an item (row); true when it changed. Used by the actions and by double clicks.
    bool EditItem(int row);
    void Action_Chord_PlayExecute();
    void Action_Chord_NewExecute();
    void Action_Chord_EditExecute();
    void Action_Chord_DeleteExecute();
    void CheckListBox_ItemsClick();
    void CheckBox_PlayTonicClick();
    void RadioButton_AdvancedRootClick();
    void Button_AdvancedEditClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormToModel();
    void ModelToForm();
    // The item list's heading for the exercise shown (308, or 309 for the interval exercises).
    void ShowItemsTitle();
    void RefreshRow(int row);
    void FormResize();
    ChordOptionsModel model_;
    bool filling_ = false;
    std::unique_ptr<tMicroGuitar> microGuitar_;
};

// The global form; made at start-up.
extern TChordOps* ChordOps;
TChordOps* CreateChordOps(QWidget* parent);

} // namespace kv
