#pragma once
// Helpers of the rhythm engine tests: rhythm blocks, hand-made note lists, a sequencer that writes
// down what is queued, and a MIDI output opened on it.
#include "core/midi_out.h"
#include "core/settings.h"
#include "engine/rhythm.h"
#include "platform/sequencer.h"
#include "common/recording_sequencer.h"

#include <QObject>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {

// A block allowing the given time signatures, plain values and so on (no ties, rests or swing).
struct TBlockSpec {
    std::vector<int> TimeSignatures = {};
    std::vector<int> Plain = {};    // note values 1..6
    std::vector<int> Triplets = {}; // note values 2..5
    std::vector<int> Dotted = {};   // note values 1..5
    std::vector<int> Patterns = {}; // special patterns 1..8
    int Bars = 1;
    bool Rests = false;
    bool Ties = false;
    int Swing = 0;
    int Strictness = 1;
};

inline TRhythmExerciseSetup MakeBlock(const TBlockSpec& shape)
{
    TRhythmExerciseSetup b{};
    for (int t : shape.TimeSignatures)
        b.TimeSignatures[t - 1] = 1;
    for (int v : shape.Plain)
        b.PlainValues[v - 1] = 1;
    for (int v : shape.Triplets)
        b.Triplets[v - 2] = 1;
    for (int v : shape.Dotted)
        b.Dotted[v - 1] = 1;
    for (int s : shape.Patterns)
        b.Patterns[s - 1] = 1;
    b.Bars = uint8_t(shape.Bars);
    b.Rests = shape.Rests;
    b.Ties = shape.Ties;
    b.Swing = uint8_t(shape.Swing);
    b.Strictness = uint8_t(shape.Strictness);
    b.Changes = 1;
    b.Tempo = 120;
    return b;
}

// A note of a hand-made list: "q" quarter, "8" eighth, "16" sixteenth, "h" half, "w" whole, "32";
// a leading "r" makes it a rest, a leading "~" ties it to the note before, a trailing "." dots it and
// a trailing "t" makes it a triplet note ("8t").
inline TRhythmNote ParseNote(std::string s)
{
    TRhythmNote n;
    if (!s.empty() && s[0] == 'r') {
        n.Rest = 1;
        s.erase(0, 1);
    }
    if (!s.empty() && s[0] == '~') {
        n.Tied = 1;
        s.erase(0, 1);
    }
    if (!s.empty() && s.back() == '.') {
        n.Kind = 1;
        s.pop_back();
    } else if (s.size() > 1 && s.back() == 't') {
        n.Kind = 2;
        s.pop_back();
    }
    if (s == "w")
        n.Value = 1;
    else if (s == "h")
        n.Value = 2;
    else if (s == "q")
        n.Value = 3;
    else if (s == "8")
        n.Value = 4;
    else if (s == "16")
        n.Value = 5;
    else if (s == "32")
        n.Value = 6;
    n.Ticks = RhythmNoteTicks(n.Value, n.Kind);
    n.PlayedTicks = n.Ticks;
    return n;
}

// Puts the notes into list 0 in the current time signature with their bars and bar ends, then beams
// and swings them as generation does.
inline void SetNotes(tBasicRhythm& r, std::initializer_list<const char*> notes)
{
    int i = 0;
    int p = 0;
    int triplet = 0;
    for (const char* text : notes) {
        TRhythmNote n = ParseNote(text);
        ++i;
        n.Bar = uint8_t(p / r.BarTicks + 1);
        p += n.Ticks;
        n.BarEnd = p % r.BarTicks == 0;
        n.TripletPos = n.Kind == 2 ? uint8_t(triplet++ % 3 + 1) : 0;
        r.Notes[size_t(i)] = n;
    }
    r.NoteEnd[0] = uint16_t(i);
    if (i > 0)
        r.Notes[size_t(i)].BarEnd = 2;
    r.Bars = uint8_t((p + r.BarTicks - 1) / r.BarTicks);
    r.GroupBeams(0);
    r.ApplySwing(0);
}

using kv::playtest::TNullOutput;
using kv::playtest::TOneDevice;
using kv::playtest::TRecordingSequencer;

// Settings with distinct sounds, restored when the object goes.
class TScopedRhythmSettings {
public:
    TScopedRhythmSettings()
        : saved_(std::make_unique<TSettingsRec>(Settings))
        , savedIndex_(RhythmSoundIndex)
    {
        Settings.MetronomeAccentClick = TMidiSound{9, 0, 120, 56};
        Settings.MetronomeClick = TMidiSound{9, 0, 100, 37};
        Settings.TapSounds[0] = TMidiSound{9, 0, 110, 39};
        Settings.TapSounds[1] = TMidiSound{8, 0, 90, 60};
        Settings.PlayRhythmWithMetronome = 1;
        Settings.ClapRhythmWithMetronome = 1;
        Settings.PlayLeadIn = 0;
        Settings.NotationSpacing = 0;
        RhythmSoundIndex = 0;
    }
    ~TScopedRhythmSettings()
    {
        Settings = *saved_;
        RhythmSoundIndex = savedIndex_;
    }
    TScopedRhythmSettings(const TScopedRhythmSettings&) = delete;
    TScopedRhythmSettings& operator=(const TScopedRhythmSettings&) = delete;

private:
    std::unique_ptr<TSettingsRec> saved_;
    uint8_t savedIndex_;
};

// A MIDI output opened on a recording sequencer, with windows for the rhythm imitation screen's
// cues and the main window's beat notifications.
struct TRecordingPlayback {
    TRecordingSequencer Seq;
    TOneDevice Devices;
    QObject MainWindow;
    QObject Screen;
    std::unique_ptr<TMidiOut> Out;

    TRecordingPlayback()
    {
        Out = std::make_unique<TMidiOut>(Seq, Devices, Settings);
        Out->ChangeDevice(1);
        Out->CueWindows.MainWindow = &MainWindow;
        Out->CueWindows.Exercises[ExRhythmImitation] = &Screen;
        Seq.Calls.clear();
    }
};

} // namespace kv::test
