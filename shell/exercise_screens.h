#pragma once
// The exercise screens of the main window: the screens that exist are made by their own layer;
// every other exercise gets a neutral page that says it is not available yet. Besides the base
// class's operations the main window reaches a few operations that only some screens have; they
// are bound here per exercise.
#include "engine/exercise_base.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;

namespace kv {

// The per-item results of a pitch screen: item i (1..120) has its ItemResult (high half, low half)
// and name; items 1..FixedItemCount are the built-in ones.
struct TScreenItemResults {
    int FixedItemCount = 0;
    std::array<int32_t, 121> Results{};
    std::array<std::string, 121> Names{};
};

// Operations of a screen beyond TExerciseBaseClass (empty: the screen has none).
struct TScreenCalls {
    std::function<void(uint8_t mask)> UpdateInstrumentPanels; // pitch screens, interval comparison
    std::function<void()> BuildAnswerButtons;                 // pitch screens 1, 2, 7, 8, 9, 10
    std::function<void(int mode)> SetNoteIdentification;      // pitch screens: 0 absolute, 1 any octave, 2 relative
    std::function<void()> BlinkTick;                          // blinking answer buttons
    std::function<void()> LightTick;                          // piano key lights
    std::function<void()> TimeLimitExpired;                   // 3: check with no choice; 4, 5: evaluate claps
    std::function<void(bool, bool)> EndHeldTone;              // pitch screens holding a microphone tone
    std::function<void(int note)> MicrophoneTone;             // pitch screens
    std::function<void()> RepaintClapPad;                     // 4, 5
    std::function<TScreenItemResults()> ItemResults;          // pitch screens 1, 2, 7, 8, 9, 10, 12
};

// A page for an exercise whose screen is not built yet: it takes its setup's permissions like any
// screen and answers every question command by doing nothing.
class TUnavailableExercise : public TExerciseBaseClass {
    Q_OBJECT
public:
    explicit TUnavailableExercise(QWidget* parent = nullptr);
    ~TUnavailableExercise() override;

    void SetExerciseSetup() override;
    void AutoNewQuestTimerTimer(QObject* sender) override;
    void MidiInput(uint32_t) override {}
    void HandleCommand(int) override {}
    void PlayQuestion() override {}
    void PlaySelected() override {}
    void Button3Function() override {}
    void StopPlaying(bool, bool) override {}
    void Undo() override {}
    void ArrangeLayout() override {}
    // No question commands here: the navigation buttons stay out of sight while the page is in
    // front and come back for the next screen.
    void ActivateExercise() override;
    void DeactivateExercise() override;

    // The exercise's name shown on the page (the caption of its action).
    void SetTitle(const QString& title);

private:
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
};

struct TExerciseScreens {
    std::array<TExerciseBaseClass*, 13> Forms{}; // [1..12]
    std::array<TScreenCalls, 13> Calls{};
};

// Makes the twelve screens as children of parent (hidden), each created and told its number by
// its own layer or here. Screens not built yet are TUnavailableExercise pages.
TExerciseScreens CreateExerciseScreens(QWidget* parent);

} // namespace kv
