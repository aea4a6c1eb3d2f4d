/*
 * Turns a language file into texts for the program: LoadLanguage opens the file, feeds 64 KiB
 * chunks through TLanguageLineSplitter, classifies each line with ParseLanguageLine and hands each
 * entry to the identifier table's targets in every group it serves. After a load that includes the
 * main group, DeriveLanguageTexts builds the texts composed from others (menu captions, inversion
 * names, suffixes). The formatting helpers wrap the checked Format so a bad translation shows its
 * raw text. The file helpers find language files by name in a folder, preferring an exact match
 * over one that differs only in case.
 */
#include "core/language_loader.h"

#include "core/code_page.h"
#include "core/definitions.h"
#include "core/tone_naming.h"
#include "core/settings.h"
#include "core/texts_fallback.h"
#include "platform/dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kv {

// ---- Lines ---------------------------------------------------------------------------------

bool ParseLanguageIdentifier(std::string_view text, int& identifier)
{
    // Only spaces are skipped, not tabs, and trailing blanks are not allowed, so "12 =x" is not an
    // identifier.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // "$" must follow the sign: "-$1F" gives -31, while "$-1F" fails at the "-".
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // A text of only blanks, a sign or "$" has no digits and is rejected here.
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * base + digit;
        // The bound is INT_MAX + 1 so that "-2147483648" still parses. Checking after every digit
        // keeps value * base far from overflowing long long.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        value = -value;
    // Catches the positive case: "2147483648" passed the loop bound but exceeds INT_MAX.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return false;
    identifier = static_cast<int>(value);
    return true;
}

TLanguageLine ParseLanguageLine(std::string_view line)
{
    TLanguageLine result;
    if (line.empty() || line.front() == ';')
        return result;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return result;
    // This is checked before the identifier, so a line whose "=" sits at index 255 or later is
    // TooLong even if its identifier would be invalid.
    if (eq >= static_cast<std::size_t>(LanguageIdentifierFieldLength)) {
        result.Kind = TLanguageLineKind::TooLong;
        return result;
    }
    int id = 0;
    // A negative or too large identifier is silently skipped, unlike an overlong field, which
    // stops reading.
    if (!ParseLanguageIdentifier(line.substr(0, eq), id) || id < 0 || id >= LanguageIdentifierLimit)
        return result;
    result.Kind = TLanguageLineKind::Entry;
    result.Identifier = id;
    // The text is everything after the first "=", untrimmed, including any further "=" and
    // trailing blanks.
    result.Text = LangString(line.substr(eq + 1));
    return result;
}

// ---- Formatting ----------------------------------------------------------------------------

namespace {

// One placeholder: "%" [flags "-"] [width] ["." precision] type.
struct TPlaceholder {
    bool leftAlign = false;
    int width = 0;
    int precision = -1;
    char type = 0;
};

// Parses the placeholder that starts after the "%" at Text[i]; moves i behind it.
bool ReadPlaceholder(const LangString& text, std::size_t& i, TPlaceholder& p)
{
    // An argument index ("%1:s") comes first; digits without a colon are the width.
    std::size_t digits = i;
    // In "%1:s" the index and colon are skipped. In "%10d" there is no colon, so i stays put and
    // the same digits are read again below as the width.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits > i && digits < text.size() && text[digits] == ':')
        i = digits + 1;
    if (i < text.size() && text[i] == '-') {
        p.leftAlign = true;
        ++i;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Width and precision are capped at 1000, so long digit runs cannot overflow int.
        p.width = std::min(p.width * 10 + (text[i] - '0'), 1000);
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        p.precision = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            p.precision = std::min(p.precision * 10 + (text[i] - '0'), 1000);
            ++i;
        }
    }
    if (i >= text.size())
        return false;
    // Upper-case "D" and "S" are folded to lower case; any other type letter makes the text
    // malformed.
    char t = text[i++];
    if (t == 'D')
        t = 'd';
    if (t == 'S')
        t = 's';
    if (t != 'd' && t != 's')
        return false;
    p.type = t;
    return true;
}

} // namespace

