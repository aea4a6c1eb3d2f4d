#pragma once
// MIDI output: the output device list, opening and changing the device, messages sent at once, the
// play styles that turn question tones into sequencer events, cues routed to the window in charge of
// their code, and the sound test.
#include "core/exercise_numbers.h"
#include "core/midi_device_list.h"
#include "core/question_tone.h"
#include "core/settings.h"
#include "platform/midi_devices.h"
#include "platform/sequencer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace kv {

// A sound or a note: channel, program (not read for notes), velocity, note; the layout of the sound
// fields of the settings record.
using TMidiNoteRec = TMidiSound;
static_assert(offsetof(TMidiNoteRec, Velocity) == 4);

// The windows that cues reach. Exercises are numbered 1..12; null: the window does not exist (yet).
struct TCueWindows {
    QObject* MainWindow = nullptr;
    QObject* SettingsDialog = nullptr;
    std::array<QObject*, 13> Exercises{}; // [1..12]
    int CurrentExercise = 0;
};

struct TCueRoute {
    QObject* Window = nullptr; // null: the cue goes nowhere
    uint32_t WParam = 0;
    uint8_t Track = 0;
};

// Exercise numbers cues are routed to.
enum : int {
    ExIntervalComparison = NumberOf(TExercise::IntervalComparison),
    ExRhythmImitation = NumberOf(TExercise::RhythmImitation),
    ExRhythmReading = NumberOf(TExercise::RhythmReading),
    ExRhythmErrorDetection = NumberOf(TExercise::RhythmErrorDetection),
    ExRhythmDictation = NumberOf(TExercise::RhythmDictation),
};

// Play styles of QueueTones.
enum : uint8_t {
    PlayTogether = 0,
    PlayUp = 1,
    PlayDown = 2,
    PlayNothing = 3,
    PlayUpOwnLength = 4,
    PlayUpHeld = 5,
    PlayDownHeld = 6,
};

// A text of the language file (English until one is read), and the text with arg in place of its %s.
std::string MidiText(int id);
std::string FormatMidiText(int id, const std::string& arg);
// A message to the user (through the dialogs wrapper).
void ShowMidiMessage(const std::string& text);

class TMidiOut {
public:
    // Plays with the sounds, transposition and sound-card delay of settings (read at each call).
    explicit TMidiOut(ISequencer& sequencer = Sequencer(), IMidiOutDevices& devices = SystemMidiOutDevices(),
                      const TSettingsRec& settings = Settings);
    ~TMidiOut();
    TMidiOut(const TMidiOut&) = delete;
    TMidiOut& operator=(const TMidiOut&) = delete;

    void ListDevices();
    // Index 1..Count. Stops playback and detaches the sequencer from the old device before closing it.
    bool ChangeDevice(int index);
    // The first entry of that name; entry 1 for an empty name; false when no entry has the name.
    bool SelectDevice(const std::string& name);
    const TMidiDeviceEntry& Device(int index) const { return Devices[size_t(index - 1)]; }

    void QueueTones(const std::vector<TQuestionTone>& tones, int first, int last, uint8_t style, bool secondVoice,
                    bool longHold);
    void QueueTones(const TQuestionTone* tones, int count, int first, int last, uint8_t style, bool secondVoice,
                    bool longHold);
    void PlayNote(uint8_t channel, uint8_t note, int velocity, int program, uint32_t duration, bool stopFirst,
                  bool playAfter);
    void QueueNote(uint16_t duration, uint8_t accent, const TMidiNoteRec& note, bool rest, uint16_t cueBefore,
                   uint16_t cueAfter);
    void QueueCue(uint16_t code);
    void QueueProgramChange(uint8_t program, uint8_t channel);
    void Play();
    void Stop();

    // Sent at once, past the sequencer.
    void NoteOn(const TMidiNoteRec& note);
    void NoteOff(uint8_t note);
    void AllNotesOff();
    void ResetControllers();
    void ProgramChange(uint8_t program, uint8_t channel);

    // Plays the chords (each a list of voiced tones) one after the other at tempo 150.
    void PlaySoundTest(const std::vector<std::vector<TQuestionTone>>& chords);

    // Where a cue of this code goes (its window, WParam and track).
    TCueRoute RouteCue(uint16_t code) const;

    IMidiOutput* Handle() const { return handle_.get(); }
    // Tells the device that questions are coming (the built-in synthesizer reads its SoundFont).
    void Prepare()
    {
        if (handle_)
            handle_->Prepare();
    }

    int32_t DeviceId = 0;
    bool Open = false;
    TMidiDeviceList Devices{};
    int Count = 0;
    int Selected = 0;
    uint8_t LastChannel = 0;

    TCueWindows CueWindows;

private:
    void Send(uint32_t msg);
    void CloseDevice();

    ISequencer& sequencer_;
    const TSettingsRec& settings_;
    IMidiOutDevices& devices_;
    std::vector<TMidiDeviceInfo> deviceInfo_;
    std::unique_ptr<IMidiOutput> handle_;
    std::array<int8_t, 128> noteChannel_; // channel of the last immediate note-on of each note, -1 none
};

// The program's MIDI output (made and freed by the main window).
extern TMidiOut* MidiOut;

// The sound test's chords: progression 11, 13 or 15 of the built-in definitions, chosen at random
// and voiced with voice leading around middle C.
std::vector<std::vector<TQuestionTone>> DefaultSoundTestChords();

} // namespace kv
