// TKvintarisMain: tutor mode. Switching it on and off, opening another tutor, applying the current
// lesson to a screen, the lesson display and the end of a lesson at its question count.
#include "core/exercise_numbers.h"
#include "shell/main_window/main_window.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_setup.h"
#include "core/high_scores.h"
#include "core/language_loader.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/tutor_progress.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "shell/windows/exercise_menu.h"
#include "shell/tutor/high_score_dialog.h"
#include "shell/main_window/menu_bar.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/tutor/tutor_pictures.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

#include <cstring>

namespace kv {

namespace {

// The tutor's picture in the tutor window; a click asks for the lesson information.
class TutorHeadButton : public QWidget {
public:
    TutorHeadButton(QWidget* parent, std::function<void()> click)
        : QWidget(parent)
        , click_(std::move(click))
    {
        // The widget keeps only the click callback; its fixed 29 by 27 size matches the rectangle
        // paintEvent draws into, so the toolbar gives it the same room whether the picture or the
        // drawn head is used.
        setFixedSize(29, 27);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Each paint asks the shell for picture 1 again; when that gives a null pixmap, DrawTutorHead
    // draws the plain head into the same 29 by 27 rectangle instead.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPixmap picture = Shell().PngImage(1);
        if (!picture.isNull())
            p.drawPixmap(QRect(0, 0, 29, 27), picture);
        else
            DrawTutorHead(p, QRect(0, 0, 29, 27), TutorHeadKind::Plain);
    }
    // A press of any mouse button fires the callback, not only the left one; with no callback set,
    // the press does nothing.
    void mousePressEvent(QMouseEvent*) override
    {
        if (click_)
            click_();
    }

private:
    std::function<void()> click_;
};

// The object name is set so that findChild lookups by name, as in SetTutorActionStates, can find
// the command; a shortcut is set only when a non-empty key sequence is passed, and the default
// passes none.
QAction* NewAction(QObject* parent, const char* name, const char* text, const QKeySequence& key = {})
{
    auto* a = new QAction(QString::fromLatin1(text), parent);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

// Gives zero for any number IsExerciseNumber rejects, so callers check for a count above zero
// before indexing LessonLists with that exercise.
int LessonCount(int exercise) { return IsExerciseNumber(exercise) ? int(LessonLists[size_t(exercise)].size()) : 0; }

} // namespace

// ---------------------------------------------------------------- commands

void TKvintarisMain::CreateTutorCommands()
{
    // The commands stand in the window's command table; the tutor serves them.
    Action_Tutor = ConnectCommand(*this, "Action_Tutor", [this] { Action_TutorExecute(); });
    Action_Tutor_Open = ConnectCommand(*this, "Action_Tutor_Open", [this] { Action_Tutor_OpenExecute(); });
    Action_Tutor_LessonInfo = ConnectCommand(*this, "Action_Tutor_LessonInfo",
                                             [this] { Action_Tutor_LessonInfoExecute(); });
    Action_Highscore = ConnectCommand(*this, "Action_Highscore", [this] { Action_HighscoreExecute(); });
    Action_LoginUserInfo = ConnectCommand(*this, "Action_LoginUserInfo", [this] { Action_LoginUserInfoExecute(); });
    // Any command the table did not provide is created here with its object name and a default
    // caption, and added to the window, so every later line may dereference these five members.
    auto ensure = [this](QAction*& a, const char* name, const char* text) {
        if (!a) {
            a = NewAction(this, name, text);
            addAction(a);
        }
    };
    ensure(Action_Tutor, "Action_Tutor", "&Course");
    ensure(Action_Tutor_Open, "Action_Tutor_Open", "&Open course...");
    ensure(Action_Tutor_LessonInfo, "Action_Tutor_LessonInfo", "&Lesson information");
    ensure(Action_Highscore, "Action_Highscore", "&High scores");
    ensure(Action_LoginUserInfo, "Action_LoginUserInfo", "&User properties...");
    // The tutor command is a toggle whose checked state UpdateTutorMode reads; it and the lesson
    // information start disabled, and SetTutorActionStates later enables the lesson information
    // only while a tutor runs.
    Action_Tutor->setCheckable(true);
    Action_Tutor->setEnabled(false);
    Action_Tutor_LessonInfo->setEnabled(false);

    // The tutor window: the tutor's picture, tutor mode and the lesson information.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolWin_Tutor"));
    bar->setWindowTitle(QStringLiteral("Course"));
    // A click on the head triggers the lesson information only while that command is enabled, so
    // the picture follows the same rule as the toolbar button.
    PaintBox_TutorHead = new TutorHeadButton(bar, [this] {
        if (Action_Tutor_LessonInfo->isEnabled())
            Action_Tutor_LessonInfo->trigger();
    });
    PaintBox_TutorHead->setObjectName(QStringLiteral("PaintBox_TutorHead"));
    bar->addWidget(PaintBox_TutorHead);
    bar->addAction(Action_Tutor);
    bar->addAction(Action_Tutor_LessonInfo);
    bar->addAction(Action_Highscore);
    addToolBar(Qt::TopToolBarArea, bar);
    toolWindows_[3] = bar;

    // The lesson introduction: made with the window, as the other forms of the tutor.
    auto* intro = new TTutorLessonIntro(this);
    intro->ChangeTutor = [this] { Action_Tutor_OpenExecute(); };
    // The order matters: screens with at least one answer are stored as tutor results before the
    // screen is reset, which would otherwise drop them; the counter is written only for tutor
    // kinds 0 to 2, the rows of Counters, and is then passed through TutorLessonCounter with the
    // lesson count before the lesson is applied and shown.
    intro->LessonChosen = [this](int exercise, int lesson) {
        const uint16_t answered = ScreensWithAnswers(1);
        if (answered)
            StoreScreenResults(answered, true);
        if (TExerciseBaseClass* screen = CurrentScreen())
            CallScreen("ResetExercise", [&] { screen->ResetExercise(true); });
        if (CurrentUser && TutorKind() >= 0 && TutorKind() <= 2) {
            CurrentUser->Rec.Tutor.Counters[TutorKind()][exercise] = lesson;
            TutorLessonCounter(CurrentUser->Rec.Tutor, exercise, LessonCount(exercise));
        }
        ApplyTutorLesson(exercise);
        ShowLessonInfo();
    };
    SetTutorLessonIntro(intro);
}

// While a tutor runs, loading, resetting and saving setups under another name are off; the setup
// command also needs the right to save setups and a chosen exercise, and saving needs unsaved
// changes. Commands not found by name are skipped.
void TKvintarisMain::SetTutorActionStates()
{
    const bool outside = !tutorRunning_;
    for (const char* name : {"Action_LoadExSetup", "Action_ResetResults", "Action_SaveAsExSetup"})
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(outside);
    if (QAction* a = findChild<QAction*>(QStringLiteral("Action_ExSetup")))
        a->setEnabled(outside && accessRights_.MaySaveExerciseSetups && currentExercise_ > 0);
    if (QAction* a = findChild<QAction*>(QStringLiteral("Action_SaveExSetup")))
        a->setEnabled(outside && setupModified_);
    // Another tutor may be opened from the exercise menu (exercise 0) or during tutor mode, never
    // while practising freely on a screen.
    Action_Tutor_Open->setEnabled(accessRights_.MayOpenOtherTutors && (currentExercise_ == 0 || tutorRunning_));
    Action_Tutor_LessonInfo->setEnabled(tutorRunning_);
}

// ---------------------------------------------------------------- storing the work of the screens

uint16_t TKvintarisMain::ScreensWithAnswers(int minimum) const
{
    // All 16 mask bits are asked for; found comes back with one bit per screen that has at least
    // minimum answers, bit n-1 standing for exercise n as in the masks built elsewhere here.
    uint16_t found = 0;
    AnsweredExercises(0xFFFF, minimum, found);
    return found;
}

// The tutor flag decides whether the stored answers count as tutor results; the third argument is
// always false on this path.
void TKvintarisMain::StoreScreenResults(uint16_t mask, bool tutor) { StoreExerciseResults(mask, tutor, false); }

// ---------------------------------------------------------------- tutor mode

int TKvintarisMain::CurrentLessonNumber(int exercise) const
{
    // With no user logged in there is no counter, and lesson 1 is reported.
    if (!CurrentUser)
        return 1;
    // The lesson count bounds the counter: a counter of 9 for an exercise with 6 lessons stands on
    // lesson 6, as ApplyTutorLesson's note says.
    return TutorLessonCounter(CurrentUser->Rec.Tutor, exercise, LessonCount(exercise));
}

void TKvintarisMain::Action_TutorExecute() { UpdateTutorMode(false); }

// With lessonOnly false the checked state of the tutor command switches the mode on or off first;
// either way the lesson step below then brings the front screen's lesson up to date and shows its
// introduction.
void TKvintarisMain::UpdateTutorMode(bool lessonOnly)
{
    if (!lessonOnly) {
        const bool on = Action_Tutor->isChecked();
        // 1.
        if (on && !AutosaveExerciseSetup()) {
            // A failed autosave unchecks the command again, so the toolbar does not show a mode
            // that never started.
            Action_Tutor->setChecked(false);
            return;
        }
        if (on) {
            // 3. Switched on: the user's tutor. A tutor that cannot be opened leaves tutor mode off at
            //    once; nothing was worked in tutor mode, so nothing is stored as tutor results.
            if (!CurrentUser || !OpenUserTutor(*CurrentUser, true)) {
                Action_Tutor->setChecked(false);
                tutorRunning_ = false;
                Settings.TutorMode = 0;
                SetTutorActionStates();
                ToolWin_ResultsResize();
                return;
            }
            tutorRunning_ = true;
            Settings.TutorMode = 1;
            ForgetHeldLessons();
            // From free practice only screens with five or more answers are offered for storing,
            // and they are stored as non-tutor results; the question is asked only when such
            // screens exist.
            const uint16_t answered = ScreensWithAnswers(5);
            if (answered
                && MessageBox(LangText98, LangText5008, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes)
                StoreScreenResults(answered, false);
            // Only exercises with lessons stay selectable, and all twelve screens restart so no
            // free-practice question carries into a lesson.
            EnableLessonExercises();
            for (int n = 1; n <= 12; ++n)
                if (TExerciseBaseClass* s = exerciseForms_[size_t(n)])
                    CallScreen("ResetExercise", [&] { s->ResetExercise(true); });
        } else {
            // 4. Switched off: the answered tutor questions are stored without asking.
            tutorRunning_ = false;
            Settings.TutorMode = 0;
            // The three question timers stop before the screens are reset, so none of them fires
            // into a screen being cleared.
            for (ShellTimer t :
                 {ShellTimer::AutoNewQuestion, ShellTimer::QuestionTimeLimit, ShellTimer::AutoRepeatQuestion})
                Timer(t)->stop();
            // Here a single answer is enough: NoticeUnfinishedLessons tells of half-done lessons,
            // unless that was already asked, before the answers are stored as tutor results.
            const uint16_t answered = ScreensWithAnswers(1);
            if (answered) {
                NoticeUnfinishedLessons();
                StoreScreenResults(answered, true);
            }
            for (int n = 1; n <= 12; ++n)
                if (TExerciseBaseClass* s = exerciseForms_[size_t(n)])
                    CallScreen("ResetExercise", [&] { s->ResetExercise(true); });
            ResetTutor();
            // The custom exercise comes back in place of the lessons' setups.
            const std::string own = CustomExerciseFileName();
            // The user's own setup file is used when the record asks for one and its name is not
            // empty; otherwise the autosaved setup in the private path is loaded.
            LoadExerciseSetup(
                CurrentUser && CurrentUser->Rec.OwnSetup && !own.empty() ? own : PrivatePath + AutosaveSetupName, true);
            // Every exercise becomes selectable again, undoing EnableLessonExercises, and the
            // captions lose their lesson text.
            for (int n = 1; n <= 12; ++n)
                if (exerciseActions_[size_t(n)])
                    exerciseActions_[size_t(n)]->setEnabled(true);
            SetExerciseCaptions(QString());
        }
        // 5.
        SetTutorActionStates();
        ToolWin_ResultsResize();
    }
    // The lesson step (there is no lesson without a loaded tutor).
    if (!tutorRunning_ || currentExercise_ == 0 || TutorFileName.empty())
        return;
    TExerciseBaseClass* screen = CurrentScreen();
    const int kind = TutorKind();
    if (kind >= 0 && kind <= 2 && screen) {
        // A screen holding another lesson number than the counter, such as -1 after
        // ForgetHeldLessons, gets the lesson applied; otherwise only the menus are refreshed.
        // Tutor kinds outside 0 to 2 have no counters and skip this test.
        if (CurrentLessonNumber(currentExercise_) != screen->TutorLessonNumber)
            ApplyTutorLesson(currentExercise_);
        else
            UpdateExerciseMenus();
    } else {
        UpdateExerciseMenus();
    }
    ShowLessonInfo();
    // The automatic question timer stops before the introduction; ShowTutorLessonIntro starts it
    // again only when the screen has a new question due.
    Timer(ShellTimer::AutoNewQuestion)->stop();
    ShowTutorLessonIntro(currentExercise_);
}

void TKvintarisMain::ForgetHeldLessons()
{
    // Lesson numbers count within one tutor: after another tutor is loaded no screen holds a lesson
    // of it, and each gets its lesson when it comes to the front.
    for (TExerciseBaseClass* s : exerciseForms_)
        if (s) {
            // -1 differs from any lesson number, so the next UpdateTutorMode applies the lesson
            // again; the pass mark is cleared with it.
            s->TutorLessonNumber = -1;
            s->LessonPassMark = 0;
        }
}

// asking picks the wording used before leaving (ending in a yes-or-no question) over the one used
// after; an empty text means there is nothing half-done.
LangString TKvintarisMain::UnfinishedLessonsText(bool asking) const
{
    // Leaving tutor mode starts every lesson over: a student who leaves one half-way is told (or,
    // before leaving, asked) knowing that the count begins again and that the answers are not lost.
    // The exercise just left comes first.
    struct Left {
        std::string Lesson, Exercise;
        int Answers;
    };
    std::vector<Left> left;
    // The last exercise, when valid, leads the order: with last exercise 4 the screens are read as
    // 4, 1, 2, 3, 5 up to 12.
    const int first = IsExerciseNumber(Settings.LastExercise) ? Settings.LastExercise : 0;
    std::vector<int> order;
    if (first)
        order.push_back(first);
    for (int n = 1; n <= 12; ++n)
        if (n != first)
            order.push_back(n);
    for (int n : order) {
        const TExerciseBaseClass* s = exerciseForms_[size_t(n)];
        // A lesson counts as left half-way only with at least one answer, fewer answers than its
        // question count, and a lesson number inside its list, which also keeps the LessonLists
        // index below in range; 7 answers of a 20-question lesson qualify, 0 or 20 do not.
        if (!s || s->AnsweredCount < 1 || s->AnsweredCount >= s->TutorQuestionCount || s->TutorLessonNumber < 1
            || s->TutorLessonNumber > LessonCount(n))
            continue;
        const QAction* action = exerciseActions_[size_t(n)];
        // The name comes from the exercise name table, else from the command's text with its &
        // accelerator marks removed, else it stays empty.
        const std::string exercise = !ExerciseNames[n].empty() ? std::string(ExerciseNames[n])
            : action ? DisplayToLanguage(action->text().remove(QLatin1Char('&')))
                     : std::string();
        left.push_back({udata::Get(LessonLists[size_t(n)][size_t(s->TutorLessonNumber - 1)]->Rec.Name), exercise,
                        int(s->AnsweredCount)});
    }
    if (left.empty())
        return {};
    // The language file has no identifier for this text (it reads identifiers below 6100 only).
    auto answers = [](int n) {
        // One answer takes the singular sentence; any larger count is formatted into the plural
        // one.
        return n == 1 ? LangString("The answer you gave is") : FormatLanguageText("The %d answers you gave are", {n});
    };
    // A single lesson gets one sentence naming it, its exercise and its answers; two or more get a
    // heading and one line each.
    if (left.size() == 1)
        return FormatLanguageText(asking ? "The lesson \"%s\" (%s) is not finished. %s kept in your results; the "
                                           "lesson starts again at its first question when you come back.\n\n"
                                           "Leave it and go back to the exercise overview?"
                                         : "You left the lesson \"%s\" (%s) before its end. %s kept in your "
                                           "results; the lesson starts again at its first question when you come "
                                           "back.",
                                  {left[0].Lesson, left[0].Exercise, answers(left[0].Answers)});
    LangString text = asking ? "These lessons are not finished:" : "You left these lessons before their end:";
    for (const Left& l : left)
        text += FormatLanguageText(l.Answers == 1 ? "\n\"%s\" (%s): %d answer" : "\n\"%s\" (%s): %d answers",
                                   {l.Lesson, l.Exercise, l.Answers});
    text += "\nThe answers you gave are kept in your results; each lesson starts again at its first question "
            "when you come back.";
    if (asking)
        text += "\n\nLeave them and go back to the exercise overview?";
    return text;
}

void TKvintarisMain::NoticeUnfinishedLessons()
{
    // The flag is consumed here: a student who already said yes in MayLeaveLessons is not told
    // again, and clearing it means a later switch-off tells again.
    const bool asked = lessonsLeaveAsked_;
    lessonsLeaveAsked_ = false;
    const LangString text = UnfinishedLessonsText(false);
    if (!asked && !text.empty())
        MessageBox(text, {}, MsgButtons::Ok, MsgIcon::Information);
}

// Gives true outside tutor mode or with no half-done lesson; otherwise asks, gives false on
// anything but Yes, and on Yes sets the flag that keeps NoticeUnfinishedLessons silent.
bool TKvintarisMain::MayLeaveLessons()
{
    lessonsLeaveAsked_ = false;
    if (!tutorRunning_)
        return true;
    const LangString text = UnfinishedLessonsText(true);
    if (text.empty())
        return true;
    if (MessageBox(text, {}, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return false;
    lessonsLeaveAsked_ = true;
    return true;
}

void TKvintarisMain::ShowTutorLessonIntro(int exercise)
{
    // The lesson ended while the student had its introduction in front (its last question ran out
    // there): that window now shows the lesson, and the exercise goes on (its working time too) once
    // it is closed.
    if (TTutorLessonIntro* intro = TutorLessonIntro(); intro && intro->isVisible()) {
        intro->Show(true, exercise);
        // The new lesson's first question comes as after its introduction, once the window is closed.
        if (TExerciseBaseClass* screen = CurrentScreen();
            screen && screen->AutoNewQuestion && screen->AutoNewQuestionDue())
            StartAutoNewQuestion(true);
        return;
    }
    // The working time is stopped across the introduction so the time it stands open is not
    // counted, and the automatic question timer starts only after it, when the screen has a
    // question due.
    TExerciseBaseClass* screen = CurrentScreen();
    if (screen)
        screen->StopStopwatch();
    if (TTutorLessonIntro* intro = TutorLessonIntro())
        intro->Show(true, exercise);
    if (screen) {
        screen->StartStopwatch();
        if (screen->AutoNewQuestion && screen->AutoNewQuestionDue())
            Timer(ShellTimer::AutoNewQuestion)->start();
    }
}

void TKvintarisMain::ApplyTutorLesson(int exercise)
{
    // Exercise 0 is the exercise menu and holds no lesson: a short message is shown and only the
    // menus are refreshed.
    if (exercise == 0) {
        ShowMessage("Ex=0!");
        UpdateExerciseMenus();
        return;
    }
    const int kind = TutorKind();
    // A tutor kind outside 0 to 2, an exercise outside 1 to 12, no user or an exercise without
    // lessons leaves the screen's setup as it was.
    if (kind < 0 || kind > 2 || exercise < 1 || exercise > 12 || !CurrentUser) {
        UpdateExerciseMenus();
        return;
    }
    const int lessons = LessonCount(exercise);
    if (lessons == 0) {
        UpdateExerciseMenus();
        return;
    }
    // A counter past the end (another tutor, an import, a language switch) stands on the last lesson.
    const int lesson = TutorLessonCounter(CurrentUser->Rec.Tutor, exercise, lessons);
    const TTutorObject& entry = *LessonLists[size_t(exercise)][size_t(lesson - 1)];
    // The lesson's setup bytes replace the exercise's block, and its question count, read as
    // signed 16-bit, goes to the screen's mask bit: exercise 3 gives mask 4.
    StoreExerciseBlock(exercise, entry.Rec.Setup.Bytes, ExerciseSetup);
    SetTutorQuestionCount(uint16_t(1u << (exercise - 1)), int(int16_t(entry.Rec.QuestionCount)));
    // The screen keeps the lesson number and pass mark, so UpdateTutorMode later sees it already
    // holds the counter's lesson.
    if (TExerciseBaseClass* screen = exerciseForms_[size_t(exercise)]) {
        screen->TutorLessonNumber = lesson;
        screen->LessonPassMark = entry.Rec.PassMark;
    }
    UpdateExerciseMenus();
}

// Gives true when the current exercise has lessons; otherwise triggers the first exercise that has
// any and gives false. With lessons only in exercises 3 and 5 while on exercise 1, exercise 3 is
// triggered. LessonCheckPending is cleared first and set again on both return paths.
bool TKvintarisMain::EnableLessonExercises()
{
    LessonCheckPending = false;
    for (int n = 1; n <= 12; ++n)
        if (exerciseActions_[size_t(n)])
            exerciseActions_[size_t(n)]->setEnabled(TutorHeader.LessonCount(n) > 0);
    if (currentExercise_ > 0 && TutorHeader.LessonCount(currentExercise_) > 0) {
        LessonCheckPending = true;
        return true;
    }
    int first = 0;
    for (int n = 1; n <= 12 && first == 0; ++n)
        if (TutorHeader.LessonCount(n) > 0)
            first = n;
    if (exerciseActions_[size_t(first)])
        exerciseActions_[size_t(first)]->trigger();
    LessonCheckPending = true;
    return false;
}

bool TKvintarisMain::CheckTutorQuestionCount()
{
    // 1.
    const int kind = TutorKind();
    // Gives true only when the lesson has just ended and been dealt with; outside tutor mode, on
    // the menu or with a tutor kind outside 0 to 2 it gives false at once.
    if (!tutorRunning_ || currentExercise_ == 0 || kind < 0 || kind > 2)
        return false;
    TExerciseBaseClass* screen = CurrentScreen();
    if (!screen)
        return false;
    // 2. A lesson that cannot be read is one of 25 questions; the counter stays inside the lessons,
    //    so this is reported once and never again after each answer.
    const int ex = currentExercise_;
    const int lessons = LessonCount(ex);
    // With no lessons the limit is 25, and the lesson index is read only when lessons exist.
    int count = 25;
    if (lessons > 0)
        count = int16_t(LessonLists[size_t(ex)][size_t(CurrentLessonNumber(ex) - 1)]->Rec.QuestionCount);
    // 3.
    if (count > screen->AnsweredCount)
        return false;
    // 4. The lesson is complete.
    CallScreen("StopPlaying", [&] { screen->StopPlaying(false, false); });
    // A lesson ended with no answers stores nothing.
    if (screen->AnsweredCount >= 1)
        StoreScreenResults(uint16_t(1u << (ex - 1)), true);
    // 5.-6.
    const int percent = TutorLessonPercent(ex, screen->AnsweredCount, screen->ScoreSum);
    // The working time stands still while the window is open, as under every window of the program.
    const bool clockRan = screen->StopwatchStart > 0;
    if (clockRan)
        screen->StopStopwatch();
    const int result = ShowEndTutorLesson(percent, ex, this);
    if (clockRan)
        screen->StartStopwatch();
    if (CurrentUser)
        SaveUserRecord(CurrentUser->Rec, false); // the lesson reached survives whatever comes
    // Result 2 leaves the tutor; any other result goes on in it.
    if (result == 2) {
        // 7. The student leaves the tutor.
        CallScreen("ResetExercise", [&] { screen->ResetExercise(true); });
        // Unchecking first makes UpdateTutorMode take its switch-off branch, which stores the
        // remaining answers, resets the screens and reloads the free-practice setup.
        Action_Tutor->setChecked(false);
        UpdateTutorMode(false);
        return true;
    }
    // 8.
    ApplyTutorLesson(ex);
    CallScreen("ResetExercise", [&] { screen->ResetExercise(true); });
    ShowLessonInfo();
    ShowTutorLessonIntro(ex);
    return true;
}

void TKvintarisMain::ShowLessonInfo()
{
    const int kind = TutorKind();
    // Outside tutor mode, on the menu, with no tutor title or a kind outside 0 to 2, both labels
    // are cleared and the captions are left as they are.
    if (currentExercise_ == 0 || !tutorRunning_ || TutorHeader.Title.empty() || kind < 0 || kind > 2) {
        if (Label_LessonInfo1)
            Label_LessonInfo1->clear();
        if (Label_LessonInfo2)
            Label_LessonInfo2->clear();
        return;
    }
    const int ex = currentExercise_;
    const int lessons = LessonCount(ex);
    // At least 1, so the index lesson - 1 below never goes below zero.
    const int lesson = std::max(1, CurrentLessonNumber(ex));
    TExerciseBaseClass* screen = CurrentScreen();
    if (lessons > 0 && screen) {
        const TTutorObject& entry = *LessonLists[size_t(ex)][size_t(lesson - 1)];
        // Before the first question the lesson stands at its first question.
        const int question = std::max(
            1, screen->QuestionCounted() ? int(screen->AnsweredCount) : screen->AnsweredCount + 1);
        const QString name = LanguageToDisplay(udata::Get(entry.Rec.Name));
        if (Label_LessonInfo1) {
            Label_LessonInfo1->setToolTip(name);
            // The name opens with a quote mark and is fitted to the label's width, at least 120
            // pixels; the tool tip carries it whole.
            Label_LessonInfo1->setText(FitTextToWidth(QLatin1Char('"') + name, Label_LessonInfo1->fontMetrics(),
                                                      std::max(120, Label_LessonInfo1->width()), true));
        }
        if (Label_LessonInfo2)
            Label_LessonInfo2->setText(
                TutorFormat(LangText4306, "Question %d of %d", {question, int(int16_t(entry.Rec.QuestionCount))}));
    }
    // The captions read the tutor title, a dash and this lesson text; the head's tool tip puts the
    // title on a line above the same text.
    const QString text = TutorFormat(LangText4304, "Lesson %d of %d", {lesson, lessons});
    const QString title = LanguageToDisplay(TutorHeader.Title);
    SetExerciseCaptions(title + QStringLiteral(" - ") + text);
    if (PaintBox_TutorHead)
        PaintBox_TutorHead->setToolTip(title + QLatin1Char('\n') + text);
}

void TKvintarisMain::Action_Tutor_LessonInfoExecute()
{
    // Only during tutor mode on a screen; the exercise is suspended around the introduction and
    // restored from the saved state afterwards.
    if (!tutorRunning_ || currentExercise_ == 0)
        return;
    TExerciseSuspendState state;
    SuspendExercise(true, state);
    if (TTutorLessonIntro* intro = TutorLessonIntro())
        intro->Show(true, currentExercise_);
    SuspendExercise(false, state);
}

bool TKvintarisMain::TutorFileUsable(const std::string& file)
{
    std::string why;
    // The file is checked with the common path expanded; the error message names it as it was
    // given.
    if (CheckTutorFile(ExpandCommonPath(file), why))
        return true;
    MessageBox("error loading course lessons\n" + why + "\n" + file, {}, MsgButtons::Ok, MsgIcon::Error);
    return false;
}

void TKvintarisMain::Action_Tutor_OpenExecute()
{
    // While practising freely on a screen another tutor cannot be opened; a cancelled choice
    // changes nothing.
    if (currentExercise_ > 0 && !tutorRunning_)
        return;
    std::string file;
    if (!ChooseTutorFile(file))
        return;
    if (currentExercise_ == 0) {
        // From the exercise menu: the tutor becomes the student's and its training mode is chosen,
        // once it has been read whole and checked; one that cannot be used changes nothing.
        if (!TutorFileUsable(file))
            return;
        if (CurrentUser) {
            TTutorRef& ref = CurrentUser->Rec.Tutor;
            TutorRefFromFileName(file, ref);
            // A kind 2 tutor starts its counters over from the default user record; other kinds
            // keep the counters they had.
            if (ref.Kind == 2)
                std::memcpy(ref.Counters[2], DefaultUserRec().Tutor.Counters[2], sizeof ref.Counters[2]);
        }
        Settings.TutorMode = 1;
        if (menuDialog_) {
            menuDialog_->RefreshTrainingModes();
            menuDialog_->UpdateExerciseButtons(TutorKind());
            menuDialog_->SelectTrainingMode();
        }
        return;
    }
    std::string current;
    if (CurrentUser)
        GetTutorFileName(CurrentUser->Rec.Tutor, current);
    // Choosing the tutor already in use does nothing; both names are expanded before they are
    // compared.
    if (SameFileName(ExpandCommonPath(file), ExpandCommonPath(current)))
        return;
    // Screens with five or more answers are stored as tutor results before the new tutor is
    // loaded; if the load fails the method returns here.
    const uint16_t answered = ScreensWithAnswers(5);
    if (answered)
        StoreScreenResults(answered, true);
    if (!LoadTutorFile(file, 0))
        return;
    ForgetHeldLessons();
    if (CurrentUser) {
        TTutorRef& ref = CurrentUser->Rec.Tutor;
        TutorRefFromFileName(file, ref);
        if (ref.Kind == 2)
            std::memcpy(ref.Counters[2], DefaultUserRec().Tutor.Counters[2], sizeof ref.Counters[2]);
    }
    EnableLessonExercises();
    for (int n = 1; n <= 12; ++n)
        if (TExerciseBaseClass* s = exerciseForms_[size_t(n)])
            CallScreen("ResetExercise", [&] { s->ResetExercise(true); });
    ShowLessonInfo();
    ApplyTutorLesson(currentExercise_);
    TTutorLessonIntro* intro = TutorLessonIntro();
    // An introduction already open is turned to the new tutor's lesson in place; otherwise the
    // automatic question timer stops and the introduction is shown.
    if (intro && intro->isVisible()) {
        intro->SetExercise(currentExercise_);
        intro->ShowLesson();
    } else {
        Timer(ShellTimer::AutoNewQuestion)->stop();
        ShowTutorLessonIntro(currentExercise_);
    }
}

void TKvintarisMain::Action_HighscoreExecute() { ShowHighScores(this); }

void TKvintarisMain::Action_LoginUserInfoExecute()
{
    // With no user there are no properties to edit.
    if (!CurrentUser)
        return;
    TExerciseSuspendState state;
    SuspendExercise(true, state);
    // The exercise is suspended around the dialog; only accepted changes are saved, and the user's
    // statistics are recalculated after them.
    if (ShowUserProperties(CurrentUser->Rec.FullName, CurrentUser->Rec.Email, this)) {
        // With its backup: a repair from the backup must not bring the old name back.
        SaveUserRecord(CurrentUser->Rec, true);
        CalcUserStatistics(*CurrentUser, true);
    }
    SuspendExercise(false, state);
}

} // namespace kv
