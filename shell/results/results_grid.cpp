/*
 * Shows one user's results for one exercise in a grid, with a status panel of the period's totals
 * below it, and offers a dialog that deletes a user's results recorded before a chosen day.
 * TUserResult lists the selected user's filtered results in Rows, sorted oldest first, and adds
 * the logged-in user's unsaved result of this session at the end. BuildResultColumns turns the
 * shared ResultColumns table into the map of visible column ids, and TResultGridModel and
 * GridPainter hand every text and paint request back to CellText and DrawCell. Rows are tied to
 * ResultSelectionGeneration: once a reload of the result list changes it, RowResult returns null
 * and queues a fresh listing, and BuildColumns lists afresh before it builds. DrawScoreBar paints
 * the bar of the score column, of the item and detail columns and of the panel's box.
 */
#include "shell/results/results_grid.h"

#include "core/code_page.h"
#include "core/csv_export.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "shell/results/exercise_boxes.h"
#include "shell/main_window/main_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <exception>

namespace kv {

// Caption, width and visibility per column id. Ids 0 to 7 are the fixed columns. Id 8 is never
// mapped to a column: its Visible says whether item and detail bars show their count text. Id 9
// holds the one width and visibility of every item and detail column. Captions keep their "x" mark
// until the language fills them.
std::array<TResultColumnRec, 10> ResultColumns = {{
    {"xDate", 96, 1},
    {"xTime", 80, 1},
    {"xTutor", 100, 0},
    {"xLevel name", 180, 1},
    {"xAttempts", 70, 1},
    {"xDuration", 70, 0},
    {"xAnswertime", 70, 0},
    {"xTotal result", 120, 1},
    {"", 0, 0},
    {"xDetails", 80, 1},
}};
// The single grid made by CreateUserResult; its destructor clears this again.
TUserResult* UserResult = nullptr;
// Made by ShowDeleteResultsDialog and deleted again before that call returns.
TDeleteDialog* DeleteDialog = nullptr;

namespace {

// Every row has this height: the vertical header uses it and so does the delegate's size hint.
constexpr int kRowHeight = 21;
// Every width is clamped to these bounds, whether it comes from a drag, from the settings or from
// the count-text change.
constexpr int kMinColumnWidth = 8;
constexpr int kMaxColumnWidth = 2000;

// A language text for display; a built-in value still marked as placeholder ("x" in front) loses
// its mark.
QString Shown(const LangString& text)
{
    // Only an "x" followed by an upper-case letter counts as the mark: "xDate" shows as "Date",
    // while "x" alone or "xray" stays as it is.
    if (text.size() > 1 && text[0] == 'x' && std::isupper(static_cast<unsigned char>(text[1])))
        return LanguageToDisplay(text.substr(1));
    return LanguageToDisplay(text);
}

QString Duration(double days) { return LanguageToDisplay(DurationToText(days, true, true)); }

// The colours of the bar (BGR numbers of the drawing: $0C79FD red-orange, $4AD537 green).
const QColor kLowColour(0xFD, 0x79, 0x0C);
const QColor kHighColour(0x37, 0xD5, 0x4A);
const QColor kFrameColour(0x80, 0x80, 0x80);

// Exercises 1 to 12 map to Statistics[0] to [11]. Null without a selected user or for any other
// number, and callers then leave the panel blank.
const TUserStatistic* StatisticOf(int exercise)
{
    if (!SelectedUser || exercise < 1 || exercise > 12)
        return nullptr;
    return &SelectedUser->Statistics[size_t(exercise - 1)];
}

} // namespace

// ---------------------------------------------------------------- the score bar

void DrawScoreBar(QPainter& painter, uint32_t value, uint32_t total, const QRect& rect, bool fraction, bool withText,
                  const QColor& background)
{
    // 1. The percentage and the numbers.
    uint32_t percent = 100;
    // With no questions (total 0) the percentage stays at 100, but it is not drawn, because the
    // bar part below needs a total.
    QString head, tail;
    // Fraction form: value out of total, e.g. 7 of 10 gives the head "7/", the tail "10" and
    // CorrectPercentCut's percentage. Count form: value already is the percentage and the head is
    // the count alone.
    if (fraction) {
        if (total != 0)
            percent = CorrectPercentCut(value, total);
        head = QString::number(value) + QLatin1Char('/');
        tail = QString::number(total);
    } else {
        if (total != 0)
            percent = value;
        head = QString::number(total);
    }
    // r becomes the bar's rectangle once the numbers have taken their room.
    QRect r = rect;
    // 2. The numbers, the "/" (or the count) ending 31 pixels in.
    const QFontMetrics fm = painter.fontMetrics();
    if (withText) {
        // The head's right end sits 31 pixels in, so the "/" lines up from row to row: "7/" and
        // "12/" both end there and the total follows.
        const int x = rect.left() + 31 - fm.horizontalAdvance(head);
        const int y = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
        painter.drawText(x, y, head + tail);
        // With numbers the bar starts 60 pixels in; without them it starts 3 pixels in.
        r.setLeft(rect.left() + 60);
    } else {
        r.setLeft(rect.left() + 3);
    }
    // 3. The bar, when there is room for one.
    if (r.width() < 30)
        return;
    // The frame is drawn on r, the background fills 1 pixel inside it and the bar sits 1 pixel
    // further in.
    r.adjust(0, 2, -3, -2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, background);
    // With no questions only the empty frame is painted.
    if (total != 0) {
        const QRect bar = inner.adjusted(1, 1, -1, -1);
        const QColor colour = percent < 51 ? kLowColour : kHighColour;
        // Example: 75 percent on a bar 100 pixels wide fills 75. The cap at 100 keeps a count-form
        // value above 100 inside the bar.
        const int filled = int(std::min<uint32_t>(percent, 100) * uint32_t(bar.width()) / 100);
        const QRect done(bar.left(), bar.top(), filled, bar.height());
        painter.fillRect(done, colour);
        const QString text = QString::number(percent) + QLatin1Char('%');
        // The percentage is drawn twice, clipped: white over the filled part and in the bar's
        // colour over the empty part. The text stays readable wherever the bar's end crosses it.
        painter.setClipRect(done);
        painter.setPen(Qt::white);
        painter.drawText(bar, Qt::AlignCenter, text);
        painter.setClipRect(QRect(bar.left() + filled, bar.top(), bar.width() - filled, bar.height()));
        painter.setPen(colour);
        painter.drawText(bar, Qt::AlignCenter, text);
        painter.setClipping(false);
    }
    painter.setPen(kFrameColour);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the antialiased 1-pixel outline on pixel centres, so it stays
    // sharp.
    painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.restore();
}

// ---------------------------------------------------------------- columns

void BuildResultColumns(int exercise, const std::vector<const TResultInfo*>& results, TResultGridColumns& out)
{
    // Map lists column ids in display order: fixed ids 0 to 7, item n as id n+9, and detail name n
    // as FirstDetailColumn+n. DetailIndex[r] gives, for each detail of result r in order, its
    // index in DetailNames. The early return below leaves it holding empty lists.
    out.Map.clear();
    out.DetailNames.clear();
    out.DetailIndex.assign(results.size(), {});
    // 1. The fixed columns that are shown.
    for (int id = 0; id <= 7; ++id)
        if (ResultColumns[size_t(id)].Visible)
            out.Map.push_back(id);
    // 2. Item and detail columns.
    if (!ResultColumns[9].Visible || !StoresItemResults(exercise))
        return;
    // An item gets a column when any listed result asked it, i.e. its second count is nonzero.
    // Slot 0 is unused.
    std::array<bool, ResultItemSlots + 1> asked{};
    for (size_t r = 0; r < results.size(); ++r) {
        const TResultInfo* info = results[r];
        if (!info)
            continue;
        for (int item = 1; item <= ResultItemSlots; ++item)
            if (info->Rec.ItemResults[item - 1][1] != 0)
                asked[size_t(item)] = true;
        // Detail names are collected in first-seen order over all rows, and a repeated name shares
        // its index. Indexes are recorded even for names whose column does not fit.
        for (const TResultDetailRec& d : info->Details) {
            const std::string name = udata::Get(d.Name);
            auto it = std::find(out.DetailNames.begin(), out.DetailNames.end(), name);
            if (it == out.DetailNames.end()) {
                out.DetailNames.push_back(name);
                it = out.DetailNames.end() - 1;
            }
            out.DetailIndex[r].push_back(int16_t(it - out.DetailNames.begin()));
        }
    }
    // The grid has room for MaxGridColumns columns; what lies beyond is not shown.
    for (int item = 1; item <= ResultItemSlots && int(out.Map.size()) < MaxGridColumns; ++item)
        if (asked[size_t(item)])
            out.Map.push_back(item + 9);
    for (size_t n = 0; n < out.DetailNames.size() && int(out.Map.size()) < MaxGridColumns; ++n)
        out.Map.push_back(FirstDetailColumn + int(n));
}

// ---------------------------------------------------------------- the grid's model and painter

class TResultGridModel : public QAbstractTableModel {
public:
    explicit TResultGridModel(TUserResult& owner)
        : QAbstractTableModel(&owner)
        , owner_(owner)
    { }
    // With no results the model still has one row; RowResult finds it out of range, so it is drawn
    // blank.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // An empty list shows one empty row.
        return parent.isValid() ? 0 : std::max<int>(1, int(owner_.Rows.size()));
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(owner_.Columns.Map.size());
    }
    // Only the text roles are answered; all painting goes through GridPainter and DrawCell.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return owner_.CellText(index.row(), index.column());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return owner_.HeaderText(section);
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    // A full reset after the columns are rebuilt, since their number and meaning can change.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TUserResult& owner_;
};

