// Display of the pitch exercise screen: what staff, piano and fretboard are handed, the given first
// tone, the names of the entered tones, the labels after a wrong answer and the answer buttons' grid.
#include "exercises/akkord.h"
#include "exercises/akkord_display.h"

#include "core/code_page.h"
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

TAnswerButtonGrid LayoutAnswerButtons(int clientWidth, int buttonWidth, int itemCount, int areaTop) {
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

int PitchAnswerAreaTop(int navigationHeight) {
    return PitchNavigationTop + std::max(0, navigationHeight) + 4;
}

int ScreenRowsTop() {
    const QWidget* navigation = NavigationButtons[0];
    return PitchAnswerAreaTop(navigation ? navigation->height() : 0);
}

TPitchPaneTops StackPitchPanes(int top, int staffHeight, int guitarHeight, int pianoHeight) {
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

// A rounded box with one or two centred lines between x1 and x2, its top at y.
void LabelBox(QPainter& p, const QString& line1, const QString& line2, int x1, int x2, int y, QColor outline) {
    const QFontMetrics m(p.font());
    const int w = std::max(m.horizontalAdvance(line1), m.horizontalAdvance(line2));
    const int h = m.height() + (line2.isEmpty() ? 0 : 1 + m.height());
    const int cx = (x1 + x2) / 2;
    const QRect box(cx - w / 2 - 4, y - 1, w + 8, h + 2);
    p.setPen(QPen(outline, 1));
    p.setBrush(QPalette().color(QPalette::Button));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Qt::black);
    p.drawText(QRect(box.left(), y, box.width(), m.height()), Qt::AlignHCenter, line1);
    if (!line2.isEmpty())
        p.drawText(QRect(box.left(), y + m.height() + 1, box.width(), m.height()), Qt::AlignHCenter, line2);
}
} // namespace

int TAkkord::DisplayCount() const {
    if (Kind == KindChordProgID)
        return Answer.Count;
    if (QuestionAnswered && !LastMark.Correct && LastMark.LabelText != 0)
        return std::min<int>(Answer.Count + Model.ToneCount, int(Answer.Tones.size()));
    return Answer.Count;
}

void TAkkord::ShowFirstTone(bool on, bool redraw) {
    ShowFirstToneOn = on ? 1 : 0;
    if (redraw && !QuestionAnswered && Model.ToneCount > 0) {
        if (on) {
            FirstToneIndex = (Model.PlayStyle == 2 || Model.PlayStyle == 6) && Kind != KindScaleID
                                 ? Model.ToneCount - 1
                                 : 0;
            FirstToneState = NoteIdentification == NoteModeAbsolute ? 0 : 2;
            Answer.GiveFirstTone(Model.QuestionTones[size_t(FirstToneIndex)], FirstToneState);
        } else {
            Answer.TakeFirstTone();
            FirstToneState = Answer.FirstToneState;
            FirstToneIndex = -1;
        }
    }
    for (QWidget* w : {Guitar_PaintBox, Piano_PaintBox, Staff_Paintbox})
        if (w)
            w->update();
}

void TAkkord::ShowSelectedToneNames() {
    if (!InfoLabel)
        return;
    const bool onlyGiven = Answer.Count == 1 && Answer.HasFirstTone && Answer.FirstToneState != 1;
    if (Answer.Count == 0 || onlyGiven) {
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
        } catch (const FormatError&) {
        }
    }
    while (QFontMetrics(f).horizontalAdvance(shown) > room && f.pointSize() > 9)
        f.setPointSize(f.pointSize() - 1);
    InfoLabel->setFont(f);
    InfoLabel->setText(shown);
}

