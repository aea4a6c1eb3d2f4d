/*
 * Runs the rhythm-correction screen: the user sees a rhythm, hears a changed version of it, and
 * clicks the notes of the shown rhythm that the changes touched. Three free functions hold the
 * rules. PrepareCorrectionRhythm builds the rhythm and its changes, CorrectionNoteAt maps a click
 * to a note, and EvaluateCorrectionMarks scores the marks against the changes. TRhythmCorrection
 * keeps the marks in Marks and the answered state in QuestionAnswered. Its flow runs NewQuestion,
 * then PlayQuestion, then bar callbacks through HandleCommand, then Button3Function.
 * Button3Function evaluates the marks and reveals the second frame, which shows the played rhythm.
 * Only notes 1..255 can be marked or counted.
 */
#include "exercises/rhythm_correction.h"
#include "exercises/akkord_display.h"

#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/rhythm_drawing.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/clap_screens.h"
#include "exercises/rhythm_mark_screens.h"
#include "platform/runtime.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace kv {

namespace {
QString Text(const std::string& bytes) { return LanguageToDisplay(bytes); }
} // namespace

// ---------------------------------------------------------------- marking rules

bool PrepareCorrectionRhythm(tCorrectionRhythm& Rhythm)
{
    // Regenerates with one bar fewer while voice 0 reaches 256 notes, so every note keeps an index
    // the marks can hold. It stops at one bar, even if that bar is still too long.
    Rhythm.GenerateRhythm();
    while (Rhythm.NoteCountOf(0) >= 256 && Rhythm.Bars > 1) {
        Rhythm.Bars -= 1;
        Rhythm.GenerateRhythm();
    }
    // MakeChanges starts from an empty change list; its result is this function's result.
    Rhythm.ChangeCount = 0;
    return Rhythm.MakeChanges();
}

// Returns the note under a click, or 0 for none. The row is Y / RhythmRowHeight. Scanning
// backwards picks the rightmost note on that row whose X - 8 is at or left of the click. For
// example, with notes at X 40 and 70 on the row, a click at 65 gives the second note (62 <= 65),
// while a click at 60 gives the first (32 <= 60).
int CorrectionNoteAt(const tBasicRhythm& Rhythm, int X, int Y)
{
    const int first = tBasicRhythm::FirstIndex(0), last = Rhythm.LastIndex(0);
    if (last < first || Y < 0)
        return 0;
    const int row = Y / RhythmRowHeight;
    // Clicks more than 9 pixels left of the first note of the whole rhythm hit nothing, whatever
    // their row.
    if (X < Rhythm.Notes[size_t(first)].X - 9)
        return 0;
    for (int n = last; n >= first; --n) {
        const TRhythmNote& note = Rhythm.Notes[size_t(n)];
        if (note.Row == row && note.X - 8 <= X)
            return n;
    }
    return 0;
}

// Total counts the changed notes, Found counts the marked changed notes, and Wrong counts the
// marked unchanged notes. Each wrong mark costs half a found one. For example, Total 4, Found 3
// and Wrong 1 give (300 - 50) / 4 = 62. The floor of 0 keeps heavy over-marking from going
// negative. Correct needs every change found and no wrong mark.
TCorrectionResult EvaluateCorrectionMarks(const tCorrectionRhythm& Rhythm, const TNoteMarks& Marks)
{
    TNoteMarks changed;
    // Only the first RhythmMaxChanges changes count, and change notes of 256 or more are skipped.
    for (int i = 0; i < std::min<int>(Rhythm.ChangeCount, RhythmMaxChanges); ++i)
        if (Rhythm.Changes[size_t(i)].Note < 256)
            changed.set(Rhythm.Changes[size_t(i)].Note);
    TCorrectionResult r;
    const int last = std::min(Rhythm.LastIndex(0), 255);
    for (int n = 1; n <= last; ++n) {
        if (changed.test(size_t(n))) {
            r.Total += 1;
            if (Marks.test(size_t(n)))
                r.Found += 1;
        } else if (Marks.test(size_t(n))) {
            r.Wrong += 1;
        }
    }
    r.Correct = r.Found == r.Total && r.Wrong == 0;
    if (r.Total > 0)
        r.Score = std::max(0, r.Found * 100 - r.Wrong * 50) / r.Total;
    else
        r.Score = r.Wrong == 0 ? 100 : 0; // a question without changes: right when nothing is marked
    return r;
}

