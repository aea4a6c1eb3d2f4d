// The configuration wizard.
#include "shell/settings/config_wizard.h"

#include "platform/midi_devices.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/language_loader.h"
#include "core/identifier_table.h"
#include "core/midi_out.h"
#include "core/registry_values.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/tunings.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/main_window/main_window.h"
#include "shell/settings/program_volumes.h"
#include "shell/settings/settings_applied.h"
#include "shell/windows/program_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// Set by ConfigWizardDecide and read by PreparePages: which of the two pages the wizard offers.
bool ShowMidiOutPage = false;
bool ShowInstrumentPage = false;

namespace {

// The large pictures of the three instrument buttons: a keyboard, a fretboard, a staff.
QIcon InstrumentPicture(int instrument)
{
    // Drawn on a transparent 96x64 pixmap, the same size InstrumentButton gives the icon.
    // Instrument 1 draws keys, 2 a fretboard, and any other value a staff with three notes.
    QPixmap pm(96, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x23, 0x2a, 0x4a);
    p.setPen(QPen(ink, 1.5));
    if (instrument == 1) {
        // Seven white keys, each 12 px wide, side by side from x 6.
        for (int i = 0; i < 7; ++i) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6 + i * 12, 8, 12, 48));
        }
        p.setBrush(ink);
        // Black keys sit 8 px into white keys 0, 1, 3, 4 and 5, which leaves gaps after the third
        // and the seventh key.
        for (int i : {0, 1, 3, 4, 5})
            p.drawRect(QRectF(6 + i * 12 + 8, 8, 8, 28));
    } else if (instrument == 2) {
        p.setBrush(QColor(0xc8, 0x9b, 0x6a));
        p.drawRoundedRect(QRectF(4, 12, 88, 40), 3, 3);
        p.setPen(QPen(QColor(0xee, 0xee, 0xee), 2));
        // Four frets at 18 px steps across the 88 px body. Below, six strings are drawn 6.4 px
        // apart from y 16, with a white dot in the middle.
        for (int f = 1; f < 5; ++f)
            p.drawLine(QPointF(4 + f * 18, 12), QPointF(4 + f * 18, 52));
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        for (int s = 0; s < 6; ++s)
            p.drawLine(QPointF(4, 16 + s * 6.4), QPointF(92, 16 + s * 6.4));
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(49, 32), 3, 3);
    } else {
        for (int l = 0; l < 5; ++l)
            p.drawLine(QPointF(4, 14 + l * 9), QPointF(92, 14 + l * 9));
        p.setBrush(ink);
        for (int n = 0; n < 3; ++n) {
            // Each note moves 22 px right and 9 px up, one line spacing of the staff. Its stem
            // rises 26 px from the note's right edge.
            const QPointF c(30 + n * 22, 45.5 - n * 9);
            p.drawEllipse(c, 5.5, 4);
            p.drawLine(c + QPointF(5, 0), c + QPointF(5, -26));
        }
    }
    return QIcon(pm);
}

QToolButton* InstrumentButton(QWidget* parent, const char* name, int instrument)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // Checkable, so the exclusive QButtonGroup made in the constructor keeps at most one of the
    // three pressed. None is pressed until the user clicks.
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(InstrumentPicture(instrument));
    b->setIconSize(QSize(96, 64));
    b->setMinimumSize(150, 112);
    // Never narrower than its caption asks for (the window grows with a large program font).
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    b->setAutoRaise(false);
    return b;
}

} // namespace