void TAkkord::PaintStaff(QPainter& canvas) {
    if (!Sheet)
        return;
    canvas.setPen(QPen(Qt::black, 2));
    canvas.setBrush(Qt::white);
    canvas.setFont(QFont(QStringLiteral("Times New Roman"), 10));
    const bool reserve = !QuestionAnswered;
    if (Kind == KindChordProgID) {
        // The question's voiced chords once answered (the student's chords are entered by name).
        if (QuestionAnswered && Model.ToneCount > 0) {
            const int voices = Model.ChordBoundaries[std::min<size_t>(Model.ToneCount, 12)];
            std::vector<TQuestionTone> shown(Model.VoicedQuestion.begin(), Model.VoicedQuestion.begin() + voices);
            Sheet->DrawNotes(canvas, shown.data(), int(shown.size()), false);
            for (int i = 0; i < Model.ToneCount; ++i) {
                const TQuestionTone& chord = Model.QuestionTones[size_t(i)];
                TChordTone c{int8_t(chord.note - Model.Root + 60), chord.accidental, chord.chordIndex, 0};
                const std::string degree = ChordDegreeSymbol(c, 60);
                std::string name = ToneNameBySystem(chord, Model.StaffKey, 0);
                const int suffix = SuffixOfChordType(chord.chordIndex);
                if (suffix > 0)
                    name += " " + ChordSuffixes[size_t(suffix)];
                const int x = shown.empty() ? 0 : shown[size_t(std::min(Model.ChordBoundaries[size_t(i)], voices - 1))].x;
                LabelBox(canvas, Text(degree), Text(name), x, x, 2, QColor(0x7C, 0xD3, 0x7C));
            }
        }
        return;
    }
    const int n = DisplayCount();
    Sheet->DrawNotes(canvas, Answer.Tones.data(), n, reserve);
    if (Kind == KindScaleID)
        Sheet->DrawStepSizes(canvas, Answer.Tones.data(), 0, n);
    if (QuestionAnswered && !LastMark.Correct && Answer.Count > 0 && n > Answer.Count) {
        const uint8_t keyFlag = Sheet->ShowKey || Model.PlayTonic ? 1 : 0;
        QString answered;
        const int item = Model.AnsweredItem;
        if (Kind == KindMelodicDict)
            answered = Text(LangText1815);
        else if (item <= 0)
            answered = QStringLiteral("?");
        else {
            std::string t = Model.Items[size_t(item)].Name;
            if (Kind != KindIntervalID && Kind != KindIntervalSing)
                t += " " + ToneNameBySystem(Answer.Tones[0], Model.StaffKey, keyFlag);
            answered = Text(t);
        }
        const int top = std::max(2, Staff_Paintbox->height() - 2 - QFontMetrics(canvas.font()).height() - 2);
        LabelBox(canvas, answered, {}, Answer.Tones[0].x, Answer.Tones[size_t(Answer.Count - 1)].x, top,
                 QColor(0xD6, 0x85, 0x85));
        const QString right = Model.CurrentItem ? Text(AnswerName(Model.CurrentItem)) : Text(LangText1816);
        LabelBox(canvas, right, {}, Answer.Tones[size_t(Answer.Count)].x, Answer.Tones[size_t(n - 1)].x, top,
                 QColor(0x7C, 0xD3, 0x7C));
    }
}

void TAkkord::PaintPiano(QPainter& canvas) {
    if (!Piano)
        return;
    const int n = DisplayCount();
    const uint8_t keyFlag = (Sheet && Sheet->ShowKey) || Model.PlayTonic ? 1 : 0;
    const bool numbered = Kind == KindMelodicDict || Kind == KindChordProgID;
    Piano->Draw(canvas, std::span<TQuestionTone>(Answer.Tones.data(), Answer.Tones.size()), 0, n - 1, HeldTone,
                Kind == KindChordProgID ? Model.Root : 0, numbered, keyFlag, Model.StaffKey, Model.StaffMinor != 0);
}

void TAkkord::PaintGuitar(QPainter& canvas) {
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

void TAkkord::Timer1Timer() {
    if (!Shape_correct || Shape_correct->property("Tag").toInt() <= 0) {
        Shell().SetTimerEnabled(ShellTimer::AnswerButtonBlink, false);  // no right button to blink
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

void TAkkord::ArrangeLayout() {
    const int clientWidth = width();
    if (InfoLabel)
        InfoLabel->setGeometry(InfoLabel->x(), PitchInfoLabelTop, std::max(0, clientWidth - InfoLabel->x() - 8),
                               PitchInfoLabelHeight);
    if (InfoLabel2)
        InfoLabel2->setGeometry(InfoLabel2->x(), PitchInfoLabel2Top,
                                std::max(0, clientWidth - InfoLabel2->x() - 8), PitchInfoLabel2Height);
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
}

void TAkkord::resizeEvent(QResizeEvent* event) {
    tInstrumentExercise::resizeEvent(event);
    if (Sheet)
        ArrangeLayout();
}

} // namespace kv
