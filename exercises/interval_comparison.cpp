/*
 * Runs the interval comparison exercise: two intervals, A and B, play one after the other, and the
 * student says which one is larger. TIntervalComparison holds the question. ApplySetup turns the
 * setup block into play styles, a root range and a list of intervals. Generate picks two different
 * intervals and spells their tones. Mark judges the answer and appends B's tones after A's in
 * TonesA, so the staff, piano and guitar painters read everything from TonesA. TIntervalSam is the
 * screen. It queues the question through the MIDI output, and the cues that come back through
 * HandleCommand move the highlight frames, enable the buttons and start the answer time limit or
 * an automatic repeat.
 */
#include "exercises/interval_comparison.h"

#include "core/code_page.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "exercises/akkord_display.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kv {

// ---------------------------------------------------------------- the logic

void TIntervalComparison::ApplySetup(const TItemExerciseSetup& block, const TDefinitionsTable& table)
{
    // 1. play styles: together, up and down (tones held, released together)
    PlayStyleCount = 0;
    const uint8_t flags[3] = {block.PlayTogether, block.PlayUp, block.PlayDown};
    // Index i of flags goes with index i of styles, so each play style that is switched on is
    // added in setup order.
    const uint8_t styles[3] = {PlayTogether, PlayUpHeld, PlayDownHeld};
    for (int i = 0; i < 3; ++i)
        if (flags[i])
            PlayStyles[size_t(PlayStyleCount++)] = styles[i];
    // When no play style is switched on, the question is played with the tones together rather
    // than having no style to pick from.
    if (PlayStyleCount == 0) {
        PlayStyles[0] = PlayTogether;
        PlayStyleCount = 1;
    }
    // 2. root range
    TSetupKeyBlock keys = block.Keys;
    // When bit 0x10 of RangeChoice is clear, the block's own keys are replaced by the default key
    // block for that range choice.
    if (!(block.RangeChoice & 0x10))
        keys = DefaultKeyBlockForRange(block.RangeChoice);
    // The limits may come in either order: with limits 72 and 48, LowestTone is 48 and ToneSpan is
    // 24.
    LowestTone = std::min(keys.LowerLimit, keys.UpperLimit);
    ToneSpan = uint8_t(std::max(keys.LowerLimit, keys.UpperLimit) - LowestTone);
    SameRoot = block.SameRoot;
    // 3. intervals
    IntervalCount = 0;
    for (int item = 1; item <= MaxCompareIntervals; ++item) {
        if (!block.Items[item - 1])
            continue;
        // Items that define fewer than two tones cannot form an interval and are skipped. Longer
        // definitions are cut to MaxIntervalTones.
        const uint8_t count = std::min<uint8_t>(ItemCount(table, DefinitionKind::Intervals, item), MaxIntervalTones);
        if (count < 2)
            continue;
        TIntervalEntry& e = Intervals[IntervalCount++];
        const TChordEntry& def = ItemEntry(table, DefinitionKind::Intervals, item);
        for (int i = 0; i < MaxIntervalTones; ++i) {
            e.Tones[size_t(i)] = def.tones[i];
            // Pitches are stored relative to 60, so BuildTones can add them to any root. A
            // definition tone of 67 becomes +7.
            e.Tones[size_t(i)].pitch = int8_t(def.tones[i].pitch - 60);
        }
        e.Count = count;
        e.Name = NameText(ItemName(table, DefinitionKind::Intervals, item));
    }
}

void TIntervalComparison::ClearTones()
{
    for (int i = 0; i < 2; ++i) {
        TonesA[size_t(i)] = TQuestionTone{};
        TonesB[size_t(i)] = TQuestionTone{};
    }
}

void TIntervalComparison::BuildTones(int index, int root, int rootStep, TQuestionTone* tones, uint8_t& count) const
{
    // Indexes are 1-based, as IndexA and IndexB are, so index 1 is Intervals[0].
    const TIntervalEntry& e = Intervals[size_t(index - 1)];
    count = e.Count;
    for (int i = 0; i < count; ++i) {
        const TChordTone& c = e.Tones[size_t(i)];
        TQuestionTone& q = tones[i];
        q = TQuestionTone{};
        q.note = int8_t(root + c.pitch);
        // The stored relative pitch is moved back to absolute with +60 before ToneStep, because
        // that is how the definition table gave it.
        q.chordStep = uint8_t(ToneStep(c.pitch + 60, c.accidental));
        // The tone's letter is counted from the root's letter: with the root on step 5 and a chord
        // step of 4, the key step is 9 % 7 = 2.
        q.keyStep = uint8_t((rootStep + q.chordStep) % 7);
        // Spelled on that letter in C: the staff draws the note at note + accidental.
        q.accidental = AddIntervalToTone(q, 0, 0, false);
        FindGuitarString(q, 0);
        q.noteValue = 1;
    }
    // Only the interval's last tone closes the bar, so on the staff each interval ends its own
    // bar.
    if (count > 0)
        tones[count - 1].barEnd = 1;
}

