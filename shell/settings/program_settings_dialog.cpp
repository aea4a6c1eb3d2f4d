// The program settings dialog and the settings command of the main window.
#include "shell/settings/program_settings_dialog.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/midi_in.h"
#include "core/midi_out.h"
#include "core/registry_values.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "engine/microphone_input.h"
#include "engine/rhythm.h"
#include "engine/tunings.h"
#include "exercises/clap_screens.h"
#include "platform/dialogs.h"
#include "platform/mixer.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"
#include "platform/window_message.h"
#include "platform/wave_player.h"
#include "shell/windows/help_viewer.h"
#include "shell/windows/program_dialogs.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/settings/program_volumes.h"
#include "shell/windows/tips_window.h"

#include <QApplication>

#include <cstring>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFocusEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QMainWindow>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QIcon>
#include <QStyle>

namespace kv {

namespace {

// Creates a spin box with its range, step and wrapping set once. The wrapping channel boxes go
// from 16 back to 1.
QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int step = 1, bool wrap = false)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setWrapping(wrap);
    return s;
}

// The Tag property is the panel number that eventFilter copies into LearnTarget on focus. Lists
// without a tag give 0, which LearnFromMidi ignores.
QComboBox* List(QWidget* parent, const char* name, int tag = 0)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setProperty("Tag", tag);
    return c;
}

QLabel* Caption(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A tool button with the style's play icon, drawn flat until hovered (autoRaise).
QToolButton* PlayButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(qApp->style()->standardIcon(QStyle::SP_MediaPlay));
    b->setAutoRaise(true);
    return b;
}

// Shorthand that turns a language string into display text.
QString Display(const LangString& s) { return LanguageToDisplay(s); }

// An index outside the list clears the selection (-1) instead of picking an item. For example,
// program 200 in a 128-row list shows nothing.
void SetIndex(QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1); }

} // namespace

// Builds the five pages in tab order, then the button row. The page index OpenProgramSettings
// takes follows this order: 0 environment, 1 effects, 2 devices, 3 instruments, 4 remote. Tab
// titles start empty and are set when the registered texts arrive.
TProgramSettings::TProgramSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TProgramSettings");
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    outer->addWidget(PageControl1, 1);
    BuildEnvironmentPage();
    BuildEffectsPage();
    BuildDevicesPage();
    BuildInstrumentsPage();
    BuildRemotePage();
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName("Button_Ok");
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("Button_Cancel");
    auto* help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName("Button_Help");
    help->setProperty("HelpContext", 10021);
    // Help goes without a picture: the icon themes of some desktops give it a cross like Cancel's.
    help->setIcon(QIcon());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // These captions are set straight from the current language strings, not through the
    // registration table.
    ok->setText(Display(LangText90));
    cancel->setText(Display(LangText93));
    help->setText(Display(LangText80));
    if (auto* change = findChild<QPushButton*>(QStringLiteral("Button3")))
        change->setText(Display(LangText92)); // the font's Change button
    if (auto* play = findChild<QPushButton*>(QStringLiteral("SpeedButton8")))
        play->setText(Display(LangText137)); // the sound test of the MIDI output
    RegisterTexts();
    resize(640, 520);
    // While the dialog lives, it is the MIDI output's settings cue window, so sequencer cues reach
    // event(). The destructor clears it again.
    if (MidiOut)
        MidiOut->CueWindows.SettingsDialog = this;
    // The dialog takes the main window's face and weight from the start.
    SetDialogFonts(MainWindowFont());
}

// Uses the first top-level QMainWindow's font. Without one, the dialog keeps its own.
QFont TProgramSettings::MainWindowFont() const
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w->font();
    return font();
}

// Copies only the face, italics, underline and strike-out, plus the weight for the dialog's own
// font; point sizes stay the dialog's. SpreadFont applies the result. The panel titles named below
// then take only the face and style again, so they keep their bold.
void TProgramSettings::SetDialogFonts(const QFont& f)
{
    auto faceAndStyle = [&f](QFont g) {
        g.setFamily(f.family());
        g.setItalic(f.italic());
        g.setUnderline(f.underline());
        g.setStrikeOut(f.strikeOut());
        return g;
    };
    QFont own = faceAndStyle(font());
    own.setWeight(f.weight());
    SpreadFont(*this, own);
    // The panel titles keep their weight (bold).
    for (const char* name : {"Label2", "Label3", "Label4", "Label11", "Label15"})
        if (auto* title = findChild<QLabel*>(QLatin1String(name)))
            title->setFont(faceAndStyle(title->font()));
}

TProgramSettings::~TProgramSettings()
{
    // Cleared only if it still points here, so a newer dialog's registration is left in place.
    if (MidiOut && MidiOut->CueWindows.SettingsDialog == this)
        MidiOut->CueWindows.SettingsDialog = nullptr;
    // Removes the texts registered with this dialog as owner, so the language table keeps no
    // targets in destroyed widgets.
    LanguageIdentifierTable().RemoveOwner(this);
}

void TProgramSettings::BuildEnvironmentPage()
{
    // Page object names are the keys that the tab entries in RegisterTexts look up.
    auto* page = new QWidget(PageControl1);
    page->setObjectName("Environment");
    auto* grid = new QGridLayout(page);
    auto* language = new QGroupBox(page);
    language->setObjectName("GroupBox_Language");
    auto* ll = new QVBoxLayout(language);
    ComboBox10 = List(language, "ComboBox10");
    ll->addWidget(ComboBox10);
    auto* font = new QGroupBox(page);
    font->setObjectName("GroupBox_Font");
    auto* fl = new QHBoxLayout(font);
    Label12 = Caption(font, "Label12");
    auto* button3 = new QPushButton(font);
    button3->setObjectName("Button3");
    fl->addWidget(Label12, 1);
    fl->addWidget(button3);
    // The font dialog starts from ChosenFont. Only OK sets FontChanged, and only that flag lets
    // ControlsToSettings write the font.
    connect(button3, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, ChosenFont, this);
        if (ok) {
            FontChanged = true;
            ChosenFont = f;
            ShowFontSample();
        }
    });
    auto* spacing = new QGroupBox(page);
    spacing->setObjectName("GroupBox_RhythmNotation");
    auto* sl = new QHBoxLayout(spacing);
    TrackBar1 = new QSlider(Qt::Horizontal, spacing);
    TrackBar1->setObjectName("TrackBar1");
    // Four spacing steps, 0..3, stored as NotationSpacing.
    TrackBar1->setRange(0, 3);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    sl->addWidget(Caption(spacing, "Label13"));
    sl->addWidget(TrackBar1, 1);
    sl->addWidget(Caption(spacing, "Label14"));
    auto* pass = new QHBoxLayout;
    Edit14 = Spin(page, "Edit14", 1, 100);
    pass->addWidget(Caption(page, "Label43"));
    pass->addWidget(Edit14);
    pass->addStretch(1);
    auto* transposing = new QGroupBox(page);
    transposing->setObjectName("GroupBox_TransposingInst");
    auto* tl = new QVBoxLayout(transposing);
    tl->addWidget(Caption(transposing, "Label16"));
    ComboBox13 = List(transposing, "ComboBox13");
    tl->addWidget(ComboBox13);
    Button_ResetTips = new QPushButton(page);
    Button_ResetTips->setObjectName("Button_ResetTips");
    // Only marks the reset. ControlsToSettings applies it on OK, so Cancel leaves the shown tips
    // as they were.
    connect(Button_ResetTips, &QPushButton::clicked, this, [this] { ResetTipsPending = true; });
    grid->addWidget(language, 0, 0);
    grid->addWidget(font, 0, 1);
    grid->addWidget(spacing, 1, 0);
    grid->addLayout(pass, 1, 1);
    grid->addWidget(transposing, 2, 0, 1, 2);
    auto* tips = new QHBoxLayout;
    tips->addWidget(Button_ResetTips);
    tips->addStretch(1);
    grid->addLayout(tips, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // Empty tab title: the tab entry in RegisterTexts sets it through this page's object name.
    PageControl1->addTab(page, QString());
}

