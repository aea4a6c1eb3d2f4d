// The help window over a Qt Help collection.
#include "shell/windows/help_viewer.h"
#include "core/exercise_numbers.h"
#include "shell/settings/settings_applied.h"
#include "shell/windows/program_dialogs.h"

#include "platform/runtime.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpFilterEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QKeyEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kv {

namespace {

// A text browser that takes its pages and pictures from the help engine.
class HelpBrowser : public QTextBrowser {
public:
    // The engine is not owned here: SetCollection deletes the browser with its other child widgets
    // before it deletes the engine the browser reads from.
    HelpBrowser(QHelpEngine* engine, QWidget* parent)
        : QTextBrowser(parent)
        , engine_(engine)
    {
        setObjectName("HelpBrowser");
        // Links whose target is not a page of the collection are passed to the desktop's default
        // handler instead of being loaded in this browser.
        setOpenExternalLinks(true);
    }
    // Pages and pictures of the collection use the qthelp scheme and are read from the engine; any
    // other URL is loaded the usual QTextBrowser way.
    QVariant loadResource(int type, const QUrl& url) override
    {
        if (url.scheme() == QLatin1String("qthelp"))
            return engine_->fileData(url);
        return QTextBrowser::loadResource(type, url);
    }

private:
    QHelpEngine* engine_;
};

// Set by SetHelpFile and read again by every request, so a new language's collection is used from
// the next request on.
std::string g_helpFile;

// One help window serves every request. It is made on first use and kept by the running program.
// Its collection is reloaded only when the file has changed. If the new file cannot be read,
// SetCollection keeps the old collection, but the request still gets null and nothing is shown.
THelpViewer* Viewer()
{
    // The help file of the moment; nothing is shown when it does not exist.
    const QString file = QString::fromStdString(g_helpFile);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return nullptr;
    THelpViewer* viewer = HelpWindow();
    if (!viewer)
        viewer = &KeepDialog(new THelpViewer());
    if (viewer->Collection() != file && !viewer->SetCollection(file))
        return nullptr;
    return viewer;
}

THelpViewer* Shown(THelpViewer* v)
{
    // Help asked for from a modal dialog belongs to that dialog: it comes in front of it and takes
    // input while the dialog is open (a modal dialog blocks every other window). Asked for from
    // elsewhere it is a window of its own again.
    QWidget* modal = QApplication::activeModalWidget();
    // The help window itself can be the active modal widget; it cannot be its own parent, so it
    // then becomes a top-level window.
    QWidget* owner = modal && modal != v ? modal : nullptr;
    // setParent hides a widget, so visibility is read first; a window that was showing gets its
    // old geometry back and does not jump.
    const bool wasVisible = v->isVisible();
    if (v->parentWidget() != owner) {
        const QRect place = v->geometry();
        v->setParent(owner, Qt::Window);
        if (wasVisible)
            v->setGeometry(place);
    }
    // Only a window that is not showing is placed; one already open stays where the user left it.
    if (!wasVisible) {
        // Opened over the window it was asked from, and wholly on that window's screen (left to the
        // window system, a help window over a dialog low on the screen reached below its edge).
        QWidget* over = owner ? owner : QApplication::activeWindow();
        // With no usable window to open over, the last visible main window among the top-level
        // widgets is used.
        if (!over || over == v)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QMainWindow") && w->isVisible())
                    over = w;
        QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            // The frame the window system gives the help window; before its first showing, that of
            // the window it opens over.
            QMargins frame = FrameMargins(*v);
            if (frame.isNull() && over)
                frame = FrameMargins(*over);
            const QRect around = over ? over->frameGeometry() : screen->availableGeometry();
            // Example: a 900x640 window whose frame adds 8 on each side and 31 at the top is
            // centred as a 916x679 outer rectangle, then trimmed back to 900x640 for setGeometry.
            v->setGeometry(HelpWindowPlace(v->size(), around, screen->availableGeometry(), frame));
        }
    }
    // Callers use the returned pointer as a bool, and it is never null here, so a request whose
    // page was found reports true.
    v->show();
    v->raise();
    v->activateWindow();
    return v;
}

