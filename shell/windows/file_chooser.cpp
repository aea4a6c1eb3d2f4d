/*
 * Lists the setup files (.kvr) or tutor files (.tut) of one folder and returns the path of the one
 * the user picks. Execute does the work in order: it sets the mode and restores the view style,
 * column widths, window size and last folder from Settings. It then fills the list through
 * ListChooserFiles, runs the dialog modally and writes the user's choices back to Settings.
 * Entries holds the rows in the order shown, so a row index maps straight to an entry. SelectItem
 * turns a row into SelectedFile, which OK, double click and Browse all rely on.
 */
#include "shell/windows/file_chooser.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/windows/program_dialogs.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kv {

namespace {

// Adds one '/' unless the text is empty or already ends in one: "C:/kv" becomes "C:/kv/", while ""
// stays "".
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Compares folders ignoring a trailing slash and ASCII case, so "/Data/" matches "/data". An empty
// first folder never matches, even an empty second one.
bool SameFolder(const std::string& a, const std::string& b)
{
    return !a.empty() && SameTextAscii(WithSlash(a), WithSlash(b));
}

// The search resumes after the inserted text, so a replacement that contains from is not scanned
// again: "a\r\nb" with "\r\n" to "<br>" gives "a<br>b".
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

// Takes readable files in name order whose name ends in the mode's suffix, in any case. Tutor
// files whose header cannot be read are left out.
std::vector<TChooserEntry> ListChooserFiles(const std::string& folder, bool tutorMode)
{
    std::vector<TChooserEntry> entries;
    const QDir dir(QString::fromStdString(folder));
    const QString suffix = tutorMode ? QStringLiteral(".tut") : QStringLiteral(".kvr");
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        if (!info.fileName().endsWith(suffix, Qt::CaseInsensitive))
            continue;
        TChooserEntry e;
        e.FileName = info.fileName().toStdString();
        if (tutorMode) {
            TTutorHeader header;
            if (!ReadTutorHeader(WithSlash(folder) + e.FileName, header))
                continue;
            // The title is trimmed of blanks at both ends; a title of only blanks falls back to
            // the file name as caption.
            std::string title = header.Title;
            while (!title.empty() && title.back() == ' ')
                title.pop_back();
            while (!title.empty() && title.front() == ' ')
                title.erase(title.begin());
            e.Caption = title.empty() ? TextToRecord(info.fileName()) : title;
            e.Author = header.Text2;
            e.Description = header.Text1;
        } else {
            // The caption is shown like every text of a record; the file name is the system's (UTF-8).
            e.Caption = TextToRecord(info.fileName());
        }
        entries.push_back(std::move(e));
    }
    // Sorts by the displayed caption without regard to case; the stable sort keeps the name order
    // for equal captions.
    std::stable_sort(entries.begin(), entries.end(), [](const TChooserEntry& a, const TChooserEntry& b) {
        return QString::compare(LanguageToDisplay(a.Caption), LanguageToDisplay(b.Caption), Qt::CaseInsensitive) < 0;
    });
    return entries;
}

TKVfileChooser::TKVfileChooser(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TKVfileChooser");
    setModal(true);
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Folder:"), this);
    ComboBox_DefaultFolders = new QComboBox(this);
    ComboBox_DefaultFolders->addItem(QStringLiteral("Shared folder"));
    ComboBox_DefaultFolders->addItem(personalFolderText_);
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Toolb_Views_List = ToolBar->addAction(QStringLiteral("List"));
    Toolb_Views_List->setCheckable(true);
    // The data values 0 and 1 are not read by the click handlers, which pass the view styles 2 and
    // 3 to SetViewStyle.
    Toolb_Views_List->setData(0);
    Toolb_Views_Details = ToolBar->addAction(QStringLiteral("Details"));
    Toolb_Views_Details->setCheckable(true);
    Toolb_Views_Details->setData(1);
    ToolBar->addSeparator();
    Toolb_Info = ToolBar->addAction(QStringLiteral("Info"));
    Toolb_Info->setToolTip(QStringLiteral("Information about the course"));
    top->addWidget(Label1);
    top->addWidget(ComboBox_DefaultFolders, 1);
    top->addWidget(ToolBar);
    root->addLayout(top);

    ListView1 = new QTreeWidget(this);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Name"), QStringLiteral("Author")});
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setAlternatingRowColors(true);
    root->addWidget(ListView1, 1);

    auto* pathRow = new QHBoxLayout;
    Label_Path = new QLabel(this);
    Label_Path->setMinimumWidth(40);
    Button_Browse = new QPushButton(QStringLiteral("Browse..."), this);
    pathRow->addWidget(Label_Path, 1);
    pathRow->addWidget(Button_Browse);
    root->addLayout(pathRow);

    auto* buttons = new QHBoxLayout;
    Button_Ok = new QPushButton(QStringLiteral("OK"), this);
    Button_Ok->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Help = new QPushButton(QStringLiteral("Help"), this);
    buttons->addStretch(1);
    buttons->addWidget(Button_Ok);
    buttons->addWidget(Button_Cancel);
    buttons->addWidget(Button_Help);
    root->addLayout(buttons);

    connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_Browse, &QPushButton::clicked, this, [this] { Button_BrowseClick(); });
    connect(Toolb_Info, &QAction::triggered, this, [this] { Toolb_InfoClick(); });
    connect(Toolb_Views_List, &QAction::triggered, this, [this] { SetViewStyle(2); });
    connect(Toolb_Views_Details, &QAction::triggered, this, [this] { SetViewStyle(3); });
    connect(ComboBox_DefaultFolders, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { ComboBox_DefaultFoldersChange(index); });
    // A null current item, as when the list is cleared, selects nothing.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            SelectItem(ListView1->indexOfTopLevelItem(item));
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ItemDoubleClick(); });
    RegisterTexts();
}

