#include "engine/form_helpers.h"

#include "core/code_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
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

namespace {
// Marks a widget whose font SpreadFont set in place of its parent's: it still follows the form's.
constexpr char kSpreadFont[] = "kvSpreadFont";
} // namespace

void SpreadFont(QWidget& form, const QFont& font)
{
    form.setFont(font);
    // Parents come before their children in the list, so each takes its parent's new font. A widget
    // that Qt left out (under a style sheet, or of a class with a font of its own such as a grid's
    // header) is given it.
    for (QWidget* w : form.findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        if (w->isWindow() || !parent || w->window() != form.window())
            continue;
        if (w->testAttribute(Qt::WA_SetFont) && !w->property(kSpreadFont).toBool())
            continue; // a font of its own
        if (w->font() == parent->font() && !w->property(kSpreadFont).toBool())
            continue;
        QFont taken = parent->font();
        taken.setResolveMask(QFont::AllPropertiesResolved); // all of it, as a font set on the widget
        w->setFont(taken);
        w->setProperty(kSpreadFont, true);
    }
}

void UseProgramFont(QWidget& form)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &form && w->inherits("QMainWindow") && !w->parentWidget()) {
            SpreadFont(form, w->font());
            return;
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