// Catches F1 in a window and opens its help context.
class HelpKeyFilter : public QObject {
public:
    // The filter is a child of the window, so it is deleted with it.
    HelpKeyFilter(QWidget* window, int context)
        : QObject(window)
        , context_(context)
    { }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // ShortcutOverride is accepted as well, so an F1 shortcut elsewhere in the window does not
        // take the key first. Help opens only on the KeyPress that follows, so it opens once per
        // press.
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // F1 with any modifier passes through untouched.
            if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::NoModifier) {
                if (e->type() == QEvent::KeyPress)
                    HelpContext(context_);
                e->accept();
                return true;
            }
        }
        return false;
    }

private:
    int context_;
};

// F1 in the program's windows (the main window has its own F1 command).
class AppHelpKey : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // This filter is installed on the application, so it sees key presses for every widget;
        // only unmodified F1 is handled.
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_F1 || k->modifiers() != Qt::NoModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* window = w ? w->window() : nullptr;
        // The main window has its own F1 command. F1 inside the help window is left to the help
        // window, because false lets the key go on.
        if (!window || window->inherits("QMainWindow") || window == HelpWindow())
            return false;
        // The walk goes from the focused widget up to its window. At each level it checks, in
        // order, the HelpContext property, the class context, the HelpTopic property and the class
        // topic, so the nearest widget that has any of them wins. Example: a plain button in the
        // program settings finds nothing on itself, then the dialog's object name gives 10021.
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if (const int c = p->property("HelpContext").toInt(); c > 0)
                return HelpContext(c), true;
            if (const int c = WindowHelpContext(p->objectName()); c > 0)
                return HelpContext(c), true;
            if (const QString topic = p->property("HelpTopic").toString(); !topic.isEmpty())
                return HelpTopic(topic), true;
            if (const QString topic = WindowHelpTopic(p->objectName()); !topic.isEmpty())
                return HelpTopic(topic), true;
            if (p == window)
                break;
        }
        // With nothing found, F1 still opens something: the contents. The key is consumed in
        // either case.
        HelpContents();
        return true;
    }
};

} // namespace

// An exercise's own page is looked up first by the identifier "exercise-n", then by its context.
// For an exercise with no context the second try looks up "context-0".
bool HelpExercise(int exercise)
{
    THelpViewer* v = Viewer();
    if (!v)
        return false;
    if (v->ShowIdentifier(QStringLiteral("exercise-%1").arg(exercise)) || v->ShowContext(ExerciseHelpContext(exercise)))
        return Shown(v);
    return false;
}

// Installed once per process. If no application object exists yet, nothing happens, and a later
// call installs the filter.
void InstallHelpKey()
{
    static AppHelpKey* filter = nullptr;
    if (!filter && qApp) {
        filter = new AppHelpKey(qApp);
        qApp->installEventFilter(filter);
    }
}

// The object name must match exactly, with case, so a window that renames itself loses its
// context.
int WindowHelpContext(const QString& name)
{
    static const std::pair<const char*, int> contexts[] = {
        {"TProgramSettings", 10021},
        {"TChordEdit", 10020},
        {"TAkkProgEdit", 10020},
        {"TRootsNkeysForm", 10016},
        {"TKVfileChooser", 10022},
        {"THighscore", 10027},
        {"TMenuDialog", 10019},
        // The export and import dialog: its import page (the export page sets 10036 on itself).
        {"TExportImport", 10037},
    };
    for (auto [n, c] : contexts)
        if (name == QLatin1String(n))
            return c;
    return 0;
}

// Used only after the context lookup in AppHelpKey has failed, so a name listed in both tables
// would get its context.
QString WindowHelpTopic(const QString& name)
{
    static const std::pair<const char*, const char*> topics[] = {
        {"TReports", "print_results.html"},
        {"TPreviewer", "print_results.html#preview"},
        {"CustomSaveDialog", "exercise_setup.html#save"},
        {"SelectDirectory", "export_import.html"}, // the folder of an export or an import
        {"TDeleteDialog", "results.html#delete"},
        {"TUserProperties", "user_properties.html"},
    };
    for (auto [n, t] : topics)
        if (name == QLatin1String(n))
            return QString::fromLatin1(t);
    return {};
}

