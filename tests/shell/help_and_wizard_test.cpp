// The help window opened by context, keyword and from the menus; the configuration wizard.
#include "shell/settings/config_wizard.h"
#include "common/main_window_probe.h"
#include "shell/windows/help_viewer.h"

#include "shell/microphone/guitar_tuner.h"
#include "shell/microphone/microphone_wizard.h"

#include "core/language_loader.h"
#include "core/registry_values.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "shell/main_window/menu_bar.h"
#include "shell/windows/program_dialogs.h"
#include "switching_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include "core/code_page.h"
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace kv::test {
namespace {

// KV_HELP_DIR comes from the build. This is the English help collection that the fixture loads.
const std::string kHelp = KV_HELP_DIR "/English/English.qhc";

class Help : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        // The help file is set for each test. TearDown closes the window and clears the file, so
        // later tests never find a help window left open.
        SetHelpFile(kHelp);
    }
    void TearDown() override
    {
        CloseHelp();
        SetHelpFile({});
        ShellWindow::TearDown();
    }
    // Gives an empty string when no help window is open, so checks can run before anything is
    // shown.
    QString Page() const { return HelpWindow() ? HelpWindow()->CurrentPage() : QString(); }
};

TEST_F(Help, F1OpensThePageOfEveryExercise)
{
    // The index is the exercise number passed to ChangeExercise; exercise 0 is the exercise menu.
    const char* pages[13] = {"exercise_menu.html",          "chord_identification.html", "interval_identification.html",
                             "interval_comparison.html",    "rhythm_imitation.html",     "rhythm_reading.html",
                             "rhythm_error_detection.html", "chord_inversions.html",     "scales.html",
                             "melodic_dictation.html",      "chord_progressions.html",   "rhythm_dictation.html",
                             "interval_singing.html"};
    for (int n = 0; n <= 12; ++n) {
        window->ChangeExercise(n);
        CommandAction(*window, "Action_HelpContext")->trigger();
        EXPECT_EQ(Page().toStdString(), pages[n]) << n;
        // Non-empty text shows that the page content loaded, not only that its name was set.
        EXPECT_FALSE(HelpWindow()->Browser()->toPlainText().isEmpty()) << n;
    }
}

TEST_F(Help, ContextNumbersKeywordsAndTheContents)
{
    // Two context numbers, 10027 and 10023, both lead to results.html.
    const std::pair<int, const char*> contexts[] = {
        {10002, "interval_comparison.html"},
        {10019, "exercise_menu.html"},
        {10021, "program_settings.html"},
        {10016, "keys_dialog.html"},
        {10020, "chord_editor.html"},
        {10039, "keyboard_shortcuts.html"},
        {10042, "theory_intervals.html"},
        {10044, "theory_scales.html"},
        {10046, "theory_progressions.html"},
        {10013, "exercise_setup.html"},
        {10036, "export_import.html"},
        {10027, "results.html"},
        {10023, "results.html"},
        {10028, "csv_export.html"},
    };
    for (auto [context, page] : contexts) {
        EXPECT_TRUE(HelpContext(context)) << context;
        EXPECT_EQ(Page().toStdString(), page) << context;
    }
    // A context number with no mapping returns false.
    EXPECT_FALSE(HelpContext(4711));
    EXPECT_TRUE(HelpKeyword("mixer"));
    EXPECT_EQ(Page(), "program_settings.html");
    EXPECT_TRUE(HelpTopic("theory_chords.html"));
    EXPECT_EQ(Page(), "theory_chords.html");
    // The contents menu item always lands on index.html, whatever page was showing before.
    CommandAction(*window, "Menub_HelpContents")->trigger();
    EXPECT_EQ(Page(), "index.html");
}

