#pragma once
// The commands of the main window that belong to the program as a whole: the toolbar views, the
// MIDI reset commands, the update check, the support page, the suggestions mail and Exit. The
// desktop's browser and mail program are reached through one launcher that tests replace.
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>

namespace kv {

class TKvintarisMain;

// The maker's addresses.
extern const char* const MakerWebSite;    // the update and support pages live here
extern const char* const FeedbackAddress; // the suggestions mailbox
extern const char* const FeedbackName;

// The update check's code of a build: (Build - 500) * 4 + Variant for 500 <= Build < 1524, else
// Variant (a Variant outside 0..3 counts as 3).
uint32_t EncodeBuildNumber(uint16_t build, int variant);
// Value in base 64 with the digits 0-9 a-z A-Z - _, most significant first; empty for 0 or less.
std::string IntToDigits64(int64_t value);
// The update page for a build ("build=" and the code, at least two digits).
QUrl UpdateCheckUrl(uint16_t build);
QUrl SupportPageUrl();

// What opens web pages and writes mail on the desktop.
struct DesktopLauncher {
    // Opens the address in the desktop's browser; false when nothing could be started.
    std::function<bool(const QUrl&)> OpenUrl;
    // Opens a new mail in the desktop's mail program: 0 started, 1 cancelled, other values failed.
    std::function<int(const std::string& toName, const std::string& toAddress, const std::string& subject)> SendMail;
};
// The launcher in use (default: xdg-open and xdg-email). Tests install their own.
DesktopLauncher& Desktop();
// Replaces the launcher; returns the one before.
DesktopLauncher InstallDesktopLauncher(DesktopLauncher launcher);

// Connects the program-wide commands of the command table to the window.
void ConnectApplicationCommands(TKvintarisMain& window);

// The view items of Menub_ViewSpeedbars take their enabled and checked states (on opening).
void UpdateToolbarViewItems(TKvintarisMain& window);

} // namespace kv
