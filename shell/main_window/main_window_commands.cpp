// TKvintarisMain: the question and answer-input actions, the limit menus, the timers, the menu bar
// and tool bars of the exercises, and the hooks through which the screens reach the window.
#include "shell/main_window/main_window.h"
#include "shell/widgets/picture_collection.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/navigation.h"
#include "engine/tunings.h"
#include "shell/main_window/application_commands.h"
#include "shell/results/user_data_dialog.h"
#include "shell/widgets/clock_label.h"
#include "shell/widgets/command_icons.h"
#include "shell/main_window/note_entry_commands.h"
#include "shell/main_window/menu_bar.h"
#include "shell/microphone/microphone_commands.h"
#include "shell/main_window/question_timers.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSpinBox>
#include <QFrame>
#include <QStackedWidget>
#include <QTimer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace kv {

namespace {

// The progress bar of the results window: the value (its Tag) as a filled groove.
class ProgressBox : public QWidget {
public:
    // Starts with Tag 0, so a bar painted before any progress arrives draws whatever
    // ProgressBarPieces gives for zero. The fixed 120 by 15 size matches the 15-pixel height every
    // piece is drawn at.
    explicit ProgressBox(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName("PaintBox_Progress");
        setProperty("Tag", 0);
        setFixedSize(120, 15);
    }

protected:
    // Asks ProgressBarPieces to split the current width for the Tag value, then stretches each
    // piece's picture over its span from From to To at the full 15-pixel height. Pieces whose To
    // is not past From are skipped, so an empty span draws nothing. The device pixel ratio is
    // passed so the pictures come at screen resolution.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const qreal dpr = devicePixelRatioF();
        for (const TProgressPiece& piece : ProgressBarPieces(width(), property("Tag").toInt()))
            if (piece.To > piece.From)
                p.drawPixmap(QRect(piece.From, 0, piece.To - piece.From, 15), CollectionPicture(piece.Picture, dpr));
    }
};

} // namespace

// What the engine and the screens call back in the main window.
class MainWindowHooks : public ShellHooks {
public:
    // Holds only a reference to the window, so the window must outlive these hooks.
    explicit MainWindowHooks(TKvintarisMain& w)
        : w_(w)
    { }

    int CurrentExercise() const override { return w_.CurrentExercise(); }
    bool TutorMode() const override { return w_.TutorRunning(); }
    // Uses the width of the page stack when it exists, and the whole window's width before that.
    int ClientWidth() const override { return w_.Pages() ? w_.Pages()->width() : w_.width(); }
    QAction* UndoAction() const override { return w_.Action_ExCtrl_Undo; }
    void ShowLessonInfo() override { w_.ShowLessonInfo(); }
    bool CheckTutorQuestionCount() override { return w_.CheckTutorQuestionCount(); }
    void ShowLimitInfo() override { w_.ShowLimitInfo(); }
    void SetProgress(int value) override { w_.SetProgress(value); }
    void ShowExerciseTime() override { w_.ShowExerciseTime(); }
    // Either label may still be null if the results bar has not been built yet; the checks then
    // drop the text.
    void SetScoreLabels(const QString& correctTotal, const QString& score) override
    {
        if (w_.Label_CorrectTotal)
            w_.Label_CorrectTotal->setText(correctTotal);
        if (w_.Label_Score)
            w_.Label_Score->setText(score);
    }
    // isHidden is true only for a label hidden on its own, so a label inside a hidden results bar
    // still counts as visible here.
    bool ScoreLabelVisible() const override { return w_.Label_Score && !w_.Label_Score->isHidden(); }
    // Note entry commands may not exist yet; the call is then dropped, as in the two hooks below.
    void ClearAccidentalActions() override
    {
        if (w_.NoteCommands())
            w_.NoteCommands()->ClearAccidentalActions();
    }
    void UpdateNotationActions() override
    {
        if (w_.NoteCommands())
            w_.NoteCommands()->UpdateNotationActions();
    }
    void PlayStyleChanged() override
    {
        if (w_.NoteCommands())
            w_.NoteCommands()->ShowPlayStyle();
    }
    void FormKeyDown(int key, int modifiers) override { w_.FormKeyDown(key, modifiers); }
    void FormKeyUp(int key, int modifiers) override { w_.FormKeyUp(key, modifiers); }
    // The auto-new timer goes through StartAutoNewQuestion for both on and off. Other timers are
    // started directly. Stopping the question time limit goes through EndQuestionTimeLimit instead
    // of a plain stop. Every other timer is simply stopped.
    void SetTimerEnabled(ShellTimer t, bool on) override
    {
        if (t == ShellTimer::AutoNewQuestion)
            w_.StartAutoNewQuestion(on);
        else if (on)
            w_.Timer(t)->start();
        else if (t == ShellTimer::QuestionTimeLimit)
            w_.EndQuestionTimeLimit();
        else
            w_.Timer(t)->stop();
    }
    // Reads the QTimer itself, so for the auto-new timer this shows whatever StartAutoNewQuestion
    // did to it.
    bool TimerEnabled(ShellTimer t) const override { return w_.Timer(t)->isActive(); }
    // The tag is a plain integer kept per timer by the window; the screens store and read their
    // own meaning in it.
    void SetTimerTag(ShellTimer t, int tag) override { w_.TimerTag(t) = tag; }
    int TimerTag(ShellTimer t) const override { return w_.TimerTag(t); }
    // Negative intervals are clamped, so -5 ms becomes 0 and the timer then fires whenever the
    // event loop is idle.
    void SetTimerInterval(ShellTimer t, int ms) override { w_.Timer(t)->setInterval(std::max(0, ms)); }
    int AnswerTimeLimitSeconds() const override { return w_.AnswerTimeLimitTag(); }
    // Tip numbers outside 0 to 11 show nothing and return the default, so tipNo 12 just returns
    // def.
    bool ShowTip(int tipNo, bool asQuestion, bool def) override
    {
        if (tipNo < 0 || tipNo > 11)
            return def;
        // The tip buttons of the rhythm screens (6) answer at once; the others come at their moment.
        if (asQuestion || tipNo == 6)
            return ::kv::ShowTip(uint8_t(tipNo), asQuestion, def);
        // Every other tip goes to the window's OfferTip, which decides when it appears.
        return w_.OfferTip(tipNo, asQuestion, def);
    }
    // The picture collection and the background pictures, at the main window's pixel ratio.
    QPixmap PngImage(int index) const override { return CollectionPicture(index, w_.devicePixelRatioF()); }
    QPixmap BackgroundTop() const override { return BackgroundTopPicture(w_.devicePixelRatioF()); }
    QPixmap BackgroundTile() const override { return BackgroundTilePicture(w_.devicePixelRatioF()); }

private:
    TKvintarisMain& w_;
};

