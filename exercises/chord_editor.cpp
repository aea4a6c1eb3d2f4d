/*
 * Two modal editors and the models behind them. In the chord editor (TChordEdit) the user builds a
 * chord structure by clicking the keyboard or fretboard (ChordPad), placing notes on a staff
 * (StaffPad) or playing a MIDI keyboard. Every such path ends in ChordEditModel::AddTone or
 * RemoveTone and then ToneChanged, which repaints both pads. In the chord inversion exercise the
 * tones are not edited one by one: the combo box and the inversion buttons pick a chord of the
 * definitions table, and ChooseInversion rebuilds the tones. Execute loads the entry through
 * Prepare, runs the dialog with MIDI input sent to it, and on OK writes the name and tones back.
 * The progression editor (TAkkProgEdit) keeps up to five chords as degree and suffix choices in
 * ProgressionEditModel, reads its combo boxes on every change and stores them on OK.
 */
#include "exercises/chord_editor.h"

#include "core/exercise_numbers.h"
#include <algorithm>
#include <cstdlib>
#include <span>

#include <QAction>
#include <QActionGroup>
#include <QToolBar>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/code_page.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "engine/music_glyphs.h"
#include "engine/staff.h"
#include "platform/dialogs.h"

namespace kv {

// True only while TChordEdit::Execute runs its modal loop; it is set just before exec and cleared
// right after.
bool ChordEditorShowing = false;

namespace {

// The language's text for a caption, or the given English text when the language file leaves that
// text empty.
QString Caption(const std::string& text, const char* fallback)
{
    return text.empty() ? QString::fromUtf8(fallback) : LanguageToDisplay(text);
}

// The pitch class is folded into 0..11 even for negative notes (-1 gives 11). Example: note 61
// gives 1, a black key; note 64 gives 4, a white key.
constexpr bool IsBlack(int note)
{
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The inversion words of the language file, English until one is read.
std::vector<std::string> InversionNames()
{
    static constexpr const char* english[6] = {"root position", "1st inversion", "2nd inversion",
                                               "3rd inversion", "4th inversion", "5th inversion"};
    std::vector<std::string> names;
    for (int i = 0; i <= 5; ++i)
        names.push_back(LangTexts1510[i].empty() ? std::string(english[i]) : LangTexts1510[i]);
    return names;
}

// The row under a chord dialog: Play on the left; OK (the default), Cancel and Help on the right.
// OK accepts the dialog and Cancel rejects it.
void AddButtonRow(QDialog& dialog, QVBoxLayout& v, QPushButton*& play, QPushButton*& ok, QPushButton*& cancel,
                  QPushButton*& help)
{
    auto* buttons = new QHBoxLayout;
    play = new QPushButton(Caption(LangText137, "Play"), &dialog);
    buttons->addWidget(play);
    buttons->addStretch(1);
    ok = new QPushButton(Caption(LangText90, "OK"), &dialog);
    cancel = new QPushButton(Caption(LangText93, "Cancel"), &dialog);
    help = new QPushButton(Caption(LangText80, "Help"), &dialog);
    // Being the default button, OK is the one pressed by Enter. Only OK and Cancel are connected
    // here; each dialog connects Play to its own SpeedButton1Click.
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    v.addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

} // namespace

// ---------------------------------------------------------------- chord editor model

int8_t ChordEditModel::SpellNote(int note, int keyFifths)
{
    // A white key takes no accidental. A black key takes -1 when keyFifths is positive and 1
    // otherwise, so key 0 spells black keys the same way as keys with negative fifths.
    if (!IsBlack(note))
        return 0;
    return keyFifths > 0 ? -1 : 1;
}

// Rejects notes outside kEditLowNote..kEditHighNote, a full structure and a note already present,
// returning false in each case. Otherwise it inserts before the first higher note, so Tones stays
// sorted and unique: 60,67 plus 64 gives 60,64,67.
bool ChordEditModel::AddTone(int note)
{
    if (note < kEditLowNote || note > kEditHighNote || int(Tones.size()) >= kMaxItemTones)
        return false;
    for (const TQuestionTone& t : Tones)
        if (t.note == note)
            return false;
    TQuestionTone t;
    t.note = int8_t(note);
    t.accidental = SpellNote(note, KeyFifths);
    t.chordStep = uint8_t(ToneStep(note, t.accidental));
    auto at = std::find_if(Tones.begin(), Tones.end(), [&](const TQuestionTone& o) { return o.note > note; });
    Tones.insert(at, t);
    return true;
}

// Because AddTone keeps notes unique, at most one tone matches. Returns false when the note is not
// in the structure.
bool ChordEditModel::RemoveTone(int note)
{
    for (int i = int(Tones.size()) - 1; i >= 0; --i)
        if (Tones[size_t(i)].note == note) {
            Tones.erase(Tones.begin() + i);
            return true;
        }
    return false;
}

// Each stored tone goes through AddTone, so tones out of range, repeated or beyond kMaxItemTones
// are dropped without notice. The stored spelling, chord index and string then replace what
// AddTone set.
void ChordEditModel::LoadStructure(const TChordEntry& entry, uint8_t count)
{
    Tones.clear();
    for (int i = 0; i < count && i < kMaxItemTones; ++i) {
        // the tones keep their own spelling; the range and duplicate rules apply as on entry
        const TChordTone& c = entry.tones[i];
        if (!AddTone(c.pitch))
            continue;
        // The new tone is found by its note, not by i, because AddTone placed it by pitch and its
        // index can differ.
        for (TQuestionTone& t : Tones)
            if (t.note == c.pitch) {
                t.accidental = c.accidental;
                t.chordIndex = c.chord;
                t.guitarString = c.guitarString;
            }
    }
}

// The entry is reset first, so the slots past count hold default values. The tones are written in
// the ascending note order that AddTone keeps.
void ChordEditModel::StoreStructure(TChordEntry& entry, uint8_t& count) const
{
    entry = TChordEntry{};
    count = uint8_t(std::min<size_t>(Tones.size(), kMaxItemTones));
    for (int i = 0; i < count; ++i) {
        entry.tones[i].pitch = Tones[size_t(i)].note;
        entry.tones[i].accidental = Tones[size_t(i)].accidental;
        entry.tones[i].chord = Tones[size_t(i)].chordIndex;
        entry.tones[i].guitarString = Tones[size_t(i)].guitarString;
    }
}

// The table pointer is kept for InversionsOffered and ChooseInversion, so the table must outlive
// those calls. Slot 0 holds 0 as a placeholder for the empty first combo entry, which keeps combo
// indices equal to choice indices. Items with fewer than three tones, and items 4 and 11, are left
// out.
void ChordEditModel::BuildChordChoices(const TDefinitionsTable& table)
{
    Table = &table;
    ChordChoices.assign(1, 0);
    for (int item = 1; item <= kMaxItems; ++item)
        if (item != 4 && item != 11 && ItemCount(table, DefinitionKind::Chords, item) >= 3)
            ChordChoices.push_back(item);
}

// Returns 0, the placeholder, when the item is not offered. Prepare raises that to 1.
int ChordEditModel::ChoiceOf(int chordItem) const
{
    for (size_t i = 1; i < ChordChoices.size(); ++i)
        if (ChordChoices[i] == chordItem)
            return int(i);
    return 0;
}

// The number of inversions is the tone count, capped at six to match the six radio buttons.
// Example: 3 tones give min(5,2)+1 = 3 inversions, and 8 tones give min(5,7)+1 = 6. Returns 0 with
// no table or for the placeholder choice.
int ChordEditModel::InversionsOffered(int choice) const
{
    if (!Table || choice <= 0 || choice >= int(ChordChoices.size()))
        return 0;
    const int n = ItemCount(*Table, DefinitionKind::Chords, ChordChoices[size_t(choice)]);
    return std::min(5, n - 1) + 1;
}

// The tones are cleared first, so an invalid choice leaves an empty structure and an empty name. k
// is passed by reference: an inversion out of range is reset to 0, and the dialog checks the
// button that was actually used.
std::string ChordEditModel::ChooseInversion(int choice, int& k, const std::vector<std::string>& inversionNames)
{
    Tones.clear();
    if (!Table || choice <= 0 || choice >= int(ChordChoices.size())) {
        InversionChord = 0;
        InversionNumber = 0;
        k = 0;
        return {};
    }
    const int item = ChordChoices[size_t(choice)];
    // Capped so that a definition longer than the editor's structure cannot run past
    // kMaxItemTones.
    const int n = std::min<int>(ItemCount(*Table, DefinitionKind::Chords, item), kMaxItemTones);
    if (k < 0 || k >= n || k >= InversionsOffered(choice))
        k = 0;
    const TChordEntry& e = ItemEntry(*Table, DefinitionKind::Chords, item);
    // Rotation by k: tone j takes definition tone (j+k) mod n, and a tone that wraps past the end
    // is raised an octave. Example: n = 3, k = 1, pitches a,b,c become b, c, a+12.
    for (int j = 0; j < n; ++j) {
        const TChordTone& c = e.tones[(j + k) % n];
        TQuestionTone t;
        t.note = int8_t(c.pitch + (j + k >= n ? 12 : 0));
        t.accidental = c.accidental;
        t.guitarString = c.guitarString;
        t.chordStep = uint8_t(ToneStep(c));
        Tones.push_back(t);
    }
    // the first tone names the chord type, the second the inversion
    if (!Tones.empty())
        Tones[0].chordIndex = uint8_t(item - 1);
    if (Tones.size() > 1)
        Tones[1].chordIndex = uint8_t(k);
    InversionChord = item;
    InversionNumber = k;
    // The name is the chord's name with the inversion word in brackets. The word is empty when k
    // has no entry in inversionNames.
    std::string name = NameText(ItemName(*Table, DefinitionKind::Chords, item));
    const std::string inv = k < int(inversionNames.size()) ? inversionNames[size_t(k)] : std::string();
    return name + " (" + inv + ")";
}

// ---------------------------------------------------------------- progression editor model

TQuestionTone ProgressionEditModel::ChordRecord(int stepIndex, int suffixIndex)
{
    // The degree is clamped to 0..11 and stored as note 60+step, with accidental 1 on black-key
    // steps. The suffix index is clamped to the suffix table and mapped to its chord type.
    // Example: step 3 gives note 63 with accidental 1.
    TQuestionTone t;
    stepIndex = std::clamp(stepIndex, 0, 11);
    t.note = int8_t(60 + stepIndex);
    t.accidental = IsBlack(stepIndex) ? 1 : 0;
    t.chordIndex = SuffixChordTypes[size_t(std::clamp(suffixIndex, 0, kChordSuffixCount - 1))];
    return t;
}

// All five slots are filled. Slots past the count get note 60 and default fields, so their step
// boxes show the first degree. At most five chords are read.
void ProgressionEditModel::LoadEntry(const TChordEntry& entry, uint8_t count)
{
    ChordCount = std::min<int>(count, 5);
    for (int i = 0; i < 5; ++i) {
        TQuestionTone t;
        t.note = 60;
        if (i < ChordCount) {
            t.note = entry.tones[i].pitch;
            t.accidental = entry.tones[i].accidental;
            t.chordIndex = entry.tones[i].chord;
        }
        Chords[size_t(i)] = t;
    }
}

// The count written is ChordCount, which ReadChords sets to 0 for fewer than two chords, so such a
// progression is stored empty.
void ProgressionEditModel::StoreEntry(TChordEntry& entry, uint8_t& count) const
{
    entry = TChordEntry{};
    count = uint8_t(ChordCount);
    for (int i = 0; i < ChordCount && i < 5; ++i) {
        entry.tones[i].pitch = Chords[size_t(i)].note;
        entry.tones[i].accidental = Chords[size_t(i)].accidental;
        entry.tones[i].chord = Chords[size_t(i)].chordIndex;
    }
}

// This is the inverse of ChordRecord's note. Clamping keeps a stored note outside 60..71 a valid
// combo index.
int ProgressionEditModel::StepIndex(int n) const { return std::clamp(Chords[size_t(n)].note - 60, 0, 11); }

int ProgressionEditModel::SuffixIndex(int n) const { return SuffixOfChordType(Chords[size_t(n)].chordIndex); }

// All five slots are rewritten, even those past the count. A count below 2 gives ChordCount 0: a
// single chord yields an empty name, stores nothing and plays nothing.
std::string ProgressionEditModel::ReadChords(const std::array<int, 5>& steps, const std::array<int, 5>& suffixes,
                                             int count)
{
    for (int i = 0; i < 5; ++i)
        Chords[size_t(i)] = ChordRecord(steps[size_t(i)], suffixes[size_t(i)]);
    ChordCount = count < 2 ? 0 : std::min(count, 5);
    return Name();
}

// The chord symbols are joined with " - ", each built from the pitch class note-60. A slot whose
// note is outside 60..71 is skipped without leaving an empty separator.
std::string ProgressionEditModel::Name() const
{
    std::string name;
    for (int i = 0; i < ChordCount; ++i) {
        const TQuestionTone& c = Chords[size_t(i)];
        if (c.note < 60 || c.note > 71)
            continue;
        TChordTone t;
        t.pitch = int8_t(c.note - 60);
        t.accidental = c.accidental;
        t.chord = c.chordIndex;
        if (!name.empty())
            name += " - ";
        name += ChordSymbolText(t);
    }
    return name;
}

// ---------------------------------------------------------------- the drawing area

// A keyboard of notes 48..95 on which tones are entered; keys outside 52..91 take no tones.
class ChordPad : public QWidget {
public:
    explicit ChordPad(TChordEdit* editor)
        : QWidget(editor)
        , editor_(editor)
    {
        setObjectName("PaintBox1");
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(520, 150);
    }
    // Four octaves, 48..95, hold 28 white keys, which is why WhiteWidth divides by 28.
    static constexpr int kLow = 48, kHigh = 95;
    // The note under the pressed pointer. It sounds and is drawn in light green until release,
    // when it is added or removed. 0 means none.
    int pending = 0;
    tMicroGuitar guitar; // the fretboard (instrument 2) in the same area

    bool Fretboard() const { return editor_->Instrument == 2; }
    // The note under p: a key of the piano, or a place of the fretboard.
    int EntryNoteAt(QPoint p)
    {
        if (!Fretboard())
            return NoteAt(p);
        guitar.ArrangeFretboard(height() - 10, width() - 30, 12);
        TQuestionTone place;
        if (!guitar.MouseDown(p.x() - 20, p.y() - 5, place))
            return 0;
        return place.note + guitar.OctaveShift;
    }

    // At the fixed width of 520 this is 519/28 = 18 pixels.
    int WhiteWidth() const { return (width() - 1) / 28; }
    // whiteOf maps each pitch class to its white key within the octave, and a black key sits on
    // the border after that key. Example: note 61 has white index 7; with w = 18 it starts at
    // 7*18+18-5 = 139, is 10 wide and straddles the border at 144.
    QRect KeyRect(int note) const
    {
        static constexpr int whiteOf[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
        const int w = WhiteWidth();
        const int white = (note - kLow) / 12 * 7 + whiteOf[note % 12];
        if (IsBlack(note))
            return QRect(white * w + w - w * 3 / 10, 0, w * 6 / 10, height() * 6 / 10);
        return QRect(white * w, 0, w, height() - 1);
    }
    // Black keys are tested first because their rectangles overlap the white ones and are drawn on
    // top. Returns 0 outside every key.
    int NoteAt(QPoint p) const
    {
        for (int n = kLow; n <= kHigh; ++n)
            if (IsBlack(n) && KeyRect(n).contains(p))
                return n;
        for (int n = kLow; n <= kHigh; ++n)
            if (!IsBlack(n) && KeyRect(n).contains(p))
                return n;
        return 0;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette().window());
        const auto& tones = editor_->Model().Tones;
        // On the fretboard, a pending note not yet in the structure is shown as an extra tone.
        // Every shown tone is given a string before drawing.
        if (Fretboard()) {
            guitar.ArrangeFretboard(height() - 10, width() - 30, 12);
            std::vector<TQuestionTone> shown = tones;
            if (pending && std::none_of(shown.begin(), shown.end(), [&](const TQuestionTone& t) {
                    return t.note == pending;
                })) {
                TQuestionTone t;
                t.note = int8_t(pending);
                shown.push_back(t);
            }
            for (TQuestionTone& t : shown)
                FindGuitarString(t, guitar.OctaveShift);
            p.translate(20, 5);
            guitar.Draw(p, std::span<const TQuestionTone>(shown.data(), shown.size()));
            return;
        }
        auto has = [&](int n) {
            return std::any_of(tones.begin(), tones.end(), [&](const TQuestionTone& t) { return t.note == n; });
        };
        // Pass 0 draws the white keys and pass 1 the black keys, so black keys paint over the
        // white ones. Keys outside the entry range are greyed.
        for (int pass = 0; pass < 2; ++pass)
            for (int n = kLow; n <= kHigh; ++n) {
                if (IsBlack(n) != (pass == 1))
                    continue;
                const QRect r = KeyRect(n);
                const bool usable = n >= kEditLowNote && n <= kEditHighNote;
                QColor fill = IsBlack(n) ? QColor(0x2b, 0x2b, 0x2b) : QColor(Qt::white);
                if (!usable)
                    fill = IsBlack(n) ? QColor(0x80, 0x80, 0x80) : QColor(0xe4, 0xe4, 0xe4);
                p.setPen(QColor(0x60, 0x60, 0x60));
                p.setBrush(fill);
                p.drawRoundedRect(r.adjusted(0, -3, 0, 0), 2, 2);
                // Tones in the structure get a dark green dot. A pending note not yet in the
                // structure gets a light green dot.
                if (has(n) || n == pending) {
                    p.setPen(QColor(0x00, 0x80, 0x00));
                    p.setBrush(n == pending && !has(n) ? QColor(0xa0, 0xe0, 0xa0) : QColor(0x00, 0xd0, 0x00));
                    const int d = std::min(r.width() - 4, 12);
                    p.drawEllipse(QRect(r.center().x() - d / 2, r.bottom() - d - 6, d, d));
                }
                // Each C is labelled with its octave by the n/12-1 rule: note 60 gives C4.
                if (n % 12 == 0) {
                    p.setPen(QColor(0x70, 0x70, 0x70));
                    p.drawText(r.adjusted(0, 0, 0, -22), Qt::AlignHCenter | Qt::AlignBottom,
                               QStringLiteral("C%1").arg(n / 12 - 1));
                }
            }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!editor_->Editable)
            return;
        SetPending(EntryNoteAt(e->position().toPoint()));
    }
    // Dragging with a button held slides the pending note, sounding each new key and silencing the
    // previous one.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!editor_->Editable || !(e->buttons() & (Qt::LeftButton | Qt::RightButton)))
            return;
        const int n = EntryNoteAt(e->position().toPoint());
        if (n != pending)
            SetPending(n);
    }
    // SetPending(0) silences the note before the model changes. The left button adds the note and
    // the right button removes it; other buttons change nothing, but the pads still repaint.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!editor_->Editable)
            return;
        const int n = pending;
        SetPending(0);
        if (n == 0)
            return;
        if (e->button() == Qt::LeftButton)
            editor_->Model().AddTone(n);
        else if (e->button() == Qt::RightButton)
            editor_->Model().RemoveTone(n);
        editor_->ToneChanged();
    }

private:
    // The previous pending note is turned off before the new one sounds. The guitar sound is taken
    // for instrument 2 and played an octave lower when GuitarOctaveLower is set. The played note
    // is clamped to MIDI range 0..127.
    void SetPending(int n)
    {
        if (pending && MidiOut)
            MidiOut->NoteOff(uint8_t(pending + Settings.Transposition));
        pending = n;
        if (n && MidiOut) {
            TMidiNoteRec sound = editor_->Instrument == 2 ? Settings.GuitarSound : Settings.PianoSound;
            int played = n + Settings.Transposition;
            if (editor_->Instrument == 2 && Settings.GuitarOctaveLower)
                played -= 12;
            sound.Note = uint16_t(std::clamp(played, 0, 127));
            MidiOut->NoteOn(sound);
        }
        update();
    }
    TChordEdit* editor_;
};

