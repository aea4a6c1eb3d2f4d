// The keys of the numeric keypad in the running program, pressed over the main window as a student
// presses them with Num Lock on: they do what the Notation menu shows beside its items (keypad 7, 8, 9
// flat, natural, sharp; 6 to 1 whole to thirty-second; 0 rest; "." dotted; "*" triplet; "/" tied;
// "-" the eraser), and the digits of the main keyboard go on adding intervals.
#include "pitch_screen_walk.h"

#include "engine/note_entry.h"
#include "engine/staff.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// How a key press reaches the program.
enum class Route {
    // As Qt delivers a key press it is given with the keypad mark: Qt's shortcut matching sees the mark.
    Qt,
    // As it reaches the program on X11: the window gets the key with its keypad mark, but Qt's shortcut
    // matching is asked with the key as the X keyboard map gives it, without the mark (keypad 9 is
    // the digit 9 there). The key press follows when no shortcut took the key.
    X11,
};

const char* Name(Route r) { return r == Route::Qt ? "keypad key as Qt delivers it" : "keypad key as X11 delivers it"; }

void PressKeypad(QWidget& window, Qt::Key key, Route route)
{
    const QString text = QString(QChar(char16_t(key))); // the keys used here are their own characters
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &window)
        focus = &window;
    if (route == Route::Qt) {
        QTest::keyClick(focus, key, Qt::KeypadModifier);
        return;
    }
    // The events come from the window system (spontaneous, delivered as QTest delivers its own): a key
    // press sent otherwise would be offered to the shortcuts once more, with its keypad mark.
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::KeypadModifier, text);
    QSpontaneKeyEvent::setSpontaneous(&override);
    override.ignore();
    qApp->notify(focus, &override);
    if (!override.isAccepted() && qt_sendShortcutOverrideEvent(&window, 0, key, Qt::NoModifier, text))
        return; // a shortcut took the key
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeypadModifier, text);
    QSpontaneKeyEvent::setSpontaneous(&press);
    qApp->notify(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeypadModifier, text);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(focus, &release);
}

// Keypad 6 is the whole note, keypad 1 the thirty-second.
Qt::Key KeypadKeyOfValue(int value) { return Qt::Key(Qt::Key_0 + 7 - value); }

class KeypadKeys : public PitchScreenWalk {
protected:
    void SetUp() override
    {
        PitchScreenWalk::SetUp();
        savedEntry = NotationEntry;
        savedAccidental = NoteAccidental;
    }
    void TearDown() override
    {
        NotationEntry = savedEntry;
        NoteAccidental = savedAccidental;
        PitchScreenWalk::TearDown();
    }
    // The program on exercise n of the user's own exercises, its window shown and active, a question
    // heard (F5, then F9 stops it).
    TExerciseBaseClass& Question(KvintarisProgram& program, int n)
    {
        NotationEntry = TNotationEntryState{};
        NoteAccidental = 0;
        StartShown(program);
        EnterCustomized(n);
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9);
        return *w->CurrentScreen();
    }
    TNoteCommands& C() { return *w->NoteCommands(); }
    // The note values on offer go to their keypad keys: each key chooses its value; a key whose value
    // is not on offer changes nothing. Returns how many values were on offer.
    int CheckNoteValues(Route route)
    {
        int offered = 0;
        for (int value = 6; value >= 0; --value) {
            SCOPED_TRACE(value);
            const uint8_t before = NotationEntry.NoteValue;
            PressKeypad(*w, value == 0 ? Qt::Key_Minus : KeypadKeyOfValue(value), route);
            if (C().NoteValueActions[size_t(value)]->isEnabled()) {
                ++offered;
                EXPECT_EQ(NotationEntry.NoteValue, value);
                EXPECT_TRUE(C().NoteValueActions[size_t(value)]->isChecked());
            } else {
                EXPECT_EQ(NotationEntry.NoteValue, before);
            }
        }
        return offered;
    }

    TNotationEntryState savedEntry;
    int savedAccidental = 0;
};

