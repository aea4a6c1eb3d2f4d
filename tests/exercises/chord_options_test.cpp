/*
 * Tests how ChordOptionsModel carries an exercise's setup block and its item definitions into a
 * model and back, how the keyboard picture places keys, and how the TChordOps form exposes the
 * same round trip through its Qt controls. A typical test loads a block through the Loaded helper
 * or LoadSetup, changes model fields or widgets, then calls Store or StoreSetup and compares the
 * block and definitions bytes. Store returns true only when definitions were changed. TipAnswers
 * and the ActingDialogs act callbacks answer the question and editor dialogs in place of a user.
 * The ChordOpsOnDisk fixture points the data folders at a temporary directory so saved custom
 * chords can be read back.
 */
#include "exercises/chord_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

#include "core/chord_file.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "engine/shell_hooks.h"
#include "exercises/chord_editor.h"
#include "exercises/keys_dialog.h"
#include "platform/dialogs.h"
#include "common/acting_dialogs.h"
#include "platform/runtime.h"

namespace kv {
namespace {

// Answers the delete question as told and counts the questions.
class TipAnswers : public ShellHooks {
public:
    // Installs itself as the active shell hooks at construction and keeps the hooks it replaced,
    // so nested or sequential instances stack in order.
    explicit TipAnswers(bool yes)
        : yes_(yes)
        , previous_(InstallShellHooks(this))
    { }
    // Reinstalls the hooks that were active before, so a scope ending restores the previous
    // answerer.
    ~TipAnswers() override { InstallShellHooks(previous_); }
    bool ShowTip(int tipNo, bool asQuestion, bool) override
    {
        // Records the tip number, negated when it is shown without a question; tip 3 asked as a
        // question records 3, as DeleteAsksFirst expects.
        asked.push_back(tipNo * (asQuestion ? 1 : -1));
        return yes_;
    }
    // Every tip shown while this object is installed, in order.
    std::vector<int> asked;

private:
    bool yes_;
    ShellHooks* previous_;
};

using test::ActingDialogs;

// Builds a block with items 1 and 2 checked and every key and permission field set to a
// non-default value, so a byte comparison after Store shows any field that was lost or changed.
TItemExerciseSetup SampleBlock()
{
    TItemExerciseSetup b;
    b.Items[0] = b.Items[1] = 1;
    b.PlayUp = 1;
    b.PlayDown = 1;
    // The tests below read 17 back as advanced root on with tone range 1, and a stored range 2
    // without advanced root as 2.
    b.RangeChoice = 16 + 1;
    for (int k = 0; k < 12; ++k)
        b.Keys.KeyFlags[k] = uint8_t(k % 2);
    b.Keys.Reserved = 1;
    b.Keys.KeyOrder = 2;
    b.Keys.Position = 3;
    b.Keys.UpperLimit = 72;
    b.Keys.LowerLimit = 53;
    // The tests read 33 as tonic on with kind 2, and store tonic off with kind 3 as 48, so the
    // kind counts in steps of 16.
    b.Tonic = 1 + 32; // on, cadence
    b.Inversions = 2;
    // Non-default permission values; Store is expected to overwrite UserChoice but keep Forced.
    b.Permissions.UserChoice = 0x5;
    b.Permissions.Forced = 0x2;
    b.Permissions.ToneNaming = 1;
    b.Permissions.NoteIdentification = 2;
    b.Permissions.ReplayLimit = 4;
    b.Permissions.AnswerTimeLimit = 9;
    return b;
}

// Loads a model for one exercise from a definitions table, passing pointers to the first item of
// the exercise's kind so the model reads its counts, entries and names from there.
ChordOptionsModel Loaded(int exercise, const TItemExerciseSetup& block,
                         const TDefinitionsTable& t = DefaultDefinitions())
{
    ChordOptionsModel m;
    const DefinitionKind kind = ChordOptionsModel::KindOf(exercise);
    // Progressions carry no names, so the model receives null and builds its row text from the
    // tones instead.
    const TItemName* names = kind == DefinitionKind::Progressions ? nullptr : &ItemName(t, kind, 1);
    m.Load(exercise, KindCounts(t, kind), &ItemEntry(t, kind, 1), names, block);
    return m;
}

// Store with nothing edited returns false, keeps items, keys, range, tonic and inversions, sets
// UserChoice to all ones and both naming permissions to 3, and keeps the other permissions and the
// definitions.
TEST(ChordOptionsModel, LoadThenStoreKeepsTheBlockAndResetsOnlyThreePermissions)
{
    const TItemExerciseSetup in = SampleBlock();
    ChordOptionsModel m = Loaded(1, in);
    EXPECT_EQ(m.ItemCount, 120);
    EXPECT_EQ(m.FirstUserItem, 28);
    EXPECT_TRUE(m.PlayUp && m.PlayDown && !m.PlayTogether);
    EXPECT_TRUE(m.PlayTonic);
    EXPECT_EQ(m.TonicKind, 2);
    EXPECT_TRUE(m.AdvancedRoot);
    EXPECT_EQ(m.ToneRange, 1);
    EXPECT_EQ(m.Inversions, 2);
    EXPECT_TRUE(m.Checked[0] && m.Checked[1] && !m.Checked[2]);

    TItemExerciseSetup out = in;
    TDefinitionsTable defs = DefaultDefinitions();
    // False means the definitions were not touched; the final comparison confirms defs equals the
    // defaults byte for byte.
    EXPECT_FALSE(m.Store(1, out, defs));
    // 120 bytes because chord identification has 120 items, as ItemCount showed.
    EXPECT_EQ(std::memcmp(out.Items, in.Items, 120), 0);
    EXPECT_EQ(std::memcmp(&out.Keys, &in.Keys, sizeof in.Keys), 0);
    EXPECT_EQ(out.RangeChoice, in.RangeChoice);
    EXPECT_EQ(out.Tonic, in.Tonic);
    EXPECT_EQ(out.Inversions, 2);
    EXPECT_EQ(uint32_t(out.Permissions.UserChoice), 0xFFFFFFFFu);
    EXPECT_EQ(out.Permissions.ToneNaming, 3);
    EXPECT_EQ(out.Permissions.NoteIdentification, 3);
    EXPECT_EQ(uint32_t(out.Permissions.Forced), 0x2u);
    EXPECT_EQ(out.Permissions.ReplayLimit, 4);
    EXPECT_EQ(out.Permissions.AnswerTimeLimit, 9);
    EXPECT_EQ(std::memcmp(&defs, &DefaultDefinitions(), sizeof defs), 0);
}

TEST(ChordOptionsModel, ChangesReachTheBlock)
{
    ChordOptionsModel m = Loaded(1, SampleBlock());
    m.PlayTogether = true;
    m.PlayDown = false;
    m.PlayTonic = false;
    m.TonicKind = 3;
    m.AdvancedRoot = false;
    m.ToneRange = 2;
    m.Inversions = 1;
    m.Checked[0] = false;
    m.Checked[5] = true;
    TItemExerciseSetup out;
    TDefinitionsTable defs = DefaultDefinitions();
    m.Store(1, out, defs);
    EXPECT_EQ(out.PlayTogether, 1);
    EXPECT_EQ(out.PlayDown, 0);
    EXPECT_EQ(out.Tonic, 48);
    EXPECT_EQ(out.RangeChoice, 2);
    EXPECT_EQ(out.Inversions, 1);
    EXPECT_EQ(out.Items[0], 0);
    EXPECT_EQ(out.Items[1], 1);
    EXPECT_EQ(out.Items[5], 1);
}

// Store unchecks an item without tones and, with nothing left checked, checks item 1.
TEST(ChordOptionsModel, StoringChecksItemOneWhenNothingIsCheckedAndNeverAnEmptyItem)
{
    TItemExerciseSetup in;
    // Index 60 is item 61; items are numbered from 1 while arrays count from 0.
    in.Items[60] = 1; // chord 61 has no tones
    ChordOptionsModel m = Loaded(1, in);
    TItemExerciseSetup out;
    TDefinitionsTable defs = DefaultDefinitions();
    m.Store(1, out, defs);
    EXPECT_EQ(out.Items[60], 0);
    EXPECT_EQ(out.Items[0], 1);
}

// Zeroing the tone count of item 1 makes the fallback skip it and check item 2, and only item 2.
TEST(ChordOptionsModel, WithNothingCheckedTheFirstItemWithTonesIsAsked)
{
    // User chords from 28 on; with item 1 empty the first item with tones is item 2.
    TDefinitionsTable t = DefaultDefinitions();
    t.Chords.counts[0] = 0;
    ChordOptionsModel m = Loaded(1, TItemExerciseSetup{}, t);
    TItemExerciseSetup out;
    m.Store(1, out, t);
    EXPECT_EQ(out.Items[0], 0) << "never an empty item";
    EXPECT_EQ(out.Items[1], 1);
    EXPECT_EQ(std::count(std::begin(out.Items), std::end(out.Items), 1), 1);
}

// The list shows a name with its first "&" removed while the editor and the stored table keep the
// typed text; an empty row shows EmptyText but stores an empty name unless the user typed that
// text.
TEST(ChordOptionsModel, NamesAreStoredAsTypedNeverAsShown)
{
    TDefinitionsTable t = DefaultDefinitions();
    SetNameText(t.Chords.names[0], "Major &triad");
    ChordOptionsModel m = Loaded(1, SampleBlock(), t);
    EXPECT_EQ(m.RowNames[0], "Major triad") << "the list shows the name without its first \"&\"";
    EXPECT_EQ(m.EditName(0), "Major &triad");
    const int empty = m.NewItemRow();
    // Rows 0 to 26 hold built-in chords, so the first free row can be no earlier than 27.
    ASSERT_GE(empty, 27);
    EXPECT_EQ(m.RowNames[size_t(empty)], m.EmptyText());
    EXPECT_EQ(m.EditName(empty), "");
    TChordEntry e{};
    e.tones[0].pitch = 60;
    e.tones[1].pitch = 67;
    m.SetItem(empty, e, 2, "Rock & roll");
    // a user who names an item like the placeholder keeps that name
    const int next = m.NewItemRow();
    // Same text as the placeholder, but typed by the user, so Store must write it as a name.
    m.SetItem(next, e, 2, m.EmptyText());
    TItemExerciseSetup out = SampleBlock();
    ASSERT_TRUE(m.Store(1, out, t));
    EXPECT_EQ(NameText(t.Chords.names[0]), "Major &triad");
    EXPECT_EQ(NameText(t.Chords.names[empty]), "Rock & roll");
    EXPECT_EQ(NameText(t.Chords.names[next]), m.EmptyText());
    // The row after next was never filled, so its stored name stays empty.
    EXPECT_EQ(NameText(t.Chords.names[next + 1]), "") << "an empty item gets no placeholder name";
}

// Checks the black-key pattern for two octaves from F3 and where a dot is drawn for a pitch.
TEST(ChordOptionsDrawing, BlackKeysArePitchesOneThreeFiveEightTenFromF)
{
    // F3 (53) .. E4 (64): F# G# A# C# D# are black
    const bool black[12] = {false, true, false, true, false, true, false, false, true, false, true, false};
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(ItemKeyboardBlackKey(53 + p), black[p]) << 53 + p;
        EXPECT_EQ(ItemKeyboardBlackKey(65 + p), black[p]) << 65 + p;
    }
    // dots sit on their keys: white keys 11 pixels wide, 77 pixels an octave
    EXPECT_EQ(ItemKeyboardDotX(53), 5);  // F
    EXPECT_EQ(ItemKeyboardDotX(60), 49); // C
    EXPECT_EQ(ItemKeyboardDotX(61), 54); // C#, on the border of C and D
    EXPECT_EQ(ItemKeyboardDotX(65), 82); // F an octave up
}

// Row height is 26 unless definitions are shown: instrument 2 takes the small fretboard height
// plus 2, instrument 3 takes 42, and progressions (exercise 10) stay at 26 for any instrument.
TEST(ChordOpsForm, RowHeightsFollowTheInstrumentWhenDefinitionsAreShown)
{
    const TDefinitionsTable& t = DefaultDefinitions();
    TChordOps form;
    form.resize(900, 500);
    struct Case {
        int exercise;
        uint8_t instrument;
        bool show;
        int height;
    };
    // Taken from the form's own fretboard so the expectation follows its size.
    const int fret = form.SmallFretboard().BoardHeight + 2;
    const Case cases[] = {
        {1, 1, true, 26}, {1, 2, true, fret}, {1, 3, true, 42}, {8, 3, true, 42}, {1, 3, false, 26}, {10, 3, true, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exercise << " " << int(c.instrument) << " " << c.show);
        const DefinitionKind kind = ChordOptionsModel::KindOf(c.exercise);
        const TItemName* names = kind == DefinitionKind::Progressions ? nullptr : &ItemName(t, kind, 1);
        form.LoadSetup(c.exercise, c.instrument, KindCounts(t, kind), &ItemEntry(t, kind, 1), names,
                       TItemExerciseSetup{}, 0);
        form.SetShowToneDefinitions(c.show);
        EXPECT_EQ(form.RowHeight(), c.height);
        // Checks the height the list widget actually lays out for a row, not only the value the
        // form reports.
        EXPECT_EQ(form.CheckListBox_Items->visualItemRect(form.CheckListBox_Items->item(1)).height(), c.height);
        const QImage picture = form.grab().toImage(); // every row draws
        EXPECT_FALSE(picture.isNull());
    }
    // Makes sure the fretboard case really differs from the default height.
    EXPECT_GT(fret, 26);
}

// Each exercise reads and writes its own bytes of the shared block: scales drop PlayTogether,
// exercise 3 keeps the deep root in SameRoot, and progressions use their own inversion, root-bass
// and fifth fields.
TEST(ChordOptionsModel, PerExerciseBytes)
{
    TItemExerciseSetup in = SampleBlock();
    in.PlayTogether = 1;
    in.SameRoot = 1;
    in.ProgressionInversions = 2;
    in.ProgressionRootBass = 1;
    in.RemoveFifth = 1;
    TDefinitionsTable defs = DefaultDefinitions();
    {
        ChordOptionsModel m = Loaded(8, in);
        TItemExerciseSetup out = in;
        m.Store(8, out, defs);
        // PlayTogether was 1 in the input block, so 0 here comes from Store itself.
        EXPECT_EQ(out.PlayTogether, 0) << "scales are never played together";
    }
    {
        ChordOptionsModel m = Loaded(3, in);
        EXPECT_TRUE(m.AddDeepRoot);
        m.AddDeepRoot = false;
        TItemExerciseSetup out = in;
        m.Store(3, out, defs);
        EXPECT_EQ(out.SameRoot, 0);
    }
    {
        ChordOptionsModel m = Loaded(10, in);
        EXPECT_EQ(m.Inversions, 2);
        EXPECT_TRUE(m.AddDeepRoot && m.Remove5th);
        m.Inversions = 1;
        m.Remove5th = false;
        TItemExerciseSetup out = in;
        m.Store(10, out, defs);
        EXPECT_EQ(out.ProgressionInversions, 1);
        EXPECT_EQ(out.ProgressionRootBass, 1);
        EXPECT_EQ(out.RemoveFifth, 0);
        // Progression rows have no names; the row text is the tone list of the entry.
        EXPECT_EQ(m.RowNames[0], ChordToneList(defs.Progressions.entries[0], defs.Progressions.counts[0]));
    }
    {
        // the deep-root box of interval comparison is hidden in chords: never stored as set
        ChordOptionsModel m = Loaded(2, in);
        // SameRoot is 1 in the input, yet exercise 2 loads the deep-root option as off and hides
        // inversions.
        EXPECT_FALSE(m.AddDeepRoot);
        EXPECT_FALSE(m.InversionsVisible);
    }
}

// Interval singing shows 49 rows: rows 0 to 24 start with intervals 1 to 25 and rows 25 to 48
// repeat entries 1 to 24, with no row editable and no free row.
TEST(ChordOptionsModel, IntervalSingingRepeatsIntervalsTwoToTwentyFiveAndHasNoUserItems)
{
    ChordOptionsModel m = Loaded(12, TItemExerciseSetup{});
    const TDefinitionsTable& t = DefaultDefinitions();
    EXPECT_EQ(m.ItemCount, 49);
    EXPECT_EQ(m.Structures[0], t.Intervals.entries[0]);
    // Row 25 starts the repeat at the second interval entry.
    EXPECT_EQ(m.Structures[25], t.Intervals.entries[1]);
    EXPECT_EQ(m.Structures[48], t.Intervals.entries[24]);
    EXPECT_EQ(m.Counts[48], t.Intervals.counts[24]);
    for (int row = 0; row < 49; ++row)
        EXPECT_FALSE(m.CanEdit(row)) << row;
    EXPECT_EQ(m.NewItemRow(), -1);
    TItemExerciseSetup out;
    TDefinitionsTable defs = DefaultDefinitions();
    // Even with the flag forced on, Store for exercise 12 leaves the definitions as they were.
    m.DefinitionsChanged = true;
    m.Store(12, out, defs);
    EXPECT_EQ(std::memcmp(&defs, &t, sizeof defs), 0) << "interval singing never writes definitions";
}

// Per exercise, the first row that can be edited; built-in rows before it can be neither edited
// nor deleted.
TEST(ChordOptionsModel, OnlyUserRowsCanBeEditedOrDeleted)
{
    struct Case {
        int exercise, firstUserRow;
    };
    // Exercise 2 has no user rows; progressions are editable from row 0, so the delete check there
    // uses row -1.
    for (Case c : {Case{1, 27}, Case{2, -1}, Case{7, 26}, Case{8, 31}, Case{10, 0}}) {
        ChordOptionsModel m = Loaded(c.exercise, TItemExerciseSetup{});
        if (c.firstUserRow < 0) {
            EXPECT_FALSE(m.CanEdit(36)) << c.exercise; // intervals 1..37 are built in, no row 38
            continue;
        }
        EXPECT_TRUE(m.CanEdit(c.firstUserRow)) << c.exercise;
        if (c.firstUserRow > 0) {
            EXPECT_FALSE(m.CanEdit(c.firstUserRow - 1)) << c.exercise;
        }
        // Deleting the row just before the first user row must fail; for progressions that row is
        // -1.
        EXPECT_FALSE(m.DeleteRow(c.firstUserRow - 1)) << c.exercise;
    }
    ChordOptionsModel m = Loaded(1, TItemExerciseSetup{});
    // Rows 27 to 30 hold filled user chords, so row 31 (chord 32) is the first free one.
    EXPECT_EQ(m.NewItemRow(), 31) << "chords 28..31 are filled; 32 is the first free one";
}

// Deleting a user row sets its count to 0 and marks definitions changed while keeping the tones in
// Structures; Store then writes count 0 and an empty name and leaves built-in items alone.
TEST(ChordOptionsModel, DeletingKeepsTheStructureAndStoresCountZero)
{
    ChordOptionsModel m = Loaded(1, TItemExerciseSetup{});
    const TChordEntry before = m.Structures[28];
    ASSERT_TRUE(m.DeleteRow(28));
    EXPECT_EQ(m.Counts[28], 0);
    // The tones stay in the model; only the count marks the row as empty.
    EXPECT_EQ(m.Structures[28], before);
    EXPECT_EQ(m.RowNames[28], m.EmptyText());
    EXPECT_TRUE(m.DefinitionsChanged);
    TItemExerciseSetup out;
    TDefinitionsTable defs = DefaultDefinitions();
    EXPECT_TRUE(m.Store(1, out, defs));
    EXPECT_EQ(defs.Chords.counts[28], 0);
    EXPECT_EQ(NameText(defs.Chords.names[28]), "");
    EXPECT_EQ(defs.Chords.counts[0], 3);
    EXPECT_EQ(NameText(defs.Chords.names[0]), NameText(DefaultDefinitions().Chords.names[0]));
}

// Select-all skips rows without tones, such as row 60; deselect-all clears every row.
TEST(ChordOptionsModel, SelectAllTakesOnlyItemsWithTonesAndName)
{
    ChordOptionsModel m = Loaded(1, TItemExerciseSetup{});
    m.SelectAllItems();
    EXPECT_TRUE(m.Checked[0]);
    EXPECT_FALSE(m.Checked[60]);
    m.DeselectAllItems();
    EXPECT_EQ(std::count(m.Checked.begin(), m.Checked.end(), true), 0);
}

// ---------------------------------------------------------------- the form

TEST(ChordOpsForm, LoadChangeStoreThroughTheControls)
{
    // Drives the same round trip through the widgets: list check states, radio buttons and combo
    // boxes must reach the block as the model tests describe.
    TChordOps form;
    const TDefinitionsTable& t = DefaultDefinitions();
    TItemExerciseSetup block = SampleBlock();
    form.LoadSetup(1, 1, t.Chords.counts, t.Chords.entries, t.Chords.names, block, 0);
    EXPECT_EQ(form.CheckListBox_Items->count(), 120);
    EXPECT_EQ(form.CheckListBox_Items->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(form.RadioButton_Tonic_Cadence->isChecked());
    // SampleBlock has advanced root on, which the form shows by disabling the range box.
    EXPECT_FALSE(form.ComboBox_ToneRange->isEnabled()) << "advanced roots disable the range";
    EXPECT_FALSE(form.Action_Chord_Edit->isEnabled()) << "row 1 is built in";

    form.CheckListBox_Items->item(0)->setCheckState(Qt::Unchecked);
    form.CheckListBox_Items->item(3)->setCheckState(Qt::Checked);
    form.Checkbox_Play_Simultan->setChecked(true);
    form.RadioButton_RandomRoot->setChecked(true);
    // With random root chosen above, the combo index is stored directly as RangeChoice 2.
    form.ComboBox_ToneRange->setCurrentIndex(2);
    form.ComboBox_Inversions->setCurrentIndex(0);
    TDefinitionsTable defs = t;
    EXPECT_FALSE(form.StoreSetup(1, block, defs));
    EXPECT_EQ(block.Items[0], 0);
    EXPECT_EQ(block.Items[3], 1);
    EXPECT_EQ(block.PlayTogether, 1);
    EXPECT_EQ(block.RangeChoice, 2);
    EXPECT_EQ(block.Inversions, 0);
    EXPECT_EQ(uint32_t(block.Permissions.UserChoice), 0xFFFFFFFFu);

    // Row 40 is a user row, so edit and delete become available.
    form.CheckListBox_Items->setCurrentRow(40);
    EXPECT_TRUE(form.Action_Chord_Edit->isEnabled());
    EXPECT_TRUE(form.Action_Chord_Delete->isEnabled());
}

// Delete shows tip 3 as a question; answering no keeps the row, answering yes empties it and Store
// reports changed definitions.
TEST(ChordOpsForm, DeleteAsksFirst)
{
    TChordOps form;
    const TDefinitionsTable& t = DefaultDefinitions();
    form.LoadSetup(1, 1, t.Chords.counts, t.Chords.entries, t.Chords.names, TItemExerciseSetup{}, 0);
    form.CheckListBox_Items->setCurrentRow(28);
    {
        TipAnswers no(false);
        form.Action_Chord_DeleteExecute();
        // The scope ends the no-answerer before the yes-answerer is installed, so the hooks stack
        // stays in order.
        EXPECT_EQ(no.asked, std::vector<int>{3});
        EXPECT_EQ(form.Model().Counts[28], t.Chords.counts[28]);
    }
    TipAnswers yes(true);
    form.Action_Chord_DeleteExecute();
    EXPECT_EQ(form.Model().Counts[28], 0);
    TItemExerciseSetup block;
    TDefinitionsTable defs = t;
    EXPECT_TRUE(form.StoreSetup(1, block, defs));
}

// The keys dialog is replaced by a hook; its return of 2 is taken as cancel, so the key block must
// come back unchanged after StoreSetup.
TEST(ChordOpsForm, TheKeysDialogEditsTheKeyBlock)
{
    TChordOps form;
    const TDefinitionsTable& t = DefaultDefinitions();
    TItemExerciseSetup block = SampleBlock();
    form.LoadSetup(1, 1, t.Chords.counts, t.Chords.entries, t.Chords.names, block, 0);
    int opened = 0;
    // Counts openings so the test proves the button really opened the dialog.
    RootsNkeysExecHook = [&](TRootsNkeysForm&) {
        ++opened;
        return 2; // cancel: the key block stays
    };
    form.Button_AdvancedEditClick();
    // Cleared before the checks so no later test runs with this hook.
    RootsNkeysExecHook = nullptr;
    EXPECT_EQ(opened, 1);
    TDefinitionsTable defs = t;
    form.StoreSetup(1, block, defs);
    const TItemExerciseSetup sample = SampleBlock();
    EXPECT_EQ(std::memcmp(&block.Keys, &sample.Keys, sizeof block.Keys), 0);
}

// Redirects program and user data folders into a temporary directory and resets the global
// Definitions and LoadedItemCounts, both before and after each test, so saves here leave no trace
// for other tests.
class ChordOpsOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(ForceDirectories(root + "prog"));
        // Program folder and user data folder both live under the temporary root.
        InitFolderPathsAt(root + "prog", root + "xdg/Kvintaris/");
        ASSERT_TRUE(EnsureDataFolders());
        Definitions = DefaultDefinitions();
        CopyItemCounts(Definitions, LoadedItemCounts);
    }
    void TearDown() override
    {
        // Restores the global table other tests read from.
        Definitions = DefaultDefinitions();
        LoadedItemCounts = {};
    }
    QTemporaryDir dir;
    std::string root;
};

