/*
 * Builds the results report dialog and its print preview, each made once and kept for later
 * showings. ShowResultsReport prepares the dialog (texts, the no-printer notice, the exercise
 * boxes, users group hidden) and runs it modally. Preview and Print both first call PrepareReport,
 * which fills the Report document from the choices; the preview then paints that document through
 * PaintReport whenever its widget asks, and printing goes through a print dialog on the same A4
 * printer object. Both windows keep their place in Settings.FormRects (6 for the dialog, 7 for the
 * preview), and InstallPrinterProbe can replace the printer check.
 */
#include "shell/results/report_dialog.h"

#include "core/code_page.h"
#include "core/exercise_order.h"
#include "core/language_loader.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/results/exercise_boxes.h"
#include "shell/main_window/main_window.h"
#include "shell/results/report_texts.h"
#include "shell/main_window/startup.h"
#include "shell/settings/settings_applied.h"
#include "shell/windows/program_dialogs.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace kv {

namespace {

QString T(const LangString& text) { return LanguageToDisplay(text); }

// The default check: true when the system lists at least one printer.
TPrinterProbe DefaultProbe()
{
    return [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
}

TPrinterProbe& Probe()
{
    // Made on first use and replaced only through InstallPrinterProbe.
    static TPrinterProbe probe = DefaultProbe();
    return probe;
}

// The one printer of the report: A4 portrait with 10 mm margins.
QPrinter& ReportPrinter()
{
    // Made once for the whole program and deleted by a post routine when the application object is
    // destroyed; the lambda can name `printer` without a capture because it is static.
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        p->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
        p->setDocName(QStringLiteral("Kvintaris"));
        qAddPostRoutine([] { delete printer; });
        return p;
    }();
    return *printer;
}

// A date in the system's short format.
QString ShortDate(const QDate& d) { return QLocale::system().toString(d, QLocale::ShortFormat); }

// Zoom combo items 0..6; "Fit width" and "Fit page" follow at 7 and 8, which the previewer
// addresses by index.
const int kZoomSteps[7] = {25, 50, 75, 100, 150, 200, 400};

// A printer: paper coming out of a grey body with a tray.
QIcon PrinterIcon()
{
    // A 40 by 40 transparent pixmap, drawn at fixed coordinates below.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x44, 0x4b, 0x55), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 4, 18, 14)); // the paper going in
    p.setBrush(QColor(0x8a, 0x93, 0x9e));
    p.drawRoundedRect(QRectF(4, 15, 32, 14), 3, 3); // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 24, 18, 12)); // the printed page
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 1.5));
    p.drawLine(QPointF(14, 29), QPointF(26, 29));
    p.drawLine(QPointF(14, 32.5), QPointF(23, 32.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0x9a, 0x5f));
    p.drawEllipse(QPointF(31, 20), 1.8, 1.8); // the ready lamp
    return QIcon(pm);
}

} // namespace

// Installs a new check and returns the old one so a caller can put it back; an empty probe
// restores the default.
TPrinterProbe InstallPrinterProbe(TPrinterProbe probe)
{
    TPrinterProbe before = Probe();
    Probe() = probe ? std::move(probe) : DefaultProbe();
    return before;
}

// ---------------------------------------------------------------- the selection dialog

