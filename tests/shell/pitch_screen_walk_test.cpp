// The pitch screens worked as a student works them in the running program: the keys on the answer
// buttons, the play-style actions during a lesson, a lesson's question bag, melodic dictation with a
// rhythm, a given first note, and the chord-quality buttons of progressions.
#include "pitch_screen_walk.h"

#include "core/answer_permissions.h"
#include "core/code_page.h"
#include "core/text_table.h"
#include "core/course_source.h"
#include "core/tutor.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "platform/midi_devices.h"
#include "core/settings.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "engine/rhythm.h"
#include "exercises/akkord.h"
#include "exercises/melody_generator.h"
#include "shell/windows/exercise_menu.h"
#include "shell/main_window/main_window.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/main_window/menu_bar.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <map>
#include <set>

namespace kv {
namespace {

TEST_F(PitchScreenWalk, ArrowKeysWalkTheAnswerButtonsAndAnyOtherKeyPlaysTheItem)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2);
    // Thirteen intervals: more than one row of buttons.
    std::fill_n(ExerciseSetup.IntervalIdentification.Items, 13, uint8_t(1));
    SetupChanged();
    Inputs(true, false);
    SetCheck(w->NoteCommands()->Menub_PlayToneOnClick, true);
    ASSERT_EQ(s.Model.ItemCount(), 13u);
    QuestionActions[0]->trigger(); // F5
    EXPECT_TRUE(NavigationButtons[4]->hasFocus()) << "the question plays: Stop has the focus";
    QuestionActions[4]->trigger(); // Stop
    EXPECT_TRUE(NavigationButtons[3]->hasFocus()) << "stopped before the answer: the Answer button has it";

    // Down goes into the grid, Right and Left move along the row, Up leaves it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_TRUE(AnswerButtons[1]->hasFocus());
    QTest::keyClick(AnswerButtons[1], Qt::Key_Right);
    EXPECT_TRUE(AnswerButtons[2]->hasFocus());
    QTest::keyClick(AnswerButtons[2], Qt::Key_Right);
    EXPECT_TRUE(AnswerButtons[3]->hasFocus());
    QTest::keyClick(AnswerButtons[3], Qt::Key_Left);
    EXPECT_TRUE(AnswerButtons[2]->hasFocus());
    // Down and Up keep to the column; Up from the top row goes back to the question buttons.
    int below = 0;
    for (int k = int(s.Model.ItemCount()); k > 2; --k)
        if (AnswerButtons[size_t(k)]->geometry().left() == AnswerButtons[2]->geometry().left())
            below = k;
    ASSERT_GT(below, 2) << "a second row";
    QTest::keyClick(AnswerButtons[2], Qt::Key_Down);
    EXPECT_TRUE(AnswerButtons[size_t(below)]->hasFocus());
    QTest::keyClick(AnswerButtons[size_t(below)], Qt::Key_Up);
    EXPECT_TRUE(AnswerButtons[2]->hasFocus());
    QTest::keyClick(AnswerButtons[2], Qt::Key_Up);
    EXPECT_TRUE(NavigationButtons[3]->hasFocus()) << "Up from the first row goes back to the question buttons";
    QTest::keyClick(NavigationButtons[3], Qt::Key_Down);
    ASSERT_TRUE(AnswerButtons[2]->hasFocus()) << "back to the button left last";
    QTest::keyClick(AnswerButtons[2], Qt::Key_Tab);
    EXPECT_TRUE(NavigationButtons[3]->hasFocus());

    // A letter on a button plays its item and answers nothing.
    QTest::keyClick(NavigationButtons[3], Qt::Key_Down);
    ASSERT_TRUE(AnswerButtons[2]->hasFocus());
    ASSERT_FALSE(sequencer.Playing());
    QTest::keyClick(AnswerButtons[2], Qt::Key_A);
    EXPECT_TRUE(sequencer.Playing()) << "the item sounds";
    EXPECT_EQ(s.AnsweredCount, 0);
    EXPECT_FALSE(s.QuestionAnswered);