// The text callbacks registered in RegisterTexts capture this, so they are dropped by owner when
// the dialog goes.
TKVfileChooser::~TKVfileChooser() { LanguageIdentifierTable().RemoveOwner(this); }

void TKVfileChooser::RegisterTexts()
{
    TIdentifierTable& t = LanguageIdentifierTable();
    // Binds a text id to a setter. An empty text leaves the English text set in the constructor in
    // place.
    auto set = [&](int id, std::function<void(const QString&)> f, TLanguageDecoration d = TLanguageDecoration::None) {
        t.Add(
            LanguageGroupMain, id, "TKVfileChooser", d,
            [f = std::move(f)](const LangString& text) {
                if (!text.empty())
                    f(LanguageToDisplay(text));
            },
            this);
    };
    set(80, [this](const QString& s) { Button_Help->setText(s); });
    set(90, [this](const QString& s) { Button_Ok->setText(s); });
    set(93, [this](const QString& s) { Button_Cancel->setText(s); });
    set(4350, [this](const QString& s) { ListView1->headerItem()->setText(0, s); });
    set(4351, [this](const QString& s) { ListView1->headerItem()->setText(1, s); });
    set(4356, [this](const QString& s) { ListView1->headerItem()->setText(2, s); });
    set(4354, [this](const QString& s) { Toolb_Info->setToolTip(s); });
    set(
        4357, [this](const QString& s) { Label1->setText(s); }, TLanguageDecoration::Colon);
    set(4358, [this](const QString& s) { ComboBox_DefaultFolders->setItemText(0, s); });
    set(4359, [this](const QString& s) {
        // Kept because Execute appends the user's name to it. A later change of this text resets
        // item 1 without the name.
        personalFolderText_ = s;
        ComboBox_DefaultFolders->setItemText(1, s);
    });
    set(4361, [this](const QString& s) { ToolBar->setToolTip(s); });
    set(4362, [this](const QString& s) { Toolb_Views_List->setText(s); });
    set(4363, [this](const QString& s) { Toolb_Views_Details->setText(s); });
    set(4374, [this](const QString& s) { tutorCaption_ = s; });
    set(10, [this](const QString& s) { setupCaption_ = s; });
    set(
        5110, [this](const QString& s) { Button_Browse->setText(s); }, TLanguageDecoration::Ellipsis);
}

