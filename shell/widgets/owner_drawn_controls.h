#pragma once
// A radio button and a check box that draw themselves from a strip of glyph pictures, with their own
// text style and colour under and away from the pointer. What all controls of one look share (the
// strip, its glyph count, the transparent colour, the gap between glyph and text and the two text
// styles) sits in a host object that each control names.
//
// Glyph strips: NumGlyphs pictures of equal width side by side. The radio button uses glyph 0
// checked, 1 unchecked, 2 checked under the pointer, 3 unchecked under the pointer and 6 disabled; the
// check box 0 unchecked, 1 checked, 2 disabled and 3 grayed. A glyph beyond the strip is not read:
// the control then shows its checked or unchecked glyph faded.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

class TQBCbRbHost;
class TQBOwnerDrawnControl;

// Font style bits of TFontPA.Style.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Text colour (BGR) and style; every change makes the owning host repaint its controls.
class TFontPA {
public:
    explicit TFontPA(TQBCbRbHost* owner, uint32_t color)
        : owner_(owner)
        , color_(color)
    { }
    uint32_t Color() const { return color_; }
    uint8_t Style() const { return style_; }
    void SetColor(uint32_t color);
    void SetStyle(uint8_t style);

private:
    TQBCbRbHost* owner_;
    uint32_t color_;
    uint8_t style_ = 0;
};

// The default glyph strip "DEFCHK": four 12 x 12 check-box glyphs (unchecked, checked, disabled,
// grayed), drawn by code at twice the resolution for sharp screens.
QImage DefaultCheckGlyphs();
// A seven-glyph strip for radio buttons (checked, unchecked, the two under the pointer, two unused,
// disabled) of glyphs size x size, for hosts that serve radio buttons.
QImage RadioGlyphStrip(int size = 12);

// What the controls of one look share. Not a widget; owned by its parent like any QObject.
class TQBCbRbHost : public QObject {
    Q_OBJECT
public:
    explicit TQBCbRbHost(QObject* parent = nullptr);
    ~TQBCbRbHost() override;

    TFontPA FontActive{this, 0xFF0000};   // clBlue
    TFontPA FontInactive{this, 0x000000}; // clBlack

    const QImage& Glyph() const { return glyph_; }
    // An empty image gives the default strip again.
    void SetGlyph(const QImage& strip);
    uint8_t Margin() const { return margin_; }
    void SetMargin(int margin); // clamped to 1..25
    uint8_t NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(uint8_t count);
    uint32_t TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(uint32_t bgr);

    // Width of one glyph in device-independent pixels (0 when NumGlyphs is 0), and its height.
    int GlyphWidth() const;
    int GlyphHeight() const;
    // Glyph index as a picture (transparent colour made transparent); null when index lies beyond
    // the strip.
    QImage GlyphImage(int index) const;

    // Repaints every control that uses this host.
    void NotifyControls();

private:
    friend class TQBOwnerDrawnControl;
    QImage glyph_;
    uint8_t margin_ = 7;
    uint8_t numGlyphs_ = 4;
    uint32_t transparentColor_ = 0x008080; // clOlive
    std::vector<TQBOwnerDrawnControl*> controls_;
};

// ---------------------------------------------------------------- layout rules (no widget needed)
// Radio button: enabled 0 checked / 1 unchecked, 2 more under the pointer; disabled 6.
int RadioGlyphIndex(bool enabled, bool checked, bool mouseInside);
// Check box: enabled by state (unchecked 0, checked 1, grayed 3); disabled 2.
int CheckGlyphIndex(bool enabled, uint8_t state);
// Where the glyph goes in a client area of width clientWidth. Alignment 0 glyph left, 1 right;
// the check box's glyph sits one pixel lower.
QRect GlyphRectFor(int alignment, int clientWidth, int glyphWidth, int glyphHeight, bool checkBox);
// Where the text may go, before it is fitted to the text.
QRect TextRectFor(int alignment, int clientWidth, int clientHeight, int margin, int glyphWidth, bool checkBox);

// ---------------------------------------------------------------- the controls
enum TCheckBoxState : uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

class TQBOwnerDrawnControl : public QWidget {
    Q_OBJECT
public:
    ~TQBOwnerDrawnControl() override;

    uint8_t Alignment() const { return alignment_; }
    void SetAlignment(uint8_t alignment);
    TQBCbRbHost* Host() const { return host_; }
    void SetHost(TQBCbRbHost* host);
    uint8_t Tab() const { return tab_; }
    void SetTab(int tab); // clamped to 1..10
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // Background colour (BGR).
    uint32_t Color() const { return color_; }
    void SetColor(uint32_t bgr);
    bool Checked() const { return checked_; }
    virtual void SetChecked(bool value) = 0;
    bool HasFocus() const { return hasFocus_; }
    bool MouseInside() const { return mouseInside_; }
    bool TabStop() const { return focusPolicy() == Qt::StrongFocus; }
    void SetTabStop(bool value);

    // The glyph this control shows now.
    virtual int GlyphIndex() const = 0;
    // The font its caption is drawn in now.
    QFont CaptionFont() const;
    // Clicks the control as a mouse click, the space key or its accelerator would.
    virtual void Click() = 0;

    std::function<void(TQBOwnerDrawnControl*)> OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;
    std::function<void(TQBOwnerDrawnControl*, QMouseEvent*)> OnMouseDown, OnMouseUp, OnMouseMove;
    std::function<void(TQBOwnerDrawnControl*, QKeyEvent*)> OnKeyPress;

protected:
    TQBOwnerDrawnControl(bool checkBox, QWidget* parent);
    virtual void FocusReceived() = 0;

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    bool event(QEvent*) override;

    bool checked_ = false;

private:
    friend class TQBCbRbHost;
    void HostDestroyed()
    {
        host_ = nullptr;
        update();
    }
    void PaintWithHost(QPainter& p);
    void PaintWithoutHost(QPainter& p);
    void UpdateMnemonic();
    // A radio button's arrow key: moves to the next or previous one of its group. False for other keys.
    bool MoveInGroup(int key);

    const bool checkBox_;
    uint8_t alignment_ = 0;
    TQBCbRbHost* host_ = nullptr;
    uint8_t tab_ = 2;
    QString caption_;
    uint32_t color_;
    bool hasFocus_ = false;
    bool mouseInside_ = false;
    bool pressed_ = false;
    int shortcutId_ = 0;
};

class TQBRadioButton : public TQBOwnerDrawnControl {
    Q_OBJECT
public:
    explicit TQBRadioButton(QWidget* parent = nullptr);
    // Checking one radio button unchecks every other radio button of the same parent; only the
    // checked one is a tab stop.
    void SetChecked(bool value) override;
    int GlyphIndex() const override;
    void Click() override;

protected:
    void FocusReceived() override { SetChecked(true); }
};

class TQBCheckBox : public TQBOwnerDrawnControl {
    Q_OBJECT
public:
    explicit TQBCheckBox(QWidget* parent = nullptr);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool value);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState state);
    void SetChecked(bool value) override;
    int GlyphIndex() const override;
    void Click() override;

protected:
    void FocusReceived() override { }

private:
    bool allowGrayed_ = false;
    TCheckBoxState state_ = cbUnchecked;
};

} // namespace kv
