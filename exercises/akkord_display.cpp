// Display of the pitch exercise screen: what staff, piano and fretboard are handed, the given first
// tone, the names of the entered tones, the labels after a wrong answer and the answer buttons' grid.
#include "exercises/akkord.h"
#include "engine/note_entry.h"
#include "exercises/akkord_display.h"
#include "exercises/answer_names.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "platform/runtime.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace kv {

TAnswerButtonGrid LayoutAnswerButtons(int clientWidth, int buttonWidth, int itemCount, int areaTop)
{
    TAnswerButtonGrid g;
    if (itemCount <= 0)
        return g;
    const int inner = clientWidth - 16;
    g.Columns = std::max(1, inner / (buttonWidth + 11));
    g.Rows = (itemCount - 1) / g.Columns + 1;
    g.AreaHeight = g.Rows * 25 + 10 + (g.Rows - 1) * 10 + 10;
    const int w = (inner - (g.Columns - 1) * 11) / g.Columns;
    for (int k = 0; k < itemCount; ++k)
        g.Buttons.emplace_back((k % g.Columns) * (w + 11) + 8, areaTop + 10 + (k / g.Columns) * 35, w, 25);
    return g;
}

int PitchAnswerAreaTop(int navigationHeight) { return PitchNavigationTop + std::max(0, navigationHeight) + 4; }

int ScreenRowsTop()
{
    const QWidget* navigation = NavigationButtons[0];
    return PitchAnswerAreaTop(navigation ? navigation->height() : 0);
}

TPitchPaneTops StackPitchPanes(int top, int staffHeight, int guitarHeight, int pianoHeight)
{
    TPitchPaneTops t;
    t.Staff = top;
    top += std::max(0, staffHeight);
    t.Guitar = top;
    top += std::max(0, guitarHeight);
    t.Piano = top;
    top += std::max(0, pianoHeight);
    t.Bottom = top;
    return t;
}

namespace {
QString Text(const std::string& bytes) { return LanguageToDisplay(bytes); }
// The outlines of the label boxes, as colour values (blue in the high byte).
QColor Bgr(uint32_t bgr) { return QColor::fromRgb(ArgbFromBgr(bgr)); }
constexpr uint32_t StudentOutline = 0x8585D6; // the student's answer after a wrong answer
constexpr uint32_t RightOutline = 0x7CD37C;   // the question, and a right answer
constexpr uint32_t OpenOutline = 0x008080;    // the chords entered before the answer
constexpr int CursorArrowWidth = 15;          // the arrow at the chord being entered

// A rounded box with one or two centred lines between x1 and x2, its top at y.
void LabelBox(QPainter& p, const QString& line1, const QString& line2, int x1, int x2, int y, QColor outline,
              std::vector<QRect>* painted = nullptr)
{
    const QFontMetrics m(p.font());
    const int w = std::max(m.horizontalAdvance(line1), m.horizontalAdvance(line2));
    const int h = m.height() + (line2.isEmpty() ? 0 : 1 + m.height());
    const int cx = (x1 + x2) / 2;
    const QRect box(cx - w / 2 - 4, y - 1, w + 8, h + 2);
    p.setPen(QPen(outline, 1));
    p.setBrush(QPalette().color(QPalette::Button));
    p.drawRoundedRect(box, 4, 4);
    if (painted)
        painted->push_back(box);
    p.setPen(Qt::black);
    p.drawText(QRect(box.left(), y, box.width(), m.height()), Qt::AlignHCenter, line1);
    if (!line2.isEmpty())
        p.drawText(QRect(box.left(), y + m.height() + 1, box.width(), m.height()), Qt::AlignHCenter, line2);
}
} // namespace

int TAkkord::DisplayCount() const
{
    if (Kind == KindChordProgID)
        return Answer.Count;
    if (QuestionAnswered && !LastMark.Correct && LastMark.LabelText != 0)
        return std::min<int>(Answer.Count + Model.ToneCount, int(Answer.Tones.size()));
    return Answer.Count;
}