TReports::TReports(QWidget* parent)
    : QDialog(parent)
{
    // The dialog is built without texts; ApplyTexts gives them at every Prepare.
    setObjectName(QStringLiteral("TReports"));
    auto* main = new QVBoxLayout(this);

    GroupBox_Users = new QGroupBox(this);
    auto* users = new QGridLayout(GroupBox_Users);
    RadioButton_SingleUser = new QRadioButton(GroupBox_Users);
    ComboBox_SingleUser = new QComboBox(GroupBox_Users);
    RadioButton_Class = new QRadioButton(GroupBox_Users);
    ComboBox_Class = new QComboBox(GroupBox_Users);
    RadioButton_AllUsers = new QRadioButton(GroupBox_Users);
    RadioButton_AllStudents = new QRadioButton(GroupBox_Users);
    users->addWidget(RadioButton_SingleUser, 0, 0);
    users->addWidget(ComboBox_SingleUser, 0, 1);
    users->addWidget(RadioButton_Class, 1, 0);
    users->addWidget(ComboBox_Class, 1, 1);
    users->addWidget(RadioButton_AllUsers, 2, 0);
    users->addWidget(RadioButton_AllStudents, 3, 0);
    main->addWidget(GroupBox_Users);

    // The results group stands above the exercises while the users group is hidden.
    GroupBox_Results = new QGroupBox(this);
    auto* results = new QGridLayout(GroupBox_Results);
    RadioButton_AllResults = new QRadioButton(GroupBox_Results);
    RadioButton_ResultsSince = new QRadioButton(GroupBox_Results);
    DateTimePicker1 = new QDateEdit(QDate::currentDate().addDays(-30), GroupBox_Results);
    DateTimePicker1->setCalendarPopup(true);
    CheckBox_ShowAllAttempts = new QCheckBox(GroupBox_Results);
    CheckBox_OnlyTutorResults = new QCheckBox(GroupBox_Results);
    results->addWidget(RadioButton_AllResults, 0, 0);
    results->addWidget(RadioButton_ResultsSince, 1, 0);
    results->addWidget(DateTimePicker1, 1, 1);
    // The two option boxes span three columns so their long texts do not widen column 0.
    results->addWidget(CheckBox_ShowAllAttempts, 2, 0, 1, 3);
    results->addWidget(CheckBox_OnlyTutorResults, 3, 0, 1, 3);
    // The empty third column takes the spare width, keeping the date picker next to its option.
    results->setColumnStretch(2, 1);
    RadioButton_AllResults->setChecked(true);
    main->addWidget(GroupBox_Results);

    GroupBox_Exercises = new QGroupBox(this);
    auto* exercises = new QGridLayout(GroupBox_Exercises);
    CheckBox_AllExercises = new QCheckBox(GroupBox_Exercises);
    exercises->addWidget(CheckBox_AllExercises, 0, 0, 1, 2);
    // Same grid as the export dialog: boxes 1..6 in column 0, 7..12 in column 1, row 0 for the all
    // box.
    for (int n = 1; n <= 12; ++n) {
        ExerciseBoxes[size_t(n)] = new QCheckBox(GroupBox_Exercises);
        exercises->addWidget(ExerciseBoxes[size_t(n)], 1 + (n - 1) % 6, (n - 1) / 6);
        connect(ExerciseBoxes[size_t(n)], &QCheckBox::stateChanged, this, [this] { CheckBox1Click(); });
    }
    connect(CheckBox_AllExercises, &QCheckBox::stateChanged, this, [this] { CheckBox_AllExercisesClick(); });
    main->addWidget(GroupBox_Exercises);

    // Hidden until Prepare asks the printer probe.
    Label_NoPrinter = new QLabel(this);
    Label_NoPrinter->setWordWrap(true);
    Label_NoPrinter->hide();
    main->addWidget(Label_NoPrinter);

    auto* buttons = new QHBoxLayout;
    Button_Preview = new QPushButton(this);
    Button_Print = new QPushButton(this);
    Button_Close = new QPushButton(this);
    Button_Preview->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(Button_Preview);
    buttons->addWidget(Button_Print);
    buttons->addWidget(Button_Close);
    main->addLayout(buttons);

    connect(ComboBox_SingleUser, &QComboBox::activated, this, [this] { RadioButton_SingleUser->setChecked(true); });
    connect(ComboBox_Class, &QComboBox::activated, this, [this] { RadioButton_Class->setChecked(true); });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { RadioButton_ResultsSince->setChecked(true); });
    connect(Button_Preview, &QPushButton::clicked, this, [this] { Button_PreviewClick(); });
    connect(Button_Print, &QPushButton::clicked, this, [this] { Button_PrintClick(); });
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);

    UseMainWindowFont(*this);
    if (SmallFonts)
        NormalizeButtonHeights(this);
    // Slot 6 holds the dialog's last place; a place with neither coordinate above 0 is taken as
    // none and the default position stays.
    const TFormRect& r = Settings.FormRects[6];
    if (r.Left > 0 || r.Top > 0)
        move(r.Left, r.Top);
    KeepOnScreenWhenShown(*this);
}

