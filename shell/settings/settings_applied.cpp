// Tool-window places and fretboard options from and into the settings.
#include "shell/settings/settings_applied.h"

#include "core/settings.h"
#include "engine/tunings.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace kv {

namespace {
Qt::ToolBarArea AreaOfSide(uint8_t side)
{
    switch (side) {
    case 2:
        return Qt::RightToolBarArea;
    case 3:
        return Qt::BottomToolBarArea;
    case 4:
        return Qt::LeftToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

uint8_t SideOfArea(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::TopToolBarArea:
        return 1;
    case Qt::RightToolBarArea:
        return 2;
    case Qt::BottomToolBarArea:
        return 3;
    case Qt::LeftToolBarArea:
        return 4;
    default:
        return 0;
    }
}
} // namespace

namespace {
bool Horizontal(uint8_t side) { return side == 1 || side == 3; }

// A floating tool window: a small window of its own at its stored place, kept on the screen.
void FloatToolWindow(QToolBar* bar, const TToolbarPlace& place)
{
    const bool shown = !bar->isHidden();
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    const QSize hint = bar->sizeHint();
    const int width = place.Width, height = place.Height; // copies: the record is packed
    QRect r(place.Left, place.Top, std::max(width, hint.width()), std::max(height, hint.height()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        r = KeepOnScreen(r, screen->availableGeometry());
    bar->setGeometry(r);
    bar->setVisible(shown);
}
} // namespace

QRect KeepOnScreen(const QRect& place, const QRect& screen)
{
    QRect r = place;
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    r.moveLeft(std::clamp(r.left(), screen.left(), screen.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), screen.top(), screen.bottom() + 1 - r.height()));
    return r;
}

QMargins FrameMargins(const QWidget& window)
{
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QRect FitIntoScreen(const QRect& place, const QMargins& frame)
{
    QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    return KeepOnScreen(place.marginsAdded(frame), screen->availableGeometry()).marginsRemoved(frame);
}

namespace {

bool InNormalState(const QWidget& window)
{
    return !(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// Fits a shown window again, with its own frame, once it has one.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget& window)
        : QObject(&window)
        , window_(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // After the window's own showing, which may place it (a dialog over its parent).
            pending_ = true;
            QMetaObject::invokeMethod(
                this, [this] { Refit(); }, Qt::QueuedConnection);
            break;
        case QEvent::Hide:
            pending_ = false;
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            // The window manager frames a window after it is shown.
            if (pending_ && !FrameMargins(window_).isNull())
                Refit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Refit()
    {
        if (!pending_ || !window_.isVisible())
            return;
        if (!InNormalState(window_)) {
            pending_ = false;
            return;
        }
        const QMargins frame = FrameMargins(window_);
        pending_ = frame.isNull();
        if (const QRect fitted = FitIntoScreen(window_.geometry(), frame); fitted != window_.geometry())
            window_.setGeometry(fitted);
    }

    QWidget& window_;
    bool pending_ = false;
};

} // namespace

QMargins ExpectedFrameMargins(const QWidget& window)
{
    const QMargins own = FrameMargins(window);
    if (!own.isNull())
        return own;
    auto framedAlike = [&window](const QWidget* w) {
        return w && w != &window && w->isWindow() && w->isVisible() && InNormalState(*w)
            && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)
            && !(w->windowFlags() & Qt::FramelessWindowHint) && !FrameMargins(*w).isNull();
    };
    if (const QWidget* active = QApplication::activeWindow(); framedAlike(active))
        return FrameMargins(*active);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (framedAlike(w))
            return FrameMargins(*w);
    return own;
}

void PlaceOnScreen(QWidget& window)
{
    // The room its layout asks for in the font it has now.
    if (QLayout* layout = window.layout())
        layout->activate();
    const QMargins frame = ExpectedFrameMargins(window);
    const QPoint inside(frame.left(), frame.top());
    const QRect fitted = FitIntoScreen(QRect(window.pos() + inside, window.size()), frame);
    window.resize(fitted.size());
    if (window.testAttribute(Qt::WA_Moved))
        window.move(fitted.topLeft() - inside); // the place is the frame's
}

void KeepOnScreenWhenShown(QWidget& window)
{
    for (QObject* child : window.children())
        if (dynamic_cast<ScreenKeeper*>(child))
            return;
    new ScreenKeeper(window);
}

namespace {

// The windows ToolWindows[first..last] and the window whose docks hold them: the main window for
// 0..7, the setup window's dock for 8..15 (its dock side is 5; it has one dock, at the top).
struct ToolWindowHost {
    QMainWindow* Dock;
    int First, Last;
    bool SetupDock;
};

std::vector<ToolWindowHost> ToolWindowHosts(TKvintarisMain& w)
{
    std::vector<ToolWindowHost> hosts{{&w, 0, 7, false}};
    for (int i = 8; i <= 15; ++i)
        if (auto* bar = qobject_cast<QToolBar*>(w.ToolWindows()[size_t(i)])) {
            if (auto* dock = qobject_cast<QMainWindow*>(bar->parentWidget()))
                hosts.push_back({dock, 8, 15, true});
            break;
        }
    return hosts;
}

Qt::ToolBarArea AreaOfPlace(const ToolWindowHost& host, uint8_t side)
{
    return host.SetupDock ? Qt::TopToolBarArea : AreaOfSide(side);
}

bool DockedPlace(const ToolWindowHost& host, uint8_t side)
{
    return host.SetupDock ? side == 5 : side >= 1 && side <= 4;
}

// The setup window is closed when the settings are stored: there a window counts as shown unless
// it was hidden on purpose.
bool Shown(const ToolWindowHost& host, const QToolBar* bar)
{
    return host.SetupDock ? !bar->isHidden() : bar->isVisible();
}

void ApplyPlaces(TKvintarisMain& w, const ToolWindowHost& host)
{
    // The docked windows of each side go in by row, and in a row by their place along it, with a
    // break between the rows; the floating ones take their own place.
    struct Docked {
        QToolBar* bar;
        int row, pos;
    };
    std::array<std::vector<Docked>, 6> sides;
    for (int i = host.First; i <= host.Last; ++i) {
        auto* bar = qobject_cast<QToolBar*>(w.ToolWindows()[size_t(i)]);
        if (!bar)
            continue;
        const TToolbarPlace& place = Settings.Toolbars[i];
        if (DockedPlace(host, place.DockSide))
            sides[place.DockSide].push_back(
                {bar, place.DockRow, Horizontal(place.DockSide) || host.SetupDock ? place.Left : place.Top});
        else if (place.DockSide == 0 && place.Width > 0 && place.Height > 0)
            FloatToolWindow(bar, place);
    }
    for (uint8_t side = 1; side <= 5; ++side) {
        std::vector<Docked>& bars = sides[side];
        std::stable_sort(bars.begin(), bars.end(), [](const Docked& a, const Docked& b) {
            return a.row != b.row ? a.row < b.row : a.pos < b.pos;
        });
        const Qt::ToolBarArea area = AreaOfPlace(host, side);
        for (size_t k = 0; k < bars.size(); ++k) {
            host.Dock->removeToolBarBreak(bars[k].bar);
            if (k > 0 && bars[k].row != bars[k - 1].row)
                host.Dock->addToolBarBreak(area);
            const bool shown = !bars[k].bar->isHidden();
            host.Dock->addToolBar(area, bars[k].bar); // a floating window comes back into the dock
            bars[k].bar->setVisible(shown);
        }
    }
}

void StorePlaces(TKvintarisMain& w, const ToolWindowHost& host)
{
    QMainWindow& dock = *host.Dock;
    // A setup window not opened in this session has no places to tell: the stored ones stay.
    if (host.SetupDock && !dock.property("PlacesKnown").toBool())
        return;
    // The rows of a side are numbered in the order they stand on the window.
    auto rowOf = [&](QToolBar* bar, Qt::ToolBarArea area) {
        std::vector<int> lines;
        for (int i = host.First; i <= host.Last; ++i)
            if (auto* t = qobject_cast<QToolBar*>(w.ToolWindows()[size_t(i)]);
                t && Shown(host, t) && !t->isFloating() && dock.toolBarArea(t) == area)
                lines.push_back(area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea ? t->y() : t->x());
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        const int at = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea ? bar->y() : bar->x();
        return int(std::lower_bound(lines.begin(), lines.end(), at) - lines.begin());
    };
    auto sideOf = [&](Qt::ToolBarArea area) -> uint8_t { return host.SetupDock ? 5 : SideOfArea(area); };
    for (int i = host.First; i <= host.Last; ++i) {
        auto* bar = qobject_cast<QToolBar*>(w.ToolWindows()[size_t(i)]);
        if (!bar)
            continue;
        TToolbarPlace& place = Settings.Toolbars[i];
        if (!bar->isFloating() && !Shown(host, bar)) {
            // A hidden docked window has no place of its own now: it keeps the one it had.
            place.DockSide = sideOf(dock.toolBarArea(bar));
            continue;
        }
        const QRect g = bar->geometry();
        place.Width = g.width();
        place.Height = g.height();
        if (bar->isFloating()) {
            place.Left = g.left();
            place.Top = g.top();
            place.DockRow = 0;
            place.DockSide = 0;
            continue;
        }
        const Qt::ToolBarArea area = dock.toolBarArea(bar);
        place.DockSide = sideOf(area);
        place.DockRow = rowOf(bar, area);
        place.Left = Horizontal(place.DockSide) || host.SetupDock ? g.left() : g.top();
        place.Top = g.top();
    }
}

} // namespace

void ApplyToolWindowPlaces(TKvintarisMain& w)
{
    Settings.Toolbars[3].Visible = 0;
    for (const ToolWindowHost& host : ToolWindowHosts(w))
        ApplyPlaces(w, host);
    w.SetToolWindowVisible(0, true);
    if (Settings.LockToolbars) {
        QAction* lock = CommandAction(w, "Action_View_LockToolb");
        if (!lock->isChecked())
            lock->trigger();
    }
}

void StoreToolWindowPlaces(TKvintarisMain& w)
{
    for (const ToolWindowHost& host : ToolWindowHosts(w))
        StorePlaces(w, host);
}

void ApplyTunings(TKvintarisMain& w)
{
    TakeCustomTuning(Settings.CustomTuning);
    const int tuning = Settings.GuitarTuning < GuitarTuningCount ? Settings.GuitarTuning : 0;
    if (QAction* item = CommandAction(w, QStringLiteral("Menub_GuitarTuning%1").arg(tuning).toLatin1().constData()))
        item->setChecked(true);
    SetGuitarTuning(tuning);
    LeftHanded = (Settings.FretboardOptions & 1) != 0;
    ShowDots = (Settings.FretboardOptions & 2) != 0;
    CommandAction(w, "Menub_Guitar_Lefthanded")->setChecked(LeftHanded);
    CommandAction(w, "Menub_Guitar_ShowDots")->setChecked(ShowDots);
}

} // namespace kv