    // The mouse answers; the New-question button takes the focus then.
    QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
    EXPECT_EQ(s.AnsweredCount, 1);
    EXPECT_TRUE(NavigationButtons[0]->hasFocus());
}

TEST_F(PitchScreenWalk, PlayStyleActionsFollowEveryQuestionAndTheLessonLocksThem)
{
    for (bool tutor : {false, true}) {
        SCOPED_TRACE(tutor);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, 1, tutor);
        ASSERT_EQ(w->TutorRunning(), tutor);
        Inputs(true, false);
        const auto& actions = w->NoteCommands()->PlayStyleActions;
        std::set<int> styles;
        for (int q = 0; q < 12; ++q) {
            SCOPED_TRACE(q);
            QuestionActions[0]->trigger();
            ASSERT_FALSE(s.QuestionAnswered);
            const int style = s.Model.PlayStyle;
            styles.insert(style);
            const int checked = style == 0 ? 0 : (style == 1 || style == 5) ? 1 : 2;
            EXPECT_TRUE(actions[size_t(checked)]->isChecked()) << "style " << style;
            for (QAction* a : actions)
                EXPECT_EQ(a->isEnabled(), !tutor) << "a lesson's question keeps the lesson's style";
            QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
            for (QAction* a : actions)
                EXPECT_TRUE(a->isEnabled()) << "after the answer the style may be chosen for a replay";
            if (w->CurrentExercise() != 1)
                break;
        }
        if (!tutor) {
            EXPECT_GE(styles.size(), 2u) << "the default chords play up and down";
            // A style chosen for the replay stays checked when the student comes back.
            actions[0]->trigger();
            w->ExerciseActions()[2]->trigger();
            w->ExerciseActions()[1]->trigger();
            EXPECT_TRUE(actions[0]->isChecked());
            EXPECT_EQ(s.Model.PlayStyle, 0);
        }
    }
}

TEST_F(PitchScreenWalk, ALessonBagHoldsTheLessonsQuestionsAndIsNeverRefilled)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 1, true);
    ASSERT_TRUE(w->TutorRunning());
    Inputs(true, false);
    const int lesson = s.TutorQuestionCount;
    ASSERT_GT(lesson, 0);
    const int items = int(s.Model.ItemCount());
    ASSERT_GT(items, 0);
    const int perItem = (lesson - 1) / items + 1;
    EXPECT_EQ(s.Model.LessonQuestionCount, lesson);
    EXPECT_EQ(int(s.Model.QuestionBag.size()), perItem * items);
    // Every question of the lesson comes out of the bag; it only empties.
    std::map<int, int> asked;
    for (int q = 1; q < lesson; ++q) {
        QuestionActions[0]->trigger();
        ASSERT_FALSE(s.QuestionAnswered);
        ++asked[s.Model.CurrentItem];
        EXPECT_EQ(s.Model.BagFill, perItem * items - q);
        QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
        ASSERT_EQ(w->CurrentExercise(), 1);
    }
    for (const auto& [item, n] : asked)
        EXPECT_LE(n, perItem) << "item " << item;
}

