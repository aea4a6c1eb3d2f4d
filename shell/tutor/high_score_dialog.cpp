/*
 * Shows the high-score table of the current user's tutor and edits a user's full name and e-mail.
 * HighScoreRows turns the loaded score entries into ranked rows for one score column.
 * THighscore::Load reads the tutor's file, and each change of the exercise combo box rebuilds the
 * list from HighScoreList through HighScoreRows. ShowHighScores and ShowUserProperties each reuse
 * one kept dialog found through FindDialog, creating it on first use, and run it modally. The user
 * dialog writes accepted text back into the caller's fixed byte arrays.
 */
#include "shell/tutor/high_score_dialog.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_order.h"
#include "core/high_scores.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/dialogs.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/tutor/tutor_pictures.h"
#include "shell/windows/help_viewer.h"
#include "shell/windows/program_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace kv {

std::vector<THighScoreRow> HighScoreRows(const std::vector<const tHighScoreListObject*>& entries, int index,
                                         uint16_t ownUserId)
{
    // An index outside 0..12 reads column 0.
    if (index < 0 || index > 12)
        index = 0;
    // Sorted by the score as six (or more) upper-case hexadecimal digits compared as text, then
    // walked from the highest down; a stable sort keeps equal scores in file order.
    std::vector<std::pair<std::string, const tHighScoreListObject*>> keyed;
    for (const tHighScoreListObject* e : entries) {
        char key[16];
        // Comparing these keys by length, then as text, gives numeric order: 255 becomes "0000FF"
        // and sorts below 4096's "001000", and a score needing seven digits sorts above every
        // six-digit one.
        std::snprintf(key, sizeof key, "%06X", unsigned(e->Scores[index]));
        keyed.emplace_back(key, e);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    std::vector<THighScoreRow> rows;
    for (auto it = keyed.rbegin(); it != keyed.rend(); ++it) {
        const tHighScoreListObject* e = it->second;
        // Zero scores are left out and take no rank, so ranks run 1, 2, 3 over the rows shown.
        if (e->Scores[index] == 0)
            continue;
        // Own marks each entry whose UserId equals ownUserId, which lets the dialog select it.
        rows.push_back({int(rows.size()) + 1, e->Scores[index], e->Name, e->UserId == ownUserId});
    }
    return rows;
}

namespace {

class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent)
        : QWidget(parent)
    {
        // Fixed room for the tutor head, which every paint draws in its passed state.
        setFixedSize(59, 51);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        DrawTutorHead(p, rect(), TutorHeadKind::Passed);
    }
};

std::string UserTutorHighScoreFile()
{
    std::string tutor;
    if (CurrentUser)
        GetTutorFileName(CurrentUser->Rec.Tutor, tutor);
    // An empty name stands for no file: without a current user or a tutor file name,
    // FindHighScoreFile is not called.
    return tutor.empty() ? std::string() : FindHighScoreFile(tutor);
}

} // namespace

THighscore::THighscore(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("THighscore"));
    setWindowTitle(TutorText(LangText4600, "High scores"));
    Label_TutorTitle = new QLabel(this);
    QFont f = Label_TutorTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 2);
    Label_TutorTitle->setFont(f);
    Label2 = new QLabel(this);
    Label2->setWordWrap(true);
    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setFocusPolicy(Qt::NoFocus);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels(
        {QStringLiteral("#"), TutorText(LangText4606, "Score"), TutorText(LangText4601, "Name")});
    ListView1->header()->resizeSection(0, 60);
    ListView1->header()->resizeSection(1, 70);
    ComboBox_ExerciseSelect = new QComboBox(this);
    ComboBox_ExerciseSelect->addItem(TutorText(LangText4604, "High scores"));
    // Combo entry n names exercise ExerciseListOrder[n], the same column
    // ComboBox_ExerciseSelectChange reads for it; entry 0 is the overall table.
    for (int n = 1; n <= 12; ++n)
        ComboBox_ExerciseSelect->addItem(LanguageToDisplay(ExerciseNames[ExerciseListOrder[n]]));
    connect(ComboBox_ExerciseSelect, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_ExerciseSelectChange(); });
    Button_Close = new QPushButton(TutorText(LangText95, "Close"), this);
    Button_Close->setDefault(true);
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
    Button_Help = new QPushButton(TutorText(LangText80, "Help"), this);
    Button_Help->setAutoDefault(false);
    Button_Help->setProperty("HelpContext", WindowHelpContext(objectName())); // as F1 in the window
    ConnectHelpButtons(*this);

    auto* top = new QHBoxLayout;
    top->addWidget(new PictureBox(this));
    top->addWidget(Label_TutorTitle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ComboBox_ExerciseSelect, 1);
    bottom->addWidget(Button_Close);
    bottom->addWidget(Button_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Label2);
    layout->addLayout(bottom);
    resize(440, 420);
}

