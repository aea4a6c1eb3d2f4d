/*
 * Handles keyboard focus and pictures for the five navigation buttons and the answer buttons.
 * Global tables hold the buttons by tag, the question actions and which button last had focus.
 * Each button clears its own table slot when it is destroyed. Arrow keys move between enabled
 * navigation buttons. Tab, Backtab and Down on a navigation button jump to the remembered or first
 * visible answer button; when there is none, they continue along the ordinary focus chain. Each
 * navigation picture is a strip of four frames on magenta, drawn by the image table when first
 * asked for and freed from a Qt post routine.
 */
#include "engine/navigation.h"

#include "core/exercise_numbers.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"

#include <QAction>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace kv {

// Read once, in CreateNavigationButtons, and passed to SetAction there, so an action stored in
// this table later does not reach a button that already exists.
std::array<QAction*, 5> QuestionActions{};
// Indexed by tag 0..4. A slot turns null when its button is destroyed, and every reader checks for
// null.
std::array<tMYztSkinButton*, 5> NavigationButtons{};
TNavigationImageTable NavigationButtonImages;

namespace {
// Post routines run while the application object is being destroyed, so the pixmaps are released
// then and not during static destruction.
void FreeNavigationImages() { NavigationButtonImages.Clear(); }
} // namespace

// Checks the index, creates the array and registers the cleanup when no array exists yet, then
// draws the requested picture if it is still null.
QPixmap& TNavigationImageTable::operator[](size_t index)
{
    if (index >= size())
        throw RangeError("navigation picture " + std::to_string(index) + " out of range 0..10");
    if (!items_) {
        items_ = std::make_unique<std::array<QPixmap, NavigationImageCount>>();
        qAddPostRoutine(FreeNavigationImages);
    }
    // Drawn when first asked for: the start page needs none of them, an exercise only its own.
    QPixmap& picture = (*items_)[index];
    // A null pixmap means this picture has not been drawn yet, so each picture is drawn at most
    // once per array.
    if (picture.isNull())
        picture = DrawNavigationButtonPicture(int(index));
    return picture;
}

void TNavigationImageTable::Clear() { items_.reset(); }
// Tag of the navigation button that last got focus, or -1. Ending up on a button that has since
// been disabled is allowed; NavigationReturnTarget checks for that.
int FocusedNavigationButton = -1;
// Indexed by tag, and answer tags start at 1, so slot 0 stays empty and the table has one slot
// more than the maximum.
std::array<tMyButton*, MaxAnswerButtons + 1> AnswerButtons{};
int AnswerButtonCount = 0;
// Tag of the answer button that last got focus, or -1; used to return Tab to the same answer
// button.
int LastAnswerButton = -1;

// ---------------------------------------------------------------- keyboard logic

int NavigationArrowTarget(int index, int qtKey, bool shift, const std::array<bool, 5>& enabled)
{
    // Shift with an arrow does nothing. Left and Up search back for the nearest enabled button and
    // Right searches forward; Down is handled elsewhere. Example: index 2 with enabled {T,F,F,T,T}
    // gives 0 for Left and 3 for Right; -1 means there is no target and focus stays.
    if (shift)
        return -1;
    if (qtKey == Qt::Key_Left || qtKey == Qt::Key_Up) {
        for (int i = index - 1; i >= 0; --i)
            if (enabled[size_t(i)])
                return i;
    } else if (qtKey == Qt::Key_Right) {
        for (int i = index + 1; i <= 4; ++i)
            if (enabled[size_t(i)])
                return i;
    }
    return -1;
}

// Returns the remembered button if it is still enabled, otherwise the first enabled one, otherwise
// -1. Example: focused 3 but disabled, enabled {F,T,T,F,F} gives 1.
int NavigationReturnTarget(int focused, const std::array<bool, 5>& enabled)
{
    if (focused >= 0 && focused <= 4 && enabled[size_t(focused)])
        return focused;
    for (int i = 0; i <= 4; ++i)
        if (enabled[size_t(i)])
            return i;
    return -1;
}

namespace {
// A null slot counts as disabled, so destroyed buttons are never focus targets.
std::array<bool, 5> NavigationEnabled()
{
    std::array<bool, 5> enabled{};
    for (size_t b = 0; b < 5; ++b)
        enabled[b] = NavigationButtons[b] && NavigationButtons[b]->isEnabled();
    return enabled;
}
} // namespace

void FocusNavigationButton()
{
    const int target = NavigationReturnTarget(FocusedNavigationButton, NavigationEnabled());
    if (target >= 0)
        NavigationButtons[size_t(target)]->setFocus(Qt::OtherFocusReason);
}