TEST_F(PitchScreenWalk, AMelodyAnswerIsBarLinedAndBeamedAfterEveryEdit)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 9);
    MelodySetup(ExerciseSetup.MelodicDictation, true, 5);
    SetupChanged();
    ASSERT_EQ(s.Model.RhythmMode, 1);
    Inputs(false, true);
    if (w->NoteCommands()->Menub_ShowFirstTone->isEnabled())
        SetCheck(w->NoteCommands()->Menub_ShowFirstTone, false);
    QuestionActions[0]->trigger();
    QuestionActions[4]->trigger(); // Stop: the tonic is no longer lit
    ASSERT_GT(s.Model.ToneCount, 0);
    ASSERT_EQ(s.Answer.Count, 0);
    const int note = s.Model.QuestionTones[0].note + 1; // never the melody's first note

    // Four eighths and a half fill the 4/4 bar.
    w->NoteCommands()->NoteValueActions[4]->trigger();
    for (int i = 0; i < 4; ++i)
        ClickPianoKey(s, note);
    w->NoteCommands()->NoteValueActions[2]->trigger();
    ClickPianoKey(s, note);
    ASSERT_EQ(s.Answer.Count, 5);
    const auto& a = s.Answer.Tones;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[size_t(i)].noteValue, 4);
        EXPECT_EQ(a[size_t(i)].barEnd, 0) << i;
        EXPECT_NE(a[size_t(i)].beamGroup, 0) << "eighth " << i << " is beamed";
    }
    EXPECT_EQ(a[0].beamGroup, a[1].beamGroup) << "the first two eighths share a beam";
    EXPECT_EQ(a[4].barEnd, 1) << "the half note closes the bar";
    EXPECT_EQ(a[4].beamGroup, 0);

    // Undo takes the half note back and the bar is open again; a fifth eighth has no bar line.
    QTest::keyClick(s.Staff_Paintbox, Qt::Key_Delete);
    ASSERT_EQ(s.Answer.Count, 4);
    EXPECT_EQ(a[3].barEnd, 0);
    w->NoteCommands()->NoteValueActions[2]->trigger();
    ClickPianoKey(s, note);
    // A tone put in from the Add interval menu takes the chosen value too.
    w->NoteCommands()->NoteValueActions[4]->trigger();
    QAction* second = w->NoteCommands()->AddIntervalItems[8 - 1]; // a second above the starting tone
    ASSERT_TRUE(second && second->isEnabled());
    second->trigger();
    ASSERT_EQ(s.Answer.Count, 6);
    EXPECT_EQ(a[5].noteValue, 4) << "an eighth from the interval menu";
    EXPECT_EQ(a[4].barEnd, 1);

    // Marked: the question's beams go on from the answer's numbers, never joining the answer's.
    QuestionActions[3]->trigger();
    ASSERT_TRUE(s.QuestionAnswered);
    int lastGroup = 0;
    for (int i = 0; i < s.Answer.Count; ++i)
        lastGroup = std::max<int>(lastGroup, a[size_t(i)].beamGroup);
    for (int i = s.Answer.Count; i < s.DisplayCount(); ++i)
        if (a[size_t(i)].beamGroup != 0) {
            EXPECT_GT(a[size_t(i)].beamGroup, lastGroup) << i;
        }
}

// How far the darkest ink of a tool bar button stands from the button's own background (its most
// common grey): the picture of a command that can be chosen stands out, a greyed one hardly.
int InkContrast(QWidget* button)
{
    const QImage img = button->grab().toImage();
    std::map<int, int> greys;
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(img.pixel(x, y));
            ++greys[g];
            darkest = std::min(darkest, g);
        }
    const int background = std::max_element(greys.begin(), greys.end(), [](auto a, auto b) {
                               return a.second < b.second;
                           })->first;
    return background - darkest;
}

