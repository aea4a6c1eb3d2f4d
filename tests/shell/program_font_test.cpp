// The program font chosen in Options > Program settings, as the student meets it: every window of the
// program (the forms, the option screens, the dialogs, message boxes, the configuration wizard, the
// help window, the tips and the start page) takes it at once and after a restart, and nothing is cut
// at the sizes the font dialog offers up to 12 points.
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/settings.h"
#include "core/text_table.h"
#include "engine/navigation.h"
#include "engine/skin_button.h"
#include "exercises/chord_editor.h"
#include "exercises/chord_options.h"
#include "exercises/keys_dialog.h"
#include "exercises/melody_options.h"
#include "exercises/rhythm_options.h"
#include "shell/main_window/application_commands.h"
#include "shell/main_window/menu_bar.h"
#include "shell/settings/config_wizard.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/widgets/qt_dialogs.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/windows/help_viewer.h"
#include "shell/windows/tips_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kv::test {
namespace {

// The widgets of a window that do not take the font: those without a font of their own that show
// another family, size or style, and those with a font of their own (a heading, a larger label) that
// show another family.
std::vector<std::string> WithoutTheFont(QWidget& window, const QFont& font)
{
    std::vector<std::string> wrong;
    std::vector<QWidget*> widgets{&window};
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->window() == window.window())
            widgets.push_back(w);
    for (QWidget* w : widgets) {
        // An owner-drawn radio button or check box by the font it draws its caption in.
        auto* drawn = qobject_cast<TQBOwnerDrawnControl*>(w);
        const QFont f = drawn ? drawn->CaptionFont() : w->font();
        const bool own = w->testAttribute(Qt::WA_SetFont) && w != &window;
        const bool family = f.family() == font.family();
        if (own ? !family : !family || f.pointSize() != font.pointSize() || f.italic() != font.italic())
            wrong.push_back(window.objectName().toStdString() + "/" + w->metaObject()->className() + " "
                            + w->objectName().toStdString() + " (" + f.family().toStdString() + " "
                            + std::to_string(f.pointSize()) + (f.italic() ? " italic" : "") + ")");
    }
    return wrong;
}

// The texts of the visible buttons and labels of a window that are cut: narrower than they ask for.
std::vector<std::string> CutTexts(QWidget& window)
{
    std::vector<std::string> cut;
    std::vector<QWidget*> widgets;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->window() == window.window() && w->isVisibleTo(window.window()))
            widgets.push_back(w);
    for (QWidget* w : widgets) {
        QString text;
        auto* tool = qobject_cast<QToolButton*>(w);
        if (tool && (tool->icon().isNull() || tool->toolButtonStyle() != Qt::ToolButtonIconOnly))
            text = tool->text(); // a button that shows its text (the keys dialog's keys)
        else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !tool)
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap())
            text = l->text();
        else if (l && !l->text().isEmpty() && l->height() < l->heightForWidth(l->width()))
            cut.push_back(window.objectName().toStdString() + "/" + w->objectName().toStdString() + " '"
                          + l->text().toStdString() + "' " + std::to_string(l->height()) + " pixels high < "
                          + std::to_string(l->heightForWidth(l->width())));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        if (text.isEmpty())
            continue;
        const int needed = qobject_cast<QGroupBox*>(w) ? w->minimumSizeHint().width() : w->sizeHint().width();
        if (w->width() < needed)
            cut.push_back(window.objectName().toStdString() + "/" + w->objectName().toStdString() + " '"
                          + text.toStdString() + "' " + std::to_string(w->width()) + " < " + std::to_string(needed));
    }
    return cut;
}

