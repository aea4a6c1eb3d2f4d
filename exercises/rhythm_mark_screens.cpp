/*
 * Shared code of the error-detection and dictation screens: free helpers that start the question
 * and auto-new timers and move the focus, builders for a screen's info label and its staff frames,
 * the factory that makes both screens, and the members of tRhythmMarkExercise. A question is
 * played by PlayRhythmList and ends in EndPlayback; a marked answer goes through ShowAnswerButtons
 * and CountAnswer, which can start the automatic new question. The template is instantiated only
 * for tCorrectionRhythm and tNotationRhythm, so its members defined here exist for those two
 * kinds.
 */
#include "exercises/rhythm_mark_screens.h"

#include "core/midi_out.h"
#include "core/code_page.h"
#include "core/settings.h"
#include "core/text_table.h"

#include "engine/exercise_base.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/rhythm_correction.h"
#include "exercises/rhythm_notate.h"

#include <QLabel>
#include <QScrollArea>

namespace kv {

void StartQuestionPlayedTimers(TExerciseBaseClass& screen)
{
    screen.StartAnswerTimeLimit();
    // The repeat timer needs AutoRepeat, then either no limit (ReplayLimit 0) and no user stop, or
    // plays left: with ReplayLimit 3 it starts after play 2 but not after play 3.
    if (screen.AutoRepeat
        && ((screen.ReplayLimit == 0 && !screen.UserStopped) || screen.PlayCount < screen.ReplayLimit))
        Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, true);
}

void StartAutoNewAfterAnswer(TExerciseBaseClass& screen)
{
    // AutoNewMode 0 starts the timer whatever the result; any other mode starts it only for a
    // correct answer.
    if (screen.AnswerCorrect || screen.AutoNewMode == 0)
        Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, true);
}

void FocusQuestionButton(TExerciseBaseClass& screen, int index)
{
    // The range 0..4 covers the five NavigationButtons; any other index, or a screen that is not
    // current, does nothing.
    if (!screen.IsCurrent() || index < 0 || index > 4)
        return;
    if (QWidget* b = NavigationButtons[size_t(index)]; b && b->isEnabled())
        b->setFocus();
}

namespace {
QWidget* MakeBorder(QWidget* form, const QString& name)
{
    // Only the object name is set here; the caller positions the borders and ArrangeFrame arranges
    // the frame.
    auto* box = new QWidget(form);
    box->setObjectName(name);
    return box;
}
} // namespace

QLabel* StartRhythmForm(QWidget* form, const char* name)
{
    form->setObjectName(QString::fromLatin1(name));
    form->setFocusPolicy(Qt::StrongFocus);
    auto* info = new QLabel(form);
    info->setObjectName(QStringLiteral("tmpLabel_Info"));
    info->setGeometry(7, 4, 600, 18);
    return info;
}

TRhythmFrameWidgets MakeRhythmFrame(QWidget* form, tBasicStaff& frame, const char* scrollName, const char* paintName,
                                    const char* suffix)
{
    TRhythmFrameWidgets w;
    w.ScrollBox = new QScrollArea(form);
    w.ScrollBox->setObjectName(QString::fromLatin1(scrollName));
    w.ScrollBox->setFrameShape(QFrame::NoFrame);
    w.ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The paint box gets no parent here; setWidget then gives it to the scroll area, which owns
    // it.
    w.PaintBox = new TStaffPaintBox;
    w.PaintBox->setObjectName(QString::fromLatin1(paintName));
    w.PaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    w.PaintBox->resize(400, 200);
    w.ScrollBox->setWidget(w.PaintBox);
    const QString s = QString::fromLatin1(suffix);
    // Every frame field is filled in before HookPaintHandlers and ArrangeFrame run at the end.
    frame.PaintBox = w.PaintBox;
    frame.ScrollBox = w.ScrollBox;
    frame.LeftBorder = MakeBorder(form, "tmpPaintBox_StaffLeft" + s);
    // This x of 4 is read back by TRhythmNotate::ArrangeLayout as the side margin, so the frames
    // there are the window width minus 8.
    frame.LeftBorder->move(4, 0);
    frame.RightBorder = MakeBorder(form, "tmpPaintBox_StaffRight" + s);
    frame.TopBorder = MakeBorder(form, "tmpPaintBox_StaffTop" + s);
    frame.BottomBorder = MakeBorder(form, "tmpPaintBox_StaffBottom" + s);
    frame.FrameWidth = 600;
    frame.FrameHeight = 240;
    frame.HookPaintHandlers();
    frame.ArrangeFrame();
    return w;
}

