/*
 * Provides the dialog for exporting a user's assignments and results to a folder or by email and
 * for importing a package from a folder, plus the main window's export, import and print commands.
 * A single TExportImport is kept and reused: Execute runs Prepare, which fills and shows one of
 * the two stacked pages, then the modal loop, then Finish, which stores the folder of the page
 * shown. While an export or import runs, Idle is false, which disables the controls, shows the
 * busy text and blocks closing. The dialog and the commands share the global SelectedUser as the
 * user worked on. Folders are chosen through a replaceable chooser, so another function can stand
 * in for the file dialog.
 */
#include "shell/results/user_data_dialog.h"
#include "shell/windows/exercise_menu.h"

#include "core/code_page.h"
#include "core/language_loader.h"
#include "core/text_table.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/widgets/command_icons.h"
#include "shell/windows/help_viewer.h"
#include "shell/windows/program_dialogs.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/report_dialog.h"
#include "shell/results/report_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// The default chooser shows a directory-only file dialog and gives the chosen path, or an empty
// string when the dialog is cancelled or nothing is selected.
TFolderChooser DefaultChooser()
{
    return [](const std::string& caption, const std::string& start) {
        // A modal window like any other: through the dialogs wrapper.
        std::string chosen;
        ExecModal("SelectDirectory", [&] {
            QFileDialog dialog(QApplication::activeWindow(), LanguageToDisplay(caption), QString::fromStdString(start));
            dialog.setObjectName(QStringLiteral("SelectDirectory")); // F1: the export and import page
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            // ExecModal receives 2 for a cancel and 1 for a choice; only a choice fills chosen.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return 2;
            chosen = dialog.selectedFiles().first().toStdString();
            return 1;
        });
        return chosen;
    };
}

TFolderChooser& Chooser()
{
    // Made on first use and kept for the rest of the run; InstallFolderChooser swaps the function
    // it holds.
    static TFolderChooser chooser = DefaultChooser();
    return chooser;
}

// Converts a language string into text for display.
QString T(const LangString& text) { return LanguageToDisplay(text); }

QToolButton* BrowseButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    // The program's own open picture (as on the toolbar): a theme's icon would bring in the icon
    // theme and the image plugins at start-up, when this dialog is made.
    b->setIcon(CommandIconFor(CommandIcon::Open));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

} // namespace

// Returns the chooser in place before, so a caller can put it back later; an empty chooser brings
// back the default file dialog.
TFolderChooser InstallFolderChooser(TFolderChooser chooser)
{
    TFolderChooser before = Chooser();
    Chooser() = chooser ? std::move(chooser) : DefaultChooser();
    return before;
}

std::string ChooseFolder(const std::string& caption, const std::string& start) { return Chooser()(caption, start); }

