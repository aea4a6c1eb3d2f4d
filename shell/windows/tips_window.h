#pragma once
// Short tips shown where a user first needs them, each of which the user can hide for good (its
// bit in the settings' ShownTips is cleared), and free texts with links in the same window.
//
// Texts use a small markup: "<br>" a line break, "<p>" a paragraph, "<b>".."</b>" bold and
// "<link>".."</link>" a link whose text is opened when clicked: a web address in the browser, a text
// with "@" as a new e-mail to that address. Anything else (local files, programs) is not opened.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kv {

// Tips with a fixed place: after new sound devices or a new sound-card delay, in the melody options,
// and the welcome on the exercise menu.
inline constexpr uint8_t DevicesTip = 0;
inline constexpr uint8_t MelodyOptionsTip = 2;
inline constexpr uint8_t WelcomeTip = 11;
// The bit of ShownTips that marks a set of tip bits in the numbering above (the default and the
// reset of the settings leave it clear; tips 0..11 use bits 0..11).
inline constexpr uint32_t TipBitsSettled = 1u << 31;
// Brings a set of tip bits written before the welcome had a number of its own into the numbering
// above: the welcome's bit 0 moves to bit WelcomeTip, and tip 0 (never shown then) is still to be
// shown. A settled set is left as it is.
void SettleTipBits(uint32_t& shownTips);

// Shows tip tipNo (0..11) when its bit in Settings.ShownTips is set, its text (TipTexts) is not
// empty and the tips window is not already showing; otherwise returns defaultResult at once.
// A question returns True when the user pressed OK; a plain tip True when the "hide" box was left
// unticked. Ticking the box clears the tip's bit.
bool ShowTip(uint8_t tipNo, bool asQuestion, bool defaultResult);
// Shows plain tip tipNo beside the exercise page `beside` without stopping it: the window is not
// modal and never takes the keyboard, so keys and clicks still reach the exercise. It stands where it
// covers nothing of the page (AsidePlace), and moves when the page changes under it. Same conditions
// as ShowTip, and a place must be free; ticking the box and closing clears the tip's bit. True when
// shown.
bool ShowTipAside(uint8_t tipNo, QWidget* beside);
// The property (true) of a widget of the window that a tip beside the exercise never covers.
inline constexpr const char* KeepClearOfTips = "KeepClearOfTips";
// Whether tip tipNo is one of the twelve, still to be shown and has a text.
bool TipWanted(uint8_t tipNo);
// The tip shown beside the exercise while it is showing, else -1.
int TipShownAside();
// Closes the tip beside the exercise, if one is shown, as its Close button does.
void CloseTipAside();
// Whether plain tip tipNo speaks of exercise 1..12 (the answer-button tip of a pitch screen is no
// use on a rhythm screen).
bool TipSpeaksOfExercise(int tipNo, int exercise);
// Shows text (language bytes, in the markup above) with a close button only, unless the window is
// already showing.
void ShowTipMessage(const std::string& text);

// What a tip beside the exercise page must not cover (screen coordinates): everything the page shows
// (answer buttons, staff, fretboard, piano, question commands, the verdict), but not an empty label
// nor what merely holds the page.
std::vector<QRect> AsidePageParts(const QWidget& page);
// Where a tip beside the exercise page stands (screen coordinates), in the first of its sizes that
// finds room: the lowest and then rightmost place clear of the page's parts, on the page; else in the
// window clear of the page and of the window's controls (menu bar, toolbar buttons); else beside the
// window on the screen; else over the fewest of the window's controls. Nothing when every place
// would cover the page.
std::optional<QRect> AsidePlace(const QWidget& page, const std::vector<QSize>& sizes);

// The forms of the tips window: the standard one (the box and the buttons in a panel at the foot),
// and the two low ones a tip beside the exercise may take where that finds no room (the box and the
// button in a column at the right, or in a row under the text).
enum class TipShape { Standard, Side, Under };

// The markup as rich text; link n gets the address "n" (its text is links[n]).
QString TipMarkupToHtml(const QString& markup, std::vector<QString>* links = nullptr, int clickedMask = 0,
                        int hoveredLink = -1);
// What a clicked link text opens: an http(s) address (a "www." text gets "http://"), a mailto
// address for a text with "@", or an empty URL (nothing is opened).
QUrl TipLinkTarget(const QString& linkText);
// Replaces how a link target is opened (tests); an empty function restores the desktop's opener.
void SetTipLinkOpener(std::function<void(const QUrl&)> opener);

class TTipform : public QDialog {
    Q_OBJECT
public:
    explicit TTipform(QWidget* parent = nullptr);

    bool ExecuteTip(uint8_t tipNo, bool asQuestion);
    // False when no place is free beside the page (nothing is shown).
    bool ShowAside(uint8_t tipNo, QWidget* beside);
    void ExecuteMessage(const QString& markup);
    // Fits the window's height to its text (the form's show handler).
    void FitToText();
    // The size of each form for the text shown, and the sizes a tip beside the exercise tries.
    QSize StandardSize() const;
    QSize ShapeSize(TipShape shape) const;
    std::vector<QSize> AsideSizes() const;
    TipShape Shape() const { return shape_; }
    void LinkClick(const QString& linkText);
    int AsideTip() const { return asideTip_; }
    // True while a tip or message shows (modally or beside an exercise).
    bool Showing() const { return showing_; }

    QWidget* PaintBox_HintLamp;
    QLabel* JvLinkLabel1;
    QWidget* Panel_bottom;
    QCheckBox* CheckBox_HideTip;
    QPushButton* Button_Ok;
    QPushButton* Button_Cancel;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int LabelHeight(int width) const;
    int ButtonColumn() const;
    void LayOut(TipShape shape);
    TipShape ShapeOfSize(QSize size) const;
    QWidget* AsidePage() const;
    void RePlaceAside();
    void PlaceAside(const QRect& place, const QWidget& page);
    void SetMarkup(const QString& markup);
    void Render();
    void PrepareTip(uint8_t tipNo, bool asQuestion);
    void SetAside(bool aside);
    void AsideClosed();
    int RunModal();
    int asideTip_ = -1;
    bool showing_ = false;
    TipShape shape_ = TipShape::Standard;
    bool rePlacePending_ = false;
    QPointer<QWidget> beside_;
    QWidget* line_ = nullptr;
    QRect okPlace_, cancelPlace_;
    QRect ownerPlace_; // where the window the tip stands beside stood when the tip was placed
    QString markup_;
    std::vector<QString> links_;
    int clickedLinks_ = 0;
    int hoveredLink_ = -1;
};

// The window, once made (first use of ShowTip or ShowTipMessage); it lives as long as the program.
TTipform* TipformInstance();
// True while the window is showing.
bool TipformShowing();

} // namespace kv