// The staff view of the drawing area: the pen places a note at the clicked line or space (with the
// accidental of the model's key), the right button removes the note under the pointer.
class StaffPad : public QWidget {
public:
    explicit StaffPad(TChordEdit* editor)
        : QWidget(editor)
        , editor_(editor)
    {
        setObjectName("StaffPad");
        setFixedSize(520, 172);
        sheet.PaintBox = this;
        sheet.ClefKind = 3;
        sheet.ActiveClef = 3;
    }
    TSheet sheet;

protected:
    // The notes are copied into drawn_ as whole notes. The rubber hit-tests the x and y of this
    // copy, so a click matches what was last painted.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        sheet.ChordMode = editor_->Exercise == TExercise::Scales || editor_->Exercise == TExercise::MelodicDictation
            ? 0
            : 1;
        drawn_ = editor_->Model().Tones;
        for (TQuestionTone& t : drawn_)
            t.noteValue = 1;
        sheet.DrawNotes(p, drawn_.data(), int(drawn_.size()), false);
        // The pending pen note is drawn one note spacing after the last drawn note, or 20 pixels
        // past FirstNoteX on an empty staff, with the accidental chosen in the toolbar.
        if (pending != 0) {
            TQuestionTone t;
            t.note = int8_t(pending);
            t.accidental = int8_t(sheet.NoteSpelling(pending, NoteAccidental));
            t.noteValue = 1;
            const int x = drawn_.empty() ? sheet.FirstNoteX + 20 : drawn_.back().x + sheet.NoteSpacing;
            sheet.DrawToneColumn(p, t, x, false);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!editor_->Editable)
            return;
        const QPoint at = e->position().toPoint();
        // The right button toggles the tool, not a note, so a staff note is removed only with the
        // rubber and the left button.
        if (e->button() == Qt::RightButton) {
            // The right button switches between pen and rubber.
            editor_->SetPen(!editor_->PenChosen());
            return;
        }
        if (e->button() != Qt::LeftButton)
            return;
        if (!editor_->PenChosen()) {
            // The rubber removes the first drawn note within 13 pixels horizontally and 7
            // vertically of the click. Only that one note is removed.
            for (const TQuestionTone& t : drawn_)
                if (std::abs(t.x - at.x()) <= 5 + 8 && std::abs(t.y - at.y()) <= 7) {
                    editor_->Model().RemoveTone(t.note);
                    editor_->ToneChanged();
                    break;
                }
            return;
        }
        const TStaffNote n = sheet.MouseDownAt(at.x(), at.y(), false, 0, nullptr);
        pending = n.Note;
        update();
    }
    // While the left button is held, the pen note follows the pointer. It is kept at 41 or above.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!editor_->Editable || pending == 0 || !(e->buttons() & Qt::LeftButton))
            return;
        TStaffNote now{pending, 0};
        if (sheet.MouseMoveAt(int(e->position().x()), int(e->position().y()), now)) {
            pending = std::max(now.Note, 41);
            update();
        }
    }
    // The pending note goes through AddTone, so range and duplicate rules apply. Clearing the
    // accidentals afterwards makes a chosen accidental last for one note only.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!editor_->Editable || e->button() != Qt::LeftButton)
            return;
        if (pending != 0)
            editor_->Model().AddTone(pending);
        pending = 0;
        editor_->ClearAccidentals();
        editor_->ToneChanged();
    }

