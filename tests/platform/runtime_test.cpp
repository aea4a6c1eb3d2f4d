/*
 * Tests the runtime helpers. These are a typed Format that accepts only its own set of specifiers
 * and throws FormatError for anything else, half-to-even rounding, floor modulo and zero-safe
 * division, and range-checked indexing. There is also a seedable random source that a scripted
 * sequence can replace, BGR, RGB and ARGB colour conversions, and day-number dates with a
 * fractional time of day. Case-insensitive file lookup is checked in a temporary folder tree.
 * Table-driven tests stream the failing input so the failing case is named.
 */
#include "platform/runtime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fstream>

namespace kv {
namespace {

TEST(Format, FormatsIntegersTextsPercentAndWidths)
{
    // One row per check: the format text, its arguments and the exact expected result.
    struct Case {
        const char* fmt;
        std::vector<FormatArg> args;
        const char* want;
    };
    // %N:s picks argument N by index, so "%1:s %0:s" swaps them; %x prints upper-case hex, and %u
    // reads -1 as a 32-bit unsigned value.
    const Case cases[] = {
        {"%d questions", {12}, "12 questions"},
        {"%s: %s", {"No such file", "Users.da5"}, "No such file: Users.da5"},
        {"100%%", {}, "100%"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"[%.3d]", {7}, "[007]"},
        {"[%.3d]", {-7}, "[-007]"},
        {"[%6s]", {"ab"}, "[    ab]"},
        {"[%-6s]", {"ab"}, "[ab    ]"},
        {"[%.2s]", {"abcdef"}, "[ab]"},
        {"%1:s %0:s", {"world", "hello"}, "hello world"},
        {"%x", {255}, "FF"},
        {"%u", {-1}, "4294967295"},
        {"%d", {INT64_MIN}, "-9223372036854775808"},
        {"%D%%", {5}, "5%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.fmt, c.args), c.want) << c.fmt;
}

TEST(Format, RejectsMismatchedOrMalformedSpecifiers)
{
    // The argument type must match the specifier, so text for %d and a number for %s both throw,
    // as does a missing argument.
    EXPECT_THROW(Format("%d", {"text"}), FormatError);
    EXPECT_THROW(Format("%s", {5}), FormatError);
    EXPECT_THROW(Format("%d and %d", {5}), FormatError);
    // A lone % at the end is malformed rather than printed as it stands.
    EXPECT_THROW(Format("50%", {}), FormatError);
    EXPECT_THROW(Format("%n", {1}), FormatError); // no printf specifiers get through
    // Star widths, a precision dot without digits and oversized widths are all refused.
    EXPECT_THROW(Format("%*d", {1, 2}), FormatError);
    EXPECT_THROW(Format("%.d", {1}), FormatError);
    EXPECT_THROW(Format("%99999999d", {1}), FormatError);
    // A language text with a printf-style exploit is just an error, never memory access.
    EXPECT_THROW(Format("%s%s%s%s%s", {"a"}), FormatError);
}

TEST(Numbers, RoundHalvesToEven)
{
    // Exact halves go to the even neighbour for both signs; other values go to the nearest
    // integer, e.g. -7.6 to -8.
    const std::pair<double, int64_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-7.6, -8},
    };
    for (auto [x, want] : cases)
        EXPECT_EQ(Round(x), want) << x;
}

TEST(Numbers, FloorModHasTheSignOfTheDivisor)
{
    // The result takes the divisor's sign: -1 mod 12 is 11 and 5 mod -3 is -1, while a zero
    // divisor and INT32_MIN mod -1 both give 0.
    EXPECT_EQ(FloorMod(-1, 12), 11);
    EXPECT_EQ(FloorMod(-12, 12), 0);
    EXPECT_EQ(FloorMod(-13, 12), 11);
    EXPECT_EQ(FloorMod(13, 12), 1);
    EXPECT_EQ(FloorMod(5, -3), -1);
    EXPECT_EQ(FloorMod(5, 0), 0);
    EXPECT_EQ(FloorMod(INT32_MIN, -1), 0);
    // A zero divisor gives 0 rather than a fault.
    EXPECT_EQ(DivOrZero(7, 2), 3);
    EXPECT_EQ(DivOrZero(-7, 2), -3); // truncates like div
    EXPECT_EQ(DivOrZero(7, 0), 0);
}

TEST(Numbers, CheckedAtThrowsOutsideTheRange)
{
    int table[3] = {1, 2, 3};
    EXPECT_EQ(CheckedAt(table, 2), 3);
    // Both one past the end and a negative index throw RangeError.
    EXPECT_THROW(CheckedAt(table, 3), RangeError);
    EXPECT_THROW(CheckedAt(table, -1), RangeError);
    std::vector<int> v{4};
    // CheckedAt returns a reference, so the element can be assigned through it.
    CheckedAt(v, 0) = 9;
    EXPECT_EQ(v[0], 9);
}

TEST(RandomNumbers, StayInRangeAndGiveZeroForEmptyRanges)
{
    RandomSeed(1);
    // A range of zero or below yields 0 instead of failing.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    bool seen[7] = {};
    // With seed 1, 2000 draws must hit each of the 7 values at least once.
    for (int i = 0; i < 2000; ++i) {
        int r = Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        seen[r] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    double f = RandomFloat();
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
}

TEST(RandomNumbers, SameSeedSameSequence)
{
    RandomSeed(42);
    std::vector<int> a, b;
    for (int i = 0; i < 20; ++i)
        a.push_back(Random(1000));
    RandomSeed(42);
    for (int i = 0; i < 20; ++i)
        b.push_back(Random(1000));
    EXPECT_EQ(a, b);
}

TEST(RandomNumbers, ScriptedSourceRepeatsItsValuesModuloN)
{
    {
        ScopedRandomScript script({3, 10, -1});
        EXPECT_EQ(Random(5), 3);
        EXPECT_EQ(Random(5), 0); // 10 mod 5
        EXPECT_EQ(Random(5), 4); // -1 floor mod 5
        EXPECT_EQ(Random(5), 3); // starts again
        EXPECT_EQ(Random(0), 0); // an empty range never asks the script
        // calls() counts only draws that consulted the script, four here, since Random(0) skipped
        // it.
        EXPECT_EQ(script.calls(), 4);
    }
    // Leaving the scope restores the seeded generator, shown by equal seeds giving equal draws.
    RandomSeed(7);
    int r = Random(1000000); // the built-in generator is back
    RandomSeed(7);
    EXPECT_EQ(Random(1000000), r);
}

TEST(Colours, BgrNumbersSwapRedAndBlue)
{
    // A BGR number keeps red in its low byte, so 0x0000FF is pure red.
    EXPECT_EQ(RgbFromBgr(0x0000FF), (Rgb{255, 0, 0}));
    EXPECT_EQ(RgbFromBgr(0x00A0D0E8), (Rgb{0xE8, 0xD0, 0xA0}));
    EXPECT_EQ(RgbFromBgr(0x02AFD3AF), (Rgb{0xAF, 0xD3, 0xAF})); // palette flag ignored
    EXPECT_EQ(BgrFromRgb(255, 0, 0), 0x0000FFu);
    // ArgbFromBgr sets alpha to 0xFF; BgrFromArgb drops alpha and swaps the colour bytes back.
    EXPECT_EQ(ArgbFromBgr(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(BgrFromArgb(0xFF123456), 0x563412u);
}

TEST(Dates, DaysSince18991230)
{
    // Day numbers count whole days from the zero day, negative before it; the fraction is the time
    // of day.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    DateParts p{2024, 2, 29, 18, 30, 15, 250};
    double d = EncodeDateTime(p);
    // 18:30:15.250 is 66615.25 s, and dividing by 86400 gives about 0.771 of a day added to the
    // day number.
    EXPECT_NEAR(d, 45351.0 + (18 * 3600 + 30 * 60 + 15.25) / 86400.0, 1e-9);
    EXPECT_EQ(DecodeDateTime(d), p);
    // Before the zero day the fraction still counts forwards: -1.25 is 1899-12-29 06:00.
    EXPECT_EQ(DecodeDateTime(-1.25), (DateParts{1899, 12, 29, 6, 0, 0, 0}));
    // The sign covers only the day: -1.25 is day -1 plus a quarter day, and encoding gives the
    // same value back.
    EXPECT_EQ(EncodeDateTime(DateParts{1899, 12, 29, 6, 0, 0, 0}), -1.25);
    // A time that rounds up to midnight moves to the next day.
    EXPECT_EQ(DecodeDateTime(1.0 - 1e-10), (DateParts{1899, 12, 31, 0, 0, 0, 0}));
    // DayOfWeek numbers Sunday as 1, so the zero day, a Saturday, is 7 and day -1 is 6.
    EXPECT_EQ(DayOfWeek(0), 7);                        // a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2); // a Monday
    EXPECT_EQ(DayOfWeek(-1), 6);
    // An impossible day or hour 24 throws RangeError rather than rolling over.
    EXPECT_THROW(EncodeDate(2023, 2, 29), RangeError);
    EXPECT_THROW(EncodeDateTime(DateParts{2023, 1, 1, 24, 0, 0, 0}), RangeError);
}

TEST(Dates, AValueBeyondEveryDateReadsAsTheDayZero)
{
    // A stored time from outside may hold anything; it never overflows a conversion.
    for (double v : {1e300, -1e300, 1e19, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Huge, infinite and NaN values all decode to the zero day and its weekday.
        EXPECT_EQ(DecodeDateTime(v), (DateParts{1899, 12, 30, 0, 0, 0, 0})) << v;
        EXPECT_EQ(DayOfWeek(v), 7) << v;
    }
}

// Builds a tree with mixed-case names and an unrelated extension, so lookups must ignore case and
// filter by extension.
class FileLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(ForceDirectories(root + "Language/Sub"));
        touch(root + "Language/English.LAN");
        touch(root + "Language/Deutsch.lan");
        touch(root + "Language/readme.txt");
        touch(root + "Language/Sub/X.HiS");
    }
    static void touch(const std::string& p) { std::ofstream(p) << "x"; }
    QTemporaryDir dir;
    std::string root;
};

TEST_F(FileLookup, FindsFilesWhateverTheirCase)
{
    EXPECT_EQ(FindFileCaseInsensitive(root + "Language/English.LAN"), root + "Language/English.LAN");
    EXPECT_EQ(FindFileCaseInsensitive(root + "Language/english.lan"), root + "Language/English.LAN");
    // Every path component is matched regardless of case, folders included, and the result carries
    // the stored case.
    EXPECT_EQ(FindFileCaseInsensitive(root + "language/sub/x.his"), root + "Language/Sub/X.HiS");
    // A missing file, a missing folder or an empty path gives an empty string.
    EXPECT_EQ(FindFileCaseInsensitive(root + "Language/French.lan"), "");
    EXPECT_EQ(FindFileCaseInsensitive(root + "Nowhere/English.lan"), "");
    EXPECT_EQ(FindFileCaseInsensitive(""), "");
}

TEST_F(FileLookup, ListsFilesByExtensionWithoutRegardToCase)
{
    // Names come back without the folder, in the order Deutsch then English, keeping their stored
    // case; readme.txt and the sub-folder are left out.
    EXPECT_EQ(ListFilesWithExtension(root + "Language", ".lan"),
              (std::vector<std::string>{"Deutsch.lan", "English.LAN"}));
    EXPECT_TRUE(ListFilesWithExtension(root + "Missing", ".lan").empty());
    EXPECT_TRUE(FileExists(root + "Language/readme.txt"));
    // FileExists is false for a folder, which only DirectoryExists accepts.
    EXPECT_FALSE(FileExists(root + "Language"));
    EXPECT_TRUE(DirectoryExists(root + "Language"));
    EXPECT_TRUE(SameTextAscii("Setting.DA5", "setting.da5"));
    EXPECT_EQ(AsciiLower("AbC.LAN"), "abc.lan");
}

} // namespace
} // namespace kv
