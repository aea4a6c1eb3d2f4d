/*
 * Melody options pane for melodic dictation. TMelodyOptionsModel holds the settings and a private
 * copy of the scale definitions, and the TMelodyOps widget mirrors the model in its controls.
 * LoadSetup fills the model from the exercise block, rebuilds the scale list and pushes the model
 * into the controls. StoreSetup reads the controls back and writes the block, copying the scales
 * into the definitions only after a custom scale was added. Handlers read every control into the
 * model, change it and write it back; syncing_ keeps those writes from re-entering the handlers.
 * The widget owns the rhythm object it installs for the generator.
 */
#include "exercises/melody_options.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/form_helpers.h"
#include "engine/rhythm.h"
#include "engine/shell_hooks.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "exercises/keys_dialog.h"
#include "exercises/melody_generator.h"
#include "exercises/rhythm_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// The single pane made by CreateMelodyOps; its destructor clears this pointer.
TMelodyOps* MelodyOps = nullptr;

namespace {

constexpr int kWholeToneScale = 9;
constexpr int kChromaticScale = 10;
// Catalogue entries of the seven note-value buttons (1..7).
constexpr std::array<int, 8> kButtonEntries = {0, 1, 2, 3, 4, 5, 18, 23};
// Default texts of the interval rows (second .. octave), replaced from the language file.
constexpr const char* kIntervalRows[7] = {"Major second", "Major third",   "Perfect fourth", "Perfect fifth",
                                          "Major sixth",  "Major seventh", "Octave"};
// Language text ids of the seven interval rows; both the interval and the ambit lists use the same
// ids.
constexpr int kIntervalRowIds[7] = {3104, 3108, 3110, 3114, 3118, 3122, 3124};

} // namespace

// ---------------------------------------------------------------- model

void TMelodyOptionsModel::Load(int exercise, uint8_t instrument, const TDefinitionsTable& definitions,
                               const TMelodyExerciseSetup& block)
{
    // The scales are copied, so edits reach the definitions table only through Store.
    Exercise = exercise;
    std::copy(std::begin(definitions.Scales.entries), std::end(definitions.Scales.entries), Structures.begin());
    std::copy(std::begin(definitions.Scales.counts), std::end(definitions.Scales.counts), Counts.begin());
    std::copy(std::begin(definitions.Scales.names), std::end(definitions.Scales.names), Names.begin());
    DefinitionsChanged = false;
    Instrument = instrument;

    // Rows list each non-empty scale item up to MelodyLastScaleItem, numbered item - 1 (the scale
    // byte), followed by the progressions numbered 50 + j. These are the bytes the generator
    // reads.
    ScaleRows.clear();
    for (int n = 1; n <= MelodyLastScaleItem; ++n)
        if (Counts[size_t(n - 1)] > 0)
            ScaleRows.push_back({NameText(Names[size_t(n - 1)]), n - 1});
    for (size_t j = 0; j < MelodyProgressions.size(); ++j) {
        const int item = MelodyProgressions[j];
        ScaleRows.push_back(
            {ChordToneList(definitions.Progressions.entries[item - 1], definitions.Progressions.counts[item - 1]),
             50 + int(j)});
    }
    // Only melodic dictation loads the melody fields; other exercises keep the earlier values.
    if (exercise == TExercise::MelodicDictation) {
        ToneCount = std::clamp<int>(block.ToneCount, 1, 11);
        Bars = std::clamp<int>(block.Bars, 1, 4);
        // Settings 1..7 map to rows 0..6; any other value gives -1, meaning no selection.
        MaxIntervalRow = block.LargestInterval >= 1 && block.LargestInterval <= 7 ? block.LargestInterval - 1 : -1;
        MaxAmbitRow = block.Ambit >= 1 && block.Ambit <= 7 ? block.Ambit - 1 : -1;
        // A scale byte with no row, such as an emptied user scale, falls back to row 0.
        ScaleRow = 0;
        for (size_t r = 0; r < ScaleRows.size(); ++r)
            if (ScaleRows[r].Number == block.Scale) {
                ScaleRow = int(r);
                break;
            }
        Swing8 = (block.Swing & 1) != 0;
        Swing16 = (block.Swing & 2) != 0;
        // The low nibble switches the tonic on; the high nibble is its kind, where any value other
        // than 2 or 3 counts as 1.
        PlayTonic = (block.Tonic & 0x0F) != 0;
        const int kind = block.Tonic >> 4;
        TonicKind = kind == 2 || kind == 3 ? kind : 1;
        KeyBlock = block.Keys;
        AdvancedRoot = (block.RangeChoice & 16) != 0;
        ToneRange = std::clamp(block.RangeChoice & 15, 0, 2);
        // Index 0 is unused. Buttons 1..5 follow NoteValues[0..4], while buttons 6 and 7 follow
        // pattern slots 2 and 7. Because they go through SetNoteDown, button 7 wins if both slots
        // are set.
        NoteDown.fill(false);
        for (int i = 1; i <= 5; ++i)
            NoteDown[size_t(i)] = block.NoteValues[i - 1] != 0;
        SetNoteDown(6, block.RhythmPatterns[2] != 0);
        SetNoteDown(7, block.RhythmPatterns[7] != 0);
        Rhythms = block.Rhythm != 0;
    }
    // The flag is re-enabled first; ScaleChanged may then turn it off and clear PlayTonic.
    PlayTonicEnabled = true;
    ScaleChanged();
}

