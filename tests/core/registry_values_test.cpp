#include "core/registry_values.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "core/settings.h"
#include "core/user_data_package.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"

namespace kv {
namespace {

class RegistryValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        machine = root + "etc/Kvintaris/Registry.ini";
        user = root + "home/Kvintaris/Registry.ini";
        SetProgRegistryFiles(machine, user);
        MidiOutDeviceName.clear();
        MidiInDeviceName.clear();
    }
    void TearDown() override
    {
        SetProgRegistryFiles(RegistryStore::DefaultMachineFile(), RegistryStore::DefaultUserFile());
    }

    void Put(RegistryRoot rootKind, const char* key, const char* name, const char* value)
    {
        auto w = ProgRegistry().OpenKeyForWrite(rootKind, key);
        ASSERT_NE(w, nullptr);
        w->WriteString(name, value);
        ASSERT_TRUE(w->Close());
    }
    std::optional<std::string> Get(RegistryRoot rootKind, const char* key, const char* name)
    {
        auto r = ProgRegistry().OpenKeyReadOnly(rootKind, key);
        return r ? r->ReadString(name) : std::nullopt;
    }
    // Makes the machine-wide root unwritable: a plain file where its folder would be.
    void BlockMachineRoot()
    {
        std::ofstream(root + "blocked") << "x";
        machine = root + "blocked/Kvintaris/Registry.ini";
        SetProgRegistryFiles(machine, user);
    }

    QTemporaryDir dir;
    std::string root, machine, user;
    ScopedScriptedDialogs dialogs;
};

TEST_F(RegistryValues, FirstRunIsMarkedDoneInTheMachineWideRootWhenItCanBeWritten)
{
    EXPECT_TRUE(ReadFirstRunFlag()); // no keys at all: the user's key gets "FALSE"
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kProgramKey, "Firsttime"), "FALSE");
    EXPECT_FALSE(ReadFirstRunFlag());

    Put(RegistryRoot::LocalMachine, kProgramKey, "Firsttime", "TRUE"); // preset by an installation
    EXPECT_TRUE(ReadFirstRunFlag());
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kProgramKey, "Firsttime"), "FALSE");
    EXPECT_FALSE(ReadFirstRunFlag());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(RegistryValues, FirstRunFlagValues)
{
    Put(RegistryRoot::LocalMachine, kProgramKey, "Firsttime", "true"); // case counts
    EXPECT_FALSE(ReadFirstRunFlag());
    Put(RegistryRoot::LocalMachine, kProgramKey, "Firsttime", "yes");
    EXPECT_FALSE(ReadFirstRunFlag());
    // A machine-wide key without the value sends the question to the user's key.
    auto w = ProgRegistry().OpenKeyForWrite(RegistryRoot::LocalMachine, kProgramKey);
    ASSERT_NE(w, nullptr);
    w.reset();
    Put(RegistryRoot::LocalMachine, kProgramKey, "Other", "1");
    Put(RegistryRoot::CurrentUser, kProgramKey, "Firsttime", "FALSE");
    // Remove "Firsttime" from the machine-wide file by writing a fresh file with only "Other".
    SetProgRegistryFiles(root + "etc2/Registry.ini", user);
    Put(RegistryRoot::LocalMachine, kProgramKey, "Other", "1");
    EXPECT_FALSE(ReadFirstRunFlag());
    Put(RegistryRoot::CurrentUser, kProgramKey, "Firsttime", "TRUE");
    EXPECT_TRUE(ReadFirstRunFlag());
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kProgramKey, "Firsttime"), "FALSE");
}

TEST_F(RegistryValues, AMachineWideTrueThatCannotBeRewrittenStaysTrue)
{
    Put(RegistryRoot::LocalMachine, kProgramKey, "Firsttime", "TRUE");
    ProgRegistry().SetWriteRefused(RegistryRoot::LocalMachine, true);
    EXPECT_TRUE(ReadFirstRunFlag());
    EXPECT_TRUE(ReadFirstRunFlag()); // every start counts as the first
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kProgramKey, "Firsttime"), "TRUE");
    EXPECT_FALSE(Get(RegistryRoot::CurrentUser, kProgramKey, "Firsttime").has_value());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(RegistryValues, MidiValuesComeFromTheMachineWideKeyFirst)
{
    uint16_t delay = 7;
    LoadMidiRegistry(delay);
    EXPECT_EQ(MidiOutDeviceName, "");
    EXPECT_EQ(delay, 7);

    Put(RegistryRoot::CurrentUser, kMidiKey, "OutputDevice", "User synth");
    Put(RegistryRoot::CurrentUser, kMidiKey, "InputDevice", "User keyboard");
    Put(RegistryRoot::CurrentUser, kMidiKey, "Syncrodelay", "40");
    Put(RegistryRoot::LocalMachine, kMidiKey, "InputDevice", "Machine keyboard");
    LoadMidiRegistry(delay);
    // The machine-wide key names only an input device: the user's values replace it.
    EXPECT_EQ(MidiOutDeviceName, "User synth");
    EXPECT_EQ(MidiInDeviceName, "User keyboard");
    EXPECT_EQ(delay, 40);

    Put(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice", "Machine synth");
    LoadMidiRegistry(delay);
    // It names an output device: the user's key is not read at all.
    EXPECT_EQ(MidiOutDeviceName, "Machine synth");
    EXPECT_EQ(MidiInDeviceName, "Machine keyboard");
    EXPECT_EQ(delay, 40); // no machine-wide delay: unchanged
}

TEST_F(RegistryValues, TheSettingsDelayIsReadAndWritten)
{
    const uint16_t before = Settings.SoundCardDelay;
    Settings.SoundCardDelay = 11;
    EXPECT_TRUE(SaveMidiRegistry());
    Settings.SoundCardDelay = 0;
    LoadMidiRegistry();
    EXPECT_EQ(Settings.SoundCardDelay, 11);
    Settings.SoundCardDelay = before;
}

TEST_F(RegistryValues, SyncroDelayTexts)
{
    struct Case {
        const char* text;
        uint16_t delay;
    } cases[] = {{"120", 120}, {"0", 0},  {"65535", 65535},           {"65536", 0}, {"-5", 0}, {"abc", 0},
                 {"12a", 0},   {"+7", 7}, {"99999999999999999999", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseSyncroDelay(c.text), c.delay) << c.text;

    uint16_t delay = 33;
    Put(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice", "Synth");
    Put(RegistryRoot::LocalMachine, kMidiKey, "Syncrodelay", "");
    LoadMidiRegistry(delay);
    EXPECT_EQ(delay, 33); // an empty value leaves the delay as it was
    Put(RegistryRoot::LocalMachine, kMidiKey, "Syncrodelay", "letters");
    LoadMidiRegistry(delay);
    EXPECT_EQ(delay, 0);
}

TEST_F(RegistryValues, SavingGoesMachineWideWhenPossible)
{
    MidiOutDeviceName = "Out";
    MidiInDeviceName = "In";
    EXPECT_TRUE(SaveMidiRegistry(25));
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice"), "Out");
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "InputDevice"), "In");
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "Syncrodelay"), "25");
    EXPECT_FALSE(Get(RegistryRoot::CurrentUser, kMidiKey, "OutputDevice").has_value());
}

