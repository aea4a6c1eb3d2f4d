/*
 * Tests the chord and progression editors at two levels. The edit models are checked for their
 * entry rules, key spelling, inversions, naming and the store and load round trip through a chord
 * entry. The dialogs are driven by mouse, MIDI, toolbar actions and scripted modal answers,
 * checking that the keyboard, fretboard, staff and combo boxes feed the same model. A picture test
 * grabs the options form and the editors, keeps the images when asked, and checks that keyboard
 * marks and staff heads sit where the model's tones and a freshly laid out sheet put them.
 */
#include "exercises/chord_editor.h"
#include "engine/staff.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QAction>
#include <QTest>
#include <QToolBar>

#include <cstdlib>

#include "core/definitions.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/piano.h"
#include "exercises/chord_options.h"
#include "platform/dialogs.h"
#include "common/test_pictures.h"

namespace kv {
namespace {

// MIDI note numbers of the model's tones, in stored order.
std::vector<int> Notes(const ChordEditModel& m)
{
    std::vector<int> out;
    for (const TQuestionTone& t : m.Tones)
        out.push_back(t.note);
    return out;
}

// Tones stay sorted and unique within 52 to 91, and at most twelve are held; removing a tone that
// is not there fails.
TEST(ChordEditModel, EntryRules)
{
    ChordEditModel m;
    EXPECT_TRUE(m.AddTone(67));
    EXPECT_TRUE(m.AddTone(60));
    EXPECT_TRUE(m.AddTone(64));
    EXPECT_EQ(Notes(m), (std::vector<int>{60, 64, 67})) << "kept in ascending order";
    struct Case {
        int note;
        bool added;
        const char* why;
    };
    for (Case c : {Case{64, false, "already present"}, Case{51, false, "below 52"}, Case{92, false, "above 91"},
                   Case{52, true, "lowest"}, Case{91, true, "highest"}})
        EXPECT_EQ(m.AddTone(c.note), c.added) << c.why;
    // Five tones are held (52, 60, 64, 67, 91), so 70 to 76 fill the model to twelve.
    for (int n = 70; m.Tones.size() < 12; ++n)
        ASSERT_TRUE(m.AddTone(n));
    // 53 is new and in range, so only the twelve-tone limit rejects it.
    EXPECT_FALSE(m.AddTone(53)) << "a 13th tone";
    EXPECT_TRUE(m.RemoveTone(64));
    EXPECT_FALSE(m.RemoveTone(64));
    EXPECT_EQ(m.Tones.size(), 11u);
}

// Black keys take their spelling from KeyFifths. In C major note 61 gets accidental 1, the test's
// flat; with two sharps it gets -1.
TEST(ChordEditModel, BlackKeysAreSpelledFromTheKey)
{
    ChordEditModel m;
    m.AddTone(61);
    m.AddTone(66);
    EXPECT_EQ(m.Tones[0].accidental, 1) << "C major spells flats";
    // Clearing empties the model, so the next 61 is again Tones[0].
    m.Clear();
    m.KeyFifths = 2;
    m.AddTone(61);
    EXPECT_EQ(m.Tones[0].accidental, -1);
}

// StoreStructure writes the tones and their count into an entry; LoadStructure rebuilds the same
// notes and spelling, with 63 keeping accidental 1.
TEST(ChordEditModel, StructureRoundTrip)
{
    ChordEditModel m;
    for (int n : {60, 63, 67, 70})
        m.AddTone(n);
    TChordEntry e;
    uint8_t count = 0;
    m.StoreStructure(e, count);
    EXPECT_EQ(count, 4);
    ChordEditModel back;
    back.LoadStructure(e, count);
    EXPECT_EQ(Notes(back), Notes(m));
    EXPECT_EQ(back.Tones[1].accidental, 1);
}

// Each inversion raises the lowest tones by an octave. For the seventh chord 60, 64, 67, 70,
// inversion 3 lifts 60, 64 and 67 to 72, 76 and 79, leaving 70 lowest. An inversion number beyond
// a triad's three wraps back to root position and is written back into k.
TEST(ChordEditModel, InversionsOfATriadAndOfASeventhChord)
{
    ChordEditModel m;
    m.BuildChordChoices(DefaultDefinitions());
    EXPECT_EQ(m.ChoiceOf(4), 0) << "augmented triad is not offered";
    EXPECT_EQ(m.ChoiceOf(11), 0) << "diminished seventh is not offered";
    const int major = m.ChoiceOf(1);
    ASSERT_GT(major, 0);
    EXPECT_EQ(m.InversionsOffered(major), 3);
    const std::vector<std::string> names = {"root", "1st", "2nd", "3rd", "4th", "5th"};
    int k = 3;
    std::string name = m.ChooseInversion(major, k, names);
    EXPECT_EQ(k, 0) << "a third inversion of a triad gives root position";
    EXPECT_EQ(Notes(m), (std::vector<int>{60, 64, 67}));
    k = 1;
    name = m.ChooseInversion(major, k, names);
    EXPECT_EQ(Notes(m), (std::vector<int>{64, 67, 72}));
    // The name is the chord's name followed by the inversion word in brackets.
    EXPECT_EQ(name, NameText(DefaultDefinitions().Chords.names[0]) + " (1st)");
    // Tone 0 carries the chord item (0-based) and tone 1 the inversion number, the same two bytes
    // StoreStructure writes.
    EXPECT_EQ(m.Tones[0].chordIndex, 0);
    EXPECT_EQ(m.Tones[1].chordIndex, 1);
    const int seventh = m.ChoiceOf(7);
    EXPECT_EQ(m.InversionsOffered(seventh), 4);
    k = 3;
    m.ChooseInversion(seventh, k, names);
    EXPECT_EQ(Notes(m), (std::vector<int>{70, 72, 76, 79}));
    k = 2;
    // Choice 0 is the empty entry: it returns no name and clears every tone.
    EXPECT_EQ(m.ChooseInversion(0, k, names), "") << "the empty entry clears the tones";
    EXPECT_TRUE(m.Tones.empty());
}

// ReadChords turns scale steps and chord-type suffixes into chords and a name joined by " - ". A
// single chord is refused, leaving no chords and an empty name, and StoreEntry then writes a count
// of 0.
TEST(ProgressionEditModel, ChordsAndNames)
{
    ProgressionEditModel m;
    std::array<int, 5> steps = {2, 7, 0, 0, 0};
    std::array<int, 5> types = {7, 6, 8, 0, 0};
    const std::string name = m.ReadChords(steps, types, 3);
    EXPECT_EQ(m.ChordCount, 3);
    EXPECT_EQ(name, "IImi7 - V7 - Imaj7");
    EXPECT_EQ(m.ReadChords(steps, types, 1), "") << "one chord is no progression";
    EXPECT_EQ(m.ChordCount, 0);
    TChordEntry e;
    // The count starts at 9, so the check shows StoreEntry overwrote it.
    uint8_t count = 9;
    m.StoreEntry(e, count);
    EXPECT_EQ(count, 0);

    steps = {1, 10, 0, 0, 0};
    types = {0, 17, 0, 0, 0};
    m.ReadChords(steps, types, 2);
    // Step 1 is spelled with accidental 1, and suffix 17 maps through SuffixChordTypes to the
    // chord index; loading the entry gives back both indices.
    EXPECT_EQ(m.Chords[0].accidental, 1) << "bII is spelled flat";
    EXPECT_EQ(m.Chords[1].chordIndex, SuffixChordTypes[17]);
    m.StoreEntry(e, count);
    ProgressionEditModel back;
    back.LoadEntry(e, count);
    EXPECT_EQ(back.StepIndex(0), 1);
    EXPECT_EQ(back.SuffixIndex(1), 17);
}

// A cancelled Execute returns false and leaves the entry, count and name as they were. In the
// inversion exercise (7) the dialog is not editable: it starts on the first offered chord, ignores
// MIDI notes, takes inversions from its buttons and hides the button a triad cannot use.
TEST(ChordEditDialog, CancelLeavesTheItemAndInversionsUseTheChordList)
{
    ScopedScriptedDialogs dialogs;
    dialogs.AnswerModal(2);
    TChordEdit edit;
    TChordEntry e = DefaultDefinitions().Chords.entries[0];
    uint8_t count = 3;
    std::string name = "x";
    EXPECT_FALSE(edit.Execute(e, count, name, 1, 1, 0));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(name, "x");
    EXPECT_EQ(e, DefaultDefinitions().Chords.entries[0]);

    Definitions = DefaultDefinitions();
    edit.Prepare(TChordEntry{}, 0, "", 7, 1, 0);
    EXPECT_FALSE(edit.Editable);
    EXPECT_EQ(edit.ComboBox1->currentIndex(), 1);
    EXPECT_EQ(edit.Model().Tones.size(), 3u);
    edit.MidiInput(0x90u | 62u << 8 | 100u << 16);
    EXPECT_EQ(edit.Model().Tones.size(), 3u) << "inversions take no single tones";
    edit.InversionButtons[2]->click();
    EXPECT_EQ(Notes(edit.Model()), (std::vector<int>{67, 72, 76}));
    EXPECT_FALSE(edit.InversionButtons[3]->isVisibleTo(&edit));
}

TEST(ChordEditDialog, AnInversionItemNamesItsChordOnToneOneAndItsInversionOnToneTwo)
{
    // The user's inversion: the chord item (0-based, as the built-in inversions) in tone 1's third
    // byte, the inversion number in tone 2's; the names and roots of the exercise come from them.
    Definitions = DefaultDefinitions();
    struct Case {
        int chordItem;
        int inversion;
    };
    // Covers a triad in first and second inversion and chord item 10 in a third inversion.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{10, 3}}) {
        SCOPED_TRACE(c.chordItem);
        ScopedScriptedDialogs dialogs;
        TChordEdit edit;
        edit.Prepare(TChordEntry{}, 0, "", 7, 1, 0);
        edit.ComboBox1->setCurrentIndex(edit.Model().ChoiceOf(c.chordItem));
        edit.InversionButtons[size_t(c.inversion)]->click();
        TChordEntry e{};
        uint8_t count = 0;
        edit.Model().StoreStructure(e, count);
        ASSERT_GE(count, 3);
        EXPECT_EQ(e.tones[0].chord, c.chordItem - 1);
        EXPECT_EQ(e.tones[1].chord, c.inversion);
        for (int i = 2; i < count; ++i)
            EXPECT_EQ(e.tones[i].chord, 0);
        // the table's inversion names are made from these two bytes
        TDefinitionsTable t = Definitions;
        t.Inversions.entries[40] = e;
        t.Inversions.counts[40] = count;
        // Six inversion words are passed; the cases use only the first four.
        DeriveDefinitionsTexts(t, {"root position", "1st inversion", "2nd inversion", "3rd inversion", "4th", "5th"});
        const std::vector<std::string> words = {"root position", "1st inversion", "2nd inversion", "3rd inversion"};
        const std::string want = NameText(t.Chords.names[c.chordItem - 1]) + " (" + words[size_t(c.inversion)] + ")";
        EXPECT_EQ(NameText(t.Inversions.names[40]), want);
    }
}

// On the keyboard the left button adds a tone and the right button removes it. On the staff a
// click enters a note within the edit range, while the inversion exercise enters nothing by click.
TEST(ChordEditDialog, MouseEntersTonesOnTheKeyboardAndTheStaff)
{
    TChordEdit edit;
    edit.Prepare(TChordEntry{}, 0, "", 1, 1, 0);
    QWidget* keys = edit.KeyboardWidget();
    // the white key C4 is the 8th white key from C3; the left button adds, the right one removes
    const int w = (keys->width() - 1) / 28;
    const QPoint c4(7 * w + w / 2, keys->height() - 10);
    QTest::mouseClick(keys, Qt::LeftButton, {}, c4);
    EXPECT_EQ(Notes(edit.Model()), std::vector<int>{60});
    // The first white key, C3 (48), lies below the lowest accepted note, so nothing is added.
    QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(w / 2, keys->height() - 10));
    EXPECT_EQ(Notes(edit.Model()), std::vector<int>{60}) << "C3 lies below 52";
    QTest::mouseClick(keys, Qt::RightButton, {}, c4);
    EXPECT_TRUE(edit.Model().Tones.empty());

