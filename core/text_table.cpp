/*
 * Holds the program's interface texts: one global string per numbered language text, range-indexed
 * lists of texts, built-in General MIDI instrument and drum names, and a table of item kinds per
 * exercise. A map from text number to variable lets callers find a numbered text by its id and
 * write it. ResetTextTable empties the texts and lists that language files fill, presets two error
 * texts, and puts English defaults with a leading 'x' into the remaining lists;
 * WithoutPlaceholderMark strips that 'x'. The reset runs once during static initialisation, so the
 * table has its start values before main().
 */
#include "core/text_table.h"

#include "core/definitions.h"
#include "core/exercise_numbers.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace kv {

// Each identifier in the list gets one global LangString named LangText plus its number; the same
// list builds LangTextMap, so an identifier added there gets both its variable and its map entry.
#define KV_DEFINE_LANGTEXT(n) LangString LangText##n;
KV_LANGTEXT_IDENTIFIERS(KV_DEFINE_LANGTEXT)
#undef KV_DEFINE_LANGTEXT

TRangeArray<LangString, 1, 12> ExerciseNames;
TRangeArray<LangString, 0, 8> IntervalMenuNames;
TRangeArray<LangString, 0, 1> LangTexts3001;
TRangeArray<LangString, 0, 5> LangTexts1510;
// The indexes run from -26 to 12, so negative values are valid indexes into this list.
TRangeArray<LangString, -26, 12> TransposingInstrumentNames;

TRangeArray<LangString, 0, 2> ItemKindNames;
TRangeArray<LangString, 0, 2> NewItemTexts;
LangString CustomizedText;
TRangeArray<LangString, 0, 2> VoicingNames;
TRangeArray<LangString, 0, 2> ProgressionVoicingNames;
TRangeArray<LangString, 0, 2> KeyOrderNames;
TRangeArray<LangString, 0, 4> RootChoiceNames;
TRangeArray<LangString, 0, 3> RemoteColumnTitles;
TRangeArray<LangString, 0, 2> RemoteMessageTypeNames;

LangString StringCountText;
TRangeArray<LangString, 0, 5> FretInstrumentNames;
TRangeArray<LangString, 0, 3> AccessNames;
TRangeArray<LangString, 0, 10> InfoBoardTexts;
TRangeArray<LangString, 0, 11> TipTexts;

namespace {

// Entry n becomes the number, " - " and the name, so entry 0 gives "0 - Piano 1"; the array type
// fixes the count at 128.
TRangeArray<LangString, 0, 127> MakeInstrumentNames(const std::array<const char*, 128>& names)
{
    TRangeArray<LangString, 0, 127> result;
    for (int n = 0; n < 128; ++n)
        result[n] = std::to_string(n) + " - " + names[static_cast<std::size_t>(n)];
    return result;
}

// Only the listed notes get a name; every other note keeps its default-constructed value, and a
// note listed twice keeps the later name.
TRangeArray<LangString, 0, 127> MakeDrumNames(std::initializer_list<std::pair<int, const char*>> names)
{
    TRangeArray<LangString, 0, 127> result;
    for (const auto& [note, name] : names)
        result[note] = name;
    return result;
}

} // namespace

