/*
 * Shared exercise tables and helpers, the base class of every exercise screen, and two more bases
 * for instrument and clapping screens. TExerciseBaseClass keeps a screen's own state (button
 * states, stopwatch, answer counts) and shares the main window's navigation buttons and question
 * actions with the other screens. ActivateExercise takes the buttons over and loads the stored
 * ButtonStates into the actions; DeactivateExercise stores them back and stops the stopwatch.
 * Between the two, the Set... methods write to the actions only while the screen is current,
 * otherwise into ButtonStates. tInstrumentExercise copies staff, piano and guitar state into its
 * panes (ReadInstrumentPanes), works on the panes, then writes the results back
 * (WriteInstrumentPanes).
 */
#include "engine/exercise_base.h"

#include "core/exercise_numbers.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "engine/clap_pad.h"
#include "engine/grading.h"
#include "engine/guitar.h"
#include "engine/piano.h"
#include "engine/rhythm.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "engine/tunings.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/window_message.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kv {

// ---------------------------------------------------------------- tables

const std::array<uint8_t, 13> ExerciseKinds = [] {
    // Indexed by exercise number 0..12, filled once at static initialisation from StaffKindOf.
    std::array<uint8_t, 13> kinds{};
    for (int e = 0; e < int(kinds.size()); ++e)
        kinds[size_t(e)] = uint8_t(StaffKindOf(e));
    return kinds;
}();

// Bits in the exercise's E mask plus extraOff are cleared from both UserChoice and Forced; bits in
// its B mask are forced on and taken out of the user's choice. Off wins: a bit in both masks ends
// up 0 in both fields.
void MaskPermissions(int n, TAnswerPermissions& p, uint32_t extraOff)
{
    if (!IsExerciseNumber(n))
        throw RangeError("exercise number " + std::to_string(n) + " out of range 1..12");
    const uint32_t off = ExerciseMaskE[size_t(n)] | extraOff;
    const uint32_t on = ExerciseMaskB[size_t(n)];
    p.UserChoice = p.UserChoice & ~(off | on);
    p.Forced = (p.Forced | on) & ~off;
}

// Reads the tone count (byte 0) and scale (byte 3) of a melody block; a null block turns nothing
// off. Scales 9 and 10 lose both the key signature and the key name, scale 5 only the key name.
uint32_t MelodyOptionsOff(const uint8_t* melodyBlock)
{
    uint32_t e = 0;
    if (!melodyBlock)
        return e;
    const uint8_t scale = melodyBlock[3];
    const uint8_t toneCount = melodyBlock[0];
    if (scale == 9 || scale == 10)
        e |= AnswerOption::ShowKeySignature;
    if (!(scale == 1 || scale == 2 || scale == 3 || scale == 4 || scale == 6))
        e |= AnswerOption::ShowKeyName;
    if (toneCount == 1)
        e |= AnswerOption::ShowFirstTone;
    return e;
}

// Returns the next value above `value`, up to 6, whose bit is set in `set`, or 0 when none; there
// is no wrap-around. Example: value 2 with bits 4 and 6 set gives 4; value 4 gives 6; value 6
// gives 0 at once. With only bit 3 set, value 3 runs to 6, finds bit 6 clear and returns 0.
uint8_t NextNoteValueAfter(uint8_t value, uint8_t set)
{
    if (value >= 6)
        return 0;
    do
        ++value;
    while (value < 6 && !(set & (1u << value)));
    if (!(set & (1u << value)))
        value = 0;
    return value;
}

void NextNoteValue(const TExerciseBaseClass& screen, uint8_t& noteValue)
{
    noteValue = NextNoteValueAfter(noteValue, screen.NoteValueSet);
    Shell().UpdateNotationActions();
}

