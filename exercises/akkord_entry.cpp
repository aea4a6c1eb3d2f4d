// TAkkord: entering the answer's tones. The staff, the piano and the fretboard hold a tone while the
// mouse button is down and put it into the answer when it is released; the microphone and the MIDI
// keyboard in one-by-one mode hold a tone that the automatic insert timer, Insert or Ctrl put into the
// answer; MIDI chords go in at once. Progressions take whole chords at the answer cursor.
#include "exercises/akkord.h"

#include "core/code_page.h"
#include "core/definitions.h"
#include "core/settings.h"
#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "engine/note_entry.h"
#include "engine/piano.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

int PitchClass(int note) { return ((note % 12) + 12) % 12; }

// Letter index (C = 0 .. B = 6) of a natural pitch class, -1 for a black key.
int LetterOfNatural(int pc)
{
    for (int i = 0; i < 7; ++i)
        if (StepSemitones[size_t(i)] == pc)
            return i;
    return -1;
}

// Held-tone sources.
enum : uint8_t {
    // SourceTonic also means that nothing is held: EndHeldTone resets HeldSource to it, and a tone
    // whose source is the tonic is never inserted.
    SourceTonic = 0,
    SourceStaff = 1,
    SourcePiano = 2,
    SourceMicrophone = 3,
    SourceGuitar = 4,
    SourceMidi = 5,
    // The eraser stays the source after its tone ends, because EndHeldTone does not reset
    // HeldSource for it; MicrophoneTone also leaves a tone held by the eraser alone.
    SourceEraser = 6,
};

// Bounds for every entered tone: HoldInputTone clamps the held tone into them, AddIntervalTone
// drops targets outside them, and EntryRange never reaches beyond them.
constexpr int LowestEntryNote = 21;
constexpr int HighestEntryNote = 108;
// Microphone notes below this count as silence: MicrophoneTone then ends a held sung tone without
// inserting it.
constexpr int LowestSungNote = 36;

} // namespace

void TAkkord::RepaintInstruments()
{
    for (QWidget* w : {Guitar_PaintBox, Piano_PaintBox, Staff_Paintbox})
        if (w)
            w->update();
}

TQuestionTone TAkkord::SpellEnteredNote(int note) const
{
    TQuestionTone t;
    // Clamped so that the note fits the int8_t field whatever the caller passes.
    t.note = int8_t(std::clamp(note, 0, 127));
    int accidental = 0;
    if (Sheet) {
        // With a staff, its spelling rule decides the accidental from the NoteAccidental choice.
        // Without a staff, the key decides: flat keys (StaffKey < 0) use the flat table, all other
        // keys the negated sharp table. Either way, note + accidental should land on a natural.
        accidental = Sheet->NoteSpelling(note, NoteAccidental);
    } else {
        const int pc = PitchClass(note);
        accidental = Model.StaffKey < 0 ? FlatSpelling[size_t(pc)].accidental : -SharpSpelling[size_t(pc)].accidental;
    }
    // The written letter is the natural note the accidental alters.
    int letter = LetterOfNatural(PitchClass(note + accidental));
    // If note + accidental still lands on a black key, the sharp table's spelling is taken
    // instead.
    if (letter < 0) {
        accidental = -SharpSpelling[size_t(PitchClass(note))].accidental;
        letter = LetterOfNatural(PitchClass(note + accidental));
    }
    t.accidental = int8_t(accidental);
    const int tonicLetter = TonicSteps(Model.StaffKey + 3 * Model.StaffMinor);
    // keyStep is the letter's distance above the tonic's letter, wrapped into 0..6. For example,
    // letter 1 with tonic letter 5 gives ((1 - 5) % 7 + 7) % 7 = 3. std::max keeps an unmatched
    // letter (-1) from going negative.
    t.keyStep = uint8_t(((std::max(letter, 0) - tonicLetter) % 7 + 7) % 7);
    // A note value of 0 (eraser mode) becomes 1, so the tone always carries a value.
    t.noteValue = NotationEntry.NoteValue ? NotationEntry.NoteValue : 1;
    FindGuitarString(t, Guitar ? Guitar->OctaveShift : 0);
    return t;
}