// Run at each Prepare, so a language loaded since the last showing appears; ReportText entries
// carry an English fallback.
void TReports::ApplyTexts()
{
    setWindowTitle(T(LangText6000));
    GroupBox_Users->setTitle(T(LangText6001));
    RadioButton_SingleUser->setText(T(LangText6002));
    RadioButton_Class->setText(T(LangText6003));
    RadioButton_AllUsers->setText(T(LangText6010));
    RadioButton_AllStudents->setText(T(LangText6004));
    GroupBox_Exercises->setTitle(T(LangText6012));
    CheckBox_AllExercises->setText(T(LangText6090));
    GroupBox_Results->setTitle(T(LangText6015));
    RadioButton_AllResults->setText(T(LangText6017));
    RadioButton_ResultsSince->setText(T(LangText6091));
    CheckBox_ShowAllAttempts->setText(ReportText(4536, "Show all attempts"));
    CheckBox_OnlyTutorResults->setText(ReportText(4537, "Show only course results"));
    Button_Preview->setText(T(LangText6022));
    // The "..." marks that Print opens a print dialog first.
    Button_Print->setText(T(LangText6024) + QStringLiteral("..."));
    Button_Close->setText(T(LangText95));
    Label_NoPrinter->setText(T(LangText6052));
    for (int n = 1; n <= 12; ++n)
        ExerciseBoxes[size_t(n)]->setText(T(ExerciseNames[ExerciseListOrder[n]]));
}

// Resets the texts, the caller's exercise and the user choice; dates and option boxes keep what
// the last use left.
void TReports::Prepare(int exercise, bool allUsers)
{
    ApplyTexts();
    AllUsers = allUsers;
    Exercise = exercise;
    // Without a printer the report can still be looked at and printed to a PDF file.
    Label_NoPrinter->setVisible(!Probe()());
    // Same sequence as the export dialog: the all box is set with its handler muted, then one
    // explicit call ticks all boxes (exercise 0) or only the caller's exercise when none is
    // ticked.
    Updating = false;
    CheckBox_AllExercises->setTristate(Exercise != 0);
    CheckBox_AllExercises->setCheckState(Exercise != 0 ? Qt::PartiallyChecked : Qt::Checked);
    Updating = true;
    CheckBox_AllExercisesClick();
    CheckBox1Click(); // boxes kept ticked from an earlier use: the all box shows them as they are
    // The report is always for one user here; the users group stays hidden and disabled.
    RadioButton_SingleUser->setChecked(true);
    GroupBox_Users->setEnabled(false);
    GroupBox_Users->setVisible(false);
    // Shrinks the dialog to its contents, which changed when the users group was hidden or the
    // notice shown.
    adjustSize();
    // Where it was left (on a larger screen, or in a smaller font), whole on this screen.
    PlaceOnScreen(*this);
}

void TReports::showEvent(QShowEvent* event)
{
    // Shown follows visibility, set on each show and cleared on each hide.
    Shown = true;
    QDialog::showEvent(event);
}

void TReports::hideEvent(QHideEvent* event)
{
    Shown = false;
    QDialog::hideEvent(event);
}

void TReports::CheckBox_AllExercisesClick()
{
    if (!Updating)
        return;
    // Cleared while the helper sets the boxes, so their stateChanged signals do not call
    // CheckBox1Click back.
    Updating = false;
    AllExercisesBoxChanged(*CheckBox_AllExercises, ExerciseBoxes, Exercise);
    Updating = true;
}