// General MIDI program names, by program number 0..127.
const TRangeArray<LangString, 0, 127> InstrumentNames = MakeInstrumentNames({
    "Piano 1",        "Piano 2",       "Piano 3",      "Honky-tonk",   "E.Piano 1",     "E.Piano 2",
    "Harpsichord",    "Clav.",         "Celesta",      "Glockenspiel", "Music Box",     "Vibraphone",
    "Marimba",        "Xylophone",     "Tubular-bell", "Dulcimer",     "Organ 1",       "Organ 2",
    "Organ 3",        "Church Org. 1", "Reed Organ",   "Accordion Fr", "Harmonica",     "Bandoneon",
    "Nylon-str.Gt.",  "Steel-str.Gt.", "Jazz Gt.",     "Clean Gt.",    "Muted Gt.",     "Overdrive Gt.",
    "Distortion Gt.", "Gt.Harmonics",  "Acoustic Bs.", "Fingered Bs.", "Picked Bs.",    "Fretless Bs.",
    "Slap Bass 1",    "Slap Bass 2",   "Synth Bass 1", "Synth Bass 2", "Violin",        "Viola",
    "Cello",          "Contrabass",    "Tremolo Str",  "PizzicatoStr", "Harp",          "Timpani",
    "Strings",        "Slow Strings",  "Syn.Strings1", "Syn.Strings2", "Choir Aahs",    "Voice Oohs",
    "SynVox",         "OrchestraHit",  "Trumpet",      "Trombone",     "Tuba",          "MutedTrumpet",
    "French Horn",    "Brass 1",       "Synth Brass1", "Synth Brass2", "Soprano Sax",   "Alto Sax",
    "Tenor Sax",      "Baritone Sax",  "Oboe",         "English Horn", "Bassoon",       "Clarinet",
    "Piccolo",        "Flute",         "Recorder",     "Pan Flute",    "Bottle Blow",   "Shakuhachi",
    "Whistle",        "Ocarina",       "Square Wave",  "Saw Wave",     "Syn. Calliope", "Chiffer Lead",
    "Charang",        "Solo Vox",      "5th Saw Wave", "Bass&Lead",    "Fantasia",      "Warm Pad",
    "Polysynth",      "Space Voice",   "Bowed Glass",  "Metal Pad",    "Halo Pad",      "Sweep Pad",
    "Ice Rain",       "Soundtrack",    "Crystal",      "Atmosphere",   "Brightness",    "Goblin",
    "Echo Drops",     "Star Theme",    "Sitar",        "Banjo",        "Shamisen",      "Koto",
    "Kalimba",        "Bag Pipe",      "Fiddle",       "Shanai",       "Tinkle Bell",   "Agogo",
    "Steel Drums",    "Woodblock",     "Taiko",        "Melo Tom 1",   "Synth Drum",    "Reverse Cym.",
    "Gt. FretNoise",  "Breath Noise",  "Seashore",     "Bird",         "Telephone 1",   "Helicopter",
    "Applause",       "Gun Shot",
});

// Notes 27 to 87 are named except 84; notes below 27, above 87 and 84 itself stay unnamed.
const TRangeArray<LangString, 0, 127> DrumNames = MakeDrumNames({
    {27, "High Q"},         {28, "Slap"},           {29, "Scratch Push"},    {30, "Scratch Pull"},
    {31, "Sticks"},         {32, "Square Click"},   {33, "Metronome Click"}, {34, "Metronome Bell"},
    {35, "Bass Drum"},      {36, "Bass Drum 1"},    {37, "Side Stick"},      {38, "Snare Drum"},
    {39, "Hand Clap"},      {40, "Electric Snare"}, {41, "Low Floor Tom"},   {42, "Closed Hi-Hat"},
    {43, "High Floor Tom"}, {44, "Pedal Hi-Hat"},   {45, "Low Tom"},         {46, "Open Hi-Hat"},
    {47, "Low-Mid Tom"},    {48, "Hi-Mid Tom"},     {49, "Crash Cymbal 1"},  {50, "High Tom"},
    {51, "Ride Cymbal 1"},  {52, "Chines Cymbal"},  {53, "Ride Bell"},       {54, "Tambourine"},
    {55, "Splash Cymbal"},  {56, "Cowbell"},        {57, "Crash Cymbal 2"},  {58, "Vibra-slap"},
    {59, "Ride Cymbal 2"},  {60, "High Bongo"},     {61, "Low Bongo"},       {62, "Mute Hi Conga"},
    {63, "Open Hi Conga"},  {64, "Low Conga"},      {65, "High Timbale"},    {66, "Low Timbale"},
    {67, "High Agogo"},     {68, "Low Agogo"},      {69, "Cabasa"},          {70, "Maracas"},
    {71, "Short Whistle"},  {72, "Long Whistle"},   {73, "Short Guiro"},     {74, "Long Guiro"},
    {75, "Claves"},         {76, "Hi Wood Block"},  {77, "Lo Wood Block"},   {78, "Mute Cuica"},
    {79, "Open Cuica"},     {80, "Mute Triangle"},  {81, "Open Triangle"},   {82, "Shaker"},
    {83, "Jingle Bell"},    {85, "Castanets"},      {86, "Mute Surdo"},      {87, "Open Surdo"},
});

// Built once at start-up from ItemKindOf and IsItemExercise for exercises 1 to 12: -1 for
// exercises without items, 0 for intervals, 2 for scales, 1 for any other kind. The std::array is
// indexed e - 1 because it starts at 0 while the range array starts at 1.
const TRangeArray<int32_t, 1, 12> ItemKindOfExercise([] {
    // Inversions and progressions are named as chords.
    std::array<int32_t, 12> kinds{};
    for (int e = 1; e <= 12; ++e) {
        const DefinitionKind kind = ItemKindOf(e);
        kinds[size_t(e - 1)] = !IsItemExercise(e) ? -1
            : kind == DefinitionKind::Intervals   ? 0
            : kind == DefinitionKind::Scales      ? 2
                                                  : 1;
    }
    return kinds;
}());