namespace {

// The tag goes into the action's data, so a shared handler can tell its items apart. The parent
// object owns the new action.
QAction* NewAction(QObject* parent, const char* name, int tag, bool checkable = false)
{
    auto* a = new QAction(parent);
    a->setObjectName(QString::fromLatin1(name));
    a->setData(tag);
    a->setCheckable(checkable);
    return a;
}

// Builds a row of caption label and spin box inside a QWidgetAction at the end of the menu; the
// menu owns the row and the action. The caption comes back through the out-parameter with no text;
// it gets its text later, once it has an object name the language table can find.
QSpinBox* SpinInMenu(QMenu* menu, const char* name, int low, int high, QLabel** caption)
{
    auto* box = new QWidget(menu);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(28, 2, 8, 2);
    *caption = new QLabel(box);
    auto* spin = new QSpinBox(box);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(low, high);
    layout->addWidget(*caption);
    layout->addStretch(1);
    layout->addWidget(spin);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    menu->addAction(action);
    return spin;
}

} // namespace

// The caller owns the returned hooks; each hook forwards to the given window.
std::unique_ptr<ShellHooks> MakeMainWindowHooks(TKvintarisMain& window)
{
    return std::make_unique<MainWindowHooks>(window);
}

// Makes six actions whose tag equals their index, and all of them call
// Action_ExCtrl_NewQuestionExecute with that index, so one handler serves every button. All start
// disabled. Adding them to the window keeps their shortcuts live even when no toolbar shows them.
void TKvintarisMain::CreateQuestionActions()
{
    struct Info {
        const char* name;
        CommandIcon icon;
        QList<QKeySequence> keys;
    };
    // The six entries must stay in step with the loop count below and with the five
    // QuestionActions slots plus Undo.
    const Info infos[6] = {
        {"Action_ExCtrl_NewQuestion", CommandIcon::NewQuestion, {Qt::Key_F5, QKeySequence(Qt::ALT | Qt::Key_N)}},
        {"Action_ExCtrl_RepeatQuestion", CommandIcon::RepeatQuestion, {Qt::Key_F6, QKeySequence(Qt::ALT | Qt::Key_P)}},
        {"Action_ExCtrl_Button3", CommandIcon::PlaySelected, {Qt::Key_F7}},
        {"Action_ExCtrl_Button4", CommandIcon::Answer, {Qt::Key_F8}},
        {"Action_ExCtrl_Stop", CommandIcon::Stop, {Qt::Key_F9, QKeySequence(Qt::ALT | Qt::Key_S)}},
        {"Action_ExCtrl_Undo", CommandIcon::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
    };
    for (int i = 0; i < 6; ++i) {
        QAction* a = NewAction(this, infos[i].name, i);
        a->setIcon(CommandIconFor(infos[i].icon));
        a->setShortcuts(infos[i].keys);
        a->setShortcutContext(Qt::WindowShortcut);
        // The hint is the shortcut itself.
        a->setToolTip(infos[i].keys.front().toString(QKeySequence::NativeText));
        a->setEnabled(false);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { Action_ExCtrl_NewQuestionExecute(i); });
        // Indexes 0 to 4 are the question buttons, hidden until needed; index 5 is Undo, which
        // stays visible but disabled.
        if (i < 5) {
            a->setVisible(false); // shown while an exercise is in front
            QuestionActions[size_t(i)] = a;
        } else
            Action_ExCtrl_Undo = a;
    }
}