// ---------------------------------------------------------------- the screen

TRhythmCorrection::TRhythmCorrection(QWidget* parent)
    : tRhythmMarkExercise(parent)
{ }

TRhythmCorrection::~TRhythmCorrection() { FormDestroy(); }

void TRhythmCorrection::FormCreate()
{
    TExerciseBaseClass::FormCreate();
    QLabel* info = StartRhythmForm(this, "RhythmCorrection");
    auto* info2 = new QLabel(this);
    info2->setObjectName(QStringLiteral("tmpLabel_info2"));
    info2->setGeometry(7, 22, 600, 18);
    info2->setText(QStringLiteral("Mark all notes involved in the changes"));
    Label_Orig = new QLabel(QStringLiteral("Shown rhythm"), this);
    Label_Orig->setObjectName(QStringLiteral("Label_Orig"));
    Label_Orig->setGeometry(12, 44, 400, 16);
    Label_Changed = new QLabel(QStringLiteral("Played rhythm"), this);
    Label_Changed->setObjectName(QStringLiteral("Label_Changed"));
    Label_Changed->setGeometry(12, 200, 400, 16);
    Label_Changed->hide();

    // Rhythm must exist before MakeRhythmFrame, which lays out its StaffFrame.
    Rhythm = std::make_unique<tCorrectionRhythm>();
    const TRhythmFrameWidgets orig = MakeRhythmFrame(this, *Rhythm->StaffFrame, "ScrollBox_Orig", "PaintBox_Orig", "");
    ScrollBox_Orig = orig.ScrollBox;
    PaintBox_Orig = orig.PaintBox;
    Rhythm->StaffFrame->FrameTop = 62;
    secondFrame_ = std::make_unique<tBasicStaff>();
    const TRhythmFrameWidgets changed = MakeRhythmFrame(this, *secondFrame_, "ScrollBox_Changed", "PaintBox_Changed",
                                                        "2");
    ScrollBox_Changed = changed.ScrollBox;
    PaintBox_Changed = changed.PaintBox;
    // The rhythm draws its played version into the second frame. The screen owns that frame
    // through secondFrame_, so Rhythm only points to it.
    Rhythm->SecondFrame = secondFrame_.get();
    PaintBox_Orig->OnPaint = [this](QPainter& p) { PaintBox_OrigPaint(p); };
    PaintBox_Orig->OnMouseDown = [this](QMouseEvent* e) {
        PaintBox_OrigMouseDown(int(e->position().x()), int(e->position().y()));
    };
    PaintBox_Changed->OnPaint = [this](QPainter& p) { PaintBox_ChangedPaint(p); };
    SetButtonImage(1, 10);
    SetButtonImage(2, 9);
    SetButtonImage(3, 2);
    InfoLabel = info;
    InfoLabel2 = info2;
    // -1 means no bar cursor; both paint handlers draw one only from 0 on.
    BarCounter = -1;
    secondFrame_->SetVisible(false);

    TIdentifierTable& table = LanguageIdentifierTable();
    table.Add(LanguageGroupMain, 1220, "TRhythmCorrection.tmpLabel_info2.Caption", PropertyTarget(info2, "text"), this);
    table.Add(
        LanguageGroupMain, 1225, "TRhythmCorrection.Text1225", [this](const LangString& t) { Text1225 = t; }, this);
    table.Add(
        LanguageGroupMain, 1230, "TRhythmCorrection.Text1230", [this](const LangString& t) { Text1230 = t; }, this);
    table.Add(
        LanguageGroupMain, 1235, "TRhythmCorrection.Text1235", [this](const LangString& t) { Text1235 = t; }, this);
    table.Add(LanguageGroupMain, 1240, "TRhythmCorrection.Label_Orig.Caption", PropertyTarget(Label_Orig, "text"),
              this);
    table.Add(LanguageGroupMain, 1245, "TRhythmCorrection.Label_Changed.Caption", PropertyTarget(Label_Changed, "text"),
              this);
}

