/*
 * Keeps and edits the item setup of the item exercises: which built-in and user items are asked,
 * how they are played, and the tonic, inversion and root options. ChordOptionsModel holds that
 * state. Load unpacks the exercise's setup block and definition arrays into per-row vectors, and
 * Store packs them back, writing definitions only when an edit changed them. TChordOps is the form
 * around the model: ModelToForm and FormToModel copy state in each direction, and the filling_
 * flag keeps the list's change signal from writing back while the form is being filled. New and
 * Edit create the shared TChordEdit and TAkkProgEdit dialogs on first use, and the results come
 * back through SetItem. ItemRowDelegate and the Draw functions paint each row's name and, when
 * asked, its tones.
 */
#include "exercises/chord_options.h"

#include "core/exercise_numbers.h"
#include <algorithm>
#include <optional>
#include <span>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/code_page.h"
#include "core/identifier_table.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/form_helpers.h"
#include "engine/guitar.h"
#include "engine/music_glyphs.h"
#include "platform/runtime.h"
#include "engine/shell_hooks.h"
#include "exercises/chord_editor.h"
#include "exercises/keys_dialog.h"

namespace kv {

// Set once EnsureChordEditors has built both editor dialogs; they are then reused for every edit.
bool ChordEditorsCreated = false;
// The one options form; the constructor registers itself here when no form exists yet, and the
// destructor clears it.
TChordOps* ChordOps = nullptr;
TChordEdit* ChordEdit = nullptr;
TAkkProgEdit* AkkProgEdit = nullptr;

namespace {

// Removes only the first '&', so "A&&B" shows as "A&B" and "&Major" shows as "Major".
std::string WithoutFirstAmpersand(std::string s)
{
    const auto p = s.find('&');
    if (p != std::string::npos)
        s.erase(p, 1);
    return s;
}

// Converts language-file bytes to a QString for the widgets.
QString Display(const std::string& bytes) { return LanguageToDisplay(bytes); }

} // namespace

// ---------------------------------------------------------------- model

std::string ChordOptionsModel::EmptyText() const
{
    // The caller's own placeholder wins, then language text 510, then the built-in English text.
    if (!EmptyItemText.empty())
        return EmptyItemText;
    return LangText510.empty() ? std::string("(empty)") : LangText510;
}

// Returns false, leaving the outputs untouched, for exercises without items. Interval singing gets
// a fixed count of sung items and a first user item of 255, so no row counts as a user row.
// Interval exercises get the built-in interval count and every other exercise gets the full
// kMaxItems. Intervals and scales are flagged as played melodically.
bool ChordOptionsModel::ExerciseShape(int exercise, int& itemCount, int& firstUserItem, uint8_t& playMelodic)
{
    if (!IsItemExercise(exercise))
        return false;
    // Interval singing keeps no items of a user's own.
    const bool singing = exercise == TExercise::IntervalSinging;
    const bool intervals = ItemKindOf(exercise) == DefinitionKind::Intervals;
    itemCount = singing ? kSungIntervalItems : intervals ? kBuiltInIntervals : kMaxItems;
    firstUserItem = singing ? 255 : kv::FirstUserItem(ItemKindOf(exercise));
    playMelodic = intervals || exercise == TExercise::Scales ? 1 : 0;
    return true;
}

DefinitionKind ChordOptionsModel::KindOf(int exercise) { return ItemKindOf(exercise); }

// Each call replaces all earlier state. The counts, structures and names arrays are read as
// kMaxItems entries, and names may be null. tipOffset is kept for the delete warning.
void ChordOptionsModel::Load(int exercise, const uint8_t* counts, const TChordEntry* structures, const TItemName* names,
                             const TItemExerciseSetup& block, uint8_t tipOffset)
{
    Exercise = exercise;
    TipOffset = tipOffset;
    // A non-item exercise ends up with no rows, and 255 puts every row below the first user item.
    if (!ExerciseShape(exercise, ItemCount, FirstUserItem, PlayMelodic)) {
        ItemCount = 0;
        FirstUserItem = 255;
    }
    // Clears everything first, so slots beyond ItemCount never keep the previous exercise's items.
    Structures.fill(TChordEntry{});
    Counts.fill(0);
    std::array<TItemName, kMaxItems> itemNames{};
    // The sung intervals are a 1-based selection of the interval definitions. Row i takes the
    // definition that SungIntervalDefinition(i) names.
    if (exercise == TExercise::IntervalSinging) {
        for (int i = 1; i <= kSungIntervalItems; ++i) {
            const int src = SungIntervalDefinition(i);
            Structures[size_t(i - 1)] = structures[src - 1];
            Counts[size_t(i - 1)] = counts[src - 1];
        }
        if (names)
            std::copy(names, names + kMaxItems, itemNames.begin());
    } else {
        std::copy(structures, structures + kMaxItems, Structures.begin());
        std::copy(counts, counts + kMaxItems, Counts.begin());
        if (names)
            std::copy(names, names + kMaxItems, itemNames.begin());
    }
    // Only SetItem and DeleteRow set this again, so Store writes definitions back only after an
    // edit.
    DefinitionsChanged = false;

    // These flags decide which options the form shows for this exercise.
    InversionsVisible = exercise == TExercise::ChordId || exercise == TExercise::ChordProgression;
    AddDeepRootVisible = exercise == TExercise::IntervalComparison || exercise == TExercise::ChordProgression;
    Remove5thVisible = exercise == TExercise::ChordProgression;
    PlayTogether = block.PlayTogether != 0;
    PlayUp = block.PlayUp != 0;
    PlayDown = block.PlayDown != 0;
    KeyBlock = block.Keys;
    // The low nibble of Tonic is the play-tonic flag and the high nibble is the tonic kind. For
    // example, 0x21 gives PlayTonic true and kind 2. Any kind other than 2 or 3 falls back to 1.
    PlayTonic = (block.Tonic & 0x0F) != 0;
    const int kind = block.Tonic >> 4;
    TonicKind = kind == 2 || kind == 3 ? kind : 1;
    // Bit 16 of RangeChoice selects keys-and-roots mode, and the low four bits hold the tone
    // range.
    AdvancedRoot = (block.RangeChoice & 16) != 0;
    ToneRange = block.RangeChoice & 15;
    Inversions = 0;
    AddDeepRoot = Remove5th = false;
    if (exercise == TExercise::ChordId)
        Inversions = block.Inversions;
    if (exercise == TExercise::IntervalComparison)
        AddDeepRoot = block.SameRoot != 0;
    if (exercise == TExercise::ChordProgression) {
        Inversions = block.ProgressionInversions;
        AddDeepRoot = block.ProgressionRootBass != 0;
        Remove5th = block.RemoveFifth != 0;
    }
    // An option that is hidden for this exercise is always loaded as off, whatever the block
    // holds.
    if (!AddDeepRootVisible)
        AddDeepRoot = false;
    if (!Remove5thVisible)
        Remove5th = false;

    // Interval singing names its rows with GetIntervalName. That function reads names from a
    // table, so the supplied names are copied into the table's interval slot, and only when names
    // is not null.
    TDefinitionsTable namesTable{};
    if (exercise == TExercise::IntervalSinging)
        std::copy(itemNames.begin(), itemNames.end(), namesTable.Intervals.names);
    RowNames.assign(size_t(ItemCount), std::string());
    Names.assign(size_t(ItemCount), std::string());
    Checked.assign(size_t(ItemCount), false);
    // Progressions are named by their chord list and other items by their stored name. RowNames
    // holds the display form, derived from Names through RowText.
    for (int i = 1; i <= ItemCount; ++i) {
        std::string name;
        if (exercise == TExercise::ChordProgression)
            name = ChordToneList(Structures[size_t(i - 1)], Counts[size_t(i - 1)]);
        else if (exercise == TExercise::IntervalSinging)
            name = GetIntervalName(namesTable, i, LangText3190, LangText3192);
        else
            name = NameText(itemNames[size_t(i - 1)]);
        Names[size_t(i - 1)] = name;
        RowNames[size_t(i - 1)] = RowText(i - 1);
        Checked[size_t(i - 1)] = block.Items[i - 1] != 0;
    }
}

// Returns an empty string for a row out of range.
std::string ChordOptionsModel::RowText(int row) const
{
    if (row < 0 || row >= ItemCount)
        return {};
    const std::string& name = Names[size_t(row)];
    // an empty user item shows the placeholder text; the name itself stays empty
    if (row >= FirstUserItem - 1 && name.empty() && Counts[size_t(row)] == 0)
        return EmptyText();
    return WithoutFirstAmpersand(name);
}

// Returns whether the definitions were rewritten. The Checked vector is changed as a side effect,
// so callers reload the form afterwards.
bool ChordOptionsModel::Store(int exercise, TItemExerciseSetup& block, TDefinitionsTable& definitions)
{
    bool any = false;
    for (int i = 0; i < ItemCount; ++i) {
        // An item without tones can never stay checked.
        if (Counts[size_t(i)] == 0)
            Checked[size_t(i)] = false;
        any = any || Checked[size_t(i)];
    }
    // With nothing checked the first item that has tones is asked (never an empty one).
    for (int i = 0; !any && i < ItemCount; ++i)
        if (Counts[size_t(i)] > 0)
            any = Checked[size_t(i)] = true;
    // Slots past ItemCount are always written as unchecked.
    for (int i = 0; i < kMaxItems; ++i)
        block.Items[i] = i < ItemCount && Checked[size_t(i)] ? 1 : 0;
    block.PlayTogether = PlayTogether;
    block.PlayUp = PlayUp;
    block.PlayDown = PlayDown;
    // These permission fields are written with fixed values, whatever was loaded.
    block.Permissions.UserChoice = 0xFFFFFFFFu;
    block.Permissions.ToneNaming = 3;
    block.Permissions.NoteIdentification = 3;
    // Packs the range the same way Load unpacks it. For example, AdvancedRoot with ToneRange 1
    // gives 16 + 1 = 17. Values above 15 are clamped so they cannot reach the mode bit.
    block.RangeChoice = uint8_t((AdvancedRoot ? 16 : 0) + std::clamp(ToneRange, 0, 15));
    block.Keys = KeyBlock;
    // Mirrors the decoding in Load. For example, PlayTonic with TonicKind 2 gives 1 + 32 = 33,
    // which is 0x21. Exactly one of the three kind terms is nonzero when TonicKind is 1 to 3.
    block.Tonic = uint8_t((PlayTonic ? 1 : 0) + 16 * (TonicKind == 1) + 32 * (TonicKind == 2) + 48 * (TonicKind == 3));
    switch (exercise) {
    case NumberOf(TExercise::ChordId):
        block.Inversions = uint8_t(Inversions);
        break;
    case NumberOf(TExercise::IntervalComparison):
        block.SameRoot = AddDeepRoot;
        break;
    case NumberOf(TExercise::Scales):
        block.PlayTogether = 0;
        break; // scales are never played together
    case NumberOf(TExercise::ChordProgression):
        block.ProgressionInversions = uint8_t(Inversions);
        block.ProgressionRootBass = AddDeepRoot;
        block.RemoveFifth = Remove5th;
        break;
    default:
        break;
    }
    // Interval singing rows are a remapped selection, so they are never written back as
    // definitions.
    if (DefinitionsChanged && exercise != TExercise::IntervalSinging && IsItemExercise(exercise)) {
        const DefinitionKind kind = KindOf(exercise);
        // Writes all kMaxItems slots, so slots past ItemCount get the cleared entries from Load.
        for (int i = 1; i <= kMaxItems; ++i) {
            ItemEntry(definitions, kind, i) = Structures[size_t(i - 1)];
            kv::ItemCount(definitions, kind, i) = Counts[size_t(i - 1)];
            // Progression names are derived from their chords and are not stored here.
            if (kind != DefinitionKind::Progressions && i <= ItemCount) {
                // names as the user typed them ("&" kept); an empty user item keeps no name
                const bool empty = i >= FirstUserItem && Counts[size_t(i - 1)] == 0;
                SetNameText(ItemName(definitions, kind, i), empty ? std::string() : Names[size_t(i - 1)]);
            }
        }
    }
    return DefinitionsChanged;
}

// True only for rows inside the list at or after the first user item.
bool ChordOptionsModel::IsUserRow(int row) const { return row >= 0 && row < ItemCount && row >= FirstUserItem - 1; }

bool ChordOptionsModel::CanEdit(int row) const
{
    return IsUserRow(row) && Exercise != TExercise::IntervalSinging && IsItemExercise(Exercise);
}

// Returns the first user row without tones, or -1 when user rows cannot be edited or every user
// row has tones. The check on FirstUserItem-1 also fails when FirstUserItem is 255.
int ChordOptionsModel::NewItemRow() const
{
    if (!CanEdit(FirstUserItem - 1))
        return -1;
    for (int i = FirstUserItem; i <= ItemCount; ++i)
        if (Counts[size_t(i - 1)] == 0)
            return i - 1;
    return -1;
}

// The structure stays in Structures, but a zero count marks the row empty. RowText then shows the
// placeholder, and Store writes no name.
bool ChordOptionsModel::DeleteRow(int row)
{
    if (!CanEdit(row))
        return false;
    Counts[size_t(row)] = 0;
    Names[size_t(row)].clear();
    RowNames[size_t(row)] = RowText(row);
    Checked[size_t(row)] = false;
    DefinitionsChanged = true;
    return true;
}

// The tone count is capped at kMaxItemTones. A non-progression name is cut to 50 bytes and dropped
// when the item has no tones.
void ChordOptionsModel::SetItem(int row, const TChordEntry& entry, uint8_t count, const std::string& name)
{
    if (row < 0 || row >= ItemCount)
        return;
    Structures[size_t(row)] = entry;
    Counts[size_t(row)] = std::min<uint8_t>(count, kMaxItemTones);
    if (Exercise == TExercise::ChordProgression)
        Names[size_t(row)] = ChordToneList(entry, Counts[size_t(row)]);
    else
        Names[size_t(row)] = Counts[size_t(row)] == 0 ? std::string() : name.substr(0, 50);
    RowNames[size_t(row)] = RowText(row);
    DefinitionsChanged = true;
}

std::string ChordOptionsModel::EditName(int row) const
{
    if (row < 0 || row >= ItemCount)
        return {};
    return Names[size_t(row)];
}

// Checks exactly the rows that have tones and a non-empty name, and unchecks all others.
void ChordOptionsModel::SelectAllItems()
{
    for (int i = 0; i < ItemCount; ++i)
        Checked[size_t(i)] = Counts[size_t(i)] > 0 && !EditName(i).empty();
}

void ChordOptionsModel::DeselectAllItems() { std::fill(Checked.begin(), Checked.end(), false); }

// Builds playable tones from the stored entry. The chord index is kept only for progressions, and
// every other exercise gets 0. Out-of-range rows give an empty vector.
std::vector<TQuestionTone> ChordOptionsModel::ItemTones(int row) const
{
    std::vector<TQuestionTone> out;
    if (row < 0 || row >= ItemCount)
        return out;
    const TChordEntry& e = Structures[size_t(row)];
    for (int i = 0; i < Counts[size_t(row)] && i < kMaxItemTones; ++i) {
        TQuestionTone t;
        t.note = e.tones[i].pitch;
        t.accidental = e.tones[i].accidental;
        t.chordIndex = Exercise == TExercise::ChordProgression ? e.tones[i].chord : 0;
        t.guitarString = e.tones[i].guitarString;
        t.chordStep = uint8_t(ToneStep(e.tones[i]));
        out.push_back(t);
    }
    return out;
}

// Returns one tone list per progression tone entry. SpellChordVoices fills a shared 72-slot voice
// buffer and writes into counters where each entry's voices begin. Entry i takes the voices from
// counters[i] up to counters[i+1], limited to the buffer.
std::vector<std::vector<TQuestionTone>> ChordOptionsModel::ProgressionVoicing(int row) const
{
    std::vector<std::vector<TQuestionTone>> chords;
    const std::vector<TQuestionTone> items = ItemTones(row);
    if (items.empty())
        return chords;
    std::vector<TQuestionTone> voices(72);
    std::vector<int> counters(items.size() + 1);
    TSpellOptions o;
    // The voicing follows the form's options: no fifth, an added bass root, and the inversion
    // choice as voice leading, around MIDI note 60.
    o.omitFifth = Remove5th;
    o.addBass = AddDeepRoot;
    o.voiceLeading = uint8_t(Inversions);
    o.referencePitch = 60;
    SpellChordVoices(items, counters, voices, o);
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<TQuestionTone> chord;
        for (int v = counters[i]; v < counters[i + 1] && v < int(voices.size()); ++v)
            chord.push_back(voices[size_t(v)]);
        chords.push_back(chord);
    }
    return chords;
}

