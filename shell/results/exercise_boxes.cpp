#include "shell/results/exercise_boxes.h"

#include "core/exercise_numbers.h"
#include "core/exercise_order.h"
#include "platform/runtime.h"

#include <QCheckBox>
#include <QDate>
#include <QLocale>
#include <QTime>

namespace kv {

void AllExercisesBoxChanged(QCheckBox& all, const TExerciseBoxes& boxes, int exercise)
{
    Qt::CheckState state = all.checkState();
    if (state == Qt::PartiallyChecked && !IsExerciseNumber(exercise)) {
        // Without an exercise of its own the grey state only shows some boxes ticked; a click on
        // the box from none ticked means all.
        all.setTristate(false);
        all.setCheckState(Qt::Checked);
        state = Qt::Checked;
    }
    if (state == Qt::PartiallyChecked) {
        bool any = false;
        for (int n = 1; n <= 12; ++n)
            any = any || boxes[size_t(n)]->isChecked();
        if (!any && IsExerciseNumber(exercise))
            for (int n = 1; n <= 12; ++n)
                boxes[size_t(n)]->setChecked(ExerciseListOrder[n] == exercise);
    } else {
        for (int n = 1; n <= 12; ++n)
            boxes[size_t(n)]->setChecked(state == Qt::Checked);
    }
}

void ExerciseBoxChanged(QCheckBox& all, const TExerciseBoxes& boxes, int exercise)
{
    int ticked = 0;
    for (int n = 1; n <= 12; ++n)
        ticked += boxes[size_t(n)]->isChecked();
    const Qt::CheckState want = ticked == 0 ? Qt::Unchecked : ticked == 12 ? Qt::Checked : Qt::PartiallyChecked;
    if (all.checkState() != want) {
        // Some boxes ticked: the all box shows grey, also where it cannot be made grey by a click.
        all.setTristate(want == Qt::PartiallyChecked || exercise != 0);
        all.setCheckState(want);
    }
}

QString ResultDateText(double days)
{
    const DateParts p = DecodeDateTime(days);
    return QLocale::system().toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat);
}

QString ResultTimeText(double days)
{
    const DateParts p = DecodeDateTime(days);
    return QLocale::system().toString(QTime(p.hour, p.minute, p.second), QLocale::ShortFormat);
}

} // namespace kv
