// Microphone input: the speed question, opening the analyzer, capture types, settings handed to the
// analyzer, message delivery as posted events and failures of the audio input.
#include "engine/microphone_input.h"

#include "core/settings.h"
#include "core/text_table.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace kv {
namespace {

// A recording stand-in for the analyzer library.
struct FakeAnalyzer {
    // The analyzer entry points are lambdas that capture nothing, so everything they record lives
    // in these statics. The statics outlive each test, which is why SetUp resets them and the
    // looping tests reset them again.
    static inline std::vector<std::string> calls;
    // Nonzero means success. Set it to 0 to make init report a missing input device through the
    // callback and then fail.
    static inline uint8_t initResult = 1;
    // Kept by init so a test can call into the program as the analyzer's capture thread would,
    // from this thread or from another one.
    static inline tonescan_callback callback = nullptr;
    static inline void* context = nullptr;
    static inline std::vector<double> lastParameters;
    static inline std::vector<double> lastHarmonics;
    // Receives the value in Hz. The program's setting is held in tenths, so 4420 arrives as 442.0.
    static inline double concertPitch = 0;

    static void Reset()
    {
        calls.clear();
        initResult = 1;
        callback = nullptr;
        context = nullptr;
        lastParameters.clear();
        lastHarmonics.clear();
        concertPitch = 0;
    }

    static tonescan::Api MakeApi()
    {
        tonescan::Api api{};
        // The callback and context are stored before the result is decided, so they are in place
        // before the failure message is delivered through them.
        api.init = [](tonescan_callback cb, void* ctx) -> uint8_t {
            calls.push_back("init");
            callback = cb;
            context = ctx;
            if (initResult == 0) {
                // The second field is 0, which the failing-input test treats as a failure rather
                // than a warning. The caption and text are what the program shows.
                const tonescan_message missing{
                    TONESCAN_MSG_ERROR, 0, 0, 0, "Open WaveIn device", "No audio input device was found."};
                cb(ctx, &missing);
            }
            return initResult;
        };
        api.close = [] { calls.push_back("close"); };
        // The three arguments are stored as doubles, so one vector comparison checks the onset,
        // the long-FFT flag and the peak together.
        api.setparameters = [](int32_t onset, uint8_t longFft, double peak) {
            calls.push_back("setparameters");
            lastParameters = {static_cast<double>(onset), static_cast<double>(longFft), peak};
        };
        api.set4harmonics = [](double a, double b, double c, double d) {
            calls.push_back("set4harmonics");
            lastHarmonics = {a, b, c, d};
        };
        api.samplestart = [] { calls.push_back("samplestart"); };
        api.rsamplestart = [] { calls.push_back("rsamplestart"); };
        api.samplestop = [] { calls.push_back("samplestop"); };
        api.setconcertpitch = [](double hz) {
            calls.push_back("setconcertpitch");
            concertPitch = hz;
        };
        api.setclockorigin = [](int64_t) { calls.push_back("setclockorigin"); };
        return api;
    }

    // Counts how many times an entry point has been called since the last Reset or clear.
    static int Count(const std::string& name) { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
};

// Collects only TWindowMessage events, copying their four fields. Any other event goes to
// QObject's own handling.
class EventSink : public QObject {
public:
    struct Received {
        uint32_t Msg;
        intptr_t WParam;
        intptr_t LParam;
        int64_t Time;
    };
    std::vector<Received> received;
    bool event(QEvent* e) override
    {
        if (e->type() != TWindowMessage::EventType())
            return QObject::event(e);
        const auto* m = static_cast<TWindowMessage*>(e);
        received.push_back({m->Msg, m->WParam, m->LParam, m->Time});
        return true;
    }
};

// Delivers the events already posted to this thread's objects, in place of the program's message
// loop.
void ProcessPosted() { QCoreApplication::sendPostedEvents(); }

struct MicrophoneFixture : ::testing::Test {
    tonescan::Api api = FakeAnalyzer::MakeApi();
    // Fast enough that no speed question is asked. The threshold test shows that 190 MHz asks and
    // 190.1 does not.
    double speed = 2000.0;
    int speedMeasurements = 0;
    int captureFailures = 0;
    std::function<void()> onProcessPending;
    ScopedScriptedDialogs dialogs;
    // Settings and the two language strings are globals. The copies taken here are put back in
    // TearDown, so a test's changes do not reach the next test.
    TSettingsRec savedSettings = Settings;
    LangString saved5199 = LangText5199;
    LangString saved5008 = LangText5008;