// ---------------------------------------------------------------- form

// ---------------------------------------------------------------- drawing the definitions

namespace {
// Mark x of each pitch counted from F within one 77-pixel octave of the small keyboard.
constexpr int kKeyMarkX[12] = {2, 7, 13, 18, 24, 29, 35, 46, 51, 57, 62, 68};
// Division that rounds down, as long as FloorMod gives a remainder in 0..n-1. For example, -1
// divided by 12 gives (-1 - 11) / 12 = -1.
int FloorDivision(int a, int n) { return (a - FloorMod(a, n)) / n; }
// Written diatonic index (7 per octave) of a natural note.
int NaturalDiatonic(int natural)
{
    // Maps each pitch class to its natural's step, so C and C# both give 0 and B gives 6. For
    // example, E4 (64) gives 5 * 7 + 2 = 37.
    static constexpr int stepOf[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return FloorDivision(natural, 12) * 7 + stepOf[FloorMod(natural, 12)];
}
} // namespace

bool ItemKeyboardBlackKey(int note)
{
    // Counted from the keyboard's low note, positions 1, 3, 5, 8 and 10 are the black keys when
    // that note is an F.
    const int p = FloorMod(note - ItemKeyboardLowNote, 12); // counted from F
    return p == 1 || p == 3 || p == 5 || p == 8 || p == 10;
}

int ItemKeyboardDotX(int note)
{
    const int rel = note - ItemKeyboardLowNote;
    // Each octave is 77 pixels wide, seven white keys of 11 pixels. For example, 13 semitones
    // above the low note gives 77 + 7 + 3 = 87. Callers keep notes inside the keyboard's range, so
    // rel is never negative.
    return rel / 12 * 77 + kKeyMarkX[FloorMod(rel, 12)] + 3;
}

void DrawItemKeyboard(QPainter& p, QPoint at, const std::vector<TQuestionTone>& tones)
{
    p.save();
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Whole octaves of seven white keys, plus five white keys for the top part.
    const int whiteKeys = (ItemKeyboardHighNote - ItemKeyboardLowNote) / 12 * 7 + 5; // F..C at the top
    const int h = 23;
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(Qt::white);
    for (int i = 0; i < whiteKeys; ++i)
        p.drawRect(QRect(i * 11, 0, 11, h));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    // Black keys are 8 by 13 pixels, centred on each key's mark x.
    for (int n = ItemKeyboardLowNote; n <= ItemKeyboardHighNote; ++n)
        if (ItemKeyboardBlackKey(n))
            p.drawRect(QRect(ItemKeyboardDotX(n) - 4, 0, 8, 13));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QColor(0x00, 0x80, 0x00));
    p.setBrush(QColor(0x00, 0xFF, 0x00));
    for (const TQuestionTone& t : tones) {
        // Tones outside the small keyboard are skipped silently.
        if (t.note < ItemKeyboardLowNote || t.note > ItemKeyboardHighNote)
            continue;
        // black keys 5 to 11 pixels below the row top, white keys 13 to 19
        const int y = ItemKeyboardBlackKey(t.note) ? 5 : 13;
        p.drawEllipse(QRect(ItemKeyboardDotX(t.note) - 3, y - 1, 6, 6));
    }
    p.restore();
}

