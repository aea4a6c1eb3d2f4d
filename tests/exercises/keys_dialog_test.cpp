// The keys, roots and tone range dialog: opening on a key block, the enabling rules of its callers,
// the buttons that keep one key chosen, the limits and what OK and Cancel write back.
#include "exercises/keys_dialog.h"

#include "engine/range_picker.h"
#include "common/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

#include <cstdlib>
#include <cstring>

using namespace kv;

namespace {

// Builds a key block whose KeyFlags index is the key plus 6, so key -6 lands at index 0, key 0 (C)
// at 6 and key 5 at 11. Every other field gets a fixed non-zero value, so a round trip that drops
// or rewrites any field shows up. Reserved holds 0x42 as a marker that Apply must leave untouched.
TSetupKeyBlock Block(std::initializer_list<int> keys, uint8_t rootMode = 0)
{
    TSetupKeyBlock b;
    for (int k : keys)
        b.KeyFlags[k + 6] = 1;
    b.Reserved = 0x42;
    b.KeyOrder = 1;
    b.RootToneMode = rootMode;
    b.Position = 2;
    b.UpperLimit = 72;
    b.LowerLimit = 48;
    return b;
}

// The fixture's own form is driven directly through Prepare and Apply. EditKeysAndRoots instead
// works on the global RootsNkeysForm, which the hook answers in place of a blocking modal loop.
struct KeysDialogTest : ::testing::Test {
    TRootsNkeysForm form;
    // Answers the modal loop: optionally changes the form, then OK (1) or Cancel (0).
    std::function<void(TRootsNkeysForm&)> edit;
    // Defaults to OK, so a test only sets it when it wants Cancel.
    int answer = 1;
    void SetUp() override
    {
        // The lambda reads edit and answer at call time, so a test may change both between two
        // EditKeysAndRoots calls, as the OK/Cancel test does.
        RootsNkeysExecHook = [this](TRootsNkeysForm& f) {
            if (edit)
                edit(f);
            return answer;
        };
    }
    void TearDown() override
    {
        // The hook is cleared before the global form is freed, so no later dialog calls into a
        // fixture whose captured this is gone. Freeing the form gives the next test a freshly
        // created one.
        RootsNkeysExecHook = {};
        FreeRootsNkeysForm();
    }
};

TEST_F(KeysDialogTest, OpeningThenOkWritesTheSameBlock)
{
    // Runs key mode (0) and root-tone mode (1). Prepare followed by Apply with no clicks must
    // reproduce the block byte for byte, so memcmp catches a change to any field.
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(mode));
        const TSetupKeyBlock original = Block({-2, 0, 3}, mode);
        form.Prepare(original, 1, 1, true, true, true);
        TSetupKeyBlock stored = original;
        form.Apply(stored);
        // In root-tone mode the position box is disabled: it still shows what was stored.
        EXPECT_EQ(0, std::memcmp(&stored, &original, sizeof stored));
    }
}

TEST_F(KeysDialogTest, ControlsChangedProgrammaticallyAreWritten)
{
    TSetupKeyBlock b = Block({0});
    form.Prepare(b, 1, 1, true, true, true);
    // Button index is the key plus 6: index 0 is key -6 and index 11 is key 5. Both are added to
    // the C already set by Block, so three flags end up stored.
    form.KeyButtons[size_t(-6 + 6)]->click();
    form.KeyButtons[size_t(5 + 6)]->click();
    // The combo indexes are stored as they are: index 2 becomes KeyOrder 2 and index 3 becomes
    // Position 3.
    form.ComboBox_KeySelection->setCurrentIndex(2);
    form.ComboBox4->setCurrentIndex(3);
    form.Apply(b);
    EXPECT_EQ(b.KeyFlags[0], 1);
    EXPECT_EQ(b.KeyFlags[6], 1);
    EXPECT_EQ(b.KeyFlags[11], 1);
    EXPECT_EQ(b.KeyOrder, 2);
    EXPECT_EQ(b.Position, 3);
    EXPECT_EQ(b.RootToneMode, 0);
    EXPECT_EQ(b.Reserved, 0x42) << "byte 12 is left alone";
}

