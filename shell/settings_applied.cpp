// Tool-window places and fretboard options from and into the settings.
#include "shell/settings_applied.h"

#include "core/settings.h"
#include "engine/tunings.h"
#include "shell/main_window.h"
#include "shell/menu_bar.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <vector>

namespace kv {

namespace {
// Maps a stored dock side to a Qt area; side 1 and any value outside 2 to 4 (0 and 5 included)
// give the top area, so callers pass only sides 1 to 4.
Qt::ToolBarArea AreaOfSide(uint8_t side)
{
    switch (side) {
    case 2: return Qt::RightToolBarArea;
    case 3: return Qt::BottomToolBarArea;
    case 4: return Qt::LeftToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

// The inverse of AreaOfSide; an area that is none of the four gives 0, which ApplyToolWindowPlaces
// reads as floating.
uint8_t SideOfArea(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::TopToolBarArea: return 1;
    case Qt::RightToolBarArea: return 2;
    case Qt::BottomToolBarArea: return 3;
    case Qt::LeftToolBarArea: return 4;
    default: return 0;
    }
}
} // namespace

namespace {
// Sides 1 and 3 lay their windows out along x, so the place along a row is a left edge; sides 2
// and 4 run along y.
bool Horizontal(uint8_t side) { return side == 1 || side == 3; }

// A floating tool window: a small window of its own at its stored place, kept on the screen.
void FloatToolWindow(QToolBar* bar, const TToolbarPlace& place)
{
    // Read before setWindowFlags, because changing a widget's window flags hides it; the last line
    // restores the visibility.
    const bool shown = !bar->isHidden();
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    const QSize hint = bar->sizeHint();
    const int width = place.Width, height = place.Height;  // copies: the record is packed
    // The stored size is only a minimum: stored 40×20 with a size hint of 120×28 gives 120×28.
    QRect r(place.Left, place.Top, std::max(width, hint.width()), std::max(height, hint.height()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        r = KeepOnScreen(r, screen->availableGeometry());
    bar->setGeometry(r);
    bar->setVisible(shown);
}
} // namespace

QRect KeepOnScreen(const QRect& place, const QRect& screen)
{
    // Shrinking comes first so that each clamp's upper bound is not below its lower one. Example:
    // screen 0,0 1920×1080 and place 1800,50 300×200 keep the size, and the left edge clamps to
    // 1919+1−300 = 1620 while the top stays 50.
    QRect r = place;
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    r.moveLeft(std::clamp(r.left(), screen.left(), screen.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), screen.top(), screen.bottom() + 1 - r.height()));
    return r;
}

void ApplyToolWindowPlaces(TKvintarisMain& w)
{
    // Entry 3's stored visibility is cleared on every apply.
    Settings.Toolbars[3].Visible = 0;
    // The docked windows of each side go in by row, and in a row by their place along it, with a
    // break between the rows; the floating ones take their own place.
    struct Docked {
        QToolBar* bar;
        int row, pos;
    };
    std::array<std::vector<Docked>, 5> sides;
    for (int i = 0; i < 8; ++i) {
        auto* bar = qobject_cast<QToolBar*>(w.ToolWindows[size_t(i)]);
        if (!bar)
            continue;
        const TToolbarPlace& place = Settings.Toolbars[i];
        // Only sides 1 to 4 are gathered. A floating entry is placed at once only with a positive
        // width and height; any other entry (side 5, or floating with no size) leaves its window
        // as it is.
        if (place.DockSide >= 1 && place.DockSide <= 4)
            sides[place.DockSide].push_back({bar, place.DockRow, Horizontal(place.DockSide) ? place.Left : place.Top});
        else if (place.DockSide == 0 && place.Width > 0 && place.Height > 0)
            FloatToolWindow(bar, place);
    }
    for (uint8_t side = 1; side <= 4; ++side) {
        std::vector<Docked>& bars = sides[side];
        // Because the sort is stable, ties on row and place keep the index order of ToolWindows.
        std::stable_sort(bars.begin(), bars.end(),
                         [](const Docked& a, const Docked& b) { return a.row != b.row ? a.row < b.row : a.pos < b.pos; });
        const Qt::ToolBarArea area = AreaOfSide(side);
        for (size_t k = 0; k < bars.size(); ++k) {
            // A break left before the window by an earlier layout goes first, so only the breaks
            // added here split rows. A break goes in only where the row number changes: rows 0, 0,
            // 2 give one break, before the third window.
            w.removeToolBarBreak(bars[k].bar);
            if (k > 0 && bars[k].row != bars[k - 1].row)
                w.addToolBarBreak(area);
            // Visibility is read before addToolBar and set back after it, so docking again does
            // not change whether the window shows.
            const bool shown = !bars[k].bar->isHidden();
            w.addToolBar(area, bars[k].bar);  // a floating window comes back into the dock
            bars[k].bar->setVisible(shown);
        }
    }
    w.SetToolWindowVisible(0, true);
    // The lock goes through the view command's action, and only when it is unchecked, since
    // triggering a checked one would toggle it off.
    if (Settings.LockToolbars) {
        QAction* lock = CommandAction(w, "Action_View_LockToolb");
        if (!lock->isChecked())
            lock->trigger();
    }
}

void StoreToolWindowPlaces(TKvintarisMain& w)
{
    // The rows of a side are numbered in the order they stand on the window.
    auto rowOf = [&w](QToolBar* bar, Qt::ToolBarArea area) {
        std::vector<int> lines;
        for (QWidget* other : w.ToolWindows)
            if (auto* t = qobject_cast<QToolBar*>(other); t && t->isVisible() && !t->isFloating() && w.toolBarArea(t) == area)
                lines.push_back(area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea ? t->y() : t->x());
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        const int at = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea ? bar->y() : bar->x();
        return int(std::lower_bound(lines.begin(), lines.end(), at) - lines.begin());
    };
    for (int i = 0; i < 8; ++i) {
        auto* bar = qobject_cast<QToolBar*>(w.ToolWindows[size_t(i)]);
        if (!bar)
            continue;
        TToolbarPlace& place = Settings.Toolbars[i];
        // For a hidden docked window only the side is refreshed; its row, size and place keep
        // their stored values.
        if (!bar->isFloating() && !bar->isVisible()) {
            // A hidden docked window has no place of its own now: it keeps the one it had.
            place.DockSide = SideOfArea(w.toolBarArea(bar));
            continue;
        }
        const QRect g = bar->geometry();
        place.Width = g.width();
        place.Height = g.height();
        if (bar->isFloating()) {
            place.Left = g.left();
            place.Top = g.top();
            // Side 0 with row 0 is what ApplyToolWindowPlaces takes as floating.
            place.DockRow = 0;
            place.DockSide = 0;
            continue;
        }
        const Qt::ToolBarArea area = w.toolBarArea(bar);
        place.DockSide = SideOfArea(area);
        place.DockRow = rowOf(bar, area);
        // On the left and right sides Left holds the top edge too, so both fields carry the place
        // along the column that ApplyToolWindowPlaces sorts by.
        place.Left = Horizontal(place.DockSide) ? g.left() : g.top();
        place.Top = g.top();
    }
}

void ApplyTunings(TKvintarisMain& w)
{
    TakeCustomTuning(Settings.CustomTuning);
    // A stored tuning not below GuitarTuningCount falls back to tuning 0.
    const int tuning = Settings.GuitarTuning < GuitarTuningCount ? Settings.GuitarTuning : 0;
    // The menu item is found by name; tuning 2, for example, looks up "Menub_GuitarTuning2".
    // Without such an item only the check is skipped, and the tuning is still set.
    if (QAction* item = CommandAction(w, QStringLiteral("Menub_GuitarTuning%1").arg(tuning).toLatin1().constData()))
        item->setChecked(true);
    SetGuitarTuning(tuning);
    // FretboardOptions 3 turns both on; 2 turns on only the dots.
    LeftHanded = (Settings.FretboardOptions & 1) != 0;
    ShowDots = (Settings.FretboardOptions & 2) != 0;
    CommandAction(w, "Menub_Guitar_Lefthanded")->setChecked(LeftHanded);
    CommandAction(w, "Menub_Guitar_ShowDots")->setChecked(ShowDots);
}

} // namespace kv
