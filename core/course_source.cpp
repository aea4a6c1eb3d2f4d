#include "core/course_source.h"

#include "core/answer_permissions.h"
#include "core/code_page.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/language_loader.h"
#include "core/rhythm_setup.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "core/userdata_file.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace kv {

int CompiledCourse::LessonTotal() const
{
    int total = 0;
    for (const TLessonList& list : Lessons)
        total += int(list.size());
    return total;
}

const CourseKey* FindCourseKey(std::string_view name, uint8_t scopes)
{
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const CourseKey& key : CourseKeys)
        if ((key.Scopes & scopes) != 0 && lower == key.Name)
            return &key;
    return nullptr;
}

uint8_t LessonScopeOf(int exercise)
{
    switch (ExerciseBlockKind(exercise)) {
    case SetupBlockKind::Item:
        return ItemLessonKeys;
    case SetupBlockKind::Rhythm:
        return RhythmLessonKeys;
    case SetupBlockKind::Melody:
        return MelodyLessonKeys;
    case SetupBlockKind::None:
        break;
    }
    return 0;
}

namespace {

constexpr const char* kExerciseNames[13] = {
    "",
    "chord identification",
    "interval identification",
    "interval comparison",
    "rhythm imitation",
    "rhythm reading",
    "rhythm error detection",
    "chord inversions",
    "scale identification",
    "melodic dictation",
    "chord progressions",
    "rhythm dictation",
    "interval singing",
};

std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) {
        part = Trim(part);
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

struct Fault {
    std::string text;
    int line = 0; // the faulty line, when known
};

// The most bytes a lesson's text can have in a tutor file (its length is a 16-bit word).
constexpr std::size_t MaxLessonText = 65535;
// The most lessons a tutor file can hold (the lesson starts are 16-bit words).
constexpr int MaxCourseLessons = 65535;

// text (in the language's code page) cut to at most max bytes without splitting a character:
// a character of a double-byte code page is never cut in half.
std::string CutAtCharacter(const std::string& text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    const char* codePage = LanguageCodePage();
    QString chars = DecodeCodePage(text, codePage);
    std::string cut = EncodeCodePage(chars, codePage);
    while (cut.size() > max) {
        // Every character takes at least one byte: dropping as many characters as there are
        // bytes too many always gets within the limit in one or two rounds.
        chars.chop(qsizetype(cut.size() - max));
        if (!chars.isEmpty() && chars.back().isHighSurrogate())
            chars.chop(1);
        cut = EncodeCodePage(chars, codePage);
    }
    return cut;
}

int Number(const std::string& value, int low, int high, const std::string& key)
{
    std::size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(value, &used);
    } catch (...) {
        throw Fault{key + ": \"" + value + "\" is not a number"};
    }
    if (used != value.size())
        throw Fault{key + ": \"" + value + "\" is not a number"};
    if (n < low || n > high)
        throw Fault{key + ": " + value + " lies outside " + std::to_string(low) + ".." + std::to_string(high)};
    return n;
}

bool YesNo(const std::string& value, const std::string& key)
{
    const std::string v = Lower(value);
    if (v == "yes" || v == "on" || v == "1")
        return true;
    if (v == "no" || v == "off" || v == "0")
        return false;
    throw Fault{key + ": say yes or no"};
}

int Choice(const std::string& value, std::initializer_list<const char*> words, const std::string& key)
{
    const std::string v = Lower(value);
    int i = 0;
    for (const char* w : words) {
        if (v == w)
            return i;
        ++i;
    }
    std::string list;
    for (const char* w : words)
        list += std::string(list.empty() ? "" : ", ") + w;
    throw Fault{key + ": \"" + value + "\" is none of " + list};
}

// Keys by their key signature: flag k is the signature with k - 6 accidentals. A key is named by its
// major key ("Eb", "Eb major") or its minor key ("Cm", "C minor"); both name the same signature, and
// a lesson in minor (a minor scale or progression) is asked in the minor key of each signature.
int KeyFlag(const std::string& name, bool* namedMinor = nullptr)
{
    static const std::map<std::string, int> major = {
        {"gb", 0}, {"db", 1}, {"ab", 2}, {"eb", 3}, {"bb", 4}, {"f", 5},
        {"c", 6},  {"g", 7},  {"d", 8},  {"a", 9},  {"e", 10}, {"b", 11},
    };
    static const std::map<std::string, int> minor = {
        {"eb", 0}, {"bb", 1}, {"f", 2}, {"c", 3},  {"g", 4},   {"d", 5},
        {"a", 6},  {"e", 7},  {"b", 8}, {"f#", 9}, {"c#", 10}, {"g#", 11},
    };
    std::string key = Lower(Trim(name));
    const std::map<std::string, int>* table = &major;
    auto cut = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        if (key.size() > n && key.compare(key.size() - n, n, suffix) == 0) {
            key = Trim(key.substr(0, key.size() - n));
            return true;
        }
        return false;
    };
    if (cut("minor") || cut("m"))
        table = &minor;
    else
        cut("major");
    if (namedMinor)
        *namedMinor = table == &minor;
    auto it = table->find(key);
    if (it == table->end())
        throw Fault{"keys: \"" + name + "\" is no key of the program (major Gb .. B, minor Ebm .. G#m)"};
    return it->second;
}

// An answer option of the lesson (what is shown, whether a new question follows by itself): "on" or
// "off" fixes it for the student, "user" leaves it to them.
void SetAnswerOption(TAnswerPermissions& p, uint32_t bit, const std::string& value, const std::string& key)
{
    const int choice = Choice(value, {"user", "on", "off"}, key);
    p.UserChoice = choice == 0 ? p.UserChoice | bit : p.UserChoice & ~bit;
    p.Forced = choice == 1 ? p.Forced | bit : p.Forced & ~bit;
}