namespace {

class GridPainter : public QStyledItemDelegate {
public:
    GridPainter(TUserResult& owner, QObject* parent)
        : QStyledItemDelegate(parent)
        , owner_(owner)
    { }
    // DrawCell paints the whole cell itself. The save and restore keep its pen and clip changes
    // out of the next cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setFont(option.font);
        owner_.DrawCell(*painter, index.row(), index.column(), option.rect,
                        option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {40, kRowHeight}; }

private:
    TUserResult& owner_;
};

// The panel's score bar; its paint event is handed to PaintBox1Paint.
class ScoreBox : public QWidget {
public:
    ScoreBox(TUserResult& owner, QWidget* parent)
        : QWidget(parent)
        , owner_(owner)
    {
        setObjectName(QStringLiteral("PaintBox1"));
        setFixedWidth(200);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        owner_.PaintBox1Paint(p);
    }

private:
    TUserResult& owner_;
};

} // namespace

// ---------------------------------------------------------------- the form

TUserResult* CreateUserResult(QWidget* parent)
{
    // Only the first call's parent is used; later calls return the existing grid.
    if (!UserResult)
        UserResult = new TUserResult(parent);
    return UserResult;
}

TUserResult::TUserResult(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TUserResult"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The model is a child of the form, so it goes with the form.
    model_ = new TResultGridModel(*this);
    DrawGrid1 = new QTableView(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->setModel(model_);
    DrawGrid1->setItemDelegate(new GridPainter(*this, DrawGrid1));
    DrawGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrawGrid1->setShowGrid(true);
    DrawGrid1->setGridStyle(Qt::SolidLine);
    DrawGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DrawGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    DrawGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DrawGrid1->horizontalHeader()->setHighlightSections(false);
    DrawGrid1->horizontalHeader()->setMinimumSectionSize(kMinColumnWidth);
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // ColumnResized ignores resizes made by ApplyColumnWidths, which sets settingWidths_ around
    // them.
    connect(DrawGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { ColumnResized(column, width); });
    outer->addWidget(DrawGrid1, 1);

    // The status panel: period, practice time, score of the period, mean answer time.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    Panel2->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* panel = new QHBoxLayout(Panel2);
    panel->setContentsMargins(6, 3, 6, 3);
    panel->setSpacing(0);
    auto label = [&](const char* name) {
        auto* l = new QLabel(Panel2);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto bevel = [&](const char* name) {
        auto* f = new QFrame(Panel2);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::VLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };
    Label4 = label("Label4");
    Bevel1 = bevel("Bevel1");
    Label1 = label("Label1");
    Label3 = label("Label3");
    Bevel2 = bevel("Bevel2");
    Label2 = label("Label2");
    PaintBox1 = new ScoreBox(*this, Panel2);
    Bevel3 = bevel("Bevel3");
    Label5 = label("Label5");
    Label6 = label("Label6");
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label6->setFont(bold);
    // Left to right: Label4, then practice time with its bold value, then the score label with the
    // bar box, then the mean answer time with its bold value, with sunken bevels between the
    // groups.
    panel->addWidget(Label4);
    panel->addSpacing(10);
    panel->addWidget(Bevel1);
    panel->addSpacing(12);
    panel->addWidget(Label1);
    panel->addSpacing(4);
    panel->addWidget(Label3);
    panel->addSpacing(10);
    panel->addWidget(Bevel2);
    panel->addSpacing(12);
    panel->addWidget(Label2);
    panel->addSpacing(1);
    panel->addWidget(PaintBox1);
    panel->addSpacing(10);
    panel->addWidget(Bevel3);
    panel->addSpacing(12);
    panel->addWidget(Label5);
    panel->addSpacing(4);
    panel->addWidget(Label6);
    panel->addStretch(1);
    outer->addWidget(Panel2);
    Panel2->setMinimumHeight(26);

    // The column actions (toggles), shown on the setup window's toolbar and menu too.
    auto toggle = [&](const char* name, const char* text) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        return a;
    };
    Action_ViewColumn_Time = toggle("Action_ViewColumn_Time", "Time");
    Action_ViewColumn_Tutor = toggle("Action_ViewColumn_Tutor", "Course");
    Action_ViewColumn_Levelname = toggle("Action_ViewColumn_Levelname", "Lesson");
    Action_ViewColumn_Duration = toggle("Action_ViewColumn_Duration", "Duration");
    Action_ViewColumn_Answertime = toggle("Action_ViewColumn_Answertime", "Answer time");
    Action_ViewColumn_Details = toggle("Action_ViewColumn_Details", "Details");
    Action_ViewColumn_Detailstext = toggle("Action_ViewColumn_Detailstext", "Details as text");
    Action_ViewAllAttempts = toggle("Action_ViewAllAttempts", "Show all attempts");
    Action_ViewAllAttempts->setShortcut(QKeySequence(Qt::Key_F11));
    Action_ViewAllAttempts->setShortcutContext(Qt::WindowShortcut);
    Action_ViewOnlyTutorResults = toggle("Action_ViewOnlyTutorResults", "Show only course results");
    // Any column toggle rereads every toggle into ResultColumns and rebuilds the columns.
    for (QAction* a : ColumnActions())
        connect(a, &QAction::triggered, this, [this] { SpeedButton1Click(false); });
    connect(Action_ViewAllAttempts, &QAction::triggered, this, [this] { Action_ViewAllAttemptsExecute(); });
    connect(Action_ViewOnlyTutorResults, &QAction::triggered, this, [this] { Action_ViewOnlyTutorResultsExecute(); });
    // Added to the form so that F11 works while the form's window is active.
    addAction(Action_ViewAllAttempts);

    TBXPopupMenu1 = new QMenu(this);
    TBXPopupMenu1->setObjectName(QStringLiteral("TBXPopupMenu1"));
    for (QAction* a : ColumnActions())
        TBXPopupMenu1->addAction(a);
    TBXPopupMenu1->addSeparator();
    TBXPopupMenu1->addAction(Action_ViewAllAttempts);
    TBXPopupMenu1->addAction(Action_ViewOnlyTutorResults);
    // The menu opens where the grid was clicked, mapped from the viewport because the point is
    // given in viewport coordinates.
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TBXPopupMenu1->popup(DrawGrid1->viewport()->mapToGlobal(at)); });
    // The result-sum actions are the setup window's; it adds them here.
    TBXPopupMenu2 = new QMenu(this);
    TBXPopupMenu2->setObjectName(QStringLiteral("TBXPopupMenu2"));
    // The panel's menu opens only once the setup window has added its actions.
    connect(Panel2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!TBXPopupMenu2->isEmpty())
            TBXPopupMenu2->popup(Panel2->mapToGlobal(at));
    });

    // Language texts: the column captions and the form's own controls.
    TIdentifierTable& table = LanguageIdentifierTable();
    // Pairs of language identifier and column index; each handler replaces that column's caption
    // and tells the header.
    const std::pair<int, int> captions[] = {{4500, 0}, {4502, 1}, {16, 2},   {4506, 3},
                                            {4507, 4}, {4504, 5}, {4505, 6}, {4508, 7}};
    for (auto [id, column] : captions)
        table.Add(
            LanguageGroupMain, id, "ResultColumns[" + std::to_string(column) + "]",
            [this, column = column](const LangString& text) {
                ResultColumns[size_t(column)].Caption = text;
                // The upper bound stays at least 0, so the range holds even with no columns.
                model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, model_->columnCount() - 1));
            },
            this);
    TFormTexts texts(this, "TUserResult");
    texts.Property(16, "Action_ViewColumn_Tutor", Action_ViewColumn_Tutor, "text");
    texts.Property(4502, "Action_ViewColumn_Time", Action_ViewColumn_Time, "text");
    texts.Property(4504, "Action_ViewColumn_Duration", Action_ViewColumn_Duration, "text");
    texts.Property(4505, "Action_ViewColumn_Answertime", Action_ViewColumn_Answertime, "text");
    texts.Property(4506, "Action_ViewColumn_Levelname", Action_ViewColumn_Levelname, "text");
    texts.Property(4510, "Action_ViewColumn_Details", Action_ViewColumn_Details, "text");
    texts.Property(4511, "Action_ViewColumn_Detailstext", Action_ViewColumn_Detailstext, "text");
    texts.Property(4512, "Label1", Label1, "text", TLanguageDecoration::Colon);
    texts.Property(4514, "Label2", Label2, "text", TLanguageDecoration::Colon);
    texts.Property(4518, "Label5", Label5, "text", TLanguageDecoration::Colon);
    texts.Property(4536, "Action_ViewAllAttempts", Action_ViewAllAttempts, "text");
    texts.Property(4537, "Action_ViewOnlyTutorResults", Action_ViewOnlyTutorResults, "text");
    Label1->setText(QStringLiteral("Practice time:"));
    Label2->setText(QStringLiteral("Score:"));
    Label5->setText(QStringLiteral("Average answer time:"));

    // FormCreate: the panel keeps its own background.
    SpeedButton1Click(true);
    FormResize();
}

