#pragma once
// Stand-ins for the forms that later parts of the program build (the exercise screens, the exercise
// menu, the option forms, the results and file dialogs). Each is created at its place in the start-up
// order so the order stays as it will be; the issue that builds a form replaces its placeholder in
// startup.cpp.
#include <QWidget>

namespace kv {

class PlaceholderForm : public QWidget {
    Q_OBJECT
public:
    // className is the name of the form this stands for ("tExChordID", "TMenuDialog", ...).
    PlaceholderForm(const QString& className, QWidget* parent);

    QString className() const { return objectName(); }
    // Exercise screens only: the exercise number 1..12.
    void SetExerciseNumber(int n) { exerciseNumber_ = n; }
    int exerciseNumber() const { return exerciseNumber_; }

private:
    int exerciseNumber_ = 0;
};

} // namespace kv