// Lets every layout that a change of font or page asked for do its work (each may ask its parent's).
void LayOut()
{
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The items of the chord options' list that get less room in the list than they ask for (the name is
// then cut short with "...").
std::vector<std::string> CutItems(TChordOps& options)
{
    std::vector<std::string> cut;
    QListWidget* list = options.CheckListBox_Items;
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.font = list->font();
    option.widget = list;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isHidden())
            continue;
        const QModelIndex index = list->model()->index(row, 0);
        const int needed = list->itemDelegate()->sizeHint(option, index).width();
        const int room = list->visualRect(index).width();
        if (room < needed)
            cut.push_back("item '" + list->item(row)->text().toStdString() + "' " + std::to_string(room) + " < "
                          + std::to_string(needed));
    }
    return cut;
}

// How many pixels of the start page board's right margin (right of where its text may reach) are
// inked, as the board shows now.
int InkRightOfTheBoardsMargin(TMenuDialog& menu)
{
    const QImage board = menu.PaintBox_InfoBoard->grab().toImage();
    const int w = menu.PaintBox_InfoBoard->width(), h = menu.PaintBox_InfoBoard->height();
    int ink = 0;
    for (int y = 10; y < h - 6; ++y)
        for (int x = w - 16; x < w - 6; ++x)
            if (qGray(board.pixel(board.width() * x / w, board.height() * y / h)) < 128)
                ++ink;
    return ink;
}

// How many pixels of the board's right margin are inked, with the pointer on each exercise button and
// training-mode button of the start page.
std::vector<std::string> TextBeyondTheBoard(TMenuDialog& menu)
{
    std::vector<std::string> beyond;
    std::vector<QWidget*> buttons;
    for (int n = 1; n <= 12; ++n)
        buttons.push_back(menu.ExerciseButtons[size_t(n)]);
    for (QWidget* b : menu.TrainingModeButtons)
        if (b && b->isVisible())
            buttons.push_back(b);
    for (QWidget* b : buttons) {
        QTest::mouseMove(b, QPoint(b->width() / 2, b->height() / 2));
        if (const int ink = InkRightOfTheBoardsMargin(menu); ink > 0)
            beyond.push_back("board of '" + b->objectName().toStdString() + "': " + std::to_string(ink)
                             + " pixels of text right of the margin");
    }
    QTest::mouseMove(menu.PaintBox4, QPoint(5, 5));
    return beyond;
}

// Shows the program's message boxes as the program does (QMessageBox) and hands each to look before it
// is closed with its first button; the other modal windows go to the acting dialogs.
class LookedAtBoxes : public DialogsImpl {
public:
    explicit LookedAtBoxes(std::function<void(QMessageBox&)> look)
        : look_(std::move(look))
        , previous_(InstallDialogs(this))
    { }
    ~LookedAtBoxes() override { InstallDialogs(previous_); }
    LookedAtBoxes(const LookedAtBoxes&) = delete;
    LookedAtBoxes& operator=(const LookedAtBoxes&) = delete;

    MsgResult Message(const MessageRequest& request) override
    {
        ++shown;
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->show();
                LayOut();
                look_(*box);
                box->buttons().value(0)->click();
            }
        });
        return qt_.Message(request);
    }
    std::optional<std::string> Input(const std::string& c, const std::string& p, const std::string& d) override
    {
        return previous_->Input(c, p, d);
    }
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        return previous_->Modal(name, show);
    }
    int shown = 0;

private:
    std::function<void(QMessageBox&)> look_;
    DialogsImpl* previous_;
    QtDialogs qt_;
};

// The windows of the program that are forms (the main window, the dialogs, the help window).
std::vector<QWidget*> Forms()
{
    std::vector<QWidget*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((w->inherits("QDialog") || w->inherits("QMainWindow") || qobject_cast<THelpViewer*>(w))
            && !qobject_cast<QFontDialog*>(w))
            forms.push_back(w);
    return forms;
}

