#pragma once
// Language texts are kept as bytes in the code page of the language's character set; they
// become display text (QString) only at the widget boundary, through the functions here.

#include <QString>

#include <string>
#include <string_view>

namespace kv {

// The iconv name of the code page of a Windows character-set number (ANSI_CHARSET 0,
// RUSSIAN_CHARSET 204, EASTEUROPE_CHARSET 238, ...). Unknown numbers give "CP1252".
const char* CodePageOfCharset(int charset);

// The code page that language texts are in (set from the settings' character set when the
// language is applied). Starts as "CP1252".
void SetLanguageCodePage(const char* codePage);
const char* LanguageCodePage();

// Converts bytes of the given code page to display text. Bytes that do not convert become
// U+FFFD; an unknown code page is read as Latin-1. Never fails.
QString DecodeCodePage(std::string_view bytes, const char* codePage);
// Converts display text to the given code page; characters the code page lacks become "?".
std::string EncodeCodePage(const QString& text, const char* codePage);

// The one conversion of a language text to display text, by the language's code page.
QString LanguageToDisplay(std::string_view bytes);
// Display text (a control's caption) back to a language text.
std::string DisplayToLanguage(const QString& text);
// Lower case of a language text by the rules of its code page.
std::string LanguageLowerCase(std::string_view bytes);

// Text from outside the program (an account's full name, a file name, a course source, a typed
// name) on its one way into a stored record: converted to the record's code page (the language's).
// `lost` is set when a character has no place in the code page; it is then stored as "?" and the
// rest of the text is kept.
std::string TextToRecord(const QString& text, bool* lost = nullptr);
std::string Utf8ToRecord(std::string_view utf8, bool* lost = nullptr);
// The message that says a name could not be stored as written, naming it as it is stored.
std::string LostCharactersMessage(std::string_view stored);

} // namespace kv