int TIntervalComparison::AccidentalCount(int index, int root, int rootStep) const
{
    // A throw-away spelling of the interval, built only to count its accidentals.
    std::array<TQuestionTone, MaxIntervalTones> tones{};
    uint8_t count = 0;
    BuildTones(index, root, rootStep, tones.data(), count);
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += std::abs(int(tones[size_t(i)].accidental));
    return sum;
}

int TIntervalComparison::RootStep(int root, int index) const
{
    // The root's letter is picked by building the whole interval with both spellings. A pitch
    // class whose flat and sharp spellings share a step needs no choice.
    const size_t pc = size_t(root % 12);
    const int flat = FlatSpelling[pc].step, sharp = SharpSpelling[pc].step;
    if (flat == sharp)
        return flat;
    // The spelling with fewer accidentals over all tones wins; on a tie the flat spelling is used.
    return AccidentalCount(index, root, sharp) < AccidentalCount(index, root, flat) ? sharp : flat;
}

bool TIntervalComparison::Generate()
{
    // With fewer than two intervals, the loop below could never find a B that differs from A, so
    // no question is made.
    if (IntervalCount <= 1)
        return false;
    int rootA = LowestTone + Random(ToneSpan);
    int rootB = SameRoot ? rootA : LowestTone + Random(ToneSpan);
    PlayStyle = PlayStyles[size_t(Random(PlayStyleCount))];
    // B is drawn again until it differs from A, so the two intervals of a question are never the
    // same entry.
    IndexA = uint8_t(1 + Random(IntervalCount));
    do
        IndexB = uint8_t(1 + Random(IntervalCount));
    while (IndexB == IndexA);
    // Keep every note a MIDI note: a root whose interval would climb above 127 moves down octaves.
    auto top = [this](int index) {
        const TIntervalEntry& e = Intervals[size_t(index - 1)];
        int t = 0;
        for (int i = 0; i < e.Count; ++i)
            t = std::max<int>(t, e.Tones[size_t(i)].pitch);
        return t;
    };
    // Only whole octaves are removed, and only while the root stays at 12 or above. Root 120 with
    // a top of +12 gives 132, so the root drops to 108 and the top note is 120.
    auto fit = [](int root, int high) {
        while (root + high > 127 && root >= 12)
            root -= 12;
        return root;
    };
    // A shared root must fit the higher of the two intervals, so both intervals still start on the
    // same note.
    if (SameRoot)
        rootA = rootB = fit(rootA, std::max(top(IndexA), top(IndexB)));
    else {
        rootA = fit(rootA, top(IndexA));
        rootB = fit(rootB, top(IndexB));
    }
    TonesA.fill(TQuestionTone{});
    TonesB.fill(TQuestionTone{});
    BuildTones(IndexA, rootA, RootStep(rootA, IndexA), TonesA.data(), CountA);
    BuildTones(IndexB, rootB, RootStep(rootB, IndexB), TonesB.data(), CountB);
    // The range starts inverted (high 0, low 127), so the first tone sets both ends. The screen
    // copies it to fit the instruments and the clef.
    RangeHigh = 0;
    RangeLow = 127;
    for (int i = 0; i < CountA; ++i) {
        RangeHigh = std::max<int>(RangeHigh, TonesA[size_t(i)].note);
        RangeLow = std::min<int>(RangeLow, TonesA[size_t(i)].note);
    }
    for (int i = 0; i < CountB; ++i) {
        RangeHigh = std::max<int>(RangeHigh, TonesB[size_t(i)].note);
        RangeLow = std::min<int>(RangeLow, TonesB[size_t(i)].note);
    }
    CorrectAnswer = 0;
    return true;
}

// An interval's size is the distance between its first two notes in semitones; fewer than two
// tones count as 0.
int TIntervalComparison::SizeA() const { return CountA >= 2 ? TonesA[1].note - TonesA[0].note : 0; }
int TIntervalComparison::SizeB() const { return CountB >= 2 ? TonesB[1].note - TonesB[0].note : 0; }
// Equal sizes count as B being larger, so a tie always has answer 2.
uint8_t TIntervalComparison::LargerInterval() const { return SizeA() <= SizeB() ? 2 : 1; }

