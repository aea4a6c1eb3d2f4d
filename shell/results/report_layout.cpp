/*
 * Turns a report selection into display text, splits it into pages and paints those pages onto a
 * printer or an image. FillReportUsers fills TReportDocument with one entry per user, exercise and
 * result row, already formatted as strings. Bands flattens that document into a list of
 * fixed-height strips. Paginate packs the strips into pages, repeating headings on continuation
 * pages. PaintReport paints the chosen pages onto a paged device, and RenderReportPage paints one
 * page onto an A4 image; both scale from tenths of a millimetre. ReportPageTexts sets g_pageTexts
 * only for the length of its render, so that every text painted is recorded with a flag saying
 * whether it overflowed its box.
 */
#include "shell/results/report_layout.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/language_loader.h"
#include "core/results.h"
#include "core/small_routines.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/runtime.h"
#include "shell/results/exercise_boxes.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTime>

#include <algorithm>

namespace kv {

namespace {

// Layout units are tenths of a millimetre; the page's printable area is 190 x 277 mm.
constexpr int kPageWidth = 1900;
// The bands may fill 2770 - 70 = 2700 units of this height; the footer takes the rest.
constexpr int kPageHeight = 2770;
// Each band kind has one fixed height, returned by HeightOf, so pagination only has to add heights
// and never measures text.
constexpr int kFooterHeight = 70;
constexpr int kTitleHeight = 270;
constexpr int kUserHeight = 95;
constexpr int kHeadingsHeight = 62;
constexpr int kExerciseHeight = 85;
constexpr int kRowHeight = 55;
constexpr int kTotalsHeight = 75;
constexpr int kNoteHeight = 160;

// The report's palette: ink for body text, accent for the title and headings, muted for secondary
// text, fills for the headings and exercise bands, a stripe for alternate rows and a track behind
// the score bars.
const QColor kInk(0x20, 0x24, 0x2a);
const QColor kAccent(0x1f, 0x3a, 0x5f);
const QColor kMuted(0x5f, 0x66, 0x70);
const QColor kHeadingFill(0xe6, 0xeb, 0xf1);
const QColor kExerciseFill(0xdc, 0xe6, 0xf2);
const QColor kStripe(0xf5, 0xf7, 0xfa);
const QColor kBarTrack(0xe4, 0xe7, 0xeb);

QString Display(const std::string& bytes) { return LanguageToDisplay(bytes); }

// Three colour steps by score: 80 and above, 50 to 79, and below 50. For example, 79 takes the
// middle colour.
QColor BarColour(int percent)
{
    if (percent >= 80)
        return QColor(0x3c, 0x9a, 0x5f);
    if (percent >= 50)
        return QColor(0xe0, 0xa0, 0x30);
    return QColor(0xd0, 0x50, 0x3c);
}

// Column edges of the rows, from the left margin.
struct Columns {
    int Date, Time, Level, Correct, Questions, Percent, Bar, Duration, Attempts, End;
};

// Edges are laid out from the right edge leftwards, and the Attempts column is 190 wide only when
// single attempts are shown. Without all attempts: Attempts 1710, Duration 1535, Bar 1330, Percent
// 1210, Questions 1100, Correct 950. With all attempts, every one of these edges moves 190 to the
// right, which widens the Level column.
Columns ColumnsFor(bool allAttempts)
{
    const int attempts = allAttempts ? 0 : 190;
    Columns c{};
    c.Date = 0;
    c.Time = 230;
    c.Level = 380;
    c.End = kPageWidth;
    c.Attempts = c.End - attempts;
    c.Duration = c.Attempts - 175;
    c.Bar = c.Duration - 205;
    c.Percent = c.Bar - 120;
    c.Questions = c.Percent - 110; // room for a total of four digits
    c.Correct = c.Questions - 150;
    return c;
}

// The pixel size is given in layout units, because the painter is scaled, so a size of 30 prints 3
// mm high.
QFont ReportFont(int size, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(size);
    f.setBold(bold);
    return f;
}

enum class BandKind { Title, User, Headings, ExerciseTitle, Row, Totals, Note };

// Which pointers a band carries depends on its kind. Title and Note carry none; User and Headings
// carry the user; ExerciseTitle and Totals also carry the exercise; a Row carries all three plus
// its Index within the exercise. The pointers point into the document's vectors, so the document
// must stay unchanged while its bands are in use.
struct Band {
    BandKind Kind;
    const TReportUser* User = nullptr;
    const TReportExercise* Exercise = nullptr;
    const TReportRow* Row = nullptr;
    int Index = 0;
};

int HeightOf(BandKind k)
{
    switch (k) {
    case BandKind::Title:
        return kTitleHeight;
    case BandKind::User:
        return kUserHeight;
    case BandKind::Headings:
        return kHeadingsHeight;
    case BandKind::ExerciseTitle:
        return kExerciseHeight;
    case BandKind::Row:
        return kRowHeight;
    case BandKind::Totals:
        return kTotalsHeight;
    case BandKind::Note:
        return kNoteHeight;
    }
    return 0;
}

// Bands come in this order: the title, then for each user the user band, then the headings if any
// exercise was selected. Each exercise that has rows follows, with an optional title, its rows and
// optional totals. A note closes the list when NoExercise holds text.
std::vector<Band> Bands(const TReportDocument& doc)
{
    std::vector<Band> out{{BandKind::Title}};
    for (const TReportUser& user : doc.Users) {
        out.push_back({BandKind::User, &user});
        if (user.Exercises.empty())
            continue; // no exercise ticked: no column headings either
        out.push_back({BandKind::Headings, &user});
        for (const TReportExercise& ex : user.Exercises) {
            if (ex.Rows.empty())
                continue; // an exercise without results prints neither title nor total
            // A title is printed when there are two or more exercises, or when a single tutor is
            // common to all rows, so that the heading can name it.
            if (ex.PrintTitle || !ex.Tutor.empty())
                out.push_back({BandKind::ExerciseTitle, &user, &ex});
            for (size_t i = 0; i < ex.Rows.size(); ++i)
                out.push_back({BandKind::Row, &user, &ex, &ex.Rows[i], int(i)});
            if (ex.PrintTotals)
                out.push_back({BandKind::Totals, &user, &ex});
        }
    }
    if (!doc.NoExercise.isEmpty())
        out.push_back({BandKind::Note});
    return out;
}

// Pages as lists of bands; a page that continues a user's results starts with the column headings
// again, one that continues an exercise with its heading too, and a user's name or an exercise's
// title never stands alone at the foot of a page.
std::vector<std::vector<Band>> Paginate(const TReportDocument& doc)
{
    const std::vector<Band> bands = Bands(doc);
    std::vector<std::vector<Band>> pages(1);
    int y = 0;
    const int room = kPageHeight - kFooterHeight;
    for (size_t i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        int need = HeightOf(b.Kind);
        // Keep a heading band with what follows it.
        size_t j = i;
        while ((bands[j].Kind == BandKind::User || bands[j].Kind == BandKind::Headings
                || bands[j].Kind == BandKind::ExerciseTitle)
               && j + 1 < bands.size() && bands[j + 1].User == b.User) {
            ++j;
            need += HeightOf(bands[j].Kind);
        }
        // The y > 0 test puts an over-tall group on the fresh page anyway, instead of opening yet
        // another empty page.
        if (y + need > room && y > 0) {
            pages.emplace_back();
            y = 0;
            // A page that continues a user's table repeats the column headings before a row, a
            // totals band or an exercise title.
            if (b.Kind == BandKind::Row || b.Kind == BandKind::Totals || b.Kind == BandKind::ExerciseTitle) {
                pages.back().push_back({BandKind::Headings, b.User});
                y += kHeadingsHeight;
            }
            // A row or totals band also brings back its exercise heading, even when the exercise
            // would not print one in its normal place.
            if ((b.Kind == BandKind::Row || b.Kind == BandKind::Totals) && b.Exercise) {
                pages.back().push_back({BandKind::ExerciseTitle, b.User, b.Exercise});
                y += kExerciseHeight;
            }
        }
        pages.back().push_back(b);
        y += HeightOf(b.Kind);
    }
    return pages;
}

// Whether a text fits a width in the painter's current font.
std::function<bool(const QString&)> Fits(const QPainter& p, int width)
{
    // The font metrics are copied when Fits is called, so callers set the painter's font first; a
    // later setFont does not affect the returned test.
    return [fm = p.fontMetrics(), width](const QString& t) { return fm.horizontalAdvance(t) <= width; };
}

// The texts of the page being painted, while ReportPageTexts asks for them.
std::vector<TReportPageText>* g_pageTexts = nullptr;

// While texts are being collected, each non-empty text is recorded with true when it is wider than
// its box. Drawing always uses a single line, centred vertically.
void Text(QPainter& p, int x, int y, int w, int h, const QString& text, int flags = Qt::AlignLeft)
{
    if (g_pageTexts && !text.isEmpty())
        g_pageTexts->push_back({text, p.fontMetrics().horizontalAdvance(text) > w});
    p.drawText(QRect(x, y, w, h), int(flags) | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// A negative percent draws nothing. The fill is w * clamped percent / 100 in integer units: a
// 175-wide bar at 62 gives 108. The colour is chosen from the unclamped percent.
void PaintBar(QPainter& p, int x, int y, int w, int h, int percent)
{
    if (percent < 0)
        return;
    const int filled = w * std::clamp(percent, 0, 100) / 100;
    p.setPen(Qt::NoPen);
    p.setBrush(kBarTrack);
    p.drawRoundedRect(QRect(x, y, w, h), 6, 6);
    if (filled > 0) {
        p.setBrush(BarColour(percent));
        p.drawRoundedRect(QRect(x, y, filled, h), 6, 6);
    }
    p.setBrush(Qt::NoBrush);
}

// Paints one band with its top at y, in layout units; the columns are recomputed from
// doc.AllAttempts for every band.
void PaintBand(QPainter& p, const TReportDocument& doc, const Band& b, int y)
{
    const Columns c = ColumnsFor(doc.AllAttempts);
    const int h = HeightOf(b.Kind);
    switch (b.Kind) {
    case BandKind::Title: {
        p.setPen(kAccent);
        p.setFont(ReportFont(70, true));
        Text(p, 0, y, 1300, 100, doc.Title);
        p.setFont(ReportFont(30));
        p.setPen(kMuted);
        Text(p, 1300, y, kPageWidth - 1300, 100, doc.PrintDate, Qt::AlignRight);
        p.setPen(kInk);
        p.setFont(ReportFont(38, true));
        int line = y + 110;
        // The second line shows the exercise header if there is one, otherwise the users printed;
        // when both exist, the users move to a third line.
        if (!doc.ExerciseTitleHeader.isEmpty())
            Text(p, 0, line, 1400, 55, doc.ExerciseTitleHeader);
        else if (!doc.UsersPrinted.isEmpty())
            Text(p, 0, line, 1400, 55, doc.UsersPrinted);
        p.setFont(ReportFont(32));
        Text(p, 1300, line, kPageWidth - 1300, 55, doc.UserCount, Qt::AlignRight);
        line += 60;
        if (!doc.ExerciseTitleHeader.isEmpty() && !doc.UsersPrinted.isEmpty()) {
            Text(p, 0, line, kPageWidth, 50, doc.UsersPrinted);
            line += 50;
        }
        p.setPen(kMuted);
        Text(p, 0, line, kPageWidth, 50, doc.Selection);
        p.setPen(QPen(kAccent, 6));
        p.drawLine(0, y + h - 20, kPageWidth, y + h - 20);
        break;
    }
    case BandKind::User:
        p.setPen(kInk);
        p.setFont(ReportFont(44, true));
        // The name is cut with an ellipsis to the left 1300 units, and the class name is
        // right-aligned in the remaining 600.
        Text(p, 0, y + 10, 1300, h - 10, FitWithEllipsis(b.User->FullName, Fits(p, 1300)));
        p.setFont(ReportFont(34));
        p.setPen(kMuted);
        Text(p, 1300, y + 10, kPageWidth - 1300, h - 10, b.User->ClassName, Qt::AlignRight);
        break;
    case BandKind::Headings: {
        p.fillRect(QRect(0, y + 4, kPageWidth, h - 8), kHeadingFill);
        p.setPen(QPen(kAccent, 3));
        p.drawLine(0, y + 4, kPageWidth, y + 4);
        p.setPen(kAccent);
        p.setFont(ReportFont(30, true));
        const int ty = y + 4, th = h - 8;
        Text(p, c.Date + 12, ty, c.Time - c.Date, th, doc.HeadDate);
        Text(p, c.Time, ty, c.Level - c.Time, th, doc.HeadTime);
        Text(p, c.Level, ty, c.Correct - c.Level, th, doc.HeadLevel);
        // The Correct heading spans from the Correct edge to the Duration edge, over the
        // questions, percent and bar columns.
        Text(p, c.Correct, ty, c.Duration - c.Correct, th, doc.HeadCorrect);
        Text(p, c.Duration, ty, c.Attempts - c.Duration - 10, th, doc.HeadDuration, Qt::AlignRight);
        // The attempts column exists only when single attempts are listed; this matches its zero
        // width in ColumnsFor.
        if (!doc.AllAttempts)
            Text(p, c.Attempts, ty, c.End - c.Attempts - 10, th, doc.HeadAttempts, Qt::AlignRight);
        break;
    }
    case BandKind::ExerciseTitle:
        p.fillRect(QRect(0, y + 15, kPageWidth, h - 20), kExerciseFill);
        p.setPen(kAccent);
        p.setFont(ReportFont(36, true));
        Text(p, 12, y + 15, kPageWidth - 24, h - 20,
             FitWithEllipsis(ReportExerciseHeading(*b.Exercise), Fits(p, kPageWidth - 24)));
        break;
    case BandKind::Row: {
        const TReportRow& r = *b.Row;
        // Odd indices, that is the second, fourth and so on row of each exercise, get the stripe.
        if (b.Index % 2 == 1)
            p.fillRect(QRect(0, y, kPageWidth, h), kStripe);
        p.setPen(kInk);
        p.setFont(ReportFont(30));
        Text(p, c.Date + 12, y, c.Time - c.Date, h, r.Date);
        Text(p, c.Time, y, c.Level - c.Time, h, r.Time);
        const int levelWidth = c.Correct - c.Level - 20;
        // Passing the exercise's tutor lets the row leave out a tutor that the heading already
        // names.
        Text(p, c.Level, y, levelWidth, h, ReportLevelText(doc, r, Fits(p, levelWidth), b.Exercise->Tutor));
        // Correct is right-aligned and ends in " /", and Questions is left-aligned right after it,
        // so "7 /" and "10" read as one figure.
        Text(p, c.Correct, y, c.Questions - c.Correct - 8, h, r.Correct, Qt::AlignRight);
        Text(p, c.Questions, y, c.Percent - c.Questions - 8, h, r.Questions, Qt::AlignLeft);
        Text(p, c.Percent, y, c.Bar - c.Percent - 16, h, r.Percent, Qt::AlignRight);
        PaintBar(p, c.Bar, y + h / 2 - 12, c.Duration - c.Bar - 30, 24, r.PercentValue);
        p.setPen(kInk);
        Text(p, c.Duration, y, c.Attempts - c.Duration - 10, h, r.Duration, Qt::AlignRight);
        if (!doc.AllAttempts)
            Text(p, c.Attempts, y, c.End - c.Attempts - 10, h, r.Attempts, Qt::AlignRight);
        break;
    }
    case BandKind::Note: {
        // Why the page lists no results, in words that may take two lines.
        p.setPen(kMuted);
        p.setFont(ReportFont(36));
        const QRect room(0, y + 40, kPageWidth, h - 40);
        // Overflow is judged on the word-wrapped bounding box against the band's area, because
        // this text may wrap.
        if (g_pageTexts)
            g_pageTexts->push_back(
                {doc.NoExercise,
                 !room.contains(p.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, doc.NoExercise))});
        p.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, doc.NoExercise);
        break;
    }
    case BandKind::Totals: {
        const TReportExercise& e = *b.Exercise;
        p.setPen(QPen(kMuted, 2));
        // The totals band has no attempts cell; its rule starts 40 units left of the Correct
        // column.
        p.drawLine(c.Correct - 40, y + 8, kPageWidth, y + 8);
        p.setPen(kInk);
        p.setFont(ReportFont(30, true));
        const int ty = y + 10, th = h - 20;
        Text(p, c.Correct, ty, c.Questions - c.Correct - 8, th, e.TotalCorrect, Qt::AlignRight);
        Text(p, c.Questions, ty, c.Percent - c.Questions - 8, th, e.TotalQuestions, Qt::AlignLeft);
        Text(p, c.Percent, ty, c.Bar - c.Percent - 16, th, e.TotalPercent, Qt::AlignRight);
        PaintBar(p, c.Bar, ty + th / 2 - 12, c.Duration - c.Bar - 30, 24, e.TotalPercentValue);
        p.setPen(kInk);
        Text(p, c.Duration, ty, c.Attempts - c.Duration - 10, th, e.TotalDuration, Qt::AlignRight);
        break;
    }
    }
}

// The footer sits at a fixed place at the foot of the page (y = 2720), however full the page is.
// The page number and count are filled into doc.PageFormat.
void PaintFooter(QPainter& p, const TReportDocument& doc, int page, int pages)
{
    const int y = kPageHeight - kFooterHeight + 20;
    p.setPen(QPen(kHeadingFill, 3));
    p.drawLine(0, y, kPageWidth, y);
    p.setPen(kMuted);
    p.setFont(ReportFont(26));
    Text(p, 0, y + 5, 1200, kFooterHeight - 25, doc.Title + QStringLiteral("  \u00b7  ") + doc.PrintDate);
    Text(p, 1200, y + 5, kPageWidth - 1200, kFooterHeight - 25,
         Display(FormatLanguageText(doc.PageFormat, {page, pages})), Qt::AlignRight);
}

} // namespace

// Drops one character at a time from the end and trims spaces before appending "…". If not even a
// single character fits, it returns a lone "…".
QString FitWithEllipsis(const QString& text, const std::function<bool(const QString&)>& fits)
{
    if (fits(text))
        return text;
    QString cut = text;
    while (!cut.isEmpty()) {
        cut.chop(1);
        const QString shown = cut.trimmed() + QChar(0x2026);
        if (fits(shown))
            return shown;
    }
    return QString(QChar(0x2026));
}

// The tutor, when set, follows the title after an en dash.
QString ReportExerciseHeading(const TReportExercise& exercise)
{
    if (exercise.Tutor.empty())
        return exercise.Title;
    return exercise.Title + QStringLiteral("  \u2013  ") + Display(exercise.Tutor);
}

// Rows without a lesson number show only their lesson name, fitted to the width.
QString ReportLevelText(const TReportDocument& doc, const TReportRow& row,
                        const std::function<bool(const QString&)>& fits, const std::string& tutor)
{
    if (row.LessonNumber <= 0)
        return FitWithEllipsis(Display(row.LessonName), fits);
    // The heading names the tutor: the row keeps what follows the tutor in the lesson form
    // ("%s, lesson %d: %s" gives "Lesson %d: %s").
    const bool tutorInHeading = !tutor.empty() && row.TutorTitle == tutor;
    std::string shortFormat;
    if (tutorInHeading) {
        const size_t at = doc.LessonFormat.find("%s");
        if (at != std::string::npos && doc.LessonFormat.find("%d", at) != std::string::npos) {
            shortFormat = doc.LessonFormat.substr(at + 2);
            const size_t start = shortFormat.find_first_not_of(" ,;:-");
            shortFormat.erase(0, start == std::string::npos ? shortFormat.size() : start);
        }
    }
    // The tutor as the row names it: whole, or its first characters and "…".
    const QString tutorWhole = Display(row.TutorTitle);
    QString tutorShown = tutorWhole;
    auto format = [&](const std::string& lesson) {
        if (!shortFormat.empty()) {
            QString t = Display(FormatLanguageText(shortFormat, {row.LessonNumber, lesson}));
            // The short form starts mid-sentence, so its first letter is capitalised.
            if (!t.isEmpty())
                t[0] = t[0].toUpper();
            return t;
        }
        // The tutor's place is marked, formatted, and filled with the tutor as shown.
        const std::string mark = "\x01";
        return Display(FormatLanguageText(doc.LessonFormat, {mark, row.LessonNumber, lesson}))
            .replace(QChar(1), tutorShown);
    };
    // Shortens the tutor in its middle, where course titles of one teacher tend to agree (never below
    // `keep` characters), until the text fits; true when it does.
    int tutorKept = int(tutorWhole.size());
    auto shortenTutor = [&](const std::string& lesson, int keep) {
        while (!fits(format(lesson)) && tutorKept > keep) {
            --tutorKept;
            tutorShown = tutorWhole.left((tutorKept + 1) / 2).trimmed() + QChar(0x2026)
                + tutorWhole.right(tutorKept / 2).trimmed();
        }
        return fits(format(lesson));
    };
    std::string lesson = row.LessonName;
    QString text = format(lesson);
    // Rows of several tutors name each its tutor: a long tutor gives way first, so that the lesson's
    // number and name stay readable; it keeps its first and last characters, enough to tell it from
    // another.
    constexpr int kTutorKept = 12;
    // This runs only when the row names its tutor. The tutor is first cut down to 12 characters;
    // if that is enough, the lesson name stays whole.
    if (!fits(text) && shortFormat.empty() && shortenTutor(lesson, kTutorKept))
        return format(lesson);
    text = format(lesson);
    // Cut the lesson name back to its last space while the text is too wide.
    while (!fits(text)) {
        std::string base = lesson;
        if (base.size() >= 3 && base.compare(base.size() - 3, 3, "...") == 0)
            base.resize(base.size() - 3);
        const auto space = base.find_last_of(' ');
        if (space == std::string::npos || space == 0)
            break;
        lesson = base.substr(0, space) + "...";
        text = format(lesson);
    }
    // Then the tutor gives way further.
    if (!fits(text) && shortFormat.empty()) {
        // If cutting the lesson name was not enough, the tutor may shrink down to a single
        // character.
        shortenTutor(lesson, 1);
        text = format(lesson);
    }
    // A name without a space to cut at ends where it fits, and says so.
    return FitWithEllipsis(text, fits);
}

// Replaces doc.Users. For each non-null user, that user's results are loaded; then, for each
// selected exercise, SelectResults runs and FilteredResults is read straight after it. The rows
// therefore depend on these calls happening in this order.
void FillReportUsers(TReportDocument& doc, const TReportSelection& sel)
{
    doc.Users.clear();
    doc.AllAttempts = sel.ShowAllAttempts;
    for (TUserInfo* user : sel.Users) {
        if (!user)
            continue;
        TReportUser u;
        u.FullName = Display(UserFullName(udata::Get(user->Rec.FullName)));
        u.ClassName = user->ClassName.empty() ? QString() : Display(user->ClassName);
        LoadUserResults(user->Rec.UserId);
        for (size_t i = 0; i < sel.Exercises.size(); ++i) {
            const int exercise = sel.Exercises[i];
            TReportExercise e;
            e.Exercise = exercise;
            // Titles are matched to exercises by index; a missing title stays empty.
            e.Title = i < sel.ExerciseTitles.size() ? sel.ExerciseTitles[i] : QString();
            // Exercise titles are printed when at least two exercises are selected.
            e.PrintTitle = sel.Exercises.size() >= 2;
            SelectResults(exercise, !sel.ShowAllAttempts, sel.OnlyTutorResults, sel.Since);
            uint32_t totalCorrect = 0, totalQuestions = 0;
            double totalDuration = 0;
            const bool counts = ScoreCountsAnswers(exercise);
            // Rows by date, whatever order the file and the merging of attempts left them in.
            std::vector<const TResultInfo*> listed;
            for (const auto& [key, info] : FilteredResults)
                if (info)
                    listed.push_back(info);
            // Sorts by start time; stable_sort keeps results with equal start times in the order
            // they had.
            std::stable_sort(listed.begin(), listed.end(), [](const TResultInfo* a, const TResultInfo* b) {
                return a->Rec.FirstStart < b->Rec.FirstStart;
            });
            bool oneTutor = true;
            for (const TResultInfo* info : listed) {
                const TResultRec& rec = info->Rec;
                TReportRow r;
                r.Date = ResultDateText(rec.FirstStart);
                r.Time = ResultTimeText(rec.FirstStart);
                r.TutorTitle = udata::Get(rec.TutorTitle);
                r.LessonName = udata::Get(rec.LessonName);
                r.LessonNumber = rec.LessonNumber;
                // Tutor holds the first tutor among the lesson rows, and a different tutor later
                // clears it. For example, tutors A, A, B leave no common tutor.
                if (r.LessonNumber > 0 && !r.TutorTitle.empty()) {
                    if (e.Tutor.empty() && oneTutor)
                        e.Tutor = r.TutorTitle;
                    else if (e.Tutor != r.TutorTitle)
                        oneTutor = false;
                }
                // When all attempts are shown, the attempts cell stays empty; its column is not
                // painted then.
                r.Attempts = sel.ShowAllAttempts ? QString() : QString::number(info->Attempts);
                r.Duration = Display(DurationToText(rec.WorkTime, false, true));
                r.Questions = QString::number(rec.Answered);
                // Exercises that count answers show "score /" and a percent, and a result with no
                // answers gets no percent. Other exercises show the score itself as a percent,
                // with no question count.
                if (counts) {
                    r.Correct = QString::number(rec.Score) + QStringLiteral(" /");
                    if (rec.Answered > 0) {
                        r.PercentValue = int(CorrectPercentCut(rec.Score, rec.Answered));
                        r.Percent = QString::number(r.PercentValue) + QLatin1Char('%');
                    }
                } else {
                    // A mean score: it stands under "Correct/Score" itself; a question count there
                    // would read as a number of right answers.
                    r.PercentValue = rec.Score;
                    r.Correct = QString::number(rec.Score) + QLatin1Char('%');
                    r.Questions.clear();
                }
                // The score is summed in both modes. For mean-score exercises it is divided by the
                // row count below: scores 80, 65 and 90 give 235 / 3 = 78.
                totalCorrect += rec.Score;
                totalQuestions += rec.Answered;
                totalDuration += rec.WorkTime;
                e.Rows.push_back(std::move(r));
            }
            if (!oneTutor)
                e.Tutor.clear();
            // Totals are printed only when at least one question was answered across the rows.
            e.PrintTotals = totalQuestions > 0 && !e.Rows.empty();
            e.TotalDuration = Display(DurationToText(totalDuration, false, true));
            if (counts) {
                e.TotalQuestions = QString::number(totalQuestions);
                e.TotalCorrect = QString::number(totalCorrect) + QStringLiteral(" /");
                if (totalQuestions > 0) {
                    e.TotalPercentValue = int(CorrectPercentCut(totalCorrect, totalQuestions));
                    e.TotalPercent = QString::number(e.TotalPercentValue) + QLatin1Char('%');
                }
            } else if (!e.Rows.empty()) {
                e.TotalPercentValue = int(totalCorrect / e.Rows.size());
                e.TotalCorrect = QString::number(e.TotalPercentValue) + QLatin1Char('%');
            }
            u.Exercises.push_back(std::move(e));
        }
        doc.Users.push_back(std::move(u));
    }
}

// Counts pages by paginating the same way the painting does, so the count matches the pages
// painted.
int CountReportPages(const TReportDocument& doc) { return int(Paginate(doc).size()); }

namespace {

// Since 254 tenths of a millimetre make an inch, at 300 dpi the 1900-unit width becomes about 2244
// pixels. save and restore keep the scale from piling up from page to page.
void PaintPage(QPainter& p, const TReportDocument& doc, const std::vector<std::vector<Band>>& pages, size_t page,
               double dpiX, double dpiY)
{
    p.save();
    // One unit is a tenth of a millimetre of the printable area.
    p.scale(dpiX / 254.0, dpiY / 254.0);
    int y = 0;
    for (const Band& b : pages[page]) {
        PaintBand(p, doc, b, y);
        y += HeightOf(b.Kind);
    }
    PaintFooter(p, doc, int(page) + 1, int(pages.size()));
    p.restore();
}

} // namespace

// Returns the total page count rather than the number painted, or 0 when painting cannot begin on
// the device.
int PaintReport(const TReportDocument& doc, QPagedPaintDevice& device, int fromPage, int toPage)
{
    const auto pages = Paginate(doc);
    QPainter p;
    if (!p.begin(&device))
        return 0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The layout is made for A4 with 10 mm margins; on other paper it shrinks to fit the page.
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    const QRectF area = device.pageLayout().paintRectPixels(int(dpiX));
    double fit = 1.0;
    // fit never exceeds 1, so the layout only ever shrinks. For example, an area 2100 pixels wide
    // at 300 dpi gives fit ≈ 2100 / 2244 ≈ 0.94.
    if (area.width() > 0 && area.height() > 0)
        fit = std::min({1.0, area.width() / (kPageWidth * dpiX / 254.0), area.height() / (kPageHeight * dpiY / 254.0)});
    // Page numbers are 1-based and inclusive, and 0 means from the first or to the last page. A
    // toPage beyond the page count is clamped.
    const size_t first = fromPage > 0 ? size_t(fromPage - 1) : 0;
    const size_t last = toPage > 0 ? std::min(size_t(toPage), pages.size()) : pages.size();
    int painted = 0;
    for (size_t page = first; page < last; ++page) {
        // newPage is called only between pages, so no blank sheet comes first.
        if (painted++ > 0)
            device.newPage();
        PaintPage(p, doc, pages, page, dpiX * fit, dpiY * fit);
    }
    p.end();
    return int(pages.size());
}

// g_pageTexts points at the local list only while the page renders at 100 dpi. A page out of range
// renders nothing and yields an empty list.
std::vector<TReportPageText> ReportPageTexts(const TReportDocument& doc, int page)
{
    std::vector<TReportPageText> texts;
    g_pageTexts = &texts;
    RenderReportPage(doc, page, 100);
    g_pageTexts = nullptr;
    return texts;
}

// page is 1-based; a page out of range returns a null image.
QImage RenderReportPage(const TReportDocument& doc, int page, double dpi)
{
    const auto pages = Paginate(doc);
    if (page < 1 || size_t(page) > pages.size())
        return {};
    // The whole A4 sheet, with the 10 mm margins around the printable area.
    const double perMm = dpi / 25.4;
    // A full A4 sheet: at 100 dpi this is 826 x 1169 pixels, and the translate below adds the 10
    // mm margins.
    QImage image(int(210 * perMm), int(297 * perMm), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(10 * perMm, 10 * perMm);
    PaintPage(p, doc, pages, size_t(page - 1), dpi, dpi);
    p.end();
    return image;
}

} // namespace kv
