/*
 * Implements the runtime helpers. Format scans the format text once, left to right, taking
 * arguments in order unless an index moves the argument cursor, and throws FormatError through
 * BadFormat on any mismatch. Random numbers share one mutex-guarded state: a fixed-seed 64-bit
 * Mersenne Twister, bypassed while a RandomSource is installed. ScopedRandomScript installs such a
 * source and puts the previous one back when it is destroyed. Dates pass through QDate Julian day
 * numbers shifted to day zero. The file helpers use POSIX stat, mkdir and readdir, and the
 * case-insensitive lookup walks a path one component at a time.
 */
#include "platform/runtime.h"
#include "platform/shared_folder.h"

#include <QDate>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <dirent.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <algorithm>

namespace kv {

// ---------------------------------------------------------------- Format

namespace {

// Every parse or argument error ends here, quoting the whole format text in the message.
[[noreturn]] void BadFormat(std::string_view fmt, const std::string& why)
{
    throw FormatError("Format '" + std::string(fmt) + "' invalid or incompatible with argument: " + why);
}

// Copies literal bytes and expands each specifier in turn. Arguments left over after the text ends
// are ignored, not reported.
std::string FormatImpl(std::string_view fmt, const FormatArg* args, size_t count)
{
    std::string out;
    out.reserve(fmt.size() + 16);
    // The argument cursor. An "n:" index sets it, and later specifiers go on from there: "%1:s %s"
    // uses arguments 1 and 2.
    size_t nextArg = 0;
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= fmt.size())
            BadFormat(fmt, "lone % at the end");
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index:][-][width][.prec]type
        auto readNumber = [&](int& value) {
            // Reads a run of digits into value and tells whether there were any. The counter i
            // moves past the digits.
            bool any = false;
            value = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                value = value * 10 + (fmt[i] - '0');
                // The cap keeps width and precision from overflowing int; a run like "999999"
                // throws.
                if (value > 100000)
                    BadFormat(fmt, "number too large");
                any = true;
                ++i;
            }
            return any;
        };
        int n = 0;
        size_t save = i;
        // Digits count as an index only when a ':' follows. Otherwise i is reset, so "%5d" rereads
        // 5 as the width.
        if (readNumber(n) && i < fmt.size() && fmt[i] == ':') {
            nextArg = static_cast<size_t>(n);
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        readNumber(width);
        int prec = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // A '.' must be followed by digits, so "%.d" throws rather than meaning precision 0.
            if (!readNumber(prec))
                BadFormat(fmt, "precision without digits");
        }
        if (i >= fmt.size())
            BadFormat(fmt, "specifier without type");
        // Setting bit 0x20 lower-cases ASCII letters, so %D, %S, %U and %X work like their
        // lower-case forms.
        char type = static_cast<char>(fmt[i] | 0x20); // d and D alike
        ++i;
        // A missing argument throws, whether it comes from running past the end or from an index
        // that is too high.
        if (nextArg >= count)
            BadFormat(fmt, "missing argument " + std::to_string(nextArg));
        const FormatArg& a = args[nextArg++];
        std::string piece;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (!a.isInt()) {
                std::string why = "%";
                why += type;
                why += " needs an integer";
                BadFormat(fmt, why);
            }
            int64_t v = a.intValue();
            bool neg = false;
            uint64_t mag;
            if (type == 'd') {
                neg = v < 0;
                // Subtracting in unsigned arithmetic gives the magnitude even for INT64_MIN, whose
                // negation does not fit in int64_t.
                mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            } else {
                // %u and %x show the 32-bit pattern of a negative 32-bit value, like the original.
                mag = (v < 0 && v >= INT32_MIN) ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
            }
            std::string digits;
            // Hex digits come out in upper case: 255 with %x gives "FF", and -1 with %x gives
            // "FFFFFFFF".
            const char* hex = "0123456789ABCDEF";
            unsigned base = type == 'x' ? 16 : 10;
            do {
                digits.insert(digits.begin(), hex[mag % base]);
                mag /= base;
            } while (mag != 0);
            // Precision pads digits with zeros before the sign is added, so %.3d of -7 gives
            // "-007". A precision of 0 still prints "0" for zero.
            if (prec > 0 && static_cast<int>(digits.size()) < prec)
                digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
            piece = neg ? "-" + digits : digits;
            break;
        }
        case 's':
            if (a.isInt())
                BadFormat(fmt, "%s needs a text");
            piece = a.text();
            // Precision cuts the text to that many bytes, which can split a multi-byte UTF-8
            // character.
            if (prec >= 0 && static_cast<int>(piece.size()) > prec)
                piece.resize(static_cast<size_t>(prec));
            break;
        default:
            BadFormat(fmt, std::string("unknown type '") + type + "'");
        }
        // Width pads with spaces on the left, or on the right after '-', counting the sign and
        // zeros: %5d of -7 gives "   -7".
        if (static_cast<int>(piece.size()) < width) {
            std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

} // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    // Both overloads pass a pointer and a count, so FormatImpl serves either kind of container.
    return FormatImpl(fmt, args.begin(), args.size());
}