// 0 means "no answer button"; real targets are tags 1..count. The remembered button wins only
// while it is in range and visible. Example: last 5 with count 4 falls through to the first
// visible one.
int AnswerButtonFocusTarget(int exercise, int lastAnswerButton, int count, const std::function<bool(int)>& visible)
{
    if (!HasAnswerButtons(exercise))
        return 0;
    if (lastAnswerButton >= 1 && lastAnswerButton <= count && visible(lastAnswerButton))
        return lastAnswerButton;
    for (int i = 1; i <= count; ++i)
        if (visible(i))
            return i;
    return 0;
}

// ---------------------------------------------------------------- tMYztSkinButton

tMYztSkinButton::tMYztSkinButton(QWidget* parent)
    : TztSkinButton(parent)
{ }

// Tab and Backtab normally go to Qt's focus chain before keyPressEvent sees them. Calling the
// handler directly and returning true keeps that from happening.
bool tMYztSkinButton::event(QEvent* e)
{
    // Like a control that asks for arrow keys and Tab: they reach the key handler.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return TztSkinButton::event(e);
}

void tMYztSkinButton::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // The tag is the button's index in NavigationButtons and in the enabled array.
    const int i = Tag();
    // Arrow keys are always consumed, even with no target, so they never reach the base button.
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right) {
        const int target = NavigationArrowTarget(i, key, shift, NavigationEnabled());
        if (target >= 0)
            NavigationButtons[size_t(target)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Down) {
        const int target = AnswerButtonFocusTarget(
            Shell().CurrentExercise(), LastAnswerButton, AnswerButtonCount,
            [](int n) { return AnswerButtons[size_t(n)] && AnswerButtons[size_t(n)]->isVisible(); });
        if (target > 0) {
            AnswerButtons[size_t(target)]->setFocus(Qt::TabFocusReason);
            return;
        }
        // No visible answer button: the normal focus chain is used instead, backward for Shift or
        // Backtab and forward for Tab or Down.
        const bool previous = shift || key == Qt::Key_Backtab;
        if (parentWidget())
            focusNextPrevChild(!previous);
        return;
    }
    TztSkinButton::keyPressEvent(e); // space presses the button; other keys do nothing here
}

void tMYztSkinButton::focusInEvent(QFocusEvent* e)
{
    // Remembered so that FocusNavigationButton can return to this button.
    FocusedNavigationButton = Tag();
    TztSkinButton::focusInEvent(e);
}

// ---------------------------------------------------------------- tMyButton

tMyButton::tMyButton(QWidget* parent)
    : QPushButton(parent)
{ }

void tMyButton::SetTag(int tag)
{
    tag_ = tag;
    // The same number is also set as the dynamic property "Tag", so it can be read by name through
    // Qt's property system.
    setProperty("Tag", tag);
}

// Same interception as in tMYztSkinButton, so Tab and Backtab reach OnKeyDown.
bool tMyButton::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QPushButton::event(e);
}

void tMyButton::focusInEvent(QFocusEvent* e)
{
    LastAnswerButton = tag_;
    QPushButton::focusInEvent(e);
}

void tMyButton::keyPressEvent(QKeyEvent* e)
{
    // An OnKeyDown handler replaces the default handling completely, including the space press.
    if (OnKeyDown) {
        OnKeyDown(*this, *e);
        return;
    }
    QPushButton::keyPressEvent(e);
}

void tMyButton::mousePressEvent(QMouseEvent* e)
{
    // OnMouseDown runs before the default press, which still happens afterwards.
    if (OnMouseDown)
        OnMouseDown(*this, *e);
    QPushButton::mousePressEvent(e);
}

// ---------------------------------------------------------------- tables

QRect NavigationFocusRect(int buttonWidth, int leftFromRight)
{
    // QRect built from two points includes both corners. Example: width 160 and 117 give x 43..158
    // and y 6..30, a field 116 wide and 25 high that matches the text field drawn in the picture.
    return QRect(QPoint(buttonWidth - leftFromRight, 6), QPoint(buttonWidth - 2, 30)); // right W-1, bottom 31 exclusive
}