void TProgramSettings::BuildEffectsPage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("TabSheet1");
    auto* v = new QVBoxLayout(page);
    auto* effects = new QGroupBox(page);
    effects->setObjectName("GroupBox_SoundEffects");
    auto* g = new QGridLayout(effects);
    Checkbox_Soundeffects = new QCheckBox(effects);
    Checkbox_Soundeffects->setObjectName("Checkbox_Soundeffects");
    ComboBox_Correct = List(effects, "ComboBox_Correct");
    ComboBox_Wrong = List(effects, "ComboBox_Wrong");
    auto* play6 = PlayButton(effects, "SpeedButton6");
    auto* play7 = PlayButton(effects, "SpeedButton7");
    g->addWidget(Checkbox_Soundeffects, 0, 0, 1, 3);
    g->addWidget(Caption(effects, "Label20"), 1, 0);
    g->addWidget(ComboBox_Correct, 1, 1);
    g->addWidget(play6, 1, 2);
    g->addWidget(Caption(effects, "Label21"), 2, 0);
    g->addWidget(ComboBox_Wrong, 2, 1);
    g->addWidget(play7, 2, 2);
    // Row 0 of each wave list is the no-sound entry, so index 0 plays nothing. Other rows are file
    // names under MediaPath.
    auto playWave = [](QComboBox* list) {
        if (list->currentIndex() > 0)
            PlaySound(MediaPath + list->currentText().toStdString());
    };
    connect(play6, &QToolButton::clicked, this, [this, playWave] { playWave(ComboBox_Correct); });
    connect(play7, &QToolButton::clicked, this, [this, playWave] { playWave(ComboBox_Wrong); });
    // setChecked emits no toggled when the state does not change. So SettingsToControls also sets
    // the two lists' enabled state directly.
    connect(Checkbox_Soundeffects, &QCheckBox::toggled, this, [this](bool on) {
        ComboBox_Correct->setEnabled(on);
        ComboBox_Wrong->setEnabled(on);
    });
    v->addWidget(effects);
    CheckBox_IntroMusic = new QCheckBox(page);
    CheckBox_IntroMusic->setObjectName("CheckBox_IntroMusic");
    v->addWidget(CheckBox_IntroMusic);
    auto* volume = new QHBoxLayout;
    TrackBar_WaveVolume = new QSlider(Qt::Horizontal, page);
    TrackBar_WaveVolume->setObjectName("TrackBar_WaveVolume");
    TrackBar_WaveVolume->setRange(0, 255);
    // The wave volume follows the slider at once, 0..255 scaled by 256. SettingsToControls blocks
    // this signal while loading.
    connect(TrackBar_WaveVolume, &QSlider::valueChanged, this, [](int pos) { SetWaveVolume(uint16_t(pos * 256)); });
    volume->addWidget(Caption(page, "Label26"));
    volume->addWidget(TrackBar_WaveVolume, 1);
    // The system's volumes are the desktop's: the program offers its mixer program.
    Button_DesktopMixer = new QPushButton(page);
    Button_DesktopMixer->setObjectName("Button_DesktopMixer");
    Button_DesktopMixer->setText(tr("System volume..."));
    // Opens the desktop's mixer program. A message explains when none is installed or it cannot be
    // started.
    connect(Button_DesktopMixer, &QPushButton::clicked, this, [] {
        if (DesktopMixerProgram().empty())
            ShowMessage("No mixer program of the desktop is installed. The system's volumes are set with "
                        "the desktop's own sound settings.");
        else if (!OpenDesktopMixer())
            ShowMessage("The desktop's mixer program could not be started.");
    });
    volume->addWidget(Button_DesktopMixer);
    v->addLayout(volume);
    auto* insert = new QGroupBox(page);
    insert->setObjectName("GroupBox_AutoInsert");
    auto* il = new QHBoxLayout(insert);
    // 600 to 4000 in steps of 200, stored as AutoInsertTime.
    Edit19 = Spin(insert, "Edit19", 600, 4000, 200);
    il->addWidget(Caption(insert, "Label9"));
    il->addWidget(Edit19);
    il->addWidget(Caption(insert, "Label44"));
    il->addStretch(1);
    v->addWidget(insert);
    v->addStretch(1);
    PageControl1->addTab(page, QString());
}

void TProgramSettings::BuildDevicesPage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("Devices");
    auto* v = new QVBoxLayout(page);
    auto* out = new QGroupBox(page);
    out->setObjectName("GroupBox_MidiOut");
    auto* og = new QGridLayout(out);
    ComboBox_MidiOutDevice = List(out, "ComboBox_MidiOutDevice");
    auto* play8 = new QPushButton(out);
    play8->setObjectName("SpeedButton8");
    TrackBar_MidiVolume = new QSlider(Qt::Horizontal, out);
    TrackBar_MidiVolume->setObjectName("TrackBar_MidiVolume");
    TrackBar_MidiVolume->setRange(0, 255);
    og->addWidget(ComboBox_MidiOutDevice, 0, 0, 1, 2);
    og->addWidget(play8, 0, 2);
    og->addWidget(Caption(out, "Label24"), 1, 0);
    og->addWidget(TrackBar_MidiVolume, 1, 1, 1, 2);
    connect(play8, &QPushButton::clicked, this, [] {
        if (MidiOut)
            MidiOut->PlaySoundTest(DefaultSoundTestChords());
    });
    // Ignored while Loading, so filling the controls does not write the read volume back.
    connect(TrackBar_MidiVolume, &QSlider::valueChanged, this, [this](int pos) {
        if (!Loading)
            SetSynthVolume(uint16_t(pos * 256));
    });
    // Choosing a device switches to it at once. If that works, the stored synth volume is set on
    // the new device, or 0xF000 when the stored value is 0. The slider is updated without
    // emitting, and it is disabled when the volume could not be set.
    connect(ComboBox_MidiOutDevice, &QComboBox::activated, this, [this] {
        if (!MidiOut || !MidiOut->SelectDevice(ComboBox_MidiOutDevice->currentText().toStdString()))
            return;
        const bool set = SetSynthVolume(Settings.SynthVolume ? Settings.SynthVolume : 0xF000);
        const QSignalBlocker block(TrackBar_MidiVolume);
        TrackBar_MidiVolume->setValue(Settings.SynthVolume / 256);
        TrackBar_MidiVolume->setEnabled(set);
    });
    v->addWidget(out);
    auto* in = new QGroupBox(page);
    in->setObjectName("GroupBox_MidiIn");
    auto* ig = new QGridLayout(in);
    ComboBox_MidiInDevice = List(in, "ComboBox_MidiInDevice");
    // Transposition of MIDI input within ±36 semitones.
    Edit_MidiInTranspose = Spin(in, "Edit_MidiInTranspose", -36, 36);
    CheckBox_OneByOneInput = new QCheckBox(in);
    CheckBox_OneByOneInput->setObjectName("CheckBox_OneByOneInput");
    ig->addWidget(ComboBox_MidiInDevice, 0, 0, 1, 2);
    ig->addWidget(Caption(in, "Label31"), 1, 0);
    ig->addWidget(Edit_MidiInTranspose, 1, 1);
    ig->addWidget(CheckBox_OneByOneInput, 2, 0, 1, 2);
    // The input device also switches at once. On Cancel, OpenProgramSettings selects the stored
    // devices again.
    connect(ComboBox_MidiInDevice, &QComboBox::activated, this, [this] {
        if (MidiIn)
            MidiIn->SelectDevice(ComboBox_MidiInDevice->currentText().toStdString());
    });
    v->addWidget(in);
    auto* delay = new QGroupBox(page);
    delay->setObjectName("GroupBox_SoundCardDelay");
    auto* dg = new QGridLayout(delay);
    auto* label23 = Caption(delay, "Label23");
    label23->setWordWrap(true);
    Edit_SoundCardDelay = Spin(delay, "Edit_SoundCardDelay", 0, 600, 5);
    Button_SyncBegin = new QPushButton(delay);
    Button_SyncBegin->setObjectName("Button_SyncBegin");
    // Tag 1 means the sync test is stopped, 2 that it runs. SyncClick, SequencerEvent and
    // hideEvent read and set it.
    Button_SyncBegin->setProperty("Tag", 1);
    Shape2 = new QFrame(delay);
    Shape2->setObjectName("Shape2");
    Shape2->setFixedSize(36, 36);
    Shape2->setFrameShape(QFrame::Box);
    // The square that flashes during the sync test. SequencerEvent swaps its style sheet between
    // white and black.
    Shape2->setAutoFillBackground(true);
    Shape2->setStyleSheet("background: #ffffff;");
    dg->addWidget(label23, 0, 0, 1, 4);
    dg->addWidget(Caption(delay, "Label22"), 1, 0);
    dg->addWidget(Edit_SoundCardDelay, 1, 1);
    dg->addWidget(Caption(delay, "Label19"), 1, 2);
    dg->addWidget(Button_SyncBegin, 2, 0, 1, 2);
    dg->addWidget(Shape2, 2, 2);
    // The sequencer delay follows the box as it changes. After the dialog, OpenProgramSettings
    // sets it again from Settings.
    connect(Edit_SoundCardDelay, &QSpinBox::valueChanged, this, [](int ms) { SeqSetDelay(uint16_t(ms)); });
    connect(Button_SyncBegin, &QPushButton::clicked, this, [this] { SyncClick(); });
    v->addWidget(delay);
    v->addStretch(1);
    PageControl1->addTab(page, QString());
}

