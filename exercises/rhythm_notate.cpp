/*
 * Runs the rhythm dictation screen: the question is played as list 0 of a tNotationRhythm and the
 * student writes it into list 1 by clicking on the entry staff. The free functions carry the
 * editing rules on the rhythm's shared Notes array (insert, erase, tie), and inserting and erasing
 * end with RebuildBars and UpdateEntry; the screen lays out the entry and passes each click to one
 * of them. NewQuestion fills the entry with placeholder rests and plays the question, cues 61 and
 * 62 move BarCounter, and Button3Function scores the entry and shows the question staff under it
 * with result marks. QuestionAnswered decides whether clicks edit and whether the question staff
 * is drawn.
 */
#include "exercises/rhythm_notate.h"
#include "exercises/akkord_display.h"

#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/rhythm_drawing.h"
#include "engine/rhythm_glyphs.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/clap_screens.h"
#include "exercises/rhythm_mark_screens.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

QString Text(const std::string& bytes) { return LanguageToDisplay(bytes); }

// List 1 starts just after list 0's capacity: its notes are kFirst..LastIndex(1), and NoteEnd[1]
// equal to RhythmListCapacity means the entry is empty.
constexpr int kFirst = RhythmListCapacity + 1;

// A triplet filler holds the place of a triplet member that has not been written yet.
bool IsTripletFiller(const TRhythmNote& n) { return n.Filler && n.Kind == 2; }

void FinishEdit(tNotationRhythm& r)
{
    r.RebuildBars();
    r.UpdateEntry();
}

TRhythmNote EntryNote(int value, int kind, bool rest, int bar, bool filler)
{
    TRhythmNote n;
    n.Value = uint8_t(value);
    n.Kind = uint8_t(kind);
    // Ticks come from the kind's table at value-1; the caller keeps value in 1..6 and kind in
    // 0..2.
    n.Ticks = NoteValueTicks[size_t(kind)][size_t(value - 1)];
    n.Rest = rest ? 1 : 0;
    n.Filler = filler ? 1 : 0;
    n.Bar = uint8_t(bar);
    return n;
}

} // namespace

// ---------------------------------------------------------------- editing rules

void PrepareDictationRhythm(tNotationRhythm& Rhythm)
{
    // GenerateRhythm comes first because Bars and BarTicks, read below, belong to the new
    // question.
    Rhythm.GenerateRhythm();
    Rhythm.UndoCount = 0;
    // Emptying list 1 and the undo history together keeps old edits from being undone into the new
    // entry.
    Rhythm.NoteEnd[1] = RhythmListCapacity;
    for (int b = 1; b <= Rhythm.Bars; ++b) {
        TRhythmNote n = EntryNote(1, 0, true, b, true);
        n.Ticks = Rhythm.BarTicks; // a whole rest fills an empty bar of any time signature
        n.PlayedTicks = n.Ticks;
        // The last bar's rest carries BarEnd 2 and each other bar's carries 1: three bars give
        // BarEnd 1, 1, 2.
        n.BarEnd = b == Rhythm.Bars ? 2 : 1;
        n.Accent = 0;
        n.OnPulse = 0;
        // The end is advanced before storing, so the first rest lands at RhythmListCapacity+1,
        // that is kFirst.
        Rhythm.NoteEnd[1] += 1;
        Rhythm.Notes[Rhythm.NoteEnd[1]] = n;
    }
    Rhythm.RebuildBars();
    Rhythm.UpdateEntry();
}