    edit.Prepare(TChordEntry{}, 0, "", 1, 3, 0);
    QWidget* staff = edit.StaffWidget();
    // The staff is rendered once before the click lands on it.
    staff->grab();
    QTest::mouseClick(staff, Qt::LeftButton, {}, QPoint(200, staff->height() / 2));
    ASSERT_EQ(edit.Model().Tones.size(), 1u);
    EXPECT_GE(edit.Model().Tones[0].note, kEditLowNote);
    EXPECT_LE(edit.Model().Tones[0].note, kEditHighNote);

    edit.Prepare(TChordEntry{}, 0, "", 7, 3, 0);
    const size_t before = edit.Model().Tones.size();
    QTest::mouseClick(staff, Qt::LeftButton, {}, QPoint(200, staff->height() / 2));
    EXPECT_EQ(edit.Model().Tones.size(), before) << "inversions are chosen, not entered";
}

// The track bar's count enables that many step boxes. A count of 1 enables none and leaves the
// name empty, since one chord makes no progression.
TEST(AkkProgEditDialog, TheCountEnablesTheBoxes)
{
    TAkkProgEdit edit;
    TChordEntry e = DefaultDefinitions().Progressions.entries[0];
    edit.Model().LoadEntry(e, DefaultDefinitions().Progressions.counts[0]);
    edit.Setup();
    edit.TrackBar1->setValue(3);
    EXPECT_TRUE(edit.StepBoxes[2]->isEnabled());
    EXPECT_FALSE(edit.StepBoxes[3]->isEnabled());
    edit.TrackBar1->setValue(1);
    EXPECT_FALSE(edit.StepBoxes[0]->isEnabled());
    EXPECT_TRUE(edit.Edit1->text().isEmpty());
}