// Builds both pages into the stacked widget. Which of them are used is decided later by
// PreparePages, which fills Pages. RegisterTexts runs last because it looks widgets up by object
// name, so every named widget must exist by then.
TConfigWizard::TConfigWizard(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TConfigWizard");
    setProperty("HelpTopic", QStringLiteral("configuration_wizard.html"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Configuration wizard"));
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QStackedWidget(this);
    outer->addWidget(PageControl1, 1);

    // MIDI output page.
    TabSheet_MidiOut = new QWidget(PageControl1);
    TabSheet_MidiOut->setObjectName("TabSheet_MidiOut");
    auto* midi = new QVBoxLayout(TabSheet_MidiOut);
    auto* label2 = new QLabel(TabSheet_MidiOut);
    label2->setObjectName("Label2");
    label2->setWordWrap(true);
    midi->addWidget(label2);
    auto* row = new QHBoxLayout;
    ComboBox_MidiOutDevice = new QComboBox(TabSheet_MidiOut);
    ComboBox_MidiOutDevice->setObjectName("ComboBox_MidiOutDevice");
    Button_Play = new QPushButton(TabSheet_MidiOut);
    Button_Play->setObjectName("Button_Play");
    row->addWidget(ComboBox_MidiOutDevice, 1);
    row->addWidget(Button_Play);
    midi->addLayout(row);
    auto* volume = new QHBoxLayout;
    auto* label24 = new QLabel(TabSheet_MidiOut);
    label24->setObjectName("Label24");
    TrackBar_MidiVolume = new QSlider(Qt::Horizontal, TabSheet_MidiOut);
    TrackBar_MidiVolume->setObjectName("TrackBar_MidiVolume");
    TrackBar_MidiVolume->setRange(0, 255);
    volume->addWidget(label24);
    volume->addWidget(TrackBar_MidiVolume, 1);
    midi->addLayout(volume);
    midi->addStretch(1);
    Label6 = new QLabel(TabSheet_MidiOut);
    Label6->setObjectName("Label6");
    midi->addWidget(Label6);
    PageControl1->addWidget(TabSheet_MidiOut);

    // Instrument page.
    TabSheet_Instrument = new QWidget(PageControl1);
    TabSheet_Instrument->setObjectName("TabSheet_Instrument");
    auto* inst = new QVBoxLayout(TabSheet_Instrument);
    auto* label1 = new QLabel(TabSheet_Instrument);
    label1->setObjectName("Label1");
    label1->setWordWrap(true);
    inst->addWidget(label1);
    auto* buttons = new QHBoxLayout;
    SpeedButton1 = InstrumentButton(TabSheet_Instrument, "SpeedButton1", 1);
    SpeedButton2 = InstrumentButton(TabSheet_Instrument, "SpeedButton2", 2);
    SpeedButton3 = InstrumentButton(TabSheet_Instrument, "SpeedButton3", 3);
    // Exclusive: pressing one button releases the others, which ChosenInstrument relies on when it
    // checks them in order.
    instruments_ = new QButtonGroup(this);
    instruments_->setExclusive(true);
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        instruments_->addButton(b);
        buttons->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this] { InstrumentButtonClick(); });
    }
    inst->addLayout(buttons);
    auto* tuning = new QHBoxLayout;
    Label7 = new QLabel(TabSheet_Instrument);
    Label7->setObjectName("Label7");
    ComboBox_StringTunings = new QComboBox(TabSheet_Instrument);
    ComboBox_StringTunings->setObjectName("ComboBox_StringTunings");
    // Starts disabled. InstrumentButtonClick enables it only while the strings button is pressed.
    ComboBox_StringTunings->setEnabled(false);
    tuning->addWidget(Label7);
    tuning->addWidget(ComboBox_StringTunings, 1);
    inst->addLayout(tuning);
    CheckBox_Lefthanded = new QCheckBox(TabSheet_Instrument);
    CheckBox_Lefthanded->setObjectName("CheckBox_Lefthanded");
    inst->addWidget(CheckBox_Lefthanded);
    inst->addStretch(1);
    PageControl1->addWidget(TabSheet_Instrument);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Button_Previous = new QPushButton(this);
    Button_Previous->setObjectName("Button_Previous");
    Button_Next = new QPushButton(this);
    Button_Next->setObjectName("Button_Next");
    Button_Next->setDefault(true);
    Button_Cancel = new QPushButton(this);
    Button_Cancel->setObjectName("Button_Cancel");
    bottom->addWidget(Button_Previous);
    bottom->addWidget(Button_Next);
    bottom->addSpacing(12);
    bottom->addWidget(Button_Cancel);
    outer->addLayout(bottom);
    resize(560, 360);

    connect(Button_Next, &QPushButton::clicked, this, [this] { Button_NextClick(); });
    connect(Button_Previous, &QPushButton::clicked, this, [this] { Button_PreviousClick(); });
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a user's choice, so setting the index in PreparePages does not run
    // this handler. PreparePages calls it itself where it is needed.
    connect(ComboBox_MidiOutDevice, &QComboBox::activated, this, [this] { ComboBox_MidiOutDeviceChange(); });
    connect(Button_Play, &QPushButton::clicked, this, [] {
        if (MidiOut)
            MidiOut->PlaySoundTest(DefaultSoundTestChords());
    });
    // The slider's 0..255 is scaled by 256 to a 16-bit volume, e.g. 200 becomes 51200. showEvent
    // blocks this signal while it loads the current volume, so showing the wizard does not write
    // the volume back.
    connect(TrackBar_MidiVolume, &QSlider::valueChanged, this, [](int v) { SetSynthVolume(uint16_t(v * 256)); });
    if (QScreen* s = QGuiApplication::primaryScreen())
        ScreenHeight = s->geometry().height();
    RegisterTexts();
}

