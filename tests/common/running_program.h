#pragma once
// The whole program started on a private folder, as a user starts it: the program folder with the
// English language file, its own data and registry folders, no sound device and no MIDI ports, and
// modal windows answered by the test (ActingDialogs).
#include "common/acting_dialogs.h"
#include "core/data_files.h"
#include "core/settings.h"
#include "platform/midi_devices.h"
#include "platform/registry_store.h"
#include "platform/sequencer.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/startup.h"
#include "shell/settings/program_settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// The built-in synthesizer is the only output; it plays nowhere.
class SilentOutDevices : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {{BuiltInSynthId, BuiltInSynthName}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override
    {
        struct Output : IMidiOutput {
            void ShortMsg(uint32_t) override { }
        };
        return std::make_unique<Output>();
    }
};

class NoMidiInDevices : public IMidiInDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {}; }
    std::unique_ptr<IMidiInput> Open(const TMidiDeviceInfo&, QObject*, std::string& error) override
    {
        error = "none";
        return nullptr;
    }
};

// Lays out a private program below root (the program folder with the English language file, the
// data folder and the registry files), starts the settings afresh and points the start-up options
// at it: no sound, no remote folder. The caller adds its sequencer and MIDI devices.
inline void SetUpPrivateProgram(const std::string& root, StartupOptions& options)
{
    ASSERT_TRUE(ForceDirectories(root + "prog/Language"));
    ASSERT_TRUE(QFile::copy(KV_SOURCE_RESOURCES "/Language/English.LAN",
                            QString::fromStdString(root + "prog/Language/English.LAN")));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "xdg"));
    qputenv("KV_AUDIO", "null");
    SetProgRegistryFiles(root + "reg/machine/Registry.ini", root + "reg/user/Registry.ini");
    SettingsDefaults = BuiltInSettings();
    Settings = BuiltInSettings();
    options.programFolder = root + "prog";
    options.userDataFolder = root + "xdg/Kvintaris/";
    options.isRemoteFolder = [](const std::string&) { return false; };
    options.audioNullSinkReason = [] { return std::string(); };
}

// Undoes what SetUpPrivateProgram pointed elsewhere.
inline void TearDownPrivateProgram()
{
    qunsetenv("XDG_DATA_HOME");
    SetProgRegistryFiles(RegistryStore::DefaultMachineFile(), RegistryStore::DefaultUserFile());
}

class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_NO_FATAL_FAILURE(SetUpPrivateProgram(root, options));
        options.sequencer = &sequencer;
        options.midiOutDevices = &outDevices;
        options.midiInDevices = &inDevices;
    }
    void TearDown() override { TearDownPrivateProgram(); }
    // Starts the program and goes to an exercise.
    TKvintarisMain* StartOn(KvintarisProgram& program, int exercise)
    {
        EXPECT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        Settings.ShownTips = 0;
        main->ExerciseActions()[size_t(exercise)]->trigger();
        EXPECT_EQ(main->CurrentExercise(), exercise);
        return main;
    }
    // Picks font in Options > Program settings and says OK.
    void ChooseProgramFont(TKvintarisMain& main, const QFont& font)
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

    QTemporaryDir dir;
    std::string root;
    TSequencer sequencer{TSequencer::Virtual};
    SilentOutDevices outDevices;
    NoMidiInDevices inDevices;
    StartupOptions options;
    ActingDialogs dialogs;
};

} // namespace kv::test
