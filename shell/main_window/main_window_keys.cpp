// TKvintarisMain: the keys. The window sees every key first (the screens hand theirs on): Ctrl is the
// clap key of the clapping exercises, Esc cancels a held tone, closes a tip beside the exercise or
// goes back to the exercise menu, Ctrl+F5 switches the automatic new question, and the pitch screens
// take the rest. The keypad keys of the Notation menu are taken before any of that (TKeypadKeys).
#include "shell/main_window/main_window.h"

#include "core/exercise_numbers.h"
#include "core/settings.h"
#include "engine/exercise_base.h"
#include "exercises/akkord.h"
#include "shell/tutor/lesson_generator.h"
#include "shell/windows/splash_window.h"
#include "shell/windows/tips_window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

namespace kv {

namespace {

// The toolbars' chevron ("»") opens the buttons that find no room over the window; Esc closes it.
bool CollapseExpandedToolBarOf(QWidget& window)
{
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        for (auto* chevron : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            if (chevron->isVisible() && chevron->isChecked()) {
                chevron->click();
                return true;
            }
    return false;
}

// A clap of the Ctrl key lasts while the key is down. Ctrl held for a shortcut (Ctrl+O opens a
// window, which then takes the key-up) or while another window takes the focus (and with it the
// key-up) ends the clap there: the pad is not left pressed, and the next press of Ctrl claps.
class TClapKeyWatch : public QObject {
public:
    explicit TClapKeyWatch(TKvintarisMain& window)
        : QObject(&window)
    {
        setObjectName(QStringLiteral("ClapKeyWatch"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window is no main window any more while it is destroyed.
        auto* window = qobject_cast<TKvintarisMain*>(watched);
        if (window
            && (event->type() == QEvent::WindowDeactivate
                || (event->type() == QEvent::ShortcutOverride && IsShortcutWithCtrl(*static_cast<QKeyEvent*>(event)))))
            if (auto* clap = dynamic_cast<tClapExercise*>(window->CurrentScreen()); clap && clap->ClapHeld) {
                try {
                    clap->ClapUp(false, 0);
                } catch (const std::exception& error) {
                    qWarning("%s", error.what()); // nothing may leave an event filter
                }
            }
        return false;
    }

private:
    static bool IsShortcutWithCtrl(const QKeyEvent& key)
    {
        switch (key.key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            return false;
        default:
            return (key.modifiers() & Qt::ControlModifier) != 0;
        }
    }
};

// The keypad keys of the Notation menu (keypad 7, 8, 9 the accidentals, 6 to 1 the note values, 0
// rest, "." dotted, "*" triplet, "/" tied, "-" the eraser) are the commands whose shortcuts carry
// the keypad mark; the digit keys of the main keyboard add intervals. Qt's shortcut matching cannot
// be left to tell them apart: on X11 it sees a keypad digit as the plain digit (so keypad 9 added an
// interval tone) and finds no shortcut at all for the keypad's "-", "*", "." and "/". The window
// therefore takes a keypad key of one of its commands itself, before the shortcuts are matched, and
// its key press runs that command (a command that is not on offer takes the key and does nothing).
// A field that takes typed digits (the tempo) keeps them as before.
class TKeypadKeys : public QObject {
public:
    explicit TKeypadKeys(TKvintarisMain& window)
        : QObject(&window)
        , window_(window)
    {
        setObjectName(QStringLiteral("KeypadKeys"));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::KeypadModifier) || !watched->isWidgetType())
            return false;
        const QKeyCombination pressed = key->keyCombination();
        if (type == QEvent::ShortcutOverride) {
            // The override travels from the focus widget up to the window; it gets here when no
            // widget on the way wanted the key for itself.
            if (watched != &window_ || !CommandOf(pressed))
                return false;
            key->accept(); // no shortcut is looked for; the key press follows
            taken_ = pressed;
            return true;
        }
        if (static_cast<QWidget*>(watched)->window() != &window_ || taken_ != pressed)
            return false;
        taken_ = QKeyCombination();
        if (QAction* command = CommandOf(pressed); command && command->isEnabled() && command->isVisible())
            command->trigger();
        return true;
    }

private:
    QAction* CommandOf(QKeyCombination pressed) const
    {
        const QKeySequence keys(pressed);
        for (QAction* a : window_.actions())
            if (a->shortcuts().contains(keys))
                return a;
        return nullptr;
    }

    TKvintarisMain& window_;
    QKeyCombination taken_;
};

} // namespace

void TKvintarisMain::CreateKeypadKeys() { new TKeypadKeys(*this); }

bool TKvintarisMain::CollapseExpandedToolBar() { return CollapseExpandedToolBarOf(*this); }

void TKvintarisMain::keyPressEvent(QKeyEvent* event) { FormKeyDown(event->key(), int(event->modifiers())); }

void TKvintarisMain::keyReleaseEvent(QKeyEvent* event) { FormKeyUp(event->key(), int(event->modifiers())); }

void TKvintarisMain::FormKeyDown(int key, int modifiers)
{
    const int ex = currentExercise_;
    TExerciseBaseClass* screen = CurrentScreen();
    if (key == Qt::Key_Control && IsClapExercise(ex)) {
        // 1. The clap key.
        if (!findChild<QObject*>(QStringLiteral("ClapKeyWatch"), Qt::FindDirectChildrenOnly))
            new TClapKeyWatch(*this);
        if (auto* clap = dynamic_cast<tClapExercise*>(screen))
            clap->ClapDown(0, 0, 0);
    } else if (key == Qt::Key_Escape) {
        // 2. Esc cancels a held tone, closes a tip beside the exercise, or goes back to the exercise menu.
        auto* pitch = IsPitchScreen(ex) ? dynamic_cast<TAkkord*>(screen) : nullptr;
        if (pitch && pitch->HeldTone != 0 && pitch->HeldSource >= 1 && pitch->HeldSource <= 5) {
            pitch->KeyHeld = 0;
            pitch->StopPlaying(false, true);
        } else if (CollapseExpandedToolBar()) {
            // The Esc closed a toolbar's chevron pop-up, and nothing more.
        } else if (TipShownAside() >= 0) {
            // The tip beside the exercise takes no keys: the Esc closes it, and nothing more.
            CloseTipAside();
        } else if (exerciseActions_[0] && (ex == 0 || MayLeaveLessons())) {
            exerciseActions_[0]->trigger();
        }
    } else if (ex > 0 && screen) {
        if (key == Qt::Key_F5 && (modifiers & Qt::ControlModifier)) {
            // 3. Ctrl+F5: the automatic new question off, or on again in its stored mode.
            QAction* item = nullptr;
            if (AutoNewItems[0]->isEnabled() && !AutoNewItems[0]->isChecked())
                item = AutoNewItems[0];
            else if (AutoNewItems[0]->isChecked())
                item = AutoNewItems[size_t(2 - std::min<int>(Settings.AutoNewMode, 1))];
            if (item) {
                item->setChecked(true);
                Menub_AutoNew_DisabledClick(item);
            }
        } else if (IsPitchScreen(ex)) {
            // 4. The pitch screens' keys.
            if (auto* pitch = dynamic_cast<TAkkord*>(screen))
                pitch->KeyDown(key, modifiers);
        }
    }
    // 5. Developer keys.
    if (CustomMode && (modifiers & Qt::AltModifier)) {
        if (key == Qt::Key_1 && SizeLabel()) {
            SizeLabel()->setVisible(!SizeLabel()->isVisible());
        } else if (key == Qt::Key_2) {
            resize(816, 600);
            for (int i = 1; i <= 3; ++i) {
                Settings.FormRects[i].Width = 816;
                Settings.FormRects[i].Height = 600;
            }
        } else if (key == Qt::Key_3) {
            RunLessonGenerator(*this);
        }
    }
}

void TKvintarisMain::FormKeyUp(int key, int /*modifiers*/)
{
    const int ex = currentExercise_;
    if (key == Qt::Key_Control && IsClapExercise(ex))
        if (auto* clap = dynamic_cast<tClapExercise*>(CurrentScreen()))
            clap->ClapUp(false, 0);
}

} // namespace kv
