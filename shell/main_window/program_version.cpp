// The program's version numbers, from the build.
#include "shell/main_window/program_version.h"

#ifndef KV_VERSION_MAJOR
#define KV_VERSION_MAJOR   0
#define KV_VERSION_MINOR   0
#define KV_VERSION_RELEASE 0
#define KV_VERSION_BUILD   0
#endif

namespace kv {

TProgramVersion ProgramVersion() { return {KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_RELEASE, KV_VERSION_BUILD}; }

std::string BuildText(uint16_t build) { return "(build " + std::to_string(build) + "P)"; }

} // namespace kv