// The minor key of each key signature, by its flag, as a source writes it.
constexpr const char* kMinorKeyNames[12] = {"Ebm", "Bbm", "Fm", "Cm",  "Gm",  "Dm",
                                            "Am",  "Em",  "Bm", "F#m", "C#m", "G#m"};

// The keys a keys line names by their major key ("C", "Eb major"), as written.
using MajorKeyNames = std::vector<std::string>;

void SetKeys(TSetupKeyBlock& keys, const std::string& value, MajorKeyNames* namedMajor = nullptr)
{
    std::fill(std::begin(keys.KeyFlags), std::end(keys.KeyFlags), uint8_t(0));
    if (namedMajor)
        namedMajor->clear();
    if (Lower(value) == "all") {
        std::fill(std::begin(keys.KeyFlags), std::end(keys.KeyFlags), uint8_t(1));
        return;
    }
    const std::vector<std::string> names = Split(value, ',');
    if (names.empty())
        throw Fault{"keys: no key given (keys are separated by \",\", or all)"};
    for (const std::string& k : names) {
        bool minor = false;
        keys.KeyFlags[KeyFlag(k, &minor)] = 1;
        if (!minor && namedMajor)
            namedMajor->push_back(k);
    }
}

// Interval words a musician writes, by semitones. The perfect intervals may also be written with
// a small "p" (p1, p5, p8).
int IntervalSemitones(const std::string& word)
{
    static const std::map<std::string, int> words = {
        {"P1", 0},  {"m2", 1},   {"M2", 2},   {"m3", 3},   {"M3", 4},   {"P4", 5},  {"TT", 6},
        {"P5", 7},  {"m6", 8},   {"M6", 9},   {"m7", 10},  {"M7", 11},  {"P8", 12}, {"m9", 13},
        {"M9", 14}, {"m10", 15}, {"M10", 16}, {"P11", 17}, {"P12", 19},
    };
    auto it = words.find(word);
    if (it == words.end() && !word.empty() && word[0] == 'p')
        it = words.find("P" + word.substr(1));
    return it == words.end() ? -1 : it->second;
}

// Names of built-in items that were spelled otherwise before: a course that names them so still
// compiles.
constexpr std::pair<const char*, const char*> kOlderItemNames[] = {
    {"Major beebop", "Major bebop"},
    {"Minor beebop", "Minor bebop"},
    {"Dominant beebop", "Dominant bebop"},
};

// The tables an item name is looked up in: the built-in names, and the names the answer buttons show.
struct ItemNameTables {
    const TDefinitionsTable& builtIn;
    const TDefinitionsTable* buttons = nullptr;
};

// The item of kind (1..last) named `word` by its built-in name or its button's name, exactly as
// written, else in any case when that names one item only; 0 when none.
int NamedItem(DefinitionKind kind, const std::string& word, const ItemNameTables& names, int last,
              const char* key = "items")
{
    std::vector<const TDefinitionsTable*> tables = {&names.builtIn};
    if (names.buttons)
        tables.push_back(names.buttons);
    std::string name = word;
    for (const auto& [older, now] : kOlderItemNames)
        if (name == older)
            name = now;
    for (const TDefinitionsTable* table : tables)
        for (int item = 1; item <= last; ++item)
            if (ItemCount(*table, kind, item) > 0 && NameText(ItemName(*table, kind, item)) == name)
                return item;
    int found = 0;
    const std::string lower = Lower(name);
    for (const TDefinitionsTable* table : tables)
        for (int item = 1; item <= last; ++item)
            if (ItemCount(*table, kind, item) > 0 && Lower(NameText(ItemName(*table, kind, item))) == lower) {
                if (found != 0 && found != item)
                    throw Fault{std::string(key) + ": \"" + word + "\" names more than one item (items "
                                + std::to_string(found) + " and " + std::to_string(item)
                                + "); write it as the help page lists it"};
                found = item;
            }
    return found;
}

// The item a word of an items line names: a number is an item number, a name an item of the exercise.
// Interval singing: a name gives the interval (1..25); its direction is the lesson's (see BuildLesson).
int ItemNumber(int exercise, const std::string& word, const ItemNameTables& names)
{
    const DefinitionKind kind = ItemKindOf(exercise);
    const bool singing = exercise == TExercise::IntervalSinging;
    const TDefinitionsTable& table = names.builtIn;
    if (std::isdigit(static_cast<unsigned char>(word[0]))
        && word.find_first_not_of("0123456789") == std::string::npos) {
        // A number is always an item number, also where an item is named by a number (the chords
        // "6" and "9" are items 16 and 25).
        const int item = Number(word, 1, singing ? kSungIntervalItems : 120, "items");
        const int definition = singing ? SungIntervalDefinition(item) : item;
        if (ItemCount(table, kind, definition) == 0)
            throw Fault{"items: item " + word + " is not defined"};
        return item;
    }
    int item = 0;
    if (kind == DefinitionKind::Intervals) {
        const int semitones = IntervalSemitones(word);
        if (semitones >= 0)
            item = semitones + 1;
    }
    if (item == 0 && kind != DefinitionKind::Progressions)
        item = NamedItem(kind, word, names, 120);
    if (item == 0)
        throw Fault{"items: \"" + word + "\" is no item of " + kExerciseNames[exercise]
                    + (kind == DefinitionKind::Progressions ? " (progressions are given by number)" : "")};
    if (singing && item > kSungIntervals)
        throw Fault{"items: \"" + word + "\" is wider than two octaves, more than interval singing asks"};
    if (exercise == TExercise::IntervalId || exercise == TExercise::IntervalComparison) {
        if (item > kBuiltInIntervals)
            throw Fault{"items: \"" + word + "\" is no item of " + kExerciseNames[exercise]};
    }
    if (ItemCount(table, kind, item) == 0)
        throw Fault{"items: item " + word + " is not defined"};
    return item;
}

