#pragma once
// The running program with the two ways a teacher hands setups about: File > Save as (a name typed
// into the save dialog) and Ctrl+O (a file chosen in the file chooser).
#include "common/running_program.h"

#include "core/data_files.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/windows/file_chooser.h"
#include "shell/windows/setup_save_dialog.h"

#include <QAction>
#include <QTreeWidget>

namespace kv::test {

class SetupFilesProgram : public RunningProgram {
protected:
    // Saves the current setup under a name typed into the save dialog (the folder is the user's).
    void SaveAs(TKvintarisMain& main, const QString& typed)
    {
        dialogs.act = [&](const std::string& name) {
            if (name != "TCustomSaveDialog")
                return 2;
            CustomSaveDialog().ChosenFile = QString::fromStdString(PrivatePath) + typed;
            CustomSaveDialog().FilterIndex = 1;
            return 1;
        };
        CommandAction(main, "Action_SaveAsExSetup")->trigger();
        dialogs.act = nullptr;
    }
    // Chooses the listed file whose caption reads `caption` in the file chooser of Ctrl+O.
    bool OpenWithCtrlO(TKvintarisMain& main, const QString& caption)
    {
        bool listed = false;
        dialogs.act = [&](const std::string& name) {
            if (name != "TKVfileChooser")
                return 2;
            TKVfileChooser& chooser = KVfileChooser();
            for (int row = 0; row < chooser.ListView1->topLevelItemCount(); ++row)
                if (chooser.ListView1->topLevelItem(row)->text(0) == caption) {
                    listed = true;
                    chooser.SelectItem(row);
                    return 1;
                }
            return 2;
        };
        CommandAction(main, "Action_LoadExSetup")->trigger();
        dialogs.act = nullptr;
        return listed;
    }
};

} // namespace kv::test