public:
    int pending = 0; // the note placed by the pen and not yet added

private:
    TChordEdit* editor_;
    std::vector<TQuestionTone> drawn_;
};

// ---------------------------------------------------------------- chord editor

namespace {

// A 40 by 40 transparent icon with the glyph drawn in dark grey near its centre.
QIcon ToolIcon(TMusicSymbol symbol)
{
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMusicGlyph(p, symbol, QPointF(20, 22), 8, QColor(0x20, 0x20, 0x20));
    return QIcon(pm);
}

} // namespace

// The pen is chosen when the whole-note action is checked. Before the toolbar exists this returns
// false.
bool TChordEdit::PenChosen() const { return TBXItem_WholeNote && TBXItem_WholeNote->isChecked(); }

// Both actions belong to one exclusive group, so checking one unchecks the other. The staff cursor
// shows the chosen tool.
void TChordEdit::SetPen(bool pen)
{
    (pen ? TBXItem_WholeNote : TBXItem_Rubber)->setChecked(true);
    if (Staff)
        Staff->setCursor(pen ? Qt::CrossCursor : Qt::ForbiddenCursor);
}

// Resets the accidental for the next staff note to none and unchecks all four accidental actions.
void TChordEdit::ClearAccidentals()
{
    NoteAccidental = 0;
    for (QAction* a : AccidentalItems)
        if (a)
            a->setChecked(false);
}