void TProgramSettings::BuildInstrumentsPage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("Instruments");
    auto* grid = new QGridLayout(page);
    // Each panel is a group box with a form layout whose first row is a bold title label. Both are
    // returned for the rows to use.
    auto panel = [&](const char* name, const char* title) {
        auto* box = new QGroupBox(page);
        box->setObjectName(QString::fromLatin1(name));
        auto* form = new QFormLayout(box);
        auto* t = Caption(box, title);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        form->addRow(t);
        return std::make_pair(box, form);
    };
    // With an extra widget, the field and the button share one row container, and the field takes
    // the spare width.
    auto row = [](QFormLayout* form, QWidget* parent, const char* label, QWidget* field, QWidget* extra = nullptr) {
        QWidget* w = field;
        if (extra) {
            w = new QWidget(parent);
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(field, 1);
            h->addWidget(extra);
        }
        form->addRow(Caption(parent, label), w);
    };
    // The caption labels share identifiers (Label1 instrument, Label5 channel, Label6 velocity), so
    // each row's label is named after them with a suffix.
    auto [piano, pf] = panel("Panel_Piano", "Label2");
    // The tags 3, 9, 4, 6, 5, 7 and 8 are the panel numbers that eventFilter, LearnFromMidi and
    // Preview share.
    ComboBox_PianoInst = List(piano, "ComboBox_PianoInst", 3);
    UpDown_PianoChannel = Spin(piano, "UpDown_PianoChannel", 1, 16, 1, true);
    UpDown_PianoAttack = Spin(piano, "UpDown_PianoAttack", 0, 127, 5);
    auto* play1 = PlayButton(piano, "SpeedButton1");
    row(pf, piano, "Label1_Piano", ComboBox_PianoInst, play1);
    row(pf, piano, "Label5_Piano", UpDown_PianoChannel);
    row(pf, piano, "Label6_Piano", UpDown_PianoAttack);
    auto [guitar, gf] = panel("Panel_Guitar", "Label11");
    ComboBox_GuitarInst = List(guitar, "ComboBox_GuitarInst", 9);
    UpDown_GuitarChannel = Spin(guitar, "UpDown_GuitarChannel", 1, 16, 1, true);
    UpDown_GuitarAttack = Spin(guitar, "UpDown_GuitarAttack", 0, 127, 5);
    CheckBox6 = new QCheckBox(guitar);
    CheckBox6->setObjectName("CheckBox6");
    // Hidden but still used. Checked, the guitar previews at note 60 instead of 48, and
    // ControlsToSettings stores GuitarOctaveLower 0.
    CheckBox6->hide();
    auto* play5 = PlayButton(guitar, "SpeedButton5");
    row(gf, guitar, "Label1_Guitar", ComboBox_GuitarInst, play5);
    row(gf, guitar, "Label5_Guitar", UpDown_GuitarChannel);
    row(gf, guitar, "Label6_Guitar", UpDown_GuitarAttack);
    auto [rhythm, rf] = panel("Panel_Rhythm", "Label3");
    ComboBox_RhythmInst = List(rhythm, "ComboBox_RhythmInst", 4);
    ComboBox_RhythmTone = List(rhythm, "ComboBox_RhythmTone", 6);
    UpDown_RhythmChannel = Spin(rhythm, "UpDown_RhythmChannel", 1, 16, 1, true);
    UpDown_RhythmAttack = Spin(rhythm, "UpDown_RhythmAttack", 0, 127, 5);
    ComboBox_RhythmWavefile = List(rhythm, "ComboBox_RhythmWavefile");
    auto* play2 = PlayButton(rhythm, "SpeedButton2");
    auto* play9 = PlayButton(rhythm, "SpeedButton9");
    row(rf, rhythm, "Label1_Rhythm", ComboBox_RhythmInst, play2);
    row(rf, rhythm, "Label15", ComboBox_RhythmTone);
    row(rf, rhythm, "Label5_Rhythm", UpDown_RhythmChannel);
    row(rf, rhythm, "Label6_Rhythm", UpDown_RhythmAttack);
    row(rf, rhythm, "Label7", ComboBox_RhythmWavefile, play9);
    auto [metronome, mf] = panel("Panel_Metronome", "Label4");
    ComboBox_MetronomeInst = List(metronome, "ComboBox_MetronomeInst", 5);
    ComboBox_Metronome2Tone = List(metronome, "ComboBox_Metronome2Tone", 7);
    ComboBox_Metronome1Tone = List(metronome, "ComboBox_Metronome1Tone", 8);
    UpDown_MetronomeChannel = Spin(metronome, "UpDown_MetronomeChannel", 1, 16, 1, true);
    UpDown_Metronome2Attack = Spin(metronome, "UpDown_Metronome2Attack", 0, 127, 5);
    UpDown_Metronome1Attack = Spin(metronome, "UpDown_Metronome1Attack", 0, 127, 5);
    auto* play3 = PlayButton(metronome, "SpeedButton3");
    auto* play4 = PlayButton(metronome, "SpeedButton4");
    row(mf, metronome, "Label1_Metronome", ComboBox_MetronomeInst);
    row(mf, metronome, "Label15_Metronome", ComboBox_Metronome2Tone, play3);
    row(mf, metronome, "Label10", ComboBox_Metronome1Tone, play4);
    row(mf, metronome, "Label5_Metronome", UpDown_MetronomeChannel);
    row(mf, metronome, "Label6_Metronome", UpDown_Metronome2Attack);
    // The accented beat's velocity is named apart from the other click's (see RegisterTexts).
    row(mf, metronome, "LabelAccentVelocity", UpDown_Metronome1Attack);
    CheckBox_SendProgramChange = new QCheckBox(page);
    CheckBox_SendProgramChange->setObjectName("CheckBox_SendProgramChange");
    grid->addWidget(piano, 0, 0);
    grid->addWidget(guitar, 0, 1);
    grid->addWidget(rhythm, 1, 0);
    grid->addWidget(metronome, 1, 1);
    grid->addWidget(CheckBox_SendProgramChange, 2, 0, 1, 2);
    PageControl1->addTab(page, QString());

    // 128 programs each. The rhythm and metronome instrument lists are filled in
    // SettingsToControls, since they also get the drum entry in the current language.
    for (int n = 0; n < 128; ++n) {
        ComboBox_PianoInst->addItem(Display(InstrumentNames[n]));
        ComboBox_GuitarInst->addItem(Display(InstrumentNames[n]));
    }
    // Previews: a changed sound is heard; a play button switches previews on.
    const std::pair<QToolButton*, int> plays[] = {{play1, 3}, {play5, 9}, {play2, 4}, {play3, 7}, {play4, 8}};
    // A play button also turns previews on. SettingsToControls turns them off at each opening.
    for (auto [button, panelTag] : plays)
        connect(button, &QToolButton::clicked, this, [this, panelTag] {
            PreviewOn = true;
            Preview(panelTag);
        });
    // A change in one of these lists previews its panel. The event filter makes focus on the list
    // turn previews on and aim MIDI learning at the list's tag.
    auto previewOn = [this](QComboBox* c, int panelTag) {
        connect(c, &QComboBox::currentIndexChanged, this, [this, panelTag] { Preview(panelTag); });
        c->installEventFilter(this);
    };
    previewOn(ComboBox_PianoInst, 3);
    previewOn(ComboBox_GuitarInst, 9);
    previewOn(ComboBox_RhythmTone, 4);
    previewOn(ComboBox_Metronome2Tone, 7);
    previewOn(ComboBox_Metronome1Tone, 8);
    // These two lists get only the event filter. Their changes go through InstrumentChosen on
    // activation.
    ComboBox_RhythmInst->installEventFilter(this);
    ComboBox_MetronomeInst->installEventFilter(this);
    // Velocity changes preview too, so the new velocity is heard.
    for (auto [spin, panelTag] : {std::pair{UpDown_PianoAttack, 3},
                                  {UpDown_GuitarAttack, 9},
                                  {UpDown_RhythmAttack, 4},
                                  {UpDown_Metronome2Attack, 7},
                                  {UpDown_Metronome1Attack, 8}})
        connect(spin, &QSpinBox::valueChanged, this, [this, panelTag = panelTag] { Preview(panelTag); });
    // A channel change rechecks whether the box stands on the drum channel, 10.
    connect(UpDown_RhythmChannel, &QSpinBox::valueChanged, this, [this] { ChannelChanged(true); });
    connect(UpDown_MetronomeChannel, &QSpinBox::valueChanged, this, [this] { ChannelChanged(false); });
    connect(ComboBox_RhythmInst, &QComboBox::activated, this, [this] { InstrumentChosen(true); });
    connect(ComboBox_MetronomeInst, &QComboBox::activated, this, [this] { InstrumentChosen(false); });
    connect(CheckBox_SendProgramChange, &QCheckBox::toggled, this, [this] { SendProgramChangeClick(); });
    // The rhythm wave plays while the button is held and stops when it is released.
    connect(play9, &QToolButton::pressed, this, [this] {
        if (ComboBox_RhythmWavefile->currentIndex() > 0)
            PlaySound(MediaPath + ComboBox_RhythmWavefile->currentText().toStdString());
    });
    connect(play9, &QToolButton::released, this, [] { StopSound(); });
}

