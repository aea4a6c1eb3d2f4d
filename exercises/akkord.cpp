/*
 * Runs the pitch exercises on one screen class, TAkkord, whose Kind picks the behaviour for
 * chords, intervals, inversions, scales, melodic dictation, progressions and interval singing.
 * SetExerciseSetup fits the model and answer buttons. NewQuestion generates a question, prepares
 * an empty answer and plays it. Answers arrive from the buttons and instruments through
 * InsertAnswerTone or AnswerWithItem; ShowAnswer marks them, appends the question behind the
 * answer for display, scores, and arms the automatic next question. Playback cues come back
 * through HandleCommand, and StopPlaying restores the buttons afterwards.
 */
#include "exercises/akkord.h"
#include "exercises/akkord_display.h"
#include "exercises/answer_names.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/rhythm_setup.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "engine/note_entry.h"
#include "engine/piano.h"
#include "engine/rhythm.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/melody_generator.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace kv {

// The screen whose BuildAnswerButtons ran last. Button handlers act only for this screen, and
// FormDestroy clears it so that no handler reaches a destroyed screen.
TAkkord* AnswerButtonOwner = nullptr;

namespace {
QString Text(const std::string& bytes) { return LanguageToDisplay(bytes); }

} // namespace

// The answer is sized by the kind's tone capacity and same-note limit. PitchKinds.at throws for an
// unknown kind before the body runs.
TAkkord::TAkkord(uint8_t kind, QWidget* parent)
    : tInstrumentExercise(parent)
    , Model(kind)
    , Answer(kind, PitchKinds.at(kind).ToneCapacity, PitchKinds.at(kind).MaxSameNote)
{
    const TPitchKindInfo& info = PitchKinds.at(kind);
    KeysToMainWindow = true;
    Kind = kind;
    HelpContext = info.HelpContext;
    setWindowState(windowState() | Qt::WindowMaximized);
    ShowError = [](const std::string& text) { ShowMessage(text); };
    // Melodic dictation generates through Makemelody, which works on a 16-bit count. A negative
    // count comes back as 0, and the key and mode come from what the melody wrote.
    if (kind == KindMelodicDict)
        Model.Generator = [](const TMelodyExerciseSetup& setup, const TDefinitionsTable& table,
                             std::vector<TQuestionTone>& tones, uint16_t& count, uint8_t& root, int32_t& key,
                             uint8_t& minor) {
            int16_t n = int16_t(count);
            const TMelodyKey written = Makemelody(setup, table, std::span<TQuestionTone>(tones), n, root, key);
            count = uint16_t(std::max<int>(n, 0));
            key = written.Key;
            minor = written.Minor;
        };
}

TAkkord::~TAkkord() { FormDestroy(); }

// Falls back to the shared output and sequencer when none was set on this screen.
TMidiOut* TAkkord::Out() const { return Output ? Output : MidiOut; }
ISequencer& TAkkord::Sequence() const { return Seq ? *Seq : Sequencer(); }

// The three paint boxes must exist before CreateInstruments, which receives them together with the
// scroll bar; the later calls here use Sheet, Piano and Guitar.
void TAkkord::FormCreate()
{
    tInstrumentExercise::FormCreate();
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("tmpLabel_Info"));
    InfoLabel2 = new QLabel(this);
    InfoLabel2->setObjectName(QStringLiteral("tmpLabel_info2"));
    // Beside the feedback icon in the top band (the icon moves them when it shows).
    InfoLabel->setGeometry(8, PitchInfoLabelTop, 600, PitchInfoLabelHeight);
    InfoLabel2->setGeometry(8, PitchInfoLabel2Top, 600, PitchInfoLabel2Height);
    AlterationButtonCount = 0;

    auto* staffBox = new TStaffPaintBox(this);
    staffBox->setObjectName(QStringLiteral("Staff_Paintbox"));
    staffBox->OnPaint = [this](QPainter& p) { PaintStaff(p); };
    Staff_Paintbox = staffBox;
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar1->setMaximum(191);
    ScrollBar1->setPageStep(191);
    // Any change of the scroll value only repaints the staff.
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] {
        if (Staff_Paintbox)
            Staff_Paintbox->update();
    });
    auto* pianoBox = new TStaffPaintBox(this);
    pianoBox->setObjectName(QStringLiteral("Piano_PaintBox"));
    pianoBox->OnPaint = [this](QPainter& p) { PaintPiano(p); };
    Piano_PaintBox = pianoBox;

    auto* guitarBox = new TStaffPaintBox(this);
    guitarBox->setObjectName(QStringLiteral("Guitar_PaintBox"));
    guitarBox->OnPaint = [this](QPainter& p) { PaintGuitar(p); };
    Guitar_PaintBox = guitarBox;
    // The chord flag lets the staff of a model that shows chords draw them.
    CreateInstruments(Staff_Paintbox, ScrollBar1, Model.StaffShowsChords ? 1 : 0, Piano_PaintBox, Guitar_PaintBox);
    // The left frames set the panes' left margin.
    for (QWidget* left : {static_cast<QWidget*>(Sheet->LeftBorder), Piano->LeftFrame, Guitar->LeftFrame})
        left->move(PitchPaneLeft, 0);

    Shape_correct = new QFrame(this);
    Shape_correct->setObjectName(QStringLiteral("Shape_correct"));
    Shape_correct->setStyleSheet(QStringLiteral("background: #7cd37c; border-radius: 6px;"));
    Shape_correct->hide();
    Shape_wrong = new QFrame(this);
    Shape_wrong->setObjectName(QStringLiteral("Shape_wrong"));
    Shape_wrong->setStyleSheet(QStringLiteral("background: #d68585; border-radius: 6px;"));
    Shape_wrong->hide();
    Panel_AnswerAlteration = new QWidget(this);
    Panel_AnswerAlteration->setObjectName(QStringLiteral("Panel_AnswerAlteration"));
    Panel_AnswerAlteration->hide();

    staffBox->OnMouseDown = [this](QMouseEvent* e) { StaffMouseDown(e); };
    staffBox->OnMouseMove = [this](QMouseEvent* e) { StaffMouseMove(e); };
    staffBox->OnMouseUp = [this](QMouseEvent* e) { StaffMouseUp(e); };
    pianoBox->OnMouseDown = [this](QMouseEvent* e) { PianoMouseDown(e); };
    pianoBox->OnMouseMove = [this](QMouseEvent* e) { PianoMouseMove(e); };
    pianoBox->OnMouseUp = [this](QMouseEvent* e) { PianoMouseUp(e); };
    pianoBox->setMouseTracking(true);
    guitarBox->OnMouseDown = [this](QMouseEvent* e) { GuitarMouseDown(e); };
    guitarBox->OnMouseMove = [this](QMouseEvent* e) { GuitarMouseMove(e); };
    guitarBox->OnMouseUp = [this](QMouseEvent* e) { GuitarMouseUp(e); };
    AutoInsertTimer = new QTimer(this);
    AutoInsertTimer->setInterval(125);
    connect(AutoInsertTimer, &QTimer::timeout, this, [this] { AutoInsertTimerTimer(); });
    Staff_Paintbox->setCursor(Qt::CrossCursor);
    Piano_PaintBox->setCursor(Qt::PointingHandCursor);
    Guitar_PaintBox->setCursor(Qt::PointingHandCursor);
    // Progressions take answers from chord buttons, so the staff shows an arrow in place of the
    // crosshair.
    if (Kind == KindChordProgID)
        Staff_Paintbox->setCursor(Qt::ArrowCursor);
    KeyHeld = 0;
    Model.NoteToolSet = 3;
    Model.RhythmMode = 0;
    Model.ReferenceTone = -1;
    // Every question slot exists from the start, empty, up to the model's capacity.
    Model.QuestionTones.assign(Model.ToneCapacity, TQuestionTone{});
    Answer.Clear();
    if (Kind == KindChordProgID)
        AnswerVoices.assign(72, TQuestionTone{});
    ButtonWidth = 75;
}

