#pragma once
// Tutor file images built byte by byte from their layouts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/tutor.h"
#include "core/userdata_file.h"

namespace kv::testing {

struct LessonSpec {
    std::string Name;
    uint16_t QuestionCount = 10;
    uint8_t Weight = 50;
    std::string Text;
    int UserItem = 0; // an item flag to set in the lesson's block (1..120), 0 none
};

inline void PutWord(std::vector<uint8_t>& b, std::size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void PutShort(std::vector<uint8_t>& b, std::size_t at, std::size_t fieldSize, const std::string& s)
{
    udata::SetShortString(b.data() + at, fieldSize, s);
}

// A current-format tutor: `lessons[n]` are the lessons of exercise slot n (1..12). With
// `firstWordOne` the lesson-start words count from 1.
inline std::vector<uint8_t> BuildTutor(const std::string& title, const std::vector<std::vector<LessonSpec>>& lessons,
                                       bool firstWordOne = false)
{
    std::vector<uint8_t> b(448 + 54360, 0);
    PutWord(b, 0, 24234);
    PutShort(b, 2, 52, title);
    PutShort(b, 54, 256, "about this course");
    PutShort(b, 310, 40, "v1");
    uint16_t w = firstWordOne ? 1 : 0;
    for (int n = 0; n < 20; ++n) {
        PutWord(b, 350 + 2 * n, w);
        if (n + 1 < int(lessons.size()))
            w = uint16_t(w + lessons[n + 1].size());
    }
    b[448 + 5760] = 3; // chord 1 has three tones in the tutor's own table
    for (std::size_t slot = 1; slot < lessons.size() && slot <= 12; ++slot)
        for (const LessonSpec& l : lessons[slot]) {
            std::size_t at = b.size();
            b.resize(at + 236 + l.Text.size(), 0);
            PutShort(b, at, 52, l.Name);
            b[at + 52] = uint8_t(slot);
            b[at + 53] = l.Weight;
            b[at + 54] = 75;
            b[at + 55] = 50;
            PutWord(b, at + 56, l.QuestionCount);
            b[at + 58] = 1; // item 1 asked
            if (l.UserItem > 0)
                b[at + 58 + l.UserItem - 1] = 1;
            PutWord(b, at + 234, uint16_t(l.Text.size()));
            std::memcpy(b.data() + at + 236, l.Text.data(), l.Text.size());
        }
    return b;
}

// An older-format tutor (10 exercise slots, 448-byte lessons, the smaller table).
inline std::vector<uint8_t> BuildOlderTutor(const std::string& title,
                                            const std::vector<std::vector<LessonSpec>>& lessons)
{
    std::vector<uint8_t> b(448 + 26940, 0);
    PutShort(b, 0, 52, title);
    uint16_t w = 0;
    for (int n = 0; n < 20; ++n) {
        PutWord(b, 348 + 2 * n, w);
        if (n + 1 < int(lessons.size()))
            w = uint16_t(w + lessons[n + 1].size());
    }
    PutWord(b, 388, 24229);
    // Chord 1 of the older table: C, C#/Db without accidental, G.
    b[448 + 0] = 60;
    b[448 + 4] = 61;
    b[448 + 8] = 67;
    b[448 + 2880] = 3;
    PutShort(b, 448 + 2940, 51, "older chord");
    for (std::size_t slot = 1; slot < lessons.size() && slot <= 10; ++slot)
        for (const LessonSpec& l : lessons[slot]) {
            std::size_t at = b.size();
            b.resize(at + 448 + l.Text.size(), 0);
            PutShort(b, at, 52, l.Name);
            b[at + 308] = 80;
            b[at + 309] = 40;
            PutWord(b, at + 310, l.QuestionCount);
            b[at + 316] = 0x42; // first byte of the version-4 block
            PutWord(b, at + 446, uint16_t(l.Text.size()));
            std::memcpy(b.data() + at + 448, l.Text.data(), l.Text.size());
        }
    return b;
}

} // namespace kv::testing
