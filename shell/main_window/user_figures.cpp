#include "shell/main_window/user_figures.h"

#include "core/results.h"
#include "core/users.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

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

class UserFiguresReader : public QObject {
public:
    UserFiguresReader(QWidget* window, uint16_t userId)
        : QObject(window)
        , userId_(userId)
        , file_(ResultFileNameFor(userId))
    {
        setObjectName(QStringLiteral("UserFiguresReader"));
        Read();
    }
    ~UserFiguresReader() override
    {
        cancel_ = true;
        if (worker_.joinable())
            worker_.join();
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
    struct Figures {
        bool read = false;
        std::array<TUserStatistic, 12> statistics{};
        TResultFileStamp stamp;
    };

    void Read()
    {
        if (worker_.joinable())
            worker_.join(); // it has handed over its figures and is ending
        arrived_ = false;
        ++reads_;
        days_ = ResultSumDays;
        const double periodStart = StatisticsPeriodStart();
        worker_ = std::thread([this, file = file_, periodStart] {
            Figures figures;
            figures.read = ReadUserStatistics(file, periodStart, figures.statistics, figures.stamp, &cancel_);
            RunHook();
            if (cancel_)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, figures = std::move(figures)]() mutable {
                    figures_ = std::move(figures);
                    arrived_ = true;
                    if (painted_)
                        HandOver();
                },
                Qt::QueuedConnection);
        });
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
        const bool standing = days_ == ResultSumDays && figures_.stamp == ResultFileStampOf(file_);
        if (figures_.read && standing) {
            user->Statistics = figures_.statistics;
            user->StatisticsValid = 1;
        } else if (figures_.read && reads_ < kMaxReads) {
            Read(); // changed meanwhile
            return;
        } else {
            CalcUserStatistics(*user, true);
        }
        deleteLater();
    }

    const uint16_t userId_;
    const std::string file_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    Figures figures_;
    int days_ = 0;
    int reads_ = 0;
    bool arrived_ = false;
    bool painted_ = false;
};

// The reader of window (no other object is given its name).
UserFiguresReader* ReaderOf(QWidget* window)
{
    QObject* reader = window
        ? window->findChild<QObject*>(QStringLiteral("UserFiguresReader"), Qt::FindDirectChildrenOnly)
        : nullptr;
    return static_cast<UserFiguresReader*>(reader);
}

} // namespace

void StartReadingUserFigures(QWidget* window, TUserInfo& user)
{
    delete ReaderOf(window);
    new UserFiguresReader(window, user.Rec.UserId);
}

void UserFiguresWindowPainted(QWidget* window)
{
    if (UserFiguresReader* reader = ReaderOf(window))
        reader->Painted();
}

void SetUserFiguresReadHook(std::function<void()> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

} // namespace kv
