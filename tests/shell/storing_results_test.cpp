// Storing the work of the screens as result records, the questions that come first, and the
// exercise-setup file commands.
#include "switching_test_support.h"
#include "common/main_window_probe.h"

#include "core/results.h"
#include "core/text_table.h"
#include "core/users.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "shell/main_window/exercise_screens.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/main_window/storing_results.h"
#include "shell/windows/tips_window.h"
#include "shell/main_window/menu_bar.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kv::test {
namespace {

class StoringResults : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        savedShared = SharedPath;
        savedPrivate = PrivatePath;
        SetSharedPath(dir.path().toStdString() + "/Shared/");
        EnsureDataFolders();
        PrivatePath = dir.path().toStdString() + "/Mine/";
        QDir().mkpath(QString::fromStdString(PrivatePath));
        LangText98 = "Do you want to save your results first?";
        LangText5008 = "Question";
    }
    void TearDown() override
    {
        FreeCustomSaveDialog();
        ShellWindow::TearDown();
        SetSharedPath(savedShared);
        PrivatePath = savedPrivate;
    }
    // Work on screen n: answers with score sum, started an hour ago.
    void Work(int n, int answered, int scoreSum)
    {
        RecordingScreen* s = screens[size_t(n)];
        s->FirstStart = NowDateTime() - 1.0 / 24;
        s->WorkTime = 0.5 / 24;
        s->AnsweredCount = answered;
        s->ScoreSum = scoreSum;
    }
    std::vector<ParsedResult> Stored() const
    {
        QFile f(QString::fromStdString(ResultFileNameFor(window->CurrentUserId())));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return ParseResultFile(reinterpret_cast<const uint8_t*>(b.data()), size_t(b.size())).Entries;
    }
    int Questions() const
    {
        int n = 0;
        for (const ShownDialog& d : dialogs.shown())
            n += d.text == LangText98 ? 1 : 0;
        return n;
    }
    std::string savedShared, savedPrivate;
};

TEST_F(StoringResults, ClosingAsksFromFiveAnswersAndStoresOneRecordPerWorkedScreen)
{
    struct Case {
        int answers;
        MsgResult answer;
        bool canClose;
        size_t records;
        int questions;
    };
    const Case cases[] = {
        {4, MsgResult::Yes, true, 0, 0}, // fewer than five: nothing asked, nothing stored
        {5, MsgResult::No, true, 0, 1},
        {5, MsgResult::Cancel, false, 0, 1},
        {5, MsgResult::Yes, true, 2, 1}, // both worked screens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        QFile::remove(QString::fromStdString(ResultFileNameFor(window->CurrentUserId())));
        dialogs.clear();
        Work(2, c.answers, 3);
        Work(5, c.answers, 400);
        Work(7, 1, 1); // one answer: not stored on closing
        dialogs.AnswerWith(c.answer);
        bool canClose = false;
        window->FormCloseQuery(canClose);
        EXPECT_EQ(canClose, c.canClose);
        EXPECT_EQ(Questions(), c.questions);
        const std::vector<ParsedResult> stored = Stored();
        ASSERT_EQ(stored.size(), c.records);
        if (c.records == 2) {
            EXPECT_EQ(stored[0].Rec.Exercise, 2);
            EXPECT_EQ(stored[0].Rec.Score, 3); // right answers
            EXPECT_EQ(stored[0].Rec.Answered, 5);
            EXPECT_EQ(stored[1].Rec.Exercise, 5);
            EXPECT_EQ(stored[1].Rec.Score, 80);             // the mean percentage
            const double workTime = stored[1].Rec.WorkTime; // the record is packed
            EXPECT_GT(workTime, 0.4 / 24);
            // Stored work starts over, so it is never stored twice.
            EXPECT_EQ(screens[2]->AnsweredCount, 0);
        }
    }
}

TEST_F(StoringResults, CtrlDelAsksForTheCurrentScreenAndResetsItUnlessCancelled)
{
    window->ChangeExercise(3);
    Work(3, 6, 4);
    Work(4, 6, 400);
    dialogs.AnswerWith(MsgResult::Cancel);
    CommandAction(*window, "Action_ResetResults")->trigger();
    EXPECT_EQ(screens[3]->AnsweredCount, 6);
    EXPECT_TRUE(Stored().empty());

    dialogs.AnswerWith(MsgResult::Yes);
    CommandAction(*window, "Action_ResetResults")->trigger();
    EXPECT_EQ(screens[3]->AnsweredCount, 0);
    EXPECT_EQ(screens[4]->AnsweredCount, 6); // only the current screen
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Rec.Exercise, 3);
}

TEST_F(StoringResults, StoringWithoutAskingForTheEndOfASession)
{
    Work(9, 5, 350);
    EXPECT_TRUE(window->StoreWorkWithoutAsking());
    EXPECT_TRUE(dialogs.shown().empty());
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Rec.Score, 70);
    EXPECT_FALSE(window->StoreWorkWithoutAsking()); // stored work started over
}

