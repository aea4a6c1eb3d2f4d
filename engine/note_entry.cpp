#include "engine/note_entry.h"

namespace kv {

TNotationEntryState NotationEntry;

} // namespace kv
