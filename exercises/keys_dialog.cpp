/*
 * Edits one key block through a modal dialog that is made once and kept. EditKeysAndRoots creates
 * the form on first use, then calls Prepare. Prepare loads the block into TKeysDialogModel and the
 * range picker, and ModelToControls copies the model onto the widgets. Each button or radio click
 * reads the widgets, runs the model's rule, and writes the result back. The syncing_ flag keeps
 * that write-back from re-entering the handlers. Only an accepted dialog reaches Apply, which
 * stores the model and the picker's two limit notes into the block.
 */
#include "exercises/keys_dialog.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/form_helpers.h"
#include "engine/guitar.h"
#include "engine/range_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {

// The kept dialog and its created flag. EditKeysAndRoots remakes the dialog when either one is
// clear, and the destructor and FreeRootsNkeysForm clear both.
TRootsNkeysForm* RootsNkeysForm = nullptr;
uint8_t RootsNkeysFormCreated = 0;
// When set, EditKeysAndRoots calls this instead of exec() and takes its return value as the dialog
// result.
std::function<int(TRootsNkeysForm&)> RootsNkeysExecHook;

namespace {
// The position the model forces whenever the position box is disabled; it is the last of the
// PositionCount entries.
constexpr int PositionRootOfKey = 4;
constexpr int KeyOrderCount = 3, PositionCount = 5;

// An empty language text falls back to the given literal, so a control never shows an empty
// caption.
QString Caption(const LangString& text, const char* fallback)
{
    return text.empty() ? QString::fromLatin1(fallback) : LanguageToDisplay(text);
}
} // namespace

// ---------------------------------------------------------------- model

int TKeysDialogModel::PickerMode(uint8_t instrument)
{
    // Piano and fretboard have their own picker modes; any other instrument value, 0 included,
    // draws a staff.
    return instrument == 1 ? LimitModePiano : instrument == 2 ? LimitModeGuitar : LimitModeStaff;
}

// A disabled list starts with every button up, whatever the block's flags hold. Both lists are
// filled from the same twelve KeyFlags.
void TKeysDialogModel::Prepare(const TSetupKeyBlock& block, uint8_t instrument, int exercise, bool keysEnabled,
                               bool rootsEnabled, bool positionEnabled)
{
    Instrument = instrument;
    Exercise = exercise;
    PositionEnabled = positionEnabled;
    KeysEnabled = keysEnabled;
    RootsEnabled = rootsEnabled;
    for (size_t i = 0; i < 12; ++i) {
        KeyDown[i] = keysEnabled && block.KeyFlags[i] != 0;
        RootDown[i] = rootsEnabled && block.KeyFlags[i] != 0;
    }
    // The key order box is usable as long as either button list is.
    KeyOrderEnabled = keysEnabled || rootsEnabled;
    ChooseClick(block.RootToneMode != 0);
    // The lists are set after the click handler: a disabled position box still shows the stored
    // position until either radio button is clicked.
    KeyOrder = std::clamp<int>(block.KeyOrder, 0, KeyOrderCount - 1);
    // Stored values out of range are pulled in, e.g. a stored position of 7 becomes 4 and a key
    // order of 200 becomes 2.
    Position = std::clamp<int>(block.Position, 0, PositionCount - 1);
}

void TKeysDialogModel::ChooseClick(bool chooseTone)
{
    ChooseTone = chooseTone;
    // Choosing root tones always disables the position box, whatever PositionEnabled says.
    PositionBoxEnabled = chooseTone ? false : PositionEnabled;
    if (!PositionBoxEnabled)
        Position = PositionRootOfKey;
}

void TKeysDialogModel::KeyClick(int k, bool down)
{
    // at() throws std::out_of_range for k outside -6..5.
    KeyDown.at(size_t(k + 6)) = down;
    // The last button cannot be released: with only k = 2 down, releasing it leaves k = 0 (index
    // 6) down instead.
    if (std::none_of(KeyDown.begin(), KeyDown.end(), [](bool d) { return d; }))
        KeyDown[6] = true;
}

void TKeysDialogModel::RootClick(int k, bool down)
{
    RootDown.at(size_t(k + 6)) = down;
    if (std::none_of(RootDown.begin(), RootDown.end(), [](bool d) { return d; }))
        RootDown[6] = true;
}

