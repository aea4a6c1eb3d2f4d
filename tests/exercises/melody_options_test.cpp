// The melody options form: loading and storing the melody block, the scale list with its
// progressions, the tonic and rhythm rules, new scales through the chord editor, the keys dialog and
// the melody rhythm object it shares with the melody generator.
#include "exercises/melody_options.h"

#include "core/definitions.h"
#include "core/tone_naming.h"
#include "engine/rhythm.h"
#include "engine/shell_hooks.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "exercises/keys_dialog.h"
#include "exercises/melody_generator.h"
#include "platform/dialogs.h"
#include "common/acting_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <cstring>

namespace kv {
namespace {

// Counts the tips shown.
class TipLog : public ShellHooks {
public:
    // Installs itself as the shell hooks and puts back the previous hooks on destruction, so
    // TipLog objects must be destroyed in reverse order of creation.
    TipLog()
        : previous_(InstallShellHooks(this))
    { }
    ~TipLog() override { InstallShellHooks(previous_); }
    bool ShowTip(int tipNo, bool asQuestion, bool def) override
    {
        // A tip asked as a question is logged negated, and the caller's default answer is returned
        // unchanged.
        tips.push_back(asQuestion ? -tipNo : tipNo);
        return def;
    }
    std::vector<int> tips;

private:
    ShellHooks* previous_;
};

// Answers the chord editor: types a name, plays in the tones and presses OK.
class EditorAnswers : public test::ActingDialogs {
public:
    EditorAnswers()
    {
        // For any dialog but an existing ChordEdit it returns 2. Otherwise it types the name,
        // replaces the editor's tones with the list below, and returns 1.
        act = [this](const std::string& name) {
            if (name != "ChordEdit" || !ChordEdit)
                return 2;
            ChordEdit->Edit1->setText(QString::fromUtf8(typed));
            ChordEdit->Model().Clear();
            for (int n : tones)
                ChordEdit->Model().AddTone(n);
            return 1;
        };
    }
    std::string typed = "Blues & more";
    std::vector<int> tones = {60, 63, 65, 66, 67, 70, 72};
};

// Every field differs from its default, so a store that drops or resets any field shows up in a
// memcmp.
TMelodyExerciseSetup SampleBlock()
{
    TMelodyExerciseSetup b;
    b.ToneCount = 7;
    b.LargestInterval = 4;
    b.Ambit = 6;
    b.Scale = 5; // Aeolian
    b.RangeChoice = 1;
    // Flags are set for keys 0, 3, 6 and 9 of the twelve.
    for (int k = 0; k < 12; ++k)
        b.Keys.KeyFlags[k] = uint8_t(k % 3 == 0);
    b.Keys.UpperLimit = 72;
    b.Keys.LowerLimit = 55;
    b.NoteValues[2] = b.NoteValues[3] = 1;
    b.RhythmPatterns[0] = 1;   // pattern 1: not on the form, kept
    b.RhythmOptions[3] = 0x44; // kept
    b.Tonic = 1 + 48;          // on, root chord
    b.Rhythm = 1;
    b.Bars = 3;
    b.Swing = 1;
    b.Reserved2[1] = 0x5A;
    b.Permissions.UserChoice = 5;
    b.Permissions.Forced = 9;
    b.Permissions.ToneNaming = 1;
    b.Permissions.NoteIdentification = 2;
    b.Permissions.ReplayLimit = 3;
    return b;
}

class MelodyOptions : public ::testing::Test {
protected:
    // Each test works on its own copy of the definitions, so Fill and the chord editor never touch
    // DefaultDefinitions.
    void SetUp() override { defs = DefaultDefinitions(); }
    // Stores the form into a copy for exercise 9. The flag StoreSetup returns is true in these
    // tests only after a scale has been added to the definitions.
    TMelodyExerciseSetup Stored(const TMelodyExerciseSetup& in, bool* changed = nullptr)
    {
        TMelodyExerciseSetup out = in;
        const bool c = form.StoreSetup(9, out, defs);
        if (changed)
            *changed = c;
        return out;
    }
    // Slot numbers count from 1. Each filled slot gets two tones and a name, which makes it count
    // as used.
    void Fill(int from, int to)
    {
        for (int n = from; n <= to; ++n) {
            defs.Scales.counts[n - 1] = 2;
            defs.Scales.entries[n - 1].tones[0].pitch = 60;
            defs.Scales.entries[n - 1].tones[1].pitch = 62;
            SetNameText(defs.Scales.names[n - 1], "Slot " + std::to_string(n));
        }
    }
    TDefinitionsTable defs;
    TMelodyOps form;
    TipLog tips;
};

TEST_F(MelodyOptions, LoadThenStoreKeepsTheBlockAndResetsOnlyThreePermissions)
{
    const TMelodyExerciseSetup in = SampleBlock();
    form.LoadSetup(9, 3, defs, in);
    EXPECT_EQ(form.ComboBox_Scale->currentData().toInt(), 5);
    EXPECT_TRUE(form.Edit_Numbars->isVisibleTo(&form));
    EXPECT_FALSE(form.Edit_Numtones->isVisibleTo(&form));
    EXPECT_TRUE(form.RadioButton_Tonic_RootChord->isChecked());
    bool changed = true;
    // Load and store with no edits changes the definitions not at all, and the block only in the
    // three permission fields set just below.
    const TMelodyExerciseSetup out = Stored(in, &changed);
    EXPECT_FALSE(changed);
    TMelodyExerciseSetup want = in;
    want.Permissions.UserChoice = 0xFFFFFFFFu;
    want.Permissions.ToneNaming = 3;
    want.Permissions.NoteIdentification = 3;
    EXPECT_EQ(std::memcmp(&out, &want, sizeof out), 0);
}

TEST_F(MelodyOptions, TheScaleListHoldsTheScalesWithTonesThenTheSixProgressions)
{
    // Slot 3 (byte 2) without tones must vanish from the list. Slot 50 (byte 49) is offered right
    // before the progressions, while slot 51 would collide with progression number 50, which
    // appears once.
    defs.Scales.counts[2] = 0; // Phrygian left empty
    Fill(50, 51);              // 50 can be named by a melody, 51 cannot
    form.LoadSetup(9, 1, defs, SampleBlock());
    const QComboBox* box = form.ComboBox_Scale;
    std::vector<int> numbers;
    for (int r = 0; r < box->count(); ++r)
        numbers.push_back(box->itemData(r).toInt());
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 2), 0);
    EXPECT_EQ(numbers[numbers.size() - 7], 49) << "slot 50 is offered";
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 50 + 0), 1);
    // The last six rows carry the numbers 50 to 55, and their text is the chord list of the
    // matching MelodyProgressions item.
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(numbers[numbers.size() - 6 + size_t(j)], 50 + j);
        const int item = MelodyProgressions[size_t(j)];
        EXPECT_EQ(box->itemText(box->count() - 6 + j).toStdString(),
                  ChordToneList(defs.Progressions.entries[item - 1], defs.Progressions.counts[item - 1]));
    }
}