std::string Format(std::string_view fmt, const std::vector<FormatArg>& args)
{
    return FormatImpl(fmt, args.data(), args.size());
}

// ---------------------------------------------------------------- numbers

int64_t Round(double x)
{
    // nearbyint follows the current rounding mode; the program never changes it from to-nearest-even.
    return static_cast<int64_t>(std::nearbyint(x));
}

int FloorMod(int a, int n)
{
    if (n == 0)
        return 0;
    return static_cast<int>(FloorMod64(a, n));
}

int64_t FloorMod64(int64_t a, int64_t n)
{
    if (n == 0)
        return 0;
    // Dividing INT64_MIN by -1 overflows, and any value divided by -1 leaves 0, so that case
    // returns at once.
    if (n == -1)
        return 0;
    int64_t r = a % n;
    // C++ % keeps the dividend's sign, so a remainder of the wrong sign is moved by n: -1 % 12 is
    // -1, which becomes 11.
    if (r != 0 && ((r < 0) != (n < 0)))
        r += n;
    return r;
}

// Truncates towards zero: -7 / 2 gives -3.
int DivOrZero(int a, int b)
{
    if (b == 0)
        return 0;
    if (b == -1 && a == INT32_MIN)
        return INT32_MIN; // the one quotient that does not fit; wraps as the original did
    return a / b;
}

// ---------------------------------------------------------------- random numbers

namespace {
struct RandomState {
    std::mutex mutex;
    // A fixed seed makes runs that never call RandomSeed repeat the same sequence.
    std::mt19937_64 engine{0x4B76696E74617269ull};
    RandomSource source;
};
RandomState& Rnd()
{
    // A function-local static is built on first use, and C++ makes that initialisation safe across
    // threads.
    static RandomState s;
    return s;
}
} // namespace

int Random(int n)
{
    if (n <= 0)
        return 0;
    // The source is copied out and called after the lock is released. A source that calls Random,
    // RandomFloat or SetRandomSource would otherwise deadlock on the non-recursive mutex.
    RandomSource source;
    {
        std::lock_guard lock(Rnd().mutex);
        if (!Rnd().source) {
            std::uniform_int_distribution<int> dist(0, n - 1);
            return dist(Rnd().engine);
        }
        source = Rnd().source;
    }
    // Whatever the source returns is brought into range, so a value of 7 with n = 6 gives 1.
    return FloorMod(source(n), n);
}

double RandomFloat()
{
    {
        std::lock_guard lock(Rnd().mutex);
        if (!Rnd().source)
            return std::uniform_real_distribution<double>(0.0, 1.0)(Rnd().engine);
    }
    // With a source installed, a scripted value of 536870912 gives 0.5, and the result always
    // stays below 1.
    return Random(1 << 30) / double(1 << 30);
}

void RandomSeed(uint64_t seed)
{
    std::lock_guard lock(Rnd().mutex);
    Rnd().engine.seed(seed);
}

RandomSource SetRandomSource(RandomSource source)
{
    std::lock_guard lock(Rnd().mutex);
    std::swap(Rnd().source, source);
    return source;
}

ScopedRandomScript::ScopedRandomScript(std::vector<int> values)
    : values_(std::move(values))
{
    // The source captures this, which is why the class cannot be copied: the lambda must keep
    // pointing at the live object.
    previous_ = SetRandomSource([this](int n) {
        ++calls_;
        if (values_.empty())
            return 0;
        int v = values_[next_];
        next_ = (next_ + 1) % values_.size();
        // Scripted values are taken modulo n with the divisor's sign, so a scripted -1 for
        // Random(6) gives 5.
        return FloorMod(v, n);
    });
}

ScopedRandomScript::~ScopedRandomScript() { SetRandomSource(std::move(previous_)); }

// ---------------------------------------------------------------- colours

Rgb RgbFromBgr(uint32_t bgr)
{
    // The low byte is red, so 0x0000FF gives r = 255. The top byte is ignored.
    return Rgb{static_cast<uint8_t>(bgr & 0xFF), static_cast<uint8_t>((bgr >> 8) & 0xFF),
               static_cast<uint8_t>((bgr >> 16) & 0xFF)};
}

uint32_t BgrFromRgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

uint32_t ArgbFromBgr(uint32_t bgr)
{
    Rgb c = RgbFromBgr(bgr);
    // The alpha byte is always 0xFF, so BGR 0x0000FF becomes 0xFFFF0000.
    return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

uint32_t BgrFromArgb(uint32_t argb)
{
    // The alpha byte of the input is dropped.
    return BgrFromRgb(static_cast<uint8_t>((argb >> 16) & 0xFF), static_cast<uint8_t>((argb >> 8) & 0xFF),
                      static_cast<uint8_t>(argb & 0xFF));
}

// ---------------------------------------------------------------- dates

namespace {
constexpr qint64 kJulianDayOfZero = 2415019; // 1899-12-30
constexpr int64_t kMsPerDay = 86400000;
} // namespace

double EncodeDate(int year, int month, int day)
{
    // QDate rejects a nonexistent day, such as month 13, which is reported as RangeError.
    QDate d(year, month, day);
    if (!d.isValid())
        throw RangeError("invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-"
                         + std::to_string(day));
    return static_cast<double>(d.toJulianDay() - kJulianDayOfZero);
}

double EncodeDateTime(const DateParts& p)
{
    if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 || p.msec < 0
        || p.msec > 999)
        throw RangeError("invalid time");
    double date = EncodeDate(p.year, p.month, p.day);
    double time = ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.msec;
    time /= kMsPerDay;
    // Before 1899-12-30 the date part is negative and the time still counts forwards.
    return date < 0 ? date - time : date + time;
}

