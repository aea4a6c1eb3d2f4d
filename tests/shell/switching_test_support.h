/*
 * Builds a TKvintarisMain with a virtual sequencer, MIDI device lists that are empty and never
 * open, registry files kept in a temporary folder, and built-in settings with MIDI answering and
 * remote control off. Every RecordingScreen appends to the one shared log, so a test sees the
 * order of calls across all screens, and Calls picks out one screen's lines. SetUp clears the log
 * last, so nothing logged while the window is built reaches a test. TearDown frees the program
 * dialogs, then destroys the window, then points the registry back at its default files.
 */
#pragma once
// A main window without its first show, holding twelve recording screens, for the tests of
// exercise switching, question commands and timers. Time runs on a virtual clock.
#include "core/data_files.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/midi_in.h"
#include "core/settings.h"
#include "engine/exercise_base.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/midi_devices.h"
#include "platform/registry_store.h"
#include "platform/sequencer.h"
#include "shell/main_window/main_window.h"
#include "shell/windows/program_dialogs.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::test {

// A screen that records every operation the main window calls as "<exercise> <operation>".
class RecordingScreen : public TExerciseBaseClass {
public:
    // The log is held by reference and must outlive the screen; the fixture declares log before
    // window, so the window and its screens are destroyed first.
    RecordingScreen(std::vector<std::string>& log, QWidget* parent)
        : TExerciseBaseClass(parent)
        , log_(log)
    { }

    void AutoNewQuestTimerTimer(QObject*) override { Log("AutoNewQuestTimerTimer"); }
    void SetExerciseSetup() override
    {
        // The test-set permissions go in before the base class applies the setup; this is what
        // lets Reapply make a changed setupPermissions take effect.
        Permissions = setupPermissions;
        TExerciseBaseClass::SetExerciseSetup();
        Log("SetExerciseSetup");
    }
    void MidiInput(uint32_t) override { Log("MidiInput"); }
    void HandleCommand(int) override { }
    void NewQuestion() override { Log("NewQuestion"); }
    void PlayQuestion() override
    {
        // Tests compare this count with a replay limit: with ReplayLimit 2, five repeat ticks
        // leave it at 2.
        ++PlayCount;
        Log("PlayQuestion");
    }
    void PlaySelected() override { Log("PlaySelected"); }
    void Button3Function() override
    {
        // A later TimeLimitExpired for this screen then logs no second Button3Function.
        QuestionAnswered = 1;
        Log("Button3Function");
    }
    void StopPlaying(bool user, bool mayAutoNew) override
    {
        // The two flags follow the name as digits: StopPlaying(true, false) logs "StopPlaying 10".
        Log(std::string("StopPlaying ") + (user ? "1" : "0") + (mayAutoNew ? "1" : "0"));
        if (enableNewQuestionOnStop)
            SetButtonEnabled(0, true);
    }
    void Undo() override { Log("Undo"); }
    void ShowScore() override { }
    void ActivateExercise() override
    {
        TExerciseBaseClass::ActivateExercise();
        Log("ActivateExercise");
    }
    void DeactivateExercise() override
    {
        TExerciseBaseClass::DeactivateExercise();
        Log("DeactivateExercise");
    }
    void ArrangeLayout() override { }

    TAnswerPermissions setupPermissions = DefaultAnswerPermissions();
    bool enableNewQuestionOnStop = false;

private:
    // ExerciseNumber stays at its default until SetExerciseNumber runs in SetUp; lines logged
    // before that are dropped when SetUp clears the log.
    void Log(const std::string& what) { log_.push_back(std::to_string(ExerciseNumber) + " " + what); }
    std::vector<std::string>& log_;
};

class NoMidiIn : public IMidiInDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {}; }
    std::unique_ptr<IMidiInput> Open(const TMidiDeviceInfo&, QObject*, std::string& error) override
    {
        // Each open fails with an error text and no device, so no test reaches real MIDI hardware.
        error = "none";
        return nullptr;
    }
};

