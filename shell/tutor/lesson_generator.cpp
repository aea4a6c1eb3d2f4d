/*
 * Fills a user's result file with made-up results for testing. RunLessonGenerator reads and checks
 * a count, lets the main window save or keep a changed setup, asks for confirmation and seeds a
 * generator. AddMadeUpLessonResults then loads every exercise's lessons into lists of its own and
 * walks them in course order, storing one randomized result per step. It mirrors each result into
 * the loaded results list when that list belongs to the same user, and writes each lesson's setup
 * block into the shared exercise setup.
 */
#include "shell/tutor/lesson_generator.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/language_loader.h"
#include "core/results.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/storing_results.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

namespace kv {

namespace {

// Object points into a TLessonList owned by the local lists array, so a Lesson is valid only while
// that array lives.
struct Lesson {
    int Exercise = 0;
    int Number = 0; // 1.. within its exercise
    const TTutorObject* Object = nullptr;
};

} // namespace

int AddMadeUpLessonResults(int count, uint16_t userId, std::mt19937& random)
{
    std::string file;
    if (count <= 0 || !FindTutorFile(file, false))
        return 0;
    TTutorHeader header;
    if (!ReadTutorHeader(file, header))
        return 0;
    // The course's lessons, each exercise read on its own (the tutor in use stays as it is).
    std::array<TLessonList, 13> lists;
    std::vector<Lesson> lessons;
    // Index 0 of lists stays unused so lists[n] matches exercise n, and a failed load of any
    // exercise stores nothing. Null slots are skipped but still count toward the numbering, so
    // Number is the lesson's position in its exercise.
    for (int n = 1; n <= 12; ++n) {
        if (!LoadTutorFile(file, n, &lists[size_t(n)]))
            return 0;
        for (size_t i = 0; i < lists[size_t(n)].size(); ++i)
            if (lists[size_t(n)][i])
                lessons.push_back(Lesson{n, int(i) + 1, lists[size_t(n)][i].get()});
    }
    if (lessons.empty())
        return 0;
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const double now = NowDateTime();
    int stored = 0;
    for (int k = 0; k < count; ++k) {
        // Cycles through the course: with 5 lessons and a count of 7, steps 5 and 6 reuse the
        // first two lessons.
        const Lesson& lesson = lessons[size_t(k) % lessons.size()];
        const TTutorLessonRec& r = lesson.Object->Rec;
        TResultRec rec;
        std::memset(&rec, 0, sizeof rec);
        rec.UserId = userId;
        rec.Exercise = uint16_t(lesson.Exercise);
        // Worked some time within the last 60 days, for 2 to 20 minutes.
        rec.FirstStart = now - between(0, 60 * 24 * 60) / (24.0 * 60.0);
        // 120 to 1200 seconds as a fraction of a day; AnswerTime below is 30 to 90 percent of it.
        rec.WorkTime = between(2 * 60, 20 * 60) / 86400.0;
        rec.AnswerTime = rec.WorkTime * between(30, 90) / 100.0;
        udata::SetShortString(rec.TutorTitle, sizeof rec.TutorTitle, header.Title, 51);
        udata::SetShortString(rec.LessonName, sizeof rec.LessonName, udata::Get(r.Name), 51);
        rec.LessonNumber = uint16_t(lesson.Number);
        rec.LessonQuestionCount = r.QuestionCount;
        // A lesson with QuestionCount 0 counts as one question, so Answered is 1; with 10
        // questions Answered falls in 5..10.
        const int questions = std::max<int>(r.QuestionCount, 1);
        rec.Answered = uint16_t(between(std::max(1, questions / 2), questions));
        // Score is either a count up to Answered or a percentage from 0 to 100, the same split
        // OtherExercisesPassed reads back.
        rec.Score = uint16_t(ScoreCountsAnswers(lesson.Exercise) ? between(0, rec.Answered) : between(0, 100));
        rec.DetailCount = 0;
        // A failed save stops the loop, and the return value counts only the results stored before
        // it.
        if (!SaveResult(rec, std::vector<TResultDetailRec>{}))
            break;
        if (UserResults && UserResultsOwner == int32_t(userId)) {
            auto info = std::make_unique<TResultInfo>();
            info->Rec = rec;
            info->Rec.Crc = ResultRecCrc(rec, std::vector<TResultDetailRec>{}); // as stored: a checked row
            info->Flag = 2;
            UserResults->push_back(TResultListEntry{UserIdTimeKey(lesson.Exercise, rec.FirstStart), std::move(info)});
        }
        // Each call overwrites the exercise's block, so the last generated lesson of each exercise
        // decides which block remains.
        StoreExerciseBlock(lesson.Exercise, r.Setup.Bytes, ExerciseSetup);
        ++stored;
    }
    return stored;
}

void RunLessonGenerator(TKvintarisMain& window)
{
    const std::optional<std::string> text = InputQuery("Custom add lessons",
                                                       "Please enter the number of lessons to add", "10");
    if (!text)
        return;
    int count = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    // After the spaces are trimmed, the whole rest must parse: " 12 " gives 12, while "12a", "0"
    // and "-3" are reported.
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last || count <= 0) {
        ShowMessage("'" + *text + "' is not a number of lessons");
        return;
    }
    // The lessons' setups take the place of the current one: a changed setup is saved (or let go)
    // first, as when another setup is opened, and Cancel leaves everything as it was.
    if (!window.AutosaveExerciseSetup())
        return;
    const std::string setup = TextToRecord(SetupDisplayName(QString::fromStdString(window.SetupFileName())));
    if (MessageBox(FormatLanguageText(LangText6075, {setup}), {}, MsgButtons::YesNo, MsgIcon::Question)
        != MsgResult::Yes)
        return;
    std::mt19937 random(std::random_device{}());
    AddMadeUpLessonResults(count, window.CurrentUserId(), random);
    // StoreExerciseBlock changed the setup, so the window is told to treat it as unsaved.
    window.SetSetupModified(true);
}

} // namespace kv
