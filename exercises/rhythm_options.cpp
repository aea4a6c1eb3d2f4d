/*
 * Keeps the rhythm options' button and box states in TRhythmOptionsModel, applies the rules that
 * tie them together, and shows them through the TRytmeOps form. LoadSetup decodes a rhythm setup
 * block into the model and StoreSetup encodes it back. Each click handler follows the same order:
 * ControlsToModel, then one model rule, then ModelToControls, with syncing_ muting handlers while
 * the controls are written. The constructor also installs the form's glyph source for the rhythm
 * engine and restores the previous one on destruction. Button pictures are drawn lazily from the
 * value catalogue.
 */
#include "exercises/rhythm_options.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/text_table.h"
#include "engine/later_icon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// Stays null until CreateRytmeOps runs; the destructor clears it again.
TRytmeOps* RytmeOps = nullptr;

namespace {
constexpr int Entry32nd = 6, EntryDotted16th = 15, EntryPattern2 = 17, EntryPattern6 = 21, EntryPattern7 = 22,
              EntryPattern8 = 23, EntryEighth = 4, EntryQuarter = 3, EntrySixteenth = 5;
constexpr int TimeSig34 = 3, TimeSig44 = 4, TimeSig54 = 12;
// Upper bound for Changes, used both when loading the block and as the spin box's range.
constexpr int MaxChangesOption = 5;

// Values that neither the time signatures nor the swing boxes limit by length.
bool ShortValue(int entry)
{
    return entry == Entry32nd || entry == EntryDotted16th || entry == EntryPattern6 || entry == EntryPattern7;
}
// Only these three time signatures stay enabled while either swing box is checked; see ApplySwing.
bool SwingTimeSignature(int t) { return t == TimeSig34 || t == TimeSig44 || t == TimeSig54; }
} // namespace

// ---------------------------------------------------------------- model

TRhythmOptionsModel::TRhythmOptionsModel()
{
    // Every button starts enabled, and none is down because the arrays are value-initialised.
    ValueEnabled.fill(true);
    TimeEnabled.fill(true);
}

// at() throws on an entry outside the catalogue rather than reading past it.
int TRhythmOptionsModel::ValueTag(int entry) { return NoteValueCatalogue.at(size_t(entry)).Length32; }
int TRhythmOptionsModel::TimeSignatureTag(int number) { return TimeSignatureBar32(number); }

void TRhythmOptionsModel::LoadSetup(int exercise, const TRhythmExerciseSetup& block)
{
    Exercise = exercise;
    // The block's array is 0-based while the model's is 1-based, so signature t sits at block
    // index t-1.
    for (int t = 1; t <= TimeSignatureCount; ++t)
        TimeDown[t] = block.TimeSignatures[t - 1] != 0;
    const TRhythmValueSet values = RhythmValueSetOfBlock(block);
    // Bit e of the value set is entry e's button; bit 0 is never read.
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        ValueDown[e] = (values >> e) & 1u;
    // Patterns 2 and 8 share one button group: the one set last wins.
    if (ValueDown[EntryPattern2] && ValueDown[EntryPattern8])
        ValueDown[EntryPattern2] = false;
    // Out-of-range tempos from an older or edited block are pulled into the spin box's range.
    Tempo = std::clamp<int>(block.Tempo, RhythmTempoMin, RhythmTempoMax);
    Rests = block.Rests != 0;
    Swing8 = (block.Swing & 1) != 0;
    Swing16 = (block.Swing & 2) != 0;
    Permissions = block.Permissions;
    switch (exercise) {
    case NumberOf(TExercise::RhythmImitation):
    case NumberOf(TExercise::RhythmReading):
        // Imitation allows up to 6 bars and reading up to 12; Bars is clamped to this below.
        BarsMax = exercise == TExercise::RhythmImitation ? 6 : 12;
        CorrectionsVisible = false;
        TiesEnabled = true;
        Ties = block.Ties != 0;
        EvaluationVisible = true;
        Evaluation = std::clamp<int>(block.Strictness, 0, 2);
        break;
    case NumberOf(TExercise::RhythmErrorDetection):
        BarsMax = 12;
        CorrectionsVisible = true;
        // A block with Changes 0 loads as 1, since at least one change is required.
        Corrections = std::clamp<int>(block.Changes, 1, MaxChangesOption);
        Ties = false;
        TiesEnabled = false;
        EvaluationVisible = false;
        break;
    default: // 11
        BarsMax = 6;
        CorrectionsVisible = false;
        TiesEnabled = true;
        Ties = block.Ties != 0;
        EvaluationVisible = false;
        break;
    }
    // Exercises for which IsClapExercise is false take Evaluation from Strictness here, whatever
    // the switch set.
    if (!IsClapExercise(exercise))
        Evaluation = std::clamp<int>(block.Strictness, 0, 2);
    // BarsMax must be set by the switch before this clamp; for example, 10 bars from a block loads
    // as 6 for exercise 11.
    Bars = std::clamp<int>(block.Bars, 1, BarsMax);
    // Setting the swing boxes runs their handler; then the time-signature handler runs once.
    ApplySwing();
    // ApplySwing runs first so that signatures it releases are counted here: if swing releases
    // every pressed signature, this call presses 4/4.
    TimeSignaturesChanged();
}

