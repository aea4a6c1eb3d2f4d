/*
 * Builds and runs the two tutor-lesson dialogs and the text helpers they share. ShowEndTutorLesson
 * reads the user's lesson counter for an exercise, lets Prepare fill the end-of-lesson dialog from
 * JudgeTutorLesson's verdict, runs it modally and moves the counter by the student's choice. The
 * introduction is driven through Show: SetExercise loads the counter and slider range from the
 * global LessonLists, ShowLesson renders the chosen lesson, and after the modal run Finish hands a
 * changed lesson or tutor to the LessonChosen callback. Both read the shared CurrentUser,
 * LessonLists and TutorHeader, and the introduction is reached through g_intro.
 */
#include "shell/tutor/tutor_dialogs.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/dialogs.h"
#include "shell/windows/file_chooser.h"
#include "shell/tutor/tutor_pictures.h"
#include "shell/windows/program_dialogs.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

// An empty language text falls back to the English literal, taken as UTF-8 without the language
// conversion.
QString TutorText(const std::string& text, const char* fallback)
{
    return text.empty() ? QString::fromUtf8(fallback) : LanguageToDisplay(text);
}

// Three tries in order: the language text formatted, then the fallback formatted with the same
// arguments, then the fallback as it is. Any std::exception from Format moves on to the next try,
// so a translation whose placeholders don't match the arguments still gives a readable caption.
QString TutorFormat(const std::string& text, const char* fallback, std::initializer_list<FormatArg> args)
{
    if (!text.empty()) {
        try {
            return LanguageToDisplay(Format(text, args));
        } catch (const std::exception&) { }
    }
    try {
        return QString::fromStdString(Format(fallback, args));
    } catch (const std::exception&) {
        return QString::fromUtf8(fallback);
    }
}

