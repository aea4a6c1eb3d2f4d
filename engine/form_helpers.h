#pragma once
// Small routines for forms: fitting a text to a width, and the button-height rule of small fonts.
#include <QString>

class QFontMetrics;
class QWidget;

namespace kv {

// text (with a closing double quote when quoted); while it is at least maxWidth pixels wide and
// characters remain, the last character of text is dropped and "..." put after it (before the quote).
// A text that does not fit even with one character gives "..." alone.
QString FitTextToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth, bool quoted);

// Every push button of form whose Tag (the "Tag" property; none counts as 0) is 0 gets height 23 and
// moves down one pixel. Dialogs call it when they are created.
void NormalizeButtonHeights(QWidget* form);

} // namespace kv