// Copies the row's tones so that AssignGuitarStrings picks strings on the copy and the model's
// entries stay unchanged. The board is drawn at the given point.
void DrawItemFretboard(QPainter& p, QPoint at, const tMicroGuitar& guitar, const ChordOptionsModel& m, int row)
{
    if (row < 0 || row >= m.ItemCount)
        return;
    std::array<TChordTone, kMaxItemTones> tones{};
    const int count = std::min<int>(m.Counts[size_t(row)], kMaxItemTones);
    for (int i = 0; i < count; ++i)
        tones[size_t(i)] = m.Structures[size_t(row)].tones[i];
    AssignGuitarStrings(guitar, std::span<TChordTone>(tones.data(), size_t(count)), count);
    p.save();
    p.translate(at);
    guitar.Draw(p, std::span<const TChordTone>(tones.data(), size_t(count)));
    p.restore();
}

void DrawItemStaff(QPainter& p, const QRect& r, const std::vector<TQuestionTone>& tones, bool oneAfterAnother)
{
    constexpr double space = 4.0;                                     // line spacing
    // The five lines run from bottomLine up four spaces, so the middle line sits at the
    // rectangle's vertical centre.
    const double bottomLine = r.top() + r.height() / 2.0 + 2 * space; // E4, the lowest line
    const int e4 = NaturalDiatonic(64);
    // Each diatonic step is half a space. For example, G4 (e4 + 2) sits one space above the bottom
    // line, on the second line.
    auto yOf = [&](int diatonic) { return bottomLine - (diatonic - e4) * space / 2; };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(0x20, 0x20, 0x20);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    for (int l = 0; l < 5; ++l)
        p.drawLine(QPointF(r.left() + 2, bottomLine - l * space), QPointF(r.right() - 4, bottomLine - l * space));
    DrawMusicGlyph(p, TMusicSymbol::TrebleClef, QPointF(r.left() + 10, bottomLine - space), space, ink);
    double x = r.left() + 30;
    // Starting far below any note means the first note is never treated as a second above another.
    int previous = -100;
    bool shifted = false;
    for (const TQuestionTone& t : tones) {
        if (t.note <= 0)
            continue;
        // Adding the accidental gives the natural the note is written on: a flat is +1 and a sharp
        // is -1. For example, B flat is 70 + 1 = 71, which is B, and C sharp is 61 - 1 = 60, which
        // is C.
        const int d = NaturalDiatonic(t.note + t.accidental);
        double hx = x;
        if (!oneAfterAnother) {
            // a second above the tone below sits beside it
            shifted = d - previous == 1 && !shifted;
            hx = x + (shifted ? space * 1.3 : 0);
            previous = d;
        }
        const double y = yOf(d);
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        // Ledger lines start at C4 below the staff and at A5 above it (e4 + 10, one step past the
        // top line F5), every second step out to the note.
        for (int ledger = e4 - 2; ledger >= d; ledger -= 2)
            p.drawLine(QPointF(hx - space, yOf(ledger)), QPointF(hx + space, yOf(ledger)));
        for (int ledger = e4 + 10; ledger <= d; ledger += 2)
            p.drawLine(QPointF(hx - space, yOf(ledger)), QPointF(hx + space, yOf(ledger)));
        DrawMusicGlyph(p, TMusicSymbol::BlackNoteHead, QPointF(hx, y), space, ink);
        std::optional<TMusicSymbol> sign;
        switch (t.accidental) {
        case 1:
            sign = TMusicSymbol::Flat;
            break;
        case 2:
            sign = TMusicSymbol::DoubleFlat;
            break;
        case -1:
            sign = TMusicSymbol::Sharp;
            break;
        case -2:
            sign = TMusicSymbol::DoubleSharp;
            break;
        default:
            break;
        }
        if (sign)
            DrawMusicGlyph(p, *sign, QPointF(hx - space * 2.2, y), space, ink);
        // Scales are drawn one note after another, four spaces apart. All other items are stacked
        // at one x as a chord.
        if (oneAfterAnother)
            x += space * 4;
    }
    p.restore();
}