TUserResult::~TUserResult()
{
    // Removes the language handlers that capture this, so a later language load does not reach a
    // deleted form.
    LanguageIdentifierTable().RemoveOwner(this);
    if (UserResult == this)
        UserResult = nullptr;
}

// The seven column toggles only; the two view toggles (all attempts, course results only) are
// handled on their own.
std::vector<QAction*> TUserResult::ColumnActions() const
{
    return {Action_ViewColumn_Time,       Action_ViewColumn_Tutor,      Action_ViewColumn_Levelname,
            Action_ViewColumn_Duration,   Action_ViewColumn_Answertime, Action_ViewColumn_Details,
            Action_ViewColumn_Detailstext};
}

void TUserResult::RefreshResultGrid(int exercise)
{
    // 1. Where the user was in the grid.
    const int row = DrawGrid1->currentIndex().row();
    const int top = DrawGrid1->verticalScrollBar()->value();
    // 2. The selected user's results.
    TUserInfo* user = SelectedUser;
    // The result file is read again only when none is loaded or it belongs to another user.
    if (user && (!UserResults || UserResults->empty() || UserResultsOwner != int32_t(user->Rec.UserId)))
        LoadUserResults(user->Rec.UserId);
    // 3.-4. The exercise's results, best attempts only or all of them.
    if (exercise > 0)
        ResultGridExercise = std::min(exercise, 12);
    // The grid lists the entries of the result list itself; ResultSelectionGeneration tells when a
    // reload of the list (by the statistics, a report or an export) has made them stale.
    Rows.clear();
    // Rows, RowChecks and PendingRow are cleared together because Rows may point into PendingRow.
    RowChecks.clear();
    PendingRow.reset();
    if (user) {
        SelectResults(ResultGridExercise, Settings.ResultViewBestOnly != 0, Settings.ResultViewTutorOnly != 0, -1.0);
        Rows.reserve(FilteredResults.size() + 1);
        RowChecks.reserve(FilteredResults.size() + 1);
        for (const auto& [key, info] : FilteredResults)
            if (info)
                Rows.push_back(info);
        // Oldest first, whatever order the file holds them in (an import adds older results at its end).
        std::stable_sort(Rows.begin(), Rows.end(), [](const TResultInfo* a, const TResultInfo* b) {
            // The stable sort keeps file order among results that started at the same moment.
            return a->Rec.FirstStart < b->Rec.FirstStart;
        });
        // A stored result is black while its check value holds (looked at when the row is drawn); a
        // damaged one stays red.
        for (const TResultInfo* info : Rows)
            RowChecks.push_back(info->Flag == 2 ? 2 : 0);
    }
    // 5. The work of this session not yet stored, for the logged-in user.
    if (user && user == CurrentUser.get() && PendingResult)
        if (const TResultInfo* pending = PendingResult(ResultGridExercise); pending && pending->Rec.Answered >= 1) {
            // PendingRow holds a copy of the session's result so Rows can point at it until the
            // next listing. Its check is 0, so it is drawn red like an unchecked one. A result
            // with no answer is not listed.
            PendingRow.emplace(*pending);
            Rows.push_back(&*PendingRow);
            RowChecks.push_back(0);
        }
    // The listing now matches the current generation. Clearing refreshQueued_ makes any refresh
    // RowResult has already queued do nothing.
    rowsGeneration_ = ResultSelectionGeneration;
    refreshQueued_ = false;
    // 6.-7. Rows and columns.
    BuildColumns();
    // 8. Back where the user was.
    if (row >= 0 && row < model_->rowCount())
        DrawGrid1->setCurrentIndex(model_->index(row, 0));
    DrawGrid1->verticalScrollBar()->setValue(top);
    // 9. The status panel.
    const TUserStatistic* stat = StatisticOf(ResultGridExercise);
    Label3->setText(stat ? Duration(stat->PeriodWorkTime) : QString());
    Label6->setText(stat ? Duration(stat->PeriodAnswerTime) : QString());
    PaintBox1->update();
    FormResize();
    DrawGrid1->viewport()->update();
}