class ProgramFont : public RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        // A mail program that cannot be started.
        previousLauncher = InstallDesktopLauncher(
            {[](const QUrl&) { return false; },
             [](const std::string&, const std::string&, const std::string&) { return 2; }});
    }
    void TearDown() override
    {
        InstallDesktopLauncher(previousLauncher);
        CloseHelp();
        SetHelpFile({});
        RunningProgram::TearDown();
    }
    void ChooseFont(TKvintarisMain& main, const QFont& font) { ChooseProgramFont(main, font); }
    // Opens Options > Program settings, hands the dialog to look as the student sees it, and cancels.
    void LookAtProgramSettings(TKvintarisMain& main, const std::function<void(QWidget&)>& look)
    {
        dialogs.act = [&](const std::string& name) {
            if (name == "TProgramSettings") {
                QWidget* dialog = ProgramSettingsDialog();
                dialog->show();
                LayOut();
                look(*dialog);
                dialog->hide();
            }
            return 2;
        };
        CommandAction(main, "Menub_Programsettings")->trigger();
        dialogs.act = nullptr;
    }
    // Help > Bugs and suggestions with no mail program: the message box, handed to look.
    void LookAtAMessageBox(TKvintarisMain& main, const std::function<void(QWidget&)>& look)
    {
        LookedAtBoxes boxes([&](QMessageBox& box) { look(box); });
        CommandAction(main, "Menub_BugsAndSuggestions")->trigger();
        EXPECT_EQ(boxes.shown, 1);
    }
    // Help > Contents with the help of the source tree: the help window, handed to look.
    void LookAtTheHelp(TKvintarisMain& main, const std::function<void(QWidget&)>& look)
    {
        SetHelpFile(KV_HELP_DIR "/English/English.qhc");
        CommandAction(main, "Menub_HelpContents")->trigger();
        ASSERT_NE(HelpWindow(), nullptr);
        ASSERT_TRUE(HelpWindow()->isVisible());
        LayOut();
        look(*HelpWindow());
        HelpWindow()->hide();
    }
    // Opens the exercise setup window and calls inSetup in it for every option screen: the chord
    // options of chord identification, interval identification and chord progressions (with the keys
    // dialog of each), the melody options (with its keys dialog) and the rhythm options.
    void WalkOptionScreens(TKvintarisMain& main, const std::function<void(QWidget& screen, int exercise)>& inSetup)
    {
        dialogs.act = [&](const std::string& name) {
            if (name != "ExSetupParentForm")
                return 2;
            // As the student sees it on a 1024 x 768 screen, laid out.
            ExSetupParentForm->resize(1010, 700);
            ExSetupParentForm->show();
            for (int exercise : {1, 2, 10, 9, 4}) {
                ExSetupParentForm->SelectExercise(exercise);
                QWidget* screen = exercise == 9 ? static_cast<QWidget*>(MelodyOps)
                    : exercise == 4             ? static_cast<QWidget*>(RytmeOps)
                                                : static_cast<QWidget*>(ChordOps);
                LayOut();
                EXPECT_LE(ExSetupParentForm->width(), 1024) << "exercise " << exercise;
                // It fits on a 1024 x 768 screen, less a panel and its title bar: OK and Cancel in
                // sight.
                EXPECT_LE(ExSetupParentForm->minimumSizeHint().height(), 768 - 80) << "exercise " << exercise;
                inSetup(*ExSetupParentForm, exercise);
                inSetup(*screen, exercise);
                QPushButton* keys = exercise == 9 ? MelodyOps->Button_AdvancedEdit
                    : exercise == 4               ? nullptr
                                                  : ChordOps->Button_AdvancedEdit;
                if (!keys)
                    continue;
                RootsNkeysExecHook = [&](TRootsNkeysForm& form) {
                    form.show();
                    LayOut();
                    inSetup(form, exercise);
                    form.hide();
                    return int(QDialog::Rejected);
                };
                keys->setEnabled(true);
                keys->click();
                RootsNkeysExecHook = nullptr;
            }
            ExSetupParentForm->hide();
            return 2;
        };
        CommandAction(main, "Action_ExSetup")->trigger();
        dialogs.act = nullptr;
    }

    DesktopLauncher previousLauncher;
};

