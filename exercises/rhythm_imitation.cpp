// The rhythm imitation screen: playing the question, the cue-driven flow, the claps and their marking.
#include "exercises/rhythm_imitation.h"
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
#include "platform/runtime.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kv {

namespace {
// Indices of the navigation buttons, as passed to SetButtonEnabled, FocusNavigation and
// QuestionButtonEnabled.
enum { BtnNew = 0, BtnRepeat = 1, BtnPlaySelected = 2, BtnAnswer = 3, BtnStop = 4 };
// Cues queued here are CueBase plus an offset. The codes HandleCommand switches on (11 to 19) fall
// in the same range; for example CueBase + 1 is 11 and CueBase + 9 is 19.
constexpr uint8_t CueBase = 10;
} // namespace

TRhythmImitation::TRhythmImitation(QWidget* parent)
    : tClapExercise(parent)
{
    setObjectName("RhythmImitation");
}

// FormCreate registers six language setters with this object as owner, each writing into a field
// of this object; removing them keeps the table from writing into a destroyed screen.
TRhythmImitation::~TRhythmImitation() { LanguageIdentifierTable().RemoveOwner(this); }

void TRhythmImitation::FormCreate()
{
    // The base call runs first because ClapControl and Rhythm are used below but are not created
    // in this method.
    tClapExercise::FormCreate();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    tmpLabel_Info = MakeClapInfoLabel(this, PitchInfoLabelTop, PitchInfoLabelHeight);
    tmpLabel_info2 = new QLabel(this);
    tmpLabel_info2->setObjectName("tmpLabel_info2");
    tmpLabel_info2->setGeometry(7, PitchInfoLabel2Top, 600, PitchInfoLabel2Height);
    // Hidden until PlayQuestion shows it for a question with a replay limit (ReplayLimit > 0);
    // StopPlaying hides it again.
    tmpLabel_info2->hide();

    PaintBox_Bars = new TStaffPaintBox(this);
    PaintBox_Bars->setObjectName("PaintBox_Bars");
    PaintBox_Bars->setGeometry(8, 60, 600, 40);
    // The lamps leave gaps: the screen's background is painted behind them, never what another
    // screen left at that place.
    PaintBox_Bars->setAttribute(Qt::WA_OpaquePaintEvent, false);
    PaintBox_Bars->OnPaint = [this](QPainter& p) { PaintBox_BarsPaint(p); };

    SpeedButton_Tip = MakeTipButton(this, "SpeedButton_Tip", [this] { SpeedButton_TipClick(); });

    ClapControl->setGeometry(8, 108, 96, 96);

    Staff.Create(
        this, *Rhythm->StaffFrame, [this](QPainter& p) { PaintBox_StaffPaint(p); }, 212);
    // The staff stays hidden while the student listens and claps; Button3Function reveals it.
    ShowStaff(false);
    ConnectClapRepaint(*Rhythm);

    const TClapTimers timers = MakeClapTimers(
        this, [this] { Timer_PageScrollerTimer(); }, [this] { Timer_ClapAniTimer(); });
    Timer_PageScroller = timers.PageScroller;
    Timer_ClapAni = timers.ClapAni;
    Timer_AutoRepeatQuestion = new QTimer(this);
    // 55 ms holds only until HandleCommand sets it to three bar lengths for a question without a
    // replay limit, e.g. 3 × 2000 ms = 6000 ms.
    Timer_AutoRepeatQuestion->setInterval(55);
    connect(Timer_AutoRepeatQuestion, &QTimer::timeout, this, [this] { Timer_AutoRepeatQuestionTimer(); });

    // Mouse presses on these act as claps.
    WatchForClaps({tmpLabel_Info, tmpLabel_info2, PaintBox_Bars, Staff.ScrollBox, Staff.PaintBox});

    SetButtonImage(1, 8);
    SetButtonImage(2, 4);
    SetButtonImage(3, 2);
    // SetInfo writes through InfoLabel, so from here on the info line is tmpLabel_Info.
    InfoLabel = tmpLabel_Info;
    InfoLabel2 = tmpLabel_info2;
    InternalReplay = false;
    // -1 means no bar is being played; PaintBox_StaffPaint draws the cursor only when BarCounter
    // is 0 or more.
    BarCounter = -1;

    TIdentifierTable& table = LanguageIdentifierTable();
    // Returns a setter that holds a reference to the given field; the table calls it to store the
    // text read for that identifier.
    auto text = [](LangString& field) { return [&field](const LangString& t) { field = t; }; };
    table.Add(LanguageGroupMain, 825, "TRhythmImitation.Text825", text(Text825), this);
    table.Add(LanguageGroupMain, 827, "TRhythmImitation.Text827", text(Text827), this);
    table.Add(LanguageGroupMain, 830, "TRhythmImitation.Text830", text(Text830), this);
    table.Add(LanguageGroupMain, 821, "TRhythmImitation.Text821", text(Text821), this);
    table.Add(LanguageGroupMain, 822, "TRhythmImitation.Text822", text(Text822), this);
    table.Add(LanguageGroupMain, 823, "TRhythmImitation.Text823", text(Text823), this);
}