// Removes every text entry registered with this wizard as owner, so the language table keeps no
// targets in destroyed widgets.
TConfigWizard::~TConfigWizard() { LanguageIdentifierTable().RemoveOwner(this); }

void TConfigWizard::RegisterTexts() { RegisterTexts(LanguageIdentifierTable()); }

// Registers the wizard's texts in a private table and passes the language file's entry lines
// through it. The widgets get their texts without the shared table being touched.
void TConfigWizard::ReadTexts(const std::string& languageFile)
{
    TIdentifierTable own;
    RegisterTexts(own);
    QFile file(QString::fromStdString(languageFile));
    if (!file.open(QIODevice::ReadOnly))
        return; // the missing file was reported when the language was read
    // Only entry lines are applied, all under the main group; any other line kind is skipped.
    auto handle = [&own](std::string_view text) {
        const TLanguageLine line = ParseLanguageLine(text);
        if (line.Kind == TLanguageLineKind::Entry)
            own.Apply(LanguageGroupMain, line.Identifier, line.Text);
    };
    TLanguageLineSplitter splitter;
    const QByteArray bytes = file.readAll();
    // The whole file is fed in one piece. Finish then hands over a last line that has no line end.
    splitter.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), handle);
    splitter.Finish(handle);
}

void TConfigWizard::RegisterTexts(TIdentifierTable& table)
{
    // Each key is the class name plus the widget's object name, so the widgets must be named
    // before this runs. Labels that are not kept as members are found by name with findChild.
    auto text = [&](int id, QObject* o, const char* property, TLanguageDecoration d = TLanguageDecoration::None) {
        table.Add(LanguageGroupMain, id, "TConfigWizard." + o->objectName().toStdString(), d,
                  PropertyTarget(o, property), this);
    };
    text(93, Button_Cancel, "text");
    text(137, Button_Play, "text");
    text(146, findChild<QLabel*>("Label24"), "text");
    text(3728, Label7, "text", TLanguageDecoration::Colon);
    text(3750, CheckBox_Lefthanded, "text");
    text(5113, Button_Previous, "text", TLanguageDecoration::BackButton);
    text(5120, this, "windowTitle");
    text(5124, Label6, "text");
    text(5126, findChild<QLabel*>("Label1"), "text");
    text(5127, SpeedButton1, "text");
    text(5128, SpeedButton2, "text");
    text(5129, SpeedButton3, "text");
    text(5132, findChild<QLabel*>("Label2"), "text");
}

uint8_t TConfigWizard::AnswerInputBits(int instrument, int screenHeight)
{
    // Sets one bit per instrument: 1<<1 for piano, 1<<2 for strings and 1<<3 for other, with any
    // value outside 1..3 counted as 3. Bit 0 is added above 500 pixels and bit 3 above 650.
    // Example: piano at 700 gives 0x02|0x01|0x08 = 0x0B. Other at 700 gives 0x08|0x01 = 0x09,
    // because its own bit and the height bit are the same.
    uint8_t bits = uint8_t(1u << (instrument >= 1 && instrument <= 3 ? instrument : 3));
    if (screenHeight > 500)
        bits |= 0x01;
    if (screenHeight > 650)
        bits |= 0x08;
    return bits;
}

int TConfigWizard::ChosenInstrument() const
{
    if (SpeedButton1->isChecked())
        return 1;
    if (SpeedButton2->isChecked())
        return 2;
    // Also 3 when no button is pressed at all.
    return 3;
}

