#pragma once
// The results grid: one user's results of one exercise, one row per result with its score bar, the
// per-item columns of the item exercises, and a status bar with the statistics of the result-sum
// period. It is shown inside the exercise setup window in results mode. The delete dialog that
// removes a user's older results is here too.
#include "core/results.h"
#include "core/text_table.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <vector>

class QAction;
class QDateEdit;
class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QTableView;

namespace kv {

class TUserInfo;
struct TSettingsRec;

// The grid's column records: caption, width in pixels and whether the column is shown. Identifiers
// 0 date, 1 time, 2 tutor, 3 level name, 4 attempts, 5 duration, 6 answer time, 7 total result,
// 8 (flag only: count text in the item columns), 9 (flag only: item and detail columns; its width
// is the width of every item and detail column).
struct TResultColumnRec {
    LangString Caption;
    int32_t Width = 80;
    uint8_t Visible = 1;
};
extern std::array<TResultColumnRec, 10> ResultColumns;

// Column identifiers made at run time: 10..46 item 1..37, 47 and up a detail name.
inline constexpr int FirstItemColumn = 10;
inline constexpr int FirstDetailColumn = 47;
// The grid never has more columns than this.
inline constexpr int MaxGridColumns = 130;

// The score bar of the grid and the status bar. Fraction form: Value of Total with the percentage;
// percent form: Value is the percentage and Total the number of questions. With text, the numbers
// stand in front of the bar. Background fills the bar's inside.
void DrawScoreBar(QPainter& painter, uint32_t value, uint32_t total, const QRect& rect, bool fraction, bool withText,
                  const QColor& background);

// The columns of a listed set of results (pure logic, also used by the tests).
struct TResultGridColumns {
    std::vector<int> Map;                          // column identifier of each grid column
    std::vector<std::string> DetailNames;          // distinct detail names, in order of first appearance
    std::vector<std::vector<int16_t>> DetailIndex; // per listed result: name index of each detail entry
};
// Builds the column map of the listed results of an exercise from the visible flags of ResultColumns.
void BuildResultColumns(int exercise, const std::vector<const TResultInfo*>& results, TResultGridColumns& out);
// The exercises with item and detail columns are those that store item results, and the bar shows
// correct of asked where the score counts answers (core/exercise_numbers.h).

class TResultGridModel;

class TUserResult : public QWidget {
public:
    explicit TUserResult(QWidget* parent = nullptr);
    ~TUserResult() override;

    // Rebuilds the list and the grid for Exercise (0 or less: the exercise on show).
    void RefreshResultGrid(int exercise);
    // Lays out the status panel.
    void FormResize();
    void BuildColumns();
    // The column actions: fromFlags false takes the check marks into the column flags, true sets the
    // check marks from the flags.
    void SpeedButton1Click(bool fromFlags = false);
    void Action_ViewAllAttemptsExecute();
    void Action_ViewOnlyTutorResultsExecute();
    // The user resized grid column `column` to `width`.
    void ColumnResized(int column, int width);
    // Column widths and flags from and to the settings.
    void ApplyColumnSettings(const TSettingsRec& settings);
    void StoreColumnSettings(TSettingsRec& settings) const;

    // What a cell shows (tests and accessibility): its text, or for a bar "value/total percent%".
    QString CellText(int row, int column) const; // row 0 is the first result
    QString HeaderText(int column) const;
    // True when the row's result is not (or not verifiably) stored: drawn in red.
    bool RowIsUnchecked(int row) const;
    void DrawCell(QPainter& painter, int row, int column, const QRect& rect, bool selected) const;

    // The not yet stored work of an exercise (the main window's), or null.
    std::function<const TResultInfo*(int exercise)> PendingResult;

    int ResultGridExercise = 1;
    // The listed results: the selected entries of the result list itself (never copied) and, last, the
    // pending work (PendingRow). When the result list is reloaded or selected afresh elsewhere, the
    // rows are stale: the grid draws nothing of them and lists the results again.
    std::vector<const TResultInfo*> Rows;
    std::optional<TResultInfo> PendingRow;
    // Per row: 1 stored and intact, 0 otherwise, 2 stored and its check value not yet looked at (it
    // is when the row is first drawn).
    mutable std::vector<uint8_t> RowChecks;
    TResultGridColumns Columns;

    // ---- controls
    QTableView* DrawGrid1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel *Label4 = nullptr, *Label1 = nullptr, *Label3 = nullptr, *Label2 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr;
    QFrame *Bevel1 = nullptr, *Bevel2 = nullptr, *Bevel3 = nullptr;
    QWidget* PaintBox1 = nullptr;
    QMenu *TBXPopupMenu1 = nullptr, *TBXPopupMenu2 = nullptr;
    QAction *Action_ViewColumn_Time = nullptr, *Action_ViewColumn_Tutor = nullptr,
            *Action_ViewColumn_Levelname = nullptr, *Action_ViewColumn_Duration = nullptr,
            *Action_ViewColumn_Answertime = nullptr, *Action_ViewColumn_Details = nullptr,
            *Action_ViewColumn_Detailstext = nullptr, *Action_ViewAllAttempts = nullptr,
            *Action_ViewOnlyTutorResults = nullptr;
    // The seven column actions in the order of the toolbar.
    std::vector<QAction*> ColumnActions() const;

    void PaintBox1Paint(QPainter& painter) const;

private:
    void ApplyColumnWidths();
    // The result of a row, or null when there is none or the rows are stale (then a new listing is
    // on its way).
    const TResultInfo* RowResult(int row) const;
    uint64_t rowsGeneration_ = 0;
    mutable bool refreshQueued_ = false;
    TResultGridModel* model_ = nullptr;
    bool settingWidths_ = false;
};

// The grid, made once at start-up.
extern TUserResult* UserResult;
TUserResult* CreateUserResult(QWidget* parent);

// ---------------------------------------------------------------- delete dialog

class TDeleteDialog : public QDialog {
public:
    explicit TDeleteDialog(QWidget* parent = nullptr);
    // Deletes the user's results recorded before the chosen date, reports the count and reloads.
    void BitBtn1Click();

    uint16_t UserId = 0;
    std::string UserName; // as the question before deleting names the user
    QLabel* Label1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QPushButton *Button_Delete = nullptr, *Button_Close = nullptr, *Button_Help = nullptr;
};

// Shows the delete dialog for a user modally (through the dialogs wrapper, name "TDeleteDialog");
// Caption is the window title. The dialog exists while it is shown (DeleteDialog).
void ShowDeleteResultsDialog(TUserInfo& user, const QString& caption);
extern TDeleteDialog* DeleteDialog;

} // namespace kv