// The screen's own playback and the rhythm get the same output and sequencer, so cues and notes go
// to one target.
void TRhythmImitation::SetPlaybackTarget(TMidiOut* out, ISequencer* sequencer)
{
    Playback.Out = out;
    Playback.Sequencer = sequencer;
    Rhythm->SetPlaybackTarget(out, sequencer);
}

void TRhythmImitation::SetInfo(const std::string& text)
{
    if (InfoLabel)
        InfoLabel->setText(LanguageToDisplay(text));
}

// The staff counts as visible while the rhythm's frame has a non-zero FrameVisible; ShowStaff and
// Button3Function change that, and StopPlaying reads it for the Answer button.
bool TRhythmImitation::StaffVisible() const { return Rhythm->StaffFrame->FrameVisible != 0; }

void TRhythmImitation::ShowStaff(bool visible) { Rhythm->StaffFrame->SetVisible(visible); }

// Lamps are numbered from 1, so 0 lights none. The clamp keeps any value inside uint8_t, e.g. -3
// becomes 0 and 300 becomes 255.
void TRhythmImitation::SetBarsLamp(int cell)
{
    LampCell = uint8_t(std::clamp(cell, 0, 255));
    if (PaintBox_Bars)
        PaintBox_Bars->update();
}

// The cursor is drawn only for a bar above 0, so SetCursor(0) hides it.
void TRhythmImitation::SetCursor(int bar)
{
    CursorBar = bar;
    Staff.Repaint();
}

// ---------------------------------------------------------------- virtual operations

void TRhythmImitation::AutoNewQuestTimerTimer(QObject*) { NewQuestion(); }

void TRhythmImitation::SetExerciseSetup()
{
    Permissions = ExerciseSetup.RhythmImitation.Permissions;
    tClapExercise::SetExerciseSetup();
    Rhythm->ApplySetup(ExerciseSetup.RhythmImitation);
}

// After a reset only New is enabled. LastScore and AnswerCorrect start as for a right answer, and
// the lamps are repainted dark because LampCell is 0.
void TRhythmImitation::ResetExercise(bool zeroStatistics)
{
    tClapExercise::ResetExercise(zeroStatistics);
    SetButtonEnabled(BtnNew, true);
    for (int i : {BtnRepeat, BtnPlaySelected, BtnAnswer, BtnStop})
        SetButtonEnabled(i, false);
    if (IsCurrent())
        FocusNavigation(BtnNew);
    MarkClaps = 0;
    replaying_ = false;
    LampCell = 0;
    QuestionAnswered = 0;
    answerCounted_ = false;
    ClapSoundOn = true;
    ClapHeld = 0;
    LastScore = 100;
    AnswerCorrect = 1;
    SetInfo(LangText406);
    ShowStaff(false);
    if (PaintBox_Bars)
        PaintBox_Bars->update();
}

void TRhythmImitation::MidiInput(uint32_t message)
{
    // The action given to ClapMidiInput starts a new question when the New button is enabled;
    // otherwise it stops playback without asking for an automatic new question.
    ClapMidiInput(*this, message, [this] {
        if (QuestionButtonEnabled(*this, BtnNew))
            NewQuestion();
        else
            StopPlaying(false, false);
    });
}

