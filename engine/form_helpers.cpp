#include "engine/form_helpers.h"

#include "core/code_page.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace kv {

QString FitTextToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth, bool quoted)
{
    const QString quote = quoted ? QStringLiteral("\"") : QString();
    QString rest = text;
    QString result = rest + quote;
    while (metrics.horizontalAdvance(result) >= maxWidth && !rest.isEmpty()) {
        rest.chop(rest.size() >= 2 && rest.back().isLowSurrogate() ? 2 : 1);
        result = rest + QStringLiteral("...") + quote;
    }
    return result;
}

void NormalizeButtonHeights(QWidget* form)
{
    if (!form)
        return;
    for (QPushButton* b : form->findChildren<QPushButton*>()) {
        if (b->property("Tag").toInt() != 0)
            continue;
        b->setGeometry(b->x(), b->y() + 1, b->width(), 23);
    }
}

void TFormTexts::Property(int id, const char* name, QObject* o, const char* property, TLanguageDecoration decoration)
{
    LanguageIdentifierTable().Add(LanguageGroupMain, id, form_ + "." + name, decoration, PropertyTarget(o, property),
                                  owner_);
}

void TFormTexts::ComboItem(int id, const char* name, QComboBox* box, int row)
{
    QPointer<QComboBox> target(box);
    LanguageIdentifierTable().Add(
        LanguageGroupMain, id, form_ + "." + name,
        [target, row](const LangString& text) {
            if (target && row < target->count())
                target->setItemText(row, LanguageToDisplay(text));
        },
        owner_);
}

} // namespace kv
