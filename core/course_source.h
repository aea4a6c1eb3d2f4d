#pragma once
// Course sources: the readable text form of a course that teachers write and change, compiled by
// `kvcourse` into a course file (".tut"). A source holds the course's title, author and
// description, then one block per lesson:
//
//   title: Standard course
//   author: Kvintaris
//   description: A graded course ...
//    a description goes on over lines that start with a space.
//
//   [lesson]
//   exercise: 1                 (or the exercise's name, e.g. "chord identification")
//   name: Major and minor triads
//   questions: 20
//   pass: 80
//   repeat: 50
//   weight: 100
//   items: Major; mi
//   play: together
//   text:
//   The introduction. Lines run on; an empty line starts a new paragraph.
//
// Each lesson starts from the program's built-in setup of its exercise; the keys change it. Every
// key a source may use stands in CourseKeys below, with the part of the source it belongs to (the
// parser refuses any other; the help page "Writing a course" describes each). An item is named by
// its built-in name, by the name its answer button shows, or by its number; intervals also by the
// words musicians write (m2, M3, P5, TT ...). "#" at the start of a line is a comment.
#include "core/tutor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TDefinitionsTable;

// The parts of a source a key belongs to.
enum CourseKeyScope : uint8_t {
    CourseHeaderKeys = 1, // the course's own lines, before the first [lesson]
    LessonKeys = 2,       // every lesson
    ItemLessonKeys = 4,   // chords, intervals, scales, progressions (exercises 1, 2, 3, 7, 8, 10, 12)
    RhythmLessonKeys = 8, // rhythm exercises (4, 5, 6, 11)
    MelodyLessonKeys = 16 // melodic dictation (9)
};

struct CourseKey {
    const char* Name;
    uint8_t Scopes;      // CourseKeyScope bits
    const char* Example; // a value every exercise of its scopes takes
};

// The keys of a course source, the one list the parser, the help page and the README follow.
inline constexpr CourseKey CourseKeys[] = {
    {"title", CourseHeaderKeys, "My course"},
    {"author", CourseHeaderKeys, "A. Teacher"},
    {"description", CourseHeaderKeys, "Short lessons."},
    {"exercise", LessonKeys, "2"},
    {"name", LessonKeys, "First lesson"},
    {"questions", LessonKeys, "10"},
    {"pass", LessonKeys, "80"},
    {"repeat", LessonKeys, "50"},
    {"weight", LessonKeys, "100"},
    {"text", LessonKeys, "The introduction."},
    {"items", ItemLessonKeys, "1; 2"},
    {"play", ItemLessonKeys, "up, down"},
    {"keys", ItemLessonKeys | MelodyLessonKeys, "C, G, Am"},
    {"keyorder", ItemLessonKeys, "clockwise"},
    {"position", ItemLessonKeys, "root"},
    {"roots", ItemLessonKeys, "yes"},
    {"lowest", ItemLessonKeys | MelodyLessonKeys, "55"},
    {"highest", ItemLessonKeys | MelodyLessonKeys, "72"},
    {"range", ItemLessonKeys, "16"},
    {"tonic", ItemLessonKeys | MelodyLessonKeys, "33"},
    {"inversions", ItemLessonKeys, "root"},
    {"progression-inversions", ItemLessonKeys, "last-root"},
    {"rootbass", ItemLessonKeys, "yes"},
    {"nofifth", ItemLessonKeys, "no"},
    {"sameroot", ItemLessonKeys, "no"},
    {"keysignature", ItemLessonKeys, "off"},
    {"keyname", ItemLessonKeys, "user"},
    {"firstnote", ItemLessonKeys, "off"},
    {"time", RhythmLessonKeys, "3/4, 4/4"},
    {"values", RhythmLessonKeys | MelodyLessonKeys, "half, quarter"},
    {"dotted", RhythmLessonKeys, "half"},
    {"triplets", RhythmLessonKeys, "quarter"},
    {"patterns", RhythmLessonKeys | MelodyLessonKeys, "1, 8"},
    {"bars", RhythmLessonKeys | MelodyLessonKeys, "2"},
    {"rests", RhythmLessonKeys, "yes"},
    {"ties", RhythmLessonKeys, "no"},
    {"changes", RhythmLessonKeys, "2"},
    {"strictness", RhythmLessonKeys, "normal"},
    {"swing", RhythmLessonKeys | MelodyLessonKeys, "eighths"},
    {"tempo", RhythmLessonKeys, "100"},
    {"autonew", RhythmLessonKeys, "off"},
    {"tones", MelodyLessonKeys, "6"},
    {"largest", MelodyLessonKeys, "fourth"},
    {"ambit", MelodyLessonKeys, "sixth"},
    {"scale", MelodyLessonKeys, "Harmonic minor"},
    {"rhythm", MelodyLessonKeys, "yes"},
};

