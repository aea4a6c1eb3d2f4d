// Rhythm playback: count-in and metronome bars, the rhythm on the tap sound, the student's claps,
// and the tap sound itself. Track 1 carries the rhythm or the claps, track 2 the metronome and the
// cues.
#include "engine/rhythm.h"

#include "core/data_files.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "platform/dialogs.h"
#include "platform/sequencer.h"

#include <algorithm>

namespace kv {

// Set by LoadClapSound; null when no wave file is named or when loading failed.
std::shared_ptr<const TWaveData> ClapWaveStream;
// Index into the two tap sound settings; values above 1 are treated as 1.
uint8_t RhythmSoundIndex = 0;

namespace {

const TMidiSound& TapSound() { return Settings.TapSounds[RhythmSoundIndex > 1 ? 1 : RhythmSoundIndex]; }

uint32_t NoteMessage(int status, int note, int velocity)
{
    // Packs a short MIDI message with the status in the low byte, the note next and the velocity
    // above. Status 0x90, note 60 and velocity 100 give 0x643C90.
    return uint32_t(status & 0xFF) | uint32_t(note & 0x7F) << 8 | uint32_t(velocity & 0x7F) << 16;
}

} // namespace

void LoadClapSound(int sampleRate)
{
    const ShortString<31>& name = Settings.TapWaves[RhythmSoundIndex > 1 ? 1 : RhythmSoundIndex];
    if (name.empty()) {
        ClapWaveStream.reset();
        return;
    }
    // A sample rate of 0 or below takes the wave player's own rate.
    if (sampleRate <= 0)
        sampleRate = WavePlayer().SampleRate();
    std::string error;
    ClapWaveStream = LoadWaveFile(MediaPath + name.str(), sampleRate, error);
    if (!ClapWaveStream)
        ShowMessage("The tap sound " + name.str() + " could not be read.\n" + error);
}

void SelectClapSound(uint8_t Index)
{
    const bool changed = Index != RhythmSoundIndex;
    RhythmSoundIndex = Index;
    // The wave is reloaded only when the index actually changed and a sound card delay is set;
    // otherwise only the index changes.
    if (Settings.SoundCardDelay != 0 && changed)
        LoadClapSound();
}

// ---------------------------------------------------------------- output

void tBasicRhythm::SetPlaybackTarget(TMidiOut* out, ISequencer* sequencer)
{
    out_ = out;
    sequencer_ = sequencer;
}

// Without a target set by SetPlaybackTarget, the global output and sequencer are used.
TMidiOut* tBasicRhythm::Out() const { return out_ ? out_ : MidiOut; }

ISequencer& tBasicRhythm::Seq() const { return sequencer_ ? *sequencer_ : Sequencer(); }

void tBasicRhythm::QueueTrack1Wait(int64_t ticks)
{
    TMidiOut* out = Out();
    if (!out || !out->Open)
        return;
    // The clamp turns a negative wait into zero and keeps a large one within the uint32_t event
    // field.
    Seq().SeqAddEvent(1, uint32_t(std::clamp<int64_t>(ticks, 0, INT32_MAX)), 0, SeqKindWait);
}

void tBasicRhythm::QueueTrack1Note(int channel, int note, int velocity, int64_t ticks)
{
    TMidiOut* out = Out();
    if (!out || !out->Open)
        return;
    // A note-on of velocity 0 would be a note-off: the softest note keeps velocity 1.
    velocity = std::clamp(velocity, 1, 127);
    // Note-on, a wait of ticks, then note-off, all on track 1; the channel is masked to 0..15.
    Seq().SeqAddEvent(1, NoteMessage(0x90 | (channel & 0x0F), note, velocity), 0, SeqKindMidi);
    QueueTrack1Wait(ticks);
    Seq().SeqAddEvent(1, NoteMessage(0x80 | (channel & 0x0F), note, 0), 0, SeqKindMidi);
}

// ---------------------------------------------------------------- queuing

void tBasicRhythm::QueueCountInBar(uint8_t CueAtEnd, uint8_t CueBeforeEnd, bool Sound, bool PadTrack1)
{
    TMidiOut* out = Out();
    if (!out)
        return;
    // Queues one beat per numerator unit on the metronome, the first with the accent click.
    // CueAtEnd follows the last beat, CueBeforeEnd the one before it; in a bar of one beat only
    // CueAtEnd is used.
    const int B = TimeSignatureDefs[CurrentTimeSignature].Numerator;
    for (int beat = 1; beat <= B; ++beat) {
        uint16_t cueAfter = 0;
        if (beat == B)
            cueAfter = CueAtEnd;
        else if (beat == B - 1)
            cueAfter = CueBeforeEnd;
        const TMidiNoteRec& click = beat == 1 ? Settings.MetronomeAccentClick : Settings.MetronomeClick;
        const uint8_t accent = beat == 1 ? 0 : 2;
        // The beat notification reaches the main window as B * 256 + beat (QueueNote adds 100).
        const uint16_t cueBefore = Sound ? uint16_t(B * 256 + beat) : 0;
        out->QueueNote(uint16_t(BeatTicks), accent, click, !Sound, cueBefore, cueAfter);
    }
    // Waiting a bar on track 1 keeps the rhythm track in step with the count-in on track 2.
    if (PadTrack1)
        QueueTrack1Wait(BarTicks);
    out->Play();
}

void tBasicRhythm::QueueCountIn(uint8_t CueBase, int Count)
{
    TMidiOut* out = Out();
    if (!out)
        return;
    // A negative Count plays one bar per bar of the exercise.
    if (Count < 0)
        Count = Bars;
    for (int i = 0; i < Count; ++i)
        QueueCountInBar(uint8_t(CueBase + 6), 0, Settings.ClapRhythmWithMetronome != 0, true);
    out->QueueCue(uint16_t(CueBase + 8));
}

void tBasicRhythm::QueueRhythm(uint8_t CueBase, int List, bool LeadIn)
{
    TMidiOut* out = Out();
    if (!out)
        return;
    // Any list other than 0 plays the entry.
    List = List == 0 ? 0 : 1;
    if (LeadIn)
        QueueCountInBar(uint8_t(CueBase + 1), 0, true, true);

    const TMidiSound& tap = TapSound();
    const int last = LastIndex(List);
    for (int i = FirstIndex(List); i <= last;) {
        const TRhythmNote& note = Notes[size_t(i)];
        int64_t length = note.PlayedTicks;
        int j = i + 1;
        // Tied notes are merged into one sound or wait, so a tie is heard as one held note.
        for (; j <= last && Notes[size_t(j)].Tied; ++j)
            length += Notes[size_t(j)].PlayedTicks;
        if (note.Rest)
            QueueTrack1Wait(length);
        else
            QueueTrack1Note(tap.Channel, tap.Note, int(tap.Velocity) + 10 * (int(note.Accent) - 3), length);
        i = j;
    }

    // Track 2 plays the exercise bars with the metronome clicks (when enabled) but no track 1
    // padding, and CueBase + 3 comes only after the last bar.
    for (int b = 1; b <= Bars; ++b)
        QueueCountInBar(uint8_t(CueBase + 2), b == Bars ? uint8_t(CueBase + 3) : 0,
                        Settings.PlayRhythmWithMetronome != 0, false);
}

void tBasicRhythm::QueueTapSound(int Duration)
{
    const TMidiSound& tap = TapSound();
    QueueTrack1Note(tap.Channel, tap.Note, tap.Velocity, Duration);
}

void tClapRhythm::PlayClaps(uint8_t CueBase)
{
    TMidiOut* out = Out();
    if (!out || ClapCount < 1)
        return;
    const int tempo = TempoInUse;
    auto ticksAt = [&](int32_t ms) { return int64_t(RhythmMsToTicks(ms, tempo)); };

    // Claps are numbered from 1 to ClapCount.
    const int64_t firstPress = ticksAt(Claps[1].PressMs);
    if (Settings.PlayLeadIn) {
        // With a lead-in, track 1 waits the first press plus one bar while track 2 counts in
        // without padding, so the claps keep their place after the count-in.
        QueueTrack1Wait(firstPress + BarTicks);
        QueueCountInBar(uint8_t(CueBase + 1), 0, true, false);
    } else {
        if (firstPress > 0)
            QueueTrack1Wait(firstPress);
        out->QueueCue(uint16_t(CueBase + 1));
    }
    // Positions are converted from the start, so that rounding does not add up over the claps.
    for (int k = 1; k < ClapCount; ++k) {
        const int64_t press = ticksAt(Claps[size_t(k)].PressMs);
        // A release recorded before its press gives a tap of length 0.
        const int64_t release = std::max(press, ticksAt(Claps[size_t(k)].ReleaseMs));
        QueueTapSound(int(release - press));
        // When the next press comes before this release, no wait is queued and the next tap
        // follows directly.
        const int64_t gap = ticksAt(Claps[size_t(k + 1)].PressMs) - release;
        if (gap > 0)
            QueueTrack1Wait(gap);
    }
    const int64_t lastPress = ticksAt(Claps[size_t(ClapCount)].PressMs);
    // The last tap lasts until the end of the exercise bars, or 0 ticks when it was pressed after
    // that end.
    QueueTapSound(int(std::max<int64_t>(0, int64_t(Bars) * BarTicks - lastPress)));

    for (int b = 1; b <= Bars; ++b)
        QueueCountInBar(uint8_t(CueBase + 2), 0, Settings.PlayRhythmWithMetronome != 0, false);
    out->Play();
}

} // namespace kv
