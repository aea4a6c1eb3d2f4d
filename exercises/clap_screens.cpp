// Shared parts of the clapping screens and their factory.
#include "exercises/clap_screens.h"
#include "exercises/akkord_display.h"

#include "core/midi_out.h"
#include "core/settings.h"
#include "engine/navigation.h"
#include "engine/rhythm.h"
#include "engine/rhythm_drawing.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/rhythm_imitation.h"
#include "exercises/rhythm_reading.h"
#include "platform/sequencer.h"
#include "platform/wave_player.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kv {

// Reads a packed short MIDI message: the status is the low byte with the channel masked off, data1
// the second byte, data2 the third. For example, 0x007F3C90 gives status 0x90, data1 0x3C and
// data2 0x7F, so it returns Down with velocity 127. Controller 64 at 127 counts as the pedal. A
// note off, or a note on with velocity 0, counts as Up. Anything else returns a default event.
TClapMidiEvent DecodeClapMidi(uint32_t message)
{
    const int status = int(message & 0xF0);
    const int data1 = int((message >> 8) & 0xFF);
    const int data2 = int((message >> 16) & 0xFF);
    if (status == 0x90 && data2 > 0)
        return {TClapMidiKind::Down, data2};
    if (status == 0xB0 && data1 == 64 && data2 == 127)
        return {TClapMidiKind::Pedal, 0};
    if (status == 0x80 || (status == 0x90 && data2 == 0))
        return {TClapMidiKind::Up, 0};
    return {};
}

void ClapMidiInput(tClapExercise& screen, uint32_t message, const std::function<void()>& pedal)
{
    // Down passes the key's velocity on as the clap strength. Pedal only calls the given callback,
    // so pedal must hold a callable target.
    const TClapMidiEvent e = DecodeClapMidi(message);
    switch (e.Kind) {
    case TClapMidiKind::Down:
        screen.ClapDown(0, 0, e.Velocity);
        break;
    case TClapMidiKind::Pedal:
        pedal();
        break;
    case TClapMidiKind::Up:
        screen.ClapUp(false, 0);
        break;
    case TClapMidiKind::Ignore:
        break;
    }
}

bool RepeatAfterAnswerAllowed(const TAnswerPermissions& permissions)
{
    // True only when the forced options carry the RepeatSameRhythm bit; options that are merely
    // allowed do not count.
    return (permissions.Forced & AnswerOption::RepeatSameRhythm) != 0;
}

int LeadingRestTicks(const tClapRhythm& rhythm)
{
    // Notes start at index 1, and NoteEnd[0] below 1 means there is no first note. Only a
    // first-bar rest shortens the time before the answer, and not when the rhythm starts with a
    // whole bar rest.
    if (rhythm.NoteEnd[0] < 1)
        return 0;
    const TRhythmNote& first = rhythm.Notes[1];
    return first.Rest && !rhythm.StartsWithBarRest ? first.PlayedTicks : 0;
}

bool FirstNoteIsRestInFirstBar(const tClapRhythm& rhythm)
{
    // The same test as LeadingRestTicks, as a yes or no answer.
    return rhythm.NoteEnd[0] >= 1 && rhythm.Notes[1].Rest && !rhythm.StartsWithBarRest;
}

int BarLengthMs(const tClapRhythm& rhythm) { return RhythmTicksToMs(rhythm.BarTicks, rhythm.TempoInUse); }

int PageScrollStep(const tClapRhythm& rhythm, int nextBar, int position)
{
    // Returns the next scroll position, or -1 to stop. The next bar's row top is its row number
    // times RhythmRowHeight. While that top is still below the current position, the view moves on
    // by 2 pixels. For example, with a row top of 300 and a position of 100, it returns 102.
    if (nextBar < 1 || nextBar > RhythmMaxBars)
        return -1;
    const int rowTop = rhythm.BarRow[0][size_t(nextBar)] * RhythmRowHeight;
    return rowTop > position ? position + 2 : -1;
}

std::vector<QRect> LampRects(int bars, int width, int height)
{
    std::vector<QRect> lamps;
    // Each lamp is three pieces wide: a left end, one middle piece and a right end.
    const int lampWidth = 3 * LampPieceWidth; // left end, one middle piece, right end
    int x = 0;
    for (int lamp = 1; lamp <= bars + 1; ++lamp) {
        lamps.emplace_back(x, 0, lampWidth, height);
        x += lampWidth;
    }
    // A last rect fills the remaining width, but is never narrower than two pieces. For example,
    // with bars = 2 there are lamps at 0, 3P and 6P (P being LampPieceWidth) and the filler at 9P,
    // so bars + 2 rects in all.
    lamps.emplace_back(x, 0, std::max(2 * LampPieceWidth, width - x), height);
    return lamps;
}

