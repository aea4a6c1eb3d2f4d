// The microphone wizard, the guitar tuner and the custom tuning editor, reached from the main
// window's menu, with sound fed through the analyzer library's feed source.
#include "switching_test_support.h"
#include "common/main_window_probe.h"

#include "core/code_page.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/microphone_input.h"
#include "shell/main_window/menu_bar.h"
#include "shell/microphone/guitar_tuner.h"
#include "shell/microphone/microphone_wizard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::test {
namespace {

constexpr int Rate = 11025;
constexpr int Buffer = TONESCAN_PITCH_HOP; // what the device delivers between two frames

// A sung vowel-like tone: harmonics falling 12 dB per octave.
std::vector<int16_t> Sung(double f, int samples, double amplitude = 8000.0)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        double x = 0.0;
        for (int k = 1; k * f < 4000.0; ++k)
            x += std::sin(2.0 * std::numbers::pi * k * f * i / Rate + 0.7 * k) / (k * k);
        out[size_t(i)] = static_cast<int16_t>(std::lround(amplitude * x));
    }
    return out;
}

class MicrophoneTools : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        std::string error;
        ASSERT_TRUE(library.Load(error)) << error;
        // The program's instance loads the same library: its input becomes the feed.
        library.Api()->setsource(TONESCAN_SOURCE_FEED);
        Settings.MicrophoneConfigured = 1;
        Settings.MicPitchSensitivity = 3;
        Settings.MicOnsetSensitivity = 2;
        // The program's English texts.
        savedLanguagePath = LanguagePath;
        LanguagePath = KV_SOURCE_RESOURCES "/Language/";
        Settings.Language = "English";
        ASSERT_NO_FATAL_FAILURE(LoadEnglishTexts(LanguagePath + "English.LAN"));
    }
    void TearDown() override
    {
        StopMicrophoneInput();
        DestroyMicrophoneWizard();
        DestroyGuitarTuner();
        DestroyGuitarCustomTuner();
        MicrophoneInput().CloseAnalyzer();
        library.Api()->setsource(TONESCAN_SOURCE_DEVICE);
        LanguagePath = savedLanguagePath;
        LanguageIdentifierTable().RemoveOwner(nullptr);
        ShellWindow::TearDown();
    }

    // Feeds the samples hop by hop and lets the main window handle what the analyzer posted.
    void Feed(const std::vector<int16_t>& samples)
    {
        for (size_t i = 0; i < samples.size(); i += Buffer) {
            const int n = int(std::min<size_t>(Buffer, samples.size() - i));
            library.Api()->feed(samples.data() + i, n, fedNs);
            fedNs += int64_t(n) * 1000000000 / Rate;
            QCoreApplication::sendPostedEvents();
        }
    }

    QAction* Command(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }

    TonescanLibrary library;
    std::string savedLanguagePath;
    int64_t fedNs = 1'000'000'000;
};

TEST_F(MicrophoneTools, TheWizardRunsFromItsMenuItemAndFinishingMarksTheMicrophoneConfigured)
{
    Settings.MicrophoneConfigured = 0;
    QAction* wizardItem = Command("Action_MicrophoneTuneWiz");
    ASSERT_NE(wizardItem, nullptr);
    dialogs.AnswerModal(2); // closed by its close box
    wizardItem->trigger();
    ASSERT_NE(MicrophoneWizard(), nullptr);
    EXPECT_EQ(Settings.MicrophoneConfigured, 0);
    EXPECT_EQ(MicrophoneInput().CaptureType(), 0); // capture stops however the wizard closes
    TMicrophoneWizard* first = MicrophoneWizard();
    dialogs.AnswerModal(1); // finished
    wizardItem->trigger();
    EXPECT_EQ(MicrophoneWizard(), first); // created once
    EXPECT_EQ(Settings.MicrophoneConfigured, 1);
    int wizardRuns = 0;
    for (const ShownDialog& d : dialogs.shown())
        wizardRuns += d.kind == ShownDialog::Modal && d.text == "TMicrophoneWizard";
    EXPECT_EQ(wizardRuns, 2);
}