bool TMelodyOptionsModel::Store(int exercise, TMelodyExerciseSetup& block, TDefinitionsTable& definitions) const
{
    // Other exercises write nothing to the block and only report DefinitionsChanged.
    if (exercise != TExercise::MelodicDictation)
        return DefinitionsChanged;
    if (DefinitionsChanged) {
        std::copy(Structures.begin(), Structures.end(), std::begin(definitions.Scales.entries));
        std::copy(Counts.begin(), Counts.end(), std::begin(definitions.Scales.counts));
        std::copy(Names.begin(), Names.end(), std::begin(definitions.Scales.names));
    }
    block.ToneCount = uint8_t(ToneCount);
    block.Bars = uint8_t(Bars);
    // An interval or ambit row of -1 is stored as 3.
    block.LargestInterval = uint8_t(MaxIntervalRow >= 0 ? MaxIntervalRow + 1 : 3);
    block.Ambit = uint8_t(MaxAmbitRow >= 0 ? MaxAmbitRow + 1 : 3);
    // With no selected row, the stored scale byte stays as it was.
    if (SelectedNumber() >= 0)
        block.Scale = uint8_t(SelectedNumber());
    // Bit 0 is the on/off flag and the high nibble holds the kind. Tonic on with a cadence gives 1
    // + 32 = 33, which Load reads back as kind 2.
    block.Tonic = uint8_t((PlayTonic ? 1 : 0) + 16 * (TonicKind == 1) + 32 * (TonicKind == 2) + 48 * (TonicKind == 3));
    block.Permissions.UserChoice = 0xFFFFFFFFu;
    block.Permissions.ToneNaming = 3;
    block.Permissions.NoteIdentification = 3;
    // Advanced roots store 16 alone, dropping the tone range; random roots store the range 0..2.
    block.RangeChoice = uint8_t(AdvancedRoot ? 16 : ToneRange);
    block.Keys = KeyBlock;
    block.Rhythm = Rhythms ? 1 : 0;
    for (int i = 1; i <= 5; ++i)
        block.NoteValues[i - 1] = NoteDown[size_t(i)] ? 1 : 0;
    block.RhythmPatterns[2] = NoteDown[6] ? 1 : 0;
    block.RhythmPatterns[7] = NoteDown[7] ? 1 : 0;
    // Sixteenth swing is kept only while note value button 5 is on.
    block.Swing = uint8_t((Swing8 ? 1 : 0) + (Swing16 && block.NoteValues[4] != 0 ? 2 : 0));
    return DefinitionsChanged;
}

