#pragma once
// The logged-in user's figures (the statistics of the whole result file) worked out at start-up on a
// worker thread, so that a long history holds up neither the first paint nor the program's answers.
#include <functional>

class QWidget;

namespace kv {

class TUserInfo;

// Starts reading the figures of user (the current user) from the first show of window on. They go
// in once window has been painted (its first picture has no use for them) and only when they still
// stand: the same user, figures not worked out meanwhile, the same period, and the result file as it
// was read. A file changed meanwhile (a result stored, a rewrite) is read again, so no result is
// missed or counted twice; a file the worker cannot read as the program reads it is read the usual
// way on the GUI thread, which reports what is wrong. Once the figures are in, the worker reads the
// file into a result list of its own and offers it for the results view's first opening
// (OfferResultList), which takes it only while the file is unchanged since. Closing window stops and
// waits for the worker.
void StartReadingUserFigures(QWidget* window, TUserInfo& user);
// To be called once window has been painted (a second call does nothing).
void UserFiguresWindowPainted(QWidget* window);

// For tests: runs on the worker thread each time the file has been read, before the figures are
// handed over (empty: none).
void SetUserFiguresReadHook(std::function<void()> hook);

} // namespace kv