void TReports::CheckBox1Click()
{
    // The boxes act only while the dialog is shown (and when a test drives it).
    if (!Updating)
        return;
    Updating = false;
    ExerciseBoxChanged(*CheckBox_AllExercises, ExerciseBoxes, Exercise);
    Updating = true;
}

// Fills Report from the dialog's choices; false when no user is found or, with the users list in
// use, none is chosen.
bool TReports::PrepareReport()
{
    TReportSelection sel;
    // The logged-in user, replaced below by the one chosen in the list when AllUsers is set.
    TUserInfo* user = CurrentUser.get();
    if (AllUsers) {
        if (ComboBox_SingleUser->currentIndex() < 0) {
            ComboBox_SingleUser->setFocus();
            MessageBox(LangText4108, LangText5007, MsgButtons::Ok);
            return false;
        }
        for (const auto& [name, info] : UserList)
            if (info && info->Rec.UserId == ComboBox_SingleUser->currentData().toInt())
                user = info;
    }
    if (!user)
        return false;
    // The user's statistics are recalculated before the report is filled.
    CalcUserStatistics(*user, true);
    sel.Users.push_back(user);

    // Starts from an empty document so nothing from the previous report carries over.
    Report = TReportDocument{};
    Report.Title = T(LangText6030);
    Report.PrintDate = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // The report covers one user, so the count is always 1.
    Report.UserCount = T(LangText6034) + QStringLiteral(": 1");
    if (RadioButton_ResultsSince->isChecked()) {
        const QDate d = DateTimePicker1->date();
        // The picked date as a day count; the selection line names that date and today in the
        // system's short format.
        sel.Since = EncodeDate(d.year(), d.month(), d.day());
        Report.Selection = T(FormatLanguageText(
            LangText6018, {ShortDate(d).toStdString(), ShortDate(QDate::currentDate()).toStdString()}));
    } else {
        // 1.0 stands for all results: in this day count it lies before any real result date.
        sel.Since = 1.0;
        Report.Selection = RadioButton_AllResults->text();
    }
    sel.ShowAllAttempts = CheckBox_ShowAllAttempts->isChecked();
    sel.OnlyTutorResults = CheckBox_OnlyTutorResults->isChecked();
    // Each ticked option is added in brackets, e.g. "All results (Show all attempts)".
    if (sel.ShowAllAttempts)
        Report.Selection += QStringLiteral(" (") + CheckBox_ShowAllAttempts->text() + QLatin1Char(')');
    if (sel.OnlyTutorResults)
        Report.Selection += QStringLiteral(" (") + CheckBox_OnlyTutorResults->text() + QLatin1Char(')');
    // Exercises are taken in list order, each with its box's text as title.
    for (int n = 1; n <= 12; ++n)
        if (ExerciseBoxes[size_t(n)]->isChecked()) {
            sel.Exercises.push_back(ExerciseListOrder[n]);
            sel.ExerciseTitles.push_back(ExerciseBoxes[size_t(n)]->text());
        }
    // With exactly one exercise its title heads the results columns.
    if (sel.Exercises.size() == 1)
        Report.ExerciseTitleHeader = sel.ExerciseTitles[0];
    // Without an exercise the page says why it lists nothing, where the results would stand.
    if (sel.Exercises.empty()) {
        Report.Selection.clear();
        // The English fallback applies when the language file has no text for this entry.
        Report.NoExercise = LangText6054.empty() ? QStringLiteral("No exercise is ticked.") : T(LangText6054);
    }
    Report.HeadDate = ReportText(4500, "Date");
    Report.HeadTime = ReportText(4502, "Time");
    Report.HeadLevel = ReportText(4506, "Lesson");
    Report.HeadCorrect = T(LangText230) + QLatin1Char('/') + ReportText(4508, "Score");
    Report.HeadDuration = ReportText(4504, "Duration");
    Report.HeadAttempts = ReportText(4507, "Attempts");
    // Both formats take the printf-style arguments shown in their fallbacks; the fallbacks apply
    // when the language file lacks the entries.
    Report.LessonFormat = LangText6014.empty() ? std::string("%s, lesson %d: %s") : LangText6014;
    Report.PageFormat = LangText6020.empty() ? std::string("Page %d of %d") : LangText6020;
    FillReportUsers(Report, sel);
    // The user band's class label.
    for (TReportUser& u : Report.Users)
        if (!u.ClassName.isEmpty())
            u.ClassName = RadioButton_Class->text() + QLatin1Char(' ') + u.ClassName;
    return true;
}