int TMelodyOptionsModel::SelectedNumber() const
{
    // Returns -1 when ScaleRow is outside the rows, as after a combo box with no selection.
    return ScaleRow >= 0 && ScaleRow < int(ScaleRows.size()) ? ScaleRows[size_t(ScaleRow)].Number : -1;
}

void TMelodyOptionsModel::ScaleChanged()
{
    const int v = SelectedNumber();
    // Whole-tone and chromatic melodies have no tonic, so Play tonic is switched off and disabled.
    if (v == kWholeToneScale || v == kChromaticScale) {
        PlayTonic = false;
        PlayTonicEnabled = false;
    } else {
        // The church modes from Dorian to Mixolydian and Locrian have no tonic of their own to play.
        PlayTonicEnabled = !(v == 1 || v == 2 || v == 3 || v == 4 || v == 6);
    }
}

void TMelodyOptionsModel::SetNoteDown(int button, bool down)
{
    // Buttons outside 1..7 are ignored; pressing 6 or 7 releases the other.
    if (button < 1 || button > 7)
        return;
    NoteDown[size_t(button)] = down;
    if (down && button == 6)
        NoteDown[7] = false;
    if (down && button == 7)
        NoteDown[6] = false;
}

int TMelodyOptionsModel::FreeScaleItem() const
{
    // Returns the first empty item from MelodyFirstUserScale on, or 0 when all are used.
    for (int n = MelodyFirstUserScale; n <= kMaxItems; ++n)
        if (Counts[size_t(n - 1)] == 0)
            return n;
    return 0;
}

void TMelodyOptionsModel::AddScale(int item, const TChordEntry& entry, uint8_t count, const std::string& name)
{
    // The entry is stored and marked changed even past MelodyLastScaleItem, but only a non-empty
    // item in the melody's range gets a row. The count is clipped to kMaxItemTones.
    if (item < 1 || item > kMaxItems)
        return;
    Structures[size_t(item - 1)] = entry;
    Counts[size_t(item - 1)] = std::min<uint8_t>(count, kMaxItemTones);
    SetNameText(Names[size_t(item - 1)], name);
    DefinitionsChanged = true;
    if (Counts[size_t(item - 1)] == 0 || item > MelodyLastScaleItem)
        return;
    // behind the last scale, in front of the six progressions
    const auto at = ScaleRows.end() - std::min<std::ptrdiff_t>(MelodyProgressions.size(), ScaleRows.size());
    // The new row goes in front of the progression rows and becomes the selected one.
    ScaleRow = int(ScaleRows.insert(at, TMelodyScaleRow{NameText(Names[size_t(item - 1)]), item - 1})
                   - ScaleRows.begin());
    ScaleChanged();
}

bool TMelodyOptionsModel::KeysOffered() const
{
    const int v = SelectedNumber();
    return v != kWholeToneScale && v != kChromaticScale;
}

// ---------------------------------------------------------------- form

namespace {
// The default English text, which the language texts registered in the constructor can replace.
QString Caption(const char* fallback) { return QString::fromUtf8(fallback); }
} // namespace

TMelodyOps* CreateMelodyOps(QWidget* parent)
{
    // Only the first call creates the pane, so later parents are ignored.
    if (!MelodyOps)
        MelodyOps = new TMelodyOps(parent);
    return MelodyOps;
}