    void SetUp() override
    {
        FakeAnalyzer::Reset();
        Settings = BuiltInSettings();
        // The microphone fills in the %d. Questions expects the shown text to have 200 in its
        // place.
        LangText5199 = "at least %d MHz?";
        LangText5008 = "Speed";
    }
    void TearDown() override
    {
        Settings = savedSettings;
        LangText5199 = saved5199;
        LangText5008 = saved5008;
    }

    MicrophoneHooks Hooks()
    {
        MicrophoneHooks hooks;
        hooks.MeasureCpuSpeed = [this] {
            ++speedMeasurements;
            return speed;
        };
        // Runs the test's probe first, if one is set, so the probe sees the state at the moment
        // pending messages are handled. Then it delivers the posted events.
        hooks.ProcessPendingMessages = [this] {
            if (onProcessPending)
                onProcessPending();
            ProcessPosted();
        };
        hooks.CaptureFailed = [this] { ++captureFailures; };
        return hooks;
    }
    // Counts the Yes/No dialogs and checks the text and caption of each one.
    int Questions() const
    {
        int n = 0;
        for (const ShownDialog& d : dialogs.shown())
            if (d.buttons == MsgButtons::YesNo) {
                ++n;
                EXPECT_EQ(d.text, "at least 200 MHz?");
                EXPECT_EQ(d.caption, "Speed");
            }
        return n;
    }
};

TEST_F(MicrophoneFixture, ASlowProcessorGetsTheQuestion)
{
    struct Case {
        double mhz;
        bool asked;
    };
    // 190.0 is the highest speed that still asks. Because Yes is the answer, the microphone starts
    // in both cases.
    for (const Case c : {Case{190.0, true}, Case{190.1, false}}) {
        FakeAnalyzer::Reset();
        dialogs.clear();
        dialogs.AnswerWith(MsgResult::Yes);
        speed = c.mhz;
        TMicrophoneInput mic(Hooks(), &api);
        EXPECT_TRUE(mic.StartMicrophoneInput(1)) << c.mhz;
        EXPECT_EQ(Questions(), c.asked ? 1 : 0) << c.mhz;
    }
}

TEST_F(MicrophoneFixture, AnsweringNoLeavesTheMicrophoneOffAndAsksAgainNextTime)
{
    speed = 150.0;
    dialogs.AnswerWith(MsgResult::No);
    TMicrophoneInput mic(Hooks(), &api);
    EXPECT_FALSE(mic.StartMicrophoneInput(1));
    EXPECT_FALSE(mic.AnalyzerOpen());
    EXPECT_EQ(mic.CaptureType(), 0);
    // Answering No means init is never called, so nothing is left open.
    EXPECT_EQ(FakeAnalyzer::Count("init"), 0);
    EXPECT_FALSE(mic.StartMicrophoneInput(1)); // unanswered: the escape answer, No
    EXPECT_EQ(Questions(), 2);
}

TEST_F(MicrophoneFixture, OnceOpenStartingNeitherMeasuresNorAsks)
{
    TMicrophoneInput mic(Hooks(), &api);
    ASSERT_TRUE(mic.StartMicrophoneInput(2));
    mic.StopMicrophoneInput();
    ASSERT_TRUE(mic.StartMicrophoneInput(2));
    // Stopping keeps the analyzer open, so the second start skips both the speed measurement and
    // init.
    EXPECT_EQ(speedMeasurements, 1);
    EXPECT_EQ(FakeAnalyzer::Count("init"), 1);
}

TEST_F(MicrophoneFixture, AFailedInitIsRepeatedAtTheNextStart)
{
    FakeAnalyzer::initResult = 0;
    TMicrophoneInput mic(Hooks(), &api);
    EXPECT_FALSE(mic.StartMicrophoneInput(1));
    EXPECT_EQ(FakeAnalyzer::Count("samplestart"), 0);
    // The error from the failed init is posted, so its dialog appears only after the posted events
    // are delivered.
    ProcessPosted(); // the analyzer's report reaches the user; the program goes on
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "No audio input device was found.");
    EXPECT_EQ(mic.CaptureType(), 0);
    FakeAnalyzer::initResult = 1;
    EXPECT_TRUE(mic.StartMicrophoneInput(1));
    // A failed init leaves the analyzer closed, so the next start measures the speed and
    // initialises again.
    EXPECT_EQ(FakeAnalyzer::Count("init"), 2);
    EXPECT_EQ(speedMeasurements, 2);
}

TEST_F(MicrophoneFixture, CaptureTypeChoosesRhythmOrPitchCapture)
{
    struct Case {
        uint8_t type;
        const char* start;
    };
    // Types 4, 5, 6 and 21 start rhythm capture. Every other listed type starts pitch capture.
    const Case cases[] = {{1, "samplestart"},  {4, "rsamplestart"}, {5, "rsamplestart"},  {6, "rsamplestart"},
                          {12, "samplestart"}, {20, "samplestart"}, {21, "rsamplestart"}, {22, "samplestart"}};
    TMicrophoneInput mic(Hooks(), &api);
    for (const Case& c : cases) {
        FakeAnalyzer::calls.clear();
        ASSERT_TRUE(mic.StartMicrophoneInput(c.type));
        EXPECT_EQ(mic.CaptureType(), c.type);
        // The capture start must be the last analyzer call a start makes.
        EXPECT_EQ(FakeAnalyzer::calls.back(), c.start) << int(c.type);
        mic.StopMicrophoneInput();
        // Stopping returns the capture type to 0, meaning no capture.
        EXPECT_EQ(mic.CaptureType(), 0);
    }
}

TEST_F(MicrophoneFixture, TheStoredSettingsReachTheAnalyzerAtStartUp)
{
    Settings.MicOnsetSensitivity = 1;
    Settings.MicPitchSensitivity = 4;
    Settings.MicLongFft = 1;
    Settings.Harmonics = 2;
    Settings.ConcertPitch = 4420;
    TMicrophoneInput mic(Hooks(), &api);
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    // Onset sensitivity 1 becomes 10, long FFT 1 stays 1, and pitch sensitivity 4 becomes a peak
    // of 70 × 65536.
    EXPECT_EQ(FakeAnalyzer::lastParameters, (std::vector<double>{10, 1, 70 * 65536.0}));
    // Harmonics choice 2 gives these four weights.
    EXPECT_EQ(FakeAnalyzer::lastHarmonics, (std::vector<double>{0.5, 1.0, 0.3, 0.7}));
    EXPECT_DOUBLE_EQ(FakeAnalyzer::concertPitch, 442.0);
}

TEST_F(MicrophoneFixture, SensitivityIndicesAboveSixAreSix)
{
    TMicrophoneInput mic(Hooks(), &api);
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    mic.SetAnalyzerParameters(9, 9, false);
    // Both indices clamp to 6, giving an onset of 260 and a peak of 145 × 65536 = 9,502,720.
    // Passing false sends 0 for long FFT.
    EXPECT_EQ(FakeAnalyzer::lastParameters, (std::vector<double>{260, 0, 9'502'720.0}));
}

TEST_F(MicrophoneFixture, HarmonicChoices)
{
    TMicrophoneInput mic(Hooks(), &api);
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    mic.SetFourHarmonics(1);
    // Each choice sends its own four weights. Choices 1 and 7 are checked here.
    EXPECT_EQ(FakeAnalyzer::lastHarmonics, (std::vector<double>{1.0, 0.1, 1.0, 0.0}));
    mic.SetFourHarmonics(7);
    EXPECT_EQ(FakeAnalyzer::lastHarmonics, (std::vector<double>{1.0, 0.7, 0.4, 0.15}));
}

TEST_F(MicrophoneFixture, MessagesFromTheCaptureThreadArriveAsPostedEvents)
{
    EventSink window;
    TMicrophoneInput mic(Hooks(), &api);
    mic.SetAnalyzerWindow(WindowHandle(&window));
    ASSERT_TRUE(mic.StartMicrophoneInput(4));
    // Calls the stored callback from a second thread, as capture does. The join makes sure the
    // call has finished before the checks run.
    std::thread capture([] {
        const tonescan_message clap{TONESCAN_CLAP_DETECTED, 1000, 12345, 12353, "", ""};
        FakeAnalyzer::callback(FakeAnalyzer::context, &clap);
    });
    capture.join();
    EXPECT_TRUE(window.received.empty()); // posted, not sent
    ProcessPosted();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].Msg, TONESCAN_CLAP_DETECTED);
    EXPECT_EQ(window.received[0].WParam, 1000);
    EXPECT_EQ(window.received[0].LParam, 12345);
    // The message's three numeric fields arrive unchanged as WParam, LParam and Time.
    EXPECT_EQ(window.received[0].Time, 12353);
}