TEST_F(ProgramFont, EveryWindowTakesTheChosenFontAtOnceAndAfterARestart)
{
    QFont chosen(QStringLiteral("DejaVu Serif"), 11);
    chosen.setItalic(true);
    std::string where;
    auto check = [&](QWidget& w) {
        for (const std::string& wrong : WithoutTheFont(w, chosen))
            ADD_FAILURE() << where << ": " << wrong;
    };
    auto inSetup = [&](QWidget& w, int exercise) {
        where = "exercise setup, exercise " + std::to_string(exercise);
        check(w);
    };
    auto checkForms = [&](const std::string& at) {
        where = at;
        for (QWidget* w : Forms())
            check(*w);
    };
    // The program settings, a message box and the help window.
    auto checkDialogs = [&](TKvintarisMain& main, const std::string& when) {
        where = "program settings, " + when;
        LookAtProgramSettings(main, check);
        where = "message box, " + when;
        LookAtAMessageBox(main, check);
        where = "help, " + when;
        LookAtTheHelp(main, check);
    };
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 1);
        main->show();
        // Every option screen, the keys dialog, the help window and a tip beside the exercise made
        // before the change.
        WalkOptionScreens(*main, [](QWidget&, int) {});
        LookAtTheHelp(*main, [](QWidget&) {});
        Settings.ShownTips = 0x00FFFFFF | TipBitsSettled;
        ASSERT_TRUE(ShowTipAside(8, main->CurrentScreen()));
        TipformInstance()->Button_Cancel->click();
        ChooseFont(*main, chosen);
        ASSERT_EQ(Settings.FontName.str(), "DejaVu Serif");
        checkForms("at once");
        checkDialogs(*main, "at once");
        WalkOptionScreens(*main, inSetup);
        // The tip's next showing.
        ASSERT_TRUE(ShowTipAside(9, main->CurrentScreen()));
        TTipform* tip = TipformInstance();
        where = "tip, at once";
        check(*tip);
        EXPECT_GE(tip->JvLinkLabel1->height(), tip->JvLinkLabel1->heightForWidth(tip->JvLinkLabel1->width()));
        tip->Button_Cancel->click();
        // The start page.
        main->ExerciseActions()[0]->trigger();
        checkForms("start page, at once");
        // No instrument chosen yet: the configuration wizard comes at the next start.
        Settings.WizardInstrument = 4;
        main->hide();
        ASSERT_TRUE(main->close());
    }
    // After a restart: the configuration wizard, the start page, the program settings at their first
    // opening, a message box, the help window, an exercise with its answer buttons, every option
    // screen.
    bool wizard = false;
    dialogs.act = [&](const std::string& name) {
        if (name == "TConfigWizard" && ConfigWizard()) {
            wizard = true;
            ConfigWizard()->show();
            LayOut();
            where = "configuration wizard, after a restart";
            check(*ConfigWizard());
            ConfigWizard()->hide();
        }
        return 2;
    };
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    dialogs.act = nullptr;
    EXPECT_TRUE(wizard);
    TKvintarisMain* main = program.mainWindow();
    main->show();
    checkForms("start page, after a restart");
    checkDialogs(*main, "after a restart");
    main->ExerciseActions()[1]->trigger();
    QuestionActions[0]->trigger();
    checkForms("exercise 1, after a restart");
    WalkOptionScreens(*main, inSetup);
    main->hide();
}

// The question commands whose caption is cut: its ink reaches past the field it stands in (or it
// shows none), as the student sees the buttons drawn.
std::vector<std::string> CutCaptions()
{
    std::vector<std::string> cut;
    for (TztSkinButton* b : NavigationButtons) {
        if (!b || !b->isVisible())
            continue;
        const QString caption = b->Caption();
        const QImage with = b->grab().toImage();
        b->SetCaption(QString());
        const QImage without = b->grab().toImage();
        b->SetCaption(caption);
        // The field the caption stands in, less its rounded ends.
        const QRect room = b->FocusRect().adjusted(2, 0, -2, 0);
        int ink = 0, outside = 0;
        for (int y = 0; y < with.height() && y < without.height(); ++y)
            for (int x = 0; x < with.width() && x < without.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    ++ink;
                    if (!room.contains(x, y))
                        ++outside;
                }
        if (ink == 0 || outside > 0)
            cut.push_back("question command '" + caption.toStdString() + "': " + std::to_string(outside)
                          + " pixels of its caption outside its field");
    }
    return cut;
}

