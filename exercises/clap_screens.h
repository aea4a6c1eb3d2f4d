#pragma once
// What the two clapping screens (rhythm imitation and rhythm reading) share: reading the MIDI
// keyboard as a clap pad, the clap sound, the free start of an answer without a clap metronome,
// the page scroller's arithmetic and the lamps' layout; and the factory that makes both screens.
#include "core/answer_permissions.h"
#include "engine/exercise_base.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QLabel;
class QPainter;
class QScrollArea;
class QTimer;
class QToolButton;

namespace kv {

class ISequencer;
class TMidiOut;
class tClapRhythm;
class TStaffPaintBox;
class tBasicStaff;

// A MIDI short message (status, data 1 shl 8, data 2 shl 16) as the clapping screens read it.
enum class TClapMidiKind { Ignore, Down, Up, Pedal };
struct TClapMidiEvent {
    TClapMidiKind Kind = TClapMidiKind::Ignore;
    int Velocity = 0;
};
// Note-on with velocity above 0: a clap down with the velocity; note-off or note-on with velocity 0:
// a clap up; controller 64 with value 127 on any channel: the pedal; everything else is ignored.
TClapMidiEvent DecodeClapMidi(uint32_t message);
// A MIDI message on a clapping screen: a note is a clap (down with its velocity, or up); the pedal
// calls pedal.
void ClapMidiInput(tClapExercise& screen, uint32_t message, const std::function<void()>& pedal);

// The answer may be clapped again after it was marked (permission RepeatSameRhythm; there is no
// user setting for it, so only the forced value counts).
bool RepeatAfterAnswerAllowed(const TAnswerPermissions& permissions);

// The leading rest a free answer makes up for: the first note's sounding length in ticks when it is
// a rest and the rhythm does not begin with a whole-bar rest, else 0.
int LeadingRestTicks(const tClapRhythm& rhythm);
// The first note is a rest that ends inside the first bar (the answer window stays shut on it).
bool FirstNoteIsRestInFirstBar(const tClapRhythm& rhythm);
// The length of one bar in milliseconds at the tempo in use.
int BarLengthMs(const tClapRhythm& rhythm);

// One step of the page scroller: the scroll position after the step, or -1 when the row of
// nextBar (1..12) is not below position (the scroller stops). Rows are 74 pixels high.
int PageScrollStep(const tClapRhythm& rhythm, int nextBar, int position);

// The lamps of the imitation screen: lamp 1 the lead-in, lamps 2..bars+1 the bars, the last the
// answer (it takes the remaining width). Index 0 of the result is lamp 1.
inline constexpr int LampPieceWidth = 32;
std::vector<QRect> LampRects(int bars, int width, int height);

// The output and sequencer the clapping screens play through (null: the program's MidiOut and
// Sequencer()). Tests point them at a recording sequencer.
struct TClapPlayback {
    TMidiOut* Out = nullptr;
    ISequencer* Sequencer = nullptr;
    TMidiOut* Midi() const;
    ISequencer& Seq() const;
    void Stop() const;
    // A silent answer after a free first clap: a wait on track 2 of the bar less the leading rest,
    // the cue that ends the first answer bar, silent count-in bars for the other bars, playback.
    void QueueFreeAnswer(tClapRhythm& rhythm, uint8_t cueBase) const;
    // The clap sound for the student's own clap: the tap note at once (its attack replaced by
    // velocity when that is above 0), or the loaded tap wave while the sound-card delay is in use.
    void SoundClap(int velocity) const;
    // When the screen becomes current: program changes of the metronome and tap channels (unless
    // channel 10), and the tap wave when the sound-card delay is in use and none is loaded.
    void Activate() const;
};

// The staff frame of a clapping screen: a scroll box with the paint box and the four border boxes,
// handed to the rhythm's staff frame.
struct TClapStaffWidgets {
    QScrollArea* ScrollBox = nullptr;
    TStaffPaintBox* PaintBox = nullptr;
    TStaffPaintBox* Left = nullptr;
    TStaffPaintBox* Bottom = nullptr;
    TStaffPaintBox* Right = nullptr;
    TStaffPaintBox* Top = nullptr;
    void Create(QWidget* form, tBasicStaff& frame);
    // Create, the paint box drawn by paint, and the frame's top at top.
    void Create(QWidget* form, tBasicStaff& frame, std::function<void(QPainter&)> paint, int top);
    void ScrollToTop() const;
    int ScrollPosition() const;
    void SetScrollPosition(int y) const;
    // One step of the page scroller from position to next (below 0: none). False when the scroller
    // is to stop: there, or at the end of the page.
    bool ScrollStep(int position, int next) const;
    void Repaint() const;
};

// The parts of a clapping screen's form that both screens make alike: the large info label
// (tmpLabel_Info, 20-pixel Arial) at top; the tip button ("?", Tag 6) named name; and the page
// scroller (55 ms) and clap animation (100 ms) timers, each calling its handler.
QLabel* MakeClapInfoLabel(QWidget* form, int top, int height);
QToolButton* MakeTipButton(QWidget* form, const char* name, std::function<void()> click);
struct TClapTimers {
    QTimer* PageScroller = nullptr;
    QTimer* ClapAni = nullptr;
};
TClapTimers MakeClapTimers(QObject* form, std::function<void()> pageScroller, std::function<void()> clapAni);

// The navigation button's action is enabled (the saved state while the screen is not current).
bool QuestionButtonEnabled(const TExerciseBaseClass& screen, int index);
// Navigation button index takes the focus (when it exists).
void FocusNavigation(int index);

// The tip buttons ("?") of the rhythm imitation and rhythm reading screens are visible exactly while
// the tip of their Tag may still be shown (its bit in Settings.ShownTips). Either screen may be null.
void ShowTipButtons(TExerciseBaseClass* imitation, TExerciseBaseClass* reading);

// Creates the rhythm imitation (4) and rhythm reading (5) screens on parent, FormCreate'd and told
// their exercise numbers. The caller owns them through parent.
std::map<int, tClapExercise*> CreateClapScreens(QWidget* parent);

} // namespace kv
