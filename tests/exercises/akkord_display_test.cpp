// Display of the pitch screen: the answer-button grid, the given first tone, the display range and
// painting a marked question on staff, piano and fretboard.
#include "exercises/akkord.h"
#include "exercises/akkord_display.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/grading.h"
#include "engine/guitar_icons.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"
#include "pitch_test_support.h"
#include "common/test_pictures.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cstdlib>
#include <map>
#include <set>
#include <QWidget>

using namespace kv;
using namespace kv::pitchtest;

TEST(PitchDisplay, AnswerButtonGrid)
{
    // 1024 pixels, buttons 75 wide: 11 columns; 14 items in two rows.
    TAnswerButtonGrid g = LayoutAnswerButtons(1024, 75, 14, 100);
    EXPECT_EQ(g.Columns, (1024 - 16) / 86);
    EXPECT_EQ(g.Rows, 2);
    EXPECT_EQ(g.AreaHeight, 2 * 25 + 10 + 10 + 10);
    EXPECT_EQ(g.Buttons[0], QRect(8, 110, (1008 - 10 * 11) / 11, 25));
    EXPECT_EQ(g.Buttons[11].top(), 145);
    EXPECT_EQ(g.Buttons[11].left(), 8);
    // A narrow window puts every button in one column.
    g = LayoutAnswerButtons(60, 75, 3, 0);
    EXPECT_EQ(g.Columns, 1);
    EXPECT_EQ(g.Rows, 3);
    EXPECT_EQ(LayoutAnswerButtons(800, 75, 0, 0).AreaHeight, 0);
}

namespace {
struct DisplayFixture : PitchScreensFixture {
    TAkkord& Screen(int exercise, TPitchPlayback& pb)
    {
        TAkkord& s = Wire(exercise, pb);
        s.resize(1000, 700);
        s.SetExerciseSetup();
        s.ResetExercise(true);
        s.BuildAnswerButtons();
        s.UpdateInstrumentPanels(1 | 2 | 4 | 8);
        return s;
    }
};
} // namespace

TEST_F(DisplayFixture, GivenFirstToneStaysOrIsReplaced)
{
    TPitchPlayback pb(1);
    TAkkord& s = Screen(1, pb);
    s.ShowFirstToneOn = 1;
    s.NoteIdentification = NoteModeAbsolute;
    RandomSeed(3);
    s.NewQuestion();
    ASSERT_EQ(s.Answer.Count, 1);
    // The first tone, or the last when the chord is played downwards.
    const int given = s.Model.PlayStyle == 6 ? s.Model.ToneCount - 1 : 0;
    EXPECT_EQ(s.FirstToneIndex, given);
    EXPECT_EQ(s.Answer.Tones[0].note, s.Model.QuestionTones[size_t(given)].note);
    EXPECT_EQ(s.FirstToneState, 0);
    // The rest of the chord completes it: the given tone counts.
    for (int i = 0; i < s.Model.ToneCount; ++i)
        if (i != given)
            s.InsertAnswerTone(s.Model.QuestionTones[size_t(i)], false, 1);
    s.Button3Function();
    EXPECT_TRUE(s.LastMark.Correct);
    EXPECT_EQ(s.DisplayCount(), s.Answer.Count); // a correct answer shows only the answer

    s.NoteIdentification = NoteModeRelative;
    s.NewQuestion();
    EXPECT_EQ(s.FirstToneState, 2);
    EXPECT_EQ(s.Answer.Tones[0].mark, 0); // a reference only
    TQuestionTone t;
    t.note = int8_t(s.Model.QuestionTones[size_t(s.FirstToneIndex)].note + 7);
    s.InsertAnswerTone(t, false, 1);
    EXPECT_EQ(s.Answer.Count, 1);
    EXPECT_EQ(s.Answer.Tones[0].note, t.note); // the student's first tone replaced it
    s.ShowFirstTone(false, true);
    EXPECT_EQ(s.FirstToneIndex, -1);
}