// Melodic dictation offers the whole note (and the eraser) without a rhythm and the values down to
// the sixteenth with one. The Notation menu and the note-entry tool bar at the window's side hold the
// same commands, and the tool bar shows the ones that cannot be chosen as greyed as the menu does:
// entered in the customised mode and in a course lesson, and with the rhythm switched on and off
// while a question is open.
TEST_F(PitchScreenWalk, TheNotationMenuAndTheSideToolBarOfferTheSameNoteValues)
{
    InstallStandardCourse(root + "prog");
    KvintarisProgram program(options);
    StartShown(program);
    TNoteCommands& c = *w->NoteCommands();
    const QList<QAction*> menu = c.Menu_Notation->actions();
    auto check = [&](const char* way) {
        SCOPED_TRACE(way);
        auto* s = dynamic_cast<TAkkord*>(w->CurrentScreen());
        ASSERT_TRUE(s);
        QApplication::processEvents();
        ASSERT_TRUE(c.Menu_Notation->isEnabled());
        ASSERT_TRUE(c.Toolwin_Noteinput->isVisible());
        const int last = s->Model.RhythmMode != 0 ? 5 : 1;
        int faintestOffered = 255, boldestGreyed = 0;
        for (int v = 0; v <= 6; ++v) {
            QAction* a = c.NoteValueActions[size_t(v)];
            EXPECT_TRUE(menu.contains(a)) << v;
            EXPECT_EQ(a->isEnabled(), v <= last) << v;
            QWidget* button = c.Toolwin_Noteinput->widgetForAction(a);
            ASSERT_TRUE(button) << v;
            EXPECT_EQ(button->isEnabled(), v <= last) << v;
            // The note values only: the eraser is drawn in colour.
            if (v == 0)
                continue;
            const int contrast = InkContrast(button);
            if (v <= last)
                faintestOffered = std::min(faintestOffered, contrast);
            else
                boldestGreyed = std::max(boldestGreyed, contrast);
        }
        if (last < 6) {
            EXPECT_LE(2 * boldestGreyed, faintestOffered)
                << "a greyed note value stands out nearly as much as one that can be chosen";
        }
    };
    EnterCustomized(9);
    MelodySetup(ExerciseSetup.MelodicDictation, false, 5);
    SetupChanged();
    check("customised, without a rhythm");
    QuestionActions[0]->trigger();
    MelodySetup(ExerciseSetup.MelodicDictation, true, 5);
    SetupChanged();
    check("a rhythm switched on during a question");
    QuestionActions[0]->trigger();
    MelodySetup(ExerciseSetup.MelodicDictation, false, 5);
    SetupChanged();
    check("the rhythm switched off during a question");

    w->ExerciseActions()[0]->trigger();
    TMenuDialog* start = w->MenuDialog();
    ASSERT_TRUE(start);
    start->RadioButton_StandardTutor->Click();
    start->ExerciseButtons[9]->click();
    start->Button_Begin->click();
    ASSERT_EQ(w->CurrentExercise(), 9);
    ASSERT_TRUE(w->TutorRunning());
    check("a course lesson");
}

TEST_F(PitchScreenWalk, AWrongMelodyIsLabelledWithBothMelodies)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 9);
    MelodySetup(ExerciseSetup.MelodicDictation, false, 3);
    SetupChanged();
    Inputs(false, true);
    if (w->NoteCommands()->Menub_ShowFirstTone->isEnabled())
        SetCheck(w->NoteCommands()->Menub_ShowFirstTone, false);
    QuestionActions[0]->trigger();
    QuestionActions[4]->trigger();
    ASSERT_EQ(s.Model.ToneCount, 3);
    const int note = s.Model.QuestionTones[0].note + 1;
    for (int i = 0; i < 3; ++i)
        ClickPianoKey(s, note);
    QuestionActions[3]->trigger();
    ASSERT_TRUE(s.QuestionAnswered);
    ASSERT_FALSE(s.AnswerCorrect);
    // Each box holds its label ("Your melody", "The right melody") with the melody's notes under it.
    const auto [answered, right] = s.WrongAnswerLabels();
    ASSERT_FALSE(LangText1815.empty());
    ASSERT_FALSE(LangText1816.empty());
    EXPECT_EQ(answered.section('\n', 0, 0), LanguageToDisplay(LangText1815)) << answered.toStdString();
    EXPECT_EQ(right.section('\n', 0, 0), LanguageToDisplay(LangText1816)) << right.toStdString();
    EXPECT_EQ(answered.section('\n', 1).split(' ').size(), 3) << answered.toStdString();
    EXPECT_EQ(right.section('\n', 1).split(' ').size(), 3) << right.toStdString();
    EXPECT_NE(answered.section('\n', 1), right.section('\n', 1));
    EXPECT_FALSE(right.contains(QStringLiteral("no item")));
    // Both are drawn, two lines high, over their melodies.
    ASSERT_FALSE(s.Staff_Paintbox->grab().toImage().isNull());
    ASSERT_EQ(s.PaintedLabels.size(), 2u);
    const int line = QFontMetrics(QFont(QStringLiteral("Times New Roman"), 10)).height();
    for (const QRect& box : s.PaintedLabels)
        EXPECT_GE(box.height(), 2 * line) << box.height();
    EXPECT_LT(s.PaintedLabels[0].center().x(), s.PaintedLabels[1].center().x());
}

