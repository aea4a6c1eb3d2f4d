// The rhythm reading screen: clapping from the page, the cue-driven flow, listening afterwards.
#include "exercises/rhythm_reading.h"
#include "exercises/akkord_display.h"

#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "engine/clap_pad.h"
#include "engine/rhythm.h"
#include "engine/rhythm_drawing.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "platform/clock.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kv {

namespace {
// The button indices used by SetButtonEnabled, FocusNavigation and QuestionButtonEnabled. Each
// step of the flow below switches them so that only the next sensible action is on offer.
enum { BtnNew = 0, BtnRepeat = 1, BtnPlaySelected = 2, BtnAnswer = 3, BtnStop = 4 };
// Cues are queued as offsets from this base, so CueBase + 7 comes back to HandleCommand as code 27
// and CueBase + 4 as code 24.
constexpr uint8_t CueBase = 20;
} // namespace

TRhythmReading::TRhythmReading(QWidget* parent)
    : tClapExercise(parent)
{
    setObjectName("RhythmReading");
}

// The Text830 setter registered in FormCreate captures this, so it is taken out of the table by
// owner here.
TRhythmReading::~TRhythmReading() { LanguageIdentifierTable().RemoveOwner(this); }

void TRhythmReading::FormCreate()
{
    // The base's FormCreate runs before anything here touches ClapControl or Rhythm.
    tClapExercise::FormCreate();
    tmpLabel_Info = MakeClapInfoLabel(this, 8, 28);

    SpeedButton_tip = MakeTipButton(this, "SpeedButton_tip", [this] { SpeedButton_tipClick(); });

    ClapControl->setGeometry(8, 44, 96, 96);

    Staff.Create(
        this, *Rhythm->StaffFrame, [this](QPainter& p) { PaintBox_StaffPaint(p); }, 148);
    ConnectClapRepaint(*Rhythm);

    const TClapTimers timers = MakeClapTimers(
        this, [this] { Timer_PageScrollerTimer(); }, [this] { Timer_ClapAniTimer(); });
    Timer_PageScroller = timers.PageScroller;
    Timer_ClapAni = timers.ClapAni;

    WatchForClaps({tmpLabel_Info, Staff.ScrollBox, Staff.PaintBox});

    SetButtonImage(1, 7);
    SetButtonImage(2, 4);
    SetButtonImage(3, 3);
    // SetInfo writes through InfoLabel; until this point it is null and SetInfo does nothing.
    InfoLabel = tmpLabel_Info;
    // -1 means no bar is being counted: PaintBox_StaffPaint draws the cursor only while BarCounter
    // >= 0.
    BarCounter = -1;

    // Text830 keeps its built-in text until the language table delivers entry 830 through this
    // setter.
    LanguageIdentifierTable().Add(
        LanguageGroupMain, 830, "TRhythmReading.Text830", [this](const LangString& t) { Text830 = t; }, this);
}

void TRhythmReading::SetPlaybackTarget(TMidiOut* out, ISequencer* sequencer)
{
    // Playback and Rhythm get the same output and sequencer, so the count-in, the clap sounds and
    // the played rhythm all go to one place.
    Playback.Out = out;
    Playback.Sequencer = sequencer;
    Rhythm->SetPlaybackTarget(out, sequencer);
}

void TRhythmReading::SetInfo(const std::string& text)
{
    if (InfoLabel)
        InfoLabel->setText(LanguageToDisplay(text));
}

void TRhythmReading::SetCursor(int bar)
{
    // Bars are numbered from 1; 0 hides the cursor, because painting needs CursorBar > 0.
    CursorBar = bar;
    Staff.Repaint();
}

// ---------------------------------------------------------------- virtual operations

void TRhythmReading::AutoNewQuestTimerTimer(QObject*) { NewQuestion(); }

void TRhythmReading::SetExerciseSetup()
{
    // The rhythm settings go in before the base setup, and PrepareReading then builds a fresh
    // rhythm under them.
    Rhythm->ApplySetup(ExerciseSetup.RhythmReading);
    Permissions = ExerciseSetup.RhythmReading.Permissions;
    tClapExercise::SetExerciseSetup();
    PrepareReading();
}