// "%%" is an escaped percent and adds nothing. For "%d of %-5s, 100%%" the result is "ds".
bool LanguageFormatPlaceholders(const LangString& text, std::string& placeholders)
{
    placeholders.clear();
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < text.size() && text[i] == '%') {
            ++i;
            continue;
        }
        TPlaceholder p;
        if (!ReadPlaceholder(text, i, p))
            return false;
        placeholders.push_back(p.type);
    }
    return true;
}

LangString FormatLanguageText(const LangString& format, const std::vector<TLanguageArgument>& arguments)
{
    try {
        // Only FormatError is caught; any other exception from Format reaches the caller.
        return Format(format, arguments);
    } catch (const FormatError&) {
        return format;
    }
}

TLanguageSetter FormattedTarget(std::vector<TLanguageArgument> arguments, TLanguageSetter set)
{
    // The arguments are held in the closure, so every later language load formats its new text
    // with the same values.
    return [arguments = std::move(arguments), set = std::move(set)](const LangString& text) {
        set(FormatLanguageText(text, arguments));
    };
}

// ---- Derived texts -------------------------------------------------------------------------

std::array<LangString, 18> AddIntervalMenuCaptions()
{
    // Layout: index 8 is the unison item. k = 1..8 fill indices 7 down to 0 with text 3194 and
    // indices 10 up to 17 with text 3196. Index 9 is never written.
    std::array<LangString, 18> items;
    items[8] = IntervalMenuNames[0];
    for (int k = 1; k <= 8; ++k) {
        items[static_cast<std::size_t>(8 - k)] = FormatLanguageText(LangText3194, {FormatArg(IntervalMenuNames[k])});
        items[static_cast<std::size_t>(9 + k)] = FormatLanguageText(LangText3196, {FormatArg(IntervalMenuNames[k])});
    }
    return items;
}

LangString AnswerTimeLimitCaption(int seconds) { return FormatLanguageText(LangText4529, {FormatArg(seconds)}); }

void DeriveInversionNamesAndSuffixes(TDefinitionsTable& definitions)
{
    // Items with a zero count are empty and keep their name.
    for (int e = 0; e < kMaxItems; ++e) {
        if (definitions.Inversions.counts[e] == 0)
            continue;
        const TChordEntry& entry = definitions.Inversions.entries[e];
        const int chord = entry.tones[0].chord; // 255: no chord named
        const int inversion = entry.tones[1].chord;
        // The chord byte 255 fails the kMaxItems test, so such items keep their name, as do
        // inversions outside the 1510 array.
        if (chord >= kMaxItems || !LangTexts1510.InRange(inversion))
            continue;
        SetNameText(definitions.Inversions.names[e],
                    NameText(definitions.Chords.names[chord]) + " (" + LanguageLowerCase(LangTexts1510[inversion])
                        + ")");
    }
    // Suffixes 0 and 1 are not derived from chord names here.
    for (int i = 2; i < kChordSuffixCount; ++i)
        ChordSuffixes[static_cast<std::size_t>(i)] = NameText(
            definitions.Chords.names[SuffixChordTypes[static_cast<std::size_t>(i)]]);
}

void DeriveLanguageTexts(TLanguageHost& MainForm)
{
    // 1. The exercise menu's information board.
    MainForm.BuildInfoBoard();

    // 2. Exercise names from the main window's exercise actions.
    for (int n = 1; n <= 12; ++n) {
        LangString caption, hint;
        // When the main window has no such action, ExerciseNames[n] keeps its previous text.
        if (MainForm.ExerciseActionTexts(n, caption, hint)) {
            MainForm.SetSetupExerciseAction(n, caption, hint);
            ExerciseNames[n] = caption;
        }
    }

    // 3. The tuning menu.
    MainForm.UpdateTuningMenu();

    // 4. The answer-time-limit menu, from its second item on.
    std::vector<int> tags = MainForm.AnswerTimeLimitTags();
    // Starts at 1 because item 0 is the no-limit item and keeps its own caption.
    for (std::size_t i = 1; i < tags.size(); ++i)
        MainForm.SetAnswerTimeLimitCaption(static_cast<int>(i), AnswerTimeLimitCaption(tags[i]));

    // 5. The add-interval menu.
    MainForm.SetAddIntervalMenu(AddIntervalMenuCaptions());

    // 6 and 7. Inversion names and chord-quality suffixes.
    DeriveInversionNamesAndSuffixes(Definitions);
}

