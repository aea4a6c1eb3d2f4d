#pragma once
// The microphone wizard: six steps in which the user checks that sound arrives, sets how sensitive
// pitch and clap detection are, chooses the harmonics of the instrument, and declares a transposing
// instrument or a transposition of microphone tones. While it is open the analyzer runs and the main
// window feeds its level bar, its tone displays and its clap lights.
#include <QDialog>

#include <array>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace kv {

class TLanguageHost;

class TMicrophoneWizard : public QDialog {
    Q_OBJECT
public:
    explicit TMicrophoneWizard(QWidget* parent = nullptr);
    ~TMicrophoneWizard() override;

    // The every-time part of opening: the controls take the stored settings, the first page shows,
    // pitch capture starts.
    void PrepareToShow();

    void WizardShowPitch(int note, double frequency);
    void WizardClapFlash();
    void ShowLevel(int level);
    void UpdateWizardButtons();

    void Button_nextClick();
    void Button_BackClick();
    // Opens the desktop's recording mixer.
    void Button1Click();

    int PageIndex() const;
    static constexpr int PageCount = 6;

    QProgressBar* ProgressBar1;
    QLabel* Label19; // step n of m
    QPushButton* Button_Back;
    QPushButton* Button_next;
    QStackedWidget* PageControl1;
    QPushButton* Button1; // recording mixer
    QLabel* Label6;       // detected tone, step 3
    QSlider* TrackBar2;   // pitch sensitivity 0..6
    QLabel* Label10;      // detected tone, step 4
    QLabel* Label7;       // frequency, step 4
    QComboBox* ComboBox1; // harmonics
    QGroupBox* GroupBox6; // concert pitch (not visible)
    QSlider* TrackBar1;   // concert pitch 4300..4500 tenths of a hertz
    QLabel* Label14;      // detected tone, step 5
    QComboBox* ComboBox2; // transposing instrument
    QSpinBox* Edit20;     // microphone transposition -36..36 (Edit20 with UpDown20)
    QSlider* TrackBar3;   // clap sensitivity 0..6
    std::array<QFrame*, 8> ClapLights{};
    int ClapLightIndex = 0;

    // The 39 transposing instruments, +12 down to -26 semitones.
    void FillTranspositionList();

private:
    void TrackBar2Change();
    void TrackBar3Change();
};

// Runs the whole dialog: created on first use (texts from the language file's wizard group), the
// controls loaded, pitch capture on steps 1..5 and clap capture on step 6; Finish marks the
// microphone as configured. Capture stops however the dialog closes.
void ShowMicrophoneWizard(TLanguageHost& host, QWidget* parent);

// The wizard once created (nullptr before), and whether it exists.
TMicrophoneWizard* MicrophoneWizard();
bool MicrophoneWizardCreated();
// Releases the wizard before the program ends (a failed start, tests).
void DestroyMicrophoneWizard();

// The main window's message handlers feed the open wizard through these; nothing happens when it
// does not exist.
void WizardShowPitch(int note, double frequency);
void WizardClapFlash();
void WizardShowLevel(int level);

// Starts the desktop's mixer program (the first one installed of a fixed list); false when none is.
bool OpenRecordingMixer();

} // namespace kv
