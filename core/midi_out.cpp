/*
 * Drives the MIDI output device and builds playback for the sequencer. The Queue methods append
 * note-on, wait, note-off, cue and program-change events to sequencer tracks, and Play starts
 * them; NoteOn, NoteOff and the controller messages go straight to the device handle. ChangeDevice
 * closes the old device through CloseDevice, which stops and detaches the sequencer first, then
 * opens the new device and attaches it with the settings' sound-card delay. Most queueing and
 * sending methods do nothing while Open is false. Cues are routed by their low byte to the window
 * in charge of that code.
 */
#include "core/midi_out.h"

#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/window_message.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

namespace kv {

TMidiOut* MidiOut = nullptr;

namespace {

// Built-in English fallbacks for the text ids this file asks for; any other id gives an empty
// string.
std::string EnglishText(int id)
{
    switch (id) {
    case 102:
        return "(none)";
    case 5020:
        return "Cannot open the MIDI input device %s";
    case 5021:
        return "Cannot open the MIDI output device %s";
    default:
        return {};
    }
}

// Clamping to 1..127 keeps note and velocity inside the MIDI data-byte range. It also keeps
// velocity above 0, which would otherwise act as a note-off.
uint8_t ClampNote(int note) { return uint8_t(std::clamp(note, 1, 127)); }

uint8_t ClampVelocity(int velocity) { return uint8_t(std::clamp(velocity, 1, 127)); }

} // namespace

std::string MidiText(int id)
{
    // A language text is used only when it exists and is non-empty; otherwise the English text is
    // used.
    if (const LangString* text = LangTextVariable(id); text && !text->empty())
        return *text;
    return EnglishText(id);
}

std::string FormatMidiText(int id, const std::string& arg)
{
    try {
        return Format(MidiText(id), {arg});
    } catch (const FormatError&) {
        return Format(EnglishText(id), {arg}); // a damaged language text
    }
}

void ShowMidiMessage(const std::string& text) { ShowMessage(text); }

TMidiOut::TMidiOut(ISequencer& sequencer, IMidiOutDevices& devices, const TSettingsRec& settings)
    : sequencer_(sequencer)
    , settings_(settings)
    , devices_(devices)
{
    // -1 means no immediate note-on has been sent for that note yet, so NoteOff falls back to
    // LastChannel.
    noteChannel_.fill(-1);
    ListMidiDevicesOrSay("out", [this] { ListDevices(); });
}

TMidiOut::~TMidiOut() { CloseDevice(); }

void TMidiOut::ListDevices()
{
    deviceInfo_ = devices_.List();
    Count = TakeMidiDevices(deviceInfo_, Devices, MaxMidiDevices);
    // With no system device, entry 1 becomes the no-device placeholder, so the list always has an
    // entry 1 to select.
    if (Count == 0) {
        Devices[0] = NoMidiDeviceEntry();
        Count = 1;
    }
}

void TMidiOut::CloseDevice()
{
    if (!handle_)
        return;
    // Nothing may play into the device while it closes: stop, silence, detach, then close.
    sequencer_.SeqStop();
    AllNotesOff();
    sequencer_.SeqSetOutput(nullptr);
    handle_.reset();
    Open = false;
}

bool TMidiOut::ChangeDevice(int index)
{
    // Indices start at 1. An out-of-range index leaves the current device open and returns false.
    if (index < 1 || index > MaxMidiDevices || index > Count)
        return false;
    try {
        CloseDevice();
        // Selected changes even when the open below fails.
        Selected = index;
        const TMidiDeviceEntry& entry = Devices[size_t(index - 1)];
        if (entry.Placeholder) {
            Open = false;
            return true;
        }
        DeviceId = entry.Id;
        std::string error;
        // Uses the entry's own id and name when deviceInfo_ has no item at this index.
        TMidiDeviceInfo info = size_t(index - 1) < deviceInfo_.size() ? deviceInfo_[size_t(index - 1)]
                                                                      : TMidiDeviceInfo{entry.Id, entry.Name};
        handle_ = devices_.Open(info, error);
        Open = handle_ != nullptr;
        if (!Open) {
            ShowMidiMessage(FormatMidiText(5021, "\"" + entry.Name + "\".\n\n" + error));
        } else {
            sequencer_.SeqSetOutput(handle_.get());
            // The delay is read from settings again at each device change.
            sequencer_.SeqSetDelay(settings_.SoundCardDelay);
        }
    } catch (const std::exception& e) {
        handle_.reset();
        Open = false;
        ShowMidiMessage(std::string("ChangeDevice exception: Error opening MIDI out\n") + e.what());
    }
    return Open;
}

bool TMidiOut::SelectDevice(const std::string& name)
{
    const int index = MidiDeviceNamed(Devices, Count, name);
    return index > 0 && ChangeDevice(index);
}

void TMidiOut::QueueTones(const std::vector<TQuestionTone>& tones, int first, int last, uint8_t style, bool secondVoice,
                          bool longHold)
{
    QueueTones(tones.data(), int(tones.size()), first, last, style, secondVoice, longHold);
}

void TMidiOut::QueueTones(const TQuestionTone* tones, int count, int first, int last, uint8_t style, bool secondVoice,
                          bool longHold)
{
    first = std::max(first, 0);
    // The range is clipped to the array; for example, first -2 and last 10 with 4 tones plays
    // tones 0..3. A rest as the first tone makes the whole call queue nothing.
    last = std::min(last, count - 1);
    if (!Open || first > last || tones[first].note == 0)
        return;
    // The second voice uses the guitar sound, an octave lower if the setting says so.
    // Transposition applies to both voices.
    const TMidiNoteRec& sound = secondVoice ? settings_.GuitarSound : settings_.PianoSound;
    const int shift = secondVoice && settings_.GuitarOctaveLower ? -12 : 0;
    // Velocity is base - 30 + 10 * accent, clamped to 1..127, with base at least 15. For example,
    // sound velocity 100 and accent 2 give 90.
    const int base = std::max<int>(sound.Velocity, 15);
    const uint8_t channel = uint8_t(sound.Channel & 0x0F);

    auto rest = [&](int i) { return tones[i].note == 0; }; // a rest inside the range sounds as silence
    auto noteOf = [&](int i) { return ClampNote(tones[i].note + shift + settings_.Transposition); };
    auto on = [&](int i) {
        if (!rest(i))
            sequencer_.SeqAddEvent(
                1, ShortMessage(0x90 | channel, noteOf(i), ClampVelocity(base - 30 + 10 * tones[i].accent)), 0,
                SeqKindMidi);
    };
    auto off = [&](int i) {
        if (!rest(i))
            sequencer_.SeqAddEvent(1, ShortMessage(0x80 | channel, noteOf(i), 0), 0, SeqKindMidi);
    };
    auto wait = [&](int64_t ticks) {
        sequencer_.SeqAddEvent(1, uint32_t(std::max<int64_t>(ticks, 0)), 0, SeqKindWait);
    };

    switch (style) {
    case PlayTogether:
        for (int i = first; i <= last; ++i)
            on(i);
        // All tones sound together for 1344 ticks, or 2688 when longHold is set and more than four
        // tones are played.
        wait(longHold && last - first + 1 > 4 ? 2688 : 1344);
        for (int i = first; i <= last; ++i)
            off(i);
        break;
    case PlayUp:
        for (int i = first; i <= last; ++i) {
            on(i);
            // Each tone sounds for 622 ticks, followed by a 50-tick gap.
            wait(622);
            off(i);
            wait(50);
        }
        break;
    case PlayDown:
        for (int i = last; i >= first; --i) {
            on(i);
            wait(622);
            off(i);
            wait(50);
        }
        break;
    case PlayUpOwnLength:
        for (int i = first; i <= last; ++i) {
            on(i);
            // The tone's own duration includes the 50-tick gap. A duration under 50 gives a zero
            // wait, because wait clamps negative values to 0.
            wait(int64_t(tones[i].duration) - 50);
            off(i);
            wait(50);
        }
        break;
    case PlayUpHeld:
        // Held styles start the tones 622 ticks apart and keep them all on, wait a further 622
        // ticks after the last one, then release them together.
        for (int i = first; i <= last; ++i) {
            on(i);
            wait(622);
        }
        wait(622);
        for (int i = first; i <= last; ++i)
            off(i);
        break;
    case PlayDownHeld:
        for (int i = last; i >= first; --i) {
            on(i);
            wait(622);
        }
        wait(622);
        // Tones are released in ascending order even in the descending held style.
        for (int i = first; i <= last; ++i)
            off(i);
        break;
    default:
        break; // style 3 and unknown styles queue nothing
    }
}

void TMidiOut::PlayNote(uint8_t channel, uint8_t note, int velocity, int program, uint32_t duration, bool stopFirst,
                        bool playAfter)
{
    // Stop runs before the Open check. With stopFirst false, events queued earlier stay ahead of
    // this note.
    if (stopFirst)
        Stop();
    if (!Open)
        return;
    channel &= 0x0F;
    // A negative program means no program change is sent; values above 127 are capped at 127.
    if (program >= 0)
        QueueProgramChange(uint8_t(std::min(program, 127)), channel);
    sequencer_.SeqAddEvent(1, ShortMessage(0x90 | channel, note & 0x7F, ClampVelocity(velocity)), 0, SeqKindMidi);
    // The duration is read as a signed 32-bit value, so one with the top bit set becomes a zero
    // wait.
    sequencer_.SeqAddEvent(1, uint32_t(std::max<int64_t>(int32_t(duration), 0)), 0, SeqKindWait);
    sequencer_.SeqAddEvent(1, ShortMessage(0x80 | channel, note & 0x7F, 0), 0, SeqKindMidi);
    if (playAfter)
        Play();
}

void TMidiOut::QueueNote(uint16_t duration, uint8_t accent, const TMidiNoteRec& note, bool rest, uint16_t cueBefore,
                         uint16_t cueAfter)
{
    if (!Open)
        return;
    // cueBefore is offset by 100, and RouteCue sends such codes to the main window with the 100
    // removed. For example, cueBefore 5 gives code 105 and WParam 5.
    if (cueBefore != 0)
        QueueCue(uint16_t(cueBefore + 100));
    if (!rest) {
        const uint8_t channel = uint8_t(note.Channel & 0x0F);
        const uint8_t key = uint8_t(note.Note & 0x7F);
        // Here each accent step lowers velocity by 10, whereas QueueTones raises it. Single notes
        // go on track 2, tone lists on track 1.
        sequencer_.SeqAddEvent(2, ShortMessage(0x90 | channel, key, ClampVelocity(int(note.Velocity) - 10 * accent)), 0,
                               SeqKindMidi);
        sequencer_.SeqAddEvent(2, duration, 0, SeqKindWait);
        sequencer_.SeqAddEvent(2, ShortMessage(0x80 | channel, key, 0), 0, SeqKindMidi);
    } else {
        // A rest still waits for its duration, so the events after it keep their timing.
        sequencer_.SeqAddEvent(2, duration, 0, SeqKindWait);
    }
    if (cueAfter != 0)
        QueueCue(cueAfter);
}

TCueRoute TMidiOut::RouteCue(uint16_t code) const
{
    // Only the low byte picks the window. The whole code is passed as WParam, except for
    // main-window codes, which lose their 100 offset. For example, 0x0245 has low byte 69, so it
    // goes to rhythm dictation on track 2.
    const int low = code & 0xFF;
    auto exercise = [&](int number) { return CueWindows.Exercises[size_t(number)]; };
    if (low >= 1 && low <= 2)
        return {CueWindows.SettingsDialog, code, 2};
    if (low >= 10 && low <= 19)
        return {exercise(ExRhythmImitation), code, 2};
    if (low >= 20 && low <= 29)
        return {exercise(ExRhythmReading), code, 2};
    if (low >= 30 && low <= 39)
        return {exercise(ExRhythmErrorDetection), code, 2};
    // Interval-comparison and pitch-screen cues go on track 1, where QueueTones puts its tones;
    // rhythm and settings cues go on track 2, where QueueNote puts its notes.
    if (low >= 40 && low <= 49)
        return {exercise(ExIntervalComparison), code, 1};
    if (low >= 50 && low <= 59) {
        // Codes 50..59 reach the current exercise only when it is a pitch screen; otherwise they
        // go nowhere.
        if (IsPitchScreen(CueWindows.CurrentExercise))
            return {exercise(CueWindows.CurrentExercise), code, 1};
        return {};
    }
    if (low >= 60 && low <= 69)
        return {exercise(ExRhythmDictation), code, 2};
    if (low >= 100 && low <= 120)
        return {CueWindows.MainWindow, uint32_t(code - 100), 2};
    return {};
}

void TMidiOut::QueueCue(uint16_t code)
{
    if (!Open || code == 0)
        return;
    const TCueRoute route = RouteCue(code);
    // A code with no route, or whose window does not exist yet, is dropped instead of queued.
    if (!route.Window)
        return;
    sequencer_.SeqAddEvent(route.Track, WindowHandle(route.Window), route.WParam, SeqKindCue);
}

void TMidiOut::QueueProgramChange(uint8_t program, uint8_t channel)
{
    if (Open)
        sequencer_.SeqAddEvent(1, ShortMessage(0xC0 | (channel & 0x0F), program & 0x7F), 0, SeqKindMidi);
}

void TMidiOut::Play()
{
    if (Open)
        sequencer_.SeqStart();
}

void TMidiOut::Stop()
{
    if (!Open)
        return;
    sequencer_.SeqStop();
    AllNotesOff();
}

void TMidiOut::Send(uint32_t msg)
{
    if (Open && handle_)
        handle_->ShortMsg(msg);
}

void TMidiOut::NoteOn(const TMidiNoteRec& note)
{
    if (!Open)
        return;
    const uint8_t channel = uint8_t(note.Channel & 0x0F);
    const uint8_t key = uint8_t(note.Note & 0x7F);
    Send(ShortMessage(0x90 | channel, key, uint8_t(note.Velocity & 0x7F)));
    LastChannel = channel;
    // Storing the channel for each note lets NoteOff address it even after LastChannel has
    // changed.
    noteChannel_[key] = int8_t(channel);
}

void TMidiOut::NoteOff(uint8_t note)
{
    if (!Open)
        return;
    note &= 0x7F;
    // The note-off goes to the channel its note-on went to, even when another channel was used since.
    const uint8_t channel = noteChannel_[note] >= 0 ? uint8_t(noteChannel_[note]) : LastChannel;
    Send(ShortMessage(0x80 | channel, note, 0));
}

void TMidiOut::AllNotesOff()
{
    // Controller 123 (All Notes Off) on all 16 channels. It goes through Send, so nothing is sent
    // while the device is closed.
    for (uint8_t c = 0; c < 16; ++c)
        Send(ShortMessage(0xB0 | c, 123, 0));
}

void TMidiOut::ResetControllers()
{
    if (!Open || !handle_)
        return;
    for (uint8_t c = 0; c < 16; ++c) {
        std::string error;
        // Controller 121 is Reset All Controllers. SendChecked reports whether the device accepted
        // the message.
        if (!handle_->SendChecked(ShortMessage(0xB0 | c, 121, 0), error)) {
            // The first failure is reported; the other channels are not tried.
            ShowMessage(error.empty() ? std::string("The MIDI output device did not take the message.") : error);
            return;
        }
    }
}

void TMidiOut::ProgramChange(uint8_t program, uint8_t channel)
{
    Send(ShortMessage(0xC0 | (channel & 0x0F), program & 0x7F));
}

void TMidiOut::PlaySoundTest(const std::vector<std::vector<TQuestionTone>>& chords)
{
    // The tempo is set before Stop. Each chord is then queued in PlayTogether style on track 1, so
    // the chords play one after another.
    sequencer_.SeqSetTempo(150);
    Stop();
    for (const auto& chord : chords)
        QueueTones(chord, 0, int(chord.size()) - 1, PlayTogether, false, false);
    Play();
}

std::vector<std::vector<TQuestionTone>> DefaultSoundTestChords()
{
    // One of three jazz cadences of the built-in progressions, voiced with voice leading.
    const TDefinitionsTable& table = DefaultDefinitions();
    static constexpr int progressions[3] = {11, 13, 15};
    const int item = progressions[Random(3)];
    // Progression numbers start at 1, hence item - 1 for both the entry and its tone count.
    const TChordEntry& entry = table.Progressions.entries[item - 1];
    const int count = std::min<int>(table.Progressions.counts[item - 1], kMaxItemTones);
    std::vector<TQuestionTone> roots(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        TQuestionTone& t = roots[size_t(i)];
        t.note = int8_t(entry.tones[i].pitch);
        t.chordIndex = entry.tones[i].chord;
        t.chordStep = t.keyStep = uint8_t(ToneStep(entry.tones[i]));
        t.accidental = AddIntervalToTone(t, 0, 0, false);
    }
    // Chord i is taken from voices between counters[i] and counters[i+1], so counters needs one
    // slot more than roots.
    std::vector<int> counters(roots.size() + 1);
    // voices has room for kMaxItemTones voices per chord, plus two.
    std::vector<TQuestionTone> voices(size_t(count) * kMaxItemTones + 2);
    TSpellOptions options;
    options.voiceLeading = 2;
    options.referencePitch = 60 + Random(12);
    SpellChordVoices(roots, counters, voices, options, table);
    std::vector<std::vector<TQuestionTone>> chords;
    for (int i = 0; i < count; ++i)
        chords.emplace_back(voices.begin() + counters[size_t(i)], voices.begin() + counters[size_t(i + 1)]);
    return chords;
}

} // namespace kv
