#pragma once
// Where the user-data files meet the program's shared services: the data root, messages,
// the CRC-32 and the open routines of the data files.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::udata::bridge {

std::string SharedFolder();                 // ends in "/"
void Message(const std::string& text);
uint32_t Crc(const void* data, std::size_t size);
void CrcUpdate(const void* data, std::size_t size, uint32_t& reg);
int OpenRead(const std::string& path);      // -1 on failure (already reported)
int OpenWrite(const std::string& path, const std::string& errorPrefix);
void Close(int fd);
// The language text `id`, or `fallback` when the language file has none.
std::string LangText(int id, const std::string& fallback);
// The language text formatted with one string argument; `fallback` (already formatted) when the
// text is missing or does not format.
std::string LangTextFormat(int id, const std::string& arg, const std::string& fallback);
// An input box; false when cancelled.
bool InputText(const std::string& caption, const std::string& prompt, std::string& value);
// The current date and time in days since 1899-12-30.
double Now();
// "$$COMMON$$\\" expanded to the common folder (confined to it).
std::string ExpandCommon(const std::string& path);
std::string CommonFolder();     // ends in "/"
std::string LanguageFolder();   // ends in "/"

// Points the data root and the language folder somewhere else (tests).
void SetFolders(const std::string& shared, const std::string& language);
// Where messages go instead of a message box (tests); empty = the message box.
void SetMessageSink(std::function<void(const std::string&)> sink);

} // namespace kv::udata::bridge
