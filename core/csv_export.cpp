#include "core/csv_export.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/exercise_order.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <set>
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

// A text the program keeps (bytes in the language's code page) as the file's text: UTF-8.
std::string FileText(std::string_view recordText) { return LanguageToDisplay(recordText).toStdString(); }

// The correct share of an item as a field: "" when it was never asked.
std::string ItemPercent(uint16_t correct, uint16_t asked)
{
    return asked != 0 ? std::to_string(CorrectPercentCut(correct, asked)) + "%" : std::string();
}

// The item columns of one exercise's section. A result keeps the answers to each built-in item in a
// slot of its own; the answers to any other item (a user's own, or chords 28..31, which a user may
// redefine) are a detail entry that carries the item's name as it was when the result was stored.
// A detail belongs to the item that has that name now or, for a chord 28..31 that is the built-in
// chord, the built-in name (a course's table names them so). A detail that is no item's gets a
// column of its own after the 120 item columns, headed by its name: no stored result is left out.
struct SectionColumns {
    std::vector<std::string> captions; // [1..120] the items' names now (record text)
    std::vector<std::string> builtIn;  // [1..120] a built-in chord's built-in name where it differs, else ""
    std::vector<std::string> extra;    // the names of the details that are no item's (record text)
};

SectionColumns ItemColumnsOf(int exercise)
{
    SectionColumns c;
    c.captions.resize(kMaxItems + 1);
    c.builtIn.resize(kMaxItems + 1);
    for (int item = 1; item <= kMaxItems; ++item)
        c.captions[std::size_t(item)] = ResultItemName(exercise, item);
    if (exercise == NumberOf(TExercise::ChordId))
        for (int item = kBuiltInChords + 1; item <= kFilledChords; ++item) {
            const std::string name = NameText(ItemName(DefaultDefinitions(), DefinitionKind::Chords, item));
            if (IsBuiltInChord(Definitions, item) && name != c.captions[std::size_t(item)])
                c.builtIn[std::size_t(item)] = name;
        }
    return c;
}

// One result's fields of the item columns ([1..120]) and of its details that are no item's (name and
// field, in the order of the details).
struct ItemFields {
    std::vector<std::string> items;
    std::vector<std::pair<std::string, std::string>> others;
};

ItemFields ItemFieldsOf(const TResultRec& r, const TResultDetails& details, const SectionColumns& columns)
{
    ItemFields f;
    f.items.resize(kMaxItems + 1);
    std::vector<bool> taken(kMaxItems + 1, false);
    for (int item = 1; item <= ResultItemSlots; ++item)
        if (r.ItemResults[item - 1][1] != 0) {
            f.items[std::size_t(item)] = ItemPercent(r.ItemResults[item - 1][0], r.ItemResults[item - 1][1]);
            taken[std::size_t(item)] = true;
        }
    // Each detail goes to the first free item of its name now, else of its built-in name.
    std::vector<bool> used(details.size(), false);
    for (const std::vector<std::string>* names : {&columns.captions, &columns.builtIn})
        for (int item = 1; item <= kMaxItems; ++item) {
            const std::string& name = (*names)[std::size_t(item)];
            if (taken[std::size_t(item)] || name.empty())
                continue;
            for (std::size_t i = 0; i < details.size(); ++i)
                if (!used[i] && udata::Get(details[i].Name) == name) {
                    used[i] = taken[std::size_t(item)] = true;
                    f.items[std::size_t(item)] = ItemPercent(details[i].High, details[i].Low);
                    break;
                }
        }
    for (std::size_t i = 0; i < details.size(); ++i)
        if (!used[i])
            f.others.emplace_back(udata::Get(details[i].Name), ItemPercent(details[i].High, details[i].Low));
    return f;
}

// The extra columns a section needs for the others of every row: a name that comes twice in one
// result gets two columns.
void AddOtherColumns(SectionColumns& columns, const ItemFields& fields)
{
    std::map<std::string, std::size_t> seen;
    for (const auto& [name, field] : fields.others) {
        const std::size_t nth = seen[name]++;
        if (std::size_t(std::count(columns.extra.begin(), columns.extra.end(), name)) <= nth)
            columns.extra.push_back(name);
    }
}