// What an item lesson's lines leave for the lesson as a whole to settle.
struct ItemLessonState {
    std::vector<int> sungIntervals; // interval singing: the intervals named, 1..25
    MajorKeyNames majorKeys;        // the keys the keys line names by their major key
};

void ApplyItemKey(int exercise, TItemExerciseSetup& b, const std::string& key, const std::string& value,
                  const ItemNameTables& names, ItemLessonState& state)
{
    if (key == "items") {
        std::fill(std::begin(b.Items), std::end(b.Items), uint8_t(0));
        state.sungIntervals.clear();
        const std::vector<std::string> words = Split(value, ';');
        if (words.empty())
            throw Fault{"items: no item given (items are separated by \";\")"};
        for (const std::string& word : words) {
            const bool number = word.find_first_not_of("0123456789") == std::string::npos;
            const int item = ItemNumber(exercise, word, names);
            if (exercise == TExercise::IntervalSinging && !number)
                state.sungIntervals.push_back(item);
            else
                b.Items[item - 1] = 1;
        }
    } else if (key == "play") {
        b.PlayTogether = b.PlayUp = b.PlayDown = 0;
        const std::vector<std::string> ways = Split(value, ',');
        if (ways.empty())
            throw Fault{"play: no way given (together, up, down)"};
        for (const std::string& w : ways)
            switch (Choice(w, {"together", "up", "down"}, key)) {
            case 0:
                b.PlayTogether = 1;
                break;
            case 1:
                b.PlayUp = 1;
                break;
            default:
                b.PlayDown = 1;
                break;
            }
        if (exercise == TExercise::IntervalSinging && !b.PlayUp && !b.PlayDown)
            throw Fault{"play: interval singing sings up or down (play: up, down or both)"};
    } else if (key == "keys") {
        SetKeys(b.Keys, value, &state.majorKeys);
    } else if (key == "keyorder") {
        b.Keys.KeyOrder = uint8_t(Choice(value, {"random", "clockwise", "counter-clockwise"}, key));
    } else if (key == "position") {
        b.Keys.Position = uint8_t(Choice(value, {"any", "scale", "steps", "diatonic", "root"}, key));
    } else if (key == "roots") {
        b.Keys.RootToneMode = YesNo(value, key) ? 1 : 0;
    } else if (key == "lowest") {
        b.Keys.LowerLimit = uint8_t(Number(value, 21, 108, key));
    } else if (key == "highest") {
        b.Keys.UpperLimit = uint8_t(Number(value, 21, 108, key));
    } else if (key == "range") {
        b.RangeChoice = uint8_t(Number(value, 0, 31, key));
    } else if (key == "tonic") {
        b.Tonic = uint8_t(Number(value, 0, 63, key));
    } else if (key == "inversions") {
        b.Inversions = uint8_t(Choice(value, {"root", "any", "inverted"}, key));
    } else if (key == "progression-inversions") {
        b.ProgressionInversions = uint8_t(Choice(value, {"root", "last-root", "random"}, key));
    } else if (key == "rootbass") {
        b.ProgressionRootBass = YesNo(value, key);
    } else if (key == "nofifth") {
        b.RemoveFifth = YesNo(value, key);
    } else if (key == "sameroot") {
        b.SameRoot = YesNo(value, key);
    } else if (key == "keysignature") {
        SetAnswerOption(b.Permissions, AnswerOption::ShowKeySignature, value, key);
    } else if (key == "keyname") {
        SetAnswerOption(b.Permissions, AnswerOption::ShowKeyName, value, key);
    } else if (key == "firstnote") {
        SetAnswerOption(b.Permissions, AnswerOption::ShowFirstTone, value, key);
    } else {
        throw Fault{"\"" + key + "\" is no setting of " + kExerciseNames[exercise]};
    }
}

// Interval singing asks each interval the lesson names in the directions it plays: upwards as
// items 1..25, downwards as items 26..49 (the unison has no direction and stays item 1).
void SingIntervals(TItemExerciseSetup& b, const ItemLessonState& state)
{
    for (int interval : state.sungIntervals) {
        if (b.PlayUp || interval == 1)
            b.Items[interval - 1] = 1;
        if (b.PlayDown && interval > 1)
            b.Items[SungDownwardItem(interval) - 1] = 1;
    }
}

// Entries of the note-value catalogue by word.
int PlainEntry(const std::string& w)
{
    return Choice(w, {"whole", "half", "quarter", "eighth", "sixteenth", "thirty-second"}, "values") + 1;
}

int TimeSignatureNumber(const std::string& text)
{
    for (int i = 1; i <= TimeSignatureCount; ++i) {
        const TTimeSignatureDef& d = TimeSignatureDefs[std::size_t(i)];
        if (text == std::to_string(d.Numerator) + "/" + std::to_string(d.Denominator))
            return i;
    }
    throw Fault{"time: \"" + text + "\" is no time signature of the program"};
}

