#pragma once
// ShellHooks: everything the exercise engine and the screens call back in the main window. The main
// window implements it; until it is installed the do-nothing hooks answer, and tests install the
// recording hooks, which log every call and hold the state the engine reads.
#include <QPixmap>
#include <QString>

#include <array>
#include <string>
#include <vector>

class QAction;

namespace kv {

// The main window's timers that the screens start, stop and read.
enum class ShellTimer {
    AutoNewQuestion = 0,    // AutoNewQuestTimer
    AutoRepeatQuestion = 1, // AutoRepeatQuestionTimer
    QuestionTimeLimit = 2,  // QuestionTimeLimitTimer (its Tag counts the seconds left)
    AnswerButtonBlink = 3,  // AnswerbuttonBlink
    LightDisplay = 4,       // LightDisplaytime (piano key lights)
};
inline constexpr int ShellTimerCount = 5;

class ShellHooks {
public:
    virtual ~ShellHooks() = default;

    // ---- state of the main window
    virtual int CurrentExercise() const { return 0; }       // 0 the exercise menu, 1..12
    virtual bool TutorMode() const { return false; }        // tutor mode is on
    virtual int ClientWidth() const { return 0; }           // the main window's client width
    virtual QAction* UndoAction() const { return nullptr; } // Action_ExCtrl_Undo

    // ---- displays of the results window
    virtual void ShowLessonInfo() { }
    virtual void ShowLimitInfo() { }
    virtual void SetProgress(int /*value*/) { }
    virtual void ShowExerciseTime() { }
    // Label_CorrectTotal and Label_Score.
    virtual void SetScoreLabels(const QString& /*correctTotal*/, const QString& /*score*/) { }
    virtual bool ScoreLabelVisible() const { return true; }

    // ---- note entry
    virtual void ClearAccidentalActions() { }
    virtual void UpdateNotationActions() { }

    // ---- tutor
    // Called after a screen marked an answer: true when the tutor lesson ended here (the screen then
    // holds the next lesson and fresh statistics, and must not go on with the old question).
    virtual bool CheckTutorQuestionCount() { return false; }

    // ---- keys the screens forward to the main window's key handlers (Qt key and modifiers)
    virtual void FormKeyDown(int /*key*/, int /*modifiers*/) { }
    virtual void FormKeyUp(int /*key*/, int /*modifiers*/) { }

    // ---- timers (enabled state, Tag and interval in milliseconds)
    virtual void SetTimerEnabled(ShellTimer, bool) { }
    virtual bool TimerEnabled(ShellTimer) const { return false; }
    virtual void SetTimerTag(ShellTimer, int) { }
    virtual int TimerTag(ShellTimer) const { return 0; }
    virtual void SetTimerInterval(ShellTimer, int) { }
    // Menub_AnswerTimeLimit's Tag: the answer time limit in seconds (0 none).
    virtual int AnswerTimeLimitSeconds() const { return 0; }

    // ---- pictures: the main window's PNG image collection, its background pictures
    virtual QPixmap PngImage(int /*index*/) const { return {}; }
    virtual QPixmap BackgroundTop() const { return {}; }  // Image_BackgroundTop
    virtual QPixmap BackgroundTile() const { return {}; } // Image5

    // ---- other displays
    virtual void RepaintMetronome() { }
    // The current screen's play style or the tutor rule on choosing it changed: the play-style
    // actions follow (their check mark and whether they can be chosen).
    virtual void PlayStyleChanged() { }
    // Shows tip tipNo in the tips window; returns the answer, or def when it is not shown.
    virtual bool ShowTip(int /*tipNo*/, bool /*asQuestion*/, bool def) { return def; }
};

// The installed hooks (the do-nothing hooks until the main window installs its own).
ShellHooks& Shell();
// Installs hooks (not owned; nullptr = the do-nothing hooks) and returns the ones installed before.
ShellHooks* InstallShellHooks(ShellHooks* hooks);

// Hooks for tests: records every call as a line ("SetProgress 67") and holds the state the engine
// reads. Installs itself for its lifetime and restores the previous hooks.
class RecordingShellHooks : public ShellHooks {
public:
    RecordingShellHooks();
    ~RecordingShellHooks() override;
    RecordingShellHooks(const RecordingShellHooks&) = delete;
    RecordingShellHooks& operator=(const RecordingShellHooks&) = delete;

    int CurrentExercise() const override { return currentExercise; }
    bool TutorMode() const override { return tutorMode; }
    int ClientWidth() const override { return clientWidth; }
    QAction* UndoAction() const override { return undoAction; }

    void ShowLessonInfo() override { Log("ShowLessonInfo"); }
    void ShowLimitInfo() override { Log("ShowLimitInfo"); }
    void SetProgress(int value) override;
    void ShowExerciseTime() override { Log("ShowExerciseTime"); }
    void SetScoreLabels(const QString& correctTotal, const QString& score) override;
    bool ScoreLabelVisible() const override { return scoreLabelVisible; }
    void ClearAccidentalActions() override { Log("ClearAccidentalActions"); }
    void UpdateNotationActions() override { Log("UpdateNotationActions"); }
    bool CheckTutorQuestionCount() override
    {
        Log("CheckTutorQuestionCount");
        return tutorLessonEnds;
    }
    void FormKeyDown(int key, int modifiers) override;
    void FormKeyUp(int key, int modifiers) override;
    void SetTimerEnabled(ShellTimer t, bool on) override;
    bool TimerEnabled(ShellTimer t) const override { return timerEnabled[size_t(t)]; }
    void SetTimerTag(ShellTimer t, int tag) override { timerTag[size_t(t)] = tag; }
    int TimerTag(ShellTimer t) const override { return timerTag[size_t(t)]; }
    void SetTimerInterval(ShellTimer t, int ms) override { timerInterval[size_t(t)] = ms; }
    int AnswerTimeLimitSeconds() const override { return answerTimeLimit; }
    QPixmap PngImage(int index) const override;
    void RepaintMetronome() override { Log("RepaintMetronome"); }
    void PlayStyleChanged() override { Log("PlayStyleChanged"); }
    bool ShowTip(int tipNo, bool asQuestion, bool def) override;

    // True when a logged line equals text; the number of lines that equal it.
    bool Called(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear() { calls.clear(); }
    void Log(std::string line) { calls.push_back(std::move(line)); }

    std::vector<std::string> calls;
    int currentExercise = 0;
    bool tutorMode = false;
    int clientWidth = 1024;
    QAction* undoAction = nullptr;
    bool scoreLabelVisible = true;
    QString correctTotalText, scoreText;
    int progress = -1;
    std::array<bool, ShellTimerCount> timerEnabled{};
    std::array<int, ShellTimerCount> timerTag{};
    std::array<int, ShellTimerCount> timerInterval{};
    int answerTimeLimit = 0;
    bool tutorLessonEnds = false;        // what CheckTutorQuestionCount answers
    std::array<QPixmap, 32> pngImages{}; // what PngImage returns (null by default)

private:
    ShellHooks* previous_;
};

} // namespace kv