TEST_F(KeypadKeys, InMelodicDictationTheKeypadChoosesAccidentalsAndValuesAndTheDigitsAddIntervals)
{
    for (Route route : {Route::Qt, Route::X11}) {
        SCOPED_TRACE(Name(route));
        MelodySetup(ExerciseSetup.MelodicDictation, true, 4); // halves and eighths on offer
        KvintarisProgram program(options);
        auto& s = dynamic_cast<TAkkord&>(Question(program, 9));
        ASSERT_FALSE(s.QuestionAnswered);
        const int entered = s.Answer.Count;

        const struct {
            Qt::Key Key;
            int Accidental;
            size_t Action;
        } accidentals[] = {{Qt::Key_9, 1, 3}, {Qt::Key_7, -1, 1}, {Qt::Key_8, 10, 2}};
        for (const auto& a : accidentals) {
            SCOPED_TRACE(a.Accidental);
            PressKeypad(*w, a.Key, route);
            EXPECT_EQ(NoteAccidental, a.Accidental);
            EXPECT_TRUE(C().AccidentalActions[a.Action]->isChecked());
        }
        PressKeypad(*w, Qt::Key_8, route); // the natural again: no accidental
        EXPECT_EQ(NoteAccidental, 0);

        EXPECT_GE(CheckNoteValues(route), 2);
        EXPECT_EQ(s.Answer.Count, entered) << "no keypad key added a tone";

        // The digits of the main keyboard add intervals: 2 a second above, Shift+2 a second below.
        QTest::keyClick(w, Qt::Key_2);
        EXPECT_EQ(s.Answer.Count, entered + 1);
        QTest::keyClick(w, Qt::Key_2, Qt::ShiftModifier);
        EXPECT_GE(s.Answer.Count, entered + 2);
    }
}

TEST_F(KeypadKeys, InRhythmDictationTheKeypadChoosesValuesRestDotTripletAndTie)
{
    for (Route route : {Route::Qt, Route::X11}) {
        SCOPED_TRACE(Name(route));
        KvintarisProgram program(options);
        TExerciseBaseClass& s = Question(program, 11);
        s.NotationOptions = 127; // every value on offer
        C().UpdateNotationActions();

        EXPECT_EQ(CheckNoteValues(route), 7);
        PressKeypad(*w, Qt::Key_4, route);
        EXPECT_EQ(NotationEntry.NoteValue, 3);

        PressKeypad(*w, Qt::Key_0, route);
        EXPECT_TRUE(NotationEntry.RestEntry);
        PressKeypad(*w, Qt::Key_0, route);
        EXPECT_FALSE(NotationEntry.RestEntry);

        PressKeypad(*w, Qt::Key_Period, route);
        EXPECT_EQ(NotationEntry.NotationMode, 1);
        PressKeypad(*w, Qt::Key_Asterisk, route); // no triplets of dotted notes: not on offer
        EXPECT_EQ(NotationEntry.NotationMode, 1);
        PressKeypad(*w, Qt::Key_Period, route);
        EXPECT_EQ(NotationEntry.NotationMode, 0);
        PressKeypad(*w, Qt::Key_Asterisk, route);
        EXPECT_EQ(NotationEntry.NotationMode, 2);
        EXPECT_TRUE(C().Action_Note_TripletToggle->isChecked());
        PressKeypad(*w, Qt::Key_Asterisk, route);
        EXPECT_EQ(NotationEntry.NotationMode, 0);

        PressKeypad(*w, Qt::Key_Slash, route);
        EXPECT_TRUE(NotationEntry.TiedEntry);
        PressKeypad(*w, Qt::Key_Slash, route);
        EXPECT_FALSE(NotationEntry.TiedEntry);

        // The digits of the main keyboard choose nothing here.
        QTest::keyClick(w, Qt::Key_6);
        EXPECT_EQ(NotationEntry.NoteValue, 3);
    }
}

// The tempo box of the toolbar takes typed keypad digits as before.
TEST_F(KeypadKeys, TheTempoBoxTakesKeypadDigits)
{
    for (Route route : {Route::Qt, Route::X11}) {
        SCOPED_TRACE(Name(route));
        KvintarisProgram program(options);
        Question(program, 11);
        auto* tempo = w->findChild<QSpinBox*>("Toolb_SpinEditSpeed");
        ASSERT_TRUE(tempo && tempo->isVisible());
        tempo->setFocus();
        tempo->selectAll();
        const uint8_t value = NotationEntry.NoteValue;
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_0})
            PressKeypad(*w, k, route);
        EXPECT_EQ(tempo->text(), "120");
        EXPECT_EQ(NotationEntry.NoteValue, value);
        EXPECT_FALSE(NotationEntry.RestEntry);
    }
}

} // namespace
} // namespace kv