void TRhythmCorrection::SetExerciseSetup()
{
    ApplyRhythmSetup(&TExerciseSetupRec::RhythmErrorDetection);
    PrepareCorrection();
    ShowFeedbackIcon(6);
}

void TRhythmCorrection::ResetExercise(bool zeroStatistics)
{
    TExerciseBaseClass::ResetExercise(zeroStatistics);
    SetButtonEnabled(0, true);
    for (int i = 1; i <= 4; ++i)
        SetButtonEnabled(i, false);
    Marks.reset();
    QuestionAnswered = 0;
    ResultText.clear();
    if (InfoLabel)
        InfoLabel->setText(Text(LangText406));
    Rhythm->NoteEnd[0] = 0;
    // OrigFullHeight stays 0 until ArrangeLayout has run; until then the frame keeps its current
    // height.
    Rhythm->StaffFrame->FrameHeight = OrigFullHeight > 0 ? OrigFullHeight : Rhythm->StaffFrame->FrameHeight;
    Rhythm->StaffFrame->ArrangeFrame();
    secondFrame_->SetVisible(false);
    Label_Changed->hide();
    RepaintStaves();
}

void TRhythmCorrection::MidiInput(uint32_t) { }

// Starts an unanswered question: the original frame gets its full height, the played frame stays
// hidden, marks are cleared, and buttons 1 and 2 are enabled.
void TRhythmCorrection::PrepareCorrection()
{
    PrepareCorrectionRhythm(*Rhythm);
    QuestionAnswered = 0;
    secondFrame_->SetVisible(false);
    if (OrigFullHeight > 0)
        Rhythm->StaffFrame->FrameHeight = OrigFullHeight;
    Rhythm->StaffFrame->ArrangeFrame();
    Label_Changed->hide();
    Marks.reset();
    SetButtonEnabled(0, false);
    SetButtonEnabled(1, true);
    SetButtonEnabled(2, true);
    SetButtonEnabled(3, false);
    SetButtonEnabled(4, false);
    if (InfoLabel)
        InfoLabel->setText(Text(LangText1206));
    if (InfoLabel2)
        InfoLabel2->show();
    PaintBox_Orig->update();
}

void TRhythmCorrection::NewQuestion()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    PrepareCorrection();
    // PlayQuestion disables these buttons again while playing.
    SetButtonEnabled(1, ReplayLimit == 0 || ReplayLimit > 1);
    SetButtonEnabled(0, !Shell().TutorMode());
    SetButtonEnabled(2, true);
    FocusQuestionButton(*this, 1);
    // PlayCount is zeroed here, and PlayQuestion raises it to 1 for the first playing.
    PlayCount = 0;
    TExerciseBaseClass::NewQuestion();
    PlayQuestion();
}

void TRhythmCorrection::PlayQuestion()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    UserStopped = 0;
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    SetButtonEnabled(3, false);
    SetButtonEnabled(4, true);
    FocusQuestionButton(*this, 4);
    ShowPlayingStart(Text1225);
    // Plays the changed rhythm. PlayingChanged tells the paint handlers to put the cursor in the
    // played frame once it is visible.
    PlayingChanged = true;
    PlayRhythmList(30, 1);
    PlayCount += 1;
    RepaintStaves();
}

