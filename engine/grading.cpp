/*
 * Turns a score into a feedback level, picks the icon picture and sound for it, formats the score
 * texts, and draws the icon pictures; the base-class methods join these for an answer and for the
 * score display. Sounds go through one process-wide player that SetSoundPlayer can replace, and
 * the wave player serves for each function left empty. AnswerFeedback reads LastScore, so the
 * score must be set before it is called.
 */
#include "engine/grading.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_numbers.h"
#include "core/text_table.h"
#include "engine/exercise_base.h"
#include "engine/shell_hooks.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/wave_player.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kv {

int FeedbackLevel(int score, int passMark)
{
    // Checked first, so 100 gives 1 even with a pass mark above 100. With pass mark 75, a score of
    // 80 gives 2, 50 gives 3, and 20 or any negative score gives 4.
    if (score == 100)
        return 1;
    if (score >= passMark)
        return 2;
    if (score > 20)
        return 3;
    return 4;
}

// Level 1 gives picture 13 and level 6 gives 18; level 0 (no icon) gives -1.
int FeedbackPictureIndex(int level) { return level >= 1 && level <= 6 ? 12 + level : -1; }

std::string FeedbackSoundFile(bool correct, const TSettingsRec& settings)
{
    if (!settings.SoundEffects)
        return {};
    const std::string name = correct ? settings.CorrectSound.str() : settings.WrongSound.str();
    if (name.empty())
        return {};
    return MediaPath + name;
}

namespace {
TSoundPlayer& InstalledPlayer()
{
    // Created on first use; its empty functions make the wave player the default.
    static TSoundPlayer player;
    return player;
}
} // namespace

TSoundPlayer SetSoundPlayer(TSoundPlayer player)
{
    // A copy of the old player is returned so that a caller can reinstall it later.
    TSoundPlayer previous = InstalledPlayer();
    InstalledPlayer() = std::move(player);
    return previous;
}

void PlayFeedbackSound(const std::string& fileName)
{
    if (fileName.empty())
        return;
    // Play and Stop are checked separately, so a player with only Play still stops through
    // StopSound; Play's result is ignored.
    if (InstalledPlayer().Play)
        InstalledPlayer().Play(fileName);
    else
        PlaySound(fileName); // false when the file cannot be played: no sound, no message
}

void StopFeedbackSound()
{
    if (InstalledPlayer().Stop)
        InstalledPlayer().Stop();
    else
        StopSound();
}

namespace {
// A language text with integer arguments; a text whose placeholders do not match its arguments is
// shown as it stands rather than stopping the program.
QString FormatText(const LangString& text, std::initializer_list<FormatArg> args)
{
    try {
        return LanguageToDisplay(Format(text, args));
    } catch (const FormatError&) {
        return LanguageToDisplay(text);
    }
}
} // namespace

// Answer-counting exercises show correct of answered and the rounded percent. The others use the
// average score, and the score-label setting moves its text between the two labels.
TScoreDisplay ComputeScoreDisplay(int exercise, int a, int s, int l, bool scoreLabelVisible)
{
    TScoreDisplay d;
    if (ScoreCountsAnswers(exercise)) {
        d.CorrectTotal = FormatText(LangText220, {s, a});
        // Without answers the percent is 0 rather than a division by zero; a negative sum counts
        // as 0.
        d.Progress = a >= 1 ? int(CorrectPercentRounded(uint32_t(std::max(0, s)), uint32_t(a))) : 0;
        d.Score = FormatText(LangText241, {d.Progress});
        return d;
    }
    if (a < 1) {
        d.Progress = 0;
        d.Score.clear();
    } else {
        // Integer division truncates: a sum of 250 over 3 answers gives 83.
        d.Progress = s / a;
        d.Score = FormatText(LangText243, {a, l});
    }
    if (scoreLabelVisible) {
        d.CorrectTotal = FormatText(LangText242, {d.Progress});
    } else {
        d.CorrectTotal = FormatText(LangText244, {a, l});
        d.Score.clear();
    }
    return d;
}

// ---------------------------------------------------------------- the base class's part

int TExerciseBaseClass::PassMark() const { return LessonPassMark > 0 ? LessonPassMark : Settings.PassMark; }

