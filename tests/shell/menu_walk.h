#pragma once
// The commands a user can reach in the menu bar right now: every enabled, visible item of every
// enabled menu and submenu (each menu is opened and closed on the way, as it is when a user looks),
// except Exit.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <vector>

namespace kv::test {

inline std::vector<QAction*> EnabledMenuCommands(QMainWindow& window)
{
    std::vector<QAction*> out;
    std::function<void(QMenu*)> collect = [&](QMenu* m) {
        emit m->aboutToShow();
        for (QAction* a : m->actions()) {
            if (a->menu())
                collect(a->menu());
            else if (!a->isSeparator() && a->isVisible() && a->isEnabled() && a->objectName() != "Menub_ExitKvintaris")
                out.push_back(a);
        }
        emit m->aboutToHide();
    };
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->isEnabled())
            collect(top->menu());
    return out;
}

} // namespace kv::test