void TUserResult::FormResize()
{
    // Labels are as tall as the panel less 2 pixels, at most 22.
    const int h = std::max(0, Panel2->height() - 2);
    for (QLabel* l : {Label4, Label1, Label3, Label2, Label5, Label6})
        l->setMinimumHeight(std::min(h, 22));
    Panel2->updateGeometry();
}

void TUserResult::BuildColumns()
{
    // RefreshResultGrid brings the generations level before it calls back here, so this recursion
    // goes one level deep.
    if (rowsGeneration_ != ResultSelectionGeneration) {
        RefreshResultGrid(0); // the listed results are stale: list them afresh (this comes back here)
        return;
    }
    BuildResultColumns(ResultGridExercise, Rows, Columns);
    model_->Reset();
    ApplyColumnWidths();
}

void TUserResult::ApplyColumnWidths()
{
    // Keeps the sectionResized calls these sets cause from being written back by ColumnResized.
    settingWidths_ = true;
    for (int c = 0; c < int(Columns.Map.size()); ++c) {
        const int id = Columns.Map[size_t(c)];
        // Every item and detail id (above 9) takes the shared width of id 9.
        DrawGrid1->setColumnWidth(c, ResultColumns[size_t(std::min(id, 9))].Width);
    }
    settingWidths_ = false;
}