// The per-question answer state is cleared and the staff hidden before PlayQuestion queues the
// fresh rhythm.
void TRhythmImitation::NewQuestion()
{
    LastScore = 100;
    Rhythm->GenerateRhythm();
    QuestionAnswered = 0;
    answerCounted_ = false;
    Rhythm->ClapCount = 0;
    ShowStaff(false);
    PlayQuestion();
}

void TRhythmImitation::PlayQuestion()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    // InternalReplay is true only during EvaluateClaps' automatic follow-up; the buttons and focus
    // are then left as they are.
    if (!InternalReplay) {
        for (int i : {BtnNew, BtnRepeat, BtnAnswer, BtnPlaySelected})
            SetButtonEnabled(i, false);
        // Stop stays disabled in tutor mode when a time limit is on.
        SetButtonEnabled(BtnStop, !(Shell().TutorMode() && TimeLimitOn));
        ClapControl->setFocus();
    }
    Playback.Stop();
    replaying_ = false;
    // With a lead-in, the first lamp is lit and the lead-in text is shown. Without one, cue 11 is
    // queued at once, which lights the first bar's lamp.
    if (Settings.PlayLeadIn) {
        SetInfo(LangText820);
        SetBarsLamp(1);
    } else if (TMidiOut* out = Playback.Midi()) {
        out->QueueCue(CueBase + 1);
    }
    // PlayCount is compared with ReplayLimit in HandleCommand to tell whether this is the last
    // playing before the claps count.
    PlayCount = 1;
    Rhythm->QueueRhythm(CueBase, 0, Settings.PlayLeadIn != 0);
    Rhythm->ClapsShown = 0;
    // A count-in bar follows the rhythm when the student claps with the metronome, or when at
    // least two playings are allowed.
    if (Settings.ClapRhythmWithMetronome || ReplayLimit >= 2)
        Rhythm->QueueCountInBar(CueBase + 7, CueBase + 9, true, true);
    tmpLabel_info2->setVisible(ReplayLimit > 0);
    tClapExercise::NewQuestion();
}

// SelectionMode changes how the cues are handled. Cue 11 keeps the answer state, cue 13 opens no
// answer window, and cue 12 at the end calls StopPlaying, which clears the mode. The lamps are
// hidden meanwhile.
void TRhythmImitation::PlaySelected()
{
    Timer_PageScroller->stop();
    SetButtonEnabled(BtnNew, false);
    SetButtonEnabled(BtnRepeat, false);
    SetBarsLamp(0);
    PaintBox_Bars->hide();
    Playback.Stop();
    SelectionMode = true;
    Rhythm->PlayClaps(CueBase);
    SetButtonEnabled(BtnStop, true);
    SetButtonEnabled(BtnPlaySelected, false);
    SetInfo(LangText832);
}

// Showing the staff is the answer, so Answer is disabled; StopPlaying keeps it disabled while the
// staff is visible.
void TRhythmImitation::Button3Function()
{
    SetButtonEnabled(BtnAnswer, false);
    ShowStaff(true);
    Staff.Repaint();
}

