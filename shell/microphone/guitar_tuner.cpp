/*
 * Two dialogs built on the MIDI and microphone code: a guitar tuner that shows the pitch heard on
 * a dial, and an editor for a custom guitar tuning. ShowGuitarTuner makes the tuner once and keeps
 * it, clears its face and lowers the pitch sensitivity while the microphone input feeds it. The
 * analyzer's settings come back after the modal run. TunerShowPitch hands each note and deviation
 * in cents to the face, which repaints. The editor works on a nine-byte tuning: byte 0 is the
 * string count, bytes 1 to 8 are notes from highest to lowest. It shows them reversed, the lowest
 * string in the left column, and its up-down buttons keep the columns in rising order.
 */
#include "shell/microphone/guitar_tuner.h"

#include "core/code_page.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/microphone_input.h"
#include "platform/dialogs.h"
#include "shell/windows/program_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The dialog is fixed to this face size. The pivot sits on the face's bottom edge near its middle,
// and the needle stays shorter than the face is high.
constexpr int FaceWidth = 287;
constexpr int FaceHeight = 194;
constexpr QPointF Pivot(144.0, 194.0);
constexpr double NeedleLength = 184.0;

// Language texts are converted for display here before any label, caption or note name is shown.
QString T(const LangString& text) { return LanguageToDisplay(text); }

// The needle's angle for a deviation in cents: 0 straight up, ±50 cents about ±45 degrees.
double NeedleAngle(double cents) { return static_cast<float>(cents * 157.0 / 10000.0); }

// Gives the point at radius along the needle's direction. Screen y grows downward, so the cosine
// is subtracted. At +50 cents the angle is about 0.785 rad, and radius 176 gives about (268.4,
// 69.6).
QPointF OnDial(double cents, double radius)
{
    const double a = NeedleAngle(cents);
    return {Pivot.x() + radius * std::sin(a), Pivot.y() - radius * std::cos(a)};
}

// The tuner's background: a dark face with a scale of -50..+50 cents and a green band around 0.
void DrawFace(QPainter& p)
{
    // The face is shaded vertically, lighter at the top.
    QLinearGradient back(0, 0, 0, FaceHeight);
    back.setColorAt(0.0, QColor(0x2B, 0x30, 0x38));
    back.setColorAt(1.0, QColor(0x14, 0x17, 0x1C));
    p.fillRect(QRect(0, 0, FaceWidth, FaceHeight), back);
    p.setRenderHint(QPainter::Antialiasing, true);

    // The in-tune band, ±5 cents.
    QPainterPath band;
    // The band is a ring sector: along the outer radius 176 from -5 to +5 cents, back along radius
    // 150, closed. It is drawn as straight steps of one cent.
    band.moveTo(OnDial(-5, 150));
    for (int c = -5; c <= 5; ++c)
        band.lineTo(OnDial(c, 176));
    for (int c = 5; c >= -5; --c)
        band.lineTo(OnDial(c, 150));
    band.closeSubpath();
    // Alpha 150 lets the ticks drawn afterwards show through.
    p.fillPath(band, QColor(0x3C, 0xB0, 0x50, 150));

    QFont small = p.font();
    small.setPointSize(7);
    p.setFont(small);
    // A tick stands every 5 cents. Multiples of 10 get longer, thicker, lighter ticks (radius 160
    // to 176 against 166 to 176). Labels at -50, -25, 0, +25 and +50 sit at radius 140.
    for (int c = -50; c <= 50; c += 5) {
        const bool major = c % 10 == 0;
        p.setPen(QPen(major ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x90, 0x98, 0xA0), major ? 2.0 : 1.0));
        p.drawLine(OnDial(c, major ? 160 : 166), OnDial(c, 176));
        if (c % 25 == 0) {
            const QPointF at = OnDial(c, 140);
            const QString label = c > 0 ? QStringLiteral("+%1").arg(c) : QString::number(c);
            p.setPen(QColor(0xC8, 0xCC, 0xD0));
            // The label is centred in a 40 × 16 box around its dial point.
            p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter, label);
        }
    }
    // The needle's hub.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x60, 0x66, 0x70));
    p.drawEllipse(Pivot, 10, 10);
}

} // namespace

