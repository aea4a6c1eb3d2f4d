/*
 * Tests the account, file-system-type and folder helpers against the running system. The login
 * name and account data are compared with the password database, GECOS strings are split into name
 * and comment, and file system types are classed as remote or local. Program and user folders are
 * resolved from an install layout and from XDG variables, which some tests change while they run.
 */
#include "platform/account.h"
#include "platform/folders.h"
#include "platform/fs_type.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace kv {
namespace {

TEST(Account, LoginNameComesFromThePasswordDatabaseNotTheEnvironment)
{
    std::string saved = qEnvironmentVariable("USER").toStdString();
    // Both variables are set to a wrong name, so a match with getpwuid shows the environment is
    // ignored.
    qputenv("USER", "someone-else");
    qputenv("LOGNAME", "someone-else");
    std::string name;
    bool ok = GetLoginUserName(name);
    qputenv("USER", QByteArray::fromStdString(saved));
    struct passwd* pw = getpwuid(geteuid());
    // Where the effective uid has no password entry, the lookup must fail rather than fall back to
    // the environment.
    if (!pw) {
        EXPECT_FALSE(ok);
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(name, pw->pw_name);

    TUserAccountInfo info;
    ASSERT_TRUE(GetUserAccountInfo(name, info, true));
    EXPECT_EQ(info.HomeDir, pw->pw_dir);
    // Privilege lies in 0 to 2, and running as root must give 2.
    EXPECT_GE(info.Privilege, 0);
    EXPECT_LE(info.Privilege, 2);
    if (geteuid() == 0) {
        EXPECT_EQ(info.Privilege, 2);
    }
    // An unknown user name returns false.
    EXPECT_FALSE(GetUserAccountInfo("no-such-user-kvx", info, true));
}

TEST(Account, GecosFields)
{
    std::string full, comment;
    // The first comma field is the full name. The middle non-empty fields stay joined as the
    // comment, and trailing empty fields are dropped.
    SplitGecos("Ann Smith,Room 4,555-1234,,", "ann", full, comment);
    EXPECT_EQ(full, "Ann Smith");
    EXPECT_EQ(comment, "Room 4,555-1234");
    SplitGecos("", "ann", full, comment);
    EXPECT_EQ(full, "");
    EXPECT_EQ(comment, "");
    // An ampersand stands for the login name with its first letter in upper case, so "bob" gives
    // "Bob Jones".
    SplitGecos("& Jones", "bob", full, comment);
    EXPECT_EQ(full, "Bob Jones");
}

TEST(FileSystemType, NetworkTypesAreRemoteAndALocalFolderIsNot)
{
    EXPECT_TRUE(IsRemoteFileSystemType(0x6969));
    EXPECT_TRUE(IsRemoteFileSystemType(0xFF534D42));
    EXPECT_FALSE(IsRemoteFileSystemType(0xEF53));     // ext4
    EXPECT_FALSE(IsRemoteFileSystemType(0x01021994)); // tmpfs
    QTemporaryDir dir;
    // An existing temporary folder yields a non-zero type.
    EXPECT_NE(FileSystemTypeOf(dir.path().toStdString()), 0u);
    // A folder not made yet is judged by its nearest existing parent.
    EXPECT_EQ(FileSystemTypeOf(dir.path().toStdString() + "/a/b/c"), FileSystemTypeOf(dir.path().toStdString()));
    EXPECT_FALSE(IsOnRemoteFileSystem(dir.path().toStdString()));
}

TEST(Folders, ProgramFolderIsTheInstalledShareFolderOrTheSourceResources)
{
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    // With no share folder beside the install, the source resources path is used, with a slash
    // added.
    EXPECT_EQ(ProgramFolderFor(root + "/usr/bin/kvint50", "/src/Kv/resources"), "/src/Kv/resources/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/usr/share/kvint50")));
    // Once root/usr/share/kvint50 exists, an executable in root/usr/bin resolves to it.
    EXPECT_EQ(ProgramFolderFor(root + "/usr/bin/kvint50", "/src/Kv/resources"), root + "/usr/share/kvint50/");
    EXPECT_FALSE(ProgramFolder().empty());
    EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST(Folders, XdgFoldersAndSpecialFolders)
{
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "/data"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
    EXPECT_EQ(UserDataFolder(), root + "/data/");
    EXPECT_EQ(UserConfigFolder(), root + "/config/");
    std::string p;
    // Id 26 maps to the user data folder taken from XDG_DATA_HOME.
    EXPECT_TRUE(GetSpecialFolder(26, p, true));
    EXPECT_EQ(p, root + "/data/");
    EXPECT_TRUE(GetSpecialFolder(35, p, true));
    EXPECT_EQ(p.back(), '/');
    // An unknown id returns false and sets the path to "error".
    EXPECT_FALSE(GetSpecialFolder(9999, p, true));
    EXPECT_EQ(p, "error");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(SystemConfigFolder().empty());
    // A path that does not exist yet still counts as writable.
    EXPECT_TRUE(FolderIsWritable(root + "/not/yet/made"));
}

} // namespace
} // namespace kv
