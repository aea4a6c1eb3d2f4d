#pragma once
// The tutor's picture: a mortarboard on a round badge, drawn by the program. The plain badge stands
// for a tutor (exercise menu, tutor window, lesson introduction); the end of a lesson shows it with
// a tick (passed) or a circling arrow (practice again).
#include <QRect>

class QPainter;

namespace kv {

enum class TutorHeadKind { Plain, Passed, NotPassed };

void DrawTutorHead(QPainter& p, const QRect& rect, TutorHeadKind kind);

} // namespace kv