class NoMidiOut : public IMidiOutDevices {
public:
    std::vector<TMidiDeviceInfo> List() override { return {}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string& error) override
    {
        error = "none";
        return nullptr;
    }
};

class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::string root = dir.path().toStdString() + "/";
        // Both registry files sit under the temporary folder, which goes away with the fixture.
        SetProgRegistryFiles(root + "reg/machine/Registry.ini", root + "reg/user/Registry.ini");
        Settings = BuiltInSettings();
        Settings.AnswerByMidiIn = 0;
        Settings.RemoteControl = 0;
        ExerciseSetup = DefaultExerciseSetup();
        MainWindowEnvironment env;
        env.sequencer = &sequencer;
        env.midiOutDevices = &outDevices;
        env.midiInDevices = &inDevices;
        env.isRemoteFolder = [](const std::string&) { return false; };
        env.audioNullSinkReason = [] { return std::string(); };
        window = std::make_unique<TKvintarisMain>(std::move(env));
        // This placeholder takes page 0, so the screen of exercise n becomes page n.
        window->Pages()->addWidget(new QWidget(window.get())); // the exercise menu
        for (int n = 1; n <= 12; ++n) {
            auto* s = new RecordingScreen(log, window.get());
            // Slots 1 to 12 are filled; slot 0 stays null.
            screens[size_t(n)] = s;
            window->SetExerciseScreen(size_t(n), s, window->ScreenCalls()[size_t(n)]);
            s->SetExerciseNumber(n);
            window->Pages()->addWidget(s);
        }
        // Bit n-1 of the first argument stands for exercise n, as Reapply shows; 0xFFFF covers all
        // twelve.
        window->SetTutorQuestionCount(0xFFFF, 0);
        log.clear();
    }
    void TearDown() override
    {
        // The dialogs a test opened are freed while the window still exists.
        programDialogs.FreeAll(); // the dialogs a test opened go before the window
        window.reset();
        SetProgRegistryFiles(RegistryStore::DefaultMachineFile(), RegistryStore::DefaultUserFile());
    }

    // The window takes the program's English texts, with the core's identifiers registered afresh.
    void LoadEnglishTexts(const std::string& file = KV_SOURCE_RESOURCES "/Language/English.LAN")
    {
        // Entries with a null owner are removed first, so registering the core's identifiers again
        // adds no duplicates.
        LanguageIdentifierTable().RemoveOwner(nullptr);
        RegisterCoreLanguageIdentifiers(LanguageIdentifierTable());
        ASSERT_TRUE(LoadLanguage(window->LanguageHost(), file, LanguageGroupsAll));
    }

    // The screen's lines of the log, without the exercise number.
    std::vector<std::string> Calls(int exercise) const
    {
        std::vector<std::string> out;
        // The trailing space keeps exercise 1 from matching lines of exercises 10 to 12.
        const std::string prefix = std::to_string(exercise) + " ";
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    bool Running(ShellTimer t) const { return window->Timer(t)->isActive(); }
    // Re-applies the setup after a test changed a screen's permissions.
    void Reapply(int exercise)
    {
        // Exercise 3 gives the mask 1u << 2, which is 4, so only that screen is set again.
        window->SetTutorQuestionCount(uint16_t(1u << (exercise - 1)), 0);
        // The menus are refreshed only when the changed screen is the one in front.
        if (window->CurrentExercise() == exercise)
            window->UpdateExerciseMenus();
    }

    QTemporaryDir dir;
    // Time in these tests passes only through this clock: clock.Advance(1000) moves it on one
    // second.
    VirtualClock clock;
    ScopedScriptedDialogs dialogs;
    TSequencer sequencer{TSequencer::Virtual};
    NoMidiOut outDevices;
    NoMidiIn inDevices;
    std::vector<std::string> log;
    ProgramDialogs programDialogs; // stands for the program: the dialogs a test opens are its own
    std::unique_ptr<TKvintarisMain> window;
    // The array has 13 entries so that screens[n] is the screen of exercise n; entry 0 is unused.
    std::array<RecordingScreen*, 13> screens{};
};

} // namespace kv::test