void TReports::Button_PreviewClick()
{
    if (!PrepareReport())
        return;
    // The previewer is made once and kept; a constructor exception shows a message and nothing is
    // previewed.
    TPreviewer* previewer = PreviewerInstance();
    if (!previewer) {
        try {
            previewer = &KeepDialog(new TPreviewer(nullptr));
        } catch (const std::exception& e) {
            ShowMessage(std::string("error initializing Preview form\n") + e.what());
            return;
        }
    }
    // ShowReport runs the preview modally and returns when it closes.
    previewer->ShowReport(*this);
}

void TReports::Button_PrintClick()
{
    // 0, 0 asks for the whole report, with no page range preselected.
    if (PrepareReport())
        PrintReport(0, 0);
}

// fromPage above 0 preselects a page range in the print dialog; the preview passes 1 and its page
// count.
void TReports::PrintReport(int fromPage, int toPage)
{
    QPrinter& printer = ReportPrinter();
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The page count limits the range the dialog accepts.
    const int pages = CountReportPages(Report);
    dialog.setMinMax(1, pages);
    if (fromPage > 0)
        dialog.setFromTo(fromPage, toPage);
    printer.setPrintRange(fromPage > 0 ? QPrinter::PageRange : QPrinter::AllPages);
    // A cancelled dialog prints nothing.
    if (ExecModal("PrintDialog1", [&] { return dialog.exec() == QDialog::Accepted ? 1 : 2; }) != 1)
        return;
    // Read after the dialog, since the user may have switched between all pages and a range.
    const bool range = printer.printRange() == QPrinter::PageRange;
    // The page layout is the report's whatever the dialog's paper choice.
    printer.setPageLayout(QPageLayout(printer.pageLayout().pageSize(), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    // 0, 0 prints every page; otherwise only the range the dialog returned.
    PaintReport(Report, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

// ---------------------------------------------------------------- the preview

TPreviewer::TPreviewer(QWidget* parent)
    : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TPreviewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(20, 20));
    layout->addWidget(ToolBar);
    Printer = &ReportPrinter();
    // The preview draws on the shared report printer, so the page size and margins set there also
    // shape the preview.
    QRPreview1 = new QPrintPreviewWidget(Printer, this);
    layout->addWidget(QRPreview1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);
    layout->addWidget(StatusBar1);

    QStyle* st = style();
    // The desktop's icons where its theme has them, else the style's own.
    auto action = [&](const char* theme, QStyle::StandardPixmap icon, const QString& text) {
        return new QAction(QIcon::fromTheme(QString::fromLatin1(theme), st->standardIcon(icon)), text, this);
    };
    // The theme's printer icon where there is one, else the one drawn by PrinterIcon.
    Action_Print = new QAction(QIcon::fromTheme(QStringLiteral("document-print"), PrinterIcon()),
                               QStringLiteral("Print"), this);
    Action_Print->setShortcut(QKeySequence::Print);
    Action_Close = action("window-close", QStyle::SP_DialogCloseButton, QStringLiteral("Close"));
    Action_Zoom100 = action("zoom-original", QStyle::SP_FileDialogContentsView, QStringLiteral("100%"));
    Action_FitWidth = action("zoom-fit-width", QStyle::SP_ToolBarHorizontalExtensionButton,
                             QStringLiteral("Fit width"));
    Action_FitPage = action("zoom-fit-best", QStyle::SP_FileDialogDetailedView, QStringLiteral("Fit page"));
    Action_First = action("go-first", QStyle::SP_MediaSkipBackward, QStringLiteral("First page"));
    Action_Previous = action("go-previous", QStyle::SP_MediaSeekBackward, QStringLiteral("Previous page"));
    Action_Next = action("go-next", QStyle::SP_MediaSeekForward, QStringLiteral("Next page"));
    Action_Last = action("go-last", QStyle::SP_MediaSkipForward, QStringLiteral("Last page"));
    Action_Previous->setShortcut(Qt::Key_PageUp);
    Action_Next->setShortcut(Qt::Key_PageDown);
    Action_First->setShortcut(Qt::CTRL | Qt::Key_Home);
    Action_Last->setShortcut(Qt::CTRL | Qt::Key_End);

    // Editable so a zoom can be typed; NoInsert keeps typed values out of the list, so "Fit width"
    // and "Fit page" stay at items 7 and 8.
    TBXComboBoxItem1 = new QComboBox(this);
    TBXComboBoxItem1->setEditable(true);
    TBXComboBoxItem1->setInsertPolicy(QComboBox::NoInsert);
    TBXComboBoxItem1->setMinimumContentsLength(9);
    for (int z : kZoomSteps)
        TBXComboBoxItem1->addItem(QString::number(z) + QLatin1Char('%'));
    TBXComboBoxItem1->addItem(QStringLiteral("Fit width"));
    TBXComboBoxItem1->addItem(QStringLiteral("Fit page"));

    ToolBar->addAction(Action_Print);
    ToolBar->addAction(Action_Close);
    ToolBar->addSeparator();
    ToolBar->addWidget(TBXComboBoxItem1);
    ToolBar->addAction(Action_Zoom100);
    ToolBar->addAction(Action_FitPage);
    ToolBar->addAction(Action_FitWidth);
    ToolBar->addSeparator();
    ToolBar->addAction(Action_First);
    ToolBar->addAction(Action_Previous);
    ToolBar->addAction(Action_Next);
    ToolBar->addAction(Action_Last);
    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    file->addAction(Action_Print);
    file->addAction(Action_Close);
    QMenu* view = menu->addMenu(QStringLiteral("&View"));
    view->addAction(Action_Zoom100);
    view->addAction(Action_FitWidth);
    view->addAction(Action_FitPage);
    view->addSeparator();
    view->addAction(Action_First);
    view->addAction(Action_Previous);
    view->addAction(Action_Next);
    view->addAction(Action_Last);

    // Called each time the preview is rebuilt; PaintReport's page count is kept, and nothing is
    // painted while no report dialog is attached.
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        if (Reports)
            PageCount = PaintReport(Reports->Document(), *printer);
    });
    connect(QRPreview1, &QPrintPreviewWidget::previewChanged, this, [this] { UpdatePageState(); });
    connect(Action_Close, &QAction::triggered, this, &QDialog::accept);
    // Printing from the preview offers pages 1 to PageCount in the print dialog.
    connect(Action_Print, &QAction::triggered, this, [this] {
        if (Reports)
            Reports->PrintReport(1, PageCount);
    });
    connect(Action_Zoom100, &QAction::triggered, this, [this] { ApplyZoomText(QStringLiteral("100%")); });
    // The fit entries pass the combo's own texts, which ApplyZoomText compares against, so this
    // works in any language.
    connect(Action_FitWidth, &QAction::triggered, this, [this] { ApplyZoomText(TBXComboBoxItem1->itemText(7)); });
    connect(Action_FitPage, &QAction::triggered, this, [this] { ApplyZoomText(TBXComboBoxItem1->itemText(8)); });
    connect(Action_First, &QAction::triggered, this, [this] {
        QRPreview1->setCurrentPage(1);
        UpdatePageState();
    });
    connect(Action_Previous, &QAction::triggered, this, [this] {
        if (QRPreview1->currentPage() > 1)
            QRPreview1->setCurrentPage(QRPreview1->currentPage() - 1);
        UpdatePageState();
    });
    connect(Action_Next, &QAction::triggered, this, [this] {
        if (QRPreview1->currentPage() < PageCount)
            QRPreview1->setCurrentPage(QRPreview1->currentPage() + 1);
        UpdatePageState();
    });
    connect(Action_Last, &QAction::triggered, this, [this] {
        QRPreview1->setCurrentPage(PageCount);
        UpdatePageState();
    });
    connect(TBXComboBoxItem1, &QComboBox::activated, this,
            [this](int index) { ApplyZoomText(TBXComboBoxItem1->itemText(index)); });
    connect(TBXComboBoxItem1->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ApplyZoomText(TBXComboBoxItem1->currentText()); });

    // The last place and size (the place is the frame's); else a page's width at 100 %, as tall as
    // the screen allows, in the middle of it. At each showing the window is fitted into the screen.
    const TFormRect& r = Settings.FormRects[7];
    // A stored size under 400 by 300 counts as none: then up to 920 by 1100, kept 40 and 80 pixels
    // inside the screen, centred; 1280 by 1024 stands in when there is no primary screen.
    if (r.Width < 400 || r.Height < 300) {
        const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, 1280, 1024);
        const QSize size(std::min(920, area.width() - 40), std::min(1100, area.height() - 80));
        const QRect place = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area);
        resize(place.size());
        move(place.topLeft());
    } else {
        resize(r.Width, r.Height);
        move(r.Left, r.Top);
    }
    // State 2 means the preview was left maximized.
    if (r.State == 2)
        setWindowState(Qt::WindowMaximized);
    KeepOnScreenWhenShown(*this);
}

