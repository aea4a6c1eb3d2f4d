#pragma once
// A MIDI output on a recording sequencer for the pitch screens' playback tests.
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "engine/grading.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "exercises/akkord.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"
#include "common/recording_sequencer.h"

#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kv::pitchtest {

using kv::playtest::TNullOutput;
using kv::playtest::TOneDevice;
using kv::playtest::TRecordingSequencer;

// An open MIDI output whose cues 50..59 reach a stand-in screen of exercise `exercise`; settings with
// plain sounds (piano channel 0 velocity 100, guitar channel 1 velocity 90), restored afterwards.
struct TPitchPlayback {
    TRecordingSequencer Seq;
    TOneDevice Devices;
    QObject Screen;
    TSettingsRec Saved;
    std::unique_ptr<TMidiOut> Out;

    explicit TPitchPlayback(int exercise)
        : Saved(Settings)
    {
        Settings.PianoSound = TMidiSound{0, 0, 100, 0};
        Settings.GuitarSound = TMidiSound{1, 24, 90, 0};
        Settings.MetronomeAccentClick = TMidiSound{9, 0, 120, 56};
        Settings.MetronomeClick = TMidiSound{9, 0, 100, 37};
        Settings.Transposition = 0;
        Settings.GuitarOctaveLower = 0;
        Settings.PlayLeadIn = 0;
        Settings.PlayMetronome = 0;
        Settings.ShowMetronome = 0;
        Settings.PlayRhythmWithMetronome = 0;
        Out = std::make_unique<TMidiOut>(Seq, Devices, Settings);
        Out->ChangeDevice(1);
        Out->CueWindows.Exercises[size_t(exercise)] = &Screen;
        Out->CueWindows.CurrentExercise = exercise;
        Seq.Calls.clear();
    }
    ~TPitchPlayback() { Settings = Saved; }
};

// The seven pitch screens on one parent, with the default setup and definitions and sounds that play
// nowhere; the navigation tables are cleared afterwards.
struct PitchScreensFixture : ::testing::Test {
    RecordingShellHooks hooks;
    QWidget parent;
    std::map<int, TAkkord*> screens = CreatePitchScreens(&parent);
    TExerciseSetupRec setup = DefaultExerciseSetup();
    TDefinitionsTable table = DefaultDefinitions();
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});

    // The screen of `exercise` on this setup and table, playing through pb; errors go to showError.
    TAkkord& Wire(
        int exercise, TPitchPlayback& pb, std::function<void(const std::string&)> showError = [](const std::string&) {})
    {
        TAkkord& s = *screens.at(exercise);
        s.Setup = &setup;
        s.Table = &table;
        s.Output = pb.Out.get();
        s.Seq = &pb.Seq;
        s.ShowError = std::move(showError);
        return s;
    }
    ~PitchScreensFixture() override
    {
        SetSoundPlayer(savedPlayer);
        ClearNavigationTables();
    }
};

} // namespace kv::pitchtest
