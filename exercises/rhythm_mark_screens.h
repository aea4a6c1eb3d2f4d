#pragma once
// The two rhythm screens on which the student marks or writes notes: error detection (exercise 6)
// and rhythm dictation (exercise 11), and what they share.
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/midi_out.h"
#include "engine/exercise_base.h"
#include "engine/rhythm.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>

class QLabel;
class QScrollArea;

namespace kv {

class ISequencer;
class TStaffPaintBox;

// The base of both screens: the rhythm (of kind R) with the second staff frame the screen makes for
// its list 1, where they play (the program's MIDI output and sequencer unless set) and the setup they
// read (the program's current one unless set). Keys go to the main window; the screen is laid out
// again on a resize once its rhythm exists; an automatic new question is a new question.
template <class R> class tRhythmMarkExercise : public TExerciseBaseClass {
public:
    explicit tRhythmMarkExercise(QWidget* parent = nullptr)
        : TExerciseBaseClass(parent)
    {
        KeysToMainWindow = true;
    }

    std::unique_ptr<R> Rhythm;
    TMidiOut* Output = nullptr;
    ISequencer* Seq = nullptr;
    TExerciseSetupRec* Setup = nullptr;

    // The bar being played (-1 while nothing plays, 0 the lead-in's end).
    int32_t BarCounter = -1;

    void AutoNewQuestTimerTimer(QObject*) override { NewQuestion(); }

    // Teardown (the screen's destructor calls it): the texts, the rhythm and its second frame.
    void FormDestroy()
    {
        LanguageIdentifierTable().RemoveOwner(this);
        if (Rhythm)
            Rhythm->SecondFrame = nullptr;
        secondFrame_.reset();
        Rhythm.reset();
    }

protected:
    std::unique_ptr<tBasicStaff> secondFrame_; // list 1's staff frame, handed to Rhythm->SecondFrame

    TMidiOut* Out() const { return Output ? Output : MidiOut; }
    // The setup part of the exercise (block of the setup in use): its permissions, the base's setup
    // handling, then the rhythm takes its settings. Returns the block.
    const TRhythmExerciseSetup& ApplyRhythmSetup(TRhythmExerciseSetup TExerciseSetupRec::*block)
    {
        const TExerciseSetupRec& rec = Setup ? *Setup : ExerciseSetup;
        const TRhythmExerciseSetup& part = rec.*block;
        Permissions = part.Permissions;
        TExerciseBaseClass::SetExerciseSetup();
        Rhythm->ApplySetup(part);
        return part;
    }
    bool LayoutReady() const override { return Rhythm != nullptr; }

    virtual void RepaintStaves() = 0;
    // The info text as playing starts: the lead-in's, or without a lead-in the text playing, with
    // the bars counted from the start.
    void ShowPlayingStart(const std::string& playing);
    // Plays list (0 the question, 1 the entry or the changed copy) of the rhythm with its cues from
    // cueBase, after whatever played is stopped.
    void PlayRhythmList(int cueBase, int list);
    // Playing ended, by the user (userStop) or at the rhythm's end: the question's timers (command
    // playedCommand) unless answered, and the buttons of a screen at rest; then, when mayAutoNew, the
    // automatic new question after an answer.
    void EndPlayback(bool userStop, bool mayAutoNew, int playedCommand);
    // The buttons of a marked answer: play again, show, new question; answering is done.
    void ShowAnswerButtons();
    // The marked answer (LastScore, feedback given) counted into the score; then the tutor's count
    // and the automatic new question.
    void CountAnswer();
};

// After a question was played (or playback stopped): starts the question time limit when it is on
// and not running, and the automatic repeat while repeats are left.
void StartQuestionPlayedTimers(TExerciseBaseClass& screen);
// The automatic-new-question timer after an answer, unless the answer was wrong and the mode asks
// for a right one.
void StartAutoNewAfterAnswer(TExerciseBaseClass& screen);

// Navigation button index takes the focus (only while the screen is the current one).
void FocusQuestionButton(TExerciseBaseClass& screen, int index);

// A staff frame of a rhythm screen: paint box in a scroll box and four border boxes named with the
// suffix ("" or "2").
struct TRhythmFrameWidgets {
    QScrollArea* ScrollBox = nullptr;
    TStaffPaintBox* PaintBox = nullptr;
};
// The start of a rhythm screen's creation: the form's name, the keyboard focus it takes, and its
// info label (tmpLabel_Info, top left), which is returned.
QLabel* StartRhythmForm(QWidget* form, const char* name);

TRhythmFrameWidgets MakeRhythmFrame(QWidget* form, tBasicStaff& frame, const char* scrollName, const char* paintName,
                                    const char* suffix);

// The error-detection (6) and dictation (11) screens, constructed and created (FormCreate) on
// parent and told their exercise numbers. The caller owns them through parent.
std::map<int, TExerciseBaseClass*> CreateRhythmMarkScreens(QWidget* parent);

} // namespace kv
