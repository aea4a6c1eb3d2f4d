#pragma once
// The fretboard's arithmetic, without widgets or painting: tGuitarBase holds the geometry and the hit
// test shared by every fretboard (engine/guitar.h draws them), and the routines at the end choose
// the strings on which tones and the tones of a chord are played. All of it follows the tuning in
// effect (engine/tunings.h).
#include <array>
#include <cstdint>
#include <span>

#include <QPoint>

#include "core/definitions.h"
#include "core/question_tone.h"

namespace kv {

// The strings of the tuning in effect (1..8), and the open note of string 1..count.
int GuitarStringCount();
int GuitarOpenNote(int string);

class tGuitarBase {
public:
    int32_t BoardHeight = 0;
    int32_t BoardWidth = 0;
    int32_t FretCount = 12;
    std::array<int32_t, 25> FretX{};  // the nut (0) and frets 1..24
    std::array<int32_t, 9> StringY{}; // strings 1..8
    int32_t LowNote = 0;              // lowest open note (unshifted)
    int32_t HighNote = 0;             // highest fretted note (unshifted)
    int32_t OctaveShift = 0;

    // Fret positions for a usable width u with the nut at x0; LowNote and HighNote.
    void ArrangeFrets(int usable, int x0);
    void ArrangeStrings();
    // The string and fret under (X, Y) as a tone (note unshifted, accidental 0, string); false when
    // the place is no position of the board.
    bool MouseDown(int X, int Y, TQuestionTone& tone) const;
    // The centre of a position (string 1..count, fret 0..FretCount); the open string lies beside the nut.
    QPoint PositionCentre(int string, int fret) const;
    // The fret of a (shifted) note on a string, -1 when it does not lie on the board.
    int FretOf(int note, int string) const;
};

// -X for a left-handed fretboard, else X.
int MirrorX(int X);

// The first string whose open note is not above the tone's note less Shift; 0 none.
void FindGuitarString(TQuestionTone& tone, int shift);
void FindGuitarString(TChordTone& tone, int shift);
// Moves tones (ascending, strings from FindGuitarString) onto lower strings where two would share one.
void SpreadGuitarStrings(const tGuitarBase& guitar, std::span<TQuestionTone> tones, int count);
// Strings for the tones of a chord definition (ascending), spread as above.
void AssignGuitarStrings(const tGuitarBase& guitar, std::span<TChordTone> tones, int count);
// The string for a chord's bass: its pitch class in the octave above the lowest open string, on one
// of the two lowest strings.
void AssignBassString(TQuestionTone& tone);

} // namespace kv