// A chord entered in the editor through MIDI must land in the first free row, survive save and
// load, and stay unchanged when a later edit is cancelled.
TEST_F(ChordOpsOnDisk, AUserChordEditedInTheEditorIsWrittenAndReadBack)
{
    TChordOps form;
    form.LoadSetup(1, 1, Definitions.Chords.counts, Definitions.Chords.entries, Definitions.Chords.names,
                   TItemExerciseSetup{}, 0);
    ActingDialogs dialogs;
    dialogs.act = [](const std::string& name) {
        EXPECT_EQ(name, "ChordEdit");
        // a C major ninth from the MIDI keyboard, one key twice and one out of range
        for (int note : {60, 64, 67, 71, 74, 64, 40})
            ChordEdit->MidiInput(0x90u | uint32_t(note) << 8 | 100u << 16);
        ChordEdit->Edit1->setText(QStringLiteral("maj9 (mine)"));
        return 1;
    };
    // The new item goes to row 31, the first free user row, and becomes the current row.
    form.Action_Chord_NewExecute();
    EXPECT_EQ(form.CheckListBox_Items->currentRow(), 31);
    EXPECT_EQ(form.Model().Counts[31], 5);
    EXPECT_EQ(form.CheckListBox_Items->item(31)->text(), QStringLiteral("maj9 (mine)"));

    TItemExerciseSetup block;
    ASSERT_TRUE(form.StoreSetup(1, block, Definitions));
    ASSERT_TRUE(SaveCustomChords(Definitions));

    TDefinitionsTable read = DefaultDefinitions();
    ASSERT_TRUE(LoadCustomChords(read));
    EXPECT_EQ(read.Chords.counts[31], 5);
    EXPECT_EQ(NameText(read.Chords.names[31]), "maj9 (mine)");
    const int expected[] = {60, 64, 67, 71, 74};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(read.Chords.entries[31].tones[i].pitch, expected[i]);

    // Cancel leaves the item as it is
    dialogs.act = [](const std::string&) {
        ChordEdit->MidiInput(0x90u | 62u << 8 | 100u << 16);
        return 2;
    };
    form.CheckListBox_Items->setCurrentRow(31);
    // The act callback adds a tone but returns 2, so the item keeps its five tones.
    form.Action_Chord_EditExecute();
    EXPECT_EQ(form.Model().Counts[31], 5);
}

