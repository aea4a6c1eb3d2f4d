/*
 * Passes the user-data code's needs on to the program's shared services, so the user-data files
 * reach them only through the narrow bridge header: messages and input boxes, language texts with
 * fallbacks, the CRC-32, the clock and the folder variables. Each function forwards one call and
 * keeps no state of its own.
 */
#include "core/userdata_bridge.h"

#include "core/crc32.h"
#include "core/data_files.h"
#include "core/settings.h"
#include "core/texts_fallback.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace kv::udata::bridge {

void Message(const std::string& text) { kv::ShowMessage(text); }

uint32_t Crc(const void* data, std::size_t size) { return Crc32OfBuffer(data, static_cast<int64_t>(size)); }

void CrcUpdate(const void* data, std::size_t size, uint32_t& reg)
{
    // A zero-length feed makes no call, so the register stays as it was.
    if (size > 0)
        Crc32Update(data, reg, static_cast<int64_t>(size));
}

std::string LangText(int id, const std::string& fallback)
{
    std::string t = CoreText(id);
    return t.empty() ? fallback : t;
}

namespace {
// One template serves both overloads. A missing text gives the fallback, and so does a Format that
// throws, so a faulty language file still leaves a readable message.
template <class Arg> std::string FormatLangText(int id, const Arg& arg, const std::string& fallback)
{
    std::string t = CoreText(id);
    if (t.empty())
        return fallback;
    try {
        return Format(t, {arg});
    } catch (const std::exception&) {
        return fallback;
    }
}
} // namespace

std::string LangTextFormat(int id, const std::string& arg, const std::string& fallback)
{
    return FormatLangText(id, arg, fallback);
}

std::string LangTextFormat(int id, long long arg, const std::string& fallback)
{
    return FormatLangText(id, arg, fallback);
}

bool InputText(const std::string& caption, const std::string& prompt, std::string& value)
{
    std::optional<std::string> r = InputQuery(caption, prompt, value);
    // A cancelled box returns no value, and value then keeps what it held.
    if (!r)
        return false;
    value = *r;
    return true;
}

double Now() { return CurrentClock().NowDateTime(); }

std::string ExpandCommon(const std::string& path) { return ExpandCommonPath(path); }
std::string CommonFolder() { return CommonPath; }
std::string LanguageFolder() { return LanguagePath; }
// Kept apart from the setup headers: both declare a ShortString of their own.
std::string SettingsLanguage() { return Settings.Language.str(); }

} // namespace kv::udata::bridge