// Returns true only when closed with OK and a file selected. fileName then gets that path through
// CompactCommonPath.
bool TKVfileChooser::Execute(bool tutorMode, std::string& fileName)
{
    // 1. The mode: caption, toolbar and view style.
    SelectedFile.clear();
    TutorMode = tutorMode;
    if (TutorMode) {
        setWindowTitle(tutorCaption_);
        ToolBar->setVisible(true);
        // Only tutor mode remembers the view style; any stored value other than 3 gives the list
        // view. Setup mode always uses the list view.
        SetViewStyle(Settings.FileChooserViewStyle == 3 ? 3 : 2);
    } else {
        setWindowTitle(setupCaption_);
        ToolBar->setVisible(false);
        SetViewStyle(2);
    }
    // 2. Nothing chosen yet; the stored column widths and window size.
    Button_Ok->setEnabled(false);
    Toolb_Info->setEnabled(false);
    // A stored width of 0 keeps the column's default width.
    for (int c = 0; c < 3; ++c) {
        const int w = Settings.FileChooserColumns[c];
        if (w > 0)
            ListView1->setColumnWidth(c, w);
    }
    const TFormRect r = Settings.FormRects[5];
    // The stored size is raised to at least 360 by 260, so an unset or tiny rectangle still gives
    // a usable window.
    resize(std::max<int>(r.Width, 360), std::max<int>(r.Height, 260));
    // 3. The personal folder names the logged-in user.
    if (FirstShow) {
        FirstShow = false;
        if (CurrentUser) {
            // (A name without a last name has no blank after it.)
            const QString name = LanguageToDisplay(UserFullName(udata::Get(CurrentUser->Rec.FullName))).trimmed();
            if (!name.isEmpty())
                ComboBox_DefaultFolders->setItemText(1, personalFolderText_ + " (" + name + ")");
        }
    }
    // 4. The folder of the last choice.
    std::string folder = TutorMode ? Settings.TutorFolder.str() : Settings.SetupFolder.str();
    // With no stored folder, or one that no longer exists, tutors start in CommonPath and setups
    // in PrivatePath.
    if (folder.empty() || !QDir(QString::fromStdString(folder)).exists())
        folder = TutorMode ? CommonPath : PrivatePath;
    SetFolder(folder);
    FillList();
    // ExecModal receives 1 for OK and 2 for any other close.
    const int result = ExecModal("TKVfileChooser", [this] { return exec() == QDialog::Accepted ? 1 : 2; });
    // 5. What the user set is kept.
    for (int c = 0; c < 3; ++c)
        Settings.FileChooserColumns[c] = uint16_t(std::clamp(ListView1->columnWidth(c), 0, 0xFFFF));
    Settings.FormRects[5].Width = width();
    Settings.FormRects[5].Height = height();
    if (TutorMode)
        Settings.FileChooserViewStyle = Toolb_Views_Details->isChecked() ? 3 : 2;
    // Only the first 255 bytes of the folder are stored.
    const std::string stored = Folder.size() > 255 ? Folder.substr(0, 255) : Folder;
    (TutorMode ? Settings.TutorFolder : Settings.SetupFolder) = stored;
    // 6.
    if (result != 1 || SelectedFile.empty())
        return false;
    fileName = CompactCommonPath(SelectedFile);
    return true;
}

void TKVfileChooser::SetFolder(const std::string& folder)
{
    // Every folder set here ends in a slash (unless empty), so SelectItem can append a file name
    // directly.
    Folder = WithSlash(folder);
    ShowPath();
}

void TKVfileChooser::ShowPath()
{
    const QString full = QString::fromStdString(Folder);
    Label_Path->setToolTip(full);
    const QFontMetrics fm(Label_Path->font());
    // The path is shortened in the middle to the label's width, at least 40 pixels, and the full
    // path stays in the tooltip. resizeEvent calls this again.
    Label_Path->setText(fm.elidedText(full, Qt::ElideMiddle, std::max(40, Label_Path->width())));
}

void TKVfileChooser::FillList()
{
    // Signals are blocked so that clearing and refilling does not reach SelectItem while Entries
    // is being replaced.
    ListView1->blockSignals(true);
    ListView1->clear();
    Entries = ListChooserFiles(Folder, TutorMode);
    // Marks which default folder is shown; index -1 leaves the combo blank for a browsed folder.
    if (SameFolder(Folder, CommonPath))
        ComboBox_DefaultFolders->setCurrentIndex(0);
    else if (SameFolder(Folder, PrivatePath))
        ComboBox_DefaultFolders->setCurrentIndex(1);
    else
        ComboBox_DefaultFolders->setCurrentIndex(-1);
    for (const TChooserEntry& e : Entries) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, LanguageToDisplay(e.Caption));
        // Name and author are filled only for tutors, since SetViewStyle never shows those columns
        // in setup mode.
        if (TutorMode) {
            item->setText(1, QString::fromStdString(e.FileName));
            item->setText(2, LanguageToDisplay(e.Author));
        }
    }
    ListView1->blockSignals(false);
    // After a refill nothing is chosen: OK and Info stay off until a row is selected.
    SelectedFile.clear();
    Button_Ok->setEnabled(false);
    Toolb_Info->setEnabled(false);
    if (!Entries.empty())
        ListView1->setFocus();
}