TEST_F(MicrophoneTools, TheStepsShowLevelToneAndClapsAndSwitchBetweenPitchAndClapCapture)
{
    dialogs.AnswerModal(2);
    Command("Action_MicrophoneTuneWiz")->trigger();
    TMicrophoneWizard* wizard = MicrophoneWizard();
    ASSERT_NE(wizard, nullptr);
    // Opening again as the dialog does: the first page, pitch capture.
    wizard->PrepareToShow();
    ASSERT_TRUE(MicrophoneInput().AnalyzerOpen());
    EXPECT_EQ(MicrophoneInput().CaptureType(), 20);
    EXPECT_EQ(wizard->PageIndex(), 0);
    EXPECT_FALSE(wizard->Button_Back->isEnabled());
    EXPECT_EQ(wizard->Label19->text().toStdString(), "Step 1 of 6");

    // Step 3: a sung A4 shows its name and frequency on steps 3, 4 and 5, and the level bar moves.
    for (int i = 0; i < 2; ++i)
        wizard->Button_next->click();
    EXPECT_EQ(wizard->PageIndex(), 2);
    Feed(Sung(440.0, TONESCAN_PITCH_FRAME + 2 * Buffer));
    EXPECT_EQ(wizard->Label6->text().toStdString(), MidiNoteName(69, true));
    const QString frequency = wizard->Label7->text();
    ASSERT_TRUE(frequency.endsWith(QStringLiteral(" Hz"))) << frequency.toStdString();
    EXPECT_NEAR(frequency.chopped(3).toDouble(), 440.0, 0.3);
    EXPECT_EQ(wizard->Label10->text(), wizard->Label6->text());
    EXPECT_EQ(wizard->Label14->text(), wizard->Label6->text());
    EXPECT_GT(wizard->ProgressBar1->value(), 0);
    // Silence: no tone.
    Feed(std::vector<int16_t>(2 * TONESCAN_PITCH_FRAME, 0));
    EXPECT_EQ(wizard->Label6->text().toStdString(), "-");
    EXPECT_EQ(wizard->Label7->text().toStdString(), "-");

    // Step 6 listens for claps; each clap moves the green light one place; Back returns to pitches.
    for (int i = 0; i < 3; ++i)
        wizard->Button_next->click();
    EXPECT_EQ(wizard->PageIndex(), 5);
    EXPECT_EQ(MicrophoneInput().CaptureType(), 21);
    EXPECT_EQ(wizard->Button_next->text().toStdString(), LanguageToDisplay(LangText5115).toStdString());
    EXPECT_EQ(wizard->Label19->text().toStdString(), "Step 6 of 6");
    const int before = wizard->ClapLightIndex;
    std::vector<int16_t> clap(Rate, 0);
    for (int i = 5000; i < 5400; ++i)
        clap[size_t(i)] = static_cast<int16_t>(((i * 7919) % 2001 - 1000) * 12);
    Feed(clap);
    EXPECT_EQ(wizard->ClapLightIndex, (before + 1) % 8);
    wizard->Button_Back->click();
    EXPECT_EQ(MicrophoneInput().CaptureType(), 20);
    EXPECT_EQ(wizard->PageIndex(), 4);
}

TEST_F(MicrophoneTools, NineClapsLeaveTheSecondLightLit)
{
    dialogs.AnswerModal(2);
    Command("Action_MicrophoneTuneWiz")->trigger();
    TMicrophoneWizard* wizard = MicrophoneWizard();
    for (int i = 0; i < 9; ++i)
        wizard->WizardClapFlash();
    EXPECT_EQ(wizard->ClapLightIndex, 1);
}

