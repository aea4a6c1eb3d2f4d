#pragma once
// The program's text table: every text the user sees that is not a control's own caption.
// The language loader fills it identifier by identifier; the rest of the program reads it.
// Texts are bytes in the language's code page (core/code_page.h converts them for display).

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// A language text: bytes in the code page of the language's character set.
using LangString = std::string;

// An array indexed Low..High whose index is checked: an index outside the range raises
// std::out_of_range instead of reading beside the array.
template <typename T, int Low, int High> class TRangeArray {
    static_assert(Low <= High);

public:
    static constexpr int low = Low;
    static constexpr int high = High;
    static constexpr int count = High - Low + 1;

    constexpr TRangeArray() = default;
    constexpr TRangeArray(std::array<T, count> values)
        : items_(std::move(values))
    { }

    static constexpr bool InRange(int index) { return index >= Low && index <= High; }

    T& operator[](int index) { return items_[Offset(index)]; }
    const T& operator[](int index) const { return items_[Offset(index)]; }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    static constexpr std::size_t Offset(int index)
    {
        if (!InRange(index))
            throw std::out_of_range("index " + std::to_string(index) + " outside " + std::to_string(Low) + ".."
                                    + std::to_string(High));
        return static_cast<std::size_t>(index - Low);
    }

    std::array<T, count> items_{};
};

// Identifiers whose text fills a single text variable LangText<N>.
// clang-format off
#define KV_LANGTEXT_IDENTIFIERS(X)                                                                                                                                                                                                                                                                                                                                                                                                                                                        \
    X(5) X(10) X(12) X(15) X(18) X(21) X(22) X(24) X(38) X(40) X(42) X(44)                                                                                                                                                                                                                                                                                                                                                                                                                \
    X(47) X(80) X(90) X(92) X(93) X(95) X(96) X(97) X(98) X(102) X(137) X(212)                                                                                                                                                                                                                                                                                                                                                                                                            \
    X(213) X(214) X(220) X(221) X(222) X(223) X(224) X(230) X(233) X(234) X(235) X(236)                                                                                                                                                                                                                                                                                                                                                                                                   \
    X(237) X(238) X(240) X(241) X(242) X(243) X(244) X(268) X(269) X(396) X(397) X(398)                                                                                                                                                                                                                                                                                                                                                                                                   \
    X(399) X(406) X(420) X(455) X(456) X(510) X(615) X(805) X(811) X(812) X(813) X(814)                                                                                                                                                                                                                                                                                                                                                                                                   \
    X(816) X(817) X(818) X(819) X(820) X(831) X(832) X(838) X(840) X(942) X(1006) X(1206) X(1502) X(1520)                                                                                                                                                                                                                                                                                                                                                                                               \
    X(1750) X(1752) X(1753) X(1754) X(1755) X(1757) X(1758) X(1760) X(1761) X(1810) X(1815) X(1816)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(1817) X(1818) X(1819) X(1945) X(3190) X(3192) X(3194) X(3196) X(3864) X(4012) X(4020) X(4023)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(4024) X(4026) X(4028) X(4029) X(4032) X(4033) X(4035) X(4036) X(4037) X(4038) X(4039) X(4058)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(4087) X(4108) X(4112) X(4113) X(4300) X(4304) X(4306) X(4312) X(4314) X(4316) X(4318) X(4320)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(4322) X(4324) X(4325) X(4326) X(4328) X(4330) X(4334) X(4340) X(4374) X(4513) X(4515) X(4516)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(4522) X(4523) X(4524) X(4528) X(4529) X(4600) X(4601) X(4604) X(4606) X(4610) X(4612) X(5002)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(5005) X(5006) X(5007) X(5008) X(5010) X(5011) X(5015) X(5016) X(5019) X(5020) X(5021) X(5023)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(5027) X(5030) X(5031) X(5032) X(5033) X(5035) X(5038) X(5040) X(5042) X(5045) X(5050) X(5060)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(5061) X(5062) X(5066) X(5108) X(5110) X(5112) X(5113) X(5114) X(5115) X(5116) X(5117) X(5199)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(5260) X(5261) X(5262) X(5265) X(5270) X(5274) X(5275) X(5309) X(5602) X(5700) X(5702) X(5704)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(6000) X(6001) X(6002) X(6003) X(6004) X(6006) X(6008) X(6010) X(6012) X(6014) X(6015) X(6017)                                                                                                                                                                                                                                                                                                                                                                                       \
    X(6018) X(6020) X(6022) X(                \
                                                                                                        6024) X(6026) X(6028) X(6030) X(6032) X(    \
                                                                                                            6034) X(6052) X(6054) X(                        \
                                                                                                                6060) X(6062) \
    X(                    \
                                                                                                                    6064) X(6066) X(                \
                                                                                                                        6068) X(6070) X(6071) X(6072) X(6073) X(6074) X(6075) X(6076) X(6077) X(6078) X(6079) X(6080) X(6081) X(6090) X(6091)