void TUserResult::SpeedButton1Click(bool fromFlags)
{
    // true: the toggles mirror ResultColumns. false: ResultColumns takes the toggles' state and
    // the columns are rebuilt. Count text can only be chosen while details are shown.
    if (fromFlags) {
        const std::pair<QAction*, int> flags[] = {{Action_ViewColumn_Time, 1},       {Action_ViewColumn_Tutor, 2},
                                                  {Action_ViewColumn_Levelname, 3},  {Action_ViewColumn_Duration, 5},
                                                  {Action_ViewColumn_Answertime, 6}, {Action_ViewColumn_Details, 9},
                                                  {Action_ViewColumn_Detailstext, 8}};
        for (auto [a, id] : flags)
            a->setChecked(ResultColumns[size_t(id)].Visible != 0);
        Action_ViewColumn_Detailstext->setEnabled(Action_ViewColumn_Details->isChecked());
        return;
    }
    Action_ViewColumn_Detailstext->setEnabled(Action_ViewColumn_Details->isChecked());
    // Date and total result are always shown. Column 4 (attempts) is set by
    // Action_ViewAllAttemptsExecute, not here.
    ResultColumns[0].Visible = 1;
    ResultColumns[7].Visible = 1;
    ResultColumns[1].Visible = Action_ViewColumn_Time->isChecked();
    ResultColumns[2].Visible = Action_ViewColumn_Tutor->isChecked();
    ResultColumns[3].Visible = Action_ViewColumn_Levelname->isChecked();
    ResultColumns[5].Visible = Action_ViewColumn_Duration->isChecked();
    ResultColumns[6].Visible = Action_ViewColumn_Answertime->isChecked();
    ResultColumns[9].Visible = Action_ViewColumn_Details->isChecked();
    // The count text needs 60 more pixels in every item column.
    const uint8_t text = Action_ViewColumn_Detailstext->isChecked();
    // The width changes only when the choice changes, e.g. 80 becomes 140 when count text is
    // turned on and 80 again when it is turned off.
    if (text != ResultColumns[8].Visible) {
        ResultColumns[9].Width = std::clamp(ResultColumns[9].Width + (text ? 60 : -60), kMinColumnWidth,
                                            kMaxColumnWidth);
        ResultColumns[8].Visible = text;
    }
    BuildColumns();
}