void TProgramSettings::BuildRemotePage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("TabSheet3");
    auto* v = new QVBoxLayout(page);
    CheckBox_RemoteControl = new QCheckBox(page);
    CheckBox_RemoteControl->setObjectName("CheckBox_RemoteControl");
    v->addWidget(CheckBox_RemoteControl);
    auto* box = new QGroupBox(page);
    box->setObjectName("GroupBox_RemoteControl");
    auto* bl = new QVBoxLayout(box);
    CheckListBox1 = new QTreeWidget(box);
    CheckListBox1->setObjectName("CheckListBox1");
    // Four columns: the name with its check box, then channel, message type and value. Seven rows,
    // one per remote command; column 0 is named by RegisterTexts and SettingsToControls.
    CheckListBox1->setColumnCount(4);
    CheckListBox1->setRootIsDecorated(false);
    CheckListBox1->setColumnWidth(0, 180);
    for (int r = 1; r <= 7; ++r) {
        auto* item = new QTreeWidgetItem(CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    bl->addWidget(CheckListBox1);
    auto* edits = new QHBoxLayout;
    // Channel 0..16, where RefreshRemoteRows shows 16 as '*'; type 0..2; value 0..127. All three
    // stay hidden until a row is current.
    UpDown_RemoteChannel = Spin(box, "UpDown_RemoteChannel", 0, 16, 1, true);
    UpDown_RemoteMsgType = Spin(box, "UpDown_RemoteMsgType", 0, 2, 1, true);
    UpDown_RemoteValue = Spin(box, "UpDown_RemoteValue", 0, 127);
    for (QSpinBox* s : {UpDown_RemoteChannel, UpDown_RemoteMsgType, UpDown_RemoteValue}) {
        edits->addWidget(s);
        s->hide();
        // Every change re-encodes the current row. ShowRemoteRow blocks these signals while it
        // loads a row.
        connect(s, &QSpinBox::valueChanged, this, [this] { RemoteEdited(); });
    }
    edits->addStretch(1);
    bl->addLayout(edits);
    v->addWidget(box, 1);
    // The command list is enabled only while remote control is on.
    connect(CheckBox_RemoteControl, &QCheckBox::toggled, CheckListBox1, &QWidget::setEnabled);
    connect(CheckListBox1, &QTreeWidget::currentItemChanged, this, [this] { ShowRemoteRow(); });
    PageControl1->addTab(page, QString());
}

void TProgramSettings::RegisterTexts()
{
    TIdentifierTable& table = LanguageIdentifierTable();
    // Registers a text for the object named exactly name, and for each object named name plus '_'
    // and a suffix. For example, 'Label5' reaches Label5_Piano to Label5_Metronome, while 'Label1'
    // does not reach Label10 or Label11. Group boxes get their title set, other objects their
    // text, unless a property is given.
    auto add = [&](int id, const char* name, const char* property = nullptr,
                   TLanguageDecoration d = TLanguageDecoration::None) {
        const QList<QObject*> found = findChildren<QObject*>(
            QRegularExpression(QStringLiteral("^%1(_.*)?$").arg(QString::fromLatin1(name))));
        for (QObject* o : found) {
            if (o->objectName() != QLatin1String(name) && !o->objectName().startsWith(QLatin1String(name) + "_"))
                continue;
            const char* prop = property ? property : (qobject_cast<QGroupBox*>(o) ? "title" : "text");
            table.Add(LanguageGroupSettings, id, "TProgramSettings." + o->objectName().toStdString(), d,
                      PropertyTarget(o, prop), this);
        }
    };
    // Finds the page by object name. Its tab index is looked up when the text arrives.
    auto tab = [&](int id, const char* page) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(page));
        table.Add(
            LanguageGroupSettings, id, std::string("TProgramSettings.") + page,
            [this, w](const LangString& t) { PageControl1->setTabText(PageControl1->indexOf(w), Display(t)); }, this);
    };
    add(74, "GroupBox_Font");
    add(76, "GroupBox_Language");
    add(78, "GroupBox9");
    tab(101, "Instruments");
    // Kept in a field. SettingsToControls appends it as row 128 of the rhythm and metronome
    // instrument lists.
    table.Add(
        LanguageGroupSettings, 104, "TProgramSettings.DrumEntryText",
        [this](const LangString& t) { drumEntryText_ = Display(t); }, this);
    add(105, "Label2");
    add(107, "Label11");
    add(108, "CheckBox6");
    add(110, "Label3");
    add(111, "Label15");
    add(115, "Label4");
    add(117, "Label10");
    add(120, "Label5");
    add(125, "Label1");
    add(126, "CheckBox_SendProgramChange");
    add(132, "Label6");
    add(135, "Label7");
    tab(139, "Devices");
    add(140, "GroupBox_MidiIn");
    add(141, "Label31");
    add(142, "CheckBox_OneByOneInput");
    add(145, "GroupBox_MidiOut");
    add(146, "Label24");
    // Label24 and Label26 share one text id.
    add(146, "Label26");
    add(150, "GroupBox_SoundCardDelay");
    add(151, "Label22");
    add(152, "Label23");
    add(153, "Label19");
    add(154, "Button_SyncBegin");
    tab(160, "Environment");
    add(161, "Button_ResetTips");
    add(162, "GroupBox_TransposingInst");
    add(163, "GroupBox_RhythmNotation");
    add(164, "Label13");
    add(165, "Label14");
    add(167, "Label43");
    add(171, "Label42");
    add(173, "GroupBox_SoundEffects");
    tab(174, "TabSheet1");
    add(175, "Checkbox_Soundeffects");
    add(176, "Label20");
    add(177, "Label21");
    add(179, "CheckBox_IntroMusic");
    add(180, "GroupBox_AutoInsert");
    add(186, "Label9");
    add(187, "Label44");
    tab(188, "TabSheet3");
    // Items 1 to 6 take these six ids in order. Item 0 has none here and gets its caption in
    // SettingsToControls, which also overwrites item 4.
    const int rows[] = {191, 192, 193, 194, 208, 195};
    for (int i = 0; i < 6; ++i)
        table.Add(
            LanguageGroupSettings, rows[i], "TProgramSettings.CheckListBox1.Item" + std::to_string(i + 2),
            [this, i](const LangString& t) { CheckListBox1->topLevelItem(i + 1)->setText(0, Display(t)); }, this);
    add(5153, "CheckBox_RemoteControl");
    add(5154, "GroupBox_RemoteControl");
    add(5630, "Label16");
    // "Velocity (Accented beat)": the metronome box has two velocities, one for each click.
    if (auto* accent = findChild<QLabel*>(QStringLiteral("LabelAccentVelocity"))) {
        // Both parts are kept as properties on the label, so the caption is complete whichever
        // text arrives first. Without the beat part, the label shows only the velocity text; with
        // both it reads like 'Velocity (Accented beat)'.
        auto caption = [accent](const char* part, const LangString& t) {
            accent->setProperty(part, Display(t));
            const QString velocity = accent->property("kvVelocity").toString();
            const QString beat = accent->property("kvBeat").toString();
            accent->setText(beat.isEmpty() ? velocity : velocity + QStringLiteral(" (") + beat + QLatin1Char(')'));
        };
        table.Add(
            LanguageGroupSettings, 132, "TProgramSettings.LabelAccentVelocity",
            [caption](const LangString& t) { caption("kvVelocity", t); }, this);
        table.Add(
            LanguageGroupSettings, 117, "TProgramSettings.LabelAccentVelocity.Beat",
            [caption](const LangString& t) { caption("kvBeat", t); }, this);
    }
}