// ---------------------------------------------------------------- guitar tuner

TTunerFace::TTunerFace(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("PaintBox1");
    // The widget takes exactly the size DrawFace paints.
    setFixedSize(FaceWidth, FaceHeight);
    setCursor(Qt::PointingHandCursor);
}

void TTunerFace::ShowPitch(int note, int cents)
{
    note_ = note;
    cents_ = cents;
    // Only a repaint is scheduled; the new values appear at the next paint.
    update();
}

QString TTunerFace::CentsText() const
{
    // Notes below 36 mean no tone. ShowPitch(0, 0) clears the texts and the needle this way.
    if (note_ < 36)
        return {};
    return CentsDeviationText(cents_);
}

// Examples: 7 gives "+7 ¢", -3 gives "-3 ¢" and 0 gives "0 ¢".
QString CentsDeviationText(int cents)
{
    // The deviation in cents, with the cent sign.
    return (cents > 0 ? QStringLiteral("+") : QString()) + QString::number(cents) + QStringLiteral(" \u00A2");
}

QString TTunerFace::NoteText() const { return note_ < 36 ? QString() : T(MidiNoteName(note_, false)); }

void TTunerFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawFace(p);
    // Texts and needle are painted over the face, the needle last so it lies on top.
    if (note_ < 36)
        return; // no tone: the face alone
    QFont font = p.font();
    font.setPointSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(6, 160, 90, 28), Qt::AlignLeft | Qt::AlignBottom, CentsText());
    QFont big = font;
    big.setPointSize(14);
    p.setFont(big);
    p.drawText(QRect(FaceWidth - 106, 156, 100, 32), Qt::AlignRight | Qt::AlignBottom, NoteText());
    p.setPen(QPen(QColor(0xE0, 0x30, 0x30), 2.0, Qt::SolidLine, Qt::RoundCap));
    const double a = NeedleAngle(cents_);
    // The needle's end is rounded to whole pixels, unlike the points OnDial gives.
    p.drawLine(Pivot,
               QPointF(Pivot.x() + std::round(NeedleLength * std::sin(a)),
                       Pivot.y() - std::round(NeedleLength * std::cos(a))));
}

