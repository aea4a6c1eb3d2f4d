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

// A chord that belongs to a key (the Neapolitan and the augmented sixths) is named with the key that
// its shown notes spell, in every key signature and over every root: G#-B-E is the Neapolitan of
// D-sharp minor, Gb-Bbb-Ebb that of D-flat minor.
TEST_F(DisplayFixture, ChordsOfAKeyNameTheKeyTheirNotesSpell)
{
    const std::string savedModes[2] = {LangTexts3001[0], LangTexts3001[1]};
    LangTexts3001[0] = "Major";
    LangTexts3001[1] = "Minor";
    constexpr int kLetterPitch[7] = {0, 2, 4, 5, 7, 9, 11};
    auto letterOf = [&](int pc) {
        for (int l = 0; l < 7; ++l)
            if (kLetterPitch[l] == ((pc % 12) + 12) % 12)
                return l;
        return -1;
    };
    std::set<std::string> seen;
    for (int item = 28; item <= 31; ++item) {
        for (int key = -6; key <= 5; ++key) {
            TItemExerciseSetup& b = setup.ChordIdentification;
            std::fill(std::begin(b.Items), std::end(b.Items), 0);
            b.Items[item - 1] = 1;
            std::fill(std::begin(b.Keys.KeyFlags), std::end(b.Keys.KeyFlags), 0);
            b.Keys.KeyFlags[key + 6] = 1;
            b.Keys.RootToneMode = 0;
            b.Keys.Position = 0; // any root
            b.RangeChoice = 16;
            b.Keys.LowerLimit = 48;
            b.Keys.UpperLimit = 72;
            TPitchPlayback pb(1);
            TAkkord& s = Screen(1, pb);
            for (uint64_t seed = 1; seed <= 40; ++seed) {
                RandomSeed(seed);
                s.NewQuestion();
                ASSERT_EQ(s.Model.CurrentItem, item);
                const TChordRecord& v = s.Model.Items[size_t(item)].Voicings[size_t(s.Model.Inversion)];
                // The key's tonic as the notes spell it: each written letter less the letter the
                // definition puts between C and the tone; all tones agree.
                const TQuestionTone& first = s.Model.QuestionTones[0];
                const int tonicLetter = ((letterOf(first.note + first.accidental)
                                          - letterOf(v.tones[0].pitch + v.tones[0].accidental))
                                             % 7
                                         + 7)
                    % 7;
                for (int j = 1; j < s.Model.ToneCount; ++j) {
                    const TQuestionTone& t = s.Model.QuestionTones[size_t(j)];
                    EXPECT_EQ(
                        ((letterOf(t.note + t.accidental) - letterOf(v.tones[j].pitch + v.tones[j].accidental)) % 7 + 7)
                            % 7,
                        tonicLetter);
                }
                const int tonicPitch = ((s.Model.Root % 12) + 12) % 12;
                int accidental = ((kLetterPitch[tonicLetter] - tonicPitch) % 12 + 12) % 12;
                if (accidental > 6)
                    accidental -= 12;
                const std::string tonic = LetterToneName(tonicPitch, accidental);
                const std::string expected = s.Model.Items[size_t(item)].Name + " (" + tonic + " minor)";
                EXPECT_EQ(s.AnswerName(item), expected) << "key " << key << " seed " << seed;
                seen.insert(expected);
            }
        }
    }
    EXPECT_TRUE(seen.count("Neapolitan sixth (D# minor)"));
    EXPECT_TRUE(seen.count("Neapolitan sixth (Db minor)"));
    EXPECT_TRUE(seen.count("Italian sixth (Gb minor)"));
    EXPECT_TRUE(seen.count("German sixth (F# minor)"));
    LangTexts3001[0] = savedModes[0];
    LangTexts3001[1] = savedModes[1];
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