// The keys of the editor's keyboard (C3 to B6) that carry the green mark of an entered tone.
std::vector<int> MarkedKeys(const QImage& keys)
{
    // White-key index within an octave for each pitch class; black keys share the index of the
    // white key to their left.
    static constexpr int whiteOf[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int w = (keys.width() - 1) / 28;
    std::vector<int> marked;
    for (int n = 48; n <= 95; ++n) {
        // E.g. note 61: (61 - 48) / 12 * 7 = 7, plus whiteOf[1] = 0, gives white key 7. Its black
        // key is centred on the right edge of that white key.
        const int white = (n - 48) / 12 * 7 + whiteOf[n % 12];
        const bool black = IsBlackPitchClass(n % 12);
        const QRect key = black ? QRect(white * w + w - w * 3 / 10, 0, w * 6 / 10, keys.height() * 6 / 10)
                                : QRect(white * w, 0, w, keys.height() - 1);
        // The sample point sits 6 + d/2 pixels above the key's bottom, with d capped at 12, where
        // the green mark is drawn.
        const int d = std::min(key.width() - 4, 12);
        const QColor c = keys.pixelColor(key.center().x(), key.bottom() - 6 - d / 2);
        // A pixel counts as marked when green is strong and red and blue are weak.
        if (c.green() > 0xa0 && c.red() < 0x60 && c.blue() < 0x60)
            marked.push_back(n);
    }
    return marked;
}

// The paper is near white; the heads are drawn in the colour of their mark.
constexpr int kNotPaper = 190;

// The options form and the editors draw what they hold: the keyboard marks the chord's keys, the
// staff shows its heads where a treble staff of that size puts them. The pictures are kept when
// pictures are asked for.
TEST(ChordOptionsPictures, TheFormAndTheEditorsDrawWhatTheyHold)
{
    const TDefinitionsTable& t = DefaultDefinitions();
    TItemExerciseSetup block;
    block.Items[0] = block.Items[1] = block.Items[6] = 1;
    block.PlayUp = block.PlayDown = 1;
    block.Tonic = 1 + 32;
    {
        TChordOps form;
        form.resize(900, 560);
        form.show();
        QCoreApplication::processEvents();
        // Three rounds of event processing let the form lay out the loaded items before it is
        // grabbed.
        form.LoadSetup(1, 1, t.Chords.counts, t.Chords.entries, t.Chords.names, block, 0);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QImage chords = form.grab().toImage();
        test::KeepPicture(chords, "chord_options.png");
        form.SetShowToneDefinitions(true);
        const QImage definitions = form.grab().toImage();
        test::KeepPicture(definitions, "chord_options_definitions.png");
        EXPECT_NE(definitions, chords) << "the tone definitions are shown";
        // Loading progressions passes no name table and must change the picture.
        form.LoadSetup(10, 1, t.Progressions.counts, t.Progressions.entries, nullptr, block, 0);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QImage progressions = form.grab().toImage();
        test::KeepPicture(progressions, "chord_options_progressions.png");
        EXPECT_NE(progressions, definitions) << "the progressions replace the chords";
    }
    {
        TChordEdit edit;
        edit.Prepare(t.Chords.entries[8], t.Chords.counts[8], "maj7", 1, 1, 0);
        edit.show();
        ASSERT_EQ(edit.Model().Tones.size(), size_t(t.Chords.counts[8]));
        // The keys marked green are exactly the model's notes.
        EXPECT_EQ(MarkedKeys(edit.KeyboardWidget()->grab().toImage()), Notes(edit.Model()));
        test::KeepPicture(edit.grab().toImage(), "chord_editor.png");

        edit.Prepare(t.Chords.entries[8], t.Chords.counts[8], "maj7", 1, 3, 0);
        edit.adjustSize();
        const QImage staff = edit.StaffWidget()->grab().toImage();
        test::KeepPicture(edit.grab().toImage(), "chord_editor_staff.png");
        // A separate sheet of the staff widget's size lays out the same tones, giving each its x
        // and y for comparison with the editor's picture.
        TStaffPaintBox box;
        box.resize(edit.StaffWidget()->size());
        TSheet sheet;
        sheet.PaintBox = &box;
        sheet.ClefKind = sheet.ActiveClef = 3;
        sheet.ChordMode = 1;
        std::vector<TQuestionTone> tones = edit.Model().Tones;
        for (TQuestionTone& tone : tones)
            tone.noteValue = 1;
        const QImage layout = sheet.RenderNotes(tones.data(), int(tones.size()), false);
        ASSERT_EQ(layout.size(), staff.size());
        const int L = sheet.LineSpacing;
        for (const TQuestionTone& tone : tones) {
            // A head box two line spacings wide and one high around each tone's laid-out point
            // must hold at least L off-line ink pixels.
            const QRect head(tone.x - L, tone.y - L / 2, 2 * L, L);
            EXPECT_GE(test::InkOffLines(staff, head, kNotPaper), L)
                << "head of " << int(tone.note) << " at " << tone.x << "," << tone.y;
        }
        // A band starting four spacings right of the first head holds no ink at all.
        EXPECT_EQ(test::InkOffLines(staff, QRect(tones[0].x + 4 * L, 0, 6 * L, staff.height()), kNotPaper), 0)
            << "nothing right of the chord";

        // The inversion editor reads its chords from the global Definitions, so the defaults are
        // installed first.
        Definitions = t;
        edit.Prepare(TChordEntry{}, 0, "", 7, 1, 0);
        edit.InversionButtons[1]->click();
        edit.adjustSize();
        EXPECT_EQ(MarkedKeys(edit.KeyboardWidget()->grab().toImage()), (std::vector<int>{64, 67, 72}))
            << "the first inversion of C major";
        test::KeepPicture(edit.grab().toImage(), "chord_editor_inversion.png");
    }
    {
        TAkkProgEdit edit;
        edit.Model().LoadEntry(t.Progressions.entries[1], t.Progressions.counts[1]);
        edit.Setup();
        // TrackBar1Change fills the name box, which must match the model's name.
        edit.TrackBar1Change();
        edit.show();
        EXPECT_EQ(edit.Edit1->text().toStdString(), edit.Model().Name());
        EXPECT_FALSE(edit.Edit1->text().isEmpty());
        test::KeepPicture(edit.grab().toImage(), "chord_editor_progression.png");
    }
}

// Mode 2 shows a fretboard without the note toolbar, and the click grid stops at the first place
// that enters a tone. Mode 3 shows the staff with the pen chosen.
TEST(ChordEditDialog, FretboardPenRubberAndAccidentals)
{
    TChordEdit edit;
    // The fretboard: a place on the board enters its note.
    edit.Prepare(TChordEntry{}, 0, "", 1, 2, 0);
    QWidget* board = edit.KeyboardWidget();
    board->grab();
    EXPECT_FALSE(edit.TBXToolbar1->isVisibleTo(&edit));
    bool entered = false;
    for (int y = 20; y < board->height() - 10 && !entered; y += 12)
        for (int x = 60; x < board->width() - 20 && !entered; x += 25) {
            QTest::mouseClick(board, Qt::LeftButton, {}, QPoint(x, y));
            entered = !edit.Model().Tones.empty();
        }
    ASSERT_TRUE(entered);
    const int note = edit.Model().Tones[0].note;
    EXPECT_GE(note, kEditLowNote);
    EXPECT_LE(note, kEditHighNote);

    // The staff: the pen writes with the chosen accidental, which is then cleared.
    edit.Prepare(TChordEntry{}, 0, "", 1, 3, 0);
    EXPECT_TRUE(edit.TBXToolbar1->isVisibleTo(&edit));
    EXPECT_TRUE(edit.PenChosen());
    QWidget* staff = edit.StaffWidget();
    staff->grab();
    const QPoint at(200, staff->height() / 2);
    QTest::mouseClick(staff, Qt::LeftButton, {}, at);
    ASSERT_EQ(edit.Model().Tones.size(), 1u);
    const int natural = edit.Model().Tones[0].note;
    // The model is cleared so the sharp note is again Tones[0].
    edit.Model().Clear();
    // The sharp sets the global NoteAccidental to 1, and the next written note is one semitone
    // above the natural. The accidental is then reset to 0 and its item unchecked.
    edit.AccidentalItems[2]->trigger(); // sharp
    EXPECT_EQ(NoteAccidental, 1);
    QTest::mouseClick(staff, Qt::LeftButton, {}, at);
    ASSERT_EQ(edit.Model().Tones.size(), 1u);
    EXPECT_EQ(edit.Model().Tones[0].note, natural + 1);
    EXPECT_EQ(NoteAccidental, 0);
    EXPECT_FALSE(edit.AccidentalItems[2]->isChecked());
    // The right button takes the rubber; the rubber removes the note under the pointer.
    QTest::mouseClick(staff, Qt::RightButton, {}, at);
    EXPECT_FALSE(edit.PenChosen());
    staff->grab();
    // The top-left corner holds no head, so the rubber removes nothing.
    QTest::mouseClick(staff, Qt::LeftButton, {}, QPoint(edit.Model().Tones.empty() ? 0 : 0, 0));
    EXPECT_EQ(edit.Model().Tones.size(), 1u) << "nothing under the pointer";
    // Choosing a note value takes the pen back.
    edit.TBXItem_WholeNote->trigger();
    EXPECT_TRUE(edit.PenChosen());
}
} // namespace
} // namespace kv