TMelodyOps::TMelodyOps(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MelodyOps"));
    // The melody rhythm object: the melody generator and the answer entry share it.
    rhythm_ = std::make_unique<tBasicRhythm>();
    SetMelodyRhythm(rhythm_.get());

    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QWidget(this);
    PageControl1->setObjectName(QStringLiteral("TabSheet1"));
    auto* centre = new QHBoxLayout; // at the top of the pane, across its middle
    centre->addStretch();
    centre->addWidget(PageControl1);
    centre->addStretch();
    outer->addLayout(centre);
    outer->addStretch();
    auto* grid = new QGridLayout(PageControl1);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);

    // The melody: length, scale, steps.
    auto* melody = new QGridLayout;
    melody->setHorizontalSpacing(8);
    Label_Numtones = new QLabel(Caption("Number of tones"), PageControl1);
    Edit_Numtones = new QSpinBox(PageControl1);
    Edit_Numtones->setObjectName(QStringLiteral("Edit_Numtones"));
    // The range matches the clamp applied in Load.
    Edit_Numtones->setRange(1, 11);
    Label_Numbars = new QLabel(Caption("Number of bars"), PageControl1);
    Edit_Numbars = new QSpinBox(PageControl1);
    Edit_Numbars->setObjectName(QStringLiteral("Edit_Numbars"));
    Edit_Numbars->setRange(1, 4);
    melody->addWidget(Label_Numtones, 0, 0);
    melody->addWidget(Edit_Numtones, 0, 1, Qt::AlignLeft);
    melody->addWidget(Label_Numbars, 0, 0); // at the same place: one of the two is shown
    melody->addWidget(Edit_Numbars, 0, 1, Qt::AlignLeft);
    Label3 = new QLabel(Caption("Scale"), PageControl1);
    ComboBox_Scale = new QComboBox(PageControl1);
    ComboBox_Scale->setObjectName(QStringLiteral("ComboBox_Scale"));
    ComboBox_Scale->setMinimumWidth(260);
    Button_AddCustomScale = new QPushButton(Caption("Add custom scale..."), PageControl1);
    Button_AddCustomScale->setObjectName(QStringLiteral("Button_AddCustomScale"));
    melody->addWidget(Label3, 1, 0);
    melody->addWidget(ComboBox_Scale, 1, 1);
    melody->addWidget(Button_AddCustomScale, 2, 1, Qt::AlignLeft);
    Label2 = new QLabel(Caption("Largest interval"), PageControl1);
    ComboBox_MaxInterval = new QComboBox(PageControl1);
    ComboBox_MaxInterval->setObjectName(QStringLiteral("ComboBox_MaxInterval"));
    Label4 = new QLabel(Caption("Ambitus"), PageControl1);
    ComboBox_MaxAmbit = new QComboBox(PageControl1);
    ComboBox_MaxAmbit->setObjectName(QStringLiteral("ComboBox_MaxAmbit"));
    // Row r stands for the setting r + 1 that Store writes.
    for (const char* row : kIntervalRows) {
        ComboBox_MaxInterval->addItem(Caption(row));
        ComboBox_MaxAmbit->addItem(Caption(row));
    }
    melody->addWidget(Label2, 3, 0);
    melody->addWidget(ComboBox_MaxInterval, 3, 1);
    melody->addWidget(Label4, 4, 0);
    melody->addWidget(ComboBox_MaxAmbit, 4, 1);
    grid->addLayout(melody, 0, 0);

    // The rhythm.
    auto* rhythmColumn = new QVBoxLayout;
    CheckBox_Rhythms = new QCheckBox(Caption("Use rhythms"), PageControl1);
    CheckBox_Rhythms->setObjectName(QStringLiteral("CheckBox_Rhythms"));
    rhythmColumn->addWidget(CheckBox_Rhythms);
    GroupBox_Rhythms = new QGroupBox(Caption("Rhythms"), PageControl1);
    auto* rl = new QVBoxLayout(GroupBox_Rhythms);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    static const char* const names[8] = {"",
                                         "SpeedButton1",
                                         "SpeedButton2",
                                         "SpeedButton3",
                                         "SpeedButton4",
                                         "SpeedButton5",
                                         "SpeedButton31",
                                         "SpeedButton6"};
    for (int i = 1; i <= 7; ++i) {
        const int entry = kButtonEntries[size_t(i)];
        // Each button shows the picture of its catalogue entry, and the Tag property carries that
        // entry's value tag.
        auto* b = MakePictureToggle(GroupBox_Rhythms, QString::fromLatin1(names[i]),
                                    RhythmValueButtonPictureSize(entry),
                                    [entry] { return RhythmValueButtonPicture(entry); });
        b->setProperty("Tag", TRhythmOptionsModel::ValueTag(kButtonEntries[size_t(i)]));
        NoteValueButtons[size_t(i)] = b;
        buttons->addWidget(b);
        // A click reads all controls, lets SetNoteDown release the opposite pattern button, and
        // writes the model back, which unchecks that button on screen.
        connect(b, &QToolButton::clicked, this, [this, i](bool down) {
            if (syncing_)
                return;
            ControlsToModel();
            Model.SetNoteDown(i, down);
            ModelToControls();
        });
    }
    buttons->addStretch();
    rl->addLayout(buttons);
    Checkbox_Swing8 = new QCheckBox(Caption("Swing eighths"), GroupBox_Rhythms);
    Checkbox_Swing16 = new QCheckBox(Caption("Swing sixteenths"), GroupBox_Rhythms);
    rl->addWidget(Checkbox_Swing8);
    rl->addWidget(Checkbox_Swing16);
    rhythmColumn->addWidget(GroupBox_Rhythms);
    rhythmColumn->addStretch();
    grid->addLayout(rhythmColumn, 1, 0);

    // The tonic.
    auto* right = new QVBoxLayout;
    GroupBox_Options = new QGroupBox(Caption("Options"), PageControl1);
    auto* ol = new QVBoxLayout(GroupBox_Options);
    CheckBox_Playtonic = new QCheckBox(Caption("Play tonic first"), GroupBox_Options);
    CheckBox_Playtonic->setObjectName(QStringLiteral("CheckBox_Playtonic"));
    RadioButton_Tonic_RootTones = new QRadioButton(Caption("Root tones"), GroupBox_Options);
    RadioButton_Tonic_Cadence = new QRadioButton(Caption("Cadence"), GroupBox_Options);
    RadioButton_Tonic_RootChord = new QRadioButton(Caption("Root chord"), GroupBox_Options);
    ol->addWidget(CheckBox_Playtonic);
    for (QRadioButton* r : {RadioButton_Tonic_RootTones, RadioButton_Tonic_Cadence, RadioButton_Tonic_RootChord}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(18);
        row->addWidget(r);
        ol->addLayout(row);
    }
    right->addWidget(GroupBox_Options);

    // The root movement.
    GroupBox_KeysNroot = new QGroupBox(Caption("Keys and roots"), PageControl1);
    auto* kl = new QGridLayout(GroupBox_KeysNroot);
    RadioButton_RandomRoot = new QRadioButton(Caption("Random root"), GroupBox_KeysNroot);
    Label_ToneRange = new QLabel(Caption("Tone range"), GroupBox_KeysNroot);
    ComboBox_ToneRange = new QComboBox(GroupBox_KeysNroot);
    // The row index 0..2 is the tone range stored in RangeChoice.
    ComboBox_ToneRange->addItems({Caption("Narrow"), Caption("Medium"), Caption("Wide")});
    RadioButton_AdvancedRoot = new QRadioButton(Caption("Advanced"), GroupBox_KeysNroot);
    Button_AdvancedEdit = new QPushButton(Caption("Edit..."), GroupBox_KeysNroot);
    Button_AdvancedEdit->setObjectName(QStringLiteral("Button_AdvancedEdit"));
    kl->addWidget(RadioButton_RandomRoot, 0, 0, 1, 2);
    kl->addWidget(Label_ToneRange, 1, 0);
    kl->addWidget(ComboBox_ToneRange, 1, 1);
    kl->addWidget(RadioButton_AdvancedRoot, 2, 0);
    kl->addWidget(Button_AdvancedEdit, 2, 1);
    right->addWidget(GroupBox_KeysNroot);
    right->addStretch();
    grid->addLayout(right, 0, 1, 2, 1);

    Button_Permissions = new QPushButton(this); // hidden; its click does nothing
    Button_Permissions->setObjectName(QStringLiteral("Button_Permissions"));
    Button_Permissions->hide();

    // Only the scale handler and the note buttons check syncing_; the other handlers only change
    // which controls are enabled.
    connect(ComboBox_Scale, &QComboBox::currentIndexChanged, this, [this] { RadioGroup1Click(); });
    connect(CheckBox_Playtonic, &QCheckBox::toggled, this, [this] { CheckBox_PlaytonicClick(); });
    connect(CheckBox_Rhythms, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
    connect(RadioButton_AdvancedRoot, &QRadioButton::toggled, this, [this] { RadioButton_AdvancedRootClick(); });
    connect(Button_AdvancedEdit, &QPushButton::clicked, this, [this] { Button_AdvancedEditClick(); });
    connect(Button_AddCustomScale, &QPushButton::clicked, this, [this] { AddCustomScale(); });

    // Language texts.
    TFormTexts texts(this, "TMelodyOps");
    auto add = [&](int id, const char* name, QObject* o, const char* property,
                   TLanguageDecoration d = TLanguageDecoration::None) { texts.Property(id, name, o, property, d); };
    auto item = [&](int id, const char* name, QComboBox* box, int row) { texts.ComboItem(id, name, box, row); };
    add(63, "GroupBox_Options", GroupBox_Options, "title");
    add(930, "Checkbox_Swing8", Checkbox_Swing8, "text");
    add(931, "Checkbox_Swing16", Checkbox_Swing16, "text");
    add(1730, "GroupBox_KeysNroot", GroupBox_KeysNroot, "title");
    add(1732, "RadioButton_RandomRoot", RadioButton_RandomRoot, "text");
    add(1734, "Label_ToneRange", Label_ToneRange, "text");
    for (int r = 0; r < 3; ++r)
        item(1736 + r, "ComboBox_ToneRange.Items", ComboBox_ToneRange, r);
    add(1744, "RadioButton_AdvancedRoot", RadioButton_AdvancedRoot, "text");
    add(1746, "Button_AdvancedEdit", Button_AdvancedEdit, "text", TLanguageDecoration::Ellipsis);
    add(1902, "Label_Numtones", Label_Numtones, "text");
    add(1903, "Label_Numbars", Label_Numbars, "text");
    add(1905, "Label2", Label2, "text");
    add(1910, "Label4", Label4, "text");
    add(1912, "CheckBox_Rhythms", CheckBox_Rhythms, "text");
    add(1913, "GroupBox_Rhythms", GroupBox_Rhythms, "title");
    add(1921, "Label3", Label3, "text");
    add(1923, "Button_AddCustomScale", Button_AddCustomScale, "text", TLanguageDecoration::Ellipsis);
    add(1935, "CheckBox_Playtonic", CheckBox_Playtonic, "text");
    add(1936, "RadioButton_Tonic_RootTones", RadioButton_Tonic_RootTones, "text");
    add(1937, "RadioButton_Tonic_Cadence", RadioButton_Tonic_Cadence, "text");
    add(1938, "RadioButton_Tonic_RootChord", RadioButton_Tonic_RootChord, "text");
    for (int r = 0; r < 7; ++r) {
        item(kIntervalRowIds[r], "ComboBox_MaxInterval.Items", ComboBox_MaxInterval, r);
        item(kIntervalRowIds[r], "ComboBox_MaxAmbit.Items", ComboBox_MaxAmbit, r);
    }

    // Checked tool buttons get a highlight so that pressed note values stay visible.
    setStyleSheet(
        QStringLiteral("QToolButton:checked { background: #cfe2ff; border: 1px solid #3a78c9; border-radius: 3px; }"));
    // Shows the model's initial values until LoadSetup fills it.
    ModelToControls();
}