void TExerciseBaseClass::AnswerFeedback(bool correct)
{
    ShowFeedbackIcon(uint8_t(FeedbackLevel(LastScore, PassMark())));
    PlayFeedbackSound(FeedbackSoundFile(correct, Settings));
    // The time since QuestionStart is added to AnswerTime before QuestionStart is cleared.
    AddElapsedDays(AnswerTime, QuestionStart, NowDateTime());
    QuestionStart = 0;
}

void TExerciseBaseClass::ShowFeedbackIcon(uint8_t level)
{
    // Level 0 hides the icon and moves both info labels back to its left edge; any other level
    // shifts them 46 pixels right to clear it.
    FeedbackIcon->setVisible(level != 0);
    const int left = level != 0 ? FeedbackIcon->x() + 46 : FeedbackIcon->x();
    if (InfoLabel)
        InfoLabel->move(left, InfoLabel->y());
    if (InfoLabel2)
        InfoLabel2->move(left, InfoLabel2->y());
    // The picture index rides in the Tag property and is -1 when the icon is hidden; a repaint is
    // asked for only when the icon is visible.
    FeedbackIcon->setProperty("Tag", FeedbackPictureIndex(level));
    if (level != 0)
        FeedbackIcon->update();
}

void TExerciseBaseClass::ShowScore()
{
    const TScoreDisplay d = ComputeScoreDisplay(ExerciseNumber, AnsweredCount, ScoreSum, LastScore,
                                                Shell().ScoreLabelVisible());
    Shell().SetProgress(d.Progress);
    Shell().SetScoreLabels(d.CorrectTotal, d.Score);
}

// ---------------------------------------------------------------- pictures

QPixmap DrawFeedbackPicture(int level)
{
    if (level < 1 || level > 6)
        return {};
    QPixmap pm(41, 41);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Index 0 is unused, so the level indexes the colours directly; the outline is the same colour
    // darkened.
    static const QColor faces[7] = {QColor(),
                                    QColor(46, 160, 67),
                                    QColor(120, 186, 60),
                                    QColor(235, 190, 40),
                                    QColor(214, 68, 58),
                                    QColor(240, 140, 30),
                                    QColor(60, 120, 200)};
    const QRectF face(3, 3, 35, 35);
    p.setPen(QPen(faces[level].darker(140), 1.5));
    p.setBrush(faces[level]);
    p.drawEllipse(face);
    const QPen ink(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (level <= 4) {
        // Eyes, then a mouth from a broad smile to a frown.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(14.5, 16), 2.6, 3.2);
        p.drawEllipse(QPointF(26.5, 16), 2.6, 3.2);
        p.setPen(ink);
        p.setBrush(Qt::NoBrush);
        QPainterPath mouth;
        // Indexed by levels 1..4: 9 bends the mouth down into a broad smile, 0 gives a straight
        // line, and -6 a frown.
        static const double bend[5] = {0, 9, 6, 0, -6}; // control point below (+) or above (-) the corners
        mouth.moveTo(12, 25);
        mouth.quadTo(20.5, 25 + bend[level], 29, 25);
        p.drawPath(mouth);
        if (level == 1) { // a small star: everything right
            QPainterPath star;
            const QPointF c(33, 8);
            // Ten points alternate between outer radius 6 and inner radius 2.4, 36 degrees apart
            // starting from the top, which gives five points.
            for (int i = 0; i < 10; ++i) {
                const double r = i % 2 ? 2.4 : 6.0;
                const double a = -M_PI / 2 + i * M_PI / 5;
                const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
                i ? star.lineTo(pt) : star.moveTo(pt);
            }
            star.closeSubpath();
            p.setPen(QPen(QColor(150, 110, 0), 0.8));
            p.setBrush(QColor(255, 214, 40));
            p.drawPath(star);
        }
    } else if (level == 5) { // attention: an exclamation mark
        p.setPen(ink);
        p.drawLine(QPointF(20.5, 10), QPointF(20.5, 24));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(20.5, 30), 2.2, 2.2);
    } else { // listen: a note with sound waves
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(15, 27), 4.2, 3.3);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(18.6, 26.5), QPointF(18.6, 11));
        p.drawLine(QPointF(18.6, 11), QPointF(23, 14));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree: each arc spans 100 degrees centred on the
        // right, forming the sound waves beside the note.
        p.drawArc(QRectF(20, 14, 8, 12), -50 * 16, 100 * 16);
        p.drawArc(QRectF(19, 10, 14, 20), -50 * 16, 100 * 16);
    }
    p.end();
    return pm;
}

} // namespace kv