void TAkkord::FormDestroy()
{
    if (AnswerButtonOwner == this)
        AnswerButtonOwner = nullptr;
    ReleaseInstruments();
}

// No new question comes while a tone is still held.
void TAkkord::AutoNewQuestTimerTimer(QObject*)
{
    if (HeldTone == 0)
        NewQuestion();
}

// Falls back to the global setup and definitions when this screen has none of its own.
void TAkkord::SetExerciseSetup()
{
    TExerciseSetupRec& setup = Setup ? *Setup : ExerciseSetup;
    const TDefinitionsTable& table = Table ? *Table : Definitions;
    // The melody block decides what its answer mask forbids (a one-note melody gives no first
    // note), so the mask is fitted before the permissions pass through it.
    if (Kind == KindMelodicDict)
        SetupOptionsOff = MelodyOptionsOff(reinterpret_cast<const uint8_t*>(&setup.MelodicDictation));
    // Permissions are copied before the base setup runs, because the base pass reads them.
    if (const TAnswerPermissions* p = PermissionsOf(setup, PitchKinds[Kind].Exercise))
        Permissions = *p;
    tInstrumentExercise::SetExerciseSetup();
    Model.LessonQuestionCount = TutorQuestionCount > 0 ? TutorQuestionCount : 0;
    Model.ApplySetup(setup, table);
    NotationOptions = Model.NoteToolSet;
    // Answer buttons: one per selected item, as wide as the widest name.
    MeasureAnswerButtons();
    // Buttons are only ever added: the count stays at the highest reached, capped by
    // MaxAnswerButtons, and BuildAnswerButtons blanks the extra ones.
    while (AnswerButtonCount < int(Model.ItemCount()) && AnswerButtonCount < MaxAnswerButtons)
        NewAnswerButton(nullptr);
    if (Kind == KindChordProgID) {
        QualitiesUsed.fill(false);
        for (uint8_t item : Model.ItemList) {
            const TChordRecord& v = Model.Items[item].Voicings[0];
            for (int i = 0; i < v.count; ++i) {
                const int type = v.tones[i].chord;
                // Types 0..16 keep their number, 23 becomes 17, 25 becomes 18, and every other
                // type falls to 0; for example type 25 marks quality 18 as used.
                const int q = type <= 16 ? type : type == 23 ? 17 : type == 25 ? 18 : 0;
                QualitiesUsed[size_t(q)] = true;
            }
        }
        // Each alteration button is shown only when some voicing of a selected item uses its
        // quality.
        MakeAlterationButtons();
        for (int q = 0; q < kChordSuffixCount; ++q)
            if (AlterationButtons[size_t(q)])
                AlterationButtons[size_t(q)]->setVisible(QualitiesUsed[size_t(q)]);
        ToneShown = 0;
    }
    if (Staff_Paintbox)
        Staff_Paintbox->update();
    if (Piano_PaintBox)
        Piano_PaintBox->update();
    if (Guitar_PaintBox)
        Guitar_PaintBox->update();
}

void TAkkord::MeasureAnswerButtons()
{
    // As wide as the widest name with the button's own margins around it, in the screen's font: a
    // name is never cut at either side.
    const QFontMetrics metrics(font());
    // The probe's size hint includes the button style's own margins. The width is the largest of
    // 75, the text width plus 10, and that hint; a name 120 pixels wide gives at least 130.
    QPushButton probe;
    probe.setFont(font());
    ButtonWidth = 75;
    for (uint8_t item : Model.ItemList) {
        const QString name = Text(Model.Items[item].Name);
        probe.setText(name);
        ButtonWidth = std::max({ButtonWidth, int(metrics.horizontalAdvance(name)) + 10, probe.sizeHint().width()});
    }
}

void TAkkord::changeEvent(QEvent* event)
{
    tInstrumentExercise::changeEvent(event);
    // A new program font (also in the middle of a question): the answer buttons are measured and
    // laid out again in it at once.
    if (event->type() == QEvent::FontChange && Sheet) {
        MeasureAnswerButtons();
        ArrangeLayout();
    }
}

