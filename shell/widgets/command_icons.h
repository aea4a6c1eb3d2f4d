#pragma once
// The pictures of the main window's commands, drawn by the program: one flat, rounded icon per
// exercise (coloured by family: pitch, interval, rhythm, melody) and per question command and
// answer input. Each icon is drawn at the sizes a toolbar and a menu ask for.
#include <QIcon>

namespace kv {

// 0 the exercise menu, 1..12 the exercises.
QIcon ExerciseIcon(int exercise);

enum class CommandIcon {
    NewQuestion,
    RepeatQuestion,
    PlaySelected,
    Answer,
    Stop,
    Undo,
    Buttons,
    Piano,
    Guitar,
    Staff,
    MidiIn,
    Microphone,
    Remote,
    Open,
    Save,
    Tutor,
    Results,
    Setup,
    Help,
};
QIcon CommandIconFor(CommandIcon icon);

} // namespace kv