TEST_F(MicrophoneTools, EachSensitivitySliderStoresItsOwnValueWhileTheAnalyzerIsOpen)
{
    Settings.MicPitchSensitivity = 4;
    Settings.MicOnsetSensitivity = 1;
    dialogs.AnswerModal(2);
    Command("Action_MicrophoneTuneWiz")->trigger();
    TMicrophoneWizard* wizard = MicrophoneWizard();
    ASSERT_TRUE(MicrophoneInput().AnalyzerOpen());
    // Opening loads both sliders and changes neither stored value.
    EXPECT_EQ(wizard->TrackBar2->value(), 4);
    EXPECT_EQ(wizard->TrackBar3->value(), 1);
    EXPECT_EQ(Settings.MicPitchSensitivity, 4);
    EXPECT_EQ(Settings.MicOnsetSensitivity, 1);
    // Opening with other stored values: still neither slider writes the other's value.
    Settings.MicPitchSensitivity = 0;
    Settings.MicOnsetSensitivity = 6;
    wizard->PrepareToShow();
    EXPECT_EQ(Settings.MicPitchSensitivity, 0);
    EXPECT_EQ(Settings.MicOnsetSensitivity, 6);
    wizard->TrackBar2->setValue(5);
    EXPECT_EQ(Settings.MicPitchSensitivity, 5);
    EXPECT_EQ(Settings.MicOnsetSensitivity, 6);
    wizard->TrackBar3->setValue(2);
    EXPECT_EQ(Settings.MicOnsetSensitivity, 2);
    EXPECT_EQ(Settings.MicPitchSensitivity, 5);
    StopMicrophoneInput();
}

TEST_F(MicrophoneTools, TranspositionAndHarmonicsAreStoredAsChosen)
{
    Settings.Transposition = -2;
    dialogs.AnswerModal(2);
    Command("Action_MicrophoneTuneWiz")->trigger();
    TMicrophoneWizard* wizard = MicrophoneWizard();
    ASSERT_EQ(wizard->ComboBox2->count(), 39);
    EXPECT_EQ(wizard->ComboBox2->currentIndex(), 14);
    struct Case {
        int item;
        int transposition;
    };
    for (const Case c : {Case{0, 12}, Case{12, 0}, Case{38, -26}}) {
        wizard->ComboBox2->setCurrentIndex(c.item);
        emit wizard->ComboBox2->activated(c.item);
        EXPECT_EQ(int(Settings.Transposition), c.transposition) << c.item;
    }
    EXPECT_TRUE(wizard->ComboBox2->itemText(0).startsWith(QStringLiteral("+12 (")));
    for (int choice : {1, 2, 0}) {
        wizard->ComboBox1->setCurrentIndex(choice);
        emit wizard->ComboBox1->activated(choice);
        EXPECT_EQ(int(Settings.Harmonics), choice);
    }
    wizard->Edit20->setValue(-5);
    EXPECT_EQ(int(Settings.PitchTransposition), -5);
    Settings.PitchTransposition = 0;
}

TEST_F(MicrophoneTools, TheWizardRunsBeforeTheFirstSwitchToMicrophoneInput)
{
    window->ChangeExercise(12);
    Settings.MicrophoneConfigured = 0;
    dialogs.AnswerModal(1);
    CommandAction(*window, "Action_AnswerInput_Microphone")->setChecked(true);
    window->Action_AnswerInput_MicrophoneExecute(CommandAction(*window, "Action_AnswerInput_Microphone"));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown()[0].text, "TMicrophoneWizard");
    EXPECT_EQ(Settings.MicrophoneConfigured, 1);
    EXPECT_EQ(MicrophoneInput().CaptureType(), 12); // then the exercise listens
    CommandAction(*window, "Action_AnswerInput_Microphone")->setChecked(false);
    window->Action_AnswerInput_MicrophoneExecute(CommandAction(*window, "Action_AnswerInput_Microphone"));
    // Configured: switching on again runs no wizard.
    dialogs.clear();
    CommandAction(*window, "Action_AnswerInput_Microphone")->setChecked(true);
    window->Action_AnswerInput_MicrophoneExecute(CommandAction(*window, "Action_AnswerInput_Microphone"));
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(MicrophoneInput().CaptureType(), 12);
}