void TAkkord::ShowFirstTone(bool on, bool redraw)
{
    ShowFirstToneOn = on ? 1 : 0;
    if (redraw && !QuestionAnswered && Model.ToneCount > 0) {
        if (on) {
            FirstToneIndex = (Model.PlayStyle == 2 || Model.PlayStyle == 6) && Kind != KindScaleID ? Model.ToneCount - 1
                                                                                                   : 0;
            FirstToneState = NoteIdentification == NoteModeAbsolute ? 0 : 2;
            Answer.GiveFirstTone(Model.QuestionTones[size_t(FirstToneIndex)], FirstToneState);
        } else {
            Answer.TakeFirstTone();
            FirstToneState = Answer.FirstToneState;
            FirstToneIndex = -1;
        }
        AnswerChanged();
        return;
    }
    for (QWidget* w : {Guitar_PaintBox, Piano_PaintBox, Staff_Paintbox})
        if (w)
            w->update();
}

void TAkkord::ShowSelectedToneNames()
{
    if (!InfoLabel)
        return;
    const bool onlyGiven = Answer.Count == 1 && Answer.HasFirstTone && Answer.FirstToneState != 1;
    if (Answer.Count == 0 || onlyGiven || Kind == KindChordProgID) {
        SetInfoLabel();
        return;
    }
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    std::string names;
    for (int i = 0; i < Answer.Count; ++i)
        names += ToneNameBySystem(Answer.Tones[size_t(i)], Model.StaffKey, keyFlag) + "   ";
    std::string text = names;
    if (Kind == KindChordID || Kind == KindChordInvID || Kind == KindIntervalID || Kind == KindScaleID) {
        const int item = IdentifyItem(Model, Answer.Tones.data(), Answer.Count);
        if (item > 0) {
            text = Model.Items[size_t(item)].Name + "=  " + names;
            if (!QuestionAnswered)
                text += "  (" + LangText268 + ")";
        }
    }
    QFont f = InfoLabel->font();
    const int room = width() - InfoLabel->x();
    QString shown = Text(text);
    if (QFontMetrics(f).horizontalAdvance(shown) <= room) {
        try {
            shown = Text(Format(LangText269, {text}));
        } catch (const FormatError&) { }
    }
    while (QFontMetrics(f).horizontalAdvance(shown) > room && f.pointSize() > 9)
        f.setPointSize(f.pointSize() - 1);
    InfoLabel->setFont(f);
    InfoLabel->setText(shown);
}

void TAkkord::PaintStaff(QPainter& canvas)
{
    if (!Sheet)
        return;
    canvas.setPen(QPen(Qt::black, 2));
    canvas.setBrush(Qt::white);
    canvas.setFont(QFont(QStringLiteral("Times New Roman"), 10));
    PaintedLabels.clear();
    PaintedHeads.clear();
    PaintedCursorArrow = QRect();
    const bool reserve = !QuestionAnswered;
    if (Kind == KindChordProgID) {
        PaintProgression(canvas, reserve);
        return;
    }
    const int n = DisplayCount();
    Sheet->DrawNotes(canvas, Answer.Tones.data(), n, reserve);
    if (Kind == KindScaleID)
        Sheet->DrawStepSizes(canvas, Answer.Tones.data(), 0, n);
    // A tone being held shows in a column at the insertion mark, with its name.
    if (HeldTone != 0 && HeldSource >= 1 && HeldSource <= 5 && !QuestionAnswered && NotationEntry.NoteValue > 0) {
        int x = Answer.Count > 0 ? Answer.Tones[size_t(Answer.Count - 1)].x + Sheet->NoteSpacing : Sheet->FirstNoteX;
        if (HeldSource == 1 && (Kind == KindScaleID || Kind == KindMelodicDict) && Sheet->InsertIndex >= 0
            && Sheet->InsertIndex < Answer.Count)
            x = Sheet->InsertX;
        if (Model.StaffShowsChords && Answer.Count > 0)
            x = Answer.Tones[0].x + Sheet->NoteSpacing;
        TQuestionTone held = HeldInput;
        held.note = HeldTone;
        held.noteValue = NotationEntry.NoteValue;
        const bool marker = HeldSource == 1 && Settings.AccidentalsByMouse;
        Sheet->DrawToneColumn(canvas, held, x, marker, Model.StaffKey, (Sheet->ShowKey || Model.PlayTonic) ? 1 : 0);
    }
    if (QuestionAnswered && !LastMark.Correct && Answer.Count > 0 && n > Answer.Count) {
        // A label of two lines (melodic dictation: the label and the melody's notes) is a box of two.
        const auto [answered, right] = WrongAnswerLabels();
        const int line = QFontMetrics(canvas.font()).height();
        auto box = [&](const QString& text, int first, int end, QColor outline) {
            const QString line1 = text.section(QLatin1Char('\n'), 0, 0);
            const QString line2 = text.section(QLatin1Char('\n'), 1);
            const int boxHeight = line + (line2.isEmpty() ? 0 : 1 + line) + 2;
            LabelBox(canvas, line1, line2, Answer.Tones[size_t(first)].x, Answer.Tones[size_t(end - 1)].x,
                     LabelTop(first, end, boxHeight), outline, &PaintedLabels);
        };
        for (int i = 0; i < n; ++i)
            PaintedHeads.emplace_back(Answer.Tones[size_t(i)].x, Answer.Tones[size_t(i)].y);
        box(answered, 0, Answer.Count, Bgr(StudentOutline));
        box(right, Answer.Count, n, Bgr(RightOutline));
    }
}