TMelodyOps::~TMelodyOps()
{
    LanguageIdentifierTable().RemoveOwner(this);
    // The generator falls back to its built-in object before rhythm_ is freed, so MelodyRhythm
    // never returns the freed object.
    SetMelodyRhythm(nullptr);
    // Clears the global only when it refers to this pane.
    if (MelodyOps == this)
        MelodyOps = nullptr;
}

void TMelodyOps::LoadSetup(int exercise, uint8_t instrument, const TDefinitionsTable& definitions,
                           const TMelodyExerciseSetup& block)
{
    // The scale list is rebuilt before ModelToControls selects ScaleRow, so the selection indexes
    // the new rows.
    Model.Load(exercise, instrument, definitions, block);
    FillScaleBox();
    ModelToControls();
}

bool TMelodyOps::StoreSetup(int exercise, TMelodyExerciseSetup& block, TDefinitionsTable& definitions)
{
    ControlsToModel();
    return Model.Store(exercise, block, definitions);
}

void TMelodyOps::SetInstrument(uint8_t instrument) { Model.Instrument = instrument; }

void TMelodyOps::FillScaleBox()
{
    // Clearing and refilling emit index changes; syncing_ stops RadioGroup1Click from reading a
    // half-filled list. Each item's data is its scale number.
    syncing_ = true;
    ComboBox_Scale->clear();
    for (const TMelodyScaleRow& row : Model.ScaleRows)
        ComboBox_Scale->addItem(LanguageToDisplay(row.Name), row.Number);
    syncing_ = false;
}

