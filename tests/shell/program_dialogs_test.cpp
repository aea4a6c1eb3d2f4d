// The dialogs made on first use belong to the running program: they go when it goes, the last made
// first, and a program made afterwards in the same process makes its own.
#include "common/running_program.h"

#include "core/text_table.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/report_dialog.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/windows/file_chooser.h"
#include "shell/windows/program_dialogs.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

namespace kv {
namespace {

// Two dialog classes that write down when they go.
struct FirstDialog : QDialog {
    FirstDialog(std::vector<std::string>& gone, QWidget* parent = nullptr)
        : QDialog(parent)
        , gone_(gone)
    { }
    ~FirstDialog() override { gone_.push_back("first"); }
    std::vector<std::string>& gone_;
};
struct SecondDialog : QDialog {
    explicit SecondDialog(std::vector<std::string>& gone)
        : gone_(gone)
    { }
    ~SecondDialog() override { gone_.push_back("second"); }
    std::vector<std::string>& gone_;
};
// A dialog that is no window object (like the save dialog, which holds its file dialog).
struct PlainDialog {
    explicit PlainDialog(std::vector<std::string>& gone)
        : gone_(gone)
    { }
    ~PlainDialog() { gone_.push_back("plain"); }
    std::vector<std::string>& gone_;
};

TEST(ProgramDialogsOwner, TheNewestOwnerKeepsWhatIsMadeAndFreesItTheLastMadeFirst)
{
    std::vector<std::string> gone;
    ProgramDialogs* outer = ProgramDialogs::Current();
    {
        ProgramDialogs program;
        EXPECT_EQ(ProgramDialogs::Current(), &program);
        EXPECT_EQ(FindDialog<FirstDialog>(), nullptr) << "a new owner starts without dialogs";
        FirstDialog& first = KeepDialog(new FirstDialog(gone));
        PlainDialog& plain = KeepDialog(new PlainDialog(gone));
        SecondDialog& second = KeepDialog(new SecondDialog(gone));
        EXPECT_EQ(FindDialog<FirstDialog>(), &first);
        EXPECT_EQ(FindDialog<PlainDialog>(), &plain);
        EXPECT_EQ(FindDialog<SecondDialog>(), &second);
        if (outer) {
            EXPECT_EQ(outer->Find<FirstDialog>(), nullptr) << "the owner before it is not given them";
        }
    }
    EXPECT_EQ(gone, (std::vector<std::string>{"second", "plain", "first"}));
    EXPECT_EQ(ProgramDialogs::Current(), outer);
    EXPECT_EQ(FindDialog<SecondDialog>(), nullptr);
}

TEST(ProgramDialogsOwner, ADialogThatWentWithItsParentIsNotFoundNorFreedAgain)
{
    std::vector<std::string> gone;
    ProgramDialogs program;
    auto* parent = new QWidget;
    KeepDialog(new FirstDialog(gone, parent));
    delete parent;
    EXPECT_EQ(gone, std::vector<std::string>{"first"});
    EXPECT_EQ(FindDialog<FirstDialog>(), nullptr);
    // Made again, it is found again; freeing it by hand leaves nothing for the owner's end.
    KeepDialog(new FirstDialog(gone));
    ASSERT_NE(FindDialog<FirstDialog>(), nullptr);
    FreeDialog<FirstDialog>();
    EXPECT_EQ(FindDialog<FirstDialog>(), nullptr);
    program.FreeAll();
    EXPECT_EQ(gone, (std::vector<std::string>{"first", "first"}));
}

class DialogsOfTheProgram : public test::RunningProgram { };

TEST_F(DialogsOfTheProgram, TheyGoWithTheProgramAndTheNextProgramInTheProcessMakesThemAgain)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("program " + std::to_string(round));
        std::vector<QPointer<QWidget>> made;
        {
            KvintarisProgram program(options);
            TKvintarisMain* main = StartOn(program, 2);
            // The settings and the report, opened from the menus as the student does.
            dialogs.act = [&made](const std::string& name) {
                if (name == "TProgramSettings")
                    made.emplace_back(ProgramSettingsDialog());
                else if (name == "TReports")
                    made.emplace_back(ReportsInstance());
                return 2;
            };
            CommandAction(*main, "Menub_Programsettings")->trigger();
            CommandAction(*main, "Action_Print")->trigger();
            dialogs.act = nullptr;
            ASSERT_EQ(made.size(), 2u);
            // A tip beside the screen, still showing when the program ends.
            Settings.ShownTips = 1u << 9;
            ASSERT_FALSE(TipTexts[9].empty());
            ASSERT_TRUE(ShowTipAside(9, main->ExerciseForms()[2]));
            EXPECT_TRUE(TipformShowing());
            made.emplace_back(TipformInstance());
            made.emplace_back(&KVfileChooser());
            for (const QPointer<QWidget>& d : made)
                ASSERT_FALSE(d.isNull());
        }
        for (const QPointer<QWidget>& d : made)
            EXPECT_TRUE(d.isNull()) << (d ? d->metaObject()->className() : "");
        EXPECT_FALSE(TipformShowing()) << "a tip left showing would keep the next program's tips away";
    }
}

} // namespace
} // namespace kv
