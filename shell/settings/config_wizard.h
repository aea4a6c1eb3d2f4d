#pragma once
// TConfigWizard: on a first start, the MIDI output that really sounds and the instrument the user
// plays, which decides the answer input of all twelve exercises.
#include <QDialog>

#include <cstdint>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace kv {

class TIdentifierTable;

class TKvintarisMain;

class TConfigWizard : public QDialog {
    Q_OBJECT
public:
    explicit TConfigWizard(QWidget* parent = nullptr);
    ~TConfigWizard() override;
    // Made after the language file was read (the start-up decides once the window is painted): its
    // texts are read from the file now.
    void ReadTexts(const std::string& languageFile);

    void PreparePages();
    void ShowPage();
    void Button_NextClick();
    void Button_PreviousClick();
    void ComboBox_MidiOutDeviceChange();
    // The answer-input bits of an instrument (1 piano, 2 strings, 3 other) on a screen this high.
    static uint8_t AnswerInputBits(int instrument, int screenHeight);
    // The instrument of the pressed button: 1 piano, 2 strings, else 3.
    int ChosenInstrument() const;

    std::vector<QWidget*> Pages;
    int CurrentPage = 0;
    int PageCount() const { return int(Pages.size()); }

    QStackedWidget* PageControl1 = nullptr;
    QWidget* TabSheet_MidiOut = nullptr;
    QWidget* TabSheet_Instrument = nullptr;
    QComboBox* ComboBox_MidiOutDevice = nullptr;
    QPushButton* Button_Play = nullptr;
    QSlider* TrackBar_MidiVolume = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QComboBox* ComboBox_StringTunings = nullptr;
    QCheckBox* CheckBox_Lefthanded = nullptr;
    QPushButton* Button_Previous = nullptr;
    QPushButton* Button_Next = nullptr;
    QPushButton* Button_Cancel = nullptr;
    // The screen height the answer inputs are chosen for (tests set it).
    int ScreenHeight = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void InstrumentButtonClick();
    void RegisterTexts();
    // The wizard's texts registered in table (with the wizard as their owner).
    void RegisterTexts(TIdentifierTable& table);
    QButtonGroup* instruments_ = nullptr;
};

// The wizard while it exists (from the start-up decision until the start-up has shown it).
TConfigWizard* ConfigWizard();
extern bool ShowMidiOutPage;
extern bool ShowInstrumentPage;

// At the first show, while the settings are applied: is the wizard needed? Creates it then.
void ConfigWizardDecide(TKvintarisMain& window);
// Start-up, after the main window appeared: shows a created wizard modally, saves the user's
// settings after OK or on a first run, and frees it.
void RunConfigWizard(TKvintarisMain& window);

} // namespace kv
