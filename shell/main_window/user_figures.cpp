#include "shell/main_window/user_figures.h"

#include "core/results.h"
#include "core/users.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

namespace kv {

namespace {

std::mutex g_hookMutex;
std::function<void()> g_hook;

void RunHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook();
}

// How often a file that keeps changing under the worker is read again before the GUI thread reads it.
constexpr int kMaxReads = 4;

struct Figures {
    bool read = false;
    std::array<TUserStatistic, 12> statistics{};
    TResultFileStamp stamp;
};

// The user's results read ahead for the results view, once the figures are in place.
struct ReadList {
    bool read = false;
    std::unique_ptr<TResultList> list;
    TResultFileStamp stamp;
};

class UserFiguresReader : public QObject {
public:
    UserFiguresReader(QWidget* window, uint16_t userId)
        : QObject(window)
        , userId_(userId)
        , file_(ResultFileNameFor(userId))
    {
        connect(&worker_, &QFutureWatcher<Figures>::finished, this, [this] {
            arrived_ = true;
            if (painted_)
                HandOver();
        });
        connect(&listWorker_, &QFutureWatcher<ReadList>::finished, this, [this] { OfferList(); });
        Read();
    }
    ~UserFiguresReader() override
    {
        cancel_ = true;
        worker_.waitForFinished();
        if (readingList_) // (a watcher without work never finishes)
            listWorker_.waitForFinished();
    }
    UserFiguresReader(const UserFiguresReader&) = delete;
    UserFiguresReader& operator=(const UserFiguresReader&) = delete;

    void Painted()
    {
        if (painted_)
            return;
        painted_ = true;
        if (arrived_)
            HandOver();
    }

private:
    void Read()
    {
        arrived_ = false;
        ++reads_;
        days_ = ResultSumDays;
        worker_.setFuture(QtConcurrent::run([&cancel = cancel_, file = file_, periodStart = StatisticsPeriodStart()] {
            Figures figures;
            figures.read = ReadUserStatistics(file, periodStart, figures.statistics, figures.stamp, &cancel);
            RunHook();
            return figures;
        }));
    }

    // On the GUI thread, once the window has been painted and the figures have come.
    void HandOver()
    {
        TUserInfo* user = CurrentUser.get();
        if (!user || user->Rec.UserId != userId_ || user->StatisticsValid) {
            // Another user, or the figures were worked out meanwhile (they are newer).
            deleteLater();
            return;
        }
        const Figures figures = worker_.result();
        const bool standing = days_ == ResultSumDays && figures.stamp == ResultFileStampOf(file_);
        if (figures.read && standing) {
            user->Statistics = figures.statistics;
            user->StatisticsValid = 1;
            // The first opening of the results view need not read the whole file again: the list is
            // read now, beside the program's work, and kept for it while the file stays unchanged.
            ReadListAhead();
            return;
        }
        if (figures.read && reads_ < kMaxReads) {
            Read(); // changed meanwhile
            return;
        }
        CalcUserStatistics(*user, true);
        deleteLater();
    }

    void ReadListAhead()
    {
        readingList_ = true;
        listWorker_.setFuture(QtConcurrent::run([&cancel = cancel_, file = file_] {
            ReadList read;
            read.list = std::make_unique<TResultList>();
            read.read = ReadResultList(file, *read.list, read.stamp, &cancel);
            return read;
        }));
    }

    // On the GUI thread: the list is offered while it can still serve (the same user, no list of the
    // user's loaded meanwhile); LoadUserResults checks that the file is as it was read.
    void OfferList()
    {
        readingList_ = false; // done (a future whose result was taken is not waited for)
        ReadList read = listWorker_.future().takeResult();
        const TUserInfo* user = CurrentUser.get();
        const bool loaded = UserResults && UserResultsOwner == int32_t(userId_);
        if (read.read && user && user->Rec.UserId == userId_ && !loaded)
            OfferResultList(userId_, std::move(read.list), read.stamp);
        deleteLater();
    }

    const uint16_t userId_;
    const std::string file_;
    std::atomic<bool> cancel_{false};
    QFutureWatcher<Figures> worker_;
    QFutureWatcher<ReadList> listWorker_;
    bool readingList_ = false;
    int days_ = 0;
    int reads_ = 0;
    bool arrived_ = false;
    bool painted_ = false;
};

// The reader at work: one at a time, for the one logged-in user; it goes with its window.
QPointer<UserFiguresReader> g_reader;

} // namespace

void StartReadingUserFigures(QWidget* window, TUserInfo& user)
{
    delete g_reader;
    g_reader = new UserFiguresReader(window, user.Rec.UserId);
}

void UserFiguresWindowPainted(QWidget* window)
{
    if (g_reader && g_reader->parent() == window)
        g_reader->Painted();
}

void SetUserFiguresReadHook(std::function<void()> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

} // namespace kv
