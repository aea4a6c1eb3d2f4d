#pragma once
// Result files for the benchmarks: many results of one user, laid out and checked as the program
// stores them, each as a real session leaves it: the answers spread over a few items, no item
// answered correctly more often than it was asked, the score within what the answers allow, and
// the lesson names of several courses and of the user's own setups.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/exercise_numbers.h"
#include "core/results.h"
#include "core/userdata_file.h"

namespace kv::bench {

// The distinct lessons and setups that the made-up history names (a teacher's years of courses).
inline constexpr int MadeUpLessonCount = 4000;

// Result i of a user: of `exercise`, or of the exercises in turn when it is 0; every second one a
// tutor lesson (of seven courses), the others one of the user's setups; 10 to 30 questions answered,
// spread over five items, each item answered correctly at most as often as it was asked, and scored
// as its exercise scores; result i starts i * step days after the first.
inline TResultRec MadeUpResult(uint16_t user, int i, double step, int exercise = 0)
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = uint16_t(exercise > 0 ? exercise : 1 + i % 12);
    r.FirstStart = 45000.0 + i * step;
    r.WorkTime = 0.003;
    r.AnswerTime = 0.0004;
    const int lesson = (i / 12) % MadeUpLessonCount;
    if (i % 2) {
        udata::Set(r.TutorTitle, "Course " + std::to_string(lesson % 7) + " for the ear");
        udata::Set(r.LessonName, "Lesson " + std::to_string(1 + lesson) + ": steps and leaps");
        r.LessonNumber = uint16_t(1 + lesson);
        r.LessonQuestionCount = 20;
    } else {
        udata::Set(r.TutorTitle, "");
        udata::Set(r.LessonName, "Own setup " + std::to_string(1 + lesson));
        r.LessonNumber = 0;
    }
    const int answered = 10 + i % 21;
    int correct = 0;
    for (int k = 0; k < 5; ++k) {
        const int item = (i + 7 * k) % 37;
        const int asked = answered / 5 + (k < answered % 5 ? 1 : 0);
        const int right = asked - (i + k) % 3 > 0 ? asked - (i + k) % 3 : 0;
        r.ItemResults[item][0] = uint16_t(right);
        r.ItemResults[item][1] = uint16_t(asked);
        correct += right;
    }
    r.Answered = uint16_t(answered);
    r.Score = ScoreCountsAnswers(r.Exercise) ? uint16_t(correct) : uint16_t(correct * 100 / answered);
    return r;
}

// The detail entries of result i: 0..3 of the user's own items, each answered correctly (High) at most
// as often as it was asked (Low).
inline std::vector<TResultDetailRec> MadeUpDetails(int i)
{
    std::vector<TResultDetailRec> d(std::size_t(i % 4));
    for (std::size_t k = 0; k < d.size(); ++k) {
        d[k] = TResultDetailRec{};
        d[k].High = uint16_t(1 + k);
        d[k].Low = uint16_t(2 + k);
        udata::Set(d[k].Name, "own chord " + std::to_string(28 + k));
    }
    return d;
}

// Writes `count` made-up results, each with its detail entries, as the user's result file, in blocks
// of a few megabytes; `adjust` may change each result before it is sealed. Returns the bytes written.
template <typename Adjust> std::size_t WriteMadeUpResultFile(uint16_t user, int count, double step, Adjust adjust)
{
    std::ofstream out(ResultFileNameFor(user), std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> bytes;
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        TResultRec r = MadeUpResult(user, i, step);
        adjust(r, i);
        const std::vector<TResultDetailRec> d = MadeUpDetails(i);
        r.DetailCount = uint16_t(d.size());
        r.Crc = ResultRecCrc(r, d);
        const auto* p = reinterpret_cast<const uint8_t*>(&r);
        bytes.insert(bytes.end(), p, p + sizeof r);
        const auto* q = reinterpret_cast<const uint8_t*>(d.data());
        bytes.insert(bytes.end(), q, q + d.size() * sizeof(TResultDetailRec));
        if (bytes.size() > (4u << 20) || i + 1 == count) {
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            total += bytes.size();
            bytes.clear();
        }
    }
    return total;
}

inline std::size_t WriteMadeUpResultFile(uint16_t user, int count, double step)
{
    return WriteMadeUpResultFile(user, count, step, [](TResultRec&, int) {});
}

} // namespace kv::bench
