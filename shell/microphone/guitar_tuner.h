#pragma once
// Two small dialogs for string instruments: the guitar tuner, which shows the name of the tone the
// microphone hears, its deviation in cents and a needle; and the custom tuning editor, which sets
// the string count, the open-string notes and the octave transposition of the custom tuning.
#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace kv {

// ---------------------------------------------------------------- guitar tuner

// A deviation in cents as the tuner and the pitch meter show it: "+12 ¢", "-7 ¢", "0 ¢".
QString CentsDeviationText(int cents);

// The tuner's face: a scale of -50..+50 cents, the needle, the cents and the tone name.
class TTunerFace : public QWidget {
    Q_OBJECT
public:
    explicit TTunerFace(QWidget* parent = nullptr);
    void ShowPitch(int note, int cents);
    int Note() const { return note_; }
    int Cents() const { return cents_; }
    // "-12 cents", or empty when no tone is shown.
    QString CentsText() const;
    QString NoteText() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int note_ = 0;
    int cents_ = 0;
};

class TGuitarTuner : public QDialog {
    Q_OBJECT
public:
    explicit TGuitarTuner(QWidget* parent = nullptr);
    TTunerFace* PaintBox1;
};

// Runs the tuner modally: pitch capture three steps more sensitive than the exercises while it is
// open, the normal sensitivity restored when it closes. A click on its face closes it.
void ShowGuitarTuner(QWidget* parent);
// Called for every detected pitch while the tuner listens (capture type 22).
void TunerShowPitch(int note, int cents, double frequency);
TGuitarTuner* GuitarTuner();
void DestroyGuitarTuner();

// ---------------------------------------------------------------- custom tuning editor

// The arrows of one open string: up and down by a semitone within 24..84, asking first whether the
// new value is allowed.
class TNoteUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TNoteUpDown(QWidget* parent = nullptr);
    int Position() const { return position_; }
    void SetPosition(int position) { position_ = position; }
    void Step(int delta); // as a click on an arrow
    QToolButton* Up;
    QToolButton* Down;

signals:
    void changing(int newValue, bool* allowed);
    void clicked();

private:
    int position_ = 52;
};

class TGuitarCustomTuner : public QDialog {
    Q_OBJECT
public:
    explicit TGuitarCustomTuner(QWidget* parent = nullptr);

    // Loads the working copy (in sounding pitch) and shows the columns.
    void Load(const uint8_t (&tuning)[9], bool octaveLower);
    // The result after OK.
    void Store(uint8_t (&tuning)[9], uint8_t& octaveLower) const;

    void UpDown_StringsClick();
    bool UpDown1ChangingEx(int column, int value) const;
    void UpDown1Click(int column, bool withSender);
    void Label2Click(int column);
    void SpeedButton1Click();

    int StringCount() const;
    // The note shown in column 1..8.
    int ColumnNote(int column) const;
    bool ColumnVisible(int column) const;

    QSpinBox* Edit_Strings; // with UpDown_Strings
    QToolButton* SpeedButton1;
    QCheckBox* CheckBox1;
    struct Column {
        QToolButton* label = nullptr; // the note name; a click plays it
        TNoteUpDown* upDown = nullptr;
        QWidget* bevel = nullptr;
    };
    std::array<Column, 9> StringColumns{}; // 1..8
    uint8_t TuningCopy[9] = {};

private:
    void PlayString(int note, uint32_t duration) const;
};

// Runs the editor; Tuning and OctaveLower change only on OK.
bool EditCustomTuning(uint8_t (&tuning)[9], uint8_t& octaveLower, QWidget* parent);
TGuitarCustomTuner* GuitarCustomTuner();
void DestroyGuitarCustomTuner();

} // namespace kv