// Both pads are built here. Prepare shows one of them according to the instrument, and the staff
// toolbar is shown only with the staff.
TChordEdit::TChordEdit(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("ChordEdit");
    setWindowTitle(QStringLiteral("Edit item"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    auto* form = new QFormLayout;
    Label1 = new QLabel(QStringLiteral("Name"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(50);
    form->addRow(Label1, Edit1);
    Label3 = new QLabel(QStringLiteral("Chord"), this);
    ComboBox1 = new QComboBox(this);
    form->addRow(Label3, ComboBox1);
    v->addLayout(form);

    RadioGroup1 = new QGroupBox(Caption(LangText1502, "Inversion"), this);
    auto* rg = new QGridLayout(RadioGroup1);
    InversionGroup = new QButtonGroup(this);
    // Six buttons in three rows of two. Their ids 0..5 are inversion numbers, matching the k that
    // ChooseInversion takes.
    for (int i = 0; i < 6; ++i) {
        InversionButtons[size_t(i)] = new QRadioButton(RadioGroup1);
        InversionGroup->addButton(InversionButtons[size_t(i)], i);
        rg->addWidget(InversionButtons[size_t(i)], i / 2, i % 2);
    }
    v->addWidget(RadioGroup1);

    Label2 = new QLabel(QStringLiteral("Structure in C"), this);
    v->addWidget(Label2);
    PaintBox1 = new ChordPad(this);
    v->addWidget(PaintBox1, 0, Qt::AlignHCenter);
    Staff = new StaffPad(this);
    v->addWidget(Staff, 0, Qt::AlignHCenter);
    Staff->hide();
    // The staff's tools: the pen, the rubber and the accidental of the next note.
    TBXToolbar1 = new QToolBar(this);
    TBXToolbar1->setObjectName("TBXToolbar1");
    auto* tools = new QActionGroup(this);
    TBXItem_WholeNote = TBXToolbar1->addAction(QStringLiteral("Pen"));
    TBXItem_WholeNote->setObjectName("TBXItem_WholeNote");
    TBXItem_Rubber = TBXToolbar1->addAction(QStringLiteral("Rubber"));
    TBXItem_Rubber->setObjectName("TBXItem_Rubber");
    for (QAction* a : {TBXItem_WholeNote, TBXItem_Rubber}) {
        a->setCheckable(true);
        tools->addAction(a);
    }
    TBXItem_WholeNote->setIcon(ToolIcon(TMusicSymbol::WholeNote));
    TBXItem_Rubber->setIcon(ToolIcon(TMusicSymbol::WholeRest));
    TBXItem_WholeNote->setChecked(true);
    connect(TBXItem_WholeNote, &QAction::triggered, this, [this] { SetPen(true); });
    connect(TBXItem_Rubber, &QAction::triggered, this, [this] { SetPen(false); });
    TBXToolbar1->addSeparator();
    static const struct {
        const char* name;
        int tag;
        TMusicSymbol symbol;
        const char* text;
    } accidentals[4] = {{"Action_Note_Doubleflat", -2, TMusicSymbol::DoubleFlat, "Double flat"},
                        {"Action_Note_Flat", -1, TMusicSymbol::Flat, "Flat"},
                        {"Action_Note_Sharp", 1, TMusicSymbol::Sharp, "Sharp"},
                        {"Action_Note_Doublesharp", 2, TMusicSymbol::DoubleSharp, "Double sharp"}};
    for (size_t i = 0; i < 4; ++i) {
        QAction* a = TBXToolbar1->addAction(ToolIcon(accidentals[i].symbol), QString::fromLatin1(accidentals[i].text));
        a->setObjectName(QString::fromLatin1(accidentals[i].name));
        a->setCheckable(true);
        a->setData(accidentals[i].tag);
        // Clicking the accidental that is already chosen clears it. Otherwise the clicked one
        // becomes the only checked accidental and sets NoteAccidental to its tag, from -2 to 2.
        connect(a, &QAction::triggered, this, [this, a] {
            const int tag = a->data().toInt();
            const bool again = NoteAccidental == tag;
            ClearAccidentals();
            if (!again) {
                NoteAccidental = tag;
                a->setChecked(true);
            }
        });
        AccidentalItems[i] = a;
    }
    v->addWidget(TBXToolbar1, 0, Qt::AlignHCenter);
    TBXToolbar1->hide();

    AddButtonRow(*this, *v, SpeedButton1, Button_Ok, Button_Cancel, Button_Help);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    // Changing the chord or the inversion both rebuild the tones through ComboBox1Change. filling_
    // silences these handlers while Prepare fills the controls.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(InversionGroup, &QButtonGroup::idClicked, this, [this] { ComboBox1Change(); });
}

// Tones are edited directly except in the chord inversion exercise, where the combo box and
// inversion buttons appear instead. The combo's first entry is empty, matching the model's
// placeholder choice.
void TChordEdit::Prepare(const TChordEntry& structure, uint8_t count, const std::string& name, int exercise,
                         uint8_t instrument, uint8_t playMelodic)
{
    Exercise = exercise;
    Instrument = instrument;
    PlayMelodic = playMelodic;
    HeldKeys = 0;
    Edit1->setText(LanguageToDisplay(name));
    model_.LoadStructure(structure, count);
    Editable = exercise != TExercise::ChordInversion;
    ComboBox1->setVisible(!Editable);
    Label3->setVisible(!Editable);
    RadioGroup1->setVisible(!Editable);
    if (!Editable) {
        filling_ = true;
        model_.BuildChordChoices(Definitions);
        ComboBox1->clear();
        ComboBox1->addItem(QString());
        for (size_t i = 1; i < model_.ChordChoices.size(); ++i)
            ComboBox1->addItem(
                LanguageToDisplay(NameText(ItemName(Definitions, DefinitionKind::Chords, model_.ChordChoices[i]))));
        int choice = 1;
        int k = 0;
        // A stored structure names its chord through the first tone's chordIndex plus one, since
        // ChooseInversion stores item-1. The second tone's chordIndex gives the inversion.
        if (count > 0) {
            choice = std::max(1, model_.ChoiceOf(structure.tones[0].chord + 1));
            k = count > 1 ? structure.tones[1].chord : 0;
        }
        ComboBox1->setCurrentIndex(std::min(choice, ComboBox1->count() - 1));
        if (QAbstractButton* b = InversionGroup->button(std::clamp(k, 0, 5)))
            b->setChecked(true);
        filling_ = false;
        // An empty structure gets the first offered chord in the checked inversion at once,
        // through ComboBox1Change.
        if (count == 0)
            ComboBox1Change();
        else {
            // keep the stored tones; only the offered inversions follow the chord
            const int offered = model_.InversionsOffered(ComboBox1->currentIndex());
            const std::vector<std::string> names = InversionNames();
            for (int i = 0; i < 6; ++i) {
                InversionButtons[size_t(i)]->setVisible(i < offered);
                InversionButtons[size_t(i)]->setText(LanguageToDisplay(names[size_t(i)]));
            }
        }
    }
    ClearAccidentals();
    PaintBox1->setCursor(Editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Each opening starts with the pen tool. Instrument 3 shows the staff and its toolbar; any
    // other instrument shows the keyboard pad, drawn as a fretboard for instrument 2.
    SetPen(true);
    if (!Editable)
        Staff->setCursor(Qt::ArrowCursor);
    PaintBox1->setVisible(instrument != 3);
    Staff->setVisible(instrument == 3);
    TBXToolbar1->setVisible(instrument == 3);
    PaintBox1->update();
    Staff->update();
}

// While the dialog runs, MIDI input goes to the chord editor. Afterwards the previous input target
// is restored, or input stops when there was none. On Cancel neither structure, count nor name is
// written.
bool TChordEdit::Execute(TChordEntry& structure, uint8_t& count, std::string& name, int exercise, uint8_t instrument,
                         uint8_t playMelodic)
{
    Prepare(structure, count, name, exercise, instrument, playMelodic);
    const uint8_t previousTarget = InputTarget;
    StartMidiInput(MidiTargetChordEditor);
    ChordEditorShowing = true;
    const int result = ExecModal("ChordEdit", [this] { return exec(); });
    ChordEditorShowing = false;
    if (previousTarget)
        StartMidiInput(previousTarget);
    else
        StopMidiInput();
    if (result != QDialog::Accepted)
        return false;
    // The typed name goes into the definitions table in the language's code page.
    bool lost = false;
    // The name is truncated to 50 bytes after conversion. A warning follows when characters could
    // not be converted.
    const std::string bytes = TextToRecord(Edit1->text(), &lost);
    name = bytes.substr(0, 50);
    if (lost)
        MessageBox(LostCharactersMessage(name), {}, MsgButtons::Ok, MsgIcon::Warning);
    model_.StoreStructure(structure, count);
    return true;
}

// An empty combo (index -1) becomes the placeholder, which gives no tones and an empty name. With
// no inversion button checked, checkedId is -1 and becomes root position.
void TChordEdit::ComboBox1Change()
{
    if (filling_)
        return;
    int choice = ComboBox1->currentIndex();
    if (choice < 0) {
        choice = 0;
    }
    int k = std::max(0, InversionGroup->checkedId());
    const std::vector<std::string> names = InversionNames();
    const std::string name = model_.ChooseInversion(choice, k, names);
    const int offered = model_.InversionsOffered(choice);
    // filling_ stays set while buttons are hidden and checked, so checking the button of the
    // corrected k does not call this method again. The generated name replaces whatever was typed.
    filling_ = true;
    for (int i = 0; i < 6; ++i) {
        InversionButtons[size_t(i)]->setVisible(i < offered);
        InversionButtons[size_t(i)]->setText(LanguageToDisplay(names[size_t(i)]));
    }
    if (QAbstractButton* b = InversionGroup->button(k))
        b->setChecked(true);
    filling_ = false;
    Edit1->setText(LanguageToDisplay(name));
    PaintBox1->update();
}

// Current playback is stopped first. The tones play upward one by one when PlayMelodic is set and
// together otherwise, with the guitar sound for instrument 2.
void TChordEdit::SpeedButton1Click()
{
    if (!MidiOut || model_.Tones.empty())
        return;
    MidiOut->Stop();
    MidiOut->QueueTones(model_.Tones, 0, int(model_.Tones.size()) - 1, PlayMelodic ? PlayUp : PlayTogether,
                        Instrument == 2, false);
    MidiOut->Play();
}

QWidget* TChordEdit::KeyboardWidget() const { return PaintBox1; }

QWidget* TChordEdit::StaffWidget() const { return Staff; }

void TChordEdit::ToneChanged()
{
    PaintBox1->update();
    Staff->update();
}

// A packed short MIDI message: the status is in the low byte with the channel masked off, the note
// in the second byte and the velocity in the third. Example: 0x00403C90 is a note on of note 60 at
// velocity 64.
void TChordEdit::MidiInput(uint32_t data)
{
    const int status = int(data & 0xF0);
    const int note = int((data >> 8) & 0x7F);
    const int velocity = int((data >> 16) & 0x7F);
    // A note on with velocity 0 falls to the note-off branch below. HeldKeys counts the keys down,
    // so the first key after all are released stops playback, except in the scales exercise.
    if (status == 0x90 && velocity > 0) {
        if (note < kEditLowNote || note > kEditHighNote)
            return;
        // a new chord begins when no key was held
        if (HeldKeys == 0 && Exercise != TExercise::Scales && MidiOut)
            MidiOut->Stop();
        if (MidiOut) {
            TMidiNoteRec sound = Instrument == 2 ? Settings.GuitarSound : Settings.PianoSound;
            sound.Note = uint16_t(std::clamp(note + Settings.Transposition, 0, 127));
            MidiOut->NoteOn(sound);
        }
        ++HeldKeys;
        // The key always sounds, but it adds a tone only when tones are editable. Releasing a key
        // never removes a tone.
        if (Editable)
            model_.AddTone(note);
        ToneChanged();
    } else if (status == 0x80 || status == 0x90) {
        if (MidiOut)
            MidiOut->NoteOff(uint8_t(std::clamp(note + Settings.Transposition, 0, 127)));
        if (HeldKeys > 0)
            --HeldKeys;
    }
}

// ---------------------------------------------------------------- progression editor

TAkkProgEdit::TAkkProgEdit(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("AkkProgEdit");
    setWindowTitle(QStringLiteral("Chord progression"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    auto* countRow = new QHBoxLayout;
    LabelCount = new QLabel(Caption(LangText396, "Number of chords"), this);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    // The slider allows 1, but ReadChords counts fewer than two chords as none.
    TrackBar1->setRange(1, 5);
    TrackBar1->setValue(2);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    TrackBar1->setPageStep(1);
    auto* countValue = new QLabel(QStringLiteral("2"), this);
    countValue->setMinimumWidth(16);
    countRow->addWidget(LabelCount);
    countRow->addWidget(TrackBar1, 1);
    countRow->addWidget(countValue);
    v->addLayout(countRow);
    connect(TrackBar1, &QSlider::valueChanged, countValue, [countValue](int n) { countValue->setNum(n); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Caption(LangText397, "Step"), this), 0, 1);
    grid->addWidget(new QLabel(Caption(LangText398, "Chord type"), this), 0, 2);
    for (int n = 0; n < 5; ++n) {
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(n + 1), this), n + 1, 0);
        StepBoxes[size_t(n)] = new QComboBox(this);
        StepBoxes[size_t(n)]->setObjectName(QStringLiteral("ComboBox_%1Step").arg(n + 1));
        AlterationBoxes[size_t(n)] = new QComboBox(this);
        AlterationBoxes[size_t(n)]->setObjectName(QStringLiteral("ComboBox_%1Alteration").arg(n + 1));
        grid->addWidget(StepBoxes[size_t(n)], n + 1, 1);
        grid->addWidget(AlterationBoxes[size_t(n)], n + 1, 2);
        // Every step or type box rereads all chords through ComboBox_1StepChange.
        connect(StepBoxes[size_t(n)], &QComboBox::currentIndexChanged, this, [this] { ComboBox_1StepChange(); });
        connect(AlterationBoxes[size_t(n)], &QComboBox::currentIndexChanged, this, [this] { ComboBox_1StepChange(); });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    v->addLayout(grid);
    // The bass label of the form stays hidden.
    auto* bass = new QLabel(Caption(LangText399, "Bass"), this);
    bass->setObjectName(QStringLiteral("Label2"));
    bass->hide();

    Label1 = new QLabel(QStringLiteral("Name"), this);
    Edit1 = new QLineEdit(this);
    // The name is read-only because ReadChords builds it from the chosen chords.
    Edit1->setReadOnly(true);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Label1);
    nameRow->addWidget(Edit1, 1);
    v->addLayout(nameRow);

    AddButtonRow(*this, *v, SpeedButton1, Button_Ok, Button_Cancel, Button_Help);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    setMinimumWidth(420);
}

// filling_ keeps the change handlers from reading half-filled boxes into the model while stored
// chords are loaded. A stored count of 0 sets the slider to 1.
void TAkkProgEdit::Setup()
{
    filling_ = true;
    for (int n = 0; n < 5; ++n) {
        QComboBox* s = StepBoxes[size_t(n)];
        QComboBox* a = AlterationBoxes[size_t(n)];
        s->clear();
        a->clear();
        for (std::string_view d : RomanDegrees)
            s->addItem(QString::fromUtf8(d.data(), qsizetype(d.size())));
        for (const std::string& suffix : ChordSuffixes)
            a->addItem(suffix.empty() ? QStringLiteral("(major)") : LanguageToDisplay(suffix));
        s->setCurrentIndex(model_.StepIndex(n));
        a->setCurrentIndex(model_.SuffixIndex(n));
    }
    TrackBar1->setValue(std::clamp(model_.ChordCount, 1, 5));
    filling_ = false;
}

// The first two rows are enabled together, only from two chords on; row n needs a count of n+1.
// Example: count 1 disables all rows, and count 3 enables rows 0 to 2.
void TAkkProgEdit::TrackBar1Change()
{
    const int count = TrackBar1->value();
    for (int n = 0; n < 5; ++n) {
        const bool on = n < 2 ? count >= 2 : count >= n + 1;
        StepBoxes[size_t(n)]->setEnabled(on);
        AlterationBoxes[size_t(n)]->setEnabled(on);
    }
    ComboBox_1StepChange();
}

void TAkkProgEdit::ReadChords()
{
    std::array<int, 5> steps{}, suffixes{};
    for (int n = 0; n < 5; ++n) {
        // An empty box reports -1, which is read as index 0.
        steps[size_t(n)] = std::max(0, StepBoxes[size_t(n)]->currentIndex());
        suffixes[size_t(n)] = std::max(0, AlterationBoxes[size_t(n)]->currentIndex());
    }
    const std::string name = model_.ReadChords(steps, suffixes, TrackBar1->value());
    Edit1->setText(LanguageToDisplay(name));
}

void TAkkProgEdit::ComboBox_1StepChange()
{
    if (filling_)
        return;
    ReadChords();
}

// The boxes are read first, so the sound matches the screen. Each chord's voices fill
// counters[i]..counters[i+1]-1 of voices, and each chord is queued as one sounding group. A chord
// with no voices is skipped.
void TAkkProgEdit::SpeedButton1Click()
{
    ReadChords();
    if (!MidiOut || model_.ChordCount == 0)
        return;
    std::vector<TQuestionTone> items(model_.Chords.begin(), model_.Chords.begin() + model_.ChordCount);
    std::vector<TQuestionTone> voices(60);
    std::vector<int> counters(items.size() + 1);
    TSpellOptions o;
    o.referencePitch = 60;
    SpellChordVoices(items, counters, voices, o);
    MidiOut->Stop();
    for (size_t i = 0; i < items.size(); ++i)
        if (counters[i + 1] > counters[i])
            MidiOut->QueueTones(voices.data(), counters[i + 1], counters[i], counters[i + 1] - 1, PlayTogether, false,
                                false);
    MidiOut->Play();
}

// The stored chords are loaded before Setup fills the boxes, and TrackBar1Change then enables the
// rows. On OK the boxes are read once more before storing; on Cancel the entry and count are left
// as they were.
bool TAkkProgEdit::Execute(TChordEntry& entry, uint8_t& count)
{
    model_.LoadEntry(entry, count);
    Setup();
    TrackBar1Change();
    const int result = ExecModal("AkkProgEdit", [this] { return exec(); });
    if (result != QDialog::Accepted)
        return false;
    ReadChords();
    model_.StoreEntry(entry, count);
    return true;
}

} // namespace kv
