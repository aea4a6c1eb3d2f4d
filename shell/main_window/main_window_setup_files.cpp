// TKvintarisMain: the exercise-setup file commands: load, save, save as, the autosave of a changed
// setup, and handing a new setup to every screen.
#include "core/exercise_numbers.h"
#include "shell/main_window/main_window.h"
#include "shell/windows/exercise_menu.h"
#include "shell/widgets/owner_drawn_controls.h"

#include "core/data_files.h"
#include "core/definitions.h"
#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/exercise_base.h"
#include "platform/dialogs.h"
#include "shell/windows/file_chooser.h"
#include "shell/main_window/menu_bar.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace kv {

namespace {
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The items of a user's own (chords, scales, progressions, ...) that a setup asks for and that this
// computer does not define, one line per exercise. A setup file holds only the item numbers, not
// their tones (the record has no room for them), so a setup made on another computer can name
// items that are missing here.
std::string MissingOwnItems(const TExerciseSetupRec& setup)
{
    std::string lines;
    for (int n = 1; n <= 12; ++n) {
        const TItemExerciseSetup* block = IsItemExercise(n) ? ItemBlockOf(setup, n) : nullptr;
        if (!block)
            continue;
        const DefinitionKind kind = ItemKindOf(n);
        std::string items;
        for (int i = std::max(1, FirstUserItem(kind)); i <= 120; ++i)
            if (block->Items[i - 1] && ItemCount(Definitions, kind, i) == 0)
                items += (items.empty() ? "" : ", ") + std::to_string(i);
        if (!items.empty())
            lines += "\n" + ExerciseNames[n] + ": " + items;
    }
    return lines;
}

// Tells the student which of the setup's items are left out here.
void ReportMissingOwnItems(const TExerciseSetupRec& setup)
{
    const std::string missing = MissingOwnItems(setup);
    if (!missing.empty())
        MessageBox(LangText6072 + "\n" + missing, LangText5007, MsgButtons::Ok, MsgIcon::Warning);
}
} // namespace

void TKvintarisMain::CreateFileCommands()
{
    // The commands are rows of the command table (shell/main_window/menu_bar.cpp); their handlers are here.
    Menub_LoadExSetup = ConnectCommand(*this, "Action_LoadExSetup", [this] { Menub_LoadExSetupClick(); });
    Action_SaveExSetup = ConnectCommand(*this, "Action_SaveExSetup", [this] { Action_SaveExSetupExecute(); });
    Action_SaveAsExSetup = ConnectCommand(*this, "Action_SaveAsExSetup", [this] { Action_SaveAsExSetupExecute(); });
    Action_ResetResults = ConnectCommand(*this, "Action_ResetResults", [this] { Action_ResetResultsExecute(); });
    Action_SaveExSetup->setEnabled(false);
    Action_ResetResults->setEnabled(false);
    Menu_File = CommandMenu(*this, "Menu_File");
    // The Save command follows the setup-changed flag, whoever set it.
    connect(Menu_File, &QMenu::aboutToShow, this, [this] { SetSetupModified(setupModified_); });
}

void TKvintarisMain::ResetAllExercises()
{
    for (int n = 1; n <= 12; ++n)
        if (TExerciseBaseClass* screen = exerciseForms_[size_t(n)])
            CallScreen("ResetExercise", [&] { screen->ResetExercise(true); });
}

void TKvintarisMain::SetMenuDialog(TMenuDialog* menu)
{
    menuDialog_ = menu;
    if (menu)
        menu->TrainingModeChosen = [this] {
            if (currentExercise_ == 0)
                ShowSetupCaption();
        };
}