void TRhythmReading::ResetExercise(bool zeroStatistics)
{
    tClapExercise::ResetExercise(zeroStatistics);
    SetButtonEnabled(BtnNew, true);
    for (int i : {BtnRepeat, BtnAnswer, BtnPlaySelected, BtnStop})
        SetButtonEnabled(i, false);
    SetInfo(LangText406);
    // Clearing the first note end and the clap count empties the drawn answer, so the repaint
    // below shows no old claps.
    Rhythm->NoteEnd[0] = 0;
    Rhythm->ClapCount = 0;
    ClapHeld = 0;
    LastScore = 100;
    AnswerCorrect = 0;
    QuestionAnswered = 0;
    answerCounted_ = false;
    MarkClaps = 0;
    Staff.Repaint();
}

void TRhythmReading::MidiInput(uint32_t message)
{
    // The pedal asks for a new rhythm when nothing is being clapped or played, and only while New
    // question is on offer (in a course a rhythm not yet answered is not skipped); else it stops.
    ClapMidiInput(*this, message, [this] {
        // Stop comes first: while a rhythm or the claps play, the pedal ends them rather than
        // skipping to a new rhythm.
        if (QuestionButtonEnabled(*this, BtnStop))
            StopPlaying(false, true);
        else if (QuestionButtonEnabled(*this, BtnNew))
            AutoNewQuestTimerTimer(nullptr);
    });
}

void TRhythmReading::PrepareReading()
{
    // The rhythm is shown for the student to read; Repeat begins the clapping.
    Rhythm->GenerateRhythm();
    QuestionAnswered = 0;
    answerCounted_ = false;
    // Only Repeat is on, so the student reads the new rhythm and starts the clapping with Repeat,
    // which leads to PlayQuestion.
    SetButtonEnabled(BtnNew, false);
    SetButtonEnabled(BtnRepeat, true);
    for (int i : {BtnAnswer, BtnPlaySelected, BtnStop})
        SetButtonEnabled(i, false);
    SetInfo(LangText1006);
    Rhythm->ClapCount = 0;
    Staff.Repaint();
}

void TRhythmReading::NewQuestion()
{
    // A new rhythm, whose clapping starts at once.
    PrepareReading();
    // The pedal and the auto-new timer arrive here, so a new rhythm skips the reading pause that
    // New alone would give.
    PlayQuestion();
}

void TRhythmReading::PlayQuestion()
{
    // A pending automatic new question would cut into the clapping, so its timer goes off first.
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    QuestionAnswered = 0;
    Rhythm->ClapCount = 0;
    Staff.Repaint();
    for (int i : {BtnNew, BtnRepeat, BtnAnswer, BtnPlaySelected})
        SetButtonEnabled(i, false);
    // False marks a clapping run; StopPlaying uses PlaybackMode to decide which buttons come back.
    PlaybackMode = false;
    Playback.Stop();
    // The timing restarts with no start time. A free answer sets the real start at its first clap
    // in ClapDown; with a count-in, cue 27 restarts it at the bar end.
    Rhythm->ClapsShown = 0;
    Rhythm->UpdateClapTiming(true, 0);
    SetInfo(Settings.PlayLeadIn ? std::string(LangText820) : Text830);
    // With the metronome, the count-in bar queues cue 27 at its end and 29 on its next-to-last
    // beat. With only a lead-in, one bar ends in cue 24. With neither, nothing is queued and the
    // first clap starts the timing.
    if (Settings.ClapRhythmWithMetronome)
        Rhythm->QueueCountInBar(CueBase + 7, CueBase + 9, true, true);
    else if (Settings.PlayLeadIn)
        Rhythm->QueueCountInBar(CueBase + 4, 0, true, true);
    // ClapDown records claps only while MarkClaps is set; EvaluateClaps and StopPlaying clear it.
    MarkClaps = 1;
    SetButtonEnabled(BtnStop, true);
    ClapControl->setFocus();
    tClapExercise::NewQuestion();
    StartAnswerTimeLimit();
}