// Marking note lengths needs the keyboard's claps: switching it on in rhythm imitation turns
// microphone answers off as the item would, and the item stays unavailable while it is on.
TEST_F(MicrophoneTools, EvaluatingNoteLengthsSwitchesMicrophoneAnswersOff)
{
    window->ChangeExercise(4);
    QAction* lengths = CommandAction(*window, "Menub_EvaluateNoteLength");
    QAction* microphone = CommandAction(*window, "Action_AnswerInput_Microphone");
    ASSERT_TRUE(lengths && microphone);
    if (lengths->isChecked())
        lengths->trigger();
    ASSERT_TRUE(microphone->isEnabled());
    microphone->trigger();
    ASSERT_TRUE(microphone->isChecked());
    ASSERT_GT(MicrophoneInput().CaptureType(), 0);
    lengths->trigger();
    EXPECT_TRUE(lengths->isChecked());
    EXPECT_FALSE(microphone->isChecked());
    EXPECT_FALSE(microphone->isEnabled());
    EXPECT_EQ(MicrophoneInput().CaptureType(), 0);
    lengths->trigger();
    EXPECT_TRUE(microphone->isEnabled());
}

TEST_F(MicrophoneTools, ASungIntervalReachesTheIntervalSingingScreenAsTwoNotes)
{
    std::vector<int> heard;
    MainWindowProbe::ScreenCalls(*window, 12).MicrophoneTone = [&](int note) { heard.push_back(note); };
    ASSERT_TRUE(StartMicrophoneInput(12));
    // C4 then G4 (a fifth up), one second each, sung at about -12 dBFS.
    std::vector<int16_t> interval = Sung(261.63, Rate, 7000.0);
    const std::vector<int16_t> upper = Sung(392.00, Rate, 7000.0);
    interval.insert(interval.end(), upper.begin(), upper.end());
    Feed(interval);
    StopMicrophoneInput();
    // The notes named in order, each once: the lower tone, then the upper one a fifth above.
    std::vector<int> named;
    for (int note : heard)
        if (note >= 10 && (named.empty() || named.back() != note))
            named.push_back(note);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0], 60);
    EXPECT_EQ(named[1] - named[0], 7);
    // A message every hop, and no gap once the first note is named (a gap would end the held tone
    // and hold it again).
    ASSERT_GT(heard.size(), size_t(2 * Rate / Buffer - 8));
    std::vector<int> runs;
    for (int note : heard)
        if ((note != 0 || !runs.empty()) && (runs.empty() || runs.back() != note))
            runs.push_back(note);
    EXPECT_EQ(runs, (std::vector<int>{60, 67}));
}

TEST_F(MicrophoneTools, ASteadyToneHoldsTheTunersNeedleStill)
{
    // A message every hop: a steady A4 15 cents sharp keeps the tuner's needle within a cent.
    QAction* tunerItem = Command("TBXItem69");
    ASSERT_NE(tunerItem, nullptr);
    dialogs.AnswerModal(1);
    tunerItem->trigger();
    ASSERT_TRUE(StartMicrophoneInput(22));
    const std::vector<int16_t> a4 = Sung(440.0 * std::pow(2.0, 15.0 / 1200.0), Rate);
    TTunerFace* face = GuitarTuner()->PaintBox1;
    std::vector<int> cents;
    for (size_t i = 0; i + Buffer <= a4.size(); i += Buffer) {
        Feed(std::vector<int16_t>(a4.begin() + long(i), a4.begin() + long(i + Buffer)));
        if (face->Note() == 69)
            cents.push_back(face->Cents());
    }
    ASSERT_GT(cents.size(), size_t(Rate / Buffer - 6));
    const auto [low, high] = std::minmax_element(cents.begin(), cents.end());
    EXPECT_NEAR(*low, 15, 1);
    EXPECT_LE(*high - *low, 1);
}

