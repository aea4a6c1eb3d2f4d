#pragma once
// States of the main window that the user reaches only by long paths (tutor mode without a tutor,
// an exercise change under way, a first run, a setup name without a file), and the screens' calls a
// test replaces: set here by the tests, through the window's friend.
#include "shell/main_window/main_window.h"

namespace kv::test {

struct MainWindowProbe {
    static bool& TutorRunning(TKvintarisMain& w) { return w.tutorRunning_; }
    static bool& ChangingExercise(TKvintarisMain& w) { return w.changingExercise_; }
    static bool& FirstRun(TKvintarisMain& w) { return w.firstRun_; }
    static bool& FirstShowPending(TKvintarisMain& w) { return w.firstShowPending_; }
    static bool& AccessApplied(TKvintarisMain& w) { return w.accessApplied_; }
    static std::string& SetupFileName(TKvintarisMain& w) { return w.setupFileName_; }
    static uint32_t& ExerciseMenuUpdates(TKvintarisMain& w) { return w.exerciseMenuUpdates_; }
    static int& AnswerTimeLimitTag(TKvintarisMain& w) { return w.answerTimeLimitTag_; }
    static TScreenCalls& ScreenCalls(TKvintarisMain& w, int n) { return w.screenCalls_[size_t(n)]; }
};

} // namespace kv::test