void TUserResult::Action_ViewAllAttemptsExecute()
{
    // With all attempts listed, best-only is 0 and the attempts column is hidden; with best
    // attempts only, it shows how many attempts each one had.
    Settings.ResultViewBestOnly = Action_ViewAllAttempts->isChecked() ? 0 : 1;
    ResultColumns[4].Visible = Settings.ResultViewBestOnly;
    RefreshResultGrid(0);
}

void TUserResult::Action_ViewOnlyTutorResultsExecute()
{
    Settings.ResultViewTutorOnly = Action_ViewOnlyTutorResults->isChecked() ? 1 : 0;
    RefreshResultGrid(0);
}

void TUserResult::ColumnResized(int column, int width)
{
    // Sizes that ApplyColumnWidths sets itself are not stored.
    if (settingWidths_ || column < 0 || column >= int(Columns.Map.size()))
        return;
    width = std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
    const int id = Columns.Map[size_t(column)];
    // Fixed columns keep their own width.
    if (id <= 8) {
        ResultColumns[size_t(id)].Width = width;
        return;
    }
    // One width for every item and detail column.
    ResultColumns[9].Width = width;
    // Item and detail columns share one width, so a drag on one is applied to all of them.
    ApplyColumnWidths();
}

void TUserResult::ApplyColumnSettings(const TSettingsRec& settings)
{
    // Widths from the settings are clamped like drags, and date and total result are forced
    // visible afterwards.
    for (size_t i = 0; i < 10; ++i) {
        const TResultColumn c = settings.ResultColumns[i];
        ResultColumns[i].Visible = c.Visible != 0;
        ResultColumns[i].Width = std::clamp<int32_t>(c.Width, kMinColumnWidth, kMaxColumnWidth);
    }
    ResultColumns[0].Visible = 1;
    ResultColumns[7].Visible = 1;
    // The toggles follow the loaded table; the view toggles follow the two view settings.
    SpeedButton1Click(true);
    Action_ViewAllAttempts->setChecked(settings.ResultViewBestOnly == 0);
    Action_ViewOnlyTutorResults->setChecked(settings.ResultViewTutorOnly != 0);
    BuildColumns();
}

void TUserResult::StoreColumnSettings(TSettingsRec& settings) const
{
    for (size_t i = 0; i < 10; ++i) {
        // Each entry is copied out and back, so any other fields of the stored column record stay
        // as they are.
        TResultColumn c = settings.ResultColumns[i];
        c.Visible = ResultColumns[i].Visible;
        c.Width = ResultColumns[i].Width;
        settings.ResultColumns[i] = c;
    }
}

// ---------------------------------------------------------------- drawing

QString TUserResult::HeaderText(int column) const
{
    if (column < 0 || column >= int(Columns.Map.size()))
        return {};
    const int id = Columns.Map[size_t(column)];
    // Ids 0 to 9 take their language caption; detail ids take the collected detail name; item ids
    // take the exercise's item name, or "?" when the exercise stores no items.
    if (id <= 9)
        return Shown(ResultColumns[size_t(id)].Caption);
    if (id >= FirstDetailColumn) {
        const size_t n = size_t(id - FirstDetailColumn);
        return n < Columns.DetailNames.size() ? LanguageToDisplay(Columns.DetailNames[n]) : QString();
    }
    if (!StoresItemResults(ResultGridExercise))
        return QStringLiteral("?");
    return LanguageToDisplay(ResultItemName(ResultGridExercise, id - 9));
}

const TResultInfo* TUserResult::RowResult(int row) const
{
    if (row < 0 || row >= int(Rows.size()))
        return nullptr;
    // A stale listing answers null and queues one refresh through the event loop. The view is in
    // the middle of asking for data or painting, so the rows are not replaced during the call.
    // const_cast is needed because data and painting reach here through const methods.
    if (rowsGeneration_ != ResultSelectionGeneration) {
        if (!refreshQueued_) {
            refreshQueued_ = true;
            QTimer::singleShot(0, const_cast<TUserResult*>(this), [this] {
                if (refreshQueued_)
                    const_cast<TUserResult*>(this)->RefreshResultGrid(0);
            });
        }
        return nullptr;
    }
    return Rows[size_t(row)];
}

bool TUserResult::RowIsUnchecked(int row) const
{
    if (row < 0 || row >= int(RowChecks.size()))
        return false;
    // The check value is worked out once per row and cached: 1 when the stored Crc matches the
    // recomputed one, 0 otherwise.
    uint8_t& check = RowChecks[size_t(row)];
    if (check == 2) {
        const TResultInfo* info = RowResult(row);
        if (!info)
            return false; // stale: the rows are listed afresh
        // A row whose Flag was not 2 stays 0 from the listing and is never tested.
        check = ResultRecCrc(info->Rec, info->Details) == info->Rec.Crc;
    }
    return check == 0;
}