TExportImport::TExportImport(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TExportImport"));
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    // Only one of the two pages is shown per opening; Prepare picks which.
    PageControl1 = new QStackedWidget(this); // one page per use, no tabs
    outer->addWidget(PageControl1);

    // ---- import page
    TabSheet_import = new QWidget(PageControl1);
    auto* imp = new QVBoxLayout(TabSheet_import);
    imp->setContentsMargins(0, 0, 0, 0);
    Label4 = new QLabel(TabSheet_import);
    Label4->setWordWrap(true);
    imp->addWidget(Label4);
    GroupBox_ImportFrom = new QGroupBox(TabSheet_import);
    auto* from = new QGridLayout(GroupBox_ImportFrom);
    Edit_FromFolder = new QLineEdit(GroupBox_ImportFrom);
    SpeedButton2 = BrowseButton(GroupBox_ImportFrom);
    Label2 = new QLabel(GroupBox_ImportFrom);
    Label5 = new QLabel(GroupBox_ImportFrom);
    Label5->setWordWrap(true);
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    CheckBox_ImportAssignments = new QCheckBox(GroupBox_ImportFrom);
    CheckBox_ImportResults = new QCheckBox(GroupBox_ImportFrom);
    from->addWidget(Edit_FromFolder, 0, 0, 1, 2);
    from->addWidget(SpeedButton2, 0, 2);
    from->addWidget(Label2, 1, 0);
    from->addWidget(Label5, 1, 1, 1, 2);
    from->addWidget(CheckBox_ImportAssignments, 2, 0, 1, 3);
    from->addWidget(CheckBox_ImportResults, 3, 0, 1, 3);
    from->setColumnStretch(1, 1);
    imp->addWidget(GroupBox_ImportFrom);
    GroupBox_ImportTo = new QGroupBox(TabSheet_import);
    auto* to = new QHBoxLayout(GroupBox_ImportTo);
    ComboBox2 = new QComboBox(GroupBox_ImportTo);
    to->addWidget(ComboBox2, 1);
    imp->addWidget(GroupBox_ImportTo);
    auto* impRow = new QHBoxLayout;
    Label6 = new QLabel(TabSheet_import);
    // Label6 and Label7 stay hidden until UpdateControls shows them while Idle is false.
    Label6->hide();
    Button_Import = new QPushButton(TabSheet_import);
    impRow->addWidget(Label6, 1);
    impRow->addStretch();
    impRow->addWidget(Button_Import);
    imp->addLayout(impRow);
    imp->addStretch();
    PageControl1->addWidget(TabSheet_import);

    // ---- export page
    TabSheet_Export = new QWidget(PageControl1);
    auto* exp = new QVBoxLayout(TabSheet_Export);
    exp->setContentsMargins(0, 0, 0, 0);
    GroupBox_ExportFrom = new QGroupBox(TabSheet_Export);
    auto* efrom = new QGridLayout(GroupBox_ExportFrom);
    Label3 = new QLabel(GroupBox_ExportFrom);
    ComboBox_FromUser = new QComboBox(GroupBox_ExportFrom);
    CheckBox_ExportAssignments = new QCheckBox(GroupBox_ExportFrom);
    CheckBox_ExportResults = new QCheckBox(GroupBox_ExportFrom);
    efrom->addWidget(Label3, 0, 0);
    efrom->addWidget(ComboBox_FromUser, 0, 1);
    efrom->addWidget(CheckBox_ExportAssignments, 1, 0, 1, 2);
    efrom->addWidget(CheckBox_ExportResults, 2, 0, 1, 2);
    efrom->setColumnStretch(1, 1);
    exp->addWidget(GroupBox_ExportFrom);
    GroupBox_ExportTo = new QGroupBox(TabSheet_Export);
    auto* eto = new QGridLayout(GroupBox_ExportTo);
    RadioButton_ToFolder = new QRadioButton(GroupBox_ExportTo);
    Edit_ToFolder = new QLineEdit(GroupBox_ExportTo);
    SpeedButton1 = BrowseButton(GroupBox_ExportTo);
    RadioButton_ToEmail = new QRadioButton(GroupBox_ExportTo);
    eto->addWidget(RadioButton_ToFolder, 0, 0);
    eto->addWidget(Edit_ToFolder, 0, 1);
    eto->addWidget(SpeedButton1, 0, 2);
    eto->addWidget(RadioButton_ToEmail, 1, 0, 1, 3);
    eto->setColumnStretch(1, 1);
    exp->addWidget(GroupBox_ExportTo);
    auto* expRow = new QHBoxLayout;
    Label7 = new QLabel(TabSheet_Export);
    Label7->hide();
    Button_Export = new QPushButton(TabSheet_Export);
    expRow->addWidget(Label7, 1);
    expRow->addStretch();
    expRow->addWidget(Button_Export);
    exp->addLayout(expRow);
    exp->addStretch();
    PageControl1->addWidget(TabSheet_Export);

    // ---- below the pages
    auto* buttons = new QHBoxLayout;
    Button_Close = new QPushButton(this);
    Button_Help = new QPushButton(this);
    buttons->addStretch();
    buttons->addWidget(Button_Close);
    buttons->addWidget(Button_Help);
    outer->addLayout(buttons);
    setMinimumWidth(460);

    connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
    // ExportPage is read at the time of the click, so the topic follows the page shown.
    connect(Button_Help, &QPushButton::clicked, this, [this] { HelpContext(ExportPage ? 10036 : 10037); });
    connect(Button_Export, &QPushButton::clicked, this, [this] { Button_ExportClick(); });
    connect(Button_Import, &QPushButton::clicked, this, [this] { Button_ImportClick(); });
    // textEdited fires only when the user types, not on setText, so filling the field from code
    // leaves the chosen destination as it is.
    connect(Edit_ToFolder, &QLineEdit::textEdited, this, [this] { RadioButton_ToFolder->setChecked(true); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        const std::string dir = ChooseFolder(LangText6066, Edit_ToFolder->text().toStdString());
        if (!dir.empty())
            Edit_ToFolder->setText(QString::fromStdString(dir));
        // The folder option is checked even when the chooser is cancelled and the field keeps its
        // text.
        RadioButton_ToFolder->setChecked(true);
    });
    // Every change of the import folder, typed or set by code, inspects it at once.
    connect(Edit_FromFolder, &QLineEdit::textChanged, this, [this](const QString& t) { CheckImportFolder(t); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        const std::string dir = ChooseFolder({}, Edit_FromFolder->text().toStdString());
        if (dir.empty())
            return;
        // setText with the text already there emits no textChanged, so the folder is inspected
        // directly.
        if (QString::fromStdString(dir) == Edit_FromFolder->text())
            CheckImportFolder(Edit_FromFolder->text()); // the same folder is looked at again
        else
            Edit_FromFolder->setText(QString::fromStdString(dir));
    });
    // Choosing a user in either list makes that user the one the dialog works on.
    for (QComboBox* combo : {ComboBox2, ComboBox_FromUser})
        connect(combo, &QComboBox::activated, this, [combo] {
            // Items carry TUserInfo pointers as void*; an item without one is ignored. activated
            // fires only on the user's choice, not on FillUserCombo's setCurrentIndex.
            if (auto* user = static_cast<TUserInfo*>(combo->currentData().value<void*>()))
                SelectedUser = user;
        });
    UseMainWindowFont(*this);
    if (SmallFonts)
        NormalizeButtonHeights(this);
}

