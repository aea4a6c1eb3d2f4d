/*
 * Tests file locks on a settings file in a temporary folder. FileLock objects and OpenLocked calls
 * take shared or exclusive locks, and a conflicting request gets SharingViolation, also when the
 * holder is another process. Missing paths, non-regular files and the creation of empty files are
 * reported through OpenStatus. Closing the returned descriptor drops its lock.
 */
#include "platform/file_lock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace kv {
namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test gets a fresh path that does not exist yet.
        path = dir.path().toStdString() + "/Setting.da5";
    }
    QTemporaryDir dir;
    std::string path;
};

TEST_F(FileLockTest, ReadersShareWritersExclude)
{
    // The true argument creates the file, so the second reader can open it.
    FileLock reader1(path, LockMode::Shared, true);
    ASSERT_TRUE(reader1.locked());
    FileLock reader2(path, LockMode::Shared);
    EXPECT_TRUE(reader2.locked());
    // An exclusive request while readers hold the file is refused.
    EXPECT_EQ(OpenLocked(path, LockMode::Exclusive, false).status, OpenStatus::SharingViolation);
    reader1.release();
    reader2.release();

    LockedOpen w = OpenLocked(path, LockMode::Exclusive, false);
    ASSERT_EQ(w.status, OpenStatus::Ok);
    EXPECT_EQ(OpenLocked(path, LockMode::Shared, false).status, OpenStatus::SharingViolation);
    EXPECT_EQ(OpenLocked(path, LockMode::Exclusive, false).status, OpenStatus::SharingViolation);
    // Closing the descriptor frees the lock, so a reader can get in.
    close(w.fd);
    LockedOpen again = OpenLocked(path, LockMode::Shared, false);
    EXPECT_EQ(again.status, OpenStatus::Ok);
    close(again.fd);
}

TEST_F(FileLockTest, ALockHeldByAnotherProcessIsASharingViolation)
{
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child takes the exclusive lock, creating the file, and reports y or n through the ready
    // pipe. It then blocks until the parent writes to the release pipe.
    if (child == 0) {
        LockedOpen o = OpenLocked(path, LockMode::Exclusive, true);
        char c = o.status == OpenStatus::Ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit skips the test framework's cleanup in the child.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // The child's lock is seen from this process.
    EXPECT_EQ(OpenLocked(path, LockMode::Shared, false).status, OpenStatus::SharingViolation);
    (void)!write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    // After the child exits, its lock is gone.
    LockedOpen o = OpenLocked(path, LockMode::Shared, false);
    EXPECT_EQ(o.status, OpenStatus::Ok);
    close(o.fd);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST_F(FileLockTest, MissingFilesAndOtherErrors)
{
    LockedOpen o = OpenLocked(path, LockMode::Shared, false);
    EXPECT_EQ(o.status, OpenStatus::NotFound);
    // Creating a file does not make missing parent folders.
    o = OpenLocked(dir.path().toStdString() + "/no/such/folder/x", LockMode::Exclusive, true);
    EXPECT_EQ(o.status, OpenStatus::NotFound);
    o = OpenLocked(dir.path().toStdString(), LockMode::Exclusive, false); // a folder cannot be written
    EXPECT_EQ(o.status, OpenStatus::NotRegular);
    // The error code carried for a folder has non-empty system text.
    EXPECT_FALSE(SystemErrorText(o.error).empty());
    // create makes an empty file, also for a reader
    o = OpenLocked(path, LockMode::Shared, true);
    ASSERT_EQ(o.status, OpenStatus::Ok);
    // A freshly created file is empty: seeking to the end gives 0.
    EXPECT_EQ(lseek(o.fd, 0, SEEK_END), 0);
    close(o.fd);
}

} // namespace
} // namespace kv