// Seven checkable actions. The four on-screen inputs carry tag 0, MIDI in carries 1 and the MIDI
// remote 2; Menub_AnswerMIDIinClick receives the action, so it can read that tag.
void TKvintarisMain::CreateAnswerInputActions()
{
    Action_AnswerInput_Staff = NewAction(this, "Action_AnswerInput_Staff", 0, true);
    Action_AnswerInput_Buttons = NewAction(this, "Action_AnswerInput_Buttons", 0, true);
    Action_AnswerInput_Piano = NewAction(this, "Action_AnswerInput_Piano", 0, true);
    Action_AnswerInput_Guitar = NewAction(this, "Action_AnswerInput_Guitar", 0, true);
    Action_AnswerInput_MidiIn = NewAction(this, "Action_AnswerInput_MidiIn", 1, true);
    Action_MIDIremote = NewAction(this, "Action_MIDIremote", 2, true);
    Action_AnswerInput_Microphone = NewAction(this, "Action_AnswerInput_Microphone", 0, true);
    Action_AnswerInput_Staff->setIcon(CommandIconFor(CommandIcon::Staff));
    Action_AnswerInput_Buttons->setIcon(CommandIconFor(CommandIcon::Buttons));
    Action_AnswerInput_Piano->setIcon(CommandIconFor(CommandIcon::Piano));
    Action_AnswerInput_Guitar->setIcon(CommandIconFor(CommandIcon::Guitar));
    Action_AnswerInput_MidiIn->setIcon(CommandIconFor(CommandIcon::MidiIn));
    Action_MIDIremote->setIcon(CommandIconFor(CommandIcon::Remote));
    Action_AnswerInput_Microphone->setIcon(CommandIconFor(CommandIcon::Microphone));
    Action_AnswerInput_MidiIn->setShortcut(Qt::Key_F11);
    Action_AnswerInput_Microphone->setShortcut(Qt::Key_F12);
    Action_MIDIremote->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F11));
    // Adding them to the window keeps F11, F12 and Ctrl+F11 working while the answer toolbar is
    // hidden.
    for (QAction* a :
         {Action_AnswerInput_Staff, Action_AnswerInput_Buttons, Action_AnswerInput_Piano, Action_AnswerInput_Guitar,
          Action_AnswerInput_MidiIn, Action_MIDIremote, Action_AnswerInput_Microphone})
        addAction(a);
    // The four on-screen inputs share one handler that takes no argument, so that handler has to
    // work out from the actions' states which input is meant.
    for (QAction* a :
         {Action_AnswerInput_Staff, Action_AnswerInput_Buttons, Action_AnswerInput_Piano, Action_AnswerInput_Guitar})
        connect(a, &QAction::triggered, this, [this] { Action_AnswerInput_StaffExecute(); });
    for (QAction* a : {Action_AnswerInput_MidiIn, Action_MIDIremote})
        connect(a, &QAction::triggered, this, [this, a] { Menub_AnswerMIDIinClick(a); });
    connect(Action_AnswerInput_Microphone, &QAction::triggered, this,
            [this] { Action_AnswerInput_MicrophoneExecute(Action_AnswerInput_Microphone); });
}

