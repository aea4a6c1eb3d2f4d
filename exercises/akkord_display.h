#pragma once
// Layout of the pitch screen's answer buttons: a grid of equal buttons under the info labels.
#include <QRect>

#include <vector>

namespace kv {

struct TAnswerButtonGrid {
    int Columns = 1;
    int Rows = 0;
    int AreaHeight = 0;   // 0: no button area
    std::vector<QRect> Buttons; // in item-list order
};

// Columns as many as fit clientWidth (each buttonWidth plus 11 between, 8 at each side), at least 1.
TAnswerButtonGrid LayoutAnswerButtons(int clientWidth, int buttonWidth, int itemCount, int areaTop);

} // namespace kv
