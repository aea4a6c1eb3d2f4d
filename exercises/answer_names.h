#pragma once
// The names of items as the answer texts of the pitch screens write them: an item with its root in
// the order the language sets ("E major", "D Dorian"), the words of intervals and of the major and
// minor chords in lower case inside a sentence where the language asks for it ("Correct: major
// third"), and the line of a correct answer.
#include <cstdint>
#include <string>

namespace kv {

// Item and root placed by language text 1817 (%0:s the item, %1:s the root); without a usable text
// the item comes first. A chord symbol ("+", "7(b9)", "mi7"), also one with a remark in brackets
// ("7 (root position)"), is written against its root as musicians write it: "F#+", "Ab7(b9)",
// "G7 (root position)", in the order text 1817 gives. With language text 1818 set to 1 the item's
// first word starts in lower case unless it is a name itself ("G minor pentatonic", "D Dorian").
std::string ItemWithRootName(const std::string& item, const std::string& root);
// A chord symbol rather than a name: one word that does not begin with a capital letter.
bool IsChordSymbol(const std::string& item);
struct TQuestionTone;
struct TChordTone;
// A chord that belongs to a key rather than to a root of its own (its definition does not begin on
// the C it is written over, as the Neapolitan and augmented sixths): its name and the key of that C
// ("N6 (C minor)"), the key named as the shown notes spell it: `tone` a tone of the chord as
// written, `definitionTone` the same tone in the chord's definition over C; minor the key's mode.
std::string ItemOfKeyName(const std::string& item, const TQuestionTone& tone, const TChordTone& definitionTone,
                          bool minor);
// The name of item `item` of pitch kind `kind` inside an answer text: major and minor chords take
// their full words (language texts 3001 and 3003) where the language has them; with language text
// 1818 set to 1, interval names and those two words start in lower case.
std::string AnswerItemName(uint8_t kind, int item, const std::string& name);
// The line of a correct answer: language text 1819 with the answer's name; without it, text 230,
// ": " and the name.
std::string CorrectAnswerLine(const std::string& answerName);

} // namespace kv
