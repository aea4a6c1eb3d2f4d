/*
 * Assembles the twelve exercise screens. The pitch layer supplies its own screens, and their extra
 * operations are bound into TScreenCalls as lambdas that capture the screen pointer. Every slot
 * from 1 to 12 still empty gets a TUnavailableExercise, which is made and set up here, and every
 * screen is hidden. An unavailable page keeps five question-command captions. It registers two
 * language callbacks with itself as owner and withdraws them when it is destroyed.
 */
#include "shell/exercise_screens.h"

#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "engine/shell_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kv {

TUnavailableExercise::TUnavailableExercise(QWidget* parent) : TExerciseBaseClass(parent)
{
    setObjectName("UnavailableExercise");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 72, 24, 24);
    layout->addStretch(1);
    title_ = new QLabel(this);
    QFont f = title_->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title_->setFont(f);
    title_->setAlignment(Qt::AlignCenter);
    note_ = new QLabel(QStringLiteral("This exercise is not available yet."), this);
    note_->setAlignment(Qt::AlignCenter);
    note_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title_);
    layout->addWidget(note_);
    layout->addStretch(2);
    // The question commands keep their names here although none of them is available; the names
    // the language file has come from it.
    const char* const captions[5] = {"New question", "Repeat", "Play", "Answer", "Stop"};
    for (int i = 0; i < 5; ++i)
        ButtonStates[size_t(i)].Caption = QString::fromLatin1(captions[i]);
    // Identifiers 205 and 210 update captions 0 and 1 through the captured i; empty language text
    // keeps the built-in caption.
    const int identifiers[2] = {205, 210};
    for (int i = 0; i < 2; ++i)
        LanguageIdentifierTable().Add(LanguageGroupMain, identifiers[i], "TUnavailableExercise.Caption",
                                      [this, i](const LangString& text) {
                                          if (!text.empty())
                                              ButtonStates[size_t(i)].Caption = LanguageToDisplay(text);
                                      }, this);
}

// The callbacks capture this, so they must leave the table before the page is gone.
TUnavailableExercise::~TUnavailableExercise() { LanguageIdentifierTable().RemoveOwner(this); }

void TUnavailableExercise::SetTitle(const QString& title)
{
    QString t = title;
    // Every "&" is removed, a literal "&&" included: "R&&B" shows as "RB".
    t.remove(QLatin1Char('&'));
    title_->setText(t);
}

void TUnavailableExercise::SetExerciseSetup()
{
    // Permissions are copied before the base call; when the setup has none for this exercise, the
    // previous ones stay.
    if (const TAnswerPermissions* p = PermissionsOf(ExerciseSetup, ExerciseNumber))
        Permissions = *p;
    TExerciseBaseClass::SetExerciseSetup();
}

void TUnavailableExercise::AutoNewQuestTimerTimer(QObject*)
{
    // No question ever comes: the timer stops.
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
}

void TUnavailableExercise::ActivateExercise()
{
    TExerciseBaseClass::ActivateExercise();
    // The base activation runs first; null slots in NavigationButtons are skipped.
    for (auto* b : NavigationButtons)
        if (b)
            b->hide();
}

void TUnavailableExercise::DeactivateExercise()
{
    TExerciseBaseClass::DeactivateExercise();
    for (auto* b : NavigationButtons)
        if (b)
            b->show();
}

TExerciseScreens CreateExerciseScreens(QWidget* parent)
{
    TExerciseScreens screens;
    // The pitch screens: chord, interval, inversion, scale, melody, progression and singing.
    for (auto [n, screen] : CreatePitchScreens(parent)) {
        screens.Forms[size_t(n)] = screen;
        TScreenCalls& calls = screens.Calls[size_t(n)];
        calls.UpdateInstrumentPanels = [screen](uint8_t mask) { screen->UpdateInstrumentPanels(mask); };
        calls.BuildAnswerButtons = [screen] { screen->BuildAnswerButtons(); };
        calls.BlinkTick = [screen] { screen->Timer1Timer(); };
        calls.SetNoteIdentification = [screen](int mode) { screen->NoteIdentification = mode; };
    }
    // Slot 0 is never filled; only 1 to 12 are used.
    for (int n = 1; n <= 12; ++n) {
        if (!screens.Forms[size_t(n)]) {
            screens.Forms[size_t(n)] = new TUnavailableExercise(parent);
            // FormCreate is called here only for pages made here; the pitch layer prepares its own
            // screens.
            screens.Forms[size_t(n)]->FormCreate();
        }
        // Pitch screens are hidden too, so every screen starts out of sight.
        screens.Forms[size_t(n)]->hide();
    }
    return screens;
}

} // namespace kv
