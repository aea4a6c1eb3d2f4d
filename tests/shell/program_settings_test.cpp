// The program settings dialog: its controls to and from the settings, the sound lists, the remote
// table, and the command that opens it.
#include "shell/settings/program_settings_dialog.h"

#include "core/data_files.h"
#include "core/language_loader.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "shell/main_window/menu_bar.h"
#include "switching_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace kv::test {
namespace {

// Builds the dialog on the shell window with the English texts loaded and the language and media
// paths pointed at the source resources. The paths are changed before the dialog exists and are
// put back only after TearDown has destroyed it, so no test leaks them.
class ProgramSettings : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        // An assertion failure here ends SetUp, so no dialog is built on missing texts.
        ASSERT_NO_FATAL_FAILURE(LoadEnglishTexts());
        window->RefreshCommandTexts();
        savedLanguagePath = LanguagePath;
        savedMediaPath = MediaPath;
        LanguagePath = KV_SOURCE_RESOURCES "/Language/";
        MediaPath = KV_SOURCE_RESOURCES "/Media/";
        dialog = std::make_unique<TProgramSettings>(window.get());
        dialog->SettingsToControls(Settings);
    }
    void TearDown() override
    {
        // The dialog goes first, before FreeProgramSettings and before the saved paths are
        // restored.
        dialog.reset();
        FreeProgramSettings();
        LanguagePath = savedLanguagePath;
        MediaPath = savedMediaPath;
        ShellWindow::TearDown();
    }
    // Works on a copy of the global Settings, so the controls' values can be read back without
    // touching the globals the dialog was filled from.
    TSettingsRec RoundTrip()
    {
        TSettingsRec s = Settings;
        dialog->ControlsToSettings(s);
        return s;
    }
    std::unique_ptr<TProgramSettings> dialog;
    std::string savedLanguagePath;
    std::string savedMediaPath;
};

TEST_F(ProgramSettings, UnchangedControlsGiveTheSameSettings)
{
    const TSettingsRec s = RoundTrip();
    // The whole record is compared byte by byte, padding included, and each differing byte is
    // reported with its offset.
    const auto* a = reinterpret_cast<const uint8_t*>(&s);
    const auto* b = reinterpret_cast<const uint8_t*>(&Settings);
    for (size_t i = 0; i < sizeof s; ++i)
        EXPECT_EQ(a[i], b[i]) << "byte " << i;
}

TEST_F(ProgramSettings, TransposingInstrumentItems)
{
    // The transposition is 12 minus the index: item 0 gives +12, item 12 gives 0, and item 38
    // gives 12 - 38 = -26.
    ASSERT_EQ(dialog->ComboBox13->count(), 39);
    const std::pair<int, int> cases[] = {{0, 12}, {12, 0}, {38, -26}};
    for (auto [item, transposition] : cases) {
        dialog->ComboBox13->setCurrentIndex(item);
        EXPECT_EQ(RoundTrip().Transposition, transposition) << item;
    }
    EXPECT_TRUE(dialog->ComboBox13->itemText(0).startsWith("+12 ("));
}