std::string SectionHeader(int exercise, const SectionColumns& columns)
{
    std::string line = "\"Date\",\"Time\",\"Exercise\",\"Duration\",\"Tutor\",\"LessonNumber\","
                       "\"LessonName\",\"Questions\",\"Correct%\"";
    if (StoresItemResults(exercise)) {
        for (int item = 1; item <= kMaxItems; ++item)
            line += "," + HeaderField(FileText(columns.captions[std::size_t(item)]));
        for (const std::string& name : columns.extra)
            line += "," + HeaderField(FileText(name));
    }
    return line + "\r\n";
}

std::string DataLine(const TResultRec& r, const ItemFields& fields, const SectionColumns& columns)
{
    const int exercise = r.Exercise;
    std::string line = DataField(DateText(r.FirstStart));
    line += "," + DataField(TimeText(r.FirstStart));
    line += "," + DataField(FileText(ExerciseNames[exercise]));
    line += "," + DataField(TimeText(r.WorkTime));
    line += "," + DataField(FileText(udata::Get(r.TutorTitle)));
    line += "," + std::to_string(r.LessonNumber);
    line += "," + DataField(FileText(udata::Get(r.LessonName)));
    line += "," + std::to_string(r.Answered);
    line += ",";
    if (!ScoreCountsAnswers(exercise))
        line += std::to_string(r.Score) + "%";
    else if (r.Answered != 0)
        line += std::to_string(CorrectPercentCut(r.Score, r.Answered)) + "%";
    if (StoresItemResults(exercise)) {
        for (int item = 1; item <= kMaxItems; ++item)
            line += "," + fields.items[std::size_t(item)];
        // The extra columns, each taken by the row's first other detail of its name not yet placed.
        std::vector<bool> placed(fields.others.size(), false);
        for (const std::string& name : columns.extra) {
            line += ",";
            for (std::size_t i = 0; i < fields.others.size(); ++i)
                if (!placed[i] && fields.others[i].first == name) {
                    placed[i] = true;
                    line += fields.others[i].second;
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
    SectionColumns columns;
    if (StoresItemResults(exercise))
        columns = ItemColumnsOf(exercise);
    std::vector<std::pair<const TResultRec*, ItemFields>> rows;
    for (const auto& e : *UserResults) {
        if (!e.Info)
            continue;
        const TResultRec& r = e.Info->Rec;
        if (r.Exercise != exercise || !(r.FirstStart >= since))
            continue;
        ItemFields fields;
        if (StoresItemResults(exercise)) {
            fields = ItemFieldsOf(r, e.Info->Details, columns);
            AddOtherColumns(columns, fields);
        }
        rows.emplace_back(&r, std::move(fields));
    }
    if (rows.empty())
        return;
    out += SectionHeader(exercise, columns);
    for (const auto& [r, fields] : rows)
        out += DataLine(*r, fields, columns);
}

std::string WithSlash(const std::string& folder)
{
    if (!folder.empty() && folder.back() != '/')
        return folder + "/";
    return folder;
}

// The account that owns a file, by its login name (its number when it has none).
std::string AccountName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

// Whether the file at path is another account's that this one cannot replace (it may not write the
// file, or the folder keeps each account's files to itself); owner receives that account's name.
bool AnotherAccountsFile(const std::string& path, std::string& owner)
{
    struct stat file { };
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid == ::geteuid())
        return false;
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    struct stat dir { };
    const bool ownFolderOnly = ::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX)
        && dir.st_uid != ::geteuid() && ::geteuid() != 0;
    if (!ownFolderOnly && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    owner = AccountName(file.st_uid);
    return true;
}

// The file in UTF-8, marked as such by a byte-order mark in front for the spreadsheets that read
// another character set without one (a file with no text stays empty).
bool WriteWhole(const std::string& path, const std::string& text)
{
    // A file of the same name that another account's export left in a shared folder cannot be
    // replaced: the user is told whose it is and what to do, rather than only that access was denied.
    if (std::string owner; AnotherAccountsFile(path, owner)) {
        ShowMessage(path + "\nbelongs to another export, made by the account \"" + owner
                    + "\", and cannot be replaced by this one. Choose another folder for the export, or ask the "
                      "owner of that account to move the file away.");
        return false;
    }
    const std::string bytes = text.empty() ? text : "\xEF\xBB\xBF" + text;
    std::string error;
    if (ReplaceFileAtomically(path, bytes.data(), bytes.size(), "CSV export", &error))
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

std::string CsvFileNameForUser(const std::string& loginName)
{
    std::string name = loginName.empty() ? std::string("results") : loginName;
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    for (char& c : name) { // no hidden file, no "." or ".."
        if (c != '.')
            break;
        c = '_';
    }
    // Lower case by the rules of the name's characters; the file system takes UTF-8 names.
    return QString::fromStdString(name).toLower().toStdString() + ".csv";
}

std::string BuildUserResultsCsv(uint16_t mask, double since)
{
    std::string out;
    for (int n = 1; n <= 12; ++n)
        if (mask & (1u << (n - 1)))
            WriteExerciseRows(out, ExerciseListOrder[n], since);
    return out;
}

std::vector<std::string> CsvFileNamesForExport(const std::vector<std::string>& loginNames, bool withUserList)
{
    // Compared as a file system that ignores case compares them (a memory stick), so that no file of
    // the export takes the place of another there either.
    std::set<QString> taken;
    auto take = [&](const std::string& name) {
        return taken.insert(QString::fromStdString(name).toCaseFolded()).second;
    };
    if (withUserList)
        take("Users.csv");
    std::vector<std::string> names;
    names.reserve(loginNames.size());
    for (const std::string& login : loginNames) {
        const std::string plain = CsvFileNameForUser(login);
        const std::string stem = plain.substr(0, plain.size() - 4);
        std::string name = plain;
        for (int n = 2; !take(name); ++n)
            name = stem + "-" + std::to_string(n) + ".csv";
        names.push_back(name);
    }
    return names;
}

namespace {

// Removes what an export killed on its way left in the folder: the temporary files of its CSV files
// (named as only the program names them) that no writer holds any more. Nothing else is touched.
void RemoveWhatKilledExportsLeft(const std::string& folder)
{
    RemoveTemporaryFilesOfDeadWritersIn(folder, [](const std::string& name) {
        return name.size() > 4 && QString::fromStdString(name.substr(name.size() - 4)).toLower() == ".csv";
    });
}

bool ExportUserResultsAs(uint16_t mask, uint16_t userId, const std::string& fileName, double since,
                         const std::string& folder)
{
    if ((mask & 0xFFF) == 0)
        return false;
    LoadUserResults(userId);
    if (!WriteWhole(WithSlash(folder) + fileName, BuildUserResultsCsv(mask, since)))
        return false;
    ExportedFiles += " " + fileName;
    return true;
}

} // namespace

bool ExportUserResults(uint16_t mask, uint16_t userId, const std::string& loginName, double since,
                       const std::string& folder)
{
    if ((mask & 0xFFF) == 0)
        return false;
    RemoveWhatKilledExportsLeft(folder);
    return ExportUserResultsAs(mask, userId, CsvFileNameForUser(loginName), since, folder);
}

std::string BuildUsersCsv(const std::vector<std::pair<std::string, TUserInfo*>>& users)
{
    std::string out = "\"Username\",\"Full name\",\"Access\",\"Class\"\r\n";
    for (const auto& [key, user] : users) {
        if (!user)
            continue;
        // The name is cut so that it and its separator fit 32 characters (a character never in half).
        QString login = QString::fromStdString(LoginNameText(user->Rec)).left(31);
        if (!login.isEmpty() && login.back().isHighSurrogate())
            login.chop(1);
        const std::string name = login.toStdString();
        std::string access = AccessNames.InRange(user->Rec.Kind) ? AccessNames[user->Rec.Kind] : std::string();
        out += DataField(name) + "," + DataField(FileText(user->FullName)) + "," + DataField(FileText(access)) + ","
            + DataField(FileText(user->ClassName)) + "\r\n";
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
    RemoveWhatKilledExportsLeft(folder);
    if (!WriteUsersCsv(users, folder))
        return false;
    std::vector<const TUserInfo*> listed;
    std::vector<std::string> logins;
    for (const auto& [key, user] : users)
        if (user) {
            listed.push_back(user);
            logins.push_back(LoginNameText(user->Rec));
        }
    // Each user a file of their own, also where two names make the same file name.
    const std::vector<std::string> names = CsvFileNamesForExport(logins, true);
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (!ExportUserResultsAs(mask, listed[i]->Rec.UserId, names[i], since, folder))
            return false;
    return true;
}

} // namespace kv
