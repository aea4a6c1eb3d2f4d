// The program font chosen in Options > Program settings, as the student meets it: every form and
// every option screen takes it at once and after a restart, and nothing is cut at the sizes the font
// dialog offers up to 12 points.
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
#include "shell/main_window/menu_bar.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/exercise_menu.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/windows/tips_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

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
        const QFont f = w->font();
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

// The windows of the program that are forms (the main window and the dialogs).
std::vector<QWidget*> Forms()
{
    std::vector<QWidget*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((w->inherits("QDialog") || w->inherits("QMainWindow")) && !qobject_cast<QFontDialog*>(w))
            forms.push_back(w);
    return forms;
}

class ProgramFont : public RunningProgram {
protected:
    // Picks font in Options > Program settings and says OK.
    void ChooseFont(TKvintarisMain& main, const QFont& font)
    {
        dialogs.act = [&](const std::string& name) {
            if (name != "TProgramSettings")
                return 2;
            auto* change = ProgramSettingsDialog()->findChild<QPushButton*>(QStringLiteral("Button3"));
            EXPECT_NE(change, nullptr);
            if (!change)
                return 2;
            QTimer::singleShot(0, [&] {
                if (auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
                    fonts->setCurrentFont(font);
                    fonts->accept();
                }
            });
            change->click();
            return 1;
        };
        CommandAction(main, "Menub_Programsettings")->trigger();
        dialogs.act = nullptr;
    }
    // Opens the exercise setup window and calls inSetup in it for every option screen: the chord
    // options of chord identification and of chord progressions (with the keys dialog of each), the
    // melody options (with its keys dialog) and the rhythm options.
    void WalkOptionScreens(TKvintarisMain& main, const std::function<void(QWidget& screen, int exercise)>& inSetup)
    {
        dialogs.act = [&](const std::string& name) {
            if (name != "ExSetupParentForm")
                return 2;
            // As the student sees it on a 1024 x 768 screen, laid out.
            ExSetupParentForm->resize(1010, 700);
            ExSetupParentForm->show();
            for (int exercise : {1, 10, 9, 4}) {
                ExSetupParentForm->SelectExercise(exercise);
                QWidget* screen = exercise == 9 ? static_cast<QWidget*>(MelodyOps)
                    : exercise == 4             ? static_cast<QWidget*>(RytmeOps)
                                                : static_cast<QWidget*>(ChordOps);
                LayOut();
                EXPECT_LE(ExSetupParentForm->width(), 1024) << "exercise " << exercise;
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
};

TEST_F(ProgramFont, EveryFormAndOptionScreenTakesTheChosenFont)
{
    QFont chosen(QStringLiteral("DejaVu Serif"), 11);
    chosen.setItalic(true);
    auto check = [&](QWidget& w, int exercise) {
        for (const std::string& wrong : WithoutTheFont(w, chosen))
            ADD_FAILURE() << "exercise " << exercise << ": " << wrong;
    };
    auto checkForms = [&](TKvintarisMain& main) {
        for (QWidget* w : Forms())
            check(*w, main.CurrentExercise());
    };
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 1);
        main->show();
        // Every option screen, the keys dialog and a tip beside the exercise made before the change.
        WalkOptionScreens(*main, [](QWidget&, int) {});
        Settings.ShownTips = 0x00FFFFFF | TipBitsSettled;
        ASSERT_TRUE(ShowTipAside(8, main->CurrentScreen()));
        TipformInstance()->Button_Cancel->click();
        ChooseFont(*main, chosen);
        ASSERT_EQ(Settings.FontName.str(), "DejaVu Serif");
        checkForms(*main);
        WalkOptionScreens(*main, check);
        // The tip's next showing.
        ASSERT_TRUE(ShowTipAside(9, main->CurrentScreen()));
        TTipform* tip = TipformInstance();
        check(*tip, 1);
        EXPECT_GE(tip->JvLinkLabel1->height(), tip->JvLinkLabel1->heightForWidth(tip->JvLinkLabel1->width()));
        tip->Button_Cancel->click();
        // The start page.
        main->ExerciseActions()[0]->trigger();
        checkForms(*main);
        main->hide();
        ASSERT_TRUE(main->close());
    }
    // After a restart: the start page, an exercise with its answer buttons, every option screen.
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    main->show();
    checkForms(*main);
    main->ExerciseActions()[1]->trigger();
    QuestionActions[0]->trigger();
    checkForms(*main);
    WalkOptionScreens(*main, check);
    main->hide();
}

// At every size the font dialog offers up to 12 points, no text of an option screen or of the keys
// dialog is cut.
TEST_F(ProgramFont, NoOptionTextIsCutUpToTwelvePoints)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    main->show();
    for (int size : {8, 9, 10, 11, 12}) {
        SCOPED_TRACE(size);
        QFont chosen(QStringLiteral("DejaVu Serif"), size);
        chosen.setItalic(size == 11);
        ChooseFont(*main, chosen);
        ASSERT_EQ(int32_t(Settings.FontSize), size);
        WalkOptionScreens(*main, [](QWidget& w, int exercise) {
            for (const std::string& cut : CutTexts(w))
                ADD_FAILURE() << "exercise " << exercise << ": " << cut;
        });
        // The question commands of the screen: each caption within the room beside its picture.
        for (TztSkinButton* b : NavigationButtons) {
            if (!b || !b->isVisible())
                continue;
            b->grab(); // drawn as the student sees it
            const int width = QFontMetrics(b->CaptionFont()).horizontalAdvance(b->Caption());
            EXPECT_LE(width, b->FocusRect().width()) << b->Caption().toStdString();
        }
    }
    main->hide();
}

} // namespace
} // namespace kv::test