// The key of CourseKeys named `name` (any case) that belongs to one of `scopes`; nullptr when none.
const CourseKey* FindCourseKey(std::string_view name, uint8_t scopes);
// The scope of the lessons of exercise n (ItemLessonKeys, RhythmLessonKeys or MelodyLessonKeys).
uint8_t LessonScopeOf(int exercise);

struct CompiledCourse {
    std::string Title;
    std::string Author;
    std::string Description;
    std::array<TLessonList, 13> Lessons; // [1..12]
    std::vector<std::string> Warnings;   // what was kept other than written (the line and why)
    int LessonTotal() const;
};

// Compiles a course source (UTF-8; its texts go into the course in the language's code page)
// against a definitions table (the built-in item names) and, when given, the item names as the
// answer buttons show them (ButtonItemNames). False with `error` naming the faulty line and its
// field when the source has a fault ("line N: items: ..."; a fault of a whole lesson, such as a
// missing question count, names the lesson's first line and the missing field). A UTF-8 byte-order
// mark in front is skipped; a source that is not UTF-8 is refused at its first such line. A lesson
// text longer than a course file holds (65,535 bytes) is cut at a character boundary and said in
// Warnings; more than 65,535 lessons are refused.
//
// Interval singing sings the intervals a lesson names in the directions of its play line: up asks
// items 1..25, down the downward items 26..49, both ask both. Item numbers are taken as they stand.
//
// An exercise is named by its number, its name in ExerciseSourceName or, given `exerciseNames`
// (ShownExerciseNames), the name the program shows it by ("Scales"); a name that is none of them is
// refused with the names that are.
bool CompileCourseSource(const std::string& source, const TDefinitionsTable& definitions, CompiledCourse& out,
                         std::string& error, const TDefinitionsTable* buttonNames = nullptr,
                         const std::array<std::string, 13>* exerciseNames = nullptr);

// The item names as the program's answer buttons show them in the language of `languageFile`: the
// built-in table renamed by that file where the language loader renames it, with the inversion
// names derived as the loader derives them. The program's own tables and texts are left as they
// were. False with `error` when the file cannot be read.
bool ButtonItemNames(const std::string& languageFile, TDefinitionsTable& names, std::string& error);

// The names the program shows the exercises by on the start page, the toolbar, the results and
// their export, as the language of `languageFile` gives them ([1..12], in the language's code page).
// False with `error` when the file cannot be read.
bool ShownExerciseNames(const std::string& languageFile, std::array<std::string, 13>& names, std::string& error);

// The name of exercise n (1..12) as a source writes it and the compiler's messages name it
// ("scale identification"); "" for another n.
const char* ExerciseSourceName(int n);

// The exercise number of a name or number ("1", "chord identification", or a name of `shown`, the
// names the program shows, any case); 0 when unknown.
int CourseExerciseNumber(const std::string& text, const std::array<std::string, 13>* shown = nullptr);

// Writes a compiled course as a course file the way the program replaces its files
// (ReplaceFileAtomically): the course is written whole before it takes the file's name, so a failed
// write (a full disk, a file-size limit) or a killed compiler leaves an old file whole and makes no
// new one, on every file system. A compiler killed in the moment between naming its temporary file
// and renaming it leaves that file (the output's name + ".kvtmp-" + the letters only the program makes); the next write of
// the same course removes it, and any other that a writer no longer holds
// (RemoveTemporaryFilesOfDeadWriters). False with `error` on failure.
bool WriteCourseFile(const std::string& fileName, const CompiledCourse& course, const TDefinitionsTable& definitions,
                     std::string& error);

} // namespace kv