// Keeps the selected row across the refill and blocks signals, so switching between drum names and
// note names neither previews nor loses the chosen note. Row n is MIDI note n.
void TProgramSettings::FillNoteList(QComboBox* list, bool drum)
{
    const int keep = list->currentIndex();
    const QSignalBlocker block(list);
    list->clear();
    for (int n = 0; n < 128; ++n)
        list->addItem(QString::number(n) + QStringLiteral(" - ")
                      + (drum ? Display(DrumNames[n]) : QString::fromStdString(MidiNoteName(n, true))));
    list->setCurrentIndex(keep);
}

void TProgramSettings::SendProgramChangeClick()
{
    const bool on = CheckBox_SendProgramChange->isChecked();
    ComboBox_PianoInst->setEnabled(on);
    ComboBox_GuitarInst->setEnabled(on);
    // On the drum channel the rhythm and metronome instrument lists stay disabled even with
    // program changes on.
    ComboBox_RhythmInst->setEnabled(on && !RhythmOnDrumChannel);
    ComboBox_MetronomeInst->setEnabled(on && !MetronomeOnDrumChannel);
}

void TProgramSettings::ChannelChanged(bool rhythm)
{
    QSpinBox* channel = rhythm ? UpDown_RhythmChannel : UpDown_MetronomeChannel;
    QComboBox* inst = rhythm ? ComboBox_RhythmInst : ComboBox_MetronomeInst;
    bool& drum = rhythm ? RhythmOnDrumChannel : MetronomeOnDrumChannel;
    // Box value 10, stored as channel 9, counts as the drum channel. Then the list shows row 128,
    // the drum entry, and the note lists show drum names.
    drum = channel->value() == 10;
    const QSignalBlocker block(inst);
    if (drum) {
        inst->setEnabled(false);
        inst->setCurrentIndex(128);
    } else {
        inst->setEnabled(CheckBox_SendProgramChange->isChecked());
        // Off the drum channel, the remembered program comes back from RhythmProgram or
        // MetronomeProgram.
        inst->setCurrentIndex(rhythm ? RhythmProgram : MetronomeProgram);
    }
    if (rhythm) {
        FillNoteList(ComboBox_RhythmTone, drum);
    } else {
        FillNoteList(ComboBox_Metronome2Tone, drum);
        FillNoteList(ComboBox_Metronome1Tone, drum);
    }
}

void TProgramSettings::InstrumentChosen(bool rhythm)
{
    QComboBox* inst = rhythm ? ComboBox_RhythmInst : ComboBox_MetronomeInst;
    // The drum entry (row 128) moves the channel box to 10. If the value changes, setValue emits
    // valueChanged, which already runs ChannelChanged; the direct call covers a box that was at 10
    // already. Any other row becomes the remembered program and is previewed.
    if (inst->currentIndex() == 128) {
        (rhythm ? UpDown_RhythmChannel : UpDown_MetronomeChannel)->setValue(10);
        ChannelChanged(rhythm);
        return;
    }
    (rhythm ? RhythmProgram : MetronomeProgram) = uint8_t(std::max(0, inst->currentIndex()));
    Preview(rhythm ? 4 : 7);
}

void TProgramSettings::Preview(int panel)
{
    // Nothing plays until a play button or a focused list turns previews on, and nothing plays
    // while Loading.
    if (!PreviewOn || Loading || !MidiOut)
        return;
    // Note 60 unless the panel picks its own.
    int channel = 0, program = 0, velocity = 0, note = 60;
    switch (panel) {
    case 3:
        // The channel boxes show 1..16, while MIDI uses 0..15.
        channel = UpDown_PianoChannel->value() - 1;
        program = ComboBox_PianoInst->currentIndex();
        velocity = UpDown_PianoAttack->value();
        break;
    case 9:
        channel = UpDown_GuitarChannel->value() - 1;
        program = ComboBox_GuitarInst->currentIndex();
        velocity = UpDown_GuitarAttack->value();
        note = CheckBox6->isChecked() ? 60 : 48;
        break;
    // Panel 6, the rhythm note list's tag, previews like panel 4; panel 5 previews like 7.
    case 4:
    case 6:
        channel = UpDown_RhythmChannel->value() - 1;
        program = RhythmProgram;
        velocity = UpDown_RhythmAttack->value();
        note = ComboBox_RhythmTone->currentIndex();
        break;
    case 7:
    case 5:
        channel = UpDown_MetronomeChannel->value() - 1;
        program = MetronomeProgram;
        velocity = UpDown_Metronome2Attack->value();
        note = ComboBox_Metronome2Tone->currentIndex();
        break;
    case 8:
        channel = UpDown_MetronomeChannel->value() - 1;
        program = MetronomeProgram;
        velocity = UpDown_Metronome1Attack->value();
        note = ComboBox_Metronome1Tone->currentIndex();
        break;
    default:
        return;
    }
    // A list with no selection (-1) plays nothing.
    if (note < 0 || program < 0)
        return;
    MidiOut->PlayNote(uint8_t(channel), uint8_t(note), velocity, program, 500, true, true);
}

