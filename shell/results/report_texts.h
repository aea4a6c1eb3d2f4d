#pragma once
// The language texts of the results report and of the user-data dialog that have no text variable
// of their own (control captions given by identifier). They are registered with the main window, so
// the language file fills them at every load, and read by the dialogs when they are made and shown.
#include <QString>

namespace kv {

// Registers the identifiers below with the language loader (once, before the first load).
void RegisterReportTexts();
// The text of identifier id in the loaded language, for display; fallback when none was loaded.
QString ReportText(int id, const char* fallback);

} // namespace kv