TEST_F(StoringResults, AScreenNeverStartedGivesNoRecord)
{
    screens[1]->AnsweredCount = 7; // FirstStart stays 0
    window->StoreExerciseResults(0xFFFF, false, false);
    EXPECT_TRUE(Stored().empty());
}

TEST(ResultRecord, BuiltInItemsArePairsAndAskedUserItemsAreDetails)
{
    TExerciseBaseClass screen;
    screen.FirstStart = 46000.5;
    screen.AnsweredCount = 9;
    screen.ScoreSum = 7;
    TScreenItemResults items;
    items.FixedItemCount = 27;
    for (int i = 1; i <= 27; ++i)
        items.Results[size_t(i)] = (i << 16) | 1;
    items.Results[40] = (3 << 16) | 2; // a user-defined chord asked twice
    items.Names[40] = "my chord";
    items.Results[41] = (1 << 16) | 0; // defined but never asked
    items.Results[55] = (0 << 16) | 1;
    items.Names[55] = "another";
    std::vector<TResultDetailRec> details;
    const TResultRec rec = BuildResultRecord(1, screen, 5, &items, nullptr, "Lesson setup.kvr", details);
    EXPECT_EQ(rec.Score, 7);
    EXPECT_EQ(rec.Answered, 9);
    EXPECT_EQ(rec.ItemResults[0][0], 1);
    EXPECT_EQ(rec.ItemResults[26][0], 27);
    EXPECT_EQ(rec.ItemResults[27][0], 0); // pairs 28..37 stay 0
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].High, 3);
    EXPECT_EQ(details[0].Low, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(details[0].Name + 1), details[0].Name[0]), "my chord");
    EXPECT_EQ(rec.DetailCount, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.LessonName + 1), rec.LessonName[0]), "Lesson setup.kvr");

    // The rhythm, melody and interval comparison exercises store no items; their score is a mean
    // percentage, except interval comparison, which counts right answers.
    for (int n : {3, 4, 9}) {
        const TResultRec r = BuildResultRecord(n, screen, 5, &items, nullptr, "", details);
        EXPECT_TRUE(details.empty());
        EXPECT_EQ(r.ItemResults[0][0], 0);
        EXPECT_EQ(r.Score, n == 3 ? 7 : 0);
    }
}

// ---------------------------------------------------------------- setup files

// Answers the save dialog with a file and a file type.
class SaveDialogs : public ScopedScriptedDialogs {
public:
    std::vector<std::pair<QString, int>> choices;
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        if (name != "TCustomSaveDialog" || choices.empty())
            return ScopedScriptedDialogs::Modal(name, show);
        CustomSaveDialog().ChosenFile = choices.front().first;
        CustomSaveDialog().FilterIndex = choices.front().second;
        choices.erase(choices.begin());
        return 1;
    }
};

TEST_F(StoringResults, SaveAsWritesTheChosenFormAndAsksBeforeReplacing)
{
    SaveDialogs save;
    const QString mine = QString::fromStdString(PrivatePath);
    ExerciseSetup.RhythmDictation.Tempo = 77;
    save.choices = {{mine + "v5.kvr", 1}};
    window->Action_SaveAsExSetupExecute();
    EXPECT_EQ(QFileInfo(mine + "v5.kvr").size(), 1579);
    EXPECT_EQ(window->SetupFileName(), PrivatePath + "v5.kvr");
    EXPECT_TRUE(window->windowTitle().endsWith("v5.kvr"));

    // The older form; an existing name is replaced only after Yes, No shows the dialog again.
    QFile(mine + "old.kvr").open(QIODevice::WriteOnly);
    save.choices = {{mine + "old.kvr", 2}, {mine + "old.kvr", 2}};
    save.AnswerWith(MsgResult::No);
    save.AnswerWith(MsgResult::Yes);
    window->Action_SaveAsExSetupExecute();
    EXPECT_TRUE(save.choices.empty());
    EXPECT_EQ(QFileInfo(mine + "old.kvr").size(), 670);
}

TEST_F(StoringResults, ASetupThatCannotBeWrittenSaysSoAndWhy)
{
    SaveDialogs save;
    LangText5040 = "The exercise setup could not be saved.";
    const std::string folder = PrivatePath + "gone/"; // a folder that does not exist
    save.choices = {{QString::fromStdString(folder + "v5.kvr"), 1}};
    window->Action_SaveAsExSetupExecute();
    ASSERT_FALSE(save.shown().empty());
    const std::string text = save.shown().back().text;
    EXPECT_EQ(text.rfind(LangText5040 + "\n", 0), 0u) << text;
    EXPECT_GT(text.size(), LangText5040.size() + 1) << "the reason follows";
    EXPECT_NE(window->SetupFileName(), folder + "v5.kvr");
}

