/*
 * Tests TMidiOut against a fake sequencer that writes each event as a short line (track, kind,
 * channel, data bytes) and fake output devices that journal opens, short messages in hex, and
 * closes. The fixture opens entry 1, the built-in synthesizer, and then clears the recorded calls,
 * so each test sees only the events its own calls queue. The cases pin the device list, the error
 * dialogs, the order of a device change, the play styles with their tick counts and velocities,
 * cue routing, immediate messages and the sound test. A last test runs the real sequencer and the
 * built-in synthesizer with audio on the null sink.
 */
#include "core/midi_out.h"

#include "core/midi_in.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace kv {
namespace {

// Records the sequencer calls as short lines: "1 on 90 60 100", "1 wait 622", "2 cue h 105", "start"...
class TRecordingSequencer : public ISequencer {
public:
    std::vector<std::string> Calls;
    IMidiOutput* Output = nullptr;

    // Short messages are unpacked as a MIDI short-message word: the status in the low byte
    // (channel in its low nibble), the first data byte in bits 8-15 and the second in bits 16-23.
    // A program change (0xC0) has one data byte, so its line shows only two numbers.
    void SeqAddEvent(uint8_t track, uint32_t data, uint32_t code, uint32_t kind) override
    {
        std::ostringstream s;
        s << int(track) << ' ';
        if (kind == SeqKindWait) {
            s << "wait " << data;
        } else if (kind == SeqKindCue) {
            s << "cue " << code;
            // The cue's data is kept so that a test can resolve it with HandleWindow to the window
            // it is addressed to.
            LastCueHandle = data;
        } else {
            const uint32_t status = data & 0xFF;
            const char* what = (status & 0xF0) == 0x90 ? "on"
                : (status & 0xF0) == 0x80              ? "off"
                : (status & 0xF0) == 0xC0              ? "pc"
                                                       : "msg";
            s << what << ' ' << (status & 0x0F) << ' ' << ((data >> 8) & 0xFF);
            if ((status & 0xF0) != 0xC0)
                s << ' ' << ((data >> 16) & 0xFF);
        }
        Calls.push_back(s.str());
    }
    void SeqStop() override { Calls.push_back("stop"); }
    void SeqSetOutput(IMidiOutput* output) override
    {
        Output = output;
        Calls.push_back(output ? "output" : "detach");
    }
    void SeqStart() override { Calls.push_back("start"); }
    void SeqSetTempo(int tempo) override { Calls.push_back("tempo " + std::to_string(tempo)); }
    void SeqSetMetronome(bool on) override { Calls.push_back(on ? "metronome on" : "metronome off"); }
    void SeqSetDelay(uint16_t delay) override { Calls.push_back("delay " + std::to_string(delay)); }
    THandle LastCueHandle = 0;
};

// Output devices that log what happens to them in one shared journal.
class TFakeDevices : public IMidiOutDevices {
public:
    class TOutput : public IMidiOutput {
    public:
        TOutput(TFakeDevices& owner, std::string name)
            : owner_(owner)
            , name_(std::move(name))
        { }
        // Destroying an output logs its close, so the journal shows when TMidiOut releases a
        // device. The owning TFakeDevices must outlive each output.
        ~TOutput() override { owner_.Journal.push_back("close " + name_); }
        void ShortMsg(uint32_t msg) override
        {
            char buf[16];
            // The packed word is printed in hex: 643C90 reads as status 0x90, note 0x3C (60) and
            // velocity 0x64 (100).
            std::snprintf(buf, sizeof buf, "%06X", msg);
            owner_.Journal.push_back(name_ + " " + buf);
        }

    private:
        TFakeDevices& owner_;
        std::string name_;
    };

    // The built-in synthesizer is listed first, so it becomes entry 1.
    std::vector<TMidiDeviceInfo> Devices{{BuiltInSynthId, BuiltInSynthName}, {0, "Port A"}};
    std::vector<std::string> Journal;
    // Opening the device whose name equals FailName fails with the error text "busy".
    std::string FailName;