void TKVfileChooser::SelectItem(int row)
{
    // Rows outside Entries are ignored, so a stale index cannot select anything.
    if (row < 0 || row >= int(Entries.size()))
        return;
    // Selects the row with signals blocked, so setting it here does not re-enter this method
    // through currentItemChanged.
    if (ListView1->currentItem() != ListView1->topLevelItem(row)) {
        ListView1->blockSignals(true);
        ListView1->setCurrentItem(ListView1->topLevelItem(row));
        ListView1->blockSignals(false);
    }
    const TChooserEntry& e = Entries[size_t(row)];
    Button_Ok->setEnabled(true);
    // Info is enabled only for a tutor entry with a description.
    Toolb_Info->setEnabled(TutorMode && !e.Description.empty());
    SelectedFile = Folder + e.FileName;
}

// A double click accepts only once a row has set SelectedFile.
void TKVfileChooser::ItemDoubleClick()
{
    if (!SelectedFile.empty())
        accept();
}

void TKVfileChooser::Toolb_InfoClick()
{
    QTreeWidgetItem* item = ListView1->currentItem();
    const int row = item ? ListView1->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= int(Entries.size()))
        return;
    const TChooserEntry& e = Entries[size_t(row)];
    // The author label comes from the column header, so it follows the current language.
    const std::string authorCaption = DisplayToLanguage(ListView1->headerItem()->text(2));
    // The description's line breaks become HTML breaks for the tip window.
    ShowTipMessage(ReplaceAll(e.Description, "\r\n", "<br>") + "<p><b>" + authorCaption + ":</b> " + e.Author);
}

void TKVfileChooser::Button_BrowseClick()
{
    const QString filter = TutorMode ? QStringLiteral("Kvintaris 5.0/4.0 (*.tut)")
                                     : QStringLiteral("Kvintaris 5.0/4.0 (*.kvr)");
    QString chosen;
    ExecModal("OpenDialog1", [&] {
        chosen = QFileDialog::getOpenFileName(this, windowTitle(), QString::fromStdString(Folder), filter);
        return chosen.isEmpty() ? 2 : 1;
    });
    // A cancelled dialog, or a file that no longer exists, changes nothing.
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    const QFileInfo info(chosen);
    SelectedFile = info.absoluteFilePath().toStdString();
    SetFolder(info.absolutePath().toStdString());
    // In setup mode the browsed file is returned at once, even if it is not in the list.
    if (!TutorMode) {
        accept(); // a browsed setup is taken at once
        return;
    }
    // FillList clears SelectedFile, so the picked path is put back afterwards. If the file is not
    // in the list, for example because its header is unreadable, OK still returns it.
    const std::string picked = SelectedFile;
    FillList();
    SelectedFile = picked;
    for (size_t i = 0; i < Entries.size(); ++i)
        if (SameTextAscii(Entries[i].FileName, info.fileName().toStdString())) {
            SelectItem(int(i));
            break;
        }
    Button_Ok->setEnabled(true);
}

void TKVfileChooser::ComboBox_DefaultFoldersChange(int index)
{
    // Any other index, including -1, leaves the folder and list as they are.
    if (index == 0)
        SetFolder(CommonPath);
    else if (index == 1)
        SetFolder(PrivatePath);
    else
        return;
    FillList();
}

void TKVfileChooser::SetViewStyle(int style)
{
    // Style 3 is the details view with a header; any other value gives the list view. Name and
    // author are shown only in the details view in tutor mode.
    const bool details = style == 3;
    Toolb_Views_List->setChecked(!details);
    Toolb_Views_Details->setChecked(details);
    ListView1->setHeaderHidden(!details);
    ListView1->setColumnHidden(1, !details || !TutorMode);
    ListView1->setColumnHidden(2, !details || !TutorMode);
}

void TKVfileChooser::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    ShowPath();
}

TKVfileChooser& CreateKVfileChooser(QWidget* parent)
{
    // One dialog is kept and reused, so the parent counts only when the first one is made.
    if (TKVfileChooser* chooser = FindDialog<TKVfileChooser>())
        return *chooser;
    return KeepDialog(new TKVfileChooser(parent));
}

// Gets the kept dialog, making it without a parent if there is none yet.
TKVfileChooser& KVfileChooser() { return CreateKVfileChooser(nullptr); }

void FreeKVfileChooser() { FreeDialog<TKVfileChooser>(); }

} // namespace kv
