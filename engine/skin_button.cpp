/*
 * Draws a button from a strip of frames that sit side by side, and cuts the widget to the pixels
 * of the picture that are not the transparent colour. A small state machine, fed by mouse,
 * Space-key, focus and enabled-change events, decides which frame shows. RebuildSkin sizes the
 * widget to one frame and rebuilds the mask whenever the source, the transparent colour or the
 * switch mode changes. paintEvent shifts the strip left so the current frame shows, then draws a
 * caption that is laid out once and cached. A click comes from MouseUp or SpaceUp returning true;
 * it emits clicked and then triggers any bound action, whose changed signal feeds caption,
 * tooltip, checked state, visibility and enabled state back in.
 */
#include "engine/skin_button.h"

#include "platform/runtime.h"

#include <QAction>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kv {

// ---------------------------------------------------------------- plain logic

int SkinFrameForState(uint8_t state, bool switchMode, bool checked)
{
    static constexpr int normal[4] = {0, 1, 3, 2}; // up, down, disabled, over
    static constexpr int switchOff[4] = {1, 3, 6, 5};
    static constexpr int switchOn[4] = {0, 2, 6, 4};
    // A state outside 0..3 falls back to up, so the table lookups below never leave their bounds.
    const int s = state < 4 ? state : 0;
    if (!switchMode)
        return normal[s];
    // Both switch tables send disabled to frame 6, so a disabled switch shows the same frame
    // whether it is on or off.
    return checked ? switchOn[s] : switchOff[s];
}

int SkinFrameOffset(int frame, int sourceWidth, bool switchMode)
{
    if (!switchMode)
        return frame * (sourceWidth / 4);
    // For frames 2 and 3 the multiplication comes before the division. With a width of 706, frame
    // 3 starts at 3*706/7 = 302, where frame*(706/7) would give 300.
    if (frame == 2 || frame == 3)
        return frame * sourceWidth / 7;
    return frame * (sourceWidth / 7);
}

QSize SkinButtonSize(const QSize& source, bool switchMode)
{
    if (source.isEmpty())
        return {80, 30};
    // One frame is a quarter of the source width, or a seventh in switch mode, at full height. For
    // example, a 280 x 30 switch strip gives a 40 x 30 button.
    return {source.width() / (switchMode ? 7 : 4), source.height()};
}

std::vector<QRect> RegionRunsFromImage(const QImage& image, uint32_t transparentBgr)
{
    // The SkinButtonError is not caught in RebuildSkin, so it reaches the caller of the setter
    // that triggered the rebuild.
    if (image.isNull())
        throw SkinButtonError("TBitmap is nil");
    // RGB32 stores one 32-bit word per pixel, so each scan line can be read as an array of QRgb.
    // Masking with 0xFFFFFF drops the alpha byte before comparing.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb transparent = ArgbFromBgr(transparentBgr) & 0xFFFFFF;
    std::vector<QRect> runs;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        // Skips transparent pixels, then collects opaque ones. A row T T O O O T O yields the runs
        // (2, y, 3, 1) and (6, y, 1, 1).
        while (x < rgb.width()) {
            while (x < rgb.width() && (line[x] & 0xFFFFFF) == transparent)
                ++x;
            const int start = x;
            while (x < rgb.width() && (line[x] & 0xFFFFFF) != transparent)
                ++x;
            // Drops the empty run that trailing transparent pixels would otherwise produce.
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
        }
    }
    return runs;
}

std::vector<int> RegionChunkSizes(int runCount)
{
    std::vector<int> sizes;
    // 2500 runs give chunks of 1000, 1000 and 500. A count of zero or less gives no chunks.
    for (int left = runCount; left > 0; left -= 1000)
        sizes.push_back(std::min(left, 1000));
    return sizes;
}

