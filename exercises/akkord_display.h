#pragma once
// Layout of the pitch screen's answer buttons: a grid of equal buttons under the info labels.
#include <QRect>

#include <vector>

namespace kv {

struct TAnswerButtonGrid {
    int Columns = 1;
    int Rows = 0;
    int AreaHeight = 0;         // 0: no button area
    std::vector<QRect> Buttons; // in item-list order
};

// Columns as many as fit clientWidth (each buttonWidth plus 11 between, 8 at each side), at least 1.
TAnswerButtonGrid LayoutAnswerButtons(int clientWidth, int buttonWidth, int itemCount, int areaTop);

// Rows of the pitch screen from the top: the info labels beside the feedback icon in the top band,
// the navigation buttons (top 50), then the answer-button area, the alteration panel and the staff,
// fretboard and piano panes, one under the other.
constexpr int PitchInfoLabelTop = 4;
constexpr int PitchInfoLabelHeight = 26;
constexpr int PitchInfoLabel2Top = 30;
constexpr int PitchInfoLabel2Height = 18;
constexpr int PitchNavigationTop = 50;
constexpr int PitchPaneLeft = 8; // left margin of the instrument frames

// Top of the answer-button area: 4 pixels under the navigation buttons (navigationHeight 0 when
// there are none), never above the top band.
int PitchAnswerAreaTop(int navigationHeight);
// Top of a screen's own rows, under the navigation buttons. The buttons move onto a screen when it
// is activated, which need not come with a resize: their band is kept free whichever screen holds
// them now.
int ScreenRowsTop();

// Tops of the three panes stacked from top in the order staff, fretboard, piano; a pane of height 0
// takes no room. Heights as ArrangeInstruments hands them out (each pane is drawn 4 pixels lower,
// which leaves the gap to the next one). Bottom: the first row under the last pane.
struct TPitchPaneTops {
    int Staff = 0;
    int Guitar = 0;
    int Piano = 0;
    int Bottom = 0;
};
TPitchPaneTops StackPitchPanes(int top, int staffHeight, int guitarHeight, int pianoHeight);

} // namespace kv