TEST_F(RegistryValues, SavingWithoutTheMachineWideRightUsesTheUsersKey)
{
    BlockMachineRoot();
    MidiOutDeviceName = "Out";
    MidiInDeviceName = "In";
    EXPECT_TRUE(SaveMidiRegistry(25));
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kMidiKey, "OutputDevice"), "Out");
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kMidiKey, "Syncrodelay"), "25");
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(RegistryValues, SavingTheMachineWideValuesAgainWritesNothingForTheUser)
{
    Put(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice", "Out");
    Put(RegistryRoot::LocalMachine, kMidiKey, "InputDevice", "In");
    Put(RegistryRoot::LocalMachine, kMidiKey, "Syncrodelay", "25");
    ProgRegistry().SetWriteRefused(RegistryRoot::LocalMachine, true);
    MidiOutDeviceName = "Out";
    MidiInDeviceName = "In";
    EXPECT_TRUE(SaveMidiRegistry(25));
    EXPECT_EQ(ProgRegistry().OpenKeyReadOnly(RegistryRoot::CurrentUser, kMidiKey), nullptr);

    // One value differs (or is missing there): the user's key gets all three.
    EXPECT_TRUE(SaveMidiRegistry(26));
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kMidiKey, "Syncrodelay"), "26");
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kMidiKey, "OutputDevice"), "Out");
}

TEST_F(RegistryValues, AUserKeyThatCannotBeWrittenIsReportedAndTheProgramGoesOn)
{
    BlockMachineRoot();
    std::ofstream(root + "home") << "x"; // the user's folder cannot be made either
    MidiOutDeviceName = "Out";
    EXPECT_FALSE(SaveMidiRegistry(25));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text.rfind("Error writing to registry", 0), 0u);
    // Reading then finds nothing and changes nothing.
    uint16_t delay = 9;
    LoadMidiRegistry(delay);
    EXPECT_EQ(delay, 9);
}

// A program that knows no device (none chosen, none found) never blanks the device an installation
// stored: an empty name would hide it from every user.
TEST_F(RegistryValues, AnEmptyDeviceNameIsNeverWrittenOverAStoredOne)
{
    Put(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice", "Class synth");
    Put(RegistryRoot::LocalMachine, kMidiKey, "InputDevice", "Class keys");
    MidiOutDeviceName.clear();
    MidiInDeviceName.clear();
    EXPECT_TRUE(SaveMidiRegistry(40));
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice"), "Class synth");
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "InputDevice"), "Class keys");
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "Syncrodelay"), "40");
    uint16_t delay = 0;
    LoadMidiRegistry(delay);
    EXPECT_EQ(MidiOutDeviceName, "Class synth");
    // A chosen name still replaces the stored one.
    MidiOutDeviceName = "Own synth";
    EXPECT_TRUE(SaveMidiRegistry(40));
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kMidiKey, "OutputDevice"), "Own synth");
}

// The export folder of a user who cannot write the machine-wide branch is stored in his own branch
// and read back from there; another user's choice made machine-wide does not replace it.
TEST_F(RegistryValues, AnExportFolderTheMachineWideBranchCannotTakeIsTheUsers)
{
    Put(RegistryRoot::LocalMachine, kProgramKey, "ExportPath", "/srv/class/");
    ProgRegistry().SetWriteRefused(RegistryRoot::LocalMachine, true);
    WriteExportPath("/home/zoe/exports/");
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, kProgramKey, "ExportPath"), "/home/zoe/exports/");
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, kProgramKey, "ExportPath"), "/srv/class/");
    EXPECT_EQ(ReadExportPath(), "/home/zoe/exports/");
    ProgRegistry().SetWriteRefused(RegistryRoot::LocalMachine, false);
}

} // namespace
} // namespace kv
