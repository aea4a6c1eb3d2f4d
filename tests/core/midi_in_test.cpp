/*
 * Tests the MIDI input side: the packing of remote-command words, the global list of held notes,
 * and TMidiIn's device list, which is read from a fake device set that journals every open, start,
 * stop and close. Held notes, InputTarget, MidiIn and MidiInDeviceName are globals shared by the
 * tests here, so a test that sets them clears them again before it ends. Device entries are
 * numbered from 1, and the placeholder entry opens nothing.
 */
#include "core/midi_in.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kv {
namespace {

using ::testing::ElementsAre;

// Devices can be edited before a TMidiIn is made, because the list is read when TMidiIn is
// constructed; the no-device and long-list tests rely on that.
class TFakeInDevices : public IMidiInDevices {
public:
    class TInput : public IMidiInput {
    public:
        explicit TInput(TFakeInDevices& owner)
            : owner_(owner)
        { }
        // Closing means destroying the input, so "close" in the journal shows when TMidiIn lets go
        // of an opened input. The owner must outlive every input it hands out.
        ~TInput() override { owner_.Journal.push_back("close"); }
        bool Start() override
        {
            owner_.Journal.push_back("start");
            return true;
        }
        void Stop() override { owner_.Journal.push_back("stop"); }

    private:
        TFakeInDevices& owner_;
    };
    std::vector<TMidiDeviceInfo> Devices{{0, "Keys"}, {1, "Pads"}};
    std::vector<std::string> Journal;
    std::vector<TMidiDeviceInfo> List() override { return Devices; }
    std::unique_ptr<IMidiInput> Open(const TMidiDeviceInfo& device, QObject*, std::string&) override
    {
        Journal.push_back("open " + device.Name);
        return std::make_unique<TInput>(*this);
    }
};

// Copies only the live part of the global array, its first HeldCount entries, so matchers can
// compare it.
std::vector<int> Held() { return std::vector<int>(HeldNotes.begin(), HeldNotes.begin() + HeldCount); }

TEST(MidiRemoteCodes, EncodeClampsAndDecodeLimits)
{
    uint32_t code = 0;
    EncodeRemoteCommand(code, 20, 5, true, 200);
    // Values above their ranges are clamped before packing. The exact word is pinned so that any
    // change to the layout fails here.
    EXPECT_EQ(code, 0x007F2030u);
    EncodeRemoteCommand(code, -3, -1, false, -9);
    // Negative values and a cleared flag all pack to zero.
    EXPECT_EQ(code, 0u);
    int channel, type, value;
    bool enabled;
    DecodeRemoteCommand(0x00401030, channel, type, enabled, value);
    EXPECT_EQ(channel, 16);
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(value, 64);
    // An all-ones word decodes to the top of each range: channel 16, type 2, value 127.
    DecodeRemoteCommand(0xFFFFFFFF, channel, type, enabled, value);
    EXPECT_EQ(channel, 16);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(value, 127);
}

TEST(MidiHeldNotes, KeptAscendingBoundedAndClearedWhenInputStops)
{
    ClearHeldNotes();
    AddHeldNote(60);
    AddHeldNote(64);
    AddHeldNote(62);
    EXPECT_THAT(Held(), ElementsAre(60, 62, 64));
    RemoveHeldNote(62);
    EXPECT_THAT(Held(), ElementsAre(60, 64));
    // Removing a note that is not held leaves the list as it was.
    RemoveHeldNote(70);
    EXPECT_THAT(Held(), ElementsAre(60, 64));
    AddHeldNote(60); // pressed twice, held twice
    EXPECT_THAT(Held(), ElementsAre(60, 60, 64));
    // One remove takes away one copy of a doubled note.
    RemoveHeldNote(60);
    EXPECT_THAT(Held(), ElementsAre(60, 64));
    ClearHeldNotes();
    RemoveHeldNote(60); // nothing held: nothing changes
    EXPECT_EQ(HeldCount, 0);
    // This makes more adds than there is room for. The count stops at MaxHeldNotes, and the whole
    // array, now all live, stays ascending.
    for (int i = 0; i < 200; ++i)
        AddHeldNote(uint8_t(i % 128));
    EXPECT_EQ(HeldCount, MaxHeldNotes);
    EXPECT_TRUE(std::is_sorted(HeldNotes.begin(), HeldNotes.end()));
    // Stopping input also empties the held list and resets InputTarget to 0.
    StopMidiInput();
    EXPECT_EQ(HeldCount, 0);
    EXPECT_EQ(InputTarget, 0);
}

TEST(MidiInDevice, ChangeDeviceClearsStartedSoInputWorksAgain)
{
    TFakeInDevices devices;
    TMidiIn in(nullptr, devices);
    in.AddPlaceholderDevice();
    ASSERT_EQ(in.Count, 3);
    EXPECT_EQ(in.Device(3).Placeholder, 1);
    // Entries are 1-based: entry 1 opens "Keys".
    ASSERT_TRUE(in.ChangeDevice(1));
    in.Start();
    EXPECT_TRUE(in.Started);
    // Selecting another device stops and closes the running input before it opens the new one. It
    // also clears Started, so Start must be called again, as the journal below shows.
    ASSERT_TRUE(in.SelectDevice("Pads"));
    EXPECT_FALSE(in.Started);
    in.Start();
    EXPECT_TRUE(in.Started);
    EXPECT_THAT(devices.Journal, ElementsAre("open Keys", "start", "stop", "close", "open Pads", "start"));
    // The placeholder: no input, and nothing is opened.
    devices.Journal.clear();
    // Entry 3 is the placeholder. Changing to it still stops and closes the old input, and it
    // returns true.
    EXPECT_TRUE(in.ChangeDevice(3));
    EXPECT_FALSE(in.Open);
    in.Start();
    EXPECT_FALSE(in.Started);
    EXPECT_THAT(devices.Journal, ElementsAre("stop", "close"));
    // An entry past Count, or a name not in the list, is refused.
    EXPECT_FALSE(in.ChangeDevice(4));
    EXPECT_FALSE(in.SelectDevice("Drums"));
}

TEST(MidiInDevice, WithNoDeviceOnlyThePlaceholderIsListed)
{
    TFakeInDevices devices;
    devices.Devices.clear();
    TMidiIn in(nullptr, devices);
    EXPECT_EQ(in.Count, 0);
    in.AddPlaceholderDevice();
    ASSERT_EQ(in.Count, 1);
    // With no real device, the empty name selects the placeholder and nothing is opened.
    EXPECT_TRUE(in.SelectDevice(""));
    EXPECT_FALSE(in.Open);
    EXPECT_TRUE(devices.Journal.empty());
}

// The input list holds as many entries as the output list, one of them kept for the placeholder;
// an entry opens the device listed at its place.
TEST(MidiInDevice, ALongListKeepsRoomForThePlaceholder)
{
    TFakeInDevices devices;
    devices.Devices.clear();
    for (int i = 0; i < MaxMidiDevices + 5; ++i)
        devices.Devices.push_back({i, "Port " + std::to_string(i + 1)});
    TMidiIn in(nullptr, devices);
    // One of the MaxMidiDevices places stays free for the placeholder, so only MaxMidiDevices - 1
    // ports are listed.
    EXPECT_EQ(in.Count, MaxMidiDevices - 1);
    in.AddPlaceholderDevice();
    ASSERT_EQ(in.Count, MaxMidiDevices);
    EXPECT_EQ(int(in.Devices.size()), MaxMidiDevices);
    EXPECT_EQ(in.Device(MaxMidiDevices).Placeholder, 1);
    in.AddPlaceholderDevice(); // no room left
    EXPECT_EQ(in.Count, MaxMidiDevices);
    // Entry k opens the port named "Port k", which sits at index k - 1 of the fake list.
    ASSERT_TRUE(in.ChangeDevice(MaxMidiDevices - 1));
    EXPECT_THAT(devices.Journal, ElementsAre("open Port " + std::to_string(MaxMidiDevices - 1)));
}

TEST(MidiInDevice, StartAndStopMidiInputSetTheTarget)
{
    TFakeInDevices devices;
    TMidiIn in(nullptr, devices);
    // StartMidiInput works through the globals MidiIn and MidiInDeviceName. Here it selects "Pads"
    // (DeviceId 1), opens and starts it, and sets the target to 7.
    MidiIn = &in;
    MidiInDeviceName = "Pads";
    StartMidiInput(7);
    EXPECT_EQ(InputTarget, 7);
    EXPECT_TRUE(in.Open);
    EXPECT_TRUE(in.Started);
    EXPECT_EQ(in.DeviceId, 1);
    AddHeldNote(60);
    StopMidiInput();
    EXPECT_EQ(InputTarget, 0);
    EXPECT_FALSE(in.Started);
    EXPECT_EQ(HeldCount, 0);
    // The globals are reset so that no later test reaches this local TMidiIn after it is
    // destroyed.
    MidiIn = nullptr;
    MidiInDeviceName.clear();
}

} // namespace
} // namespace kv