void TConfigWizard::PreparePages()
{
    // Rebuilt on every call, so the page list always follows the current values of the two flags.
    Pages.clear();
    if (ShowMidiOutPage)
        Pages.push_back(TabSheet_MidiOut);
    if (ShowInstrumentPage)
        Pages.push_back(TabSheet_Instrument);
    if (ShowMidiOutPage) {
        ComboBox_MidiOutDevice->clear();
        int chosen = -1;
        int builtIn = 0;
        if (MidiOut)
            for (int i = 1; i <= MidiOut->Count; ++i) {
                const std::string name = MidiOut->Device(i).Name;
                ComboBox_MidiOutDevice->addItem(QString::fromStdString(name));
                if (!MidiOutDeviceName.empty() && name == MidiOutDeviceName)
                    chosen = i - 1;
                if (name == BuiltInSynthName)
                    builtIn = i - 1;
            }
        // The list shows the stored device, or the built-in synthesizer that plays while the stored one
        // is missing. The device shown is the one in use, so a student who goes on without choosing
        // has chosen it (the wizard does not come back at the next start); only a stored device that
        // is unplugged today is kept for when it is back.
        if (ComboBox_MidiOutDevice->count() > 0) {
            ComboBox_MidiOutDevice->setCurrentIndex(chosen >= 0 ? chosen : builtIn);
            if (chosen >= 0 || MidiOutDeviceName.empty())
                ComboBox_MidiOutDeviceChange();
        }
    }
    // Always starts on the first page. With no pages, ShowPage shows nothing but still sets the
    // buttons.
    CurrentPage = 0;
    ShowPage();
    // The label is shown only when there are two pages.
    Label6->setVisible(PageCount() >= 2);
}

void TConfigWizard::ShowPage()
{
    // Guards against an empty page list or an index out of range. The buttons below are updated in
    // every case.
    if (CurrentPage >= 0 && CurrentPage < PageCount()) {
        QWidget* page = Pages[size_t(CurrentPage)];
        PageControl1->setCurrentWidget(page);
        // A page hidden while the program font changed asks for its room in the new font now: the
        // window grows to hold it.
        for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3})
            if (b)
                b->setMinimumWidth(std::max(150, b->sizeHint().width()));
        // Every layout inside the page is invalidated, then the page's own layout and the dialog's
        // layout. activate recomputes the sizes at once, so the window grows to the buttons' new
        // minimum widths.
        for (QLayout* l : page->findChildren<QLayout*>())
            l->invalidate();
        if (page->layout())
            page->layout()->invalidate();
        layout()->invalidate();
        layout()->activate();
    }
    Button_Previous->setEnabled(CurrentPage >= 1);
    // The last page gets the finishing caption. With no pages, 0 >= -1 also selects it.
    Button_Next->setText(LanguageToDisplay(CurrentPage >= PageCount() - 1 ? LangText5115 : LangText5112));
}

void TConfigWizard::Button_NextClick()
{
    // On the last page Next accepts the dialog, which goes through done and stores the choice.
    if (CurrentPage >= PageCount() - 1) {
        accept();
        return;
    }
    ++CurrentPage;
    ShowPage();
}

void TConfigWizard::Button_PreviousClick()
{
    // Guarded, so Previous on the first page only refreshes the page.
    if (CurrentPage >= 1)
        --CurrentPage;
    ShowPage();
}

void TConfigWizard::ComboBox_MidiOutDeviceChange()
{
    const std::string name = ComboBox_MidiOutDevice->currentText().toStdString();
    // An empty list gives index -1 and nothing is selected. The name is stored only after
    // SelectDevice succeeds, so a device that fails to open leaves the stored name unchanged.
    if (ComboBox_MidiOutDevice->currentIndex() < 0)
        return;
    // The first time the stored name is already chosen the device is opened all the same, so
    // that the test sound plays through it.
    if (MidiOut && (name != MidiOutDeviceName || !MidiOut->Open) && MidiOut->SelectDevice(name))
        MidiOutDeviceName = name;
}

void TConfigWizard::InstrumentButtonClick()
{
    // Only the strings instrument uses the tuning list and the left-handed box. Label7's text is
    // drawn grey, 0x808080, while they do not apply.
    const bool strings = SpeedButton2->isChecked();
    ComboBox_StringTunings->setEnabled(strings);
    CheckBox_Lefthanded->setVisible(strings);
    QPalette pal = Label7->palette();
    pal.setColor(QPalette::WindowText, strings ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    Label7->setPalette(pal);
}

// Each show refills the twelve tunings in the current language and selects the first one. ShowPage
// then refits the layout to the font now in use.
void TConfigWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    InstrumentButtonClick();
    ComboBox_StringTunings->clear();
    for (int i = 0; i < 12; ++i)
        ComboBox_StringTunings->addItem(LanguageToDisplay(GuitarTuningText(i)));
    ComboBox_StringTunings->setCurrentIndex(0);
    uint16_t v = 0;
    // If the volume cannot be read, the slider is disabled and shows 0.
    const bool read = ReadSynthVolume(v);
    TrackBar_MidiVolume->setEnabled(read);
    // Blocked, so loading the slider does not send the value just read back through
    // SetSynthVolume.
    const QSignalBlocker block(TrackBar_MidiVolume);
    TrackBar_MidiVolume->setValue(read ? v / 256 : 0);
    ShowPage();
}