// ---- The loader ----------------------------------------------------------------------------

void TLanguageHost::ShowLanguageMessage(const LangString& text, const LangString& caption, bool error)
{
    MessageBox(text, caption, MsgButtons::Ok, error ? MsgIcon::Error : MsgIcon::None);
}

void InstallTextTableAsCoreTextSource()
{
    // An identifier with no text-table variable yields an empty string, not a failure.
    SetCoreTextSource([](int id) -> std::string {
        const LangString* text = LangTextVariable(id);
        return text ? *text : std::string();
    });
}

namespace {

class TLanguageReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

bool LoadLanguage(TLanguageHost& MainForm, const std::string& FileName, uint8_t Flags, const TIdentifierTable& table)
{
    InstallTextTableAsCoreTextSource();

    const QString path = QString::fromStdString(FileName);
    QFile file(path);
    // The file is opened before anything is cleared: a missing file changes nothing.
    if (FileName.empty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        MainForm.ShowLanguageMessage(LangText5010 + "\n\n" + DisplayToLanguage(path), LangText5005, true);
        return false;
    }

    const bool full = (Flags & LanguageGroupMain) != 0;
    // Settings and microphone texts are applied only while those windows exist; otherwise their
    // targets could point at controls that are gone.
    const bool settings = (Flags & LanguageGroupSettings) != 0 && MainForm.SettingsDialogOpen();
    const bool microphone = (Flags & LanguageGroupMicrophoneWizard) != 0 && MainForm.MicrophoneWizardCreated();
    // Only a load that includes the main group clears the board, which DeriveLanguageTexts
    // rebuilds afterwards.
    if (full)
        MainForm.ClearInfoLines();

    long lineNumber = 0;
    auto handle = [&](std::string_view text) {
        ++lineNumber;
        TLanguageLine line = ParseLanguageLine(text);
        // Throwing ends reading at this line. Texts already applied stay, so a faulty file leaves
        // a mix of old and new texts.
        if (line.Kind == TLanguageLineKind::TooLong)
            throw TLanguageReadError("Line " + std::to_string(lineNumber) + ": no \"=\" within the first "
                                     + std::to_string(LanguageIdentifierFieldLength) + " characters.");
        if (line.Kind != TLanguageLineKind::Entry)
            return;
        // One line may reach up to three groups, each through its own targets.
        if (full)
            table.Apply(LanguageGroupMain, line.Identifier, line.Text);
        if (settings)
            table.Apply(LanguageGroupSettings, line.Identifier, line.Text);
        if (microphone)
            table.Apply(LanguageGroupMicrophoneWizard, line.Identifier, line.Text);
    };

    try {
        TLanguageLineSplitter splitter;
        for (;;) {
            // An empty chunk means either end of file or a read failure; file.error() tells them
            // apart.
            QByteArray chunk = file.read(64 * 1024);
            if (chunk.isEmpty()) {
                if (file.error() != QFileDevice::NoError)
                    throw TLanguageReadError(file.errorString().toStdString());
                break;
            }
            splitter.Feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), handle);
        }
        // Flushes a last line that has no line end. It is skipped when an exception left the loop
        // early.
        splitter.Finish(handle);
    } catch (const std::exception& e) {
        // A read error is shown without a caption or error icon, and the function still returns
        // true.
        MainForm.ShowLanguageMessage(std::string("Error loading language file\n") + e.what(), std::string(), false);
    }
    file.close();

    // Derivation runs even after a read error, so composed texts follow whatever was loaded.
    if (full)
        DeriveLanguageTexts(MainForm);
    return true;
}

