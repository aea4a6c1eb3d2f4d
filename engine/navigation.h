#pragma once
// The controls every exercise screen shares: the five navigation skin buttons that carry the main
// window's question commands (New question, Repeat question, Third button, Fourth button, Stop) with
// their keyboard navigation, the answer buttons of the pitch screens, the global tables of both and
// the pictures of the navigation buttons.
#include "engine/skin_button.h"

#include <QPixmap>
#include <QPushButton>

#include <array>
#include <functional>
#include <memory>

class QAction;

namespace kv {

// A navigation button: a skin button that wants arrow keys and Tab, records its Tag in
// FocusedNavigationButton when it gets the focus and moves the focus with the arrow keys.
class tMYztSkinButton : public TztSkinButton {
    Q_OBJECT
public:
    explicit tMYztSkinButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
};

// An answer button of the pitch screens: records its Tag in LastAnswerButton when it gets the
// focus, and wants arrow keys and Tab. The screen that borrows the pool sets the two handlers.
class tMyButton : public QPushButton {
    Q_OBJECT
public:
    explicit tMyButton(QWidget* parent = nullptr);
    void SetTag(int tag);
    int Tag() const { return tag_; }

    // Key-down: every key (arrows and Tab included) goes here when set.
    std::function<void(tMyButton& button, QKeyEvent& e)> OnKeyDown;
    // Mouse-down: called before the button's own press handling.
    std::function<void(tMyButton& button, QMouseEvent& e)> OnMouseDown;

protected:
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int tag_ = 0;
};

// ---- global tables (one instance each, kept until the program ends)
inline constexpr int MaxAnswerButtons = 120;
inline constexpr int NavigationImageCount = 11;

// The table of navigation pictures. Pictures exist only while the application does: the table is
// made on first use and emptied when the application object goes; a picture is drawn (with
// DrawNavigationButtonPicture) when it is first asked for, unless one was put in its place before.
class TNavigationImageTable {
public:
    QPixmap& operator[](size_t index);
    size_t size() const { return NavigationImageCount; }
    void Clear();

private:
    std::unique_ptr<std::array<QPixmap, NavigationImageCount>> items_;
};

extern std::array<QAction*, 5> QuestionActions; // filled by the main window
extern std::array<tMYztSkinButton*, 5> NavigationButtons;
extern TNavigationImageTable NavigationButtonImages;               // filled by the main window
extern int FocusedNavigationButton;                                // -1 none
extern std::array<tMyButton*, MaxAnswerButtons + 1> AnswerButtons; // [1..120]
extern int AnswerButtonCount;
extern int LastAnswerButton; // -1 none

// Pictures of the navigation buttons, in table order.
enum NavigationImage {
    Image_NewQuestion = 0,
    Image_Stop,
    Image_Evaluate,
    Image_PlayQuestion,
    Image_PlayYourAnswer,
    Image_PlayA,
    Image_PlayB,
    Image_BeginClap,
    Image_RepeatClap,
    Image_PlayOriginal,
    Image_PlayChanged
};
inline constexpr uint32_t NavigationTransparentColor = 0xFF00FF; // magenta, cut out of the button
inline constexpr int NavigationButtonWidth = 150;
inline constexpr int NavigationButtonHeight = 37;
// Our own navigation pictures: four frames (up, down, mouse over, disabled) side by side, a symbol
// on the left, room for the caption on the right, magenta around the rounded body.
QPixmap DrawNavigationButtonPicture(int image);
// Draws every entry of NavigationButtonImages that is still empty.
void FillNavigationButtonImages();

// The focus rectangle of a navigation button of the given width (left W-117 at creation, W-116 when
// a screen sets a picture), top 6, right W-1, bottom 31.
QRect NavigationFocusRect(int buttonWidth, int leftFromRight);

// Creates the five navigation buttons on parent (owned by owner), bound to QuestionActions. Pictures
// still missing are filled with our own first.
void CreateNavigationButtons(QWidget* parent, QObject* owner = nullptr);
// One more answer button (owned by owner; at most 120, a 121st raises RangeError).
tMyButton* NewAnswerButton(QObject* owner = nullptr);
// Frees the answer buttons and navigation buttons and clears the tables (program end, tests).
void ClearNavigationTables();

// ---- keyboard navigation, plain logic
// The navigation button that an arrow key on button index moves to: Left or Up the nearest enabled
// button below index, Right the nearest enabled one above; -1 when there is none, with a shift key
// held or for any other key.
int NavigationArrowTarget(int index, int qtKey, bool shift, const std::array<bool, 5>& enabled);
// Back from the answer buttons to the navigation buttons: the one that had the focus last
// (FocusedNavigationButton) when it is enabled, else the first enabled one; -1 none.
int NavigationReturnTarget(int focused, const std::array<bool, 5>& enabled);
// Moves the focus there.
void FocusNavigationButton();
// Tab or Down on a navigation button in an exercise with answer buttons (1, 2, 7, 8, 9, 10): the
// answer button to focus: LastAnswerButton when it is 1..count and visible, else the first visible
// one; 0 when there is none or the exercise has no answer buttons.
int AnswerButtonFocusTarget(int exercise, int lastAnswerButton, int count, const std::function<bool(int)>& visible);

} // namespace kv
