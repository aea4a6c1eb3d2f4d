#pragma once
// The program's help: a Qt Help collection per language (made from the HTML pages in
// resources/Help/<language>/ when the program is built), shown in a window of its own with the
// table of contents, the index and the pages in a text browser. Windows ask for help by context
// number (their help buttons and F1), by keyword or topic, or for the contents.
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

class QHelpEngine;
class QTextBrowser;

namespace kv {

// The help window.
class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    ~THelpViewer() override;

    // Opens a collection file (.qhc); false when it does not exist or cannot be read.
    bool SetCollection(const QString& file);
    const QString& Collection() const { return collection_; }

    bool ShowContents();
    bool ShowContext(int context);
    bool ShowIdentifier(const QString& id);
    bool ShowKeyword(const QString& keyword);
    bool ShowTopic(const QString& topic); // a page of the collection, by its file name (and "#place")
    QString CurrentPage() const;
    QTextBrowser* Browser() const { return browser_; }

private:
    bool Open(const QUrl& url);
    QHelpEngine* engine_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QWidget* side_ = nullptr;
    QString collection_;
};

// Where the help window of size (without its frame) opens: centred over the window it is asked from
// (its frame geometry `over`), wholly inside the screen's work area, frame and all, and made smaller
// when it is larger than that.
QRect HelpWindowPlace(QSize size, const QRect& over, const QRect& screen, const QMargins& frame);

// The program's help file (HelpFileName of the main window: the language's collection, else the
// English one). Every request resolves it at the time it is made; with no file nothing is shown.
void SetHelpFile(const std::string& fileName);
const std::string& HelpFile();
// The requests. False when nothing was shown.
bool HelpContents();
bool HelpContext(int context);
bool HelpKeyword(const QString& keyword);
bool HelpTopic(const QString& page);
// The help window (null until the first request that found the help file).
THelpViewer* HelpWindow();
void CloseHelp();

// The help page of an exercise (0 the exercise menu, 1..12), else its context.
bool HelpExercise(int exercise);
// F1 in any window of the program other than the main window opens the help of that window: its
// "HelpContext" property, else the context its class has in the help (by the window's object
// name), else the help page named by its "HelpTopic" property, else the contents.
void InstallHelpKey();
// The help context of a window class, 0 when it has none.
int WindowHelpContext(const QString& objectName);
// The help page ("page.html#place") of a window class that has no context of its own; empty: none.
QString WindowHelpTopic(const QString& objectName);

// The help context of an exercise's action: 0 the exercise menu, 1..12 the exercises.
int ExerciseHelpContext(int exercise);
// The help context of a theory or shortcut item (its Tag): 0 the keyboard shortcuts, 1 interval
// theory, 2 identifying intervals, 3 chord theory, 4 progression theory, 5 scale theory; -1 other.
int TheoryHelpContext(int tag);
// Makes F1 and every button whose "HelpContext" property is set open that help topic, in the
// window and its children.
void ConnectHelpButtons(QWidget& window);
// Gives a window a help context: F1 in it opens that topic.
void SetHelpContext(QWidget& window, int context);

} // namespace kv
