#pragma once
// The on-screen piano: a keyboard window centred on the octave of middle C that turns clicks into
// MIDI notes, marks question and answer tones on its keys and carries a small panel that steps the
// MIDI program of the piano sound. The owner gives it whole-octave shifts instead of scrolling.
//
// Geometry and hit-testing are plain functions of the laid-out keyboard; the widgets stay thin: the
// owner paints the keys box by calling Draw from its paint event, the frame boxes paint themselves
// once HookPaintHandlers has run.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include <QRect>

#include "core/question_tone.h"

class QObject;
class QPainter;
class QWidget;

namespace kv {

// Marker x of each pitch class within an octave, measured from its C.
inline constexpr std::array<int, 12> KeyCentre = {10, 19, 32, 45, 54, 76, 84, 98, 109, 120, 134, 142};
inline constexpr std::array<int, 7> WhiteStepPc = {0, 2, 4, 5, 7, 9, 11};
// Pitch class of the black key after each white step (-1: none after E and B).
inline constexpr std::array<int, 7> BlackKeyAfterStep = {1, 3, -1, 6, 8, 10, -1};
// Drawn x offset of the black key after each white step, from that white key's x (-1: none).
inline constexpr std::array<int, 7> BlackKeyOffset = {11, 15, -1, 10, 13, 16, -1};
constexpr int WhiteKeyWidth = 22;
// A black key's picture is 18 pixels wide: the key itself takes its middle 14, beside its shadow.
constexpr int BlackKeyFaceWidth = 14;
constexpr int OctaveWidth = 154;
constexpr int KeyStripHeight = 34;
constexpr int PianoPanelWidth = 131;

// Whether a pitch class (0..11) is a black key; RangeError outside 0..11.
bool IsBlackPitchClass(int pitchClass);
// The black key (its pitch class) whose hit span in an octave holds x (0..153), -1 none.
int BlackKeySpanAt(int xInOctave);
// The span of the upper part of a white key in an octave (left, right), for the lit-key drawing.
std::pair<int, int> WhiteUpperSpan(int pitchClass);

struct TKeyPosition {
    int x = 0; // left of the 20 x 18 marker box
    int y = 0; // top of the marker box
    int pitchClass = 0;
};

// The lowest and highest unshifted notes of the piano that was laid out last.
extern int32_t PianoLowNote;
extern int32_t PianoHighNote;

class tPiano {
public:
    tPiano();
    ~tPiano();
    tPiano(const tPiano&) = delete;
    tPiano& operator=(const tPiano&) = delete;

    int32_t WhiteKeyCount = 0;
    int32_t KeyboardLeft = 0;
    int32_t FirstWhiteStep = 0;
    int32_t OctaveShift = 0;
    int32_t BlackKeyLength = 125;
    int32_t BlackKeyDepth = 132;
    int32_t WhiteKeyLength = 186;
    QWidget* KeysBox = nullptr;
    QWidget* TopFrame = nullptr;
    QWidget* LeftFrame = nullptr;
    QWidget* RightFrame = nullptr;
    QWidget* BottomFrame = nullptr;
    int32_t MiddleCx = 0;
    int32_t PanelX = 0;
    int32_t PaneTop = 0;
    int32_t PaneHeight = 0;
    int32_t PaneWidth = 0;
    // This piano's own range (the globals above follow the piano laid out last).
    int32_t LowNote = 0;
    int32_t HighNote = 0;
    // The rectangles of the keys box and the four frames, in the owner's coordinates.
    QRect KeysRect, TopRect, LeftRect, RightRect, BottomRect;

    // Lays out boxes and keys from the pane (width, height, top) and the left frame's left edge;
    // moves the boxes that exist.
    void ArrangeKeyboard(int paneWidth, int paneHeight, int paneTop, int leftFrameLeft);
    // The same from PaneWidth, PaneHeight, PaneTop and LeftFrame's left (0 without one).
    void ArrangeKeyboard();
    // The frame boxes paint their own pictures from now on.
    void HookPaintHandlers();

    // Paints the keys box (its size is KeysRect's) with the tones Tones[first..last]; sets their
    // occurrence fields.
    void Draw(QPainter& p, std::span<TQuestionTone> tones, int first, int last, int8_t litNote, int degreeTonic,
              bool numbered, uint8_t relative, int keyFifths, bool minor);
    // Paints one of the frames (0 top, 1 left, 2 right, 3 bottom) into a box of the given size.
    void PaintFrame(QPainter& p, int frame, int width, int height) const;

    TKeyPosition KeyPosition(int note) const;
    // The drawn rectangle of the key of a (shifted) note, empty outside the keyboard.
    QRect KeyRect(int note) const;
    // The key under (X, Y) as an unshifted note; false over no key of the shown range.
    bool NoteAt(int X, int Y, int& note) const;
    bool MouseDown(int X, int Y, int8_t& note);
    void MouseMove(int X, int Y);
    void MouseUp();
    void LightTimerTick();
    bool LightTimerActive() const;

    // Where program changes go (default: the program's MIDI output). Tests replace it.
    static std::function<void(uint8_t program, uint8_t channel)> SendProgramChange;
    // The panel state, shared by every piano.
    static int PressedArrow; // 0 none, 1 program down, 2 program up
    static bool PanelVisible;
    static bool Released;
    static int TickCount;

private:
    bool OverPanel(int X, int Y) const;
    void ProgramStep();
    void Repaint();
    void SetTimer(bool on);
    void DrawStrip(QPainter& p) const;
    void DrawPanel(QPainter& p) const;
    void DrawKeys(QPainter& p) const;

    std::unique_ptr<QObject> framePainter_;
};

} // namespace kv