void TKvintarisMain::ShowSetupCaption()
{
    // On the start page the title names the training mode chosen there: a course by its title.
    if (const int kind = TutorKind();
        currentExercise_ == 0 && menuDialog_ && Settings.TutorMode != 0 && kind >= 0 && kind <= 2)
        if (menuDialog_->TrainingModeButtons[size_t(kind)]) {
            // Named whole: the title bar has the room the start page's button may not have.
            setWindowTitle(QString::fromStdString(BaseCaption) + QStringLiteral(" - ")
                           + menuDialog_->TrainingModeTitle(kind));
            return;
        }
    // Outside a course the title names a setup: in an exercise the one in use; on the start page the
    // one an exercise will begin with, the student's own file while "My exercise setup" is chosen,
    // else the customised exercise.
    std::string setup = setupFileName_;
    if (currentExercise_ == 0 && menuDialog_ && Settings.TutorMode == 0 && CurrentUser) {
        const std::string own = udata::Get(CurrentUser->Rec.CustomSetupFile);
        setup = CurrentUser->Rec.OwnSetup && !own.empty() ? own : PrivatePath + AutosaveSetupName;
    }
    const QString name = SetupDisplayName(QString::fromStdString(setup));
    setWindowTitle(name.trimmed().isEmpty() ? QString::fromStdString(BaseCaption)
                                            : QString::fromStdString(BaseCaption) + " - " + name);
}

void TKvintarisMain::SetOwnSetupFlag()
{
    if (!CurrentUser)
        return;
    // A setup file opened or saved becomes the user's own setup at once: the start page offers it and
    // the next Begin loads it.
    const bool own = !IsAutosaveSetup(QString::fromStdString(setupFileName_));
    CurrentUser->Rec.OwnSetup = own ? 1 : 0;
    if (own)
        udata::Set(CurrentUser->Rec.CustomSetupFile, setupFileName_, 255);
}

void TKvintarisMain::SetSetupModified(bool modified)
{
    setupModified_ = modified;
    if (Action_SaveExSetup)
        Action_SaveExSetup->setEnabled(modified && accessRights_.MaySaveExerciseSetups);
}

