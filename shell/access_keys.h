// Access keys ("&" letters) of the menu bar and its menus.
#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class QMenuBar;

namespace kv {

// The access key of a caption ("&F" in "&File" gives 'f'); a null QChar when it has none.
// "&&" is a literal ampersand, not a key.
QChar AccessKeyOf(const QString& caption);

// Gives each caption of one menu a key of its own: a key the caption already has is kept while no
// earlier caption holds it; the others take the first free initial of a word, else the first free
// letter or digit. Captions without a free letter keep no key. Empty captions stay empty.
QStringList WithDistinctAccessKeys(const QStringList& captions);

// Applies WithDistinctAccessKeys to the menu bar's titles and to the items of every menu and
// sub-menu, and again each time a menu opens (its texts may have been changed meanwhile).
void AssignAccessKeys(QMenuBar* bar);
void AssignAccessKeys(QMenu* menu);

}  // namespace kv