void TAkkord::BuildAnswerButtons()
{
    // Button k (from 1) answers ItemList[k - 1]. Buttons past the item count are blanked and
    // disabled. Every button is hidden here, and the layout shows those it places.
    for (int k = 1; k <= AnswerButtonCount; ++k) {
        tMyButton* b = AnswerButtons[size_t(k)];
        if (!b)
            continue;
        const bool used = k <= int(Model.ItemCount());
        b->setText(used ? Text(Model.Items[Model.ItemList[size_t(k - 1)]].Name) : QString());
        b->setEnabled(used);
        b->hide();
        b->setParent(this);
        // The handlers capture this screen and k, and they check ownership on every event.
        b->OnKeyDown = [this](tMyButton& button, QKeyEvent& e) {
            if (AnswerButtonOwner == this)
                Button1KeyDown(button, e);
        };
        b->OnMouseDown = [this, k](tMyButton&, QMouseEvent& e) {
            if (AnswerButtonOwner != this || k > int(Model.ItemCount()))
                return;
            const int item = Model.ItemList[size_t(k - 1)];
            // A right click, or any click after the answer, only plays the item.
            const bool playOnly = e.button() == Qt::RightButton || QuestionAnswered;
            AnswerWithItem(item, playOnly);
            if (!playOnly)
                Shell().ShowTip(9, false, false);
        };
    }
    AnswerButtonOwner = this;
}

void TAkkord::Button1KeyDown(tMyButton& button, QKeyEvent& e)
{
    const int key = e.key();
    // The screen sees the key first, as every key of the screen (Delete, Insert, Esc ...).
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        Shell().FormKeyDown(key, int(e.modifiers()));
    // Any modified key stops after the screen has seen it.
    if (e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return; // taken by the screen
    default:
        break;
    }
    // Button index n is its Tag; only buttons 1..count navigate.
    const int count = std::min<int>(int(Model.ItemCount()), AnswerButtonCount);
    const int index = button.Tag();
    if (index < 1 || index > count)
        return;
    auto shown = [&](int n) { return AnswerButtons[size_t(n)] && AnswerButtons[size_t(n)]->isVisible(); };
    auto focus = [&](int n) { AnswerButtons[size_t(n)]->setFocus(Qt::OtherFocusReason); };
    const int left = button.geometry().left();
    // Up and Down search the same column, meaning an equal left edge; Left and Right move only to
    // the neighbour in the next column. Up past the top goes to the navigation buttons. Any other
    // key plays the item without answering.
    switch (key) {
    case Qt::Key_Up:
        for (int n = index - 1; n >= 1; --n)
            if (shown(n) && AnswerButtons[size_t(n)]->geometry().left() == left)
                return focus(n);
        FocusNavigationButton();
        return;
    case Qt::Key_Down:
        for (int n = index + 1; n <= count; ++n)
            if (shown(n) && AnswerButtons[size_t(n)]->geometry().left() == left)
                return focus(n);
        return;
    case Qt::Key_Left:
        if (index > 1 && shown(index - 1) && AnswerButtons[size_t(index - 1)]->geometry().left() < left)
            focus(index - 1);
        return;
    case Qt::Key_Right:
        if (index < count && shown(index + 1) && AnswerButtons[size_t(index + 1)]->geometry().left() > left)
            focus(index + 1);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        FocusNavigationButton();
        return;
    default:
        AnswerWithItem(Model.ItemList[size_t(index - 1)], true);
    }
}

void TAkkord::FocusNavigation(int index)
{
    // Index 0..4; focus is not set on a hidden button or one whose action is disabled.
    if (!IsCurrent() || index < 0 || index > 4)
        return;
    tMYztSkinButton* b = NavigationButtons[size_t(index)];
    QAction* a = QuestionActions[size_t(index)];
    if (b && b->isVisible() && (!a || a->isEnabled()))
        b->setFocus(Qt::OtherFocusReason);
}

void TAkkord::UpdateInstrumentPanels(int inputs)
{
    InputBits = uint8_t(inputs);
    // Guitar sound only when bit 4 is set and bit 2 is not.
    GuitarSound = (inputs & 4) && !(inputs & 2);
    ShowInstrumentPanes(inputs);
    if (Panel_AnswerAlteration)
        Panel_AnswerAlteration->setVisible(Kind == KindChordProgID && (inputs & 6));
    ArrangeLayout();
    if (IsCurrent() && isVisible())
        Shell().ShowTip(8, false, false);
}

void TAkkord::ChoosePlayStyle(int tag)
{
    // The checked action is 0 for tag 0, 1 for tags 1 and 5, and 2 otherwise, taken before the
    // swap below.
    CheckedPlayStyleAction = tag == 0 ? 0 : (tag == 1 || tag == 5) ? 1 : 2;
    // The tones of a scale asked downwards stand from the top down: played in their order they go
    // down, played backwards up.
    if (Model.Descending && tag != 0)
        tag = (tag == 1 || tag == 5) ? tag + 1 : tag - 1;
    Model.PlayStyle = uint8_t(tag);
}

QString TAkkord::InfoPrefix() const
{
    if (Kind == KindChordProgID)
        return Text(LangText214);
    return Text(Model.PlayStyle == 0 ? LangText213 : LangText212);
}

void TAkkord::ShowPrompt(const QString& text)
{
    // In the screen's own font again: a verdict is set larger (ShowAnswer).
    InfoLabel->setFont(QFont());
    InfoLabel->setText(text);
}

void TAkkord::SetInfoLabel()
{
    if (!InfoLabel)
        return;
    // The prefix goes before the info text when the first tone is shown, unless bit 1 is the only
    // input.
    if (ShowFirstToneOn && InputBits != 1)
        ShowPrompt(InfoPrefix() + QStringLiteral(" - ") + InfoText);
    else
        ShowPrompt(InfoText);
}

void tExIntervalSing::SetInfoLabel()
{
    // Nothing is written until a current item and a reference tone exist.
    if (!InfoLabel || Model.CurrentItem == 0 || Model.ReferenceTone < 0)
        return;
    const int style = Model.PlayStyle;
    // Styles 1 and 5 take one format and all other styles the other.
    const std::string& format = (style == 1 || style == 5) ? LangText455 : LangText456;
    const TQuestionTone& ref = Model.QuestionTones[size_t(Model.ReferenceTone)];
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    const std::string toneName = ToneNameBySystem(ref, Model.StaffKey, keyFlag);
    try {
        ShowPrompt(Text(Format(format, {Model.Items[Model.CurrentItem].Name, toneName})));
    } catch (const FormatError&) {
        ShowPrompt(Text(Model.Items[Model.CurrentItem].Name + " - " + toneName));
    }
}

