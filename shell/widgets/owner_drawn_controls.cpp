/*
 * Owner-drawn check boxes and radio buttons whose look comes from a shared host. TQBCbRbHost holds
 * a strip of glyph pictures, a transparent key colour, a text margin and two TFontPA styles
 * (active when the pointer is over a control, inactive otherwise), and repaints every registered
 * control whenever any of these changes. Each TQBOwnerDrawnControl registers through SetHost. When
 * painted, it picks a glyph index from its state through RadioGlyphIndex or CheckGlyphIndex, cuts
 * that glyph from the host's strip, and places glyph and caption with GlyphRectFor and
 * TextRectFor. Mouse, key and mnemonic events all end in the subclass's Click.
 */
#include "shell/widgets/owner_drawn_controls.h"

#include "platform/runtime.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcutEvent>

#include <algorithm>

namespace kv {

namespace {

// Strips are made at two physical pixels per logical pixel. For example, a 12-pixel glyph is 24 by
// 24 in the image but 12 by 12 when drawn.
constexpr int kStripScale = 2; // the pictures drawn here have two pixels per screen pixel

const QColor kAccent(0x2F, 0x6F, 0xDF);
const QColor kAccentDark(0x1F, 0x55, 0xB8);
const QColor kBorder(0x80, 0x8A, 0x9A);
const QColor kHoverFill(0xE4, 0xEE, 0xFC);
const QColor kDisabledFill(0xEC, 0xED, 0xF0);
const QColor kDisabledBorder(0xBB, 0xBF, 0xC6);

// Turns the BGR colour values stored by the controls into a QColor through ArgbFromBgr.
QColor ColorOf(uint32_t bgr) { return QColor::fromRgb(ArgbFromBgr(bgr)); }

// An empty strip of count glyphs of size x size screen pixels.
QImage NewStrip(int count, int size)
{
    // For example, NewStrip(4, 12) is 96 by 24 physical pixels, 48 by 12 logical pixels at a
    // device pixel ratio of 2. The painter therefore draws in logical units.
    QImage strip(count * size * kStripScale, size * kStripScale, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    strip.setDevicePixelRatio(kStripScale);
    return strip;
}

// kind: 0 unchecked (white box), 1 checked (filled with a tick), 2 disabled, 3 grayed (filled with
// a dash). Each kind's slot in DefaultCheckGlyphs matches the index CheckGlyphIndex returns.
void DrawCheckGlyph(QPainter& p, int slot, int size, int kind)
{
    const qreal s = size;
    // Slot offsets the box by whole glyph widths. The box leaves one pixel free on every side of
    // the square.
    QRectF box(slot * s + 1.0, 1.0, s - 2.0, s - 2.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool filled = kind == 1 || kind == 3;
    p.setPen(QPen(kind == 2 ? kDisabledBorder : filled ? kAccentDark : kBorder, 1.0));
    p.setBrush(kind == 2 ? kDisabledFill : filled ? kAccent : QColor(Qt::white));
    // The half-pixel inset puts the 1-pixel border on pixel centres so it is not blurred across
    // two rows.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2.2, 2.2);
    QPen mark(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    const qreal x = box.left(), y = box.top(), w = box.width();
    if (kind == 1) {
        QPainterPath tick;
        // The tick points are fractions of the box width, used for y as well because the box is
        // square.
        tick.moveTo(x + w * 0.22, y + w * 0.52);
        tick.lineTo(x + w * 0.42, y + w * 0.72);
        tick.lineTo(x + w * 0.78, y + w * 0.30);
        p.drawPath(tick);
    } else if (kind == 3) {
        p.drawLine(QPointF(x + w * 0.25, y + w * 0.5), QPointF(x + w * 0.75, y + w * 0.5));
    }
    p.restore();
}

// kind: 0 checked, 1 unchecked, 2 checked under the pointer, 3 unchecked under the pointer, 6 disabled.
void DrawRadioGlyph(QPainter& p, int slot, int size, int kind)
{
    const qreal s = size;
    // Same cell and half-pixel inset as the check glyph. For size 12 the ring is 9 units across.
    QRectF ring(slot * s + 1.0, 1.0, s - 2.0, s - 2.0);
    ring.adjust(0.5, 0.5, -0.5, -0.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool checked = kind == 0 || kind == 2;
    const bool hover = kind == 2 || kind == 3;
    // Checked and hovered rings both take the accent colour. A checked ring under the pointer is
    // darkened further just below.
    QColor border = kind == 6 ? kDisabledBorder : checked ? kAccent : hover ? kAccent : kBorder;
    QColor fill = kind == 6 ? kDisabledFill : hover ? kHoverFill : QColor(Qt::white);
    p.setPen(QPen(hover && checked ? kAccentDark : border, checked ? 1.4 : 1.0));
    p.setBrush(fill);
    p.drawEllipse(ring);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(hover ? kAccentDark : kAccent);
        // The inner dot's radius is a quarter of the ring width: 2.25 for size 12.
        const qreal r = ring.width() * 0.25;
        p.drawEllipse(ring.center(), r, r);
    }
    p.restore();
}

QRect ShiftRect(QRect r, int dx, int dy) { return r.translated(dx, dy); }

// Tabs become spaces up to the next multiple of tab characters.
QString ExpandTabs(const QString& text, int tab)
{
    // Columns are counted over the whole output, not per line.
    QString out;
    for (QChar c : text) {
        if (c != u'\t') {
            out += c;
            continue;
        }
        // The do-while always adds at least one space, so a tab already at a tab stop advances a
        // full tab width. For example, with tab 4, "ab\tc" becomes "ab" plus 2 spaces plus "c",
        // and "abcd\t" gains 4 spaces.
        do
            out += u' ';
        while (out.size() % tab != 0);
    }
    return out;
}

} // namespace

// Four 12-pixel check glyphs, each drawn in the slot equal to its kind.
QImage DefaultCheckGlyphs()
{
    QImage strip = NewStrip(4, 12);
    QPainter p(&strip);
    for (int kind = 0; kind < 4; ++kind)
        DrawCheckGlyph(p, kind, 12, kind);
    return strip;
}

// Seven slots in the order RadioGlyphIndex uses. Slots 4 and 5 repeat the plain checked and
// unchecked pictures, and slot 6 is the disabled one.
QImage RadioGlyphStrip(int size)
{
    QImage strip = NewStrip(7, size);
    QPainter p(&strip);
    const int kinds[7] = {0, 1, 2, 3, 0, 1, 6};
    for (int slot = 0; slot < 7; ++slot)
        DrawRadioGlyph(p, slot, size, kinds[slot]);
    return strip;
}

// ---------------------------------------------------------------- TFontPA

void TFontPA::SetColor(uint32_t color)
{
    // Equal values return early, so setting the same colour repaints nothing. A change repaints
    // every control of the owning host, if there is one.
    if (color == color_)
        return;
    color_ = color;
    if (owner_)
        owner_->NotifyControls();
}

// Same rule as SetColor: no notification unless the style actually changes.
void TFontPA::SetStyle(uint8_t style)
{
    if (style == style_)
        return;
    style_ = style;
    if (owner_)
        owner_->NotifyControls();
}

// ---------------------------------------------------------------- TQBCbRbHost

TQBCbRbHost::TQBCbRbHost(QObject* parent)
    : QObject(parent)
    , glyph_(DefaultCheckGlyphs())
{ }

// Loops over a copy of the list, so a control that leaves the host during HostDestroyed does not
// disturb the iteration.
TQBCbRbHost::~TQBCbRbHost()
{
    for (TQBOwnerDrawnControl* c : std::vector<TQBOwnerDrawnControl*>(controls_))
        c->HostDestroyed();
}

void TQBCbRbHost::SetGlyph(const QImage& strip)
{
    // A null image restores the built-in four-glyph strip instead of leaving the controls without
    // glyphs.
    glyph_ = strip.isNull() ? DefaultCheckGlyphs() : strip;
    NotifyControls();
}

void TQBCbRbHost::SetMargin(int margin)
{
    // The margin is kept within 1 to 25. For example, 0 becomes 1 and 40 becomes 25.
    margin_ = static_cast<uint8_t>(std::clamp(margin, 1, 25));
    NotifyControls();
}

void TQBCbRbHost::SetNumGlyphs(uint8_t count)
{
    // The count is not checked against the strip. GlyphImage refuses indexes whose slice would run
    // past the image.
    numGlyphs_ = count;
    NotifyControls();
}

void TQBCbRbHost::SetTransparentColor(uint32_t bgr)
{
    // Only the low 24 bits are kept, so any high byte passed in is ignored when matching pixels.
    transparentColor_ = bgr & 0xFFFFFF;
    NotifyControls();
}

int TQBCbRbHost::GlyphWidth() const
{
    // Logical strip width divided by the glyph count through DivOrZero. For example, the default
    // 48-unit strip split into 4 gives 12.
    return DivOrZero(static_cast<int>(glyph_.deviceIndependentSize().width()), numGlyphs_);
}

int TQBCbRbHost::GlyphHeight() const { return static_cast<int>(glyph_.deviceIndependentSize().height()); }

// Cuts glyph index from the strip in physical pixels and clears pixels that match the key colour.
// Returns a null image for a bad index, a zero width or a slice past the right edge; PaintWithHost
// treats that as a missing glyph.
QImage TQBCbRbHost::GlyphImage(int index) const
{
    const int w = GlyphWidth();
    if (w <= 0 || index < 0 || index >= numGlyphs_)
        return {};
    const qreal dpr = glyph_.devicePixelRatio();
    // Logical offsets are scaled by the device pixel ratio. For example, with width 12 and ratio
    // 2, index 2 starts at pixel 48 and is 24 pixels wide.
    QRect source(qRound(index * w * dpr), 0, qRound(w * dpr), glyph_.height());
    if (source.right() >= glyph_.width())
        return {};
    // Converting to plain ARGB32 makes each pixel's RGB comparable with the key regardless of the
    // strip's own format.
    QImage g = glyph_.copy(source).convertToFormat(QImage::Format_ARGB32);
    g.setDevicePixelRatio(dpr);
    const QRgb key = ArgbFromBgr(transparentColor_) & 0xFFFFFF;
    for (int y = 0; y < g.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(g.scanLine(y));
        for (int x = 0; x < g.width(); ++x)
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return g;
}

void TQBCbRbHost::NotifyControls()
{
    // update() only schedules a repaint, so several setter calls in a row cost one paint per
    // control.
    for (TQBOwnerDrawnControl* c : controls_)
        c->update();
}

// ---------------------------------------------------------------- layout rules

int RadioGlyphIndex(bool enabled, bool checked, bool mouseInside)
{
    // Disabled always maps to slot 6. Otherwise the pointer adds 2 and unchecked adds 1. For
    // example, unchecked under the pointer is 3, and checked without the pointer is 0.
    if (!enabled)
        return 6;
    return (mouseInside ? 2 : 0) + (checked ? 0 : 1);
}

// Disabled wins over any state, giving slot 2. Any state other than checked or grayed shows the
// unchecked picture in slot 0.
int CheckGlyphIndex(bool enabled, uint8_t state)
{
    if (!enabled)
        return 2;
    switch (state) {
    case cbChecked:
        return 1;
    case cbGrayed:
        return 3;
    default:
        return 0;
    }
}

QRect GlyphRectFor(int alignment, int clientWidth, int glyphWidth, int glyphHeight, bool checkBox)
{
    // Check box glyphs sit one pixel lower than radio glyphs.
    const int dy = checkBox ? 1 : 0;
    // Alignment 0 puts the glyph one pixel from the left edge. Otherwise it goes one pixel from
    // the right edge. For example, a 97-pixel control with a 12-pixel glyph puts it at x 84.
    if (alignment == 0)
        return ShiftRect(QRect(0, 0, glyphWidth, glyphHeight), 1, dy);
    return ShiftRect(QRect(clientWidth - glyphWidth, 0, glyphWidth, glyphHeight), -1, dy);
}

QRect TextRectFor(int alignment, int clientWidth, int clientHeight, int margin, int glyphWidth, bool checkBox)
{
    // Radio captions start at y 9 and check box captions at y 1.
    const int top = checkBox ? 1 : 9;
    // Right and bottom edges are exclusive, as in the rectangles of the original drawing calls.
    if (alignment == 0)
        return QRect(QPoint(margin + glyphWidth, top), QPoint(clientWidth - 2, clientHeight - 2));
    // For example, width 97, margin 4 and glyph 12: the left-aligned text spans x 16 to 95, and
    // the right-aligned text spans x 1 to 80, keeping margin plus glyph clear on the glyph's side.
    return QRect(QPoint(1, top), QPoint(clientWidth - (margin + glyphWidth) - 1, clientHeight - 2));
}

// ---------------------------------------------------------------- TQBOwnerDrawnControl

TQBOwnerDrawnControl::TQBOwnerDrawnControl(bool checkBox, QWidget* parent)
    : QWidget(parent)
    , checkBox_(checkBox)
{
    // The background starts as the palette's window colour, stored as BGR like the values SetColor
    // takes.
    color_ = BgrFromArgb(palette().color(QPalette::Window).rgb());
    setGeometry(0, 0, 97, 17);
    // With this attribute Qt does not clear the widget before paintEvent. PaintWithHost fills the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hover and mouse tracking deliver enter, leave and move events, which keep mouseInside_
    // current.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

// Unregisters from the host, so the host never repaints a deleted control.
TQBOwnerDrawnControl::~TQBOwnerDrawnControl() { SetHost(nullptr); }

void TQBOwnerDrawnControl::SetAlignment(uint8_t alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    update();
}

void TQBOwnerDrawnControl::SetHost(TQBCbRbHost* host)
{
    // A radio button already on this host returns early. A check box is always taken out of the
    // list and added again at its end.
    if (host == host_ && !checkBox_)
        return;
    if (host_)
        std::erase(host_->controls_, this);
    host_ = host;
    if (host_)
        host_->controls_.push_back(this);
    update();
}

void TQBOwnerDrawnControl::SetTab(int tab)
{
    // The tab width is kept within 1 to 10 before comparing, so out-of-range requests that clamp
    // to the current value repaint nothing.
    const auto t = static_cast<uint8_t>(std::clamp(tab, 1, 10));
    if (t == tab_)
        return;
    tab_ = t;
    update();
}

void TQBOwnerDrawnControl::SetCaption(const QString& caption)
{
    // The mnemonic is re-registered each time because the & letter may have moved or gone.
    caption_ = caption;
    UpdateMnemonic();
    update();
}

void TQBOwnerDrawnControl::SetColor(uint32_t bgr)
{
    color_ = bgr & 0xFFFFFF;
    update();
}

// Strong focus lets Tab reach the control. Click focus only lets a click give it focus.
void TQBOwnerDrawnControl::SetTabStop(bool value) { setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus); }

void TQBOwnerDrawnControl::UpdateMnemonic()
{
    // The old shortcut is released first, so a caption change never leaves two shortcuts
    // registered for one control.
    if (shortcutId_ != 0)
        releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    // QKeySequence::mnemonic takes the letter after & in the caption. With none, no shortcut is
    // grabbed and shortcutId_ stays 0.
    QKeySequence key = QKeySequence::mnemonic(caption_);
    if (!key.isEmpty())
        shortcutId_ = grabShortcut(key);
}

void TQBOwnerDrawnControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (host_)
        PaintWithHost(p);
    else
        PaintWithoutHost(p);
}

// Without a host there are no glyphs or styles: the caption is centred and a dotted frame marks
// the control's bounds.
void TQBOwnerDrawnControl::PaintWithoutHost(QPainter& p)
{
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, caption_);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QFont TQBOwnerDrawnControl::CaptionFont() const
{
    // The host's style for the state (active under the pointer, else inactive) over the control's own
    // font, so an italic or bold program font stays so; the focus mark of the check box is an underline.
    QFont f = font();
    if (!host_)
        return f;
    // The active style applies while the pointer is over the control, and the inactive one at
    // other times.
    const TFontPA& look = mouseInside_ ? host_->FontActive : host_->FontInactive;
    uint8_t style = look.Style();
    if (checkBox_ && hasFocus_)
        style |= fsUnderline;
    // Each flag can only be added to the widget's own font, never removed.
    f.setBold(f.bold() || (style & fsBold));
    f.setItalic(f.italic() || (style & fsItalic));
    f.setUnderline(f.underline() || (style & fsUnderline));
    f.setStrikeOut(f.strikeOut() || (style & fsStrikeOut));
    return f;
}

void TQBOwnerDrawnControl::PaintWithHost(QPainter& p)
{
    const int w = width(), h = height();
    const int gw = host_->GlyphWidth(), gh = host_->GlyphHeight();
    // Fills the whole rectangle with the control's colour, as the opaque-paint attribute requires.
    p.fillRect(rect(), ColorOf(color_));

    // The glyph; one beyond the strip shows the plain checked or unchecked glyph, faded.
    QImage glyph = host_->GlyphImage(GlyphIndex());
    qreal opacity = 1.0;
    if (glyph.isNull()) {
        // Fallback: a check box uses index 1 or 0, a radio button 0 or 1, matching its checked
        // flag. For example, a two-glyph strip has no slot 6 for a disabled radio button, so the
        // plain glyph is drawn at 45% opacity.
        glyph = host_->GlyphImage(checkBox_ ? (checked_ ? 1 : 0) : (checked_ ? 0 : 1));
        opacity = 0.45;
    }
    if (!glyph.isNull()) {
        p.setOpacity(opacity);
        p.drawImage(GlyphRectFor(alignment_, w, gw, gh, checkBox_), glyph);
        p.setOpacity(1.0);
    }

    const QFont f = CaptionFont();
    p.setFont(f);
    const TFontPA& look = mouseInside_ ? host_->FontActive : host_->FontInactive;
    // Disabled captions are drawn in a fixed grey, whatever the style's colour.
    p.setPen(isEnabled() ? ColorOf(look.Color()) : QColor(0x80, 0x80, 0x80));

    // The text rectangle shrinks to the text; a line that does not fit ends in "...".
    QRect area = TextRectFor(alignment_, w, h, host_->Margin(), gw, checkBox_);
    const QFontMetrics fm(f);
    // Check box captions wrap across lines. Radio captions stay on one line.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic
        | (checkBox_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    QString text = ExpandTabs(caption_, tab_);
    if (!checkBox_)
        text = fm.elidedText(text, Qt::ElideRight, std::max(area.width(), 0), Qt::TextShowMnemonic);
    // The tall 10000-pixel box lets boundingRect measure the full wrapped height. The width is at
    // least 1 so the measurement never gets an empty rectangle.
    QRect textRect = fm.boundingRect(QRect(area.left(), area.top(), std::max(area.width(), 1), 10000), flags, text);
    // The width is limited to the text area, so a long unbreakable word cannot push the text past
    // it.
    textRect.setWidth(std::min(textRect.width(), std::max(area.width(), 0)));
    p.drawText(textRect, flags, text);

    // Only radio buttons get a dotted focus frame around the text. A focused check box shows an
    // underline through CaptionFont instead.
    if (hasFocus_ && !checkBox_) {
        QRect focus = textRect.adjusted(-2, -1, 1, 1);
        p.setPen(QPen(kAccent, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(focus.adjusted(0, 0, -1, -1));
    }
}

void TQBOwnerDrawnControl::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    // A disabled control ignores the pointer for its look, but the OnMouseEnter callback is still
    // called.
    if (isEnabled()) {
        mouseInside_ = true;
        update();
    }
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TQBOwnerDrawnControl::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    if (isEnabled()) {
        mouseInside_ = false;
        update();
    }
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TQBOwnerDrawnControl::mouseMoveEvent(QMouseEvent* e)
{
    // Also sets mouseInside_ when the pointer is already inside: for example, a control enabled
    // under a still pointer shows its hover look at the first move.
    if (!mouseInside_ && isEnabled() && rect().contains(e->position().toPoint())) {
        mouseInside_ = true;
        update();
    }
    if (OnMouseMove)
        OnMouseMove(this, e);
}

void TQBOwnerDrawnControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    pressed_ = true;
    // Pressing takes focus, so the focus mark follows the mouse.
    setFocus(Qt::MouseFocusReason);
    update();
    if (OnMouseDown)
        OnMouseDown(this, e);
}

void TQBOwnerDrawnControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    // A click needs both a press on this control and a release inside it. Dragging out before
    // releasing cancels it.
    const bool click = pressed_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    update();
    // OnMouseUp runs before Click, so its handler still sees the state before the change.
    if (OnMouseUp)
        OnMouseUp(this, e);
    if (click)
        Click();
}

void TQBOwnerDrawnControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    // For a double click the calls are: press, release (click), double click (click), release (no
    // click), so two Clicks in all.
    pressed_ = false; // the release that follows is not a click of its own
    if (OnDblClick)
        OnDblClick(this);
    Click();
}

void TQBOwnerDrawnControl::keyPressEvent(QKeyEvent* e)
{
    // Space clicks both kinds of control and is then kept from the base class.
    if (e->key() == Qt::Key_Space && isEnabled())
        Click();
    // For radio buttons the arrow keys are consumed by MoveInGroup and never reach OnKeyPress.
    if (!checkBox_ && MoveInGroup(e->key()))
        return;
    if (OnKeyPress)
        OnKeyPress(this, e);
    if (e->key() != Qt::Key_Space)
        QWidget::keyPressEvent(e);
}

bool TQBOwnerDrawnControl::MoveInGroup(int key)
{
    // The arrow keys go round the radio buttons of one parent, as in any dialog: the next one that
    // can take the focus takes it and is clicked.
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right)
        step = 1;
    else if (key == Qt::Key_Up || key == Qt::Key_Left)
        step = -1;
    if (step == 0 || !parentWidget())
        return false;
    // Gathers sibling radio buttons that are enabled and visible, plus this one whatever its
    // state, in child order.
    std::vector<TQBRadioButton*> group;
    for (QObject* o : parentWidget()->children())
        if (auto* rb = qobject_cast<TQBRadioButton*>(o); rb && (rb == this || (rb->isEnabled() && rb->isVisible())))
            group.push_back(rb);
    const auto self = std::find(group.begin(), group.end(), this);
    // Returns true even when there is nowhere to move, so a lone radio button still consumes its
    // arrow keys.
    if (group.size() < 2 || self == group.end())
        return true;
    const int n = int(group.size());
    // Adding n before the modulo keeps the index non-negative and wraps around. For example, the
    // first of three moving up gives (0 - 1 + 3) % 3 = 2, the last one.
    TQBRadioButton* next = group[size_t(((self - group.begin()) + step + n) % n)];
    next->setFocus(Qt::OtherFocusReason);
    next->Click();
    return true;
}

void TQBOwnerDrawnControl::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    hasFocus_ = true;
    // FocusReceived runs before the repaint, so a subclass can change state in time for it to be
    // shown.
    FocusReceived();
    update();
}

void TQBOwnerDrawnControl::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    hasFocus_ = false;
    update();
}

void TQBOwnerDrawnControl::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        // A control that is disabled under the pointer drops its hover look at once instead of
        // waiting for a leave event.
        if (!isEnabled())
            mouseInside_ = false;
        update();
    }
}