void TKeysDialogModel::Store(TSetupKeyBlock& block) const
{
    // Buttons the caller did not offer are all up: they keep the stored keys instead of clearing them.
    if (ChooseTone ? RootsEnabled : KeysEnabled) {
        const auto& flags = ChooseTone ? RootDown : KeyDown;
        for (size_t i = 0; i < 12; ++i)
            block.KeyFlags[i] = flags[i] ? 1 : 0;
    }
    // A setup never ends with an empty key list: C stands in.
    if (std::none_of(std::begin(block.KeyFlags), std::end(block.KeyFlags), [](uint8_t f) { return f != 0; }))
        block.KeyFlags[6] = 1;
    // Key order, position and mode are written even when neither button list was stored.
    block.KeyOrder = uint8_t(KeyOrder);
    block.Position = uint8_t(Position);
    block.RootToneMode = ChooseTone ? 1 : 0;
}

// ---------------------------------------------------------------- picker box

namespace {
// Draws the range picker in the drawing mode for the model's instrument and passes mouse events on
// to the picker.
class LimitBox : public QWidget {
public:
    LimitBox(TRootsNkeysForm* form, QWidget* parent)
        : QWidget(parent)
        , form_(form)
    {
        // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

protected:
    int Mode() const { return TKeysDialogModel::PickerMode(form_->Model.Instrument); }
    void paintEvent(QPaintEvent*) override
    { // PaintBox1Paint
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setRenderHint(QPainter::Antialiasing);
        switch (Mode()) {
        case LimitModePiano:
            form_->Picker.LimitPickerPaintMarks(p);
            break;
        case LimitModeGuitar:
            if (form_->Picker.LimitPickerGuitar) {
                // The fretboard shows just the two limit tones, lower then upper.
                const std::array<TQuestionTone, 2> tones{form_->Picker.LowerLimit, form_->Picker.UpperLimit};
                form_->Picker.LimitPickerGuitar->Draw(p, std::span<const TQuestionTone>(tones));
            }
            break;
        default:
            form_->Picker.LimitPickerPaint(p, width(), height());
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint pos = e->position().toPoint();
        form_->Picker.LimitPickerMouseDown(pos.x(), pos.y(), e->button(), Mode());
        update();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint pos = e->position().toPoint();
        // Moves above row 1 or below the box are not passed on to the picker.
        if (pos.y() >= 1 && pos.y() < height())
            form_->Picker.LimitPickerMouseMove(pos.x(), pos.y(), Mode());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        form_->Picker.LimitPickerMouseUp(e->button());
        update();
    }

private:
    TRootsNkeysForm* form_;
};

// A checkable tool button that gets focus only by Tab, so a mouse click does not take keyboard
// focus.
QToolButton* KeyToggle(QWidget* parent, const QString& name, const QString& text, QRect geometry)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setText(text);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}
} // namespace

// ---------------------------------------------------------------- form

TRootsNkeysForm::TRootsNkeysForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RootsNkeysForm"));
    setWindowTitle(QStringLiteral("Keys and root tones"));
    // The small fretboard is made once per form and freed in the destructor.
    if (!Picker.LimitPickerGuitar) {
        Picker.LimitPickerGuitar = new tMicroGuitar;
        Picker.LimitPickerGuitar->AutoShift = false;
        Picker.LimitPickerGuitar->ArrangeFretboard(0, 308, 20);
    }

    auto* outer = new QVBoxLayout(this);
    // PageControl1 with its single page, whose tab is never shown: a plain page here.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* column = new QVBoxLayout(page);
    outer->addWidget(page);

    // Keys or root tones.
    GroupBox_Key = new QGroupBox(Caption(LangText1750, "Keys"), page);
    auto* keyLayout = new QVBoxLayout(GroupBox_Key);
    auto* radios = new QHBoxLayout;
    RadioButton_ChooseKey = new QRadioButton(Caption(LangText1752, "Keys"), GroupBox_Key);
    RadioButton_ChooseTone = new QRadioButton(Caption(LangText1753, "Root tones"), GroupBox_Key);
    radios->addWidget(RadioButton_ChooseKey);
    radios->addWidget(RadioButton_ChooseTone);
    radios->addStretch();
    keyLayout->addLayout(radios);
    connect(RadioButton_ChooseKey, &QRadioButton::clicked, this, [this] { RadioButton_ChooseKeyClick(); });
    connect(RadioButton_ChooseTone, &QRadioButton::clicked, this, [this] { RadioButton_ChooseKeyClick(); });