std::map<int, TExerciseBaseClass*> CreateRhythmMarkScreens(QWidget* parent)
{
    std::map<int, TExerciseBaseClass*> screens;
    // The keys are the exercise numbers, and the loop creates and numbers the screens in key
    // order.
    screens[6] = new TRhythmCorrection(parent);
    screens[11] = new TRhythmNotate(parent);
    for (auto& [number, screen] : screens) {
        screen->FormCreate();
        screen->SetExerciseNumber(number);
    }
    return screens;
}

template <class R> void tRhythmMarkExercise<R>::PlayRhythmList(int cueBase, int list)
{
    // Out() falls back to the program's MidiOut when Output is null; whatever plays is stopped
    // before the rhythm is retargeted and queued.
    if (TMidiOut* out = Out())
        out->Stop();
    Rhythm->SetPlaybackTarget(Output, Seq);
    Rhythm->QueueRhythm(cueBase, list, Settings.PlayLeadIn != 0);
    if (TMidiOut* out = Out())
        out->Play();
}

template <class R> void tRhythmMarkExercise<R>::ShowPlayingStart(const std::string& playing)
{
    // Without a lead-in the first bar counts from now; with one, BarCounter stays as it is until a
    // start cue sets it.
    if (!Settings.PlayLeadIn)
        BarCounter = 0;
    if (InfoLabel)
        InfoLabel->setText(LanguageToDisplay(Settings.PlayLeadIn ? LangText820 : playing));
}

template <class R> void tRhythmMarkExercise<R>::EndPlayback(bool userStop, bool mayAutoNew, int playedCommand)
{
    if (TMidiOut* out = Out())
        out->Stop();
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // UserStopped is only set when replays are unlimited, which is what stops
    // StartQuestionPlayedTimers from restarting the automatic repeat.
    if (userStop && ReplayLimit == 0)
        UserStopped = 1;
    // An unanswered question gets its played-command handling here, since playback ended before
    // its cue could arrive.
    if (!QuestionAnswered)
        HandleCommand(playedCommand);
    BarCounter = -1;
    // Play is enabled after an answer, with no limit, or while PlayCount is below ReplayLimit.
    SetButtonEnabled(1, QuestionAnswered || ReplayLimit == 0 || PlayCount < ReplayLimit);
    SetButtonEnabled(2, true);
    SetButtonEnabled(3, !QuestionAnswered);
    FocusQuestionButton(*this, 1); // before the stop button goes grey: see TAkkord::StopPlaying
    SetButtonEnabled(4, false);
    Shell().RepaintMetronome();
    RepaintStaves();
    if (mayAutoNew && QuestionAnswered && AutoNewQuestion)
        StartAutoNewAfterAnswer(*this);
}

template <class R> void tRhythmMarkExercise<R>::ShowAnswerButtons()
{
    // Play, show and new question are enabled, the answer button is disabled, and the focus goes
    // to button 0.
    SetButtonEnabled(1, true);
    SetButtonEnabled(2, true);
    SetButtonEnabled(3, false);
    SetButtonEnabled(0, true);
    FocusQuestionButton(*this, 0);
}

template <class R> void tRhythmMarkExercise<R>::CountAnswer()
{
    // The score is counted before the tutor check, so the tutor's count sees this answer.
    ScoreSum += LastScore;
    AnsweredCount += 1;
    ShowScore();
    RepaintStaves();
    // When CheckTutorQuestionCount returns true the automatic new question is skipped.
    if (TutorQuestionCount && Shell().CheckTutorQuestionCount())
        return;
    if (AutoNewQuestion)
        StartAutoNewAfterAnswer(*this);
}

template class tRhythmMarkExercise<tCorrectionRhythm>;
template class tRhythmMarkExercise<tNotationRhythm>;

} // namespace kv