bool THighscore::Load()
{
    std::string title;
    const std::string file = UserTutorHighScoreFile();
    const bool ok = !file.empty() && LoadHighScores(file, title);
    // On failure the old list is emptied so that another tutor's scores do not show. The title
    // falls back to TutorHeader.Title both then and when the file names none.
    if (!ok && HighScoreList)
        HighScoreList->clear();
    if (title.empty())
        title = TutorHeader.Title;
    Label_TutorTitle->setText(LanguageToDisplay(title));
    // The list is rebuilt for the combo's current entry, so a reload keeps the chosen exercise.
    ComboBox_ExerciseSelectChange();
    return ok;
}

void THighscore::ComboBox_ExerciseSelectChange()
{
    // currentIndex is −1 for an empty combo, and it counts as entry 0.
    const int entry = std::max(0, ComboBox_ExerciseSelect->currentIndex());
    const int index = entry == 0 ? 0 : ExerciseListOrder[entry];
    std::vector<const tHighScoreListObject*> entries;
    if (HighScoreList)
        for (const auto& e : *HighScoreList)
            entries.push_back(e.get());
    // Without a current user, own id 0 is compared.
    const uint16_t own = CurrentUser ? CurrentUser->Rec.UserId : 0;
    ListView1->clear();
    QTreeWidgetItem* ownItem = nullptr;
    for (const THighScoreRow& row : HighScoreRows(entries, index, own)) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, QString::asprintf("%6d.", row.Rank));
        item->setText(1, QString::asprintf("%6u", unsigned(row.Score)));
        item->setText(2, LanguageToDisplay(row.Name));
        item->setTextAlignment(0, Qt::AlignRight);
        item->setTextAlignment(1, Qt::AlignRight);
        if (row.Own)
            ownItem = item;
    }
    // The list takes no focus, so selecting the user's own row only highlights it.
    if (ownItem)
        ListView1->setCurrentItem(ownItem);
    // An empty list, including after a failed load, shows the note; otherwise the note is cleared.
    Label2->setText(ListView1->topLevelItemCount() == 0
                        ? TutorText(LangText4612, "There are no high scores for this course yet.")
                        : QString());
}

THighscore* HighScoreDialog() { return FindDialog<THighscore>(); }

bool ShowHighScores(QWidget* parent)
{
    THighscore* dialog = HighScoreDialog();
    // The first call creates and keeps the dialog; later calls reload and reuse it. True is
    // returned whatever the user does.
    if (!dialog)
        dialog = &KeepDialog(new THighscore(parent));
    dialog->Load();
    ExecModal("THighscore", [dialog] { return dialog->exec(); });
    return true;
}

TUserProperties::TUserProperties(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUserProperties"));
    // The caption is the menu item's that opens the window.
    setWindowTitle(TutorText(LangText18, "User information"));
    Edit_Fullname = new QLineEdit(this);
    // Limits of 31 and 127 leave one byte of the 32- and 128-byte fields beyond the typed text;
    // take passes the same limits to udata::Set.
    Edit_Fullname->setMaxLength(31);
    Edit_Email = new QLineEdit(this);
    Edit_Email->setMaxLength(127);
    Label_Fullname = new QLabel(TutorText(LangText6076, "Full name") + QLatin1Char(':'), this);
    Label_Fullname->setBuddy(Edit_Fullname);
    Label_Email = new QLabel(TutorText(LangText6077, "E-mail address") + QLatin1Char(':'), this);
    Label_Email->setBuddy(Edit_Email);
    Button_Ok = new QPushButton(TutorText(LangText90, "OK"), this);
    Button_Ok->setDefault(true);
    Button_Cancel = new QPushButton(TutorText(LangText93, "Cancel"), this);
    connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(Label_Fullname, Edit_Fullname);
    form->addRow(Label_Email, Edit_Email);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_Ok);
    buttons->addWidget(Button_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

TUserProperties* UserPropertiesDialog() { return FindDialog<TUserProperties>(); }

bool ShowUserProperties(uint8_t (&fullName)[32], uint8_t (&email)[128], QWidget* parent)
{
    TUserProperties* dialog = UserPropertiesDialog();
    if (!dialog)
        dialog = &KeepDialog(new TUserProperties(parent));
    dialog->Edit_Fullname->setText(LanguageToDisplay(udata::Get(fullName)));
    dialog->Edit_Email->setText(LanguageToDisplay(udata::Get(email)));
    const int result = ExecModal("TUserProperties", [dialog] { return dialog->exec(); });
    // On cancel the caller's arrays stay untouched and false is returned.
    if (result != QDialog::Accepted)
        return false;
    // Typed text enters the record through the one checked conversion: a letter the language's code
    // page cannot hold is kept as "?", and the user is told how the name now reads.
    auto take = [](const QString& typed, auto& field, size_t limit) {
        bool lost = false;
        // The text is trimmed first, and the warning quotes the field as it was stored, with its
        // replaced letters.
        udata::Set(field, TextToRecord(typed.trimmed(), &lost), limit);
        if (lost)
            MessageBox(LostCharactersMessage(udata::Get(field)), {}, MsgButtons::Ok, MsgIcon::Warning);
    };
    take(dialog->Edit_Fullname->text(), fullName, 31);
    take(dialog->Edit_Email->text(), email, 127);
    return true;
}

} // namespace kv