void TMelodyOps::ModelToControls()
{
    // Setting a control to an unchanged state emits no toggle, so the three enable handlers are
    // called directly afterwards.
    syncing_ = true;
    Edit_Numtones->setValue(Model.ToneCount);
    Edit_Numbars->setValue(Model.Bars);
    // A row of -1 clears the selection.
    ComboBox_MaxInterval->setCurrentIndex(Model.MaxIntervalRow);
    ComboBox_MaxAmbit->setCurrentIndex(Model.MaxAmbitRow);
    ComboBox_Scale->setCurrentIndex(Model.ScaleRow);
    Checkbox_Swing8->setChecked(Model.Swing8);
    Checkbox_Swing16->setChecked(Model.Swing16);
    CheckBox_Playtonic->setChecked(Model.PlayTonic);
    CheckBox_Playtonic->setEnabled(Model.PlayTonicEnabled);
    RadioButton_Tonic_Cadence->setChecked(Model.TonicKind == 2);
    RadioButton_Tonic_RootChord->setChecked(Model.TonicKind == 3);
    RadioButton_Tonic_RootTones->setChecked(Model.TonicKind == 1);
    RadioButton_AdvancedRoot->setChecked(Model.AdvancedRoot);
    RadioButton_RandomRoot->setChecked(!Model.AdvancedRoot);
    ComboBox_ToneRange->setCurrentIndex(Model.ToneRange);
    for (int i = 1; i <= 7; ++i)
        NoteValueButtons[size_t(i)]->setChecked(Model.NoteDown[size_t(i)]);
    CheckBox_Rhythms->setChecked(Model.Rhythms);
    syncing_ = false;
    CheckBox5Click();
    CheckBox_PlaytonicClick();
    RadioButton_AdvancedRootClick();
}