TEST_F(PitchScreenWalk, AOneNoteMelodyNeverGivesItsNoteAway)
{
    KvintarisProgram program(options);
    Enter(program, 1);
    SetCheck(w->NoteCommands()->Menub_ShowFirstTone, true);
    MelodySetup(ExerciseSetup.MelodicDictation, false, 1);
    // The setup is taken over while another exercise is current, then the student goes there.
    SetupChanged();
    w->ExerciseActions()[9]->trigger();
    auto& s = *dynamic_cast<TAkkord*>(w->CurrentScreen());
    Inputs(false, true);
    EXPECT_FALSE(w->NoteCommands()->Menub_ShowFirstTone->isEnabled());
    QuestionActions[0]->trigger();
    ASSERT_EQ(s.Model.ToneCount, 1);
    EXPECT_EQ(s.Answer.Count, 0) << "the only note is not shown";
}

TEST_F(PitchScreenWalk, AGivenLowestNoteCountsInTheChordAnswer)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        KvintarisProgram program(options);
        TAkkord& s = EnterChordsWithGivenNote(program, mode);
        QuestionActions[0]->trigger();
        ASSERT_GE(s.Model.ToneCount, 3);
        ASSERT_GE(s.Answer.Count, 1) << "the lowest note stands in the answer";
        // The student enters the other notes only.
        ASSERT_GE(s.FirstToneIndex, 0);
        for (int i = 0; i < s.Model.ToneCount; ++i)
            if (i != s.FirstToneIndex)
                ClickPianoKey(s, s.Model.QuestionTones[size_t(i)].note);
        QuestionActions[3]->trigger();
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_TRUE(s.AnswerCorrect) << s.InfoLabel->text().toStdString();
    }
}

TEST_F(PitchScreenWalk, ChordQualityButtonsEnterTheQualityTheyName)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 10);
    std::fill_n(ExerciseSetup.ChordProgressions.Items, 5, uint8_t(1)); // 5 ends on a minor chord
    SetupChanged();
    Inputs(false, true);
    ASSERT_TRUE(s.Panel_AnswerAlteration->isVisible());
    QuestionActions[0]->trigger();
    ASSERT_GT(s.Model.ToneCount, 0);
    for (int def = 1; def <= 2; ++def) {
        SCOPED_TRACE(def);
        const QString name = QString::fromLatin1(Definitions.Chords.names[def - 1].text,
                                                 Definitions.Chords.names[def - 1].length);
        QPushButton* button = nullptr;
        for (QPushButton* b : s.Panel_AnswerAlteration->findChildren<QPushButton*>())
            if (b->text() == name)
                button = b;
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isVisible());
        QTest::keyClick(s.Staff_Paintbox, Qt::Key_Left, Qt::ControlModifier);
        while (s.AnswerCursor > 0)
            QTest::keyClick(s.Staff_Paintbox, Qt::Key_Left, Qt::ControlModifier);
        QTest::mouseClick(button, Qt::LeftButton);
        ClickPianoKey(s, s.Model.QuestionTones[0].note);
        EXPECT_EQ(s.Answer.Tones[0].chordIndex, def - 1)
            << "the button captioned '" << name.toStdString() << "' enters chord definition " << def;
    }
}

// Rows of the picture that a dark line crosses nearly from edge to edge (staff lines).
int LongDarkRows(const QImage& image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
        rows += dark > image.width() * 3 / 4;
    }
    return rows;
}

