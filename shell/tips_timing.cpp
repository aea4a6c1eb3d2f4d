// TKvintarisMain: when the tips the screens offer are shown. A plain tip comes at most once per run
// (so never twice in one visit of a screen); the tip about the answer inputs waits until the screen
// has been entered and shows its question buttons, and tips offered while an answer's feedback is
// fresh wait for the next question.
#include "shell/main_window.h"

#include "engine/navigation.h"
#include "shell/tips_window.h"

#include <QApplication>
#include <QEvent>

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kv {

bool TKvintarisMain::OfferTip(int tipNo, bool asQuestion, bool defaultResult)
{
    if (asQuestion || tipNo < 0 || tipNo > 11)
        return ShowTip(uint8_t(std::clamp(tipNo, 0, 255)), asQuestion, defaultResult);
    if (TipsThisRun & (1u << tipNo))
        return defaultResult;
    TipsThisRun |= 1u << tipNo;
    const int exercise = CurrentExercise;
    if (tipNo == 8 || ChangingExercise) {
        // After the exercise change, when the screen stands with its buttons.
        QPointer<TKvintarisMain> self(this);
        QTimer::singleShot(0, this, [self, tipNo, exercise] {
            if (self && self->CurrentExercise == exercise && !self->ChangingExercise)
                ShowTip(uint8_t(tipNo), false, false);
        });
        return defaultResult;
    }
    // Anything else (after an answer, a timer's tip) waits for the next question.
    if (std::find(PendingTips.begin(), PendingTips.end(), tipNo) == PendingTips.end())
        PendingTips.push_back(tipNo);
    return defaultResult;
}

void TKvintarisMain::OfferStartPageTip()
{
    if (TipsThisRun & 1u)
        return;
    // A moment after the menu shows, so that the student sees the page the tip speaks of; a window
    // in front is waited for; a student who has left the menu meanwhile gets it on the next return.
    QPointer<TKvintarisMain> self(this);
    QTimer::singleShot(StartPageTipDelayMs, this, [self] {
        if (!self || (self->TipsThisRun & 1u) || self->CurrentExercise != 0 || self->ChangingExercise)
            return;
        if (QApplication::activeModalWidget()) {
            self->OfferStartPageTip();
            return;
        }
        self->TipsThisRun |= 1u;
        ShowTip(0, false, false);
    });
}

void TKvintarisMain::ShowPendingTips()
{
    const std::vector<int> tips = std::move(PendingTips);
    PendingTips.clear();
    for (int tip : tips)
        ShowTip(uint8_t(tip), false, false);
}

void TKvintarisMain::Action_ExCtrl_NewQuestionHint(bool& canShow)
{
    canShow = false;  // the question commands show no hints
}

namespace {
// Asks the main window whether a question command's button may show its hint.
class QuestionHintFilter : public QObject {
public:
    explicit QuestionHintFilter(TKvintarisMain& window) : QObject(&window), window_(window) {}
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