void TAkkord::HoldInputTone(TQuestionTone tone, uint8_t source)
{
    // The same tone held again from the same source does nothing, so dragging over one key or line
    // neither re-sounds the tone nor restarts the insert countdown.
    if (tone.note == HeldTone && source == HeldSource && HeldTone != 0)
        return;
    tone.note = int8_t(std::clamp<int>(tone.note, LowestEntryNote, HighestEntryNote));
    HeldSource = source;
    // Outside the staff a tone of the question's pitch class is spelled like the question's.
    if (Kind != KindChordProgID && source != SourceStaff && !QuestionAnswered && NoteIdentification != NoteModeRelative)
        for (int i = 0; i < Model.ToneCount; ++i)
            if (PitchClass(Model.QuestionTones[size_t(i)].note) == PitchClass(tone.note)) {
                tone.accidental = Model.QuestionTones[size_t(i)].accidental;
                break;
            }
    // Each new microphone or MIDI tone restarts the countdown from tick 0 (see
    // AutoInsertTimerTimer), so only a tone held steadily for the whole limit goes in on its own.
    if ((source == SourceMicrophone || source == SourceMidi) && !QuestionAnswered && AutoInsertTimer) {
        AutoInsertTag = 0;
        AutoInsertTimer->start();
    }
    if ((source == SourcePiano || source == SourceMicrophone || source == SourceGuitar) && Sheet && !Sheet->FixedClef
        && Sheet->ActiveClef < 3)
        Sheet->ActiveClef = 0;
    // A tone from anything but the staff leaves eraser mode (note value 0) for value 1, and the
    // shell refreshes its notation actions so they show the change.
    if (source != SourceStaff && NotationEntry.NoteValue == 0) {
        NotationEntry.NoteValue = 1;
        Shell().UpdateNotationActions();
    }
    // Sounded unless it is a progression, tone on click is off, or a tonic or the singer makes it.
    if (Kind != KindChordProgID && PlayOnClick && source != SourceTonic && source != SourceMicrophone)
        if (TMidiOut* out = Out()) {
            // Only one note sounds at a time. soundingNote_ keeps the transposed note actually
            // sent, so the NoteOff matches it even after transposition or the guitar's octave
            // drop.
            if (soundingNote_ != 0)
                out->NoteOff(uint8_t(soundingNote_));
            const bool guitar = source == SourceGuitar || GuitarSound;
            TMidiNoteRec sound = guitar ? Settings.GuitarSound : Settings.PianoSound;
            int note = tone.note + Settings.Transposition;
            if (guitar && Settings.GuitarOctaveLower)
                note -= 12;
            // Clamped after transposition and the octave drop so the note sent stays within MIDI's
            // 0..127.
            note = std::clamp(note, 0, 127);
            sound.Note = uint16_t(note);
            out->NoteOn(sound);
            soundingNote_ = int8_t(note);
        }
    // Set last: the staff, piano and fretboard paint the held tone from HeldTone and HeldInput.
    HeldTone = tone.note;
    HeldInput = tone;
    RepaintInstruments();
}

void TAkkord::EndHeldTone(bool remove, bool discard)
{
    // Copies are taken first, because HeldTone and HeldSource are reset below before the tone is
    // inserted.
    const uint8_t source = HeldSource;
    const TQuestionTone held = HeldInput;
    const int8_t note = HeldTone;
    if (source == SourceStaff && Staff_Paintbox)
        Staff_Paintbox->unsetCursor();
    if ((source == SourceMicrophone || source == SourceMidi) && AutoInsertTimer)
        AutoInsertTimer->stop();
    HeldTone = 0;
    if (source != SourceEraser)
        HeldSource = SourceTonic;
    if (source != SourceTonic)
        ToneShown = 0;
    // Inserted only while the question is open, the tone is not discarded, a tone is held, it does
    // not come from the tonic, and it is not a staff click in eraser mode.
    if (!QuestionAnswered && !discard && note != 0 && source != SourceTonic
        && !(NotationEntry.NoteValue == 0 && source == SourceStaff)) {
        TQuestionTone t = held;
        t.note = note;
        t.chordStep = 255;
        t.keyStep = 255;
        t.noteValue = NotationEntry.NoteValue ? NotationEntry.NoteValue : 1;
        // Only the staff places the tone at its insertion mark; every other source passes -1 for
        // the automatic position.
        const int position = source == SourceStaff && Sheet ? Sheet->InsertIndex : -1;
        if (Kind == KindChordProgID) {
            // In progressions the tone becomes the root of the chord at the cursor, with the
            // chosen quality (a negative one taken as 0), and the cursor moves on to an empty next
            // chord.
            SetAnswerChord(note, AlterationQualityDown < 0 ? 0 : AlterationQualityDown, true);
        } else {
            // A tone placed on the fretboard keeps its string: the student chose it.
            if (source == SourceGuitar && !remove)
                answerOnFretboard_ = true;
            // Undo mode 1: each inserted or removed tone is its own undo group.
            InsertAnswerTone(t, remove, 1, position);
        }
    }
    if (soundingNote_ != 0) {
        if (TMidiOut* out = Out())
            out->NoteOff(uint8_t(soundingNote_));
        soundingNote_ = 0;
    }
    Shell().ClearAccidentalActions();
    // InfoLabel2 showed the sung tone's name in place of InfoLabel; ending the tone swaps them
    // back.
    if (InfoLabel2 && InfoLabel2->isVisible()) {
        InfoLabel2->hide();
        if (InfoLabel)
            InfoLabel->show();
    }
    RepaintInstruments();
}