void TTunerFace::mousePressEvent(QMouseEvent* event)
{
    // Through the connection in the dialog, a left click on the face accepts, and so closes, the
    // tuner.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

TGuitarTuner::TGuitarTuner(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("GuitarTuner");
    setProperty("HelpTopic", QStringLiteral("microphone.html"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new TTunerFace(this);
    layout->addWidget(PaintBox1);
    // SetFixedSize makes the dialog take the face's fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(PaintBox1, &TTunerFace::clicked, this, &QDialog::accept);
}

TGuitarTuner* GuitarTuner() { return FindDialog<TGuitarTuner>(); }

void DestroyGuitarTuner() { FreeDialog<TGuitarTuner>(); }

void ShowGuitarTuner(QWidget* parent)
{
    TGuitarTuner* tuner = GuitarTuner();
    if (!tuner) {
        // The tuner is made on the first call only, and later calls reuse it. A trailing "..." is
        // removed from the caption text.
        tuner = &KeepDialog(new TGuitarTuner(parent));
        QString caption = T(LangText38);
        if (caption.endsWith(QStringLiteral("...")))
            caption.chop(3);
        tuner->setWindowTitle(caption);
    }
    // The face is cleared so no pitch from an earlier opening shows before a new one is heard.
    tuner->PaintBox1->ShowPitch(0, 0);
    const uint8_t pitch = Settings.MicPitchSensitivity;
    // The pitch sensitivity drops by 3 for the tuner, never below 0: 5 gives 2, 2 gives 0.
    SetAnalyzerParameters(Settings.MicOnsetSensitivity, uint8_t(std::max(0, int(pitch) - 3)), Settings.MicLongFft != 0);
    StartMicrophoneInput(CaptureGuitarTuner);
    ExecModal("TGuitarTuner", [tuner] { return tuner->exec() == QDialog::Accepted ? 1 : 2; });
    StopMicrophoneInput();
    SetAnalyzerParameters(Settings.MicOnsetSensitivity, Settings.MicPitchSensitivity, Settings.MicLongFft != 0);
}

// The third parameter is not used. Nothing happens while no tuner exists.
void TunerShowPitch(int note, int cents, double)
{
    if (TGuitarTuner* tuner = GuitarTuner())
        tuner->PaintBox1->ShowPitch(note, cents);
}

// ---------------------------------------------------------------- custom tuning editor

TNoteUpDown::TNoteUpDown(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Up = new QToolButton(this);
    Up->setArrowType(Qt::UpArrow);
    // Auto-repeat lets a held button step again and again.
    Up->setAutoRepeat(true);
    Down = new QToolButton(this);
    Down->setArrowType(Qt::DownArrow);
    Down->setAutoRepeat(true);
    for (QToolButton* b : {Up, Down})
        b->setFixedSize(24, 16);
    layout->addWidget(Up);
    layout->addWidget(Down);
    connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TNoteUpDown::Step(int delta)
{
    // Positions stay within 24 to 84. At a limit, a step in that direction changes nothing and
    // sends no signal: Step(1) at 84 returns.
    const int next = std::clamp(position_ + delta, 24, 84);
    if (next == position_)
        return;
    bool allowed = true;
    // Receivers of changing can refuse the step by clearing *allowed. clicked is sent only once
    // the position has changed.
    emit changing(next, &allowed);
    if (!allowed)
        return;
    position_ = next;
    emit clicked();
}

namespace {

// A small speaker, the picture of the play button.
QIcon SpeakerIcon()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x40, 0x58));
    // A loudspeaker body is drawn, then two arcs as sound. Their angles are in sixteenths of a
    // degree, spanning -60 to +60 degrees on the right.
    const QPointF body[] = {{2, 7}, {6, 7}, {11, 3}, {11, 17}, {6, 13}, {2, 13}};
    p.drawPolygon(body, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x30, 0x40, 0x58), 1.6));
    p.drawArc(QRectF(8, 6, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(8, 3, 10, 14), -60 * 16, 120 * 16);
    return QIcon(pixmap);
}

} // namespace

