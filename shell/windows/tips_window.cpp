#include "shell/windows/tips_window.h"

#include "core/code_page.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/form_helpers.h"
#include "engine/skin_button.h"
#include "platform/dialogs.h"
#include "shell/main_window/main_window.h"
#include "shell/windows/program_dialogs.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <algorithm>
#include <functional>
#include <optional>

namespace kv {

namespace {

std::function<void(const QUrl&)> g_opener;

constexpr int kLabelLeft = 50, kLabelTop = 13, kLabelWidth = 300, kPanelHeight = 66;
// The text's width in the two low forms of a tip beside the exercise: with the box and the button in
// a column at the right, and with them in a row under the text.
constexpr int kSideLabelWidth = 330, kUnderLabelWidth = 420;

// The hint lamp: a light bulb drawn by code into its 29 x 45 box.
class HintLamp : public QWidget {
public:
    explicit HintLamp(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(29, 45);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient glow(14.5, 15, 16);
        glow.setColorAt(0, QColor(255, 246, 170));
        glow.setColorAt(0.7, QColor(255, 214, 60));
        glow.setColorAt(1, QColor(240, 170, 20));
        QPainterPath bulb;
        bulb.addEllipse(QRectF(2.5, 2.5, 24, 24));
        QPainterPath neck;
        neck.moveTo(8, 22);
        neck.lineTo(21, 22);
        neck.lineTo(19, 31);
        neck.lineTo(10, 31);
        neck.closeSubpath();
        p.setPen(QPen(QColor(190, 130, 10), 1.2));
        p.setBrush(glow);
        p.drawPath(bulb.united(neck));
        p.setPen(QPen(QColor(200, 120, 0), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(
            QPolygonF({QPointF(11.5, 30), QPointF(12.5, 19), QPointF(14.5, 22), QPointF(16.5, 19), QPointF(17.5, 30)}));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 126, 136));
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(9.5, 31.5 + i * 3.6, 10, 3), 1.2, 1.2);
        p.drawRoundedRect(QRectF(12, 42, 5, 2.5), 1, 1);
    }
};

QString Escape(QStringView s) { return s.toString().toHtmlEscaped(); }

} // namespace

namespace {

constexpr int kAsideGap = 6;    // between a tip beside the exercise and what it keeps clear of
constexpr int kAsideMargin = 4; // from the edges of the room it stands in

QRect GlobalRect(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

// The controls of the main window outside the page: its menu bar and the buttons and boxes of its
// toolbars.
bool IsControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QMenuBar*>(w)
        || qobject_cast<const TztSkinButton*>(w);
}

// The lowest place in area, and of those the rightmost, where a rectangle of size stands clear of
// every rectangle of blocked by the gap; with `fewest`, of those the one that covers the fewest
// rectangles of it.
std::optional<QPoint> FreePlace(const QRect& area, QSize size, const std::vector<QRect>& blocked,
                                const std::vector<QRect>* fewest = nullptr, size_t* coveredCount = nullptr)
{
    const int w = size.width(), h = size.height();
    if (w > area.width() || h > area.height())
        return std::nullopt;
    std::vector<QRect> grown;
    grown.reserve(blocked.size());
    for (const QRect& b : blocked)
        grown.push_back(b.adjusted(-kAsideGap, -kAsideGap, kAsideGap, kAsideGap));
    // The places worth trying: against an edge of the room or of something blocked.
    std::vector<int> xs{area.right() + 1 - w, area.left()}, ys{area.bottom() + 1 - h, area.top()};
    for (const QRect& g : grown) {
        xs.push_back(g.left() - w);
        xs.push_back(g.right() + 1);
        ys.push_back(g.top() - h);
        ys.push_back(g.bottom() + 1);
    }
    auto prepare = [](std::vector<int>& v, int low, int high) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](int p) { return p < low || p > high; }), v.end());
        std::sort(v.begin(), v.end(), std::greater<>());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    if (fewest)
        for (const QRect& f : *fewest) {
            xs.push_back(f.left() - kAsideGap - w);
            xs.push_back(f.right() + 1 + kAsideGap);
            ys.push_back(f.top() - kAsideGap - h);
            ys.push_back(f.bottom() + 1 + kAsideGap);
        }
    prepare(xs, area.left(), area.right() + 1 - w);
    prepare(ys, area.top(), area.bottom() + 1 - h);
    std::optional<QPoint> best;
    size_t bestCovered = 0;
    std::vector<const QRect*> row;
    for (int y : ys) {
        row.clear();
        for (const QRect& g : grown)
            if (g.bottom() >= y && g.top() < y + h)
                row.push_back(&g);
        for (int x : xs) {
            const QRect place(x, y, w, h);
            if (std::any_of(row.begin(), row.end(), [&](const QRect* g) { return g->intersects(place); }))
                continue;
            if (!fewest)
                return place.topLeft();
            const size_t covered = size_t(std::count_if(fewest->begin(), fewest->end(), [&](const QRect& f) {
                return f.adjusted(-kAsideGap, -kAsideGap, kAsideGap, kAsideGap).intersects(place);
            }));
            if (!best || covered < bestCovered) {
                best = place.topLeft();
                bestCovered = covered;
            }
        }
    }
    if (coveredCount)
        *coveredCount = bestCovered;
    return best;
}

} // namespace