bool IsOpenableLink(const QString& link)
{
    const QUrl url(link.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

// Only CR LF pairs become <br>; a lone LF stays, and the rest reaches the browser unchanged as
// HTML.
QString LessonTextHtml(const std::string& text)
{
    QString html = LanguageToDisplay(text);
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    return html;
}

namespace {

// The tutor's picture in a box of its own.
class TutorHeadBox : public QWidget {
public:
    explicit TutorHeadBox(QWidget* parent, QSize size)
        : QWidget(parent)
    {
        setFixedSize(size);
    }
    // Selects the verdict drawn over the badge, with Plain drawing none; after changing it the
    // widget needs update(), as Prepare calls.
    TutorHeadKind kind = TutorHeadKind::Plain;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        DrawTutorHead(p, rect(), kind);
    }
};

// A caption with the lesson number: formatted when the language text asks for it, else appended.
QString WithLesson(const std::string& text, const char* fallback, int lesson)
{
    // The %d test runs on the displayed text: "Lesson %d" with lesson 3 gives "Lesson 3", while
    // "Next lesson" gives "Next lesson (3)".
    const QString base = TutorText(text, fallback);
    if (base.contains(QLatin1String("%d")))
        return TutorFormat(text, fallback, {lesson});
    return QStringLiteral("%1 (%2)").arg(base).arg(lesson);
}

// Set by SetTutorLessonIntro; the introduction's destructor clears it when it points at that
// dialog.
TTutorLessonIntro* g_intro = nullptr;

// Opens a link of a description: only web and mail addresses.
void OpenDescriptionLink(const QUrl& url)
{
    QString link = url.toString();
    // A bare address with '@' and no ':' gets mailto: in front so it can pass IsOpenableLink; a
    // link that still fails the check is ignored without a message.
    if (!link.contains(QLatin1Char(':')) && link.contains(QLatin1Char('@')))
        link = QStringLiteral("mailto:") + link;
    if (IsOpenableLink(link))
        QDesktopServices::openUrl(QUrl(link));
}

} // namespace

// ---------------------------------------------------------------- end of lesson

namespace {
// Whether the logged-in user has passed the last lesson of every exercise of the loaded tutor other
// than `exercise`, by the results stored for them.
bool OtherExercisesPassed(int exercise)
{
    // With nobody logged in the tutor can't count as completed.
    if (!CurrentUser)
        return false;
    const uint16_t id = CurrentUser->Rec.UserId;
    // Results are loaded only when none are loaded or they belong to another user.
    if (!UserResults || UserResultsOwner != int32_t(id))
        LoadUserResults(id);
    if (!UserResults)
        return false;
    for (int n = 1; n <= 12; ++n) {
        const TLessonList& list = LessonLists[size_t(n)];
        // Exercises with no lessons or a null last lesson are skipped and never block completion;
        // if every other exercise is skipped, the answer is true.
        if (n == exercise || list.empty() || !list.back())
            continue;
        const int last = int(list.size());
        const int passMark = list.back()->Rec.PassMark;
        bool passed = false;
        for (const TResultListEntry& e : *UserResults) {
            if (!e.Info)
                continue;
            const TResultRec& r = e.Info->Rec;
            // Only results of that exercise's last lesson from a tutor with the same title count,
            // and one at or above PassMark is enough; a stored 75 against PassMark 80 does not
            // pass.
            if (r.Exercise != n || r.LessonNumber != last || udata::Get(r.TutorTitle) != TutorHeader.Title)
                continue;
            // Passed as the end of that lesson judged it: on the lesson's percentage, rounded.
            const int percent = ScoreCountsAnswers(n) ? int(CorrectPercentRounded(r.Score, r.Answered)) : r.Score;
            passed = passed || percent >= passMark;
        }
        if (!passed)
            return false;
    }
    return true;
}
} // namespace

// Built once and reused: Prepare refills the texts and radio buttons for each finished lesson.
TEndTutorLesson::TEndTutorLesson(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TEndTutorLesson"));
    setProperty("HelpTopic", QStringLiteral("tutor.html")); // F1: the course page, not the contents
    setWindowTitle(TutorText(LangText4334, "End of lesson"));
    auto* head = new TutorHeadBox(this, QSize(55, 52));
    PaintBox_Tutorhead = head;
    Label4 = new QLabel(this);
    QFont bold = Label4->font();
    bold.setBold(true);
    // The headline is bold and at least 11 points, even when the default font is smaller.
    bold.setPointSizeF(std::max<qreal>(11, bold.pointSizeF()));
    Label4->setFont(bold);
    Label4->setWordWrap(true);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    GroupBox1 = new QGroupBox(this);
    RadioButton_NextLesson = new QRadioButton(GroupBox1);
    RadioButton_RepeatLesson = new QRadioButton(GroupBox1);
    RadioButton_PreviousLesson = new QRadioButton(GroupBox1);
    auto* group = new QVBoxLayout(GroupBox1);
    for (QRadioButton* rb : {RadioButton_NextLesson, RadioButton_RepeatLesson, RadioButton_PreviousLesson})
        group->addWidget(rb);
    Button_Continue = new QPushButton(TutorText(LangText4330, "Continue") + QStringLiteral(" >>"), this);
    Button_Continue->setDefault(true);
    Button_Close = new QPushButton(TutorText(LangText95, "Close"), this);
    // Continue ends the dialog with 9, 10 or 11 from ContinueResult; Close rejects with
    // QDialog::Rejected, which ShowEndTutorLesson turns into 2.
    connect(Button_Continue, &QPushButton::clicked, this, [this] { done(ContinueResult()); });
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(PaintBox_Tutorhead, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(Label4);
    texts->addWidget(Label1);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_Continue);
    buttons->addWidget(Button_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

TEndLessonVerdict TEndTutorLesson::Prepare(int score, int lesson, int lessonCount, int passMark, int repeatMark,
                                           bool tutorCompleted)
{
    // The verdict decides which choices appear, which is preselected and which advice and headline
    // ids apply; the rest of this method maps them onto widgets.
    const TEndLessonVerdict v = JudgeTutorLesson(score, passMark, repeatMark, lesson, lessonCount);
    RadioButton_NextLesson->setVisible(v.NextVisible);
    RadioButton_NextLesson->setText(WithLesson(LangText4325, "Next lesson", lesson + 1));
    RadioButton_RepeatLesson->setText(WithLesson(LangText4326, "Repeat this lesson", lesson));
    RadioButton_PreviousLesson->setVisible(v.PreviousVisible);
    RadioButton_PreviousLesson->setText(WithLesson(LangText4328, "Previous lesson", lesson - 1));
    (v.Choice > 0       ? RadioButton_NextLesson
         : v.Choice < 0 ? RadioButton_PreviousLesson
                        : RadioButton_RepeatLesson)
        ->setChecked(true);
    // The English fallback and the language text are picked by the same id chain and must change
    // together, with 4318 for any other id.
    const char* advice = v.AdviceId == 4314 ? "Well done! You are ready for the next lesson."
        : v.AdviceId == 4312                ? "Congratulations! You have completed every lesson of this exercise."
        : v.AdviceId == 4316 ? "This was difficult. Go back to the previous lesson and practice some more."
                             : "Practice this lesson once more.";
    const std::string& adviceText = v.AdviceId == 4314 ? LangText4314
        : v.AdviceId == 4312                           ? LangText4312
        : v.AdviceId == 4316                           ? LangText4316
                                                       : LangText4318;
    Label1->setText(TutorText(adviceText, advice));
    const std::string scoreText = std::to_string(v.Score) + "%";
    // Id 4320 is tested first; 4322 splits on tutorCompleted into the course or the exercise
    // headline, each with its own language text; any other id gets the plain score line.
    if (v.ResultId == 4320)
        Label4->setText(TutorFormat(LangText4320, "Perfect score: %s in lesson %d!", {scoreText, lesson}));
    else if (v.ResultId == 4322 && tutorCompleted)
        Label4->setText(TutorFormat(LangText4322, "You scored %s in lesson %d and completed the course!",
                                    {std::to_string(score) + "%", lesson}));
    else if (v.ResultId == 4322)
        Label4->setText(TutorFormat(LangText6073,
                                    "You scored %s in lesson %d and completed every lesson of this exercise!",
                                    {std::to_string(score) + "%", lesson}));
    else
        Label4->setText(TutorFormat(LangText4324, "You scored %s in lesson %d.", {scoreText, lesson}));
    // The Tag property and the head's kind both carry the verdict; update() repaints the badge,
    // and adjustSize fits the dialog to the new text lengths.
    PaintBox_Tutorhead->setProperty("Tag", v.Passed ? 1 : 0);
    static_cast<TutorHeadBox*>(PaintBox_Tutorhead)->kind = v.Passed ? TutorHeadKind::Passed : TutorHeadKind::NotPassed;
    PaintBox_Tutorhead->update();
    adjustSize();
    return v;
}

void TEndTutorLesson::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Brought to the front with Continue focused, so Enter continues at once.
    raise();
    activateWindow();
    Button_Continue->setFocus();
}

int TEndTutorLesson::ContinueResult() const
{
    // Previous is tested first, then next; with neither checked the result is 10, repeat.
    if (RadioButton_PreviousLesson->isChecked())
        return 9;
    if (RadioButton_NextLesson->isChecked())
        return 11;
    return 10;
}

TEndTutorLesson* EndTutorLessonDialog() { return FindDialog<TEndTutorLesson>(); }

int ShowEndTutorLesson(int score, int exercise, QWidget* parent)
{
    TEndTutorLesson* dialog = EndTutorLessonDialog();
    // Created before the argument checks, so EndTutorLessonDialog is non-null after the first call
    // even when that call returns 2.
    if (!dialog)
        dialog = &KeepDialog(new TEndTutorLesson(parent));
    if (!CurrentUser || exercise < 1 || exercise > 12)
        return 2;
    TTutorRef& ref = CurrentUser->Rec.Tutor;
    const int lessons = int(LessonLists[size_t(exercise)].size());
    const int lesson = TutorLessonCounter(ref, exercise, lessons);
    // An exercise without lessons ends here, after the counter is asked, so rec below is never
    // read from an empty list.
    if (lessons == 0)
        return 2;
    const TTutorLessonRec& rec = LessonLists[size_t(exercise)][size_t(lesson - 1)]->Rec;
    // The tutor is completed only when the last lesson of every other exercise has been passed too.
    const bool last = score >= rec.PassMark && lesson >= lessons;
    dialog->Prepare(score, lesson, lessons, rec.PassMark, rec.RepeatMark, last && OtherExercisesPassed(exercise));
    const int result = ExecModal("TEndTutorLesson", [dialog] { return dialog->exec(); });
    // 9, 10 and 11 become a move of -1, 0 or +1 lesson; a rejected dialog moves nothing.
    if (result >= 9 && result <= 11)
        MoveTutorLessonCounter(ref, exercise, result - 10, lessons);
    return result == QDialog::Rejected ? 2 : result;
}

// ---------------------------------------------------------------- lesson introduction

TTutorLessonIntro::TTutorLessonIntro(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TTutorLessonIntro"));
    setProperty("HelpTopic", QStringLiteral("tutor.html"));
    auto* head = new TutorHeadBox(this, QSize(55, 52));
    PaintBox_Tutorhead = head;
    Label_Header = new QLabel(this);
    Label_LessonTitle = new QLabel(this);
    Label_LessonTitle->setWordWrap(true);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() + 1);
    Label_Header->setFont(f);
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setBold(true);
    Label_LessonTitle->setFont(f);
    // Link handling is off in the browser, so each click goes through anchorClicked to
    // OpenDescriptionLink, which opens only web and mail links.
    Label_Description = new QTextBrowser(this);
    Label_Description->setOpenLinks(false);
    Label_Description->setOpenExternalLinks(false);
    Label_Description->setFrameShape(QFrame::NoFrame);
    Label_Description->viewport()->setAutoFillBackground(false);
    Label_Description->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; } a { color: blue; }"));
    connect(Label_Description, &QTextBrowser::anchorClicked, this, &OpenDescriptionLink);
    Button_Ok = new QPushButton(QStringLiteral("OK"), this);
    Button_Ok->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Change course"), this);
    GroupBox1 = new QGroupBox(QStringLiteral("Lesson"), this);
    // Registers the change-course caption and the group title in the language table with this
    // dialog as owner, so the destructor can drop both entries.
    LanguageIdentifierTable().Add(LanguageGroupMain, 4302, "TTutorLessonIntro.Button2", PropertyTarget(Button2, "text"),
                                  this);
    LanguageIdentifierTable().Add(LanguageGroupMain, 4303, "TTutorLessonIntro.GroupBox1",
                                  PropertyTarget(GroupBox1, "title"), this);
    // Minimum 1 and page step 1 match lesson numbers; SetExercise sets the maximum for each
    // exercise.
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox1);
    TrackBar1->setMinimum(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setPageStep(1);
    Label3 = new QLabel(GroupBox1);
    Label3->setMinimumWidth(28);
    auto* g = new QHBoxLayout(GroupBox1);
    g->addWidget(TrackBar1, 1);
    g->addWidget(Label3);
    // Moving the slider changes Lesson at once; Finish decides after the dialog closes whether the
    // change is applied.
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        Lesson = v;
        ShowLesson();
    });
    connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
    // After ChangeTutor the lesson lists may belong to another tutor, so SetExercise reloads the
    // counter and slider range before the lesson is shown.
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (ChangeTutor)
            ChangeTutor();
        SetExercise(Exercise);
        ShowLesson();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(PaintBox_Tutorhead, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->addWidget(Label_Header);
    titles->addWidget(Label_LessonTitle);
    top->addLayout(titles, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(GroupBox1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Button_Ok);
    buttons->addWidget(Button2);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(Label_Description, 1);
    layout->addLayout(bottom);
    resize(520, 360);
}

TTutorLessonIntro::~TTutorLessonIntro()
{
    // Drops the language-table targets that point at this dialog's widgets and clears the global
    // pointer if it is this dialog.
    LanguageIdentifierTable().RemoveOwner(this);
    if (g_intro == this)
        g_intro = nullptr;
}

// Header one point above the given font, title two points above and bold, the same steps the
// constructor applies to the default font.
void TTutorLessonIntro::SetFonts(const QFont& font)
{
    QFont h = font;
    h.setPointSizeF(font.pointSizeF() + 1);
    Label_Header->setFont(h);
    QFont t = font;
    t.setPointSizeF(font.pointSizeF() + 2);
    t.setBold(true);
    Label_LessonTitle->setFont(t);
}

void TTutorLessonIntro::SetExercise(int exercise)
{
    Exercise = exercise;
    const int lessons = IsExerciseNumber(exercise) ? int(LessonLists[size_t(exercise)].size()) : 0;
    // Lesson is at least 1 even when there is no user or the counter gives 0.
    Lesson = CurrentUser ? std::max(1, TutorLessonCounter(CurrentUser->Rec.Tutor, exercise, lessons)) : 1;
    setWindowTitle(IsExerciseNumber(exercise) ? LanguageToDisplay(ExerciseNames[exercise]) : QString());
    // The blocker keeps setValue from firing valueChanged, which would run ShowLesson early; the
    // maximum is at least 1 for an exercise with no lessons.
    const QSignalBlocker block(TrackBar1);
    TrackBar1->setMaximum(std::max(1, lessons));
    TrackBar1->setValue(Lesson);
}

void TTutorLessonIntro::ShowLesson()
{
    const int lessons = IsExerciseNumber(Exercise) ? int(LessonLists[size_t(Exercise)].size()) : 0;
    Label_Header->setText(TutorText(LangText4300, "Lesson") + QStringLiteral(" %1 - ").arg(Lesson)
                          + LanguageToDisplay(TutorHeader.Title));
    // A Lesson out of range, as in any exercise without lessons, clears title and description but
    // keeps the header.
    if (Lesson >= 1 && Lesson <= lessons) {
        const TTutorObject& lesson = *LessonLists[size_t(Exercise)][size_t(Lesson - 1)];
        Label_LessonTitle->setText(LanguageToDisplay(udata::Get(lesson.Rec.Name)));
        Label_Description->setHtml(LessonTextHtml(lesson.Text));
    } else {
        Label_LessonTitle->clear();
        Label_Description->clear();
    }
    Label3->setText(QString::number(TrackBar1->value()));
    // Grow (never shrink) so that the text fits.
    const int wanted = Label_Description->document()->size().height() > 0
        ? int(Label_Description->document()->size().height()) + 200
        : height();
    if (wanted > height())
        resize(width(), std::min(wanted, 700));
}

void TTutorLessonIntro::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    Button_Ok->setFocus();
}

