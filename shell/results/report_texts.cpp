#include "shell/results/report_texts.h"

#include "core/code_page.h"
#include "core/identifier_table.h"

#include <map>
#include <string>

namespace kv {

namespace {

std::map<int, std::string>& Texts()
{
    static std::map<int, std::string> texts;
    return texts;
}

struct Entry {
    int Id;
    const char* Name;
};

// Which control each text belongs to.
const Entry kEntries[] = {
    {4002, "TExportImport.Button_Import"},
    {4004, "TExportImport.Label6"},
    {4014, "TExportImport.Label7"},
    {4016, "TExportImport.GroupBox_ExportFrom"},
    {4017, "TExportImport.Label3"},
    {4018, "TExportImport.GroupBox_ExportTo"},
    {4019, "TExportImport.RadioButton_ToEmail"},
    {4042, "TExportImport.Label4"},
    {4043, "TExportImport.GroupBox_ImportFrom"},
    {4044, "TExportImport.Label2"},
    {4045, "TExportImport.CheckBox_ImportAssignments"},
    {4046, "TExportImport.CheckBox_ImportResults"},
    {4048, "TExportImport.GroupBox_ImportTo"},
    {4500, "TReports.QRLabel147"},
    {4502, "TReports.QRLabel148"},
    {4506, "TReports.QRLabel149"},
    {4507, "TReports.QRLabel1"},
    {4504, "TReports.QRLabel152"},
    {4536, "TReports.CheckBox_ShowAllAttempts"},
    {4537, "TReports.CheckBox_OnlyTutorResults"},
    {4508, "TReports.QRLabel150"},
};

} // namespace

void RegisterReportTexts()
{
    // The texts outlive any one window: registered once under an owner of their own, so that a
    // second main window (or a window that renews its own targets) leaves them as they are.
    const void* owner = &Texts();
    TIdentifierTable& table = LanguageIdentifierTable();
    table.RemoveOwner(owner);
    for (const Entry& e : kEntries) {
        const int id = e.Id;
        table.Add(
            LanguageGroupMain, id, e.Name, TLanguageDecoration::None,
            [id](const LangString& text) { Texts()[id] = text; }, owner);
    }
}

QString ReportText(int id, const char* fallback)
{
    const auto it = Texts().find(id);
    if (it == Texts().end() || it->second.empty())
        return QString::fromUtf8(fallback);
    return LanguageToDisplay(it->second);
}

} // namespace kv