QRegion RegionFromRuns(const std::vector<QRect>& runs)
{
    QRegion region;
    size_t first = 0;
    for (int size : RegionChunkSizes(int(runs.size()))) {
        QRegion chunk;
        // setRects reads size rectangles from the pointer. first advances by each chunk, so the
        // chunks cover the runs in order without overlap.
        chunk.setRects(runs.data() + first, size);
        region = region.united(chunk);
        first += size_t(size);
    }
    return region;
}

QPoint SkinCaptionPosition(const QRect& ref, const QSize& text, int alignment, int horzOffset, bool down)
{
    int x;
    // Alignment 0 measures the offset from the left edge, 1 measures it inward from the right
    // edge, and any other value centres the text. For example, a ref 100 wide at left 0 with text
    // 40 wide, centred and with no offset, gives x = 30.
    if (alignment == 0)
        x = ref.left() + horzOffset;
    else if (alignment == 1)
        x = ref.left() + ref.width() - text.width() - horzOffset;
    else
        x = ref.left() + (ref.width() - text.width()) / 2 + horzOffset;
    int y = ref.top() + (ref.height() - text.height()) / 2;
    // A pressed button draws its caption one pixel right and one pixel down.
    if (down) {
        ++x;
        ++y;
    }
    return {x, y};
}

QFont SkinCaptionFont(const QFont& font, const QString& caption, int room)
{
    // By the room the caption's ink takes (an italic font leans past its advance) as well as its
    // advance, which places it.
    auto width = [&caption](const QFont& f) {
        const QFontMetrics m(f);
        const QRect ink = m.boundingRect(caption);
        // Takes the wider of the advance and the ink's right edge, plus any ink overhanging on the
        // left. An advance of 50 with ink from -2 to 53 gives max(50, 54) + 2 = 56.
        return std::max(m.horizontalAdvance(caption), ink.right() + 1) - std::min(ink.left(), 0);
    };
    QFont f = font;
    // Steps down half a point at a time, never below 6. A font already at 6 points or less is
    // returned unchanged, and so is a font set in pixels, because pointSizeF then reports -1.
    while (f.pointSizeF() > 6 && width(f) > room)
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 0.5));
    return f;
}

void TSkinButtonStateMachine::MouseDown()
{
    State = SkinDown;
    Pressed = true;
}

bool TSkinButtonStateMachine::MouseMoveInside()
{
    // When the pointer comes back while the button is still held, the pressed look returns and the
    // entry is reported.
    if (LeftWhilePressed) {
        LeftWhilePressed = false;
        State = SkinDown;
        return true;
    }
    // States that already show entry, or are disabled, report nothing, so mouseEntered fires once
    // for each entry.
    if (State == SkinOver || State == SkinDown || State == SkinDisabled)
        return false;
    State = SkinOver;
    return true;
}

void TSkinButtonStateMachine::MouseLeave()
{
    if (State == SkinDisabled)
        return;
    State = SkinUp;
    // Remembers the held press, so that coming back inside restores the down state.
    if (Pressed)
        LeftWhilePressed = true;
}

bool TSkinButtonStateMachine::MouseUp(bool inside)
{
    if (State == SkinDisabled)
        return false;
    // A click needs the press to have started on the button and the release to happen inside it.
    const bool click = Pressed && inside;
    State = SkinUp;
    if (SwitchMode && click) // a release outside neither clicks nor switches
        Checked = !Checked;
    Pressed = false;
    // Each release ends the gesture, so the next press starts from a clean state.
    LeftWhilePressed = false;
    return click;
}

void TSkinButtonStateMachine::SpaceDown()
{
    // Space is ignored while the mouse holds a press, and while disabled.
    if (Pressed || State == SkinDisabled)
        return;
    State = SkinDown;
}

bool TSkinButtonStateMachine::SpaceUp()
{
    if (State == SkinDisabled)
        return false;
    // SpaceUp reports a click even if no SpaceDown came first, and in switch mode it flips the
    // checked state.
    State = SkinUp;
    if (SwitchMode)
        Checked = !Checked;
    return true;
}

