/*
 * Holds the fretboard geometry both fretboards share: fret and string positions, the hit test from
 * a point to a tone, and where a note lies, all reading the tuning in effect. It also chooses
 * strings for tones, spreading a chord's tones over separate strings from the last tone to the
 * first. ArrangeFrets and ArrangeStrings must run after the board size and fret count are set.
 */
#include "engine/guitar_board.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/tunings.h"
#include "platform/runtime.h"

namespace kv {

int GuitarStringCount() { return std::clamp<int>(GuitarTuning.StringCount, 1, 8); }
int GuitarOpenNote(int string) { return CheckedAt(GuitarTuning.OpenNote, string); }

namespace {

template <class Tone> int NoteOf(const Tone& t)
{
    if constexpr (std::is_same_v<Tone, TChordTone>)
        return t.pitch;
    else
        return t.note;
}

template <class Tone> void FindString(Tone& tone, int shift)
{
    // Strings are tried from 1 upward, and the first whose open note is at or below the shifted
    // note wins; when none qualifies, the string stays 0.
    tone.guitarString = 0;
    for (int s = 1; s <= GuitarStringCount(); ++s)
        if (GuitarOpenNote(s) <= NoteOf(tone) - shift) {
            tone.guitarString = uint8_t(s);
            return;
        }
}

// Tone i moves to the string below tone i + 1's when both sit on one string (or tone i + 1 lies lower),
// enough strings remain below for the lower tones and the fret exists there. A tone without a string
// stays without one, and no tone moves past the lowest string.
template <class Tone> void SpreadStep(const tGuitarBase& guitar, std::span<Tone> tones, int i)
{
    const int S = GuitarStringCount();
    const int own = tones[size_t(i)].guitarString;
    const int next = tones[size_t(i + 1)].guitarString + 1;
    if (own < 1 || next > S)
        return;
    if (next - 1 >= own && i < S - own
        && NoteOf(tones[size_t(i)]) - guitar.OctaveShift - GuitarOpenNote(next) <= guitar.FretCount)
        tones[size_t(i)].guitarString = uint8_t(next);
}

} // namespace

// ---------------------------------------------------------------- geometry

void tGuitarBase::ArrangeFrets(int usable, int x0)
{
    const int F = FretCount;
    // 1.05946 and 0.943874 are about the twelfth root of two and its inverse, so fret i lies at
    // scale * (1 - 2^(-i/12)). The divisor equals 1 - 2^(-F/12), which puts fret F at x0 + usable:
    // F = 12 gives scale = 2 * usable.
    const float scale = float(double(usable) / (1.0 - std::pow(1.05946, 24 - F) / 4.0));
    float t = scale;
    FretX[0] = x0;
    for (int i = 1; i <= 24; ++i) {
        t = float(double(t) * 0.943874);
        FretX[size_t(i)] = x0 + int(std::trunc(double(scale) - double(t)));
    }
    if (LeftHanded)
        for (int32_t& x : FretX)
            x = BoardWidth - x;
    HighNote = GuitarOpenNote(1) + F;
    LowNote = GuitarOpenNote(GuitarStringCount());
}

void tGuitarBase::ArrangeStrings()
{
    const int S = GuitarStringCount();
    StringY.fill(0);
    for (int s = 1; s <= S; ++s)
        StringY[size_t(s)] = (BoardHeight / (2 * S)) * (2 * s - 1) + 3;
}

bool tGuitarBase::MouseDown(int X, int Y, TQuestionTone& tone) const
{
    const int S = GuitarStringCount();
    if (BoardHeight < 2 || BoardWidth < 2 || BoardHeight / S == 0)
        return false;
    Y = std::clamp(Y, 1, BoardHeight - 1);
    X = std::clamp(X, 1, BoardWidth - 1);
    int f = 24;
    for (int i = 0; i <= 23; ++i)
        if (LeftHanded ? X >= FretX[size_t(i)] - 1 : X <= FretX[size_t(i)] - 1) {
            f = i;
            break;
        }
    if (f > FretCount)
        return false;
    // The string is the band of height BoardHeight / S that the point falls in, counted from 4
    // pixels down.
    const int s = std::clamp((Y - 4) / (BoardHeight / S) + 1, 1, S);
    const int note = f + GuitarOpenNote(s);
    // The hit test ignores OctaveShift and rejects notes outside LowNote..HighNote.
    if (note < LowNote || note > HighNote)
        return false;
    tone = TQuestionTone{};
    tone.note = int8_t(note);
    tone.accidental = 0;
    tone.guitarString = uint8_t(s);
    return true;
}

QPoint tGuitarBase::PositionCentre(int string, int fret) const
{
    const int y = CheckedAt(StringY, string);
    // Open positions sit 17 pixels beyond the nut, on the headstock side.
    if (fret <= 0)
        return QPoint(FretX[0] - MirrorX(17), y);
    return QPoint((FretX[size_t(fret - 1)] + FretX[size_t(fret)]) / 2, y);
}

int tGuitarBase::FretOf(int note, int string) const
{
    if (string < 1 || string > GuitarStringCount())
        return -1;
    const int fret = note - OctaveShift - GuitarOpenNote(string);
    return fret >= 0 && fret <= FretCount ? fret : -1;
}

int MirrorX(int X) { return LeftHanded ? -X : X; }

void FindGuitarString(TQuestionTone& tone, int shift) { FindString(tone, shift); }
void FindGuitarString(TChordTone& tone, int shift) { FindString(tone, shift); }

void SpreadGuitarStrings(const tGuitarBase& guitar, std::span<TQuestionTone> tones, int count)
{
    count = std::min<int>(count, int(tones.size()));
    // From the next-to-last tone back to the first, each tone is checked against the one after it,
    // which is already settled.
    for (int i = count - 2; i >= 0; --i)
        SpreadStep(guitar, tones, i);
}

void AssignGuitarStrings(const tGuitarBase& guitar, std::span<TChordTone> tones, int count)
{
    count = std::min<int>(count, int(tones.size()));
    if (count < 1)
        return;
    FindString(tones[size_t(count - 1)], guitar.OctaveShift);
    for (int i = count - 2; i >= 0; --i) {
        FindString(tones[size_t(i)], guitar.OctaveShift);
        SpreadStep(guitar, tones, i);
    }
}

void AssignBassString(TQuestionTone& tone)
{
    const int S = GuitarStringCount();
    const int low = GuitarOpenNote(S);
    // n is the note moved into the octave that starts at the lowest open note, so the last string
    // always qualifies; max then keeps the choice on the two lowest strings.
    const int n = low + FloorMod(tone.note + 48 - low, 12);
    tone.guitarString = 0;
    for (int s = 1; s <= S; ++s)
        if (GuitarOpenNote(s) <= n) {
            tone.guitarString = uint8_t(std::max(s, S - 1));
            return;
        }
}

} // namespace kv
