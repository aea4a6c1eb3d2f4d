#pragma once
// Short tips shown where a user first needs them, each of which the user can hide for good (its
// bit in the settings' ShownTips is cleared), and free texts with links in the same window.
//
// Texts use a small markup: "<br>" a line break, "<p>" a paragraph, "<b>".."</b>" bold and
// "<link>".."</link>" a link whose text is opened when clicked: a web address in the browser, a text
// with "@" as a new e-mail to that address. Anything else (local files, programs) is not opened.
#include <QDialog>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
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
// Shows plain tip tipNo beside the exercise (at the lower right of `beside`) without stopping it:
// the window is not modal and never takes the keyboard, so keys and clicks still reach the exercise.
// Same conditions as ShowTip; ticking the box and closing clears the tip's bit. True when shown.
bool ShowTipAside(uint8_t tipNo, QWidget* beside);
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

// Where a tip of size stands beside the exercise page (screen coordinates of its top left corner):
// clear of the controls of the question and of the feedback below them, where the page has room.
QPoint AsidePlace(const QWidget& page, QSize size);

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
    void ShowAside(uint8_t tipNo, QWidget* beside);
    void ExecuteMessage(const QString& markup);
    // Fits the window's height to its text (the form's show handler).
    void FitToText();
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
    bool event(QEvent* e) override;

private:
    void SetMarkup(const QString& markup);
    void Render();
    void PrepareTip(uint8_t tipNo, bool asQuestion);
    void SetAside(bool aside);
    void AsideClosed();
    int RunModal();
    int asideTip_ = -1;
    bool showing_ = false;
    QWidget* beside_ = nullptr;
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