void TAkkord::PrepareAnswer()
{
    Answer.Clear();
    Answer.HasFirstTone = false;
    Answer.FirstToneState = 0;
    // Each chord slot starts empty: note 0, chordIndex 255, and barEnd 1, with barEnd 2 on the
    // last slot. Count equals the question's chord count, so every slot exists for the chord
    // cursor.
    if (Kind == KindChordProgID) {
        for (int i = 0; i < Model.ToneCount && size_t(i) < Answer.Tones.size(); ++i) {
            Answer.Tones[size_t(i)].note = 0;
            Answer.Tones[size_t(i)].chordIndex = 255;
            Answer.Tones[size_t(i)].barEnd = 1;
        }
        if (Model.ToneCount > 0)
            Answer.Tones[size_t(Model.ToneCount - 1)].barEnd = 2;
        Answer.Count = Model.ToneCount;
        AnswerCursor = 0;
        // The empty chords are voiced too: one silent voice each, so the staff shows no chord before
        // the student enters one (the voices of the last answer would give the new one away).
        VoiceAnswerChords();
    } else {
        // The answer is not on the fretboard yet, so PlaceGuitarStrings places its strings.
        answerOnFretboard_ = false;
        PlaceGuitarStrings();
        ShowFirstTone(ShowFirstToneOn != 0, true);
    }
}

void TAkkord::PlaceGuitarStrings()
{
    if (!Guitar || Kind == KindChordProgID)
        return; // progressions mark each chord's bass string, whatever the fretboard shows
    // Scales and melodic dictation keep each tone's own string; other kinds spread chord tones
    // over the strings.
    const bool spread = Kind != KindScaleID && Kind != KindMelodicDict;
    auto place = [&](TQuestionTone* tones, int count) {
        if (count <= 0)
            return;
        for (int i = 0; i < count; ++i)
            if (tones[i].note != 0)
                FindGuitarString(tones[i], Guitar->OctaveShift);
        if (spread)
            SpreadGuitarStrings(*Guitar, std::span<TQuestionTone>(tones, size_t(count)), count);
    };
    const int questionTones = std::min<int>(Model.ToneCount, int(Model.QuestionTones.size()));
    place(Model.QuestionTones.data(), questionTones);
    const int answered = std::min<int>(Answer.Count, int(Answer.Tones.size()));
    // An answer entered on the fretboard keeps the strings it was played on.
    if (!answerOnFretboard_)
        place(Answer.Tones.data(), answered);
    // After the answer the question stands behind it: its tones as the question's.
    if (QuestionAnswered)
        for (int i = 0; i < questionTones && answered + i < int(Answer.Tones.size()); ++i)
            if (Answer.Tones[size_t(answered + i)].note == Model.QuestionTones[size_t(i)].note)
                Answer.Tones[size_t(answered + i)].guitarString = Model.QuestionTones[size_t(i)].guitarString;
}

void TAkkord::RegroupMelodyAnswer()
{
    // Only melodic dictation with rhythm regroups; the other kinds keep their tones as entered.
    if (Kind != KindMelodicDict || !Model.RhythmMode || Answer.Count <= 0)
        return;
    tBasicRhythm& rhythm = MelodyRhythm();
    // With no bar length set, a whole note's ticks make one bar.
    const int bar = rhythm.BarTicks > 0 ? rhythm.BarTicks : RhythmTicksPerWhole;
    const int count = std::min<int>(Answer.Count, RhythmListCapacity - 1);
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        TQuestionTone& t = Answer.Tones[size_t(i)];
        // A tone ends a bar where the running tick sum reaches a multiple of the bar. If each tone
        // is a quarter of the bar, every fourth tone ends one.
        sum += RhythmNoteTicks(t.noteValue, 0);
        t.barEnd = sum % bar == 0 ? 1 : 0;
        // Old beams are cleared so GroupBeams builds them again from the new bar ends.
        t.beamGroup = 0;
        t.beamFlag = 0;
    }
    rhythm.LoadMelodyNotes(Answer.Tones.data(), count);
    rhythm.GroupBeams(0);
    rhythm.StoreMelodyNotes(Answer.Tones.data(), count - 1);
}

void TAkkord::NewQuestion()
{
    // Melodic dictation needs no items; every other kind asks nothing without them.
    if (Model.ItemCount() == 0 && Kind != KindMelodicDict)
        return;
    // A tone held from an instrument ends before the new question plays.
    if (HeldTone != 0 && HeldSource != 0)
        EndHeldTone(false, true);
    MidiKeysHeld.clear();
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, false);
    const TExerciseSetupRec& setup = Setup ? *Setup : ExerciseSetup;
    const TDefinitionsTable& table = Table ? *Table : Definitions;
    const TGenerateResult result = Model.GenerateQuestion(table, &setup.MelodicDictation);
    // The result is checked before anything is cleared, so a failed generation changes nothing on
    // the screen.
    if (result == TGenerateResult::NoRootCandidate) {
        // The previous question stays whole, answer and marks included; nothing new is played.
        if (ShowError)
            ShowError(NoRootCandidateMessage);
        return;
    }
    if (result != TGenerateResult::Ok)
        return;
    // The marks are hidden only once there has been a question.
    if (hadQuestion_) {
        for (QFrame* s : {Shape_correct, Shape_wrong})
            if (s) {
                s->setProperty("Tag", -1);
                s->hide();
            }
    }
    Answer.Clear();
    QuestionAnswered = 0;
    PlayCount = 0;
    hadQuestion_ = true;
    // Instruments follow the question's range.
    RangeHigh = Model.QuestionHigh;
    RangeLow = Model.QuestionLow;
    if (Sheet) {
        Sheet->Key = Model.StaffKey;
        Sheet->Minor = Model.StaffMinor;
    }
    // The clef and instrument range follow the new question only under a valid exercise number.
    if (IsExerciseNumber(ExerciseNumber)) {
        ChooseClef();
        FitInstrumentRange();
    }
    // The answer is prepared before the staff fits its layout and scroll range, which read the
    // answer's tones.
    PrepareAnswer();
    if (Sheet) {
        Sheet->CheckCompactLayout(Answer.Tones.data(), Answer.Count, 0);
        Sheet->UpdateScrollBar(Model.QuestionHigh, Model.QuestionLow, Kind == KindChordProgID);
    }
    // A progression button stays enabled only when its item fits the question asked.
    if (Model.ToneCount > 0 && Kind == KindChordProgID)
        for (int k = 0; k < int(Model.ItemCount()) && k < MaxAnswerButtons; ++k)
            if (tMyButton* b = AnswerButtons[size_t(k + 1)])
                b->setEnabled(Model.ItemFitsQuestion(size_t(k)));

    SetInfoLabel();
    AlterationQualityDown = -1;
    if (Panel_AnswerAlteration)
        Panel_AnswerAlteration->setEnabled(true);
    // Note entry needs a note value, so 1 is the default.
    if (NotationEntry.NoteValue == 0)
        NotationEntry.NoteValue = 1;
    Shell().UpdateNotationActions();
    const int style = Model.PlayStyle;
    // Styles 0, 1/5 and 2/6 check actions 0, 1 and 2; any other style checks 1.
    CheckedPlayStyleAction = style == 0 ? 0 : (style == 1 || style == 5) ? 1 : (style == 2 || style == 6) ? 2 : 1;
    // A scale asked downwards keeps its tones from the top down and plays them in that order.
    if (Model.Descending)
        CheckedPlayStyleAction = 2;
    PlayStyleActionsEnabled = !Shell().TutorMode();
    Shell().PlayStyleChanged();
    SetButtonEnabled(0, !Shell().TutorMode());
    SetButtonEnabled(3, true);
    for (QWidget* w : {Guitar_PaintBox, Piano_PaintBox, Staff_Paintbox})
        if (w)
            w->update();
    // Playing comes before the base class's NewQuestion.
    Play(PlayModeNewQuestion);
    tInstrumentExercise::NewQuestion();
}