TEST_F(MicrophoneFixture, StoppingHandlesPendingMessagesWithCaptureTypeZeroThenStops)
{
    EventSink window;
    TMicrophoneInput mic(Hooks(), &api);
    mic.SetAnalyzerWindow(WindowHandle(&window));
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    const tonescan_message ready{TONESCAN_PITCH_READY, 2, 0, 0, "", ""};
    FakeAnalyzer::callback(FakeAnalyzer::context, &ready);
    // Checked while stop handles pending messages: the capture type is already 0 but sampling has
    // not yet stopped, so handlers see the microphone as off before the input is stopped.
    onProcessPending = [&] {
        EXPECT_EQ(mic.CaptureType(), 0);
        EXPECT_EQ(FakeAnalyzer::Count("samplestop"), 0);
    };
    mic.StopMicrophoneInput();
    // The pitch-ready message posted before the stop is delivered during it.
    EXPECT_EQ(window.received.size(), 1u);
    EXPECT_EQ(FakeAnalyzer::Count("samplestop"), 1);
    mic.StopMicrophoneInput(); // already off: nothing more
    EXPECT_EQ(FakeAnalyzer::Count("samplestop"), 1);
}

TEST_F(MicrophoneFixture, AFailingInputIsShownAndSwitchesTheMicrophoneOff)
{
    MicrophoneHooks hooks = Hooks();
    // With the hook cleared, the handler set afterwards is the one that gets called on failure.
    hooks.CaptureFailed = nullptr;
    TMicrophoneInput mic(hooks, &api);
    mic.SetCaptureFailedHandler([this] { ++captureFailures; });
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    std::thread capture([] {
        // A message whose second field is 1 is only shown. The next message, with 0, is shown and
        // also stops capture.
        const tonescan_message warning{
            TONESCAN_MSG_ERROR, 1, 0, 0, "Open WaveIn device", "The device does not support the format"};
        FakeAnalyzer::callback(FakeAnalyzer::context, &warning);
        const tonescan_message failure{TONESCAN_MSG_ERROR, 0, 0, 0, "Audio input", "The audio input stopped."};
        FakeAnalyzer::callback(FakeAnalyzer::context, &failure);
    });
    capture.join();
    ProcessPosted();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Open WaveIn device");
    EXPECT_EQ(dialogs.shown()[0].text, "The device does not support the format");
    EXPECT_EQ(dialogs.shown()[1].caption, "Audio input");
    EXPECT_EQ(dialogs.shown()[1].text, "The audio input stopped.");
    EXPECT_EQ(mic.CaptureType(), 0);
    // The failure stops sampling once and calls the failure handler once. The warning does
    // neither.
    EXPECT_EQ(FakeAnalyzer::Count("samplestop"), 1);
    EXPECT_EQ(captureFailures, 1);
}