namespace {

constexpr int kRoleChecked = Qt::CheckStateRole;

// Draws a row: name in black (built in), green (user item with tones) or light grey (empty user item),
// a light grey separator, and with ShowToneDefinitions the item's tones from 150 pixels on: on a small
// keyboard, on the small fretboard or on a small staff, as the setup window's instrument says.
class ItemRowDelegate : public QStyledItemDelegate {
public:
    explicit ItemRowDelegate(TChordOps* form)
        : QStyledItemDelegate(form)
        , form_(form)
    { }

    // The item's text is cleared before the style draws background, selection and check box, so
    // the name can then be drawn by hand in its own colour.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const int row = index.row();
        ChordOptionsModel& m = form_->Model();
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QRect textRect = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget);
        QColor colour = Qt::black;
        if (m.IsUserRow(row))
            colour = m.RowHasTones(row) ? QColor(0x00, 0x80, 0x00) : QColor(0xC0, 0xC0, 0xC0);
        // Selection colour overrides the item colours so the name stays readable on the highlight.
        if (option.state & QStyle::State_Selected)
            colour = option.palette.color(QPalette::HighlightedText);
        const bool definitions = form_->DefinitionsShown();
        p->save();
        p->setPen(colour);
        QRect nameRect = textRect.adjusted(3, 0, 0, 0);
        // With definitions shown, the name ends 145 pixels into the row and is elided there,
        // leaving room for the separator at 148.
        if (definitions)
            nameRect.setRight(option.rect.left() + 145);
        p->drawText(
            nameRect, Qt::AlignVCenter | Qt::AlignLeft,
            p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
        p->setPen(QColor(0xC0, 0xC0, 0xC0));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (definitions) {
            p->drawLine(option.rect.left() + 148, option.rect.top(), option.rect.left() + 148, option.rect.bottom());
            const QPoint at(option.rect.left() + 150, option.rect.top());
            // Clips the drawing to the row, minus its bottom separator pixel, so tall drawings
            // cannot spill into the next row.
            p->setClipRect(QRect(at, QSize(option.rect.right() - at.x(), option.rect.height() - 1)));
            switch (form_->Instrument) {
            case 2:
                DrawItemFretboard(*p, at + QPoint(0, 1), form_->SmallFretboard(), m, row);
                break;
            case 3:
                DrawItemStaff(*p, QRect(at, QSize(option.rect.right() - at.x(), option.rect.height())),
                              m.ItemTones(row), m.Exercise == TExercise::Scales);
                break;
            default:
                DrawItemKeyboard(*p, at + QPoint(0, 1), m.ItemTones(row));
                break;
            }
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setWidth(s.width() + 3); // the name stands 3 pixels in
        // All rows share one height from RowHeight, which matches the list's uniform item sizes.
        s.setHeight(form_->RowHeight());
        return s;
    }

private:
    TChordOps* form_;
};

// Falls back to the English caption when the language text is empty.
QString Caption(const std::string& text, const char* fallback)
{
    return text.empty() ? QString::fromUtf8(fallback) : Display(text);
}

} // namespace