void ApplyRhythmKey(int exercise, TRhythmExerciseSetup& r, TRhythmValueSet& values, TTimeSignatureSet& times,
                    const std::string& key, const std::string& value)
{
    auto clearBits = [&](int first, int last) {
        for (int e = first; e <= last; ++e)
            values &= ~(TRhythmValueSet(1) << e);
    };
    if (key == "time") {
        times = 0;
        if (Split(value, ',').empty())
            throw Fault{"time: no time signature given"};
        for (const std::string& t : Split(value, ','))
            times |= TTimeSignatureSet(1) << TimeSignatureNumber(t);
    } else if (key == "values") {
        clearBits(1, 6);
        for (const std::string& w : Split(value, ','))
            values |= TRhythmValueSet(1) << PlainEntry(w);
    } else if (key == "triplets") {
        clearBits(7, 10);
        for (const std::string& w : Split(value, ','))
            values |= TRhythmValueSet(1) << (7 + Choice(w, {"half", "quarter", "eighth", "sixteenth"}, key));
    } else if (key == "dotted") {
        clearBits(11, 15);
        for (const std::string& w : Split(value, ','))
            values |= TRhythmValueSet(1) << (11 + Choice(w, {"whole", "half", "quarter", "eighth", "sixteenth"}, key));
    } else if (key == "patterns") {
        clearBits(16, 23);
        for (const std::string& w : Split(value, ','))
            values |= TRhythmValueSet(1) << (15 + Number(w, 1, 8, key));
    } else if (key == "bars") {
        r.Bars = uint8_t(Number(value, 1, 8, key));
    } else if (key == "rests") {
        r.Rests = YesNo(value, key);
    } else if (key == "ties") {
        r.Ties = YesNo(value, key);
    } else if (key == "changes") {
        if (exercise != TExercise::RhythmErrorDetection)
            throw Fault{"changes: only rhythm error detection has changes"};
        r.Changes = uint8_t(Number(value, 1, 5, key));
    } else if (key == "strictness") {
        r.Strictness = uint8_t(Choice(value, {"lenient", "normal", "strict"}, key));
    } else if (key == "swing") {
        r.Swing = uint8_t(Choice(value, {"none", "eighths", "sixteenths"}, key));
    } else if (key == "tempo") {
        r.Tempo = uint16_t(Number(value, RhythmTempoMin, RhythmTempoMax, key));
    } else if (key == "autonew") {
        SetAnswerOption(r.Permissions, AnswerOption::AutoNewQuestion, value, key);
    } else {
        throw Fault{"\"" + key + "\" is no setting of " + kExerciseNames[exercise]};
    }
}

void ApplyMelodyKey(TMelodyExerciseSetup& m, const std::string& key, const std::string& value,
                    const ItemNameTables& names)
{
    static const std::initializer_list<const char*> steps = {"second", "third",   "fourth", "fifth",
                                                             "sixth",  "seventh", "octave"};
    if (key == "tones") {
        m.ToneCount = uint8_t(Number(value, 1, 11, key));
    } else if (key == "largest") {
        m.LargestInterval = uint8_t(Choice(value, steps, key) + 1);
    } else if (key == "ambit") {
        m.Ambit = uint8_t(Choice(value, steps, key) + 1);
    } else if (key == "scale") {
        const std::string v = Lower(value);
        if (v.rfind("progression ", 0) == 0) {
            m.Scale = uint8_t(49 + Number(Trim(value.substr(12)), 1, 6, key));
            return;
        }
        const int item = NamedItem(DefinitionKind::Scales, value, names, 50, "scale");
        if (item == 0)
            throw Fault{"scale: \"" + value + "\" is no scale"};
        m.Scale = uint8_t(item - 1);
    } else if (key == "keys") {
        SetKeys(m.Keys, value);
        m.RangeChoice |= 16; // the lesson's own key block, not the preset's keys
    } else if (key == "tonic") {
        m.Tonic = uint8_t(Number(value, 0, 63, key));
    } else if (key == "rhythm") {
        m.Rhythm = YesNo(value, key);
    } else if (key == "bars") {
        m.Bars = uint8_t(Number(value, 1, 4, key));
    } else if (key == "values") {
        std::fill(std::begin(m.NoteValues), std::end(m.NoteValues), uint8_t(0));
        for (const std::string& w : Split(value, ','))
            m.NoteValues[Choice(w, {"whole", "half", "quarter", "eighth", "sixteenth"}, key)] = 1;
    } else if (key == "patterns") {
        std::fill(std::begin(m.RhythmPatterns), std::end(m.RhythmPatterns), uint8_t(0));
        for (const std::string& w : Split(value, ','))
            m.RhythmPatterns[Number(w, 1, 8, key) - 1] = 1;
    } else if (key == "swing") {
        m.Swing = uint8_t(Choice(value, {"none", "eighths", "sixteenths"}, key));
    } else if (key == "lowest") {
        m.Keys.LowerLimit = uint8_t(Number(value, 21, 108, key));
        m.RangeChoice |= 16;
    } else if (key == "highest") {
        m.Keys.UpperLimit = uint8_t(Number(value, 21, 108, key));
        m.RangeChoice |= 16;
    } else {
        throw Fault{"\"" + key + "\" is no setting of melodic dictation"};
    }
}

// A lesson being read.
struct LessonDraft {
    int line = 0;
    int exercise = 0;
    std::string name;
    int questions = 0, pass = 80, repeat = 50, weight = 100;
    struct Setting {
        std::string key;     // lower case
        std::string written; // as the source writes it, for messages
        std::string value;
        int line = 0;
    };
    std::vector<Setting> settings;    // applied once the exercise is known
    std::map<std::string, int> lines; // the line of each key given
    std::vector<std::string> textLines;
};

// Lines run on; an empty line separates paragraphs (a line break pair in the lesson's text).
std::string JoinText(const std::vector<std::string>& lines)
{
    std::string text, paragraph;
    auto flush = [&] {
        if (paragraph.empty())
            return;
        if (!text.empty())
            text += "\r\n\r\n";
        text += paragraph;
        paragraph.clear();
    };
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty()) {
            flush();
            continue;
        }
        paragraph += (paragraph.empty() ? "" : " ") + line;
    }
    flush();
    return text;
}

// A fault of the whole lesson, told at the line of `key` when the lesson gives it, else at the
// lesson's first line.
[[noreturn]] void LessonFault(const LessonDraft& d, const std::string& key, const std::string& text)
{
    const auto at = d.lines.find(key);
    throw Fault{key + ": " + text, at == d.lines.end() ? 0 : at->second};
}

// A chord that belongs to a key rather than to a root of its own (the Neapolitan and the augmented
// sixths): its definition does not begin on the C it is written over, the tonic of its key.
bool ChordBelongsToKey(const TDefinitionsTable& table, int item)
{
    return ItemCount(table, DefinitionKind::Chords, item) > 0
        && (ItemEntry(table, DefinitionKind::Chords, item).tones[0].pitch % 12 + 12) % 12 != 0;
}