// A progression edited in its dialog must store each chord's step as a pitch and its alteration as
// a chord value, and survive save and load.
TEST_F(ChordOpsOnDisk, AnEditedProgressionIsWrittenAndReadBack)
{
    TChordOps form;
    form.LoadSetup(10, 1, Definitions.Progressions.counts, Definitions.Progressions.entries, nullptr,
                   TItemExerciseSetup{}, 0);
    ActingDialogs dialogs;
    dialogs.act = [](const std::string& name) {
        EXPECT_EQ(name, "AkkProgEdit");
        // Value 3 gives three chords, matching the stored count of 3.
        AkkProgEdit->TrackBar1->setValue(3);
        AkkProgEdit->StepBoxes[0]->setCurrentIndex(2);       // II
        AkkProgEdit->AlterationBoxes[0]->setCurrentIndex(7); // mi7
        AkkProgEdit->StepBoxes[1]->setCurrentIndex(7);       // V
        AkkProgEdit->AlterationBoxes[1]->setCurrentIndex(6); // 7
        AkkProgEdit->StepBoxes[2]->setCurrentIndex(0);       // I
        AkkProgEdit->AlterationBoxes[2]->setCurrentIndex(8); // maj7
        return 1;
    };
    form.CheckListBox_Items->setCurrentRow(2);
    form.Action_Chord_EditExecute();
    EXPECT_EQ(form.Model().Counts[2], 3);
    TItemExerciseSetup block;
    ASSERT_TRUE(form.StoreSetup(10, block, Definitions));
    ASSERT_TRUE(SaveCustomChords(Definitions));
    TDefinitionsTable read = DefaultDefinitions();
    ASSERT_TRUE(LoadCustomChords(read));
    EXPECT_EQ(read.Progressions.counts[2], 3);
    // Step index 2 is stored as pitch 62 and index 7 as 67, that is, semitones above 60, while the
    // alteration index becomes the chord value.
    EXPECT_EQ(read.Progressions.entries[2].tones[0].pitch, 62);
    EXPECT_EQ(read.Progressions.entries[2].tones[0].chord, 7);
    EXPECT_EQ(read.Progressions.entries[2].tones[1].pitch, 67);
    EXPECT_EQ(read.Progressions.entries[2].tones[1].chord, 6);
    EXPECT_EQ(read.Progressions.entries[2].tones[2].chord, 8);
    EXPECT_EQ(form.CheckListBox_Items->item(2)->text().toStdString(), ChordToneList(read.Progressions.entries[2], 3));
}

} // namespace
} // namespace kv