    std::vector<TMidiDeviceInfo> List() override { return Devices; }
    std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo& device, std::string& error) override
    {
        if (device.Name == FailName) {
            error = "busy";
            return nullptr;
        }
        Journal.push_back("open " + device.Name);
        return std::make_unique<TOutput>(*this, device.Name);
    }
};

// A journal shared by the sequencer and the devices, to see the order of a device change.
class TJournalSequencer : public TRecordingSequencer {
public:
    // Only stop and set-output are written to the shared journal, between the device lines. Every
    // other call still lands in Calls.
    explicit TJournalSequencer(std::vector<std::string>& journal)
        : journal_(journal)
    { }
    void SeqStop() override { journal_.push_back("seq stop"); }
    void SeqSetOutput(IMidiOutput* output) override { journal_.push_back(output ? "seq output" : "seq detach"); }

private:
    std::vector<std::string>& journal_;
};

// Builds one question tone. Note 0 is a rest, as the rest cases below show.
TQuestionTone Tone(int note, int accent = 0, int duration = 0)
{
    TQuestionTone t;
    t.note = int8_t(note);
    t.accent = uint8_t(accent);
    t.duration = duration;
    return t;
}

// Piano plays on channel 0 at velocity 100; guitar plays on channel 1 at velocity 90, one octave
// lower. As the events below show, TMidiNoteRec holds the channel first, the velocity third and
// the note last.
TSettingsRec SoundSettings()
{
    TSettingsRec rec{};
    rec.PianoSound = TMidiNoteRec{0, 0, 100, 60};
    rec.GuitarSound = TMidiNoteRec{1, 24, 90, 60};
    rec.GuitarOctaveLower = 1;
    return rec;
}

class MidiOutTest : public ::testing::Test {
protected:
    // out is declared last, so it is built after, and destroyed before, the sequencer, devices and
    // settings it refers to. Its closing of a device therefore still reaches a live journal.
    MidiOutTest()
        : settings(SoundSettings())
        , out(seq, devices, settings)
    {
        // This opens the built-in synthesizer. The calls that makes are cleared on the next line,
        // so each test starts with an empty record.
        EXPECT_TRUE(out.ChangeDevice(1));
        seq.Calls.clear();
    }
    TRecordingSequencer seq;
    TFakeDevices devices;
    TSettingsRec settings;
    TMidiOut out;
};

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST_F(MidiOutTest, DeviceListStartsWithTheBuiltInSynthesizer)
{
    // Entries are 1-based. Entry 0 and entries past Count are refused and leave Selected
    // unchanged; an unknown name returns false; the empty name selects entry 1.
    ASSERT_EQ(out.Count, 2);
    EXPECT_EQ(out.Device(1).Name, BuiltInSynthName);
    EXPECT_EQ(out.Device(1).Placeholder, 0);
    EXPECT_EQ(out.Device(2).Name, "Port A");
    EXPECT_TRUE(out.Open);
    EXPECT_EQ(out.Selected, 1);
    EXPECT_FALSE(out.ChangeDevice(0));
    EXPECT_FALSE(out.ChangeDevice(3));
    EXPECT_EQ(out.Selected, 1);
    EXPECT_TRUE(out.SelectDevice("Port A"));
    EXPECT_EQ(out.Selected, 2);
    EXPECT_FALSE(out.SelectDevice("Port B"));
    EXPECT_TRUE(out.SelectDevice(""));
    EXPECT_EQ(out.Selected, 1);
}

