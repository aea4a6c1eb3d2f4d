/*
 * Provides the save dialog for tutor (.tut) and exercise-setup (.kvr) files. One
 * TCustomSaveDialog, made on first use and kept by the running program, wraps a Qt-drawn file
 * dialog and adds a row of two links that switch to the common or the personal folder.
 * ExecuteSaveDialog sets the file types and captions on every call, then runs the dialog modally
 * in a loop. It asks before an existing file is replaced and reports whether the 4.0 setup format
 * was chosen.
 */
#include "shell/windows/setup_save_dialog.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/text_table.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/windows/program_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include <memory>

namespace kv {

namespace {
QString Text(const LangString& text, const char* fallback)
{
    // The loaded language's text when there is one, otherwise the English fallback.
    return text.empty() ? QString::fromLatin1(fallback) : LanguageToDisplay(text);
}
} // namespace

TCustomSaveDialog::TCustomSaveDialog()
{
    Dialog = new QFileDialog;
    Dialog->setObjectName("CustomSaveDialog");
    // The Qt-drawn dialog has a grid layout that the folder row can be added to; the layout cast
    // below skips the row when the layout is not a grid.
    Dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog->setOption(QFileDialog::DontConfirmOverwrite, true); // asked below, in the program's words
    Dialog->setAcceptMode(QFileDialog::AcceptSave);
    Dialog->setFileMode(QFileDialog::AnyFile);
    GroupBox1 = new QGroupBox(Dialog);
    auto* row = new QHBoxLayout(GroupBox1);
    Label1 = new QLabel(GroupBox1);
    // Tag 1 selects the common folder, 0 the personal folder; Label1Click reads it.
    Label1->setProperty("Tag", 1);
    Label2 = new QLabel(GroupBox1);
    Label2->setProperty("Tag", 0);
    for (QLabel* l : {Label1, Label2}) {
        l->setTextFormat(Qt::RichText);
        l->setCursor(Qt::PointingHandCursor);
        const int tag = l->property("Tag").toInt();
        // The tag is copied into the lambda and the link's href is ignored.
        connect(l, &QLabel::linkActivated, this, [this, tag] { Label1Click(tag); });
        row->addWidget(l);
    }
    row->addStretch(1);
    if (auto* grid = qobject_cast<QGridLayout*>(Dialog->layout()))
        grid->addWidget(GroupBox1, grid->rowCount(), 0, 1, grid->columnCount());
    // Only the setup caption follows the language; empty text keeps the previous caption. The
    // dialog is registered as owner so the destructor can remove the callback.
    LanguageIdentifierTable().Add(
        LanguageGroupMain, 14, "TCustomSaveDialog.Caption",
        [this](const LangString& text) {
            if (!text.empty())
                SetupCaption = LanguageToDisplay(text);
        },
        this);
}

TCustomSaveDialog::~TCustomSaveDialog()
{
    // The callback is removed first, so later language loads no longer reach this dialog.
    LanguageIdentifierTable().RemoveOwner(this);
    delete Dialog;
}

// Switching folders keeps the name typed so far. Example: with "scales.kvr" typed, clicking the
// shared-folder link moves to CommonPath with "scales.kvr" still selected.
void TCustomSaveDialog::Label1Click(int tag)
{
    InitialFolder = tag == 1 ? CommonPath : PrivatePath;
    const QString typed = Dialog->selectedFiles().isEmpty() ? QString()
                                                            : QFileInfo(Dialog->selectedFiles().front()).fileName();
    Dialog->setDirectory(QString::fromStdString(InitialFolder));
    if (!typed.isEmpty())
        Dialog->selectFile(typed); // the name typed so far stays
}

bool ExecuteSaveDialog(const std::string& folder, std::string& fileName, bool tutorFile, bool& asVersion4)
{
    asVersion4 = false;
    // 1.-2. The dialog, its file types and captions.
    TCustomSaveDialog& d = CustomSaveDialog();
    if (tutorFile) {
        d.Dialog->setNameFilters({QStringLiteral("Kvintaris 5.0 (*.tut)")});
        d.Dialog->setDefaultSuffix(QStringLiteral("tut"));
        d.Dialog->setWindowTitle(d.TutorCaption);
    } else {
        d.Dialog->setNameFilters({QStringLiteral("Kvintaris 5.0 (*.kvr)"), QStringLiteral("Kvintaris 4.0 (*.kvr)")});
        d.Dialog->setDefaultSuffix(QStringLiteral("kvr"));
        d.Dialog->setWindowTitle(d.SetupCaption);
    }
    d.Dialog->setLabelText(QFileDialog::Reject, Text(LangText93, "Cancel"));
    d.GroupBox1->setTitle(Text(LangText5060, "Folders"));
    d.Label1->setText("<a href=\"common\">" + Text(LangText5061, "Shared folder").toHtmlEscaped() + "</a>");
    d.Label2->setText("<a href=\"mine\">" + Text(LangText5062, "My own folder").toHtmlEscaped() + "</a>");
    // 3. Where it starts.
    d.InitialFolder = folder;
    QString name = QString::fromStdString(fileName);
    // 4. Again and again until the user confirms a name that is new or may be replaced.
    for (;;) {
        d.Dialog->setDirectory(QString::fromStdString(d.InitialFolder));
        d.Dialog->selectFile(name);
        // The first filter is preselected on every pass, so FilterIndex becomes 2 only when the
        // user picks the 4.0 filter.
        d.Dialog->selectNameFilter(d.Dialog->nameFilters().value(0));
        d.ChosenFile.clear();
        // FilterIndex is 1-based in filter order, so 1 is 5.0 and 2 is 4.0. A filter that is not
        // found gives indexOf -1, which becomes 0.
        d.FilterIndex = 1;
        // The callback returns 1 for a chosen file and 2 for a cancel or an empty selection.
        const int result = ExecModal("TCustomSaveDialog", [&d] {
            if (d.Dialog->exec() != QDialog::Accepted || d.Dialog->selectedFiles().isEmpty())
                return 2;
            d.ChosenFile = d.Dialog->selectedFiles().front();
            d.FilterIndex = int(d.Dialog->nameFilters().indexOf(d.Dialog->selectedNameFilter())) + 1;
            return 1;
        });
        if (result != 1 || d.ChosenFile.isEmpty())
            return false;
        // A name with a dot of its own ("Gr. 7 intervals") still gets the file type's extension: the
        // file dialog adds it only to names without one, and only files with it are found again.
        const QString extension = tutorFile ? QStringLiteral(".tut") : QStringLiteral(".kvr");
        if (!d.ChosenFile.endsWith(extension, Qt::CaseInsensitive))
            d.ChosenFile += extension;
        const QFileInfo chosen(d.ChosenFile);
        if (!chosen.exists())
            break;
        const std::string question = FormatLanguageText(
            LangText5011.empty() ? LangString("The file %s already exists. Do you want to replace it?") : LangText5011,
            {DisplayToLanguage(chosen.fileName())});
        if (MessageBox(question, DisplayToLanguage(d.Dialog->windowTitle()), MsgButtons::YesNo, MsgIcon::Warning)
            == MsgResult::Yes)
            break;
        // After "No" the dialog opens again in the folder of the refused file, with its name
        // filled in, so the user can change it.
        d.InitialFolder = chosen.absolutePath().toStdString() + "/";
        name = chosen.fileName();
    }
    // 5.
    fileName = d.ChosenFile.toStdString();
    // Only setups can be saved in the 4.0 format; a tutor file never can.
    asVersion4 = !tutorFile && d.FilterIndex == 2;
    return true;
}

TCustomSaveDialog& CustomSaveDialog()
{
    if (TCustomSaveDialog* dialog = FindDialog<TCustomSaveDialog>())
        return *dialog;
    // The wait cursor covers the building of the dialog. The unique_ptr frees the dialog if
    // construction throws, and KeepDialog then takes it over.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto dialog = std::make_unique<TCustomSaveDialog>();
    QApplication::restoreOverrideCursor();
    return KeepDialog(dialog.release());
}

// The next CustomSaveDialog call builds a new dialog.
void FreeCustomSaveDialog() { FreeDialog<TCustomSaveDialog>(); }

} // namespace kv