// On focus, a combo box turns previews on and becomes the MIDI learning target through its Tag.
// The event is always passed on.
bool TProgramSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto* c = qobject_cast<QComboBox*>(watched)) {
            PreviewOn = true;
            LearnTarget = uint8_t(c->property("Tag").toInt());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TProgramSettings::LearnFromMidi(uint32_t message)
{
    // A packed short MIDI message: the status in the low byte, with & 0xF0 dropping the channel,
    // and the two data bytes above it. Example: 0x00403C90 is a note-on with data1 0x3C = 60 and
    // data2 0x40 = 64.
    const int status = int(message & 0xF0);
    const int data1 = int((message >> 8) & 0x7F);
    const int data2 = int((message >> 16) & 0x7F);
    QComboBox* list = nullptr;
    int panel = 0;
    // Program changes set the instrument lists. For rhythm and metronome this happens only off the
    // drum channel, and the remembered program follows.
    if (status == 0xC0) {
        if (LearnTarget == 3) {
            list = ComboBox_PianoInst;
            panel = 3;
        } else if (LearnTarget == 9) {
            list = ComboBox_GuitarInst;
            panel = 9;
        } else if (LearnTarget == 4 && !RhythmOnDrumChannel) {
            list = ComboBox_RhythmInst;
            panel = 4;
            RhythmProgram = uint8_t(data1);
        } else if (LearnTarget == 5 && !MetronomeOnDrumChannel) {
            list = ComboBox_MetronomeInst;
            // The metronome instrument previews as the normal click, panel 7.
            panel = 7;
            MetronomeProgram = uint8_t(data1);
        }
    } else if (status == 0x90 && data2 > 0) {
        // A note-on with velocity 0 was excluded above, since it acts as a note-off. Real note-ons
        // set the note lists.
        if (LearnTarget == 6) {
            list = ComboBox_RhythmTone;
            panel = 4;
        } else if (LearnTarget == 7) {
            list = ComboBox_Metronome2Tone;
            panel = 7;
        } else if (LearnTarget == 8) {
            list = ComboBox_Metronome1Tone;
            panel = 8;
        }
    }
    if (!list)
        return;
    // Blocked, so the index change does not preview on its own; the explicit Preview below plays
    // once.
    const QSignalBlocker block(list);
    list->setCurrentIndex(data1);
    Preview(panel);
}

void TProgramSettings::SyncClick()
{
    // A click while the test runs stops it.
    if (Button_SyncBegin->property("Tag").toInt() == 2) {
        Button_SyncBegin->setProperty("Tag", 1);
        Button_SyncBegin->setText(Display(LangText5006));
        if (MidiOut)
            MidiOut->Stop();
        return;
    }
    Button_SyncBegin->setProperty("Tag", 2);
    Button_SyncBegin->setText(Display(LangText805));
    // The first click of the test is queued with length 750; SequencerEvent queues the later ones
    // with 500.
    QueueSyncClick(750);
}

void TProgramSettings::QueueSyncClick(uint16_t length)
{
    if (!MidiOut)
        return;
    // A flash, then the click, then the cue that queues the next pair.
    MidiOut->Stop();
    // Cue 1 returns through event() as SequencerEvent code 1 and flips the square.
    MidiOut->QueueCue(1);
    // RhythmSoundIndex 0 or 1 picks its tap sound; any other value uses 0.
    const TMidiNoteRec note = Settings.TapSounds[RhythmSoundIndex < 2 ? RhythmSoundIndex : 0];
    MidiOut->QueueNote(length, 0, note, false, 0, 2);
    MidiOut->Play();
}

void TProgramSettings::SequencerEvent(int code)
{
    if (code == 1) {
        // The square's current colour is read back from its style sheet and swapped.
        const bool white = Shape2->styleSheet().contains(QLatin1String("#ffffff"));
        Shape2->setStyleSheet(white ? "background: #000000;" : "background: #ffffff;");
        return;
    }
    // The flash and a shorter click repeat until the test is stopped.
    if (Button_SyncBegin->property("Tag").toInt() == 2)
        QueueSyncClick(500);
}

bool TProgramSettings::event(QEvent* event)
{
    // Every window message is consumed here. Only the sequencer event is acted on, with its code
    // in the low byte of WParam.
    if (event->type() == TWindowMessage::EventType()) {
        const auto* m = static_cast<TWindowMessage*>(event);
        if (m->Msg == CM_SequencerEvent)
            SequencerEvent(int(m->WParam & 0xFF));
        return true;
    }
    return QDialog::event(event);
}

void TProgramSettings::hideEvent(QHideEvent* event)
{
    // Hiding stops a running sync test and the MIDI input, and restores the button's start text.
    if (Button_SyncBegin->property("Tag").toInt() == 2) {
        Button_SyncBegin->setProperty("Tag", 1);
        if (MidiOut)
            MidiOut->Stop();
    }
    Button_SyncBegin->setText(Display(LangText5006));
    if (MidiIn)
        MidiIn->Stop();
    QDialog::hideEvent(event);
}

void TProgramSettings::ShowFontSample()
{
    Label12->setFont(ChosenFont);
    // Shows the family and point size in the chosen font itself, e.g. 'family, 10'.
    Label12->setText(ChosenFont.family() + QStringLiteral(", ") + QString::number(ChosenFont.pointSize()));
}

void TProgramSettings::ShowRemoteRow()
{
    QTreeWidgetItem* item = CheckListBox1->currentItem();
    // Row -1, with no current item, hides the three spin boxes. Each box carries the row in its
    // Tag for RemoteEdited.
    const int r = item ? CheckListBox1->indexOfTopLevelItem(item) : -1;
    const bool shown = r >= 0;
    for (QSpinBox* s : {UpDown_RemoteChannel, UpDown_RemoteMsgType, UpDown_RemoteValue}) {
        s->setVisible(shown);
        s->setProperty("Tag", r);
    }
    if (!shown)
        return;
    int channel = 0, type = 0, value = 0;
    bool enabled = false;
    DecodeRemoteCommand(EditedRemoteCodes[size_t(r)], channel, type, enabled, value);
    // Blocked, so loading a row does not run RemoteEdited and encode it again.
    const QSignalBlocker b1(UpDown_RemoteChannel), b2(UpDown_RemoteMsgType), b3(UpDown_RemoteValue);
    UpDown_RemoteChannel->setValue(channel);
    UpDown_RemoteMsgType->setValue(type);
    UpDown_RemoteValue->setValue(value);
}

void TProgramSettings::RemoteEdited()
{
    // The row comes from the channel box's Tag. -1 and rows past 6 are ignored.
    const int r = UpDown_RemoteChannel->property("Tag").toInt();
    if (r < 0 || r >= 7)
        return;
    int channel = 0, type = 0, value = 0;
    bool enabled = false;
    // Decoded only to keep the row's enabled flag, which the spin boxes do not edit.
    DecodeRemoteCommand(EditedRemoteCodes[size_t(r)], channel, type, enabled, value);
    EncodeRemoteCommand(EditedRemoteCodes[size_t(r)], UpDown_RemoteChannel->value(), UpDown_RemoteMsgType->value(),
                        enabled, UpDown_RemoteValue->value());
    RefreshRemoteRows();
}

void TProgramSettings::RefreshRemoteRows()
{
    CheckListBox1->setHeaderLabels(
        {QString(), Display(RemoteColumnTitles[1]), Display(RemoteColumnTitles[2]), Display(RemoteColumnTitles[3])});
    for (int r = 0; r < 7; ++r) {
        int channel = 0, type = 0, value = 0;
        bool enabled = false;
        DecodeRemoteCommand(EditedRemoteCodes[size_t(r)], channel, type, enabled, value);
        QTreeWidgetItem* item = CheckListBox1->topLevelItem(r);
        // A channel of 16 or more shows '*'. Others show 1-based, e.g. 0 as 1.
        item->setText(1, channel >= 16 ? QStringLiteral("*") : QString::number(channel + 1));
        item->setText(2, RemoteMessageTypeNames.InRange(type) ? Display(RemoteMessageTypeNames[type]) : QString());
        QString v;
        // Type 0 shows a note name, type 1 a number (64 gets an extra text), and any other type an
        // instrument name with the value clamped to 0..127.
        if (type == 0)
            v = QString::fromStdString(MidiNoteName(value, true));
        else if (type == 1)
            v = value == 64 ? QString::number(value) + QStringLiteral(" - ") + Display(LangText3864)
                            : QString::number(value);
        else
            v = Display(InstrumentNames[std::clamp(value, 0, 127)]);
        item->setText(3, v);
    }
}

// Loading keeps volume and preview handlers quiet while the controls are filled. Each opening
// starts with previews off, no font change, no tip reset and no learning target.
void TProgramSettings::SettingsToControls(const TSettingsRec& s)
{
    Loading = true;
    PreviewOn = false;
    FontChanged = false;
    ResetTipsPending = false;
    LearnTarget = 0;
    SetDialogFonts(MainWindowFont());
    // Instruments.
    for (QComboBox* c : {ComboBox_RhythmInst, ComboBox_MetronomeInst}) {
        const QSignalBlocker block(c);
        c->clear();
        for (int n = 0; n < 128; ++n)
            c->addItem(Display(InstrumentNames[n]));
        // Row 128 is the drum entry, rebuilt at each opening so it carries the current language's
        // text.
        c->addItem(drumEntryText_);
    }
    CheckBox_SendProgramChange->setChecked(s.SendProgramChange != 0);
    // Called directly, since setChecked emits no toggled when the state does not change.
    SendProgramChangeClick();
    UpDown_PianoChannel->setValue(s.PianoSound.Channel + 1);
    SetIndex(ComboBox_PianoInst, s.PianoSound.Program);
    UpDown_PianoAttack->setValue(s.PianoSound.Velocity);
    UpDown_GuitarChannel->setValue(s.GuitarSound.Channel + 1);
    SetIndex(ComboBox_GuitarInst, s.GuitarSound.Program);
    UpDown_GuitarAttack->setValue(s.GuitarSound.Velocity);
    CheckBox6->setChecked(s.GuitarOctaveLower == 0);
    // A tuning number out of range falls back to tuning 0. Its instrument class names the guitar
    // panel's title, or leaves it empty when the class has no name.
    const int family = GuitarTunings[size_t(s.GuitarTuning < GuitarTuningCount ? s.GuitarTuning : 0)].InstrumentClass;
    findChild<QLabel*>("Label11")->setText(FretInstrumentNames.InRange(family) ? Display(FretInstrumentNames[family])
                                                                               : QString());
    const TMidiSound& tap = s.TapSounds[RhythmSoundIndex < 2 ? RhythmSoundIndex : 0];
    UpDown_RhythmAttack->setValue(tap.Velocity);
    RhythmProgram = uint8_t(tap.Program);
    {
        // The channels are set with signals blocked. ChannelChanged runs once afterwards, when the
        // remembered program is known.
        const QSignalBlocker block(UpDown_RhythmChannel);
        UpDown_RhythmChannel->setValue(tap.Channel + 1);
    }
    ChannelChanged(true);
    // Set after ChannelChanged, because that refills the note list.
    SetIndex(ComboBox_RhythmTone, tap.Note);
    {
        const QSignalBlocker block(UpDown_MetronomeChannel);
        UpDown_MetronomeChannel->setValue(s.MetronomeClick.Channel + 1);
    }
    UpDown_Metronome2Attack->setValue(s.MetronomeClick.Velocity);
    // Must precede ChannelChanged, which selects this program when the channel is not the drum
    // channel.
    MetronomeProgram = uint8_t(s.MetronomeClick.Program);
    ChannelChanged(false);
    SetIndex(ComboBox_Metronome2Tone, s.MetronomeClick.Note);
    SetIndex(ComboBox_Metronome1Tone, s.MetronomeAccentClick.Note);
    UpDown_Metronome1Attack->setValue(s.MetronomeAccentClick.Velocity);
    // Devices.
    Edit_SoundCardDelay->setValue(s.SoundCardDelay);
    Edit_MidiInTranspose->setValue(s.MidiInTranspose);
    ComboBox_MidiInDevice->clear();
    // The placeholder device, if listed, is the fallback when the stored input name is not found.
    NoInputIndex = -1;
    int inIndex = -1;
    if (MidiIn)
        for (int i = 1; i <= MidiIn->Count; ++i) {
            ComboBox_MidiInDevice->addItem(QString::fromStdString(MidiIn->Device(i).Name));
            if (MidiIn->Device(i).Placeholder)
                NoInputIndex = i - 1;
            if (MidiIn->Device(i).Name == MidiInDeviceName)
                inIndex = i - 1;
        }
    ComboBox_MidiInDevice->setCurrentIndex(inIndex >= 0 ? inIndex : NoInputIndex);
    ComboBox_MidiOutDevice->clear();
    int outIndex = -1;
    if (MidiOut)
        for (int i = 1; i <= MidiOut->Count; ++i) {
            ComboBox_MidiOutDevice->addItem(QString::fromStdString(MidiOut->Device(i).Name));
            if (MidiOut->Device(i).Name == MidiOutDeviceName)
                outIndex = i - 1;
        }
    // A stored output that is not listed leaves no selection (-1).
    ComboBox_MidiOutDevice->setCurrentIndex(outIndex);
    CheckBox_OneByOneInput->setChecked(s.MidiOneByOne != 0);
    // Font and colours, training options.
    if (s.FontName.str().empty()) {
        // No stored font name: the dialog's own font is shown.
        ChosenFont = font();
    } else {
        ChosenFont = QFont(QString::fromStdString(s.FontName.str()), s.FontSize);
        ChosenFont.setBold(s.FontStyle & 1);
        ChosenFont.setItalic(s.FontStyle & 2);
    }
    ShowFontSample();
    ComboBox13->clear();
    // 39 rows from +12 down to -26, so the row is 12 - Transposition. For example, Transposition
    // -2 gives row 14 and 0 gives row 12. Each row's note name is that of k + 36.
    for (int k = 12; k >= -26; --k)
        ComboBox13->addItem((k > 0 ? QStringLiteral("+") : QString()) + QString::number(k) + QStringLiteral(" (")
                            + QString::fromStdString(MidiNoteName(k + 36, true)) + QStringLiteral(") ")
                            + Display(TransposingInstrumentNames[k]));
    SetIndex(ComboBox13, 12 - s.Transposition);
    TrackBar1->setValue(s.NotationSpacing);
    Edit14->setValue(s.PassMark);
    Edit19->setValue(s.AutoInsertTime);
    Checkbox_Soundeffects->setChecked(s.SoundEffects != 0);
    ComboBox_Correct->setEnabled(s.SoundEffects != 0);
    ComboBox_Wrong->setEnabled(s.SoundEffects != 0);
    CheckBox_IntroMusic->setChecked(s.IntroMusic != 0);
    // Wave files of the media folder.
    // The names stay as they are on disk (file names here are case-sensitive); the stored name is
    // found whatever its case.
    const QStringList waves
        = QDir(QString::fromStdString(MediaPath)).entryList({"*.wav"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    const std::pair<QComboBox*, std::string> lists[] = {
        {ComboBox_Correct, s.CorrectSound.str()},
        {ComboBox_Wrong, s.WrongSound.str()},
        {ComboBox_RhythmWavefile, s.TapWaves[RhythmSoundIndex < 2 ? RhythmSoundIndex : 0].str()}};
    for (auto& [list, value] : lists) {
        list->clear();
        list->addItem(Display(LangText102));
        list->addItems(waves);
        // MatchFixedString ignores case. A miss, or a match on the no-sound row, gives row 0.
        const int i = list->findText(QString::fromStdString(value), Qt::MatchFixedString);
        list->setCurrentIndex(i > 0 ? i : 0);
    }
    // Volumes of the program's mixer.
    uint16_t v = 0;
    const bool synth = ReadSynthVolume(v);
    TrackBar_MidiVolume->setEnabled(synth);
    // Not blocked here: Loading keeps this slider's handler from setting the volume.
    TrackBar_MidiVolume->setValue(synth ? v / 256 : 0);
    v = 0;
    const bool wave = ReadWaveVolume(v);
    TrackBar_WaveVolume->setEnabled(wave);
    {
        const QSignalBlocker block(TrackBar_WaveVolume);
        // The wave slider's handler does not check Loading, so its signal is blocked instead.
        TrackBar_WaveVolume->setValue(wave ? v / 256 : 0);
    }
    // Remote control.
    CheckBox_RemoteControl->setChecked(s.RemoteControl != 0);
    CheckListBox1->setEnabled(s.RemoteControl != 0);
    std::memcpy(EditedRemoteCodes.data(), &s.RemoteCodes, sizeof s.RemoteCodes); // a packed record
    // Rows 1 and 5 read like the screens' New-question and Stop buttons.
    if (auto* main = qobject_cast<TKvintarisMain*>(parentWidget()))
        if (TExerciseBaseClass* screen = main->ExerciseForms()[1]) {
            CheckListBox1->topLevelItem(0)->setText(0, screen->ButtonStates[0].Caption);
            CheckListBox1->topLevelItem(4)->setText(0, screen->ButtonStates[4].Caption);
        }
    // Bit 5 of each code is the enabled flag, shown as the row's check box.
    for (int r = 0; r < 7; ++r)
        CheckListBox1->topLevelItem(r)->setCheckState(
            0, (EditedRemoteCodes[size_t(r)] >> 5) & 1 ? Qt::Checked : Qt::Unchecked);
    RefreshRemoteRows();
    // Languages: the files found, by byte order, the stored one chosen (else English).
    ComboBox10->clear();
    for (const std::string& name : ListLanguages(LanguagePath))
        ComboBox10->addItem(QString::fromStdString(name));
    // Case-insensitive. When neither the stored name nor 'English' is listed, the selection is -1.
    int lang = ComboBox10->findText(QString::fromStdString(s.Language.str()), Qt::MatchFixedString);
    if (lang < 0)
        lang = ComboBox10->findText(QStringLiteral("English"));
    ComboBox10->setCurrentIndex(lang);
    Loading = false;
}

// Writes the controls back into s. Channels become 0-based, and an unselected program or note
// counts as 0.
void TProgramSettings::ControlsToSettings(TSettingsRec& s)
{
    auto sound = [](TMidiSound& m, QSpinBox* channel, int program, QSpinBox* velocity) {
        m.Channel = uint16_t(channel->value() - 1);
        m.Program = uint16_t(std::max(0, program));
        m.Velocity = uint16_t(velocity->value());
    };
    sound(s.PianoSound, UpDown_PianoChannel, ComboBox_PianoInst->currentIndex(), UpDown_PianoAttack);
    sound(s.GuitarSound, UpDown_GuitarChannel, ComboBox_GuitarInst->currentIndex(), UpDown_GuitarAttack);
    // The inverse of the check box: checked stores 0.
    s.GuitarOctaveLower = CheckBox6->isChecked() ? 0 : 1;
    const int tapIndex = RhythmSoundIndex < 2 ? RhythmSoundIndex : 0;
    TMidiSound& tap = s.TapSounds[tapIndex];
    sound(tap, UpDown_RhythmChannel, RhythmProgram, UpDown_RhythmAttack);
    tap.Note = uint16_t(std::max(0, ComboBox_RhythmTone->currentIndex()));
    sound(s.MetronomeClick, UpDown_MetronomeChannel, MetronomeProgram, UpDown_Metronome2Attack);
    s.MetronomeClick.Note = uint16_t(std::max(0, ComboBox_Metronome2Tone->currentIndex()));
    sound(s.MetronomeAccentClick, UpDown_MetronomeChannel, MetronomeProgram, UpDown_Metronome1Attack);
    s.MetronomeAccentClick.Note = uint16_t(std::max(0, ComboBox_Metronome1Tone->currentIndex()));
    s.SendProgramChange = CheckBox_SendProgramChange->isChecked() ? 1 : 0;
    if (FontChanged) {
        s.FontName = ChosenFont.family().toStdString();
        s.FontSize = ChosenFont.pointSize();
        s.FontStyle = uint8_t((ChosenFont.bold() ? 1 : 0) | (ChosenFont.italic() ? 2 : 0));
    }
    s.NotationSpacing = uint8_t(TrackBar1->value());
    // Row back to transposition as 12 - row; e.g. row 14 gives -2. No selection counts as row 0,
    // giving +12.
    s.Transposition = int8_t(12 - std::max(0, ComboBox13->currentIndex()));
    s.PassMark = uint8_t(Edit14->value());
    s.AutoInsertTime = uint16_t(Edit19->value());
    s.SoundEffects = Checkbox_Soundeffects->isChecked() ? 1 : 0;
    auto wave = [](QComboBox* list) {
        // Row 0, the no-sound entry, stores an empty name. Other names are cut to 31 characters.
        return list->currentIndex() <= 0 ? std::string() : list->currentText().left(31).toStdString();
    };
    s.CorrectSound = wave(ComboBox_Correct);
    s.WrongSound = wave(ComboBox_Wrong);
    s.TapWaves[tapIndex] = wave(ComboBox_RhythmWavefile);
    s.RemoteControl = CheckBox_RemoteControl->isChecked() ? 1 : 0;
    for (int i = 0; i < 7; ++i) {
        // Only bit 5 comes from the check box; the rest of each code stays as edited.
        uint32_t code = EditedRemoteCodes[size_t(i)] & ~(1u << 5);
        if (CheckListBox1->topLevelItem(i)->checkState(0) == Qt::Checked)
            code |= 1u << 5;
        EditedRemoteCodes[size_t(i)] = code;
    }
    std::memcpy(&s.RemoteCodes, EditedRemoteCodes.data(), sizeof s.RemoteCodes);
    s.MidiOneByOne = CheckBox_OneByOneInput->isChecked() ? 1 : 0;
    s.MidiInTranspose = int16_t(Edit_MidiInTranspose->value());
    s.IntroMusic = CheckBox_IntroMusic->isChecked() ? 1 : 0;
    s.SoundCardDelay = uint16_t(Edit_SoundCardDelay->value());
    if (ResetTipsPending)
        s.ShownTips = 0x00FFFFFF;
    // Only a language that has a file of its own, by its plain name (never a path).
    const std::string language = ComboBox10->currentText().left(19).toStdString();
    // The name is cut to 19 characters before these checks.
    if (IsPlainLanguageName(language) && !FindLanguageFile(LanguagePath, language).empty())
        s.Language = language;
}

// For each direction, selects the listed device only when it differs from the given name and
// selecting works, then writes the new name into that string. Returns whether either one changed.
bool TProgramSettings::ApplyDevices(std::string& inName, std::string& outName)
{
    bool changed = false;
    const std::string in = ComboBox_MidiInDevice->currentText().toStdString();
    if (in != inName && MidiIn && MidiIn->SelectDevice(in)) {
        inName = in;
        changed = true;
    }
    const std::string out = ComboBox_MidiOutDevice->currentText().toStdString();
    if (out != outName && MidiOut && MidiOut->SelectDevice(out)) {
        outName = out;
        changed = true;
    }
    return changed;
}

TProgramSettings* ProgramSettingsDialog() { return FindDialog<TProgramSettings>(); }

void FreeProgramSettings() { FreeDialog<TProgramSettings>(); }

// Suspends the exercise, creates the dialog on first use, loads the controls from Settings and
// runs the dialog modally with MIDI input aimed at it. Both the normal end and a failed creation
// resume the exercise.
void OpenProgramSettings(TKvintarisMain& w, int page)
{
    TExerciseSuspendState suspended;
    w.SuspendExercise(true, suspended);
    TProgramSettings* dialog = ProgramSettingsDialog();
    if (!dialog) {
        try {
            // KeepDialog holds the dialog, and ProgramSettingsDialog finds it at the next opening.
            // Construction and the language load happen once.
            dialog = &KeepDialog(new TProgramSettings(&w));
            w.SetSettingsDialogOpen(true);
            dialog->PageControl1->setCurrentIndex(0);
            ConnectHelpButtons(*dialog);
            // The settings group of the language file is loaded after construction, so it fills
            // the texts the constructor registered.
            LoadLanguage(w.LanguageHost(), LanguagePath + LanguageFileBaseName(Settings.Language.str()) + ".LAN",
                         LanguageGroupSettings);
        } catch (const std::exception& e) {
            // A failure is reported, the half-made dialog freed and the open flag cleared.
            ShowMessage(std::string("Error loading program settings\n") + e.what());
            FreeProgramSettings();
            w.SetSettingsDialogOpen(false);
            w.SuspendExercise(false, suspended);
            return;
        }
    }
    // The caption is the menu item's, without its access key and dots.
    QString caption = CommandAction(w, "Menub_Programsettings")->iconText();
    // For example, 'Settings...' becomes 'Settings'.
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    dialog->setWindowTitle(caption);
    // A page outside the tabs keeps the page shown last.
    if (page >= 0 && page < dialog->PageControl1->count())
        dialog->PageControl1->setCurrentIndex(page);
    // Saved here and restored after the dialog, since MIDI input is aimed at the dialog while it
    // is open.
    const uint8_t inputTarget = InputTarget;
    dialog->SettingsToControls(Settings);
    // The metronome is on during the dialog; afterwards it follows PlayMetronome.
    SeqSetMetronome(true);
    InputTarget = MidiTargetSettingsDialog;
    if (MidiIn)
        MidiIn->Start();
    const int result = ExecModal("TProgramSettings", [dialog] { return dialog->exec() == QDialog::Accepted ? 1 : 2; });
    std::string inName = MidiInDeviceName;
    std::string outName = MidiOutDeviceName;
    // Cancel: ApplyDevices works on copies of the stored names and reports whether a listed device
    // differed. If one did, both stored devices are selected again.
    if (result != 1) {
        // The lists choose devices at once: the stored ones come back.
        if (dialog->ApplyDevices(inName, outName)) {
            if (MidiIn)
                MidiIn->SelectDevice(MidiInDeviceName);
            if (MidiOut)
                MidiOut->SelectDevice(MidiOutDeviceName);
        }
    } else {
        // The old settings are copied, so each change below triggers only its own update.
        const TSettingsRec old = Settings;
        dialog->ControlsToSettings(Settings);
        // The devices take effect now.
        const bool devicesChanged = dialog->ApplyDevices(MidiInDeviceName, MidiOutDeviceName);
        if (Settings.Language.str() != old.Language.str()) {
            ShowMessage(LangText5016);
            // A new language also sets the font charset for it.
            Settings.FontCharset = CharsetOfLanguage(Settings.Language.str());
        }
        if (Settings.FontName.str() != old.FontName.str() || Settings.FontSize != old.FontSize
            || Settings.FontStyle != old.FontStyle || Settings.FontCharset != old.FontCharset)
            w.SetAllFormFonts(dialog->ChosenFont);
        if (Settings.BackgroundColor != old.BackgroundColor)
            w.SetAllFormColors(Settings.BackgroundColor);
        // Any change of the automatic new question refreshes the menus (both ways).
        if (Settings.AutoNewMode != old.AutoNewMode)
            w.UpdateExerciseMenus();
        if (Settings.MicOnsetSensitivity != old.MicOnsetSensitivity
            || Settings.MicPitchSensitivity != old.MicPitchSensitivity || Settings.MicLongFft != old.MicLongFft)
            SetAnalyzerParameters(Settings.MicOnsetSensitivity, Settings.MicPitchSensitivity, Settings.MicLongFft != 0);
        if (Settings.ShownTips != old.ShownTips)
            ShowTipButtons(w.ExerciseForms()[4], w.ExerciseForms()[5]);
        // The clap sound is loaded only with a non-zero delay.
        if (Settings.SoundCardDelay != 0)
            LoadClapSound();
        SeqSetDelay(Settings.SoundCardDelay);
        // With program changes on, the current exercise's programs are sent: piano and guitar for
        // pitch screens and interval comparison, otherwise the metronome click and the tap sound.
        if (Settings.SendProgramChange && MidiOut) {
            const int ex = w.CurrentExercise();
            const bool pitch = IsPitchScreen(ex) || ex == TExercise::IntervalComparison;
            if (pitch) {
                MidiOut->ProgramChange(uint8_t(Settings.PianoSound.Program), uint8_t(Settings.PianoSound.Channel));
                MidiOut->ProgramChange(uint8_t(Settings.GuitarSound.Program), uint8_t(Settings.GuitarSound.Channel));
            } else {
                MidiOut->ProgramChange(uint8_t(Settings.MetronomeClick.Program),
                                       uint8_t(Settings.MetronomeClick.Channel));
                const TMidiSound& tap = Settings.TapSounds[RhythmSoundIndex < 2 ? RhythmSoundIndex : 0];
                MidiOut->ProgramChange(uint8_t(tap.Program), uint8_t(tap.Channel));
            }
        }
        SaveMidiRegistry();
        // New devices or a new delay: the tip about them, for users who may set them up.
        if ((devicesChanged || Settings.SoundCardDelay != old.SoundCardDelay) && CurrentUser
            && CurrentUser->Rec.Kind >= 2)
            ShowTip(DevicesTip, false, false);
        if (TExerciseBaseClass* screen = w.CurrentScreen())
            screen->update();
    }
    // Runs after OK and Cancel alike, together with the restored input target and the resumed
    // exercise.
    SeqSetMetronome(Settings.PlayMetronome != 0);
    InputTarget = inputTarget;
    w.SuspendExercise(false, suspended);
    w.SyncTempoDisplay();
}

} // namespace kv