// Sets the captions; Prepare calls it on each opening, so the texts follow the language loaded at
// that time.
void TExportImport::ApplyTexts()
{
    Label4->setText(ReportText(4042, "Import the assignments and results of the package into your own user data."));
    GroupBox_ImportFrom->setTitle(ReportText(4043, "Import from"));
    Label2->setText(ReportText(4044, "Package") + QLatin1Char(':'));
    CheckBox_ImportAssignments->setText(ReportText(4045, "Assignments"));
    CheckBox_ImportResults->setText(ReportText(4046, "Results"));
    GroupBox_ImportTo->setTitle(ReportText(4048, "Import to"));
    Button_Import->setText(ReportText(4002, "Import"));
    Label6->setText(ReportText(4004, "Importing") + QStringLiteral("..."));
    GroupBox_ExportFrom->setTitle(ReportText(4016, "Export from"));
    Label3->setText(ReportText(4017, "User"));
    CheckBox_ExportAssignments->setText(ReportText(4045, "Assignments"));
    CheckBox_ExportResults->setText(ReportText(4046, "Results"));
    GroupBox_ExportTo->setTitle(ReportText(4018, "Export to"));
    RadioButton_ToFolder->setText(T(LangText4087));
    RadioButton_ToEmail->setText(ReportText(4019, "Email"));
    Button_Export->setText(T(LangText4012));
    Label7->setText(ReportText(4014, "Exporting") + QStringLiteral("..."));
    Button_Close->setText(T(LangText95));
    Button_Help->setText(T(LangText80));
}

// Lists the users from UserList, or only SelectedUser when the list is empty, and selects the
// entry whose UserId matches SelectedUser.
void TExportImport::FillUserCombo(QComboBox* combo)
{
    combo->clear();
    if (!UserList.empty()) {
        for (const auto& [name, info] : UserList)
            combo->addItem(T(name), QVariant::fromValue(static_cast<void*>(info)));
    } else if (SelectedUser) {
        combo->addItem(T(UserFullName(udata::Get(SelectedUser->Rec.FullName))).trimmed(),
                       QVariant::fromValue(static_cast<void*>(SelectedUser)));
    }
    // Without a match the first entry is selected: with entries A, B, C and SelectedUser matching
    // C the index is 2, with no match it is 0; an empty combo gets -1, no selection.
    int index = 0;
    for (int i = 0; i < combo->count(); ++i) {
        auto* info = static_cast<TUserInfo*>(combo->itemData(i).value<void*>());
        if (SelectedUser && info && info->Rec.UserId == SelectedUser->Rec.UserId) {
            index = i;
            break;
        }
    }
    combo->setCurrentIndex(combo->count() ? index : -1);
}

