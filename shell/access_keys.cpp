/*
 * Gives the captions of one menu level distinct "&" access keys, compared in lower case. A menu's
 * captions are gathered from its actions, skipping separators, widget actions and empty texts, and
 * passed through WithDistinctAccessKeys; only texts that changed are written back. The same pass
 * runs again each time a menu is about to show, and recursion reaches every sub-menu. A property
 * on each menu makes sure the show-time handler is connected only once, however often
 * AssignAccessKeys is called.
 */
#include "shell/access_keys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QWidgetAction>

namespace kv {

namespace {

// Index of the character behind the caption's access-key "&", or -1.
qsizetype AccessKeyIndex(const QString& caption)
{
    // Stopping at i + 1 < size means a trailing "&" is never a key. "&&" is skipped as a pair: in
    // "A&&B&c", i = 1 jumps past the pair to 3, and i = 4 returns 5 for 'c'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        // Only the first single "&" counts: when it is followed by a character that is not a
        // letter or digit, the result is -1 with no further search.
        return caption[i + 1].isLetterOrNumber() ? i + 1 : -1;
    }
    return -1;
}

// The caption without its access-key "&" (a literal "&&" stays).
QString WithoutAccessKey(const QString& caption)
{
    const qsizetype key = AccessKeyIndex(caption);
    if (key < 0)
        return caption;
    QString bare = caption;
    // key - 1 is the marking "&"; only that character goes, so a literal "&&" elsewhere stays.
    bare.remove(key - 1, 1);
    return bare;
}

// Position of the first character of Bare that may serve as a key not yet used; -1 when none.
qsizetype FreeKeyPosition(const QString& bare, const QSet<QChar>& used)
{
    // A character right after an "&" is never chosen, so the inserted "&" never sits beside an
    // existing one.
    auto usable = [&](qsizetype i) {
        return bare[i].isLetterOrNumber() && !used.contains(bare[i].toLower()) &&
               (i == 0 || bare[i - 1] != QLatin1Char('&'));
    };
    // Initials of words first: they read best.
    for (qsizetype i = 0; i < bare.size(); ++i) {
        // A word initial is the first character or one after a non-letter, non-digit. With 's'
        // taken, "Save as" gets its key on the 'a' at 5.
        const bool initial = i == 0 || !bare[i - 1].isLetterOrNumber();
        if (initial && usable(i))
            return i;
    }
    for (qsizetype i = 0; i < bare.size(); ++i)
        if (usable(i))
            return i;
    return -1;
}

QList<QAction*> CaptionedActions(QMenu* menu)
{
    QList<QAction*> actions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a) && !a->text().isEmpty())
            actions.append(a);
    return actions;
}

void ApplyTo(const QList<QAction*>& actions)
{
    QStringList captions;
    for (QAction* a : actions)
        captions.append(a->text());
    const QStringList keyed = WithDistinctAccessKeys(captions);
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (actions[i]->text() != keyed[i])
            actions[i]->setText(keyed[i]);
}

}  // namespace

QChar AccessKeyOf(const QString& caption)
{
    const qsizetype key = AccessKeyIndex(caption);
    return key < 0 ? QChar() : caption[key].toLower();
}

QStringList WithDistinctAccessKeys(const QStringList& captions)
{
    QStringList result = captions;
    QSet<QChar> used;
    QList<qsizetype> pending;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QChar key = AccessKeyOf(captions[i]);
        // The first caption to hold a key keeps it. A duplicate or keyless non-empty caption loses
        // its "&" and waits in pending.
        if (!key.isNull() && !used.contains(key)) {
            used.insert(key);
        } else if (!captions[i].isEmpty()) {
            result[i] = WithoutAccessKey(captions[i]);
            pending.append(i);
        }
    }
    // Pending captions are keyed only after every kept key is recorded, so a later caption's own
    // key wins. For ["Open", "&Options"], 'o' stays with Options and Open takes 'p'.
    for (qsizetype i : pending) {
        const qsizetype at = FreeKeyPosition(result[i], used);
        if (at < 0)
            continue;
        used.insert(result[i][at].toLower());
        result[i].insert(at, QLatin1Char('&'));
    }
    return result;
}

void AssignAccessKeys(QMenu* menu)
{
    if (!menu)
        return;
    ApplyTo(CaptionedActions(menu));
    // The property guard stops repeated calls from stacking aboutToShow connections on the same
    // menu.
    if (!menu->property("kvAccessKeysOnShow").toBool()) {
        menu->setProperty("kvAccessKeysOnShow", true);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { ApplyTo(CaptionedActions(menu)); });
    }
    for (QAction* a : menu->actions())
        if (a->menu())
            AssignAccessKeys(a->menu());
}

void AssignAccessKeys(QMenuBar* bar)
{
    if (!bar)
        return;
    QList<QAction*> titles;
    // Unlike menu items, titles are not checked for widget actions, and the bar gets no show-time
    // refresh.
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && !a->text().isEmpty())
            titles.append(a);
    ApplyTo(titles);
    for (QAction* a : titles)
        if (a->menu())
            AssignAccessKeys(a->menu());
}

}  // namespace kv
