#include "exercises/answer_names.h"

#include "core/text_table.h"
#include "exercises/pitch_question.h"
#include "platform/runtime.h"

#include <cctype>

namespace kv {

namespace {

// Format with a language text; false when the text is empty or does not take the arguments.
bool TryFormat(const std::string& format, const std::vector<FormatArg>& args, std::string& out)
{
    if (format.empty())
        return false;
    try {
        out = Format(format, args);
        return true;
    } catch (const FormatError&) {
        return false;
    }
}

bool LowerCaseInSentence() { return LangText1818 == "1"; }

std::string LowerFirst(std::string text)
{
    if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string ItemWithRootName(const std::string& item, const std::string& root)
{
    std::string out;
    if (TryFormat(LangText1817, {item, root}, out))
        return out;
    return item + " " + root;
}

std::string AnswerItemName(uint8_t kind, int item, const std::string& name)
{
    if (kind == KindChordID && (item == 1 || item == 2)) {
        const std::string& word = LangTexts3001[item - 1];
        if (word.empty())
            return name;
        return LowerCaseInSentence() ? LowerFirst(word) : std::string(word);
    }
    if ((kind == KindIntervalID || kind == KindIntervalSing) && LowerCaseInSentence())
        return LowerFirst(name);
    return name;
}

std::string CorrectAnswerLine(const std::string& answerName)
{
    std::string out;
    if (TryFormat(LangText1819, {answerName}, out))
        return out;
    return LangText230 + ": " + answerName;
}

} // namespace kv