void TExportImport::Prepare(bool exportPage, bool toEmail, uint8_t flags)
{
    ApplyTexts();
    ExportPage = exportPage;
    // F1 anywhere in the dialog opens the help of the page shown, as its Help button does.
    setProperty("HelpContext", exportPage ? 10036 : 10037);
    // With no user chosen yet, the dialog works on the current user.
    if (!SelectedUser)
        SelectedUser = CurrentUser.get();
    // The stored path starts both the export destination and the import source.
    const QString path = QString::fromStdString(ReadExportPath());
    Edit_ToFolder->setText(path);
    // The dialog is as large as the page shown.
    TabSheet_Export->setSizePolicy(exportPage ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                   exportPage ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    TabSheet_import->setSizePolicy(exportPage ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                                   exportPage ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    // Enter presses the action button of the page shown.
    Button_Export->setDefault(exportPage);
    Button_Import->setDefault(!exportPage);
    if (exportPage) {
        setWindowTitle(T(LangText4012));
        PageControl1->setCurrentWidget(TabSheet_Export);
        (toEmail ? RadioButton_ToEmail : RadioButton_ToFolder)->setChecked(true);
        CheckBox_ExportAssignments->setChecked(flags & ExportTutorData);
        CheckBox_ExportResults->setChecked(flags & ExportResults);
        FillUserCombo(ComboBox_FromUser);
    } else {
        setWindowTitle(Button_Import->text());
        PageControl1->setCurrentWidget(TabSheet_import);
        FillUserCombo(ComboBox2);
        // Setting the folder inspects it (also when it is the one shown before).
        if (Edit_FromFolder->text() == path)
            CheckImportFolder(path);
        else
            Edit_FromFolder->setText(path);
    }
    UpdateControls();
    // The layout is worked out afresh for the page shown: one made for the other page (and its
    // constraints) would leave a text that wraps, such as a long package name, a single line high.
    layout()->invalidate();
    adjustSize();
}

void TExportImport::Execute(bool exportPage, bool toEmail, uint8_t flags)
{
    Prepare(exportPage, toEmail, flags);
    // Accepted maps to 1 and any other end to 2 for ExecModal.
    ExecModal("TExportImport", [this] { return exec() == QDialog::Accepted ? 1 : 2; });
    // Finish runs however the dialog was closed.
    Finish();
}

// Stores the folder of the page shown, the export destination or the import source, so the next
// opening starts there.
void TExportImport::Finish() { WriteExportPath((ExportPage ? Edit_ToFolder : Edit_FromFolder)->text().toStdString()); }

void TExportImport::UpdateControls()
{
    // The user lists are only for a choice among all users, which this program does not offer.
    const bool allUsers = false;
    // The listed controls are enabled only while Idle, so no second run can start during one.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit_FromFolder, SpeedButton2, GroupBox_ImportFrom, Button_Import,
                                                      CheckBox_ExportAssignments, CheckBox_ExportResults,
                                                      RadioButton_ToFolder, Edit_ToFolder, SpeedButton1,
                                                      RadioButton_ToEmail, Button_Export, Button_Close, Button_Help})
        w->setEnabled(Idle);
    // Import only from a folder that holds a package.
    Button_Import->setEnabled(Idle && PackageFound);
    ComboBox2->setEnabled(Idle && allUsers);
    ComboBox_FromUser->setEnabled(Idle && allUsers);
    // The busy labels show only while Idle is false; events other than user input are then handled
    // so they are painted before the synchronous export or import call holds the event loop.
    Label6->setVisible(!Idle);
    Label7->setVisible(!Idle);
    // The busy text shows while the work runs.
    if (!Idle)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TExportImport::CheckImportFolder(const QString& folder)
{
    // Each part's box is enabled and ticked only when the folder holds a valid package whose flags
    // include that part; Label5 then gives the owner's name for a valid package, one text when the
    // package is refused without a reason, or another followed by the reason on a new line.
    const TPackageSummary summary = InspectPackage(folder.toStdString());
    CheckBox_ImportAssignments->setEnabled(summary.Valid && (summary.Flags & ExportTutorData));
    CheckBox_ImportAssignments->setChecked(summary.Valid && (summary.Flags & ExportTutorData));
    CheckBox_ImportResults->setEnabled(summary.Valid && (summary.Flags & ExportResults));
    CheckBox_ImportResults->setChecked(summary.Valid && (summary.Flags & ExportResults));
    // A package that breaks a rule says which, as the import would.
    Label5->setText(summary.Valid ? T(FormatLanguageText(LangText4032, {UserFullName(summary.FullName)})).trimmed()
                        : summary.Problem.empty() ? T(LangText4033)
                                                  : T(LangText4035 + "\n" + summary.Problem));
    // PackageFound is kept so UpdateControls can set the Import button right after a run as well.
    PackageFound = summary.Valid;
    Button_Import->setEnabled(Idle && PackageFound);
}

void TExportImport::Button_ExportClick()
{
    // Idle is false from before the export call until after it, so the controls are locked and the
    // busy text shows for the whole export.
    Idle = false;
    UpdateControls();
    uint8_t flags = 0;
    if (CheckBox_ExportAssignments->isChecked())
        flags |= ExportTutorData;
    if (CheckBox_ExportResults->isChecked())
        flags |= ExportResults;
    // The folder text is passed in either case; the last argument says whether Email is chosen.
    ExportUserData(flags, Edit_ToFolder->text().toStdString(), true, RadioButton_ToEmail->isChecked());
    Idle = true;
    UpdateControls();
}

void TExportImport::Button_ImportClick()
{
    // Import needs a target user; without one the click does nothing.
    if (!SelectedUser)
        return;
    // Only what the package holds (the box is enabled) and the user ticked is taken.
    uint8_t allowed = 0;
    if (CheckBox_ImportAssignments->isEnabled() && CheckBox_ImportAssignments->isChecked())
        allowed |= ExportTutorData;
    if (CheckBox_ImportResults->isEnabled() && CheckBox_ImportResults->isChecked())
        allowed |= ExportResults;
    Idle = false;
    UpdateControls();
    TImportCounts counts;
    // BeforeImport is handed on to ImportUserPackage; the message with the counts appears only
    // when it returns true.
    if (ImportUserPackage(Edit_FromFolder->text().toStdString(), *SelectedUser, allowed, &counts, BeforeImport))
        ShowMessage(ImportedMessage(counts));
    Idle = true;
    UpdateControls();
    // The folder is inspected again after the import, so the boxes and the owner text match the
    // folder as it now stands.
    CheckImportFolder(Edit_FromFolder->text());
}

// Accepts only a file named PackageArchiveName, in any letter case, and makes its folder the
// import source; any other file gives false.
bool TExportImport::DropFile(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.fileName().compare(QLatin1String(PackageArchiveName), Qt::CaseInsensitive) != 0)
        return false;
    Edit_FromFolder->setText(fi.absolutePath());
    // setText emits nothing when that folder is already shown, so it is inspected here as well.
    CheckImportFolder(fi.absolutePath());
    return true;
}