std::vector<QRect> AsidePageParts(const QWidget& page)
{
    // Everything the page shows: the answer buttons, the staff, the fretboard, the piano, the question
    // commands, the verdict and its marks. Not an empty label, nor what merely holds the page.
    const QRect area = GlobalRect(page);
    const long long whole = (long long)area.width() * area.height();
    std::vector<QRect> parts;
    for (const QWidget* w : page.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&page))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w);
            label && label->text().isEmpty() && label->pixmap().isNull())
            continue;
        const QRect r = GlobalRect(*w).intersected(area);
        if (r.isEmpty() || (long long)r.width() * r.height() * 10 >= whole * 9)
            continue;
        parts.push_back(r);
    }
    return parts;
}

std::optional<QRect> AsidePlace(const QWidget& page, const std::vector<QSize>& sizes)
{
    const QWidget& window = *page.window();
    const std::vector<QRect> parts = AsidePageParts(page);
    std::vector<QRect> windowControls;
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(&window) && IsControl(w) && !page.isAncestorOf(w))
            windowControls.push_back(GlobalRect(*w));
    // What a tip never stands over, wherever it goes: the window's figures that a click opens more
    // by (the score, the progress bar and the percentage of the results bar).
    std::vector<QRect> kept = parts;
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(&window) && w->property(KeepClearOfTips).toBool())
            kept.push_back(GlobalRect(*w));
    std::vector<QRect> controls = kept;
    controls.insert(controls.end(), windowControls.begin(), windowControls.end());
    const QRect inPage = GlobalRect(page).adjusted(kAsideMargin, kAsideMargin, -kAsideMargin, -kAsideMargin);
    const QRect inWindow = GlobalRect(window).adjusted(kAsideMargin, kAsideMargin, -kAsideMargin, -kAsideMargin);
    QRect onScreen;
    if (const QScreen* screen = window.screen())
        onScreen = screen->availableGeometry().adjusted(kAsideMargin, kAsideMargin, -kAsideMargin, -kAsideMargin);
    // On the page where it is free; else over the bars of the window clear of their controls; else
    // beside the window on the screen; else over the fewest of the window's controls. Never over the
    // page.
    struct Try {
        const QRect& area;
        const std::vector<QRect>& blocked;
    };
    const Try tries[] = {{inPage, parts}, {inWindow, controls}, {onScreen, controls}};
    for (const Try& t : tries)
        for (QSize size : sizes)
            if (!t.area.isEmpty() && !size.isEmpty())
                if (const auto place = FreePlace(t.area, size, t.blocked))
                    return QRect(*place, size);
    std::optional<QRect> best;
    size_t bestCovered = 0;
    for (QSize size : sizes) {
        size_t covered = 0;
        if (const auto place = FreePlace(inWindow, size, kept, &windowControls, &covered);
            place && (!best || covered < bestCovered)) {
            best = QRect(*place, size);
            bestCovered = covered;
        }
    }
    return best;
}