TEST(MidiOutDevices, WithNoDeviceTheListHoldsOnePlaceholderAndNothingIsSent)
{
    TRecordingSequencer seq;
    TFakeDevices devices;
    devices.Devices.clear();
    TSettingsRec settings = SoundSettings();
    TMidiOut out(seq, devices, settings);
    // With no device, the list holds one placeholder. Selecting it succeeds but opens nothing, and
    // every later queue, note and play call reaches neither the sequencer nor a device.
    ASSERT_EQ(out.Count, 1);
    EXPECT_EQ(out.Device(1).Placeholder, 1);
    EXPECT_TRUE(out.ChangeDevice(1));
    EXPECT_FALSE(out.Open);
    out.QueueTones({Tone(60)}, 0, 0, PlayTogether, false, false);
    out.QueueCue(105);
    out.NoteOn(TMidiNoteRec{0, 0, 100, 60});
    out.Play();
    out.Stop();
    EXPECT_THAT(seq.Calls, IsEmpty());
    EXPECT_THAT(devices.Journal, IsEmpty());
}

// A long list keeps its first MaxMidiDevices devices; an entry opens the device listed at its place.
TEST(MidiOutDevices, ALongListKeepsItsFirstDevices)
{
    TRecordingSequencer seq;
    TFakeDevices devices;
    devices.Devices.clear();
    for (int i = 0; i < MaxMidiDevices + 5; ++i)
        devices.Devices.push_back({i, "Port " + std::to_string(i + 1)});
    TSettingsRec settings = SoundSettings();
    TMidiOut out(seq, devices, settings);
    // Unlike the input list, no place is kept back: all MaxMidiDevices entries are real ports, and
    // entry k opens "Port k".
    ASSERT_EQ(out.Count, MaxMidiDevices);
    EXPECT_EQ(out.Device(MaxMidiDevices).Name, "Port " + std::to_string(MaxMidiDevices));
    EXPECT_EQ(out.Device(MaxMidiDevices).Placeholder, 0);
    EXPECT_FALSE(out.ChangeDevice(MaxMidiDevices + 1));
    devices.Journal.clear();
    ASSERT_TRUE(out.ChangeDevice(MaxMidiDevices));
    EXPECT_THAT(devices.Journal, testing::Contains("open Port " + std::to_string(MaxMidiDevices)));
}

// A device list that cannot be read is reported, naming the direction, and lists nothing.
TEST(MidiOutDevices, AListThatCannotBeReadIsReportedForEachDirection)
{
    // Both lists throw when read. Each constructor shows one dialog naming the direction and the
    // exception text, and ends with Count 0.
    struct TBrokenOut : IMidiOutDevices {
        std::vector<TMidiDeviceInfo> List() override { throw std::runtime_error("no sequencer"); }
        std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override { return nullptr; }
    } brokenOut;
    struct TBrokenIn : IMidiInDevices {
        std::vector<TMidiDeviceInfo> List() override { throw std::runtime_error("no sequencer"); }
        std::unique_ptr<IMidiInput> Open(const TMidiDeviceInfo&, QObject*, std::string&) override { return nullptr; }
    } brokenIn;
    // Dialogs are captured in the order they are raised instead of being shown.
    ScopedScriptedDialogs dialogs;
    TRecordingSequencer seq;
    TSettingsRec settings = SoundSettings();
    TMidiOut out(seq, brokenOut, settings);
    TMidiIn in(nullptr, brokenIn);
    EXPECT_EQ(out.Count, 0);
    EXPECT_EQ(in.Count, 0);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].text, "Error listing MIDI-out devices\nno sequencer");
    EXPECT_EQ(dialogs.shown()[1].text, "Error listing MIDI-in devices\nno sequencer");
}