TEST_F(ProgramSettings, DrumChannelAndProgramChanges)
{
    // With program changes on and the rhythm channel at 10, the rhythm instrument list is greyed
    // and sits on index 128, after the entries 0 to 127.
    dialog->CheckBox_SendProgramChange->setChecked(true);
    dialog->UpDown_RhythmChannel->setValue(10);
    EXPECT_FALSE(dialog->ComboBox_RhythmInst->isEnabled());
    EXPECT_EQ(dialog->ComboBox_RhythmInst->currentIndex(), 128);
    EXPECT_TRUE(dialog->ComboBox_RhythmTone->itemText(35).startsWith("35 - "));
    // Each drum tone item reads "number - name", taking the name from DrumNames at the same index.
    EXPECT_EQ(dialog->ComboBox_RhythmTone->itemText(35).toStdString(), "35 - " + DrumNames[35]);
    // Choosing the drum entry in the metronome list moves the metronome to channel 10.
    dialog->ComboBox_MetronomeInst->setCurrentIndex(128);
    // setCurrentIndex never emits activated, so the signal is sent by hand to run the dialog's
    // handler.
    emit dialog->ComboBox_MetronomeInst->activated(128);
    EXPECT_EQ(dialog->UpDown_MetronomeChannel->value(), 10);
    EXPECT_TRUE(dialog->MetronomeOnDrumChannel);
    // Unticking program changes greys all four instrument lists.
    dialog->CheckBox_SendProgramChange->setChecked(false);
    for (QComboBox* c : {dialog->ComboBox_PianoInst, dialog->ComboBox_GuitarInst, dialog->ComboBox_RhythmInst,
                         dialog->ComboBox_MetronomeInst})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(ProgramSettings, LearningFromTheKeyboard)
{
    dialog->UpDown_RhythmChannel->setValue(10);
    dialog->LearnTarget = 4; // the rhythm instrument list has the focus
    const int before = dialog->ComboBox_RhythmInst->currentIndex();
    // The message is packed as status | first data byte << 8 | second << 16. 0xC9 is a program
    // change on the tenth channel, program 20, so it falls on the rhythm channel set above.
    dialog->LearnFromMidi(0xC9 | (20 << 8));
    EXPECT_EQ(dialog->ComboBox_RhythmInst->currentIndex(), before); // on the drum channel: nothing
    dialog->LearnTarget = 8;
    // A note-on (0x90) of note 42, velocity 100, with target 8 selects tone 42 in the first
    // metronome tone list.
    dialog->LearnFromMidi(0x90 | (42 << 8) | (100 << 16));
    EXPECT_EQ(dialog->ComboBox_Metronome1Tone->currentIndex(), 42);
    dialog->LearnTarget = 3;
    // A program change on the first channel, program 25, with target 3 is stored as the piano
    // sound's program.
    dialog->LearnFromMidi(0xC0 | (25 << 8));
    const uint16_t program = RoundTrip().PianoSound.Program;
    EXPECT_EQ(program, 25);
}

TEST_F(ProgramSettings, TipsWaveFilesAndLanguage)
{
    Settings.ShownTips = 5;
    dialog->SettingsToControls(Settings);
    EXPECT_EQ(RoundTrip().ShownTips, 5u); // without the reset button
    dialog->Button_ResetTips->click();
    // After the reset click the stored count becomes 0x00FFFFFF instead of the 5 that was loaded.
    EXPECT_EQ(RoundTrip().ShownTips, 0x00FFFFFFu);
    dialog->ComboBox_Correct->setCurrentIndex(0);
    EXPECT_EQ(RoundTrip().CorrectSound.str(), "");
    // A stored name in another case finds its file and is stored as the file is named.
    Settings.WrongSound = "WRONG.WAV";
    dialog->SettingsToControls(Settings);
    EXPECT_EQ(RoundTrip().WrongSound.str(), "Wrong.wav");
    // Only the plain name of an existing language file is taken.
    for (const char* name : {"../English", "Klingon", "English/x"}) {
        // Each rejected name (a parent path, a missing file, a subfolder path) is added last and
        // selected, and the stored language stays as it was.
        dialog->ComboBox10->addItem(name);
        dialog->ComboBox10->setCurrentIndex(dialog->ComboBox10->count() - 1);
        EXPECT_EQ(RoundTrip().Language.str(), Settings.Language.str()) << name;
    }
    dialog->ComboBox10->setCurrentIndex(dialog->ComboBox10->findText("English"));
    EXPECT_EQ(RoundTrip().Language.str(), "English");
}

TEST_F(ProgramSettings, RemoteRowsShowTheirCodes)
{
    uint32_t code = 0;
    EncodeRemoteCommand(code, 16, 1, true, 64);
    // Row 0's code is set directly in the dialog's edited codes.
    dialog->EditedRemoteCodes[0] = code;
    dialog->CheckListBox1->setCurrentItem(dialog->CheckListBox1->topLevelItem(1));
    // The dialog's own signals make the row pick up the edited code: first a detour to row 1 and
    // back to row 0, then the value moves 63 to 64. setValue with an unchanged value emits
    // nothing, hence the step through 63.
    dialog->CheckListBox1->setCurrentItem(dialog->CheckListBox1->topLevelItem(0));
    dialog->UpDown_RemoteValue->setValue(63);
    dialog->UpDown_RemoteValue->setValue(64);
    QTreeWidgetItem* row = dialog->CheckListBox1->topLevelItem(0);
    EXPECT_EQ(row->text(1), "*");
    EXPECT_TRUE(row->text(3).startsWith("64 - "));
    // Unticking row 0 clears bit 5 of the code stored for it.
    row->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ((RoundTrip().RemoteCodes[0] >> 5) & 1, 0u);
}

TEST_F(ProgramSettings, TheCommandsOpenTheDialogOnTheirPageWithACleanTitle)
{
    // The scripted dialogs answer the next modal window with 2, and the MIDI devices command opens
    // the settings on page 2.
    dialogs.AnswerModal(2);
    CommandAction(*window, "Menub_MidiDevices")->trigger();
    ASSERT_NE(ProgramSettingsDialog(), nullptr);
    EXPECT_EQ(ProgramSettingsDialog()->PageControl1->currentIndex(), 2);
    EXPECT_EQ(ProgramSettingsDialog()->windowTitle(), "Program settings");
    EXPECT_TRUE(window->SettingsDialogOpen());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "TProgramSettings");
    // OK with a reset of the tips stores them.
    ProgramSettingsDialog()->Button_ResetTips->click();
    // This time the modal answer is 1. Settings.ShownTips is set to 0 before the second opening,
    // so the earlier click would show up as a changed value if it carried over.
    dialogs.AnswerModal(1);
    Settings.ShownTips = 0;
    CommandAction(*window, "Menub_Programsettings")->trigger();
    EXPECT_EQ(Settings.ShownTips, 0u); // each opening refills the controls: the earlier click is gone
}

} // namespace
} // namespace kv::test
