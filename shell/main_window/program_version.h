#pragma once
// The program's version numbers (major, minor, release, build), set when the program is built.
#include <cstdint>
#include <string>

namespace kv {

struct TProgramVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

// The version of this program (ReadVersion).
TProgramVersion ProgramVersion();
// The build text of the splash and About box: "(build 517P)".
std::string BuildText(uint16_t build);

} // namespace kv