void CreateNavigationButtons(QWidget* parent, QObject* owner)
{
    for (int i = 0; i < 5; ++i) {
        auto* b = new tMYztSkinButton(parent);
        // The context object b drops this connection if the button is destroyed first, so the
        // lambda never deletes a freed button.
        if (owner && owner != parent) {
            // Owned by the main window although it stands on a screen: freed with the owner.
            QObject::connect(owner, &QObject::destroyed, b, [b] { delete b; });
        }
        NavigationButtons[size_t(i)] = b;
        QObject::connect(b, &QObject::destroyed, [b, i] { // the table never keeps a freed button
            // The comparison keeps a newer button stored in the same slot from being cleared.
            if (NavigationButtons[size_t(i)] == b)
                NavigationButtons[size_t(i)] = nullptr;
        });
        // Button 4 starts with the Stop picture and the others with NewQuestion.
        b->SetPicture(NavigationButtonImages[size_t(i == 4 ? Image_Stop : Image_NewQuestion)]);
        b->SetTransparentColor(NavigationTransparentColor);
        // 117 is the width of the text field on the right of the picture.
        b->SetFocusRect(NavigationFocusRect(b->width(), 117));
        b->SetFocusRectInset(2);
        // Buttons stand 158 px apart from x = 4, at y = 50.
        b->move(158 * i + 4, 50);
        b->SetTag(i);
        TztCaptionColors colors;
        colors.Up = 0;
        colors.Down = 0xFF0000;
        colors.Disabled = 0xC0C0C0;
        colors.Over = 0x800000;
        b->SetCaptionColors(colors);
        b->SetAction(QuestionActions[size_t(i)]);
    }
}

tMyButton* NewAnswerButton(QObject* owner)
{
    // Throws before the count changes, so the count stays within 0..MaxAnswerButtons.
    if (AnswerButtonCount >= MaxAnswerButtons)
        throw RangeError("answer button " + std::to_string(AnswerButtonCount + 1) + " out of range 1..120");
    ++AnswerButtonCount;
    // Created without a parent and hidden. The caller gives it a parent, a place and visibility.
    auto* b = new tMyButton();
    if (owner)
        QObject::connect(owner, &QObject::destroyed, b, [b] { delete b; });
    b->setFixedHeight(25);
    b->move(4, 4);
    b->hide();
    b->SetTag(AnswerButtonCount);
    AnswerButtons[size_t(AnswerButtonCount)] = b;
    // The tag is captured by value because AnswerButtonCount keeps growing as more buttons are
    // made.
    const int n = AnswerButtonCount;
    QObject::connect(b, &QObject::destroyed, [b, n] {
        if (AnswerButtons[size_t(n)] == b)
            AnswerButtons[size_t(n)] = nullptr;
    });
    return b;
}

void ClearNavigationTables()
{
    for (auto& b : NavigationButtons)
        delete std::exchange(b, nullptr);
    for (auto& b : AnswerButtons)
        delete std::exchange(b, nullptr);
    AnswerButtonCount = 0;
    LastAnswerButton = -1;
    FocusedNavigationButton = -1;
}

// ---------------------------------------------------------------- pictures

namespace {

// The corners are fractions of the rectangle, so the triangle scales with it. Example: circle (4,
// 3.5, 30, 30) gives (13, 10.1), (28, 18.5) and (13, 26.9). Hollow draws only the outline.
void DrawPlayTriangle(QPainter& p, const QRectF& r, bool hollow)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.30, r.top() + r.height() * 0.22);
    path.lineTo(r.left() + r.width() * 0.80, r.center().y());
    path.lineTo(r.left() + r.width() * 0.30, r.top() + r.height() * 0.78);
    path.closeSubpath();
    if (hollow) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
    }
    p.drawPath(path);
}