// Where the key lines of an item lesson (keys, keyorder, position, roots, and the lowest and highest
// root) cannot do what a teacher reads them to do, the compiler says so and what they do instead:
// - interval comparison asks in no key: its roots are any notes of its range;
// - a range choice without 16 asks every key in random order over the preset's range;
// - chord identification asks a chord that belongs to a key (N6, the augmented sixths) in the minor
//   key of a signature only with position: root; with another position it is asked on other notes
//   of the keys (in other keys), with roots: yes the keys name its lowest note, and a key named by
//   its major key is the signature of the minor key it is asked in.
void WarnOfKeysWithoutEffect(const LessonDraft& d, const TItemExerciseSetup& b, const ItemNameTables& names,
                             const ItemLessonState& state, std::vector<std::string>& warnings)
{
    auto at = [&](const char* key) {
        const auto line = d.lines.find(key);
        return line == d.lines.end() ? "lesson from line " + std::to_string(d.line) + " (\"" + d.name + "\"): " + key
                                     : "line " + std::to_string(line->second) + ": " + key;
    };
    const char* const keyLines[] = {"keys", "keyorder", "position", "roots", "lowest", "highest"};
    if (d.exercise == TExercise::IntervalComparison) {
        for (const char* key : keyLines)
            if (d.lines.count(key) && std::string(key) != "lowest" && std::string(key) != "highest")
                warnings.push_back(at(key)
                                   + ": interval comparison asks in no key (its roots are any notes from lowest to "
                                     "highest): the line has no effect");
        return;
    }
    if ((b.RangeChoice & 16) == 0) {
        for (const char* key : keyLines)
            if (d.lines.count(key))
                warnings.push_back(at(key) + ": range " + std::to_string(b.RangeChoice)
                                   + " asks every key in random order over its own range: the line has no effect "
                                     "(range: 16 takes the lesson's keys)");
        return;
    }
    if (d.exercise != TExercise::ChordId)
        return;
    std::vector<std::string> bound;
    const TDefinitionsTable& shown = names.buttons ? *names.buttons : names.builtIn;
    for (int item = 1; item <= kMaxItems; ++item)
        if (b.Items[item - 1] && ChordBelongsToKey(names.builtIn, item))
            bound.push_back(LanguageToDisplay(NameText(ItemName(shown, DefinitionKind::Chords, item))).toStdString());
    if (bound.empty())
        return;
    auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
        return text;
    };
    const bool one = bound.size() == 1;
    const std::string chords = joined(bound);
    const std::string them = one ? "it" : "them";
    std::vector<std::string> keys;
    for (int flag = 0; flag < 12; ++flag)
        if (b.Keys.KeyFlags[flag])
            keys.push_back(kMinorKeyNames[flag]);
    const std::string minorKeys = joined(keys);
    static const char* const positions[] = {"any", "scale", "steps", "diatonic", "root"};
    if (b.Keys.RootToneMode) {
        warnings.push_back(at("roots") + ": with roots: yes the keys name the lowest note of " + chords
                           + ", not the key" + (one ? " it belongs" : "s they belong") + " to; write position: root "
                           + "instead of roots: yes to ask " + them + " in " + minorKeys);
    } else if (b.Keys.Position != 4) {
        warnings.push_back(at("keys") + ": " + chords
                           + (one ? " belongs to a key of its own" : " belong to keys of their own")
                           + ", but with position: " + positions[std::min<int>(b.Keys.Position, 4)] + " "
                           + (one ? "it is" : "they are") + " asked on other notes of these keys, that is in other "
                           + "keys; add position: root to ask " + them + " in " + minorKeys
                           + " (the minor key of each signature given)");
    } else {
        for (const std::string& major : state.majorKeys) {
            const int flag = KeyFlag(major);
            warnings.push_back(
                at("keys") + ": \"" + major + "\" is the signature of " + kMinorKeyNames[flag] + " too, and " + chords
                + (one ? " belongs to a minor key: it is" : " belong to minor keys: they are") + " asked in "
                + kMinorKeyNames[flag] + " (write the minor key you mean, as Cm for C minor)");
        }
    }
}

// The lines of a lesson that fix or leave an answer option (what the screen shows, whether a new
// question follows by itself), with the option's bit and what it does, for the warnings below.
struct OptionLine {
    const char* key;
    uint32_t bit;
    const char* what; // "<exercise> never ..." / "<exercise> always ..."
};
constexpr OptionLine kOptionLines[] = {
    {"keysignature", AnswerOption::ShowKeySignature, "shows the key signature"},
    {"keyname", AnswerOption::ShowKeyName, "shows the key name"},
    {"firstnote", AnswerOption::ShowFirstTone, "shows the first note"},
    {"autonew", AnswerOption::AutoNewQuestion, "gives the next question by itself"},
};

// Where a lesson's option line cannot take effect, the compiler says so: an option the exercise
// does not have is kept off (and grayed) whatever the line says, one it always has is kept on; and
// the key name is the student's to switch only where the key signature is theirs too.
void WarnOfOptionsWithoutEffect(const LessonDraft& d, const TAnswerPermissions& p, std::vector<std::string>& warnings)
{
    const uint32_t never = ExerciseMaskE[size_t(d.exercise)];
    const uint32_t always = ExerciseMaskB[size_t(d.exercise)];
    std::map<int, std::string> told; // by line, so that the warnings follow the source
    for (const OptionLine& o : kOptionLines) {
        const auto line = d.lines.find(o.key);
        if (line == d.lines.end())
            continue;
        const std::string at = "line " + std::to_string(line->second) + ": " + o.key + ": ";
        if (never & o.bit)
            told[line->second] = at + kExerciseNames[d.exercise] + " never " + o.what
                + " (the program keeps it off): the line has no effect";
        else if (always & o.bit)
            told[line->second] = at + kExerciseNames[d.exercise] + " always " + o.what
                + " (the program keeps it on): the line has no effect";
    }
    const auto name = d.lines.find("keyname");
    const uint32_t signatureAndName = AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName;
    if (name != d.lines.end() && (never & signatureAndName) == 0 && (p.UserChoice & AnswerOption::ShowKeyName)
        && !(p.UserChoice & AnswerOption::ShowKeySignature))
        told[name->second] = "line " + std::to_string(name->second)
            + ": keyname: the student may switch the key name only where the key signature is theirs too "
              "(keysignature: user); with the key signature fixed the key name stays as the student last set "
              "it, grayed";
    for (const auto& [line, text] : told)
        warnings.push_back(text);
}

