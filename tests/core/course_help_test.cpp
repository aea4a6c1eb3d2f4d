// The help page "Writing a course" and the README follow the compiler's own tables: every key of a
// course source (CourseKeys) and every item name a course may use, built in or on a button. The
// other pages a course sends its students to say each command as the page's own list of commands
// says it, and the courses and the help write American English.
#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/answer_permissions.h"
#include "core/code_page.h"
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/text_table.h"
#include "core/tone_naming.h"

namespace kv {
namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string HelpPage() { return ReadText(std::string(KV_SOURCE_RESOURCES) + "/Help/English/writing_courses.html"); }

// The part of the page from the element with id `id` to the end of its table.
std::string TableById(const std::string& page, const std::string& id)
{
    const std::size_t start = page.find("id=\"" + id + "\"");
    if (start == std::string::npos)
        return {};
    const std::size_t end = page.find("</table>", start);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Html(const std::string& recordText)
{
    const std::string utf8 = DecodeCodePage(recordText, "CP1252").toStdString();
    std::string out;
    for (char c : utf8)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

std::vector<std::string> Rows(const std::string& table)
{
    std::vector<std::string> rows;
    static const std::regex row("<tr><td>.*?</tr>");
    for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it)
        rows.push_back(it->str());
    return rows;
}

TEST(CourseHelp, ThePageListsEveryKeyOfTheCompilerAndNoOther)
{
    const std::string page = HelpPage();
    ASSERT_FALSE(page.empty());
    const struct {
        const char* id;
        uint8_t scope;
    } tables[] = {{"keys-course", CourseHeaderKeys},
                  {"keys-lesson", LessonKeys},
                  {"keys-item", ItemLessonKeys},
                  {"keys-rhythm", RhythmLessonKeys},
                  {"keys-melody", MelodyLessonKeys}};
    static const std::regex firstCell("<tr><td>([^<]*)</td>");
    for (const auto& t : tables) {
        const std::string table = TableById(page, t.id);
        ASSERT_FALSE(table.empty()) << t.id;
        std::set<std::string> listed, known;
        for (std::sregex_iterator it(table.begin(), table.end(), firstCell), end; it != end; ++it) {
            std::stringstream cell((*it)[1].str());
            std::string key;
            while (std::getline(cell, key, ',')) {
                key.erase(0, key.find_first_not_of(' '));
                listed.insert(key);
            }
        }
        for (const CourseKey& k : CourseKeys)
            if (k.Scopes & t.scope)
                known.insert(k.Name);
        EXPECT_EQ(listed, known) << t.id;
    }
}

// Each key of the table is one the compiler takes, with its example value, in a lesson of some
// exercise of each part it belongs to; a key of another part is refused.
TEST(CourseHelp, EveryKeyOfTheTableIsTakenWhereItBelongs)
{
    const std::string head = "title: T\n";
    const std::string lesson = "[lesson]\nname: L\nquestions: 5\n";
    // The keys of every lesson, all in one lesson ("text" last: every line after it is the text).
    std::string every = head + "[lesson]\n";
    for (const CourseKey& k : CourseKeys)
        if ((k.Scopes & LessonKeys) && k.Name != std::string("text"))
            every += std::string(k.Name) + ": " + k.Example + "\n";
    every += "text: The introduction.\n";
    CompiledCourse all;
    std::string allError;
    EXPECT_TRUE(CompileCourseSource(every, DefaultDefinitions(), all, allError)) << allError;
    for (const CourseKey& k : CourseKeys) {
        SCOPED_TRACE(k.Name);
        if (k.Scopes & LessonKeys)
            continue;
        if (k.Scopes & CourseHeaderKeys) {
            CompiledCourse out;
            std::string error;
            const std::string line = std::string(k.Name) + ": " + k.Example + "\n";
            EXPECT_TRUE(CompileCourseSource((k.Name == std::string("title") ? "" : head) + line + lesson
                                                + "exercise: 2\nitems: P5\n",
                                            DefaultDefinitions(), out, error))
                << error;
        }
        for (uint8_t scope : {ItemLessonKeys, RhythmLessonKeys, MelodyLessonKeys}) {
            bool taken = false;
            std::string errors;
            for (int exercise = 1; exercise <= 12; ++exercise) {
                if (LessonScopeOf(exercise) != scope)
                    continue;
                CompiledCourse out;
                std::string error;
                const std::string line = std::string(k.Name) + ": " + k.Example + "\n";
                const std::string source = head + lesson + "exercise: " + std::to_string(exercise) + "\n" + line;
                const bool ok = CompileCourseSource(source, DefaultDefinitions(), out, error);
                taken = taken || ok;
                errors += error + "\n";
                if ((k.Scopes & scope) == 0) {
                    EXPECT_FALSE(ok) << exercise;
                    const char* refusal = (k.Scopes & CourseHeaderKeys) ? "belongs to the course's own lines"
                                                                        : "is no setting of";
                    EXPECT_NE(error.find(refusal), std::string::npos) << error;
                }
            }
            if (k.Scopes & scope) {
                EXPECT_TRUE(taken) << errors;
            }
        }
    }
}

// The item lists of the page: number, built-in name and the name on the English button of every
// item a course may ask, and the progressions by number as their buttons show them.
TEST(CourseHelp, ThePageListsEveryItemByItsBuiltInAndItsButtonName)
{
    TDefinitionsTable buttons;
    std::string error;
    ASSERT_TRUE(ButtonItemNames(std::string(KV_SOURCE_RESOURCES) + "/Language/English.LAN", buttons, error)) << error;
    const TDefinitionsTable& builtIn = DefaultDefinitions();
    const std::string page = HelpPage();
    const struct {
        const char* id;
        DefinitionKind kind;
    } kinds[] = {{"items-chords", DefinitionKind::Chords},
                 {"items-inversions", DefinitionKind::Inversions},
                 {"items-intervals", DefinitionKind::Intervals},
                 {"items-scales", DefinitionKind::Scales},
                 {"items-progressions", DefinitionKind::Progressions}};
    for (const auto& k : kinds) {
        std::vector<std::string> expected;
        for (int item = 1; item <= kMaxItems; ++item) {
            if (ItemCount(builtIn, k.kind, item) == 0)
                continue;
            const std::string number = "<tr><td>" + std::to_string(item) + "</td>";
            if (k.kind == DefinitionKind::Progressions)
                expected.push_back(
                    number + "<td>"
                    + Html(ChordToneList(ItemEntry(builtIn, k.kind, item), ItemCount(builtIn, k.kind, item)))
                    + "</td></tr>");
            else
                expected.push_back(number + "<td>" + Html(NameText(ItemName(builtIn, k.kind, item))) + "</td><td>"
                                   + Html(NameText(ItemName(buttons, k.kind, item))) + "</td></tr>");
        }
        const std::vector<std::string> listed = Rows(TableById(page, k.id));
        EXPECT_EQ(listed, expected) << k.id;
        if (listed != expected) {
            std::string all;
            for (const std::string& row : expected)
                all += row + "\n";
            ADD_FAILURE() << "the rows of " << k.id << " are:\n" << all;
        }
    }
}

// The README sends a teacher to the list of keys and writes its examples with keys of that list.
TEST(CourseHelp, TheReadmeNamesTheListOfKeysAndUsesOnlyItsKeys)
{
    const std::string readme = ReadText(std::string(KV_SOURCE_DIR) + "/README.md");
    ASSERT_NE(readme.find("keys are listed in `core/course_source.h`"), std::string::npos);
    const std::string header = ReadText(std::string(KV_SOURCE_DIR) + "/core/course_source.h");
    EXPECT_NE(header.find("inline constexpr CourseKey CourseKeys[]"), std::string::npos);
    // The examples of the courses paragraph (other paragraphs quote other programs' output).
    const size_t from = readme.find("- **Courses.**");
    ASSERT_NE(from, std::string::npos);
    const std::string courses = readme.substr(from, readme.find("\n- **", from + 1) - from);
    static const std::regex example("`([a-z-]+): [^`]*`");
    int examples = 0;
    for (std::sregex_iterator it(courses.begin(), courses.end(), example), end; it != end; ++it) {
        const std::string key = (*it)[1].str();
        if (key == "http" || key == "https")
            continue;
        ++examples;
        EXPECT_NE(FindCourseKey(key, 0xFF), nullptr) << it->str();
    }
    EXPECT_GE(examples, 3);
}

// The page "Courses and lessons" says which lessons hide the key name and signature: the exercises
// that never show them (their screens keep them off whatever a lesson says), and the chord,
// inversion and progression lessons of the courses that come with the program. A teacher's chord
// lesson leaves them to the student unless it says keysignature: off.
TEST(CourseHelp, TheCoursePageSaysWhichLessonsHideTheKey)
{
    CompiledCourse own;
    std::string error;
    ASSERT_TRUE(CompileCourseSource("title: T\n[lesson]\nexercise: 1\nname: L\nquestions: 5\nitems: Major\n",
                                    DefaultDefinitions(), own, error))
        << error;
    const TAnswerPermissions& p = own.Lessons[1][0]->Rec.Setup.Item.Permissions;
    EXPECT_NE(p.UserChoice & AnswerOption::ShowKeySignature, 0u) << "a teacher's chord lesson hides the key";
    const std::string page = ReadText(std::string(KV_SOURCE_RESOURCES) + "/Help/English/tutor.html");
    std::string text = std::regex_replace(page, std::regex("<[^>]*>"), "");
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    auto sentenceWith = [&](const std::string& words) {
        const std::size_t at = text.find(words);
        if (at == std::string::npos)
            return std::string();
        const std::size_t before = text.rfind(". ", at);
        const std::size_t from = before == std::string::npos ? 0 : before + 2;
        const std::size_t to = text.find(". ", at);
        return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    };
    const std::string hidden = sentenceWith("stay hidden");
    EXPECT_NE(hidden.find("courses that come with Kvintaris"), std::string::npos) << hidden;
    // The exercises whose screens never show the key signature or the key name, by the names the
    // page gives them, as their masks say.
    const std::string never = sentenceWith("never show");
    const struct {
        int exercise;
        const char* name;
        uint32_t hides;
    } exercises[] = {{7, "Chord inversions", AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName},
                     {3, "interval comparison", AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName},
                     {8, "scales never show the key name", AnswerOption::ShowKeyName}};
    uint32_t named = 0;
    for (const auto& e : exercises) {
        EXPECT_EQ(ExerciseMaskE[size_t(e.exercise)] & (AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName),
                  e.hides)
            << e.name;
        EXPECT_NE(never.find(e.name), std::string::npos) << never;
        named |= 1u << e.exercise;
    }
    for (int n = 1; n <= 12; ++n)
        if (LessonScopeOf(n) == ItemLessonKeys
            && (ExerciseMaskE[size_t(n)] & (AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName))) {
            EXPECT_TRUE(named & (1u << n)) << "the page does not say that exercise " << n << " hides the key";
        }
    EXPECT_NE(text.find("In the other exercises a course of your own shows them unless its lessons switch them off"),
              std::string::npos);
}

// A help page names in bold only what the program shows: every bold name of a control (a menu, a
// command, a button, a row of the start page) is a text of the language file the program takes its
// captions from, so that no page sends the student to a control that does not exist (the page on
// writing courses once sent teachers to a "Continue course" row). Chord and progression symbols are
// no controls; a menu path ("Control, Play tonic") names each of its steps.
TEST(CourseHelp, HelpNamesInBoldOnlyWhatTheProgramShows)
{
    std::set<std::string> captions;
    {
        std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Language/English.LAN", std::ios::binary);
        static const std::regex entry("^[0-9]+=(.*?)\\r?$");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, entry))
                continue;
            std::string text = std::regex_replace(m[1].str(), std::regex("&|%s|%d|\\.\\.\\.$"), "");
            text = std::regex_replace(text, std::regex("^\\s+|\\s+$"), "");
            captions.insert(Lower(DecodeCodePage(text, "CP1252").toStdString()));
        }
    }
    ASSERT_GT(captions.size(), 500u);
    auto shown = [&](const std::string& name) {
        const std::string n = Lower(name);
        return std::any_of(captions.begin(), captions.end(),
                           [&](const std::string& c) { return c == n || c.rfind(n + " ", 0) == 0; });
    };
    // Words in bold that name no control: a folder the page explains, the older setup file type the
    // save dialog lists.
    const std::set<std::string> terms = {"data folder", "Kvintaris 4.0"};
    static const std::regex bold("<b>([^<]*)</b>"), word("\\b[A-Z]?[a-z]{3,}\\b");
    const QDir folder(QString::fromStdString(std::string(KV_SOURCE_RESOURCES) + "/Help/English"));
    int checked = 0;
    for (const QString& file : folder.entryList({QStringLiteral("*.html")})) {
        const std::string page = ReadText(folder.filePath(file).toStdString());
        for (std::sregex_iterator it(page.begin(), page.end(), bold), end; it != end; ++it) {
            const std::string name = std::regex_replace((*it)[1].str(), std::regex("\\s+"), " ");
            if (!std::regex_search(name, word) || terms.count(name))
                continue; // a symbol, a value or a term
            std::stringstream steps(name);
            for (std::string step; std::getline(steps, step, ',');) {
                step = std::regex_replace(step, std::regex("^\\s+|\\s+$"), "");
                ++checked;
                EXPECT_TRUE(shown(step)) << file.toStdString() << ": \"" << step << "\" is no caption of the program";
            }
        }
    }
    EXPECT_GT(checked, 50);
}