// The handlers, intervals and names are three parallel arrays in ShellTimer order, and timers_ is
// filled in the same order. Adding a timer means adding one entry to each array at the same place.
void TKvintarisMain::CreateTimers()
{
    const std::array<std::function<void()>, ShellTimerCount> handlers = {
        [this] { AutoNewQuestTimerTimer(); },      [this] { AutoRepeatQuestionTimerTimer(); },
        [this] { QuestionTimeLimitTimerTimer(); }, [this] { AnswerbuttonBlinkTimer(); },
        [this] { LightDisplaytimeTimer(); },
    };
    // Intervals are in milliseconds: the first timer fires every 4001 ms, the time-limit timer
    // every 1000 ms, and the last every 150 ms.
    const std::array<int, ShellTimerCount> intervals = {4001, 10000, 1000, 300, 150};
    const char* names[ShellTimerCount] = {"AutoNewQuestTimer", "AutoRepeatQuestionTimer", "QuestionTimeLimitTimer",
                                          "AnswerbuttonBlink", "LightDisplaytime"};
    for (int i = 0; i < ShellTimerCount; ++i) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(names[i]));
        t->setInterval(intervals[size_t(i)]);
        connect(t, &QTimer::timeout, this, handlers[size_t(i)]);
        timers_[size_t(i)] = t;
    }
    // The stopwatch ticks once a second and is not one of the ShellTimer timers, so the hooks
    // cannot reach it.
    stopwatchTimer_ = new QTimer(this);
    stopwatchTimer_->setObjectName("Timer_Stopwatch");
    stopwatchTimer_->setInterval(1000);
    connect(stopwatchTimer_, &QTimer::timeout, this, [this] { Timer_StopwatchTimer(); });
    // Started when an exercise screen comes to the front, with the clock it refreshes.
    firstRunTimer_ = new QTimer(this);
    firstRunTimer_->setObjectName("Timer_FirstRunOnComputer");
    // 120000 ms is two minutes between runs of its handler.
    firstRunTimer_->setInterval(120000);
    connect(firstRunTimer_, &QTimer::timeout, this, [this] { Timer_FirstRunOnComputerTimer(); });
}