QString TipMarkupToHtml(const QString& markup, std::vector<QString>* links, int clickedMask, int hoveredLink)
{
    static const QString tags[] = {"<br>", "<p>", "<b>", "</b>", "<link>"};
    QString html, plain;
    int linkCount = 0;
    qsizetype i = 0;
    auto flush = [&] {
        html += Escape(plain);
        plain.clear();
    };
    while (i < markup.size()) {
        bool matched = false;
        if (markup[i] == u'<') {
            for (const QString& tag : tags) {
                if (!QStringView(markup).mid(i).startsWith(tag, Qt::CaseInsensitive))
                    continue;
                flush();
                matched = true;
                i += tag.size();
                if (tag == "<br>") {
                    html += "<br>";
                } else if (tag == "<p>") {
                    html += "<br><br>";
                } else if (tag == "<b>") {
                    html += "<b>";
                } else if (tag == "</b>") {
                    html += "</b>";
                } else {
                    qsizetype end = markup.indexOf("</link>", i, Qt::CaseInsensitive);
                    QString text = markup.mid(i, end < 0 ? -1 : end - i);
                    i = end < 0 ? markup.size() : end + 7;
                    const char* color = linkCount == hoveredLink ? "#800080"
                        : (clickedMask >> linkCount) & 1         ? "#ff0000"
                                                                 : "#0000ff";
                    html += QString("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                                .arg(linkCount)
                                .arg(color, Escape(text));
                    if (links)
                        links->push_back(text);
                    ++linkCount;
                }
                break;
            }
        }
        if (!matched)
            plain += markup[i++];
    }
    flush();
    return html;
}

QUrl TipLinkTarget(const QString& linkText)
{
    const QString text = linkText.trimmed();
    QUrl web = QUrl::fromUserInput(text.startsWith("www.", Qt::CaseInsensitive) ? "http://" + text : text);
    const QString scheme = text.section(':', 0, 0).toLower();
    if ((scheme == "http" || scheme == "https" || text.startsWith("www.", Qt::CaseInsensitive)) && web.isValid()
        && !web.host().isEmpty())
        return web;
    if (text.contains(u'@')) {
        QString address = text.startsWith("mailto:", Qt::CaseInsensitive) ? text.mid(7) : text;
        QUrl mail;
        mail.setScheme("mailto");
        mail.setPath(address); // "?" and "&" stay part of the address: nothing but the recipient is given
        return mail;
    }
    return {};
}

void SetTipLinkOpener(std::function<void(const QUrl&)> opener) { g_opener = std::move(opener); }

// ---------------------------------------------------------------- TTipform

TTipform::TTipform(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Kvintaris");
    setProperty("HelpContext", 10019);
    PaintBox_HintLamp = new HintLamp(this);
    PaintBox_HintLamp->move(8, 8);
    JvLinkLabel1 = new QLabel(this);
    JvLinkLabel1->setWordWrap(true);
    JvLinkLabel1->setTextFormat(Qt::RichText);
    JvLinkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    JvLinkLabel1->setOpenExternalLinks(false);
    JvLinkLabel1->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, 20);
    connect(JvLinkLabel1, &QLabel::linkActivated, this, [this](const QString& href) {
        const int n = href.toInt();
        if (n < 0 || n >= int(links_.size()))
            return;
        if (n < 31)
            clickedLinks_ |= 1 << n;
        Render();
        LinkClick(links_[size_t(n)]);
    });
    connect(JvLinkLabel1, &QLabel::linkHovered, this, [this](const QString& href) {
        hoveredLink_ = href.isEmpty() ? -1 : href.toInt();
        Render();
    });

    Panel_bottom = new QWidget(this);
    CheckBox_HideTip = new QCheckBox(Panel_bottom);
    auto* line = new QFrame(Panel_bottom);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Button_Ok = new QPushButton(Panel_bottom);
    Button_Cancel = new QPushButton(Panel_bottom);
    connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject); // also Escape
    connect(this, &QDialog::finished, this, [this] { AsideClosed(); });

    line_ = line;
    const int width = kLabelLeft + kLabelWidth + 16;
    Panel_bottom->setGeometry(0, 0, width, kPanelHeight);
    CheckBox_HideTip->setGeometry(12, 6, width - 24, 20);
    line->setGeometry(8, 28, width - 16, 2);
    Button_Cancel->setGeometry(width - 12 - 85, 35, 85, 25);
    Button_Ok->setGeometry(width - 12 - 85 - 8 - 85, 35, 85, 25);

    // The main window's font, and the button rule of small fonts.
    UseMainWindowFont(*this);
    if (SmallFonts)
        NormalizeButtonHeights(this);
    okPlace_ = Button_Ok->geometry();
    cancelPlace_ = Button_Cancel->geometry();
    setFixedWidth(width);
}