// Builds both editors once, and the wait cursor covers their construction. Label captions come
// from ChordOps, so they are left unset when no form exists yet.
void EnsureChordEditors(QWidget* fontSource)
{
    if (ChordEditorsCreated)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ChordEdit = new TChordEdit(nullptr);
    AkkProgEdit = new TAkkProgEdit(nullptr);
    if (fontSource) {
        SpreadFont(*ChordEdit, fontSource->font());
        SpreadFont(*AkkProgEdit, fontSource->font());
    }
    if (ChordOps) {
        ChordEdit->Label1->setText(LanguageToDisplay(ChordOps->ColumnCaptions.Name));
        ChordEdit->Label2->setText(LanguageToDisplay(ChordOps->ColumnCaptions.Structure));
    }
    NormalizeButtonHeights(ChordEdit);
    NormalizeButtonHeights(AkkProgEdit);
    QApplication::restoreOverrideCursor();
    ChordEditorsCreated = true;
}

// The four commands are actions shown in the list's context menu, and each button triggers its
// action. Enabling therefore lives in the actions and is copied to the buttons in
// CheckListBox_ItemsClick.
TChordOps::TChordOps(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("ChordOps");
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(10);

    auto* items = new QGroupBox(QStringLiteral("Items"), this);
    items->setObjectName("GroupBox_Items");
    auto* left = new QVBoxLayout(items);
    CheckListBox_Items = new QListWidget(items);
    CheckListBox_Items->setObjectName("CheckListBox_Items");
    CheckListBox_Items->setItemDelegate(new ItemRowDelegate(this));
    CheckListBox_Items->setUniformItemSizes(true);
    CheckListBox_Items->setContextMenuPolicy(Qt::ActionsContextMenu);
    left->addWidget(CheckListBox_Items, 1);
    auto* commands = new QHBoxLayout;
    Button_Play = new QPushButton(Caption(LangText137, "Play"), this);
    Button_New = new QPushButton(QStringLiteral("New"), this);
    Button_Edit = new QPushButton(QStringLiteral("Edit"), this);
    Button_Delete = new QPushButton(QStringLiteral("Delete"), this);
    for (QPushButton* b : {Button_Play, Button_New, Button_Edit, Button_Delete})
        commands->addWidget(b);
    commands->addStretch(1);
    left->addLayout(commands);
    outer->addWidget(items, 1);

    Action_Chord_Play = new QAction(Button_Play->text(), this);
    Action_Chord_New = new QAction(Button_New->text(), this);
    Action_Chord_Edit = new QAction(Button_Edit->text(), this);
    Action_Chord_Delete = new QAction(Button_Delete->text(), this);
    CheckListBox_Items->addActions({Action_Chord_Play, Action_Chord_New, Action_Chord_Edit, Action_Chord_Delete});
    connect(Action_Chord_Play, &QAction::triggered, this, [this] { Action_Chord_PlayExecute(); });
    connect(Action_Chord_New, &QAction::triggered, this, [this] { Action_Chord_NewExecute(); });
    connect(Action_Chord_Edit, &QAction::triggered, this, [this] { Action_Chord_EditExecute(); });
    connect(Action_Chord_Delete, &QAction::triggered, this, [this] { Action_Chord_DeleteExecute(); });
    connect(Button_Play, &QPushButton::clicked, Action_Chord_Play, &QAction::trigger);
    connect(Button_New, &QPushButton::clicked, Action_Chord_New, &QAction::trigger);
    connect(Button_Edit, &QPushButton::clicked, Action_Chord_Edit, &QAction::trigger);
    connect(Button_Delete, &QPushButton::clicked, Action_Chord_Delete, &QAction::trigger);
    connect(CheckListBox_Items, &QListWidget::currentRowChanged, this, [this] { CheckListBox_ItemsClick(); });
    connect(CheckListBox_Items, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = CheckListBox_Items->row(item);
        if (model_.CanEdit(row))
            EditItem(row);
    });
    // Ignored while the form fills the list; otherwise a user check goes straight into the model.
    connect(CheckListBox_Items, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        const int row = CheckListBox_Items->row(item);
        if (row >= 0 && row < int(model_.Checked.size()))
            model_.Checked[size_t(row)] = item->checkState() == Qt::Checked;
    });

    auto* right = new QVBoxLayout;
    auto* playing = new QGroupBox(QStringLiteral("Playing"), this);
    playing->setObjectName("GroupBox_Playing");
    auto* pl = new QVBoxLayout(playing);
    Checkbox_Play_Simultan = new QCheckBox(QStringLiteral("Together"), playing);
    Checkbox_Play_MeloUp = new QCheckBox(QStringLiteral("Upwards"), playing);
    Checkbox_Play_MeloDown = new QCheckBox(QStringLiteral("Downwards"), playing);
    pl->addWidget(Checkbox_Play_Simultan);
    pl->addWidget(Checkbox_Play_MeloUp);
    pl->addWidget(Checkbox_Play_MeloDown);
    right->addWidget(playing);

    auto* tonic = new QGroupBox(QStringLiteral("Tonic"), this);
    auto* tl = new QVBoxLayout(tonic);
    CheckBox_PlayTonic = new QCheckBox(QStringLiteral("Play the tonic first"), tonic);
    RadioButton_Tonic_RootTones = new QRadioButton(QStringLiteral("Base tones"), tonic);
    RadioButton_Tonic_Cadence = new QRadioButton(QStringLiteral("Cadence"), tonic);
    RadioButton_Tonic_RootChord = new QRadioButton(QStringLiteral("Root chord"), tonic);
    tl->addWidget(CheckBox_PlayTonic);
    for (QRadioButton* r : {RadioButton_Tonic_RootTones, RadioButton_Tonic_Cadence, RadioButton_Tonic_RootChord}) {
        r->setContentsMargins(16, 0, 0, 0);
        auto* row = new QHBoxLayout;
        row->addSpacing(18);
        row->addWidget(r);
        tl->addLayout(row);
    }
    right->addWidget(tonic);
    connect(CheckBox_PlayTonic, &QCheckBox::toggled, this, [this] { CheckBox_PlayTonicClick(); });

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* ol = new QVBoxLayout(options);
    Label3 = new QLabel(QStringLiteral("Inversions"), options);
    ComboBox_Inversions = new QComboBox(options);
    CheckBox_AddDeepRoot = new QCheckBox(options);
    CheckBox_Remove5th = new QCheckBox(QStringLiteral("No fifth in seventh chords"), options);
    ol->addWidget(Label3);
    ol->addWidget(ComboBox_Inversions);
    ol->addWidget(CheckBox_AddDeepRoot);
    ol->addWidget(CheckBox_Remove5th);
    right->addWidget(options);

    auto* roots = new QGroupBox(QStringLiteral("Root movement"), this);
    auto* rl = new QGridLayout(roots);
    RadioButton_RandomRoot = new QRadioButton(QStringLiteral("Random roots in the range"), roots);
    RadioButton_AdvancedRoot = new QRadioButton(QStringLiteral("Keys and roots"), roots);
    Button_AdvancedEdit = new QPushButton(QStringLiteral("Edit..."), roots);
    Label_ToneRange = new QLabel(QStringLiteral("Tone range"), roots);
    ComboBox_ToneRange = new QComboBox(roots);
    ComboBox_ToneRange->addItems(
        {QStringLiteral("1 octave"), QStringLiteral("2 octaves"), QStringLiteral("3 octaves")});
    rl->addWidget(RadioButton_RandomRoot, 0, 0, 1, 2);
    rl->addWidget(Label_ToneRange, 1, 0);
    rl->addWidget(ComboBox_ToneRange, 1, 1);
    rl->addWidget(RadioButton_AdvancedRoot, 2, 0);
    rl->addWidget(Button_AdvancedEdit, 2, 1);
    right->addWidget(roots);
    right->addStretch(1);
    connect(RadioButton_AdvancedRoot, &QRadioButton::toggled, this, [this] { RadioButton_AdvancedRootClick(); });
    connect(Button_AdvancedEdit, &QPushButton::clicked, this, [this] { Button_AdvancedEditClick(); });

    for (QGroupBox* g : {playing, tonic, options, roots})
        g->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* rightBox = new QWidget(this);
    rightBox->setLayout(right);
    // At least 253 pixels wide, and as wide as its texts need in a larger font.
    rightBox->setMinimumWidth(253);
    rightBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    outer->addWidget(rightBox);
    setMinimumWidth(740);

    // The small fretboard that draws fretboard definitions.
    microGuitar_ = std::make_unique<tMicroGuitar>();
    ArrangeSmallFretboard();

    // Language texts.
    TIdentifierTable& table = LanguageIdentifierTable();
    TFormTexts texts(this, "TChordOps");
    auto add = [&](int id, const char* name, QObject* o, const char* property,
                   TLanguageDecoration d = TLanguageDecoration::None) { texts.Property(id, name, o, property, d); };
    // Every caption update also refreshes the deep-root check box, because its text depends on the
    // exercise and on two of these captions.
    auto text = [&](int id, const char* name, std::string& target) {
        table.Add(
            LanguageGroupMain, id, std::string("TChordOps.") + name,
            [this, &target](const LangString& t) {
                target = t;
                CheckBox_AddDeepRoot->setText(LanguageToDisplay(model_.Exercise == TExercise::IntervalComparison
                                                                    ? ColumnCaptions.SameRoot
                                                                    : ColumnCaptions.RootInBass));
            },
            this);
    };
    text(310, "ColumnCaptions[0]", ColumnCaptions.Name);
    text(320, "ColumnCaptions[1]", ColumnCaptions.Structure);
    text(760, "ColumnCaptions[4]", ColumnCaptions.SameRoot);
    text(500, "ColumnCaptions[5]", ColumnCaptions.DiatonicRoots);
    text(2100, "ColumnCaptions[6]", ColumnCaptions.RootInBass);
    add(63, "GroupBox_Options", options, "title");
    // The list's heading names what the exercise asks: intervals in the interval exercises, scales.
    for (auto [id, target] : {std::pair<int, std::string*>{308, &ColumnCaptions.ItemsTitle},
                              std::pair<int, std::string*>{309, &ColumnCaptions.IntervalItemsTitle},
                              std::pair<int, std::string*>{317, &ColumnCaptions.ScaleItemsTitle}})
        table.Add(
            LanguageGroupMain, id, "TChordOps.GroupBox_Items",
            [this, target](const LangString& t) {
                *target = t;
                ShowItemsTitle();
            },
            this);
    add(314, "Action_Chord_Play", Action_Chord_Play, "text");
    add(314, "Button_Play", Button_Play, "text");
    add(315, "Action_Chord_Edit", Action_Chord_Edit, "text", TLanguageDecoration::Ellipsis);
    add(315, "Button_Edit", Button_Edit, "text", TLanguageDecoration::Ellipsis);
    add(316, "Action_Chord_Delete", Action_Chord_Delete, "text");
    add(316, "Button_Delete", Button_Delete, "text");
    add(340, "GroupBox_Playing", playing, "title");
    add(345, "Checkbox_Play_Simultan", Checkbox_Play_Simultan, "text");
    add(350, "Checkbox_Play_MeloUp", Checkbox_Play_MeloUp, "text");
    add(355, "Checkbox_Play_MeloDown", Checkbox_Play_MeloDown, "text");
    add(360, "GroupBox_Playing.Hint", playing, "toolTip");
    add(361, "Label3", Label3, "text");
    add(1730, "GroupBox_KeysNroot", roots, "title");
    add(1732, "RadioButton_RandomRoot", RadioButton_RandomRoot, "text");
    add(1734, "Label_ToneRange", Label_ToneRange, "text");
    for (int r = 0; r < 3; ++r)
        texts.ComboItem(1736 + r, "ComboBox_ToneRange.Items", ComboBox_ToneRange, r);
    add(1744, "RadioButton_AdvancedRoot", RadioButton_AdvancedRoot, "text");
    add(1746, "Button_AdvancedEdit", Button_AdvancedEdit, "text", TLanguageDecoration::Ellipsis);
    add(1935, "CheckBox_PlayTonic", CheckBox_PlayTonic, "text");
    add(1936, "RadioButton_Tonic_RootTones", RadioButton_Tonic_RootTones, "text");
    add(1937, "RadioButton_Tonic_Cadence", RadioButton_Tonic_Cadence, "text");
    add(1938, "RadioButton_Tonic_RootChord", RadioButton_Tonic_RootChord, "text");
    add(2102, "CheckBox_Remove5th", CheckBox_Remove5th, "text");
    // Sets the enabled state of the commands for the empty list.
    CheckListBox_ItemsClick();
    if (!ChordOps)
        ChordOps = this;
}