TEST_F(StoringResults, LoadingASetupHandsItToEveryScreenWhichStartsOver)
{
    TExerciseSetupRec other = DefaultExerciseSetup();
    other.RhythmReading.Tempo = 66;
    const QString file = QString::fromStdString(PrivatePath) + "class.kvr";
    WriteExerciseSetupFile(file, other, false);
    Work(1, 6, 4);
    Work(8, 2, 1);
    dialogs.AnswerWith(MsgResult::Yes); // store the work of five answers first
    ASSERT_TRUE(window->LoadExerciseSetup(file.toStdString(), false));
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(ExerciseSetup.RhythmReading.Tempo, 66);
    EXPECT_EQ(Stored().size(), 1u);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(screens[size_t(n)]->AnsweredCount, 0) << n;
    const std::vector<std::string> calls5 = Calls(5);
    EXPECT_NE(std::find(calls5.begin(), calls5.end(), "SetExerciseSetup"), calls5.end());
    EXPECT_FALSE(window->SetupModified());

    // A file that cannot be read quietly: the built-in setup.
    EXPECT_FALSE(window->LoadExerciseSetup(PrivatePath + "missing.kvr", true));
    EXPECT_EQ(window->SetupFileName(), " ");
    EXPECT_FALSE(ExerciseSetupChanged(ExerciseSetup, DefaultExerciseSetup()));
}

TEST_F(StoringResults, AChangedSetupIsAskedForOrAutosavedBeforeAnotherIsLoaded)
{
    const QString file = QString::fromStdString(PrivatePath) + "class.kvr";
    WriteExerciseSetupFile(file, DefaultExerciseSetup(), false);
    // The autosave setup changed: written without asking.
    MainWindowProbe::SetupFileName(*window) = " ";
    window->SetSetupModified(true);
    ASSERT_TRUE(window->LoadExerciseSetup(file.toStdString(), false));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(PrivatePath) + "CustomAutosave.kvr"));
    EXPECT_TRUE(dialogs.shown().empty());
    // A changed setup from a file: Cancel keeps it.
    window->SetSetupModified(true);
    dialogs.AnswerWith(MsgResult::Cancel);
    EXPECT_FALSE(window->LoadExerciseSetup(file.toStdString(), false));
    EXPECT_TRUE(window->SetupModified());
}

// ---------------------------------------------------------------- tips

TEST_F(ShellWindow, TipsComeOncePerRunBetweenQuestionsBesideTheScreenTheySpeakOf)
{
    const uint32_t savedTips = Settings.ShownTips;
    Settings.ShownTips = 0x00FFFFFF;
    for (int i = 0; i <= 11; ++i)
        TipTexts[i] = "Tip " + std::to_string(i);
    // Tips are counted as they show beside the screen; the student closes each after reading.
    std::vector<int> shown;
    auto tipsShown = [&] {
        if (const int tip = TipShownAside(); tip >= 0) {
            shown.push_back(tip);
            TipformInstance()->Button_Cancel->click();
        }
        return int(shown.size());
    };
    auto modalTips = [this] {
        int n = 0;
        for (const ShownDialog& d : dialogs.shown())
            n += d.kind == ShownDialog::Modal && d.text == "TTipform" ? 1 : 0;
        return n;
    };
    window->ChangeExercise(2);
    // After an answer button: nothing over the feedback; the tip comes with the next question, once.
    Shell().ShowTip(9, false, false);
    Shell().ShowTip(9, false, false);
    EXPECT_EQ(tipsShown(), 0);
    QuestionActions[0]->setEnabled(true);
    QuestionActions[0]->trigger();
    EXPECT_EQ(tipsShown(), 1);
    Shell().ShowTip(9, false, false);
    QuestionActions[0]->trigger();
    EXPECT_EQ(tipsShown(), 1) << "at most once per run";
    // The answer-input tip of a screen entry comes when the screen stands.
    window->ChangeExercise(1);
    Shell().ShowTip(8, false, false);
    EXPECT_EQ(tipsShown(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(tipsShown(), 2);
    window->ChangeExercise(7);
    Shell().ShowTip(8, false, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(tipsShown(), 2) << "not again on the next screen";
    // A tip about the answer buttons waits for a screen that has them: not on rhythm reading.
    window->ChangeExercise(1);
    Shell().ShowTip(7, false, false); // the progressions' chord entry
    window->ChangeExercise(5);
    QuestionActions[0]->setEnabled(true);
    QuestionActions[0]->trigger();
    EXPECT_EQ(tipsShown(), 2);
    window->ChangeExercise(10);
    QuestionActions[0]->setEnabled(true);
    QuestionActions[0]->trigger();
    EXPECT_EQ(tipsShown(), 3);
    EXPECT_EQ(shown, (std::vector<int>{9, 8, 7}));
    EXPECT_EQ(modalTips(), 0) << "no tip stops the exercise";
    // A question (the chord options' deletion) is asked at once.
    dialogs.AnswerModal(1);
    EXPECT_TRUE(Shell().ShowTip(3, true, false));
    EXPECT_EQ(modalTips(), 1);
    Settings.ShownTips = savedTips;
    for (int i = 0; i <= 11; ++i)
        TipTexts[i].clear();
}

} // namespace
} // namespace kv::test