// The frame is added so that the whole outer window, not just its client area, is centred and kept
// on the work area. The frame is removed again because setGeometry takes the client rectangle.
QRect HelpWindowPlace(QSize size, const QRect& over, const QRect& screen, const QMargins& frame)
{
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(over.center());
    return KeepOnScreen(outer, screen).marginsRemoved(frame);
}

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("THelpViewer");
    // The help never keeps the program running once its main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Kvintaris Help"));
    resize(900, 640);
}

THelpViewer::~THelpViewer() = default;

// The new engine is built and checked before anything is torn down, so a file that cannot be read
// leaves the current collection and widgets as they were.
bool THelpViewer::SetCollection(const QString& file)
{
    auto* engine = new QHelpEngine(file, this);
    engine->setReadOnly(true);
    if (!engine->setupData()) {
        delete engine;
        return false;
    }
    // The old widgets go before the old engine because they use it. findChildren with QWidget
    // skips the engine, which is only a QObject child, so the engine is deleted separately.
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete engine_;
    engine_ = engine;
    collection_ = file;
    auto* split = new QSplitter(this);
    auto* tabs = new QTabWidget(split);
    tabs->setObjectName("HelpNavigation");
    // The contents and index widgets come from the engine; addTab reparents them into the tabs.
    QHelpContentWidget* contents = engine_->contentWidget();
    QHelpIndexWidget* index = engine_->indexWidget();
    tabs->addTab(contents, QStringLiteral("Contents"));
    tabs->addTab(index, QStringLiteral("Index"));
    browser_ = new HelpBrowser(engine_, split);
    split->addWidget(tabs);
    split->addWidget(browser_);
    // Extra width goes to the page. The 240 and 660 starting widths add up to the 900 the
    // constructor sets.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 660});
    side_ = tabs;
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(split);
    connect(contents, &QHelpContentWidget::linkActivated, this, [this](const QUrl& url) { Open(url); });
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { Open(link.url); });
    // An index entry that points to several documents opens the first of them.
    connect(index, &QHelpIndexWidget::documentsActivated, this, [this](const QList<QHelpLink>& links, const QString&) {
        if (!links.isEmpty())
            Open(links.front().url);
    });
    // The contents and the index are built for the engine's active filter, so they list the same
    // documents the lookups use.
    const QString filter = engine_->filterEngine()->activeFilter();
    engine_->contentModel()->createContents(filter);
    engine_->indexModel()->createIndex(filter);
    return true;
}

bool THelpViewer::Open(const QUrl& url)
{
    // Checking for data keeps the current page when the target is missing. The fragment is
    // stripped first because "results.html#delete" is stored as the file "results.html".
    if (!engine_ || !url.isValid() || engine_->fileData(url.adjusted(QUrl::RemoveFragment)).isEmpty())
        return false;
    browser_->setSource(url);
    return true;
}

// Only the file name, for example "results.html"; empty before any page is open.
QString THelpViewer::CurrentPage() const { return browser_ ? browser_->source().fileName() : QString(); }

bool THelpViewer::ShowContents()
{
    if (!engine_)
        return false;
    // Only the first registered documentation is searched. With none registered, value(0) is an
    // empty namespace, the list is empty, and the call returns false.
    const QList<QUrl> files = engine_->files(engine_->registeredDocumentations().value(0), QString(),
                                             QStringLiteral("html"));
    for (const QUrl& url : files)
        if (url.fileName() == QLatin1String("index.html"))
            return Open(url);
    return !files.isEmpty() && Open(files.front());
}

// Context pages are found through identifiers. For example, 10021 looks up "context-10021".
bool THelpViewer::ShowContext(int context) { return ShowIdentifier(QStringLiteral("context-%1").arg(context)); }

bool THelpViewer::ShowIdentifier(const QString& id)
{
    if (!engine_)
        return false;
    const QList<QHelpLink> links = engine_->documentsForIdentifier(id);
    return !links.isEmpty() && Open(links.front().url);
}

bool THelpViewer::ShowKeyword(const QString& keyword)
{
    if (!engine_)
        return false;
    // The index at the keyword (no search through the texts).
    const QList<QHelpLink> links = engine_->documentsForKeyword(keyword);
    return !links.isEmpty() && Open(links.front().url);
}

