// The results view of a teacher's history: 100,000 results of interval identification with 4,000
// distinct lessons and setups (half of them tutor lessons), each result as a session leaves it (its
// answers spread over a few items, never more correct than asked, scored as the exercise scores,
// 0..3 detail entries). The results command opens the view as the user does: the real window, shown
// modally on the X display (the session's, else a private Xvfb; Qt's offscreen platform only when
// there is neither, and the output says so), with the machine's sound output (a null sink where there
// is no sound device; the output says which); the clock stops once its grid has been painted and its
// first row can be read back from the screen, then the window is closed. The user has started the
// program once before (the first start's wizard answered), when the history was laid out.
//   first opening   the user's first Ctrl+R: each in a fresh program (started, its start-up over,
//                   the exercise entered, a second later the results command), the median of several
//                   (and the slowest); the output says in how many the result list that the start-up
//                   reads ahead, once the user's figures are in, was ready (the view then takes it
//                   instead of reading the file again);
//   repeated        the openings that follow in one program, best attempts (the view's default) and
//                   all attempts, the median of several openings each.
// Left out: the time to close the window, and a first opening on a file changed since the start-up
// (the view reads the whole file then, as before).
// Target: at most 300 ms, the first opening included; the exit status is 0 only when every median
// held it. Also prints the memory the first opening adds (the grid lists the results themselves, no
// copy of them).
//   bench_results_view [--groups N] [--rounds N] [--rule] [--compare] [--offscreen]
// --compare also times, in turn with each first opening, one in a fresh program whose list read
// ahead is dropped before the results command (the view reads the whole file, as on a changed file).
// --rule also times the best-attempt grouping by the earlier rule (each result against the results
// chosen so far), the figure the grouping replaced; at 4,000 groups that takes half a minute.
#include "bench/made_up_results.h"
#include "bench/private_display.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "bench/private_program.h"
#include "platform/audio_output.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "shell/main_window/main_window.h"
#include "shell/results/results_grid.h"
#include "shell/main_window/startup.h"
#include "shell/widgets/qt_dialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double RssMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// Modal windows open as they do for the user (the results view among them); the others (the first
// start's wizard) are answered at once.
class Showing : public kv::QtDialogs {
public:
    Showing()
        : previous_(kv::InstallDialogs(this))
    { }
    ~Showing() override { kv::InstallDialogs(previous_); }
    bool showAll = false;
    int Modal(const std::string&, const std::function<int()>& show) override { return showAll ? show() : 2; }

private:
    kv::DialogsImpl* previous_;
};

// Once the grid's rows are on the screen after `armed`: runs `done` and closes the modal window in
// front. After the grid's first paint (painted and handed to the display), the screen itself is read
// back where its first row stands, until it shows the row (text and bar: three colours at least), as
// a user sees it; reading it back also waits until the display has drawn everything sent before.
class GridPainted : public QObject {
public:
    std::function<void()> done;
    bool armed = false;
    int readBacks = 0; // of the last opening

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint && kv::UserResult
            && watched == kv::UserResult->DrawGrid1->viewport()) {
            armed = false;
            readBacks = 0;
            QTimer::singleShot(0, this, [this] { LookAtTheScreen(); });
        }
        return false;
    }

private:
    void LookAtTheScreen()
    {
        ++readBacks;
        QWidget* viewport = kv::UserResult ? kv::UserResult->DrawGrid1->viewport() : nullptr;
        if (!viewport || !viewport->isVisible())
            return; // closed meanwhile (the guard)
        QWidget* window = viewport->window();
        const QPoint at = viewport->mapTo(window, QPoint(0, 0));
        const QRect row(at, QSize(std::min(viewport->width(), 480), std::min(viewport->height(), 21)));
        const QImage shot
            = viewport->screen()->grabWindow(window->winId(), row.x(), row.y(), row.width(), row.height()).toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height() && colours.size() < 3; ++y)
            for (int x = 0; x < shot.width() && colours.size() < 3; ++x)
                colours.insert(shot.pixel(x, y));
        if (colours.size() < 3) {
            QTimer::singleShot(1, this, [this] { LookAtTheScreen(); });
            return;
        }
        done();
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }
};

// The exercise whose results the history holds and the view shows.
constexpr int Exercise = kv::NumberOf(kv::TExercise::IntervalId);

// Result i of the exercise: group i % groups, the first half of the groups tutor lessons.
void WriteHistory(uint16_t user, int count, int groups)
{
    std::ofstream out(kv::ResultFileNameFor(user), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        kv::TResultRec r = kv::bench::MadeUpResult(user, i, 0.0005, Exercise);
        const int g = i % groups;
        if (g < groups / 2) {
            kv::udata::Set(r.TutorTitle, "Standard course " + std::to_string(g % 7));
            kv::udata::Set(r.LessonName, "Lesson " + std::to_string(g));
            r.LessonNumber = uint16_t(1 + g);
        } else {
            kv::udata::Set(r.TutorTitle, "");
            kv::udata::Set(r.LessonName, "Setup " + std::to_string(g));
            r.LessonNumber = 0;
        }
        const std::vector<kv::TResultDetailRec> d = kv::bench::MadeUpDetails(i);
        r.DetailCount = uint16_t(d.size());
        r.Crc = kv::ResultRecCrc(r, d);
        out.write(reinterpret_cast<const char*>(&r), sizeof r);
        out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size() * sizeof(kv::TResultDetailRec)));
    }
}

