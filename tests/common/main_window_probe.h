#pragma once
// States of the main window that the user reaches only by long paths (tutor mode without a tutor,
// an exercise change under way, a first run, a setup name without a file), the screens' calls a test
// replaces and the bookkeeping nothing else shows (the first show done, the user found, the last
// level shown): set and read here by the tests, through the window's friend.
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
    static bool& NullSinkNoticeShown(TKvintarisMain& w) { return w.nullSinkNoticeShown_; }
    static int& LevelMeterValue(TKvintarisMain& w) { return w.levelMeterValue_; }
    static bool& CurrentUserExisted(TKvintarisMain& w) { return w.currentUserExisted_; }
    static bool& DefinitionsChanged(TKvintarisMain& w) { return w.definitionsChanged_; }
    static std::string& LoginName(TKvintarisMain& w) { return w.loginName_; }
    static TScreenCalls& ScreenCalls(TKvintarisMain& w, int n) { return w.screenCalls_[size_t(n)]; }
};

} // namespace kv::test