bool THelpViewer::ShowTopic(const QString& topic)
{
    if (!engine_)
        return false;
    // "page.html" or "page.html#place": the page, at that place when it has one.
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    // Example: "print_results.html#preview" gives the page "print_results.html" and the fragment
    // "preview". A topic without "#" is the whole page name.
    const QString page = hash < 0 ? topic : topic.left(hash);
    const QList<QUrl> files = engine_->files(engine_->registeredDocumentations().value(0), QString(),
                                             QStringLiteral("html"));
    for (QUrl url : files)
        if (url.fileName() == page) {
            if (hash >= 0)
                url.setFragment(topic.mid(hash + 1));
            return Open(url);
        }
    return false;
}

void SetHelpFile(const std::string& fileName) { g_helpFile = fileName; }

const std::string& HelpFile() { return g_helpFile; }

bool HelpContents()
{
    THelpViewer* v = Viewer();
    // Each request follows the same order: find the viewer, open the page, then bring the window
    // forward. The window appears only when the page was found.
    return v && v->ShowContents() && Shown(v);
}

bool HelpContext(int context)
{
    THelpViewer* v = Viewer();
    return v && v->ShowContext(context) && Shown(v);
}

bool HelpKeyword(const QString& keyword)
{
    THelpViewer* v = Viewer();
    return v && v->ShowKeyword(keyword) && Shown(v);
}

bool HelpTopic(const QString& page)
{
    THelpViewer* v = Viewer();
    return v && v->ShowTopic(page) && Shown(v);
}

// Null when no program runs or before the first request that found the help file.
THelpViewer* HelpWindow() { return FindDialog<THelpViewer>(); }

// The help window is deleted by its owner; a later request makes a new one.
void CloseHelp() { FreeDialog<THelpViewer>(); }

// Several exercises share one page. Any exercise not listed, including an unknown number, gets 0.
int ExerciseHelpContext(int exercise)
{
    switch (exercise) {
    case NumberOf(TExercise::Overview):
        return 10019;
    case NumberOf(TExercise::IntervalComparison):
        return 10002;
    case NumberOf(TExercise::ChordId):
    case NumberOf(TExercise::IntervalId):
    case NumberOf(TExercise::ChordInversion):
    case NumberOf(TExercise::Scales):
        return 10003;
    case NumberOf(TExercise::IntervalSinging):
        return 10004;
    case NumberOf(TExercise::ChordProgression):
        return 10005;
    case NumberOf(TExercise::MelodicDictation):
        return 10006;
    case NumberOf(TExercise::RhythmImitation):
    case NumberOf(TExercise::RhythmReading):
        return 10007;
    case NumberOf(TExercise::RhythmDictation):
        return 10008;
    case NumberOf(TExercise::RhythmErrorDetection):
        return 10009;
    default:
        return 0;
    }
}

// Unlike the other lookups, an unknown tag gives -1 instead of 0.
int TheoryHelpContext(int tag)
{
    switch (tag) {
    case 0:
        return 10039;
    case 1:
        return 10042;
    case 2:
        return 10043;
    case 3:
        return 10045;
    case 4:
        return 10046;
    case 5:
        return 10044;
    default:
        return -1;
    }
}

void ConnectHelpButtons(QWidget& window)
{
    // findChildren searches recursively, so buttons on nested pages are connected too.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        const int context = b->property("HelpContext").toInt();
        // The kvHelpConnected mark makes repeated calls harmless: a button is never connected
        // twice, which would open help twice per click. The context is read now, so a later change
        // to the property is not seen.
        if (context > 0 && !b->property("kvHelpConnected").toBool()) {
            b->setProperty("kvHelpConnected", true);
            // The button is the context object, so the connection goes when the button does.
            QObject::connect(b, &QAbstractButton::clicked, b, [context] { HelpContext(context); });
        }
    }
}

void SetHelpContext(QWidget& window, int context)
{
    // The property is what AppHelpKey finds on its walk up. The filter handles F1 events delivered
    // to the window itself.
    window.setProperty("HelpContext", context);
    window.installEventFilter(new HelpKeyFilter(&window, context));
}

} // namespace kv
