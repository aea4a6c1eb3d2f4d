/*
 * Builds and runs the modal exercise-setup window. A dialog holds an embedded main window with the
 * menu bar and toolbars, an upper pane that scrolls one of the chord, rhythm or melody option
 * forms, and a bottom panel with the exercise's name and the OK and Cancel buttons. ExecuteSetup
 * takes working copies of the setup and the definitions, selects an exercise and runs the dialog.
 * Each switch of exercise first stores the shown form's options back into EditedSetup and then
 * loads the next form, and GetEditedSetup stores once more before it hands the copies out. Mode 0
 * is the setup; a non-zero Mode hides the setup commands and uses the results controls, and one
 * instance lives in the global ExSetupParentForm.
 */
#include "shell/windows/exercise_setup_window.h"

#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"
#include "shell/settings/settings_applied.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/exercise_order.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "exercises/chord_options.h"
#include "exercises/melody_options.h"
#include "exercises/rhythm_options.h"
#include "platform/dialogs.h"
#include "shell/widgets/command_icons.h"
#include "shell/windows/help_viewer.h"
#include "shell/results/report_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace kv {

namespace {

// The upper pane: as large as the option form it shows asks for, as far as the screen holds it; on a
// screen too small for a form (a large program font) the form scrolls, and the window's buttons stay
// on the screen.
class PaneScroller : public QScrollArea {
public:
    // The scroll area's object name and settings are fixed here, before any form is set into it.
    explicit PaneScroller(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("LMDFormScroller"));
        // A resizable widget is stretched to the viewport when there is room, so scroll bars
        // appear only when the viewport is smaller than what the form needs.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    // The form's own hint plus room for a scroll bar in each direction, capped to the screen;
    // without a form, the base class's hint.
    QSize sizeHint() const override
    {
        return widget() ? Capped(widget()->sizeHint() + Bars()) : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        // As wide as the form needs (as the screen holds), and low: a form higher than the room the
        // window has scrolls.
        if (!widget())
            return QScrollArea::minimumSizeHint();
        // Example: a form needing 700x900 with 16-pixel bars gives 716x916 after capping, reported
        // as 716x160, so the window may shrink and the form then scrolls.
        const QSize s = Capped(widget()->minimumSizeHint() + Bars());
        return {s.width(), std::min(s.height(), 160)};
    }

protected:
    // LayoutRequest reaches the scroll area when its form's layout changes.
    bool event(QEvent* e) override
    {
        // The form asked for other room (another form shown, another font): the window hears of it.
        if (e->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The event still goes to the base class, so the scroll area's own handling of it is kept.
        return QScrollArea::event(e);
    }

private:
    QSize Bars() const
    {
        // Both dimensions reserve one bar's extent, so a bar that appears does not cover part of
        // the form.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return {bar, bar};
    }
    // What the window around the pane leaves of the screen: its menu, its toolbars, its buttons.
    QSize Capped(QSize s) const
    {
        const QScreen* shown = screen();
        // Before the pane is on a screen there is nothing to cap against, and the size passes
        // through unchanged.
        if (!shown)
            return s;
        // Example: an available area of 1920x1040 leaves room of 1860x780, so a wish of 1000x900
        // becomes 1000x780. expandedTo keeps at least 200x150 of room on a tiny screen.
        const QSize room = shown->availableGeometry().size() - QSize(60, 260);
        return s.boundedTo(room.expandedTo(QSize(200, 150)));
    }
};

} // namespace

// The single setup window. CreateExSetupParentForm sets it, and the destructor clears it.
TExSetupParentForm* ExSetupParentForm = nullptr;

namespace {

// English names of the exercises until the language file gives them.
constexpr const char* kExerciseNames[13] = {"",
                                            "Chord identification",
                                            "Interval identification",
                                            "Interval comparison",
                                            "Rhythm imitation",
                                            "Rhythm reading",
                                            "Rhythm error detection",
                                            "Chord inversions",
                                            "Scale identification",
                                            "Melodic dictation",
                                            "Chord progressions",
                                            "Rhythm dictation",
                                            "Interval singing"};

// A text of the text table for display; a built-in value still marked as placeholder ("x" in front)
// loses its mark; an empty one gives the fallback.
QString Text(const LangString& text, const char* fallback)
{
    // An empty text gives the built-in fallback, read as UTF-8. Otherwise the placeholder mark is
    // removed before the text is converted for display.
    if (text.empty())
        return QString::fromUtf8(fallback);
    return LanguageToDisplay(WithoutPlaceholderMark(text));
}

QString ExerciseName(int exercise)
{
    // Any number outside 1..12 gives an empty name, as for the -1 that ExecuteSetup sets before an
    // exercise is selected.
    if (exercise < 1 || exercise > 12)
        return {};
    // The language file's name is used when it has one; otherwise the English name at the same
    // index is used.
    return Text(ExerciseNames[exercise], kExerciseNames[exercise]);
}

// The help command's picture: a question mark in a blue circle.
QIcon HelpIcon()
{
    // A 64x64 transparent canvas. The circle and the text share one rectangle inset by 4 pixels,
    // so the mark sits in the circle's centre.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x6f, 0xc0));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    QFont f = p.font();
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

} // namespace

SetupOptionForm OptionFormOfExercise(int exercise)
{
    // The options form shows the exercise's block of the setup.
    switch (ExerciseBlockKind(exercise)) {
    case SetupBlockKind::Item:
        return SetupOptionForm::Chord;
    case SetupBlockKind::Rhythm:
        return SetupOptionForm::Rhythm;
    case SetupBlockKind::Melody:
        return SetupOptionForm::Melody;
    case SetupBlockKind::None:
        break;
    }
    return SetupOptionForm::None;
}

TExSetupParentForm* CreateExSetupParentForm(QWidget* parent)
{
    // Only the first call creates the window; a later call's parent is not used.
    if (!ExSetupParentForm)
        ExSetupParentForm = new TExSetupParentForm(parent);
    // A tutor that brings its own definitions hands them to the window as its working copy.
    Tutor().DefinitionsReplaced = [] {
        if (ExSetupParentForm)
            ExSetupParentForm->SetDefinitions(Definitions);
    };
    return ExSetupParentForm;
}

// The constructor builds every control, registers the language texts and ends with FormCreate,
// which needs the option forms' pane to exist.
TExSetupParentForm::TExSetupParentForm(QWidget* parent)
    : QDialog(parent)
    , EditedDefinitionsStore(std::make_unique<TDefinitionsTable>())
{
    setObjectName(QStringLiteral("ExSetupParentForm"));
    setModal(true);
    setSizeGripEnabled(true);
    // No margins or spacing, so the dock and the bottom panel meet edge to edge.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The dock of toolbars with the menu bar, and the two panes below it.
    TopDock = new QMainWindow(this);
    TopDock->setObjectName(QStringLiteral("TopDock"));
    // Qt::Widget turns the main window into an ordinary child widget, so its toolbar docking works
    // inside the dialog.
    TopDock->setWindowFlags(Qt::Widget);
    // Stretch 1 gives all extra height to the dock, and the bottom panel keeps its natural height.
    outer->addWidget(TopDock, 1);

    QMenuBar* bar = new QMenuBar(TopDock);
    bar->setObjectName(QStringLiteral("Toolbar_Menu"));
    TopDock->setMenuBar(bar);
    Menub_file = bar->addMenu(QStringLiteral("&File"));
    Menub_file->setObjectName(QStringLiteral("Menub_file"));
    Menub_exercise = bar->addMenu(QStringLiteral("&Exercise"));
    Menub_exercise->setObjectName(QStringLiteral("Menub_exercise"));
    Menu_ChordItems = bar->addMenu(QStringLiteral("&Items"));
    Menu_ChordItems->setObjectName(QStringLiteral("Menu_ChordItems"));
    Menub_View = bar->addMenu(QStringLiteral("&View"));
    Menub_View->setObjectName(QStringLiteral("Menub_View"));
    Menu_Help = bar->addMenu(QStringLiteral("&Help"));
    Menu_Help->setObjectName(QStringLiteral("Menu_Help"));

    // The exercise actions, one group, in the order of the lists.
    exerciseGroup_ = new QActionGroup(this);
    // Exclusive: checking one exercise unchecks the one that was checked.
    exerciseGroup_->setExclusive(true);
    // Actions are made by exercise number, with the number in their data. ExerciseActions is
    // indexed by that number, so slot 0 stays empty.
    for (int e = 1; e <= 12; ++e) {
        auto* a = new QAction(ExerciseIcon(e), QString::fromUtf8(kExerciseNames[e]), this);
        a->setObjectName(QStringLiteral("Action_Ex%1").arg(e));
        a->setData(e);
        a->setCheckable(true);
        exerciseGroup_->addAction(a);
        ExerciseActions[size_t(e)] = a;
        connect(a, &QAction::triggered, this, [this, e] { Toolb_ChordIDClick(e); });
    }
    Toolbar_Exercise = new QToolBar(TopDock);
    Toolbar_Exercise->setObjectName(QStringLiteral("Toolbar_Exercise"));
    Toolbar_Exercise->setIconSize(QSize(28, 28));
    // The toolbar and the menu list the actions in ExerciseListOrder, which can differ from the
    // numbering.
    for (int n = 1; n <= 12; ++n) {
        Toolbar_Exercise->addAction(ExerciseActions[size_t(ExerciseListOrder[n])]);
        Menub_exercise->addAction(ExerciseActions[size_t(ExerciseListOrder[n])]);
    }
    Action_Print = new QAction(QStringLiteral("Print..."), this);
    Action_Print->setObjectName(QStringLiteral("Action_Print"));
    Action_Print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Action_Help = new QAction(QStringLiteral("Help"), this);
    Action_Help->setObjectName(QStringLiteral("Action_Help"));
    Action_Help->setShortcut(QKeySequence(Qt::Key_F1));
    Action_Help->setIcon(HelpIcon());
    connect(Action_Help, &QAction::triggered, this, [this] { Action_HelpExecute(); });
    Toolbar_Exercise->addSeparator();
    Toolbar_Exercise->addAction(Action_Print);
    Toolbar_Exercise->addAction(Action_Help);
    Menu_Help->addAction(Action_Help);
    Menub_Close = new QAction(QStringLiteral("Close"), this);
    Menub_Close->setObjectName(QStringLiteral("Menub_Close"));
    // Close ends the dialog as Rejected, like Cancel.
    connect(Menub_Close, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
    Menub_file->addAction(Action_Print);
    // The results report of the exercise shown (results mode).
    connect(Action_Print, &QAction::triggered, this, [this] {
        // An Exercise of -1 is sent as 0, and with no selected user the user id is 0.
        ShowResultsReport(std::max(0, int(Exercise)), AllUsers, 3, SelectedUser ? SelectedUser->Rec.UserId : 0, -1);
    });
    Menub_file->addAction(Menub_Close);
    TopDock->addToolBar(Qt::TopToolBarArea, Toolbar_Exercise);

    // How the item lists draw their items.
    Toolbar_Instrument = new QToolBar(TopDock);
    Toolbar_Instrument->setObjectName(QStringLiteral("Toolbar_Instrument"));
    Toolbar_Instrument->setIconSize(QSize(24, 24));
    instrumentGroup_ = new QActionGroup(this);
    // Each instrument action joins one group, which in Qt is exclusive by default. All three call
    // the same handler, and it reads which one is checked.
    auto instrument = [&](const char* name, CommandIcon icon, const char* text) {
        auto* a = new QAction(CommandIconFor(icon), QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        instrumentGroup_->addAction(a);
        Toolbar_Instrument->addAction(a);
        connect(a, &QAction::triggered, this, [this] { Action2_Answerinput_staffExecute(); });
        return a;
    };
    Action_Answerinput_staff = instrument("Action_Answerinput_staff", CommandIcon::Staff, "Staff");
    Action_Answerinput_piano = instrument("Action_Answerinput_piano", CommandIcon::Piano, "Piano");
    Action_Answerinput_guitar = instrument("Action_Answerinput_guitar", CommandIcon::Guitar, "Guitar");
    Action_Chord_ShowToneDef = new QAction(QStringLiteral("Compact list"), this);
    Action_Chord_ShowToneDef->setObjectName(QStringLiteral("Action_Chord_ShowToneDef"));
    Action_Chord_ShowToneDef->setCheckable(true);
    connect(Action_Chord_ShowToneDef, &QAction::triggered, this, [this] { Action_Chord_ShowToneDefExecute(); });
    Toolbar_Instrument->addSeparator();
    Toolbar_Instrument->addAction(Action_Chord_ShowToneDef);
    TopDock->addToolBar(Qt::TopToolBarArea, Toolbar_Instrument);

    // The item commands.
    Action_Chord_SelectAll = new QAction(QStringLiteral("Select all"), this);
    Action_Chord_SelectAll->setObjectName(QStringLiteral("Action_Chord_SelectAll"));
    Action_Chord_SelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(Action_Chord_SelectAll, &QAction::triggered, this, [this] { Action_Chord_SelectAllExecute(); });
    Action_Chord_DeselectAll = new QAction(QStringLiteral("Deselect all"), this);
    Action_Chord_DeselectAll->setObjectName(QStringLiteral("Action_Chord_DeselectAll"));
    Action_Chord_DeselectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(Action_Chord_DeselectAll, &QAction::triggered, this, [this] { Action_Chord_DeselectAllExecute(); });
    Toolbar_ChordItems = new QToolBar(TopDock);
    Toolbar_ChordItems->setObjectName(QStringLiteral("Toolbar_ChordItems"));
    Toolbar_ChordItems->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : {Action_Chord_SelectAll, Action_Chord_DeselectAll}) {
        Toolbar_ChordItems->addAction(a);
        Menu_ChordItems->addAction(a);
    }
    // Without chord options only Select all and Deselect all are offered; with them, the chord
    // options' own commands follow a separator.
    if (ChordOps) {
        Toolbar_ChordItems->addSeparator();
        Menu_ChordItems->addSeparator();
        for (QAction* a : {ChordOps->Action_Chord_New, ChordOps->Action_Chord_Play, ChordOps->Action_Chord_Edit,
                           ChordOps->Action_Chord_Delete}) {
            Toolbar_ChordItems->addAction(a);
            Menu_ChordItems->addAction(a);
        }
    }
    Menu_ChordItems->addSeparator();
    Menu_ChordItems->addAction(Action_Chord_ShowToneDef);
    // The item list's pop-up menu offers them too, after the chord options' own item commands.
    if (ChordOps) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        ChordOps->CheckListBox_Items->addActions(
            {separator, Action_Chord_SelectAll, Action_Chord_DeselectAll, Action_Chord_ShowToneDef});
    }
    // The break puts the item toolbar on a row of its own, below the exercise and instrument bars.
    TopDock->addToolBarBreak(Qt::TopToolBarArea);
    TopDock->addToolBar(Qt::TopToolBarArea, Toolbar_ChordItems);

    Action_View_LockToolb = new QAction(QStringLiteral("Lock toolbars"), this);
    Action_View_LockToolb->setObjectName(QStringLiteral("Action_View_LockToolb"));
    Action_View_LockToolb->setCheckable(true);
    connect(Action_View_LockToolb, &QAction::triggered, this, [this] { Action_View_LockToolbExecute(); });
    Menub_View->addAction(Action_View_LockToolb);
    // The refresh item of the user list, which this window never shows.
    auto* refresh = Menub_View->addAction(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("Menub_refresh"));
    refresh->setVisible(false);
    // how the items are drawn, also from the keyboard
    Menub_View->addSeparator();
    for (QAction* a : {Action_Answerinput_staff, Action_Answerinput_piano, Action_Answerinput_guitar})
        Menub_View->addAction(a);

    // The two panes: the option form (or the results grid) above; the lower pane is not used here.
    LMDSplitterPanel1 = new QSplitter(Qt::Vertical, TopDock);
    LMDSplitterPanel1->setObjectName(QStringLiteral("LMDSplitterPanel1"));
    // The stacked widget is created without a parent; setWidget makes the scroll area its parent.
    auto* scroller = new PaneScroller(LMDSplitterPanel1);
    LMDFormDisplay1 = new QStackedWidget;
    LMDFormDisplay1->setObjectName(QStringLiteral("LMDFormDisplay1"));
    scroller->setWidget(LMDFormDisplay1);
    LMDFormDisplay2 = new QWidget(LMDSplitterPanel1);
    LMDFormDisplay2->setObjectName(QStringLiteral("LMDFormDisplay2"));
    LMDFormDisplay2->hide();
    connect(LMDSplitterPanel1, &QSplitter::splitterMoved, this,
            [this] { Settings.SetupSplitterPos = LMDFormDisplay2->height(); });
    TopDock->setCentralWidget(LMDSplitterPanel1);

    // The bottom panel: the exercise's name and the buttons.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    auto* panel = new QHBoxLayout(Panel2);
    panel->setContentsMargins(12, 6, 12, 8);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setPixelSize(19);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    Button_Ok = new QPushButton(QStringLiteral("OK"), Panel2);
    Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
    Button_Ok->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    panel->addWidget(Label1);
    panel->addStretch(1);
    panel->addWidget(Button_Ok);
    panel->addWidget(Button2);
    // OK accepts and Cancel rejects, so exec returns Accepted or Rejected.
    connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(Panel2);

    // Language texts.
    TFormTexts texts(this, "TExSetupParentForm");
    auto add = [&](int id, const char* name, QObject* o, const char* property,
                   TLanguageDecoration d = TLanguageDecoration::None) { texts.Property(id, name, o, property, d); };
    add(5, "Menub_file", Menub_file->menuAction(), "text", TLanguageDecoration::AccessKey);
    add(22, "Action_Print", Action_Print, "text", TLanguageDecoration::Ellipsis);
    add(30, "Menub_exercise", Menub_exercise->menuAction(), "text", TLanguageDecoration::AccessKey);
    add(40, "Menub_View", Menub_View->menuAction(), "text", TLanguageDecoration::AccessKey);
    add(49, "Menub_refresh", refresh, "text");
    add(65, "Action_View_LockToolb", Action_View_LockToolb, "text");
    add(80, "Menu_Help", Menu_Help->menuAction(), "text", TLanguageDecoration::AccessKey);
    add(80, "Action_Help", Action_Help, "text");
    add(90, "Button_Ok", Button_Ok, "text");
    add(93, "Button2", Button2, "text");
    add(95, "Menub_Close", Menub_Close, "text");
    add(311, "Action_Chord_SelectAll", Action_Chord_SelectAll, "text");
    add(312, "Action_Chord_DeselectAll", Action_Chord_DeselectAll, "text");
    add(313, "Action_Chord_ShowToneDef", Action_Chord_ShowToneDef, "text");
    add(3780, "Action_Answerinput_staff", Action_Answerinput_staff, "text");
    add(3784, "Action_Answerinput_piano", Action_Answerinput_piano, "text");

    // Topic 0, or a topic for which HelpContext reports nothing, opens the help contents instead.
    ShowHelp = [](int topic) {
        if (topic == 0 || !::kv::HelpContext(topic))
            HelpContents();
    };
    FormCreate();
}

TExSetupParentForm::~TExSetupParentForm()
{
    // Drops every language-text registration owned by this window, so no text is later written
    // into destroyed controls.
    LanguageIdentifierTable().RemoveOwner(this);
    // The global is cleared only when it points to this window.
    if (ExSetupParentForm == this)
        ExSetupParentForm = nullptr;
}

void TExSetupParentForm::FormCreate()
{
    // The hosted forms fill the upper pane, one at a time: the pane shows the one of the exercise
    // (SelectExercise) and keeps the others hidden.
    emptyPage_ = new QWidget(LMDFormDisplay1);
    LMDFormDisplay1->addWidget(emptyPage_);
    // Option forms that do not exist are left out of the pane.
    for (QWidget* form :
         {static_cast<QWidget*>(ChordOps), static_cast<QWidget*>(MelodyOps), static_cast<QWidget*>(RytmeOps)})
        if (form)
            LMDFormDisplay1->addWidget(form);
    CreateResultsModeControls();
}

bool TExSetupParentForm::ExecuteSetup(int exercise, const TDefinitionsTable& definitions, const std::string& setupName,
                                      const TExerciseSetupRec& setup)
{
    // 1. The working copies.
    Exercise = -1;
    Mode = 0;
    EditedSetup = setup;
    EditedDefinitions() = definitions;
    DefinitionsChanged = false;
    SetupName = setupName;
    // Example: 0 becomes 1 and 15 becomes 12.
    exercise = std::clamp(exercise, 1, 12);
    // 2. The exercise's action carries the check mark.
    ExerciseActions[size_t(exercise)]->setChecked(true);
    // 3.-4. The instrument of the item lists (the small fretboard follows the tuning) and the
    //       compact-list toggle.
    Instrument = Settings.WizardInstrument >= 1 && Settings.WizardInstrument <= 3 ? Settings.WizardInstrument : 1;
    if (ChordOps)
        ChordOps->ArrangeSmallFretboard();
    // Checked means compact, that is, the definitions are not shown; so it is checked exactly when
    // ShowToneDefinitions is 0.
    Action_Chord_ShowToneDef->setChecked(Settings.ShowToneDefinitions == 0);
    (Instrument == 1       ? Action_Answerinput_piano
         : Instrument == 2 ? Action_Answerinput_guitar
                           : Action_Answerinput_staff)
        ->setChecked(true);
    Action_View_LockToolb->setChecked(Settings.LockSetupToolbars != 0);
    // Called directly because setChecked does not trigger the handler; it makes the toolbars'
    // movability follow the stored lock.
    Action_View_LockToolbExecute();
    // 5. The exercise, the captions and the window place.
    Label1->setText(ExerciseName(exercise));
    SelectExercise(exercise);
    ArrangeForMode();
    // The stored place, at least wide enough for the options and their toolbars.
    // A place stored on a larger screen is fitted, frame and all, into this one.
    const TFormRect r = Settings.FormRects[1]; // a copy: the record is packed
    // The stored size is used, but never below 880x640.
    resize(std::max<int>(r.Width, 880), std::max<int>(r.Height, 640));
    // A stored corner of 0,0 means no place was kept, and the window stays where it is.
    if (r.Left != 0 || r.Top != 0)
        move(r.Left, r.Top);
    // The main window's frame margins stand for this window's frame; without a main window no
    // frame is assumed.
    const QMargins frame = KvintarisMain ? FrameMargins(*KvintarisMain) : QMargins();
    const QPoint inside(frame.left(), frame.top());
    // pos() is the frame's corner, so the client area starts at pos() + inside. The fitted
    // rectangle is moved back by the same offset.
    const QRect place = FitIntoScreen(QRect(pos() + inside, size()), frame);
    resize(place.size());
    move(place.topLeft() - inside);
    // 6. Modal.
    const int result = ExecModal("ExSetupParentForm", [this] { return exec(); });
    TopDock->setProperty("PlacesKnown", true); // its toolbars have been laid out on the screen
    // 7. The place and the instrument are kept.
    Settings.FormRects[1].Left = x();
    Settings.FormRects[1].Top = y();
    Settings.FormRects[1].Width = width();
    Settings.FormRects[1].Height = height();
    Settings.WizardInstrument = Instrument;
    return result == QDialog::Accepted;
}

bool TExSetupParentForm::GetEditedSetup(TDefinitionsTable& definitions, TExerciseSetupRec& setup)
{
    // The shown form is stored first, so edits made since the last switch of exercise are
    // included.
    StoreExerciseOptions();
    setup = EditedSetup;
    // The definitions are handed out only when some form changed them; the return value tells the
    // caller whether they did.
    if (DefinitionsChanged)
        definitions = EditedDefinitions();
    return DefinitionsChanged;
}

std::array<QWidget*, 8> TExSetupParentForm::ToolWindows() const
{
    // Eight slots, with null where this window has no bar.
    return {TopDock->menuBar(),
            Toolbar_Exercise,
            Toolbar_Instrument,
            nullptr,
            Toolbar_ResultColumns,
            Toolbar_ChordItems,
            nullptr,
            nullptr};
}

void TExSetupParentForm::SetDefinitions(const TDefinitionsTable& definitions)
{
    // Replacing the working copy also clears the changed flag, so the next GetEditedSetup reports
    // a change only if a form makes one after this.
    EditedDefinitions() = definitions;
    DefinitionsChanged = false;
}

void TExSetupParentForm::SelectExercise(int exercise)
{
    // 1. The block goes to the exercise's option form.
    Exercise = exercise;
    TDefinitionsTable& d = EditedDefinitions();
    switch (OptionFormOfExercise(exercise)) {
    case SetupOptionForm::Chord:
        if (ChordOps) {
            const DefinitionKind kind = ChordOptionsModel::KindOf(exercise);
            // Progressions get no item names, only the entries.
            const TItemName* names = kind == DefinitionKind::Progressions ? nullptr : &ItemName(d, kind, 1);
            ChordOps->LoadSetup(exercise, Instrument, KindCounts(d, kind), &ItemEntry(d, kind, 1), names,
                                *ItemBlockOf(EditedSetup, exercise), 0);
        }
        break;
    case SetupOptionForm::Rhythm:
        if (RytmeOps)
            RytmeOps->LoadSetup(exercise, *RhythmBlockOf(EditedSetup, exercise));
        break;
    case SetupOptionForm::Melody:
        if (MelodyOps)
            MelodyOps->LoadSetup(exercise, Instrument, d, EditedSetup.MelodicDictation);
        break;
    case SetupOptionForm::None:
        break;
    }
    // 2. Definitions beside the items, never for progressions.
    if (ChordOps)
        ChordOps->SetShowToneDefinitions(Settings.ShowToneDefinitions != 0 && exercise != TExercise::ChordProgression);
    // 3.-4. The toolbars of the exercise's kind.
    const bool instruments = (IsItemExercise(exercise) && exercise != TExercise::ChordProgression)
        || exercise == TExercise::MelodicDictation;
    Toolbar_Instrument->setVisible(instruments);
    for (QAction* a : {Action_Answerinput_staff, Action_Answerinput_piano, Action_Answerinput_guitar})
        a->setVisible(instruments);
    const bool items = IsItemExercise(exercise);
    Action_Chord_ShowToneDef->setVisible(items);
    Toolbar_ChordItems->setVisible(items);
    Menu_ChordItems->menuAction()->setVisible(items);
    // 5. New items for chords, inversions, scales and progressions.
    if (ChordOps) {
        // New items can be made only for these four exercises.
        ChordOps->Action_Chord_New->setEnabled(exercise == TExercise::ChordId || exercise == TExercise::ChordInversion
                                               || exercise == TExercise::Scales
                                               || exercise == TExercise::ChordProgression);
        if (items) {
            const int kind = ItemKindOfExercise[exercise];
            static constexpr const char* kinds[3] = {"&Intervals", "&Chords", "&Scales"};
            static constexpr const char* news[3] = {"New interval...", "New chord...", "New scale..."};
            // progressions (kind 1 by the table) keep the chords' captions
            if (kind >= 0 && kind <= 2) {
                const QString title = Text(ItemKindNames[kind], kinds[kind]);
                // A title without an access key gets one in front; for example "Chords" becomes
                // "&Chords".
                Menu_ChordItems->setTitle(title.contains('&') ? title : QStringLiteral("&") + title);
                ChordOps->Action_Chord_New->setText(Text(NewItemTexts[kind], news[kind]));
            }
        }
    }
    // 6. The pane shows the exercise's form.
    LMDFormDisplay1->setVisible(Exercise > 0);
    QWidget* page = emptyPage_;
    switch (OptionFormOfExercise(exercise)) {
    case SetupOptionForm::Chord:
        page = ChordOps;
        break;
    case SetupOptionForm::Rhythm:
        page = RytmeOps;
        break;
    case SetupOptionForm::Melody:
        page = MelodyOps;
        break;
    case SetupOptionForm::None:
        break;
    }
    // A missing form also falls back to the empty page.
    ShowInPane(page ? page : emptyPage_);
}

void TExSetupParentForm::ShowInPane(QWidget* form)
{
    // The pane asks for the room of the form it shows, not for that of the largest form it holds (in
    // a large program font the window would not fit on a small screen).
    for (int i = 0; i < LMDFormDisplay1->count(); ++i) {
        QWidget* w = LMDFormDisplay1->widget(i);
        const QSizePolicy::Policy policy = w == form ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        w->setSizePolicy(policy, policy);
    }
    LMDFormDisplay1->setCurrentWidget(form);
    // The window keeps on the screen with the form it shows now.
    if (isVisible()) {
        // The layout is activated first, so the geometry already reflects the new form when it is
        // fitted to the screen.
        if (QLayout* l = layout())
            l->activate();
        const QRect place = FitIntoScreen(geometry(), FrameMargins(*this));
        if (place != geometry())
            setGeometry(place);
    }
}

void TExSetupParentForm::StoreExerciseOptions()
{
    TDefinitionsTable& d = EditedDefinitions();
    // The form of the exercise shown now stores its options. Only the chord and melody forms can
    // change definitions, and the flag is only ever set here, so a change stays recorded across
    // switches of exercise.
    switch (OptionFormOfExercise(Exercise)) {
    case SetupOptionForm::Chord:
        if (ChordOps && ChordOps->StoreSetup(Exercise, *ItemBlockOf(EditedSetup, Exercise), d))
            DefinitionsChanged = true;
        break;
    case SetupOptionForm::Rhythm:
        if (RytmeOps)
            RytmeOps->StoreSetup(Exercise, *RhythmBlockOf(EditedSetup, Exercise));
        break;
    case SetupOptionForm::Melody:
        if (MelodyOps && MelodyOps->StoreSetup(Exercise, EditedSetup.MelodicDictation, d))
            DefinitionsChanged = true;
        break;
    case SetupOptionForm::None:
        break;
    }
}

void TExSetupParentForm::ArrangeForMode()
{
    const bool setup = Mode == 0;
    Menub_file->menuAction()->setVisible(!setup);
    Action_Print->setVisible(!setup);
    Menub_Close->setVisible(!setup);
    Button_Ok->setVisible(setup);
    // Results mode hides all item commands; in setup mode they keep what SelectExercise decided.
    if (!setup) {
        Toolbar_Instrument->setVisible(false);
        Toolbar_ChordItems->setVisible(false);
        Menu_ChordItems->menuAction()->setVisible(false);
        Action_Chord_ShowToneDef->setVisible(false);
    }
    // The lower pane stays hidden in both modes.
    LMDFormDisplay2->setVisible(false);
    // Ctrl+A selects all items in setup mode.
    Action_Chord_SelectAll->setShortcut(setup ? QKeySequence(Qt::CTRL | Qt::Key_A) : QKeySequence());
    RefreshCaptions();
    ArrangeResultsControls();
}

void TExSetupParentForm::RefreshCaptions()
{
    Label1->setText(ExerciseName(Exercise));
    // The names are read again on each call, so a newly loaded language shows at once.
    for (int e = 1; e <= 12; ++e) {
        ExerciseActions[size_t(e)]->setText(ExerciseName(e));
        ExerciseActions[size_t(e)]->setToolTip(ExerciseName(e));
    }
    if (Mode == 0) {
        Button2->setText(Text(LangText93, "Cancel"));
        // Example: a setup named "Basics" gives the title "Exercise setup - Basics".
        setWindowTitle(Text(LangText44, "Exercise setup") + QStringLiteral(" - ") + QString::fromStdString(SetupName));
    } else {
        Button2->setText(Text(LangText95, "Close"));
        setWindowTitle(Text(LangText21, "Results"));
    }
}

void TExSetupParentForm::Toolb_ChordIDClick(int tag)
{
    // Tags outside 1..12 are ignored.
    if (tag < 1 || tag > 12)
        return;
    Label1->setText(ExerciseName(tag));
    if (Mode == 0) {
        // The order matters: storing uses the old Exercise, and SelectExercise then replaces it.
        // Swapped, the old form's edits would be lost or written into the new exercise's block.
        StoreExerciseOptions();
        SelectExercise(tag);
    } else {
        SelectResultsExercise(tag);
    }
}

void TExSetupParentForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Grown by its layout (not by the user): as much of it as fits stays on the screen.
    const bool grown = event->size().width() > event->oldSize().width()
        || event->size().height() > event->oldSize().height();
    // A non-spontaneous resize comes from the program or the layout, not from the user dragging
    // the frame, and it is acted on only while the window is shown.
    if (grown && !event->spontaneous() && isVisible()) {
        const QRect place = FitIntoScreen(geometry(), FrameMargins(*this));
        if (place != geometry())
            setGeometry(place);
    }
}

void TExSetupParentForm::Action2_Answerinput_staffExecute()
{
    // Same encoding as ExecuteSetup: piano 1, guitar 2, otherwise staff 3.
    Instrument = Action_Answerinput_piano->isChecked() ? 1 : Action_Answerinput_guitar->isChecked() ? 2 : 3;
    // Item exercises, progressions included, pass the instrument to the chord options and melodic
    // dictation to the melody options; for other exercises only Instrument changes.
    if (IsItemExercise(Exercise) && ChordOps)
        ChordOps->SetInstrument(Instrument);
    else if (Exercise == TExercise::MelodicDictation && MelodyOps)
        MelodyOps->SetInstrument(Instrument);
}

void TExSetupParentForm::Action_Chord_ShowToneDefExecute()
{
    // The action is the compact-list toggle: checked, the list shows names only.
    const bool show = !Action_Chord_ShowToneDef->isChecked();
    Settings.ShowToneDefinitions = show ? 1 : 0;
    if (IsItemExercise(Exercise) && Exercise != TExercise::ChordProgression && ChordOps)
        ChordOps->SetShowToneDefinitions(show);
}

void TExSetupParentForm::Action_Chord_SelectAllExecute()
{
    // Only item exercises have an item list to select in.
    if (IsItemExercise(Exercise) && ChordOps)
        ChordOps->SelectAllItems();
}

void TExSetupParentForm::Action_Chord_DeselectAllExecute()
{
    if (IsItemExercise(Exercise) && ChordOps)
        ChordOps->DeselectAllItems();
}

int TExSetupParentForm::HelpContext() const
{
    // Mode 1 has its own results topic. Otherwise the topic follows the option form, and an
    // exercise without one gives 0, which opens the help contents.
    if (Mode == 1)
        return SetupHelpResults;
    switch (OptionFormOfExercise(Exercise)) {
    case SetupOptionForm::Chord:
        return SetupHelpItemOptions;
    case SetupOptionForm::Rhythm:
        return SetupHelpRhythmOptions;
    case SetupOptionForm::Melody:
        return SetupHelpMelodyOptions;
    case SetupOptionForm::None:
        break;
    }
    return 0;
}

void TExSetupParentForm::Action_HelpExecute()
{
    // Nothing happens when no help handler is set.
    if (ShowHelp)
        ShowHelp(HelpContext());
}

void TExSetupParentForm::Action_View_LockToolbExecute()
{
    const bool locked = Action_View_LockToolb->isChecked();
    Settings.LockSetupToolbars = locked ? 1 : 0;
    // The results columns toolbar is not among these, so locking leaves it as it is.
    for (QToolBar* t : {Toolbar_Exercise, Toolbar_Instrument, Toolbar_ChordItems})
        t->setMovable(!locked);
}

} // namespace kv
