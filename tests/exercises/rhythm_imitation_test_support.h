#pragma once
// A clapping screen on a recording sequencer and a MIDI output that writes down what it sends, a
// virtual clock, recording shell hooks and a rhythm block of quarter notes in 4/4.
#include "core/exercise_setup.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "engine/grading.h"
#include "engine/navigation.h"
#include "engine/rhythm.h"
#include "engine/shell_hooks.h"
#include "engine/rhythm_test_support.h"
#include "exercises/clap_screens.h"
#include "platform/clock.h"

#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kv::claptest {

// An output device whose messages are written down.
class TRecordingOutput : public IMidiOutput {
public:
    explicit TRecordingOutput(std::vector<uint32_t>& log)
        : log_(log)
    { }
    void ShortMsg(uint32_t msg) override { log_.push_back(msg); }

private:
    std::vector<uint32_t>& log_;
};

class TRecordingDevices : public IMidiOutDevices {
public:
    std::vector<uint32_t> Sent;
    std::vector<TMidiDeviceInfo> List() override { return {{0, "Port A"}}; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override
    {
        return std::make_unique<TRecordingOutput>(Sent);
    }
    // Note-ons sent at once (status 0x9n, velocity above 0).
    int NoteOns() const
    {
        return int(std::count_if(Sent.begin(), Sent.end(),
                                 [](uint32_t m) { return (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) > 0; }));
    }
};

// The exercise cues (codes below 100) queued on track 2, in order.
inline std::vector<int> Cues(const test::TRecordingSequencer& seq)
{
    std::vector<int> out;
    for (const std::string& line : seq.Track(2))
        if (line.rfind("cue ", 0) == 0) {
            const int code = std::stoi(line.substr(4));
            if (code < 100)
                out.push_back(code);
        }
    return out;
}

inline int Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return int(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

template <class Screen> struct TClapScreenFixture {
    static constexpr int Quarter = 504; // ms at tempo 120
    RecordingShellHooks hooks;
    VirtualClock clock;
    test::TScopedRhythmSettings rhythmSettings;
    TExerciseSetupRec savedSetup = ExerciseSetup;
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});
    test::TRecordingSequencer Seq;
    TRecordingDevices Devices;
    QObject CueTarget;
    std::unique_ptr<TMidiOut> Out;
    QWidget parent;
    std::map<int, tClapExercise*> screens;
    Screen* S = nullptr;

    explicit TClapScreenFixture(int exercise, int bars = 2)
    {
        clock.Advance(100000);
        Settings.PassMark = 60;
        Settings.SoundCardDelay = 0;
        Settings.PlayRhythmWithMetronome = 1;
        Settings.ClapRhythmWithMetronome = 1;
        Settings.PlayLeadIn = 0;
        Settings.AutoShowRhythm = 0;
        Out = std::make_unique<TMidiOut>(Seq, Devices, Settings);
        Out->ChangeDevice(1);
        Out->CueWindows.Exercises[size_t(exercise)] = &CueTarget;
        Out->CueWindows.MainWindow = &CueTarget;
        TRhythmExerciseSetup block = test::MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = bars});
        (exercise == 4 ? ExerciseSetup.RhythmImitation : ExerciseSetup.RhythmReading) = block;
        screens = CreateClapScreens(&parent);
        S = static_cast<Screen*>(screens.at(exercise));
        S->SetPlaybackTarget(Out.get(), &Seq);
        S->SetExerciseSetup();
        S->ResetExercise(true);
        Seq.Calls.clear();
        Devices.Sent.clear();
    }
    ~TClapScreenFixture()
    {
        SetSoundPlayer(savedPlayer);
        ExerciseSetup = savedSetup;
        ClearNavigationTables();
    }
    // Puts hand-made notes into the rhythm (tempo 120, 4/4).
    void Notes(std::initializer_list<const char*> notes)
    {
        S->Rhythm->SelectTimeSignature(4);
        test::SetNotes(*S->Rhythm, notes);
        S->Rhythm->StartsWithBarRest = S->Rhythm->Notes[1].Rest && S->Rhythm->Notes[1].Ticks >= S->Rhythm->BarTicks;
    }
    void Cue(int code) { S->HandleCommand(code); }
    // A clap pressed at the clock time and released 60 ms later (the clock moves with it).
    void ClapAt(int64_t at, int source = 0)
    {
        clock.Advance(at - NowMs());
        S->ClapDown(source, NowMs(), 0);
        clock.Advance(60);
        S->ClapUp(source == 1, NowMs());
    }
    bool Enabled(int button) const { return S->ButtonStates[size_t(button)].Enabled; }
};

} // namespace kv::claptest
