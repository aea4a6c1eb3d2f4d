#pragma once
// The results report as a document: what it says (built from the users' results) and how it is laid
// out on A4 pages with 10 mm margins: a title band on the first page, per user a name band and the
// column headings, per exercise a title, one row per result with its score bar and a total line,
// and a page footer with the page number.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QImage;
class QPagedPaintDevice;
class QPainter;

namespace kv {

class TUserInfo;

struct TReportRow {
    QString Date, Time;
    std::string TutorTitle, LessonName; // the level (bytes as stored): with a lesson number, tutor and lesson
    int LessonNumber = 0;
    QString Correct, Questions, Percent, Duration, Attempts;
    int PercentValue = -1; // the bar's length (0..100), -1 none
};

struct TReportExercise {
    int Exercise = 0;
    QString Title;
    std::string Tutor;       // the tutor of every lesson row (bytes as stored), named once in
                             // the exercise's heading; empty when the rows name their own
    bool PrintTitle = false; // only when several exercises are printed
    std::vector<TReportRow> Rows;
    bool PrintTotals = false; // only when the results asked any question
    QString TotalCorrect, TotalQuestions, TotalPercent, TotalDuration;
    int TotalPercentValue = -1;
};

struct TReportUser {
    QString FullName, ClassName;
    std::vector<TReportExercise> Exercises;
};

struct TReportDocument {
    QString Title;               // the report's title
    QString PrintDate;           // when it was printed
    QString UsersPrinted;        // which users (empty: not printed)
    QString ExerciseTitleHeader; // the one exercise printed (empty: several)
    QString UserCount;
    QString Selection;        // which results
    QString NoExercise;       // said on the page when no exercise is ticked (empty: some are)
    bool AllAttempts = false; // every attempt listed: no attempts column, a wider level column
    QString HeadDate, HeadTime, HeadLevel, HeadCorrect, HeadDuration, HeadAttempts;
    std::string LessonFormat; // language text "%s, lesson %d: %s"
    std::string PageFormat;   // language text "Page %d of %d"
    std::vector<TReportUser> Users;
};

// What the selection dialog chose.
struct TReportSelection {
    std::vector<TUserInfo*> Users;
    std::vector<int> Exercises; // exercise numbers in the dialog's box order
    std::vector<QString> ExerciseTitles;
    double Since = 1.0; // 1.0: all results
    bool ShowAllAttempts = false;
    bool OnlyTutorResults = false;
};

// The rows and totals of each user and exercise, from the users' result files.
void FillReportUsers(TReportDocument& doc, const TReportSelection& selection);

// The level text of a row: the lesson form "tutor, lesson n: name" (without the tutor when the
// exercise's heading names it: tutor given); or the lesson name alone. While the lesson form does not
// fit, a long tutor gives way first (shortened in its middle with "…", to 12 characters), then the
// lesson name is cut back at its last space (with "..."), then the tutor gives way further. A text
// that still does not fit ends in "…".
QString ReportLevelText(const TReportDocument& doc, const TReportRow& row,
                        const std::function<bool(const QString&)>& fits, const std::string& tutor = {});
// The heading of an exercise's rows: its title, and the tutor of its lessons when one names them all.
QString ReportExerciseHeading(const TReportExercise& exercise);
// The text that fits, cut at its end with "…" when it is too long.
QString FitWithEllipsis(const QString& text, const std::function<bool(const QString&)>& fits);

// Lays the document out on the device's pages (the page size and margins are set by the caller
// for a printer; see PrepareReportPrinter) and paints it. Returns the number of pages.
// fromPage and toPage (1-based, 0 = no limit) choose the pages painted.
int PaintReport(const TReportDocument& doc, QPagedPaintDevice& device, int fromPage = 0, int toPage = 0);
// One page as a picture of the whole A4 sheet at dpi.
QImage RenderReportPage(const TReportDocument& doc, int page, double dpi);
// The number of pages the document takes, without painting.
int CountReportPages(const TReportDocument& doc);

// What a page says: the texts painted on it in painting order, each with whether it is wider than
// the room it is painted in (the painter then cuts it off).
struct TReportPageText {
    QString Text;
    bool Overflows = false;
};
std::vector<TReportPageText> ReportPageTexts(const TReportDocument& doc, int page);

} // namespace kv