bool TAkkord::ChordCells() const
{
    if (Settings.Clef[size_t(StaffKindOf(NumberOf(TExercise::ChordProgression)) - 1)] == 6)
        return true; // "note names as text"
    const int h = Staff_Paintbox ? Staff_Paintbox->height() : 0;
    return Sheet && Sheet->LineSpacing <= 8 && 12 * Sheet->LineSpacing + Sheet->StaffGap >= h;
}

void TAkkord::PaintProgression(QPainter& canvas, bool reserve)
{
    const int W = Staff_Paintbox->width(), H = Staff_Paintbox->height();
    const bool cells = ChordCells();
    auto chordLabel = [&](const TQuestionTone& chord, int x, int top, QColor outline) {
        if (chord.note == 0)
            return;
        TChordTone c{int8_t(chord.note - Model.Root + 60), chord.accidental, chord.chordIndex, 0};
        std::string name = ToneNameBySystem(chord, Model.StaffKey, 0);
        const int suffix = SuffixOfChordType(chord.chordIndex);
        if (suffix > 0)
            name += ChordSuffixes[size_t(suffix)]; // F#+, Ab7(b9)
        LabelBox(canvas, Text(ChordDegreeSymbol(c, 60)), Text(name), x, x, top, outline, &PaintedLabels);
    };
    const bool wrong = QuestionAnswered && !LastMark.Correct;
    const QColor studentColour = Bgr(!QuestionAnswered ? OpenOutline : wrong ? StudentOutline : RightOutline);
    const QColor rightColour = Bgr(RightOutline);
    std::vector<int> answerX(size_t(Model.ToneCount), Sheet->FirstNoteX);
    // The label of the chord at the answer cursor, once drawn (the arrow keeps clear of it).
    const int cursor = std::clamp(AnswerCursor, 0, std::max(0, Model.ToneCount - 1));
    QRect cursorLabel;
    auto answerLabel = [&](int i, int top) {
        const size_t before = PaintedLabels.size();
        chordLabel(Answer.Tones[size_t(i)], answerX[size_t(i)], top, studentColour);
        if (i == cursor && PaintedLabels.size() > before)
            cursorLabel = PaintedLabels.back();
    };
    if (cells) {
        // A row of cells, one chord each, named as text.
        Sheet->FirstNoteX = 5;
        canvas.fillRect(0, 0, W, H, Qt::white);
        canvas.setPen(QPen(Qt::black, 1));
        const int answerChords = Model.ToneCount;
        const int n = answerChords + (wrong ? Model.ToneCount : 0);
        if (n <= 0)
            return;
        const int w = std::max(1, std::min(90, W / n));
        const int m = H < 100 ? 10 : (H - 80) / 2;
        for (int i = 0; i < n; ++i) {
            const int x = (i + 1) * w;
            canvas.drawLine(x, m, x, H - m);
            if (i == answerChords - 1 || i == n - 1)
                canvas.drawLine(x + 2, m, x + 2, H - m);
        }
        const int top = H / 2;
        for (int i = 0; i < answerChords; ++i) {
            answerX[size_t(i)] = i * w + w / 2;
            answerLabel(i, top);
        }
        if (wrong)
            for (int i = 0; i < Model.ToneCount; ++i)
                chordLabel(Model.QuestionTones[size_t(i)], (answerChords + i) * w + w / 2, top, rightColour);
    } else {
        // The student's chords, and once answered the question's voiced chords behind them.
        std::vector<TQuestionTone> shown;
        const int answerVoices = AnswerBoundaries[std::min<size_t>(Model.ToneCount, 12)];
        for (int i = 0; i < answerVoices && i < int(AnswerVoices.size()); ++i)
            shown.push_back(AnswerVoices[size_t(i)]);
        if (!shown.empty())
            shown.back().barEnd = 1;
        const int questionFrom = int(shown.size());
        const int voices = QuestionAnswered && Model.ToneCount > 0
            ? Model.ChordBoundaries[std::min<size_t>(Model.ToneCount, 12)]
            : 0;
        for (int i = 0; i < voices; ++i)
            shown.push_back(Model.VoicedQuestion[size_t(i)]);
        // The staff is drawn whole also before the first chord: the paint box paints every pixel
        // itself, so nothing of the screen shown before it stays behind.
        Sheet->DrawNotes(canvas, shown.data(), int(shown.size()), reserve);
        // Each chord's box stands over its first voice, at the bottom of the staff unless the
        // chord reaches down there.
        const QFontMetrics metrics(canvas.font());
        const int boxHeight = 2 * metrics.height() + 1 + 2;
        for (const TQuestionTone& voice : shown)
            PaintedHeads.emplace_back(voice.x, voice.y);
        auto top = [&](int from, int to) {
            return LabelTop(shown.data(), from, std::max(from + 1, to), boxHeight, false);
        };
        for (int i = 0; i < Model.ToneCount && questionFrom > 0; ++i) {
            const int from = std::min(AnswerBoundaries[size_t(i)], questionFrom - 1);
            const int to = std::min(AnswerBoundaries[size_t(i + 1)], questionFrom);
            answerX[size_t(i)] = shown[size_t(from)].x;
            answerLabel(i, top(from, to));
        }
        for (int i = 0; i < Model.ToneCount && voices > 0; ++i) {
            const int first = questionFrom + std::min(Model.ChordBoundaries[size_t(i)], voices - 1);
            const int end = questionFrom + std::min(Model.ChordBoundaries[size_t(i + 1)], voices);
            chordLabel(Model.QuestionTones[size_t(i)], shown[size_t(first)].x, top(first, end), rightColour);
        }
    }
    // The chord being entered: an arrow pointing at it from 16 pixels to its left, at the top edge
    // over a treble staff, else 12 pixels above the bottom edge. A chord already entered there has
    // its label in that place: the arrow then points at the label from its left, leaving it legible.
    if (!QuestionAnswered && Model.ToneCount > 0) {
        int x = answerX[size_t(cursor)] - 16;
        const int y = Sheet->ClefKind == 1 && !cells ? 0 : H - 12 - 12;
        if (!cursorLabel.isNull() && cursorLabel.intersects(QRect(x, y, CursorArrowWidth, 13)))
            x = cursorLabel.left() - CursorArrowWidth - 1;
        canvas.save();
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QColor(0x1D, 0x5A, 0x9E));
        const QPoint arrow[7] = {QPoint(x, y + 4),      QPoint(x + 7, y + 4), QPoint(x + 7, y), QPoint(x + 14, y + 6),
                                 QPoint(x + 7, y + 12), QPoint(x + 7, y + 8), QPoint(x, y + 8)};
        canvas.drawPolygon(arrow, 7);
        canvas.restore();
        PaintedCursorArrow = QRect(x, y, CursorArrowWidth, 13);
    }
}