// The best-attempt grouping as it was: every result against the results chosen so far, two strings
// built per comparison.
std::size_t BestAttemptsByTheEarlierRule(int exercise)
{
    std::vector<kv::TResultInfo*> chosen;
    for (kv::TResultListEntry& e : *kv::UserResults) {
        kv::TResultInfo* r = e.Info.get();
        r->Attempts = 1;
        const kv::TResultRec& rr = r->Rec;
        if (rr.Exercise != exercise)
            continue;
        const std::string rTitle = kv::udata::Get(rr.TutorTitle), rName = kv::udata::Get(rr.LessonName);
        bool choose = true;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const kv::TResultRec& er = chosen[i]->Rec;
            const bool same = rr.LessonNumber != 0
                ? er.LessonNumber == rr.LessonNumber && kv::udata::Get(er.TutorTitle) == rTitle
                : kv::udata::Get(er.LessonName) == rName;
            if (!same)
                continue;
            if (kv::ResultPercent(exercise, rr.Score, rr.Answered)
                > kv::ResultPercent(exercise, er.Score, er.Answered)) {
                r->Attempts = uint16_t(chosen[i]->Attempts + 1);
                chosen.erase(chosen.begin() + std::ptrdiff_t(i));
            } else {
                choose = false;
                ++chosen[i]->Attempts;
            }
            break;
        }
        if (choose)
            chosen.push_back(r);
    }
    return chosen.size();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program as the returning user has it once the start-up is over: the exercise entered (the setup
// window the customised exercise opens is answered), a second later.
kv::TKvintarisMain* StartOnExercise(kv::KvintarisProgram& program)
{
    if (!program.Start())
        return nullptr;
    kv::TKvintarisMain* main = program.mainWindow();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!(kv::CurrentUser && kv::CurrentUser->StatisticsValid) && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    kv::Settings.ShownTips = 0;
    main->ExerciseActions()[Exercise]->trigger();
    Run(1000);
    return main;
}

QAction* ResultsCommand(kv::TKvintarisMain* main)
{
    for (QAction* a : main->findChildren<QAction*>())
        if (a->objectName() == QLatin1String("Action_Results"))
            return a;
    return nullptr;
}

// Opens the results view with the results command and closes it once its grid is on the screen:
// milliseconds to that, < 0 when it was not painted within 30 s.
double OpenResults(QAction* results, Showing& dialogs, GridPainted& watch)
{
    const auto t0 = Clock::now();
    double ms = -1;
    watch.done = [&] { ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    watch.armed = true;
    // Closed by the watch once painted; a view that never paints is closed after 30 s.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(30000);
    dialogs.showAll = true;
    results->trigger();
    dialogs.showAll = false;
    guard.stop();
    watch.armed = false;
    return ms;
}

// The user's first opening in a fresh program on the folder below root, in a child process: its
// milliseconds, < 0 when it failed; readAhead tells whether the list the start-up read was ready.
// With `dropReadAhead` that list is dropped before the opening, so that the view reads the file as on
// a file changed since the start-up.
double FirstOpeningInAFreshProgram(const std::string& root, bool& readAhead, bool dropReadAhead = false)
{
    readAhead = false;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int argc = 1;
        char name[] = "kvint50";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        Showing dialogs;
        GridPainted watch;
        app.installEventFilter(&watch);
        double figures[2] = {-1, 0}; // milliseconds, list read ahead
        {
            kv::KvintarisProgram program(kv::bench::PrivateProgram(root));
            if (kv::TKvintarisMain* main = StartOnExercise(program))
                if (QAction* results = ResultsCommand(main)) {
                    figures[1] = kv::ResultListOffered(main->CurrentUserId()) ? 1 : 0;
                    if (dropReadAhead)
                        kv::OfferResultList(0, nullptr, {});
                    figures[0] = OpenResults(results, dialogs, watch);
                }
            if (::write(fds[1], figures, sizeof figures) != sizeof figures)
                figures[0] = -1;
            std::fflush(nullptr);
            std::_Exit(0); // without the exit steps: the user's time ends with the view
        }
    }
    ::close(fds[1]);
    double figures[2] = {-1, 0};
    if (pid < 0 || ::read(fds[0], figures, sizeof figures) != sizeof figures)
        figures[0] = -1;
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    readAhead = figures[1] != 0;
    return figures[0];
}

} // namespace