void TRhythmCorrection::PlaySelected()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    SetButtonEnabled(1, false);
    SetButtonEnabled(2, false);
    SetButtonEnabled(3, false);
    // With a lead-in, the cursor waits for command 31 to set BarCounter to 0; without one, it
    // starts at the first bar at once.
    if (Settings.PlayLeadIn) {
        if (InfoLabel)
            InfoLabel->setText(Text(LangText820));
    } else {
        BarCounter = 0;
    }
    // Plays the shown rhythm, so the cursor belongs in the original frame.
    PlayingChanged = false;
    if (TMidiOut* out = Out())
        out->Stop();
    if (QuestionEndCueWanted())
        HandleCommand(37);
    PlayRhythmList(30, 0);
    SetButtonEnabled(4, true);
    FocusQuestionButton(*this, 4);
    RepaintStaves();
}

// Command 31 starts the counted bars after any lead-in, and command 32 ends a bar. With Bars 4,
// the fourth 32 brings BarCounter to 4 and stops playback. Command 37 starts the timers that
// follow a played question.
void TRhythmCorrection::HandleCommand(int code)
{
    switch (code) {
    case 31:
        if (InfoLabel)
            InfoLabel->setText(QuestionAnswered ? ResultText : Text(Text1225));
        BarCounter = 0;
        if (!Settings.PlayRhythmWithMetronome)
            Shell().RepaintMetronome();
        RepaintStaves();
        break;
    case 32:
        BarCounter += 1;
        if (BarCounter >= Rhythm->Bars) {
            StopPlaying(false, true);
            if (InfoLabel)
                InfoLabel->setText(QuestionAnswered ? ResultText : Text(Text1230));
        }
        RepaintStaves();
        break;
    case 37:
        StartQuestionPlayedTimers(*this);
        break;
    default:
        break;
    }
}

void TRhythmCorrection::StopPlaying(bool userStop, bool mayAutoNew) { EndPlayback(userStop, mayAutoNew, 37); }

void TRhythmCorrection::PaintBox_OrigMouseDown(int x, int y)
{
    // Marks are frozen once the question is answered.
    if (QuestionAnswered)
        return;
    const int n = CorrectionNoteAt(*Rhythm, x, y);
    // Clicking a marked note again removes its mark.
    if (n > 0 && n < 256)
        Marks.flip(size_t(n));
    PaintBox_Orig->update();
}

void TRhythmCorrection::Button3Function()
{
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    // Answering twice would count the answer twice, so the second call only stops the timers.
    if (QuestionAnswered)
        return;
    QuestionAnswered = 1;
    ShowAnswerButtons();
    // The original frame shrinks to the half height that ArrangeLayout computed, leaving room for
    // the played frame below it.
    Rhythm->StaffFrame->FrameHeight = ChangedHeight > 0 ? ChangedHeight : Rhythm->StaffFrame->FrameHeight;
    Rhythm->StaffFrame->ArrangeFrame();
    secondFrame_->SetVisible(true);
    Label_Changed->show();
    if (InfoLabel2)
        InfoLabel2->hide();
    const TCorrectionResult r = EvaluateCorrectionMarks(*Rhythm, Marks);
    AnswerCorrect = r.Correct;
    ResultText = r.Correct ? Text(LangText230) : Text(Format(Text1235, {r.Found, r.Total}));
    if (InfoLabel)
        InfoLabel->setText(ResultText);
    LastScore = r.Score;
    AnswerFeedback(r.Correct);
    CountAnswer();
}

void TRhythmCorrection::ActivateExercise()
{
    TExerciseBaseClass::ActivateExercise();
    if (!Settings.SendProgramChange)
        return;
    if (TMidiOut* out = Out()) {
        // Sends program changes for the metronome click and the tap sound. A RhythmSoundIndex
        // above 1 uses TapSounds[1]. Channel 9, the General MIDI percussion channel, takes no
        // program change.
        for (const TMidiSound& s :
             {Settings.MetronomeClick, Settings.TapSounds[RhythmSoundIndex > 1 ? 1 : RhythmSoundIndex]})
            if (s.Channel != 9)
                out->ProgramChange(uint8_t(s.Program), uint8_t(s.Channel));
    }
}

