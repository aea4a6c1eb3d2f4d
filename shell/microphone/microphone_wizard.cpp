/*
 * Builds and runs the microphone setup wizard: a vertical level bar on the left, a stack of six
 * pages, and a step text with Back and Next below them. Most controls write straight into Settings
 * as they change, and some also pass the new value to the capture engine. The free functions keep
 * one dialog alive across showings: they create it and load its language group on first use, reset
 * it through PrepareToShow before each showing, and route the capture's pitch, clap and level
 * callbacks to it while it exists. Capture runs in pitch mode on the first five pages and in clap
 * mode on the last, and it stops when the dialog closes.
 */
#include "shell/microphone/microphone_wizard.h"
#include "shell/windows/program_dialogs.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/form_helpers.h"
#include "engine/microphone_input.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace kv {

namespace {

// The fill of a lit clap lamp; unlit lamps take the palette's disabled text colour, so they follow
// the current theme.
constexpr const char* LitColour = "#75EA68"; // $68EA75 (BGR): green
// Filled with a frequency already rounded to one decimal, e.g. 440.0 gives "440.0 Hz".
constexpr const char* FrequencyFormat = "%s Hz";

// Every text taken from the language table goes through this conversion before a widget shows it.
QString T(const LangString& text) { return LanguageToDisplay(text); }

// The 11-pixel radius on a 22-pixel frame draws the lamp as a circle; only the fill colour differs
// between lit and unlit.
void SetLampColour(QFrame* lamp, bool lit)
{
    const QString colour = lit ? QString::fromLatin1(LitColour)
                               : lamp->palette().color(QPalette::Disabled, QPalette::WindowText).name();
    lamp->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border: 1px solid #606060; border-radius: 11px; }").arg(colour));
}

// Bold at 1.2 times the label's own point size, and wrapped, so a long translated heading breaks
// onto new lines rather than widening the page.
QLabel* Heading(QWidget* page)
{
    auto* label = new QLabel(page);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* Text(QWidget* page)
{
    auto* label = new QLabel(page);
    label->setWordWrap(true);
    return label;
}

// Starts as "-", the same text WizardShowPitch shows when no tone is heard; the 48-pixel minimum
// keeps room for the large font.
QLabel* ToneDisplay(QWidget* page)
{
    auto* label = new QLabel(QStringLiteral("-"), page);
    QFont font = label->font();
    font.setPointSize(28);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(48);
    return label;
}

// A slider 0..6 between the two sensitivity labels, in a group box titled "Sensitivity".
QGroupBox* SensitivityGroup(QWidget* page, QSlider*& slider, QLabel*& high, QLabel*& low)
{
    auto* group = new QGroupBox(page);
    auto* grid = new QGridLayout(group);
    slider = new QSlider(Qt::Horizontal, group);
    // Seven positions 0..6 with a page step of 1; the position is stored unchanged as the
    // sensitivity setting.
    slider->setRange(0, 6);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    high = new QLabel(group);
    low = new QLabel(group);
    low->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(slider, 0, 0, 1, 2);
    grid->addWidget(high, 1, 0);
    grid->addWidget(low, 1, 1);
    return group;
}

// What each new page hands back: its heading, whose text comes later from the language table, and
// the layout that the page's widgets are added to.
struct PageTexts {
    QLabel* heading;
    QVBoxLayout* layout;
};

// Pages are appended in call order, which the constructor relies on when it fetches them back with
// widget(0) through widget(5).
PageTexts NewPage(QStackedWidget* pages, const char* name)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 4, 4, 4);
    QLabel* heading = Heading(page);
    layout->addWidget(heading);
    pages->addWidget(page);
    return {heading, layout};
}

} // namespace