void TRhythmReading::PlaySelected()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    SetButtonEnabled(BtnRepeat, false);
    SetButtonEnabled(BtnNew, false);
    Playback.Stop();
    // Without a lead-in the rhythm starts at once, so the cursor is put on bar 1 here; with a
    // lead-in, cue 21 does this when the bars begin.
    if (!Settings.PlayLeadIn) {
        BarCounter = 0;
        SetCursor(1);
    }
    PlaybackMode = true;
    // The student's own claps are played back. Button3Function plays the written rhythm instead.
    // Both set PlaybackMode, so StopPlaying gives Answer and Play selected back.
    Rhythm->PlayClaps(CueBase);
    SetButtonEnabled(BtnStop, true);
    SetButtonEnabled(BtnPlaySelected, false);
    SetButtonEnabled(BtnAnswer, false);
    FocusNavigation(BtnStop);
    SetInfo(LangText832);
}

void TRhythmReading::Button3Function()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    for (int i : {BtnRepeat, BtnNew, BtnAnswer, BtnPlaySelected})
        SetButtonEnabled(i, false);
    Playback.Stop();
    if (!Settings.PlayLeadIn) {
        BarCounter = 0;
        SetCursor(1);
    }
    PlaybackMode = true;
    Rhythm->QueueRhythm(CueBase, 0, Settings.PlayLeadIn != 0);
    SetButtonEnabled(BtnStop, true);
    FocusNavigation(BtnStop);
    SetInfo(LangText831);
}

void TRhythmReading::HandleCommand(int code)
{
    const int bars = Rhythm->Bars;
    // 1 when the rhythm opens with a bar of rest; the cursor then skips that bar.
    const int barRest = Rhythm->StartsWithBarRest ? 1 : 0;
    switch (code) {
    // Cue 21: a played rhythm or the claps' playback begins at bar 1.
    case 21:
        BarCounter = 0;
        SetCursor(1);
        if (!Settings.PlayRhythmWithMetronome)
            Shell().RepaintMetronome();
        break;
    // Cue 22: a played bar ends. With Bars = 4 the fourth cue takes BarCounter from 3 to 4, so
    // BarCounter < bars fails and playback stops by itself.
    case 22:
        ++BarCounter;
        SetCursor(BarCounter + 1);
        if (BarCounter < bars)
            Timer_PageScroller->start();
        else
            StopPlaying(false, false);
        break;
    // Cue 24: the lead-in is over, and the answer prompt replaces the lead-in text.
    case 24:
        Shell().RepaintMetronome();
        SetInfo(Text830);
        break;
    // Cue 26: an answer bar ends. The cursor moves on and the page scrolls; the answer's end
    // arrives as cue 28 instead.
    case 26:
        ++BarCounter;
        SetCursor(BarCounter + 1);
        Timer_PageScroller->start();
        break;
    // Cue 27, a count-in bar ends. With no clap yet, timing restarts and the wait goes on. A
    // one-bar rhythm already clapped is scored at once. Otherwise the cursor moves on.
    case 27:
        if (!Rhythm->ClapsShown) {
            Rhythm->UpdateClapTiming(true, 0);
            SetInfo(Text830);
        } else if (bars == 1 && !Rhythm->TimingPending) {
            EvaluateClaps();
        } else {
            // TimingPending comes from cue 29: the answer was due to begin at this bar end, so the
            // timing restarts from here.
            if (Rhythm->TimingPending) {
                Rhythm->UpdateClapTiming(true, 0);
                if (BarCounter < 1 && barRest)
                    BarCounter = 1;
            } else if (BarCounter < 1) {
                // For example, with a leading rest bar BarCounter becomes 2 and the cursor sits
                // under bar 3.
                BarCounter = 1 + barRest;
            }
            SetCursor(BarCounter + 1);
        }
        Rhythm->TimingPending = 0;
        if (!Settings.ClapRhythmWithMetronome)
            Shell().RepaintMetronome();
        break;
    case 28:
        EvaluateClaps();
        break;
    case 29:
        // Cue 29, a count-in bar's next-to-last beat. Before any clap, another count-in bar is
        // queued, so counting goes on until the student starts. After claps, the count continues
        // over the bars that are left.
        if (!Rhythm->ClapsShown) {
            if (!FirstNoteIsRestInFirstBar(*Rhythm))
                Rhythm->TimingPending = 1;
            Rhythm->QueueCountInBar(CueBase + 7, CueBase + 9, true, true);
        } else {
            Rhythm->TimingPending = 0;
            if (bars > 1) {
                // Example: Bars = 4, no rest bar, BarCounter 0 gives BarCounter 1 and 3 more
                // count-in bars; a BarCounter already at 1 or more gives 2 and 2 bars. std::max
                // keeps the count from going negative.
                BarCounter = BarCounter < 1 ? 1 + barRest : 2;
                Rhythm->QueueCountIn(CueBase, std::max(0, bars - BarCounter));
            }
        }
        break;
    default:
        break;
    }
}

