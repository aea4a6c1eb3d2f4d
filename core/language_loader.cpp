#include "core/language_loader.h"

#include "core/code_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kv {

// ---- Lines ---------------------------------------------------------------------------------

bool ParseLanguageIdentifier(std::string_view text, int& identifier)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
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
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        value = -value;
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
    if (eq >= static_cast<std::size_t>(LanguageIdentifierFieldLength)) {
        result.Kind = TLanguageLineKind::TooLong;
        return result;
    }
    int id = 0;
    if (!ParseLanguageIdentifier(line.substr(0, eq), id) || id < 0 || id >= LanguageIdentifierLimit)
        return result;
    result.Kind = TLanguageLineKind::Entry;
    result.Identifier = id;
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
    if (i < text.size() && text[i] == '-') {
        p.leftAlign = true;
        ++i;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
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

}  // namespace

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
    LangString out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out.push_back(format[i++]);
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        TPlaceholder p;
        if (!ReadPlaceholder(format, i, p) || next >= arguments.size())
            return format;
        const TLanguageArgument& arg = arguments[next++];
        std::string piece;
        if (p.type == 'd') {
            const long long* value = std::get_if<long long>(&arg);
            if (!value)
                return format;
            std::string digits = std::to_string(*value < 0 ? -static_cast<unsigned long long>(*value)
                                                           : static_cast<unsigned long long>(*value));
            if (p.precision > 0 && static_cast<int>(digits.size()) < p.precision)
                digits.insert(0, static_cast<std::size_t>(p.precision) - digits.size(), '0');
            piece = (*value < 0 ? "-" : "") + digits;
        } else {
            const std::string* value = std::get_if<std::string>(&arg);
            if (!value)
                return format;
            piece = *value;
            if (p.precision >= 0 && static_cast<int>(piece.size()) > p.precision)
                piece.resize(static_cast<std::size_t>(p.precision));
        }
        if (static_cast<int>(piece.size()) < p.width) {
            std::string pad(static_cast<std::size_t>(p.width) - piece.size(), ' ');
            piece = p.leftAlign ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// ---- Derived texts -------------------------------------------------------------------------

std::array<LangString, 18> AddIntervalMenuCaptions()
{
    std::array<LangString, 18> items;
    items[8] = IntervalMenuNames[0];
    for (int k = 1; k <= 8; ++k) {
        items[static_cast<std::size_t>(8 - k)] = FormatLanguageText(LangText3194, {IntervalMenuNames[k]});
        items[static_cast<std::size_t>(9 + k)] = FormatLanguageText(LangText3196, {IntervalMenuNames[k]});
    }
    return items;
}

LangString AnswerTimeLimitCaption(int seconds)
{
    return FormatLanguageText(LangText4529, {static_cast<long long>(seconds)});
}

void DeriveLanguageTexts(TLanguageHost& MainForm)
{
    // 1. The exercise menu's information board.
    MainForm.BuildInfoBoard();

    // 2. Exercise names from the main window's exercise actions.
    for (int n = 1; n <= 12; ++n) {
        LangString caption, hint;
        if (MainForm.ExerciseActionTexts(n, caption, hint)) {
            MainForm.SetSetupExerciseAction(n, caption, hint);
            ExerciseNames[n] = caption;
        }
    }

    // 3. The tuning menu.
    MainForm.UpdateTuningMenu();

    // 4. The answer-time-limit menu, from its second item on.
    std::vector<int> tags = MainForm.AnswerTimeLimitTags();
    for (std::size_t i = 1; i < tags.size(); ++i)
        MainForm.SetAnswerTimeLimitCaption(static_cast<int>(i), AnswerTimeLimitCaption(tags[i]));

    // 5. The add-interval menu.
    MainForm.SetAddIntervalMenu(AddIntervalMenuCaptions());

    // 6 and 7. Inversion names and chord-quality suffixes come from the definitions table:
    // DeriveDefinitionsTexts (added with the definitions table).
}

// ---- The loader ----------------------------------------------------------------------------

namespace {

class TLanguageReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

bool LoadLanguage(TLanguageHost& MainForm, const QString& FileName, uint8_t Flags, const TIdentifierTable& table)
{
    QFile file(FileName);
    // The file is opened before anything is cleared: a missing file changes nothing.
    if (FileName.isEmpty() || QFileInfo(FileName).isDir() || !file.open(QIODevice::ReadOnly)) {
        MainForm.ShowLanguageMessage(LanguageToDisplay(LangText5010) + "\n\n" + QDir::toNativeSeparators(FileName),
                                     LanguageToDisplay(LangText5005), true);
        return false;
    }

    const bool full = (Flags & LanguageGroupMain) != 0;
    const bool settings = (Flags & LanguageGroupSettings) != 0 && MainForm.SettingsDialogOpen();
    const bool microphone = (Flags & LanguageGroupMicrophoneWizard) != 0 && MainForm.MicrophoneWizardCreated();
    if (full)
        MainForm.ClearInfoLines();

    long lineNumber = 0;
    auto handle = [&](std::string_view text) {
        ++lineNumber;
        TLanguageLine line = ParseLanguageLine(text);
        if (line.Kind == TLanguageLineKind::TooLong)
            throw TLanguageReadError("Line " + std::to_string(lineNumber) + ": no \"=\" within the first " +
                                     std::to_string(LanguageIdentifierFieldLength) + " characters.");
        if (line.Kind != TLanguageLineKind::Entry)
            return;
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
            QByteArray chunk = file.read(64 * 1024);
            if (chunk.isEmpty()) {
                if (file.error() != QFileDevice::NoError)
                    throw TLanguageReadError(file.errorString().toStdString());
                break;
            }
            splitter.Feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), handle);
        }
        splitter.Finish(handle);
    } catch (const std::exception& e) {
        MainForm.ShowLanguageMessage(QStringLiteral("Error loading language file\n") + QString::fromUtf8(e.what()),
                                     QString(), false);
    }
    file.close();

    if (full)
        DeriveLanguageTexts(MainForm);
    return true;
}

