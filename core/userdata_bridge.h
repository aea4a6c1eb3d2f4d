#pragma once
// Where the user-data files meet the program's shared services: messages and input boxes, language
// texts, the CRC-32, the clock and the folder variables.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::udata::bridge {

void Message(const std::string& text);
uint32_t Crc(const void* data, std::size_t size);
void CrcUpdate(const void* data, std::size_t size, uint32_t& reg);
// The language text `id`, or `fallback` when the language file has none.
std::string LangText(int id, const std::string& fallback);
// The language text formatted with one text argument; `fallback` (already formatted) when the
// text is missing or does not format.
std::string LangTextFormat(int id, const std::string& arg, const std::string& fallback);
std::string LangTextFormat(int id, long long arg, const std::string& fallback);
// An input box; false when cancelled.
bool InputText(const std::string& caption, const std::string& prompt, std::string& value);
// The current date and time in days since 1899-12-30.
double Now();
// "$$COMMON$$\\" expanded to the common folder; "" for a path that climbs out of it.
std::string ExpandCommon(const std::string& path);
std::string CommonFolder();   // ends in "/"
std::string LanguageFolder(); // ends in "/"
// The language of the current settings (TSettingsRec.Language).
std::string SettingsLanguage();

} // namespace kv::udata::bridge