// Only positive values get a sign added: 3 gives "+3", 0 gives "0", -3 gives "-3".
std::string SignedIntToStr(int Value) { return Value > 0 ? "+" + std::to_string(Value) : std::to_string(Value); }

// ResetTextTable calls this right after clearing every numbered text, so these two keep their
// preset texts after each reset.
void PresetLangTexts()
{
    LangText5005 = PresetErrorText;
    LangText5010 = PresetFileMissingText;
}

namespace {

const std::map<int, LangString*>& LangTextMap()
{
    // A function-local static is built on first call, which matters because ResetTextTable already
    // uses it during static initialisation; the LangText variables it points to are defined
    // earlier in this file, so they are constructed by then.
    static const std::map<int, LangString*> map = {
#define KV_MAP_LANGTEXT(n) {n, &LangText##n},
        KV_LANGTEXT_IDENTIFIERS(KV_MAP_LANGTEXT)
#undef KV_MAP_LANGTEXT
    };
    return map;
}

// Assigns the values in order from the array's low index; entries past the last value keep what
// they held.
template <typename Array> void Fill(Array& array, std::initializer_list<const char*> values)
{
    int i = Array::low;
    for (const char* v : values)
        array[i++] = v;
}

template <typename Array> void Clear(Array& array)
{
    for (auto& s : array)
        s.clear();
}

// The start values are set before main() runs, so the table is usable during start-up.
const bool g_initialised = (ResetTextTable(), true);

} // namespace

// Strips a leading 'x' only when the text has at least two characters and the second is upper
// case: "xIntervals" gives "Intervals", while "x" and "xylophone" stay unchanged.
LangString WithoutPlaceholderMark(const LangString& text)
{
    if (text.size() > 1 && text[0] == 'x' && std::isupper(static_cast<unsigned char>(text[1])))
        return text.substr(1);
    return text;
}

// Returns nullptr for numbers not in the identifier list; the pointer refers to the global
// variable itself, so writing through it changes that text for the whole program.
LangString* LangTextVariable(int identifier)
{
    const auto& map = LangTextMap();
    auto it = map.find(identifier);
    return it == map.end() ? nullptr : it->second;
}

const std::vector<int>& LangTextIdentifiers()
{
    // The ids come out in ascending order because the map's keys are sorted; the vector is built
    // once, on first call.
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (const auto& [id, var] : LangTextMap())
            v.push_back(id);
        return v;
    }();
    return ids;
}

// Clearing must come before PresetLangTexts, or the two preset error texts would be wiped. Lists
// that language files supply are emptied, the others get English defaults marked with a leading
// 'x', and CustomizedText gets one without it; calling this again restores the same state.
void ResetTextTable()
{
    for (const auto& [id, var] : LangTextMap())
        var->clear();
    PresetLangTexts();

    Clear(ExerciseNames);
    Clear(IntervalMenuNames);
    Clear(LangTexts3001);
    Clear(LangTexts1510);
    Clear(TransposingInstrumentNames);

    Fill(ItemKindNames, {"xIntervals", "xChords", "xScales"});
    Fill(NewItemTexts, {"xNew custom interval...", "xNew custom chord...", "xNew custom scale..."});
    CustomizedText = "Customized";
    Fill(VoicingNames, {"xRoot position", "xClosed voicing", "xOpen voicing"});
    Fill(ProgressionVoicingNames, {"xAll chords in root position", "xLast chord in root position", "xClosed voicing"});
    Fill(KeyOrderNames, {"xRandom", "xCyclic CW", "xCyclic CCW"});
    Fill(RootChoiceNames, {"xAll Tones", "xScale tones", "xStep 1-4-5", "xDiatonic interval", "xRoot of key"});
    // The first column title is empty; the four values fill indexes 0 to 3.
    Fill(RemoteColumnTitles, {"", "xChannel", "xType", "xValue"});
    Fill(RemoteMessageTypeNames, {"xTone", "xController", "xProgram"});

    StringCountText.clear();
    Clear(FretInstrumentNames);
    Clear(AccessNames);
    Clear(InfoBoardTexts);
    Clear(TipTexts);
}

} // namespace kv
