// What the rhythm error-detection lessons of the shipped courses tell the student about the changes,
// checked against the changes the program makes: each lesson's setup, compiled as the build compiles
// the course, asks many questions, and every claim its introduction makes must hold for them.
#include "common/course_files.h"
#include "core/exercise_numbers.h"
#include "core/userdata_file.h"
#include "engine/rhythm.h"
#include "exercises/rhythm_correction.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace kv {
namespace {

constexpr int kQuestions = 800;

// One change the program made: the note of the shown rhythm it touched, and how.
struct Change {
    TRhythmNote note;
    TRhythmNote before; // the note before it (a plain note when it is the first)
    bool split;         // split into two halves, else left out (turned into a rest)
};

// What a claim asks of the changes of all questions: never (every change passes `keeps`) or sometimes
// (some change matches `happens`).
struct Claim {
    const char* words;                        // the claim, as the introduction words it
    std::function<bool(const Change&)> match; // the changes it speaks of
    bool never;                               // true: no change matches; false: some change matches
};

bool Dotted(const TRhythmNote& n) { return n.Kind == 1 && !n.Rest; }

// The claims an introduction can make about the changes, each found by the words of one sentence.
// A sentence of a lesson that speaks of dotted notes or of rests says what the program does with them.
const Claim kClaims[] = {
    {"never changes a dotted note", [](const Change& c) { return Dotted(c.note); }, true},
    {"dotted|stays as it is", [](const Change& c) { return Dotted(c.note); }, true},
    {"dotted|left out", [](const Change& c) { return Dotted(c.note) && !c.split; }, false},
    {"dotted|never split", [](const Change& c) { return Dotted(c.note) && c.split; }, true},
    {"after it|split", [](const Change& c) { return Dotted(c.before) && c.split && c.note.Value == 5; }, false},
    {"rests you see|as written", [](const Change& c) { return c.note.Rest != 0; }, true},
};

// How many places a question changes, as the introduction counts them. A sentence that also says
// "only one" allows one change fewer notes cannot hold more (no two changed notes are neighbors).
struct CountClaim {
    const char* words;
    int count;
};
const CountClaim kCountClaims[] = {
    {"differs in one place", 1},
    {"two places differ", 2},
    {"three changes", 3},
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The sentences of a text, in lower case.
std::vector<std::string> Sentences(const std::string& text)
{
    std::vector<std::string> out;
    std::string sentence;
    for (char c : Lower(text)) {
        sentence += c == '\n' ? ' ' : c;
        if (c == '.' || c == ':' || c == ';') {
            out.push_back(sentence);
            sentence.clear();
        }
    }
    out.push_back(sentence);
    return out;
}

// A sentence makes the claim when it holds every "|"-separated part of its words.
bool Makes(const std::string& sentence, const std::string& words)
{
    std::size_t from = 0;
    for (std::size_t bar = words.find('|');; bar = words.find('|', from)) {
        if (sentence.find(words.substr(from, bar - from)) == std::string::npos)
            return false;
        if (bar == std::string::npos)
            return true;
        from = bar + 1;
    }
}

// The changes of kQuestions questions with the lesson's setup, as the screen makes them, and how many
// each question made.
struct Questions {
    std::vector<Change> changes;
    std::vector<int> counts;
};

Questions QuestionsOf(const TRhythmExerciseSetup& block)
{
    ScopedScriptedDialogs dialogs; // a rhythm without a changeable note would say so
    Questions out;
    std::vector<Change>& changes = out.changes;
    tCorrectionRhythm rhythm;
    rhythm.ApplySetup(block);
    for (int q = 0; q < kQuestions; ++q) {
        RandomSeed(uint64_t(q) + 1);
        rhythm.Bars = block.Bars;
        const bool made = PrepareCorrectionRhythm(rhythm);
        out.counts.push_back(made ? rhythm.ChangeCount : 0);
        if (!made)
            continue;
        for (int k = 0; k < rhythm.ChangeCount; ++k) {
            const int n = rhythm.Changes[size_t(k)].Note;
            const TRhythmNote& note = rhythm.Notes[size_t(n)];
            const TRhythmNote before = n > tBasicRhythm::FirstIndex(0) ? rhythm.Notes[size_t(n - 1)] : TRhythmNote{};
            changes.push_back({note, before, rhythm.Changes[size_t(k)].ChangeKind == 1});
        }
    }
    return out;
}

TEST(ErrorDetectionLessons, WhatTheIntroductionSaysAboutTheChangesHolds)
{
    const TDefinitionsTable table = DefaultDefinitions();
    int claims = 0;
    for (const char* source : {"standard_course.txt", "jazz_course.txt"}) {
        CompiledCourse course;
        ASSERT_TRUE(test::CompileCourse(source, course, table));
        int number = 0;
        for (const auto& lesson : course.Lessons[size_t(NumberOf(TExercise::RhythmErrorDetection))]) {
            ++number;
            SCOPED_TRACE(std::string(source) + ", lesson " + std::to_string(number) + " \""
                         + udata::Get(lesson->Rec.Name) + "\"");
            Questions asked;
            bool made = false;
            auto ask = [&] {
                if (!made)
                    asked = QuestionsOf(lesson->Rec.Setup.Rhythm);
                made = true;
                ++claims;
            };
            const std::vector<Change>& changes = asked.changes;
            for (const std::string& sentence : Sentences(lesson->Text)) {
                for (const CountClaim& claim : kCountClaims) {
                    if (!Makes(sentence, claim.words))
                        continue;
                    ask();
                    const int fewest = Makes(sentence, "only one") ? 1 : claim.count;
                    const auto others = std::count_if(asked.counts.begin(), asked.counts.end(),
                                                      [&](int n) { return n < fewest || n > claim.count; });
                    EXPECT_EQ(others, 0) << "\"" << sentence << "\": " << others << " of " << asked.counts.size()
                                         << " questions change another number of places";
                }
                for (const Claim& claim : kClaims) {
                    if (!Makes(sentence, claim.words))
                        continue;
                    ask();
                    const auto matching = std::count_if(changes.begin(), changes.end(), claim.match);
                    if (claim.never) {
                        EXPECT_EQ(matching, 0) << "\"" << sentence << "\": " << matching << " of " << changes.size()
                                               << " changes say otherwise";
                    } else {
                        EXPECT_GT(matching, 0)
                            << "\"" << sentence << "\": no change of " << changes.size() << " does it";
                    }
                }
            }
        }
    }
    EXPECT_GT(claims, 0) << "the lessons say nothing the program could break";
}

} // namespace
} // namespace kv