void TAkkord::Play(int mode)
{
    // Replay and play-answer stay disabled while playing; StopPlaying enables them again.
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    UserStopped = 0;
    TMidiOut* out = Out();
    // Without an output nothing plays and the play count does not rise.
    if (!out)
        return;
    // Only a new question and a repeat count towards the replay limit.
    if (mode == PlayModeNewQuestion || mode == PlayModeRepeat)
        ++PlayCount;
    TPitchPlayInput in;
    in.Mode = mode;
    in.GuitarSound = GuitarSound;
    in.ShowFirstToneOn = ShowFirstToneOn != 0;
    in.Answered = QuestionAnswered != 0;
    in.AnswerTones = &Answer.Tones;
    in.AnswerCount = Answer.Count;
    in.AnswerVoices = &AnswerVoices;
    // The first Answer.Count + 1 boundaries are passed, at most 13.
    std::vector<int> bounds(AnswerBoundaries.begin(), AnswerBoundaries.begin() + std::min<int>(Answer.Count + 1, 13));
    in.AnswerBoundaries = &bounds;
    const TPitchPlayResult r = QueuePitchPlay(Model, in, *out, Sequence(), Settings);
    if (r.TonicNote != 0)
        TonicNote = r.TonicNote;
    // A tonic shown on the instruments is held with source 0, which StopPlaying clears without
    // ending a held tone.
    if (r.ToneShown) {
        ToneShown = 1;
        HeldTone = int8_t(TonicNote);
        HeldSource = 0;
    }
    SetButtonEnabled(4, true);
    FocusNavigation(4);
    out->Play();
}

void TAkkord::PlayQuestion() { Play(PlayModeRepeat); }
void TAkkord::PlaySelected() { Play(PlayModeAnswer); }

void TAkkord::StopPlaying(bool userStop, bool mayAutoNew)
{
    if (TMidiOut* out = Out())
        out->Stop();
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // A user stop with no replay limit sets UserStopped, which blocks the automatic repeat in
    // HandleCommand.
    if (userStop && ReplayLimit == 0)
        UserStopped = 1;
    if (QuestionEndCueWanted())
        HandleCommand(CueQuestionPlayed);
    // Tones held from sources 1..5 are ended properly; any other held state is only cleared and
    // repainted.
    if (HeldTone != 0 && HeldSource >= 1 && HeldSource <= 5) {
        EndHeldTone(false, true);
    } else if (HeldSource != 0 || HeldTone != 0) {
        HeldTone = 0;
        HeldSource = 0;
        for (QWidget* w : {Guitar_PaintBox, Piano_PaintBox, Staff_Paintbox})
            if (w)
                w->update();
    }
    // Replay stays enabled once answered, with no limit, or while the limit is not reached; with a
    // limit of 2 it is enabled after one play and disabled after two.
    SetButtonEnabled(1, QuestionAnswered || ReplayLimit == 0 || ReplayLimit > PlayCount);
    SetButtonEnabled(2, PlayOnClick && Answer.Count > 0);
    // The focus moves on before the stop button goes grey: a focused button that goes grey hands
    // the focus to the next widget first, which would be drawn focused for nothing.
    if (QuestionAnswered && QuestionActions[0] && QuestionActions[0]->isEnabled())
        FocusNavigation(0);
    else
        FocusNavigation(3);
    SetButtonEnabled(4, false);
    Shell().RepaintMetronome();
    ToneShown = 0;
    // The automatic next question waits for an answer, and with AutoNewMode set only follows a
    // correct one.
    if (mayAutoNew && QuestionAnswered && AutoNewQuestion) {
        if (!(AutoNewMode && !AnswerCorrect))
            Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, true);
    }
}

void TAkkord::HandleCommand(int code)
{
    switch (code) {
    case CueUpperTonic:
        // The upper tonic is the octave above the tonic.
        HeldTone = int8_t(TonicNote + 12);
        HeldSource = 0;
        ToneShown = 1;
        if (Piano_PaintBox)
            Piano_PaintBox->update();
        break;
    case CueTonicEnd:
        HeldTone = 0;
        // Progressions keep ToneShown until CuePlayEnd.
        if (Kind != KindChordProgID)
            ToneShown = 0;
        if (Piano_PaintBox)
            Piano_PaintBox->update();
        break;
    case CueLeadInEnd:
        Shell().RepaintMetronome();
        break;
    case CuePlayEnd:
        if (Kind == KindChordProgID)
            ToneShown = 0;
        StopPlaying(false, true);
        break;
    case CueQuestionPlayed:
        StartAnswerTimeLimit();
        // Repeats stop once the replay limit is reached, or after a user stop when there is no
        // limit.
        if (AutoRepeat && !(ReplayLimit != 0 && ReplayLimit <= PlayCount) && !(UserStopped && ReplayLimit == 0))
            Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, true);
        break;
    default:
        break; // 53, 56 and others: nothing
    }
}