void TTipform::SetMarkup(const QString& markup)
{
    markup_ = markup;
    clickedLinks_ = 0;
    hoveredLink_ = -1;
    Render();
}

void TTipform::Render()
{
    links_.clear();
    JvLinkLabel1->setText(TipMarkupToHtml(markup_, &links_, clickedLinks_, hoveredLink_));
}

int TTipform::LabelHeight(int width) const
{
    return std::max(JvLinkLabel1->heightForWidth(width), JvLinkLabel1->fontMetrics().height());
}

QSize TTipform::StandardSize() const
{
    return {kLabelLeft + kLabelWidth + 16, kLabelTop + LabelHeight(kLabelWidth) + 12 + kPanelHeight};
}

int TTipform::ButtonColumn() const
{
    return std::max({CheckBox_HideTip->sizeHint().width(), cancelPlace_.width(), Button_Cancel->sizeHint().width()});
}

QSize TTipform::ShapeSize(TipShape shape) const
{
    const int checkHeight = std::max(20, CheckBox_HideTip->sizeHint().height());
    const int lamp = 8 + PaintBox_HintLamp->height() + 8;
    switch (shape) {
    case TipShape::Side: {
        const int height = std::max(
            {lamp, 10 + LabelHeight(kSideLabelWidth) + 10, 8 + checkHeight + 8 + cancelPlace_.height() + 8});
        return {kLabelLeft + kSideLabelWidth + 12 + ButtonColumn() + 12, height};
    }
    case TipShape::Under: {
        const int label = std::max(kUnderLabelWidth, CheckBox_HideTip->sizeHint().width() + 12 + cancelPlace_.width());
        const int row = std::max(10 + LabelHeight(label), 8 + PaintBox_HintLamp->height()) + 6;
        return {kLabelLeft + label + 12, row + std::max(checkHeight, cancelPlace_.height()) + 8};
    }
    case TipShape::Standard:
        break;
    }
    return StandardSize();
}

std::vector<QSize> TTipform::AsideSizes() const
{
    return {ShapeSize(TipShape::Standard), ShapeSize(TipShape::Side), ShapeSize(TipShape::Under)};
}