bool InsertEntryNoteAt(tNotationRhythm& Rhythm, int X, int Y, const TNotationEntryState& Entry)
{
    // Mode 2 is the triplet; a negative Y could never hit a row.
    if (Entry.NoteValue < 1 || Entry.NoteValue > 6 || Entry.NotationMode > 2 || Y < 0)
        return false;
    const int row = Y / RhythmRowHeight;
    int bar = 0;
    // The bar is the first whose row is below the click's row, or on the same row with its bar
    // line at or right of X: with bar lines at 120 and 240 on row 0, a click at X 150 goes into
    // bar 2. A click past the last bar line finds none.
    for (int b = 1; b <= std::min<int>(Rhythm.Bars, RhythmMaxBars); ++b) {
        const int barRow = Rhythm.BarRow[1][size_t(b)];
        if (barRow > row || (barRow == row && Rhythm.BarLineX[1][size_t(b)] >= X)) {
            bar = b;
            break;
        }
    }
    if (bar == 0)
        return false;
    const int last = Rhythm.LastIndex(1);
    auto& notes = Rhythm.Notes;
    // The insertion point is the first note of that bar at or right of X, or the first note of a
    // later bar, else after the last note.
    int n = last + 1;
    for (int i = kFirst; i <= last; ++i) {
        if ((notes[size_t(i)].Bar == bar && notes[size_t(i)].X >= X) || notes[size_t(i)].Bar > bar) {
            n = i;
            break;
        }
    }
    // Stepping back over the bar's plain fillers puts the new note in front of the placeholder
    // rests that come before the click.
    while (n - 1 >= kFirst && notes[size_t(n - 1)].Filler && notes[size_t(n - 1)].Kind != 2
           && notes[size_t(n - 1)].Bar == bar)
        n -= 1;
    const bool triplet = Entry.NotationMode == 2;
    // In triplet mode, a same-value triplet filler just before the click is taken as the target,
    // so it gets filled in below.
    if (triplet && n - 1 >= kFirst && IsTripletFiller(notes[size_t(n - 1)])
        && notes[size_t(n - 1)].Value == Entry.NoteValue)
        n -= 1;

    if (triplet && n <= last && IsTripletFiller(notes[size_t(n)]) && notes[size_t(n)].Value == Entry.NoteValue) {
        // A filler of a written triplet becomes a written note.
        Rhythm.PushUndo(1, n, true, notes[size_t(n)]);
        // Filling in a filler uses no ticks, so no room check is needed; the undo entries record
        // the note before and after.
        notes[size_t(n)].Filler = 0;
        notes[size_t(n)].Rest = Entry.RestEntry ? 1 : 0;
        Rhythm.PushUndo(0, n, false, notes[size_t(n)]);
    } else {
        // Inner members of a triplet group (TripletPos above 1) are skipped so a note never splits
        // a group.
        while (n <= last && notes[size_t(n)].Kind == 2 && notes[size_t(n)].TripletPos > 1)
            n += 1;
        // Free room is the bar's ticks minus its written notes and all triplet notes, fillers
        // included; plain fillers count as free because they are placeholders.
        int free = Rhythm.BarTicks;
        for (int i = kFirst; i <= last; ++i)
            if (notes[size_t(i)].Bar == bar && (!notes[size_t(i)].Filler || notes[size_t(i)].Kind == 2))
                free -= notes[size_t(i)].Ticks;
        const int one = NoteValueTicks[Entry.NotationMode][size_t(Entry.NoteValue - 1)];
        const int needed = triplet ? 3 * one : one;
        // A triplet needs three of its notes' ticks; when they do not fit, nothing is changed and
        // false is returned.
        if (needed > free)
            return false;
        Rhythm.InsertNote(n, EntryNote(Entry.NoteValue, Entry.NotationMode, Entry.RestEntry, bar, false), 1);
        if (triplet) {
            // The written triplet note is followed by two fillers of the same value, which later
            // clicks can fill in.
            Rhythm.InsertNote(n + 1, EntryNote(Entry.NoteValue, 2, true, bar, true), 2);
            Rhythm.InsertNote(n + 2, EntryNote(Entry.NoteValue, 2, true, bar, true), 2);
        }
    }
    FinishEdit(Rhythm);
    return true;
}

int EntryNoteAt(const tNotationRhythm& Rhythm, int X, int Y)
{
    for (int i = kFirst; i <= Rhythm.LastIndex(1); ++i) {
        const TRhythmNote& n = Rhythm.Notes[size_t(i)];
        // A hit lies within 8 pixels of the staff line of the note's row and within 6 pixels of
        // its X; the first note in list order wins. Since kFirst is above 0, the 0 returned on a
        // miss is never a note.
        if (std::abs(n.Row * RhythmRowHeight + RhythmLineY - Y) <= 8 && std::abs(n.X - X) <= 6)
            return i;
    }
    return 0;
}

