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
    case 7300:
        return "Some letters of a name cannot be written in the character set of the program's language. It "
               "is kept as \"%s\".";
    case 7302:
        return "This setup asks for items of a user's own that are not defined on this computer. They are "
               "left out:";
    case 7303:
        return "You scored %s in lesson %d and completed every lesson of this exercise!";
    case 7304:
        return "Delete every result of %s recorded before %s, in all exercises? Deleted results cannot be "
               "brought back.";
    case 7305:
        return "The setups of the made-up lessons take the place of the exercise setup \"%s\". Go on?";
    case 7306:
        return "This exercise setup is damaged: the file ends before the setup does.";
    case 7301:
        return "%s\n\nis neither an exercise setup (.kvr) nor a course (.tut) and was not opened.";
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