    auto* ring = new QWidget(GroupBox_Key);
    ring_ = ring;
    ring->setFixedSize(320, 120);
    // The tables are indexed k + 6, like the button arrays.
    static const int keyNames[12] = {16, 12, 11, 10, 9, 8, 15, 5, 6, 7, 13, 14};
    static const QPoint keyPos[12] = {{139, 127}, {97, 127}, {55, 127}, {13, 102},  {55, 76},   {97, 76},
                                      {139, 76},  {181, 76}, {223, 76}, {265, 101}, {223, 127}, {181, 127}};
    static const int rootNames[12] = {22, 20, 23, 21, 24, 4, 1, 17, 2, 18, 3, 19};
    for (int k = -6; k <= 5; ++k) {
        const size_t i = size_t(k + 6);
        const QString major = LanguageToDisplay(KeyName(k, false));
        const QString minor = LanguageToDisplay(KeyName(k, true)).toLower();
        // Button places are moved 70 pixels up to fit the 120-pixel ring, e.g. {139, 127} becomes
        // (139, 57), and the button then ends at 107.
        keyPlaces_[i] = QRect(keyPos[i] - QPoint(0, 70), QSize(41, 50));
        KeyButtons[i] = KeyToggle(ring, QStringLiteral("SpeedButton%1").arg(keyNames[i]), major + "/" + minor,
                                  keyPlaces_[i]);
        connect(KeyButtons[i], &QToolButton::clicked, this, [this, k] { SpeedButton15Click(k); });
        // Root button k: the tonic of key k, pitch class 7k mod 12, on one piano octave.
        const int pc = ((7 * k) % 12 + 12) % 12;
        static const int whiteIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
        static const int blackLeft[12] = {0, 35, 0, 77, 0, 0, 159, 0, 201, 0, 243, 0};
        // White keys sit on the lower row (y 125, so 55 after the shift) and black keys on the
        // upper row (y 83, so 13).
        const QPoint at = whiteIndex[pc] >= 0 ? QPoint(13 + 42 * whiteIndex[pc], 125) : QPoint(blackLeft[pc], 83);
        rootPlaces_[i] = QRect(at - QPoint(0, 70), QSize(41, 41));
        RootButtons[i] = KeyToggle(ring, QStringLiteral("SpeedButton%1").arg(rootNames[i]), major, rootPlaces_[i]);
        connect(RootButtons[i], &QToolButton::clicked, this, [this, k] { SpeedButton1Click(k); });
    }
    auto* ringRow = new QHBoxLayout;
    ringRow->addStretch();
    ringRow->addWidget(ring);
    ringRow->addStretch();
    keyLayout->addLayout(ringRow);
    auto* orderRow = new QHBoxLayout;
    Label2 = new QLabel(Caption(LangText1755, "Key order") + ":", GroupBox_Key);
    ComboBox_KeySelection = new QComboBox(GroupBox_Key);
    for (const LangString& s : KeyOrderNames)
        ComboBox_KeySelection->addItem(LanguageToDisplay(s));
    orderRow->addWidget(Label2);
    orderRow->addWidget(ComboBox_KeySelection, 1);
    keyLayout->addLayout(orderRow);
    column->addWidget(GroupBox_Key);

    // Root position and limits.
    GroupBox_ChordRoot = new QGroupBox(Caption(LangText1757, "Root"), page);
    auto* rootLayout = new QGridLayout(GroupBox_ChordRoot);
    Label_PosInKey = new QLabel(Caption(LangText1761, "Position in the key") + ":", GroupBox_ChordRoot);
    ComboBox4 = new QComboBox(GroupBox_ChordRoot);
    for (const LangString& s : RootChoiceNames)
        ComboBox4->addItem(LanguageToDisplay(s));
    Label_UpLowLimit = new QLabel(Caption(LangText1758, "Lowest and highest root") + ":", GroupBox_ChordRoot);
    PaintBox1 = new LimitBox(this, GroupBox_ChordRoot);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setToolTip(LanguageToDisplay(LangText1760));
    rootLayout->addWidget(Label_PosInKey, 0, 0);
    rootLayout->addWidget(ComboBox4, 0, 1);
    rootLayout->addWidget(Label_UpLowLimit, 1, 0, 1, 2);
    rootLayout->addWidget(PaintBox1, 2, 0, 1, 2, Qt::AlignHCenter);
    column->addWidget(GroupBox_ChordRoot);