TEST_F(DisplayFixture, WrongAnswerShowsBothAndPaints)
{
    for (int exercise : {1, 2, 8, 10, 12}) {
        SCOPED_TRACE(exercise);
        TPitchPlayback pb(exercise);
        TAkkord& s = Screen(exercise, pb);
        RandomSeed(uint64_t(exercise));
        s.NewQuestion();
        ASSERT_GT(s.Model.ToneCount, 0);
        parent.resize(1000, 700);
        s.ArrangeLayout();
        EXPECT_TRUE(AnswerButtons[1]->isVisibleTo(&s));
        if (exercise != 10) {
            TQuestionTone t;
            t.note = 40;
            s.InsertAnswerTone(t, false, 1);
        }
        s.Button3Function();
        EXPECT_FALSE(s.LastMark.Correct);
        if (exercise != 10) {
            EXPECT_EQ(s.DisplayCount(), s.Answer.Count + s.Model.ToneCount);
        }
        // A picture of each marked screen, when pictures are asked for.
        if (const QString path = test::PicturePath(QStringLiteral("pitch_%1.png").arg(exercise)); !path.isEmpty()) {
            s.show();
            s.grab().save(path);
        }
        // Every pane paints the marked question: the staff the label over the answer (outlined red)
        // and over the question behind it (green), or a progression's chords theirs (green); piano
        // and fretboard the question's notes with the marker of right notes.
        auto painted = [](QWidget* w) {
            w->resize(std::max(w->width(), 400), std::max(w->height(), 120));
            return w->grab().toImage();
        };
        auto shows = [](const QImage& image, QColor colour) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                            + std::abs(c.blue() - colour.blue())
                        <= 12)
                        return true;
                }
            return false;
        };
        const QImage staff = painted(s.Staff_Paintbox);
        EXPECT_TRUE(shows(staff, QColor(0x7C, 0xD3, 0x7C))) << "the question's label";
        if (exercise != 10) {
            EXPECT_TRUE(shows(staff, QColor(0xD6, 0x85, 0x85))) << "the answer's label";
            EXPECT_TRUE(shows(painted(s.Piano_PaintBox), MarkerFill(IconRight))) << "the question on the piano";
            EXPECT_TRUE(shows(painted(s.Guitar_PaintBox), MarkerFill(IconRight))) << "the question on the fretboard";
        }
        // The labels stand clear of the notes they name, also on a short staff.
        for (const QRect& box : s.PaintedLabels)
            for (const QPoint& head : s.PaintedHeads) {
                EXPECT_FALSE(box.contains(head))
                    << "a label at " << box.y() << " covers the note at " << head.x() << "," << head.y();
            }
    }
}

