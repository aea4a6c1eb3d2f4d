#pragma once
// Access to the few language texts the data layer shows itself (error captions, the "file in use"
// question, the duration form). Until a text source is installed the built-in English texts are used;
// the language loader installs a source that reads its text table.
#include <functional>
#include <string>

namespace kv {

// Text number id of the language file, e.g. 5005 ("Error"), 5010 ("File does not exist:"),
// 5032 (a data file is in use), 5038 (settings could not be saved), 5050 (remote data folder),
// 4528 (a duration in seconds, one %d), 6070 (a typed name kept with stand-ins for letters the code
// page lacks, one %s). An empty text from the source falls back to the built-in one.
std::string CoreText(int id);

// Installs the source of language texts (an empty function removes it). Returns the previous source.
using CoreTextSource = std::function<std::string(int id)>;
CoreTextSource SetCoreTextSource(CoreTextSource source);

} // namespace kv