// A page names the command of a function key with one name: how to answer and the list of the
// question commands agree ("Show changes (F8)" in rhythm error detection, not "Check answer (F8)").
TEST(CourseHelp, EachPageNamesAKeysCommandOneWay)
{
    const QDir folder(QString::fromStdString(std::string(KV_SOURCE_RESOURCES) + "/Help/English"));
    const QStringList pages = folder.entryList({QStringLiteral("*.html")});
    ASSERT_FALSE(pages.isEmpty());
    static const std::regex command("<b>([^<]*)</b> \\((F[0-9]+)\\)");
    int named = 0;
    for (const QString& name : pages) {
        const std::string page = ReadText(folder.filePath(name).toStdString());
        std::map<std::string, std::string> commands; // key -> the first name given
        for (std::sregex_iterator it(page.begin(), page.end(), command), end; it != end; ++it) {
            ++named;
            const auto [first, fresh] = commands.emplace((*it)[2].str(), (*it)[1].str());
            EXPECT_EQ(first->second, (*it)[1].str()) << name.toStdString() << ": " << (*it)[2].str();
        }
    }
    EXPECT_GT(named, 0);
}

// The courses and the help pages are written in American English, as the program's texts are: no
// British spellings ("practise" as a verb, "colour", "favourite", "centre" ...).
TEST(CourseHelp, CoursesAndHelpWriteAmericanEnglish)
{
    std::vector<std::string> files;
    for (const char* course : {"standard_course.txt", "jazz_course.txt"})
        files.push_back(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + course);
    const QDir folder(QString::fromStdString(std::string(KV_SOURCE_RESOURCES) + "/Help/English"));
    for (const QString& name : folder.entryList({QStringLiteral("*.html")}))
        files.push_back(folder.filePath(name).toStdString());
    static const std::regex british(
        "\\b(practis(e|es|ed|ing)|colour\\w*|favour\\w*|flavour\\w*|"
        "honour\\w*|neighbour\\w*|behaviour\\w*|centre[sd]?|metres?|"
        "recognis\\w*|organis(e|es|ed|ing|ation)|realis(e|es|ed|ing|ation)|analys(e|ed|ing)|grey|"
        "catalogue|licence|learnt|spelt|whilst|amongst)\\b",
        std::regex::icase);
    for (const std::string& file : files) {
        const std::string text = ReadText(file);
        ASSERT_FALSE(text.empty()) << file;
        for (std::sregex_iterator it(text.begin(), text.end(), british), end; it != end; ++it)
            ADD_FAILURE() << file << ": \"" << it->str() << "\"";
    }
}

} // namespace
} // namespace kv