bool EraseEntryNoteAt(tNotationRhythm& Rhythm, int X, int Y)
{
    const int n = EntryNoteAt(Rhythm, X, Y);
    if (n == 0)
        return false;
    auto& notes = Rhythm.Notes;
    if (n < Rhythm.LastIndex(1))
        notes[size_t(n + 1)].Tied = 0;
    TRhythmNote& note = notes[size_t(n)];
    if (note.Kind == 2) {
        Rhythm.PushUndo(1, n, true, note);
        note.Filler = 1;
        note.Rest = 1;
        note.Tied = 0;
        Rhythm.PushUndo(0, n, false, note);
        // The group's first index comes from TripletPos: a third member at 20 gives a group of
        // 18..20.
        const int first = n - std::max(0, int(note.TripletPos) - 1);
        const int lastOfGroup = first + 2;
        // A group running past the list's end is never taken as all fillers.
        bool allFillers = lastOfGroup <= Rhythm.LastIndex(1);
        for (int i = first; allFillers && i <= lastOfGroup; ++i)
            allFillers = notes[size_t(i)].Kind == 2 && notes[size_t(i)].Filler;
        if (allFillers) {
            if (notes[size_t(lastOfGroup)].BarEnd == 0) {
                // Each deletion at first moves the next member in, so three deletions remove
                // first..first+2.
                for (int k = 0; k < 3; ++k)
                    Rhythm.DeleteNote(first, 2);
            } else {
                // A group that ends the bar becomes one plain filler rest that keeps its BarEnd,
                // so the bar end survives.
                const TRhythmNote old = notes[size_t(lastOfGroup)];
                TRhythmNote rest = EntryNote(old.Value, 0, true, old.Bar, true);
                rest.BarEnd = old.BarEnd;
                Rhythm.PushUndo(1, lastOfGroup, false, old);
                notes[size_t(lastOfGroup)] = rest;
                Rhythm.PushUndo(0, lastOfGroup, false, rest);
                // first+1 is deleted before first so both indexes stay valid; the new rest then
                // ends up at first.
                Rhythm.DeleteNote(first + 1, 2);
                Rhythm.DeleteNote(first, 2);
            }
        }
    } else if (note.BarEnd == 0) {
        Rhythm.DeleteNote(n, 1);
    } else {
        Rhythm.PushUndo(1, n, true, note);
        note.Filler = 1;
        note.Rest = 1;
        note.Tied = 0;
    }
    FinishEdit(Rhythm);
    return true;
}

bool ToggleEntryTieAt(tNotationRhythm& Rhythm, int X, int Y)
{
    const int n = EntryNoteAt(Rhythm, X, Y);
    // A tie needs a following note, and it is stored on that later note.
    if (n == 0 || n >= Rhythm.LastIndex(1))
        return false;
    auto& notes = Rhythm.Notes;
    if (notes[size_t(n)].Rest || notes[size_t(n + 1)].Rest)
        return false;
    notes[size_t(n + 1)].Tied = notes[size_t(n + 1)].Tied ? 0 : 1;
    return true;
}

// ---------------------------------------------------------------- the screen

TRhythmNotate::TRhythmNotate(QWidget* parent)
    : tRhythmMarkExercise(parent)
{ }

// The destructor runs FormDestroy, so the rhythm's callbacks and the language entries are released
// before the widgets.
TRhythmNotate::~TRhythmNotate() { FormDestroy(); }