bool LoadLanguage(TLanguageHost& MainForm, const std::string& FileName, uint8_t Flags)
{
    return LoadLanguage(MainForm, FileName, Flags, LanguageIdentifierTable());
}

// ---- Language files ------------------------------------------------------------------------

bool IsPlainLanguageName(const std::string& language)
{
    // These checks let a name from the settings never leave the language folder or carry control
    // bytes into a path.
    if (language.empty() || language == "." || language == "..")
        return false;
    for (unsigned char c : language)
        if (c == '/' || c == '\\' || c < 32 || c == 0x7F)
            return false;
    return true;
}

namespace {

std::string FolderWithSlash(const std::string& folder)
{
    // An empty folder stays empty, so file names are then used on their own, without any folder in
    // front.
    return (folder.empty() || folder.back() == '/') ? folder : folder + "/";
}

// The stored (Windows-1252) form of a name found on disk; names that are not Latin-1 stay as
// they are.
std::string StoredName(const std::string& fileName)
{
    // Names are decoded as UTF-8. Any character above 0xFF or an invalid sequence (replacement
    // character) keeps the original bytes.
    const QString s = QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
    for (QChar c : s)
        if (c.unicode() > 0xFF || c == QChar::ReplacementCharacter)
            return fileName;
    return s.toLatin1().toStdString();
}

// Assumes a four-character extension such as ".LAN". Callers ensure the name is longer than four
// bytes.
std::string WithoutExtension(const std::string& fileName) { return fileName.substr(0, fileName.size() - 4); }

} // namespace

std::vector<std::string> ListLanguages(const std::string& languagePath)
{
    std::vector<std::string> languages;
    for (const std::string& name : ListFilesWithExtension(FolderWithSlash(languagePath), ".lan"))
        if (name.size() > 4)
            languages.push_back(StoredName(WithoutExtension(name)));
    // Case-insensitive sort on the Latin-1 form, so "english" and "English" sort next to each
    // other.
    std::sort(languages.begin(), languages.end(), [](const std::string& a, const std::string& b) {
        return QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size()))
                   .compare(QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive)
            < 0;
    });
    // Removes repeated identical names, as when files differ only in the case of their extension
    // (English.LAN and English.lan).
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

std::string FindLanguageFile(const std::string& languagePath, const std::string& language)
{
    if (!IsPlainLanguageName(language))
        return {};
    const std::string folder = FolderWithSlash(languagePath);
    const QString wanted = QString::fromStdString(LanguageFileBaseName(language));
    std::string caseless;
    for (const std::string& name : ListFilesWithExtension(folder, ".lan")) {
        if (name.size() <= 4)
            continue;
        const QString base = QString::fromStdString(WithoutExtension(name));
        // An exact match returns at once. The first match that differs only in case is kept in
        // case no exact match follows.
        if (base == wanted)
            return folder + name;
        if (caseless.empty() && base.compare(wanted, Qt::CaseInsensitive) == 0)
            caseless = folder + name;
    }
    return caseless;
}

std::string LanguageFileForSettings(const std::string& languagePath, std::string& language)
{
    std::string file = FindLanguageFile(languagePath, language);
    if (!file.empty())
        return file;
    // The caller's language is overwritten, so the settings end up naming the language actually
    // used.
    language = DefaultLanguage;
    file = FindLanguageFile(languagePath, language);
    if (!file.empty())
        return file;
    // This path is returned even when no such file exists, so LoadLanguage's error message names
    // the expected file.
    return FolderWithSlash(languagePath) + "English.LAN";
}

bool LoadSettingsLanguage(TLanguageHost& MainForm, const std::string& languagePath, std::string& language,
                          int fontCharset, const TIdentifierTable& table)
{
    // The code page is set before loading so that the loaded texts are shown with the charset's
    // code page.
    SetLanguageCodePage(CodePageOfCharset(fontCharset));
    const std::string file = LanguageFileForSettings(languagePath, language);
    return LoadLanguage(MainForm, file, LanguageGroupsAll, table);
}

} // namespace kv