void TRhythmImitation::HandleCommand(int code)
{
    // L and P are read once on entry. Case 19 raises PlayCount later, so its final test reads
    // PlayCount itself rather than P.
    const int L = ReplayLimit;
    const int P = PlayCount;
    const int bars = Rhythm->Bars;
    switch (code) {
    case 11:
        if (!SelectionMode) {
            QuestionAnswered = 0;
            Rhythm->ClapCount = 0;
            SetInfo(Text825);
        }
        if (StaffVisible())
            Staff.Repaint();
        // Cue 11 starts the first bar: it lights lamp 2 (the lamp labelled bar 1) and puts the
        // cursor on bar 1.
        BarCounter = 0;
        SetBarsLamp(2);
        SetCursor(1);
        if (!Settings.PlayRhythmWithMetronome)
            Shell().RepaintMetronome();
        break;
    case 12: {
        ++BarCounter;
        // This is the last playing when there is no limit (L == 0) or the rhythm has been played L
        // times. For example, with L = 3 and P = 2, the lamps fall back to lamp 1 and the cursor
        // is hidden.
        const bool lastPlay = L == 0 || L <= P;
        if (lastPlay) {
            SetBarsLamp(BarCounter + 2);
            SetCursor(BarCounter + 1);
        } else {
            SetBarsLamp(1);
            SetCursor(0);
        }
        Rhythm->TimingPending = 0;
        // Bars remain, so the page scroller runs on, and the end-of-rhythm steps below are
        // skipped.
        if (BarCounter < bars) {
            Timer_PageScroller->start();
            break;
        }
        if (SelectionMode) {
            StopPlaying(false, true);
        } else {
            Rhythm->UpdateClapTiming(true, 0);
            if (replaying_ && lastPlay) {
                // The rhythm played again has been heard: the claps are taken from now on.
                replaying_ = false;
                MarkClaps = 1;
                ClapSoundOn = true;
            }
            if (lastPlay)
                SetInfo(Text830);
            // Without a metronome, the automatic repeat or the answer time limit starts only once
            // no count-in replay is due. With a time limit on, the last allowed playing starts the
            // answer timer instead of a repeat.
            if (!Settings.ClapRhythmWithMetronome && (L < 2 || L <= P)) {
                Shell().RepaintMetronome();
                if (L == 0)
                    Timer_AutoRepeatQuestion->setInterval(3 * BarLengthMs(*Rhythm));
                if (!TimeLimitOn) {
                    if (L == 0 || P < L)
                        Timer_AutoRepeatQuestion->start();
                } else if (P < L) {
                    Timer_AutoRepeatQuestion->start();
                } else {
                    StartAnswerTimeLimit();
                }
            }
        }
        // At the end of the rhythm the view returns to the top, and BarCounter -1 hides the
        // cursor.
        Staff.ScrollToTop();
        BarCounter = -1;
        break;
    }
    case 13:
        // (Played again to a student asked to clap, the rhythm takes no claps before its end.)
        if (!SelectionMode && !(L > 0 && L > P) && !replaying_) {
            Rhythm->TimingPending = 1;
            MarkClaps = 1;
            ClapSoundOn = true;
        }
        break;
    case 16:
        // Cue 16 moves the cursor to the next bar and keeps the staff scrolling with it.
        ++BarCounter;
        SetCursor(BarCounter + 1);
        Timer_PageScroller->start();
        break;
    case 17:
        if (!Rhythm->ClapsShown) {
            // The answer time is counted in whole bars; int64_t keeps the product from
            // overflowing. For example, with 2000 ms bars and a 10 s limit, BarCounter 5 gives
            // 10000 ≥ 10000, and the claps are marked.
            if (TimeLimitOn
                && int64_t(BarLengthMs(*Rhythm)) * BarCounter >= int64_t(Shell().AnswerTimeLimitSeconds()) * 1000) {
                EvaluateClaps();
                return;
            }
            // The cursor leaves the lead-in lamp for the first bar.
            if (LampCell == 1) {
                SetBarsLamp(2);
                SetCursor(1);
            }
            Rhythm->UpdateClapTiming(true, 0);
        } else if (bars == 1 && !Rhythm->TimingPending) {
            EvaluateClaps();
        } else {
            SetCursor(BarCounter + 1);
            if (Rhythm->TimingPending)
                Rhythm->UpdateClapTiming(true, 0);
            else if (BarCounter == 0)
                BarCounter = 1 + (Rhythm->StartsWithBarRest ? 1 : 0);
            SetCursor(BarCounter + 1);
        }
        Rhythm->TimingPending = 0;
        break;
    case 18:
        EvaluateClaps();
        Staff.ScrollToTop();
        break;
    case 19:
        if (Rhythm->ClapsShown) {
            Rhythm->TimingPending = 0;
            // After the claps are shown, the count-in covers the bars still ahead. For example, 4
            // bars with a rest bar first gives BarCounter 2 and 2 count-in bars; std::max keeps
            // the count at 0 or more.
            if (bars > 1) {
                BarCounter = 1 + (Rhythm->StartsWithBarRest ? 1 : 0);
                Rhythm->QueueCountIn(CueBase, std::max(0, bars - BarCounter));
            }
        } else {
            if (!FirstNoteIsRestInFirstBar(*Rhythm))
                Rhythm->TimingPending = 1;
            ++BarCounter;
            // With no limit, the rhythm is played again after four silent count-in cues; with a
            // limit, it is played again only while playings remain.
            if ((L == 0 && BarCounter >= 4) || (L > 0 && P < L)) {
                PlayAgainToClap();
                SetInfo(Text825);
                if (Settings.PlayLeadIn)
                    SetBarsLamp(1);
                else if (TMidiOut* out = Playback.Midi())
                    out->QueueCue(CueBase + 1);
                ++PlayCount;
                Rhythm->QueueRhythm(CueBase, 0, false);
                BarCounter = 0;
            }
            // This reads PlayCount after any increment above, not the P taken on entry.
            if (Settings.ClapRhythmWithMetronome || PlayCount < L)
                Rhythm->QueueCountInBar(CueBase + 7, CueBase + 9, true, true);
        }
        break;
    default:
        break;
    }
}