// Sets the preview's zoom from a typed or chosen text; true when the text was understood.
bool TPreviewer::ApplyZoomText(const QString& typed)
{
    QString text = typed.trimmed();
    if (text == TBXComboBoxItem1->itemText(7)) {
        QRPreview1->setZoomMode(QPrintPreviewWidget::FitToWidth);
    } else if (text == TBXComboBoxItem1->itemText(8)) {
        QRPreview1->setZoomMode(QPrintPreviewWidget::FitInView);
    } else {
        // A bare number is taken as percent, e.g. "150" becomes "150%" and gives factor 1.5.
        if (!text.contains(QLatin1Char('%')))
            text += QLatin1Char('%');
        QString number = text;
        // Only the first '%' is removed, so any other character left makes toInt fail.
        number.remove(number.indexOf(QLatin1Char('%')), 1);
        bool ok = false;
        const int zoom = number.toInt(&ok);
        // Zooms below 5 % or above 1000 % are refused like any other bad text, and the combo shows
        // the zoom in effect again.
        if (!ok || zoom < 5 || zoom > 1000) {
            ShowZoom(); // anything but a whole number is refused
            return false;
        }
        QRPreview1->setZoomMode(QPrintPreviewWidget::CustomZoom);
        QRPreview1->setZoomFactor(zoom / 100.0);
    }
    ShowZoom();
    return true;
}