TEST_F(KeysDialogTest, SwitchingToRootTonesUsesTheRootButtons)
{
    TSetupKeyBlock b = Block({1, 2});
    form.Prepare(b, 1, 1, true, true, true);
    // Block({1, 2}) starts in key mode. The radio click swaps the key buttons for the root
    // buttons, which show the same stored flags, and forces the position box to index 4.
    form.RadioButton_ChooseTone->click();
    EXPECT_TRUE(form.KeyButtons[6]->isHidden());
    EXPECT_FALSE(form.RootButtons[6]->isHidden());
    EXPECT_FALSE(form.ComboBox4->isEnabled());
    EXPECT_EQ(form.ComboBox4->currentIndex(), 4);
    // Root -3 is added to the stored 1 and 2, so Apply writes these three flags, sets RootToneMode
    // 1 and stores the forced position 4.
    form.RootButtons[size_t(-3 + 6)]->click();
    form.Apply(b);
    EXPECT_EQ(b.RootToneMode, 1);
    EXPECT_EQ(b.Position, 4);
    for (int k = -6; k <= 5; ++k)
        EXPECT_EQ(b.KeyFlags[k + 6], (k == 1 || k == 2 || k == -3) ? 1 : 0) << k;
}

TEST_F(KeysDialogTest, UntickingTheOnlyChoiceSelectsC)
{
    form.Prepare(Block({3}), 1, 1, true, true, true);
    form.KeyButtons[size_t(3 + 6)]->click();
    EXPECT_TRUE(form.KeyButtons[6]->isChecked());
    EXPECT_FALSE(form.KeyButtons[9]->isChecked());
    form.Prepare(Block({-1}, 1), 1, 1, true, true, true);
    form.RootButtons[size_t(-1 + 6)]->click();
    EXPECT_TRUE(form.RootButtons[6]->isChecked());
}

TEST_F(KeysDialogTest, CallersDecideWhatCanBeChanged)
{
    struct Case {
        const char* name;
        int exercise;
        bool keys, roots, position;
        uint8_t rootMode;
        bool positionBox;
    };
    // Each row gives an exercise number and what its caller enables. The position box is enabled
    // only when position is allowed and the block is not in root-tone mode, as the last two rows
    // show.
    const Case cases[] = {
        {"interval comparison", 3, false, false, false, 0, false},
        {"melody, whole-tone scale", 9, false, false, false, 0, false},
        {"scale identification", 8, true, true, false, 0, false},
        {"chord identification", 1, true, true, true, 0, true},
        {"root-tone block", 1, true, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupKeyBlock b = Block({-2, 4}, c.rootMode);
        form.Prepare(b, 1, c.exercise, c.keys, c.roots, c.position);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(form.KeyButtons[i]->isEnabled(), c.keys);
            EXPECT_EQ(form.RootButtons[i]->isEnabled(), c.roots);
            // When keys may not be changed, the buttons are shown all up, whatever the block
            // holds.
            if (!c.keys) {
                EXPECT_FALSE(form.KeyButtons[i]->isChecked());
            }
        }
        EXPECT_EQ(form.RadioButton_ChooseKey->isEnabled(), c.keys);
        EXPECT_EQ(form.RadioButton_ChooseTone->isEnabled(), c.roots);
        EXPECT_EQ(form.ComboBox_KeySelection->isEnabled(), c.keys || c.roots);
        EXPECT_EQ(form.ComboBox4->isEnabled(), c.positionBox);
        // Exercise 9 lets the picker's two limits come as close as 5; every other exercise shown
        // needs 11.
        EXPECT_EQ(form.Picker.MinLimitDistance, c.exercise == 9 ? 5 : 11);
        TSetupKeyBlock stored = b;
        form.Apply(stored);
        // disabled buttons (all up) keep the stored keys instead of clearing them
        EXPECT_EQ(stored.KeyFlags[4], 1);
        EXPECT_EQ(stored.KeyFlags[10], 1);
        // Block({-2, 4}) sets indexes 4 and 10, and nothing beyond these two flags is written.
        EXPECT_EQ(std::count(std::begin(stored.KeyFlags), std::end(stored.KeyFlags), 1), 2);
        EXPECT_EQ(stored.KeyOrder, b.KeyOrder);
        EXPECT_EQ(stored.Position, b.Position) << "the position box shows the stored position, also disabled";
    }
}