void TRhythmOptionsModel::StoreSetup(int exercise, TRhythmExerciseSetup& block) const
{
    for (int t = 1; t <= TimeSignatureCount; ++t)
        block.TimeSignatures[t - 1] = TimeDown[t] ? 1 : 0;
    TRhythmValueSet values = 0;
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        if (ValueDown[e])
            values |= 1u << e;
    StoreRhythmValueSet(values, block);
    // The padding bytes are always written as zero.
    block.Gap1 = block.Gap2 = block.Gap3 = 0;
    block.Bars = uint8_t(Bars);
    block.Tempo = uint16_t(Tempo);
    block.Rests = Rests ? 1 : 0;
    // Bit 0 holds swing eighths and bit 1 swing sixteenths, but bit 1 is stored only while the
    // sixteenth button is down; for example, both boxes checked with sixteenths released stores 1,
    // not 3.
    block.Swing = uint8_t((Swing8 ? 1 : 0) + (Swing16 && ValueDown[EntrySixteenth] ? 2 : 0));
    block.Strictness = uint8_t(Evaluation);
    block.Permissions = Permissions;
    // Error detection stores Changes and never stores ties; the other exercises leave
    // block.Changes untouched.
    if (exercise == TExercise::RhythmErrorDetection) {
        block.Changes = uint8_t(Corrections);
        block.Ties = 0;
    } else {
        block.Ties = Ties ? 1 : 0;
    }
}

void TRhythmOptionsModel::ValueClick(int entry, bool down)
{
    // Bounds-checked, so a bad entry throws before any rule runs.
    ValueDown.at(size_t(entry)) = down;
    // The two patterns exclude each other only when one goes down; releasing either leaves the
    // other as it was.
    if (down && entry == EntryPattern2)
        ValueDown[EntryPattern8] = false;
    if (down && entry == EntryPattern8)
        ValueDown[EntryPattern2] = false;
    // Passes the entry so ValuesChanged can tell a ternary click and pick the empty-set fallback.
    ValuesChanged(entry);
}

void TRhythmOptionsModel::TimeSignatureClick(int number, bool down)
{
    TimeDown.at(size_t(number)) = down;
    TimeSignaturesChanged();
}

void TRhythmOptionsModel::SwingClick(bool swing8, bool swing16)
{
    Swing8 = swing8;
    Swing16 = swing16;
    ApplySwing();
}

void TRhythmOptionsModel::TimeSignaturesChanged()
{
    // m ends as the shortest bar among the pressed signatures; with bars of 24 and 32 32nds
    // pressed, m is 24.
    int m = 0;
    for (int t = 1; t <= TimeSignatureCount; ++t)
        if (TimeDown[t] && (m == 0 || TimeSignatureTag(t) < m))
            m = TimeSignatureTag(t);
    // With no signature pressed, 4/4 is pressed so the rest of the rules always have a bar length.
    if (m == 0) {
        TimeDown[TimeSig44] = true;
        m = TimeSignatureTag(TimeSig44);
    }
    // A value longer than the shortest bar is disabled and released; with m = 24 a value whose Tag
    // is 32 goes off. The four short values skip this test and keep their state.
    for (int e = 1; e <= NoteValueEntryCount; ++e) {
        if (ShortValue(e))
            continue;
        const bool fits = ValueTag(e) <= m;
        ValueEnabled[e] = fits;
        if (!fits)
            ValueDown[e] = false;
    }
    // Passing 0 means no ternary click and the eighth fallback if no value is left.
    ValuesChanged(0);
}

