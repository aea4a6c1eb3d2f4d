// TKvintarisMain: when the tips the screens offer are shown. A plain tip comes at most once per run,
// between questions (the screen just entered, or the student asking for the next question), only on
// a screen it speaks of, and beside the exercise: it never stops the exercise nor takes its keyboard.
#include "shell/main_window/main_window.h"

#include "core/exercise_numbers.h"
#include "engine/navigation.h"
#include "shell/main_window/exercise_switching.h"
#include "shell/windows/tips_window.h"

#include <QApplication>
#include <QEvent>

#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace kv {

bool TipSpeaksOfExercise(int tipNo, int exercise)
{
    switch (tipNo) {
    case 7:
        return exercise == TExercise::ChordProgression; // entering a chord of a progression
    case 8:
        return IsPitchScreen(exercise); // the answer inputs of the pitch screens
    case 9:
        return HasAnswerButtons(exercise) && exercise != TExercise::MelodicDictation; // the answer buttons
    case 10:
        return IsExerciseNumber(exercise) && exercise != TExercise::RhythmReading; // automatic question, play limit
    default:
        return IsExerciseNumber(exercise);
    }
}

bool TKvintarisMain::OfferTip(int tipNo, bool asQuestion, bool defaultResult)
{
    // A question, and the melody options' tip on the note values "ticked here", belong to the window
    // in front at this moment: they come at once.
    if (asQuestion || tipNo < 0 || tipNo > 11 || tipNo == MelodyOptionsTip)
        return ShowTip(uint8_t(std::clamp(tipNo, 0, 255)), asQuestion, defaultResult);
    if (TipsThisRun & (1u << tipNo))
        return defaultResult;
    TipsThisRun |= 1u << tipNo;
    if (std::find(PendingTips.begin(), PendingTips.end(), tipNo) == PendingTips.end())
        PendingTips.push_back(tipNo);
    if (tipNo == 8 || changingExercise_) {
        // After the exercise change, when the screen stands with its buttons and before its first
        // question.
        QPointer<TKvintarisMain> self(this);
        const int exercise = currentExercise_;
        QTimer::singleShot(0, this, [self, exercise] {
            if (self && self->currentExercise_ == exercise && !self->changingExercise_)
                self->ShowPendingTips();
        });
    }
    // Anything else (after an answer, a timer's tip) waits for the next question.
    return defaultResult;
}

namespace {
// Notes whether the student has pressed a key or a mouse button in the main window since the start
// page came in front.
class StartPageWatch : public QObject {
public:
    explicit StartPageWatch(QWidget& window)
        : QObject(&window)
        , window_(window)
    {
        setObjectName(QStringLiteral("StartPageWatch"));
        qApp->installEventFilter(this);
    }
    bool Acted() const { return acted_; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == &window_)
                acted_ = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget& window_;
    bool acted_ = false;
};
} // namespace

void TKvintarisMain::OfferStartPageTip()
{
    constexpr uint32_t welcome = 1u << WelcomeTip;
    if (TipsThisRun & welcome)
        return;
    // A moment after the menu shows, so that the student sees the page the tip speaks of; a window
    // in front is waited for; a student who has left the menu meanwhile gets it on the next return.
    // A student who has begun on the page meanwhile (a click, a key) is not stopped by it: a window
    // coming up under the pointer would take the clicks meant for the page. It waits for the next
    // return too.
    delete findChild<StartPageWatch*>(QStringLiteral("StartPageWatch"), Qt::FindDirectChildrenOnly);
    QPointer<StartPageWatch> watch(new StartPageWatch(*this));
    QPointer<TKvintarisMain> self(this);
    QTimer::singleShot(StartPageTipDelayMs, this, [self, watch] {
        if (!self || !watch)
            return; // offered again meanwhile: that offer decides
        const bool acted = watch->Acted();
        if ((self->TipsThisRun & welcome) || self->currentExercise_ != 0 || self->changingExercise_ || acted) {
            delete watch;
            return;
        }
        if (QApplication::activeModalWidget()) {
            self->OfferStartPageTip();
            return;
        }
        delete watch;
        self->TipsThisRun |= welcome;
        ShowTip(WelcomeTip, false, false);
    });
}

void TKvintarisMain::ShowPendingTips()
{
    // One tip at a time; a tip about another screen waits for that screen, and every tip for a window
    // that stops the program (the end of a lesson, the next lesson's introduction) to be gone.
    if (QApplication::activeModalWidget())
        return;
    for (auto it = PendingTips.begin(); it != PendingTips.end(); ++it) {
        if (!TipSpeaksOfExercise(*it, currentExercise_))
            continue;
        if (TipformShowing())
            return;
        const int tip = *it;
        QWidget* beside = Pages() && Pages()->currentWidget() ? Pages()->currentWidget() : this;
        // A tip finds no room on a page crowded to its edges: it waits for the next question.
        if (!ShowTipAside(uint8_t(tip), beside) && TipWanted(uint8_t(tip)))
            return;
        PendingTips.erase(std::find(PendingTips.begin(), PendingTips.end(), tip));
        return;
    }
}

void TKvintarisMain::Action_ExCtrl_NewQuestionHint(bool& canShow)
{
    canShow = false; // the question commands show no hints
}

namespace {
// Asks the main window whether a question command's button may show its hint.
class QuestionHintFilter : public QObject {
public:
    explicit QuestionHintFilter(TKvintarisMain& window)
        : QObject(&window)
        , window_(window)
    { }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            bool canShow = true;
            window_.Action_ExCtrl_NewQuestionHint(canShow);
            if (!canShow)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TKvintarisMain& window_;
};
} // namespace

void TKvintarisMain::InstallQuestionHintHandler()
{
    auto* filter = new QuestionHintFilter(*this);
    for (auto* button : NavigationButtons)
        if (button)
            button->installEventFilter(filter);
}

} // namespace kv
