#pragma once
// TztSkinButton: a push button drawn entirely from a picture that holds one frame per button state
// side by side. Pixels of the transparent colour are cut out of the widget (QWidget::setMask), so the
// button can have any shape. Captions in four state colours, a focus rectangle, an optional switch
// mode and binding to an action.
//
// The state machine, the frame choice, the caption placement and the region runs are plain code
// below the widget so they can be tested without a window.
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <stdexcept>
#include <vector>

class QAction;
class QImage;

namespace kv {

inline constexpr uint32_t SkinNoTransparentColor = 0x1FFFFFFF; // TransparentColor "none"

// Button states.
enum TSkinState : uint8_t { SkinUp = 0, SkinDown = 1, SkinDisabled = 2, SkinOver = 3 };

// The frame of the picture shown in a state.
int SkinFrameForState(uint8_t state, bool switchMode, bool checked);
// How far the picture is shifted left to show frame (sourceWidth = the whole picture's width).
int SkinFrameOffset(int frame, int sourceWidth, bool switchMode);
// The button size a source gives (80 x 30 without a source).
QSize SkinButtonSize(const QSize& source, bool switchMode);

// Region from a picture: every maximal run of pixels of a scan line whose colour differs from the
// transparent colour (a BGR number) becomes one rectangle (x, y, width, 1). A null image raises.
std::vector<QRect> RegionRunsFromImage(const QImage& image, uint32_t transparentBgr);
// The runs are combined in chunks of at most 1,000 rectangles; the sizes of those chunks.
std::vector<int> RegionChunkSizes(int runCount);
// The region of the runs (empty when there are none).
QRegion RegionFromRuns(const std::vector<QRect>& runs);

class SkinButtonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the caption goes: ref is the focus rectangle when not empty, else the client rectangle;
// alignment 0 left, 1 right, 2 centre. Returns the top-left of the caption's text box.
QPoint SkinCaptionPosition(const QRect& ref, const QSize& text, int alignment, int horzOffset, bool down);
// The font a caption is drawn in: the button's font, made smaller (half a point at a time, to 6 points
// at least) while the caption is wider than room, so that a large program font cuts no caption.
QFont SkinCaptionFont(const QFont& font, const QString& caption, int room);
// The pixels a caption keeps clear at each side of its reference rectangle.
inline constexpr int SkinCaptionMargin = 3;

// The button's state under mouse, keyboard and focus events.
class TSkinButtonStateMachine {
public:
    uint8_t State = SkinUp;
    bool Pressed = false; // the left mouse button went down on the button
    bool LeftWhilePressed = false;
    bool Checked = false;
    bool SwitchMode = false;
    bool Enabled = true;

    void MouseDown();
    // Returns true when the mouse-enter event is due.
    bool MouseMoveInside();
    void MouseLeave();
    // Returns true when the release gives a click (released inside the button).
    bool MouseUp(bool inside);
    void SpaceDown();
    // Returns true: a click.
    bool SpaceUp();
    void SetEnabled(bool enabled);
    void FocusLost();
};

struct TztCaptionColors {
    uint32_t Up = 0, Down = 0, Disabled = 0, Over = 0; // BGR numbers
};

class TztSkinButton : public QWidget {
    Q_OBJECT
public:
    explicit TztSkinButton(QWidget* parent = nullptr);
    ~TztSkinButton() override;

    // ---- skin sources: each setter clears the other source and TransparentColor, then rebuilds.
    void SetPicture(const QPixmap& picture);
    void SetImageList(const std::vector<QPixmap>* list, int index);
    void SetImageListIndex(int index);
    const QPixmap& Picture() const { return picture_; }
    void SetTransparentColor(uint32_t bgr);
    uint32_t TransparentColor() const { return transparentColor_; }
    void SetSwitchMode(bool on);
    bool SwitchMode() const { return machine_.SwitchMode; }
    void SetChecked(bool on);
    bool Checked() const { return machine_.Checked; }

    // ---- caption
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void SetCaptionAlignment(int alignment);
    void SetCaptionHorzOffset(int offset);
    void SetCaptionColors(const TztCaptionColors& colors);
    const TztCaptionColors& CaptionColors() const { return colors_; }
    void SetFocusRect(const QRect& rect);
    QRect FocusRect() const { return focusRect_; }
    void SetFocusRectInset(int inset);
    void SetShowFocusRect(bool on);
    // The font the caption was last drawn in.
    QFont CaptionFont() const { return captionFont_; }

    // ---- action: caption, hint, enabled and checked follow it; a click triggers it.
    void SetAction(QAction* action);
    QAction* Action() const { return action_; }

    // ---- Tag (the "Tag" property holds the same number)
    void SetTag(int tag);
    int Tag() const { return tag_; }

    uint8_t State() const { return machine_.State; }
    // The frame shown now and the region cut out (empty: rectangular).
    int CurrentFrame() const { return SkinFrameForState(machine_.State, machine_.SwitchMode, machine_.Checked); }
    QRegion SkinRegion() const { return region_; }
    // Rebuilds size, region and picture from the source (raises SkinButtonError).
    void RebuildSkin();

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

private:
    const QPixmap* Source() const;
    bool Inside(const QPoint& p) const;
    void Click();
    void ActionChanged();

    QPixmap picture_;
    const std::vector<QPixmap>* imageList_ = nullptr;
    int imageListIndex_ = -1;
    uint32_t transparentColor_ = SkinNoTransparentColor;
    TSkinButtonStateMachine machine_;
    QString caption_;
    // The caption laid out for the font it was laid out in (the buttons are drawn again and again
    // while a question plays; the layout is made once).
    QStaticText captionLayout_;
    QString laidOutCaption_;
    QFont laidOutFont_;
    int laidOutRoom_ = -1;
    QFont captionFont_;
    int captionWidth_ = 0;
    int captionAlignment_ = 2;
    int captionHorzOffset_ = 0;
    TztCaptionColors colors_;
    QRect focusRect_;
    int focusRectInset_ = 4;
    bool showFocusRect_ = true;
    QRegion region_;
    QPointer<QAction> action_;
    QMetaObject::Connection actionChanged_;
    int tag_ = 0;
};

} // namespace kv