void TRhythmReading::ClapDown(int source, int64_t time, int velocity)
{
    // A held pad or key gives one clap; ClapHeld is set at the end of this method and blocks
    // repeats until the clap is released.
    if (ClapHeld)
        return;
    if (MarkClaps) {
        // A free answer has no metronome to start the timing, so the first clap does it.
        if (!Settings.ClapRhythmWithMetronome && !Rhythm->ClapsShown) {
            // The first clap of a free answer starts the timing; the rest is timed silently.
            Rhythm->TimingPending = 0;
            // A time of 0 means the clap came without a timestamp, so the current clock stands in.
            int64_t start = time != 0 ? time : NowMs();
            // The start is moved back by the rhythm's leading rest. A rhythm that opens with a
            // rest is then timed from its bar start, not from the first clap.
            start -= RhythmTicksToMs(LeadingRestTicks(*Rhythm), Rhythm->TempoSet);
            Rhythm->UpdateClapTiming(true, start);
            Playback.Stop();
            BarCounter = 0;
            Playback.QueueFreeAnswer(*Rhythm, CueBase);
            Shell().RepaintMetronome();
        }
        // Every clap is recorded, the first one included.
        Rhythm->UpdateClapTiming(false, time);
        // The first clap ends the lead-in, so its prompt gives way to the clapping text.
        if (Settings.PlayLeadIn && Rhythm->ClapCount == 1)
            SetInfo(Text830);
    }
    if (source == 0)
        Playback.SoundClap(velocity);
    ClapControl->SetPressed(true);
    ClapHeld = 1;
}

void TRhythmReading::EvaluateClaps()
{
    QuestionAnswered = 1;
    MarkClaps = 0;
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Playback.Stop();
    BarCounter = -1;
    Timer_PageScroller->stop();
    SetInfo("");
    SetButtonEnabled(BtnStop, false);
    SetButtonEnabled(BtnAnswer, true);
    SetButtonEnabled(BtnPlaySelected, true);
    SetButtonEnabled(BtnRepeat, RepeatAfterAnswerAllowed(Permissions));
    SetInfo(MarkClappedRhythm()); // clapped again after Repeat, it counts no second time
    AnswerFeedback(AnswerCorrect);
    ShowScore();
    Staff.Repaint();
    if (Staff.ScrollBox)
        Staff.ScrollBox->horizontalScrollBar()->setValue(0);
    Staff.ScrollToTop();
    // When the tutor's question count ends the lesson, the method returns here, and New stays off.
    if (TutorQuestionCount) {
        if (Shell().CheckTutorQuestionCount()) // the lesson is over
            return;
    }
    // The automatic new question follows a correct answer, or any answer when AutoNewMode is off.
    if (AutoNewQuestion && (AnswerCorrect || !AutoNewMode))
        Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, true);
    SetButtonEnabled(BtnNew, true);
    // Focus stays on the clap pad if it has it. Otherwise the next step takes it: New after a
    // correct answer, and Repeat (when allowed) after a wrong one.
    if (!ClapControl->hasFocus()) {
        if (AnswerCorrect)
            FocusNavigation(BtnNew);
        else
            FocusNavigation(QuestionButtonEnabled(*this, BtnRepeat) ? BtnRepeat : BtnNew);
    }
    Shell().RepaintMetronome();
}