void TExportImport::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags are refused on the export page and when they carry no URLs, so a drop only reaches the
    // import page.
    if (ExportPage || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
}

void TExportImport::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        DropFile(urls.first().toLocalFile()); // only the first file counts
    // The drop is accepted even when DropFile turns the file down.
    event->acceptProposedAction();
}

void TExportImport::closeEvent(QCloseEvent* event)
{
    // While work runs the close event is ignored and the window stays open.
    if (!Idle) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TExportImport::reject()
{
    // Escape goes through reject, so it too does nothing while Idle is false.
    if (Idle)
        QDialog::reject();
}

TExportImport& ExportImport()
{
    // One dialog is made and kept; later calls find and reuse it, along with the state left in its
    // controls.
    if (TExportImport* dialog = FindDialog<TExportImport>())
        return *dialog;
    return KeepDialog(new TExportImport(nullptr));
}

// ---------------------------------------------------------------- the main window's commands

void ExportCommand(TKvintarisMain& w, int tag)
{
    // Work not stored yet is offered for storing first; Cancel ends the command.
    switch (w.AskToStoreResults(0xFFFF, true)) {
    case TKvintarisMain::TStoreAnswer::Cancel:
        return;
    case TKvintarisMain::TStoreAnswer::Stored:
    case TKvintarisMain::TStoreAnswer::No:
        // A stored answer and a declined one both reset the exercises before the export; with
        // nothing to store they are left as they are.
        w.ResetAllExercises();
        break;
    case TKvintarisMain::TStoreAnswer::NothingToStore:
        break;
    }
    TExerciseSuspendState suspended;
    // The running exercise is suspended around the whole command and resumed with the same state
    // at the end, whichever branch ran.
    w.SuspendExercise(true, suspended);
    // The tag's bits: 2 exports tutor data, 4 results, 8 opens the dialog; without 8, bit 1 sends
    // by email and its absence asks for a folder. For example, tag 6 exports both parts to a
    // chosen folder.
    uint8_t flags = 0;
    if (tag & 2)
        flags |= ExportTutorData;
    if (tag & 4)
        flags |= ExportResults;
    if (tag & 8) {
        ExportImport().Execute(true, false, flags);
    } else {
        // Without the dialog the export is for the current user.
        SelectedUser = CurrentUser.get();
        if (tag & 1) {
            ExportUserData(flags, {}, true, true);
        } else {
            const std::string folder = ChooseFolder(LangText6066, ReadExportPath());
            // A cancelled folder choice exports nothing and leaves the stored path unchanged.
            if (!folder.empty()) {
                ExportUserData(flags, folder, true, false);
                WriteExportPath(folder);
            }
        }
    }
    w.SuspendExercise(false, suspended);
}

// Hooks the export, import and print commands to the main window's actions; the report texts are
// registered before any command can run.
void ConnectUserDataCommands(TKvintarisMain& w)
{
    RegisterReportTexts();
    for (const char* name : {"Menub_ExportEmail", "Menub_ExportDisk", "Menub_ExportAdvanced"}) {
        QAction* a = CommandAction(w, name);
        // The tag is read from the action's data when the command fires, not when it is connected.
        ConnectCommand(w, name, [&w, a] { ExportCommand(w, a->data().toInt()); });
    }
    ConnectCommand(w, "Menub_ImportUser", [&w] {
        TExerciseSuspendState suspended;
        w.SuspendExercise(true, suspended);
        SelectedUser = CurrentUser.get();
        TExportImport& dialog = ExportImport();
        // Tutor mode ends (with its storing) when a checked package is about to be taken in, not
        // when the dialog opens: closing the dialog, or a package that is refused, leaves the lesson
        // as it was.
        dialog.BeforeImport = [&w, &suspended] {
            QAction* tutor = CommandAction(w, "Action_Tutor");
            if (!w.TutorRunning() || !tutor)
                return;
            tutor->trigger();
            // The screens have started over: no question is waiting for its answer.
            suspended.AutoNewWasOn = false;
            suspended.StopwatchWasRunning = false;
        };
        dialog.Execute(false, false, 0);
        // The callback refers to this command's local suspended state, so it is cleared before
        // that state goes out of scope and before the dialog is opened from elsewhere.
        dialog.BeforeImport = nullptr;
        w.SuspendExercise(false, suspended);
        // An imported tutor is offered on the start page at once (an exercise's way back to the start
        // page renews it anyway).
        if (w.MenuDialog() && w.CurrentExercise() == 0) {
            // Only the start page, shown when the current exercise is 0, is renewed here.
            w.MenuDialog()->RefreshTrainingModes();
            w.MenuDialog()->SelectTrainingMode();
        }
    });
    ConnectCommand(w, "Action_Print", [&w] {
        TExerciseSuspendState suspended;
        w.SuspendExercise(true, suspended);
        // With no current user a user id of 0 is passed.
        ShowResultsReport(w.CurrentExercise(), false, 3, CurrentUser ? CurrentUser->Rec.UserId : 0, -1);
        w.SuspendExercise(false, suspended);
    });
}

} // namespace kv
