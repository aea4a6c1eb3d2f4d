#include "shell/main_window/toolbar_room.h"

#include <QEvent>
#include <QMainWindow>
#include <QToolBar>

namespace kv {

namespace {
constexpr const char* kUsualIcon = "UsualIconSize";

int UsualIconSize(QToolBar& bar)
{
    if (!bar.property(kUsualIcon).isValid())
        bar.setProperty(kUsualIcon, bar.iconSize().height());
    return bar.property(kUsualIcon).toInt();
}

void SetIcon(QToolBar& bar, int size)
{
    if (bar.iconSize() != QSize(size, size))
        bar.setIconSize(QSize(size, size));
}
} // namespace

SideToolbarRoom::SideToolbarRoom(QMainWindow& window, const std::vector<QToolBar*>& bars)
    : QObject(&window)
    , window_(window)
{
    setObjectName(QStringLiteral("SideToolbarRoom"));
    for (QToolBar* bar : bars) {
        if (!bar)
            continue;
        bars_.emplace_back(bar);
        bar->installEventFilter(this);
        connect(bar, &QToolBar::orientationChanged, this, [this] { Fit(); });
    }
    if (QWidget* central = window.centralWidget())
        central->installEventFilter(this);
}

bool SideToolbarRoom::eventFilter(QObject* watched, QEvent* event)
{
    // The side's length changes with the central widget's height (the window's size, a row of tool
    // windows coming or going at the top or the bottom); a tool window shown comes in with its own.
    if ((event->type() == QEvent::Resize && watched == window_.centralWidget())
        || (event->type() == QEvent::Show && watched != window_.centralWidget()))
        Fit();
    return QObject::eventFilter(watched, event);
}

void SideToolbarRoom::Fit()
{
    if (fitting_)
        return;
    fitting_ = true;
    const QWidget* central = window_.centralWidget();
    // The sides run between the top and the bottom docks, as the central widget does.
    const int room = central ? central->height() : window_.height();
    for (const QPointer<QToolBar>& b : bars_) {
        if (!b || b->isHidden() || b->isFloating())
            continue;
        QToolBar& bar = *b;
        const int usual = UsualIconSize(bar);
        const Qt::ToolBarArea area = window_.toolBarArea(&bar);
        if (bar.orientation() == Qt::Horizontal || (area != Qt::LeftToolBarArea && area != Qt::RightToolBarArea)) {
            SetIcon(bar, usual);
            continue;
        }
        int size = usual;
        SetIcon(bar, size);
        while (size > SmallestSideToolbarIcon && bar.sizeHint().height() > room) {
            size = std::max(SmallestSideToolbarIcon, size - 2);
            SetIcon(bar, size);
        }
    }
    fitting_ = false;
}

} // namespace kv
