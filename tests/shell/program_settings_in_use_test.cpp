// The program settings dialog opened from the running program's menu: the synchronisation test
// and a font chosen for the whole program.
#include "common/running_program.h"

#include "engine/exercise_base.h"
#include "platform/sequencer.h"
#include "shell/main_window/menu_bar.h"
#include "shell/settings/program_settings_dialog.h"

#include <QApplication>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <mutex>
#include <vector>

namespace kv::test {
namespace {

class ProgramSettingsInUse : public RunningProgram {
protected:
    // Opens the program settings from the menu; `inDialog` acts in the dialog, which then closes with
    // OK (true) or Cancel.
    void OpenSettings(TKvintarisMain& main, const std::function<bool(TProgramSettings&)>& inDialog)
    {
        dialogs.act = [&](const std::string& name) {
            if (name != "TProgramSettings")
                return 2;
            TProgramSettings* dialog = ProgramSettingsDialog();
            EXPECT_NE(dialog, nullptr);
            return dialog && inDialog(*dialog) ? 1 : 2;
        };
        CommandAction(main, "Menub_Programsettings")->trigger();
        dialogs.act = nullptr;
    }
};

// The synchronisation test flashes with a first click of 750, then repeats flash and click with
// clicks of 500 (the sequencer's time units) until it is stopped.
TEST_F(ProgramSettingsInUse, TheSynchronisationTestRepeatsWithTheShorterClick)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    std::mutex m;
    std::vector<int64_t> flashes; // the times of the flash cues, in ms
    sequencer.SetCueObserver([&](auto, uint32_t code, int64_t timeMs) {
        if ((code & 0xFF) == 1) {
            std::lock_guard lock(m);
            flashes.push_back(timeMs);
        }
    });
    OpenSettings(*main, [&](TProgramSettings& dialog) {
        QPushButton* sync = dialog.findChild<QPushButton*>(QStringLiteral("Button_SyncBegin"));
        EXPECT_NE(sync, nullptr);
        if (!sync)
            return false;
        sync->click();
        for (int ms = 0; ms < 3000; ms += 5) {
            sequencer.AdvanceTo(sequencer.NowNs() + 5'000'000);
            QCoreApplication::sendPostedEvents();
        }
        sync->click(); // stopped
        return false;
    });
    sequencer.SetCueObserver({});
    std::lock_guard lock(m);
    ASSERT_GE(flashes.size(), 4u);
    const int tempo = sequencer.Tempo();
    EXPECT_NEAR(double(flashes[1] - flashes[0]), double(TicksToMs(750, tempo)), 10) << "the first click";
    for (size_t i = 2; i < flashes.size(); ++i)
        EXPECT_NEAR(double(flashes[i] - flashes[i - 1]), double(TicksToMs(500, tempo)), 10) << "repeat " << i - 1;
}

// A font chosen in the settings reaches every window: the labels with a size of their own (the
// exercise's name, the screens' information lines) take its name and style, and the progression
// screen's label of the chord qualities its name and size.
TEST_F(ProgramSettingsInUse, AChosenFontReachesTheLabelsWithASizeOfTheirOwn)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 10); // the progression screen makes its labels
    main->ExerciseActions()[1]->trigger();
    QuestionActions[0]->trigger(); // the information line shows the question
    const QFont chosen(QStringLiteral("DejaVu Serif"), 13, QFont::Normal, true);
    OpenSettings(*main, [&](TProgramSettings& dialog) {
        auto* change = dialog.findChild<QPushButton*>(QStringLiteral("Button3"));
        EXPECT_NE(change, nullptr);
        if (!change)
            return false;
        // The font dialog: the student picks the font and says OK.
        QTimer::singleShot(0, [&] {
            if (auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
                fonts->setCurrentFont(chosen);
                fonts->accept();
            }
        });
        change->click();
        return true;
    });
    ASSERT_EQ(Settings.FontName.str(), "DejaVu Serif");
    ASSERT_EQ(Settings.FontStyle & 2, 2);
    QLabel* name = main->findChild<QLabel*>(QStringLiteral("Label_ExerciseName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->font().family(), chosen.family());
    EXPECT_TRUE(name->font().italic());
    EXPECT_TRUE(name->font().bold()) << "a heading";
    for (int n : {1, 4}) {
        SCOPED_TRACE(n);
        TExerciseBaseClass* screen = main->ExerciseForms()[size_t(n)];
        ASSERT_NE(screen->InfoLabel, nullptr);
        EXPECT_EQ(screen->InfoLabel->font().family(), chosen.family());
        EXPECT_TRUE(screen->InfoLabel->font().italic());
    }
    auto* quality = main->ExerciseForms()[10]->findChild<QLabel*>(QStringLiteral("Label_ChordQuality"));
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->font().family(), chosen.family());
    EXPECT_EQ(quality->font().pointSize(), 13);
}

} // namespace
} // namespace kv::test