bool TIntervalComparison::Mark(int answer)
{
    // The answer is only worked out here; Generate leaves CorrectAnswer at 0, and the screen uses
    // that 0 to know that nothing has been marked yet.
    CorrectAnswer = LargerInterval();
    const bool right = answer == CorrectAnswer;
    for (int i = 0; i < CountA; ++i)
        TonesA[size_t(i)].mark = CorrectAnswer == 1 ? 2 : 3;
    for (int i = 0; i < CountB; ++i) {
        TonesB[size_t(i)].mark = CorrectAnswer == 2 ? 2 : 3;
        // B's tones are copied after A's in TonesA, so the painters can draw CountA + CountB tones
        // from one array.
        TonesA[size_t(CountA + i)] = TonesB[size_t(i)];
    }
    return right;
}

void TIntervalComparison::QueueQuestion(TMidiOut& out, ISequencer& seq, int pauseMs, int tempo,
                                        bool questionPlayedCue) const
{
    out.Stop();
    out.QueueTones(TonesA.data(), CountA, 0, CountA - 1, PlayStyle, false, true);
    // The pause between A and B is a wait event on sequencer track 1, given in ticks at the
    // current tempo. The tempo is raised to at least 1 before the conversion.
    if (out.Open)
        seq.SeqAddEvent(1, uint32_t(MsToTicks(pauseMs, std::max(tempo, 1))), 0, SeqKindWait);
    // The cue order matters to the screen: B start moves the highlight frame to B, B end enables
    // the buttons again, and play end stops playback.
    out.QueueCue(CueIntervalBStart);
    out.QueueTones(TonesB.data(), CountB, 0, CountB - 1, PlayStyle, false, true);
    out.QueueCue(CueIntervalBEnd);
    if (questionPlayedCue)
        out.QueueCue(CueCompareQuestionPlayed);
    out.QueueCue(CueComparePlayEnd);
}

void TIntervalComparison::QueueSingle(TMidiOut& out, int which) const
{
    out.Stop();
    if (which == 1)
        out.QueueTones(TonesA.data(), CountA, 0, CountA - 1, PlayStyle, false, true);
    else
        out.QueueTones(TonesB.data(), CountB, 0, CountB - 1, PlayStyle, false, true);
    // Playing one interval on its own ends with the same play-end cue, so StopPlaying runs just as
    // after the full question.
    out.QueueCue(CueComparePlayEnd);
}

// ---------------------------------------------------------------- the screen

namespace {
QString Text(const std::string& bytes) { return LanguageToDisplay(bytes); }

// The colour's low byte is written first as red in #RRGGBB: 0x0000FF gives "#0000ff"? No: the low
// byte 0xFF gives "#ff0000".
QString ShapeStyle(uint32_t bgr)
{
    return QStringLiteral("background: #%1%2%3; border: 1px solid gray; border-radius: 8px;")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}
} // namespace

TIntervalSam::TIntervalSam(QWidget* parent)
    : tInstrumentExercise(parent)
{
    KeysToMainWindow = true;
    setWindowState(windowState() | Qt::WindowMaximized);
}

TIntervalSam::~TIntervalSam() { FormDestroy(); }

// Output and Seq take the place of the program's MidiOut and Sequencer() when they are set.
TMidiOut* TIntervalSam::Out() const { return Output ? Output : MidiOut; }
ISequencer& TIntervalSam::Sequence() const { return Seq ? *Seq : Sequencer(); }

