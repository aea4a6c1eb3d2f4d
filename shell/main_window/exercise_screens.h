#pragma once
// The exercise screens of the main window, each made by its own layer. Besides the base
// class's operations the main window reaches a few operations that only some screens have; they
// are bound here per exercise.
#include "engine/exercise_base.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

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
    std::function<void(int64_t timeMs)> MicrophoneClap;       // 4, 5: a clap heard at timeMs, released soon after
    std::function<TScreenItemResults()> ItemResults;          // pitch screens 1, 2, 7, 8, 9, 10, 12
};

struct TExerciseScreens {
    std::array<TExerciseBaseClass*, 13> Forms{}; // [1..12]
    std::array<TScreenCalls, 13> Calls{};
};

// Makes the twelve screens as children of parent (hidden), each created and told its number by
// its own layer.
TExerciseScreens CreateExerciseScreens(QWidget* parent);

} // namespace kv