namespace {

// The detail entry of a result whose name has index n, or null.
const TResultDetailRec* DetailOf(const TResultInfo& info, const std::vector<int16_t>& index, int n)
{
    // index runs parallel to info.Details: entry i names detail i.
    for (size_t i = 0; i < index.size() && i < info.Details.size(); ++i)
        if (index[i] == n)
            return &info.Details[i];
    return nullptr;
}

QString BarText(uint32_t value, uint32_t total, bool fraction)
{
    // Count form: total, a space and value as a percentage, e.g. 10 and 70 give "10 70%"; with
    // total 0 it is "0 ". Fraction form: e.g. 7 of 10 gives "7/10 70%"; with total 0 it is "7/0"
    // without a percentage.
    if (!fraction)
        return QString::number(total) + QLatin1Char(' ')
            + (total ? QString::number(value) + QLatin1Char('%') : QString());
    QString t = QString::number(value) + QLatin1Char('/') + QString::number(total);
    if (total)
        t += QLatin1Char(' ') + QString::number(CorrectPercentCut(value, total)) + QLatin1Char('%');
    return t;
}

} // namespace

QString TUserResult::CellText(int row, int column) const
{
    const TResultInfo* listed = RowResult(row);
    if (!listed || column < 0 || column >= int(Columns.Map.size()))
        return {};
    const TResultInfo& info = *listed;
    const TResultRec& r = info.Rec;
    const int id = Columns.Map[size_t(column)];
    switch (id) {
    case 0:
        // A start before 1.0 gives a blank date and time.
        return r.FirstStart >= 1.0 ? ResultDateText(r.FirstStart) : QString();
    case 1:
        return r.FirstStart >= 1.0 ? ResultTimeText(r.FirstStart) : QString();
    case 2:
        return LanguageToDisplay(udata::Get(r.TutorTitle));
    case 3:
        // A lesson with a number reads e.g. 5 - "Verbs"; without one, only the lesson name is
        // shown.
        if (r.LessonNumber != 0)
            return QString::number(r.LessonNumber) + QStringLiteral(" - \"")
                + LanguageToDisplay(udata::Get(r.LessonName)) + QLatin1Char('"');
        return LanguageToDisplay(udata::Get(r.LessonName));
    case 4:
        // 0 attempts shows blank.
        return info.Attempts != 0 ? QString::number(info.Attempts) : QString();
    case 5:
        return Duration(r.WorkTime);
    case 6:
        return Duration(r.AnswerTime);
    case 7:
        return BarText(r.Score, r.Answered, ScoreCountsAnswers(ResultGridExercise));
    default:
        break;
    }
    if (id >= FirstItemColumn && id < FirstDetailColumn) {
        const int item = id - 9;
        const uint16_t asked = r.ItemResults[item - 1][1];
        // An item the result did not ask shows blank.
        return asked ? BarText(r.ItemResults[item - 1][0], asked, true) : QString();
    }
    // Detail cells use High as the value and Low as the total.
    if (id >= FirstDetailColumn && size_t(row) < Columns.DetailIndex.size())
        if (const TResultDetailRec* d = DetailOf(info, Columns.DetailIndex[size_t(row)], id - FirstDetailColumn))
            return BarText(d->High, d->Low, true);
    return {};
}

void TUserResult::DrawCell(QPainter& painter, int row, int column, const QRect& rect, bool selected) const
{
    // The background is filled first, so blank and stale cells are cleared as well.
    const QColor background = selected ? QColor(0xdd, 0xe8, 0xf6) : QColor(Qt::white);
    painter.fillRect(rect, background);
    const TResultInfo* listed = RowResult(row);
    if (!listed || column < 0 || column >= int(Columns.Map.size()))
        return;
    const TResultInfo& info = *listed;
    const TResultRec& r = info.Rec;
    // Rows whose check did not hold, and the unsaved row, are drawn in red.
    painter.setPen(RowIsUnchecked(row) ? QColor(0xff, 0, 0) : QColor(Qt::black));
    const int id = Columns.Map[size_t(column)];
    // Item and detail bars show their numbers only with count text on; the score column always
    // shows them.
    const bool countText = ResultColumns[8].Visible != 0;
    if (id == 7) {
        DrawScoreBar(painter, r.Score, r.Answered, rect, ScoreCountsAnswers(ResultGridExercise), true, background);
        return;
    }
    if (id >= FirstItemColumn && id < FirstDetailColumn) {
        const int item = id - 9;
        if (r.ItemResults[item - 1][1] != 0)
            DrawScoreBar(painter, r.ItemResults[item - 1][0], r.ItemResults[item - 1][1], rect, true, countText,
                         background);
        return;
    }
    if (id >= FirstDetailColumn) {
        if (size_t(row) < Columns.DetailIndex.size())
            if (const TResultDetailRec* d = DetailOf(info, Columns.DetailIndex[size_t(row)], id - FirstDetailColumn))
                DrawScoreBar(painter, d->High, d->Low, rect, true, countText, background);
        return;
    }
    QString text = CellText(row, column);
    const QRect inner = rect.adjusted(3, 2, -3, 0);
    if (id == 3) {
        // Number, " - " and the quoted lesson name, or the setup name; cut to the cell with "...".
        const bool quoted = r.LessonNumber != 0;
        // The closing quote is dropped before the cut and FitTextToWidth is told the text is
        // quoted.
        if (quoted)
            text.chop(1); // the closing quote comes back after the cut
        text = FitTextToWidth(text, painter.fontMetrics(), rect.width() - 3, quoted);
    }
    // Attempts, duration and answer time are centred; every other text is left-aligned.
    const Qt::Alignment align = (id == 4 || id == 5 || id == 6) ? Qt::AlignHCenter : Qt::AlignLeft;
    painter.drawText(inner, int(align | Qt::AlignTop), text);
}

