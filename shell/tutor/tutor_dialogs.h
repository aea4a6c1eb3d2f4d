#pragma once
// The dialogs of a tutor lesson: the end-of-lesson dialog (TEndTutorLesson), which reports a
// finished lesson and moves the student's lesson counter, and the lesson introduction
// (TTutorLessonIntro), which shows the lesson about to start and lets the student pick another.
#include "core/tutor_progress.h"
#include "platform/runtime.h"

#include <QDialog>

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTextBrowser;

namespace kv {

// A lesson's texts in the language's texts with an English fallback.
QString TutorText(const std::string& text, const char* fallback);
// A language text formatted with its arguments; the fallback when the text is empty or malformed.
QString TutorFormat(const std::string& text, const char* fallback, std::initializer_list<FormatArg> args);
// Links in lesson and tutor descriptions: only http, https and mailto addresses are opened.
bool IsOpenableLink(const QString& link);
// A lesson text for the description label: line-break pairs become "<br>".
QString LessonTextHtml(const std::string& text);

class TEndTutorLesson : public QDialog {
    Q_OBJECT
public:
    explicit TEndTutorLesson(QWidget* parent = nullptr);

    QLabel* Label4 = nullptr;              // result line
    QLabel* Label1 = nullptr;              // advice
    QWidget* PaintBox_Tutorhead = nullptr; // Tag 1: passed
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton_NextLesson = nullptr;
    QRadioButton* RadioButton_RepeatLesson = nullptr;
    QRadioButton* RadioButton_PreviousLesson = nullptr;
    QPushButton* Button_Continue = nullptr;
    QPushButton* Button_Close = nullptr;

    // Fills the dialog for a finished lesson (score in percent) and returns the verdict.
    // tutorCompleted: the last lessons of the tutor's other exercises are passed too (the headline of
    // a passed last lesson says the tutor, else the exercise, is completed).
    TEndLessonVerdict Prepare(int score, int lesson, int lessonCount, int passMark, int repeatMark,
                              bool tutorCompleted = true);
    // The modal result Continue gives: 9 previous, 10 repeat, 11 next.
    int ContinueResult() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the end-of-lesson dialog for the current lesson of exercise (created on first use) and moves
// the logged-in user's lesson counter as the student chose. Returns the modal result: 9, 10 or 11
// (continue), 2 (close: the student leaves the tutor).
int ShowEndTutorLesson(int score, int exercise, QWidget* parent);
// The dialog of the last ShowEndTutorLesson (null before the first).
TEndTutorLesson* EndTutorLessonDialog();

class TTutorLessonIntro : public QDialog {
    Q_OBJECT
public:
    explicit TTutorLessonIntro(QWidget* parent = nullptr);
    ~TTutorLessonIntro() override;

    bool AllowChange = true;
    int Lesson = 1;
    int Exercise = 0;

    QLabel* Label_Header = nullptr;
    QLabel* Label_LessonTitle = nullptr;
    QWidget* PaintBox_Tutorhead = nullptr;
    QTextBrowser* Label_Description = nullptr;
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button2 = nullptr; // change tutor
    QGroupBox* GroupBox1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* Label3 = nullptr;

    // The main window's change-tutor command (Button2).
    std::function<void()> ChangeTutor;
    // What happens when the student chose another lesson or tutor (the main window stores results,
    // resets the screen, sets the counter and applies the lesson).
    std::function<void(int exercise, int lesson)> LessonChosen;

    // Shows the introduction modally for exercise's current lesson.
    void Show(bool allowChange, int exercise);
    void SetExercise(int exercise);
    void ShowLesson();
    void SetFonts(const QFont& font);
    // After the dialog closed: the chosen lesson or tutor differs from the one it opened with.
    void Finish();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int startLesson_ = 0;
    std::string startTutor_;
};

// The introduction, created at start-up by the main window.
TTutorLessonIntro* TutorLessonIntro();
void SetTutorLessonIntro(TTutorLessonIntro* intro);

} // namespace kv

namespace kv {

// Chooses another tutor file; the chosen file in stored form. Tests replace the chooser.
extern std::function<bool(std::string& file)> TutorFileChooser;
bool ChooseTutorFile(std::string& file);

} // namespace kv