// Stores nothing on Cancel, or when only the MIDI page was shown. On OK with the instrument page,
// it writes the instrument and gives all twelve exercises the same answer-input bits. For strings
// it also writes the tuning and the left-handed bit.
void TConfigWizard::done(int result)
{
    if (result == QDialog::Accepted && ShowInstrumentPage) {
        const int instrument = ChosenInstrument();
        const uint8_t bits = AnswerInputBits(instrument, ScreenHeight);
        Settings.WizardInstrument = uint8_t(instrument);
        for (int i = 0; i < 12; ++i)
            Settings.AnswerInput[i] = bits;
        if (instrument == 2) {
            // A list with no selection (-1) stores tuning 0.
            Settings.GuitarTuning = uint8_t(std::max(0, ComboBox_StringTunings->currentIndex()));
            // Only bit 0 is replaced; the other fretboard option bits keep their values.
            Settings.FretboardOptions = uint8_t((Settings.FretboardOptions & ~1u)
                                                | (CheckBox_Lefthanded->isChecked() ? 1u : 0u));
            // Tunings are applied only when the parent is the main window.
            if (auto* main = qobject_cast<TKvintarisMain*>(parentWidget()))
                ApplyTunings(*main);
        }
    }
    QDialog::done(result);
}

void ConfigWizardDecide(TKvintarisMain& window)
{
    // The MIDI page is needed when no output device is stored, or on a first run. The instrument
    // page is needed only while WizardInstrument is 4.
    ShowMidiOutPage = MidiOutDeviceName.empty() || window.FirstRun();
    ShowInstrumentPage = Settings.WizardInstrument == 4;
    if (!ShowMidiOutPage && !ShowInstrumentPage)
        return;
    // An existing wizard is reused. It is created once and kept by KeepDialog until
    // RunConfigWizard frees it.
    if (!ConfigWizard()) {
        auto* wizard = new TConfigWizard(&window);
        KeepDialog(wizard);
        window.SetConfigWizardCreated(true);
        // Decided once the window has been painted: the language file has been read already.
        if (!Settings.Language.str().empty()) {
            std::string language = Settings.Language.str();
            // The file for the stored language is looked up without regard to case. If none is
            // found, the wizard keeps the texts from the shared table.
            const std::string file = FindFileCaseInsensitive(LanguageFileForSettings(LanguagePath, language));
            if (!file.empty())
                wizard->ReadTexts(file);
        }
    }
}

TConfigWizard* ConfigWizard() { return FindDialog<TConfigWizard>(); }

void RunConfigWizard(TKvintarisMain& window)
{
    TConfigWizard* wizard = ConfigWizard();
    // Does nothing unless ConfigWizardDecide created a wizard that still exists.
    if (!window.ConfigWizardCreated() || !wizard)
        return;
    // The pages are prepared once the language is in and the devices are listed.
    wizard->PreparePages();
    // With neither flag set PreparePages yields no pages, and the wizard is freed without being
    // shown.
    if (wizard->PageCount() > 0) {
        // ExecModal returns 1 for OK and 2 for Cancel.
        const int result = ExecModal("TConfigWizard", [wizard] { return wizard->exec() == QDialog::Accepted ? 1 : 2; });
        // On a first run the settings and the MIDI registry are saved after Cancel too. Otherwise
        // only OK saves them.
        if (result == 1 || window.FirstRun()) {
            SaveSettings(window.CurrentUserId());
            SaveMidiRegistry();
        }
        if (result == 1)
            window.UpdateExerciseMenus();
    }
    // Freed in every case and the flag cleared, so a later call returns at once until a new
    // decision creates a wizard.
    FreeDialog<TConfigWizard>();
    window.SetConfigWizardCreated(false);
}

} // namespace kv