void TRhythmOptionsModel::ValuesChanged(int clicked)
{
    // Bit t of the set is time-signature button t, matching the layout of the value set.
    TTimeSignatureSet times = 0;
    for (int t = 1; t <= TimeSignatureCount; ++t)
        if (TimeDown[t])
            times |= 1u << t;
    TRhythmValueSet values = 0;
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        if (ValueDown[e])
            values |= 1u << e;
    // An empty set is refilled with the eighth, or with the quarter when the click that emptied it
    // was on the eighth itself.
    if (values == 0)
        values = 1u << (clicked == EntryEighth ? EntryQuarter : EntryEighth);
    // clicked is 0 when the time-signature rule calls in, so it never counts as ternary.
    const bool ternaryClick = clicked > 0 && IsTernaryEntry(clicked);
    // PrepareRhythmSetup may change values, so the buttons are rewritten from its result below.
    PrepareRhythmSetup(values, times, !ternaryClick);
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        ValueDown[e] = (values >> e) & 1u;
}

void TRhythmOptionsModel::ApplySwing()
{
    // Either box counts as swing; only turning both off enables the affected buttons again.
    const bool swing = Swing8 || Swing16;
    // The same four values that TimeSignaturesChanged exempts from its length test are disabled
    // and released while swing is on.
    for (int e : {Entry32nd, EntryDotted16th, EntryPattern6, EntryPattern7}) {
        ValueEnabled[e] = !swing;
        if (swing)
            ValueDown[e] = false;
    }
    // Every signature except 3/4, 4/4 and 5/4 is disabled and released under swing; turning swing
    // off enables them all but presses none.
    for (int t = 1; t <= TimeSignatureCount; ++t) {
        if (SwingTimeSignature(t))
            continue;
        TimeEnabled[t] = !swing;
        if (swing)
            TimeDown[t] = false;
    }
}

// ---------------------------------------------------------------- pictures

namespace {
// The notes a value button shows.
std::vector<int> ButtonNotes(const TNoteValueEntry& v)
{
    // A special pattern shows all of its notes, copied from the pattern table.
    if (v.Pattern)
        return {SpecialPatterns[v.Pattern].Values,
                SpecialPatterns[v.Pattern].Values + SpecialPatterns[v.Pattern].Count};
    // A Kind 2 entry shows its value three times, and the picture puts a "3" over them.
    if (v.Kind == 2)
        return {v.Value, v.Value, v.Value};
    return {v.Value};
}
constexpr int ButtonNoteStep = 14;
} // namespace

QSize RhythmValueButtonPictureSize(int entry)
{
    if (entry < 1 || entry > NoteValueEntryCount)
        return {};
    const TNoteValueEntry& v = NoteValueCatalogue[size_t(entry)];
    // Width grows by 14 pixels per extra note and by 8 for a Kind 1 dot; for example, three notes
    // give RhythmGlyphWidth + 28. The extra 6 in height matches the 6-pixel downward shift used
    // when drawing.
    return {RhythmGlyphWidth + ButtonNoteStep * int(ButtonNotes(v).size() - 1) + (v.Kind == 1 ? 8 : 0),
            RhythmGlyphHeight + 6};
}