void TAkkord::AutoInsertTimerTimer()
{
    ++AutoInsertTag;
    // Each tick counts as 125 ms. With the default limit of 1600, the tone goes in at tick 13,
    // since 13 * 125 = 1625 ≥ 1600.
    const int limit = Settings.AutoInsertTime ? int(Settings.AutoInsertTime) : 1600;
    if (AutoInsertTag * 125 >= limit) {
        if (AutoInsertTimer)
            AutoInsertTimer->stop();
        // Remembers the inserted sung tone so that MicrophoneTone does not hold it again while the
        // singer keeps singing it.
        if (HeldSource == SourceMicrophone)
            micInserted_ = HeldTone;
        EndHeldTone(false, false);
    }
}

void TAkkord::MicrophoneTone(int note)
{
    if (note >= LowestSungNote) {
        // A tone held by mouse or MIDI is dropped (discarded) once singing starts, so that the two
        // inputs never mix.
        if (HeldTone != 0 && HeldSource != SourceMicrophone && HeldSource != SourceEraser)
            EndHeldTone(false, true);
        // A sung tone that was inserted is not taken again while the singer holds it.
        if (note == micInserted_)
            return;
        micInserted_ = 0;
        // Only a new pitch is held afresh. The same pitch sung on keeps the countdown running,
        // because holding it again would restart the timer.
        if (note != HeldTone || HeldSource != SourceMicrophone) {
            TQuestionTone t = SpellEnteredNote(note);
            HoldInputTone(t, SourceMicrophone);
            // While ToneShown is set, mouse clicks on the piano and fretboard are refused.
            ToneShown = 1;
            if (!QuestionAnswered && InfoLabel2) {
                const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
                InfoLabel2->setText(LanguageToDisplay(ToneNameBySystem(HeldInput, Model.StaffKey, keyFlag)));
                InfoLabel2->show();
            }
        }
    } else {
        // Silence clears micInserted_, so the same pitch can be taken again after a pause.
        micInserted_ = 0;
        if (HeldSource == SourceMicrophone && HeldTone != 0)
            EndHeldTone(false, true);
        ToneShown = 0;
    }
}

void TAkkord::AddIntervalTone(int steps)
{
    if (QuestionAnswered || Model.ToneCount == 0 || Kind == KindChordProgID)
        return;
    TQuestionTone ref;
    // The reference is the question's reference tone when its index is valid. Otherwise it is the
    // first question tone with its note replaced by Model.Root, spelled by the staff (or with no
    // accidental without one).
    if (Model.ReferenceTone >= 0 && Model.ReferenceTone < Model.ToneCount) {
        ref = Model.QuestionTones[size_t(Model.ReferenceTone)];
    } else {
        ref = Model.QuestionTones[0];
        ref.note = int8_t(Model.Root);
        ref.accidental = Sheet ? int8_t(Sheet->NoteSpelling(Model.Root, 0)) : 0;
    }
    // Steps are counted on the written letter, so a reference written on a black key cannot be
    // used.
    const int natural = ref.note + ref.accidental;
    const int letter = LetterOfNatural(PitchClass(natural));
    if (letter < 0)
        return;
    // Letters are counted across octaves. For example, natural note 60 gives octave 5 and letter
    // 0; steps 4 gives target 39, so targetOctave 5 and targetLetter 4, and note = 60 +
    // StepSemitones[4].
    const int octave = (natural - PitchClass(natural)) / 12;
    const int target = octave * 7 + letter + steps;
    // Floor division for targets below 0: target -1 gives targetOctave -((6 + 1) / 7) = -1 and
    // targetLetter 6.
    const int targetOctave = target >= 0 ? target / 7 : -((6 - target) / 7);
    const int targetLetter = target - 7 * targetOctave;
    int note = targetOctave * 12 + StepSemitones[size_t(targetLetter)];
    int accidental = 0;
    // A letter the key signature alters gets an accidental of -1 in sharp keys and +1 in flat
    // keys. The note moves by minus the accidental, so that note + accidental is still the natural
    // letter.
    for (int s : TSheet::KeyAlteredSteps(Model.StaffKey))
        if (s == targetLetter)
            accidental = Model.StaffKey > 0 ? -1 : 1;
    note -= accidental;
    if (note < LowestEntryNote || note > HighestEntryNote)
        return;
    TQuestionTone t = SpellEnteredNote(note);
    // The key signature's accidental replaces the one SpellEnteredNote chose.
    t.accidental = int8_t(accidental);
    t.chordStep = 255;
    t.keyStep = 255;
    InsertAnswerTone(t, false, 1);
}

