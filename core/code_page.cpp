/*
 * Converts language texts between code-page bytes and QString through iconv, using UTF-16LE in
 * between. The process-wide code page name is guarded by a mutex and set by SetLanguageCodePage.
 * The language-facing wrappers copy the name under the lock and then convert without holding it.
 * Decoding turns each byte that does not convert into U+FFFD and goes on. Encoding works one
 * character or surrogate pair at a time, so a character the code page lacks becomes "?" and can be
 * reported through a flag.
 */
#include "core/code_page.h"

#include "core/texts_fallback.h"
#include "platform/runtime.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace kv {

namespace {

// Held for every read and write of g_codePage; the wrappers below copy the name while holding it
// instead of keeping a pointer.
std::mutex g_codePageMutex;
std::string g_codePage = "CP1252";

// iconv descriptor that closes itself.
class TIconv {
public:
    // iconv_open returns (iconv_t)-1 on failure; ok() tests for that value, and the destructor
    // closes only a descriptor that opened.
    TIconv(const char* to, const char* from)
        : cd_(iconv_open(to, from))
    { }
    ~TIconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    // Copying is deleted so each descriptor is closed exactly once.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

// Example: 204 gives "CP1251"; 0, 1 or any unlisted number falls through to "CP1252".
const char* CodePageOfCharset(int charset)
{
    switch (charset) {
    case 128:
        return "CP932"; // SHIFTJIS_CHARSET
    case 129:
        return "CP949"; // HANGEUL_CHARSET
    case 134:
        return "CP936"; // GB2312_CHARSET
    case 136:
        return "BIG5"; // CHINESEBIG5_CHARSET
    case 161:
        return "CP1253"; // GREEK_CHARSET
    case 162:
        return "CP1254"; // TURKISH_CHARSET
    case 163:
        return "CP1258"; // VIETNAMESE_CHARSET
    case 177:
        return "CP1255"; // HEBREW_CHARSET
    case 178:
        return "CP1256"; // ARABIC_CHARSET
    case 186:
        return "CP1257"; // BALTIC_CHARSET
    case 204:
        return "CP1251"; // RUSSIAN_CHARSET
    case 222:
        return "CP874"; // THAI_CHARSET
    case 238:
        return "CP1250"; // EASTEUROPE_CHARSET
    default:
        return "CP1252"; // ANSI_CHARSET, DEFAULT_CHARSET and the rest
    }
}

void SetLanguageCodePage(const char* codePage)
{
    std::lock_guard lock(g_codePageMutex);
    // A null or empty name resets to "CP1252", so g_codePage is never empty.
    g_codePage = (codePage && *codePage) ? codePage : "CP1252";
}

const char* LanguageCodePage()
{
    std::lock_guard lock(g_codePageMutex);
    return g_codePage.c_str();
}

QString DecodeCodePage(std::string_view bytes, const char* codePage)
{
    if (bytes.empty())
        return {};
    // The target is UTF-16LE so the output can go straight to QString::fromUtf16 as char16_t
    // units; a null code page is read as CP1252.
    TIconv cd("UTF-16LE", codePage ? codePage : "CP1252");
    if (!cd.ok())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));

    QString out;
    // The buffer allows four output bytes per input byte plus slack. If iconv still fills it
    // (E2BIG), the loop keeps what was written and calls again with the buffer reset.
    std::string buffer(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        // Output is appended before the error check, so text converted ahead of a bad byte is
        // kept; the byte count is halved to get UTF-16 units.
        out.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()),
                                      static_cast<qsizetype>((buffer.size() - outLeft) / 2)));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG means only that the buffer filled; in and inLeft have already advanced, so the
            // next round carries on from there.
            if (errno == E2BIG)
                continue;
            // An invalid or incomplete sequence: show a replacement character and go on.
            out.append(QChar(0xFFFD));
            // Skips one input byte and resets the shift state before resuming, so each byte that
            // cannot start a valid sequence costs one U+FFFD.
            ++in;
            --inLeft;
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

namespace {
// Shared by EncodeCodePage (no flag) and TextToRecord (with flag); *lost is cleared first. If the
// code page cannot be opened, the Latin-1 fallback leaves lost false.
std::string Encode(const QString& text, const char* codePage, bool* lost)
{
    if (lost)
        *lost = false;
    if (text.isEmpty())
        return {};
    TIconv cd(codePage ? codePage : "CP1252", "UTF-16LE");
    if (!cd.ok()) {
        QByteArray latin = text.toLatin1();
        return std::string(latin.constData(), static_cast<size_t>(latin.size()));
    }
    std::string out;
    std::string buffer(16, '\0');
    // Convert one character (or surrogate pair) at a time so an unconvertible one becomes "?".
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate followed by another unit is sent as a pair; a lone high surrogate at
        // the end is sent alone.
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.constData() + i));
        size_t inLeft = static_cast<size_t>(len) * 2;
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // A failed character becomes one "?" and the state is reset, so the next character starts
        // fresh on the same descriptor.
        if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            out.push_back('?');
            if (lost)
                *lost = true;
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buffer.data(), buffer.size() - outLeft);
        }
        i += len;
    }
    return out;
}
} // namespace

std::string EncodeCodePage(const QString& text, const char* codePage) { return Encode(text, codePage, nullptr); }

// The name is copied under the lock so the conversion runs without holding the mutex.
QString LanguageToDisplay(std::string_view bytes)
{
    std::string codePage;
    {
        std::lock_guard lock(g_codePageMutex);
        codePage = g_codePage;
    }
    return DecodeCodePage(bytes, codePage.c_str());
}

std::string DisplayToLanguage(const QString& text)
{
    std::string codePage;
    {
        std::lock_guard lock(g_codePageMutex);
        codePage = g_codePage;
    }
    return EncodeCodePage(text, codePage.c_str());
}

// Decodes, lowercases with QString rules, and encodes again; a lowercase form the code page lacks
// comes back as "?".
std::string LanguageLowerCase(std::string_view bytes) { return DisplayToLanguage(LanguageToDisplay(bytes).toLower()); }

std::string TextToRecord(const QString& text, bool* lost)
{
    std::string codePage;
    {
        std::lock_guard lock(g_codePageMutex);
        codePage = g_codePage;
    }
    return Encode(text, codePage.c_str(), lost);
}

std::string Utf8ToRecord(std::string_view utf8, bool* lost)
{
    return TextToRecord(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), lost);
}

// Text 6070 is formatted with the stored name as its one argument; if Format throws FormatError,
// the name is returned in double quotes, e.g. a?b becomes "a?b".
std::string LostCharactersMessage(std::string_view stored)
{
    try {
        return Format(CoreText(6070), {std::string(stored)});
    } catch (const FormatError&) {
        return "\"" + std::string(stored) + "\"";
    }
}

} // namespace kv