TEST_F(PitchScreenWalk, NoteNamesAsTextShowTheProgressionAsCells)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 10);
    Inputs(true, false);
    QuestionActions[0]->trigger();
    ASSERT_GT(s.Model.ToneCount, 0);
    QApplication::processEvents();
    const QImage staff = s.Staff_Paintbox->grab().toImage();
    ASSERT_GT(LongDarkRows(staff), 4) << "the chords stand on staves";

    QAction* names = w->NoteCommands()->ClefActions[5];
    ASSERT_EQ(names->data().toInt(), 6);
    names->trigger();
    EXPECT_TRUE(names->isChecked());
    QApplication::processEvents();
    const QImage cells = s.Staff_Paintbox->grab().toImage();
    EXPECT_EQ(LongDarkRows(cells), 0) << "no staff lines in the cell presentation";
    // A bar line closes every cell: one dark column at each cell's right edge.
    const int n = s.Model.ToneCount;
    const int cellWidth = std::min(90, cells.width() / n);
    const int middle = cells.height() / 2;
    for (int i = 1; i <= n; ++i) {
        bool line = false;
        for (int dx = -1; dx <= 1; ++dx)
            line = line || qGray(cells.pixel(std::min(cells.width() - 1, i * cellWidth + dx), middle - 20)) < 100;
        EXPECT_TRUE(line) << "bar line of cell " << i;
    }
    // Back to a staff clef, the staves return.
    w->NoteCommands()->ClefActions[0]->trigger();
    QApplication::processEvents();
    EXPECT_GT(LongDarkRows(s.Staff_Paintbox->grab().toImage()), 4);
}

TEST_F(PitchScreenWalk, MidiKeysBeyondTheShownInstrumentAreIgnored)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2);
    Inputs(false, true, false); // the piano alone
    CommandAction(*w, "Action_AnswerInput_MidiIn")->setChecked(true);
    w->Menub_AnswerMIDIinClick(nullptr);
    InputTarget = 2; // the keyboard is connected (no device on this machine)
    QuestionActions[0]->trigger();
    const int high = s.Piano->HighNote + s.Piano->OctaveShift;
    ASSERT_LT(high, 108) << "the piano shows fewer keys than the full range";
    auto entered = [&](int note) {
        for (int i = 0; i < s.Answer.Count; ++i)
            if (s.Answer.Tones[size_t(i)].note == note)
                return true;
        return false;
    };
    const uint32_t above = uint32_t(0x7F0090 | ((high + 1) << 8));
    w->MMMimData(above);
    w->MMMimData(above & ~0x10u);
    EXPECT_FALSE(entered(high + 1)) << "a key above the piano on the screen";
    const uint32_t inside = uint32_t(0x7F0090 | (high << 8));
    w->MMMimData(inside);
    w->MMMimData(inside & ~0x10u);
    EXPECT_TRUE(entered(high));
}

TEST_F(PitchScreenWalk, HarmoniesAreNamedByTheirKeyAndSymbolsStandAgainstTheirRoot)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 1);
    // The built-in chords whose definition does not begin on C, and two chord symbols.
    TItemExerciseSetup& block = ExerciseSetup.ChordIdentification;
    std::fill(std::begin(block.Items), std::end(block.Items), uint8_t(0));
    for (int item : {4, 24, 28, 29, 30, 31})
        block.Items[item - 1] = 1;
    block.PlayTogether = 1;
    block.RangeChoice = 0x10;
    std::fill(std::begin(block.Keys.KeyFlags), std::end(block.Keys.KeyFlags), uint8_t(1));
    block.Keys.Position = 0;
    block.Keys.RootToneMode = 0;
    block.Keys.LowerLimit = 48;
    block.Keys.UpperLimit = 71;
    block.Inversions = 1; // any voicing: the name must not follow it
    SetupChanged();
    Inputs(true, false);
    ASSERT_EQ(s.Model.ItemCount(), 6u);
    // The minor key of the C the harmony is written over, as the shown notes spell it: the letter of
    // a shown tone less the letters its definition puts between C and that tone.
    constexpr int kLetterPitch[7] = {0, 2, 4, 5, 7, 9, 11};
    auto letterOf = [&](int pitch) {
        for (int l = 0; l < 7; ++l)
            if (kLetterPitch[l] == ((pitch % 12) + 12) % 12)
                return l;
        return -1;
    };
    auto spelledKey = [&](int item) {
        const TChordTone& d = s.Model.Items[size_t(item)].Voicings[size_t(s.Model.Inversion)].tones[0];
        const TQuestionTone& t = s.Model.QuestionTones[0];
        const int letter = ((letterOf(t.note + t.accidental) - letterOf(d.pitch + d.accidental)) % 7 + 7) % 7;
        const int pc = s.Model.Root % 12;
        int accidental = ((kLetterPitch[letter] - pc) % 12 + 12) % 12;
        if (accidental > 6)
            accidental -= 12;
        return LetterToneName(pc, accidental);
    };
    std::map<int, std::set<int>> keysSeen;
    auto allKeys = [&] {
        for (int item : {28, 29, 30, 31})
            if (keysSeen[item].size() < 12)
                return false;
        return true;
    };
    for (int q = 0; q < 1500 && !allKeys(); ++q) {
        QuestionActions[0]->trigger();
        const int item = s.Model.CurrentItem;
        QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
        ASSERT_TRUE(s.AnswerCorrect);
        const QString verdict = s.InfoLabel->text();
        const std::string name(Definitions.Chords.names[item - 1].text, Definitions.Chords.names[item - 1].length);
        SCOPED_TRACE(verdict.toStdString());
        if (item >= 28) {
            const int key = s.Model.Root % 12;
            keysSeen[item].insert(key);
            EXPECT_TRUE(verdict.contains(QString::fromStdString(name + " (" + spelledKey(item) + " minor)")));
        } else {
            const QString symbol = QRegularExpression::escape(QString::fromStdString(name));
            EXPECT_TRUE(verdict.contains(QRegularExpression(QStringLiteral("[A-G](#|b)?") + symbol)))
                << "the symbol stands against its root";
            keysSeen[item].insert(s.Model.Root % 12);
        }
    }
    for (int item : {28, 29, 30, 31})
        EXPECT_EQ(keysSeen[item].size(), 12u) << "item " << item << " asked in every key";
}