void TAkkord::KeyDown(int key, int modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Delete takes back the last entry, like the undo action.
    if (key == Qt::Key_Delete) {
        Undo();
    } else if (key == Qt::Key_Insert || key == Qt::Key_Control) {
        // Insert or Ctrl puts a microphone or one-by-one MIDI tone into the answer before the
        // insert timer would.
        if (HeldTone != 0 && (HeldSource == SourceMidi || HeldSource == SourceMicrophone)) {
            if (HeldSource == SourceMicrophone)
                micInserted_ = HeldTone;
            EndHeldTone(false, false);
        }
    } else if (Kind == KindChordProgID && ctrl && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        if (QuestionAnswered)
            return;
        // The cursor is clamped to the chords of the progression: 0 .. ToneCount - 1.
        AnswerCursor = std::clamp(AnswerCursor + (key == Qt::Key_Right ? 1 : -1), 0, std::max(0, Model.ToneCount - 1));
        if (Staff_Paintbox)
            Staff_Paintbox->update();
    }
}

void TAkkord::Undo()
{
    if (QuestionAnswered || Answer.UndoStack.empty())
        return;
    // Progressions bypass TPitchAnswer::Undo. SetAnswerChord pushes one record per chord, holding
    // the chord as it was at Position; the chord is restored there, the cursor moves to it and the
    // voices are rebuilt.
    if (Kind == KindChordProgID) {
        // Each record holds the chord as it was before it was set.
        const TUndoRecord r = Answer.UndoStack.back();
        Answer.UndoStack.pop_back();
        if (r.Position >= 0 && r.Position < Model.ToneCount) {
            Answer.Tones[size_t(r.Position)] = r.Tone;
            AnswerCursor = r.Position;
        }
        VoiceAnswerChords();
    } else if (!Answer.Undo()) {
        return;
    }
    AnswerChanged();
}

void TAkkord::keyReleaseEvent(QKeyEvent* event)
{
    KeyHeld = 0;
    tInstrumentExercise::keyReleaseEvent(event);
}

// ---------------------------------------------------------------- the mouse on the instruments

