#pragma once
// The tool windows docked at a side of the main window keep every button in sight: where the side is
// shorter than a tool window with its usual pictures, its buttons take smaller pictures rather than
// going behind the tool window's chevron.
#include <QObject>
#include <QPointer>

#include <vector>

class QMainWindow;
class QToolBar;

namespace kv {

// The smallest picture a button of a side tool window is given.
inline constexpr int SmallestSideToolbarIcon = 12;

class SideToolbarRoom : public QObject {
public:
    // Watches the window's central widget and the tool windows; a tool window's usual picture size is
    // the one it has when it is first shown.
    SideToolbarRoom(QMainWindow& window, const std::vector<QToolBar*>& bars);
    // Fits every shown tool window docked at a side into the side's length (and gives one docked at
    // the top or the bottom its usual pictures back).
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow& window_;
    std::vector<QPointer<QToolBar>> bars_;
    bool fitting_ = false;
};

} // namespace kv