QImage RhythmValueButtonPicture(int entry)
{
    if (entry < 1 || entry > NoteValueEntryCount)
        return {};
    const TNoteValueEntry& v = NoteValueCatalogue[size_t(entry)];
    const std::vector<int> notes = ButtonNotes(v);
    const int step = ButtonNoteStep;
    const QSize size = RhythmValueButtonPictureSize(entry);
    const int width = size.width();
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Glyph coordinates are moved from glyph space into the picture, 6 pixels lower, the same 6
    // added to the picture's height.
    const double lineY = RhythmLineY - RhythmGlyphTop + 6;
    for (size_t i = 0; i < notes.size(); ++i)
        PaintRhythmNote(p, notes[i], QPointF(RhythmGlyphHead.x() + step * double(i), lineY),
                        RhythmStemTopY - RhythmGlyphTop + 6, true, Qt::black);
    if (v.Kind == 1) {
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        // The dot of a Kind 1 entry sits 5 pixels right of the note head and 2 above the line.
        p.drawEllipse(QPointF(RhythmGlyphHead.x() + RhythmHeadHalfWidth() + 5, lineY - 2), 1.8, 1.8);
    }
    if (v.Kind == 2) {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(Qt::black);
        // The "3" is centred in the top 8 pixels across the whole picture width.
        p.drawText(QRectF(0, 0, width, 8), Qt::AlignCenter, QStringLiteral("3"));
    }
    return img;
}

// ---------------------------------------------------------------- form

namespace {
QString Caption(const LangString& text, const char* fallback)
{
    // An empty language text falls back to the given Latin-1 caption; every caller here passes an
    // empty LangString.
    return text.empty() ? QString::fromLatin1(fallback) : LanguageToDisplay(text);
}
} // namespace

QToolButton* MakePictureToggle(QWidget* parent, const QString& name, QSize size, std::function<QImage()> draw)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setAutoRaise(false);
    // Drawn when the form is first shown: the forms are made with the setup window at start-up.
    b->setIcon(LaterIcon(size, [draw = std::move(draw)] { return QPixmap::fromImage(draw()); }));
    b->setIconSize(size);
    // The width leaves 10 pixels around the picture; the height is at least 52 whatever the
    // picture's size.
    b->setMinimumSize(size.width() + 10, 52);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

namespace {
class TempoNote : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {RhythmGlyphWidth, RhythmGlyphHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    { // PaintBox_TempoNotePaint
        QPainter p(this);
        // The note picture is centred vertically in whatever height the widget is given.
        p.drawImage(QPoint(0, (height() - RhythmGlyphHeight) / 2), RhythmNotePicture(3));
    }
};
} // namespace