void TTipform::LayOut(TipShape shape)
{
    shape_ = shape;
    const QSize size = ShapeSize(shape);
    const int checkHeight = std::max(20, CheckBox_HideTip->sizeHint().height());
    line_->setVisible(shape == TipShape::Standard);
    switch (shape) {
    case TipShape::Side: {
        // The text beside the lamp, the box and the button in a column at the right.
        const int column = ButtonColumn();
        JvLinkLabel1->setGeometry(kLabelLeft, 10, kSideLabelWidth, LabelHeight(kSideLabelWidth));
        Panel_bottom->setGeometry(size.width() - 12 - column, 0, column, size.height());
        CheckBox_HideTip->setGeometry(0, 8, column, checkHeight);
        Button_Cancel->setGeometry(column - cancelPlace_.width(), 8 + checkHeight + 8, cancelPlace_.width(),
                                   cancelPlace_.height());
        break;
    }
    case TipShape::Under: {
        // The text beside the lamp, the box and the button in a row under it.
        const int label = size.width() - 12 - kLabelLeft;
        JvLinkLabel1->setGeometry(kLabelLeft, 10, label, LabelHeight(label));
        const int row = std::max(10 + LabelHeight(label), 8 + PaintBox_HintLamp->height()) + 6;
        const int rowHeight = std::max(checkHeight, cancelPlace_.height());
        Panel_bottom->setGeometry(kLabelLeft, row, label, rowHeight);
        CheckBox_HideTip->setGeometry(0, (rowHeight - checkHeight) / 2, label - cancelPlace_.width() - 12, checkHeight);
        Button_Cancel->setGeometry(label - cancelPlace_.width(), (rowHeight - cancelPlace_.height()) / 2,
                                   cancelPlace_.width(), cancelPlace_.height());
        break;
    }
    case TipShape::Standard:
        // The text beside the lamp, the box and the buttons in the panel at the foot (the form's show
        // handler).
        JvLinkLabel1->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, LabelHeight(kLabelWidth));
        Panel_bottom->setGeometry(0, size.height() - kPanelHeight, size.width(), kPanelHeight);
        CheckBox_HideTip->setGeometry(12, 6, size.width() - 24, 20);
        Button_Cancel->setGeometry(cancelPlace_);
        break;
    }
    Button_Ok->setGeometry(shape == TipShape::Standard ? okPlace_ : QRect()); // a plain tip has no OK
    setFixedSize(size);
}

TipShape TTipform::ShapeOfSize(QSize size) const
{
    for (TipShape shape : {TipShape::Standard, TipShape::Side, TipShape::Under})
        if (ShapeSize(shape) == size)
            return shape;
    return TipShape::Standard;
}

void TTipform::FitToText() { LayOut(TipShape::Standard); }