void TIntervalSam::FormCreate()
{
    tInstrumentExercise::FormCreate();
    // Navigation buttons 1, 2 and 3 show play-question, play-A and play-B images. These are the
    // buttons that PlayQuestion, PlaySelected and Button3Function serve.
    ButtonStates[1].ImageIndex = Image_PlayQuestion;
    ButtonStates[2].ImageIndex = Image_PlayA;
    ButtonStates[3].ImageIndex = Image_PlayB;
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("tmpLabel_Info"));
    InfoLabel->setGeometry(60, 8, 700, 30);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->hide();
    Shape2 = new QFrame(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->hide();
    Button1 = new QPushButton(QStringLiteral("&A"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&B"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Both buttons start in the same place; FormResize sets their real positions.
    for (QPushButton* b : {Button1, Button2}) {
        b->setProperty("Tag", 1);
        b->resize(183, 70);
        b->move(0, 50);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Before any question the buttons show the large "&A" and "&B" labels.
    SetButtonTexts(false);

    auto* staffBox = new TStaffPaintBox(this);
    staffBox->setObjectName(QStringLiteral("PaintBox_Staff"));
    staffBox->setAttribute(Qt::WA_OpaquePaintEvent);
    // The staff box has no painting of its own; each paint event calls PaintStaff through OnPaint.
    staffBox->OnPaint = [this](QPainter& p) { PaintStaff(p); };
    PaintBox_Staff = staffBox;
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { PaintBox_Staff->update(); });
    auto* pianoBox = new TStaffPaintBox(this);
    pianoBox->setObjectName(QStringLiteral("PaintBox_Piano"));
    pianoBox->setAttribute(Qt::WA_OpaquePaintEvent);
    pianoBox->OnPaint = [this](QPainter& p) { PaintPiano(p); };
    // The piano can be played freely.
    pianoBox->OnMouseDown = [this](QMouseEvent* e) {
        // Clicks on the piano sound keys only; the note that MouseDown reports is not used as an
        // answer.
        int8_t note = 0;
        if (Piano)
            Piano->MouseDown(int(e->position().x()), int(e->position().y()), note);
    };
    pianoBox->OnMouseMove = [this](QMouseEvent* e) {
        if (Piano)
            Piano->MouseMove(int(e->position().x()), int(e->position().y()));
    };
    pianoBox->OnMouseUp = [this](QMouseEvent*) {
        if (Piano)
            Piano->MouseUp();
    };
    PaintBox_Piano = pianoBox;

    auto* guitarBox = new TStaffPaintBox(this);
    guitarBox->setObjectName(QStringLiteral("PaintBox_Guitar"));
    guitarBox->setAttribute(Qt::WA_OpaquePaintEvent);
    guitarBox->OnPaint = [this](QPainter& p) { PaintGuitar(p); };
    PaintBox_Guitar = guitarBox;
    CreateInstruments(PaintBox_Staff, ScrollBar1, 1, PaintBox_Piano, PaintBox_Guitar);

    // The form starts with no tones, so the painters draw empty instruments.
    Model.ClearTones();
}

void TIntervalSam::FormDestroy() { ReleaseInstruments(); }

void TIntervalSam::AutoNewQuestTimerTimer(QObject*) { NewQuestion(); }

void TIntervalSam::SetExerciseSetup()
{
    // Setup and Table take the place of the global exercise setup and definitions when they are
    // set.
    TExerciseSetupRec& setup = Setup ? *Setup : ExerciseSetup;
    const TDefinitionsTable& table = Table ? *Table : Definitions;
    Model.ApplySetup(setup.IntervalComparison, table);
    Permissions = setup.IntervalComparison.Permissions;
    tInstrumentExercise::SetExerciseSetup();
}

void TIntervalSam::ResetExercise(bool zeroStatistics)
{
    tInstrumentExercise::ResetExercise(zeroStatistics);
    SetButtonEnabled(0, true);
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    SetButtonEnabled(3, false);
    FocusNavigation(0);
    // QuestionAnswered is set to 1 so that the A and B buttons do not mark an answer until
    // NewQuestion clears it.
    QuestionAnswered = 1;
    // Both range ends at 60 give ChooseClef and the scroll bar a one-note range for the empty
    // staff.
    RangeHigh = RangeLow = 60;
    if (InfoLabel)
        InfoLabel->setText(Text(LangText406));
    // Nothing is asked until a new question: the last answer leaves the buttons, their frames and
    // the instruments.
    Model.ClearTones();
    Model.CountA = Model.CountB = 0;
    Model.IndexA = Model.IndexB = 0;
    Model.CorrectAnswer = 0;
    BlinkCount = 0;
    if (Shape1)
        Shape1->hide();
    if (Shape2)
        Shape2->hide();
    SetButtonTexts(false);
    // The empty staff as a new start has it: the clef and the place chosen for the last question's
    // range go with that question.
    if (Sheet && IsExerciseNumber(ExerciseNumber)) {
        ChooseClef();
        Sheet->UpdateScrollBar(RangeHigh, RangeLow, false);
    }
    RepaintInstruments();
}

void TIntervalSam::MidiInput(uint32_t) { }

void TIntervalSam::FocusNavigation(int index)
{
    // Focus only moves on the current screen, and only to a visible button whose action is absent
    // or enabled.
    if (!IsCurrent())
        return;
    tMYztSkinButton* b = NavigationButtons[size_t(index)];
    QAction* a = QuestionActions[size_t(index)];
    if (b && b->isVisible() && (!a || a->isEnabled()))
        b->setFocus();
}

void TIntervalSam::ShowShape(QFrame* shape, uint32_t colour, bool visible)
{
    if (!shape)
        return;
    // The colour is kept in the "Colour" property as well as being drawn by the style sheet.
    shape->setStyleSheet(ShapeStyle(colour));
    shape->setProperty("Colour", colour);
    shape->setVisible(visible);
}

QFrame* TIntervalSam::ShapeOf(int answer) const { return answer == 1 ? Shape1 : answer == 2 ? Shape2 : nullptr; }

void TIntervalSam::ShowResultShapes()
{
    // The right answer's frame is always shown. The other frame is shown only after a wrong
    // answer, in the wrong-answer colour.
    const int right = Model.CorrectAnswer;
    const int other = right == 1 ? 2 : 1;
    ShowShape(ShapeOf(right), CompareCorrectColour, true);
    ShowShape(ShapeOf(other), AnswerCorrect ? CompareNotChosenColour : CompareWrongColour, !AnswerCorrect);
}

void TIntervalSam::SetButtonTexts(bool answered)
{
    // Before an answer the buttons show 36-point A/B letters; after it they show 14-point interval
    // names. An index outside 1..MaxCompareIntervals gives an empty text.
    for (int i = 0; i < 2; ++i) {
        QPushButton* b = i == 0 ? Button1 : Button2;
        if (!b)
            continue;
        QFont f = b->font();
        f.setPointSize(answered ? 14 : 36);
        b->setFont(f);
        if (answered) {
            const int index = i == 0 ? Model.IndexA : Model.IndexB;
            b->setText(index >= 1 && index <= MaxCompareIntervals ? Text(Model.Intervals[size_t(index - 1)].Name)
                                                                  : QString());
        } else {
            b->setText(i == 0 ? QStringLiteral("&A") : QStringLiteral("&B"));
        }
        b->update();
    }
}

void TIntervalSam::RepaintInstruments()
{
    for (QWidget* w : {PaintBox_Staff, PaintBox_Piano, PaintBox_Guitar})
        if (w)
            w->update();
}

void TIntervalSam::NewQuestion()
{
    // With fewer than two intervals, Generate would fail, so the New button is greyed out instead.
    if (Model.IntervalCount <= 1) {
        SetButtonEnabled(0, false);
        return;
    }
    // A plays first, so its frame lights up; the B-start cue moves the light to Shape2.
    ShowShape(Shape1, ComparePlayingColour, true);
    if (Shape2)
        Shape2->hide();
    Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, false);
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    PlayStyleActionsEnabled = !Shell().TutorMode();
    BlinkCount = 0;
    SetButtonTexts(false);

    // Guitar strings are spread for each interval on its own, because the two intervals sound at
    // different times.
    Model.Generate();
    if (Guitar) {
        SpreadGuitarStrings(*Guitar, std::span<TQuestionTone>(Model.TonesA.data(), Model.CountA), Model.CountA);
        SpreadGuitarStrings(*Guitar, std::span<TQuestionTone>(Model.TonesB.data(), Model.CountB), Model.CountB);
    }
    RangeHigh = Model.RangeHigh;
    RangeLow = Model.RangeLow;
    // Key 0 matches the spelling in C that BuildTones gives the tones.
    if (Sheet)
        Sheet->Key = 0;
    FitInstrumentRange();
    ChooseClef();
    // From here on, a click on A or B is taken as an answer.
    QuestionAnswered = 0;

    UserStopped = 0;
    PlayCount = 1;
    // The question-played cue is queued only when a time limit is on, so the time limit starts
    // when the question has finished playing.
    if (TMidiOut* out = Out()) {
        Model.QueueQuestion(*out, Sequence(), NewQuestionPauseMs, Settings.Tempo, TimeLimitOn != 0);
        out->Play();
    }

    const int style = Model.PlayStyle;
    // The play-style menu follows the style that was drawn: style 0 checks action 0, styles 1 and
    // 5 check action 1, and any other style checks action 2.
    CheckedPlayStyleAction = style == 0 ? 0 : (style == 1 || style == 5) ? 1 : 2;
    Shell().PlayStyleChanged();
    if (InfoLabel)
        InfoLabel->setText(Text(LangText615));
    // In tutor mode, New stays disabled until the question is answered; CheckAnswer enables it
    // again.
    SetButtonEnabled(0, !Shell().TutorMode());
    SetButtonEnabled(4, true);
    FocusNavigation(4);
    if (Sheet)
        Sheet->UpdateScrollBar(RangeHigh, RangeLow, false);
    RepaintInstruments();
    tInstrumentExercise::NewQuestion();
}

void TIntervalSam::PlayQuestion()
{
    ShowShape(Shape1, ComparePlayingColour, true);
    if (Shape2)
        Shape2->hide();
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    UserStopped = 0;
    // Each replay counts against ReplayLimit, as PlaySingle and StopPlaying check it.
    ++PlayCount;
    TMidiOut* out = Out();
    if (out)
        out->Stop();
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // Any question-played cue still due from the previous playback is handled here, because this
    // replay does not queue one.
    if (QuestionEndCueWanted())
        HandleCommand(CueCompareQuestionPlayed);
    if (out)
        Model.QueueQuestion(*out, Sequence(), RepeatPauseMs, Settings.Tempo, false);
    SetButtonEnabled(4, true);
    FocusNavigation(4);
    if (out)
        out->Play();
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    SetButtonEnabled(3, false);
}

void TIntervalSam::PlaySingle(int which)
{
    // Before an answer, single plays are blocked once PlayCount reaches a ReplayLimit above 0.
    // After an answer there is no limit.
    if (!QuestionAnswered && ReplayLimit > 0 && ReplayLimit <= PlayCount)
        return;
    // CountA and CountB are 0 after a reset, so PlaySingle then does nothing.
    if ((which == 1 ? Model.CountA : Model.CountB) == 0)
        return; // no question since the reset: nothing to hear
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    SetButtonEnabled(3, false);
    SetButtonEnabled(4, true);
    FocusNavigation(4);
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    ++PlayCount;
    TMidiOut* out = Out();
    if (out)
        out->Stop();
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    if (QuestionEndCueWanted())
        HandleCommand(CueCompareQuestionPlayed);
    if (out) {
        Model.QueueSingle(*out, which);
        out->Play();
    }
}

void TIntervalSam::PlaySelected() { PlaySingle(1); }
void TIntervalSam::Button3Function() { PlaySingle(2); }

void TIntervalSam::MaybeAutoNew()
{
    // With AutoNewMode set, only a right answer starts the timer for the next question; with it
    // clear, any answer does.
    if (AutoNewQuestion && (AnswerCorrect || !AutoNewMode))
        Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, true);
}

