#pragma once
// The string instruments and tunings of the fretboard: the table of thirteen entries, the tuning in
// effect for every fretboard, the fretboard options and the text of a tuning for menus and lists.
#include <array>
#include <cstdint>
#include <string>

namespace kv {

// The tuning in effect: string count 1..8 and the open-string notes of strings 1..8 (string 1 is the
// highest; index 0 is no string).
struct TGuitarTuning {
    int32_t StringCount = 6;
    std::array<uint8_t, 9> OpenNote{0, 76, 71, 67, 62, 57, 52, 47, 0};
};

// Instrument classes of the table.
enum : uint8_t {
    TuningClassCustom = 0,
    TuningClassGuitar = 1,
    TuningClassBass = 2,
    TuningClassViolin = 3,
    TuningClassCello = 4,
    TuningClassBanjo = 5,
};

struct TGuitarTuningEntry {
    uint8_t InstrumentClass = 0; // 0 custom, 1 guitar, 2 bass, 3 violin, 4 cello, 5 banjo
    uint8_t DotPattern = 0;      // 0 none, 1 frets 3 5 7 9 12, 2 frets 3 5 7 10 12
    uint8_t StringCount = 0;
    std::array<uint8_t, 9> OpenNote{};   // [1..8]
    std::array<uint8_t, 9> StringKind{}; // [1..8], drawn thickness 1..4
    std::array<uint8_t, 3> Flags{};      // [0] sounds an octave lower, [1] the count goes before the name
    std::string Name;                    // replaced by the language file
};

constexpr int GuitarTuningCount = 13;
constexpr int CustomTuningIndex = 12;

extern std::array<TGuitarTuningEntry, GuitarTuningCount> GuitarTunings;
extern TGuitarTuning GuitarTuning;
extern std::array<uint8_t, 9> StringKinds;
extern bool LeftHanded;
extern bool ShowDots;
extern uint32_t FretLines; // bit f: a fret line is drawn at fret f
extern bool FretlessBoard;
extern uint8_t GuitarDotPattern; // dot pattern of the tuning in effect

// Built-in texts that the language file replaces.
inline constexpr std::array<const char*, 6> DefaultFretInstrumentNames = {"xStrings", "xGuitar", "xBass",
                                                                          "xViolin",  "xCello",  "xBanjo"};
inline constexpr const char* DefaultStringCountText = "x%d string";

// Takes entry Index (0..12) of the table as the tuning of every fretboard; other values do nothing.
void SetGuitarTuning(int index);
// The custom entry takes the string count (clamped to 1..8) and the eight notes of a stored custom
// tuning (count, then strings 1..8).
void TakeCustomTuning(const uint8_t (&customTuning)[9]);
// "6 string Guitar - Standard (EBGDAE)"; the custom entry gives its name and "...". Index above 12
// raises a RangeError.
std::string GuitarTuningText(int index);
// Registers the language identifiers of the tunings' names (3730..3742) with Owner.
class TIdentifierTable;
void RegisterTuningNames(TIdentifierTable& table, const void* owner);
// Whether a position dot belongs at fret (1..24) in the dot pattern.
bool FretHasDot(int pattern, int fret);
// Bit set of the fret lines for an instrument class.
uint32_t FretLinesOfClass(int instrumentClass);

} // namespace kv
