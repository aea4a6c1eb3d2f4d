/*
 * Answers the data layer's text requests. CoreText copies the installed source under the mutex,
 * calls the copy after the lock is released, and returns its text when that text is not empty;
 * otherwise it returns the built-in English text, and an identifier without one gives an empty
 * string. SetCoreTextSource swaps the source under the same mutex and returns the one it replaced.
 */
#include "core/texts_fallback.h"

#include <mutex>

namespace kv {

namespace {
std::mutex g_mutex;
CoreTextSource& Source()
{
    static CoreTextSource s;
    return s;
}

const char* BuiltIn(int id)
{
    switch (id) {
    case 5005:
        return "Error";
    case 5010:
        return "File does not exist:";
    case 5030:
        return "Please enter your full name:";
    case 5032:
        return "The file is in use by another program. Retry?";
    case 5038:
        return "Could not save the program settings.";
    case 5050:
        return "The data folder is on a network drive. Kvintaris cannot run from there.";
    case 4528:
        return "%d sec.";
    case 6070:
        return "Some letters of a name cannot be written in the character set of the program's language. It "
               "is kept as \"%s\".";
    }
    return "";
}
} // namespace

std::string CoreText(int id)
{
    CoreTextSource source;
    {
        std::lock_guard lock(g_mutex);
        source = Source();
    }
    if (source) {
        std::string t = source(id);
        if (!t.empty())
            return t;
    }
    return BuiltIn(id);
}

CoreTextSource SetCoreTextSource(CoreTextSource source)
{
    std::lock_guard lock(g_mutex);
    std::swap(Source(), source);
    return source;
}

} // namespace kv