TEST_F(KeysDialogTest, NoBlockLeavesTheDialogWithoutAKey)
{
    struct Case {
        const char* name;
        bool keys;
        uint8_t rootMode;
    };
    const Case cases[] = {
        {"keys offered", true, 0},
        {"root tones offered", true, 1},
        {"nothing offered", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupKeyBlock empty = Block({}, c.rootMode);
        // Keys, roots and position are all enabled or all disabled together, so the last case runs
        // the dialog with nothing changeable.
        form.Prepare(empty, 1, 1, c.keys, c.keys, c.keys);
        TSetupKeyBlock stored = empty;
        form.Apply(stored);
        for (int k = -6; k <= 5; ++k)
            EXPECT_EQ(stored.KeyFlags[k + 6], k == 0 ? 1 : 0) << "C stands in for an empty key list, k " << k;
    }
}

TEST_F(KeysDialogTest, ChordInversionsNameTheRootButtonsBassTones)
{
    // Exercise 7 labels the root-tone option differently from exercise 1; only the difference is
    // checked, not either text.
    form.Prepare(Block({0}), 1, 7, true, true, true);
    const QString inversions = form.RadioButton_ChooseTone->text();
    form.Prepare(Block({0}), 1, 1, true, true, true);
    EXPECT_NE(form.RadioButton_ChooseTone->text(), inversions);
}

TEST_F(KeysDialogTest, KeyButtonsCarryMajorAndMinorNames)
{
    // The labels are set when the form is built, with no Prepare call: key buttons name a major
    // and a minor key joined by a slash, root buttons one tone.
    EXPECT_EQ(form.KeyButtons[6]->text(), QStringLiteral("C/a"));
    EXPECT_EQ(form.RootButtons[6]->text(), QStringLiteral("C"));
    EXPECT_TRUE(form.KeyButtons[0]->text().contains('/'));
}

TEST_F(KeysDialogTest, EditKeysAndRootsWritesOnlyOnOk)
{
    TSetupKeyBlock b = Block({0, 1});
    const TSetupKeyBlock original = b;
    // The edit moves the picker range and ticks key 2, and both changes must be thrown away
    // because answer is 0 (Cancel).
    edit = [](TRootsNkeysForm& f) {
        f.Picker.SetLimitPickerRange(40, 80, LimitModePiano);
        f.KeyButtons[size_t(2 + 6)]->click();
    };
    answer = 0;
    EXPECT_FALSE(EditKeysAndRoots(b, 1, 1, true, true, true));
    EXPECT_EQ(0, std::memcmp(&b, &original, sizeof b));
    // The first call creates the global form once (counter 1). The second call reuses the same
    // object, so Prepare alone must reset it from the block.
    ASSERT_NE(RootsNkeysForm, nullptr);
    EXPECT_EQ(RootsNkeysFormCreated, 1);
    TRootsNkeysForm* first = RootsNkeysForm;
    // The next call starts over from the block, with none of the cancelled changes.
    edit = [](TRootsNkeysForm& f) { EXPECT_FALSE(f.KeyButtons[size_t(2 + 6)]->isChecked()); };
    // OK with no edits writes the block back unchanged.
    answer = 1;
    EXPECT_TRUE(EditKeysAndRoots(b, 1, 1, true, true, true));
    EXPECT_EQ(RootsNkeysForm, first);
    EXPECT_EQ(0, std::memcmp(&b, &original, sizeof b));
}

TEST_F(KeysDialogTest, LimitsComeFromThePicker)
{
    // The picker's note fields, not the block, supply the limits on OK: 45 and 70 replace the 48
    // and 72 set by Block.
    TSetupKeyBlock b = Block({0});
    edit = [](TRootsNkeysForm& f) {
        f.Picker.LowerLimit.note = 45;
        f.Picker.UpperLimit.note = 70;
    };
    ASSERT_TRUE(EditKeysAndRoots(b, 1, 1, true, true, true));
    EXPECT_EQ(b.LowerLimit, 45);
    EXPECT_EQ(b.UpperLimit, 70);
}

TEST_F(KeysDialogTest, PickerFollowsTheInstrumentAndRendersOffscreen)
{
    struct Case {
        uint8_t instrument;
        uint8_t rootMode;
        const char* file;
    };
    // Instrument 0 (staff) gets a 160-pixel paint box and instruments 1 and 2 get 308. The last
    // case repeats the piano in root-tone mode.
    for (Case c : {Case{1, 0, "keys_dialog_piano.png"}, Case{2, 0, "keys_dialog_guitar.png"},
                   Case{0, 0, "keys_dialog_staff.png"}, Case{1, 1, "keys_dialog_roots.png"}}) {
        SCOPED_TRACE(c.file);
        form.Prepare(Block({-1, 0, 1}, c.rootMode), c.instrument, 1, true, true, true);
        EXPECT_EQ(form.PaintBox1->width(), c.instrument == 0 ? 160 : 308);
        EXPECT_EQ(form.Picker.LimitPickerBox, form.PaintBox1);
        // The dialog follows the picker's height both ways (staff is the tallest).
        EXPECT_GE(form.height(), form.sizeHint().height());
        // Together with the line before, this requires the dialog height to equal its size hint
        // exactly, after each instrument switch.
        EXPECT_LE(form.height(), form.sizeHint().height());
        // grab renders the form without showing it, and the image is passed to test::KeepPicture
        // under the case's file name.
        const QImage shot = form.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        test::KeepPicture(shot, c.file);
    }
}

} // namespace