TEST(MidiOutDevices, AFailedOpenIsReportedWithTheDeviceName)
{
    TRecordingSequencer seq;
    TFakeDevices devices;
    devices.FailName = "Port A";
    ScopedScriptedDialogs dialogs;
    TSettingsRec settings = SoundSettings();
    TMidiOut out(seq, devices, settings);
    // A failed open returns false and leaves Open false. The dialog names the device in quotes,
    // followed by the error text.
    EXPECT_FALSE(out.ChangeDevice(2));
    EXPECT_FALSE(out.Open);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const std::string& shown = dialogs.shown()[0].text;
    EXPECT_NE(shown.find("\"Port A\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("busy"), std::string::npos) << shown;
}

TEST(MidiOutDevices, ChangingTheDeviceStopsAndDetachesBeforeClosingTheOld)
{
    TFakeDevices devices;
    TJournalSequencer seq(devices.Journal);
    TSettingsRec settings = SoundSettings();
    settings.SoundCardDelay = 40;
    TMidiOut out(seq, devices, settings);
    ASSERT_TRUE(out.ChangeDevice(1));
    devices.Journal.clear();
    // A device change must stop the sequencer, silence all 16 channels on the old device and
    // detach it, and only then close it. After that the new device is opened and attached.
    ASSERT_TRUE(out.ChangeDevice(2));
    ASSERT_GE(devices.Journal.size(), 20u);
    EXPECT_EQ(devices.Journal[0], "seq stop");
    EXPECT_EQ(devices.Journal[1], "Built-in synthesizer 007BB0"); // all notes off, channel 0
    // Entries 1 to 16 are all-notes-off messages for channels 0 to 15, so entry 16 is channel 15.
    EXPECT_EQ(devices.Journal[16], "Built-in synthesizer 007BBF");
    EXPECT_EQ(devices.Journal[17], "seq detach");
    EXPECT_EQ(devices.Journal[18], "close Built-in synthesizer");
    EXPECT_EQ(devices.Journal[19], "open Port A");
    EXPECT_EQ(devices.Journal[20], "seq output");
    // The sound-card delay from the settings is sent after the new output is attached.
    EXPECT_EQ(seq.Calls.back(), "delay 40");
}

struct TStyleCase {
    const char* name;
    uint8_t style;
    std::vector<TQuestionTone> tones;
    bool longHold;
    std::vector<std::string> events;
};

TEST_F(MidiOutTest, PlayStylesAsEventLists)
{
    // Default lengths, traced from the events: a stepped tone sounds for 622 ticks and then rests
    // 50, making 672 per step, and a chord played together waits two steps, 1344. Velocity 100
    // comes out as 70 at accent 0 and gains 10 per accent step, giving 80 and 90.
    const std::vector<TQuestionTone> three{Tone(60), Tone(64, 1), Tone(67, 2)};
    // Own-length style takes each tone's duration less the 50-tick gap: 672 - 50 = 622, and 30 -
    // 50 is floored at 0. Held styles leave every tone sounding, add one more 622 wait, and then
    // release the tones in ascending order whatever the direction. A rest inside the range costs a
    // full step of silence.
    const std::vector<TStyleCase> cases = {
        {"together",
         PlayTogether,
         three,
         false,
         {"1 on 0 60 70", "1 on 0 64 80", "1 on 0 67 90", "1 wait 1344", "1 off 0 60 0", "1 off 0 64 0",
          "1 off 0 67 0"}},
        {"up",
         PlayUp,
         {Tone(60), Tone(64)},
         false,
         {"1 on 0 60 70", "1 wait 622", "1 off 0 60 0", "1 wait 50", "1 on 0 64 70", "1 wait 622", "1 off 0 64 0",
          "1 wait 50"}},
        {"down",
         PlayDown,
         {Tone(60), Tone(64)},
         false,
         {"1 on 0 64 70", "1 wait 622", "1 off 0 64 0", "1 wait 50", "1 on 0 60 70", "1 wait 622", "1 off 0 60 0",
          "1 wait 50"}},
        {"nothing", PlayNothing, three, false, {}},
        {"own length",
         PlayUpOwnLength,
         {Tone(60, 0, 672), Tone(62, 0, 30)},
         false,
         {"1 on 0 60 70", "1 wait 622", "1 off 0 60 0", "1 wait 50", "1 on 0 62 70", "1 wait 0", "1 off 0 62 0",
          "1 wait 50"}},
        {"up held",
         PlayUpHeld,
         {Tone(60), Tone(64)},
         false,
         {"1 on 0 60 70", "1 wait 622", "1 on 0 64 70", "1 wait 622", "1 wait 622", "1 off 0 60 0", "1 off 0 64 0"}},
        {"down held",
         PlayDownHeld,
         {Tone(60), Tone(64)},
         false,
         {"1 on 0 64 70", "1 wait 622", "1 on 0 60 70", "1 wait 622", "1 wait 622", "1 off 0 60 0", "1 off 0 64 0"}},
        {"rest inside a range is silence",
         PlayUp,
         {Tone(60), Tone(0), Tone(64)},
         false,
         {"1 on 0 60 70", "1 wait 622", "1 off 0 60 0", "1 wait 50", "1 wait 622", "1 wait 50", "1 on 0 64 70",
          "1 wait 622", "1 off 0 64 0", "1 wait 50"}},
    };
    for (const auto& c : cases) {
        seq.Calls.clear();
        // The range is inclusive, from the first index to the last, so here it covers the whole
        // vector.
        out.QueueTones(c.tones, 0, int(c.tones.size()) - 1, c.style, false, c.longHold);
        EXPECT_THAT(seq.Calls, ElementsAreArray(c.events)) << c.name;
    }
}

TEST_F(MidiOutTest, LongHoldOfMoreThanFourTones)
{
    std::vector<TQuestionTone> five{Tone(48), Tone(52), Tone(55), Tone(60), Tone(64)};
    // Long hold doubles the chord's wait for five tones: 2 x 1344 = 2688. Index 5 is the wait that
    // follows the five note-ons.
    out.QueueTones(five, 0, 4, PlayTogether, false, true);
    EXPECT_EQ(seq.Calls[5], "1 wait 2688");
    seq.Calls.clear();
    // With four tones, indices 0 to 3, the wait stays at 1344.
    out.QueueTones(five, 0, 3, PlayTogether, false, true);
    EXPECT_EQ(seq.Calls[4], "1 wait 1344");
}

TEST_F(MidiOutTest, NothingQueuedForAnEmptyRangeOrALeadingRest)
{
    const std::vector<TQuestionTone> tones{Tone(0), Tone(60)};
    // A last index below the first makes an empty range.
    out.QueueTones(tones, 1, 0, PlayUp, false, false);
    // A rest as the first tone drops the whole range, even the 60 that follows it.
    out.QueueTones(tones, 0, 1, PlayUp, false, false);
    EXPECT_THAT(seq.Calls, IsEmpty());
}

TEST_F(MidiOutTest, NotesVelocitiesAndTheSecondVoice)
{
    struct TCase {
        int note, transposition, accent;
        uint16_t velocity;
        bool secondVoice;
        const char* on;
    };
    // Traces: 126 + 5 is kept at 127 and 2 - 5 at 1. The last case is 60 + 2 - 12 = 50 on the
    // guitar's channel 1, at 90 - 30 + 10 = 70.
    const TCase cases[] = {
        {126, 5, 0, 100, false, "1 on 0 127 70"}, {2, -5, 0, 100, false, "1 on 0 1 70"},
        {60, 0, 0, 10, false, "1 on 0 60 1"},    // base 15: 15 - 30 is kept at 1
        {60, 0, 3, 10, false, "1 on 0 60 15"},   // base 15 + 30 - 30
        {60, 0, 8, 120, false, "1 on 0 60 127"}, // 120 - 30 + 80 kept at 127
        {60, 2, 1, 90, true, "1 on 1 50 70"},    // guitar: channel 1, an octave lower
    };
    for (const TCase& c : cases) {
        seq.Calls.clear();
        settings.Transposition = int8_t(c.transposition);
        settings.PianoSound.Velocity = c.velocity;
        settings.GuitarSound.Velocity = c.velocity;
        out.QueueTones({Tone(c.note, c.accent)}, 0, 0, PlayTogether, c.secondVoice, false);
        ASSERT_FALSE(seq.Calls.empty());
        EXPECT_EQ(seq.Calls[0], c.on) << c.note << " " << c.transposition;
    }
    // Without the octave drop, the guitar plays 60 as written, at 90 - 30 = 60; velocity 90 is
    // left over from the last case.
    settings.GuitarOctaveLower = 0;
    settings.Transposition = 0;
    seq.Calls.clear();
    out.QueueTones({Tone(60)}, 0, 0, PlayTogether, true, false);
    EXPECT_EQ(seq.Calls[0], "1 on 1 60 60");
}

TEST_F(MidiOutTest, QueueNotePlayNoteAndProgramChange)
{
    QObject main;
    out.CueWindows.MainWindow = &main;
    // Cue 4 * 256 + 1 = 1025 is queued before the note, on the same track. Velocity 110 comes out
    // as 90 here, and 15 in the third call comes out as 1.
    out.QueueNote(672, 2, TMidiNoteRec{9, 0, 110, 37}, false, 4 * 256 + 1, 0);
    // With this flag set, only a wait of the note's length is queued.
    out.QueueNote(336, 0, TMidiNoteRec{9, 0, 5, 56}, true, 0, 0);
    out.QueueNote(336, 2, TMidiNoteRec{9, 0, 15, 56}, false, 0, 0);
    // PlayNote brackets its events with a sequencer stop and start and sends them on track 1:
    // program 5 on channel 2, then the note at its given velocity of 100.
    out.PlayNote(2, 62, 100, 5, 672, true, true);
    EXPECT_THAT(seq.Calls,
                ElementsAre("2 cue 1025", "2 on 9 37 90", "2 wait 672", "2 off 9 37 0", "2 wait 336", "2 on 9 56 1",
                            "2 wait 336", "2 off 9 56 0", "stop", "1 pc 2 5", "1 on 2 62 100", "1 wait 672",
                            "1 off 2 62 0", "start"));
}

TEST_F(MidiOutTest, CueRoutingByCodeRange)
{
    QObject main, settings, imitation, reading, errors, comparison, dictation, chords, melody;
    out.CueWindows.MainWindow = &main;
    out.CueWindows.Exercises[ExRhythmImitation] = &imitation;
    out.CueWindows.Exercises[ExRhythmReading] = &reading;
    out.CueWindows.Exercises[ExRhythmErrorDetection] = &errors;
    out.CueWindows.Exercises[ExIntervalComparison] = &comparison;
    out.CueWindows.Exercises[ExRhythmDictation] = &dictation;
    out.CueWindows.Exercises[1] = &chords;
    out.CueWindows.Exercises[9] = &melody;
    out.CueWindows.CurrentExercise = 9;
    struct TCase {
        uint16_t code;
        QObject* window;
        uint32_t wParam;
        uint8_t track;
    };
    // Shown mappings: 12, 29, 30 and 61 go to imitation, reading, error detection and dictation on
    // track 2. Code 41 goes to comparison, and 55 to the current exercise, both on track 1. Codes
    // 105, 1127 and 120 go to the main window on track 2 with WParam code - 100. Codes 121, 70 and
    // 9 reach nothing.
    const TCase cases[] = {
        {1, nullptr, 0, 0}, // the settings dialog has not been made yet
        {12, &imitation, 12, 2}, {29, &reading, 29, 2},
        {30, &errors, 30, 2},    {41, &comparison, 41, 1},
        {55, &melody, 55, 1},    {61, &dictation, 61, 2},
        {105, &main, 5, 2},      {4 * 256 + 3 + 100, &main, 4 * 256 + 3, 2},
        {120, &main, 20, 2},     {121, nullptr, 0, 0},
        {70, nullptr, 0, 0},     {9, nullptr, 0, 0},
    };
    for (const TCase& c : cases) {
        const TCueRoute r = out.RouteCue(c.code);
        EXPECT_EQ(r.Window, c.window) << c.code;
        if (c.window) {
            EXPECT_EQ(r.WParam, c.wParam) << c.code;
            EXPECT_EQ(r.Track, c.track) << c.code;
        }
    }
    out.CueWindows.SettingsDialog = &settings;
    EXPECT_EQ(out.RouteCue(2).Window, &settings);
    // While rhythm imitation is current, cue 55 reaches nothing.
    out.CueWindows.CurrentExercise = ExRhythmImitation;
    EXPECT_EQ(out.RouteCue(55).Window, nullptr);
    // With exercise 1 current, the same code reaches that exercise's window.
    out.CueWindows.CurrentExercise = 1;
    EXPECT_EQ(out.RouteCue(55).Window, &chords);

    seq.Calls.clear();
    out.QueueCue(105);
    out.QueueCue(55);
    // Codes that route nowhere, 0 and 200, queue nothing. Code 105 is queued on track 2 with its
    // WParam of 5.
    out.QueueCue(0);
    out.QueueCue(200);
    EXPECT_THAT(seq.Calls, ElementsAre("2 cue 5", "1 cue 55"));
    // The handle of the last queued cue, 55, resolves to the current exercise's window.
    EXPECT_EQ(HandleWindow(seq.LastCueHandle), &chords);
}

TEST_F(MidiOutTest, ImmediateMessagesAndTheNoteOffChannel)
{
    devices.Journal.clear();
    // out remembers the channel each note was switched on, and NoteOff uses it: 64 goes off on
    // channel 1, as 004081 shows.
    out.NoteOn(TMidiNoteRec{0, 0, 100, 60});
    out.NoteOn(TMidiNoteRec{1, 0, 90, 64});
    out.NoteOff(60); // to channel 0, where it was switched on
    out.NoteOff(64);
    out.ProgramChange(24, 1);
    // Hex traces: 5A4091 is note 64 on channel 1 at velocity 90, and 0018C1 is program 24 on
    // channel 1.
    EXPECT_THAT(devices.Journal,
                ElementsAre("Built-in synthesizer 643C90", "Built-in synthesizer 5A4091", "Built-in synthesizer 003C80",
                            "Built-in synthesizer 004081", "Built-in synthesizer 0018C1"));
    devices.Journal.clear();
    // One controller-121 (0x79) message is sent per channel, 16 in all; the last is for channel
    // 15.
    out.ResetControllers();
    ASSERT_EQ(devices.Journal.size(), 16u);
    EXPECT_EQ(devices.Journal[15], "Built-in synthesizer 0079BF");
}

TEST_F(MidiOutTest, SoundTestPlaysEachChordAtTempo150)
{
    const auto chords = DefaultSoundTestChords();
    // The sound test sets tempo 150 and stops the sequencer before queueing, starts it at the end,
    // and plays each chord together, with one 1344-tick wait per chord.
    out.PlaySoundTest(chords);
    ASSERT_GE(seq.Calls.size(), 3u);
    EXPECT_EQ(seq.Calls[0], "tempo 150");
    EXPECT_EQ(seq.Calls[1], "stop");
    EXPECT_EQ(seq.Calls.back(), "start");
    EXPECT_EQ(std::count(seq.Calls.begin(), seq.Calls.end(), "1 wait 1344"), long(chords.size()));
}

TEST_F(MidiOutTest, SoundTestPlaysOneOfThreeCadencesVoicedFromTheDefinitions)
{
    // The chords' pitch classes name the progression: II mi7 - V 7 - I maj7 (11),
    // I maj7 - VI mi7 - II mi7 - V 7 - I maj7 (13), II mi7(b5) - V 7(b9) - I maj7 (15).
    struct Case {
        int draw;
        std::vector<std::vector<int>> pitchClasses;
    } cases[] = {
        {0, {{0, 2, 5, 9}, {2, 5, 7, 11}, {0, 4, 7, 11}}},
        {1, {{0, 4, 7, 11}, {0, 4, 7, 9}, {0, 2, 5, 9}, {2, 5, 7, 11}, {0, 4, 7, 11}}},
        {2, {{0, 2, 5, 8}, {2, 5, 7, 8, 11}, {0, 4, 7, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        // The first scripted draw picks the cadence.
        ScopedRandomScript random({c.draw, 5});
        const auto chords = DefaultSoundTestChords();
        ASSERT_EQ(chords.size(), c.pitchClasses.size());
        for (size_t i = 0; i < chords.size(); ++i) {
            std::vector<int> pcs;
            for (const TQuestionTone& t : chords[i])
                pcs.push_back(t.note % 12);
            std::sort(pcs.begin(), pcs.end());
            pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
            // Every voice is a tone of the chord (a seventh-flat-nine may lose a voice a semitone
            // from its neighbour).
            EXPECT_TRUE(std::includes(c.pitchClasses[i].begin(), c.pitchClasses[i].end(), pcs.begin(), pcs.end()))
                << "chord " << i;
            EXPECT_GE(pcs.size(), c.pitchClasses[i].size() - 1) << "chord " << i;
            // Each chord's voices are listed from low to high.
            EXPECT_TRUE(std::is_sorted(chords[i].begin(), chords[i].end(),
                                       [](const TQuestionTone& a, const TQuestionTone& b) { return a.note < b.note; }));
        }
    }
}

} // namespace
} // namespace kv

#include "platform/window_message.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kv {
namespace {

// Collects the WParam of each window message posted to it; any other event is passed on to
// QObject.
class TCueWindow : public QObject {
public:
    std::vector<intptr_t> Codes;
    bool event(QEvent* e) override
    {
        if (e->type() != TWindowMessage::EventType())
            return QObject::event(e);
        Codes.push_back(static_cast<TWindowMessage*>(e)->WParam);
        return true;
    }
};

// The program's own path with no sound card: the built-in synthesizer on the null sink, the real-time
// sequencer. The question plays to its end and its cue arrives (no timing precision is asserted).
TEST(MidiOutWithoutSoundCard, PlaybackEndsAndItsCueArrives)
{
    // The 0 keeps any KV_AUDIO value already set in the environment.
    setenv("KV_AUDIO", "null", 0); // tests never play aloud
    // Posted window messages need a QCoreApplication. argc and argv are static because Qt requires
    // them to stay valid for as long as the application exists.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kv_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    ScopedScriptedDialogs dialogs;
    TSettingsRec settings = SoundSettings();
    TSequencer seq(TSequencer::RealTime);
    TMidiOut out(seq, SystemMidiOutDevices(), settings);
    ASSERT_EQ(out.Device(1).Name, BuiltInSynthName);
    ASSERT_TRUE(out.ChangeDevice(1));
    TCueWindow window;
    // The test expects cue 51 to reach this window while exercise 1 is current.
    out.CueWindows.Exercises[1] = &window;
    out.CueWindows.CurrentExercise = 1;
    seq.SeqSetTempo(600);
    out.Stop();
    out.QueueTones({Tone(60), Tone(64), Tone(67)}, 0, 2, PlayTogether, false, false);
    out.QueueCue(51);
    out.Play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls for up to 30 seconds and delivers posted events on each round, because the cue reaches
    // the window as a posted message.
    while (window.Codes.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::sendPostedEvents();
    }
    // Exactly one cue arrived, and no error dialog was raised on this path.
    EXPECT_EQ(window.Codes, std::vector<intptr_t>{51});
    EXPECT_TRUE(dialogs.shown().empty());
}

} // namespace
} // namespace kv