// clang-format on

#define KV_DECLARE_LANGTEXT(n) extern LangString LangText##n;
KV_LANGTEXT_IDENTIFIERS(KV_DECLARE_LANGTEXT)
#undef KV_DECLARE_LANGTEXT

// Arrays without built-in texts.
extern TRangeArray<LangString, 1, 12> ExerciseNames;                // copied from the exercise actions
extern TRangeArray<LangString, 0, 8> IntervalMenuNames;             // 3171..3179
extern TRangeArray<LangString, 0, 1> LangTexts3001;                 // 3001, 3003
extern TRangeArray<LangString, 0, 5> LangTexts1510;                 // inversion words, 1510..1515
extern TRangeArray<LangString, -26, 12> TransposingInstrumentNames; // element k <- 5660 - k

// Arrays and texts with built-in values (a leading "x" marks a placeholder).
extern TRangeArray<LangString, 0, 2> ItemKindNames;           // 515..517
extern TRangeArray<LangString, 0, 2> NewItemTexts;            // 520..522, text + "..."
extern LangString CustomizedText;                             // 5264
extern TRangeArray<LangString, 0, 2> VoicingNames;            // 366..368
extern TRangeArray<LangString, 0, 2> ProgressionVoicingNames; // 362..364
extern TRangeArray<LangString, 0, 2> KeyOrderNames;           // 1770..1772
extern TRangeArray<LangString, 0, 4> RootChoiceNames;         // 1775..1779
extern TRangeArray<LangString, 0, 3> RemoteColumnTitles;      // elements 1..3: 4705..4707
extern TRangeArray<LangString, 0, 2> RemoteMessageTypeNames;  // 4709..4711
// A text of the arrays above as it is shown: a built-in placeholder loses its "x" mark.
LangString WithoutPlaceholderMark(const LangString& text);

// Named texts of the identifier table that no window owns; they must be there for the full
// load even before the window that shows them is created.
extern LangString StringCountText;                        // 3700
extern TRangeArray<LangString, 0, 5> FretInstrumentNames; // 3702, 3704, ..., 3712
extern TRangeArray<LangString, 0, 3> AccessNames;         // 4130, 4132, 4134, 4135
extern TRangeArray<LangString, 0, 10> InfoBoardTexts;     // 5210..5220
extern TRangeArray<LangString, 0, 11> TipTexts;           // 5024, 5311..5321

// Built-in names that no language file replaces.
extern const TRangeArray<LangString, 0, 127> InstrumentNames; // "0 - Piano 1" .. "127 - Gun Shot"
extern const TRangeArray<LangString, 0, 127> DrumNames;       // by note on the percussion channel

// The kind of definitions item an exercise asks for, by exercise 1..12: an index into
// ItemKindNames and NewItemTexts (0 intervals, 1 chords, 2 scales), -1 none.
extern const TRangeArray<int32_t, 1, 12> ItemKindOfExercise;

// The decimal text of Value, with "+" in front when it is above 0.
std::string SignedIntToStr(int Value);

// The two texts the main window presets before any language file is read.
inline constexpr const char* PresetErrorText = "Error";
inline constexpr const char* PresetFileMissingText = "File does not exist:";
void PresetLangTexts();

// The text variable LangText<identifier>, or nullptr when there is none of that number.
LangString* LangTextVariable(int identifier);
// Every identifier that has a text variable, ascending.
const std::vector<int>& LangTextIdentifiers();

// Puts the whole table back to its state at program start (the presets and built-in values,
// everything else empty). The program calls it at start and at its end.
void ResetTextTable();

} // namespace kv