bool TKvintarisMain::LoadExerciseSetup(const std::string& fileName, bool quiet)
{
    // 1. A changed setup is saved first.
    if (!quiet && !AutosaveExerciseSetup())
        return false;
    // 2.
    TExerciseSetupRec work = ExerciseSetup;
    const bool ok = ReadExerciseSetupFile(QString::fromStdString(fileName), work, quiet);
    bool loaded = false;
    if (ok) {
        // 3. Work of five answers or more may be stored before the screens start over.
        uint16_t found = 0;
        if (AnsweredExercises(0xFFFF, 5, found)
            && MessageBox(LangText98, LangText5008, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes)
            StoreExerciseResults(found, tutorRunning_, false);
        ExerciseSetup = work;
        setupFileName_ = CompactCommonPath(fileName);
        loaded = true;
        // Items the setup asks for that are not defined here are left out, and the student is told.
        if (!quiet)
            ReportMissingOwnItems(work);
    } else if (quiet) {
        // 4. A setup that cannot be read quietly gives way to the built-in one.
        setupFileName_ = " ";
        ExerciseSetup = DefaultExerciseSetup();
        loaded = true;
    }
    // 5. Every screen starts over with the new setup.
    if (loaded) {
        SetupLoaded = true;
        ShowSetupCaption();
        SetOwnSetupFlag();
        // The screens take the setup first and then start over: some prepare a question when they
        // take a setup, and the reset leaves every screen waiting for New question.
        SetTutorQuestionCount(0xFFFF, 0);
        ResetAllExercises();
        SetExerciseCaptions(QString());
        if (currentExercise_ > 0)
            UpdateExerciseMenus();
    }
    // 6.
    SetSetupModified(false);
    return ok;
}

void TKvintarisMain::WriteCurrentSetup(const std::string& fileName, bool asVersion4)
{
    WriteSetupFile(QString::fromStdString(fileName), asVersion4);
    if (asVersion4)
        ShowTip(1, false, true);
    setupFileName_ = CompactCommonPath(fileName);
    SetSetupModified(false);
    SetExerciseCaptions(QString()); // the "changed" mark goes with the save
    SetOwnSetupFlag();
}

namespace {

// A setup that could not be written: what the user wanted, then why.
void ShowSetupNotSaved(const std::exception& e)
{
    MessageBox(LangText5040 + "\n" + e.what(), LangText5005, MsgButtons::Ok, MsgIcon::Error);
}

} // namespace

void TKvintarisMain::Action_SaveExSetupExecute()
{
    const std::string path = ExpandCommonPath(setupFileName_);
    if (!IsAutosaveSetup(QString::fromStdString(setupFileName_)) && !path.empty()
        && QFileInfo::exists(QString::fromStdString(path))) {
        try {
            WriteCurrentSetup(path, false);
        } catch (const std::exception& e) {
            ShowSetupNotSaved(e);
        }
        return;
    }
    Action_SaveAsExSetupExecute();
}

void TKvintarisMain::Action_SaveAsExSetupExecute()
{
    TExerciseSuspendState state;
    SuspendExercise(true, state);
    std::string folder, name;
    if (IsAutosaveSetup(QString::fromStdString(setupFileName_))) {
        folder = Settings.SetupFolder.str();
    } else {
        const std::string path = ExpandCommonPath(setupFileName_);
        folder = FolderOf(path);
        name = NameOf(path);
        if (folder.empty())
            folder = Settings.SetupFolder.str();
    }
    if (folder.empty())
        folder = PrivatePath;
    bool asVersion4 = false;
    if (ExecuteSaveDialog(folder, name, false, asVersion4)) {
        try {
            WriteCurrentSetup(name, asVersion4);
        } catch (const std::exception& e) {
            ShowSetupNotSaved(e);
        }
    }
    SuspendExercise(false, state);
}

void TKvintarisMain::Menub_LoadExSetupClick()
{
    if (currentExercise_ > 0) {
        TExerciseSuspendState state;
        SuspendExercise(true, state);
        std::string file;
        if (KVfileChooser().Execute(false, file))
            LoadExerciseSetup(file, false);
        SuspendExercise(false, state);
        return;
    }
    // From the exercise menu: the file becomes the user's own setup, used when an exercise begins.
    std::string file;
    if (!KVfileChooser().Execute(false, file))
        return;
    // The file is read whole before it becomes the student's setup: one that is no setup is refused
    // with the reason, as it is inside an exercise, and the training mode stays as it was.
    TExerciseSetupRec check;
    if (!ReadExerciseSetupFile(QString::fromStdString(file), check, false))
        return;
    ReportMissingOwnItems(check);
    Settings.TutorMode = 0;
    if (CurrentUser) {
        if (!IsAutosaveSetup(QString::fromStdString(file))) {
            udata::Set(CurrentUser->Rec.CustomSetupFile, file.size() > 255 ? file.substr(0, 255) : file);
            CurrentUser->Rec.OwnSetup = 1;
        } else {
            CurrentUser->Rec.OwnSetup = 0;
        }
    }
    // The exercise menu shows the new setup as the student's training mode.
    if (menuDialog_) {
        menuDialog_->RefreshTrainingModes();
        menuDialog_->SelectTrainingMode();
    }
}

void TKvintarisMain::LoadCustomExercise()
{
    if (Settings.TutorMode != 0 || !CurrentUser)
        return;
    const std::string own = udata::Get(CurrentUser->Rec.CustomSetupFile);
    if (CurrentUser->Rec.OwnSetup && !own.empty()) {
        if (!SameFileName(own, setupFileName_))
            LoadExerciseSetup(own, true);
    } else if (setupFileName_.find(AutosaveSetupName) == std::string::npos) {
        // Without an autosave file the built-in setup already stands (a blank name): loading it
        // again would only start every screen over.
        const std::string autosave = PrivatePath + AutosaveSetupName;
        if (SetupLoaded && setupFileName_ == " " && !QFileInfo::exists(QString::fromStdString(autosave)))
            return;
        LoadExerciseSetup(autosave, true);
    }
}

bool TKvintarisMain::AutosaveExerciseSetup()
{
    if (!setupModified_)
        return true;
    const QString current = QString::fromStdString(setupFileName_);
    try {
        if (IsAutosaveSetup(current)) {
            if (current.trimmed().isEmpty())
                setupFileName_ = PrivatePath + "CustomAutosave.kvr";
            WriteSetupFile(QString::fromStdString(setupFileName_), false);
            SetSetupModified(false); // saved: a lesson's setup that comes next is never written over it
            return true;
        }
        switch (MessageBox(LangText5019, LangText5007, MsgButtons::YesNoCancel, MsgIcon::Question)) {
        case MsgResult::Yes:
            Action_SaveExSetupExecute();
            return true;
        case MsgResult::No:
            SetSetupModified(false);
            return true;
        default:
            return false;
        }
    } catch (const std::exception& e) {
        MessageBox(e.what(), LangText5005, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
}

} // namespace kv
