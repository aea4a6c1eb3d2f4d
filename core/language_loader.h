#pragma once
// The language loader: reads a language file ("<identifier>=<text>" lines) and hands each text
// to the targets of its identifier in the identifier table; after a full load it derives the
// texts that are built from others.

#include "core/identifier_table.h"
#include "core/text_table.h"
#include "platform/runtime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// ---- Lines ---------------------------------------------------------------------------------

// Identifiers from this number upwards are ignored: every text has an identifier below it (a new text
// takes a free one there).
inline constexpr int LanguageIdentifierLimit = 6100;
// The first "=" of a line must stand within this many characters.
inline constexpr int LanguageIdentifierFieldLength = 255;

enum class TLanguageLineKind {
    Skip,    // empty, comment, no "=", identifier not a number or out of range
    Entry,   // an identifier and its text
    TooLong, // the first "=" stands beyond the 255th character: reading stops with an error
};

struct TLanguageLine {
    TLanguageLineKind Kind = TLanguageLineKind::Skip;
    int Identifier = 0;
    LangString Text;
};

// Reads an identifier: optional blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits, and nothing else. False when it is not such a number or overflows.
bool ParseLanguageIdentifier(std::string_view text, int& identifier);

// Classifies one line (without its line end).
TLanguageLine ParseLanguageLine(std::string_view line);

// Splits a byte stream into lines ended by CR LF, LF or a lone CR; a last line without an end
// is a line too.
class TLanguageLineSplitter {
public:
    // Appends bytes; every line completed by them is passed to Emit.
    template <typename F> void Feed(std::string_view bytes, F&& onLine)
    {
        for (char c : bytes) {
            if (skipLineFeed_) {
                skipLineFeed_ = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r' || c == '\n') {
                skipLineFeed_ = c == '\r';
                onLine(std::string_view(pending_));
                pending_.clear();
            } else {
                pending_.push_back(c);
            }
        }
    }
    template <typename F> void Finish(F&& onLine)
    {
        if (!pending_.empty())
            onLine(std::string_view(pending_));
        pending_.clear();
        skipLineFeed_ = false;
    }

private:
    std::string pending_;
    bool skipLineFeed_ = false;
};

// ---- Formatting ----------------------------------------------------------------------------

using TLanguageArgument = FormatArg;

// Formats a language text with the arguments the program passes, through the checked Format.
// A text whose placeholders do not fit the arguments is returned as it stands, so a faulty
// translation shows its text instead of failing or reading garbage.
LangString FormatLanguageText(const LangString& format, const std::vector<TLanguageArgument>& arguments);

// The placeholders of a text, in order, as 'd'/'s' (as in TLanguageIdentifierInfo); false when
// the text holds a malformed or unsupported placeholder.
bool LanguageFormatPlaceholders(const LangString& text, std::string& placeholders);

// A target that takes its text formatted with fixed arguments (for example the replay-limit
// items that show identifier 5186 formatted with 2 and with 3).
TLanguageSetter FormattedTarget(std::vector<TLanguageArgument> arguments, TLanguageSetter set);

// ---- Derived texts -------------------------------------------------------------------------

// The 18 captions of the add-interval menu (item 9 is the separator and stays empty).
std::array<LangString, 18> AddIntervalMenuCaptions();
// The caption of an answer-time-limit item of Seconds.
LangString AnswerTimeLimitCaption(int seconds);
// Inversion names ("<chord name> (<inversion word>)") of every inversion item whose first tone
// names a chord, and the chord-quality suffixes 2..18 from the chord names. Chord and inversion
// bytes from data that lie outside 0..119 and 0..5 leave that item's name as it is.
void DeriveInversionNamesAndSuffixes(TDefinitionsTable& definitions);

// ---- The loader ----------------------------------------------------------------------------

// What the loader needs of the main window. The default bodies do nothing (the message goes to
// the dialogs wrapper), so a window that does not exist yet simply is not served.
class TLanguageHost {
public:
    virtual ~TLanguageHost() = default;

    virtual bool SettingsDialogOpen() const { return false; }
    virtual bool MicrophoneWizardCreated() const { return false; }

    // A message box (Error: with the error icon); texts are bytes in the language's code page.
    virtual void ShowLanguageMessage(const LangString& text, const LangString& caption, bool error);

    // The exercise menu's information board.
    virtual void ClearInfoLines() { }
    virtual void BuildInfoBoard() { }
    // Caption and hint of the main window's exercise action 1..12; false when there is none.
    virtual bool ExerciseActionTexts(int /*exercise*/, LangString& /*caption*/, LangString& /*hint*/) const
    {
        return false;
    }
    // The setup window's exercise action takes them over.
    virtual void SetSetupExerciseAction(int /*exercise*/, const LangString& /*caption*/, const LangString& /*hint*/) { }
    // The tuning menu takes the texts of the 13 tunings.
    virtual void UpdateTuningMenu() { }
    // Tags (seconds) of the items of the answer-time-limit menu, item 0 the no-limit item.
    virtual std::vector<int> AnswerTimeLimitTags() const { return {}; }
    virtual void SetAnswerTimeLimitCaption(int /*item*/, const LangString& /*caption*/) { }
    virtual void SetAddIntervalMenu(const std::array<LangString, 18>& /*captions*/) { }
};

// Reads the language file FileName for the groups of Flags (1 main, 2 settings dialog,
// 4 microphone wizard). False only when the file cannot be opened (nothing is changed then).
bool LoadLanguage(TLanguageHost& MainForm, const std::string& FileName, uint8_t Flags, const TIdentifierTable& table);
bool LoadLanguage(TLanguageHost& MainForm, const std::string& FileName, uint8_t Flags);

// Lets the data layer's texts (CoreText) come from the text table. LoadLanguage does it itself.
void InstallTextTableAsCoreTextSource();

// The steps after a full load (also run after reading stopped on an error).
void DeriveLanguageTexts(TLanguageHost& MainForm);

// ---- Language files ------------------------------------------------------------------------

inline constexpr const char* DefaultLanguage = "English";

// Language names are as the settings store them (Windows-1252 bytes); paths are file-system
// names (UTF-8).

// True when Language can name a file of the language folder: not empty, no folder separator,
// not "." or "..", no control characters.
bool IsPlainLanguageName(const std::string& language);
// The language file of Language in LanguagePath, found whatever the case of its extension (an
// exact name wins over one that differs in case); empty when Language is not a plain name or
// there is no such file. Language is never used as a path.
std::string FindLanguageFile(const std::string& languagePath, const std::string& language);
// The languages of LanguagePath: the names of its ".LAN" files (any case), sorted.
std::vector<std::string> ListLanguages(const std::string& languagePath);
// The file to load for the settings' language: the language's file when it exists, else
// Language becomes "English" and its file is returned (the path it should have when even that
// one is missing, so the message names it).
std::string LanguageFileForSettings(const std::string& languagePath, std::string& language);

// The language part of applying the settings at start-up: Language becomes "English" when it names
// no language file of LanguagePath, the texts' code page follows FontCharset, and the file is
// loaded for every group (flags 255). Returns LoadLanguage's result.
bool LoadSettingsLanguage(TLanguageHost& MainForm, const std::string& languagePath, std::string& language,
                          int fontCharset, const TIdentifierTable& table = LanguageIdentifierTable());

} // namespace kv
