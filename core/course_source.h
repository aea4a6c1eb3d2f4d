#pragma once
// Course sources: the readable text form of a tutor that teachers write and change. A source holds
// the course's title, author and description, then one block per lesson:
//
//   title: Standard course
//   author: Kvintaris
//   description: A graded course ...
//
//   [lesson]
//   exercise: 1                 (or the exercise's name, e.g. "chord identification")
//   name: Major and minor triads
//   questions: 20
//   pass: 80
//   repeat: 50
//   weight: 100
//   items: Major; Minor
//   play: together
//   text:
//   The introduction. Lines run on; an empty line starts a new paragraph.
//
// Each lesson starts from the program's built-in setup of its exercise; the keys below change it.
// Item exercises: items (names or numbers, separated by ";"), play (together, up, down), keys
// (key signatures, each named by its major key C, G, Eb, ... or its minor key Am, Em, Cm, ...; or
// all; a lesson in minor is asked in the minor key of each signature), keyorder, position, tonic,
// inversions, progression-inversions, rootbass, nofifth, sameroot, lowest, highest, range,
// keysignature and keyname (on, off, or user: the student's own choice). A number in items is an
// item number. Rhythm exercises: time (2/4, 3/4, ...), values, dotted, triplets, patterns, bars,
// rests, ties, changes, strictness, swing, tempo. Melodic dictation: tones, largest, ambit, scale
// (a scale's name or "progression N"), keys, tonic, rhythm, bars, values, patterns, swing. "#" at
// the start of a line is a comment.
#include "core/tutor.h"

#include <string>
#include <vector>

namespace kv {

struct TDefinitionsTable;

struct CompiledCourse {
    std::string Title;
    std::string Author;
    std::string Description;
    std::array<TLessonList, 13> Lessons; // [1..12]
    std::vector<std::string> Warnings;   // what was kept other than written (the line and why)
    int LessonTotal() const;
};

// Compiles a course source (UTF-8; its texts go into the tutor in the language's code page) against a
// definitions table (item names). False with `error` naming the faulty line when the source has a
// fault ("line N: ..."; a fault of a whole lesson, such as a missing question count, names the
// lesson's first line). A UTF-8 byte-order mark in front is skipped. A lesson text longer than a
// tutor file holds (65,535 bytes) is cut at a character boundary and said in Warnings; more than
// 65,535 lessons are refused.
bool CompileCourseSource(const std::string& source, const TDefinitionsTable& definitions, CompiledCourse& out,
                         std::string& error);

// The exercise number of a name or number ("1", "chord identification"); 0 when unknown.
int CourseExerciseNumber(const std::string& text);

} // namespace kv