void TMelodyOps::ControlsToModel()
{
    Model.ToneCount = Edit_Numtones->value();
    Model.Bars = Edit_Numbars->value();
    Model.MaxIntervalRow = ComboBox_MaxInterval->currentIndex();
    Model.MaxAmbitRow = ComboBox_MaxAmbit->currentIndex();
    Model.ScaleRow = ComboBox_Scale->currentIndex();
    Model.Swing8 = Checkbox_Swing8->isChecked();
    Model.Swing16 = Checkbox_Swing16->isChecked();
    Model.PlayTonic = CheckBox_Playtonic->isChecked();
    // The cadence button gives 2 and the root chord button 3; anything else counts as root tones,
    // 1.
    Model.TonicKind = RadioButton_Tonic_Cadence->isChecked() ? 2 : RadioButton_Tonic_RootChord->isChecked() ? 3 : 1;
    Model.AdvancedRoot = RadioButton_AdvancedRoot->isChecked();
    // A tone range combo with no selection reads as 0, while the interval rows may stay -1.
    Model.ToneRange = std::max(0, ComboBox_ToneRange->currentIndex());
    for (int i = 1; i <= 7; ++i)
        Model.NoteDown[size_t(i)] = NoteValueButtons[size_t(i)]->isChecked();
    Model.Rhythms = CheckBox_Rhythms->isChecked();
}

