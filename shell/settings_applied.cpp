// Tool-window places and fretboard options from and into the settings.
#include "shell/settings_applied.h"

#include "core/settings.h"
#include "engine/tunings.h"
#include "shell/main_window.h"
#include "shell/menu_bar.h"

#include <QAction>
#include <QToolBar>

namespace kv {

namespace {
Qt::ToolBarArea AreaOfSide(uint8_t side)
{
    switch (side) {
    case 2: return Qt::RightToolBarArea;
    case 3: return Qt::BottomToolBarArea;
    case 4: return Qt::LeftToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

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

void ApplyToolWindowPlaces(TKvintarisMain& w)
{
    Settings.Toolbars[3].Visible = 0;
    for (int i = 0; i < 8; ++i) {
        auto* bar = qobject_cast<QToolBar*>(w.ToolWindows[size_t(i)]);
        if (!bar)
            continue;
        const TToolbarPlace& place = Settings.Toolbars[i];
        // A stored side of 0 (floating, or never stored) leaves the bar where it was made.
        if (place.DockSide >= 1 && place.DockSide <= 4) {
            const Qt::ToolBarArea area = AreaOfSide(place.DockSide);
            if (w.toolBarArea(bar) != area)
                w.addToolBar(area, bar);
        }
    }
    w.SetToolWindowVisible(0, true);
    if (Settings.LockToolbars) {
        QAction* lock = CommandAction(w, "Action_View_LockToolb");
        if (!lock->isChecked())
            lock->trigger();
    }
}

void StoreToolWindowPlaces(TKvintarisMain& w)
{
    for (int i = 0; i < 8; ++i) {
        auto* bar = qobject_cast<QToolBar*>(w.ToolWindows[size_t(i)]);
        if (!bar)
            continue;
        TToolbarPlace& place = Settings.Toolbars[i];
        const QRect g = bar->geometry();
        place.Left = g.left();
        place.Top = g.top();
        place.Width = g.width();
        place.Height = g.height();
        place.DockRow = 0;
        place.DockSide = bar->isFloating() ? 0 : SideOfArea(w.toolBarArea(bar));
    }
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