void DrawBadge(QPainter& p, const QRectF& circle, const QString& text)
{
    // A 14 px disc in the circle's lower-right corner. With the circle at x 4..34 the badge spans
    // 21..35, one pixel past the circle.
    const QRectF badge(circle.right() - 13, circle.bottom() - 13, 14, 14);
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.setBrush(QColor(230, 120, 30));
    p.drawEllipse(badge);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

// Draws the white symbol for the image into the circle c. An unknown image number leaves the
// circle empty.
void DrawSymbol(QPainter& p, int image, const QRectF& c)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPen white(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (image) {
    case Image_NewQuestion: { // a question mark: something new to answer
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(c, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Image_Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.center().x() - 7, c.center().y() - 7, 14, 14), 2, 2);
        break;
    case Image_Evaluate: { // a tick
        QPainterPath path;
        path.moveTo(c.left() + c.width() * 0.25, c.top() + c.height() * 0.52);
        path.lineTo(c.left() + c.width() * 0.43, c.top() + c.height() * 0.70);
        path.lineTo(c.left() + c.width() * 0.76, c.top() + c.height() * 0.30);
        p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    case Image_PlayQuestion:
        DrawPlayTriangle(p, c, false);
        break;
    case Image_PlayYourAnswer:
        DrawPlayTriangle(p, c, true);
        break;
    case Image_PlayA:
        DrawPlayTriangle(p, c, false);
        DrawBadge(p, c, QStringLiteral("A"));
        break;
    case Image_PlayB:
        DrawPlayTriangle(p, c, false);
        DrawBadge(p, c, QStringLiteral("B"));
        break;
    case Image_BeginClap: { // an open hand that claps, with the sound lines of the clap
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QPointF o(c.center().x() - 2.5, c.center().y() + 1.5);
        p.save();
        p.translate(o);
        p.rotate(-12);
        p.drawRoundedRect(QRectF(-5.5, -2, 11, 10), 3.5, 3.5); // palm
        const double fingerX[4] = {-5.2, -2.4, 0.4, 3.2};
        const double fingerH[4] = {8, 10, 10, 8.5};
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(fingerX[i], -fingerH[i], 2.2, fingerH[i] + 2), 1.1, 1.1);
        p.save();
        p.translate(-5, 4);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-1.2, -7, 2.4, 8), 1.2, 1.2); // thumb
        p.restore();
        p.restore();
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF s(c.center().x() + 6.5, c.center().y() - 4);
        p.drawLine(s + QPointF(0, -2), s + QPointF(3, -5));
        p.drawLine(s + QPointF(1.5, 1), s + QPointF(5.5, 0));
        p.drawLine(s + QPointF(1, 4), s + QPointF(4.5, 6));
        break;
    }
    case Image_RepeatClap: { // a circular arrow
        const QRectF arc = c.adjusted(8, 8, -8, -8);
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        p.drawArc(arc, 60 * 16, 280 * 16);
        const QPointF tip(arc.center().x() + arc.width() / 2 * 0.5, arc.top() + arc.height() * 0.07);
        QPainterPath head;
        head.moveTo(tip + QPointF(5, -3));
        head.lineTo(tip + QPointF(-2, -5));
        head.lineTo(tip + QPointF(1, 3));
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(head);
        break;
    }
    case Image_PlayOriginal:
        DrawPlayTriangle(p, c, false);
        DrawBadge(p, c, QStringLiteral("1"));
        break;
    case Image_PlayChanged:
        DrawPlayTriangle(p, c, false);
        DrawBadge(p, c, QStringLiteral("2"));
        break;
    default:
        break;
    }
}

} // namespace

QPixmap DrawNavigationButtonPicture(int image)
{
    const int w = NavigationButtonWidth, h = NavigationButtonHeight;
    // One strip holds all four frames side by side, each w wide, so frame f starts at f·w.
    QImage strip(4 * w, h, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    QPainter p(&strip);
    // The body of every frame is drawn with antialiasing off; it is turned on only for the circle
    // and symbol.
    p.setRenderHint(QPainter::Antialiasing, false); // the body edge stays free of magenta blends
    // Frames: up, down, mouse over, disabled.
    const QColor top[4] = {QColor(120, 168, 214), QColor(64, 110, 160), QColor(150, 196, 236), QColor(214, 214, 214)};
    const QColor bottom[4] = {QColor(58, 108, 166), QColor(90, 138, 190), QColor(84, 136, 196), QColor(180, 180, 180)};
    const QColor symbol[4] = {QColor(30, 70, 120), QColor(20, 50, 90), QColor(36, 86, 146), QColor(150, 150, 150)};
    for (int f = 0; f < 4; ++f) {
        p.save();
        p.translate(f * w, 0);
        QPainterPath body;
        body.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 9, 9);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, top[f]);
        g.setColorAt(1, bottom[f]);
        p.setPen(QPen(QColor(40, 60, 90), 1));
        p.setBrush(g);
        p.drawPath(body);
        // The text field on the right (the caption is drawn by the button).
        p.setPen(Qt::NoPen);
        // The disabled frame gets a more transparent text field.
        p.setBrush(QColor(255, 255, 255, f == 3 ? 150 : 200));
        // The field spans w-115 to w-2, the same area NavigationFocusRect(w, 117) frames.
        p.drawRoundedRect(QRectF(w - 117 + 2, 6, 113, 25), 5, 5);
        // The symbol in a circle on the left.
        const QRectF circle(4, 3.5, 30, 30);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(symbol[f]);
        p.setPen(QPen(QColor(255, 255, 255, 180), 1));
        p.drawEllipse(circle);
        DrawSymbol(p, image, circle);
        // Switched off again so the next frame's body edge is drawn without antialiasing as well.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.restore();
    }
    p.end();
    return QPixmap::fromImage(strip);
}

// Forces every picture to exist now. Pictures already drawn are kept, because operator[] draws
// only null ones.
void FillNavigationButtonImages()
{
    for (size_t i = 0; i < NavigationImageCount; ++i)
        NavigationButtonImages[i]; // drawn when missing
}

} // namespace kv