    // Dialog buttons.
    auto* panel = new QHBoxLayout;
    Button_Help = new QPushButton(Caption(LangText80, "Help"), this);
    Button_Ok = new QPushButton(Caption(LangText90, "OK"), this);
    Button_Cancel = new QPushButton(Caption(LangText93, "Cancel"), this);
    Button_Ok->setDefault(true);
    panel->addWidget(Button_Help);
    panel->addStretch();
    panel->addWidget(Button_Ok);
    panel->addWidget(Button_Cancel);
    outer->addLayout(panel);
    connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_Help, &QPushButton::clicked, this, [this] {
        if (ShowHelp)
            ShowHelp(KeysDialogHelpContext);
    });

    // Checked toggles get a blue fill and border, so pressed keys stand out.
    setStyleSheet(
        QStringLiteral("QToolButton:checked { background: #cfe2ff; border: 1px solid #3a78c9; border-radius: 3px; }"));
    // The main window's font, when the program has one.
    UseProgramFont(*this);
    // The caption is the one of the options forms' key group.
    LanguageIdentifierTable().Add(LanguageGroupMain, 1730, "TRootsNkeysForm.Caption",
                                  PropertyTarget(this, "windowTitle"), this);
}

TRootsNkeysForm::~TRootsNkeysForm()
{
    LanguageIdentifierTable().RemoveOwner(this);
    delete Picker.LimitPickerGuitar; // FormDestroy
    Picker.LimitPickerGuitar = nullptr;
    // The globals are cleared only when they point at this form, so deleting some other instance
    // leaves the kept dialog registered.
    if (RootsNkeysForm == this) {
        RootsNkeysForm = nullptr;
        RootsNkeysFormCreated = 0;
    }
}

void TRootsNkeysForm::ArrangeRing()
{
    // The buttons at their places for the standard font; spread wider, places and all, for a font in
    // which a key's name would not fit its button.
    int needed = 0;
    for (size_t i = 0; i < 12; ++i)
        needed = std::max({needed, KeyButtons[i]->sizeHint().width(), RootButtons[i]->sizeHint().width()});
    // The scale never drops below 1, so buttons only ever spread. For example, a widest size hint
    // of 50 gives a scale of about 1.22. Then x 139 becomes 170, width 41 becomes 50 and the ring
    // 390 wide.
    const double scale = std::max(1.0, needed / 41.0);
    auto spread = [scale](const QRect& r) {
        return QRect(int(std::lround(r.x() * scale)), r.y(), int(std::lround(r.width() * scale)), r.height());
    };
    for (size_t i = 0; i < 12; ++i) {
        KeyButtons[i]->setGeometry(spread(keyPlaces_[i]));
        RootButtons[i]->setGeometry(spread(rootPlaces_[i]));
    }
    ring_->setFixedSize(int(std::lround(320 * scale)), 120);
}

void TRootsNkeysForm::Prepare(const TSetupKeyBlock& block, uint8_t instrument, int exercise, bool keysEnabled,
                              bool rootsEnabled, bool positionEnabled)
{
    ArrangeRing(); // for the font of the moment
    Picker.LimitPickerBox = PaintBox1;
    // Melodic dictation allows limits 5 apart; every other exercise needs 11.
    Picker.MinLimitDistance = exercise == TExercise::MelodicDictation ? 5 : 11;
    const int mode = TKeysDialogModel::PickerMode(instrument);
    Model.Prepare(block, instrument, exercise, keysEnabled, rootsEnabled, positionEnabled);
    Picker.SetLimitPickerRange(block.LowerLimit, block.UpperLimit, mode);

    for (size_t i = 0; i < 12; ++i) {
        KeyButtons[i]->setEnabled(keysEnabled);
        RootButtons[i]->setEnabled(rootsEnabled);
    }
    RadioButton_ChooseKey->setEnabled(keysEnabled);
    RadioButton_ChooseTone->setEnabled(rootsEnabled);
    RadioButton_ChooseTone->setText(exercise == TExercise::ChordInversion ? Caption(LangText1754, "Bass tones")
                                                                          : Caption(LangText1753, "Root tones"));
    ComboBox_KeySelection->setEnabled(Model.KeyOrderEnabled);
    // Run after the enabled states are set, so the visible buttons and the position box match the
    // model.
    ModelToControls();

    // The picker's size per mode: piano 308×35, fretboard 308 × BoardHeight (40 without a
    // fretboard), staff 160×123.
    int height = 123;
    int width = 308;
    if (mode == LimitModePiano)
        height = 35;
    else if (mode == LimitModeGuitar)
        height = Picker.LimitPickerGuitar ? Picker.LimitPickerGuitar->BoardHeight : 40;
    else
        width = 160;
    PaintBox1->setFixedSize(width, height);
    // The picker's new size goes up through every layout at once, not at the next event loop.
    for (QWidget* w = PaintBox1; w; w = w == this ? nullptr : w->parentWidget()) {
        w->updateGeometry();
        if (w->layout())
            w->layout()->invalidate();
    }
    layout()->activate(); // also lowers the minimum size the last, taller picker left behind
    // Fits the dialog to its new hint, shrinking as well as growing.
    resize(sizeHint());

    PaintBox1->update();
}