// At every size the font dialog offers up to 14 points, at once and after a restart, no text of a
// window is cut: the start page (its exercise list, its training modes and the board with the
// description of the button under the pointer), the configuration wizard, the program settings, every
// option screen with its list of items, the keys dialog, and the question commands and the answer
// buttons of a screen with a question open when the font is chosen.
TEST_F(ProgramFont, NoTextIsCutUpToFourteenPoints)
{
    std::string where;
    auto noneCut = [&](QWidget& w) {
        for (const std::string& cut : CutTexts(w))
            ADD_FAILURE() << where << ": " << cut;
    };
    auto startPage = [&](TKvintarisMain& main) {
        main.ExerciseActions()[0]->trigger();
        TMenuDialog* menu = main.MenuDialog();
        ASSERT_NE(menu, nullptr);
        LayOut();
        noneCut(main);
        for (const std::string& beyond : TextBeyondTheBoard(*menu))
            ADD_FAILURE() << where << ": " << beyond;
    };
    // The screen of chord inversions (long names on its answer buttons) with its question open.
    auto inversionsQuestion = [&](TKvintarisMain& main) {
        main.ExerciseActions()[7]->trigger();
        QuestionActions[0]->trigger();
        LayOut();
        ASSERT_GE(AnswerButtonCount, 6);
    };
    auto answerAndQuestionButtons = [&](TKvintarisMain& main) {
        LayOut();
        ASSERT_EQ(main.CurrentExercise(), 7);
        int shown = 0;
        for (int k = 1; k <= AnswerButtonCount; ++k)
            shown += AnswerButtons[size_t(k)] && AnswerButtons[size_t(k)]->isVisible();
        EXPECT_GE(shown, 6) << where;
        noneCut(main);
        for (const std::string& cut : CutCaptions())
            ADD_FAILURE() << where << ": " << cut;
    };
    // No sound device: its notice stands in the status bar.
    options.audioNullSinkReason = [] { return std::string("no sound device"); };
    const int sizes[] = {8, 9, 10, 11, 12, 13, 14};
    // Each run checks the start page, the wizard and the question with the font of the run before,
    // then chooses the next size.
    for (size_t run = 0; run <= std::size(sizes); ++run) {
        const int before = run > 0 ? sizes[run - 1] : 0;
        where = "after a restart at " + std::to_string(before) + " pt";
        dialogs.act = [&](const std::string& name) {
            if (name == "TConfigWizard" && ConfigWizard()) {
                TConfigWizard* wizard = ConfigWizard();
                wizard->show();
                for (int page = 0; page < wizard->PageCount(); ++page) {
                    if (page > 0)
                        wizard->Button_Next->click();
                    LayOut();
                    noneCut(*wizard);
                }
                wizard->hide();
            }
            return 2;
        };
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 0);
        dialogs.act = nullptr;
        main->resize(921, 691); // the window of a 1024 x 768 screen
        main->show();
        startPage(*main);
        inversionsQuestion(*main);
        answerAndQuestionButtons(*main);
        if (run == std::size(sizes))
            break;
        const int size = sizes[run];
        QFont chosen(QStringLiteral("DejaVu Serif"), size);
        chosen.setItalic(size == 11 || size == 14);
        // Chosen in the middle of the question.
        ChooseFont(*main, chosen);
        ASSERT_EQ(int32_t(Settings.FontSize), size);
        where = std::to_string(size) + " pt, mid-question";
        answerAndQuestionButtons(*main);
        where = std::to_string(size) + " pt";
        startPage(*main);
        LookAtProgramSettings(*main, noneCut);
        main->ExerciseActions()[1]->trigger();
        WalkOptionScreens(*main, [&](QWidget& w, int exercise) {
            where = std::to_string(size) + " pt, exercise setup, exercise " + std::to_string(exercise);
            noneCut(w);
            if (&w == ChordOps)
                for (const std::string& cut : CutItems(*ChordOps))
                    ADD_FAILURE() << where << ": " << cut;
        });
        // The wizard comes again at the next start.
        Settings.WizardInstrument = 4;
        main->hide();
        ASSERT_TRUE(main->close());
    }
}