void TTipform::showEvent(QShowEvent* e)
{
    // A tip beside the exercise has its place already; any other stands in the middle of the screen.
    if (asideTip_ < 0) {
        FitToText();
        if (QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
}

void TTipform::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (asideTip_ < 0)
        return;
    // Beside the exercise the window has no frame of the window system: its own line marks its edge.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TTipform::eventFilter(QObject* watched, QEvent* e)
{
    // While the tip stands beside the exercise, a change of the window it stands beside (an answer
    // input switched on, a toolbar shown, the window moved or resized) may bring something under it.
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (auto* w = qobject_cast<QWidget*>(watched);
            w && w != this && asideTip_ >= 0 && beside_ && w->window() == beside_->window() && !rePlacePending_) {
            rePlacePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    rePlacePending_ = false;
                    RePlaceAside();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}

QWidget* TTipform::AsidePage() const
{
    // The page in front of the window the tip was shown beside (the student may have gone on to
    // another exercise that the tip speaks of too).
    if (!beside_)
        return nullptr;
    if (auto* pages = qobject_cast<QStackedWidget*>(beside_->parentWidget()); pages && pages->currentWidget())
        return pages->currentWidget();
    return beside_;
}

void TTipform::RePlaceAside()
{
    QWidget* page = AsidePage();
    if (asideTip_ < 0 || !isVisible() || !page)
        return;
    // Where it stands it stays while the window stands where it stood and nothing of the page has
    // come under it.
    const QRect now = frameGeometry();
    const std::vector<QRect> parts = AsidePageParts(*page);
    if (GlobalRect(*page->window()) == ownerPlace_ && std::none_of(parts.begin(), parts.end(), [&](const QRect& r) {
            return r.adjusted(-kAsideGap, -kAsideGap, kAsideGap, kAsideGap).intersects(now);
        }))
        return;
    const std::optional<QRect> place = AsidePlace(*page, AsideSizes());
    if (!place) {
        reject(); // no room left that covers nothing: it goes, left for another run
        return;
    }
    PlaceAside(*place, *page);
}

void TTipform::PlaceAside(const QRect& place, const QWidget& page)
{
    LayOut(ShapeOfSize(place.size()));
    setGeometry(place);
    ownerPlace_ = GlobalRect(*page.window());
}

bool TTipform::event(QEvent* e)
{
    // A window that stops the program came in front (the end of a lesson, a message): a tip beside the
    // exercise could no longer be reached until that window and any after it were gone, so it goes,
    // left for another run.
    if (e->type() == QEvent::WindowBlocked && asideTip_ >= 0 && isVisible())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (asideTip_ >= 0 && isVisible())
                    reject();
            },
            Qt::QueuedConnection);
    return QDialog::event(e);
}

int TTipform::RunModal()
{
    showing_ = true;
    int result = 2;
    try {
        result = ExecModal("TTipform", [this] { return exec() == QDialog::Accepted ? 1 : 2; });
    } catch (...) {
        showing_ = false;
        throw;
    }
    showing_ = false;
    return result;
}

void TTipform::SetAside(bool aside)
{
    // A tip beside the exercise is a tool window that is never activated: the keyboard stays with
    // the exercise, and the student closes the tip with the mouse when done reading. A blocking tip
    // is a dialog window. The window type is set whole: the tool type shares its bits with the
    // window bit, so clearing only those would leave a child widget drawn into its owner, which no
    // click or key reaches while it runs modally.
    // Beside the exercise it has no frame of the window system, so that its place is known to the
    // pixel before it shows.
    setModal(false);
    const Qt::WindowFlags kept = windowFlags()
        & ~(Qt::WindowType_Mask | Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint);
    const Qt::WindowFlags flags = kept
        | (aside ? Qt::Tool | Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint : Qt::Dialog);
    if (flags != windowFlags())
        setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating, aside);
    for (QWidget* w : std::initializer_list<QWidget*>{Button_Ok, Button_Cancel, CheckBox_HideTip})
        w->setFocusPolicy(aside ? Qt::NoFocus : Qt::StrongFocus);
}

void TTipform::PrepareTip(uint8_t tipNo, bool asQuestion)
{
    SetMarkup(LanguageToDisplay(TipTexts[tipNo]));
    Button_Ok->setVisible(asQuestion);
    Button_Ok->setDefault(asQuestion);
    Button_Ok->setText(LanguageToDisplay(LangText5116));
    Button_Cancel->setDefault(!asQuestion);
    Button_Cancel->setText(LanguageToDisplay(asQuestion ? LangText5117 : LangText95));
    CheckBox_HideTip->setVisible(true);
    CheckBox_HideTip->setText(LanguageToDisplay(LangText5309));
    CheckBox_HideTip->setChecked(false);
    PaintBox_HintLamp->setVisible(true);
    FitToText();
}

bool TTipform::ExecuteTip(uint8_t tipNo, bool asQuestion)
{
    SetAside(false);
    PrepareTip(tipNo, asQuestion);
    bool result = RunModal() == 1;
    const bool hide = CheckBox_HideTip->isChecked();
    if (!asQuestion)
        result = !hide;
    const uint32_t bit = 1u << tipNo;
    if (hide && (Settings.ShownTips & bit))
        Settings.ShownTips &= ~bit;
    return result;
}

bool TTipform::ShowAside(uint8_t tipNo, QWidget* beside)
{
    if (!beside)
        return false;
    // The tip belongs to the exercise's window, so it stays above that window until it is closed
    // (a tip of no window falls behind the exercise at the first click there, out of reach).
    if (QWidget* owner = beside->window(); owner && owner != this && parentWidget() != owner)
        setParent(owner, windowFlags());
    SetAside(true);
    PrepareTip(tipNo, false);
    // Where it covers nothing of the exercise: no answer button, piano, fretboard or staff.
    const std::optional<QRect> place = AsidePlace(*beside, AsideSizes());
    if (!place)
        return false;
    asideTip_ = tipNo;
    beside_ = beside;
    showing_ = true;
    PlaceAside(*place, *beside);
    qApp->installEventFilter(this);
    show();
    return true;
}

