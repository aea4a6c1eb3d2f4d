/*
 * Tests the data folder layout and the opening, locking and replacing of data files. SetUp builds
 * a program folder under a temporary root, points the folder paths at it with a fallback user
 * folder, and creates the data folders. Each test then works below DataPath().
 * ScopedScriptedDialogs records every message box and answers it from a queue. VirtualClock turns
 * the 200 ms retry waits into counted time, and a test-held FileLock stands in for another
 * instance holding the file. The retry observer is process-wide, so TearDown always clears it.
 */
#include "core/data_files.h"

#include "core/texts_fallback.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "platform/runtime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace kv {
namespace {

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash lets every expected path below be built by plain concatenation.
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(ForceDirectories(root + "prog"));
        // The second folder takes the shared data only when the program folder cannot be written,
        // as ReadOnlyProgramFolderSendsDataToTheUsersFolder shows.
        InitFolderPathsAt(root + "prog", root + "xdg/Kvintaris/");
        ASSERT_TRUE(EnsureDataFolders());
    }
    // The observer outlives the test, so a lambda capturing this test's locals must not be called
    // by a later one.
    void TearDown() override { SetOpenRetryObserver(nullptr); }
    std::string file(const std::string& name) const { return DataPath() + name; }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        // Reads the whole file in binary mode, so the comparisons see the exact bytes written.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    QTemporaryDir dir;
    std::string root;
};

TEST_F(DataFiles, FolderVariablesFollowTheProgramFolder)
{
    EXPECT_EQ(ProgramPath, root + "prog/");
    EXPECT_EQ(LanguagePath, root + "prog/Language/");
    EXPECT_EQ(MediaPath, root + "prog/Media/");
    EXPECT_EQ(SharedPath, root + "prog/Shared/");
    EXPECT_EQ(CommonPath, root + "prog/Shared/Common/");
    // Without a per-user folder, private data shares the common folder.
    EXPECT_EQ(PrivatePath, CommonPath);
    EXPECT_TRUE(DirectoryExists(root + "prog/Shared/Data/Results"));
}

TEST_F(DataFiles, ProgramPathKeepsItsCase)
{
    ASSERT_TRUE(ForceDirectories(root + "Opt/KvProg"));
    // An empty user folder is enough here because the program folder is writable.
    InitFolderPathsAt(root + "Opt/KvProg", {});
    EXPECT_EQ(ProgramPath, root + "Opt/KvProg/");
    EXPECT_EQ(LanguagePath, root + "Opt/KvProg/Language/");
}

TEST_F(DataFiles, ReadOnlyProgramFolderSendsDataToTheUsersFolder)
{
    // Root ignores the 0555 mode, so the folder would stay writable and nothing would be tested.
    if (geteuid() == 0)
        GTEST_SKIP() << "root can write everywhere";
    ASSERT_TRUE(ForceDirectories(root + "ro"));
    chmod((root + "ro").c_str(), 0555);
    InitFolderPathsAt(root + "ro", root + "xdg/Kvintaris/");
    // Write access is restored before the checks so that QTemporaryDir can still remove the folder
    // when an expectation fails.
    chmod((root + "ro").c_str(), 0755);
    EXPECT_EQ(SharedPath, root + "xdg/Kvintaris/");
    EXPECT_EQ(CommonPath, root + "xdg/Kvintaris/Common/");
}