void TRhythmImitation::ClapDown(int source, int64_t time, int velocity)
{
    // Presses are ignored while ClapHeld is set; ResetExercise clears it.
    if (ClapHeld)
        return;
    ClapHeld = 1;
    if (MarkClaps) {
        if (!Settings.ClapRhythmWithMetronome && !Rhythm->ClapsShown) {
            // The first clap of a free answer starts the timing; the rest of the answer is timed silently.
            if (LampCell < Rhythm->Bars + 2)
                HandleCommand(12);
            Rhythm->TimingPending = 0;
            int64_t start = time != 0 ? time : NowMs();
            // The timing origin moves back by the rhythm's leading rest. For example, a first clap
            // at 10000 ms after a 500 ms rest gives a start of 9500 ms.
            start -= RhythmTicksToMs(LeadingRestTicks(*Rhythm), Rhythm->TempoSet);
            Rhythm->UpdateClapTiming(true, start);
            Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
            Timer_AutoRepeatQuestion->stop();
            Playback.Stop();
            BarCounter = 1;
            Playback.QueueFreeAnswer(*Rhythm, CueBase);
        }
        Rhythm->UpdateClapTiming(false, time);
    }
    // Only source 0 sounds a clap, and only while ClapSoundOn is set.
    if (source == 0 && ClapSoundOn)
        Playback.SoundClap(velocity);
    ClapControl->SetPressed(true);
}

void TRhythmImitation::EvaluateClaps()
{
    // MarkClaps is cleared, so claps made after the marking are not timed.
    QuestionAnswered = 1;
    MarkClaps = 0;
    replaying_ = false;
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Timer_AutoRepeatQuestion->stop();
    SetInfo(MarkClappedRhythm()); // a retry after the marking counts no second time
    AnswerFeedback(AnswerCorrect);
    ShowScore();
    if (TutorQuestionCount) {
        // When the tutor's question count ends the lesson, nothing more is started.
        if (Shell().CheckTutorQuestionCount()) // the lesson is over
            return;
    }
    if (!AutoNewQuestion) {
        // Stopping clears the verdict of a question stopped unanswered; the marked answer keeps
        // its own, and the focus follows it.
        const int score = LastScore;
        const uint8_t correct = AnswerCorrect;
        // StopPlaying resets LastScore to 100 and AnswerCorrect to 0, so both are saved before the
        // call and restored after it.
        StopPlaying(false, true);
        LastScore = score;
        AnswerCorrect = correct;
        if (AnswerCorrect && !ClapControl->hasFocus())
            FocusNavigation(BtnNew);
        if (Settings.AutoShowRhythm)
            Button3Function();
    } else {
        // The automatic new question comes at once: a new rhythm after a right answer, the same
        // rhythm again after a wrong one (a question of its own, shown when the rhythm is shown
        // after answers).
        if (!Settings.PlayLeadIn) {
            // Without a lead-in, the replay starts at once, so the pad is released and the clap
            // sound silenced first.
            ClapUp(false, 0);
            ClapSoundOn = false;
        }
        // This keeps PlayQuestion from touching the buttons and focus during the automatic
        // follow-up; it is cleared right after.
        InternalReplay = true;
        if (AnswerCorrect) {
            NewQuestion();
        } else {
            answerCounted_ = false;
            PlayQuestion();
            if (Settings.AutoShowRhythm)
                Button3Function();
        }
        InternalReplay = false;
    }
    // The metronome is repainted unless the follow-up has just started without a lead-in.
    if (!(AutoNewQuestion && !Settings.PlayLeadIn))
        Shell().RepaintMetronome();
}

