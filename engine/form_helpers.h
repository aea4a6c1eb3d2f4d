#pragma once
// Small routines for forms: fitting a text to a width, and the button-height rule of small fonts.
#include "core/identifier_table.h"

#include <QString>

#include <string>

class QComboBox;
class QFont;
class QFontMetrics;
class QObject;
class QWidget;

namespace kv {

// text (with a closing double quote when quoted); while it is at least maxWidth pixels wide and
// characters remain, the last character of text is dropped and "..." put after it (before the quote).
// A text that does not fit even with one character gives "..." alone.
QString FitTextToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth, bool quoted);

// Every push button of form whose Tag (the "Tag" property; none counts as 0) is 0 gets height 23 and
// moves down one pixel. Dialogs call it when they are created.
void NormalizeButtonHeights(QWidget* form);

// Gives form the font, and with it every widget inside that has no font of its own. Qt leaves some
// out of the parent's font (a widget under a style sheet, or of a class with a font of its own such
// as a grid's header): such a widget is given its parent's font here, and again by the next call.
// Windows inside form are forms of their own.
void SpreadFont(QWidget& form, const QFont& font);
// The form takes the program's font, that of the main window (nothing when there is none).
void UseProgramFont(QWidget& form);

// Registers the language texts of a form, each named "<form>.<name>" and owned by the form (which
// removes them with LanguageIdentifierTable().RemoveOwner when it goes).
class TFormTexts {
public:
    TFormTexts(const void* owner, const char* formName)
        : owner_(owner)
        , form_(formName)
    { }
    // The text goes to a text property of o ("text", "title", "toolTip").
    void Property(int id, const char* name, QObject* o, const char* property,
                  TLanguageDecoration decoration = TLanguageDecoration::None);
    // The text becomes the text of one row of a list box.
    void ComboItem(int id, const char* name, QComboBox* box, int row);

private:
    const void* owner_;
    std::string form_;
};

} // namespace kv
