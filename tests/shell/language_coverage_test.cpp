// Every identifier of the language catalogue reaches something the user sees: a control of a window
// (a target that a window registered), or a variable of the text table that the program's code uses.
// The running program is walked through every enabled command, so that the windows made on first use
// register their texts too. The identifiers that reach nothing are listed here, each with its reason,
// and the list is exact: the test fails for an identifier off the list that nothing shows, and for
// one on the list that something shows now (it comes off the list).
#include "core/identifier_table.h"
#include "common/running_program.h"
#include "core/text_table.h"
#include "shell/main_window/application_commands.h"
#include "shell/settings/config_wizard.h"
#include "shell/main_window/main_window.h"
#include "menu_walk.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace kv {
namespace {

// The identifiers that no window shows, each with its reason.
const std::set<int> kNoWindowYet = {
    // Kept hidden on purpose: the background colour group and two unused controls of the settings
    // dialog, the high-score list's fourth column, and the system mixer's message (the program never
    // touches the system's mixer).
    78,
    168,
    171,
    4610,
    5023,
    // Texts of the text table that no window uses (among them the results summary's heading, the
    // inversion word, the tutor lesson, the user list's class and all-users texts, the report's user
    // and class labels and its users-printed text, and the damaged user data file).
    12,
    42,
    96,
    97,
    240,
    1520,
    4340,
    4513,
    4515,
    5035,
    5114,
    6006,
    6008,
    6032,
};

// The program's own source text (not the text table's, which only stores the texts).
QString ProgramSource()
{
    QString all;
    const QString root = QStringLiteral(KV_SOURCE_RESOURCES "/..");
    for (const char* layer : {"core", "engine", "exercises", "shell", "platform"}) {
        QDirIterator it(root + "/" + layer, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains("text_table.") || file.contains("identifier_table."))
                continue;
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
    }
    return all;
}

// The variable a text-table target fills: "LangText98", "TipTexts[3]" -> "TipTexts".
QString VariableOf(const std::string& targetName)
{
    QString name = QString::fromStdString(targetName);
    const int bracket = int(name.indexOf('['));
    return bracket >= 0 ? name.left(bracket) : name;
}

class LanguageCoverage : public test::RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        previousLauncher = InstallDesktopLauncher(
            {[](const QUrl&) { return true; },
             [](const std::string&, const std::string&, const std::string&) { return 0; }});
    }
    void TearDown() override
    {
        InstallDesktopLauncher(previousLauncher);
        RunningProgram::TearDown();
    }
    DesktopLauncher previousLauncher;
};

TEST_F(LanguageCoverage, EveryIdentifierHasAWindowThatShowsIt)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    TConfigWizard wizard(main); // shown on a first start, and freed after it
    // Every enabled command, on the exercise menu and in two exercises: the windows made on first
    // use register their texts. Every dialog is answered by Escape.
    for (int exercise : {0, 3, 1, 0}) {
        main->ChangeExercise(exercise);
        for (QAction* a : test::EnabledMenuCommands(*main))
            if (a->isEnabled()) {
                a->trigger();
                QApplication::processEvents();
            }
    }

    const TIdentifierTable& table = LanguageIdentifierTable();
    const QString source = ProgramSource();
    std::set<int> unshown;
    for (const TLanguageIdentifierInfo& info : LanguageIdentifierCatalog()) {
        bool shown = false;
        for (uint8_t group : {LanguageGroupMain, LanguageGroupSettings, LanguageGroupMicrophoneWizard}) {
            if (!(info.Groups & group))
                continue;
            for (const TLanguageTarget* t : table.Targets(group, info.Identifier)) {
                if (t->Owner || t->Name.rfind("Definitions", 0) == 0 || t->Name.rfind("Tone name", 0) == 0)
                    shown = true; // a window's control, or an item or tone name the screens show
                else if (source.contains(
                             QRegularExpression("\\b" + QRegularExpression::escape(VariableOf(t->Name)) + "\\b")))
                    shown = true; // a text the code shows
            }
        }
        // A text the code fetches by its number (formatted: the rhythm marking's helper that formats a
        // rhythm text).
        if (!shown
            && source.contains(QRegularExpression(
                QStringLiteral("\\b(CoreText|RhythmText|LangText|LangTextFormat|MidiText|FormatMidiText|"
                               "formatted)\\(\\s*%1\\b")
                    .arg(info.Identifier))))
            shown = true;
        if (!shown)
            unshown.insert(info.Identifier);
    }
    for (int id : unshown)
        EXPECT_TRUE(kNoWindowYet.count(id)) << "no window shows identifier " << id;
    for (int id : kNoWindowYet)
        EXPECT_TRUE(unshown.count(id)) << "identifier " << id << " is shown now: take it off the list";
}

} // namespace
} // namespace kv
