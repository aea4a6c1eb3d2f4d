// How a tutor's own definitions table meets the program's current table: the built-in item names
// come from the current table, and a tutor that asks for items of its own replaces the current table
// while it is loaded (the user's table waits in SavedDefinitions).
#include "core/tutor.h"

namespace kv {

// The definitions table lives with the tone naming; until it is part of the build these do nothing
// (a tutor's lessons then use the current table).
void TutorCopyBuiltInNames(uint8_t*) {}
void TutorUseDefinitions(const uint8_t*) {}
void TutorRestoreUserDefinitions() {}

} // namespace kv
