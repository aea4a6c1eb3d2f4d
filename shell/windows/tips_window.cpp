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
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace kv {

namespace {

std::function<void(const QUrl&)> g_opener;

constexpr int kLabelLeft = 50, kLabelTop = 13, kLabelWidth = 300, kPanelHeight = 66;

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

QPoint AsidePlace(const QWidget& page, QSize size)
{
    // At the right, above the foot of the lowest pane, where the answer's labels stand (two lines of
    // text in their boxes), and under the controls of the question (the verdict, the question
    // commands, the answer buttons and their marks) when the page has the room; the staff above the
    // labels stays in view as far as the room allows.
    constexpr int margin = 16, gap = 8;
    const QRect area(page.mapToGlobal(QPoint(0, 0)), page.size());
    const int left = area.right() - size.width() - margin;
    int below = area.top() + margin; // under the controls in the tip's columns
    int foot = -1;                   // the foot of the lowest pane across the page
    for (const QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&page))
            continue;
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        const auto* label = qobject_cast<const QLabel*>(w);
        const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const TztSkinButton*>(w)
            || (label && !label->text().isEmpty()) || w->objectName().startsWith(QLatin1String("Shape_"));
        if (control && r.right() >= left && r.left() <= left + size.width())
            below = std::max(below, r.bottom() + 1 + gap);
        else if (!control && !label && r.width() >= area.width() / 2 && r.height() > 3 * gap
                 && w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            foot = std::max(foot, r.bottom()); // a pane that paints: the staff, the fretboard, the piano
    }
    if (foot < 0)
        foot = area.bottom() - margin;
    const int labels = 2 * page.fontMetrics().height() + 3 * gap;
    return {left, std::max(below, foot - labels - size.height())};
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

void TTipform::FitToText()
{
    const int labelHeight = std::max(JvLinkLabel1->heightForWidth(kLabelWidth), JvLinkLabel1->fontMetrics().height());
    JvLinkLabel1->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, labelHeight);
    const int height = kLabelTop + labelHeight + 12 + kPanelHeight;
    setFixedHeight(height);
    Panel_bottom->move(0, height - kPanelHeight);
}

void TTipform::showEvent(QShowEvent* e)
{
    FitToText();
    if (asideTip_ >= 0 && beside_) {
        move(AsidePlace(*beside_, size()));
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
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
    setModal(false);
    const Qt::WindowFlags kept = windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowDoesNotAcceptFocus);
    const Qt::WindowFlags flags = kept | (aside ? Qt::Tool | Qt::WindowDoesNotAcceptFocus : Qt::Dialog);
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

void TTipform::ShowAside(uint8_t tipNo, QWidget* beside)
{
    // The tip belongs to the exercise's window, so it stays above that window until it is closed
    // (a tip of no window falls behind the exercise at the first click there, out of reach).
    if (QWidget* owner = beside ? beside->window() : nullptr; owner && owner != this && parentWidget() != owner)
        setParent(owner, windowFlags());
    SetAside(true);
    PrepareTip(tipNo, false);
    asideTip_ = tipNo;
    beside_ = beside;
    showing_ = true;
    show();
}

void TTipform::AsideClosed()
{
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
    Tipform()->ShowAside(tipNo, beside);
    return true;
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
