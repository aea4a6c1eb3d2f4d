/*
 * Tests a store that keeps registry-style keys and string values in two INI files, one per root,
 * whose paths are given to the constructor. The tests cover opening keys for reading or writing,
 * round-tripping values through Close, keeping the two roots apart, and reporting failures through
 * an optional error string. Each test works in its own temporary folder, so the files start absent
 * and the store must create their folders when a key is first written.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>

namespace kv {
namespace {

// Gives each test an empty temporary folder; root ends in a slash so relative file paths can be
// appended directly.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
    }
    QTemporaryDir dir;
    std::string root;
};

constexpr const char* kKey = "SOFTWARE\\Tembrix\\Kvintaris Pro\\5.0\\MIDI";

TEST_F(RegistryStoreTest, AMissingFileOrKeyDoesNotOpenForReading)
{
    RegistryStore store(root + "etc/Kvintaris/Registry.ini", root + "home/Kvintaris/Registry.ini");
    std::string error;
    // A missing file is not an error: the read-only open yields null and leaves error empty.
    EXPECT_EQ(store.OpenKeyReadOnly(RegistryRoot::LocalMachine, kKey, &error), nullptr);
    EXPECT_TRUE(error.empty());

    // Writing another key creates the file, yet the requested key still reads as absent while the
    // written one now opens.
    auto w = store.OpenKeyForWrite(RegistryRoot::LocalMachine, "SOFTWARE\\Other");
    ASSERT_NE(w, nullptr);
    w->WriteString("x", "1");
    ASSERT_TRUE(w->Close());
    EXPECT_EQ(store.OpenKeyReadOnly(RegistryRoot::LocalMachine, kKey), nullptr);
    EXPECT_NE(store.OpenKeyReadOnly(RegistryRoot::LocalMachine, "SOFTWARE\\Other"), nullptr);
}

TEST_F(RegistryStoreTest, ValuesRoundTripPerRootWithoutFallback)
{
    RegistryStore store(root + "etc/Kvintaris/Registry.ini", root + "home/Kvintaris/Registry.ini");
    {
        auto w = store.OpenKeyForWrite(RegistryRoot::CurrentUser, kKey);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->writable());
        // The value holds '=', '/' and quotes, so reading it back shows they survive the INI
        // encoding.
        EXPECT_TRUE(w->WriteString("OutputDevice", "FluidSynth = GM / \"Piano\""));
        EXPECT_TRUE(w->WriteString("Syncrodelay", "120"));
        EXPECT_TRUE(w->WriteString("Empty", ""));
        std::string error;
        // Values reach the file only at Close, which returns success and fills the optional error
        // on failure.
        EXPECT_TRUE(w->Close(&error)) << error;
    }
    auto r = store.OpenKeyReadOnly(RegistryRoot::CurrentUser, kKey);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->writable());
    EXPECT_EQ(r->ReadString("OutputDevice"), "FluidSynth = GM / \"Piano\"");
    EXPECT_EQ(r->ReadString("Syncrodelay"), "120");
    EXPECT_EQ(r->ReadString("Empty"), "");
    EXPECT_FALSE(r->ReadString("InputDevice").has_value());
    // A key opened read-only refuses writes by returning false rather than throwing.
    EXPECT_FALSE(r->WriteString("InputDevice", "x"));
    // The user's values are not visible through the machine-wide root, nor the parent key's.
    EXPECT_EQ(store.OpenKeyReadOnly(RegistryRoot::LocalMachine, kKey), nullptr);
    auto parent = store.OpenKeyReadOnly(RegistryRoot::CurrentUser, "SOFTWARE\\Tembrix\\Kvintaris Pro\\5.0");
    // The parent key opens because it has a sub-key, but it holds none of the child's values.
    ASSERT_NE(parent, nullptr); // a key with sub-keys exists
    EXPECT_FALSE(parent->ReadString("OutputDevice").has_value());
}

TEST_F(RegistryStoreTest, ARootThatCannotBeWrittenDoesNotOpenForWriting)
{
    // A plain file where the folder should be: no folder can be made there (whoever runs the test).
    std::ofstream(root + "blocked") << "x";
    // The machine path runs through a plain file, so its folder cannot be created; the user root
    // lies elsewhere and still opens.
    RegistryStore store(root + "blocked/Kvintaris/Registry.ini", root + "home/Registry.ini");
    std::string error;
    EXPECT_EQ(store.OpenKeyForWrite(RegistryRoot::LocalMachine, kKey, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(store.OpenKeyForWrite(RegistryRoot::CurrentUser, kKey), nullptr);
}

TEST_F(RegistryStoreTest, AFailedWriteIsReportedAtClose)
{
    const std::string folder = root + "gone/";
    RegistryStore store(folder + "Registry.ini", root + "home/Registry.ini");
    // Opening for write succeeds while the folder can still be made, so the failure can only
    // appear when Close writes the values out.
    auto w = store.OpenKeyForWrite(RegistryRoot::LocalMachine, kKey);
    ASSERT_NE(w, nullptr);
    w->WriteString("OutputDevice", "x");
    // The folder disappears and a file takes its place before the values are written out.
    ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
    std::ofstream(root + "gone") << "x";
    std::string error;
    // Close fails and fills error because a file now stands where the folder was.
    EXPECT_FALSE(w->Close(&error));
    EXPECT_FALSE(error.empty());
}

TEST(RegistryStoreDefaults, FilesLieInTheConfigFolders)
{
    // Both defaults end in the same relative path but must differ, one file per root.
    EXPECT_NE(RegistryStore::DefaultMachineFile().find("/Kvintaris/Registry.ini"), std::string::npos);
    EXPECT_NE(RegistryStore::DefaultUserFile().find("/Kvintaris/Registry.ini"), std::string::npos);
    EXPECT_NE(RegistryStore::DefaultMachineFile(), RegistryStore::DefaultUserFile());
}

} // namespace
} // namespace kv
