#pragma once
// Result files for the benchmarks: many results of one user, laid out and checked as the program
// stores them.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/results.h"
#include "core/userdata_file.h"

namespace kv::bench {

// Result i of a user: the exercises in turn, every second one a tutor lesson, all 37 items filled;
// result i starts i * step days after the first.
inline TResultRec MadeUpResult(uint16_t user, int i, double step)
{
    TResultRec r{};
    r.UserId = user;
    r.Exercise = uint16_t(1 + i % 12);
    r.FirstStart = 45000.0 + i * step;
    r.WorkTime = 0.003;
    r.AnswerTime = 0.0004;
    udata::Set(r.TutorTitle, i % 2 ? "Standard course" : "");
    udata::Set(r.LessonName, "Lesson " + std::to_string(i % 40));
    r.LessonNumber = uint16_t(i % 2 ? 1 + i % 40 : 0);
    r.Score = uint16_t(i % 11);
    r.Answered = 10;
    for (int k = 0; k < 37; ++k) {
        r.ItemResults[k][0] = uint16_t(k);
        r.ItemResults[k][1] = uint16_t(i % 7);
    }
    return r;
}

// Writes `count` made-up results, each with 0..3 detail entries, as the user's result file, in blocks
// of a few megabytes. Returns the bytes written.
inline std::size_t WriteMadeUpResultFile(uint16_t user, int count, double step)
{
    std::ofstream out(ResultFileNameFor(user), std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> bytes;
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        TResultRec r = MadeUpResult(user, i, step);
        std::vector<TResultDetailRec> d(std::size_t(i % 4));
        for (std::size_t k = 0; k < d.size(); ++k) {
            d[k] = TResultDetailRec{};
            d[k].High = uint16_t(k);
            d[k].Low = 1;
            udata::Set(d[k].Name, "own chord " + std::to_string(28 + k));
        }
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

} // namespace kv::bench