TChordOps::~TChordOps()
{
    // The registered language callbacks capture this, so they are removed before the form goes
    // away.
    LanguageIdentifierTable().RemoveOwner(this);
    if (ChordOps == this)
        ChordOps = nullptr;
}

// Returns the existing form when there is one, and only then ignores parent.
TChordOps* CreateChordOps(QWidget* parent)
{
    if (!ChordOps)
        ChordOps = new TChordOps(parent);
    return ChordOps;
}

void TChordOps::ArrangeSmallFretboard()
{
    // Row heights depend on the new board size, so the list is laid out again through
    // SetInstrument.
    microGuitar_->ArrangeFretboard(0, 207, 16);
    SetInstrument(Instrument);
}

int TChordOps::RowHeight() const
{
    // 26 pixels for plain names, the board height plus 2 for fretboards, and 42 for staves.
    if (!DefinitionsShown())
        return 26;
    switch (Instrument) {
    case 2:
        return microGuitar_->BoardHeight + 2;
    case 3:
        return 42;
    default:
        return 26;
    }
}

void TChordOps::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// The instrument is set before the model loads, so the first layout already uses the right row
// height.
void TChordOps::LoadSetup(int exercise, uint8_t instrument, const uint8_t* counts, const TChordEntry* structures,
                          const TItemName* names, const TItemExerciseSetup& block, uint8_t readOnly)
{
    SetInstrument(instrument);
    model_.Load(exercise, counts, structures, names, block, readOnly);
    ModelToForm();
}