int TAkkord::LabelTop(int first, int end, int boxHeight) const
{
    return LabelTop(Answer.Tones.data(), first, end, boxHeight, true);
}

int TAkkord::LabelTop(const TQuestionTone* tones, int first, int end, int boxHeight, bool compact) const
{
    const int height = Staff_Paintbox ? Staff_Paintbox->height() : 0;
    if (!Sheet || !tones || first >= end)
        return std::max(2, height - 2 - boxHeight);
    const int row = tones[first].row;
    const int rowTop = Sheet->StaffTopY(row, false);
    // In the compact layout the box stands above its row.
    if (compact && Sheet->CompactLayout)
        return std::max(2, rowTop - 4 - boxHeight);
    // Else at the bottom, unless the notes reach down there: then just below the row's top line.
    int lowest = 0;
    for (int i = first; i < end; ++i)
        lowest = std::max<int>(lowest, tones[i].y);
    if (height - lowest >= boxHeight + 8)
        return height - 2 - boxHeight;
    return rowTop + 3;
}

std::string TAkkord::AnsweredName(int item) const
{
    if (item < 1 || item > kMaxItems)
        return {};
    const TPitchItem& it = Model.Items[size_t(item)];
    std::string t = AnswerItemName(Kind, item, it.Name);
    const int count = std::min<int>(Answer.Count, int(Answer.Tones.size()));
    if (count <= 0 || Kind == KindIntervalID || Kind == KindIntervalSing || Kind == KindChordProgID
        || Kind == KindMelodicDict)
        return t;
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    const std::vector<TChordRecord>& voicings = it.Voicings;
    // The root as entered: the first answer tone; for an inversion that carries its inversion
    // number n the tone (tone count - n) mod tone count; for a chord the tone that stands for the
    // root in the voicing the answer forms (a chord entered in an inversion has another bass).
    int root = 0;
    if (Kind == KindChordInvID && !voicings.empty() && voicings[0].tones[0].chord != 255)
        root = (count - voicings[0].tones[1].chord % count) % count;
    if (Kind == KindChordID) {
        if (BelongsToKey(it) && !voicings.empty())
            return ItemOfKeyName(t, Answer.Tones[0], voicings[0].tones[0], KeyOfItemIsMinor(it));
        root = ChordRootIndex(it, Answer.Tones.data(), count);
    }
    return ItemWithRootName(t, ToneNameBySystem(Answer.Tones[size_t(root)], Model.StaffKey, keyFlag));
}

