// An icon whose picture is drawn when it is first shown. Commands, toolbars and option forms that are
// made at start-up but shown only in an exercise (or in its setup window) keep no picture, nor the
// fonts that draw it, until then.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <functional>

namespace kv {

// An icon of one size whose picture `draw` makes on its first use.
QIcon LaterIcon(QSize size, std::function<QPixmap()> draw);

} // namespace kv