// The exercise setup window opened at its place on interval identification, then switched to the
// rhythm options, which need a wider window in a 12-point font: the window grows as far as the screen
// holds it (the options scroll beyond that) and stays on the screen.
TEST_F(ProgramFont, TheSetupWindowGrownByItsOptionsStaysOnTheScreen)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    main->show();
    ChooseFont(*main, QFont(QStringLiteral("DejaVu Serif"), 12));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    int widthBefore = 0;
    QRect after;
    dialogs.act = [&](const std::string& name) {
        if (name != "ExSetupParentForm")
            return 2;
        ExSetupParentForm->show();
        LayOut();
        widthBefore = ExSetupParentForm->frameGeometry().width();
        ExSetupParentForm->move(screen.left() + 129, ExSetupParentForm->y());
        ExSetupParentForm->ExerciseActions[5]->trigger(); // rhythm reading
        LayOut();
        after = ExSetupParentForm->frameGeometry();
        ExSetupParentForm->hide();
        return 2;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    dialogs.act = nullptr;
    ASSERT_GE(after.width(), widthBefore);
    EXPECT_LE(after.width(), screen.width());
    EXPECT_GE(after.left(), screen.left());
    EXPECT_LE(after.left(), std::max(screen.left(), screen.right() + 1 - after.width()));
    EXPECT_LE(after.right(), std::max(screen.right(), after.left() + after.width() - 1));
    main->hide();
}

// The results in a 12-point font: the setup window in results mode asks for the room of the results
// grid, not for that of the largest option form it also holds, and fits on a 1024 x 768 screen.
TEST_F(ProgramFont, TheResultsWindowFitsOnTheScreenInALargeFont)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    main->show();
    ChooseFont(*main, QFont(QStringLiteral("DejaVu Serif"), 12));
    // The room a window has on the smallest screen the windows are laid out for, 1024 x 768, less a
    // panel and the window's title bar.
    const QSize smallestScreen(1024, 768 - 80);
    QSize asked;
    dialogs.act = [&](const std::string&) {
        ExSetupParentForm->show();
        LayOut();
        asked = ExSetupParentForm->minimumSizeHint();
        ExSetupParentForm->hide();
        return 2;
    };
    CommandAction(*main, "Action_Results")->trigger();
    dialogs.act = nullptr;
    ASSERT_TRUE(asked.isValid());
    EXPECT_LE(asked.width(), smallestScreen.width());
    EXPECT_LE(asked.height(), smallestScreen.height());
    main->hide();
}

