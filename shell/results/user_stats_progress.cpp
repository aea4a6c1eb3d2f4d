/*
 * Connects the shared statistics progress hooks to a small window with a caption and a bar. The
 * window is frameless, always on top and a tool window. InstallUserStatsProgress fills the Show,
 * Step and Hide callbacks. Show builds the window on first use through Window(), resets the bar to
 * a new range and centres the window. Step moves the bar and runs pending events so the window
 * repaints during the calculation. Hide only hides the window. RemoveUserStatsProgress clears all
 * three callbacks before it deletes the window.
 */
#include "shell/results/user_stats_progress.h"

#include "core/statistics_progress.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace kv {

namespace {

QPointer<QWidget>& Window()
{
    // A QPointer, so it reads as null once the window is deleted, whether by
    // RemoveUserStatsProgress or together with its parent. The next Show then builds a new one.
    static QPointer<QWidget> window;
    return window;
}

QWidget* MakeWindow(QWidget* parent)
{
    auto* w = new QFrame(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    w->setObjectName(QStringLiteral("UserStatsProgress"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* label = new QLabel(QStringLiteral("Calculating user stats"), w);
    auto* bar = new QProgressBar(w);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setTextVisible(false);
    bar->setMinimumWidth(260);
    layout->addWidget(label);
    layout->addWidget(bar);
    w->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return w;
}

} // namespace

void InstallUserStatsProgress(QWidget* parent)
{
    TStatisticsProgress& progress = StatisticsProgress();
    // The parent is held as a QPointer. If it has been deleted, the window is made without a
    // parent and centred on the primary screen.
    progress.Show = [parent = QPointer<QWidget>(parent)](int highest) {
        QPointer<QWidget>& window = Window();
        if (!window)
            window = MakeWindow(parent);
        // A negative highest is raised to 0, giving an empty 0..0 range instead of an inverted
        // one.
        window->findChild<QProgressBar*>()->setRange(0, std::max(0, highest));
        window->findChild<QProgressBar*>()->setValue(0);
        window->adjustSize();
        // The parent's screen is preferred. If there is no parent or no screen, the primary screen
        // is used, and with no screen at all the window keeps its position.
        const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen)
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->show();
        window->raise();
    };
    progress.Step = [](int position) {
        if (QWidget* window = Window())
            window->findChild<QProgressBar*>()->setValue(position);
        // Runs even when there is no window, so the event loop keeps being served while the
        // calculation goes on.
        QApplication::processEvents();
    };
    progress.Hide = [] {
        if (QWidget* window = Window())
            window->hide();
    };
}

void RemoveUserStatsProgress()
{
    // The callbacks are reset before the window is deleted, so no Step or Hide reaches it
    // afterwards.
    StatisticsProgress() = {};
    delete Window();
}

} // namespace kv