TRytmeOps::TRytmeOps(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RytmeOps"));
    // The rhythm objects take their pictures from here.
    previousGlyphs_ = SetRhythmGlyphSource(&glyphs_);

    auto* outer = new QVBoxLayout(this);
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    // Stretches on both sides centre the page across the pane, and the stretch under it keeps it
    // at the top.
    auto* centre = new QHBoxLayout; // at the top of the pane, across its middle
    centre->addStretch();
    centre->addWidget(page);
    centre->addStretch();
    outer->addLayout(centre);
    outer->addStretch();
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);

    // Note values.
    GroupBox_NoteValues = new QGroupBox(Caption(LangString{}, "Note values"), page);
    auto* values = new QVBoxLayout(GroupBox_NoteValues);
    values->setSpacing(4);
    // Object names for entries 1..23 come from this fixed table; index 0 is never used because the
    // loop starts at 1.
    static const int formNames[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 25,
                                      26, 27, 28, 29, 30, 36, 31, 35, 32, 34, 33, 37};
    for (int e = 1; e <= NoteValueEntryCount; ++e) {
        auto* b = MakePictureToggle(GroupBox_NoteValues, QStringLiteral("SpeedButton%1").arg(formNames[e]),
                                    RhythmValueButtonPictureSize(e), [e] { return RhythmValueButtonPicture(e); });
        b->setProperty("Tag", TRhythmOptionsModel::ValueTag(e)); // the value's length in 32nds
        ValueButtons[size_t(e)] = b;
        connect(b, &QToolButton::clicked, this, [this, e] { SpeedButton1Click(e); });
    }
    // Each call lays out entries first..last as one row, so the five calls below cover all 23
    // entries, with the patterns label between the third and fourth rows.
    auto row = [&](int first, int last) {
        auto* r = new QHBoxLayout;
        r->setSpacing(4);
        for (int e = first; e <= last; ++e)
            r->addWidget(ValueButtons[size_t(e)]);
        r->addStretch();
        values->addLayout(r);
    };
    row(1, 6);
    row(7, 10);
    row(11, 15);
    Label2 = new QLabel(Caption(LangString{}, "Special patterns:"), GroupBox_NoteValues);
    values->addWidget(Label2);
    row(16, 19);
    row(20, 23);
    values->addStretch();
    grid->addWidget(GroupBox_NoteValues, 0, 0, 2, 1);

    // Time signatures.
    GroupBox_TimeSignatures = new QGroupBox(Caption(LangString{}, "Time signatures"), page);
    auto* times = new QGridLayout(GroupBox_TimeSignatures);
    times->setSpacing(4);
    for (int t = 1; t <= TimeSignatureCount; ++t) {
        auto* b = MakePictureToggle(GroupBox_TimeSignatures, QStringLiteral("SpeedButton%1").arg(10 + t),
                                    QSize(RhythmTimeSignatureWidth, RhythmTimeSignatureHeight),
                                    [t] { return RhythmTimeSignaturePicture(t); });
        b->setMinimumSize(38, 60);
        b->setProperty("Tag", TRhythmOptionsModel::TimeSignatureTag(t)); // the bar's length in 32nds
        TimeSignatureButtons[size_t(t)] = b;
        // Seven buttons per row: signature 8 starts the second row in column 0.
        times->addWidget(b, (t - 1) / 7, (t - 1) % 7);
        connect(b, &QToolButton::clicked, this, [this, t] { SpeedButton13Click(t); });
    }
    grid->addWidget(GroupBox_TimeSignatures, 0, 1);

    // Include and options.
    auto* right = new QHBoxLayout;
    GroupBox_Include = new QGroupBox(Caption(LangString{}, "Include"), page);
    auto* inc = new QVBoxLayout(GroupBox_Include);
    Checkbox_Rests = new QCheckBox(Caption(LangString{}, "Rests"), GroupBox_Include);
    CheckBox_Ties = new QCheckBox(Caption(LangString{}, "Ties"), GroupBox_Include);
    CheckBox_Swing8 = new QCheckBox(Caption(LangString{}, "Swing eighths"), GroupBox_Include);
    CheckBox_Swing16 = new QCheckBox(Caption(LangString{}, "Swing sixteenths"), GroupBox_Include);
    auto* syncopes = new QCheckBox(GroupBox_Include); // CheckBox_Syncopes_old: never shown
    syncopes->setObjectName(QStringLiteral("CheckBox_Syncopes_old"));
    syncopes->hide();
    for (QWidget* w : {static_cast<QWidget*>(Checkbox_Rests), static_cast<QWidget*>(CheckBox_Ties),
                       static_cast<QWidget*>(CheckBox_Swing8), static_cast<QWidget*>(CheckBox_Swing16)})
        inc->addWidget(w);
    inc->addStretch();
    connect(CheckBox_Swing8, &QCheckBox::clicked, this, [this] { CheckBox_Swing8Click(); });
    // Both swing boxes run the same handler, which reads both boxes at once.
    connect(CheckBox_Swing16, &QCheckBox::clicked, this, [this] { CheckBox_Swing8Click(); });
    right->addWidget(GroupBox_Include);

    GroupBox_Options = new QGroupBox(Caption(LangString{}, "Options"), page);
    auto* opts = new QGridLayout(GroupBox_Options);
    Label_Bars = new QLabel(Caption(LangString{}, "Bars:"), GroupBox_Options);
    Edit_Bars = new QSpinBox(GroupBox_Options);
    // The maximum 6 is replaced by the model's BarsMax in ModelToControls.
    Edit_Bars->setRange(1, 6);
    Label_Tempo = new QLabel(Caption(LangString{}, "Tempo"), GroupBox_Options);
    auto* tempoRow = new QHBoxLayout;
    auto* note = new TempoNote(GroupBox_Options);
    note->setObjectName(QStringLiteral("PaintBox_TempoNote"));
    note->setFixedSize(RhythmGlyphWidth - 8, RhythmGlyphHeight);
    auto* equals = new QLabel(QStringLiteral("="), GroupBox_Options);
    Edit_Tempo = new QSpinBox(GroupBox_Options);
    Edit_Tempo->setRange(RhythmTempoMin, RhythmTempoMax);
    Edit_Tempo->setSingleStep(2);
    tempoRow->addWidget(note);
    tempoRow->addWidget(equals);
    tempoRow->addWidget(Edit_Tempo);
    Label_Corrections = new QLabel(Caption(LangString{}, "Changes:"), GroupBox_Options);
    Edit_Corrections = new QSpinBox(GroupBox_Options);
    Edit_Corrections->setRange(1, MaxChangesOption);
    opts->addWidget(Label_Bars, 0, 0);
    opts->addWidget(Edit_Bars, 0, 1);
    opts->addWidget(Label_Tempo, 1, 0);
    opts->addLayout(tempoRow, 1, 1);
    opts->addWidget(Label_Corrections, 2, 0);
    opts->addWidget(Edit_Corrections, 2, 1);
    opts->setRowStretch(3, 1);
    right->addWidget(GroupBox_Options);

    RadioGroup_Evaluation = new QGroupBox(Caption(LangString{}, "Evaluation"), page);
    auto* ev = new QVBoxLayout(RadioGroup_Evaluation);
    static const char* evalNames[3] = {"Lenient", "Normal", "Strict"};
    for (int i = 0; i < 3; ++i) {
        EvaluationItems[size_t(i)] = new QRadioButton(QString::fromLatin1(evalNames[i]), RadioGroup_Evaluation);
        ev->addWidget(EvaluationItems[size_t(i)]);
    }
    ev->addStretch();
    right->addWidget(RadioGroup_Evaluation);
    grid->addLayout(right, 1, 1);

    Button_Permissions = new QPushButton(this); // hidden; its click does nothing
    Button_Permissions->setObjectName(QStringLiteral("Button_Permissions"));
    Button_Permissions->hide();

    // Language texts.
    TIdentifierTable& table = LanguageIdentifierTable();
    // Every text is registered with this form as owner, so the destructor can remove them all with
    // one RemoveOwner call.
    auto add = [&](int id, const char* name, QObject* o, const char* property,
                   TLanguageDecoration d = TLanguageDecoration::None) {
        table.Add(LanguageGroupMain, id, std::string("TRytmeOps.") + name, d, PropertyTarget(o, property), this);
    };
    add(905, "GroupBox_NoteValues", GroupBox_NoteValues, "title");
    add(907, "Label2", Label2, "text");
    add(910, "GroupBox_TimeSignatures", GroupBox_TimeSignatures, "title");
    add(912, "GroupBox_Options", GroupBox_Options, "title");
    add(915, "GroupBox_Include", GroupBox_Include, "title");
    add(920, "Checkbox_Rests", Checkbox_Rests, "text");
    add(925, "CheckBox_Ties", CheckBox_Ties, "text");
    add(930, "CheckBox_Swing8", CheckBox_Swing8, "text");
    add(931, "CheckBox_Swing16", CheckBox_Swing16, "text");
    add(935, "Label_Bars", Label_Bars, "text", TLanguageDecoration::Colon);
    add(936, "Label_Tempo", Label_Tempo, "text");
    add(950, "RadioGroup_Evaluation", RadioGroup_Evaluation, "title");
    add(952, "RadioGroup_Evaluation.Items[0]", EvaluationItems[0], "text");
    add(954, "RadioGroup_Evaluation.Items[1]", EvaluationItems[1], "text");
    add(956, "RadioGroup_Evaluation.Items[2]", EvaluationItems[2], "text");
    add(1340, "Label_Corrections", Label_Corrections, "text", TLanguageDecoration::Colon);

    setStyleSheet(
        QStringLiteral("QToolButton:checked { background: #cfe2ff; border: 1px solid #3a78c9; border-radius: 3px; }"));
    // Pushes the model's defaults onto the new controls before any setup is loaded.
    ModelToControls();
}

