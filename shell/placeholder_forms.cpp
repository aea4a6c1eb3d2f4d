/*
 * An empty widget named after the form class it represents.
 */
#include "shell/placeholder_forms.h"

namespace kv {

PlaceholderForm::PlaceholderForm(const QString& className, QWidget* parent) : QWidget(parent)
{
    setObjectName(className);
}

} // namespace kv