TEST_F(MicrophoneTools, TheTunerShowsA440AsAAtZeroCentsWithTheNeedleStraightUp)
{
    QAction* tunerItem = Command("TBXItem69");
    ASSERT_NE(tunerItem, nullptr);
    dialogs.AnswerModal(1);
    tunerItem->trigger();
    ASSERT_NE(GuitarTuner(), nullptr);
    EXPECT_EQ(MicrophoneInput().CaptureType(), 0); // stopped when the tuner closed
    // While it listens (as the open tuner does), a 440 Hz tone shows as A at 0 cents.
    ASSERT_TRUE(StartMicrophoneInput(22));
    Feed(Sung(440.0, TONESCAN_PITCH_FRAME + 2 * Buffer));
    TTunerFace* face = GuitarTuner()->PaintBox1;
    EXPECT_EQ(face->Note(), 69);
    EXPECT_EQ(face->Cents(), 0);
    EXPECT_EQ(face->NoteText().toStdString(), MidiNoteName(69, false));
    EXPECT_EQ(face->CentsText().toStdString(), "0 \u00A2"); // cents, not per cent
    const QImage picture = face->grab().toImage();
    const QColor needle = picture.pixelColor(144, 60);
    EXPECT_GT(needle.red(), 150);
    EXPECT_LT(needle.green(), 100);
    // A tone 20 cents sharp tilts the needle to the right; below C2 the face shows no tone.
    face->ShowPitch(69, 20);
    EXPECT_EQ(face->CentsText().toStdString(), "+20 \u00A2");
    face->ShowPitch(35, 0);
    EXPECT_TRUE(face->NoteText().isEmpty());
    EXPECT_TRUE(face->CentsText().isEmpty());
}

TEST_F(MicrophoneTools, TheCustomTuningEditorShowsSoundingPitchAndKeepsTheStringsInOrder)
{
    const uint8_t defaultTuning[9] = {6, 76, 71, 67, 62, 57, 52, 0, 0};
    std::copy(std::begin(defaultTuning), std::end(defaultTuning), Settings.CustomTuning);
    Settings.CustomTuningLower = 1;
    // The custom tuning's item of the tuning menu opens the editor.
    QAction* item = Command("Menub_GuitarTuning12");
    ASSERT_NE(item, nullptr);
    dialogs.AnswerModal(1); // OK without changes
    item->trigger();
    TGuitarCustomTuner* editor = GuitarCustomTuner();
    ASSERT_NE(editor, nullptr);
    const int shown[6] = {40, 45, 50, 55, 59, 64};
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(editor->ColumnNote(c), shown[c - 1]) << c;
    EXPECT_FALSE(editor->ColumnVisible(7));
    EXPECT_TRUE(std::equal(std::begin(defaultTuning), std::end(defaultTuning), Settings.CustomTuning));
    EXPECT_EQ(Settings.CustomTuningLower, 1);

    // An up-down stops at its neighbours; the leftmost has only its own minimum 24, the rightmost 84.
    EXPECT_FALSE(editor->UpDown1ChangingEx(2, 39)); // below its left neighbour 40
    EXPECT_TRUE(editor->UpDown1ChangingEx(2, 50));  // equal to its right neighbour
    EXPECT_FALSE(editor->UpDown1ChangingEx(2, 51));
    EXPECT_TRUE(editor->UpDown1ChangingEx(1, 24));
    EXPECT_TRUE(editor->UpDown1ChangingEx(6, 84));
    editor->StringColumns[2].upDown->Down->click();
    EXPECT_EQ(editor->ColumnNote(2), 44);
    for (int i = 0; i < 10; ++i)
        editor->StringColumns[2].upDown->Up->click();
    EXPECT_EQ(editor->ColumnNote(2), 50); // held at its right neighbour

    // A seventh string: the columns show strings 7..1, every earlier note one column to the right.
    editor->Load(Settings.CustomTuning, true);
    editor->Edit_Strings->setValue(7);
    EXPECT_TRUE(editor->ColumnVisible(7));
    EXPECT_EQ(editor->ColumnNote(1), 24); // string 7 had no note: the lowest an up-down takes
    for (int c = 2; c <= 7; ++c)
        EXPECT_EQ(editor->ColumnNote(c), shown[c - 2]) << c;

    // Cancel changes nothing.
    dialogs.AnswerModal(2);
    item->trigger();
    EXPECT_TRUE(std::equal(std::begin(defaultTuning), std::end(defaultTuning), Settings.CustomTuning));
}

} // namespace
} // namespace kv::test