void TIntervalSam::StopPlaying(bool userStop, bool mayAutoNew)
{
    if (TMidiOut* out = Out())
        out->Stop();
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // UserStopped is set only when there is no replay limit, so HandleCommand stops auto repeats
    // after a manual stop only in that case.
    if (userStop && ReplayLimit == 0)
        UserStopped = 1;
    if (QuestionEndCueWanted())
        HandleCommand(CueCompareQuestionPlayed);
    // The play buttons stay grey once an unanswered question has used up its replays.
    const bool limitReached = !QuestionAnswered && ReplayLimit > 0 && ReplayLimit <= PlayCount;
    SetButtonEnabled(1, !limitReached);
    SetButtonEnabled(2, !limitReached);
    SetButtonEnabled(3, !limitReached);
    // Off screen, the saved button state stands in for the New action's enabled state.
    const bool newEnabled = IsCurrent() && QuestionActions[0] ? QuestionActions[0]->isEnabled()
                                                              : ButtonStates[0].Enabled;
    // Before the stop button goes grey: see TAkkord::StopPlaying.
    if (QuestionAnswered && newEnabled)
        FocusNavigation(0);
    else
        FocusNavigation(1);
    SetButtonEnabled(4, false);
    if (Shape1)
        Shape1->hide();
    if (Shape2)
        Shape2->hide();
    if (mayAutoNew && QuestionAnswered)
        MaybeAutoNew();
}

