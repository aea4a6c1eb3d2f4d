#include "exercises/answer_names.h"

#include "core/text_table.h"
#include "core/tone_naming.h"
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

bool IsChordSymbol(const std::string& item)
{
    if (item.empty() || item.find(' ') != std::string::npos)
        return false;
    for (const std::string& suffix : ChordSuffixes)
        if (!suffix.empty() && item == suffix)
            return true;
    return item.find_first_of("0123456789+#(,") != std::string::npos;
}

std::string ItemWithRootName(const std::string& item, const std::string& root)
{
    // A chord symbol, alone or with a remark in brackets ("7 (root position)"), stands against its
    // root as chord identification writes it: "G7 (root position)".
    const size_t remarkAt = item.find(" (");
    const std::string head = remarkAt == std::string::npos ? item : item.substr(0, remarkAt);
    if (IsChordSymbol(head)) {
        const std::string remark = remarkAt == std::string::npos ? std::string() : item.substr(remarkAt);
        const size_t rootAt = LangText1817.find("%1"), itemAt = LangText1817.find("%0");
        const bool rootFirst = rootAt == std::string::npos || itemAt == std::string::npos || rootAt < itemAt;
        return (rootFirst ? root + head : head + root) + remark;
    }
    // Inside the sentence a name's first word is a common word ("G minor pentatonic"), unless it is
    // a name itself ("D Dorian", "A Hungarian minor").
    std::string name = item;
    if (LowerCaseInSentence()) {
        const std::string first = item.substr(0, item.find_first_of(" ("));
        const bool proper = first.size() > 2 && first.compare(first.size() - 2, 2, "an") == 0;
        if (!proper)
            name = LowerFirst(name);
    }
    std::string out;
    if (TryFormat(LangText1817, {name, root}, out))
        return out;
    return item + " " + root;
}

std::string ItemOfKeyName(const std::string& item, const TQuestionTone& tone, const TChordTone& definitionTone,
                          bool minor)
{
    // The C of the definition is written on the letter of the shown tone less the letter steps the
    // definition puts between C and that tone: G#-B-E over D#, Gb-Bbb-Ebb over Db.
    const int tonicPitch = ((tone.note - definitionTone.pitch) % 12 + 12) % 12;
    const int written = ((tone.note + tone.accidental) % 12 + 12) % 12;
    const int defined = ((definitionTone.pitch + definitionTone.accidental) % 12 + 12) % 12;
    const int letter = ((FlatSpelling[size_t(written)].step - FlatSpelling[size_t(defined)].step) % 7 + 7) % 7;
    const int accidental = ((StepSemitones[size_t(letter)] - tonicPitch + 18) % 12) - 6; // flats positive
    std::string key;
    if (((NaturalPitchClasses >> written) & 1) && ((NaturalPitchClasses >> defined) & 1) && accidental >= -2
        && accidental <= 2)
        key = LetterToneName(tonicPitch, accidental);
    else // a tone not written on a letter of its own: the key's usual name
        key = minor ? KeyName(KeySignatures[size_t((tonicPitch + 3) % 12)], true)
                    : KeyName(KeySignatures[size_t(tonicPitch)], false);
    // The key's mode in the language's own word ("C minor").
    const std::string& mode = LangTexts3001[minor ? 1 : 0];
    if (!mode.empty())
        key += " " + LowerFirst(mode);
    return item + " (" + key + ")";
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