// Expects exerciseActions_ to be filled already and the command table to be ready. It builds the
// exercise group, the limit menus, the menu bar, four command actions' icons and the tool windows
// in toolWindows_ slots 0, 4, 5, 6 and 7. RegisterCommandLanguageTargets reads those slots and
// finds the menus and captions by name, so it has to run after this.
void TKvintarisMain::CreateMenusAndToolbars()
{
    // Exercises: the menu's order, then the exercise menu.
    exerciseGroup_ = new QActionGroup(this);
    exerciseGroup_->setExclusive(true);
    // The 13 exercise actions, indexes 0 to 12, form one exclusive group, and each one calls
    // Speed1Click with itself as the argument.
    for (int i = 0; i <= 12; ++i) {
        QAction* a = exerciseActions_[size_t(i)];
        a->setCheckable(true);
        a->setIcon(ExerciseIcon(i));
        exerciseGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { Speed1Click(a); });
    }
    // Exercise settings: the limits of a question.
    // (The command table places these menus; see shell/main_window/menu_bar.cpp.)
    auto newMenu = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Three exclusive items tagged 0 to 2 with the first checked, then a delay spin box from 0 to
    // 30 starting at 4. The items and the spin box all call Menub_AutoNew_DisabledClick with
    // themselves as sender, so the handler can tell which one changed.
    QMenu* autoNew = newMenu("Menub_AutoNewQuestion");
    auto* autoNewGroup = new QActionGroup(autoNew);
    const char* autoNewNames[3] = {"Menub_AutoNew_Disabled", "Menub_AutoNew_IfCorrect", "Menub_AutoNew_Always"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = NewAction(autoNew, autoNewNames[i], i, true);
        autoNewGroup->addAction(a);
        autoNew->addAction(a);
        AutoNewItems[size_t(i)] = a;
        connect(a, &QAction::triggered, this, [this, a] { Menub_AutoNew_DisabledClick(a); });
    }
    AutoNewItems[0]->setChecked(true);
    autoNew->addSeparator();
    QLabel* autoNewCaption = nullptr;
    MenubSpin_AutoNewDelay = SpinInMenu(autoNew, "MenubSpin_AutoNewDelay", 0, 30, &autoNewCaption);
    MenubSpin_AutoNewDelay->setValue(4);
    // valueChanged fires on every step, so typing 15 calls the handler once for 1 and again for
    // 15.
    connect(MenubSpin_AutoNewDelay, &QSpinBox::valueChanged, this,
            [this] { Menub_AutoNew_DisabledClick(MenubSpin_AutoNewDelay); });

    QMenu* replay = newMenu("Menub_ReplayQuestion");
    // Ctrl+F6 is added to the window as well, so it works while the menu is closed.
    Menub_AutoReplayQuestion = NewAction(replay, "Menub_AutoReplayQuestion", 0, true);
    Menub_AutoReplayQuestion->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    addAction(Menub_AutoReplayQuestion);
    replay->addAction(Menub_AutoReplayQuestion);
    connect(Menub_AutoReplayQuestion, &QAction::triggered, this,
            [this] { Menub_AutoReplayQuestionClick(Menub_AutoReplayQuestion); });
    QLabel* replayCaption = nullptr;
    // The replay delay runs from 1 to 30 and starts at 10, so unlike the auto-new delay it cannot
    // be zero.
    MenubSpin_AutoReplayDelay = SpinInMenu(replay, "MenubSpin_AutoReplayDelay", 1, 30, &replayCaption);
    MenubSpin_AutoReplayDelay->setValue(10);
    connect(MenubSpin_AutoReplayDelay, &QSpinBox::valueChanged, this,
            [this] { Menub_AutoReplayQuestionClick(MenubSpin_AutoReplayDelay); });

    // Four exclusive items tagged 0 to 3, all sharing one handler; the names are kept as they
    // stand because the language table is keyed by them.
    QMenu* limit = newMenu("Menub_ReplayQuestionLimit");
    auto* limitGroup = new QActionGroup(limit);
    const char* limitNames[4] = {"Menub_PlayQuestionNoLimit", "TBXItem84", "TBXItem83", "TBXItem82"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = NewAction(limit, limitNames[i], i, true);
        limitGroup->addAction(a);
        limit->addAction(a);
        ReplayLimitItems[size_t(i)] = a;
        connect(a, &QAction::triggered, this, [this, a] { Menub_PlayQuestionNoLimitClick(a); });
    }
    // aboutToShow lets Menub_ReplayQuestionLimitClick bring the items up to date each time just
    // before the menu opens.
    connect(limit, &QMenu::aboutToShow, this, [this] { Menub_ReplayQuestionLimitClick(); });

    QMenu* time = newMenu("Menub_AnswerTimeLimit");
    auto* timeGroup = new QActionGroup(time);
    // Each item's tag is the choice value itself rather than its index. AnswerTimeLimitItems needs
    // a slot for each choice. Only the first item has a name of its own; all the others share one
    // name.
    for (size_t i = 0; i < AnswerTimeLimitChoices.size(); ++i) {
        QAction* a = NewAction(time, i == 0 ? "Menub_AnswerTimeNoLimit" : "Menub_AnswerTimeLimitItem",
                               AnswerTimeLimitChoices[i], true);
        timeGroup->addAction(a);
        time->addAction(a);
        AnswerTimeLimitItems[i] = a;
        connect(a, &QAction::triggered, this, [this, a] { Menub_AnswerTimeNoLimitClick(a); });
    }
    connect(time, &QMenu::aboutToShow, this, [this] { Menub_AnswerTimeLimitClick(); });

    // The menu bar and the action list from the command table.
    BuildCommandMenus(*this, *menuBar());
    // These lookups only work after BuildCommandMenus has made the named menus.
    Menu_Exercises = CommandMenu(*this, "Menu_Exercises");
    Menub_ExerciseSettings = CommandMenu(*this, "Menub_ExerciseSettings");
    Menu_AnswerInput = CommandMenu(*this, "Menu_AnswerInput");
    Menu_Control = CommandMenu(*this, "Menu_Control");
    // Opening a menu of the bar holds the automatic new question back.
    for (const TCommandEntry& e : CommandTable())
        if (e.Flags & CmdStopsAutoNew)
            connect(CommandMenu(*this, e.Name), &QMenu::aboutToShow, this,
                    [this] { Timer(ShellTimer::AutoNewQuestion)->stop(); });
    // The control menu starts disabled.
    Menu_Control->setEnabled(false);
    // The microphone wizard and the guitar tuner.
    AddMicrophoneCommands(*this);

    // ToolWin_Main: the exercises with the exercise's name and working time.
    auto* main = new QToolBar(this);
    main->setObjectName("ToolWin_Main");
    main->setMovable(false);
    main->setIconSize(QSize(24, 24));
    auto command = [this](const char* name) { return CommandAction(*this, name); };
    // The command actions exist only once BuildCommandMenus has run, so their icons are set here
    // rather than earlier.
    command("Action_LoadExSetup")->setIcon(CommandIconFor(CommandIcon::Open));
    command("Action_SaveExSetup")->setIcon(CommandIconFor(CommandIcon::Save));
    command("Action_ExSetup")->setIcon(CommandIconFor(CommandIcon::Setup));
    command("Action_Results")->setIcon(CommandIconFor(CommandIcon::Results));
    command("Action_HelpContext")->setIcon(CommandIconFor(CommandIcon::Help));
    command("Action_Tutor")->setIcon(CommandIconFor(CommandIcon::Tutor));
    // The commands stand in a toolbar of their own inside the tool window: where the window is too
    // narrow for all of them, the last go behind that toolbar's chevron, and the exercise's name and
    // working time beside it stay in sight.
    auto* inner = new QWidget(main);
    inner->setObjectName("ToolWin_MainRow");
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* innerLayout = new QHBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    auto* commands = new QToolBar(inner);
    commands->setObjectName("TBXToolbar1");
    commands->setIconSize(QSize(24, 24));
    for (const char* name : {"Action_LoadExSetup", "Action_SaveExSetup", "Action_Tutor"})
        commands->addAction(command(name));
    commands->addSeparator();
    // Exercise 0 stands alone between separators, and the others follow in ExerciseMenuOrder,
    // turned into action indexes by NumberOf.
    commands->addAction(exerciseActions_[0]);
    commands->addSeparator();
    for (const TExercise e : ExerciseMenuOrder)
        commands->addAction(exerciseActions_[size_t(NumberOf(e))]);
    commands->addSeparator();
    for (const char* name :
         {"Action_Results", "Action_UsersStatistics", "Action_ExSetup", "Action_TutorEdit", "Action_HelpContext"})
        commands->addAction(command(name));
    // Stretch 1 gives the commands toolbar all the spare width, while the name block keeps its own
    // size.
    innerLayout->addWidget(commands, 1);
    auto* names = new QWidget(inner);
    auto* namesLayout = new QHBoxLayout(names);
    namesLayout->setContentsMargins(12, 0, 12, 0);
    Label_ExerciseName = new QLabel(names);
    Label_ExerciseName->setObjectName("Label_ExerciseName");
    QFont bold = Label_ExerciseName->font();
    bold.setBold(true);
    // Bold and 15 percent larger, so a 10-point font becomes 11.5 points.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    Label_ExerciseName->setFont(bold);
    Label_ExerciseTime = new TClockLabel(names);
    Label_ExerciseTime->setObjectName("Label_ExerciseTime");
    // The placeholder-text palette role draws the time in the muted colour the style uses for
    // hints.
    Label_ExerciseTime->setForegroundRole(QPalette::PlaceholderText);
    namesLayout->addWidget(Label_ExerciseName);
    namesLayout->addSpacing(12);
    namesLayout->addWidget(Label_ExerciseTime);
    // The developer's window-size label: shown only in the custom mode.
    label9_ = new QLabel(names);
    label9_->setObjectName("Label9");
    label9_->hide();
    namesLayout->addWidget(label9_);
    innerLayout->addWidget(names);
    main->addWidget(inner);
    addToolBar(Qt::TopToolBarArea, main);
    // Slot 0 is read back by index when the language texts are registered, together with slots 4,
    // 5, 6 and 7 below.
    toolWindows_[0] = main;

    // ToolWin_AnswerInput: the answer inputs.
    auto* inputs = new QToolBar(this);
    inputs->setObjectName("ToolWin_AnswerInput");
    inputs->setIconSize(QSize(22, 22));
    for (QAction* a : {Action_AnswerInput_Buttons, Action_AnswerInput_Piano, Action_AnswerInput_Guitar,
                       Action_AnswerInput_Staff, Action_AnswerInput_MidiIn, Action_AnswerInput_Microphone})
        inputs->addAction(a);
    addToolBar(Qt::TopToolBarArea, inputs);
    // Hidden at start, like the speed, note-entry and results bars.
    inputs->hide();
    toolWindows_[6] = inputs;

    // ToolWin_Speed: the tempo, the metronome and the play style; Toolwin_Noteinput: note entry.
    auto commandBar = [this, command](const char* name, std::initializer_list<const char*> names) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(QSize(22, 22));
        for (const char* n : names)
            if (n)
                bar->addAction(command(n));
            else
                bar->addSeparator();
        addToolBar(Qt::TopToolBarArea, bar);
        bar->hide();
        return bar;
    };
    toolWindows_[5] = commandBar("ToolWin_Speed",
                                 {"Action_MetronomeVisible", "Action_MetronomeSound", nullptr, "Action_Playstyle_Harm",
                                  "Action_Playstyle_Up", "Action_Playstyle_Down"});
    toolWindows_[7] = commandBar("Toolwin_Noteinput",
                                 {"Action_Note_Rubber", "Action_Note_whole", "Action_Note_half", "Action_Note_quarter",
                                  "Action_Note_eighth", "Action_Note_Sixteenth", "Action_Note_32th", nullptr,
                                  "Action_Note_RestToggle", "Action_Note_DotToggle", "Action_Note_TripletToggle",
                                  "Action_Note_Tied", nullptr, "Action_Note_Doubleflat", "Action_Note_Flat",
                                  "Action_Note_Natural", "Action_Note_Sharp", "Action_Note_Doublesharp"});

    // ToolWin_Results: score, progress, limits and lesson at the bottom.
    auto* results = new QToolBar(this);
    results->setObjectName("ToolWin_Results");
    results->setMovable(false);
    auto* row = new QWidget(results);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the window's whole width
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(16);
    auto label = [row](const char* name) {
        auto* l = new QLabel(row);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label_CorrectTotal = label("Label_CorrectTotal");
    Label_Score = label("Label_Score");
    Label_TimeInfo1 = label("Label_TimeInfo1");
    Label_TimeInfo2 = label("Label_TimeInfo2");
    Label_LessonInfo1 = label("Label_LessonInfo1");
    Label_LessonInfo2 = label("Label_LessonInfo2");
    PaintBox_Progress = new ProgressBox(row);
    // The layout below uses bevels 0 to 2, so ResultsBevels must hold at least three. They are
    // named Bevel1 upward and start hidden.
    for (size_t i = 0; i < ResultsBevels.size(); ++i) {
        auto* bevel = new QFrame(row);
        bevel->setObjectName(QStringLiteral("Bevel%1").arg(i + 1));
        bevel->setFrameShape(QFrame::VLine);
        bevel->setFrameShadow(QFrame::Sunken);
        bevel->hide();
        ResultsBevels[i] = bevel;
    }
    // The tutor head comes in front of these when the tutor commands are made.
    // The score, the progress bar and the percentage open the results with a click: a tip beside the
    // exercise never stands over them.
    for (QWidget* w : {static_cast<QWidget*>(Label_CorrectTotal), static_cast<QWidget*>(PaintBox_Progress),
                       static_cast<QWidget*>(Label_Score)})
        w->setProperty(KeepClearOfTips, true);
    layout->addWidget(Label_CorrectTotal);
    layout->addWidget(ResultsBevels[0]);
    layout->addWidget(PaintBox_Progress);
    layout->addWidget(Label_Score);
    layout->addStretch(1);
    layout->addWidget(ResultsBevels[1]);
    layout->addWidget(Label_TimeInfo1);
    layout->addWidget(Label_TimeInfo2);
    layout->addWidget(ResultsBevels[2]);
    layout->addWidget(Label_LessonInfo1);
    layout->addWidget(Label_LessonInfo2);
    for (QLabel* l : {Label_TimeInfo1, Label_TimeInfo2, Label_LessonInfo1, Label_LessonInfo2})
        l->hide();
    // The limit and lesson labels take the room the window has (the layout of the bar shows them only
    // where they fit); they never make it wider.
    for (QLabel* l : {Label_TimeInfo1, Label_TimeInfo2, Label_LessonInfo1, Label_LessonInfo2})
        l->setMinimumWidth(1);
    results->addWidget(row);
    addToolBar(Qt::BottomToolBarArea, results);
    results->hide();
    toolWindows_[4] = results;

    // Both connect steps need the actions and menus built above, so they come last.
    ConnectApplicationCommands(*this);
    ConnectUserDataCommands(*this);
    // The captions are named only now. The language table finds them by these names when text
    // arrives, so the names must be set before RegisterCommandLanguageTargets runs.
    replayCaption->setObjectName("MenubSpin_AutoReplayDelayCaption");
    autoNewCaption->setObjectName("MenubSpin_AutoNewDelayCaption");
}