TEST_F(DataFiles, PerUserFolderIsMadeBelowTheUsersDataFolder)
{
    // The per-user folder is made below XDG_DATA_HOME, so the test points it into the temporary
    // root.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "home-data"));
    UsePerUserDataFolder(true);
    EXPECT_EQ(PrivatePath, root + "home-data/Kvintaris/");
    EXPECT_TRUE(DirectoryExists(PrivatePath));
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(DataFiles, ExpandCommonPath)
{
    // Backslashes after the marker become slashes and everything before the marker is dropped. A
    // ".." is kept only while it stays inside the common folder, and an empty result rejects the
    // path.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/x/a.kvr", "/home/x/a.kvr"}, // no marker: unchanged
        {"$$COMMON$$\\Tutors\\Standard.tut", CommonPath + "Tutors/Standard.tut"},
        {"C:\\old\\$$COMMON$$\\a.kvr", CommonPath + "a.kvr"},    // everything before is dropped
        {"$$COMMON$$\\a\\..\\b.kvr", CommonPath + "a/../b.kvr"}, // stays inside
        {"$$COMMON$$\\..\\..\\etc\\passwd", ""},                 // would climb out
        {"$$COMMON$$\\a\\..\\..\\x", ""},
        {"$$COMMON$$\\\\abs", CommonPath + "abs"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(ExpandCommonPath(in), want) << in;
    std::string longRest(300, 'a');
    // A 300-character rest is cut to 255 characters.
    EXPECT_EQ(ExpandCommonPath("$$COMMON$$\\" + longRest), CommonPath + std::string(255, 'a'));
    EXPECT_EQ(CompactCommonPath("/x/y.kvr"), "/x/y.kvr");
}

TEST_F(DataFiles, OpeningAMissingFileCreatesItEmpty)
{
    ScopedScriptedDialogs dialogs;
    {
        // Opening a missing file for reading creates it with size 0, and it shows no dialog.
        DataFile f = OpenDataFileForRead(file("Setting.da5"));
        ASSERT_TRUE(f);
        EXPECT_EQ(f.Size(), 0);
        char buf[16];
        EXPECT_EQ(f.Read(buf, sizeof buf), 0); // a reader finds no record
        EXPECT_EQ(f.Write("x", 1), -1);        // and cannot write through a read handle
    }
    // The second argument only prefixes an error message, so a successful open ignores it.
    DataFile w = OpenDataFileForWrite(file("Users.da5"), "prefix");
    ASSERT_TRUE(w);
    EXPECT_EQ(w.Write("abcd", 4), 4);
    // A write handle can read too: after writing "abcd", seeking to 1 reads "bc".
    EXPECT_TRUE(w.Seek(1));
    char two[2];
    EXPECT_EQ(w.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "bc");
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(DataFiles, AFileThatCannotBeMadeIsReportedWithItsPrefixAndName)
{
    ScopedScriptedDialogs dialogs;
    // The parent folders do not exist, so the file cannot be created.
    std::string missing = root + "no/such/folder/Setting.da5";
    DataFile w = OpenDataFileForWrite(missing, "Could not save settings");
    EXPECT_FALSE(w);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const std::string& text = dialogs.shown()[0].text;
    // rfind with position 0 is a starts-with test, so the text must begin with the prefix line.
    EXPECT_EQ(text.rfind("Could not save settings\n", 0), 0u);
    EXPECT_NE(text.find("\n" + missing), std::string::npos);
    EXPECT_EQ(dialogs.shown()[0].caption, "Error");

    DataFile r = OpenDataFileForRead(missing);
    EXPECT_FALSE(r);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    // The read variant has no prefix, so the text does not begin with the caller's words.
    EXPECT_EQ(dialogs.shown()[1].text.find("Could not"), std::string::npos);
}

TEST_F(DataFiles, AFileHeldForASecondOpensAfterAboutFiveAttemptsWithoutAMessage)
{
    ScopedScriptedDialogs dialogs;
    std::string path = file("Users.da5");
    auto holder = std::make_unique<FileLock>(path, LockMode::Exclusive, true);
    ASSERT_TRUE(holder->locked());
    // The holder lets go after the fifth wait of 200 ms, however late a loaded machine gets there.
    int attempts = 0;
    // The observer is called once per attempt. Releasing on the fifth call lets the open succeed
    // on a later attempt, whatever the real timing.
    SetOpenRetryObserver([&](int) {
        if (++attempts == 5)
            holder->release();
    });
    DataFile f = OpenDataFileForRead(path);
    EXPECT_TRUE(f);
    // The range 4 to 7 allows for attempts that fall on either side of the release on a slow
    // machine.
    EXPECT_GE(attempts, 4);
    EXPECT_LE(attempts, 7);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(DataFiles, AFileStillHeldAsksRetryOrCancel)
{
    // Each wait advances this clock instead of sleeping, so NowUs counts exactly the waits taken.
    VirtualClock clock; // the 200 ms waits cost nothing
    ScopedScriptedDialogs dialogs;
    std::string path = file("Users.da5");
    FileLock holder(path, LockMode::Shared, true);
    ASSERT_TRUE(holder.locked());
    int attempts = 0;
    SetOpenRetryObserver([&](int) { ++attempts; });
    // Answers are used in order: Retry for the first dialog, Cancel for the second.
    dialogs.AnswerWith(MsgResult::Retry);
    dialogs.AnswerWith(MsgResult::Cancel);
    DataFile f = OpenDataFileForWrite(path, "Saving user");
    EXPECT_FALSE(f);
    // Two rounds of 10 attempts come before the two dialogs, and 20 waits of 200 ms give 4,000,000
    // µs.
    EXPECT_EQ(attempts, 20);
    EXPECT_EQ(clock.NowUs(), 20 * 200 * 1000);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(dialogs.shown()[0].caption, CoreText(5005));
    // The write variant puts the caller's prefix first and the message on the next line.
    EXPECT_EQ(dialogs.shown()[0].text, "Saving user\n" + CoreText(5032));

    // The read variant names the file; a Retry after the holder let go opens it.
    dialogs.clear();
    FileLock writer;
    // The shared lock must go first, or the exclusive lock taken on the next line could not be
    // granted.
    holder.release();
    writer = FileLock(path, LockMode::Exclusive);
    ASSERT_TRUE(writer.locked());
    // The release waits until a dialog has been shown, so it happens only in the round that
    // follows the Retry answer.
    SetOpenRetryObserver([&](int attempt) {
        if (attempt == 3 && !dialogs.shown().empty())
            writer.release();
    });
    dialogs.AnswerWith(MsgResult::Retry);
    DataFile r = OpenDataFileForRead(path);
    EXPECT_TRUE(r);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // The read variant has the message first and the file path on the next line.
    EXPECT_EQ(dialogs.shown()[0].text, CoreText(5032) + "\n" + path);
}

TEST_F(DataFiles, ReplaceFileAtomicallyWritesTheWholeFileOrNothing)
{
    ScopedScriptedDialogs dialogs;
    std::string path = file("Chord.da5");
    ASSERT_TRUE(ReplaceFileAtomically(path, "first", 5));
    EXPECT_EQ(slurp(path), "first");
    // A non-default mode that the second replacement must carry over.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(ReplaceFileAtomically(path, "second version", 14));
    EXPECT_EQ(slurp(path), "second version");
    struct stat st { };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // keeps the file's permissions
    // No temporary file is left behind.
    EXPECT_EQ(ListFilesWithExtension(DataPath(), "").size(), 1u);

    // While another instance writes the file, the replacement waits and, cancelled, changes nothing.
    VirtualClock clock;
    // With the exclusive lock held and the virtual clock running, the replacement waits without
    // real delay and then gives up.
    FileLock holder(path, LockMode::Exclusive);
    std::string error;
    // On failure the error string is filled and the file keeps its previous contents.
    EXPECT_FALSE(ReplaceFileAtomically(path, "third", 5, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(slurp(path), "second version");
}

TEST(CoreTexts, BuiltInTextsUntilASourceIsInstalled)
{
    // With no source installed, CoreText returns the built-in English texts.
    EXPECT_EQ(CoreText(5005), "Error");
    EXPECT_EQ(CoreText(5010), "File does not exist:");
    // SetCoreTextSource returns the previous source so it can be put back. An empty answer from
    // the source falls back to the built-in text.
    auto previous = SetCoreTextSource([](int id) { return id == 5005 ? std::string("Fehler") : std::string(); });
    EXPECT_EQ(CoreText(5005), "Fehler");
    EXPECT_EQ(CoreText(5010), "File does not exist:"); // empty from the source: built-in
    SetCoreTextSource(previous);
    EXPECT_EQ(CoreText(5005), "Error");
}

} // namespace
} // namespace kv