void TPreviewer::ShowZoom()
{
    switch (QRPreview1->zoomMode()) {
    case QPrintPreviewWidget::FitToWidth:
        TBXComboBoxItem1->setCurrentIndex(7);
        break;
    case QPrintPreviewWidget::FitInView:
        TBXComboBoxItem1->setCurrentIndex(8);
        break;
    default:
        // A free zoom shows as a rounded percent, e.g. factor 0.749 gives "75%".
        TBXComboBoxItem1->setEditText(QString::asprintf("%d%%", int(std::lround(QRPreview1->zoomFactor() * 100))));
    }
}

void TPreviewer::UpdatePageState()
{
    // PageCount is raised to the preview's count when the preview has more; it is never lowered
    // here.
    PageCount = std::max(PageCount, QRPreview1->pageCount());
    const int page = QRPreview1->currentPage();
    // The status line uses the language's page format with the current page and the count, e.g.
    // "Page 2 of 5".
    StatusBar1->showMessage(LanguageToDisplay(FormatLanguageText(LangText6020, {page, PageCount})));
    // First and Previous work from page 2 on; Next and Last up to the page before the last.
    Action_First->setEnabled(page >= 2);
    Action_Previous->setEnabled(page >= 2);
    Action_Next->setEnabled(page < PageCount);
    Action_Last->setEnabled(page < PageCount);
}