void TMelodyOps::RadioGroup1Click()
{
    // ScaleChanged may clear and disable Play tonic. The box is updated under syncing_, then the
    // radio buttons are refreshed directly, because no toggle fires when the check state stays the
    // same.
    if (syncing_)
        return;
    ControlsToModel();
    Model.ScaleChanged();
    syncing_ = true;
    CheckBox_Playtonic->setChecked(Model.PlayTonic);
    CheckBox_Playtonic->setEnabled(Model.PlayTonicEnabled);
    syncing_ = false;
    CheckBox_PlaytonicClick();
}

void TMelodyOps::CheckBox_PlaytonicClick()
{
    const bool on = CheckBox_Playtonic->isChecked();
    RadioButton_Tonic_RootTones->setEnabled(on);
    RadioButton_Tonic_Cadence->setEnabled(on);
    RadioButton_Tonic_RootChord->setEnabled(on);
}

void TMelodyOps::CheckBox5Click()
{
    // With rhythms, the bar count replaces the tone count, because the generator uses Bars only in
    // rhythm mode and ToneCount only without it.
    const bool rhythm = CheckBox_Rhythms->isChecked();
    Label_Numtones->setVisible(!rhythm);
    Edit_Numtones->setVisible(!rhythm);
    Label_Numbars->setVisible(rhythm);
    Edit_Numbars->setVisible(rhythm);
    Checkbox_Swing8->setEnabled(rhythm);
    Checkbox_Swing16->setEnabled(rhythm);
    for (int i = 1; i <= 7; ++i)
        NoteValueButtons[size_t(i)]->setEnabled(rhythm);
}

void TMelodyOps::RadioButton_AdvancedRootClick()
{
    // The tone range applies only to random roots, and the edit button only to advanced roots.
    ComboBox_ToneRange->setEnabled(RadioButton_RandomRoot->isChecked());
    Label_ToneRange->setEnabled(RadioButton_RandomRoot->isChecked());
    Button_AdvancedEdit->setEnabled(RadioButton_AdvancedRoot->isChecked());
}

void TMelodyOps::Button_AdvancedEditClick()
{
    // Controls are read first so KeysOffered sees the current scale; whole-tone and chromatic
    // melodies are written in key 0.
    ControlsToModel();
    EditKeysAndRoots(Model.KeyBlock, Model.Instrument, 9, Model.KeysOffered(), false, false);
}

void TMelodyOps::AddCustomScale()
{
    // Controls are read first so that ModelToControls after the add keeps any unsaved choices.
    ControlsToModel();
    const int n = Model.FreeScaleItem();
    // With no free item, nothing opens and no tip is shown.
    if (n == 0)
        return;
    EnsureChordEditors(this);
    // Only the items a melody can name (up to 50) are offered.
    if (n <= MelodyLastScaleItem) {
        TChordEntry entry = Model.Structures[size_t(n - 1)];
        uint8_t count = Model.Counts[size_t(n - 1)];
        std::string name = NameText(Model.Names[size_t(n - 1)]);
        // The editor starts from the empty slot's content; a cancelled edit leaves the model and
        // the list unchanged.
        if (ChordEdit->Execute(entry, count, name, 9, Model.Instrument, 1)) {
            Model.AddScale(n, entry, count, name);
            FillScaleBox();
            ModelToControls();
        }
    }
    Shell().ShowTip(2, false, false);
}

} // namespace kv