// Builds all six pages, registers every text with the language table under the wizard's group, and
// connects the controls; capture only starts later, in PrepareToShow.
TMicrophoneWizard::TMicrophoneWizard(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("MicrophoneWizard");
    setProperty("HelpTopic", QStringLiteral("microphone.html")); // F1: the wizard's own page
    setModal(true);
    resize(396 + 120, 362 + 60);
    auto* outer = new QHBoxLayout(this);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setOrientation(Qt::Vertical);
    // Fed 0..100 by ShowLevel from the capture's level callback, and cleared by PrepareToShow
    // before each showing.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    outer->addWidget(ProgressBar1);

    auto* right = new QVBoxLayout;
    outer->addLayout(right, 1);
    PageControl1 = new QStackedWidget(this);
    right->addWidget(PageControl1, 1);

    // 1: welcome.
    PageTexts welcome = NewPage(PageControl1, "Tab_welcome");
    // The welcome page was added first, so it is widget(0); each later page is fetched by its
    // index in the same way.
    QLabel* welcomeText = Text(PageControl1->widget(0));
    QLabel* connectText = Text(PageControl1->widget(0));
    QLabel* beginText = Text(PageControl1->widget(0));
    welcome.layout->addWidget(welcomeText);
    welcome.layout->addWidget(connectText);
    welcome.layout->addWidget(beginText);
    welcome.layout->addStretch();

    // 2: recording level.
    PageTexts level = NewPage(PageControl1, "Tab_Winmix");
    QWidget* levelPage = PageControl1->widget(1);
    QLabel* mixerText = Text(levelPage);
    QLabel* speakText = Text(levelPage);
    Button1 = new QPushButton(levelPage);
    Button1->setObjectName("Button1");
    level.layout->addWidget(mixerText);
    level.layout->addWidget(Button1, 0, Qt::AlignLeft);
    level.layout->addWidget(speakText);
    level.layout->addStretch();

    // 3: pitch sensitivity.
    PageTexts sound = NewPage(PageControl1, "Tab_sound");
    QWidget* soundPage = PageControl1->widget(2);
    QLabel* soundText = Text(soundPage);
    QLabel *high2 = nullptr, *low2 = nullptr;
    // Creates TrackBar2 and the two end labels through the reference parameters; the labels stay
    // local and are reached only through the language setters below.
    QGroupBox* GroupBox2 = SensitivityGroup(soundPage, TrackBar2, high2, low2);
    TrackBar2->setObjectName("TrackBar2");
    QLabel* toneHeard = new QLabel(soundPage);
    Label6 = ToneDisplay(soundPage);
    Label6->setObjectName("Label6");
    sound.layout->addWidget(soundText);
    sound.layout->addWidget(GroupBox2);
    sound.layout->addWidget(toneHeard);
    sound.layout->addWidget(Label6);
    sound.layout->addStretch();

    // 4: harmonics.
    PageTexts harmonics = NewPage(PageControl1, "Tab_soundharmonics");
    QWidget* harmonicsPage = PageControl1->widget(3);
    QLabel* harmonicsText = Text(harmonicsPage);
    QLabel* harmonicsCaption = new QLabel(harmonicsPage);
    ComboBox1 = new QComboBox(harmonicsPage);
    ComboBox1->setObjectName("ComboBox1");
    // Three items with empty texts; the language ids 5623..5625 fill them, and the chosen index
    // becomes Settings.Harmonics.
    for (int i = 0; i < 3; ++i)
        ComboBox1->addItem(QString());
    Label10 = ToneDisplay(harmonicsPage);
    Label10->setObjectName("Label10");
    Label7 = new QLabel(QStringLiteral("-"), harmonicsPage);
    Label7->setObjectName("Label7");
    Label7->setAlignment(Qt::AlignCenter);
    Label7->setStyleSheet(QStringLiteral("color: grey;"));
    GroupBox6 = new QGroupBox(harmonicsPage);
    auto* concert = new QGridLayout(GroupBox6);
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox6);
    TrackBar1->setObjectName("TrackBar1");
    // Concert pitch in tenths of a hertz: 4300..4500 matches the 430.0..450.0 labels below, and
    // 4400 is 440.0.
    TrackBar1->setRange(4300, 4500);
    TrackBar1->setTickInterval(10);
    TrackBar1->setValue(4400);
    concert->addWidget(TrackBar1, 0, 0, 1, 3);
    concert->addWidget(new QLabel(QStringLiteral("430.0"), GroupBox6), 1, 0);
    concert->addWidget(new QLabel(QStringLiteral("440.0"), GroupBox6), 1, 1, Qt::AlignHCenter);
    concert->addWidget(new QLabel(QStringLiteral("450.0"), GroupBox6), 1, 2, Qt::AlignRight);
    // The group stays hidden, yet PrepareToShow still sets the slider, and any actual change of
    // its value runs the handler that stores it.
    GroupBox6->setVisible(false);
    auto* harmonicsRow = new QHBoxLayout;
    harmonicsRow->addWidget(harmonicsCaption);
    harmonicsRow->addWidget(ComboBox1, 1);
    harmonics.layout->addWidget(harmonicsText);
    harmonics.layout->addLayout(harmonicsRow);
    harmonics.layout->addWidget(Label10);
    harmonics.layout->addWidget(Label7);
    harmonics.layout->addWidget(GroupBox6);
    harmonics.layout->addStretch();

    // 5: transposition.
    PageTexts transposition = NewPage(PageControl1, "TabSheet1");
    QWidget* transpositionPage = PageControl1->widget(4);
    QLabel* transpositionText = Text(transpositionPage);
    ComboBox2 = new QComboBox(transpositionPage);
    ComboBox2->setObjectName("ComboBox2");
    QLabel* micTransposition = Text(transpositionPage);
    QLabel* semitones = new QLabel(transpositionPage);
    Edit20 = new QSpinBox(transpositionPage);
    Edit20->setObjectName("Edit20");
    // Up to three octaves either way; every change is stored in Settings.PitchTransposition.
    Edit20->setRange(-36, 36);
    Label14 = ToneDisplay(transpositionPage);
    Label14->setObjectName("Label14");
    auto* semitoneRow = new QHBoxLayout;
    semitoneRow->addWidget(semitones);
    semitoneRow->addWidget(Edit20);
    semitoneRow->addStretch();
    transposition.layout->addWidget(transpositionText);
    transposition.layout->addWidget(ComboBox2);
    transposition.layout->addWidget(micTransposition);
    transposition.layout->addLayout(semitoneRow);
    transposition.layout->addWidget(Label14);
    transposition.layout->addStretch();

    // 6: claps.
    PageTexts rhythm = NewPage(PageControl1, "Tab_rhythm");
    QWidget* rhythmPage = PageControl1->widget(5);
    QLabel* clapText = Text(rhythmPage);
    QLabel* lampsCaption = new QLabel(rhythmPage);
    auto* lamps = new QHBoxLayout;
    // Only lamp 0 starts lit; WizardClapFlash later moves the light one lamp per clap.
    for (size_t i = 0; i < ClapLights.size(); ++i) {
        auto* lamp = new QFrame(rhythmPage);
        // Named Shape1, Shape2 and so on, counting from 1.
        lamp->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        lamp->setFixedSize(22, 22);
        ClapLights[i] = lamp;
        SetLampColour(lamp, i == 0);
        lamps->addWidget(lamp);
    }
    lamps->addStretch();
    QLabel *high3 = nullptr, *low3 = nullptr;
    QGroupBox* GroupBox1 = SensitivityGroup(rhythmPage, TrackBar3, high3, low3);
    TrackBar3->setObjectName("TrackBar3");
    rhythm.layout->addWidget(clapText);
    rhythm.layout->addWidget(lampsCaption);
    rhythm.layout->addLayout(lamps);
    rhythm.layout->addWidget(GroupBox1);
    rhythm.layout->addStretch();

    // Step text and navigation.
    auto* buttons = new QHBoxLayout;
    Label19 = new QLabel(this);
    Label19->setObjectName("Label19");
    Button_Back = new QPushButton(this);
    Button_Back->setObjectName("Button_Back");
    Button_next = new QPushButton(this);
    Button_next->setObjectName("Button_next");
    // As the default button, Next is what Enter presses, so Enter moves to the next page.
    Button_next->setDefault(true);
    buttons->addWidget(Label19, 1);
    buttons->addWidget(Button_Back);
    buttons->addWidget(Button_next);
    right->addLayout(buttons);

    // Texts of the wizard's group of the language file.
    TIdentifierTable& table = LanguageIdentifierTable();
    // Registers one text under the wizard's language group with the key "TMicrophoneWizard." plus
    // the name; passing this as the owner lets the destructor drop all of them with one
    // RemoveOwner call.
    auto add = [&](int id, const char* name, TLanguageSetter set, TLanguageDecoration d = TLanguageDecoration::None) {
        table.Add(LanguageGroupMicrophoneWizard, id, std::string("TMicrophoneWizard.") + name, d, std::move(set), this);
    };
    // Factories for setters that put a converted text into a label, or into a group box title.
    auto label = [](QLabel* l) { return [l](const LangString& t) { l->setText(T(t)); }; };
    auto group = [](QGroupBox* g) { return [g](const LangString& t) { g->setTitle(T(t)); }; };
    add(5600, "Caption", [this](const LangString& t) { setWindowTitle(T(t)); });
    add(5604, "Label5", label(welcome.heading));
    // The welcome text is formatted with the page count before it is shown.
    add(5605, "Label20", FormattedTarget({PageCount}, label(welcomeText)));
    add(5606, "Label1", label(connectText));
    add(5607, "Label2", label(beginText));
    add(5609, "Label21", label(level.heading));
    add(5610, "Label3", label(mixerText));
    add(5611, "Label4", label(speakText));
    add(5612, "Button1", [this](const LangString& t) { Button1->setText(T(t)); });
    add(5615, "Label26", label(sound.heading));
    add(5616, "Label8", label(soundText));
    // Id 5617 serves both sensitivity groups, and ids 183 and 182 serve the end labels of both
    // sliders, so each shared text is registered twice under different keys.
    add(5617, "GroupBox2", group(GroupBox2));
    add(5617, "GroupBox1", group(GroupBox1));
    add(5618, "Label9", label(toneHeard));
    add(183, "Label15", label(high2));
    add(182, "Label17", label(low2));
    add(183, "Label16", label(high3));
    add(182, "Label18", label(low3));
    add(5620, "Label28", label(harmonics.heading));
    add(5621, "Label11", label(harmonicsText));
    add(5622, "Label12", label(harmonicsCaption), TLanguageDecoration::Colon);
    // Ids 5623, 5624 and 5625 fill items 0, 1 and 2 in that order.
    for (int i = 0; i < 3; ++i)
        add(5623 + i, "ComboBox1.Items", [this, i](const LangString& t) { ComboBox1->setItemText(i, T(t)); });
    add(5626, "GroupBox6", group(GroupBox6));
    add(5628, "Label31", label(transposition.heading));
    add(5629, "Label13", label(transpositionText));
    add(5631, "Label22", label(micTransposition));
    add(5630, "Label23", label(semitones), TLanguageDecoration::Colon);
    add(5633, "Label33", label(rhythm.heading));
    add(5634, "Label24", label(clapText));
    add(5635, "Label25", label(lampsCaption), TLanguageDecoration::Colon);

    connect(Button_next, &QPushButton::clicked, this, [this] { Button_nextClick(); });
    connect(Button_Back, &QPushButton::clicked, this, [this] { Button_BackClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Each sensitivity slider stores its own value.
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
    connect(TrackBar3, &QSlider::valueChanged, this, [this] { TrackBar3Change(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int position) {
        Settings.ConcertPitch = uint16_t(position);
        MicrophoneInput().SetConcertPitch(uint16_t(position));
    });
    // activated fires only on a choice made by the user, not on setCurrentIndex, so loading the
    // stored index in PrepareToShow writes nothing back.
    connect(ComboBox1, &QComboBox::activated, this, [](int index) {
        Settings.Harmonics = uint16_t(index);
        SetFourHarmonics(index);
    });
    // The list runs from +12 down, so index i stores 12 - i semitones: index 0 stores 12, index 12
    // stores 0 and index 38 stores -26.
    connect(ComboBox2, &QComboBox::activated, this, [](int index) { Settings.Transposition = int8_t(12 - index); });
    // valueChanged also fires when the value is set in code, which is why PrepareToShow blocks
    // signals while it loads this field.
    connect(Edit20, &QSpinBox::valueChanged, this, [](int value) { Settings.PitchTransposition = int16_t(value); });
}

// Drops every language setter registered with this dialog as owner, so no stored lambda is left
// pointing into the destroyed widgets.
TMicrophoneWizard::~TMicrophoneWizard() { LanguageIdentifierTable().RemoveOwner(this); }

// Adds one item for each transposition from +12 down to -26 semitones, 39 in all. Each item shows
// the signed amount, the tone reached from base pitch 36, and the instrument name for that amount.
// ShowMicrophoneWizard calls it after the language file has loaded.
void TMicrophoneWizard::FillTranspositionList()
{
    ComboBox2->clear();
    for (int k = 12; k >= -26; --k) {
        // For k = -2 the pitch is 34, and 34 % 12 = 10 picks the flat spelling; since k stops at
        // -26, the pitch never drops below 10 and the modulo never sees a negative value.
        const int pitch = k + 36;
        const std::string name = SignedIntToStr(k) + " ("
            + PitchToneName(pitch, FlatSpelling[size_t(pitch % 12)].accidental) + ") " + TransposingInstrumentNames[k];
        ComboBox2->addItem(T(name));
    }
}

// Does nothing while the analyzer is closed, so neither the setting nor the analyzer changes.
// Otherwise it stores the slider position and passes all three analyzer parameters at once, taking
// the other two from Settings.
void TMicrophoneWizard::TrackBar2Change()
{
    if (!MicrophoneInput().AnalyzerOpen())
        return;
    Settings.MicPitchSensitivity = uint8_t(TrackBar2->value());
    SetAnalyzerParameters(Settings.MicOnsetSensitivity, Settings.MicPitchSensitivity, Settings.MicLongFft != 0);
}

// The same steps as TrackBar2Change, for the onset sensitivity set on the claps page.
void TMicrophoneWizard::TrackBar3Change()
{
    if (!MicrophoneInput().AnalyzerOpen())
        return;
    Settings.MicOnsetSensitivity = uint8_t(TrackBar3->value());
    SetAnalyzerParameters(Settings.MicOnsetSensitivity, Settings.MicPitchSensitivity, Settings.MicLongFft != 0);
}

// Resets the kept dialog before each showing: controls loaded from Settings, first page shown,
// level bar cleared, and pitch capture started. That capture runs until Next switches it to clap
// mode or ShowMicrophoneWizard stops it after the dialog closes.
void TMicrophoneWizard::PrepareToShow()
{
    TrackBar2->setValue(Settings.MicPitchSensitivity);
    TrackBar3->setValue(Settings.MicOnsetSensitivity);
    // A stored value outside 0..2 falls back to item 0.
    ComboBox1->setCurrentIndex(Settings.Harmonics <= 2 ? Settings.Harmonics : 0);
    // A stored 0 counts as unset and is shown as 440.0 Hz.
    TrackBar1->setValue(Settings.ConcertPitch == 0 ? 4400 : Settings.ConcertPitch);
    PageControl1->setCurrentIndex(0);
    Button_Back->setEnabled(false);
    // Reverses the ComboBox2 handler: a stored transposition t selects index 12 - t, e.g. -2
    // selects 14.
    ComboBox2->setCurrentIndex(12 - Settings.Transposition);
    // The transposition field shows the stored transposition of microphone tones.
    Edit20->blockSignals(true);
    Edit20->setValue(Settings.PitchTransposition);
    Edit20->blockSignals(false);
    ProgressBar1->setValue(0);
    UpdateWizardButtons();
    StartMicrophoneInput(CaptureWizardPitch);
}

int TMicrophoneWizard::PageIndex() const { return PageControl1->currentIndex(); }

// Back is disabled on the first page, Next shows the finish text on the last page, and the step
// text is one-based, e.g. index 2 reads as step 3.
void TMicrophoneWizard::UpdateWizardButtons()
{
    const int page = PageIndex();
    Button_Back->setEnabled(page > 0);
    Button_Back->setText(T(LangText5113));
    Button_next->setText(page == PageCount - 1 ? T(LangText5115) : T(LangText5112));
    Label19->setText(T(FormatLanguageText(LangText5602, {page + 1, PageCount})));
}

// On the last page, Next accepts the dialog. On any other page it moves forward, and when it
// reaches the last page it stops capture and restarts it in clap mode.
void TMicrophoneWizard::Button_nextClick()
{
    if (PageIndex() == PageCount - 1) {
        accept();
        return;
    }
    PageControl1->setCurrentIndex(PageIndex() + 1);
    if (PageIndex() == PageCount - 1) {
        StopMicrophoneInput();
        StartMicrophoneInput(CaptureWizardClap);
    }
    UpdateWizardButtons();
}

// Leaving the last page first switches capture back to pitch mode; on the first page the index
// stays put and only the buttons refresh.
void TMicrophoneWizard::Button_BackClick()
{
    if (PageIndex() == PageCount - 1) {
        StopMicrophoneInput();
        StartMicrophoneInput(CaptureWizardPitch);
    }
    if (PageIndex() > 0)
        PageControl1->setCurrentIndex(PageIndex() - 1);
    UpdateWizardButtons();
}

void TMicrophoneWizard::Button1Click()
{
    // The hint appears only when none of the listed mixer programs could be started.
    if (!OpenRecordingMixer())
        ShowMessage("No mixer program was found. Install one, for example pavucontrol, to choose the "
                    "microphone and its volume.");
}

// A note below 1 means no tone, and both labels show "-"; otherwise they show the note name and
// the frequency to one decimal. The harmonics and transposition pages copy the pitch page's tone
// label, so all three tone displays show the same text.
void TMicrophoneWizard::WizardShowPitch(int note, double frequency)
{
    if (note < 1) {
        Label6->setText(QStringLiteral("-"));
        Label7->setText(QStringLiteral("-"));
    } else {
        Label6->setText(T(MidiNoteName(note, true)));
        Label7->setText(
            QString::fromStdString(Format(FrequencyFormat, {QString::number(frequency, 'f', 1).toStdString()})));
    }
    Label10->setText(Label6->text());
    Label14->setText(Label6->text());
}

// Turns the lit lamp off and the next one on, going from lamp 7 back to lamp 0.
void TMicrophoneWizard::WizardClapFlash()
{
    SetLampColour(ClapLights[size_t(ClapLightIndex)], false);
    ClapLightIndex = (ClapLightIndex + 1) % 8;
    SetLampColour(ClapLights[size_t(ClapLightIndex)], true);
}

void TMicrophoneWizard::ShowLevel(int level) { ProgressBar1->setValue(level); }

// ---------------------------------------------------------------- the program's wizard

TMicrophoneWizard* MicrophoneWizard() { return FindDialog<TMicrophoneWizard>(); }
bool MicrophoneWizardCreated() { return MicrophoneWizard() != nullptr; }

void DestroyMicrophoneWizard() { FreeDialog<TMicrophoneWizard>(); }

// Creates the wizard once and keeps it for later calls; only that first creation sets button
// heights, loads the language group, fills the transposition list and copies the parent's font. If
// creation or setup fails, it shows a message, frees the dialog where one was made, restores the
// wait cursor and returns. An error in PrepareToShow is only reported, and the wizard still opens.
// OK marks the microphone as configured, and capture is stopped however the dialog closes.
void ShowMicrophoneWizard(TLanguageHost& host, QWidget* parent)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TMicrophoneWizard* wizard = MicrophoneWizard();
    if (!wizard) {
        try {
            wizard = &KeepDialog(new TMicrophoneWizard(parent));
        } catch (...) {
            wizard = nullptr;
        }
        if (!wizard) {
            ShowMessage("Could not open Microphone tuner");
            QApplication::restoreOverrideCursor();
            return;
        }
        try {
            NormalizeButtonHeights(wizard);
            std::string language = Settings.Language.str();
            const std::string file = FindLanguageFile(LanguagePath, language);
            // When no file is found for the language, the path is built from the language name
            // plus ".lan".
            LoadLanguage(host, file.empty() ? LanguagePath + language + ".lan" : file, LanguageGroupMicrophoneWizard);
            wizard->FillTranspositionList();
            if (parent)
                wizard->setFont(parent->font());
        } catch (const std::exception& e) {
            ShowMessage(std::string("error loading Microphone tuner\n") + e.what());
            DestroyMicrophoneWizard();
            QApplication::restoreOverrideCursor();
            return;
        }
    }
    try {
        wizard->PrepareToShow();
    } catch (const std::exception& e) {
        ShowMessage(std::string("error loading Microphone tuner\n") + e.what());
    }
    QApplication::restoreOverrideCursor();
    // ExecModal receives 1 for OK and 2 for any other way of closing.
    const int result = ExecModal("TMicrophoneWizard", [wizard] { return wizard->exec() == QDialog::Accepted ? 1 : 2; });
    if (result == 1)
        Settings.MicrophoneConfigured = 1;
    StopMicrophoneInput();
}

// Each of these capture callbacks forwards only while the wizard exists, so one that arrives
// before creation or after DestroyMicrophoneWizard does nothing.
void WizardShowPitch(int note, double frequency)
{
    if (TMicrophoneWizard* wizard = MicrophoneWizard())
        wizard->WizardShowPitch(note, frequency);
}

void WizardClapFlash()
{
    if (TMicrophoneWizard* wizard = MicrophoneWizard())
        wizard->WizardClapFlash();
}

void WizardShowLevel(int level)
{
    if (TMicrophoneWizard* wizard = MicrophoneWizard())
        wizard->ShowLevel(level);
}

// Tries the programs in list order and stops at the first one that is found on the search path and
// starts; the detached process keeps running after the wizard closes. Returns false when none of
// them starts.
bool OpenRecordingMixer()
{
    // A fixed list of mixer programs with fixed arguments; nothing from outside reaches the command.
    static const std::pair<const char*, QStringList> programs[] = {
        {"pavucontrol", {QStringLiteral("--tab=4")}},
        {"pwvucontrol", {}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"kmix", {}},
        {"xfce4-mixer", {}},
    };
    for (const auto& [name, arguments] : programs) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty() && QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

} // namespace kv