void TTipform::AsideClosed()
{
    qApp->removeEventFilter(this);
    if (asideTip_ < 0)
        return;
    const uint32_t bit = 1u << asideTip_;
    if (CheckBox_HideTip->isChecked() && (Settings.ShownTips & bit))
        Settings.ShownTips &= ~bit;
    asideTip_ = -1;
    beside_ = nullptr;
    showing_ = false;
}

void TTipform::ExecuteMessage(const QString& markup)
{
    SetAside(false);
    Button_Ok->setVisible(false);
    CheckBox_HideTip->setVisible(false);
    PaintBox_HintLamp->setVisible(false);
    Button_Cancel->setDefault(true);
    Button_Cancel->setText(LanguageToDisplay(LangText95));
    SetMarkup(markup);
    FitToText();
    RunModal();
}

void TTipform::LinkClick(const QString& linkText)
{
    const QUrl target = TipLinkTarget(linkText);
    if (target.isEmpty())
        return;
    if (g_opener)
        g_opener(target);
    else
        QDesktopServices::openUrl(target);
}

// ---------------------------------------------------------------- the two operations

TTipform* TipformInstance() { return FindDialog<TTipform>(); }
bool TipformShowing()
{
    const TTipform* form = TipformInstance();
    return form && form->Showing();
}

namespace {

TTipform* Tipform()
{
    if (TTipform* form = TipformInstance())
        return form;
    return &KeepDialog(new TTipform(nullptr)); // lives as long as the program
}

// Whether tip tipNo may show now: a tip of the twelve, not hidden by the user, with a text, and the
// window free.
bool TipMayShow(uint8_t tipNo)
{
    if (tipNo >= 12)
        return false;
    SettleTipBits(Settings.ShownTips);
    return (Settings.ShownTips & (1u << tipNo)) && !TipTexts[tipNo].empty() && !TipformShowing();
}

} // namespace

void SettleTipBits(uint32_t& shownTips)
{
    if (shownTips & TipBitsSettled)
        return;
    // Written before the welcome had a number of its own: bit 0 held whether the welcome was still to
    // be shown, and tip 0 had never been shown.
    const uint32_t welcome = 1u << WelcomeTip;
    shownTips = (shownTips & ~welcome) | ((shownTips & 1u) ? welcome : 0u) | 1u | TipBitsSettled;
}

bool ShowTip(uint8_t tipNo, bool asQuestion, bool defaultResult)
{
    if (!TipMayShow(tipNo))
        return defaultResult;
    return Tipform()->ExecuteTip(tipNo, asQuestion);
}

bool ShowTipAside(uint8_t tipNo, QWidget* beside)
{
    // Never under a window that stops the program: it could not be reached before that one is gone.
    if (!TipMayShow(tipNo) || QApplication::activeModalWidget())
        return false;
    return Tipform()->ShowAside(tipNo, beside);
}

bool TipWanted(uint8_t tipNo)
{
    SettleTipBits(Settings.ShownTips);
    return tipNo < 12 && (Settings.ShownTips & (1u << tipNo)) && !TipTexts[tipNo].empty();
}

int TipShownAside()
{
    const TTipform* form = TipformInstance();
    return form && form->isVisible() ? form->AsideTip() : -1;
}

void CloseTipAside()
{
    if (TipShownAside() >= 0)
        TipformInstance()->reject();
}

void ShowTipMessage(const std::string& text)
{
    if (TipformShowing())
        return;
    Tipform()->ExecuteMessage(LanguageToDisplay(text));
}

} // namespace kv