std::pair<QString, QString> TAkkord::WrongAnswerLabels() const
{
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    const int n = DisplayCount();
    QString answered;
    const int item = Model.AnsweredItem;
    // A melody is named by its tones.
    auto melodyName = [&](int from, int to) {
        std::string names;
        for (int i = from; i < to; ++i)
            names += (names.empty() ? "" : " ") + ToneNameBySystem(Answer.Tones[size_t(i)], Model.StaffKey, keyFlag);
        return Text(names);
    };
    // A melody is labelled as the student's and as the right one, its notes under the label.
    if (Kind == KindMelodicDict)
        answered = Text(LangText1815) + QLatin1Char('\n') + melodyName(0, Answer.Count);
    else if (item <= 0)
        answered = QStringLiteral("?");
    else
        answered = Text(AnsweredName(item));
    const QString right = Kind == KindMelodicDict ? Text(LangText1816) + QLatin1Char('\n') + melodyName(Answer.Count, n)
        : Model.CurrentItem                       ? Text(AnswerName(Model.CurrentItem))
                                                  : Text(LangText1816);
    return {answered, right};
}

void TAkkord::PaintPiano(QPainter& canvas)
{
    if (!Piano)
        return;
    const int n = DisplayCount();
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    const bool numbered = Kind == KindMelodicDict || Kind == KindChordProgID;
    Piano->Draw(canvas, std::span<TQuestionTone>(Answer.Tones.data(), Answer.Tones.size()), 0, n - 1, HeldTone,
                Kind == KindChordProgID ? Model.Root : 0, numbered, keyFlag, Model.StaffKey, Model.StaffMinor != 0);
}

void TAkkord::PaintGuitar(QPainter& canvas)
{
    if (!Guitar)
        return;
    const int n = DisplayCount();
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    const bool numbered = Kind == KindMelodicDict || Kind == KindChordProgID;
    TQuestionTone held;
    held.note = HeldTone;
    FindGuitarString(held, 0);
    Guitar->Draw(canvas, std::span<const TQuestionTone>(Answer.Tones.data(), Answer.Tones.size()), 0, n - 1,
                 HeldTone ? &held : nullptr, Kind == KindChordProgID ? Model.Root : 0, numbered, keyFlag,
                 Model.StaffKey, Model.StaffMinor != 0);
}

void TAkkord::Timer1Timer()
{
    if (!Shape_correct || Shape_correct->property("Tag").toInt() <= 0) {
        Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, false); // no right button to blink
        BlinkCount = 0;
        return;
    }
    Shape_correct->setVisible(!Shape_correct->isVisible());
    if (++BlinkCount >= 4) {
        Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, false);
        Shape_correct->setVisible(true);
        BlinkCount = 0;
    }
}

