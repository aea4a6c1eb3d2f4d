// TKvintarisMain: changing the exercise in front, the menus that follow the screen's answer
// permissions, the answer-input commands and the suspension of an exercise around modal windows.
#include "core/exercise_numbers.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/note_entry_commands.h"

#include "core/exercise_setup.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/rhythm_setup.h"
#include "core/small_routines.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/microphone_input.h"
#include "engine/navigation.h"
#include "engine/rhythm.h"
#include "exercises/rhythm_notate.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/tips_window.h"
#include "shell/microphone/microphone_wizard.h"
#include "shell/widgets/clock_label.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/main_window/question_timers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

namespace kv {

void TKvintarisMain::Speed1Click(QAction* sender)
{
    if (changingExercise_ || !sender)
        return;
    ChangeExercise(sender->data().toInt() & 0xFF);
}

void TKvintarisMain::ChangeExercise(int newExercise)
{
    // 1.
    exerciseMenuUpdates_ = 0;
    if (newExercise < 0 || newExercise > 12 || newExercise == currentExercise_)
        return;
    // 2.
    changingExercise_ = true;
    LayoutChanging = true;
    // A tip beside the exercise speaks of the screen it stood beside: it goes with that screen.
    if (const int tip = TipShownAside(); tip >= 0 && !TipSpeaksOfExercise(tip, newExercise))
        CloseTipAside();
    const int old = currentExercise_;
    TExerciseBaseClass* oldScreen = CurrentScreen();
    currentExercise_ = uint8_t(newExercise);
    if (newExercise != 0 && MidiOut)
        MidiOut->Prepare(); // the sounds are ready before the first question is asked
    if (MidiOut) {
        MidiOut->CueWindows.CurrentExercise = newExercise;
        MidiOut->Stop();
    }
    TExerciseBaseClass* screen = CurrentScreen();
    // 3. Leaving the exercise menu: the setup window only in the customised training mode (or with a
    //    loaded setup), another tutor only in a tutor training mode. The tool windows of the results
    //    window's row are packed by the toolbar layout itself.
    if (old == 0) {
        if (Action_ResetResults)
            Action_ResetResults->setEnabled(true);
        if (Action_ExSetup)
            Action_ExSetup->setEnabled(accessRights_.MaySaveExerciseSetups && Settings.TutorMode == 0);
        Action_Tutor_Open->setEnabled(accessRights_.MayOpenOtherTutors && Settings.TutorMode != 0);
        SetToolWindowVisible(4, true);
        SetToolWindowVisible(5, true);
        SetToolWindowVisible(6, true);
        if (Menu_Control)
            Menu_Control->setEnabled(true);
        if (FirstRunTimerTag != 0 && !firstRunTimer_->isActive())
            firstRunTimer_->start();
        if (menuDialog_)
            menuDialog_->StopIntroSound();
    }
    // 4. Leaving a screen: its playback, its inputs, its timers; a tutor question whose time runs is
    //    answered as timed out.
    if (old > 0 && oldScreen) {
        // The old screen counts as current while it stops and saves its question buttons: what
        // stopping changes on the buttons goes to the actions, and the screen saves it from there.
        currentExercise_ = uint8_t(old);
        if (IsRhythmPlaybackExercise(old))
            CallScreen("StopPlaying", [&] { oldScreen->StopPlaying(false, true); });
        else if (QuestionActions[4] && QuestionActions[4]->isEnabled())
            // The playback was cut above: the screen leaves its playing state, so its commands are
            // not found waiting for an end that never comes when the student returns.
            CallScreen("StopPlaying", [&] { oldScreen->StopPlaying(false, false); });
        CallScreen("DeactivateExercise", [&] { oldScreen->DeactivateExercise(); });
        currentExercise_ = uint8_t(newExercise);
        if (Action_AnswerInput_Microphone->isChecked()) {
            Action_AnswerInput_Microphone->setEnabled(true);
            Action_AnswerInput_Microphone->setChecked(false);
            Action_AnswerInput_MicrophoneExecute(nullptr);
        }
        StopMidiInput();
        if (tutorRunning_ && Timer(ShellTimer::QuestionTimeLimit)->isActive())
            TimeLimitExpired(old);
        for (ShellTimer t : {ShellTimer::AutoNewQuestion, ShellTimer::AutoRepeatQuestion, ShellTimer::QuestionTimeLimit,
                             ShellTimer::LightDisplay, ShellTimer::AnswerButtonBlink})
            Timer(t)->stop();
    }
    // 5. Going to the exercise menu: tutor mode off (the training mode stays a tutor's), the commands
    //    of the screens off, the training modes refreshed.
    if (newExercise == 0) {
        if (tutorRunning_) {
            Action_Tutor->setChecked(false);
            UpdateTutorMode(false);
            Settings.TutorMode = 1;
        }
        LessonCheckPending = false;
        if (Menu_Control)
            Menu_Control->setEnabled(false);
        if (Action_ResetResults)
            Action_ResetResults->setEnabled(false);
        if (Action_ExSetup)
            Action_ExSetup->setEnabled(false);
        Action_Tutor_Open->setEnabled(accessRights_.MayOpenOtherTutors);
        Action_MIDIremote->setEnabled(false);
        for (int i : {1, 2, 4, 5, 6})
            if (toolWindows_[size_t(i)])
                toolWindows_[size_t(i)]->hide();
        for (QAction* a : QuestionActions)
            if (a)
                a->setVisible(false);
        if (menuDialog_)
            menuDialog_->RefreshTrainingModes();
        if (QWidget* menu = pages_->widget(0))
            ShowMaximizedQuietly(menu);
        if (menuDialog_)
            menuDialog_->SelectTrainingMode();
        OfferStartPageTip();
    }
    // 6. Tutor mode can be switched in an exercise. 7. The items that belong to some exercises only.
    Action_Tutor->setEnabled(accessRights_.MayUseTutors && newExercise > 0);
    Action_Tutor_LessonInfo->setEnabled(tutorRunning_ && newExercise > 0);
    if (noteCommands_)
        noteCommands_->ShowItemsOfExercise(newExercise);
    // 8. Entering a screen (the clef item of the exercise's kind is chosen with the options, by
    //    UpdateExerciseMenus).
    if (newExercise > 0 && screen) {
        Action_MIDIremote->setEnabled(true);
        if (toolWindows_[2])
            toolWindows_[2]->setVisible(IsSingleTonePitchScreen(newExercise) && MicrophoneInput().CaptureType() > 0);
        Settings.LastExercise = uint8_t(newExercise);
        CallScreen("ActivateExercise", [&] { screen->ActivateExercise(); });
    }
    // 9. Coming from the exercise menu: the user's own setup file or the autosave setup.
    if (old == 0) {
        for (QAction* a : QuestionActions)
            if (a)
                a->setVisible(true);
        LoadCustomExercise();
    }
    // 10.
    if (newExercise > 0 && screen) {
        ShowMaximizedQuietly(screen);
        LayoutChanging = false;
        ToolWin_ResultsResize();
    }
    // 11.
    QAction* action = exerciseActions_[size_t(newExercise)];
    if (Label_ExerciseName)
        Label_ExerciseName->setText(action ? action->text().remove(QLatin1Char('&')) : QString());
    if (action)
        action->setChecked(true);
    if (Label_ExerciseTime)
        Label_ExerciseTime->setVisible(newExercise > 0);
    ShowExerciseTime();
    // The clock ticks only while it shows: on the exercise menu nothing wakes the program for it.
    if (newExercise > 0)
        stopwatchTimer_->start();
    else
        stopwatchTimer_->stop();
    // 12. The tutor lesson of the new exercise; tutor mode goes on when the training mode asks for it.
    if (LessonCheckPending && newExercise > 0 && screen) {
        if (tutorRunning_) {
            UpdateTutorMode(true);
        } else if (Settings.TutorMode != 0 && Action_Tutor->isEnabled()) {
            Action_Tutor->setChecked(true);
            UpdateTutorMode(false);
        }
    }
    LessonCheckPending = true;
    // 13.
    if (exerciseMenuUpdates_ == 0)
        UpdateExerciseMenus();
    // 14. The customised exercise chosen on the exercise menu opens the setup window at once.
    if (old == 0 && newExercise > 0 && menuDialog_ && menuDialog_->RadioButton_CustomExSetup->Checked()
        && !tutorRunning_)
        if (QAction* setup = findChild<QAction*>(QStringLiteral("Action_ExSetup")); setup && setup->isEnabled())
            setup->trigger();
    // 15. The screen starts: its stopwatch, the focus, the first tip, the automatic new question.
    if (newExercise > 0 && screen) {
        screen->StartStopwatch();
        screen->ScreenActive = true;
        if (QuestionActions[0] && QuestionActions[0]->isEnabled() && NavigationButtons[0])
            NavigationButtons[0]->setFocus();
        else if (QuestionActions[1] && QuestionActions[1]->isEnabled() && NavigationButtons[1])
            NavigationButtons[1]->setFocus();
        // The pitch screens show their first tip (8) themselves when they are activated. The
        // automatic new question brings the first question, or the next one where it would have come
        // after the answer: never one over the question the student left open or answered wrong.
        if (!tutorRunning_ && screen->AutoNewQuestion && screen->AutoNewQuestionDue())
            Timer(ShellTimer::AutoNewQuestion)->start();
    }
    // 16.
    changingExercise_ = false;
}

void TKvintarisMain::UpdateExerciseMenus()
{
    ++exerciseMenuUpdates_;
    const TAnswerPermissions p = CurrentPermissions();
    const int ex = currentExercise_;
    const TExerciseMenuState m = ComputeExerciseMenuState(p, ex, Settings, MicrophoneChosen);
    TExerciseBaseClass* screen = CurrentScreen();
    // 1. The answer instruments.
    const std::array<QAction*, 4> instruments = {Action_AnswerInput_Buttons, Action_AnswerInput_Piano,
                                                 Action_AnswerInput_Guitar, Action_AnswerInput_Staff};
    for (size_t i = 0; i < 4; ++i) {
        instruments[i]->setChecked(m.InstrumentMask & (1u << i));
        instruments[i]->setEnabled(m.InstrumentEnabled[i]);
    }
    // 2. MIDI input.
    if (Action_AnswerInput_MidiIn->isChecked() != m.MidiIn) {
        Action_AnswerInput_MidiIn->setEnabled(true);
        Action_AnswerInput_MidiIn->setChecked(m.MidiIn);
    }
    Menub_AnswerMIDIinClick(nullptr);
    Action_AnswerInput_MidiIn->setEnabled(m.MidiInEnabled);
    // 3. The microphone.
    if (Action_AnswerInput_Microphone->isChecked() != m.Microphone) {
        Action_AnswerInput_Microphone->setEnabled(true);
        Action_AnswerInput_Microphone->setChecked(m.Microphone);
        Action_AnswerInput_MicrophoneExecute(nullptr);
    }
    Action_AnswerInput_Microphone->setEnabled(m.MicrophoneEnabled);
    // 4.-5. Play tone on click, first tone, key signature, key name, note length and the automatic
    //       answer are set with the options below (TNoteCommands::ExerciseChanged).
    // 6.-7. Tone naming and note identification (their menus check the value as they open); their
    //       items only where the setup leaves the choice to the user.
    if (noteCommands_)
        noteCommands_->ShowNamingAndIdentification(m);
    if (m.ToneNamingApplies && m.ToneNaming != ToneNaming) {
        ToneNaming = uint8_t(m.ToneNaming);
        if (noteCommands_)
            noteCommands_->TonenamingClick(nullptr);
    }
    if (m.NoteIdApplies) {
        answerMode_ = uint8_t(m.AnswerMode);
        if (ex >= 1 && screenCalls_[size_t(ex)].SetNoteIdentification)
            screenCalls_[size_t(ex)].SetNoteIdentification(answerMode_);
    }
    // 8. Replay limit.
    ReplayLimitTag = m.ReplayLimit;
    for (QAction* a : ReplayLimitItems)
        a->setEnabled(m.ReplayLimitEnabled);
    Menub_PlayQuestionNoLimitClick(nullptr);
    // 9. Automatic new question.
    AutoNewSpinTag = 1;
    MenubSpin_AutoNewDelay->setValue(m.AutoNewDelay);
    AutoNewItems[size_t(m.AutoNewCheckedItem)]->setChecked(true);
    if (screen)
        screen->AutoNewMode = uint8_t(m.AutoNewMode);
    AutoNewSpinTag = 0;
    Menub_AutoNew_DisabledClick(nullptr);
    for (QAction* a : AutoNewItems)
        a->setEnabled(m.AutoNewEnabled);
    MenubSpin_AutoNewDelay->setEnabled(m.AutoNewDelayEnabled);
    // 10. Automatic repeat.
    AutoNewSpinTag = 1;
    Menub_AutoReplayQuestion->setChecked(m.AutoRepeat);
    MenubSpin_AutoReplayDelay->setValue(m.AutoRepeatDelay);
    AutoNewSpinTag = 0;
    Menub_AutoReplayQuestionClick(nullptr);
    Menub_AutoReplayQuestion->setEnabled(m.AutoRepeatEnabled);
    MenubSpin_AutoReplayDelay->setEnabled(m.AutoRepeatEnabled);
    // 11. Answer time limit; the tempo spins where the setup leaves the tempo to the student.
    answerTimeLimitTag_ = m.AnswerTimeLimit;
    for (QAction* a : AnswerTimeLimitItems)
        a->setEnabled(m.AnswerTimeLimitEnabled);
    Menub_AnswerTimeNoLimitClick(nullptr);
    if (noteCommands_)
        for (QSpinBox* spin : {noteCommands_->Menub_SpinEditSpeed, noteCommands_->Toolb_SpinEditSpeed})
            if (spin)
                spin->setEnabled(m.TempoChangeEnabled);
    // 12. The metronome actions and tool window come with the options below.
    // 13. The pitch screens rebuild their answer buttons.
    if (HasAnswerButtons(ex) && screenCalls_[size_t(ex)].BuildAnswerButtons)
        CallScreen("BuildAnswerButtons", screenCalls_[size_t(ex)].BuildAnswerButtons);
    // 4.-5., 12., 15. The options, the metronome and the note entry (UpdateNotationActions).
    if (noteCommands_)
        noteCommands_->ExerciseChanged();
    // 14. The clap sound: the one that marks note lengths where they are marked (after the options,
    //     which check the note-length item).
    bool lengths = false;
    if (IsClapExercise(ex) && noteCommands_ && noteCommands_->Menub_EvaluateNoteLength)
        lengths = noteCommands_->Menub_EvaluateNoteLength->isChecked();
    else if (auto* dictation = ex == TExercise::RhythmDictation ? dynamic_cast<TRhythmNotate*>(screen) : nullptr;
             dictation && dictation->Rhythm)
        lengths = dictation->Rhythm->EvaluateLength != 0;
    SelectClapSound(lengths ? 1 : 0);
    SyncTempoDisplay();
    UpdateAnswerInstruments(m.InstrumentMask);
    ToolWin_ResultsResize();
    ShowLimitInfo();
}

void TKvintarisMain::SyncTempoDisplay()
{
    const std::array<int, 4> rhythm = {ExerciseSetup.RhythmImitation.Tempo, ExerciseSetup.RhythmReading.Tempo,
                                       ExerciseSetup.RhythmErrorDetection.Tempo, ExerciseSetup.RhythmDictation.Tempo};
    const int tempo = TempoForExercise(currentExercise_, Settings.Tempo, rhythm);
    if (tempo >= 0)
        tempoShown_ = tempo;
    if (noteCommands_ && currentExercise_ > 0 && tempo >= 0)
        noteCommands_->ShowTempo(tempoShown_);
}

void TKvintarisMain::UpdateAnswerInstruments(uint8_t mask)
{
    const int ex = currentExercise_;
    if ((IsPitchScreen(ex) || ex == TExercise::IntervalComparison) && screenCalls_[size_t(ex)].UpdateInstrumentPanels)
        CallScreen("UpdateInstrumentPanels", [&] { screenCalls_[size_t(ex)].UpdateInstrumentPanels(mask); });
}

void TKvintarisMain::Action_AnswerInput_StaffExecute()
{
    const uint8_t mask = uint8_t(
        (Action_AnswerInput_Buttons->isChecked() ? 1 : 0) | (Action_AnswerInput_Piano->isChecked() ? 2 : 0)
        | (Action_AnswerInput_Guitar->isChecked() ? 4 : 0) | (Action_AnswerInput_Staff->isChecked() ? 8 : 0));
    if (currentExercise_ >= 1 && currentExercise_ <= 14)
        Settings.AnswerInput[currentExercise_ - 1] = mask;
    UpdateAnswerInstruments(mask);
}

void TKvintarisMain::Menub_AnswerMIDIinClick(QAction* sender)
{
    // The actions are check actions: their new checked state is the setting.
    if (sender && sender->data().toInt() == 1)
        Settings.AnswerByMidiIn = Action_AnswerInput_MidiIn->isChecked() ? 1 : 0;
    else if (sender && sender->data().toInt() == 2)
        Settings.RemoteControl = Action_MIDIremote->isChecked() ? 1 : 0;
    const bool midi = Action_AnswerInput_MidiIn->isChecked() || Action_MIDIremote->isChecked();
    bool listening = false;
    if (!midi) {
        StopMidiInput();
    } else if (currentExercise_ > 0) {
        StartMidiInput(currentExercise_);
        listening = MidiIn && MidiIn->Open;
    }
    // The MIDI lamp and the separator before it show only while a device listens.
    if (noteCommands_)
        noteCommands_->ShowMidiLamp(listening);
    // Without a MIDI input device the student is told once per switch (and once for the setting
    // that every exercise change applies again).
    if (sender)
        MidiInMissingReported = false;
    if (midi && currentExercise_ > 0 && !listening && !MidiInMissingReported) {
        MidiInMissingReported = true;
        // A text of the program's own: the language files have no identifier for it.
        MessageBox("No MIDI input device was found: answers cannot be played on a MIDI keyboard. Connect one "
                   "and choose it in the program settings.",
                   {}, MsgButtons::Ok, MsgIcon::Warning);
    }
}

void TKvintarisMain::Action_AnswerInput_MicrophoneExecute(QAction* sender)
{
    if (sender) {
        MicrophoneChosen = Action_AnswerInput_Microphone->isChecked();
        if (MicrophoneChosen)
            MicrophoneInput().ForgetReportedFailures();
    }
    if (Action_AnswerInput_Microphone->isChecked()) {
        if (Settings.MicrophoneConfigured == 0)
            ShowMicrophoneWizard(LanguageHost(), this);
        if (currentExercise_ > 0 && StartMicrophoneInput(currentExercise_)) {
            if (toolWindows_[2])
                toolWindows_[2]->setVisible(IsSingleTonePitchScreen(currentExercise_));
        } else {
            // Input could not start: the action switches itself off again.
            Action_AnswerInput_Microphone->setChecked(false);
            Action_AnswerInput_MicrophoneExecute(Action_AnswerInput_Microphone);
        }
        return;
    }
    const int capture = MicrophoneInput().CaptureType();
    if (IsSingleTonePitchScreen(capture) && capture != TExercise::IntervalSinging) {
        const TScreenCalls& calls = screenCalls_[size_t(capture)];
        if (calls.EndHeldTone)
            CallScreen("EndHeldTone", [&] { calls.EndHeldTone(true, false); });
    }
    StopMicrophoneInput();
    levelMeterValue_ = 0;
    if (noteCommands_)
        noteCommands_->ShowLevel(0);
    if (toolWindows_[2])
        toolWindows_[2]->hide();
}

void TKvintarisMain::StartAutoNewQuestion(bool on)
{
    if (suspended_ > 0) {
        autoNewHeld_ = on;
        return;
    }
    if (on)
        Timer(ShellTimer::AutoNewQuestion)->start();
    else
        Timer(ShellTimer::AutoNewQuestion)->stop();
}

void TKvintarisMain::SuspendExercise(bool suspend, TExerciseSuspendState& state)
{
    // Counted whatever is in front, so that a window opened on one exercise and closed on another
    // still closes its bracket.
    if (suspend) {
        ++suspended_;
    } else if (suspended_ > 0 && --suspended_ == 0) {
        const bool held = autoNewHeld_;
        autoNewHeld_ = false;
        if (held && currentExercise_ > 0 && state.Exercise == currentExercise_)
            state.AutoNewWasOn = true;
    }
    if (currentExercise_ == 0)
        return;
    if (suspend) {
        if (QuestionActions[4] && QuestionActions[4]->isEnabled())
            QuestionActions[4]->trigger();
        state.AutoNewWasOn = Timer(ShellTimer::AutoNewQuestion)->isActive();
        Timer(ShellTimer::AutoNewQuestion)->stop();
        if (!tutorRunning_) {
            Timer(ShellTimer::AutoRepeatQuestion)->stop();
            EndQuestionTimeLimit();
        }
        state.MicrophoneMode = MicrophoneInput().CaptureType();
        StopMicrophoneInput();
        state.MidiInMode = InputTarget;
        StopMidiInput();
        state.Exercise = currentExercise_;
        TExerciseBaseClass* screen = CurrentScreen();
        state.StopwatchWasRunning = screen && screen->StopwatchStart > 0;
        if (state.StopwatchWasRunning)
            screen->StopStopwatch();
        if (MidiOut)
            MidiOut->Stop();
        return;
    }
    // The exercise changed while the window was open: the change has set up the new screen, and
    // what was saved belongs to a screen no longer in front.
    if (state.Exercise != currentExercise_)
        return;
    if (state.AutoNewWasOn)
        Timer(ShellTimer::AutoNewQuestion)->start();
    const TAnswerPermissions p = CurrentPermissions();
    if (state.MicrophoneMode > 0 && InputMayResume(p, AnswerOption::Microphone))
        StartMicrophoneInput(uint8_t(state.MicrophoneMode));
    if (state.MidiInMode > 0 && InputMayResume(p, AnswerOption::MidiIn))
        StartMidiInput(uint8_t(state.MidiInMode));
    if (state.StopwatchWasRunning && IsExerciseNumber(state.Exercise) && exerciseForms_[size_t(state.Exercise)])
        exerciseForms_[size_t(state.Exercise)]->StartStopwatch();
    if (IsClapExercise(state.Exercise) && screenCalls_[size_t(state.Exercise)].RepaintClapPad)
        screenCalls_[size_t(state.Exercise)].RepaintClapPad();
}

void TKvintarisMain::SetTutorQuestionCount(uint16_t mask, int count)
{
    for (int n = 1; n <= 12; ++n) {
        TExerciseBaseClass* screen = exerciseForms_[size_t(n)];
        if (!screen || !(mask & (1u << (n - 1))))
            continue;
        screen->TutorQuestionCount = count;
        // A new setup ends the lesson the screen held; a lesson's setup names its lesson afterwards
        // (ApplyTutorLesson), so every way into a lesson finds the screen without one.
        screen->TutorLessonNumber = -1;
        screen->LessonPassMark = 0;
        CallScreen("SetExerciseSetup", [&] { screen->SetExerciseSetup(); });
    }
}

void TKvintarisMain::SetExerciseCaptions(const QString& text)
{
    for (TExerciseBaseClass* screen : exerciseForms_)
        if (screen)
            screen->setWindowTitle(text);
    // The screens are pages of the main window: their caption (the course and "Lesson x of y", or the
    // setup with its "changed" mark) is what the window's title shows; without one, the setup's name.
    if (text.isEmpty())
        ShowSetupCaption();
    else
        setWindowTitle(QString::fromStdString(BaseCaption) + QStringLiteral(" - ") + text);
}

void TKvintarisMain::ShowExerciseTime()
{
    if (!Label_ExerciseTime)
        return;
    const TExerciseBaseClass* screen = CurrentScreen();
    if (!screen) {
        Label_ExerciseTime->Clear();
        return;
    }
    const double days = ExerciseTimeDays(screen->WorkTime, screen->StopwatchStart, NowDateTime());
    Label_ExerciseTime->SetTime(QString::fromStdString(DurationToText(days, false, true)));
}

} // namespace kv
