// The handlers of the Exercise settings: the clef, the staff and answer options, the tonic, the play
// style, the metronome, the tempo, the rhythm options, the evaluation of note lengths and the fretboard
// tuning. They belong to TNoteCommands, which takes their commands over from the command table and
// brings them into line at each exercise change (note_entry_commands.cpp).
#include "shell/main_window/note_entry_commands.h"

#include "core/answer_permissions.h"
#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/guitar.h"
#include "engine/rhythm.h"
#include "engine/staff.h"
#include "engine/tunings.h"
#include "exercises/akkord.h"
#include "exercises/interval_comparison.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_notate.h"
#include "platform/sequencer.h"
#include "shell/main_window/exercise_switching.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/microphone/microphone_commands.h"

#include <QAction>
#include <QSpinBox>
#include <QToolBar>

#include <algorithm>

namespace kv {

// Each handler keeps three things in step: the check mark of its menu action, the stored Settings
// or ExerciseSetup value, and the exercise screen now shown. Most handlers that take a bool or an
// action tell a user's click (true or non-null, so the setting is written) from the re-sync call
// at an exercise change (false or null, so only the screen follows the actions as they stand).
// Screens are reached through w_.CurrentScreen() or PitchScreen() and tested by dynamic_cast, so a
// screen of another kind is left alone. ClefKindAfter works out a staff's new clef kind from the
// chosen item and its current kind.
uint8_t ClefKindAfter(int tag, uint8_t clefKind)
{
    // Both staves (0..2) or one staff (3, 4) chosen where the staff already is of that kind keeps
    // it: the exercise change chooses the stored clef again, and a question keeps its clef.
    switch (tag) {
    // Both staves: kinds 0 to 2 stay as they are, kind 4 becomes 2, and any other kind becomes 1.
    // Example: clefKind 4 with tag 1 gives 2.
    case 1:
        return clefKind <= 2 ? clefKind : clefKind == 4 ? 2 : 1;
    // One staff: kinds 3 and 4 stay as they are, kind 2 becomes 4, and kinds 0 and 1 become 3.
    case 2:
        return clefKind == 3 || clefKind == 4 ? clefKind : clefKind == 2 ? 4 : 3;
    // Tags 3 to 5 set the kind to the tag itself; any other tag leaves the staff as it is.
    case 3:
    case 4:
    case 5:
        return uint8_t(tag);
    default:
        return clefKind;
    }
}

// ---------------------------------------------------------------- the clef

void TNoteCommands::ClefExecute(int tag)
{
    const int ex = w_.CurrentExercise();
    if (!IsExerciseNumber(ex))
        return;
    const int kind = ExerciseKinds[size_t(ex)];
    // Kind 0 has no clef to set. A kind above 4 still moves the check mark and updates the screen,
    // but stores nothing.
    if (kind == 0)
        return;
    if (kind >= 1 && kind <= 4)
        Settings.Clef[kind - 1] = uint8_t(tag); // the slots of kinds 1..4, as the staff reads them
    // The tag is clamped to 1..6 before indexing, so tag 0 checks the first clef item and tag 9
    // checks the sixth.
    ClefActions[size_t(std::clamp(tag, 1, 6) - 1)]->setChecked(true);
    auto* screen = dynamic_cast<tInstrumentExercise*>(w_.CurrentScreen());
    if (!screen || !screen->Sheet)
        return;
    TSheet& sheet = *screen->Sheet;
    sheet.ClefKind = ClefKindAfter(tag, sheet.ClefKind);
    sheet.ActiveClef = sheet.ClefKind;
    // The scroll range comes from the screen, or from the open question's range on a pitch screen.
    // Chord progression passes true as the third argument.
    int high = screen->RangeHigh, low = screen->RangeLow;
    if (TAkkord* pitch = PitchScreen()) {
        high = pitch->Model.QuestionHigh;
        low = pitch->Model.QuestionLow;
    }
    sheet.UpdateScrollBar(high, low, ex == TExercise::ChordProgression);
    if (sheet.PaintBox)
        sheet.PaintBox->update();
}

// ---------------------------------------------------------------- staff and answer options

void TNoteCommands::PlayToneOnClickClick(bool sender)
{
    // On a user click (sender true) the choice is stored. At an exercise change only the current
    // check state is passed to the screen.
    if (sender)
        Settings.PlayToneOnClick = Menub_PlayToneOnClick->isChecked() ? 1 : 0;
    if (TAkkord* screen = PitchScreen())
        screen->PlayOnClick = Menub_PlayToneOnClick->isChecked() ? 1 : 0;
}

void TNoteCommands::ShowKeySignatureClick(bool sender)
{
    if (sender)
        Settings.ShowKeySignature = Menub_ShowKeySignature->isChecked() ? 1 : 0;
    if (TAkkord* screen = PitchScreen(); screen && screen->Sheet) {
        screen->Sheet->ShowKey = Menub_ShowKeySignature->isChecked() ? 1 : 0;
        screen->Staff_Paintbox->update();
    }
}

void TNoteCommands::ShowkeynameClick(bool sender)
{
    if (sender)
        Settings.ShowKeyName = Menub_Showkeyname->isChecked() ? 1 : 0;
    if (TAkkord* screen = PitchScreen(); screen && screen->Sheet) {
        screen->Sheet->ShowKeyName = Menub_Showkeyname->isChecked() ? 1 : 0;
        screen->Staff_Paintbox->update();
    }
}

void TNoteCommands::ShowFirstToneClick(bool sender)
{
    if (sender)
        Settings.ShowFirstTone = Menub_ShowFirstTone->isChecked() ? 1 : 0;
    // The open question's answer is made again (the first note given or taken back) when the
    // student switches the option, or when it comes to the screen changed: the exercise change
    // passes the option unchanged, and the notes written so far stay.
    if (TAkkord* screen = PitchScreen()) {
        const bool on = Menub_ShowFirstTone->isChecked();
        // The second argument tells the screen to rebuild the answer. It is true on any user
        // click, or when the screen's own flag differs from the action. Example: the screen's flag
        // is off and the action is checked at an exercise change, so the answer is rebuilt.
        screen->ShowFirstTone(on, sender || on != (screen->ShowFirstToneOn != 0));
    }
}

void TNoteCommands::AutoanswerClick(QAction* sender)
{
    if (sender) {
        // With a null sender the last stored AutoanswerTag is reused, so the re-sync passes the
        // same mode to the new screen.
        AutoanswerTag = sender->data().toInt();
        Settings.AutoAnswer = uint8_t(AutoanswerTag);
        sender->setChecked(true);
    }
    if (TAkkord* screen = PitchScreen())
        screen->AutoAnswerMode = uint8_t(AutoanswerTag);
}

void TNoteCommands::TonenamingClick(QAction* sender)
{
    if (sender) {
        ToneNaming = uint8_t(sender->data().toInt());
        Settings.ToneNaming = ToneNaming;
    }
    // The pitch meter, the staff and the fretboard draw note names, so each is repainted in the
    // new naming.
    PaintBox_PitchMeter->update();
    if (TAkkord* screen = PitchScreen()) {
        for (QWidget* w : {screen->Staff_Paintbox, screen->Guitar_PaintBox})
            w->update();
        // Names are shown again only while the question is open and the answer holds at least one
        // note.
        if (!screen->QuestionAnswered && screen->Answer.Count > 0)
            screen->ShowSelectedToneNames();
    }
}

void TNoteCommands::Identification1Click(QAction* sender)
{
    // Without a sender nothing changes; the answer mode is set only by a click.
    if (!sender)
        return;
    w_.SetAnswerMode(uint8_t(sender->data().toInt()));
    const int ex = w_.CurrentExercise();
    if (IsExerciseNumber(ex))
        Settings.NoteIdentification[ex - 1] = w_.AnswerMode();
    if (IsExerciseNumber(ex) && w_.ScreenCalls()[size_t(ex)].SetNoteIdentification)
        w_.ScreenCalls()[size_t(ex)].SetNoteIdentification(w_.AnswerMode());
}

void TNoteCommands::PlayTonicClick()
{
    // The tonic plays only when the model asks for it or the key signature is shown.
    if (TAkkord* screen = PitchScreen())
        if (screen->Model.PlayTonic || (screen->Sheet && screen->Sheet->ShowKey))
            screen->Play(4);
}

void TNoteCommands::ShowPlayStyle()
{
    // The screen's checked action and the Tags of up and down; in a tutor lesson the style is the
    // lesson's while a question is open. A style the exercise does not offer (harmonic in scales and
    // interval singing) stays hidden and disabled.
    const int ex = w_.CurrentExercise();
    // An action with no rule, or one whose rule keeps its state, counts as offered; otherwise its
    // rule's set must include the current exercise.
    auto offered = [ex](const QAction* a) {
        const TExerciseItemRule* rule = ExerciseItemRule(a->objectName().toLatin1().constData());
        return !rule || rule->Visible == KeepState || InExerciseSet(rule->Visible, ex);
    };
    if (TAkkord* pitch = PitchScreen()) {
        // The up and down actions take the screen's tags as their data, so PlaystyleExecute later
        // reads the screen's own values from them.
        PlayStyleActions[1]->setData(pitch->PlayStyleUpTag);
        PlayStyleActions[2]->setData(pitch->PlayStyleDownTag);
        // The screen's stored index is clamped to 0..2 before it picks the action to check.
        PlayStyleActions[size_t(std::clamp(pitch->CheckedPlayStyleAction, 0, 2))]->setChecked(true);
        for (QAction* a : PlayStyleActions)
            a->setEnabled(ex != TExercise::MelodicDictation && pitch->PlayStyleActionsEnabled && offered(a));
    } else if (auto* comparison = dynamic_cast<TIntervalSam*>(w_.CurrentScreen());
               comparison && ex == TExercise::IntervalComparison) {
        PlayStyleActions[size_t(std::clamp(comparison->CheckedPlayStyleAction, 0, 2))]->setChecked(true);
        for (QAction* a : PlayStyleActions)
            a->setEnabled(comparison->PlayStyleActionsEnabled && offered(a));
    } else {
        // Any other screen has no play style, so all the play-style actions are disabled.
        for (QAction* a : PlayStyleActions)
            a->setEnabled(false);
    }
}

void TNoteCommands::PlaystyleExecute(QAction* sender)
{
    const int tag = sender->data().toInt();
    // checked is the index of the action to mark: tag 0 gives 0, tags 1 and 5 give 1, and any
    // other tag gives 2. A pitch screen handles this itself in ChoosePlayStyle, so only interval
    // comparison uses the value here.
    const int checked = tag == 0 ? 0 : (tag == 1 || tag == 5) ? 1 : 2;
    if (TAkkord* screen = PitchScreen()) {
        screen->ChoosePlayStyle(tag);
    } else if (w_.CurrentExercise() == TExercise::IntervalComparison) {
        if (auto* comparison = dynamic_cast<TIntervalSam*>(w_.CurrentScreen())) {
            comparison->Model.PlayStyle = uint8_t(tag);
            comparison->CheckedPlayStyleAction = checked;
        }
    }
}

// ---------------------------------------------------------------- metronome, tempo, rhythm

void TNoteCommands::MetronomeWindowVisibility()
{
    const int ex = w_.CurrentExercise();
    // The metronome view appears only in the rhythm exercises and melodic dictation, and only when
    // it is also wanted and its item is enabled.
    const bool place = IsRhythmExercise(ex) || ex == TExercise::MelodicDictation;
    ToolWin_Metronome->setVisible(place && Settings.ShowMetronome && Action_MetronomeVisible->isEnabled());
}

void TNoteCommands::MetroClick(bool sender)
{
    if (sender)
        Settings.PlayMetronome = Settings.PlayMetronome ? 0 : 1;
    Action_MetronomeSound->setChecked(Settings.PlayMetronome != 0);
    Sequencer().SeqSetMetronome(Settings.PlayMetronome != 0);
    // The metronome's sound and its view are not left off together. If this click leaves both
    // unchecked, the view is switched through its own handler, which does the same for the sound
    // in return.
    if (!Action_MetronomeSound->isChecked() && !Action_MetronomeVisible->isChecked())
        MetronomeVisibleClick(true);
}

void TNoteCommands::MetronomeVisibleClick(bool sender)
{
    if (sender)
        Settings.ShowMetronome = Settings.ShowMetronome ? 0 : 1;
    Action_MetronomeVisible->setChecked(Settings.ShowMetronome != 0);
    MetronomeWindowVisibility();
    if (!Action_MetronomeSound->isChecked() && !Action_MetronomeVisible->isChecked())
        MetroClick(true);
}

void TNoteCommands::ShowTempo(int value)
{
    // When the box already shows the value, setting it again would change nothing, so TempoChange
    // is called directly to pass the tempo on.
    if (Menub_SpinEditSpeed->value() == value)
        TempoChange(value);
    else
        Menub_SpinEditSpeed->setValue(value);
}

void TNoteCommands::TempoChange(int value)
{
    // The guard stops re-entry: setting the two spin boxes can call back here, and those nested
    // calls return at once. The sequencer and setup update is left to this outer call.
    if (tempoChanging_)
        return;
    tempoChanging_ = true;
    for (QSpinBox* spin : {Menub_SpinEditSpeed, Toolb_SpinEditSpeed})
        if (spin->value() != value)
            spin->setValue(value);
    tempoChanging_ = false;
    const int tempo = value;
    Sequencer().SeqSetTempo(tempo);
    w_.SetTempoShown(tempo);
    // The rhythm exercises keep their own tempos in the setup, and imitation and reading also
    // update the live rhythm. The overview stores nothing, and every other exercise shares
    // Settings.Tempo.
    switch (w_.CurrentExercise()) {
    case NumberOf(TExercise::RhythmImitation):
        ExerciseSetup.RhythmImitation.Tempo = uint16_t(tempo);
        if (auto* s = dynamic_cast<tClapExercise*>(w_.CurrentScreen()); s && s->Rhythm)
            s->Rhythm->TempoSet = int16_t(tempo);
        break;
    case NumberOf(TExercise::RhythmReading):
        ExerciseSetup.RhythmReading.Tempo = uint16_t(tempo);
        if (auto* s = dynamic_cast<tClapExercise*>(w_.CurrentScreen()); s && s->Rhythm)
            s->Rhythm->TempoSet = int16_t(tempo);
        break;
    case NumberOf(TExercise::RhythmErrorDetection):
        ExerciseSetup.RhythmErrorDetection.Tempo = uint16_t(tempo);
        break;
    case NumberOf(TExercise::RhythmDictation):
        ExerciseSetup.RhythmDictation.Tempo = uint16_t(tempo);
        break;
    case NumberOf(TExercise::Overview):
        break;
    default:
        Settings.Tempo = uint16_t(tempo);
        break;
    }
}

void TNoteCommands::RhythmOptionClick(QAction* sender)
{
    // Only the four rhythm items are matched; any other sender leaves the settings unchanged.
    const uint8_t on = sender->isChecked() ? 1 : 0;
    if (sender == Menub_PlayRhythmwithmetronome)
        Settings.PlayRhythmWithMetronome = on;
    else if (sender == Menub_ClapRhythmWithMetronome)
        Settings.ClapRhythmWithMetronome = on;
    else if (sender == Menub_PlayLeadIn)
        Settings.PlayLeadIn = on;
    else if (sender == Menub_AutoShowRhythm)
        Settings.AutoShowRhythm = on;
}

void TNoteCommands::EvaluateNoteLengthClick(bool sender)
{
    const int ex = w_.CurrentExercise();
    // The clap exercises and rhythm dictation are the screens that judge note lengths.
    const bool rhythmScreen = IsClapExercise(ex) || ex == TExercise::RhythmDictation;
    if (sender) {
        Settings.EvaluateNoteLength = Settings.EvaluateNoteLength ? 0 : 1;
        Menub_EvaluateNoteLength->setChecked(Settings.EvaluateNoteLength != 0);
        // The clap sound is chosen from the new setting only while such a screen is shown.
        if (rhythmScreen)
            SelectClapSound(Settings.EvaluateNoteLength ? 1 : 0);
    }
    if (!rhythmScreen)
        return;
    const bool on = Menub_EvaluateNoteLength->isChecked();
    // Forms 4, 5 and 11 are updated whether or not they are shown, each through the screen type it
    // turns out to be. An empty slot matches neither cast.
    for (int n : {4, 5, 11}) {
        TExerciseBaseClass* s = w_.ExerciseForms()[size_t(n)];
        if (auto* clap = dynamic_cast<tClapExercise*>(s); clap && clap->Rhythm)
            clap->Rhythm->EvaluateLength = on ? 1 : 0;
        else if (auto* notate = dynamic_cast<TRhythmNotate*>(s); notate && notate->Rhythm)
            notate->Rhythm->EvaluateLength = on ? 1 : 0;
    }
    for (int n : {4, 5}) {
        TExerciseBaseClass* s = w_.ExerciseForms()[size_t(n)];
        if (!s)
            continue;
        // Judging note lengths removes the microphone from forms 4 and 5, both as a user choice
        // and as a forced option; switching it off gives both back.
        if (on) {
            s->Permissions.UserChoice &= ~AnswerOption::Microphone;
            s->Permissions.Forced &= ~AnswerOption::Microphone;
        } else {
            s->Permissions.UserChoice |= AnswerOption::Microphone;
            s->Permissions.Forced |= AnswerOption::Microphone;
        }
    }
    // Microphone answers are switched off as the user does it: the item unchecks and its handler runs.
    QAction* microphone = CommandAction(w_, "Action_AnswerInput_Microphone");
    // The action is enabled first because a disabled action does not trigger. The trigger then
    // unchecks it and runs its handler as a user's click would.
    if (on && microphone->isChecked()) {
        microphone->setEnabled(true);
        microphone->trigger();
    }
    // Finally the microphone item follows the shown screen's permission.
    if (TExerciseBaseClass* s = w_.CurrentScreen())
        microphone->setEnabled(s->Permissions.UserChoice & AnswerOption::Microphone);
}

// ---------------------------------------------------------------- fretboard

void TNoteCommands::GuitarTuningClick(int tag)
{
    // A tag outside the tuning table is ignored.
    if (tag < 0 || tag >= GuitarTuningCount)
        return;
    // Instrument classes above 5 share slot 5 of FretInstrumentPrograms.
    auto classOf = [](int index) { return std::min<int>(GuitarTunings[size_t(index)].InstrumentClass, 5); };
    const int before = std::min<int>(Settings.GuitarTuning, GuitarTuningCount - 1);
    // The current sound is saved under the old tuning's class before the switch, and the new
    // class's saved program is loaded. Example: going from a class 0 tuning to a class 2 tuning
    // saves the program in slot 0 and makes slot 2's program the guitar sound.
    Settings.FretInstrumentPrograms[classOf(before)] = Settings.GuitarSound.Program;
    Settings.GuitarTuning = uint8_t(tag);
    const uint16_t program = Settings.FretInstrumentPrograms[classOf(tag)];
    Settings.GuitarSound.Program = program;
    Settings.GuitarOctaveLower = GuitarTunings[size_t(tag)].Flags[0];
    // A program change is sent only when that option is on and an output is open.
    if (Settings.SendProgramChange && MidiOut)
        MidiOut->ProgramChange(uint8_t(program), uint8_t(Settings.GuitarSound.Channel));
    GuitarTuningItems[size_t(tag)]->setChecked(true);
    // The guitar answer item is named after the instrument class; an empty or out-of-range name
    // leaves its text unchanged.
    const LangString name = FretInstrumentNames.InRange(classOf(tag)) ? FretInstrumentNames[classOf(tag)]
                                                                      : LangString();
    if (!name.empty())
        CommandAction(w_, "Action_AnswerInput_Guitar")->setText(LanguageToDisplay(name));
    if (tag == CustomTuningIndex) {
        // The custom tuning is edited first; after Cancel the stored one applies unchanged.
        RunCustomTuningEditor(w_);
        // The custom tuning's own octave flag replaces the one taken from the tuning table.
        Settings.GuitarOctaveLower = Settings.CustomTuningLower;
        TakeCustomTuning(Settings.CustomTuning);
    }
    // The tuning is applied before the shown screen is laid out again, so the fretboard is
    // arranged for the new strings.
    SetGuitarTuning(tag);
    if (auto* screen = dynamic_cast<tInstrumentExercise*>(w_.CurrentScreen())) {
        screen->ArrangeLayout();
        if (screen->Guitar && screen->Guitar->FretboardBox)
            screen->Guitar->FretboardBox->update();
    }
}

void TNoteCommands::LefthandedClick()
{
    LeftHanded = !LeftHanded;
    Menub_Guitar_Lefthanded->setChecked(LeftHanded);
    // Bit 0 of FretboardOptions holds left-handedness; the other bits are kept.
    Settings.FretboardOptions = uint8_t((Settings.FretboardOptions & ~1u) | (LeftHanded ? 1u : 0u));
    if (auto* screen = dynamic_cast<tInstrumentExercise*>(w_.CurrentScreen()); screen && screen->Guitar) {
        screen->Guitar->ArrangeFretboard();
        if (screen->Guitar->FretboardBox)
            screen->Guitar->FretboardBox->update();
    }
}

void TNoteCommands::ShowDotsClick()
{
    ShowDots = !ShowDots;
    Menub_Guitar_ShowDots->setChecked(ShowDots);
    // Bit 1 of FretboardOptions holds the fret dots; the other bits are kept.
    Settings.FretboardOptions = uint8_t((Settings.FretboardOptions & ~2u) | (ShowDots ? 2u : 0u));
    if (auto* screen = dynamic_cast<tInstrumentExercise*>(w_.CurrentScreen());
        screen && screen->Guitar && screen->Guitar->FretboardBox)
        screen->Guitar->FretboardBox->update();
}

} // namespace kv