void TRhythmImitation::StopPlaying(bool, bool)
{
    LastScore = 100;
    AnswerCorrect = 0;
    Playback.Stop();
    if (!Shell().TutorMode())
        Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Timer_PageScroller->stop();
    Timer_AutoRepeatQuestion->stop();
    MarkClaps = 0;
    replaying_ = false;
    PaintBox_Bars->show();
    SetBarsLamp(0);
    SetCursor(0);
    BarCounter = -1;
    // With automatic new questions on, a stopped question also loses its answer state.
    if (AutoNewQuestion) {
        Rhythm->ClapCount = 0;
        QuestionAnswered = 0;
    }
    Staff.ScrollToTop();
    const bool tutor = Shell().TutorMode();
    // New is enabled after an answer or outside tutor mode. Repeat is enabled before an answer, or
    // after it when the permissions allow.
    const bool newOn = QuestionAnswered || !tutor;
    const bool repeatOn = !QuestionAnswered || RepeatAfterAnswerAllowed(Permissions);
    SetButtonEnabled(BtnNew, newOn);
    SetButtonEnabled(BtnRepeat, repeatOn);
    SetButtonEnabled(BtnAnswer, !StaffVisible() && (!tutor || QuestionAnswered));
    SetButtonEnabled(BtnPlaySelected, QuestionAnswered != 0);
    SetButtonEnabled(BtnStop, false);
    // Focus goes to Repeat first, then to New, and never away from the clap pad; a selection
    // playback only ends its mode.
    if (!SelectionMode) {
        if (!ClapControl->hasFocus()) {
            if (repeatOn)
                FocusNavigation(BtnRepeat);
            else if (newOn)
                FocusNavigation(BtnNew);
        }
    } else {
        SelectionMode = false;
    }
    if (!QuestionAnswered) {
        // Nothing is to be heard or clapped any more: the line and its "listen" icon both go.
        SetInfo("");
        ShowFeedbackIcon(0);
    }
    Shell().RepaintMetronome();
    Staff.Repaint();
    tmpLabel_info2->hide();
}

void TRhythmImitation::ActivateExercise()
{
    tClapExercise::ActivateExercise();
    Playback.Activate();
}

void TRhythmImitation::ArrangeLayout()
{
    const int w = width();
    // Under the navigation buttons: the bar lamps, the clap pad, then the staff frame.
    const int top = ScreenRowsTop();
    // Everything below the navigation rows is placed top to bottom with 8-pixel gaps: the lamps,
    // the clap pad, then the staff frame, whose height fills the window down to a 5-pixel margin.
    PaintBox_Bars->move(PaintBox_Bars->x(), top);
    ClapControl->move(ClapControl->x(), top + PaintBox_Bars->height() + 8);
    tBasicStaff& frame = *Rhythm->StaffFrame;
    frame.FrameTop = ClapControl->y() + ClapControl->height() + 8;
    // The staff frame keeps the same margin on both sides as its left edge.
    frame.FrameWidth = w - 2 * Staff.Left->x();
    frame.FrameHeight = height() - frame.FrameTop - 5;
    frame.ArrangeFrame();
    PaintBox_Bars->resize(w - 2 * PaintBox_Bars->x(), PaintBox_Bars->height());
    tmpLabel_Info->resize(w - 14, tmpLabel_Info->height());
    SpeedButton_Tip->move(w - SpeedButton_Tip->width() - 6, SpeedButton_Tip->y());
}

// ---------------------------------------------------------------- handlers

void TRhythmImitation::Timer_PageScrollerTimer()
{
    const int position = Staff.ScrollPosition();
    // Before the first bar is counted, -1 is passed as the target; the timer stops once ScrollStep
    // returns false.
    if (!Staff.ScrollStep(position, BarCounter > 0 ? PageScrollStep(*Rhythm, BarCounter + 1, position) : -1))
        Timer_PageScroller->stop();
}

void TRhythmImitation::Timer_ClapAniTimer()
{
    // The timer fires once: it releases the pad and stops itself.
    ClapUp(true, 0);
    Timer_ClapAni->stop();
}

void TRhythmImitation::PlayAgainToClap()
{
    // The student was asked to clap and no clap came: the rhythm is played to him again. Claps made
    // while it plays are no answer (he claps along, or goes on counting): the answer window closes,
    // and the claps are taken again once it has ended, as after its first playing.
    replaying_ = MarkClaps != 0;
    // With no answer window open, nothing changes and replaying_ stays false.
    if (!replaying_)
        return;
    MarkClaps = 0;
    Rhythm->TimingPending = 0;
    Rhythm->ClapsShown = 0;
}