void TRhythmNotate::FormCreate()
{
    TExerciseBaseClass::FormCreate();
    QLabel* info = StartRhythmForm(this, "RhythmNotate");
    Label_Staff2header = new QLabel(QStringLiteral("The rhythm played"), this);
    Label_Staff2header->setObjectName(QStringLiteral("Label_Staff2header"));
    Label_Staff2header->setGeometry(12, 200, 400, 16);
    Label_Staff2header->hide();

    Rhythm = std::make_unique<tNotationRhythm>();
    // The question (list 0) lives in the rhythm's own frame with the "2" names; the entry frame
    // below is secondFrame_, handed to the rhythm as SecondFrame.
    const TRhythmFrameWidgets question = MakeRhythmFrame(this, *Rhythm->StaffFrame, "ScrollBox_Staff2",
                                                         "PaintBox_Staff2", "2");
    ScrollBox_Staff2 = question.ScrollBox;
    PaintBox_Staff2 = question.PaintBox;
    secondFrame_ = std::make_unique<tBasicStaff>();
    const TRhythmFrameWidgets entry = MakeRhythmFrame(this, *secondFrame_, "ScrollBox_Staff", "PaintBox_Staff", "");
    ScrollBox_Staff = entry.ScrollBox;
    PaintBox_Staff = entry.PaintBox;
    // This top holds only until ArrangeLayout places the frame under the navigation buttons.
    secondFrame_->FrameTop = 26;
    Rhythm->SecondFrame = secondFrame_.get();
    Rhythm->OnEntryChanged = [this] {
        if (PaintBox_Staff)
            PaintBox_Staff->update();
    };
    PaintBox_Staff->OnPaint = [this](QPainter& p) { PaintBox_StaffPaint(p); };
    PaintBox_Staff->OnMouseDown = [this](QMouseEvent* e) {
        PaintBox_StaffMouseDown(e->button(), int(e->position().x()), int(e->position().y()));
    };
    PaintBox_Staff->OnMouseUp = [this](QMouseEvent*) { PaintBox_Staff->update(); };
    PaintBox_Staff2->OnPaint = [this](QPainter& p) { PaintBox_Staff2Paint(p); };
    SetButtonImage(1, 3);
    SetButtonImage(2, 4);
    SetButtonImage(3, 2);
    InfoLabel = info;
    NotationOptions = 127;
    // Starting as answered makes clicks on the entry staff do nothing until a question is
    // prepared.
    QuestionAnswered = 1;
    BarCounter = -1;
    Rhythm->StaffFrame->SetVisible(false);

    TIdentifierTable& table = LanguageIdentifierTable();
    // Both entries are registered with this screen as owner, which FormDestroy removes from the
    // table.
    table.Add(
        LanguageGroupMain, 1106, "TRhythmNotate.Text1106", [this](const LangString& t) { Text1106 = t; }, this);
    table.Add(LanguageGroupMain, 1110, "TRhythmNotate.Label_Staff2header.Caption",
              PropertyTarget(Label_Staff2header, "text"), this);
}

void TRhythmNotate::FormDestroy()
{
    // The callback is cleared first, because it captures this screen and repaints its widgets.
    if (Rhythm)
        Rhythm->OnEntryChanged = nullptr;
    tRhythmMarkExercise::FormDestroy();
}

void TRhythmNotate::SetExerciseSetup() { RestsAllowed = ApplyRhythmSetup(&TExerciseSetupRec::RhythmDictation).Rests; }

void TRhythmNotate::ResetExercise(bool zeroStatistics)
{
    TExerciseBaseClass::ResetExercise(zeroStatistics);
    SetButtonEnabled(0, true);
    for (int i = 1; i <= 4; ++i)
        SetButtonEnabled(i, false);
    if (InfoLabel)
        InfoLabel->setText(Text(LangText406));
    // The entry is emptied and the question staff hidden, so the screen looks as it did before any
    // question.
    LastScore = 100;
    AnswerCorrect = 0;
    QuestionAnswered = 1;
    Rhythm->UndoCount = 0;
    Rhythm->NoteEnd[1] = RhythmListCapacity;
    UpdateUndoAction();
    Label_Staff2header->hide();
    Rhythm->StaffFrame->SetVisible(false);
    // EntryFullHeight stays 0 until ArrangeLayout has run; until then the frame keeps its height.
    if (EntryFullHeight > 0)
        secondFrame_->FrameHeight = EntryFullHeight;
    secondFrame_->ArrangeFrame();
    RepaintStaves();
}

void TRhythmNotate::MidiInput(uint32_t) { }

void TRhythmNotate::PrepareDictation()
{
    PrepareDictationRhythm(*Rhythm);
    // Clearing QuestionAnswered is what lets clicks edit the entry.
    QuestionAnswered = 0;
    Label_Staff2header->hide();
    Rhythm->StaffFrame->SetVisible(false);
    if (EntryFullHeight > 0)
        secondFrame_->FrameHeight = EntryFullHeight;
    secondFrame_->ArrangeFrame();
    UpdateUndoAction();
}