std::unique_ptr<TTutorObject> BuildLesson(const LessonDraft& d, const ItemNameTables& names,
                                          std::vector<std::string>& warnings)
{
    if (d.exercise == 0)
        LessonFault(d, "exercise", "missing (every lesson names its exercise)");
    auto lesson = std::make_unique<TTutorObject>();
    TTutorLessonRec& rec = lesson->Rec;
    udata::Set(rec.Name, d.name, 51);
    rec.Exercise = uint8_t(d.exercise);
    rec.HighScoreWeight = uint8_t(d.weight);
    rec.PassMark = uint8_t(d.pass);
    rec.RepeatMark = uint8_t(d.repeat);
    rec.QuestionCount = uint16_t(d.questions);
    FetchExerciseBlock(d.exercise, DefaultExerciseSetup(), rec.Setup.Bytes);

    const SetupBlockKind kind = ExerciseBlockKind(d.exercise);
    TRhythmValueSet values = 0;
    TTimeSignatureSet times = 0;
    if (kind == SetupBlockKind::Rhythm) {
        values = RhythmValueSetOfBlock(rec.Setup.Rhythm);
        times = TimeSignatureSetOfBlock(rec.Setup.Rhythm);
    }
    ItemLessonState itemState;
    // Each setting is taken with its own line, so a fault in it (a misspelled key, an unknown item,
    // a bad value) is told at that line.
    for (const LessonDraft::Setting& setting : d.settings) {
        try {
            if (!FindCourseKey(setting.key, LessonScopeOf(d.exercise)))
                throw Fault{"\"" + setting.written + "\" is no setting of " + kExerciseNames[d.exercise]};
            switch (kind) {
            case SetupBlockKind::Item:
                ApplyItemKey(d.exercise, rec.Setup.Item, setting.key, setting.value, names, itemState);
                break;
            case SetupBlockKind::Rhythm:
                ApplyRhythmKey(d.exercise, rec.Setup.Rhythm, values, times, setting.key, setting.value);
                break;
            case SetupBlockKind::Melody:
                ApplyMelodyKey(rec.Setup.Melody, setting.key, setting.value, names);
                break;
            case SetupBlockKind::None:
                break;
            }
        } catch (Fault& f) {
            if (f.line == 0)
                f.line = setting.line;
            throw;
        }
    }
    if (d.name.empty())
        LessonFault(d, "name", "missing (every lesson has a name)");
    if (d.name.size() > 51)
        LessonFault(d, "name", "longer than 51 characters (" + std::to_string(d.name.size()) + ")");
    if (d.questions < 1)
        LessonFault(d, "questions", "missing (the lesson needs a question count of 1 or more)");
    if (d.repeat > d.pass) {
        if (d.lines.count("repeat"))
            LessonFault(d, "repeat",
                        std::to_string(d.repeat) + " lies above the pass mark (" + std::to_string(d.pass) + ")");
        LessonFault(d, "pass",
                    std::to_string(d.pass) + " lies below the repeat mark (" + std::to_string(d.repeat) + ")");
    }
    if (kind == SetupBlockKind::Item) {
        TItemExerciseSetup& b = rec.Setup.Item;
        if (d.exercise == TExercise::IntervalSinging)
            SingIntervals(b, itemState);
        WarnOfKeysWithoutEffect(d, b, names, itemState, warnings);
        if (std::none_of(std::begin(b.Items), std::end(b.Items), [](uint8_t f) { return f; }))
            LessonFault(d, "items", "the lesson asks no items");
        if ((d.exercise == TExercise::IntervalId || d.exercise == TExercise::IntervalSinging) && !b.PlayTogether
            && !b.PlayUp && !b.PlayDown)
            LessonFault(d, "play", "the lesson plays its intervals in no way (together, up, down)");
    }
    if (kind == SetupBlockKind::Rhythm) {
        if (times == 0)
            LessonFault(d, "time", "the lesson allows no time signature");
        PrepareRhythmSetup(values, times, false);
        if ((values & 0xFFFFFE) == 0)
            LessonFault(d, "values", "the lesson allows no note value that fills its bars");
        for (int i = 1; i <= TimeSignatureCount; ++i)
            rec.Setup.Rhythm.TimeSignatures[i - 1] = (times >> i) & 1 ? 1 : 0;
        StoreRhythmValueSet(values, rec.Setup.Rhythm);
    }
    if (kind == SetupBlockKind::Melody) {
        const TMelodyExerciseSetup& m = rec.Setup.Melody;
        if (m.Rhythm && std::none_of(std::begin(m.NoteValues), std::end(m.NoteValues), [](uint8_t f) { return f; }))
            LessonFault(d, d.lines.count("values") ? "values" : "rhythm", "a melody with rhythm needs note values");
    }
    if (kind == SetupBlockKind::Item)
        WarnOfOptionsWithoutEffect(d, rec.Setup.Item.Permissions, warnings);
    if (kind == SetupBlockKind::Rhythm)
        WarnOfOptionsWithoutEffect(d, rec.Setup.Rhythm.Permissions, warnings);
    ClampLessonSetup(d.exercise, rec.Setup);
    lesson->Text = JoinText(d.textLines);
    if (lesson->Text.size() > MaxLessonText) {
        lesson->Text = CutAtCharacter(lesson->Text, MaxLessonText);
        warnings.push_back("lesson from line " + std::to_string(d.line) + " (\"" + d.name
                           + "\"): the text is longer than 65,535 bytes and was cut to "
                           + std::to_string(lesson->Text.size()) + " bytes");
    }
    return lesson;
}