TRytmeOps::~TRytmeOps()
{
    // The language entries are removed first, since they point at this form's widgets.
    LanguageIdentifierTable().RemoveOwner(this);
    SetRhythmGlyphSource(previousGlyphs_);
    // The global is cleared only if it points at this form.
    if (RytmeOps == this)
        RytmeOps = nullptr;
}

TRytmeOps* CreateRytmeOps(QWidget* parent)
{
    // Only the first call creates the form; later calls return it without using their parent.
    if (!RytmeOps)
        RytmeOps = new TRytmeOps(parent);
    return RytmeOps;
}

void TRytmeOps::LoadSetup(int exercise, const TRhythmExerciseSetup& block)
{
    Model.LoadSetup(exercise, block);
    // The controls are rewritten from the decoded model, including enabled states and visibility.
    ModelToControls();
}

void TRytmeOps::StoreSetup(int exercise, TRhythmExerciseSetup& block)
{
    // Reads the controls first, so spin box and check box edits that no handler tracks are saved.
    ControlsToModel();
    Model.StoreSetup(exercise, block);
}

void TRytmeOps::SpeedButton1Click(int entry)
{
    // Returns while ModelToControls is writing the controls, so a write can't start another rule.
    if (syncing_)
        return;
    // Copies every control into the model before the rule, so the rule sees current spin box and
    // check box values.
    ControlsToModel();
    Model.ValueClick(entry, ValueButtons.at(size_t(entry))->isChecked());
    ModelToControls();
}

