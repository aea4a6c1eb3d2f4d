/*
 * Holds the built-in string tunings and the fretboard state that every fretboard reads. The table
 * is built once from Entry calls. SetGuitarTuning copies one entry's string count, open notes,
 * string kinds, dot pattern and fret lines into the shared globals. TakeCustomTuning rewrites the
 * custom entry (index 12) from stored bytes, and that entry only takes effect when it is later
 * chosen. GuitarTuningText builds a tuning's menu text from its class name, an optional string
 * count and its open-string names, while RegisterTuningNames lets the language file replace the
 * entries' names afterwards.
 */
#include "engine/tunings.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/identifier_table.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "platform/runtime.h"

namespace kv {

namespace {

// Fills strings from slot 1 upwards and leaves slot 0 unused, as every tuning array expects.
// StringCount comes from the note list alone, so a kinds list may run past the count. The arrays
// have nine slots and are indexed without checks, so neither list may hold more than eight values.
TGuitarTuningEntry Entry(uint8_t cls, uint8_t dots, std::initializer_list<uint8_t> notes,
                         std::initializer_list<uint8_t> kinds, std::array<uint8_t, 3> flags, const char* name)
{
    TGuitarTuningEntry e;
    e.InstrumentClass = cls;
    e.DotPattern = dots;
    e.StringCount = uint8_t(notes.size());
    int i = 1;
    for (uint8_t n : notes)
        e.OpenNote[size_t(i++)] = n;
    i = 1;
    for (uint8_t k : kinds)
        e.StringKind[size_t(i++)] = k;
    e.Flags = flags;
    e.Name = name;
    return e;
}

// The order is the tuning index used everywhere: SetGuitarTuning and GuitarTuningText take these
// positions, RegisterTuningNames names entries by them, and the last entry must stay at
// CustomTuningIndex. The names are defaults that the language file replaces.
std::array<TGuitarTuningEntry, GuitarTuningCount> BuiltInTunings()
{
    return {{
        Entry(1, 1, {76, 71, 67, 62, 57, 52}, {1, 1, 1, 2, 2, 3}, {1, 1, 0}, "xStandard"),
        Entry(1, 1, {76, 71, 67, 62, 57, 50}, {1, 1, 1, 2, 2, 3}, {1, 1, 0}, "xDrop D"),
        Entry(1, 1, {76, 71, 67, 62, 57, 52, 47}, {1, 1, 1, 2, 2, 3, 3}, {1, 1, 0}, "xStandard"),
        Entry(1, 1, {76, 71, 67, 62, 57, 52, 45}, {1, 1, 1, 2, 2, 3, 3}, {1, 1, 0}, "xJazz/Drop A"),
        Entry(2, 1, {55, 50, 45, 40}, {2, 3, 3, 4}, {1, 1, 0}, "xStandard"),
        Entry(2, 1, {55, 50, 45, 40, 35}, {2, 2, 3, 3, 4}, {1, 1, 0}, "xStandard"),
        Entry(2, 1, {60, 55, 50, 45, 40}, {2, 2, 3, 3, 4}, {1, 1, 0}, "xJazz"),
        Entry(2, 1, {60, 55, 50, 45, 40, 35}, {2, 2, 3, 3, 4, 4}, {1, 1, 0}, "xStandard"),
        Entry(3, 0, {76, 69, 62, 55}, {1, 1, 1, 2}, {0, 0, 0}, "xStandard"),
        Entry(4, 0, {57, 50, 43, 36}, {1, 2, 2, 3}, {0, 0, 0}, "xStandard"),
        Entry(5, 2, {69, 62, 55, 48}, {1, 1, 1, 2}, {0, 0, 0}, "xTenor"),
        Entry(5, 2, {64, 59, 55, 50}, {1, 1, 1, 2}, {0, 0, 0}, "xPlectrum"),
        Entry(0, 1, {76, 71, 67, 62, 57, 52}, {1, 1, 2, 2, 3, 3, 4, 4}, {1, 0, 0}, "xCustom"),
    }};
}

} // namespace

// Mutable after start-up: TakeCustomTuning rewrites the custom entry and the language handlers
// rewrite the names.
std::array<TGuitarTuningEntry, GuitarTuningCount> GuitarTunings = BuiltInTunings();
TGuitarTuning GuitarTuning;
// Starts as the kinds of entry 0, the six-string standard guitar.
std::array<uint8_t, 9> StringKinds{0, 1, 1, 1, 2, 2, 3, 0, 0};
bool LeftHanded = false;
bool ShowDots = true;
uint32_t FretLines = FretLinesOfClass(TuningClassGuitar);
bool FretlessBoard = false;
uint8_t GuitarDotPattern = 1;

// Violin and cello get lines only at frets 2, 4, 5 and 7 (the set 180). Every other class, custom
// included, gets a line at each fret 1..24, so bits 1..24 are set and bit 0 stays clear.
uint32_t FretLinesOfClass(int instrumentClass)
{
    if (instrumentClass == TuningClassViolin || instrumentClass == TuningClassCello)
        return (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7);
    uint32_t set = 0;
    for (int f = 1; f <= 24; ++f)
        set |= 1u << f;
    return set;
}

// An index outside 0..12 leaves all state untouched. The whole nine-slot arrays are copied, so
// slots above StringCount also take the entry's values.
void SetGuitarTuning(int index)
{
    if (index < 0 || index >= GuitarTuningCount)
        return;
    const TGuitarTuningEntry& e = GuitarTunings[size_t(index)];
    GuitarTuning.StringCount = e.StringCount;
    GuitarTuning.OpenNote = e.OpenNote;
    StringKinds = e.StringKind;
    GuitarDotPattern = e.DotPattern;
    FretLines = FretLinesOfClass(e.InstrumentClass);
    FretlessBoard = e.InstrumentClass == TuningClassViolin || e.InstrumentClass == TuningClassCello;
}

// Only the custom entry changes; the fretboard sees it after SetGuitarTuning(CustomTuningIndex). A
// stored count of 0 becomes 1 and 9 becomes 8, notes above 127 become 127, and the entry's string
// kinds and name stay as they were.
void TakeCustomTuning(const uint8_t (&customTuning)[9])
{
    TGuitarTuningEntry& e = GuitarTunings[CustomTuningIndex];
    e.StringCount = uint8_t(std::clamp<int>(customTuning[0], 1, 8));
    for (int s = 1; s <= 8; ++s)
        e.OpenNote[size_t(s)] = uint8_t(std::min<int>(customTuning[s], 127));
}

// The custom entry returns only its name and "...". Other entries start with the language's
// instrument name, or the default one when that name is empty. Entries with Flags[1] set get the
// formatted string count in front. The open notes are then named from string 1 (the highest) down,
// with no separator.
std::string GuitarTuningText(int index)
{
    const TGuitarTuningEntry& e = CheckedAt(GuitarTunings, index);
    if (index == CustomTuningIndex)
        return e.Name + "...";
    const std::string& className = FretInstrumentNames[e.InstrumentClass];
    std::string text = className.empty() ? DefaultFretInstrumentNames[e.InstrumentClass] : className;
    if (e.Flags[1]) {
        std::string format = StringCountText.empty() ? DefaultStringCountText : StringCountText;
        std::string count;
        // A language format that fails to take the count falls back to the built-in text.
        try {
            count = Format(format, {int(e.StringCount)});
        } catch (const FormatError&) {
            count = Format(DefaultStringCountText, {int(e.StringCount)});
        }
        text = count + " " + text;
    }
    text += " - " + e.Name + " (";
    for (int s = 1; s <= e.StringCount; ++s)
        text += PitchToneName(e.OpenNote[size_t(s)], 0);
    return text + ")";
}

// Each identifier maps to a list of table indexes; 3730 names all seven standard entries at once.
// The handler captures its own copy of the list, so it does not depend on the static initializer
// lists.
void RegisterTuningNames(TIdentifierTable& table, const void* owner)
{
    // One name serves every standard tuning.
    struct Name {
        int identifier;
        std::initializer_list<int> entries;
    };
    static const Name names[] = {
        {3730, {0, 2, 4, 5, 7, 8, 9}}, {3732, {1}}, {3734, {3}}, {3736, {6}}, {3738, {10}}, {3740, {11}}, {3742, {12}}};
    for (const Name& n : names) {
        std::vector<int> entries(n.entries);
        table.Add(
            LanguageGroupMain, n.identifier, "GuitarTunings.Name",
            [entries](const LangString& text) {
                for (int e : entries)
                    GuitarTunings[size_t(e)].Name = text;
            },
            owner);
    }
}

// Frets wrap every 12, so fret 15 gives 3 and gets a dot, and frets 12 and 24 give 0 and get one.
// Pattern 1 marks 3, 5, 7, 9 and 12; pattern 2 marks 10 in place of 9. Any other pattern, and any
// fret below 1, gets no dot.
bool FretHasDot(int pattern, int fret)
{
    if (fret < 1)
        return false;
    const int f = fret % 12;
    switch (pattern) {
    case 1:
        return f == 3 || f == 5 || f == 7 || f == 9 || f == 0;
    case 2:
        return f == 3 || f == 5 || f == 7 || f == 10 || f == 0;
    default:
        return false;
    }
}

} // namespace kv