void TAkkord::ResetExercise(bool full)
{
    // QuestionAnswered is set to 1 below, so answers are ignored until the next question.
    tInstrumentExercise::ResetExercise(full);
    SetButtonEnabled(0, true);
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    SetButtonEnabled(3, false);
    FocusNavigation(0);
    Model.Root = 60;
    RangeHigh = RangeLow = 60;
    Model.QuestionHigh = Model.QuestionLow = 60;
    if (Sheet)
        Sheet->Key = 0;
    Model.StaffKey = 0;
    Model.PlayStyle = 0;
    Model.Descending = 0;
    Model.ToneCount = 0;
    Answer.Clear();
    ToneShown = 0;
    for (QFrame* shape : {Shape_correct, Shape_wrong})
        if (shape) {
            shape->setProperty("Tag", -1);
            shape->hide();
        }
    if (InfoLabel)
        ShowPrompt(Text(LangText406));
    QuestionAnswered = 1;
    HeldTone = 0;
    HeldSource = 0;
    // A full reset also clears every item's result.
    if (full)
        for (TPitchItem& item : Model.Items)
            item.ItemResult = 0;
    AnswerCursor = 0;
    // Boundaries 0..10 are cleared.
    std::fill(AnswerBoundaries.begin(), AnswerBoundaries.begin() + 11, 0);
}

void tExMelodicDict::ResetExercise(bool full)
{
    TAkkord::ResetExercise(full);
    // Style 4 with rhythm, otherwise 1.
    Model.PlayStyle = Model.RhythmMode ? 4 : 1;
}

void TAkkord::ActivateExercise()
{
    tInstrumentExercise::ActivateExercise();
    // Both the piano and the guitar programs are sent, each on its own channel.
    if (Settings.SendProgramChange) {
        if (TMidiOut* out = Out()) {
            out->ProgramChange(uint8_t(Settings.PianoSound.Program), uint8_t(Settings.PianoSound.Channel));
            out->ProgramChange(uint8_t(Settings.GuitarSound.Program), uint8_t(Settings.GuitarSound.Channel));
        }
    }
    const int ex = PitchKinds[Kind].Exercise;
    // Scales and interval singing use tags 1/2 for up and down; the other exercises use 5/6.
    if (ex == TExercise::Scales || ex == TExercise::IntervalSinging) {
        PlayStyleUpTag = 1;
        PlayStyleDownTag = 2;
    } else {
        PlayStyleUpTag = 5;
        PlayStyleDownTag = 6;
    }
}

// ---------------------------------------------------------------- answers

void TAkkord::InsertAnswerTone(TQuestionTone tone, bool remove, int undoMode, int position)
{
    // After the answer is shown the answer is fixed; a failed insert or remove changes nothing and
    // triggers no automatic answer.
    if (QuestionAnswered)
        return;
    const bool changed = remove ? Answer.Remove(tone, undoMode, position) : Answer.Insert(tone, undoMode, position);
    if (!changed)
        return;
    AnswerChanged();
    // Automatic answer once the answer is complete (1) or right (2).
    int entered = Answer.Count;
    // In interval singing one entered tone counts as two when no first tone was given or its state
    // is 1.
    if (Kind == KindIntervalSing && Answer.Count == 1 && (!Answer.HasFirstTone || Answer.FirstToneState == 1))
        ++entered;
    // Mode 1 answers once as many tones as the question's are in; mode 2 answers once enough
    // entered tones are correct.
    if ((AutoAnswerMode == 1 && entered == Model.ToneCount)
        || (AutoAnswerMode == 2
            && CountCorrectTones(Model, Answer.Tones.data(), Answer.Count, NoteIdentification) >= Model.ToneCount))
        Button3Function();
}

void TAkkord::AnswerChanged()
{
    // Bar ends and beams are regrouped before the undo state, names and strings read the answer,
    // and the repaint comes last.
    RegroupMelodyAnswer();
    UndoEnabled = Answer.UndoDepth() > 0;
    if (IsCurrent())
        if (QAction* undo = Shell().UndoAction())
            undo->setEnabled(UndoEnabled);
    ShowSelectedToneNames();
    PlaceGuitarStrings();
    RepaintInstruments();
}