TEST_F(MelodyOptions, EdgeCasesOfLoadingAndStoring)
{
    struct Case {
        const char* name;
        void (*change)(TMelodyExerciseSetup&);
        void (*check)(const TMelodyExerciseSetup&);
    };
    // Each case changes SampleBlock, loads it and stores it again, then checks only the fields it
    // is about.
    const Case cases[] = {
        {"a scale without tones selects the first row", [](TMelodyExerciseSetup& b) { b.Scale = 40; },
         [](const TMelodyExerciseSetup& b) { EXPECT_EQ(b.Scale, 0); }},
        {"a number above 55 selects the first row", [](TMelodyExerciseSetup& b) { b.Scale = 60; },
         [](const TMelodyExerciseSetup& b) { EXPECT_EQ(b.Scale, 0); }},
        {"no row in the interval lists stores a fourth",
         [](TMelodyExerciseSetup& b) {
             b.LargestInterval = 0;
             b.Ambit = 9;
         },
         [](const TMelodyExerciseSetup& b) {
             EXPECT_EQ(b.LargestInterval, 3);
             EXPECT_EQ(b.Ambit, 3);
         }},
        {"swing in sixteenths only with sixteenth notes",
         [](TMelodyExerciseSetup& b) {
             b.Swing = 3;
             b.NoteValues[4] = 0;
         },
         [](const TMelodyExerciseSetup& b) { EXPECT_EQ(b.Swing, 1); }},
        {"swing in sixteenths kept with sixteenth notes",
         [](TMelodyExerciseSetup& b) {
             b.Swing = 2;
             b.NoteValues[4] = 1;
         },
         [](const TMelodyExerciseSetup& b) { EXPECT_EQ(b.Swing, 2); }},
        {"patterns 3 and 8 share one group: 8 wins",
         [](TMelodyExerciseSetup& b) { b.RhythmPatterns[2] = b.RhythmPatterns[7] = 1; },
         [](const TMelodyExerciseSetup& b) {
             EXPECT_EQ(b.RhythmPatterns[2], 0);
             EXPECT_EQ(b.RhythmPatterns[7], 1);
         }},
        {"the chromatic scale clears and disables the tonic",
         [](TMelodyExerciseSetup& b) {
             b.Scale = 10;
             b.Tonic = 1 + 16;
         },
         [](const TMelodyExerciseSetup& b) { EXPECT_EQ(b.Tonic & 15, 0); }},
        {"Dorian disables the tonic but keeps its check mark",
         [](TMelodyExerciseSetup& b) {
             b.Scale = 1;
             b.Tonic = 1 + 32;
         },
         [](const TMelodyExerciseSetup& b) { EXPECT_EQ(b.Tonic, 1 + 32); }},
        {"advanced roots keep the key block", [](TMelodyExerciseSetup& b) { b.RangeChoice = 16 + 2; },
         [](const TMelodyExerciseSetup& b) {
             EXPECT_EQ(b.RangeChoice, 16);
             EXPECT_EQ(b.Keys.LowerLimit, 55);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMelodyExerciseSetup in = SampleBlock();
        c.change(in);
        form.LoadSetup(9, 1, defs, in);
        c.check(Stored(in));
    }
    // The tonic box follows the scale on the form, too.
    form.LoadSetup(9, 1, defs, SampleBlock());
    // Choosing byte 9 on the form clears and disables the play-tonic box together with its
    // root-chord option.
    form.ComboBox_Scale->setCurrentIndex(form.ComboBox_Scale->findData(9));
    EXPECT_FALSE(form.CheckBox_Playtonic->isChecked());
    EXPECT_FALSE(form.CheckBox_Playtonic->isEnabled());
    EXPECT_FALSE(form.RadioButton_Tonic_RootChord->isEnabled());
}

TEST_F(MelodyOptions, TheRhythmBoxSwapsTonesForBarsAndEnablesTheNoteValues)
{
    TMelodyExerciseSetup in = SampleBlock();
    in.Rhythm = 0;
    form.LoadSetup(9, 1, defs, in);
    EXPECT_TRUE(form.Edit_Numtones->isVisibleTo(&form));
    EXPECT_FALSE(form.NoteValueButtons[3]->isEnabled());
    // Turning rhythm on swaps the tone-count field for the bar count and enables the note value
    // buttons.
    form.CheckBox_Rhythms->click();
    EXPECT_FALSE(form.Edit_Numtones->isVisibleTo(&form));
    EXPECT_TRUE(form.Edit_Numbars->isVisibleTo(&form));
    EXPECT_TRUE(form.NoteValueButtons[3]->isEnabled());
    // Button 5 turns sixteenths on. Buttons 6 and 7 then put down patterns 3 and 8, which share a
    // group, so the second click releases the first.
    form.NoteValueButtons[5]->click();
    form.NoteValueButtons[6]->click();
    form.NoteValueButtons[7]->click();
    form.Edit_Numbars->setValue(4);
    const TMelodyExerciseSetup out = Stored(in);
    EXPECT_EQ(out.Rhythm, 1);
    EXPECT_EQ(out.Bars, 4);
    EXPECT_EQ(out.NoteValues[4], 1);
    EXPECT_EQ(out.RhythmPatterns[2], 0) << "putting pattern 8 down released pattern 3";
    EXPECT_EQ(out.RhythmPatterns[7], 1);
    // the buttons carry their lengths in 32nds
    const int tags[8] = {0, 32, 16, 8, 4, 2, 4, 16};
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(form.NoteValueButtons[size_t(i)]->property("Tag").toInt(), tags[i]) << i;
}

TEST_F(MelodyOptions, ANewScaleCanTakeSlotFiftyAndIsStoredAsTyped)
{
    // Slots 32 to 49 are taken, so the editor's scale goes into slot 50 (byte 49).
    Fill(32, 49);
    EditorAnswers editor;
    form.LoadSetup(9, 2, defs, SampleBlock());
    form.Button_AddCustomScale->click();
    // The editor opens exactly once, and tip 2 is shown as a plain tip, not a question.
    ASSERT_EQ(editor.names, std::vector<std::string>{"ChordEdit"});
    EXPECT_EQ(tips.tips, std::vector<int>{2});
    EXPECT_EQ(form.ComboBox_Scale->currentData().toInt(), 49);
    EXPECT_EQ(form.ComboBox_Scale->currentText().toStdString(), "Blues & more");
    EXPECT_EQ(form.ComboBox_Scale->itemData(form.ComboBox_Scale->count() - 7).toInt(), 49)
        << "in front of the progressions";
    bool changed = false;
    const TMelodyExerciseSetup out = Stored(SampleBlock(), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(out.Scale, 49);
    // The scale reaches the definitions only on StoreSetup: seven tones, the typed name, and 66 as
    // the fourth tone, as EditorAnswers supplied.
    EXPECT_EQ(defs.Scales.counts[49], 7);
    EXPECT_EQ(NameText(defs.Scales.names[49]), "Blues & more");
    EXPECT_EQ(defs.Scales.entries[49].tones[3].pitch, 66);
}

TEST_F(MelodyOptions, NoFreeSlotUpToFiftyOpensNoEditorButShowsTheTip)
{
    EditorAnswers editor;
    // With slots 32 to 50 full the editor is not opened, yet tip 2 still shows.
    Fill(32, 50);
    form.LoadSetup(9, 1, defs, SampleBlock());
    form.AddCustomScale();
    EXPECT_TRUE(editor.names.empty());
    EXPECT_EQ(tips.tips, std::vector<int>{2});
    // Once slots 51 to 120 are filled as well, AddCustomScale neither shows the tip nor opens the
    // editor.
    Fill(51, 120);
    form.LoadSetup(9, 1, defs, SampleBlock());
    form.AddCustomScale();
    EXPECT_EQ(tips.tips, std::vector<int>{2}) << "with every slot in use nothing happens at all";
}

TEST_F(MelodyOptions, AddedScalesAreReportedAlsoForAnotherExercise)
{
    EditorAnswers editor;
    form.LoadSetup(9, 1, defs, SampleBlock());
    form.AddCustomScale();
    TMelodyExerciseSetup untouched = SampleBlock();
    const TMelodyExerciseSetup before = untouched;
    TDefinitionsTable other = DefaultDefinitions();
    // Storing for exercise 8 still reports the added scale. It writes nothing into the block, and
    // slot 32 of the other definitions keeps its default count.
    EXPECT_TRUE(form.StoreSetup(8, untouched, other));
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
    EXPECT_EQ(other.Scales.counts[31], DefaultDefinitions().Scales.counts[31]) << "nothing written for exercise 8";
}

TEST_F(MelodyOptions, TheKeysDialogOffersKeysOnlyForScalesWithAKey)
{
    struct Case {
        int scale;
        bool keys;
    };
    for (const Case c : {Case{0, true}, Case{9, false}, Case{10, false}, Case{52, true}}) {
        SCOPED_TRACE(c.scale);
        TMelodyExerciseSetup in = SampleBlock();
        in.Scale = uint8_t(c.scale);
        in.RangeChoice = 16;
        form.LoadSetup(9, 1, defs, in);
        // Starts at the opposite of the expected answer, so a hook that never runs makes the check
        // fail.
        bool offered = !c.keys;
        int exercise = 0;
        // Reads what the form passed to the dialog model and accepts. Roots and position are never
        // offered for melodies.
        RootsNkeysExecHook = [&](TRootsNkeysForm& dialog) {
            offered = dialog.Model.KeysEnabled;
            exercise = dialog.Model.Exercise;
            EXPECT_FALSE(dialog.Model.RootsEnabled);
            EXPECT_FALSE(dialog.Model.PositionEnabled);
            return int(QDialog::Accepted);
        };
        form.Button_AdvancedEdit->click();
        RootsNkeysExecHook = nullptr;
        EXPECT_EQ(offered, c.keys);
        EXPECT_EQ(exercise, 9);
        const TMelodyExerciseSetup out = Stored(in);
        EXPECT_EQ(std::memcmp(out.Keys.KeyFlags, in.Keys.KeyFlags, 12), 0) << "the keys survive OK";
    }
    // The fixture does not free the global keys dialog, so this test frees it itself.
    FreeRootsNkeysForm();
}

TEST(MelodyOptionsForm, OwnsTheMelodyRhythmWhileItLives)
{
    // While a TMelodyOps lives, MelodyRhythm() returns the form's own object instead of the
    // built-in one, and destroying the form restores it.
    tBasicRhythm* builtIn = &MelodyRhythm();
    {
        TMelodyOps form;
        EXPECT_NE(&MelodyRhythm(), builtIn);
        ScopedScriptedDialogs dialogs;
        // The generator makes its rhythm with the form's object.
        TMelodyExerciseSetup s = SampleBlock();
        // Makemelody is called without a rhythm argument, so it uses MelodyRhythm(), which
        // NoteCountOf(0) afterwards shows was filled.
        TDefinitionsTable defs = DefaultDefinitions();
        form.LoadSetup(9, 1, defs, s);
        std::vector<TQuestionTone> tones(64);
        int16_t count = 0;
        uint8_t root = 0;
        Makemelody(s, defs, tones, count, root, 0);
        EXPECT_GT(count, 0);
        EXPECT_GT(MelodyRhythm().NoteCountOf(0), 0);
        EXPECT_TRUE(dialogs.shown().empty());
    }
    EXPECT_EQ(&MelodyRhythm(), builtIn);
}

} // namespace
} // namespace kv