// Chords that belong to a key (items 28..31: the Neapolitan sixth F-Ab-Db and the Italian, German and
// French sixths Ab-C-(D, Eb)-F#, all written over the C of C minor) are named after that minor key, and
// their notes are that key's degrees.
namespace {

constexpr int kLetterPitch[7] = {0, 2, 4, 5, 7, 9, 11};

int LetterOf(int pitchClass)
{
    for (int l = 0; l < 7; ++l)
        if (kLetterPitch[l] == ((pitchClass % 12) + 12) % 12)
            return l;
    return -1;
}

// The minor key a teacher names on each tonic pitch class: the one with the fewest accidentals.
// C-sharp minor has four sharps where D-flat minor would need eight flats (a double flat in its
// signature), F-sharp minor three against the nine of G-flat minor, G-sharp minor five against the
// seven of A-flat minor, B-flat minor five against the seven sharps of A-sharp minor, B minor two
// against the ten flats of C-flat minor. E-flat and D-sharp minor have six each: the key signature
// decides, flats (and C major) E-flat, sharps D-sharp.
std::string TeachersMinorKey(int tonic, int signature)
{
    static const char* const names[12] = {"C", "C#", "D", "", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    return tonic == 3 ? (signature > 0 ? "D#" : "Eb") : names[tonic];
}

// The minor key of each key signature -6..5 (the relative minor of G-flat ... B major).
const char* const kSignatureMinor[12] = {"Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#", "G#"};

struct KeyChordFixture : DisplayFixture {
    std::string savedModes[2] = {LangTexts3001[0], LangTexts3001[1]};
    KeyChordFixture()
    {
        LangTexts3001[0] = "Major";
        LangTexts3001[1] = "Minor";
    }
    ~KeyChordFixture() override
    {
        LangTexts3001[0] = savedModes[0];
        LangTexts3001[1] = savedModes[1];
    }
    // Chord identification asking only `item`, in the key with `signature` (or, with roots, over the
    // root tone of that key), the root placed by `position`.
    TAkkord& Asking(int item, int signature, int position, bool roots, TPitchPlayback& pb)
    {
        TItemExerciseSetup& b = setup.ChordIdentification;
        std::fill(std::begin(b.Items), std::end(b.Items), 0);
        b.Items[item - 1] = 1;
        std::fill(std::begin(b.Keys.KeyFlags), std::end(b.Keys.KeyFlags), 0);
        b.Keys.KeyFlags[signature + 6] = 1;
        b.Keys.RootToneMode = roots ? 1 : 0;
        b.Keys.Position = uint8_t(position);
        b.RangeChoice = 16;
        b.Keys.LowerLimit = 48;
        b.Keys.UpperLimit = 72;
        return Screen(1, pb);
    }
    // The question's notes are the degrees of one key, whose tonic is the chord's C: every tone is
    // written on the letter its definition puts above C, counted from the tonic's letter, with at most
    // a double accidental. Returns that tonic's name.
    static std::string KeyOfTheNotes(const TAkkord& s)
    {
        const TChordRecord& v = s.Model.Items[size_t(s.Model.CurrentItem)].Voicings[size_t(s.Model.Inversion)];
        const int tonic = ((s.Model.Root % 12) + 12) % 12;
        int tonicLetter = -1;
        for (int j = 0; j < s.Model.ToneCount; ++j) {
            const TQuestionTone& t = s.Model.QuestionTones[size_t(j)];
            EXPECT_GE(t.accidental, -2);
            EXPECT_LE(t.accidental, 2);
            const int letter
                = ((LetterOf(t.note + t.accidental) - LetterOf(v.tones[j].pitch + v.tones[j].accidental)) % 7 + 7) % 7;
            if (tonicLetter < 0)
                tonicLetter = letter;
            EXPECT_EQ(letter, tonicLetter) << "tone " << j << " is written on another key's letter";
        }
        int accidental = ((kLetterPitch[tonicLetter] - tonic) % 12 + 12) % 12; // flats positive
        if (accidental > 6)
            accidental -= 12;
        return LetterToneName(tonic, accidental);
    }
};

} // namespace

// Over any root in any key signature, the chord is named after the minor key a teacher writes on its
// C, and its notes are spelled in that key: in D-flat major the Neapolitan sixth over D-flat is that
// of C-sharp minor, F#-A-D (not Gb-Bbb-Ebb of D-flat minor); in B major the Italian sixth over A-sharp
// is that of B-flat minor, Gb-Bb-E (not F#-A#-D## of A-sharp minor).
TEST_F(KeyChordFixture, AChordOfAKeyIsNamedAfterTheMinorKeyATeacherWrites)
{
    std::map<std::string, std::set<int>> tonics; // the tonics each item was asked on
    for (int item = 28; item <= 31; ++item)
        for (int signature = -6; signature <= 5; ++signature) {
            TPitchPlayback pb(1);
            TAkkord& s = Asking(item, signature, 0, false, pb); // any root
            for (uint64_t seed = 1; seed <= 60; ++seed) {
                RandomSeed(seed);
                s.NewQuestion();
                ASSERT_EQ(s.Model.CurrentItem, item);
                const int tonic = ((s.Model.Root % 12) + 12) % 12;
                const std::string key = TeachersMinorKey(tonic, signature);
                SCOPED_TRACE("item " + std::to_string(item) + ", signature " + std::to_string(signature) + ", on "
                             + key);
                EXPECT_EQ(KeyOfTheNotes(s), key);
                EXPECT_EQ(s.AnswerName(item), s.Model.Items[size_t(item)].Name + " (" + key + " minor)");
                tonics[s.Model.Items[size_t(item)].Name].insert(tonic);
            }
        }
    for (const auto& [name, asked] : tonics)
        EXPECT_EQ(asked.size(), 12u) << name << " was not asked on every tonic";
}

// On the tonic of the key, one key signature asks all four chords in one key, the minor key of the
// signature (as it asks a minor triad on that tonic): in B major the Neapolitan and the augmented
// sixths are all chords of G-sharp minor, none of B minor.
TEST_F(KeyChordFixture, OnTheTonicOneSignatureAsksEveryChordOfAKeyInItsMinorKey)
{
    for (int signature = -6; signature <= 5; ++signature)
        for (int item = 28; item <= 31; ++item) {
            TPitchPlayback pb(1);
            TAkkord& s = Asking(item, signature, 4, false, pb); // the root of the key
            const std::string key = kSignatureMinor[signature + 6];
            SCOPED_TRACE("item " + std::to_string(item) + ", signature " + std::to_string(signature));
            for (uint64_t seed = 1; seed <= 4; ++seed) {
                RandomSeed(seed);
                s.NewQuestion();
                ASSERT_EQ(s.Model.CurrentItem, item);
                EXPECT_EQ(s.Model.StaffKey, signature);
                EXPECT_EQ(KeyOfTheNotes(s), key);
                EXPECT_EQ(s.AnswerName(item), s.Model.Items[size_t(item)].Name + " (" + key + " minor)");
            }
        }
}

// With root tones the chord stands on the chosen tone (its lowest note) and the staff shows the key
// signature of the key the chord is named after: the Italian sixth on C is C-E-A# of E minor, one
// sharp; the Neapolitan sixth on C is C-Eb-Ab of G minor, two flats.
TEST_F(KeyChordFixture, OnRootTonesTheStaffShowsTheSignatureOfTheNamedKey)
{
    for (int tone = -6; tone <= 5; ++tone)
        for (int item = 28; item <= 31; ++item) {
            TPitchPlayback pb(1);
            TAkkord& s = Asking(item, tone, 4, true, pb);
            SCOPED_TRACE("item " + std::to_string(item) + ", root tone " + std::to_string(tone));
            RandomSeed(7);
            s.NewQuestion();
            ASSERT_EQ(s.Model.CurrentItem, item);
            int lowest = 127;
            for (int j = 0; j < s.Model.ToneCount; ++j)
                lowest = std::min<int>(lowest, s.Model.QuestionTones[size_t(j)].note);
            EXPECT_EQ(((lowest % 12) + 12) % 12, ((7 * tone) % 12 + 12) % 12) << "the chord stands on its root tone";
            const std::string key = kSignatureMinor[s.Model.StaffKey + 6];
            EXPECT_EQ(KeyOfTheNotes(s), key);
            EXPECT_EQ(s.AnswerName(item), s.Model.Items[size_t(item)].Name + " (" + key + " minor)");
        }
}

TEST_F(DisplayFixture, ToneNamesShrinkTheLabelToNinePoints)
{
    TPitchPlayback pb(8);
    TAkkord& s = Screen(8, pb);
    s.resize(120, 400);
    QFont f = s.InfoLabel->font();
    f.setPointSize(20);
    s.InfoLabel->setFont(f);
    RandomSeed(5);
    s.NewQuestion();
    for (int n = 50; n < 62; ++n) {
        TQuestionTone t;
        t.note = int8_t(n);
        s.InsertAnswerTone(t, false, 1);
    }
    EXPECT_EQ(s.InfoLabel->font().pointSize(), 9);
    EXPECT_FALSE(s.InfoLabel->text().isEmpty());
}

TEST(PitchDisplay, RowsStackFromTheTop)
{
    // The answer area starts under the navigation buttons (top 50).
    EXPECT_EQ(PitchAnswerAreaTop(37), 50 + 37 + 4);
    EXPECT_EQ(PitchAnswerAreaTop(0), 54);
    EXPECT_GE(PitchAnswerAreaTop(0), PitchInfoLabel2Top + PitchInfoLabel2Height);
    EXPECT_GE(PitchNavigationTop, PitchInfoLabelTop + PitchInfoLabelHeight);
    // Staff, fretboard, piano in that order; a missing pane takes no room.
    const TPitchPaneTops all = StackPitchPanes(120, 300, 120, 180);
    EXPECT_EQ(all.Staff, 120);
    EXPECT_EQ(all.Guitar, 420);
    EXPECT_EQ(all.Piano, 540);
    EXPECT_EQ(all.Bottom, 720);
    const TPitchPaneTops pianoOnly = StackPitchPanes(90, 0, 0, 214);
    EXPECT_EQ(pianoOnly.Piano, 90);
    EXPECT_EQ(pianoOnly.Bottom, 304);
}

namespace {
struct Placed {
    QString Name;
    QRect Rect;
};

// The rectangles of everything visible on the screen that takes room of its own.
std::vector<Placed> VisibleRows(TAkkord& s)
{
    std::vector<Placed> r;
    for (int i = 0; i < 5; ++i)
        if (NavigationButtons[size_t(i)] && NavigationButtons[size_t(i)]->isVisibleTo(&s))
            r.push_back({QStringLiteral("navigation %1").arg(i), NavigationButtons[size_t(i)]->geometry()});
    for (int k = 1; k <= AnswerButtonCount; ++k)
        if (AnswerButtons[size_t(k)] && AnswerButtons[size_t(k)]->isVisibleTo(&s))
            r.push_back({QStringLiteral("answer %1").arg(k), AnswerButtons[size_t(k)]->geometry()});
    for (const char* name :
         {"tmpLabel_Info", "tmpPaintBox_StaffTop", "Staff_Paintbox", "tmpPaintBox_StaffBottom", "Guitar_PaintBox",
          "tmpPaintBox_GuitarBottom", "tmpPaintBox_PianoTop", "Piano_PaintBox", "tmpPaintBox_PianoBottom"})
        if (auto* w = s.findChild<QWidget*>(QString::fromLatin1(name)); w && w->isVisibleTo(&s))
            r.push_back({QString::fromLatin1(name), w->geometry()});
    return r;
}
} // namespace

TEST_F(DisplayFixture, NothingOverlapsAtAnySize)
{
    FillNavigationButtonImages();
    TPitchPlayback pb(2);
    TAkkord& s = Screen(2, pb);
    CreateNavigationButtons(&s);
    for (int inputs : {1 | 2 | 4 | 8, 1 | 8, 1, 2, 1 | 2, 4 | 8})
        for (QSize size : {QSize(1050, 720), QSize(800, 600), QSize(1280, 800), QSize(640, 900)}) {
            SCOPED_TRACE(
                QStringLiteral("inputs %1 size %2x%3").arg(inputs).arg(size.width()).arg(size.height()).toStdString());
            s.resize(size);
            s.UpdateInstrumentPanels(inputs);
            const std::vector<Placed> rows = VisibleRows(s);
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_GE(rows[i].Rect.top(), 0) << rows[i].Name.toStdString();
                for (size_t j = i + 1; j < rows.size(); ++j)
                    EXPECT_FALSE(rows[i].Rect.intersects(rows[j].Rect))
                        << rows[i].Name.toStdString() << " overlaps " << rows[j].Name.toStdString();
            }
            // The chosen inputs are all there: buttons, and each instrument pane with a real size.
            EXPECT_EQ(AnswerButtons[1]->isVisibleTo(&s), bool(inputs & 1));
            const auto* piano = s.findChild<QWidget*>(QStringLiteral("Piano_PaintBox"));
            const auto* guitar = s.findChild<QWidget*>(QStringLiteral("Guitar_PaintBox"));
            const auto* staff = s.findChild<QWidget*>(QStringLiteral("Staff_Paintbox"));
            EXPECT_EQ(piano->isVisibleTo(&s), bool(inputs & 2));
            EXPECT_EQ(guitar->isVisibleTo(&s), bool(inputs & 4));
            for (const QWidget* pane : {piano, guitar, staff})
                if (pane->isVisibleTo(&s)) {
                    EXPECT_GT(pane->height(), 20) << pane->objectName().toStdString();
                    EXPECT_GT(pane->width(), 200) << pane->objectName().toStdString();
                    EXPECT_LE(pane->geometry().right(), size.width()) << pane->objectName().toStdString();
                }
            if ((inputs & 8) && (inputs & 4)) {
                EXPECT_LT(staff->y(), guitar->y());
            }
            if ((inputs & 4) && (inputs & 2)) {
                EXPECT_LT(guitar->y(), piano->y());
            }
        }
}