void TIntervalSam::HandleCommand(int code)
{
    switch (code) {
    // B starting moves the playing frame from A to B. Button texts are refreshed so that after an
    // answer they keep the interval names.
    case CueIntervalBStart:
        if (Shape1)
            Shape1->hide();
        ShowShape(Shape2, ComparePlayingColour, true);
        SetButtonTexts(QuestionAnswered != 0);
        break;
    case CueIntervalBEnd:
        if (Shape2)
            Shape2->hide();
        // The end of B enables the repeat button. After an answer it also brings back the result
        // frames that the B-start cue hid.
        SetButtonEnabled(1, true);
        if (QuestionAnswered && Model.CorrectAnswer != 0)
            ShowResultShapes();
        if (Button1)
            Button1->update();
        if (Button2)
            Button2->update();
        break;
    case CueComparePlayEnd:
        StopPlaying(false, true);
        break;
    case CueCompareQuestionPlayed:
        StartAnswerTimeLimit();
        // Auto repeat runs either when there is no limit and the user has not stopped playback, or
        // when PlayCount is still below the limit.
        if (AutoRepeat && ((ReplayLimit == 0 && !UserStopped) || PlayCount < ReplayLimit))
            Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, true);
        break;
    default:
        break;
    }
}

void TIntervalSam::CheckAnswer(int answer)
{
    // Only the first click on A or B counts; later clicks are sent on to playback by the click
    // handlers.
    if (QuestionAnswered)
        return;
    if (TMidiOut* out = Out())
        out->Stop();
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // All four buttons, New and the three play buttons, are enabled so the student can listen
    // again after marking.
    for (int i = 0; i <= 3; ++i)
        SetButtonEnabled(i, true);
    FocusNavigation(0);
    // The right frame blinks every 200 ms; Timer1Timer stops after four ticks.
    Shell().SetTimerInterval(ShellTimer::AnswerButtonBlink, 200);
    Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, true);
    PlayStyleActionsEnabled = true;
    Shell().PlayStyleChanged();
    ++AnsweredCount;

    const bool right = Model.Mark(answer);
    AnswerCorrect = right ? 1 : 0;
    if (right) {
        ++ScoreSum;
        LastScore = 100;
    } else {
        LastScore = 0;
    }
    if (InfoLabel)
        InfoLabel->setText(Text(right ? LangText230 : LangText233));
    AnswerFeedback(right);
    ShowResultShapes();
    QuestionAnswered = 1;
    ShowScore();
    RepaintInstruments();
    SetButtonTexts(true);
    // When CheckTutorQuestionCount reports that the lesson is complete, no automatic new question
    // is started.
    if (TutorQuestionCount) {
        if (Shell().CheckTutorQuestionCount())
            return; // the lesson is complete
    }
    MaybeAutoNew();
}