// The form is read first, and reloaded afterwards, because Store may check an item or uncheck
// empty ones.
bool TChordOps::StoreSetup(int exercise, TItemExerciseSetup& block, TDefinitionsTable& definitions)
{
    FormToModel();
    const bool changed = model_.Store(exercise, block, definitions);
    ModelToForm();
    return changed;
}

void TChordOps::ShowItemsTitle()
{
    const int e = model_.Exercise;
    const bool intervals = e == TExercise::IntervalId || e == TExercise::IntervalComparison
        || e == TExercise::IntervalSinging;
    const std::string& title = intervals ? ColumnCaptions.IntervalItemsTitle
        : e == TExercise::Scales         ? ColumnCaptions.ScaleItemsTitle
                                         : ColumnCaptions.ItemsTitle;
    if (auto* items = findChild<QGroupBox*>(QStringLiteral("GroupBox_Items")))
        items->setTitle(LanguageToDisplay(title));
}

void TChordOps::ModelToForm()
{
    filling_ = true;
    const int e = model_.Exercise;
    // Only chord identification and progressions get voicing names. With an empty combo box the
    // index is clamped to 0.
    ComboBox_Inversions->clear();
    // The voicings of chord identification and of chord progressions, from the language file.
    if (e == TExercise::ChordId || e == TExercise::ChordProgression)
        for (const LangString& name : e == TExercise::ChordId ? VoicingNames : ProgressionVoicingNames)
            ComboBox_Inversions->addItem(Display(WithoutPlaceholderMark(name)));
    ComboBox_Inversions->setCurrentIndex(
        std::clamp(model_.Inversions, 0, std::max(0, ComboBox_Inversions->count() - 1)));
    Label3->setVisible(model_.InversionsVisible);
    ComboBox_Inversions->setVisible(model_.InversionsVisible);
    CheckBox_AddDeepRoot->setVisible(model_.AddDeepRootVisible);
    CheckBox_AddDeepRoot->setText(
        LanguageToDisplay(e == TExercise::IntervalComparison ? ColumnCaptions.SameRoot : ColumnCaptions.RootInBass));
    ShowItemsTitle();
    CheckBox_Remove5th->setVisible(model_.Remove5thVisible);
    // The whole options group is hidden when neither inversions nor the deep-root option apply.
    ComboBox_Inversions->parentWidget()->setVisible(model_.InversionsVisible || model_.AddDeepRootVisible);
    Checkbox_Play_Simultan->setChecked(model_.PlayTogether);
    Checkbox_Play_MeloUp->setChecked(model_.PlayUp);
    Checkbox_Play_MeloDown->setChecked(model_.PlayDown);
    CheckBox_PlayTonic->setChecked(model_.PlayTonic);
    RadioButton_Tonic_Cadence->setChecked(model_.TonicKind == 2);
    RadioButton_Tonic_RootChord->setChecked(model_.TonicKind == 3);
    RadioButton_Tonic_RootTones->setChecked(model_.TonicKind == 1);
    RadioButton_AdvancedRoot->setChecked(model_.AdvancedRoot);
    RadioButton_RandomRoot->setChecked(!model_.AdvancedRoot);
    ComboBox_ToneRange->setCurrentIndex(std::clamp(model_.ToneRange, 0, 2));
    CheckBox_AddDeepRoot->setChecked(model_.AddDeepRoot);
    CheckBox_Remove5th->setChecked(model_.Remove5th);

    // Rows are rebuilt from RowNames and Checked while filling_ blocks the change signal.
    CheckListBox_Items->clear();
    for (int i = 0; i < model_.ItemCount; ++i) {
        auto* item = new QListWidgetItem(Display(model_.RowNames[size_t(i)]), CheckListBox_Items);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setData(kRoleChecked, model_.Checked[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
    if (model_.ItemCount > 0)
        CheckListBox_Items->setCurrentRow(0);
    // The enabling handlers run after filling, so they see the final check box and selection
    // states.
    filling_ = false;
    CheckBox_PlayTonicClick();
    RadioButton_AdvancedRootClick();
    CheckListBox_ItemsClick();
    FormResize();
}

void TChordOps::FormToModel()
{
    model_.PlayTogether = Checkbox_Play_Simultan->isChecked();
    model_.PlayUp = Checkbox_Play_MeloUp->isChecked();
    model_.PlayDown = Checkbox_Play_MeloDown->isChecked();
    model_.PlayTonic = CheckBox_PlayTonic->isChecked();
    model_.TonicKind = RadioButton_Tonic_Cadence->isChecked() ? 2 : RadioButton_Tonic_RootChord->isChecked() ? 3 : 1;
    model_.AdvancedRoot = RadioButton_AdvancedRoot->isChecked();
    model_.ToneRange = std::max(0, ComboBox_ToneRange->currentIndex());
    model_.Inversions = std::max(0, ComboBox_Inversions->currentIndex());
    // A hidden option is always read back as off, whatever its check box holds.
    model_.AddDeepRoot = CheckBox_AddDeepRoot->isVisibleTo(this) && CheckBox_AddDeepRoot->isChecked();
    model_.Remove5th = CheckBox_Remove5th->isVisibleTo(this) && CheckBox_Remove5th->isChecked();
    for (int i = 0; i < model_.ItemCount && i < CheckListBox_Items->count(); ++i)
        model_.Checked[size_t(i)] = CheckListBox_Items->item(i)->checkState() == Qt::Checked;
}

// filling_ stops setCheckState from writing back through itemChanged. The repaint picks up colour
// changes, since the delegate draws from the model.
void TChordOps::RefreshRow(int row)
{
    if (QListWidgetItem* item = CheckListBox_Items->item(row)) {
        filling_ = true;
        item->setText(Display(model_.RowNames[size_t(row)]));
        item->setCheckState(model_.Checked[size_t(row)] ? Qt::Checked : Qt::Unchecked);
        filling_ = false;
    }
    CheckListBox_Items->viewport()->update();
}

void TChordOps::SetInstrument(uint8_t instrument)
{
    Instrument = instrument;
    // Forces a new layout because the row height depends on the instrument.
    CheckListBox_Items->doItemsLayout();
    CheckListBox_Items->viewport()->update();
}

void TChordOps::SetShowToneDefinitions(bool show)
{
    if (show != ShowToneDefinitions) {
        ShowToneDefinitions = show;
        SetInstrument(Instrument);
    }
    FormResize();
}

void TChordOps::FormResize()
{
    // Names wrap into columns only when no definitions are drawn and the exercise is not a
    // progression.
    const bool columns = !ShowToneDefinitions && model_.Exercise != TExercise::ChordProgression;
    CheckListBox_Items->setFlow(columns ? QListView::TopToBottom : QListView::TopToBottom);
    CheckListBox_Items->setWrapping(columns);
    CheckListBox_Items->setResizeMode(QListView::Adjust);
    // Two columns below 736 pixels of form width, three otherwise. For example, a 604-pixel
    // viewport with three columns gives cells of (604 - 4) / 3 = 200 pixels, unless a name needs
    // more.
    const int cols = width() < 736 ? 2 : 3;
    // A column is never narrower than its longest name needs (in a large font the list then scrolls
    // sideways rather than cut names short).
    int columnWidth = 120;
    if (columns) {
        QStyleOptionViewItem option;
        option.initFrom(CheckListBox_Items->viewport());
        option.font = CheckListBox_Items->font();
        option.widget = CheckListBox_Items;
        for (int row = 0; row < CheckListBox_Items->count(); ++row)
            columnWidth = std::max(columnWidth,
                                   CheckListBox_Items->itemDelegate()
                                       ->sizeHint(option, CheckListBox_Items->model()->index(row, 0))
                                       .width());
    }
    // An empty grid size lets rows take the delegate's size hint in single-column mode.
    CheckListBox_Items->setGridSize(
        columns ? QSize(std::max(columnWidth, (CheckListBox_Items->viewport()->width() - 4) / cols), RowHeight())
                : QSize());
}

void TChordOps::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FormResize(); // the columns for the names in the new font
}

void TChordOps::SelectAllItems()
{
    // Reads the form first so other settings are kept when the rows are refreshed from the model.
    FormToModel();
    model_.SelectAllItems();
    for (int i = 0; i < model_.ItemCount; ++i)
        RefreshRow(i);
}

void TChordOps::DeselectAllItems()
{
    FormToModel();
    model_.DeselectAllItems();
    for (int i = 0; i < model_.ItemCount; ++i)
        RefreshRow(i);
}

// Play, Edit and Delete follow the current row, and New depends on a free user row existing.
void TChordOps::CheckListBox_ItemsClick()
{
    const int row = CheckListBox_Items->currentRow();
    Action_Chord_Play->setEnabled(model_.CanPlay(row));
    Action_Chord_Edit->setEnabled(model_.CanEdit(row));
    Action_Chord_Delete->setEnabled(model_.CanEdit(row));
    Action_Chord_New->setEnabled(model_.NewItemRow() >= 0);
    Button_Play->setEnabled(Action_Chord_Play->isEnabled());
    Button_Edit->setEnabled(Action_Chord_Edit->isEnabled());
    Button_Delete->setEnabled(Action_Chord_Delete->isEnabled());
    Button_New->setEnabled(Action_Chord_New->isEnabled());
}

void TChordOps::CheckBox_PlayTonicClick()
{
    const bool on = CheckBox_PlayTonic->isChecked();
    RadioButton_Tonic_RootTones->setEnabled(on);
    RadioButton_Tonic_Cadence->setEnabled(on);
    RadioButton_Tonic_RootChord->setEnabled(on);
}

void TChordOps::RadioButton_AdvancedRootClick()
{
    ComboBox_ToneRange->setEnabled(RadioButton_RandomRoot->isChecked());
    Label_ToneRange->setEnabled(RadioButton_RandomRoot->isChecked());
    Button_AdvancedEdit->setEnabled(RadioButton_AdvancedRoot->isChecked());
}

void TChordOps::Button_AdvancedEditClick()
{
    const int e = model_.Exercise;
    const bool comparison = e == TExercise::IntervalComparison;
    // The comparison exercise passes false for all three flags, and scales also pass false for the
    // last one.
    EditKeysAndRoots(model_.KeyBlock, Instrument, e, !comparison, !comparison, !comparison && e != TExercise::Scales);
}

void TChordOps::Action_Chord_PlayExecute()
{
    const int row = CheckListBox_Items->currentRow();
    if (!model_.CanPlay(row) || !MidiOut)
        return;
    // Reads the form first so the voicing uses the options as they are on screen.
    FormToModel();
    MidiOut->Stop();
    if (model_.Exercise == TExercise::ChordProgression) {
        // Each voiced chord of a progression is queued in turn, and all are played by the single
        // Play call below.
        for (const auto& chord : model_.ProgressionVoicing(row))
            MidiOut->QueueTones(chord, 0, int(chord.size()) - 1, PlayTogether, false, false);
    } else {
        const std::vector<TQuestionTone> tones = model_.ItemTones(row);
        if (tones.empty())
            return;
        // Melodic items use the upward flag and others the together flag. The fretboard instrument
        // (2) passes true for the following argument.
        MidiOut->QueueTones(tones, 0, int(tones.size()) - 1, model_.PlayMelodic ? PlayUp : PlayTogether,
                            Instrument == 2, false);
    }
    MidiOut->Play();
}

void TChordOps::Action_Chord_NewExecute()
{
    const int row = model_.NewItemRow();
    if (row < 0)
        return;
    CheckListBox_Items->setCurrentRow(row);
    EditItem(row);
}

void TChordOps::Action_Chord_EditExecute()
{
    const int row = CheckListBox_Items->currentRow();
    if (model_.CanEdit(row))
        EditItem(row);
}

void TChordOps::Action_Chord_DeleteExecute()
{
    const int row = CheckListBox_Items->currentRow();
    if (!model_.CanEdit(row))
        return;
    // Asked while the student still wants to be asked; once that tip is hidden, the deletion goes ahead.
    if (!Shell().ShowTip(3 + model_.TipOffset, true, true))
        return;
    // Reads the checks first so the refresh after the deletion keeps the other rows' states.
    FormToModel();
    model_.DeleteRow(row);
    RefreshRow(row);
    CheckListBox_ItemsClick();
}

// Returns whether the item changed. The editors work on copies, which are written into the model
// only when Execute returns true.
bool TChordOps::EditItem(int row)
{
    if (!model_.CanEdit(row))
        return false;
    // Reads the form first so the refresh afterwards keeps the on-screen checks of other rows.
    FormToModel();
    if (!ChordEditorsCreated)
        EnsureChordEditors(this);
    bool changed = false;
    TChordEntry entry = model_.Structures[size_t(row)];
    uint8_t count = model_.Counts[size_t(row)];
    // Progressions go to the progression editor, which takes no name; SetItem derives the name
    // from the chords.
    if (model_.Exercise == TExercise::ChordProgression) {
        if (AkkProgEdit->Execute(entry, count)) {
            model_.SetItem(row, entry, count, std::string());
            changed = true;
        }
    } else {
        std::string name = model_.EditName(row);
        if (ChordEdit->Execute(entry, count, name, model_.Exercise, Instrument, model_.PlayMelodic)) {
            model_.SetItem(row, entry, count, name);
            changed = true;
        }
    }
    if (changed)
        RefreshRow(row);
    CheckListBox_ItemsClick();
    return changed;
}

} // namespace kv