void TTutorLessonIntro::Show(bool allowChange, int exercise)
{
    AllowChange = allowChange;
    // With allowChange false, Change course is hidden and the slider disabled, so the student can
    // only read the lesson.
    Button2->setVisible(allowChange);
    TrackBar1->setEnabled(allowChange);
    SetExercise(exercise);
    ShowLesson();
    // Taken after SetExercise, so Finish reports only a change made while the dialog was open.
    startLesson_ = Lesson;
    startTutor_ = TutorFileName;
    // Already in front (a lesson ended while the student had it open): it now shows the lesson, and
    // the student closes it as before.
    if (isVisible())
        return;
    // When the dialog is already visible, the earlier Show's exec is still running, and its Finish
    // later compares against the starting values just stored.
    ExecModal("TTutorLessonIntro", [this] { return exec(); });
    Finish();
}

void TTutorLessonIntro::Finish()
{
    // Nothing is applied when neither the lesson nor the tutor changed, or when no callback is
    // set.
    if ((Lesson != startLesson_ || TutorFileName != startTutor_) && LessonChosen)
        LessonChosen(Exercise, Lesson);
}

TTutorLessonIntro* TutorLessonIntro() { return g_intro; }

void SetTutorLessonIntro(TTutorLessonIntro* intro) { g_intro = intro; }

} // namespace kv

namespace kv {

std::function<bool(std::string& file)> TutorFileChooser;

bool ChooseTutorFile(std::string& file)
{
    // A set TutorFileChooser replaces the file chooser entirely, and its result is returned as
    // given.
    if (TutorFileChooser)
        return TutorFileChooser(file);
    return KVfileChooser().Execute(true, file);
}

} // namespace kv