// Registers one setter per language id under the key TKvintarisMain plus an object name. When the
// language changes, the table calls that setter with the text. It reads the tool windows, the
// limit items and the menus found by name, so CreateMenusAndToolbars must have run first.
void TKvintarisMain::RegisterCommandLanguageTargets()
{
    TIdentifierTable& table = LanguageIdentifierTable();
    // Wraps a Qt setter so that it receives the display form of the language text.
    auto text = [](auto setter) { return [setter](const LangString& t) { setter(LanguageToDisplay(t)); }; };
    auto menu = [&](int id, QMenu* m, TLanguageDecoration d = TLanguageDecoration::None) {
        table.Add(LanguageGroupMain, id, "TKvintarisMain." + m->objectName().toStdString(), d,
                  text([m](const QString& s) { m->setTitle(s); }), this);
    };
    auto action = [&](int id, QAction* a) {
        table.Add(LanguageGroupMain, id, "TKvintarisMain." + a->objectName().toStdString(),
                  text([a](const QString& s) { a->setText(s); }), this);
    };
    // findChild searches the whole window by object name, so the menus made in
    // CreateMenusAndToolbars are found wherever BuildCommandMenus placed them.
    auto child = [this](const char* name) { return findChild<QMenu*>(QString::fromLatin1(name)); };
    RegisterCommandTexts(*this, this);
    // Each pair is a language id and a toolWindows_ slot, so id 60 titles the main tool window in
    // slot 0.
    const std::pair<int, int> toolWindowTitles[] = {{60, 0}, {61, 4}, {62, 5}, {245, 6}, {3439, 7}};
    for (auto [id, index] : toolWindowTitles) {
        QWidget* w = toolWindows_[size_t(index)];
        table.Add(LanguageGroupMain, id, "TKvintarisMain." + w->objectName().toStdString(),
                  text([w](const QString& s) { w->setWindowTitle(s); }), this);
    }
    // The hint of every toolbar's chevron, which holds the buttons that find no room.
    table.Add(
        LanguageGroupMain, 66, "TKvintarisMain.ToolWindows.Chevron",
        [this](const LangString& t) {
            // qobject_cast returns null for empty slots and non-toolbars, so those are skipped.
            // The chevrons are searched for afresh on each language change.
            for (QWidget* w : toolWindows_)
                if (auto* bar = qobject_cast<QToolBar*>(w))
                    for (auto* chevron : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
                        chevron->setToolTip(LanguageToDisplay(t));
        },
        this);
    action(208, Action_ExCtrl_Undo);
    action(3780, Action_AnswerInput_Staff);
    action(3782, Action_AnswerInput_Buttons);
    action(3784, Action_AnswerInput_Piano);
    action(34, Action_AnswerInput_MidiIn);
    action(32, Action_AnswerInput_Microphone);
    action(5153, Action_MIDIremote);
    menu(375, child("Menub_AutoNewQuestion"));
    for (int i = 0; i < 3; ++i)
        action(5191 + i, AutoNewItems[size_t(i)]);
    menu(5180, child("Menub_ReplayQuestion"));
    // Id 5180 is registered twice, so the replay menu's title and its checkable item get the same
    // text.
    action(5180, Menub_AutoReplayQuestion);
    // Both spin captions share id 5181. Each is looked up by name when text arrives, and a caption
    // that is not found is skipped.
    for (const char* name : {"MenubSpin_AutoNewDelayCaption", "MenubSpin_AutoReplayDelayCaption"})
        table.Add(LanguageGroupMain, 5181, std::string("TKvintarisMain.") + name, text([this, name](const QString& s) {
                      if (auto* l = findChild<QLabel*>(QString::fromLatin1(name)))
                          l->setText(s);
                  }),
                  this);
    menu(5183, child("Menub_ReplayQuestionLimit"));
    // Item 0 gets id 5184, item 1 gets 5185, and items 2 and 3 both get 5186. The raw text is kept
    // in replayLimitCaptions_, so other code can reuse it later.
    for (int i = 0; i < 4; ++i) {
        const int id = i == 0 ? 5184 : i == 1 ? 5185 : 5186;
        TLanguageSetter set = [this, i](const LangString& t) {
            replayLimitCaptions_[size_t(i)] = t;
            ReplayLimitItems[size_t(i)]->setText(LanguageToDisplay(t));
        };
        // For items 2 and 3 the setter is wrapped by FormattedTarget with the item's index, and
        // that index is the only thing that differs between their setters.
        if (i >= 2)
            set = FormattedTarget({i}, set);
        table.Add(LanguageGroupMain, id, "TKvintarisMain." + ReplayLimitItems[size_t(i)]->objectName().toStdString(),
                  set, this);
    }
    menu(5188, child("Menub_AnswerTimeLimit"));
    // Only the no-limit item is registered; the others get their texts in RefreshCommandTexts.
    action(5189, AnswerTimeLimitItems[0]);
}

void TKvintarisMain::RefreshCommandTexts()
{
    // Texts made from other texts once the language is in: the time-limit items and the name of
    // the fretted instrument of the chosen tuning.
    for (size_t i = 1; i < AnswerTimeLimitItems.size(); ++i)
        AnswerTimeLimitItems[i]->setText(LanguageToDisplay(AnswerTimeLimitCaption(AnswerTimeLimitChoices[i])));
    // An out-of-range tuning falls back to tuning 0, so a GuitarTuning equal to GuitarTuningCount
    // uses the first tuning's instrument.
    const int tuning = Settings.GuitarTuning < GuitarTuningCount ? Settings.GuitarTuning : 0;
    const int family = GuitarTunings[size_t(tuning)].InstrumentClass;
    // An instrument class outside FretInstrumentNames gives an empty name, and the item then shows
    // the fixed word Guitar.
    const LangString name = FretInstrumentNames.InRange(family) ? FretInstrumentNames[family] : LangString();
    Action_AnswerInput_Guitar->setText(name.empty() ? QStringLiteral("Guitar") : LanguageToDisplay(name));
    // The tuning items are looked up by the names Menub_GuitarTuning0 upward; an index with no
    // such command is skipped.
    for (int i = 0; i < GuitarTuningCount; ++i)
        if (QAction* a = CommandAction(*this, QStringLiteral("Menub_GuitarTuning%1").arg(i).toLatin1().constData()))
            a->setText(LanguageToDisplay(GuitarTuningText(i)));
    // Every menu and item gets an access key of its own in the language in use.
    AssignAccessKeys(*menuBar());
}

} // namespace kv