// ---------------------------------------------------------------- playback

TMidiOut* TClapPlayback::Midi() const { return Out ? Out : MidiOut; }
// An injected sequencer or MIDI output takes precedence; otherwise the global one is used.
ISequencer& TClapPlayback::Seq() const { return Sequencer ? *Sequencer : kv::Sequencer(); }

void TClapPlayback::Stop() const
{
    if (TMidiOut* out = Midi())
        out->Stop();
}

void TClapPlayback::QueueFreeAnswer(tClapRhythm& rhythm, uint8_t cueBase) const
{
    TMidiOut* out = Midi();
    if (!out)
        return;
    // The wait is the bar length minus any leading rest, never below zero. For example, BarTicks
    // 1920 with a 480-tick leading rest gives 1440. The wait goes to the sequencer only while the
    // output is open. The cue, then the count-in over Bars - 1 bars, are queued before Play starts
    // them.
    const int64_t wait = std::max<int64_t>(0, int64_t(rhythm.BarTicks) - LeadingRestTicks(rhythm));
    if (out->Open)
        Seq().SeqAddEvent(2, uint32_t(wait), 0, SeqKindWait);
    out->QueueCue(uint16_t(cueBase + 6));
    rhythm.QueueCountIn(cueBase, std::max(0, int(rhythm.Bars) - 1));
    out->Play();
}

void TClapPlayback::SoundClap(int velocity) const
{
    // With no sound card delay the clap is a MIDI note, and any tap sound index above 1 uses entry
    // 1. A positive velocity replaces the stored one, capped at 127. Otherwise the clap plays as a
    // wave, and only if one is loaded.
    if (Settings.SoundCardDelay == 0) {
        TMidiNoteRec note = Settings.TapSounds[RhythmSoundIndex > 1 ? 1 : RhythmSoundIndex];
        if (velocity > 0)
            note.Velocity = uint8_t(std::min(velocity, 127));
        if (TMidiOut* out = Midi())
            out->NoteOn(note);
    } else if (ClapWaveStream) {
        WavePlayer().PlayWave(ClapWaveStream);
    }
}

void TClapPlayback::Activate() const
{
    // Channel 9 is skipped for both sounds, so drum-channel sounds get no program change.
    if (Settings.SendProgramChange) {
        if (TMidiOut* out = Midi()) {
            const TMidiSound& metronome = Settings.MetronomeClick;
            if (metronome.Channel != 9)
                out->ProgramChange(uint8_t(metronome.Program), uint8_t(metronome.Channel));
            const TMidiSound& tap = Settings.TapSounds[RhythmSoundIndex > 1 ? 1 : RhythmSoundIndex];
            if (tap.Channel != 9)
                out->ProgramChange(uint8_t(tap.Program), uint8_t(tap.Channel));
        }
    }
    // Loads the wave clap once, so that SoundClap's wave path has a stream when a delay is set.
    if (Settings.SoundCardDelay != 0 && !ClapWaveStream)
        LoadClapSound();
}

// ---------------------------------------------------------------- staff frame

void TClapStaffWidgets::Create(QWidget* form, tBasicStaff& frame, std::function<void(QPainter&)> paint, int top)
{
    // The plain overload must run first, since it creates the PaintBox that receives the paint
    // handler.
    Create(form, frame);
    PaintBox->OnPaint = std::move(paint);
    frame.FrameTop = top;
}

QLabel* MakeClapInfoLabel(QWidget* form, int top, int height)
{
    // A fixed 600-pixel label at x 7 with a 20-pixel Arial font.
    auto* label = new QLabel(form);
    label->setObjectName("tmpLabel_Info");
    QFont font("Arial");
    font.setPixelSize(20);
    label->setFont(font);
    label->setGeometry(7, top, 600, height);
    return label;
}

QToolButton* MakeTipButton(QWidget* form, const char* name, std::function<void()> click)
{
    auto* button = new QToolButton(form);
    button->setObjectName(QString::fromLatin1(name));
    button->setText("?");
    button->setProperty("Tag", 6);
    // The form is the connection's context, so the click handler goes away with the form.
    QObject::connect(button, &QToolButton::clicked, form, std::move(click));
    return button;
}

TClapTimers MakeClapTimers(QObject* form, std::function<void()> pageScroller, std::function<void()> clapAni)
{
    // Both timers belong to the form and are not started here: the page scroller ticks every 55 ms
    // and the clap animation every 100 ms.
    TClapTimers timers;
    timers.PageScroller = new QTimer(form);
    timers.PageScroller->setInterval(55);
    QObject::connect(timers.PageScroller, &QTimer::timeout, form, std::move(pageScroller));
    timers.ClapAni = new QTimer(form);
    timers.ClapAni->setInterval(100);
    QObject::connect(timers.ClapAni, &QTimer::timeout, form, std::move(clapAni));
    return timers;
}

