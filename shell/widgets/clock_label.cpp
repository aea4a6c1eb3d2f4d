#include "shell/widgets/clock_label.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace kv {

TClockLabel::TClockLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    FitToText();
}

void TClockLabel::SetTime(const QString& text)
{
    const bool sameLength = text.size() == this->text().size();
    setText(text);
    if (!sameLength)
        FitToText();
}

void TClockLabel::FitToText()
{
    // Each digit as wide as the widest digit of the font: a fixed size, so that a new text of the
    // same length asks the tool bar for no new layout.
    const QFontMetrics metrics(font());
    QChar widestDigit = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(d);
    QString widest = text();
    for (QChar& c : widest)
        if (c.isDigit())
            c = widestDigit;
    const QMargins margins = contentsMargins();
    // At least the room the label itself asks for that text.
    const QString shown = text();
    QLabel::setText(widest);
    const QSize asked = QLabel::sizeHint();
    QLabel::setText(shown);
    setFixedSize(
        std::max(asked.width(), metrics.horizontalAdvance(widest) + margins.left() + margins.right() + 2 * margin()),
        std::max(asked.height(), metrics.height() + margins.top() + margins.bottom() + 2 * margin()));
}

void TClockLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitToText();
}

} // namespace kv
