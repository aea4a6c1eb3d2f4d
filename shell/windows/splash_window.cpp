// The splash window and About box.
#include "shell/windows/splash_window.h"

#include "platform/dialogs.h"
#include "shell/main_window/application_commands.h"
#include "shell/main_window/program_version.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QtMath>

namespace kv {

// Becomes 1 only through the gesture in Image_ProMouseDown; nothing in this file resets it.
uint8_t CustomMode = 0;
TSplashForm* SplashForm = nullptr;

namespace {

// The edition picture: the word "PRO" in a rounded badge. The custom-mode gesture lives here.
class EditionPicture : public QWidget {
public:
    // A child of the splash at (8, 16), 179 x 22 pixels, so its mouse positions are measured from
    // its own left edge and not the splash's.
    EditionPicture(TSplashForm* owner)
        : QWidget(owner)
        , owner_(owner)
    {
        setObjectName("Image_Pro");
        setGeometry(8, 16, 179, 22);
    }

protected:
    // Paints the bold white program name in the left 120 pixels, then an amber rounded badge from
    // x 124 to 164 with "PRO" in smaller night-blue letters, the same blue the splash gradient
    // starts with.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(19);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 120, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kvintaris"));
        const QRectF badge(124, 3, 40, 16);
        p.setBrush(QColor(0xf2, 0xb1, 0x34));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(badge, 4, 4);
        f.setPixelSize(11);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(f);
        p.setPen(QColor(0x23, 0x2a, 0x4a));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("PRO"));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Any click puts the box away; a Ctrl+click at the very left edge also enters custom mode.
        owner_->Image_ProMouseDown(e->modifiers() & Qt::ControlModifier, int(e->position().x()));
        // Runs after the gesture check, so a Ctrl+click that entered custom mode still ends with
        // the window hidden.
        owner_->Panel1Click();
    }

private:
    TSplashForm* owner_;
};

} // namespace

// A frameless, always-on-top window of fixed size, so every child geometry below is in fixed
// pixels.
TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("SplashForm");
    setProperty("Tag", 1); // keeps its own colours
    setFixedSize(375, 156);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    Image_Pro = new EditionPicture(this);
    Label_Build = new QLabel(this);
    Label_Build->setObjectName("Label_Build");
    Label_Build->setGeometry(171, 39, 110, 16);
    Label_Build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1 = new QLabel(QStringLiteral("Ear training for musicians\nintervals, chords, scales, rhythm"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(11, 44, 200, 33);
    Label_Support = new QLabel(this);
    Label_Support->setObjectName("Label_Support");
    Label_Support->setGeometry(11, 120, 238, 29);
    Label_Support->setCursor(Qt::PointingHandCursor);
    Label_Support->setText(QStringLiteral("<u>Support and updates on the web</u>"));
    Label_Support->setToolTip(SupportPageUrl().toString());
    // Light text so the labels read on the dark gradient painted behind them.
    for (QLabel* l : {Label_Build, Label1, Label_Support}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0xe8, 0xec, 0xf6));
        l->setPalette(pal);
    }
    // Centres on the primary screen's free area: with a centre of (960, 520) and a 375 x 156 rect
    // whose centre is (187, 77), the window moves to (773, 443).
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TSplashForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set on every show, so the build text is current for both the start-up splash and the About
    // box.
    Label_Build->setText(QString::fromStdString(BuildText(ProgramVersion().Build)));
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    // The program picture: a night-blue field with the circle of fifths as twelve dots, the
    // fifth steps joined by a star.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0x23, 0x2a, 0x4a));
    g.setColorAt(1, QColor(0x3b, 0x4f, 0x8c));
    p.fillRect(rect(), g);
    const QPointF c(300, 84);
    const double r = 56;
    QPainterPath star;
    for (int i = 0; i <= 12; ++i) {
        // Walking i * 7 % 12 steps a fifth (seven of the twelve dots) each time: i = 1 gives dot
        // 7, i = 2 gives dot 2, and i = 12 gives dot 0 again, which closes the star.
        const double a = qDegreesToRadians(-90.0 + (i * 7 % 12) * 30.0);
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.2));
    p.drawPath(star);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    // The twelve dots go round from the top in 30° steps; the top dot is larger and amber, the
    // others small and pale.
    for (int i = 0; i < 12; ++i) {
        const double a = qDegreesToRadians(-90.0 + i * 30.0);
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? QColor(0xf2, 0xb1, 0x34) : QColor(0xc9, 0xd6, 0xf5));
        p.drawEllipse(pt, i == 0 ? 5.5 : 3.5, i == 0 ? 5.5 : 3.5);
    }
}

void TSplashForm::mousePressEvent(QMouseEvent* event)
{
    // Both rectangles are in the splash's own coordinates, so a click on the support text opens
    // the address held in its tooltip instead of hiding the window.
    if (Label_Support->geometry().contains(event->position().toPoint())) {
        Desktop().OpenUrl(QUrl(Label_Support->toolTip()));
        return;
    }
    Panel1Click();
}

void TSplashForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        Panel1Click();
        return;
    }
    // Any other key gets the normal widget handling.
    QWidget::keyPressEvent(event);
}

void TSplashForm::Image_ProMouseDown(bool ctrlHeld, int x)
{
    // Only a Ctrl+click less than 15 pixels from the picture's left edge counts: at x = 14 custom
    // mode starts, at x = 15 nothing happens.
    if (!ctrlHeld || x >= 15)
        return;
    CustomMode = 1;
    hide(); // the About box stays on top: out of the way of the message
    ShowMessage("Has now entered custom mode");
}

void ShowSplash(TSplashForm& splash)
{
    splash.show();
    // Painting at once and handling only non-input events shows the picture before start-up goes
    // on, while clicks and keys wait.
    splash.repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ShowAbout(TSplashForm& splash)
{
    // Both labels are made visible before showing, and raise brings the window in front of others
    // already open.
    splash.Label_Build->setVisible(true);
    splash.Label_Support->setVisible(true);
    splash.show();
    splash.raise();
}

} // namespace kv