void TRootsNkeysForm::Apply(TSetupKeyBlock& block)
{
    // The widgets are read first so that combo box choices made since the last click reach the
    // block.
    ControlsToModel();
    Model.Store(block);
    block.LowerLimit = uint8_t(Picker.LowerLimit.note);
    block.UpperLimit = uint8_t(Picker.UpperLimit.note);
}

void TRootsNkeysForm::SpeedButton15Click(int k)
{
    // Ignores clicks that arrive while ModelToControls is writing the widgets.
    if (syncing_)
        return;
    // The button's state after the click goes to the model. The model may press k = 0 again, so
    // the result is written back.
    Model.KeyClick(k, KeyButtons.at(size_t(k + 6))->isChecked());
    ModelToControls();
}

void TRootsNkeysForm::SpeedButton1Click(int k)
{
    if (syncing_)
        return;
    Model.RootClick(k, RootButtons.at(size_t(k + 6))->isChecked());
    ModelToControls();
}

void TRootsNkeysForm::RadioButton_ChooseKeyClick()
{
    if (syncing_)
        return;
    // The current widgets are taken first. ChooseClick may then force Position to 4 when the
    // position box becomes disabled.
    ControlsToModel();
    Model.ChooseClick(RadioButton_ChooseTone->isChecked());
    ModelToControls();
}

void TRootsNkeysForm::ControlsToModel()
{
    Model.ChooseTone = RadioButton_ChooseTone->isChecked();
    // currentIndex() is -1 with no selection; that is stored as 0.
    Model.KeyOrder = std::max(0, ComboBox_KeySelection->currentIndex());
    Model.Position = std::max(0, ComboBox4->currentIndex());
    for (size_t i = 0; i < 12; ++i) {
        Model.KeyDown[i] = KeyButtons[i]->isChecked();
        Model.RootDown[i] = RootButtons[i]->isChecked();
    }
}

void TRootsNkeysForm::ModelToControls()
{
    syncing_ = true;
    for (size_t i = 0; i < 12; ++i) {
        KeyButtons[i]->setChecked(Model.KeyDown[i]);
        RootButtons[i]->setChecked(Model.RootDown[i]);
        KeyButtons[i]->setVisible(Model.KeyButtonsVisible());
        RootButtons[i]->setVisible(Model.RootButtonsVisible());
    }
    (Model.ChooseTone ? RadioButton_ChooseTone : RadioButton_ChooseKey)->setChecked(true);
    ComboBox_KeySelection->setCurrentIndex(Model.KeyOrder);
    ComboBox4->setCurrentIndex(Model.Position);
    ComboBox4->setEnabled(Model.PositionBoxEnabled);
    syncing_ = false;
}

// ---------------------------------------------------------------- opening

bool EditKeysAndRoots(TSetupKeyBlock& KeyBlock, uint8_t Instrument, int Exercise, bool KeysEnabled, bool RootsEnabled,
                      bool PositionEnabled)
{
    // The dialog is made on the first call, parented to the active window, with a wait cursor
    // while it is built.
    if (!RootsNkeysFormCreated || !RootsNkeysForm) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        RootsNkeysFormCreated = 1;
        RootsNkeysForm = new TRootsNkeysForm(QApplication::activeWindow());
        QApplication::restoreOverrideCursor();
    }
    TRootsNkeysForm& form = *RootsNkeysForm;
    form.Prepare(KeyBlock, Instrument, Exercise, KeysEnabled, RootsEnabled, PositionEnabled);
    // Any result other than Accepted, the hook's included, leaves KeyBlock untouched.
    const int result = RootsNkeysExecHook ? RootsNkeysExecHook(form) : form.exec();
    if (result != QDialog::Accepted)
        return false;
    form.Apply(KeyBlock);
    return true;
}

void FreeRootsNkeysForm()
{
    // The destructor clears the globals too; clearing them here also covers a null pointer.
    delete RootsNkeysForm;
    RootsNkeysForm = nullptr;
    RootsNkeysFormCreated = 0;
}

} // namespace kv