// A font chosen in Options > Program settings while the student reads the start page, its board
// still scrolling or already stopped: the headings take the font whole at 14 points (the exercise
// heading as the training-mode heading), the label under the board and the board take the font's
// name and keep their own size and style, and the board's text is wrapped again at once in the new
// font: no line reaches past the board's margin, and the label stays on the board.
TEST_F(ProgramFont, TheStartPageTakesTheFontsNameForItsBoardAndWrapsItAgainAtOnce)
{
    struct Case {
        const char* family;
        int size;
        bool italic, bold, stopped;
        bool wide; // too wide for the label to stand on the board at its size
    };
    const Case cases[] = {
        {"DejaVu Serif", 14, false, true, false, false},   // mid-scroll
        {"DejaVu Sans Mono", 14, true, false, true, true}, // wider than the font the board was wrapped in
        {"DejaVu Serif", 8, true, false, true, false},
        {"DejaVu Sans Mono", 12, false, true, true, true},
    };
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 0);
    main->resize(921, 691);
    main->show();
    TMenuDialog* menu = main->MenuDialog();
    ASSERT_NE(menu, nullptr);
    // The board as the student waits for it: it scrolls until its text stops.
    auto waitForTheBoard = [&] {
        for (int step = 0; step < 20000 && menu->Scrolling(); ++step)
            menu->Timer_PageScrollerTimer();
        ASSERT_FALSE(menu->Scrolling());
    };
    const QFont labelBefore = menu->Label_WhatExerciseToChoose->font();
    const QString firstLine = menu->InfoLines.value(0);
    ASSERT_TRUE(firstLine.contains(QStringLiteral("Welcome")));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size) + (c.stopped ? " stopped" : " scrolling"));
        if (c.stopped)
            waitForTheBoard();
        else
            menu->Timer_PageScrollerTimer();
        QFont chosen(QString::fromLatin1(c.family), c.size);
        chosen.setItalic(c.italic);
        chosen.setBold(c.bold);
        ChooseFont(*main, chosen);
        LayOut();
        // The headings: the program font whole, at 14 points.
        const QFont program = main->font();
        ASSERT_EQ(program.family(), chosen.family());
        ASSERT_EQ(program.pointSize(), c.size);
        const QFont heading = menu->Label_TrainingMode->font();
        EXPECT_EQ(heading.family(), program.family());
        EXPECT_EQ(heading.pointSize(), 14);
        EXPECT_EQ(heading.italic(), program.italic());
        EXPECT_EQ(heading.weight(), program.weight());
        EXPECT_EQ(menu->Label_ExerciseArea->font(), heading);
        // The label: the font's name, its own size (smaller only where the font is too wide for the
        // board) and style.
        const QFont label = menu->Label_WhatExerciseToChoose->font();
        EXPECT_EQ(label.family(), chosen.family());
        if (c.wide)
            EXPECT_LE(label.pointSizeF(), labelBefore.pointSizeF());
        else
            EXPECT_EQ(label.pointSizeF(), labelBefore.pointSizeF());
        EXPECT_EQ(label.italic(), labelBefore.italic());
        EXPECT_TRUE(label.underline());
        // The first line keeps the student's name; the rest is wrapped again.
        EXPECT_EQ(menu->InfoLines.value(0), firstLine);
        if (!c.stopped) {
            EXPECT_TRUE(menu->Scrolling()) << "the board goes on scrolling";
        }
        waitForTheBoard();
        EXPECT_TRUE(menu->InfoLines.join(' ').contains(QStringLiteral("from the Options menu")));
        EXPECT_EQ(InkRightOfTheBoardsMargin(*menu), 0) << "the introduction runs past the board's margin";
        for (const std::string& beyond : TextBeyondTheBoard(*menu))
            ADD_FAILURE() << beyond;
        // The label under the board, shown once the board has stopped, stays on the board.
        ASSERT_TRUE(menu->Label_WhatExerciseToChoose->isVisible());
        const QRect board = menu->PaintBox_InfoBoard->geometry();
        const QRect shown = menu->Label_WhatExerciseToChoose->geometry();
        EXPECT_LE(shown.right(), board.right()) << "the label runs past the board";
        EXPECT_GE(shown.width(), menu->Label_WhatExerciseToChoose->sizeHint().width()) << "the label is cut";
    }
    main->hide();
}