TEST_F(Help, ThePagesShowTheirScreenshots)
{
    // tutor.html appears three times because it shows three screenshots.
    std::vector<std::pair<std::string, std::string>> pictures = {
        {"exercise_menu.html", "images/start_page.png"},
        {"tutor.html", "images/lesson_introduction.png"},
        {"tutor.html", "images/end_of_lesson.png"},
        {"tutor.html", "images/high_scores.png"},
        {"program_settings.html", "images/program_settings.png"},
        {"configuration_wizard.html", "images/configuration_wizard.png"},
    };
    // Every exercise's page shows its screen.
    for (const char* exercise :
         {"interval_comparison", "interval_identification", "interval_singing", "chord_identification",
          "chord_inversions", "chord_progressions", "scales", "rhythm_reading", "rhythm_imitation", "rhythm_dictation",
          "rhythm_error_detection", "melodic_dictation"})
        pictures.emplace_back(std::string(exercise) + ".html", "images/" + std::string(exercise) + ".png");
    for (const auto& [page, picture] : pictures) {
        ASSERT_TRUE(HelpTopic(QString::fromStdString(page))) << page;
        QTextBrowser* browser = HelpWindow()->Browser();
        EXPECT_TRUE(browser->toHtml().contains(QString::fromStdString(picture))) << page;
        // The image URL is resolved against the page's own source. This checks that the file
        // exists in the help and decodes, not just that the page names it.
        const QVariant data = browser->loadResource(QTextDocument::ImageResource,
                                                    browser->source().resolved(QUrl(QString::fromStdString(picture))));
        EXPECT_FALSE(QImage::fromData(data.toByteArray()).isNull()) << picture;
    }
}

// F1 in the microphone wizard, the guitar tuner and the custom tuning editor opens their own pages.
TEST_F(Help, F1InTheMicrophoneAndTuningWindowsOpensTheirPages)
{
    TMicrophoneWizard wizard(window.get());
    TGuitarTuner tuner(window.get());
    TGuitarCustomTuner editor(window.get());
    const std::pair<QWidget*, const char*> windows[] = {
        {&wizard, "microphone.html"}, {&tuner, "microphone.html"}, {&editor, "custom_tuning.html"}};
    for (const auto& [w, page] : windows) {
        // Resets the help to the contents page first. The wizard and the tuner share
        // microphone.html, so without the reset the second check could pass on the page left open
        // by the first.
        HelpContents();
        QTest::keyClick(w, Qt::Key_F1);
        EXPECT_EQ(Page(), page) << w->objectName().toStdString();
    }
}

TEST_F(Help, TheTheoryItemsOpenTheirTopics)
{
    const std::pair<const char*, const char*> items[] = {
        {"Menub_HelpKbShortcuts", "keyboard_shortcuts.html"},
        {"Menub_HelpTheoryIntervals", "theory_intervals.html"},
        {"Menub_HelpTheoryIntervalsID", "identifying_intervals.html"},
        {"Menub_HelpTheoryChords", "theory_chords.html"},
        {"Menub_HelpTheoryChordProg", "theory_progressions.html"},
        {"Menub_HelpTheoryScales", "theory_scales.html"},
    };
    for (auto [item, page] : items) {
        CommandAction(*window, item)->trigger();
        EXPECT_EQ(Page().toStdString(), page) << item;
    }
}