void TAkkord::ArrangeLayout()
{
    const int clientWidth = width();
    if (InfoLabel)
        InfoLabel->setGeometry(InfoLabel->x(), PitchInfoLabelTop, std::max(0, clientWidth - InfoLabel->x() - 8),
                               PitchInfoLabelHeight);
    if (InfoLabel2)
        InfoLabel2->setGeometry(InfoLabel2->x(), PitchInfoLabel2Top, std::max(0, clientWidth - InfoLabel2->x() - 8),
                                PitchInfoLabel2Height);
    int top = ScreenRowsTop();
    const bool buttons = (InputBits & 1) && AnswerButtonOwner == this && Model.ItemCount() > 0;
    if (buttons) {
        const TAnswerButtonGrid g = LayoutAnswerButtons(clientWidth, ButtonWidth, int(Model.ItemCount()), top);
        for (int k = 0; k < int(g.Buttons.size()) && k < MaxAnswerButtons; ++k)
            if (tMyButton* b = AnswerButtons[size_t(k + 1)]) {
                b->setGeometry(g.Buttons[size_t(k)]);
                b->show();
            }
        for (QFrame* shape : {Shape_correct, Shape_wrong}) {
            if (!shape || !shape->isVisible())
                continue;
            const auto pos = std::find(Model.ItemList.begin(), Model.ItemList.end(),
                                       uint8_t(shape->property("Tag").toInt()));
            if (pos != Model.ItemList.end())
                if (tMyButton* b = AnswerButtons[size_t(pos - Model.ItemList.begin() + 1)])
                    shape->setGeometry(b->geometry().adjusted(-2, -2, 2, 2));
        }
        top += g.AreaHeight;
    } else {
        for (int k = 1; k <= AnswerButtonCount; ++k)
            if (AnswerButtons[size_t(k)] && AnswerButtonOwner == this)
                AnswerButtons[size_t(k)]->hide();
    }
    if (Panel_AnswerAlteration && Panel_AnswerAlteration->isVisible()) {
        Panel_AnswerAlteration->move(8, top);
        top += Panel_AnswerAlteration->height();
    }
    ArrangeInstruments(std::max(0, height() - top));
    // The panes one under the other: staff, fretboard, piano (each drawn 4 pixels lower than its room).
    const auto room = [](bool shown, int paneHeight) { return shown && paneHeight > 0 ? paneHeight + 4 : 0; };
    const bool staffShown = Sheet && Sheet->FrameVisible;
    const bool guitarShown = Guitar && Guitar->FretboardBox && !Guitar->FretboardBox->isHidden();
    const bool pianoShown = Piano && Piano->KeysBox && !Piano->KeysBox->isHidden();
    const TPitchPaneTops tops = StackPitchPanes(top, room(staffShown, Sheet ? Sheet->FrameHeight : 0),
                                                room(guitarShown, Guitar ? Guitar->PaneHeight : 0),
                                                room(pianoShown, Piano ? Piano->PaneHeight : 0));
    if (Sheet) {
        Sheet->FrameTop = tops.Staff;
        Sheet->ArrangeFrame();
        Sheet->UpdateScrollBar(Model.QuestionHigh, Model.QuestionLow, Kind == KindChordProgID);
    }
    if (guitarShown)
        Guitar->ArrangeFretboard(tops.Guitar, Guitar->PaneWidth, Guitar->PaneHeight,
                                 Guitar->LeftFrame ? Guitar->LeftFrame->x() : PitchPaneLeft);
    if (pianoShown)
        Piano->ArrangeKeyboard(Piano->PaneWidth, Piano->PaneHeight, tops.Piano,
                               Piano->LeftFrame ? Piano->LeftFrame->x() : PitchPaneLeft);
    // The instruments as laid out now show the question's range: a piano or fretboard switched on
    // during a question takes it over as if it had been on from the start.
    if (IsExerciseNumber(ExerciseNumber)) {
        FitInstrumentRange();
        PlaceGuitarStrings();
    }
}

void TAkkord::resizeEvent(QResizeEvent* event)
{
    tInstrumentExercise::resizeEvent(event);
    if (Sheet)
        ArrangeLayout();
}

} // namespace kv
