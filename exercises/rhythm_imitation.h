#pragma once
// Exercise 4, rhythm imitation: the program plays a rhythm on the tap sound and the student claps it
// back (clap pad, space or Ctrl key, MIDI keyboard or microphone). The rhythm engine times the claps
// and scores them; a row of lamps follows the bars while the rhythm plays and while it is clapped.
//
// The flow runs on the sequencer's cues 11..19 (HandleCommand): 11 the rhythm starts, 12 a bar of the
// played rhythm ends, 13 the next-to-last beat of its last bar (the answer window opens), 16 a bar of
// the answer ends, 17 a count-in bar ends, 18 the answer's last bar ends, 19 the next-to-last beat of
// a count-in bar.
#include "core/text_table.h"
#include "engine/exercise_base.h"
#include "exercises/clap_screens.h"

class QLabel;
class QTimer;
class QToolButton;

namespace kv {

class TRhythmImitation : public tClapExercise {
    Q_OBJECT
public:
    explicit TRhythmImitation(QWidget* parent = nullptr);
    ~TRhythmImitation() override;

    // ---- controls
    QLabel* tmpLabel_Info = nullptr;
    QLabel* tmpLabel_info2 = nullptr;
    TStaffPaintBox* PaintBox_Bars = nullptr;
    QToolButton* SpeedButton_Tip = nullptr;
    TClapStaffWidgets Staff;
    QTimer* Timer_PageScroller = nullptr;
    QTimer* Timer_ClapAni = nullptr;
    QTimer* Timer_AutoRepeatQuestion = nullptr;

    // ---- own fields, in order
    uint8_t LampCell = 0;
    bool InternalReplay = false;
    bool ClapSoundOn = true;
    bool SelectionMode = false;
    int32_t BarCounter = -1;
    LangString Text825 = "Listen...";
    LangString Text827 = "";
    LangString Text830 = "Clap the rhythm";
    LangString Text821 = "Lead-in";
    LangString Text822 = "Bar %d";
    LangString Text823 = "Answer";

    // The bar the cursor is drawn under (0 none).
    int CursorBar = 0;
    // Where the screen plays (tests point it at a recording sequencer).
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

    void EvaluateClaps();
    void SetBarsLamp(int cell);
    void SetCursor(int bar);
    // Points the screen and its rhythm at an output and sequencer (null: the program's).
    void SetPlaybackTarget(TMidiOut* out, ISequencer* sequencer);

    // ---- handlers
    void PaintBox_BarsPaint(QPainter& canvas);
    void PaintBox_StaffPaint(QPainter& canvas);
    void Timer_PageScrollerTimer();
    void Timer_ClapAniTimer();
    void Timer_AutoRepeatQuestionTimer();
    void SpeedButton_TipClick();

private:
    // The rhythm is played again to a student who was asked to clap it (no clap came): the claps
    // wait until it has been heard, and the answer opens when it ends.
    bool replaying_ = false;
    void PlayAgainToClap();
    void SetInfo(const std::string& text);
    bool StaffVisible() const;
    void ShowStaff(bool visible);
};

} // namespace kv
