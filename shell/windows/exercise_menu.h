#pragma once
// TMenuDialog: the exercise menu, the program's start page. On one centred plate it offers the five
// training modes, the twelve exercise buttons, an information board that scrolls the introduction
// (and shows a button's description while the pointer rests on it) and Begin.
#include "core/tutor.h"

#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QLabel;
class QPainter;
class QPushButton;
class QTimer;
class QToolButton;

namespace kv {

class TKvintarisMain;
class TQBCbRbHost;
class TQBRadioButton;
class TQBOwnerDrawnControl;

// The word wrap of the board: words are cut at blanks (a run of blanks puts the extra blanks in front
// of the next word); a line holds words while line + " " + word measures at most `limit`.
void WrapInfoText(const QString& text, QStringList& lines, bool addBlankFirst,
                  const std::function<int(const QString&)>& measure, int limit);
// The introduction from its paragraphs 0..10: paragraph 0 as one line, then each non-empty paragraph
// after one empty line, cut at "<br>" and wrapped. `stopLine` is set to the line count before
// paragraph 8; paragraphs 1..10 are emptied.
void BuildInfoLines(std::array<std::string, 11>& paragraphs, QStringList& lines, int& stopLine,
                    const std::function<int(const QString&)>& measure, int limit);

// The pictures of the menu (the menu's PngImages): 0..11 the exercises, 12 the plate, 13 the board,
// 14 a heading extension, 15 and 16 the shadows; drawn for the given device pixel ratio.
QPixmap MenuPicture(int index, qreal devicePixelRatio = 1.0);

class TMenuDialog : public QWidget {
    Q_OBJECT
public:
    explicit TMenuDialog(TKvintarisMain* main, QWidget* parent = nullptr);
    ~TMenuDialog() override;

    // ---- fields
    std::function<void()> TrainingModeChosen; // after a training mode was chosen (the window's title)
    int TrainingMode = 3;                     // 0 standard, 1 jazz, 2 other tutor, 3 customised, 4 setup file
    QStringList InfoLines;
    QStringList HoverLines;
    int StopLine = 0;
    int TopLine = 0;
    int ScrollOffset = 0;
    int LineHeight = 10;
    int HoverTag = 0;
    std::array<QToolButton*, 13> ExerciseButtons{};       // [1..12]
    std::array<TQBRadioButton*, 5> TrainingModeButtons{}; // by training mode
    std::array<TTutorHeader, 3> TutorHeaders;
    std::array<bool, 3> TutorHeaderRead{};
    // The three course modes named whole, as the window's title names them (their buttons may have
    // to shorten them).
    std::array<QString, 3> TrainingModeTitles;

    // ---- controls
    QWidget* PaintBox4 = nullptr; // the plate
    QWidget* PaintBox_RigthShaddow = nullptr;
    QWidget* PaintBox_BottomShaddow = nullptr;
    QLabel* Label_TrainingMode = nullptr;
    QLabel* Label_ExerciseArea = nullptr;
    QWidget* Panel_TrainingMode = nullptr;
    QWidget* Panel_ExerciseArea = nullptr;
    TQBRadioButton* RadioButton_StandardTutor = nullptr;
    TQBRadioButton* RadioButton_JazzTutor = nullptr;
    TQBRadioButton* RadioButton_OtherTutor = nullptr;
    TQBRadioButton* RadioButton_CustomExSetup = nullptr;
    TQBRadioButton* RadioButton_LoadExSetup = nullptr;
    QToolButton* SpeedButton1 = nullptr; // another tutor
    QToolButton* SpeedButton2 = nullptr; // load an exercise setup
    TQBCbRbHost* QBCbRbHost1 = nullptr;
    QWidget* PaintBox_InfoBoard = nullptr;
    QLabel* Label_WhatExerciseToChoose = nullptr;
    QPushButton* Button_Begin = nullptr;
    QTimer* Timer_PageScroller = nullptr;

    // ---- operations
    void BuildInfoBoard();
    void ClearInfoLines() { InfoLines.clear(); }
    void SetInfoBoardFont(const QFont& font);
    void StartInfoBoard();
    void StopIntroSound();
    void RefreshTrainingModes();
    void SelectTrainingMode();
    // A training mode's name as the window's title shows it: whole.
    QString TrainingModeTitle(int mode) const;
    void UpdateExerciseButtons(int kind);
    void Speed1Click();
    void Button_BeginClick();
    void RadioButton_StandardTutorClick(TQBOwnerDrawnControl* sender);
    void Timer_PageScrollerTimer();
    void Hover(int tag);
    void FormResize();
    void FormDeactivate();
    // Whether the scroll timer runs (the board scrolls).
    bool Scrolling() const;
    // The board as it is drawn now.
    QPixmap RenderBoard() const;
    void PaintBoard(QPainter& painter) const;
    // The first exercise whose button is down (0 none).
    int ChosenExercise() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void RegisterLanguageTargets();
    int Measure(const QString& text) const;
    // The introduction wrapped again in the board's font, as far as it has scrolled.
    void RewrapInfoBoard();
    // StopLine on the last non-empty line when it is 0 or beyond the text.
    void SettleStopLine();
    // The description of the control under the pointer (HoverTag >= 1), wrapped into HoverLines.
    void WrapHoverText();
    // The introduction's lines drawn once, for the scrolling to copy from.
    const QPixmap& IntroductionStrip(qreal dpr) const;
    // The board's picture over the plate beneath it, for the board to paint all of its pixels.
    const QPixmap& BoardUnderlay(qreal dpr) const;
    TKvintarisMain* main_;
    int scrollTimerTag_ = 0; // 1 once the board has been started
    QFont boardFont_;
    mutable QPixmap strip_;
    mutable QStringList stripLines_;
    mutable QFont stripFont_;
    mutable int stripLineHeight_ = 0;
    mutable qreal stripDpr_ = 0;
    mutable QPixmap underlay_;
    mutable QPoint underlayAt_;
    mutable qreal underlayDpr_ = 0;
    std::array<std::string, 11> paragraphs_;
    QString noLessonsHint_ = QStringLiteral("This course has no lessons for this exercise.");
};

} // namespace kv