bool LoadLanguage(TLanguageHost& MainForm, const QString& FileName, uint8_t Flags)
{
    return LoadLanguage(MainForm, FileName, Flags, LanguageIdentifierTable());
}

// ---- Language files ------------------------------------------------------------------------

bool IsPlainLanguageName(const QString& language)
{
    if (language.isEmpty() || language == "." || language == "..")
        return false;
    for (QChar c : language)
        if (c == '/' || c == '\\' || c.unicode() < 32 || c == QChar(0x7F))
            return false;
    return true;
}

namespace {

bool HasLanguageExtension(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".lan"), Qt::CaseInsensitive) && fileName.size() > 4;
}

}  // namespace

QStringList ListLanguages(const QString& languagePath)
{
    QStringList languages;
    const QDir dir(languagePath);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
        if (HasLanguageExtension(info.fileName()))
            languages << info.fileName().chopped(4);
    languages.removeDuplicates();
    languages.sort(Qt::CaseInsensitive);
    return languages;
}

QString FindLanguageFile(const QString& languagePath, const QString& language)
{
    if (!IsPlainLanguageName(language))
        return {};
    const QDir dir(languagePath);
    QString caseless;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString name = info.fileName();
        if (!HasLanguageExtension(name))
            continue;
        const QString base = name.chopped(4);
        if (base == language)
            return info.filePath();
        if (caseless.isEmpty() && base.compare(language, Qt::CaseInsensitive) == 0)
            caseless = info.filePath();
    }
    return caseless;
}

QString LanguageFileForSettings(const QString& languagePath, QString& language)
{
    QString file = FindLanguageFile(languagePath, language);
    if (!file.isEmpty())
        return file;
    language = DefaultLanguage;
    file = FindLanguageFile(languagePath, language);
    if (!file.isEmpty())
        return file;
    return QDir(languagePath).filePath(QStringLiteral("English.LAN"));
}

}  // namespace kv