TEST_F(Help, WithoutAHelpFileNothingIsShown)
{
    // With a missing help file, both calls fail, no window is created and no message dialog
    // appears.
    SetHelpFile("/nonexistent/English.qhc");
    EXPECT_FALSE(HelpContents());
    EXPECT_FALSE(HelpContext(10021));
    EXPECT_EQ(HelpWindow(), nullptr);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(ConfigWizardRules, AnswerInputOfTheInstrumentAndScreen)
{
    struct Case {
        int instrument, height;
        uint8_t bits;
    };
    // Each case is checked against the table as given. For example, instrument 1 gives 0x02 at
    // height 480 but 0x03 at 600, so the screen height alone can change the bits.
    const Case cases[] = {{2, 768, 0x0D}, {1, 480, 0x02}, {1, 600, 0x03}, {3, 700, 0x09}, {0, 400, 0x08}};
    for (const Case& c : cases)
        EXPECT_EQ(TConfigWizard::AnswerInputBits(c.instrument, c.height), c.bits) << c.instrument << " " << c.height;
}

class Wizard : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadEnglishTexts());
        // A non-empty output device name counts as a known device, so on a later run the MIDI page
        // is not needed.
        MidiOutDeviceName = "Somewhere";
    }
    void TearDown() override
    {
        // Frees the wizard so the next test's ConfigWizardDecide starts without one.
        FreeDialog<TConfigWizard>();
        MidiOutDeviceName.clear();
        ShellWindow::TearDown();
    }
    // Sets the first-run flag through the probe and the stored instrument, then lets the main
    // window decide. Pages are prepared only if a wizard was created. Returns nullptr when no
    // wizard was needed.
    TConfigWizard* Decide(bool firstRun, uint8_t instrument)
    {
        MainWindowProbe::FirstRun(*window) = firstRun;
        Settings.WizardInstrument = instrument;
        ConfigWizardDecide(*window);
        if (TConfigWizard* wizard = ConfigWizard())
            wizard->PreparePages();
        return ConfigWizard();
    }
};

TEST_F(Wizard, NotNeededWhenTheDeviceAndTheInstrumentAreKnown)
{
    EXPECT_EQ(Decide(false, 1), nullptr);
    EXPECT_FALSE(window->ConfigWizardCreated());
}

TEST_F(Wizard, OnlyTheMidiPageOnAFirstRunWithAnInstrumentChosen)
{
    TConfigWizard* w = Decide(true, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(window->ConfigWizardCreated());
    EXPECT_EQ(w->PageCount(), 1);
    EXPECT_TRUE(w->Label6->isHidden());
    // With a single page, Next already carries text 5115 and Previous is disabled.
    EXPECT_EQ(w->Button_Next->text(), LanguageToDisplay(LangText5115));
    EXPECT_FALSE(w->Button_Previous->isEnabled());
}

TEST_F(Wizard, BothPagesAndStringsSetTheAnswerInputOfAllExercises)
{
    // Instrument 4 is the value the last test treats as no instrument chosen. On a first run it
    // brings both pages.
    TConfigWizard* w = Decide(true, 4);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->PageCount(), 2);
    w->show();
    EXPECT_FALSE(w->Label6->isHidden());
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet_MidiOut);
    EXPECT_FALSE(w->Button_Previous->isEnabled());
    w->Button_Next->click();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet_Instrument);
    EXPECT_TRUE(w->Button_Previous->isEnabled());
    EXPECT_FALSE(w->ComboBox_StringTunings->isEnabled());
    // This button enables the tuning combo and, as the checks after OK show, selects instrument 2.
    w->SpeedButton2->click();
    EXPECT_TRUE(w->ComboBox_StringTunings->isEnabled());
    w->ComboBox_StringTunings->setCurrentIndex(3);
    w->CheckBox_Lefthanded->setChecked(true);
    w->ScreenHeight = 768;
    w->Button_Next->click(); // the last page: OK
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(Settings.WizardInstrument, 2);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Settings.AnswerInput[i], 0x0D) << i;
    EXPECT_EQ(Settings.GuitarTuning, 3);
    // The left-handed choice is stored as bit 0 of FretboardOptions.
    EXPECT_EQ(Settings.FretboardOptions & 1, 1);
}

TEST_F(Wizard, NoInstrumentChosenCountsAsOtherAndCancelStoresNothing)
{
    // When it is not the first run but no instrument is known, one page is still shown.
    TConfigWizard* w = Decide(false, 4);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->PageCount(), 1);
    w->ScreenHeight = 480;
    // Rejecting stores nothing, so the setting stays 4. Clicking Next on the only page then
    // accepts, storing instrument 3 and answer bits 0x08 for height 480.
    w->reject();
    EXPECT_EQ(Settings.WizardInstrument, 4);
    w->Button_Next->click();
    EXPECT_EQ(Settings.WizardInstrument, 3);
    EXPECT_EQ(Settings.AnswerInput[0], 0x08);
}

} // namespace
} // namespace kv::test