int main(int argc, char** argv)
{
    int groups = 4000, rounds = 7;
    bool rule = false, offscreen = false, compare = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--groups") && i + 1 < argc)
            groups = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rule"))
            rule = true;
        else if (!std::strcmp(argv[i], "--offscreen"))
            offscreen = true;
        else if (!std::strcmp(argv[i], "--compare"))
            compare = true;
    }
    const int count = 100000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    kv::bench::BenchDisplay display(offscreen);
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // The first start makes the user, whose history is then laid out.
    if (!kv::bench::PrepareReturningUser(
            root, [&](kv::TKvintarisMain& main) { WriteHistory(main.CurrentUserId(), count, groups); })) {
        std::printf("the first start failed\n");
        return 1;
    }
    std::printf("display: %s\n", display.Describe().c_str());
    std::printf("%d results of interval identification, %d distinct lessons and setups\n", count, groups);

    // The user's first opening, each in a fresh program (before this process makes its own).
    std::vector<double> first, reading;
    int readAhead = 0;
    for (int round = 0; round < std::max(3, rounds / 2); ++round) {
        bool ready = false;
        const double ms = FirstOpeningInAFreshProgram(root, ready);
        readAhead += ready;
        const double read = compare ? FirstOpeningInAFreshProgram(root, ready, true) : 0;
        if (ms < 0 || read < 0) {
            std::printf("the results view was not painted in a fresh program\n");
            display.End();
            return 1;
        }
        first.push_back(ms);
        if (compare)
            reading.push_back(read);
    }

    QApplication app(argc, argv);
    Showing dialogs;
    kv::KvintarisProgram program(kv::bench::PrivateProgram(root));
    kv::TKvintarisMain* main = StartOnExercise(program);
    QAction* results = main ? ResultsCommand(main) : nullptr;
    if (!results) {
        std::printf("start-up stopped, or no results command\n");
        return 1;
    }
    kv::TAudioOutput& output = kv::TAudioOutput::Instance();
    std::printf("sound output: %s\n",
                output.IsNullSink() ? "null sink (no sound device)" : output.DeviceName().c_str());
    bool ok = true;
    const double firstMedian = Median(first);
    std::printf("%-14s %7s  %8.1f ms to the window painted (median of %zu fresh programs, each its first opening; "
                "the slowest %.1f; target at most 300; the list the start-up read ahead was ready in %d)\n",
                "first opening", "", firstMedian, first.size(), *std::max_element(first.begin(), first.end()),
                readAhead);
    ok = ok && firstMedian <= 300;
    auto each = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::string text;
        for (double ms : v)
            text += (text.empty() ? "" : " ") + std::to_string(int(ms + 0.5));
        return text;
    };
    std::printf("%-14s %7s  each: %s ms\n", "", "", each(first).c_str());
    if (compare)
        std::printf("%-14s %7s  %8.1f ms the same when the view reads the file (the list read ahead dropped; median "
                    "of %zu, in turn with the above; the slowest %.1f)\n",
                    "first, reading", "", Median(reading), reading.size(),
                    *std::max_element(reading.begin(), reading.end()));
    if (compare)
        std::printf("%-14s %7s  each: %s ms\n", "", "", each(reading).c_str());
    GridPainted watch;
    app.installEventFilter(&watch);
    for (const bool best : {true, false}) {
        kv::Settings.ResultViewBestOnly = best ? 1 : 0;
        std::vector<double> ms;
        std::size_t rows = 0;
        double addedMb = 0;
        for (int round = 0; round < rounds; ++round) {
            const double rssBefore = RssMb();
            const double t = OpenResults(results, dialogs, watch);
            if (t < 0) {
                std::printf("the results view was not painted\n");
                display.End();
                return 1;
            }
            ms.push_back(t);
            rows = kv::UserResult->Rows.size();
            if (round == 0 && best)
                addedMb = RssMb() - rssBefore;
        }
        const double med = Median(ms);
        std::printf("%-14s %7zu rows: %8.1f ms to the window painted (median of %zu repeated openings in one program; "
                    "its first %.1f ms; target at most 300)",
                    best ? "best attempts" : "all attempts", rows, med, ms.size(), ms.front());
        if (best)
            std::printf(", first opening +%.1f MB", addedMb);
        std::printf("\n");
        ok = ok && med <= 300;
    }
    // A few rows as the grid shows them: the score within the answers given.
    if (kv::UserResult) {
        QAbstractItemModel* model = kv::UserResult->DrawGrid1->model();
        for (int row = 0; model && row < std::min(3, model->rowCount()); ++row) {
            std::string line = "  row:";
            for (int column = 0; column < model->columnCount(); ++column)
                line += " | " + model->index(row, column).data().toString().toStdString();
            std::printf("%s\n", line.c_str());
        }
    }
    const auto g0 = Clock::now();
    kv::SelectResults(Exercise, true, false, -1);
    const double groupMs = std::chrono::duration<double, std::milli>(Clock::now() - g0).count();
    std::printf("best-attempt grouping alone: %.1f ms, %zu chosen\n", groupMs, kv::FilteredResults.size());
    if (rule) {
        const auto r0 = Clock::now();
        const std::size_t chosen = BestAttemptsByTheEarlierRule(Exercise);
        std::printf("the same by the earlier rule:  %.1f ms, %zu chosen\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - r0).count(), chosen);
    }
    std::printf("%s\n", ok ? "within the target" : "OUTSIDE THE TARGET");
    std::fflush(stdout);
    display.End();
    std::_Exit(ok ? 0 : 1);
}