void TAkkord::AnswerWithItem(int item, bool playOnly)
{
    // Items run 1..kMaxItems, and an item without voicings does nothing.
    if (item < 1 || item > kMaxItems || Model.Items[size_t(item)].Voicings.empty())
        return;
    const TPitchItem& it = Model.Items[size_t(item)];
    size_t v = 0;
    // Modes 1 and 2 take the question's inversion when the item has that voicing; otherwise mode 2
    // takes voicing 1 when there is one, and everything else takes 0. With inversion 3 and two
    // voicings, mode 2 gives 1 and mode 1 gives 0.
    if (Model.InversionMode == 1 || Model.InversionMode == 2)
        v = size_t(Model.Inversion) < it.Voicings.size()           ? size_t(Model.Inversion)
            : (Model.InversionMode == 2 && it.Voicings.size() > 1) ? 1
                                                                   : 0;
    const TChordRecord& voicing = it.Voicings[v];
    const int root = Model.ToneCount > 0 ? Model.Root : 60;
    std::vector<TQuestionTone> tones(size_t(voicing.count));
    for (int i = 0; i < voicing.count; ++i) {
        // Notes are clamped to 1..127, since note 0 means an empty tone.
        tones[size_t(i)].note = int8_t(std::clamp(root + voicing.tones[i].pitch, 1, 127));
        tones[size_t(i)].chordIndex = voicing.tones[i].chord;
    }
    // In mode 2, clicking to play the right item also answers.
    if (!playOnly || (AutoAnswerMode == 2 && item == Model.CurrentItem)) {
        // The item's tones become the answer, so a wrong one is shown beside the question.
        if (!QuestionAnswered && Model.ToneCount > 0 && Kind == KindChordProgID) {
            // A progression's chords on the question's root, voiced as entered chords are; the
            // button of a progression of another length is not offered.
            const TDefinitionsTable& table = Table ? *Table : Definitions;
            const std::vector<TQuestionTone> chords = Model.ProgressionChords(voicing, root, table);
            // A progression of another length is not entered, but it is still marked below.
            if (int(chords.size()) == Model.ToneCount && chords.size() <= Answer.Tones.size()) {
                for (size_t i = 0; i < chords.size(); ++i) {
                    TQuestionTone chord = chords[i];
                    chord.barEnd = i + 1 == chords.size() ? 2 : 1;
                    chord.mark = 1;
                    Answer.Tones[i] = chord;
                }
                Answer.Count = Model.ToneCount;
                VoiceAnswerChords();
            }
        } else if (!QuestionAnswered && Model.ToneCount > 0) {
            const std::vector<TQuestionTone> shown = Model.ItemTones(item, v, root);
            // The item takes at most half the slots, leaving the rest for the question that
            // ShowAnswer appends behind it.
            if (!shown.empty() && shown.size() <= Answer.Tones.size() / 2) {
                Answer.Clear();
                for (size_t i = 0; i < shown.size(); ++i)
                    Answer.Tones[i] = shown[i];
                Answer.Count = int(shown.size());
                // The item's chord lies on the fretboard as the question's does.
                answerOnFretboard_ = false;
                PlaceGuitarStrings();
            }
        }
        Model.AnsweredItem = uint8_t(item);
        ShowAnswer(item);
        return;
    }
    if (PlayOnClick && !tones.empty())
        if (TMidiOut* out = Out()) {
            out->Stop();
            Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
            Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
            // Playing while the question is open starts the answer time limit and repeat, as the
            // question's end would.
            if (!QuestionAnswered && (TimeLimitOn || AutoRepeat))
                HandleCommand(CueQuestionPlayed);
            // Progression chords always play upwards, and only other kinds take the model's style.
            const uint8_t style = Kind == KindChordProgID ? uint8_t(PlayUp) : Model.PlayStyle;
            out->QueueTones(tones, 0, int(tones.size()) - 1, style, GuitarSound, Kind != KindChordProgID);
            out->QueueCue(CuePlayEnd);
            out->Play();
        }
}

std::string TAkkord::AnswerName(int item) const
{
    // Melodic dictation and items outside 1..kMaxItems have no name.
    if (Kind == KindMelodicDict || item < 1 || item > kMaxItems)
        return {};
    std::string name = AnswerItemName(Kind, item, Model.Items[size_t(item)].Name);
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    // A chord that belongs to the key is named by the key and the question's first tone.
    if (Kind == KindChordID && Model.ToneCount > 0 && BelongsToKey(Model.Items[size_t(item)])) {
        const TPitchItem& it = Model.Items[size_t(item)];
        const size_t v = size_t(std::clamp<int>(Model.Inversion, 0, std::max<int>(int(it.Voicings.size()) - 1, 0)));
        return ItemOfKeyName(name, Model.QuestionTones[0], it.Voicings[v].tones[0], KeyOfItemIsMinor(it));
    }
    if ((Kind == KindChordID || Kind == KindScaleID || Kind == KindChordInvID) && Model.ToneCount > 0) {
        // The reference tone is clamped to the question; chord identification takes tone 0 when
        // the reference lies past the end. With 3 tones and reference 5, chord identification
        // names from tone 0 and the other kinds from tone 2.
        int ref = std::clamp(Model.ReferenceTone, 0, Model.ToneCount - 1);
        if (Kind == KindChordID && Model.ReferenceTone >= Model.ToneCount)
            ref = 0;
        name = ItemWithRootName(name, ToneNameBySystem(Model.QuestionTones[size_t(ref)], Model.StaffKey, keyFlag));
    }
    return name;
}

QString TAkkord::VerdictText(const TMarkResult& m) const
{
    // A format that fails to take its arguments shows the raw text.
    auto fmt = [](const std::string& text, const std::vector<FormatArg>& args) {
        try {
            return Format(text, args);
        } catch (const FormatError&) {
            return text;
        }
    };
    auto numbers = [](const std::vector<int>& n) {
        std::vector<FormatArg> args;
        for (int v : n)
            args.emplace_back(v);
        return args;
    };
    std::string text;
    // LabelText picks the main line; LabelText2 may add 223 or a formatted 224 after it.
    switch (m.LabelText) {
    case 230:
        text = Kind != KindMelodicDict ? CorrectAnswerLine(AnswerName(Model.CurrentItem)) : LangText230;
        if (m.AccidentalsDiffer)
            text += "  (" + LangText237 + ")";
        break;
    case 221:
        text = LangText221;
        break;
    case 222:
        text = fmt(LangText222, numbers(m.LabelNumbers));
        break;
    case 234:
        text = fmt(LangText234, {AnswerName(Model.CurrentItem)});
        break;
    case 235:
        text = fmt(LangText235, {AnsweredName(m.Item), AnswerName(Model.CurrentItem)});
        break;
    case 236:
        text = LangText236;
        break;
    case 238:
        text = fmt(LangText238, numbers(m.LabelNumbers));
        break;
    case 1810:
        text = fmt(LangText1810, numbers(m.LabelNumbers));
        break;
    default:
        break;
    }
    if (m.LabelText2 == 223)
        text += " " + LangText223;
    else if (m.LabelText2 == 224)
        text += " " + fmt(LangText224, numbers(m.LabelNumbers2));
    return Text(text);
}

void TAkkord::Button3Function() { ShowAnswer(0); }