bool IsUtf8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

// The key written before the first colon of a line, when it looks like one.
std::string WrittenKey(const std::string& line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    const std::string key = Trim(line.substr(0, colon));
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
    return plain ? key : std::string();
}

// The exercises as a source may name them, for a refusal: "1 chord identification, ..., 8 scale
// identification or Scales, ...", with the name the program shows where it is another.
std::string ExerciseChoices(const std::array<std::string, 13>* shown)
{
    std::string list;
    for (int n = 1; n <= 12; ++n) {
        list += (n > 1 ? ", " : "") + std::to_string(n) + " " + kExerciseNames[n];
        if (!shown)
            continue;
        const std::string name = Trim((*shown)[size_t(n)]);
        if (!name.empty() && LanguageLowerCase(name) != kExerciseNames[n])
            list += " or " + LanguageToDisplay(name).toStdString();
    }
    return list;
}

} // namespace

const char* ExerciseSourceName(int n) { return n >= 1 && n <= 12 ? kExerciseNames[n] : ""; }

int CourseExerciseNumber(const std::string& text, const std::array<std::string, 13>* shown)
{
    const std::string v = LanguageLowerCase(Trim(text));
    for (int n = 1; n <= 12; ++n)
        if (v == kExerciseNames[n] || v == std::to_string(n)
            || (shown && !(*shown)[size_t(n)].empty() && v == LanguageLowerCase(Trim((*shown)[size_t(n)]))))
            return n;
    return 0;
}

bool CompileCourseSource(const std::string& source, const TDefinitionsTable& definitions, CompiledCourse& out,
                         std::string& error, const TDefinitionsTable* buttonNames,
                         const std::array<std::string, 13>* exerciseNames)
{
    out = CompiledCourse();
    const ItemNameTables names{definitions, buttonNames};
    // A byte-order mark that an editor puts in front of a UTF-8 text is no part of the course.
    const bool bom = source.size() >= 3 && source.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::istringstream in(bom ? source.substr(3) : source);
    std::string raw;
    int lineNo = 0;
    std::unique_ptr<LessonDraft> draft;
    bool inText = false;
    std::string* openHeaderText = nullptr; // a header value continued on the following lines
    std::string openHeaderKey;
    std::map<std::string, int> headerLines; // the line of each of the course's own keys
    auto finish = [&] {
        if (!draft)
            return;
        try {
            auto lesson = BuildLesson(*draft, names, out.Warnings);
            out.Lessons[std::size_t(draft->exercise)].push_back(std::move(lesson));
        } catch (const Fault& f) {
            // A fault of one line is told at that line, one of the whole lesson at its first.
            if (f.line > 0)
                throw;
            throw Fault{"lesson from line " + std::to_string(draft->line) + ": " + f.text};
        }
        draft.reset();
        if (out.LessonTotal() > MaxCourseLessons)
            throw Fault{"the course has more than 65,535 lessons, more than a course file can hold"};
    };
    // The source is UTF-8; the course holds its texts in the code page of the program's language.
    // `field` names the key the line belongs to, for the message.
    auto toRecord = [&](const std::string& text, const std::string& field) {
        const std::string where = field.empty() ? std::string() : field + ": ";
        if (!IsUtf8(text))
            throw Fault{where
                        + "the file is not UTF-8 here (a letter in another encoding, such as Latin-1): "
                          "save the source as UTF-8"};
        bool lost = false;
        std::string converted = Utf8ToRecord(text, &lost);
        if (lost)
            out.Warnings.push_back("line " + std::to_string(lineNo) + ": " + where
                                   + "letters that the program's character set cannot hold are kept as \"?\"");
        return converted;
    };
    try {
        while (std::getline(in, raw)) {
            ++lineNo;
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            const std::string line = Trim(raw);
            if (!line.empty() && line[0] == '#')
                continue;
            if (line == "[lesson]") {
                finish();
                draft = std::make_unique<LessonDraft>();
                draft->line = lineNo;
                inText = false;
                openHeaderText = nullptr;
                continue;
            }
            if (inText) {
                draft->textLines.push_back(toRecord(raw, "text"));
                continue;
            }
            if (line.empty()) {
                openHeaderText = nullptr;
                continue;
            }
            const std::size_t colon = line.find(':');
            // A line that starts with a space goes on with the description, whatever it holds; so
            // does a line without a colon.
            const bool indented = raw[0] == ' ' || raw[0] == '\t';
            if (openHeaderText && (indented || colon == std::string::npos)) {
                *openHeaderText += " " + toRecord(line, openHeaderKey);
                continue;
            }
            if (colon == std::string::npos) {
                toRecord(line, "");
                throw Fault{"\"key: value\" expected, the line has no colon"};
            }
            const std::string written = WrittenKey(line);
            const std::string converted = toRecord(line, written);
            const std::string writtenKey = Trim(converted.substr(0, converted.find(':')));
            const std::string key = Lower(writtenKey);
            const std::string value = Trim(converted.substr(converted.find(':') + 1));
            openHeaderText = nullptr;
            if (!draft) {
                if (!FindCourseKey(key, CourseHeaderKeys))
                    throw Fault{"\"" + writtenKey + "\" is no setting of the course (title, author, description)"};
                if (const auto at = headerLines.find(key); at != headerLines.end())
                    throw Fault{key + ": given twice (first at line " + std::to_string(at->second) + ")"};
                headerLines[key] = lineNo;
                if (key == "title") {
                    out.Title = value;
                } else if (key == "author") {
                    out.Author = value;
                } else {
                    out.Description = value;
                    openHeaderText = &out.Description;
                    openHeaderKey = key;
                }
                continue;
            }
            if (FindCourseKey(key, CourseHeaderKeys))
                throw Fault{"\"" + writtenKey + "\" belongs to the course's own lines, before the first [lesson]"};
            if (const auto at = draft->lines.find(key); at != draft->lines.end())
                throw Fault{key + ": given twice in the lesson (first at line " + std::to_string(at->second)
                            + "); give all of it on one line"};
            draft->lines[key] = lineNo;
            if (key == "text") {
                inText = true;
                if (!value.empty())
                    draft->textLines.push_back(value);
            } else if (key == "exercise") {
                draft->exercise = CourseExerciseNumber(value, exerciseNames);
                if (draft->exercise == 0)
                    throw Fault{"exercise: \"" + value + "\" is no exercise; name one by its number or its name: "
                                + ExerciseChoices(exerciseNames)};
            } else if (key == "name") {
                draft->name = value;
            } else if (key == "questions") {
                draft->questions = Number(value, 1, 500, key);
            } else if (key == "pass") {
                draft->pass = Number(value, 1, 100, key);
            } else if (key == "repeat") {
                draft->repeat = Number(value, 0, 100, key);
            } else if (key == "weight") {
                draft->weight = Number(value, 1, 255, key);
            } else {
                draft->settings.push_back({key, writtenKey, value, lineNo});
            }
        }
        finish();
    } catch (const Fault& f) {
        if (f.line > 0)
            error = "line " + std::to_string(f.line) + ": " + f.text;
        else if (f.text.rfind("lesson from line", 0) == 0 || f.text.rfind("the course has", 0) == 0)
            error = f.text;
        else
            error = "line " + std::to_string(lineNo) + ": " + f.text;
        return false;
    }
    if (out.Title.empty()) {
        error = headerLines.count("title") ? "line " + std::to_string(headerLines["title"]) + ": title: empty"
                                           : "title: missing (the course has no title)";
        return false;
    }
    const struct {
        const char* key;
        const std::string& text;
        std::size_t most;
    } lengths[] = {{"title", out.Title, 51}, {"description", out.Description, 255}, {"author", out.Author, 39}};
    for (const auto& l : lengths)
        if (l.text.size() > l.most) {
            error = "line " + std::to_string(headerLines[l.key]) + ": " + l.key + ": longer than "
                + std::to_string(l.most) + " characters (" + std::to_string(l.text.size())
                + "), more than a course file holds";
            return false;
        }
    if (out.LessonTotal() == 0) {
        error = "the course has no lessons (each starts with a line [lesson])";
        return false;
    }
    return true;
}