TGuitarCustomTuner::TGuitarCustomTuner(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("GuitarCustomTuner");
    setProperty("HelpTopic", QStringLiteral("custom_tuning.html")); // F1: the editor's own page
    setWindowTitle(T(LangText5700));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* stringsLabel = new QLabel(T(LangText5702), this);
    Edit_Strings = new QSpinBox(this);
    Edit_Strings->setObjectName("Edit_Strings");
    // The string count runs from 3 to 8. All eight columns are built, and UpDown_StringsClick
    // hides those above the count.
    Edit_Strings->setRange(3, 8);
    Edit_Strings->setValue(6);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setIcon(SpeakerIcon());
    SpeedButton1->setToolTip(T(LangText137));
    top->addWidget(stringsLabel);
    top->addWidget(Edit_Strings);
    top->addStretch();
    top->addWidget(SpeedButton1);
    layout->addLayout(top);

    auto* strings = new QFrame(this);
    strings->setObjectName("GroupBox_Strings");
    strings->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(strings);
    for (int c = 1; c <= 8; ++c) {
        Column& column = StringColumns[size_t(c)];
        column.label = new QToolButton(strings);
        // Label names run from Label2 to Label9, while UpDown and Bevel names run from 1 to 8.
        column.label->setObjectName(QStringLiteral("Label%1").arg(c + 1));
        column.label->setAutoRaise(true);
        column.label->setCursor(Qt::PointingHandCursor);
        column.label->setMinimumWidth(34);
        column.upDown = new TNoteUpDown(strings);
        column.upDown->setObjectName(QStringLiteral("UpDown%1").arg(c));
        // The string: thicker toward the low strings on the left.
        auto* bevel = new QFrame(strings);
        bevel->setObjectName(QStringLiteral("Bevel%1").arg(c));
        // Integer halving gives widths 5, 4, 4, 3, 3, 2, 2, 1 for columns 1 to 8.
        bevel->setFixedSize(std::max(1, 5 - c / 2), 60);
        bevel->setStyleSheet(QStringLiteral("background: #B0A078;"));
        column.bevel = bevel;
        grid->addWidget(column.label, 0, c - 1, Qt::AlignHCenter);
        grid->addWidget(column.upDown, 1, c - 1, Qt::AlignHCenter);
        grid->addWidget(bevel, 2, c - 1, Qt::AlignHCenter);
        // Every step first asks UpDown1ChangingEx, which can refuse it through the allowed flag.
        connect(column.upDown, &TNoteUpDown::changing, this,
                [this, c](int value, bool* allowed) { *allowed = UpDown1ChangingEx(c, value); });
        connect(column.upDown, &TNoteUpDown::clicked, this, [this, c] { UpDown1Click(c, true); });
        connect(column.label, &QToolButton::clicked, this, [this, c] { Label2Click(c); });
    }
    layout->addWidget(strings);

    CheckBox1 = new QCheckBox(T(LangText5704), this);
    CheckBox1->setObjectName("CheckBox1");
    layout->addWidget(CheckBox1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(T(LangText90), QDialogButtonBox::AcceptRole);
    ok->setObjectName("Button_Ok");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(T(LangText93), QDialogButtonBox::RejectRole);
    cancel->setObjectName("Button_Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(Edit_Strings, &QSpinBox::valueChanged, this, [this] { UpDown_StringsClick(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
}

int TGuitarCustomTuner::StringCount() const { return Edit_Strings->value(); }

int TGuitarCustomTuner::ColumnNote(int column) const { return StringColumns[size_t(column)].upDown->Position(); }

bool TGuitarCustomTuner::ColumnVisible(int column) const { return !StringColumns[size_t(column)].upDown->isHidden(); }

// Tuning byte 0 is the string count and bytes 1 to 8 are notes. With octaveLower, notes above 12
// are shown an octave down: 64 becomes 52.
void TGuitarCustomTuner::Load(const uint8_t (&tuning)[9], bool octaveLower)
{
    std::copy(std::begin(tuning), std::end(tuning), TuningCopy);
    if (octaveLower)
        for (int k = 1; k <= 8; ++k)
            if (TuningCopy[k] > 12)
                TuningCopy[k] = uint8_t(TuningCopy[k] - 12);
    CheckBox1->setChecked(octaveLower);
    // setValue sends no change for an equal value, so the handler is then called directly to show
    // the loaded notes.
    const int count = std::clamp<int>(tuning[0], 3, 8);
    if (Edit_Strings->value() == count)
        UpDown_StringsClick();
    else
        Edit_Strings->setValue(count); // runs the string-count handler
}

// With octaveLower, every non-zero note is raised 12, at most to 127, so 52 loaded from 64 is
// stored as 64 again.
void TGuitarCustomTuner::Store(uint8_t (&tuning)[9], uint8_t& octaveLower) const
{
    std::copy(std::begin(TuningCopy), std::end(TuningCopy), tuning);
    octaveLower = CheckBox1->isChecked() ? 1 : 0;
    if (octaveLower)
        for (int k = 1; k <= 8; ++k)
            if (tuning[k] != 0)
                tuning[k] = uint8_t(std::min(127, tuning[k] + 12));
    tuning[0] = uint8_t(StringCount());
}

void TGuitarCustomTuner::UpDown_StringsClick()
{
    // No string is higher than the one above it.
    for (int k = 2; k <= 8; ++k)
        if (TuningCopy[k - 1] < TuningCopy[k])
            TuningCopy[k] = TuningCopy[k - 1];
    const int n = StringCount();
    for (int c = 1; c <= 8; ++c) {
        const Column& column = StringColumns[size_t(c)];
        const bool shown = c <= n;
        column.label->setVisible(shown);
        column.upDown->setVisible(shown);
        column.bevel->setVisible(shown);
        // Column c shows note n+1-c, so column 1 shows the lowest string. Notes are clamped to the
        // up-down range 24 to 84.
        if (shown)
            column.upDown->SetPosition(std::clamp<int>(TuningCopy[n + 1 - c], 24, 84));
    }
    // The shown, clamped notes are written back into TuningCopy and the labels set, with no sound.
    UpDown1Click(0, false);
}

bool TGuitarCustomTuner::UpDown1ChangingEx(int column, int value) const
{
    const int n = StringCount();
    // A column may not go below its left neighbour nor above its right one; the last shown column
    // has no upper neighbour. With columns 40, 45 and 50, column 2 cannot go to 51.
    if (column > 1 && value < ColumnNote(column - 1))
        return false;
    if (column == n)
        return true;
    return value <= ColumnNote(column + 1);
}

void TGuitarCustomTuner::PlayString(int note, uint32_t duration) const
{
    // Without a MIDI output nothing sounds. The note plays with the guitar sound's channel and
    // velocity.
    if (!MidiOut)
        return;
    const TMidiSound& sound = Settings.GuitarSound;
    MidiOut->PlayNote(uint8_t(sound.Channel), uint8_t(note), sound.Velocity, -1, duration, true, true);
}

void TGuitarCustomTuner::UpDown1Click(int column, bool withSender)
{
    // Only a column the user stepped is played, with a duration of 500.
    if (withSender)
        PlayString(ColumnNote(column), 500);
    const int n = StringCount();
    // Labels and TuningCopy are rebuilt from every shown column in the reversed order.
    for (int c = 1; c <= n; ++c) {
        const int note = ColumnNote(c);
        StringColumns[size_t(c)].label->setText(T(MidiNoteName(note, true)));
        TuningCopy[n + 1 - c] = uint8_t(note);
    }
}

// The label's string is played from TuningCopy, reversed the same way as the columns.
void TGuitarCustomTuner::Label2Click(int column) { PlayString(TuningCopy[StringCount() + 1 - column], 300); }

void TGuitarCustomTuner::SpeedButton1Click()
{
    if (!MidiOut)
        return;
    const int n = StringCount();
    const TMidiSound& sound = Settings.GuitarSound;
    // The strings play from the lowest, TuningCopy[n], up to the highest. The flags are set for
    // the first and the last note only.
    for (int i = 1; i <= n; ++i)
        MidiOut->PlayNote(uint8_t(sound.Channel), TuningCopy[n + 1 - i], sound.Velocity, -1, 300, i == 1, i == n);
}

TGuitarCustomTuner* GuitarCustomTuner() { return FindDialog<TGuitarCustomTuner>(); }

void DestroyGuitarCustomTuner() { FreeDialog<TGuitarCustomTuner>(); }

bool EditCustomTuning(uint8_t (&tuning)[9], uint8_t& octaveLower, QWidget* parent)
{
    TGuitarCustomTuner* editor = GuitarCustomTuner();
    // The editor is made once, under a wait cursor, and takes its parent's font.
    if (!editor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        editor = &KeepDialog(new TGuitarCustomTuner(parent));
        if (parent)
            editor->setFont(parent->font());
        QApplication::restoreOverrideCursor();
    }
    editor->Load(tuning, octaveLower != 0);
    // On Cancel the caller's tuning and flag are left untouched, and the result is false.
    if (ExecModal("TGuitarCustomTuner", [editor] { return editor->exec() == QDialog::Accepted ? 1 : 2; }) != 1)
        return false;
    editor->Store(tuning, octaveLower);
    return true;
}

} // namespace kv