void TRhythmNotate::NewQuestion()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    // In tutor mode no new question can be asked by hand; a limit of one play leaves no replay
    // once this play is counted.
    SetButtonEnabled(0, !Shell().TutorMode());
    SetButtonEnabled(1, ReplayLimit == 0 || ReplayLimit > 1);
    SetButtonEnabled(2, true);
    SetButtonEnabled(3, true);
    // PlayCount is reset before PlayQuestion counts this play as 1.
    PlayCount = 0;
    PrepareDictation();
    TExerciseBaseClass::NewQuestion();
    PlayQuestion();
    // Cue 67 is queued after the question's notes, so its handling starts the question timers once
    // the question has been heard.
    if (TimeLimitOn) {
        if (TMidiOut* out = Out())
            out->QueueCue(67);
    }
    PaintBox_Staff->update();
}

void TRhythmNotate::PlayQuestion()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    UserStopped = 0;
    PlayingEntry = false;
    // The question is list 0 with cues from 60: 61 starts the bars and 62 ends each one.
    PlayRhythmList(60, 0);
    PlayCount += 1;
    ShowPlayingStart(Text1106);
    for (int i = 0; i < 4; ++i)
        SetButtonEnabled(i, false);
    SetButtonEnabled(4, true);
    FocusQuestionButton(*this, 4);
    RepaintStaves();
}