void TClapStaffWidgets::Create(QWidget* form, tBasicStaff& frame)
{
    ScrollBox = new QScrollArea(form);
    ScrollBox->setObjectName("ScrollBox_Staff");
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A non-resizable widget keeps its own height, so the vertical bar can scroll a staff taller
    // than the view.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setStyleSheet("background: white");
    PaintBox = new TStaffPaintBox();
    PaintBox->setObjectName("PaintBox_Staff");
    PaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    ScrollBox->setWidget(PaintBox);
    Left = new TStaffPaintBox(form);
    Left->setObjectName("tmpPaintBox_StaffLeft");
    Left->move(8, Left->y());
    Bottom = new TStaffPaintBox(form);
    Bottom->setObjectName("tmpPaintBox_StaffBottom");
    Right = new TStaffPaintBox(form);
    Right->setObjectName("tmpPaintBox_StaffRight");
    Top = new TStaffPaintBox(form);
    Top->setObjectName("tmpPaintBox_StaffTop");
    frame.PaintBox = PaintBox;
    frame.ScrollBox = ScrollBox;
    frame.LeftBorder = Left;
    frame.BottomBorder = Bottom;
    frame.RightBorder = Right;
    frame.TopBorder = Top;
    // The frame needs all six pointers before it hooks its paint handlers.
    frame.HookPaintHandlers();
}

void TClapStaffWidgets::ScrollToTop() const { SetScrollPosition(0); }

int TClapStaffWidgets::ScrollPosition() const { return ScrollBox ? ScrollBox->verticalScrollBar()->value() : 0; }

void TClapStaffWidgets::SetScrollPosition(int y) const
{
    if (ScrollBox)
        ScrollBox->verticalScrollBar()->setValue(y);
}

bool TClapStaffWidgets::ScrollStep(int position, int next) const
{
    if (next >= 0)
        SetScrollPosition(next);
    // True only when a step was asked for and the bar actually moved. A scrollbar already at its
    // maximum keeps its value and so returns false, which lets the caller stop.
    return next >= 0 && ScrollPosition() != position;
}

void TClapStaffWidgets::Repaint() const
{
    if (PaintBox)
        PaintBox->update();
}

// ---------------------------------------------------------------- navigation

bool QuestionButtonEnabled(const TExerciseBaseClass& screen, int index)
{
    // The index is clamped to 0..4. The current screen reads its action's live state; any other
    // screen reads its saved ButtonStates.
    QAction* action = QuestionActions[size_t(std::clamp(index, 0, 4))];
    if (screen.IsCurrent() && action)
        return action->isEnabled();
    return screen.ButtonStates[size_t(std::clamp(index, 0, 4))].Enabled;
}

void FocusNavigation(int index)
{
    // Indexes outside 0..4 and missing buttons are ignored.
    if (index >= 0 && index < 5 && NavigationButtons[size_t(index)])
        NavigationButtons[size_t(index)]->setFocus();
}

// ---------------------------------------------------------------- factory

void ShowTipButtons(TExerciseBaseClass* imitation, TExerciseBaseClass* reading)
{
    auto follow = [](QWidget* button) {
        const int tip = button->property("Tag").toInt();
        // A button's Tag is a bit index into Settings.ShownTips. The button is visible only for an
        // index of 0..31 whose bit is set.
        button->setVisible(tip >= 0 && tip < 32 && (Settings.ShownTips >> tip) & 1u);
    };
    // dynamic_cast skips a null screen or a screen of another type.
    if (auto* s = dynamic_cast<TRhythmImitation*>(imitation); s && s->SpeedButton_Tip)
        follow(s->SpeedButton_Tip);
    if (auto* s = dynamic_cast<TRhythmReading*>(reading); s && s->SpeedButton_tip)
        follow(s->SpeedButton_tip);
}

std::map<int, tClapExercise*> CreateClapScreens(QWidget* parent)
{
    std::map<int, tClapExercise*> screens;
    screens[4] = new TRhythmImitation(parent);
    screens[5] = new TRhythmReading(parent);
    for (auto& [number, screen] : screens) {
        // FormCreate runs before SetExerciseNumber, with each screen keyed by its exercise number,
        // 4 or 5.
        screen->FormCreate();
        screen->SetExerciseNumber(number);
    }
    return screens;
}

} // namespace kv