bool TQBOwnerDrawnControl::event(QEvent* e)
{
    if (e->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(e);
        // Acts only on the shortcut this control grabbed, and only while it is enabled, visible
        // and able to take focus. Other shortcut events go on to QWidget.
        if (se->shortcutId() == shortcutId_ && isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus) {
            Click();
            return true;
        }
    }
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
        update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- TQBRadioButton

TQBRadioButton::TQBRadioButton(QWidget* parent)
    : TQBOwnerDrawnControl(false, parent)
{ }

void TQBRadioButton::SetChecked(bool value)
{
    if (value == checked_)
        return;
    checked_ = value;
    // Checking one radio button unchecks every other radio button of the same parent, whatever its
    // enabled or visible state. The calls stop there because unchecking never reaches this branch.
    if (value && parentWidget())
        for (QObject* o : parentWidget()->children())
            if (auto* other = qobject_cast<TQBRadioButton*>(o); other && other != this)
                other->SetChecked(false);
    update();
    // Only the checked button of a group takes Tab focus. The others are reached with the arrow
    // keys.
    SetTabStop(value);
}

int TQBRadioButton::GlyphIndex() const { return RadioGlyphIndex(isEnabled(), checked_, MouseInside()); }

void TQBRadioButton::Click()
{
    // OnClick runs before the button is checked, so its handler sees the previous state.
    if (OnClick)
        OnClick(this);
    SetChecked(true);
    update();
}

// ---------------------------------------------------------------- TQBCheckBox

TQBCheckBox::TQBCheckBox(QWidget* parent)
    : TQBOwnerDrawnControl(true, parent)
{
    // Check boxes are always Tab stops, unlike radio buttons.
    SetTabStop(true);
}

void TQBCheckBox::SetAllowGrayed(bool value)
{
    if (value == allowGrayed_)
        return;
    allowGrayed_ = value;
    // Turning grayed off also asks for the unchecked state. SetState refuses this while the box is
    // disabled.
    if (!value)
        SetState(cbUnchecked);
}

void TQBCheckBox::SetState(TCheckBoxState state)
{
    // Grayed is refused unless allowed. A disabled box, the same state or any value past cbGrayed
    // changes nothing.
    if (state == cbGrayed && !allowGrayed_)
        return;
    if (!isEnabled() || state == state_ || state > cbGrayed)
        return;
    state_ = state;
    checked_ = state == cbChecked;
    update();
}

void TQBCheckBox::SetChecked(bool value)
{
    // Setting the checked flag goes through state_ too, so GlyphIndex and checked_ stay in
    // agreement. A disabled box refuses the change.
    if (!isEnabled() || value == checked_)
        return;
    state_ = value ? cbChecked : cbUnchecked;
    checked_ = value;
    update();
}

int TQBCheckBox::GlyphIndex() const { return CheckGlyphIndex(isEnabled(), state_); }

void TQBCheckBox::Click()
{
    TCheckBoxState next;
    // Without grayed, unchecked and checked swap, and a grayed box stays grayed.
    if (!allowGrayed_)
        next = state_ == cbUnchecked ? cbChecked : state_ == cbChecked ? cbUnchecked : cbGrayed;
    else
        next = state_ == cbUnchecked ? cbGrayed : state_ == cbGrayed ? cbChecked : cbUnchecked;
    state_ = next;
    checked_ = next == cbChecked;
    update();
    // OnClick runs after the state has changed, unlike for radio buttons.
    if (OnClick)
        OnClick(this);
}

} // namespace kv