// A MIDI port that refuses messages after the first few, as an unplugged one does.
class FailingOutDevices : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {{BuiltInSynthId, BuiltInSynthName}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override
    {
        struct Output : IMidiOutput {
            explicit Output(FailingOutDevices& d)
                : devices(d)
            { }
            void ShortMsg(uint32_t) override { }
            bool SendChecked(uint32_t msg, std::string& error) override
            {
                if ((msg & 0xFFF0) == 0x79B0 && ++devices.resets > 3) {
                    error = "The port has gone away.";
                    return false;
                }
                return true;
            }
            FailingOutDevices& devices;
        };
        return std::make_unique<Output>(*this);
    }
    int resets = 0;
};

TEST_F(PitchScreenWalk, ResettingTheControllersReportsTheDevicesErrorOnce)
{
    FailingOutDevices failing;
    options.midiOutDevices = &failing;
    KvintarisProgram program(options);
    Enter(program, 2);
    ASSERT_TRUE(MidiOut && MidiOut->Open);
    auto* reset = w->findChild<QAction*>(QStringLiteral("Menub_ResetMIDIctrl"));
    ASSERT_TRUE(reset);
    dialogs.clear();
    reset->trigger();
    int reports = 0;
    for (const ShownDialog& d : dialogs.shown())
        reports += d.text.find("The port has gone away.") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(failing.resets, 4) << "the channels after the first failure are not tried";
}

TEST_F(PitchScreenWalk, AChordSetupDecidesWhetherKeyNameAndSignatureShow)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        KvintarisProgram program(options);
        Enter(program, 2);
        TAnswerPermissions& p = ExerciseSetup.ChordIdentification.Permissions;
        p.UserChoice &= ~(AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName);
        if (shown)
            p.Forced |= AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName;
        else
            p.Forced &= ~(AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName);
        SetupChanged();
        w->ExerciseActions()[1]->trigger();
        auto& s = *dynamic_cast<TAkkord*>(w->CurrentScreen());
        for (int q = 0; q < 6; ++q) {
            QuestionActions[0]->trigger();
            EXPECT_EQ(s.Sheet->ShowKey != 0, shown);
            EXPECT_EQ(s.Sheet->ShowKeyName != 0, shown);
            EXPECT_EQ(w->NoteCommands()->Menub_ShowKeySignature->isChecked(), shown);
            EXPECT_FALSE(w->NoteCommands()->Menub_ShowKeySignature->isEnabled()) << "the setup decides";
            QuestionActions[3]->trigger();
        }
    }
}

} // namespace
} // namespace kv
