#include "core/csv_export.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/exercise_order.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "core/userdata_file.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <string_view>

namespace kv {

std::string ExportedFiles;

namespace {

std::string g_dateFormat;
std::string g_timeFormat;

QString DateFormat()
{
    if (!g_dateFormat.empty())
        return QString::fromStdString(g_dateFormat);
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

// The system's long time format without the time zone, which a stored time does not have.
QString TimeFormat()
{
    if (!g_timeFormat.empty())
        return QString::fromStdString(g_timeFormat);
    QString f = QLocale::system().timeFormat(QLocale::LongFormat), out;
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

std::string DateText(double days)
{
    DateParts p = DecodeDateTime(days);
    return QLocale::system().toString(QDate(p.year, p.month, p.day), DateFormat()).toStdString();
}

// The time of day of days (its fraction).
std::string TimeText(double days)
{
    DateParts p = DecodeDateTime(days);
    return QLocale::system().toString(QTime(p.hour, p.minute, p.second, p.msec), TimeFormat()).toStdString();
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// A text a spreadsheet would take as a formula ("=", "+", "-", "@", or a tab or carriage return in
// front of one) gets an apostrophe in front, so it is shown as the text it is and never computed.
// A text that begins with an apostrophe of its own gets one too: a reader of the file as data then
// takes exactly one leading apostrophe off a quoted field and always has the text as it was.
std::string Guarded(const std::string& text)
{
    if (!text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos)
        return "'" + text;
    return text;
}

// A header field: always quoted, guarded like a data field (item captions are the user's own names).
std::string HeaderField(const std::string& text) { return Quoted(Guarded(text)); }

// A data field as it is, or quoted (RFC 4180) when it would otherwise spill into the next column or
// line, or when it is guarded.
std::string DataField(const std::string& text)
{
    const std::string guarded = Guarded(text);
    if (guarded.size() == text.size() && text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    return Quoted(guarded);
}

} // namespace

std::string ResultItemName(int exercise, int item)
{
    switch (exercise) {
    case NumberOf(TExercise::ChordId):
        return NameText(ItemName(Definitions, DefinitionKind::Chords, item));
    case NumberOf(TExercise::IntervalId):
        return NameText(ItemName(Definitions, DefinitionKind::Intervals, item));
    case NumberOf(TExercise::ChordInversion):
        return NameText(ItemName(Definitions, DefinitionKind::Inversions, item));
    case NumberOf(TExercise::Scales):
        return NameText(ItemName(Definitions, DefinitionKind::Scales, item));
    case NumberOf(TExercise::ChordProgression):
        return ChordToneList(ItemEntry(Definitions, DefinitionKind::Progressions, item),
                             ItemCount(Definitions, DefinitionKind::Progressions, item));
    case NumberOf(TExercise::IntervalSinging):
        return GetIntervalName(Definitions, item, LangText3190, LangText3192);
    default:
        return {};
    }
}

namespace {

std::string SectionHeader(int exercise)
{
    std::string line = "\"Date\",\"Time\",\"Exercise\",\"Duration\",\"Tutor\",\"LessonNumber\","
                       "\"LessonName\",\"Questions\",\"Correct%\"";
    if (StoresItemResults(exercise))
        for (int item = 1; item <= kMaxItems; ++item)
            line += "," + HeaderField(ResultItemName(exercise, item));
    return line + "\r\n";
}

// The correct share of an item as a field: "" when it was never asked.
std::string ItemPercent(uint16_t correct, uint16_t asked)
{
    return asked != 0 ? std::to_string(uint32_t(correct) * 100u / asked) + "%" : std::string();
}

std::string DataLine(const TResultRec& r, const TResultDetails& details, const std::vector<std::string>& captions)
{
    const int exercise = r.Exercise;
    std::string line = DataField(DateText(r.FirstStart));
    line += "," + DataField(TimeText(r.FirstStart));
    line += "," + DataField(ExerciseNames[exercise]);
    line += "," + DataField(TimeText(r.WorkTime));
    line += "," + DataField(udata::Get(r.TutorTitle));
    line += "," + std::to_string(r.LessonNumber);
    line += "," + DataField(udata::Get(r.LessonName));
    line += "," + std::to_string(r.Answered);
    line += ",";
    if (!ScoreCountsAnswers(exercise))
        line += std::to_string(r.Score) + "%";
    else if (r.Answered != 0)
        line += std::to_string(uint32_t(r.Score) * 100u / r.Answered) + "%";
    if (StoresItemResults(exercise)) {
        // The built-in items come from the item pairs; the user's own items from the detail entries,
        // found by the name of the item's column (each entry counted once).
        std::vector<bool> used(details.size(), false);
        for (int item = 1; item <= kMaxItems; ++item) {
            line += ",";
            if (item <= ResultItemSlots && r.ItemResults[item - 1][1] != 0) {
                line += ItemPercent(r.ItemResults[item - 1][0], r.ItemResults[item - 1][1]);
                continue;
            }
            const std::string& caption = captions[std::size_t(item)];
            if (caption.empty())
                continue;
            for (std::size_t i = 0; i < details.size(); ++i)
                if (!used[i] && udata::Get(details[i].Name) == caption) {
                    used[i] = true;
                    line += ItemPercent(details[i].High, details[i].Low);
                    break;
                }
        }
    }
    return line + "\r\n";
}

// The section of one exercise: its header just before the first matching result, nothing when none.
void WriteExerciseRows(std::string& out, int exercise, double since)
{
    if (!UserResults)
        return;
    bool header = false;
    std::vector<std::string> captions(kMaxItems + 1);
    if (StoresItemResults(exercise))
        for (int item = 1; item <= kMaxItems; ++item)
            captions[std::size_t(item)] = ResultItemName(exercise, item);
    for (const auto& e : *UserResults) {
        if (!e.Info)
            continue;
        const TResultRec& r = e.Info->Rec;
        if (r.Exercise != exercise || !(r.FirstStart >= since))
            continue;
        if (!header) {
            out += SectionHeader(exercise);
            header = true;
        }
        out += DataLine(r, e.Info->Details, captions);
    }
}

std::string WithSlash(const std::string& folder)
{
    if (!folder.empty() && folder.back() != '/')
        return folder + "/";
    return folder;
}

bool WriteWhole(const std::string& path, const std::string& text)
{
    std::string error;
    if (ReplaceFileAtomically(path, text.data(), text.size(), "CSV export", &error))
        return true;
    // A file that cannot be opened has been reported by the open itself.
    if (error.rfind("cannot open ", 0) != 0)
        ShowMessage(error.empty() ? "Cannot write " + path : error);
    return false;
}

} // namespace

void SetCsvDateTimeFormats(const std::string& dateFormat, const std::string& timeFormat)
{
    g_dateFormat = dateFormat;
    g_timeFormat = timeFormat;
}

std::string CsvFileNameForUser(const std::string& userName)
{
    std::string name = userName.empty() ? std::string("results") : userName;
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    for (char& c : name) { // no hidden file, no "." or ".."
        if (c != '.')
            break;
        c = '_';
    }
    // Lower case by the rules of the language's characters; the file system takes UTF-8 names.
    return LanguageToDisplay(name).toLower().toStdString() + ".csv";
}

std::string BuildUserResultsCsv(uint16_t mask, double since)
{
    std::string out;
    for (int n = 1; n <= 12; ++n)
        if (mask & (1u << (n - 1)))
            WriteExerciseRows(out, ExerciseListOrder[n], since);
    return out;
}

bool ExportUserResults(uint16_t mask, uint16_t userId, const std::string& userName, double since,
                       const std::string& folder)
{
    if ((mask & 0xFFF) == 0)
        return false;
    const std::string fileName = CsvFileNameForUser(userName);
    LoadUserResults(userId);
    if (!WriteWhole(WithSlash(folder) + fileName, BuildUserResultsCsv(mask, since)))
        return false;
    ExportedFiles += " " + fileName;
    return true;
}

std::string BuildUsersCsv(const std::vector<std::pair<std::string, TUserInfo*>>& users)
{
    std::string out = "\"Username\",\"Full name\",\"Access\",\"Class\"\r\n";
    for (const auto& [key, user] : users) {
        if (!user)
            continue;
        // The name is cut so that it and its separator fit 32 characters.
        std::string name = udata::Get(user->Rec.LoginName).substr(0, 31);
        std::string access = AccessNames.InRange(user->Rec.Kind) ? AccessNames[user->Rec.Kind] : std::string();
        out += DataField(name) + "," + DataField(user->FullName) + "," + DataField(access) + ","
            + DataField(user->ClassName) + "\r\n";
    }
    return out;
}

bool WriteUsersCsv(const std::vector<std::pair<std::string, TUserInfo*>>& users, const std::string& folder)
{
    if (!WriteWhole(WithSlash(folder) + "Users.csv", BuildUsersCsv(users)))
        return false;
    ExportedFiles += "\nUsers.csv";
    return true;
}

bool ExportUsers(const std::vector<std::pair<std::string, TUserInfo*>>& users, uint16_t mask, const std::string& folder,
                 double since)
{
    ExportedFiles.clear();
    if ((mask & 0xFFF) == 0) // no exercise chosen: nothing is written, not even the user list
        return false;
    if (!WriteUsersCsv(users, folder))
        return false;
    for (const auto& [key, user] : users) {
        if (!user)
            continue;
        if (!ExportUserResults(mask, user->Rec.UserId, udata::Get(user->Rec.LoginName), since, folder))
            return false;
    }
    return true;
}

} // namespace kv