void TRhythmReading::StopPlaying(bool, bool mayAutoNew)
{
    Timer_PageScroller->stop();
    BarCounter = -1;
    Playback.Stop();
    // The reading prompt returns only while the rhythm is still unanswered.
    SetInfo(QuestionAnswered ? std::string() : std::string(LangText1006));
    MarkClaps = 0;
    // New is offered after an answer or outside tutor mode. Repeat is offered before an answer, or
    // afterwards when Permissions allow it.
    const bool newOn = QuestionAnswered || !Shell().TutorMode();
    const bool repeatOn = !QuestionAnswered || RepeatAfterAnswerAllowed(Permissions);
    SetButtonEnabled(BtnNew, newOn);
    SetButtonEnabled(BtnRepeat, repeatOn);
    SetButtonEnabled(BtnStop, false);
    // Ending a playback hides the cursor and restores Answer and Play selected. Ending a clapping
    // run puts focus on the next step.
    if (PlaybackMode) {
        PlaybackMode = false;
        SetButtonEnabled(BtnAnswer, true);
        SetButtonEnabled(BtnPlaySelected, true);
        SetCursor(0);
    } else if (repeatOn) {
        FocusNavigation(BtnRepeat);
    } else if (newOn) {
        FocusNavigation(BtnNew);
    }
    Staff.ScrollToTop();
    Shell().RepaintMetronome();
    Staff.Repaint();
    // The same auto-new rule as in EvaluateClaps, applied only when the caller allows it; the
    // pedal's stop passes true.
    if (mayAutoNew && QuestionAnswered && AutoNewQuestion && !(!AnswerCorrect && AutoNewMode))
        Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, true);
}

void TRhythmReading::ActivateExercise()
{
    tClapExercise::ActivateExercise();
    Playback.Activate();
}

void TRhythmReading::ArrangeLayout()
{
    const int w = width();
    tmpLabel_Info->resize(w - 14, tmpLabel_Info->height());
    // Under the navigation buttons: the clap pad, then the staff frame.
    const int top = ScreenRowsTop();
    ClapControl->move(ClapControl->x(), top);
    tBasicStaff& frame = *Rhythm->StaffFrame;
    // The staff frame starts 8 pixels below the clap pad and reaches to 5 pixels above the bottom.
    // Its side margins both equal Staff.Left's x.
    frame.FrameTop = top + ClapControl->height() + 8;
    frame.FrameWidth = w - 2 * Staff.Left->x();
    frame.FrameHeight = height() - frame.FrameTop - 5;
    frame.ArrangeFrame();
    // The tip button keeps its height and stays 6 pixels from the right edge.
    SpeedButton_tip->move(w - SpeedButton_tip->width() - 6, SpeedButton_tip->y());
}

// ---------------------------------------------------------------- handlers

void TRhythmReading::Timer_PageScrollerTimer()
{
    const int position = Staff.ScrollPosition();
    // Scrolls one step toward the page that holds bar BarCounter + 1; once ScrollStep reports that
    // no step is left, the timer stops.
    if (!Staff.ScrollStep(position, PageScrollStep(*Rhythm, BarCounter + 1, position)))
        Timer_PageScroller->stop();
}

void TRhythmReading::Timer_ClapAniTimer()
{
    // The pad is released when the clap animation's time is up.
    ClapUp(true, 0);
    Timer_ClapAni->stop();
}

void TRhythmReading::SpeedButton_tipClick()
{
    // The tip button hides itself when ShowTip returns false.
    SpeedButton_tip->setVisible(Shell().ShowTip(SpeedButton_tip->property("Tag").toInt(), false, false));
}

void TRhythmReading::PaintBox_StaffPaint(QPainter& canvas)
{
    // Painting order: the rhythm, then the clap marks, then the cursor, then the result marks on
    // top after an answer.
    DrawRhythmInFrame(*Rhythm, 0, canvas);
    DrawClapMarks(*Rhythm, canvas);
    if (BarCounter >= 0 && CursorBar > 0)
        DrawCursor(*Rhythm, 0, CursorBar, canvas);
    if (QuestionAnswered)
        DrawResultMarks(*Rhythm, canvas);
}

} // namespace kv
