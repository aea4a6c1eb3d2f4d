// Every identifier of the language catalogue reaches something the user sees: a control of a window
// (a target that a window registered), or a variable of the text table that the program's code uses.
// The running program is walked through every enabled command, so that the windows made on first use
// register their texts too. Identifiers that still reach nothing are listed here; the list may only
// shrink: an identifier comes off it when its window is built.
#include "core/identifier_table.h"
#include "common/running_program.h"
#include "core/text_table.h"
#include "shell/application_commands.h"
#include "shell/config_wizard.h"
#include "shell/main_window.h"
#include "menu_walk.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <set>

namespace kv {
namespace {

// The identifiers that no window shows yet, by the window they wait for or the reason they stay.
const std::set<int> kNoWindowYet = {
    // The results view in the setup window: its summary periods and menus, the results grid, its
    // columns and the delete dialog.
    42, 45, 49, 51, 53, 55, 56, 58, 4340, 4500, 4502, 4504, 4505, 4506, 4507, 4508, 4510, 4511, 4512, 4513,
    4514, 4515, 4516, 4518, 4519, 4522, 4523, 4524, 4534, 4536, 4537,
    // The user-data export and import.
    4002, 4004, 4012, 4014, 4016, 4017, 4018, 4019, 4020, 4023, 4024, 4026, 4028, 4029, 4032, 4033, 4035,
    4036, 4037, 4038, 4039, 4042, 4043, 4044, 4045, 4046, 4048, 4058, 4087, 4112,
    // The results report and its print preview.
    6000, 6006, 6008, 6014, 6018, 6020, 6022, 6024, 6026, 6028, 6030, 6032, 6034, 6052,
    // The chord options' item group and voicings, the inversion texts, the pitch screens' answer-line
    // caption (the line names the notes as they are entered), the progression screen's chord-quality
    // label, and the rhythm marking's text for notes held too long or too short.
    308, 362, 363, 364, 366, 367, 368, 399, 1520, 267, 2013, 817,
    // The data layer's messages for a user or result that cannot be saved or restored.
    5033, 5035, 5040, 5042, 5045,
    // Kept hidden on purpose: the background colour group and two unused controls of the settings
    // dialog, the high-score list's fourth column, and the system mixer's message (the program never
    // touches the system's mixer).
    78, 168, 171, 4610, 5023,
    // Texts of the text table that no window uses.
    12, 96, 97, 240, 1815, 5114,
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
        previousLauncher = InstallDesktopLauncher({[](const QUrl&) { return true; },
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
    TConfigWizard wizard(main);  // shown on a first start, and freed after it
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
                    shown = true;  // a window's control, or an item or tone name the screens show
                else if (source.contains(QRegularExpression("\\b" + QRegularExpression::escape(VariableOf(t->Name)) + "\\b")))
                    shown = true;  // a text the code shows
            }
        }
        // A text the code fetches by its number.
        if (!shown && source.contains(QRegularExpression(
                          QStringLiteral("\\b(CoreText|RhythmText|LangText|MidiText|FormatMidiText)\\(\\s*%1\\b").arg(info.Identifier))))
            shown = true;
        if (!shown)
            unshown.insert(info.Identifier);
    }
    for (int id : unshown)
        EXPECT_TRUE(kNoWindowYet.count(id)) << "no window shows identifier " << id;
    // A listed identifier that a window shows now is named, so that it comes off the list. (Windows
    // made by tests run earlier in the same program may still hold their texts, so this only tells.)
    for (int id : kNoWindowYet)
        if (!unshown.count(id))
            std::printf("language identifier %d is shown now: take it off the list\n", id);
}

} // namespace
} // namespace kv