DateParts DecodeDateTime(double days)
{
    // Beyond the years 100..9999 (or not a number) there is no date to tell: such a value reads as
    // the day zero, rather than overflowing the conversions below.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        days = 0.0;
    double whole = std::trunc(days);
    // The fraction is read as a forward time of day on either side of zero: -1.5 gives whole -1,
    // frac 0.5, so 12:00 on day -1.
    double frac = std::fabs(days - whole);
    int64_t ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
    // A fraction such as 0.9999999999 rounds to 86400000 ms; it becomes midnight of the next day,
    // away from zero.
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        whole += days < 0 ? -1 : 1;
    }
    QDate d = QDate::fromJulianDay(static_cast<qint64>(whole) + kJulianDayOfZero);
    DateParts p;
    p.year = d.year();
    p.month = d.month();
    p.day = d.day();
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

int DayOfWeek(double days)
{
    // 1899-12-30 was a Saturday (7). A value beyond every date counts as that day (as above).
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        days = 0.0;
    int64_t d = static_cast<int64_t>(std::trunc(days));
    // The +6 lines day 0 up with Saturday: day 0 gives 7, day 1 gives 1 (Sunday), and day -1 gives
    // 6.
    return static_cast<int>(FloorMod64(d + 6, 7)) + 1;
}

// ---------------------------------------------------------------- files

std::string AsciiLower(std::string s)
{
    // Bytes outside A..Z, including UTF-8 sequences, pass through unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st { };
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    if (DirectoryExists(path))
        return true;
    std::string p = path;
    // Trailing slashes are stripped so the parent is found. For "a/b/c/", "a/b" is made first,
    // recursively.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.find_last_of('/');
    // The slash > 0 test stops "/x" from recursing into an empty parent.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash)))
        return false;
    if (::mkdir(p.c_str(), 0777) == 0) {
        ApplySharedFolderMode(p); // group- or world-writable below a shared data root
        return true;
    }
    // Another process may have made the folder meanwhile; that still counts as success if it is a
    // folder.
    return errno == EEXIST && DirectoryExists(p);
}

namespace {
// The entry of folder whose name equals name without regard to case (exact match preferred).
std::string MatchEntry(const std::string& folder, const std::string& name)
{
    // Returns empty when the folder cannot be opened or holds no match.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n(e->d_name);
        if (n == name) {
            found = name;
            break;
        }
        // Among several case variants the smallest name wins, so the choice does not depend on
        // readdir order.
        if (found.empty() && SameTextAscii(n, name))
            found = std::string(n);
        else if (!found.empty() && SameTextAscii(n, name) && std::string(n) < found)
            found = std::string(n); // several case variants: the same choice every time
    }
    ::closedir(dir);
    return found;
}
} // namespace

std::string FindFileCaseInsensitive(const std::string& path)
{
    if (path.empty())
        return {};
    struct stat st { };
    // A path that exists as written is returned unchanged, even if it is a folder.
    if (::stat(path.c_str(), &st) == 0)
        return path;
    // Walk the components, resolving each that does not exist as written.
    std::string result;
    size_t pos = 0;
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string comp = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
        // Empty components from "//" or a leading slash are skipped.
        if (comp.empty())
            continue;
        std::string candidate = result + comp;
        if (::stat(candidate.c_str(), &st) != 0) {
            // "." and ".." are not case-matched; if they do not resolve, there is no path.
            if (comp == "." || comp == "..")
                return {};
            // A relative path starts its search in the current folder.
            std::string match = MatchEntry(result.empty() ? std::string(".") : result, comp);
            if (match.empty())
                return {};
            candidate = result + match;
        }
        result = candidate;
        if (pos <= path.size())
            result += '/';
    }
    // The result keeps a trailing slash only when the input had one.
    if (!path.empty() && path.back() != '/' && !result.empty() && result.back() == '/')
        result.pop_back();
    return result;
}

std::vector<std::string> ListFilesWithExtension(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (dirent* e = ::readdir(dir)) {
        std::string n(e->d_name);
        // A name must be longer than the extension, so a file named just ".lan" is skipped.
        if (n.size() <= ext.size() || !SameTextAscii(std::string_view(n).substr(n.size() - ext.size()), ext))
            continue;
        if (FileExists(base + n))
            names.push_back(n);
    }
    ::closedir(dir);
    // Sorting by bytes makes the order independent of readdir.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kv
