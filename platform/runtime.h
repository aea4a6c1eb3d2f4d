#pragma once
// Small runtime helpers the rest of the program relies on: a checked text formatter, rounding,
// floor modulo, random numbers with a scriptable source, BGR colours, dates as days since
// 1899-12-30, checked indexing and case-insensitive file lookup.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv {

// ---------------------------------------------------------------- Format
// Raised by Format when a format text does not match its arguments.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of Format: an integer or a text.
class FormatArg {
public:
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v)
        : isInt_(true)
        , int_(static_cast<int64_t>(v))
    { }
    FormatArg(const char* s)
        : text_(s ? s : "")
    { }
    FormatArg(std::string s)
        : text_(std::move(s))
    { }
    FormatArg(std::string_view s)
        : text_(s)
    { }

    bool isInt() const { return isInt_; }
    int64_t intValue() const { return int_; }
    const std::string& text() const { return text_; }

private:
    bool isInt_ = false;
    int64_t int_ = 0;
    std::string text_;
};

// Formats like the original runtime's Format, for texts that come from language files:
//   %d  decimal integer       %s  text        %u  unsigned decimal   %x  hexadecimal   %%  a percent sign
// with optional "index:", "-" (left-justify), width and ".precision" (%.3d pads with zeros to 3 digits,
// %.3s cuts the text to 3 bytes); "*" is not supported. The text is never handed to printf.
// Throws FormatError when a specifier is malformed, an argument is missing or has the wrong kind.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string Format(std::string_view fmt, const std::vector<FormatArg>& args);

// ---------------------------------------------------------------- numbers
// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t Round(double x);

// Modulo whose result has the sign of the divisor (FloorMod(-1, 12) == 11). Returns 0 for n == 0.
int FloorMod(int a, int n);
int64_t FloorMod64(int64_t a, int64_t n);
// Integer division rounding towards zero (the original "div"), 0 when the divisor is 0.
int DivOrZero(int a, int b);

// ---------------------------------------------------------------- checked indexing
class RangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};
// c[i] with a range check that throws RangeError.
template <class C> auto CheckedAt(C& c, long long i) -> decltype(c[0])
{
    if (i < 0 || static_cast<unsigned long long>(i) >= static_cast<unsigned long long>(std::size(c)))
        throw RangeError("index " + std::to_string(i) + " out of range 0.." + std::to_string(std::size(c)) + "-1");
    return c[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------- random numbers
// A number 0 <= r < n; 0 when n <= 0 (like the original runtime).
int Random(int n);
// A number 0 <= r < 1.
double RandomFloat();
// Seeds the built-in generator.
void RandomSeed(uint64_t seed);

// A replacement source for tests: gets n (> 0), returns a number that is taken modulo n.
using RandomSource = std::function<int(int n)>;
// Installs a source (an empty function restores the built-in generator). Returns the previous one.
RandomSource SetRandomSource(RandomSource source);

// Scripts the random numbers for the life of the object: each Random(n) takes the next value
// (modulo n); when the list is used up it starts again from the beginning.
class ScopedRandomScript {
public:
    explicit ScopedRandomScript(std::vector<int> values);
    ~ScopedRandomScript();
    ScopedRandomScript(const ScopedRandomScript&) = delete;
    ScopedRandomScript& operator=(const ScopedRandomScript&) = delete;
    int calls() const { return calls_; }

private:
    std::vector<int> values_;
    size_t next_ = 0;
    int calls_ = 0;
    RandomSource previous_;
};

// ---------------------------------------------------------------- colours
// Colours in records are BGR numbers: $0000FF is red. The high byte (palette flags) is ignored.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb RgbFromBgr(uint32_t bgr);
uint32_t BgrFromRgb(uint8_t r, uint8_t g, uint8_t b);
// As an opaque 0xAARRGGBB value (QRgb, for QColor::fromRgb).
uint32_t ArgbFromBgr(uint32_t bgr);
uint32_t BgrFromArgb(uint32_t argb);

// ---------------------------------------------------------------- dates
// Date-times in records are days since 1899-12-30 00:00 (a double; the fraction is the time of day;
// for dates before that day the fraction still counts forwards from midnight).
struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool operator==(const DateParts&) const = default;
};
double EncodeDateTime(const DateParts& p);
double EncodeDate(int year, int month, int day);
DateParts DecodeDateTime(double days);
// 1 = Sunday .. 7 = Saturday (like the original runtime's DayOfWeek).
int DayOfWeek(double days);

// ---------------------------------------------------------------- files
// Finds a file whatever the case of its name (and of folder names that do not exist as written).
// Returns the path as it is on disk, or an empty string when there is no such file or folder.
// An exact match always wins.
std::string FindFileCaseInsensitive(const std::string& path);
// The names (not paths) of the regular files in folder whose extension is ext (".lan"), compared
// without regard to case, sorted by name.
std::vector<std::string> ListFilesWithExtension(const std::string& folder, const std::string& ext);
// True when path names an existing regular file.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents. True when it exists afterwards.
bool ForceDirectories(const std::string& path);

// Lower-cases ASCII letters only.
std::string AsciiLower(std::string s);
bool SameTextAscii(std::string_view a, std::string_view b);

} // namespace kv