void TIntervalSam::Timer1Timer()
{
    ++BlinkCount;
    // Each tick flips the right frame's visibility. It starts visible after ShowResultShapes, so
    // ticks 1 to 4 give hidden, shown, hidden and shown, and it ends visible when BlinkCount
    // reaches 4.
    if (QFrame* s = ShapeOf(Model.CorrectAnswer))
        s->setVisible(s->isHidden());
    if (BlinkCount > 3) {
        Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, false);
        BlinkCount = 0;
    }
}

void TIntervalSam::Button1Click()
{
    if (QuestionAnswered)
        PlaySelected();
    else
        CheckAnswer(1);
}

void TIntervalSam::Button2Click()
{
    if (QuestionAnswered)
        Button3Function();
    else
        CheckAnswer(2);
}

void TIntervalSam::ActivateExercise()
{
    tInstrumentExercise::ActivateExercise();
    // The piano sound is set on its channel only when program changes are switched on in the
    // settings.
    if (Settings.SendProgramChange)
        if (TMidiOut* out = Out())
            out->ProgramChange(uint8_t(Settings.PianoSound.Program), uint8_t(Settings.PianoSound.Channel));
    PlayStyleUpTag = 5;
    PlayStyleDownTag = 6;
}

void TIntervalSam::UpdateInstrumentPanels(int mask)
{
    ShowInstrumentPanes(mask);
    // The vertical scroll bar follows bit 8 of the pane mask.
    if (ScrollBar1)
        ScrollBar1->setVisible(mask & 8);
    ArrangeLayout();
}

void TIntervalSam::ArrangeLayout()
{
    if (!Sheet)
        return;
    // The panes are stacked under the A/B buttons with a 12-pixel gap: first the 215-pixel staff
    // frame, then the fretboard (2 pixels above it and 4 below), then the keyboard.
    int top = (Button1 ? Button1->geometry().bottom() : 120) + 12;
    ArrangeInstruments(std::max(0, height() - top));
    if (Sheet->FrameVisible) {
        Sheet->FrameTop = top;
        Sheet->FrameHeight = 215;
        Sheet->ArrangeFrame();
        Sheet->UpdateScrollBar(RangeHigh, RangeLow, false);
        top += 215;
    }
    // The fretboard takes its left edge from its own left frame, and the keyboard takes it from
    // the piano's left frame.
    const int margin = Piano && Piano->LeftFrame ? Piano->LeftFrame->x() : 0;
    if (Guitar && Guitar->FretboardBox && !Guitar->FretboardBox->isHidden()) {
        top += 2;
        Guitar->ArrangeFretboard(top, Guitar->PaneWidth, Guitar->PaneHeight,
                                 Guitar->LeftFrame ? Guitar->LeftFrame->x() : 0);
        top += Guitar->PaneHeight + 4;
    }
    if (Piano && Piano->KeysBox && !Piano->KeysBox->isHidden()) {
        top += 2;
        Piano->ArrangeKeyboard(Piano->PaneWidth, Piano->PaneHeight, top, margin);
    }
    FitInstrumentRange();
}