void TSkinButtonStateMachine::SetEnabled(bool enabled)
{
    Enabled = enabled;
    // Re-enabling always returns to up, and disabling drops any press in progress.
    State = enabled ? SkinUp : SkinDisabled;
    if (!enabled) {
        Pressed = false;
        LeftWhilePressed = false;
    }
}

void TSkinButtonStateMachine::FocusLost()
{
    // Losing focus cancels the press, so a later release cannot click.
    if (State != SkinDisabled)
        State = SkinUp;
    Pressed = false;
    LeftWhilePressed = false;
}

// ---------------------------------------------------------------- the widget

TztSkinButton::TztSkinButton(QWidget* parent)
    : QWidget(parent)
{
    // Mouse tracking delivers moves with no button held, which the over state needs.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);       // TabStop
    setAttribute(Qt::WA_OpaquePaintEvent); // the background is never erased
    // With no source, the new button is 80 x 30 and has no mask.
    RebuildSkin();
}

TztSkinButton::~TztSkinButton()
{
    if (actionChanged_)
        disconnect(actionChanged_);
}

const QPixmap* TztSkinButton::Source() const
{
    // A picture takes priority over the image list. A list entry is used only when the index is in
    // range and the pixmap is not null. The button keeps just the pointer to the vector.
    if (!picture_.isNull())
        return &picture_;
    if (imageList_ && imageListIndex_ >= 0 && size_t(imageListIndex_) < imageList_->size()
        && !(*imageList_)[size_t(imageListIndex_)].isNull())
        return &(*imageList_)[size_t(imageListIndex_)];
    return nullptr;
}

void TztSkinButton::RebuildSkin()
{
    const QPixmap* source = Source();
    const QSize size = SkinButtonSize(source ? source->size() : QSize(), machine_.SwitchMode);
    // A fixed size stops layouts from stretching the button beyond one frame.
    setFixedSize(size);
    if (source && transparentColor_ != SkinNoTransparentColor) {
        // The image is one frame in size, so drawing the whole strip at 0,0 keeps only frame 0.
        // The mask taken from it applies in every state, and the white fill shows through any
        // alpha-transparent part of the pixmap.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.drawPixmap(0, 0, *source);
        }
        region_ = RegionFromRuns(RegionRunsFromImage(image, transparentColor_));
        // Outside the mask the widget is neither painted nor hit by the mouse.
        setMask(region_);
    } else {
        // An empty region makes Inside fall back to the whole rectangle.
        region_ = QRegion();
        clearMask();
    }
    update();
}

void TztSkinButton::SetPicture(const QPixmap& picture)
{
    picture_ = picture;
    imageList_ = nullptr;
    imageListIndex_ = -1;
    // Each new source resets the transparent colour, so SetTransparentColor has to come after the
    // source setter.
    transparentColor_ = SkinNoTransparentColor;
    RebuildSkin();
}

void TztSkinButton::SetImageList(const std::vector<QPixmap>* list, int index)
{
    picture_ = QPixmap();
    imageList_ = list;
    imageListIndex_ = index;
    transparentColor_ = SkinNoTransparentColor;
    RebuildSkin();
}

void TztSkinButton::SetImageListIndex(int index)
{
    // Unlike SetImageList, this keeps the current transparent colour.
    imageListIndex_ = index;
    RebuildSkin();
}

void TztSkinButton::SetTransparentColor(uint32_t bgr)
{
    transparentColor_ = bgr;
    RebuildSkin();
}

void TztSkinButton::SetSwitchMode(bool on)
{
    machine_.SwitchMode = on;
    RebuildSkin();
}

void TztSkinButton::SetChecked(bool on)
{
    // Only repaints: changing the checked state here emits no click.
    machine_.Checked = on;
    update();
}