// Only intervals strictly between 0 and 1 day count. A start of 0 (stopwatch not running) gives
// the whole date value and is dropped, as are backward clock steps and intervals of a day or more.
bool AddElapsedDays(double& total, double start, double now)
{
    const double t = now - start;
    if (t > 0 && t < 1.0) {
        total += t;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the feedback icon

namespace {
// A child of the screen that leaves its painting to the screen's InfoIconPaint, so the icon shows
// the screen's current feedback picture.
class FeedbackIconBox : public QWidget {
public:
    explicit FeedbackIconBox(TExerciseBaseClass* screen)
        : QWidget(screen)
        , screen_(screen)
    { }

protected:
    void paintEvent(QPaintEvent*) override { screen_->InfoIconPaint(); }

private:
    TExerciseBaseClass* screen_;
};
} // namespace

// ---------------------------------------------------------------- TExerciseBaseClass

TExerciseBaseClass::TExerciseBaseClass(QWidget* parent)
    : QWidget(parent)
{
    // Permission bytes before any setup: all 0 except the forced auto-repeat delay.
    Permissions = TAnswerPermissions{};
    Permissions.AutoRepeatDelay = 10;
    ButtonStates[4].ImageIndex = 1; // the stop picture

    auto* icon = new FeedbackIconBox(this);
    // "Tag" holds the picture to show; -1 makes InfoIconPaint draw nothing.
    icon->setProperty("Tag", -1);
    icon->setGeometry(8, 0, 45, 41);
    icon->hide();
    FeedbackIcon = icon;
}

TExerciseBaseClass::~TExerciseBaseClass()
{
    // The navigation buttons belong to the main window: they leave with the screen only as children.
    for (auto* b : NavigationButtons)
        if (b && b->parentWidget() == this)
            b->setParent(nullptr);
}

// The base versions of these methods throw AbstractMethodError; a screen that is asked for them
// must override them.
void TExerciseBaseClass::AutoNewQuestTimerTimer(QObject*) { throw AbstractMethodError("AutoNewQuestTimerTimer"); }

void TExerciseBaseClass::SetExerciseNumber(int number)
{
    ExerciseNumber = number;
    // Clap screens move the icon to x 66, clear of the clap pad, which occupies x 8 to 58.
    if (IsClapExercise(number))
        FeedbackIcon->move(66, FeedbackIcon->y());
}

void TExerciseBaseClass::SetExerciseSetup() { MaskPermissions(ExerciseNumber, Permissions, SetupOptionsOff); }

void TExerciseBaseClass::ResetExercise(bool zeroStatistics)
{
    // Read before the statistics are zeroed, because zeroing clears StopwatchStart.
    const bool wasRunning = StopwatchStart > 0;
    if (zeroStatistics) {
        StopwatchStart = 0;
        FirstStart = 0;
        WorkTime = 0;
        AnswerTime = 0;
        AnsweredCount = 0;
        ScoreSum = 0;
    }
    QuestionAsked = false;
    if (IsCurrent()) {
        if (QuestionActions[4] && QuestionActions[4]->isEnabled())
            QuestionActions[4]->trigger();
        ShowScore();
        // Without zeroing, the running period is added to WorkTime before the restart; with
        // zeroing, the stopwatch restarts from now with WorkTime 0.
        if (wasRunning) {
            // The period that ran until now still counts as working time.
            if (!zeroStatistics)
                StopStopwatch();
            StartStopwatch();
        }
    }
    ShowFeedbackIcon(0);
}

void TExerciseBaseClass::MidiInput(uint32_t) { throw AbstractMethodError("MidiInput"); }
void TExerciseBaseClass::HandleCommand(int) { throw AbstractMethodError("HandleCommand"); }

void TExerciseBaseClass::NewQuestion()
{
    // Records when the question was asked; QuestionStart is what answer times are measured from.
    ShowFeedbackIcon(6);
    if (Shell().TutorMode())
        Shell().ShowLessonInfo();
    Shell().ShowLimitInfo();
    QuestionStart = NowDateTime();
    QuestionAsked = true;
}

// True before any question has been asked; afterwards only once the question is answered, and then
// only if the answer was correct or AutoNewMode is 0. Example: a wrong answer with AutoNewMode 1
// gives false.
bool TExerciseBaseClass::AutoNewQuestionDue() const
{
    if (!QuestionAsked)
        return true;
    return QuestionAnswered != 0 && (AnswerCorrect != 0 || AutoNewMode == 0);
}

void TExerciseBaseClass::PlayQuestion() { throw AbstractMethodError("PlayQuestion"); }
void TExerciseBaseClass::PlaySelected() { throw AbstractMethodError("PlaySelected"); }
void TExerciseBaseClass::Button3Function() { throw AbstractMethodError("Button3Function"); }
void TExerciseBaseClass::StopPlaying(bool, bool) { throw AbstractMethodError("StopPlaying"); }
void TExerciseBaseClass::Undo() { throw AbstractMethodError("Undo"); }
void TExerciseBaseClass::ArrangeLayout() { throw AbstractMethodError("ArrangeLayout"); }

void TExerciseBaseClass::ActivateExercise()
{
    for (size_t i = 0; i < 5; ++i) {
        if (auto* b = NavigationButtons[i]) {
            // Read before setParent, which hides a reparented widget; the old state is restored
            // right after.
            const bool wasHidden = b->isHidden();
            b->setParent(this);
            b->setVisible(!wasHidden);
            // Raised so the buttons stay above the screen's own children.
            b->raise();
        }
        if (auto* a = QuestionActions[i]) {
            a->setEnabled(ButtonStates[i].Enabled);
            a->setText(ButtonStates[i].Caption);
        }
    }
    for (size_t i = 1; i <= 3; ++i) {
        const QPixmap& picture = CheckedAt(NavigationButtonImages, ButtonStates[i].ImageIndex);
        if (auto* b = NavigationButtons[i]) {
            b->SetPicture(picture);
            b->SetTransparentColor(NavigationTransparentColor);
            b->SetFocusRect(NavigationFocusRect(b->width(), 116));
        }
    }
    // Buttons are laid left to right, each after the previous one plus the gap. Example: button 0
    // at x 10 and 40 wide with a gap of 6 puts button 1 at x 56.
    const int gap = Shell().ClientWidth() > 840 ? 14 : 6;
    for (size_t i = 1; i < 5; ++i)
        if (NavigationButtons[i] && NavigationButtons[i - 1])
            NavigationButtons[i]->move(NavigationButtons[i - 1]->x() + NavigationButtons[i - 1]->width() + gap,
                                       NavigationButtons[i]->y());
    FocusedNavigationButton = -1;
    if (QAction* undo = Shell().UndoAction())
        undo->setEnabled(UndoEnabled);
    ShowScore();
}

// The counterpart of ActivateExercise: the action and undo states are saved so the next activation
// restores them; the buttons keep this screen as parent until another screen takes them.
void TExerciseBaseClass::DeactivateExercise()
{
    StopStopwatch();
    ScreenActive = false;
    for (size_t i = 0; i < 5; ++i)
        if (QuestionActions[i])
            ButtonStates[i].Enabled = QuestionActions[i]->isEnabled();
    if (QAction* undo = Shell().UndoAction())
        UndoEnabled = undo->isEnabled();
}

// A screen with number 0 is never current.
bool TExerciseBaseClass::IsCurrent() const { return ExerciseNumber > 0 && Shell().CurrentExercise() == ExerciseNumber; }

bool TExerciseBaseClass::QuestionEndCueWanted() const
{
    // Only while unanswered, and only when a time limit is on but its timer is not running yet, or
    // auto-repeat is on.
    return !QuestionAnswered && ((TimeLimitOn && !Shell().TimerEnabled(ShellTimer::QuestionTimeLimit)) || AutoRepeat);
}

void TExerciseBaseClass::StartAnswerTimeLimit()
{
    // A countdown already running is not restarted; the timer's tag carries the limit in seconds.
    if (TimeLimitOn && !Shell().TimerEnabled(ShellTimer::QuestionTimeLimit)) {
        Shell().SetTimerTag(ShellTimer::QuestionTimeLimit, Shell().AnswerTimeLimitSeconds());
        Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, true);
    }
}

void TExerciseBaseClass::SetButtonEnabled(int index, bool enabled)
{
    // CheckedAt checks the index for both branches; a stored state reaches the action at the next
    // ActivateExercise.
    QAction* action = CheckedAt(QuestionActions, index);
    if (IsCurrent() && action)
        action->setEnabled(enabled);
    else
        ButtonStates[size_t(index)].Enabled = enabled;
}

void TExerciseBaseClass::SetButtonImage(int index, int imageIndex)
{
    // Only the range is checked here: the picture is drawn when a button shows it.
    if (imageIndex < 0 || size_t(imageIndex) >= NavigationButtonImages.size())
        CheckedAt(NavigationButtonImages, imageIndex); // the range error
    CheckedAt(ButtonStates, index).ImageIndex = imageIndex;
    // Only buttons 1 to 3 carry pictures; for 0 and 4 the index is only stored.
    if (IsCurrent() && index >= 1 && index <= 3 && NavigationButtons[size_t(index)]) {
        auto* b = NavigationButtons[size_t(index)];
        b->SetPicture(NavigationButtonImages[size_t(imageIndex)]);
        b->SetTransparentColor(NavigationTransparentColor);
        b->SetFocusRect(NavigationFocusRect(b->width(), 116));
    }
}

void TExerciseBaseClass::SetButtonCaption(int index, const QString& caption)
{
    CheckedAt(ButtonStates, index).Caption = caption;
    // The caption is always stored, so it survives deactivation; the action shows it only while
    // the screen is current.
    if (IsCurrent() && QuestionActions[size_t(index)])
        QuestionActions[size_t(index)]->setText(caption);
}

void TExerciseBaseClass::StartStopwatch()
{
    const double now = NowDateTime();
    // FirstStart stays at the first start after a reset (which sets it to 0); StopwatchStart moves
    // on each start.
    if (FirstStart < 1.0)
        FirstStart = now;
    StopwatchStart = now;
    Shell().ShowExerciseTime();
}

void TExerciseBaseClass::StopStopwatch()
{
    // With the stopwatch stopped, StopwatchStart is 0, so a second stop adds nothing.
    AddElapsedDays(WorkTime, StopwatchStart, NowDateTime());
    StopwatchStart = 0;
}

void TExerciseBaseClass::FormPaint()
{
    QPainter p(this);
    const QPixmap top = Shell().BackgroundTop();
    const QPixmap tile = Shell().BackgroundTile();
    // With neither background picture, the screen is filled with the window colour.
    if (top.isNull() && tile.isNull()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // The band across the top, then the tile beneath it; each laid from the left end of its strip,
    // and only where the painter's clip lets it.
    if (!top.isNull())
        p.drawTiledPixmap(QRect(0, 0, width(), int(top.deviceIndependentSize().height())), top);
    if (!tile.isNull())
        p.drawTiledPixmap(QRect(0, 49, width(), std::max(0, height() - 49)), tile);
}

void TExerciseBaseClass::InfoIconPaint()
{
    const int tag = FeedbackIcon->property("Tag").toInt();
    if (tag < 0)
        return;
    QPainter p(FeedbackIcon);
    const QPixmap top = Shell().BackgroundTop();
    // The top background is drawn first so the icon blends into the band behind it.
    if (!top.isNull())
        p.drawPixmap(0, 0, top);
    QPixmap picture = Shell().PngImage(tag);
    // Without a PNG for this tag, the picture is drawn from the tag less 12.
    if (picture.isNull())
        picture = DrawFeedbackPicture(tag - 12);
    p.drawPixmap(QRect(0, 4, 41, 41), picture);
}

bool TExerciseBaseClass::event(QEvent* e)
{
    if (e->type() == TWindowMessage::EventType()) {
        auto* m = static_cast<TWindowMessage*>(e);
        if (m->Msg == CM_SequencerEvent) {
            try {
                // Sequencer events posted to the screen reach HandleCommand with their WParam.
                HandleCommand(int(m->WParam));
            } catch (const std::exception& error) {
                qWarning("%s", error.what()); // nothing may leave the event loop
            }
            // Handled here; QWidget never sees sequencer events.
            return true;
        }
    }
    return QWidget::event(e);
}

void TExerciseBaseClass::paintEvent(QPaintEvent*) { FormPaint(); }

void TExerciseBaseClass::closeEvent(QCloseEvent* e)
{
    // System commands (close, minimise, ...) sent to a screen are discarded: screens live until
    // the program ends.
    e->ignore();
}

void TExerciseBaseClass::keyPressEvent(QKeyEvent* e)
{
    // Screens that set KeysToMainWindow, such as the clap screen, pass key and modifiers to the
    // main window instead of the usual propagation.
    if (KeysToMainWindow)
        Shell().FormKeyDown(e->key(), int(e->modifiers()));
    else
        QWidget::keyPressEvent(e);
}

void TExerciseBaseClass::keyReleaseEvent(QKeyEvent* e)
{
    if (KeysToMainWindow)
        Shell().FormKeyUp(e->key(), int(e->modifiers()));
    else
        QWidget::keyReleaseEvent(e);
}

void TExerciseBaseClass::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resizes that come before the screen's parts exist (LayoutReady false) do not lay anything
    // out.
    if (LayoutReady())
        ArrangeLayout();
}

// ---------------------------------------------------------------- tInstrumentExercise

int ChooseClefKind(int c, int h, int l, int current)
{
    // c is the clef setting, h and l the highest and lowest note. With c 1, a range reaching more
    // than 5 semitones each side of 60 gives 0; otherwise the side reaching less from 60 picks 2
    // or 1. Example: h 72, l 50 gives 0; h 64, l 48 gives 2. Settings 3 to 5 are kept; any other
    // setting keeps `current`.
    switch (c) {
    case 1:
        if (h - 60 > 5 && 60 - l > 5)
            return 0;
        return h - 60 < 60 - l ? 2 : 1;
    case 2:
        return h - 60 < 60 - l ? 4 : 3;
    case 3:
    case 4:
    case 5:
        return c;
    default:
        return current;
    }
}

TInstrumentHeights ComputeInstrumentHeights(int height, bool piano, bool guitar, bool staff, int s, int f)
{
    TInstrumentHeights r;
    // A visible staff takes its 210 pixels first; the instruments share the rest.
    const int h = staff ? height - 210 : height;
    if (piano && !guitar) {
        // A piano alone takes a multiple of 6, held between 149 and 214.
        r.Piano = std::clamp(h - FloorMod(h, 6), 149, 214);
    } else if (guitar && !piano) {
        r.Guitar = std::clamp(h, 16 * s + f + 7, 26 * s + f + 7);
    } else if (piano && guitar) {
        const int half = h / 2;
        r.Piano = std::clamp(half, 149, 214);
        // With both instruments each gets half; the guitar is held between 18s+16 and 26s+16.
        // Example: height 600, staff shown, s 6: h 390, half 195, piano 195, guitar 172, staff 390
        // - 195 - 172 + 210 = 233.
        r.Guitar = std::min(26 * s + 16, std::max(18 * s + 16, half));
    }
    if (staff)
        r.Staff = std::max(90, h - r.Piano - r.Guitar + 210);
    return r;
}

int OctaveShiftToShow(int low, int high, int rangeLow, int rangeHigh)
{
    // Shifts by whole octaves until the pane covers the range's top, else its bottom; only one
    // direction is used, the top first. Example: high 84, rangeHigh 96 gives 12; rangeHigh 97
    // gives 24.
    if (high < rangeHigh)
        return 12 * ((rangeHigh - high - 1) / 12 + 1);
    if (low > rangeLow)
        return -12 * ((low - rangeLow - 1) / 12 + 1);
    return 0;
}

tInstrumentExercise::tInstrumentExercise(QWidget* parent)
    : TExerciseBaseClass(parent)
{
    StaffPane.LowNote = StaffLowNote;
    StaffPane.HighNote = StaffHighNote;
}

tInstrumentExercise::~tInstrumentExercise() = default;

void tInstrumentExercise::CreateInstruments(QWidget* staffBox, QScrollBar* scrollBar, uint8_t chordMode,
                                            QWidget* pianoBox, QWidget* guitarBox)
{
    // The screen owns the three instruments; Sheet, Piano and Guitar are plain pointers to them
    // for the rest of the code.
    sheet_ = std::make_unique<TSheet>();
    sheet_->PaintBox = staffBox;
    sheet_->ScrollBar = scrollBar;
    sheet_->ChordMode = chordMode;
    Sheet = sheet_.get();
    piano_ = std::make_unique<tPiano>();
    piano_->KeysBox = pianoBox;
    Piano = piano_.get();
    guitar_ = std::make_unique<tGuitar>();
    guitar_->FretboardBox = guitarBox;
    Guitar = guitar_.get();
    MakeInstrumentFrames(*sheet_, *piano_, *guitar_);
}

void tInstrumentExercise::ReleaseInstruments()
{
    // The plain pointers are cleared before the instruments are destroyed.
    Sheet = nullptr;
    Piano = nullptr;
    Guitar = nullptr;
    sheet_.reset();
    piano_.reset();
    guitar_.reset();
}

// Bit 8 shows the staff, 2 the piano, 4 the guitar; each instrument's frames follow it.
void tInstrumentExercise::ShowInstrumentPanes(int inputs)
{
    if (Sheet)
        Sheet->SetVisible(inputs & 8);
    if (Piano)
        for (QWidget* w : {Piano->KeysBox, Piano->LeftFrame, Piano->RightFrame, Piano->TopFrame, Piano->BottomFrame})
            if (w)
                w->setVisible(inputs & 2);
    if (Guitar)
        for (QWidget* w : {Guitar->FretboardBox, Guitar->LeftFrame, Guitar->RightFrame, Guitar->BottomFrame})
            if (w)
                w->setVisible(inputs & 4);
}

void tInstrumentExercise::MakeInstrumentFrames(TSheet& sheet, tPiano& piano, tGuitar& guitar)
{
    auto box = [this](const char* name) {
        auto* w = new QWidget(this);
        w->setObjectName(QString::fromLatin1(name));
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        return w;
    };
    sheet.LeftBorder = box("tmpPaintBox_StaffLeft");
    sheet.RightBorder = box("tmpPaintBox_StaffRight");
    sheet.TopBorder = box("tmpPaintBox_StaffTop");
    sheet.BottomBorder = box("tmpPaintBox_StaffBottom");
    piano.LeftFrame = box("tmpPaintBox_PianoLeft");
    piano.RightFrame = box("tmpPaintBox_PianoRight");
    piano.TopFrame = box("tmpPaintBox_PianoTop");
    piano.BottomFrame = box("tmpPaintBox_PianoBottom");
    guitar.LeftFrame = box("tmpPaintBox_GuitarLeft");
    guitar.RightFrame = box("tmpPaintBox_GuitarRight");
    guitar.BottomFrame = box("tmpPaintBox_GuitarBottom");
    // The paint handlers are hooked once every frame exists.
    sheet.HookPaintHandlers();
    piano.HookPaintHandlers();
    guitar.HookPaintHandlers();
}

void tInstrumentExercise::ChooseClef()
{
    if (!IsExerciseNumber(ExerciseNumber))
        throw RangeError("exercise number " + std::to_string(ExerciseNumber) + " out of range 1..12");
    const int k = ExerciseKinds[size_t(ExerciseNumber)];
    // The kind indexes Settings.Clef, which is read with k - 1.
    if (k < 1 || k > 4)
        throw RangeError("exercise kind " + std::to_string(k) + " out of range 1..4");
    // Read first so StaffClefKind holds the sheet's clef, the fallback ChooseClefKind keeps.
    ReadInstrumentPanes();
    StaffClefKind = ChooseClefKind(Settings.Clef[k - 1], RangeHigh, RangeLow, StaffClefKind);
    WriteInstrumentPanes();
}

void tInstrumentExercise::ArrangeInstruments(int height)
{
    ReadInstrumentPanes();
    const TInstrumentHeights h = ComputeInstrumentHeights(height, PianoPane.Visible, GuitarPane.Visible,
                                                          StaffPane.Visible, GuitarStringCount, GuitarBottomFrame);
    const auto place = [this](TInstrumentPane& pane, int paneHeight) {
        if (paneHeight > 0) {
            // 4 pixels of each pane's height go to its frame; the width leaves the left margin on
            // both sides. A pane given no height keeps its old size.
            pane.Height = paneHeight - 4;
            pane.Width = width() - 2 * pane.FrameLeftMargin;
        }
    };
    place(PianoPane, h.Piano);
    place(GuitarPane, h.Guitar);
    place(StaffPane, h.Staff);
    WriteInstrumentPanes();
}

void tInstrumentExercise::FitInstrumentRange()
{
    ReadInstrumentPanes();
    // An instrument not laid out yet shows no keys: it is fitted when it is laid out.
    const auto shift = [this](const TInstrumentPane& pane) {
        // A pane with no keys yet (high not above low) is not shifted.
        return pane.HighNote > pane.LowNote ? OctaveShiftToShow(pane.LowNote, pane.HighNote, RangeLow, RangeHigh) : 0;
    };
    PianoPane.OctaveShift = shift(PianoPane);
    GuitarPane.OctaveShift = shift(GuitarPane);
    StaffPane.OctaveShift = 0;
    // Starts reversed so the first visible pane sets both ends; with none visible the range stays
    // empty, high 1 and low 127.
    AnswerHigh = 1;
    AnswerLow = 127;
    if (StaffPane.Visible) {
        AnswerHigh = std::max(AnswerHigh, StaffPane.HighNote);
        AnswerLow = std::min(AnswerLow, StaffPane.LowNote);
    }
    for (const TInstrumentPane* pane : {&GuitarPane, &PianoPane})
        if (pane->Visible && pane->HighNote > pane->LowNote) {
            AnswerHigh = std::max(AnswerHigh, pane->HighNote + pane->OctaveShift);
            AnswerLow = std::min(AnswerLow, pane->LowNote + pane->OctaveShift);
        }
    // Clamped to the 88-key piano range, MIDI 21 to 108.
    AnswerHigh = std::min(AnswerHigh, 108);
    AnswerLow = std::max(AnswerLow, 21);
    WriteInstrumentPanes();
}

namespace {
bool Shown(const QWidget* w) { return w && !w->isHidden(); }
int LeftOf(const QWidget* w) { return w ? w->x() : 0; }
} // namespace

void tInstrumentExercise::ReadInstrumentPanes()
{
    StaffPane.LowNote = StaffLowNote;
    StaffPane.HighNote = StaffHighNote;
    if (Sheet) {
        StaffPane.Visible = Sheet->FrameVisible != 0;
        StaffPane.Height = Sheet->FrameHeight;
        StaffPane.Width = Sheet->FrameWidth;
        StaffPane.FrameLeftMargin = LeftOf(Sheet->LeftBorder);
        StaffPane.OctaveShift = Sheet->OctaveShift;
        StaffClefKind = Sheet->ClefKind;
    }
    if (Piano) {
        // Each instrument not yet made leaves its pane as it was.
        PianoPane.Visible = Shown(Piano->KeysBox);
        PianoPane.LowNote = Piano->LowNote;
        PianoPane.HighNote = Piano->HighNote;
        PianoPane.OctaveShift = Piano->OctaveShift;
        PianoPane.Height = Piano->PaneHeight;
        PianoPane.Width = Piano->PaneWidth;
        PianoPane.FrameLeftMargin = LeftOf(Piano->LeftFrame);
    }
    if (Guitar) {
        GuitarPane.Visible = Shown(Guitar->FretboardBox);
        GuitarPane.LowNote = Guitar->LowNote;
        GuitarPane.HighNote = Guitar->HighNote;
        GuitarPane.OctaveShift = Guitar->OctaveShift;
        GuitarPane.Height = Guitar->PaneHeight;
        GuitarPane.Width = Guitar->PaneWidth;
        GuitarPane.FrameLeftMargin = LeftOf(Guitar->LeftFrame);
        GuitarStringCount = GuitarTuning.StringCount;
        // The guitar's bottom frame height comes from its widget when one exists, else from
        // BottomRect.
        GuitarBottomFrame = Guitar->BottomFrame ? Guitar->BottomFrame->height() : Guitar->BottomRect.height();
    }
}

// Only the worked-out fields go back: the clef, shifts and sizes. Visibility, notes and margins
// are read-only here.
void tInstrumentExercise::WriteInstrumentPanes()
{
    if (Sheet) {
        Sheet->ClefKind = uint8_t(StaffClefKind);
        Sheet->OctaveShift = StaffPane.OctaveShift;
        Sheet->FrameHeight = StaffPane.Height;
        Sheet->FrameWidth = StaffPane.Width;
    }
    if (Piano) {
        Piano->OctaveShift = PianoPane.OctaveShift;
        Piano->PaneHeight = PianoPane.Height;
        Piano->PaneWidth = PianoPane.Width;
    }
    if (Guitar) {
        Guitar->OctaveShift = GuitarPane.OctaveShift;
        Guitar->PaneHeight = GuitarPane.Height;
        Guitar->PaneWidth = GuitarPane.Width;
    }
}

// ---------------------------------------------------------------- tClapExercise

tClapExercise::tClapExercise(QWidget* parent)
    : TExerciseBaseClass(parent)
{
    KeysToMainWindow = true;
    Rhythm = new tClapRhythm();
    ClapControl = new tClapControl(this);
    // The pad's claps reach this screen; nothing a screen raises may leave the pad's event handlers.
    ClapControl->ClapDown = [this](int source, int64_t time, int velocity) {
        try {
            ClapDown(source, time, velocity);
        } catch (const std::exception& error) {
            qWarning("%s", error.what());
        }
    };
    ClapControl->ClapUp = [this](bool silent, int64_t time) {
        try {
            ClapUp(silent, time);
        } catch (const std::exception& error) {
            qWarning("%s", error.what());
        }
    };
}

tClapExercise::~tClapExercise()
{
    delete ClapControl; // before the rhythm: the pad calls into this screen
    ClapControl = nullptr;
    delete Rhythm;
    Rhythm = nullptr;
}

void tClapExercise::RecordClapEnd(int64_t time)
{
    if (Rhythm)
        Rhythm->ReleaseClap(time);
}

void tClapExercise::DrawClapReleased()
{
    if (ClapControl)
        ClapControl->SetPressed(false);
}

int tClapExercise::TapSoundIndex() const { return RhythmSoundIndex; }

// Mouse presses and releases on these widgets count as claps through eventFilter.
void tClapExercise::WatchForClaps(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        w->installEventFilter(this);
}

bool tClapExercise::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (event->type() == QEvent::MouseButtonPress)
            ClapDown(0, 0, 0);
        else if (event->type() == QEvent::MouseButtonRelease)
            ClapUp(false, 0);
    } catch (const std::exception& error) {
        qWarning("%s", error.what());
    }
    // The event goes on to the widget as well; the clap is only a side effect.
    return TExerciseBaseClass::eventFilter(watched, event);
}