void TRhythmNotate::PlaySelected()
{
    Shell().SetTimerEnabled(ShellTimer::AutoNewQuestion, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    PlayingEntry = true;
    if (!Settings.PlayLeadIn)
        BarCounter = 0;
    if (TMidiOut* out = Out())
        out->Stop();
    // When QuestionEndCueWanted asks for it, cue 67's work (starting the question timers) is done
    // at once, since list 1 is queued instead of the question.
    if (QuestionEndCueWanted())
        HandleCommand(67);
    PlayRhythmList(60, 1);
    for (int i = 0; i < 4; ++i)
        SetButtonEnabled(i, false);
    SetButtonEnabled(4, true);
    FocusQuestionButton(*this, 4);
    RepaintStaves();
}

void TRhythmNotate::HandleCommand(int code)
{
    switch (code) {
    case 61:
        // The bars are counted from 0 when the rhythm proper begins; with a lead-in this is the
        // first cue that sets it.
        BarCounter = 0;
        if (InfoLabel)
            InfoLabel->setText(QuestionAnswered ? QString() : Text(Text1106));
        if (!Settings.PlayRhythmWithMetronome)
            Shell().RepaintMetronome();
        RepaintStaves();
        break;
    case 62:
        BarCounter += 1;
        // With 4 bars the fourth bar-end cue makes BarCounter 4 and ends playback, which may start
        // an automatic new question.
        if (BarCounter >= Rhythm->Bars)
            StopPlaying(false, true);
        RepaintStaves();
        break;
    case 67:
        StartQuestionPlayedTimers(*this);
        break;
    default:
        break;
    }
}

void TRhythmNotate::StopPlaying(bool userStop, bool mayAutoNew)
{
    // New question is enabled after an answer, or at any time outside tutor mode.
    SetButtonEnabled(0, QuestionAnswered || !Shell().TutorMode());
    EndPlayback(userStop, mayAutoNew, 67);
}

void TRhythmNotate::PaintBox_StaffMouseDown(Qt::MouseButton button, int x, int y)
{
    if (QuestionAnswered)
        return;
    TNotationEntryState& entry = Choices();
    // The right button moves to the next note value; no note is changed.
    if (button == Qt::RightButton) {
        NextNoteValue(*this, entry.NoteValue);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // The places of the entry's notes as drawn now.
    LayoutRhythm(*Rhythm, 1, PaintBox_Staff->width());
    // A chosen value without tie mode inserts, value 0 erases, and tie mode toggles a tie; the
    // undo action is refreshed only after an insert or erase that changed something.
    if (entry.NoteValue != 0 && !entry.TiedEntry) {
        if (InsertEntryNoteAt(*Rhythm, x, y, entry))
            UpdateUndoAction();
    } else if (!entry.TiedEntry) {
        if (EraseEntryNoteAt(*Rhythm, x, y))
            UpdateUndoAction();
    } else {
        ToggleEntryTieAt(*Rhythm, x, y);
    }
    PaintBox_Staff->update();
}

void TRhythmNotate::Undo()
{
    // After an answer the entry is frozen, so undo does nothing then.
    if (Rhythm->UndoCount < 1 || QuestionAnswered)
        return;
    Rhythm->Undo();
    UpdateUndoAction();
    Rhythm->RebuildBars();
    Rhythm->UpdateEntry();
}

void TRhythmNotate::Button3Function()
{
    if (QuestionAnswered)
        return;
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, false);
    Shell().SetTimerEnabled(ShellTimer::AutoRepeatQuestion, false);
    ShowAnswerButtons();
    QuestionAnswered = 1;
    // The entry shrinks to the half height so the question staff fits below it; HalfHeight stays 0
    // until ArrangeLayout has run.
    if (HalfHeight > 0)
        secondFrame_->FrameHeight = HalfHeight;
    secondFrame_->ArrangeFrame();
    Rhythm->StaffFrame->SetVisible(true);
    Label_Staff2header->show();
    // The undo history is dropped so the scored entry cannot be changed back.
    Rhythm->UndoCount = 0;
    UpdateUndoAction();
    std::string text;
    // EvaluateAnswer returns the score and fills in the text shown in the info label.
    LastScore = Rhythm->EvaluateAnswer(text);
    if (InfoLabel)
        InfoLabel->setText(Text(text));
    AnswerCorrect = LastScore >= PassMark();
    AnswerFeedback(AnswerCorrect);
    CountAnswer();
}

void TRhythmNotate::ArrangeLayout()
{
    if (!Rhythm)
        return;
    const int top = ScreenRowsTop(); // under the navigation buttons
    secondFrame_->FrameTop = top;
    // The entry is at least 240 high: a 600-high screen with top 40 gives H 555 and HalfHeight
    // 267, with the question staff from 327.
    const int H = std::max(240, height() - top - 5);
    const int left = secondFrame_->LeftBorder ? secondFrame_->LeftBorder->x() : 4;
    secondFrame_->FrameWidth = width() - 2 * left;
    EntryFullHeight = H;
    HalfHeight = (H - 20) / 2;
    // Before the first answer (AnsweredCount 0) the entry takes the full height, even though
    // QuestionAnswered starts as 1.
    secondFrame_->FrameHeight = QuestionAnswered && AnsweredCount > 0 ? HalfHeight : H;
    secondFrame_->ArrangeFrame();
    tBasicStaff& question = *Rhythm->StaffFrame;
    question.FrameWidth = width() - 2 * left;
    question.FrameTop = top + (H + 20) / 2;
    question.FrameHeight = HalfHeight;
    question.ArrangeFrame();
    // The header stays 16 pixels above the question frame wherever the frame moves.
    Label_Staff2header->move(Label_Staff2header->x(), question.FrameTop - 16);
}

void TRhythmNotate::PaintBox_StaffPaint(QPainter& canvas)
{
    DrawRhythmInFrame(*Rhythm, 1, canvas);
    // The cursor is shown on the entry while the entry plays or while the question is unanswered;
    // bars are numbered from 1, hence the +1.
    if (BarCounter >= 0 && !(QuestionAnswered && !PlayingEntry))
        DrawCursor(*Rhythm, 1, BarCounter + 1, canvas);
}

void TRhythmNotate::PaintBox_Staff2Paint(QPainter& canvas)
{
    // The played rhythm and its result marks are shown only after an answer, so they cannot give
    // the answer away.
    if (!QuestionAnswered)
        return;
    DrawRhythmInFrame(*Rhythm, 0, canvas);
    DrawResultMarks(*Rhythm, canvas);
    if (BarCounter >= 0 && !PlayingEntry)
        DrawCursor(*Rhythm, 0, BarCounter + 1, canvas);
}

void TRhythmNotate::UpdateUndoAction()
{
    // UndoEnabled is mirrored on the shell's undo action when one exists.
    UndoEnabled = Rhythm->UndoCount > 0;
    if (QAction* undo = Shell().UndoAction())
        undo->setEnabled(UndoEnabled);
}

void TRhythmNotate::RepaintStaves()
{
    if (PaintBox_Staff)
        PaintBox_Staff->update();
    if (PaintBox_Staff2)
        PaintBox_Staff2->update();
}

} // namespace kv