void TIntervalSam::resizeEvent(QResizeEvent* e)
{
    tInstrumentExercise::resizeEvent(e);
    FormResize();
}

void TIntervalSam::FormResize()
{
    if (!Button1 || !Button2)
        return;
    // The A/B row sits under the navigation buttons, its frames (8 pixels round each button) included.
    const QWidget* navigation = NavigationButtons[0];
    // The 8 added pixels leave room for the frames that surround the buttons.
    const int top = PitchAnswerAreaTop(navigation ? navigation->height() : 0) + 8;
    // The pair is centred, with the buttons 209 pixels apart: a width of 1000 and a button width
    // of 183 give left 304 and B at 513, so the pair spans 304..696.
    const int left = (width() - 209 - Button1->width()) / 2;
    Button1->move(left, top);
    Button2->move(left + 209, top);
    // Each frame is the button's rectangle grown by 8 pixels on every side. Shape2 starts at left
    // + 201, which is B's left edge minus 8.
    if (Shape1)
        Shape1->setGeometry(left - 8, Button1->y() - 8, Button1->width() + 16, Button1->height() + 16);
    if (Shape2)
        Shape2->setGeometry(left + 201, Button1->y() - 8, Button2->width() + 16, Button2->height() + 16);
    // The frames are lowered behind the buttons, so only their rims show.
    if (Shape1)
        Shape1->lower();
    if (Shape2)
        Shape2->lower();
    if (Sheet)
        ArrangeLayout();
}

void TIntervalSam::PaintStaff(QPainter& canvas)
{
    if (!Sheet)
        return;
    canvas.setPen(QPen(Qt::black, 2));
    canvas.setBrush(Qt::white);
    canvas.setFont(QFont(QStringLiteral("Times New Roman"), 10));
    // Before an answer, no tones are drawn, so the question's notes are not shown on the staff.
    const int n = QuestionAnswered ? Model.CountA + Model.CountB : 0;
    Sheet->DrawNotes(canvas, Model.TonesA.data(), n, false);
    if (n == 0 || Model.CountA == 0 || Model.CountB == 0)
        return;
    // Each interval's name centred above its tones.
    const QFontMetrics m(canvas.font());
    auto label = [&](const QString& text, int x) {
        const int w = m.horizontalAdvance(text);
        canvas.setPen(Qt::black);
        canvas.drawText(QRect(x + 6 - w / 2, 2, w + 2, m.height()), Qt::AlignHCenter, text);
    };
    const QString nameA = Button1 ? Button1->text() : QString();
    const QString nameB = Button2 ? Button2->text() : QString();
    label(nameA, Model.TonesA[0].x);
    // After Mark, B's first tone is at TonesA[CountA], so B's name goes above it. The button texts
    // are the interval names, set by SetButtonTexts(true).
    label(nameB, Model.TonesA[size_t(Model.CountA)].x);
}

void TIntervalSam::PaintPiano(QPainter& canvas)
{
    if (!Piano)
        return;
    const int n = QuestionAnswered ? Model.CountA + Model.CountB : 0;
    // Before an answer n is 0, so the last index passed is -1 and no keys are marked.
    Piano->Draw(canvas, std::span<TQuestionTone>(Model.TonesA.data(), Model.TonesA.size()), 0, n - 1, 0, 0, false, 0, 0,
                false);
}

void TIntervalSam::PaintGuitar(QPainter& canvas)
{
    if (!Guitar)
        return;
    const int n = QuestionAnswered ? Model.CountA + Model.CountB : 0;
    Guitar->Draw(canvas, std::span<const TQuestionTone>(Model.TonesA.data(), Model.TonesA.size()), 0, n - 1, nullptr, 0,
                 false, 0, 0, false);
}

TIntervalSam* CreateIntervalComparisonScreen(QWidget* parent)
{
    // The screen is given its form parts before it is told its exercise number. The caller owns it
    // through parent.
    auto* screen = new TIntervalSam(parent);
    screen->FormCreate();
    screen->SetExerciseNumber(ExIntervalComparison);
    return screen;
}

} // namespace kv