void TRytmeOps::SpeedButton13Click(int number)
{
    if (syncing_)
        return;
    ControlsToModel();
    Model.TimeSignatureClick(number, TimeSignatureButtons.at(size_t(number))->isChecked());
    ModelToControls();
}

void TRytmeOps::CheckBox_Swing8Click()
{
    if (syncing_)
        return;
    ControlsToModel();
    Model.SwingClick(CheckBox_Swing8->isChecked(), CheckBox_Swing16->isChecked());
    ModelToControls();
}

void TRytmeOps::ControlsToModel()
{
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        Model.ValueDown[size_t(e)] = ValueButtons[size_t(e)]->isChecked();
    for (int t = 1; t <= TimeSignatureCount; ++t)
        Model.TimeDown[size_t(t)] = TimeSignatureButtons[size_t(t)]->isChecked();
    Model.Rests = Checkbox_Rests->isChecked();
    Model.Ties = CheckBox_Ties->isChecked();
    Model.Swing8 = CheckBox_Swing8->isChecked();
    Model.Swing16 = CheckBox_Swing16->isChecked();
    Model.Bars = Edit_Bars->value();
    Model.Tempo = Edit_Tempo->value();
    Model.Corrections = Edit_Corrections->value();
    // If no radio button is checked, Evaluation keeps its previous value.
    for (int i = 0; i < 3; ++i)
        if (EvaluationItems[size_t(i)]->isChecked())
            Model.Evaluation = i;
}

void TRytmeOps::ModelToControls()
{
    syncing_ = true;
    for (int e = 1; e <= NoteValueEntryCount; ++e) {
        ValueButtons[size_t(e)]->setChecked(Model.ValueDown[size_t(e)]);
        ValueButtons[size_t(e)]->setEnabled(Model.ValueEnabled[size_t(e)]);
    }
    for (int t = 1; t <= TimeSignatureCount; ++t) {
        TimeSignatureButtons[size_t(t)]->setChecked(Model.TimeDown[size_t(t)]);
        TimeSignatureButtons[size_t(t)]->setEnabled(Model.TimeEnabled[size_t(t)]);
    }
    Checkbox_Rests->setChecked(Model.Rests);
    CheckBox_Ties->setChecked(Model.Ties);
    CheckBox_Ties->setEnabled(Model.TiesEnabled);
    CheckBox_Swing8->setChecked(Model.Swing8);
    CheckBox_Swing16->setChecked(Model.Swing16);
    // The maximum is set before the value, because QSpinBox clamps setValue to its range; with the
    // old maximum 6, a stored 12 bars would show as 6.
    Edit_Bars->setMaximum(Model.BarsMax);
    Edit_Bars->setValue(Model.Bars);
    Edit_Tempo->setValue(Model.Tempo);
    Edit_Corrections->setValue(Model.Corrections);
    Label_Corrections->setVisible(Model.CorrectionsVisible);
    Edit_Corrections->setVisible(Model.CorrectionsVisible);
    RadioGroup_Evaluation->setVisible(Model.EvaluationVisible);
    // Clamped so the index stays inside the three radio buttons whatever Evaluation holds.
    EvaluationItems[size_t(std::clamp(Model.Evaluation, 0, 2))]->setChecked(true);
    syncing_ = false;
}

} // namespace kv