void TUserResult::PaintBox1Paint(QPainter& painter) const
{
    // The box fills with the panel's face colour; the bar inside keeps a white background.
    const QColor face = PaintBox1->palette().color(QPalette::Window);
    painter.fillRect(PaintBox1->rect(), face);
    painter.setPen(palette().color(QPalette::WindowText));
    const TUserStatistic* stat = StatisticOf(ResultGridExercise);
    if (!stat)
        return;
    // The period's score is shown in fraction form for exercises that count answers, otherwise in
    // count form.
    if (ScoreCountsAnswers(ResultGridExercise))
        DrawScoreBar(painter, stat->PeriodScore, stat->PeriodAnswered, PaintBox1->rect(), true, true, Qt::white);
    else
        DrawScoreBar(painter, stat->PeriodScore, stat->PeriodAnswered, PaintBox1->rect(), false, true, Qt::white);
}

// ---------------------------------------------------------------- delete dialog

TDeleteDialog::TDeleteDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TDeleteDialog"));
    auto* outer = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    outer->addWidget(Label1);
    outer->addWidget(DateTimePicker1);
    outer->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    Button_Delete = new QPushButton(this);
    Button_Delete->setObjectName(QStringLiteral("Button_Delete"));
    Button_Close = new QPushButton(this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    // Close is the default button and also accepts the dialog.
    Button_Close->setDefault(true);
    Button_Help = new QPushButton(this);
    Button_Help->setObjectName(QStringLiteral("Button_Help"));
    // The help button is hidden and disabled.
    Button_Help->hide();
    Button_Help->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(Button_Delete);
    buttons->addWidget(Button_Close);
    buttons->addWidget(Button_Help);
    outer->addLayout(buttons);
    connect(Button_Delete, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept); // Escape closes too
}

void TDeleteDialog::BitBtn1Click()
{
    // Results recorded before the chosen day go; those of that day stay.
    const QDate d = DateTimePicker1->date();
    // The chosen day's start; results before it are deleted, those of that day stay.
    const double before = EncodeDate(d.year(), d.month(), d.day());
    // Nothing is deleted before the student has said yes to what goes: whose results, up to which
    // day, and that every exercise is concerned.
    const std::string day = DisplayToLanguage(QLocale::system().toString(d, QLocale::ShortFormat));
    if (MessageBox(FormatLanguageText(LangText6074, {UserName, day}), DisplayToLanguage(windowTitle()),
                   MsgButtons::YesNo, MsgIcon::Warning)
        != MsgResult::Yes)
        return;
    int count = 0;
    // count receives how many results were deleted, for the message below.
    if (!DeleteResultsBefore(UserId, count, before))
        return; // the failure has been reported; nothing was deleted
    ShowMessage(FormatLanguageText(LangText4523, {int64_t(count)}));
    // The user's results are read again, so the list reflects the deletion before the grid
    // relists.
    LoadUserResults(UserId);
    // The grid behind the dialog lists the results just reloaded.
    if (UserResult)
        UserResult->RefreshResultGrid(0);
}

void ShowDeleteResultsDialog(TUserInfo& user, const QString& caption)
{
    try {
        if (!DeleteDialog) {
            // The wait cursor covers making the dialog; the catch below restores it if making the
            // dialog throws.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            QWidget* parent = QApplication::activeWindow();
            DeleteDialog = new TDeleteDialog(parent);
            if (SmallFonts)
                NormalizeButtonHeights(DeleteDialog);
            if (parent)
                DeleteDialog->setFont(parent->font());
            DeleteDialog->setWindowTitle(caption);
            DeleteDialog->Button_Delete->setText(
                LanguageToDisplay(Decorate(TLanguageDecoration::AccessKey, LangText4524)));
            DeleteDialog->Button_Close->setText(LanguageToDisplay(LangText95));
            DeleteDialog->Button_Help->setText(LanguageToDisplay(LangText80));
            // The date starts 30 days before today.
            DeleteDialog->DateTimePicker1->setDate(QDate::currentDate().addDays(-30));
            QApplication::restoreOverrideCursor();
        }
        // The display name (first and last name), else the login name.
        // The name is in the record's code page: trimmed as bytes, never read as UTF-8; the login
        // name is the system's (UTF-8) and goes into the code page once.
        std::string name = user.FullName;
        // Leading spaces are trimmed; when the name is all spaces, npos is capped at the size, so
        // all of it goes. Example: "  Ann Lee " becomes "Ann Lee" after the trailing trim below.
        name.erase(0, std::min(name.size(), name.find_first_not_of(' ')));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty())
            name = Utf8ToRecord(LoginNameText(user.Rec));
        DeleteDialog->Label1->setText(LanguageToDisplay(FormatLanguageText(LangText4522, {name})));
        // BitBtn1Click deletes and reports for this id and this name.
        DeleteDialog->UserId = user.Rec.UserId;
        DeleteDialog->UserName = name;
        ExecModal("TDeleteDialog", [] { return DeleteDialog->exec(); });
    } catch (const std::exception& e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ShowMessage(std::string("Error showing \"Delete results\" dialog\n") + e.what());
    }
    // The next call makes the dialog afresh, with the 30-day default.
    delete DeleteDialog;
    DeleteDialog = nullptr;
}

} // namespace kv
