// TKvintarisMain: what the command handlers ask of the window: the login user, the screen in front
// and its permissions, and which tool windows and page show. These routines call no handler, so the
// handlers (questions, switching, results, tutor, setup files, note entry and exercise options) reach
// the window through them without coming back round to the window's creation and events.
#include "core/exercise_numbers.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/exercise_base.h"
#include "shell/main_window/main_window.h"

#include <QStackedWidget>

namespace kv {

// ---------------------------------------------------------------- the login user

uint16_t TKvintarisMain::CurrentUserId() const { return CurrentUser ? CurrentUser->Rec.UserId : uint16_t{1}; }

std::string TKvintarisMain::CustomExerciseFileName() const
{
    return CurrentUser ? udata::Get(CurrentUser->Rec.CustomSetupFile) : std::string();
}

std::string TKvintarisMain::OtherTutorFileName() const
{
    return CurrentUser ? udata::Get(CurrentUser->Rec.Tutor.CustomFile) : std::string();
}

int32_t TKvintarisMain::TutorKind() const { return CurrentUser ? CurrentUser->Rec.Tutor.Kind : 0; }

// ---------------------------------------------------------------- the screen in front

TExerciseBaseClass* TKvintarisMain::CurrentScreen() const
{
    return IsExerciseNumber(currentExercise_) ? exerciseForms_[currentExercise_] : nullptr;
}

TAnswerPermissions TKvintarisMain::CurrentPermissions() const
{
    const TExerciseBaseClass* screen = CurrentScreen();
    return screen ? screen->Permissions : OverviewPermissions();
}

// ---------------------------------------------------------------- screens, tool windows and pages

const TResultInfo* TKvintarisMain::CurrentResult(int exercise) const
{
    return IsExerciseNumber(exercise) ? CurrentResults[size_t(exercise)].get() : nullptr;
}

void TKvintarisMain::SetExerciseScreen(int n, TExerciseBaseClass* form, const TScreenCalls& calls)
{
    if (!IsExerciseNumber(n))
        return;
    exerciseForms_[size_t(n)] = form;
    screenCalls_[size_t(n)] = calls;
}

void TKvintarisMain::SetToolWindow(int index, QWidget* w)
{
    if (index >= 0 && index < int(toolWindows_.size()))
        toolWindows_[size_t(index)] = w;
}

void TKvintarisMain::SetToolWindowVisible(int index, bool fromSettings)
{
    if (index < 0 || index >= 16)
        return;
    QWidget* w = toolWindows_[static_cast<size_t>(index)];
    if (!w)
        return;
    bool visible = fromSettings && Settings.Toolbars[index].Visible != 0;
    if (w->isHidden() == visible)
        w->setVisible(visible);
}

void TKvintarisMain::ShowMaximizedQuietly(QWidget* page)
{
    if (page && pages_->indexOf(page) >= 0)
        pages_->setCurrentWidget(page);
}

} // namespace kv
