#pragma once
// Exercise 5, rhythm reading: the program shows a rhythm in notation and the student claps it from
// the page, with or without a count-in metronome. The rhythm engine times and scores the claps;
// afterwards the student may listen to the rhythm or to his own claps.
//
// The flow runs on the sequencer's cues 21..29 (HandleCommand): 21 a played rhythm or the claps'
// playback starts, 22 a bar of the played rhythm ends, 24 the lead-in bar ends, 26 a bar of the
// answer ends, 27 a count-in bar ends, 28 the answer's last bar ends, 29 the next-to-last beat of a
// count-in bar.
#include "core/text_table.h"
#include "engine/exercise_base.h"
#include "exercises/clap_screens.h"

class QLabel;
class QTimer;
class QToolButton;

namespace kv {

class TRhythmReading : public tClapExercise {
    Q_OBJECT
public:
    explicit TRhythmReading(QWidget* parent = nullptr);
    ~TRhythmReading() override;

    // ---- controls
    QLabel* tmpLabel_Info = nullptr;
    QToolButton* SpeedButton_tip = nullptr;
    TClapStaffWidgets Staff;
    QTimer* Timer_PageScroller = nullptr;
    QTimer* Timer_ClapAni = nullptr;

    // ---- own fields, in order
    bool PlaybackMode = false;
    int32_t BarCounter = -1;
    LangString Text830 = "Clap the rhythm";

    // The bar the cursor is drawn under (0 none).
    int CursorBar = 0;
    TClapPlayback Playback;

    void FormCreate() override;

    void AutoNewQuestTimerTimer(QObject* sender) override;
    void SetExerciseSetup() override;
    void ResetExercise(bool zeroStatistics) override;
    void MidiInput(uint32_t message) override;
    void HandleCommand(int code) override;
    void NewQuestion() override;
    void PlayQuestion() override;
    void PlaySelected() override;
    void Button3Function() override;
    void StopPlaying(bool userStop, bool mayAutoNew) override;
    void ActivateExercise() override;
    void ArrangeLayout() override;
    void ClapDown(int source, int64_t time, int velocity) override;

    void PrepareReading();
    void EvaluateClaps();
    void SetCursor(int bar);
    void SetPlaybackTarget(TMidiOut* out, ISequencer* sequencer);

    // ---- handlers
    void PaintBox_StaffPaint(QPainter& canvas);
    void Timer_PageScrollerTimer();
    void Timer_ClapAniTimer();
    void SpeedButton_tipClick();

    bool QuestionCounted() const override { return answerCounted_; }

private:
    void SetInfo(const std::string& text);
};

} // namespace kv