void TztSkinButton::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TztSkinButton::SetCaptionAlignment(int alignment)
{
    captionAlignment_ = alignment;
    laidOutRoom_ = -1; // the caption's room changes with its placement
    update();
}

void TztSkinButton::SetCaptionHorzOffset(int offset)
{
    captionHorzOffset_ = offset;
    laidOutRoom_ = -1;
    update();
}

void TztSkinButton::SetCaptionColors(const TztCaptionColors& colors)
{
    colors_ = colors;
    update();
}

void TztSkinButton::SetFocusRect(const QRect& rect)
{
    focusRect_ = rect;
    update();
}

void TztSkinButton::SetFocusRectInset(int inset)
{
    focusRectInset_ = inset;
    update();
}

void TztSkinButton::SetShowFocusRect(bool on)
{
    showFocusRect_ = on;
    update();
}

void TztSkinButton::SetTag(int tag)
{
    tag_ = tag;
    // Keeps the number also as a dynamic property, readable by name through the meta-object
    // system.
    setProperty("Tag", tag);
}

void TztSkinButton::SetAction(QAction* action)
{
    // Dropping the previous connection leaves only the current action able to update the button.
    if (actionChanged_)
        disconnect(actionChanged_);
    action_ = action;
    if (action) {
        actionChanged_ = connect(action, &QAction::changed, this, &TztSkinButton::ActionChanged);
        // Syncs the caption, tooltip, checked and enabled state right away, without waiting for
        // the action's first change.
        ActionChanged();
    }
}

void TztSkinButton::ActionChanged()
{
    if (!action_)
        return;
    QString text = action_->text();
    // A doubled ampersand becomes a placeholder, single ones are removed, and the placeholder then
    // becomes one ampersand. So "&Save && Exit" shows as "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    // Repainted only for what it shows: a change of the action's hint alone, say, leaves it as it is
    // (and a change of its enabled state repaints it by itself).
    bool changed = text != caption_;
    caption_ = text;
    setToolTip(action_->toolTip());
    if (action_->isCheckable()) {
        // The checked state is copied only from a checkable action.
        changed = changed || machine_.Checked != action_->isChecked();
        machine_.Checked = action_->isChecked();
    }
    // Without a parent, setVisible(true) would show the button as a top-level window.
    if (parentWidget())
        setVisible(action_->isVisible());
    // An enabled change arrives through changeEvent, which updates the state machine and repaints.
    setEnabled(action_->isEnabled());
    if (changed)
        update();
}

bool TztSkinButton::Inside(const QPoint& p) const
{
    return region_.isEmpty() ? rect().contains(p) : region_.contains(p);
}

void TztSkinButton::Click()
{
    // clicked is emitted before the action is triggered.
    emit clicked();
    if (action_)
        action_->trigger();
}

void TztSkinButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap* source = Source();
    if (!source) {
        p.fillRect(rect(), Qt::white);
    } else {
        const int frame = CurrentFrame();
        // A negative x shifts the strip so that the current frame lies at the widget's origin.
        p.drawPixmap(-SkinFrameOffset(frame, source->width(), machine_.SwitchMode), 0, *source);
    }
    const QRect ref = focusRect_.isEmpty() ? rect() : focusRect_;
    if (!caption_.isEmpty()) {
        uint32_t bgr = colors_.Up;
        switch (machine_.State) {
        case SkinDown:
            bgr = colors_.Down;
            break;
        case SkinDisabled:
            bgr = colors_.Disabled;
            break;
        case SkinOver:
            bgr = colors_.Over;
            break;
        default:
            break;
        }
        // Lays out again only when the caption, the font or the room changed. The alignment and
        // offset setters force this by setting laidOutRoom_ to -1.
        if (caption_ != laidOutCaption_ || font() != laidOutFont_ || ref.width() != laidOutRoom_) {
            laidOutCaption_ = caption_;
            laidOutFont_ = font();
            laidOutRoom_ = ref.width();
            QString line = caption_;
            // Newlines become spaces, so the caption is always laid out as one line.
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // The room the placement leaves the text inside the reference rectangle.
            const int offset = std::abs(captionHorzOffset_);
            // A few pixels are kept clear at each side, so that the text never touches the edges of
            // the field it stands in.
            const int room = ref.width() - 2 - 2 * SkinCaptionMargin - (captionAlignment_ == 2 ? 2 * offset : offset);
            captionFont_ = SkinCaptionFont(font(), line, room);
            captionLayout_.setText(line);
            captionLayout_.setTextFormat(Qt::PlainText);
            captionLayout_.prepare(QTransform(), captionFont_);
            // The stored width is what SkinCaptionPosition places the text box by.
            captionWidth_ = QFontMetrics(captionFont_).horizontalAdvance(caption_);
        }
        p.setFont(captionFont_);
        p.setPen(QColor::fromRgb(ArgbFromBgr(bgr)));
        const QFontMetrics fm(captionFont_);
        const QSize text(captionWidth_, fm.height());
        const QPoint at = SkinCaptionPosition(ref, text, captionAlignment_, captionHorzOffset_,
                                              machine_.State == SkinDown);
        p.drawStaticText(at, captionLayout_);
    }
    if (showFocusRect_ && hasFocus()) {
        // The rectangle shrinks by the inset on every side. The -1 allows for drawRect with a
        // one-pixel pen covering one extra pixel right and below.
        const QRect r = ref.adjusted(focusRectInset_, focusRectInset_, -focusRectInset_, -focusRectInset_);
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void TztSkinButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        // Buttons other than the left one get the default handling.
        QWidget::mousePressEvent(e);
        return;
    }
    machine_.MouseDown();
    // A click takes focus, so the focus rectangle and Space handling follow the mouse.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    update();
}

void TztSkinButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (Inside(pos)) {
        if (machine_.MouseMoveInside()) {
            update();
            emit mouseEntered();
        }
    } else if (machine_.State != SkinUp && machine_.State != SkinDisabled) {
        // The mouse is held by this button while pressed: leaving is seen here.
        machine_.MouseLeave();
        update();
        emit mouseLeft();
    }
}

void TztSkinButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Inside tests against the mask region, so a release over a cut-out pixel does not click.
    const bool click = machine_.MouseUp(Inside(e->position().toPoint()));
    update();
    // mouseReleased fires on every left release, and before clicked.
    emit mouseReleased();
    if (click)
        Click();
}

void TztSkinButton::enterEvent(QEnterEvent* e)
{
    // Entering over a cut-out pixel does not count as an entry.
    if (Inside(e->position().toPoint()) && machine_.MouseMoveInside()) {
        update();
        emit mouseEntered();
    }
}

void TztSkinButton::leaveEvent(QEvent*)
{
    if (machine_.State == SkinDisabled)
        return;
    machine_.MouseLeave();
    update();
    emit mouseLeft();
}

void TztSkinButton::keyPressEvent(QKeyEvent* e)
{
    // Auto-repeat is ignored, so holding Space neither re-presses nor clicks more than once.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        machine_.SpaceDown();
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TztSkinButton::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        const bool click = machine_.SpaceUp();
        update();
        if (click)
            Click();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TztSkinButton::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void TztSkinButton::focusOutEvent(QFocusEvent* e)
{
    // The state machine is reset before the base handler runs, and a repaint follows.
    machine_.FocusLost();
    QWidget::focusOutEvent(e);
    update();
}

void TztSkinButton::changeEvent(QEvent* e)
{
    // Keeps the state machine's disabled state in step with QWidget's own enabled flag.
    if (e->type() == QEvent::EnabledChange) {
        machine_.SetEnabled(isEnabled());
        update();
    }
    QWidget::changeEvent(e);
}

} // namespace kv