TEST_F(MicrophoneFixture, CloseAllowsOpeningAgain)
{
    TMicrophoneInput mic(Hooks(), &api);
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    mic.CloseAnalyzer();
    EXPECT_FALSE(mic.AnalyzerOpen());
    // After closing, the next start initialises the analyzer again.
    EXPECT_EQ(FakeAnalyzer::Count("close"), 1);
    ASSERT_TRUE(mic.StartMicrophoneInput(1));
    EXPECT_EQ(FakeAnalyzer::Count("init"), 2);
}

// The real library, loaded as the program loads it, with samples fed through its capture path.
TEST_F(MicrophoneFixture, ToneAndClapReachTheProgramThroughTheLoadedLibrary)
{
    // Loads the real analyzer library and switches it to fed samples, so the test needs no audio
    // device. The source is set back to the device at the end.
    TonescanLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(error)) << error;
    const tonescan::Api* real = library.Api();
    real->setsource(TONESCAN_SOURCE_FEED);

    EventSink window;
    Settings.MicPitchSensitivity = 2;
    TMicrophoneInput mic(Hooks(), real);
    mic.SetAnalyzerWindow(WindowHandle(&window));
    ASSERT_TRUE(mic.StartMicrophoneInput(1));

    // A4 + 20 cents with three harmonics, fed a frame's hop at a time: a frame is posted per hop once
    // a whole frame has arrived.
    const double f = 440.0 * std::pow(2.0, 20.0 / 1200.0);
    // One whole frame plus three hops. Fed a hop at a time, this gives one pitch-ready message
    // when the frame is complete and one for each further hop, four in all.
    std::vector<int16_t> tone(TONESCAN_PITCH_FRAME + 3 * TONESCAN_PITCH_HOP);
    for (size_t i = 0; i < tone.size(); ++i) {
        // Samples are at 11025 Hz, matching the timestamps given to feed.
        const double t = static_cast<double>(i) / 11025.0;
        double x = 0;
        for (int k = 1; k <= 4; ++k)
            x += std::sin(2 * std::numbers::pi * k * f * t) / k;
        // The partial amplitudes 1, 1/2, 1/3 and 1/4 add up to less than 2.09, so the peak stays
        // under about 12,500 and fits in int16.
        tone[i] = static_cast<int16_t>(std::lround(6000 * x));
    }
    for (size_t i = 0; i < tone.size(); i += TONESCAN_PITCH_HOP)
        real->feed(tone.data() + i, TONESCAN_PITCH_HOP, static_cast<int64_t>(i) * 1000000000 / 11025);
    ProcessPosted();
    int ready = 0;
    for (const auto& e : window.received) {
        if (e.Msg != TONESCAN_PITCH_READY)
            continue;
        ++ready;
        int32_t cents = 0;
        double freq = 0;
        // GetMidiTone turns the message's WParam into a note, its deviation in cents and its
        // frequency.
        const uint8_t note = mic.GetMidiTone(static_cast<uint8_t>(e.WParam), cents, freq);
        if (ready >= 2) {
            // A4 is MIDI note 69. The tone sits 20 cents above it and must be found within 3 cents
            // and within 0.2% of its frequency.
            EXPECT_EQ(note, 69);
            EXPECT_NEAR(cents, 20, 3);
            EXPECT_NEAR(freq, f, f * 0.002);
        }
    }
    EXPECT_EQ(ready, 4);
    mic.StopMicrophoneInput();

    // A clap in rhythm capture.
    window.received.clear();
    ASSERT_TRUE(mic.StartMicrophoneInput(4));
    // One second of silence with a 400-sample burst (about 36 ms) starting at sample 5000. The
    // burst values stay within ±12,000.
    std::vector<int16_t> clap(11025, 0);
    for (int i = 5000; i < 5400; ++i)
        clap[i] = static_cast<int16_t>(((i * 7919) % 2001 - 1000) * 12);
    // Fed in one call starting at 2,000,000,000 ns. The onset is expected at 2000 + 5000 × 1000 /
    // 11025 ≈ 2453.5, within 8, so LParam is in milliseconds.
    real->feed(clap.data(), static_cast<int32_t>(clap.size()), 2'000'000'000);
    ProcessPosted();
    int onsets = 0;
    for (const auto& e : window.received)
        if (e.Msg == TONESCAN_CLAP_DETECTED && e.WParam == 1000) {
            ++onsets;
            EXPECT_NEAR(static_cast<double>(e.LParam), 2000.0 + 5000 * 1000.0 / 11025, 8.0);
        }
    EXPECT_EQ(onsets, 1);
    mic.StopMicrophoneInput();
    mic.CloseAnalyzer();
    real->setsource(TONESCAN_SOURCE_DEVICE);
}

} // namespace
} // namespace kv