void TRhythmImitation::Timer_AutoRepeatQuestionTimer()
{
    // The timer fires once. Raising PlayCount brings the playing closer to the last one, where cue
    // 12 reopens the claps.
    Timer_AutoRepeatQuestion->stop();
    PlayAgainToClap();
    SetBarsLamp(Settings.PlayLeadIn ? 1 : 2);
    Playback.Stop();
    ++PlayCount;
    Rhythm->QueueRhythm(CueBase, 0, Settings.PlayLeadIn != 0);
    SetInfo(Settings.PlayLeadIn ? std::string(LangText820) : Text825);
    BarCounter = 0;
}

void TRhythmImitation::SpeedButton_TipClick()
{
    // The tip button stays visible only as long as ShowTip returns true.
    SpeedButton_Tip->setVisible(Shell().ShowTip(SpeedButton_Tip->property("Tag").toInt(), false, false));
}

void TRhythmImitation::PaintBox_BarsPaint(QPainter& canvas)
{
    const int bars = Rhythm->Bars;
    const std::vector<QRect> lamps = LampRects(bars, PaintBox_Bars->width(), PaintBox_Bars->height());
    canvas.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < lamps.size(); ++i) {
        const int lamp = int(i) + 1;
        // The first lamp is the lead-in lamp (kind 0), the last is the end lamp (kind 2), and
        // every lamp between stands for a bar, labelled with lamp - 1.
        const int kind = lamp == 1 ? 0 : lamp == int(lamps.size()) ? 2 : 1;
        const bool lit = lamp == LampCell;
        const QRect r = lamps[i].adjusted(2, 4, -2, -4);
        const QColor off[3] = {QColor(90, 90, 120), QColor(70, 100, 70), QColor(120, 80, 60)};
        const QColor on[3] = {QColor(140, 170, 255), QColor(120, 240, 120), QColor(255, 190, 90)};
        canvas.setPen(QPen(Qt::black, 1));
        canvas.setBrush(lit ? on[kind] : off[kind]);
        canvas.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
        std::string label;
        if (kind == 0) {
            label = Text821;
            if (Rhythm->NoteEnd[0] > 0) {
                const QImage& glyph = Rhythm->TimeSignatureGlyphs[Rhythm->CurrentTimeSignature];
                // The glyph is transparent around its digits: drawn over the lamp, the lamp shows
                // through there. Its two digits are fitted into the lamp's height.
                if (!glyph.isNull()) {
                    // The top and bottom tenths of the glyph are cut off, and the width is scaled
                    // to the lamp. For example, 40×40 digits drawn 20 pixels high come out 20
                    // pixels wide.
                    const QRect digits(0, glyph.height() / 10, glyph.width(), glyph.height() * 8 / 10);
                    const int h = std::max(1, r.height() - 4);
                    canvas.drawImage(QRect(lamps[i].left() + 8, r.top() + 2, digits.width() * h / digits.height(), h),
                                     glyph, digits);
                }
            }
        } else if (kind == 1) {
            try {
                label = Format(Text822, {lamp - 1});
            } catch (const std::exception&) {
                // If the text cannot be formatted with the bar number, it is shown unformatted.
                label = Text822;
            }
        } else {
            label = Text823;
        }
        canvas.setPen(lit ? Qt::black : Qt::white);
        // The first lamp's text starts further right, leaving room for the time-signature digits.
        canvas.drawText(lamps[i].adjusted(kind == 0 ? 28 : 16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        LanguageToDisplay(label));
    }
}

void TRhythmImitation::PaintBox_StaffPaint(QPainter& canvas)
{
    // The drawing order puts the claps over the rhythm, the result marks over both once answered,
    // and the cursor last.
    DrawRhythmInFrame(*Rhythm, 0, canvas);
    DrawClapMarks(*Rhythm, canvas);
    if (QuestionAnswered)
        DrawResultMarks(*Rhythm, canvas);
    if (BarCounter >= 0 && CursorBar > 0)
        DrawCursor(*Rhythm, 0, CursorBar, canvas);
}

} // namespace kv