// Attaches the report dialog while the preview is open; paint requests and Print use it, and it is
// detached after the modal run.
void TPreviewer::ShowReport(TReports& reports)
{
    Reports = &reports;
    setWindowTitle(T(LangText6030));
    auto text = [](const LangString& t, const char* fallback) {
        return t.empty() ? QString::fromLatin1(fallback) : T(t);
    };
    // The language's fit texts replace items 7 and 8, falling back to English when the language
    // has none.
    TBXComboBoxItem1->setItemText(7, text(LangText6028, "Fit width"));
    TBXComboBoxItem1->setItemText(8, text(LangText6026, "Fit page"));
    Action_Print->setText(text(LangText6024, "Print"));
    Action_Close->setText(text(LangText95, "Close"));
    Action_FitWidth->setText(TBXComboBoxItem1->itemText(7));
    Action_FitPage->setText(TBXComboBoxItem1->itemText(8));
    // Reset before updatePreview, whose paint request sets it to the new report's page count.
    PageCount = 0;
    QRPreview1->updatePreview();
    QRPreview1->setCurrentPage(1);
    // Each showing starts at 100 % on page 1.
    QRPreview1->setZoomMode(QPrintPreviewWidget::CustomZoom);
    QRPreview1->setZoomFactor(1.0);
    ShowZoom();
    UpdatePageState();
    // A maximized window is left as it is; otherwise it is fitted whole onto the screen.
    if (!isMaximized())
        PlaceOnScreen(*this);
    // Once the window has its size, the top of the first page is in view.
    QTimer::singleShot(0, this, [this] {
        QRPreview1->setCurrentPage(1);
        if (auto* view = QRPreview1->findChild<QAbstractScrollArea*>())
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    });
    ExecModal("TPreviewer", [this] { return exec() == QDialog::Accepted ? 1 : 2; });
    // The maximized state is always saved; place and size only when not maximized, so the normal
    // size survives a maximized session.
    TFormRect& r = Settings.FormRects[7];
    r.State = isMaximized() ? 2 : 0;
    if (!isMaximized()) {
        r.Left = x();
        r.Top = y();
        r.Width = width();
        r.Height = height();
    }
    // Detached, so a later paint request does not read the report dialog.
    Reports = nullptr;
}

// ---------------------------------------------------------------- showing the report

TReports* ReportsInstance() { return FindDialog<TReports>(); }
TPreviewer* PreviewerInstance() { return FindDialog<TPreviewer>(); }

// Only the exercise and allUsers are used; false only when the dialog cannot be created.
bool ShowResultsReport(int exercise, bool allUsers, uint8_t /*kind*/, int /*userId*/, int /*classId*/)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TReports* reports = ReportsInstance();
    if (!reports) {
        try {
            reports = &KeepDialog(new TReports(nullptr));
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            ShowMessage(std::string("error initializing Report form\n") + e.what());
            return false;
        }
    }
    reports->Prepare(exercise, allUsers);
    QApplication::restoreOverrideCursor();
    ExecModal("TReports", [reports] { return reports->exec() == QDialog::Accepted ? 1 : 2; });
    // The dialog's place is kept for its next creation.
    Settings.FormRects[6].Left = reports->x();
    Settings.FormRects[6].Top = reports->y();
    return true;
}

} // namespace kv