// The exercise's name and its working time stay in sight in every exercise, in the window of a
// 1024 x 768 screen and in that of a 921 x 691 screen, in the program's default font and in a 12-point
// one; so does every button of the note-entry tools at the window's side (none goes behind a chevron).
// The exercise's name, the working time and every note tool at the window's side stay in sight in
// each exercise (course lists the exercises a course was opened for, which adds the lesson's row of
// tool windows at the top).
void ExpectNameClockAndNoteToolsInSight(TKvintarisMain& window, const std::vector<int>& exercises,
                                        const std::function<void(const QFont&)>& chooseFont)
{
    TKvintarisMain* main = &window;
    main->show();
    auto* name = main->findChild<QLabel*>(QStringLiteral("Label_ExerciseName"));
    auto* clock = main->findChild<QLabel*>(QStringLiteral("Label_ExerciseTime"));
    auto* notes = qobject_cast<QToolBar*>(main->ToolWindows()[7]);
    ASSERT_TRUE(name && clock && notes);
    std::string where;
    // Shown whole, inside the window.
    auto inSight = [&](QWidget* w, const char* what) {
        EXPECT_TRUE(w->isVisible()) << where << ": " << what << " is hidden";
        if (!w->isVisible())
            return;
        const QRect shown(w->mapTo(main, QPoint(0, 0)), w->size());
        EXPECT_TRUE(main->rect().contains(shown)) << where << ": " << what << " lies outside the window";
        auto* label = qobject_cast<QLabel*>(w);
        EXPECT_GE(w->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
            << where << ": " << what << " is cut";
    };
    for (const int points : {0, 12}) {
        if (points > 0)
            chooseFont(QFont(QStringLiteral("DejaVu Serif"), points));
        for (const QSize size : {QSize(921, 691), QSize(828, 670), QSize(828, 640)})
            for (const int exercise : exercises) {
                where = (points ? std::to_string(points) + " pt" : std::string("default font")) + ", "
                    + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ", exercise "
                    + std::to_string(exercise);
                main->ExerciseActions()[size_t(exercise)]->trigger();
                main->resize(size);
                LayOut();
                ASSERT_EQ(main->size(), size) << where;
                inSight(name, "the exercise's name");
                if (exercise > 0)
                    inSight(clock, "the working time");
                if (!notes->isVisible())
                    continue;
                EXPECT_TRUE(main->toolBarArea(notes) == Qt::RightToolBarArea) << where;
                for (QAction* a : notes->actions()) {
                    QWidget* button = notes->widgetForAction(a);
                    if (a->isSeparator() || !a->isVisible() || !button)
                        continue;
                    EXPECT_TRUE(button->isVisible() && notes->rect().contains(button->geometry()))
                        << where << ": the note tool " << a->objectName().toStdString() << " is behind the chevron";
                }
            }
    }
    main->hide();
}

TEST_F(ProgramFont, TheExerciseNameTheClockAndTheNoteToolsStayInSight)
{
    KvintarisProgram program(options);
    std::vector<int> all;
    for (int exercise = 0; exercise <= 12; ++exercise)
        all.push_back(exercise);
    TKvintarisMain* main = StartOn(program, 0);
    ExpectNameClockAndNoteToolsInSight(*main, all, [&](const QFont& f) { ChooseFont(*main, f); });
}

TEST_F(ProgramFont, InACourseTheNoteToolsStayInSightBelowTheLessonsRow)
{
    const std::string course = root + "dictation.tut";
    ASSERT_TRUE(WriteCourseText("title: Dictation\n"
                                "[lesson]\nexercise: melodic dictation\nname: Steps\nquestions: 10\ntones: 3\n"
                                "largest: second\nambit: third\nscale: Ionian (major)\nkeys: C\n"
                                "[lesson]\nexercise: rhythm dictation\nname: Quarters\nquestions: 10\ntime: 4/4\n"
                                "values: half, quarter\nbars: 1\ntempo: 80\n",
                                course));
    options.arguments = {course};
    dialogs.act = [](const std::string& name) { return name == "TTutorLessonIntro" ? 1 : 0; };
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 0);
    ExpectNameClockAndNoteToolsInSight(*main, {9, 11}, [&](const QFont& f) { ChooseFont(*main, f); });
}

} // namespace
} // namespace kv::test