void TAkkord::StaffMouseDown(QMouseEvent* e)
{
    if (!Sheet || QuestionAnswered || Model.ToneCount == 0)
        return;
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    // The right button, or the eraser, takes out the answer note under the mouse.
    if (e->button() == Qt::RightButton || (e->button() == Qt::LeftButton && NotationEntry.NoteValue == 0)) {
        if (Kind == KindChordProgID)
            return;
        for (int i = Answer.Count - 1; i >= 0; --i) {
            const TQuestionTone& t = Answer.Tones[size_t(i)];
            if (std::abs(t.x - x) <= 12 && std::abs(t.y - y) <= 7) {
                // Removal also goes through InsertAnswerTone (remove true, at index i), so it can
                // be undone like an insertion.
                InsertAnswerTone(t, true, 1, i);
                return;
            }
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The staff turns the mouse position into the clicked note and accidental, given the answer's
    // tones already on it.
    const TStaffNote n = Sheet->MouseDownAt(x, y, true, Answer.Count, Answer.Tones.data());
    TQuestionTone t = SpellEnteredNote(n.Note);
    t.accidental = int8_t(n.Accidental);
    // keyStep is recomputed from the staff's own accidental, which may spell the note differently
    // from SpellEnteredNote. A black-key result keeps SpellEnteredNote's keyStep.
    const int tonicLetter = TonicSteps(Model.StaffKey + 3 * Model.StaffMinor);
    const int letter = LetterOfNatural(PitchClass(n.Note + n.Accidental));
    if (letter >= 0)
        t.keyStep = uint8_t(((letter - tonicLetter) % 7 + 7) % 7);
    // mouseHolding_ marks a drag in progress; the cursor is hidden while the held note's column
    // stands at the insertion mark.
    mouseHolding_ = true;
    Staff_Paintbox->setCursor(Qt::BlankCursor);
    HoldInputTone(t, SourceStaff);
}

void TAkkord::StaffMouseMove(QMouseEvent* e)
{
    if (!Sheet || !mouseHolding_ || HeldSource != SourceStaff || HeldTone == 0)
        return;
    TStaffNote now{HeldInput.note, HeldInput.accidental};
    // MouseMoveAt updates now and reports a change; only a changed note is held again.
    if (Sheet->MouseMoveAt(int(e->position().x()), int(e->position().y()), now)) {
        TQuestionTone t = SpellEnteredNote(now.Note);
        t.accidental = int8_t(now.Accidental);
        HoldInputTone(t, SourceStaff);
    }
}

void TAkkord::StaffMouseUp(QMouseEvent*)
{
    if (!mouseHolding_)
        return;
    mouseHolding_ = false;
    if (HeldSource == SourceStaff)
        EndHeldTone(false, false);
}

void TAkkord::PianoMouseDown(QMouseEvent* e)
{
    if (!Piano || e->button() != Qt::LeftButton)
        return;
    int8_t note = 0;
    // The piano handles the press itself first; a press that does not hit a key with a note above
    // 0 ends here.
    if (!Piano->MouseDown(int(e->position().x()), int(e->position().y()), note) || note <= 0)
        return;
    if (QuestionAnswered || ToneShown || Model.ToneCount == 0)
        return; // not while a tonic is lit
    mouseHolding_ = true;
    HoldInputTone(SpellEnteredNote(note), SourcePiano);
}

void TAkkord::PianoMouseMove(QMouseEvent* e)
{
    if (!Piano)
        return;
    Piano->MouseMove(int(e->position().x()), int(e->position().y()));
    if (!mouseHolding_ || HeldSource != SourcePiano)
        return;
    int note = 0;
    if (Piano->NoteAt(int(e->position().x()), int(e->position().y()), note)) {
        // NoteAt's note is shifted by the piano's octave shift before it is compared with the held
        // tone.
        note += Piano->OctaveShift;
        if (note != HeldTone && note > 0 && note < 128)
            HoldInputTone(SpellEnteredNote(note), SourcePiano);
    }
}

void TAkkord::PianoMouseUp(QMouseEvent*)
{
    if (Piano)
        Piano->MouseUp();
    if (!mouseHolding_)
        return;
    mouseHolding_ = false;
    if (HeldSource == SourcePiano)
        EndHeldTone(false, false);
}

void TAkkord::GuitarMouseDown(QMouseEvent* e)
{
    if (!Guitar || e->button() != Qt::LeftButton || QuestionAnswered || ToneShown || Model.ToneCount == 0)
        return;
    TQuestionTone place;
    if (!Guitar->MouseDown(int(e->position().x()), int(e->position().y()), place))
        return;
    TQuestionTone t = SpellEnteredNote(place.note + Guitar->OctaveShift);
    // The clicked string replaces the one FindGuitarString chose, so the fretboard shows the tone
    // where it was placed.
    t.guitarString = place.guitarString;
    mouseHolding_ = true;
    HoldInputTone(t, SourceGuitar);
}

void TAkkord::GuitarMouseMove(QMouseEvent* e)
{
    if (!Guitar || !mouseHolding_ || HeldSource != SourceGuitar)
        return;
    TQuestionTone place;
    if (!Guitar->MouseDown(int(e->position().x()), int(e->position().y()), place))
        return;
    const int note = place.note + Guitar->OctaveShift;
    // The same note on another string is held again, so the held tone follows the string under the
    // mouse.
    if (note != HeldTone || place.guitarString != HeldInput.guitarString) {
        TQuestionTone t = SpellEnteredNote(note);
        t.guitarString = place.guitarString;
        HoldInputTone(t, SourceGuitar);
    }
}

void TAkkord::GuitarMouseUp(QMouseEvent*)
{
    if (!mouseHolding_)
        return;
    mouseHolding_ = false;
    if (HeldSource == SourceGuitar)
        EndHeldTone(false, false);
}

// ---------------------------------------------------------------- MIDI keyboard

std::pair<int, int> TAkkord::EntryRange() const
{
    // The range starts inverted, and each shown pane with a non-empty range widens it. For
    // example, staff 40..84 and piano 36..96 give 36..96, clipped to 21..108.
    int low = 127, high = 0;
    auto add = [&](int l, int h) {
        if (h > l) {
            low = std::min(low, l);
            high = std::max(high, h);
        }
    };
    if (Sheet && Sheet->FrameVisible)
        add(StaffLowNote, StaffHighNote);
    if (Piano && Piano->KeysBox && !Piano->KeysBox->isHidden())
        add(Piano->LowNote + Piano->OctaveShift, Piano->HighNote + Piano->OctaveShift);
    if (Guitar && Guitar->FretboardBox && !Guitar->FretboardBox->isHidden())
        add(Guitar->LowNote + Guitar->OctaveShift, Guitar->HighNote + Guitar->OctaveShift);
    // With no pane shown, every note from 21 to 108 is taken.
    if (high < low)
        return {LowestEntryNote, HighestEntryNote};
    return {std::max(low, LowestEntryNote), std::min(high, HighestEntryNote)};
}

void TAkkord::MidiInput(uint32_t message)
{
    // The low nibble of the status byte (the channel) is masked off; the note and velocity are the
    // second and third bytes of the packed message.
    const int status = int(message & 0xF0);
    const int note = int((message >> 8) & 0x7F);
    const int velocity = int((message >> 16) & 0x7F);
    const int played = std::clamp(note + Settings.Transposition, 0, 127);
    const bool oneByOne = Settings.MidiOneByOne != 0;
    // A note-on with velocity 0 counts as a note-off, as in MIDI running status.
    if (status == 0x80 || (status == 0x90 && velocity == 0)) {
        midiKeysDown_ = std::max(0, midiKeysDown_ - 1);
        std::erase(MidiKeysHeld, note);
        // One-by-one keys were not sounded on press, so they get no NoteOff.
        if (TMidiOut* out = Out(); out && PlayOnClick && !oneByOne)
            out->NoteOff(uint8_t(played));
        if (Kind == KindChordProgID) {
            // The chord is complete when every key is up: the cursor moves on to an empty chord.
            if (MidiKeysHeld.empty() && !QuestionAnswered && AnswerCursor + 1 < Model.ToneCount
                && Answer.Tones[size_t(AnswerCursor)].note != 0 && Answer.Tones[size_t(AnswerCursor + 1)].note == 0) {
                ++AnswerCursor;
                if (Staff_Paintbox)
                    Staff_Paintbox->update();
            }
            return;
        }
        // In one-by-one mode, releasing the held key before the timer or Insert drops its tone
        // without inserting it.
        if (oneByOne && HeldSource == SourceMidi && HeldTone == note)
            EndHeldTone(false, true);
        return;
    }
    // Keys beyond what the instruments on the screen show are not taken.
    const auto [low, high] = EntryRange();
    if (status != 0x90 || note < low || note > high)
        return;
    ++midiKeysDown_;
    if (Kind == KindChordProgID) {
        MidiKeysHeld.push_back(note);
        if (QuestionAnswered || Model.ToneCount == 0)
            return;
        // The held keys as pitch classes above the lowest against every quality on offer.
        const int lowest = *std::min_element(MidiKeysHeld.begin(), MidiKeysHeld.end());
        const TDefinitionsTable& table = Table ? *Table : Definitions;
        int best = -1, bestScore = -1;
        // Each quality on offer is scored by how many held keys, taken as pitch classes above the
        // lowest key, belong to its chord type; a full match adds 1, and the first best quality
        // wins ties. For example, keys 60, 64, 67 score 4 against a type with those three classes
        // and 2 against a type with two of them.
        for (int q = 0; q < kChordSuffixCount; ++q) {
            if (!QualitiesUsed[size_t(q)])
                continue;
            const int type = SuffixChordTypes[size_t(q)];
            const TChordEntry& def = table.Chords.entries[type];
            const int count = std::min<int>(table.Chords.counts[type], kMaxItemTones);
            int matching = 0;
            for (int k : MidiKeysHeld) {
                const int interval = PitchClass(k - lowest);
                bool found = false;
                for (int i = 0; i < count && !found; ++i)
                    found = PitchClass(def.tones[i].pitch - 60) == interval;
                matching += found;
            }
            const int score = matching + (matching == int(MidiKeysHeld.size()) ? 1 : 0);
            if (score > bestScore) {
                bestScore = score;
                best = q;
            }
        }
        // The lowest key is the root; with no quality on offer, quality 0 is used. Undo is
        // recorded only for the first key, so a chord played as several keys is one undo step. The
        // cursor moves on in the note-off branch.
        SetAnswerChord(lowest, std::max(best, 0), false, MidiKeysHeld.size() == 1);
        return;
    }
    TQuestionTone t = SpellEnteredNote(note);
    if (PlayOnClick && !oneByOne)
        if (TMidiOut* out = Out()) {
            TMidiNoteRec sound = GuitarSound ? Settings.GuitarSound : Settings.PianoSound;
            sound.Note = uint16_t(played);
            out->NoteOn(sound);
        }
    // A new chord (the first key down again) replaces the answer on a chord staff.
    if (midiKeysDown_ == 1 && Model.StaffShowsChords && Answer.Count > 0 && !QuestionAnswered && !oneByOne) {
        Answer.Clear();
        // Undo is switched off after the answer is cleared this way.
        UndoEnabled = false;
    }
    if (QuestionAnswered)
        return;
    if (oneByOne)
        HoldInputTone(t, SourceMidi);
    else
        InsertAnswerTone(t, false, midiKeysDown_ == 1 ? 1 : 2);
}

// ---------------------------------------------------------------- progressions

void TAkkord::VoiceAnswerChords()
{
    const TDefinitionsTable& table = Table ? *Table : Definitions;
    std::vector<TQuestionTone> chords;
    for (int i = 0; i < Model.ToneCount; ++i) {
        TQuestionTone c = Answer.Tones[size_t(i)];
        if (c.note == 0)
            c.chordIndex = 255; // an empty chord: a rest
        chords.push_back(c);
    }
    // The voices are rebuilt from scratch. counters receives the chord boundaries: entry i is
    // chord i's first voice, and entry ToneCount is the end. PaintProgression and SetAnswerChord
    // read them as from..to.
    AnswerVoices.assign(72, TQuestionTone{});
    std::array<int, 14> counters{};
    TSpellOptions o;
    o.omitFifth = Model.RemoveFifth != 0;
    o.addBass = Model.AddRootBass != 0;
    o.voiceLeading = Model.ProgressionInversions;
    o.mode = Model.StaffMinor;
    o.key = Model.StaffKey;
    o.referencePitch = Model.Root;
    if (!chords.empty())
        SpellChordVoices(std::span<const TQuestionTone>(chords.data(), chords.size()),
                         std::span<int>(counters.data(), chords.size() + 1), AnswerVoices, o, table);
    AnswerBoundaries.fill(0);
    // At most 13 boundaries are kept (12 chords and their end).
    for (int i = 0; i <= Model.ToneCount && i < 13; ++i)
        AnswerBoundaries[size_t(i)] = counters[size_t(i)];
}

void TAkkord::SetAnswerChord(int root, int quality, bool advance, bool recordUndo)
{
    if (Kind != KindChordProgID || QuestionAnswered || Model.ToneCount == 0)
        return;
    // The cursor is brought into range first, since the chord at it is written through a
    // reference.
    AnswerCursor = std::clamp(AnswerCursor, 0, Model.ToneCount - 1);
    TQuestionTone& chord = Answer.Tones[size_t(AnswerCursor)];
    const TQuestionTone before = chord;
    quality = std::clamp(quality, 0, kChordSuffixCount - 1);
    // The root in the octave of the progression's root, spelled in the key.
    int note = root;
    // The root lands in Model.Root - 6 .. Model.Root + 5. With Root 60, note 43 becomes 55 and
    // note 67 becomes 55.
    while (note < Model.Root - 6)
        note += 12;
    while (note >= Model.Root + 6)
        note -= 12;
    TQuestionTone spelled = SpellEnteredNote(note);
    chord.note = int8_t(note);
    chord.accidental = spelled.accidental;
    chord.keyStep = spelled.keyStep;
    chord.chordStep = spelled.keyStep;
    chord.chordIndex = SuffixChordTypes[size_t(quality)];
    chord.mark = 1;
    // Undo takes the chord back as it was (a MIDI chord once, however many keys it has).
    if (recordUndo) {
        // The record holds the chord before the change (Removed 1, Chain 1). The stack is capped
        // at MaxUndoDepth by dropping the oldest record.
        Answer.UndoStack.push_back({before, 1, AnswerCursor, 1});
        if (int(Answer.UndoStack.size()) > MaxUndoDepth)
            Answer.UndoStack.erase(Answer.UndoStack.begin());
    }
    VoiceAnswerChords();
    AlterationQualityDown = quality;
    // The quality button of the chord just set is checked; the buttons are auto-exclusive, so any
    // other one unchecks.
    if (auto* b = qobject_cast<QAbstractButton*>(AlterationButtons[size_t(quality)]))
        b->setChecked(true);
    if (PlayOnClick)
        if (TMidiOut* out = Out()) {
            // This chord's voices run from its boundary to the next one; to < from means the chord
            // has no voices and nothing is played.
            const int from = AnswerBoundaries[size_t(AnswerCursor)];
            const int to = AnswerBoundaries[size_t(AnswerCursor + 1)] - 1;
            if (to >= from) {
                // A question or answer still playing gives way to the chord, and the screen leaves
                // its playing state as Stop leaves it: the end of the cut playback never comes.
                const bool playing = IsCurrent() ? QuestionActions[4] && QuestionActions[4]->isEnabled()
                                                 : ButtonStates[4].Enabled;
                if (playing)
                    StopPlaying(false, false);
                out->Stop();
                out->QueueTones(AnswerVoices, from, to, uint8_t(PlayTogether), GuitarSound, false);
                out->Play();
            }
        }
    // The cursor moves on only into an empty next chord, so chords already entered are not
    // overwritten by the next entry.
    if (advance && AnswerCursor + 1 < Model.ToneCount && Answer.Tones[size_t(AnswerCursor + 1)].note == 0)
        ++AnswerCursor;
    UndoEnabled = true;
    if (IsCurrent())
        if (QAction* undo = Shell().UndoAction())
            undo->setEnabled(true);
    RepaintInstruments();
    // Automatic answer: every chord right (2) or every chord with root and type (1).
    int right = 0, complete = 0;
    for (int i = 0; i < Model.ToneCount; ++i) {
        const TQuestionTone& a = Answer.Tones[size_t(i)];
        const TQuestionTone& q = Model.QuestionTones[size_t(i)];
        complete += a.note != 0 && a.chordIndex != 255;
        // A chord counts as right when its root's pitch class and its chord type match the
        // question's; the octave does not matter.
        right += a.note != 0 && PitchClass(a.note) == PitchClass(q.note) && a.chordIndex == q.chordIndex;
    }
    if ((AutoAnswerMode == 1 && complete == Model.ToneCount) || (AutoAnswerMode == 2 && right == Model.ToneCount))
        Button3Function();
}

void TAkkord::SpeedButton2Click(int quality)
{
    // The quality is remembered even after the answer, so the next chord entered takes it.
    AlterationQualityDown = quality;
    if (QuestionAnswered || Kind != KindChordProgID || Model.ToneCount == 0)
        return;
    // A chord already at the cursor takes the new quality.
    const TQuestionTone& chord = Answer.Tones[size_t(std::clamp(AnswerCursor, 0, Model.ToneCount - 1))];
    // An empty chord is left alone; the quality waits for the next root.
    if (chord.note != 0)
        SetAnswerChord(chord.note, quality < 0 ? 0 : quality, false);
}

void TAkkord::MakeAlterationButtons()
{
    // The buttons are built once; a non-zero AlterationButtonCount shows they exist.
    if (!Panel_AnswerAlteration || AlterationButtonCount > 0)
        return;
    auto* row = new QHBoxLayout(Panel_AnswerAlteration);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(2);
    auto* label = new QLabel(Panel_AnswerAlteration);
    label->setObjectName(QStringLiteral("Label_ChordQuality"));
    label->setText(ChordQualityCaption);
    label->setMinimumWidth(label->sizeHint().width());
    row->addWidget(label);
    const TDefinitionsTable& table = Table ? *Table : Definitions;
    for (int q = 0; q < kChordSuffixCount; ++q) {
        auto* b = new QPushButton(Panel_AnswerAlteration);
        b->setCheckable(true);
        // Auto-exclusive, so only one quality is checked at a time; SetAnswerChord checks the one
        // in use.
        b->setAutoExclusive(true);
        b->setFlat(true);
        b->setFixedHeight(25);
        // Tag holds the quality index that the button stands for.
        b->setProperty("Tag", q);
        b->setObjectName(QStringLiteral("SpeedButton_Quality%1").arg(q));
        std::string caption;
        // The first two captions come from the chord table's names, cut to kItemNameMax; the
        // others come from ChordSuffixes.
        if (q < 2) {
            const TItemName& name = table.Chords.names[q];
            caption.assign(name.text, std::min<size_t>(name.length, kItemNameMax));
        } else {
            caption = ChordSuffixes[size_t(q)];
        }
        b->setText(LanguageToDisplay(caption));
        // A click passes the button's quality index on to SpeedButton2Click.
        connect(b, &QPushButton::clicked, this, [this, q] { SpeedButton2Click(q); });
        row->addWidget(b);
        AlterationButtons[size_t(q)] = b;
    }
    row->addStretch(1);
    AlterationButtonCount = kChordSuffixCount;
    Panel_AnswerAlteration->adjustSize(); // the caption whole, whatever it was sized for before
}

} // namespace kv