void TRhythmCorrection::ArrangeLayout()
{
    if (!Rhythm)
        return;
    if (InfoLabel)
        InfoLabel->setFixedWidth(std::max(1, width() - 14));
    if (InfoLabel2)
        InfoLabel2->setFixedWidth(std::max(1, width() - 14));
    Label_Orig->move(Label_Orig->x(), ScreenRowsTop()); // under the navigation buttons
    // The available height H, at least 240, is split between the two frames. For example, a height
    // of 600 with Label_Orig at 40 gives H = 550. The original frame then gets 540 before an
    // answer and 253 after one, and Label_Changed moves to 316.
    const int H = std::max(240, height() - Label_Orig->y() - 10);
    Label_Changed->move(Label_Changed->x(), Label_Orig->y() + H / 2 + 1);
    tBasicStaff& orig = *Rhythm->StaffFrame;
    const int left = orig.LeftBorder ? orig.LeftBorder->x() : 4;
    orig.FrameWidth = width() - 2 * left;
    OrigFullHeight = H - 10;
    orig.FrameHeight = QuestionAnswered ? H / 2 - 22 : H - 10;
    orig.FrameTop = Label_Orig->y() + 18;
    secondFrame_->FrameWidth = width() - 2 * left;
    secondFrame_->FrameTop = Label_Changed->y() + 18;
    ChangedHeight = H / 2 - 22;
    secondFrame_->FrameHeight = ChangedHeight;
    orig.ArrangeFrame();
    secondFrame_->ArrangeFrame();
}

// After an answer, each changed note gets image 25 if it was marked or image 24 if it was missed.
// Any other marked note, including a wrong mark after the answer, gets a yellow ellipse under it.
void TRhythmCorrection::PaintBox_OrigPaint(QPainter& canvas)
{
    DrawRhythmInFrame(*Rhythm, 0, canvas);
    canvas.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    canvas.setBrush(QColor(0xFF, 0xFF, 0x00));
    TNoteMarks changed;
    for (int i = 0; i < std::min<int>(Rhythm->ChangeCount, RhythmMaxChanges); ++i)
        if (Rhythm->Changes[size_t(i)].Note < 256)
            changed.set(Rhythm->Changes[size_t(i)].Note);
    const int last = std::min(Rhythm->LastIndex(0), 255);
    for (int n = 1; n <= last; ++n) {
        const TRhythmNote& note = Rhythm->Notes[size_t(n)];
        const int top = note.Row * RhythmRowHeight;
        if (QuestionAnswered && changed.test(size_t(n))) {
            const QPixmap pic = Shell().PngImage(Marks.test(size_t(n)) ? 25 : 24);
            if (!pic.isNull())
                canvas.drawPixmap(QRect(note.X - 5, top + 50, 11, 11), pic);
        } else if (Marks.test(size_t(n))) {
            canvas.drawEllipse(QRect(note.X - 4, top + 50, 9, 6));
        }
    }
    // Before an answer the played frame is hidden, so the cursor stays here even while the changed
    // rhythm plays.
    if (BarCounter >= 0 && !(PlayingChanged && QuestionAnswered))
        DrawCursor(*Rhythm, 0, BarCounter + 1, canvas);
}

void TRhythmCorrection::PaintBox_ChangedPaint(QPainter& canvas)
{
    // The played rhythm stays hidden until the question is answered, since seeing it would reveal
    // the changes.
    if (!QuestionAnswered)
        return;
    DrawRhythmInFrame(*Rhythm, 1, canvas);
    if (BarCounter >= 0 && PlayingChanged)
        DrawCursor(*Rhythm, 1, BarCounter + 1, canvas);
}

void TRhythmCorrection::RepaintStaves()
{
    if (PaintBox_Orig)
        PaintBox_Orig->update();
    if (PaintBox_Changed)
        PaintBox_Changed->update();
}

} // namespace kv