// Claps on the screen itself carry time 0, unlike the pad's, which carry NowMs; ClapUp rejects
// only negative times.
void tClapExercise::mousePressEvent(QMouseEvent*) { ClapDown(0, 0, 0); }
void tClapExercise::mouseReleaseEvent(QMouseEvent*) { ClapUp(false, 0); }

std::string tClapExercise::MarkClappedRhythm()
{
    std::string text;
    const int score = Rhythm->CalculateResult(text);
    LastScore = score;
    // The answer is correct when the score reaches PassMark.
    AnswerCorrect = score >= PassMark();
    // Only the first marking counts toward AnsweredCount and ScoreSum; a later one clears
    // QuestionStart instead.
    if (!answerCounted_) {
        ++AnsweredCount;
        ScoreSum += score;
        answerCounted_ = true;
    } else {
        QuestionStart = 0;
    }
    return text;
}

bool tClapExercise::LayoutReady() const { return Rhythm && InfoLabel; }

void tClapExercise::ClapDown(int, int64_t, int) { throw AbstractMethodError("ClapDown"); }

void tClapExercise::ClapUp(bool silent, int64_t time)
{
    if (time < 0)
        throw RangeError("clap time " + std::to_string(time) + " is negative");
    // The clap's end goes to the rhythm only while claps are being marked.
    if (MarkClaps)
        RecordClapEnd(time);
    if (!silent) {
        // Without a sound-card delay the tap sound is a MIDI note, ended here; its note must fit
        // in a byte. Otherwise the feedback sound is stopped.
        if (Settings.SoundCardDelay == 0) {
            const uint16_t note = CheckedAt(Settings.TapSounds, TapSoundIndex()).Note;
            if (note > 255)
                throw RangeError("tap sound note " + std::to_string(note) + " out of range 0..255");
            if (MidiOut)
                MidiOut->NoteOff(uint8_t(note));
        } else {
            StopFeedbackSound();
        }
    }
    // Even a silent release clears ClapHeld and draws the pad released.
    ClapHeld = 0;
    DrawClapReleased();
}

} // namespace kv
