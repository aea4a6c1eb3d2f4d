/*
 * Builds the twelve exercise screens through each layer's factory function and stores each one in
 * Forms under its exercise number. The screen-specific operations the main window may call are
 * bound into the matching Calls entry as lambdas over the screen pointer. Each screen's texts are
 * also tied to the language identifier table: the question-command captions for every screen, plus
 * the prompt and answer-line texts for pitch screens. Those callbacks write straight into the
 * screens on every language load, so each screen is registered as their owner and removed when it
 * is destroyed. Every slot 1..12 must be filled or creation throws, and all screens are returned
 * hidden.
 */
#include "shell/main_window/exercise_screens.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "exercises/akkord.h"
#include "exercises/clap_screens.h"
#include "exercises/interval_comparison.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_mark_screens.h"
#include "exercises/rhythm_reading.h"
#include "engine/clap_pad.h"
#include "engine/shell_hooks.h"

#include <QLabel>
#include <QTimer>
#include <array>
#include <stdexcept>
#include <string>

namespace kv {

namespace {

// The language file's names of a screen's five question commands (new question, repeat, the two
// commands of the exercise, stop), by exercise number 1..12.
std::array<int, 5> QuestionCaptionIdentifiers(int exercise)
{
    // These defaults are shared by slot: new question, repeat, the two exercise commands, stop.
    // The cases below replace only the slots an exercise words differently; rhythm dictation, for
    // example, changes slot 3 alone and keeps the other four.
    std::array<int, 5> ids{205, 210, 807, 265, 805};
    switch (exercise) {
    case NumberOf(TExercise::IntervalComparison):
        ids[2] = 605;
        ids[3] = 607;
        break;
    case NumberOf(TExercise::RhythmImitation):
        ids[1] = 808;
        ids[3] = 809;
        break;
    case NumberOf(TExercise::RhythmReading):
        ids[1] = 1008;
        ids[3] = 1010;
        break;
    case NumberOf(TExercise::RhythmErrorDetection):
        ids[1] = 1210;
        ids[2] = 1212;
        ids[3] = 1215;
        break;
    case NumberOf(TExercise::RhythmDictation):
        ids[3] = 809;
        break;
    default:
        break;
    }
    return ids;
}

// Registers the five captions for one screen; it is called once per screen, after all screens
// exist.
void RegisterQuestionCaptions(int exercise, TExerciseBaseClass* screen)
{
    // English names stand until the language file gives its own.
    static const char* const fallback[5] = {"New question", "Repeat", "Play", "Answer", "Stop"};
    const std::array<int, 5> ids = QuestionCaptionIdentifiers(exercise);
    for (int i = 0; i < 5; ++i) {
        // Only an empty caption gets the English fallback, so a caption the screen set itself is
        // kept.
        if (screen->ButtonStates[size_t(i)].Caption.isEmpty())
            screen->ButtonStates[size_t(i)].Caption = QString::fromLatin1(fallback[i]);
        LanguageIdentifierTable().Add(
            LanguageGroupMain, ids[size_t(i)], "ButtonStates.Caption",
            [screen, i](const LangString& text) {
                // An empty language entry is ignored, which leaves the fallback or the earlier
                // caption in place instead of blanking the button.
                if (!text.empty())
                    screen->ButtonStates[size_t(i)].Caption = LanguageToDisplay(text);
            },
            screen);
    }
    // The callbacks capture the raw screen pointer. Dropping every entry the screen owns when it
    // is destroyed keeps a later language load from writing into a freed screen.
    QObject::connect(screen, &QObject::destroyed, [screen] { LanguageIdentifierTable().RemoveOwner(screen); });
}

// The pitch screens' texts from the language file.
void RegisterPitchTexts(int exercise, TAkkord* screen)
{
    // Zero means the exercise has no prompt entry (any exercise not listed below), and then no
    // InfoText callback is registered.
    int prompt = 0;
    switch (exercise) {
    case NumberOf(TExercise::ChordId):
        prompt = 211;
        break;
    case NumberOf(TExercise::IntervalId):
        prompt = 411;
        break;
    case NumberOf(TExercise::ChordInversion):
        prompt = 1411;
        break;
    case NumberOf(TExercise::Scales):
        prompt = 1611;
        break;
    case NumberOf(TExercise::MelodicDictation):
        prompt = 1811;
        break;
    case NumberOf(TExercise::ChordProgression):
        prompt = 2011;
        break;
    default:
        break;
    }
    TIdentifierTable& table = LanguageIdentifierTable();
    if (prompt)
        table.Add(
            LanguageGroupMain, prompt, "InfoText",
            [screen](const LangString& text) { screen->InfoText = LanguageToDisplay(text); }, screen);
    // The caption of the answer line (it names the notes as they come in), and the progression
    // screen's label in front of its chord qualities.
    if (exercise == TExercise::ChordProgression) {
        // Only this entry is registered with the Colon decoration. The label text is set here as
        // well as stored, because the label already exists when a language is loaded.
        table.Add(
            LanguageGroupMain, 2013, "Label_ChordQuality", TLanguageDecoration::Colon,
            [screen](const LangString& text) {
                screen->ChordQualityCaption = LanguageToDisplay(text);
                if (auto* label = screen->findChild<QLabel*>(QStringLiteral("Label_ChordQuality"))) {
                    // The row takes the width of the new caption, which is never cut short.
                    label->setText(screen->ChordQualityCaption);
                    // Fixing the minimum width at the size hint keeps the layout from squeezing
                    // the new text, and adjusting the parent row lets it grow to fit.
                    label->setMinimumWidth(label->sizeHint().width());
                    if (QWidget* row = label->parentWidget())
                        row->adjustSize();
                }
            },
            screen);
    } else {
        // The line is out of sight until notes come in.
        if (screen->InfoLabel2)
            screen->InfoLabel2->hide();
        // The callback checks InfoLabel2 again because it runs on every later language load, not
        // only now.
        table.Add(
            LanguageGroupMain, 267, "InfoLabel2",
            [screen](const LangString& text) {
                if (screen->InfoLabel2)
                    screen->InfoLabel2->setText(LanguageToDisplay(text));
            },
            screen);
    }
}

// One tick of the main window's LightDisplaytime timer for the screen's on-screen piano.
void PianoLightTick(tInstrumentExercise& screen)
{
    // A screen without an on-screen piano has nothing to light, so the tick does nothing.
    if (screen.Piano)
        screen.Piano->LightTimerTick();
}

} // namespace

TExerciseScreens CreateExerciseScreens(QWidget* parent)
{
    // Forms and Calls are indexed by exercise number, and slot 0 stays empty. A member of a Calls
    // entry that is left unset means the screen lacks that operation.
    TExerciseScreens screens;
    // The pitch screens: chord, interval, inversion, scale, melody, progression and singing.
    for (auto [n, screen] : CreatePitchScreens(parent)) {
        screens.Forms[size_t(n)] = screen;
        TScreenCalls& calls = screens.Calls[size_t(n)];
        // All these lambdas hold plain screen pointers, so they are valid only while the screens
        // live.
        calls.UpdateInstrumentPanels = [screen](uint8_t mask) { screen->UpdateInstrumentPanels(mask); };
        calls.BuildAnswerButtons = [screen] { screen->BuildAnswerButtons(); };
        calls.BlinkTick = [screen] { screen->Timer1Timer(); };
        calls.LightTick = [screen] { PianoLightTick(*screen); };
        calls.SetNoteIdentification = [screen](int mode) { screen->NoteIdentification = mode; };
        calls.MicrophoneTone = [screen](int note) { screen->MicrophoneTone(note); };
        calls.EndHeldTone = [screen](bool remove, bool discard) { screen->EndHeldTone(remove, discard); };
        // Copies items 1..120 of the screen's model into a value. Slot 0 of Results and Names
        // stays zero and empty, matching the 1-based item numbering.
        calls.ItemResults = [screen] {
            TScreenItemResults r;
            r.FixedItemCount = screen->Model.FixedItemCount;
            for (size_t i = 1; i < r.Results.size(); ++i) {
                r.Results[i] = screen->Model.Items[i].ItemResult;
                r.Names[i] = screen->Model.Items[i].Name;
            }
            return r;
        };
        RegisterPitchTexts(n, screen);
    }
    // Interval comparison.
    if (TIntervalSam* screen = CreateIntervalComparisonScreen(parent)) {
        screens.Forms[3] = screen;
        TScreenCalls& calls = screens.Calls[3];
        calls.UpdateInstrumentPanels = [screen](uint8_t mask) { screen->UpdateInstrumentPanels(mask); };
        calls.BlinkTick = [screen] { screen->Timer1Timer(); };
        calls.LightTick = [screen] { PianoLightTick(*screen); };
        // When time runs out, the answer is checked as if choice 0 had been given.
        calls.TimeLimitExpired = [screen] { screen->CheckAnswer(0); };
    }
    // The clapping screens: rhythm imitation and rhythm reading.
    for (auto [n, screen] : CreateClapScreens(parent)) {
        screens.Forms[size_t(n)] = screen;
        TScreenCalls& calls = screens.Calls[size_t(n)];
        // Each concrete clap screen type is found by dynamic_cast to reach its own members. A
        // screen of neither type gets only the pad repaint.
        if (auto* imitation = dynamic_cast<TRhythmImitation*>(screen)) {
            calls.TimeLimitExpired = [imitation] { imitation->EvaluateClaps(); };
            calls.MicrophoneClap = [imitation](int64_t time) {
                // A heard clap counts as a press at the given time, and the clap animation timer
                // is started so the pad shows it.
                imitation->ClapDown(1, time, 0);
                imitation->Timer_ClapAni->start();
            };
        } else if (auto* reading = dynamic_cast<TRhythmReading*>(screen)) {
            calls.TimeLimitExpired = [reading] { reading->EvaluateClaps(); };
            calls.MicrophoneClap = [reading](int64_t time) {
                reading->ClapDown(1, time, 0);
                reading->Timer_ClapAni->start();
            };
        }
        // When ClapControl is null, the repaint is skipped.
        calls.RepaintClapPad = [screen] {
            if (screen->ClapControl)
                screen->ClapControl->update();
        };
    }
    // Rhythm error detection and rhythm dictation.
    for (auto [n, screen] : CreateRhythmMarkScreens(parent))
        screens.Forms[size_t(n)] = screen;
    // This runs after every layer has made its screens, so an empty slot means a layer did not
    // deliver its exercise. The exception stops creation instead of leaving a null Form for later
    // calls.
    for (int n = 1; n <= 12; ++n) {
        if (!screens.Forms[size_t(n)])
            throw std::logic_error("exercise screen " + std::to_string(n) + " was not made");
        RegisterQuestionCaptions(n, screens.Forms[size_t(n)]);
        // Every screen is returned hidden, whatever state its layer left it in.
        screens.Forms[size_t(n)]->hide();
    }
    return screens;
}

} // namespace kv
