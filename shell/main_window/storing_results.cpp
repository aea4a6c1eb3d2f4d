// TKvintarisMain: turning the work done on the exercise screens into result records, and the rule
// that decides when the work is stored and when the student is asked first.
#include "shell/main_window/main_window.h"
#include "shell/main_window/storing_results.h"

#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/high_scores.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "core/exercise_setup.h"
#include "engine/exercise_base.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QAction>

#include <cmath>
#include <cstring>

namespace kv {

namespace {
void SetField(uint8_t (&field)[52], const std::string& text) { udata::SetShortString(field, sizeof field, text, 51); }
} // namespace

// The caller's details vector is refilled with this record's detail entries, and DetailCount is
// set from it. The caller stores the two together.
TResultRec BuildResultRecord(int n, const TExerciseBaseClass& screen, uint16_t userId, const TScreenItemResults* items,
                             const TResultTutorInfo* tutor, const std::string& setupName,
                             std::vector<TResultDetailRec>& details)
{
    TResultRec rec;
    // The record is zeroed first, so every field left unset and every padding byte stays 0.
    std::memset(&rec, 0, sizeof rec);
    rec.UserId = userId;
    rec.Exercise = uint16_t(n);
    rec.FirstStart = screen.FirstStart;
    rec.WorkTime = screen.WorkTime;
    rec.AnswerTime = screen.AnswerTime;
    if (tutor) {
        SetField(rec.TutorTitle, tutor->Title);
        SetField(rec.LessonName, tutor->LessonName);
        rec.LessonNumber = uint16_t(tutor->LessonNumber);
        rec.LessonQuestionCount = uint16_t(tutor->QuestionCount);
    } else {
        SetField(rec.LessonName, setupName);
    }
    // Negative counts and sums are taken as 0. Where the score is not a count, it is the integer
    // mean: a ScoreSum of 450 over 5 answers gives 90, and no answers give 0.
    const int answered = std::max(0, screen.AnsweredCount);
    if (ScoreCountsAnswers(n))
        rec.Score = uint16_t(std::max(0, screen.ScoreSum));
    else
        rec.Score = answered > 0 ? uint16_t(std::max(0, screen.ScoreSum) / answered) : 0;
    // Answered is capped so it fits the 16-bit field.
    rec.Answered = uint16_t(std::min(answered, 0xFFFF));
    details.clear();
    if (StoresItemResults(n) && items) {
        // Results and Names are used from index 1. The first `fixed` items are built-in ones,
        // packed into the record's slots; every item after them may become a detail entry.
        const int fixed = std::clamp(items->FixedItemCount, 0, 120);
        for (int i = 1; i <= std::min(fixed, ResultItemSlots); ++i) {
            const uint32_t r = uint32_t(items->Results[size_t(i)]);
            // Each 32-bit result is split into its halves: 0x00030005 gives [0] = 3 and [1] = 5.
            rec.ItemResults[i - 1][0] = uint16_t(r >> 16);
            rec.ItemResults[i - 1][1] = uint16_t(r & 0xFFFF);
        }
        for (int i = fixed + 1; i <= 120 && details.size() < MaxResultDetails; ++i) {
            const uint32_t r = uint32_t(items->Results[size_t(i)]);
            // An item whose low half is 0 gets no detail entry. The entries also stop at
            // MaxResultDetails.
            if ((r & 0xFFFF) == 0)
                continue;
            TResultDetailRec d;
            std::memset(&d, 0, sizeof d);
            d.High = uint16_t(r >> 16);
            d.Low = uint16_t(r & 0xFFFF);
            SetField(d.Name, items->Names[size_t(i)]);
            details.push_back(d);
        }
    }
    rec.DetailCount = uint16_t(details.size());
    return rec;
}

// Bit n-1 of mask stands for exercise n (1 to 12). Take mask 0x0005, exercises 1 and 3: if only
// exercise 3 has minCount answers, found is 0x0004 and the result is true.
bool TKvintarisMain::AnsweredExercises(uint16_t mask, int minCount, uint16_t& found) const
{
    found = 0;
    for (int n = 1; n <= 12; ++n) {
        const TExerciseBaseClass* screen = exerciseForms_[size_t(n)];
        if ((mask & (1u << (n - 1))) && screen && screen->AnsweredCount >= minCount)
            found = uint16_t(found | (1u << (n - 1)));
    }
    return found != 0;
}

void TKvintarisMain::StoreExerciseResults(uint16_t mask, bool tutor, bool previewOnly)
{
    for (int n = 1; n <= 12; ++n)
        if (mask & (1u << (n - 1)))
            StoreExerciseResult(n, tutor, previewOnly);
}

void TKvintarisMain::StoreExerciseResult(int n, bool tutor, bool previewOnly)
{
    TExerciseBaseClass* screen = IsExerciseNumber(n) ? exerciseForms_[size_t(n)] : nullptr;
    // 1. A screen that never started has nothing to store.
    if (!screen || screen->FirstStart < 1.0)
        return;
    // 2. The running period counts.
    if (screen->StopwatchStart > 0) {
        // Stopping the stopwatch adds the running period to the times. It is started again only
        // for the active screen of the current exercise, so that screen keeps timing.
        screen->StopStopwatch();
        if (screen->ScreenActive && n == currentExercise_)
            screen->StartStopwatch();
    }
    // 3.-4. The record and its details.
    TResultTutorInfo lesson;
    const TResultTutorInfo* tutorInfo = nullptr;
    uint8_t weight = 0;
    if (tutor && CurrentUser) {
        const int kind = CurrentUser->Rec.Tutor.Kind;
        // Only tutor kinds 0 to 2 have counters. The counter of kind and exercise is the 1-based
        // lesson number: counter 3 reads LessonLists[n][2]. A lesson not found still yields tutor
        // info, but with an empty name, no question count and weight 0.
        if (kind >= 0 && kind <= 2) {
            lesson.Title = TutorHeader.Title;
            lesson.LessonNumber = CurrentUser->Rec.Tutor.Counters[kind][n];
            const TLessonList& list = LessonLists[size_t(n)];
            const int index = lesson.LessonNumber - 1;
            if (index >= 0 && index < int(list.size()) && list[size_t(index)]) {
                const TTutorLessonRec& r = list[size_t(index)]->Rec;
                lesson.LessonName = udata::Get(r.Name);
                lesson.QuestionCount = r.QuestionCount;
                weight = r.HighScoreWeight;
            }
            tutorInfo = &lesson;
        }
    }
    TScreenItemResults items;
    // A screen without an ItemResults routine passes no items, so its record gets neither item
    // results nor details.
    const bool hasItems = bool(screenCalls_[size_t(n)].ItemResults);
    if (hasItems)
        items = screenCalls_[size_t(n)].ItemResults();
    // The file's name (UTF-8 on disk) goes into the record in its code page.
    const std::string setupName = TextToRecord(SetupDisplayName(QString::fromStdString(setupFileName_)));
    std::vector<TResultDetailRec> details;
    TResultRec rec = BuildResultRecord(n, *screen, CurrentUserId(), hasItems ? &items : nullptr, tutorInfo, setupName,
                                       details);
    // 5. A preview for the results view: only the time of day of the first start.
    if (previewOnly) {
        TResultInfo& preview = *CurrentResults[size_t(n)];
        // Only the fraction of FirstStart is kept, the whole days dropped: 45123.75 becomes 0.75.
        rec.FirstStart -= std::floor(rec.FirstStart);
        preview.Rec = rec;
        preview.Details = details;
        preview.Attempts = 0;
        preview.Flag = 1;
        return;
    }
    // 6. Stored: appended to the user's file and to the loaded list; a tutor lesson's high score.
    if (!SaveResult(rec, details))
        return;
    // The stored record joins the loaded list only when that list belongs to the record's user.
    // Its Crc is worked out so the entry matches the file.
    if (UserResults && UserResultsOwner == int32_t(rec.UserId)) {
        auto info = std::make_unique<TResultInfo>();
        info->Rec = rec;
        info->Rec.Crc = ResultRecCrc(rec, details); // as stored in the file
        info->Details = details;
        info->Flag = 2;
        UserResults->push_back(TResultListEntry{UserIdTimeKey(n, rec.FirstStart), std::move(info)});
    }
    // High scores exist only for tutor lessons, weighted by the lesson's HighScoreWeight.
    if (tutorInfo)
        RecordHighScore(rec, weight);
}

TKvintarisMain::TStoreAnswer TKvintarisMain::AskToStoreResults(uint16_t mask, bool withCancel)
{
    uint16_t found = 0;
    // Only exercises with at least 5 answers count here. Those with fewer are neither asked about
    // nor stored.
    if (!AnsweredExercises(mask, 5, found))
        return TStoreAnswer::NothingToStore;
    MsgResult answer = MsgResult::Yes;
    // While the tutor runs, no question is asked: the answer stays Yes and the work is stored.
    if (!tutorRunning_) {
        // While the question is asked the exercise stands still, as behind any modal window: no
        // automatic question comes and no answer time runs out behind it, so the work stored is the
        // work done.
        TExerciseSuspendState suspended;
        SuspendExercise(true, suspended);
        answer = MessageBox(LangText98, LangText5008, withCancel ? MsgButtons::YesNoCancel : MsgButtons::YesNo,
                            MsgIcon::Question);
        // The same state object taken by the suspend is handed back to resume the exercise.
        SuspendExercise(false, suspended);
    }
    if (answer == MsgResult::Cancel)
        return TStoreAnswer::Cancel;
    // Any answer other than Yes or Cancel counts as No.
    if (answer != MsgResult::Yes)
        return TStoreAnswer::No;
    // Only the exercises with enough answers are stored, not the whole mask.
    StoreExerciseResults(found, tutorRunning_, false);
    return TStoreAnswer::Stored;
}

bool TKvintarisMain::StoreWorkWithoutAsking()
{
    uint16_t found = 0;
    // Mask 0xFFFF covers all 12 exercises. With none answered 5 times, nothing is stored or reset.
    if (!AnsweredExercises(0xFFFF, 5, found))
        return false;
    StoreExerciseResults(found, tutorRunning_, false);
    ResetAllExercises();
    return true;
}

void TKvintarisMain::Action_ResetResultsExecute()
{
    TExerciseBaseClass* screen = CurrentScreen();
    if (!screen)
        return;
    // The mask holds the current exercise's bit alone: exercise 4 gives 0x0008.
    const uint16_t mask = uint16_t(1u << (currentExercise_ - 1));
    // Only Cancel keeps the work. After Yes, No or nothing to store, the exercise is reset.
    if (AskToStoreResults(mask, true) == TStoreAnswer::Cancel)
        return;
    CallScreen("ResetExercise", [&] { screen->ResetExercise(true); });
}

} // namespace kv