// The whole language file in bytes; false, with the reason, when it cannot be read.
static bool ReadLanguageFile(const std::string& languageFile, std::stringstream& bytes, std::string& error)
{
    std::ifstream in(languageFile, std::ios::binary);
    if (!in) {
        error = languageFile + ": the language file cannot be read";
        return false;
    }
    bytes << in.rdbuf();
    return true;
}

bool ShownExerciseNames(const std::string& languageFile, std::array<std::string, 13>& names, std::string& error)
{
    // The texts the program's exercise actions take their captions from (ExerciseNames).
    std::stringstream bytes;
    if (!ReadLanguageFile(languageFile, bytes, error))
        return false;
    names = {};
    TLanguageLineSplitter splitter;
    auto take = [&](std::string_view text) {
        const TLanguageLine line = ParseLanguageLine(text);
        if (line.Kind != TLanguageLineKind::Entry)
            return;
        for (int n = 1; n <= 12; ++n)
            if (line.Identifier == ExerciseNameTexts[size_t(n)])
                names[size_t(n)] = line.Text;
    };
    splitter.Feed(bytes.str(), take);
    splitter.Finish(take);
    return true;
}

bool ButtonItemNames(const std::string& languageFile, TDefinitionsTable& names, std::string& error)
{
    std::stringstream bytes;
    if (!ReadLanguageFile(languageFile, bytes, error))
        return false;
    // The names go where the language loader puts them (DefinitionNameTarget), the inversion names
    // are derived from them by the loader's own step; the inversion words and chord suffixes that
    // step reads and writes are the program's, so they are put back afterwards.
    names = DefaultDefinitions();
    const auto keptWords = LangTexts1510;
    const auto keptSuffixes = ChordSuffixes;
    TLanguageLineSplitter splitter;
    auto take = [&](std::string_view text) {
        const TLanguageLine line = ParseLanguageLine(text);
        if (line.Kind != TLanguageLineKind::Entry)
            return;
        if (TItemName* target = DefinitionNameTarget(names, line.Identifier))
            SetNameText(*target, line.Text);
        else if (line.Identifier >= 1510 && line.Identifier <= 1515)
            LangTexts1510[line.Identifier - 1510] = line.Text;
    };
    splitter.Feed(bytes.str(), take);
    splitter.Finish(take);
    DeriveInversionNamesAndSuffixes(names);
    LangTexts1510 = keptWords;
    ChordSuffixes = keptSuffixes;
    return true;
}

bool WriteCourseFile(const std::string& fileName, const CompiledCourse& course, const TDefinitionsTable& definitions,
                     std::string& error)
{
    const std::vector<uint8_t> image = BuildTutorImage(course.Title, course.Description, course.Author,
                                                       reinterpret_cast<const uint8_t*>(&definitions), course.Lessons);
    // What an earlier run left when it was killed on its way goes first.
    RemoveTemporaryFilesOfDeadWriters(fileName);
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(fileName, ec));
    if (ReplaceFileAtomically(fileName, image.data(), image.size(), "The course cannot be written", &error))
        return true;
    // Where the file system cannot hold a file without a name, the write's open made an empty file
    // where there was none: a failed first write leaves nothing behind there either.
    if (!existed)
        std::filesystem::remove(fileName, ec);
    return false;
}

} // namespace kv