void TAkkord::ShowAnswer(int item)
{
    // Tones held from sources 1..5 end before marking; source 6 is kept.
    if (HeldTone != 0 && HeldSource >= 1 && HeldSource <= 5)
        EndHeldTone(false, Kind == KindChordProgID);
    HeldTone = 0;
    if (HeldSource != 6)
        HeldSource = 0;
    // Marks once per question; nothing is marked before a question exists.
    if (QuestionAnswered || Model.ToneCount == 0)
        return; // answered already, or no question asked yet
    LastMark = MarkPitchAnswer(Model, Answer, item, NoteIdentification, Model.RhythmMode != 0,
                               ShowFirstToneOn && Answer.HasFirstTone, (InputBits & 8) != 0);
    QuestionAnswered = 1;
    AnswerCorrect = LastMark.Correct ? 1 : 0;
    if (InfoLabel) {
        // The verdict stands whole on its line: a long one (two progressions side by side) is set
        // smaller rather than cut at the right edge.
        const QString verdict = VerdictText(LastMark);
        QFont f = InfoLabel->font();
        f.setPointSize(15);
        // Starts at 15 points and shrinks a point at a time down to 8 until the verdict fits
        // within the label's width minus 4.
        while (f.pointSize() > 8 && QFontMetrics(f).horizontalAdvance(verdict) > InfoLabel->width() - 4)
            f.setPointSize(f.pointSize() - 1);
        InfoLabel->setFont(f);
        InfoLabel->setText(verdict);
    }
    // The question stands behind the answer for the display.
    if (Kind != KindChordProgID) {
        // Only as many question tones as free slots are appended: capacity 24, 20 answered and 6
        // asked copies 4.
        const int n = std::min<int>(Model.ToneCount, int(Answer.Tones.size()) - Answer.Count);
        if (Answer.Count > 0)
            Answer.Tones[size_t(Answer.Count - 1)].barEnd = 1;
        // The question's beam groups go on from the answer's, so no beam joins the two melodies.
        int lastGroup = 0;
        for (int i = 0; i < Answer.Count; ++i)
            lastGroup = std::max<int>(lastGroup, Answer.Tones[size_t(i)].beamGroup);
        for (int i = 0; i < n; ++i) {
            TQuestionTone& t = Answer.Tones[size_t(Answer.Count + i)];
            t = Model.QuestionTones[size_t(i)];
            if (t.beamGroup != 0)
                t.beamGroup = uint8_t(std::min(255, t.beamGroup + lastGroup));
        }
        if (n > 0)
            Answer.Tones[size_t(Answer.Count + n - 1)].barEnd = 1;
    } else if (Panel_AnswerAlteration) {
        AlterationQualityDown = -1;
        Panel_AnswerAlteration->setEnabled(false);
    }
    // The answer cannot be undone once it is marked.
    Answer.UndoStack.clear();
    UndoEnabled = false;
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    SetButtonEnabled(0, true);
    SetButtonEnabled(1, true);
    SetButtonEnabled(2, PlayOnClick && Answer.Count > 0);
    SetButtonEnabled(3, false);
    FocusNavigation(0);
    if (IsCurrent())
        if (QAction* undo = Shell().UndoAction())
            undo->setEnabled(false);
    ++AnsweredCount;
    // Melodic dictation and progressions add the question's percentage; the other kinds count one
    // point per right answer.
    if (Kind == KindMelodicDict || Kind == KindChordProgID)
        ScoreSum += LastMark.Score;
    else if (LastMark.Correct)
        ScoreSum += 1;
    LastScore = LastMark.Score;
    if (Kind != KindMelodicDict) {
        PlayStyleActionsEnabled = true;
        Shell().PlayStyleChanged();
    }
    // Shapes around the answer buttons of the wrong and the right item.
    if ((InputBits & 1) && Kind != KindMelodicDict) {
        auto place = [&](QFrame* shape, int it) {
            if (!shape)
                return;
            // A frame that finds no button stays hidden: shown at its old place it would cover the
            // feedback and the verdict.
            shape->setProperty("Tag", -1);
            shape->hide();
            const auto pos = std::find(Model.ItemList.begin(), Model.ItemList.end(), uint8_t(it));
            if (pos == Model.ItemList.end())
                return;
            // Item position p in ItemList is button p + 1, as BuildAnswerButtons assigns.
            tMyButton* b = AnswerButtons[size_t(pos - Model.ItemList.begin() + 1)];
            if (!b || b->parentWidget() != shape->parentWidget())
                return;
            shape->setGeometry(b->geometry().adjusted(-2, -2, 2, 2));
            shape->setProperty("Tag", it);
            shape->show();
            shape->stackUnder(b);
        };
        if (!LastMark.Correct && LastMark.Item > 0)
            place(Shape_wrong, LastMark.Item);
        place(Shape_correct, Model.CurrentItem);
        // The blink timer flashes the marks every 200 milliseconds.
        Shell().SetTimerInterval(ShellTimer::AnswerButtonBlink, 200);
        Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, true);
    }
    AnswerFeedback(LastMark.Correct);
    ShowScore();
    // The compact layout is fitted again with the question appended; progressions append nothing.
    if (Sheet)
        Sheet->CheckCompactLayout(Answer.Tones.data(), Answer.Count, Kind == KindChordProgID ? 0 : Model.ToneCount);
    for (QWidget* w : {Guitar_PaintBox, Piano_PaintBox, Staff_Paintbox})
        if (w)
            w->update();
    // When the lesson ends, no automatic question is started here.
    if (Shell().TutorMode() && Shell().CheckTutorQuestionCount())
        return; // the lesson ended: the screen holds the next one
    // With AutoNewMode set, only a correct answer moves on automatically.
    if (AutoNewQuestion && (LastMark.Correct || !AutoNewMode))
        Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, true);
}

std::map<int, TAkkord*> CreatePitchScreens(QWidget* parent)
{
    // The screens are keyed by exercise number. Each is created, then FormCreate runs before
    // SetExerciseNumber.
    std::map<int, TAkkord*> screens;
    screens[NumberOf(TExercise::ChordId)] = new tExChordID(parent);
    screens[NumberOf(TExercise::IntervalId)] = new tExIntervalID(parent);
    screens[NumberOf(TExercise::ChordInversion)] = new tExChordInvID(parent);
    screens[NumberOf(TExercise::Scales)] = new tExScaleID(parent);
    screens[NumberOf(TExercise::MelodicDictation)] = new tExMelodicDict(parent);
    screens[NumberOf(TExercise::ChordProgression)] = new tExChordProgID(parent);
    screens[NumberOf(TExercise::IntervalSinging)] = new tExIntervalSing(parent);
    for (auto& [number, screen] : screens) {
        screen->FormCreate();
        screen->SetExerciseNumber(number);
    }
    return screens;
}

} // namespace kv
