#pragma once
// The two rhythm screens on which the student marks or writes notes: error detection (exercise 6)
// and rhythm dictation (exercise 11), and what they share.
#include <QWidget>

#include <map>

class QLabel;
class QScrollArea;

namespace kv {

class TExerciseBaseClass;
class tBasicStaff;
class TStaffPaintBox;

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
TRhythmFrameWidgets MakeRhythmFrame(QWidget* form, tBasicStaff& frame, const char* scrollName,
                                    const char* paintName, const char* suffix);

// The error-detection (6) and dictation (11) screens, constructed and created (FormCreate) on
// parent and told their exercise numbers. The caller owns them through parent.
std::map<int, TExerciseBaseClass*> CreateRhythmMarkScreens(QWidget* parent);

} // namespace kv
