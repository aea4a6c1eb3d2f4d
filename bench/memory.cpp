// Peak memory of the program (VmHWM) as a returning user runs it with the default settings, on the X
// display (the session's, else a private Xvfb; Qt's offscreen platform only with --offscreen or when
// there is neither, and the output says so) with the machine's sound output, the program's sounds
// beside it as installed (the start page plays its introduction):
//   after start-up, the start page painted;
//   once an exercise is entered (the synthesizer starts reading its SoundFont);
//   after a question in each of chord identification, interval identification and scales, played by
//   the program's own synthesizer.
// Without a sound device the program would make no synthesizer at all; so that the figures are those
// of a user who hears the questions, the built-in synthesizer then renders to a stand-in for the
// sound card, which takes its samples at a sound card's pace (the output says so). Left out: the
// sound system's own memory (PortAudio's and the sound server's buffers) where there is no device.
// Targets: at most 50 MB after start; at most 75 MB after the three questions. The exit status is 0
// only when both held and every question could be asked.
//   bench_memory [--offscreen]
#include "bench/private_display.h"
#include "bench/private_program.h"
#include "platform/audio_output.h"
#include "platform/midi_devices.h"
#include "platform/synth.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double HwmMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The system's MIDI output devices, the built-in synthesizer rendering to a stand-in for a sound card:
// an output whose samples a thread of its own takes, a block at a time, at the pace a sound card
// takes them.
class StandInSoundCard : public kv::IMidiOutDevices {
public:
    StandInSoundCard()
        : pulling_([this] {
            constexpr int Block = 512;
            std::vector<float> block(2 * Block);
            const auto period = std::chrono::nanoseconds(int64_t(Block) * 1000000000 / output_.SampleRate());
            auto next = std::chrono::steady_clock::now();
            while (!quit_.load()) {
                output_.Mix(block.data(), Block);
                next += period;
                std::this_thread::sleep_until(next);
            }
        })
    { }
    ~StandInSoundCard() override
    {
        quit_.store(true);
        pulling_.join();
    }
    std::vector<kv::TMidiDeviceInfo> List() override { return system_.List(); }
    std::unique_ptr<kv::IMidiOutput> Open(const kv::TMidiDeviceInfo& device, std::string& error) override
    {
        if (device.Id == kv::BuiltInSynthId)
            return std::make_unique<kv::TSynthDevice>(output_);
        return system_.Open(device, error);
    }

private:
    kv::TAudioOutput output_{kv::TAudioOutput::Manual};
    kv::TSystemMidiOutDevices system_;
    std::atomic<bool> quit_{false};
    std::thread pulling_;
};

QAction* Command(kv::TKvintarisMain* main, const char* name)
{
    for (QAction* a : main->findChildren<QAction*>())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    bool offscreen = false;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--offscreen"))
            offscreen = true;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    kv::bench::BenchDisplay display(offscreen);
    kv::bench::PrivateRun run;
    if (!kv::bench::PrepareReturningUser(run.root())) {
        std::printf("the first start failed\n");
        return 1;
    }
    QApplication app(argc, argv);
    std::printf("display: %s\n", display.Describe().c_str());
    const bool device = !kv::TAudioOutput::Instance().IsNullSink();
    std::unique_ptr<StandInSoundCard> standIn;
    if (!device)
        standIn = std::make_unique<StandInSoundCard>();
    if (!run.Start([&](kv::StartupOptions& options) {
            if (standIn)
                options.midiOutDevices = standIn.get();
        }))
        return 1;
    kv::TKvintarisMain* main = run.program->mainWindow();
    Run(1000); // the start page painted, its introduction under way
    const double afterStart = HwmMb();
    std::printf("sound output of the program: %s\n",
                device ? kv::TAudioOutput::Instance().DeviceName().c_str()
                       : "no sound device: the built-in synthesizer renders to a stand-in for a sound card");

    main->ExerciseActions()[1]->trigger();
    Run(1500);
    const double entered = HwmMb();
    bool asked = true;
    for (int exercise : {1, 2, 8}) {
        main->ExerciseActions()[size_t(exercise)]->trigger();
        Run(300);
        if (QAction* ask = Command(main, "Action_ExCtrl_NewQuestion"); ask && ask->isEnabled())
            ask->trigger();
        else {
            std::printf("exercise %d: no question could be asked (not the state measured)\n", exercise);
            asked = false;
        }
        Run(4000); // the question plays
    }
    const double afterThree = HwmMb();
    std::printf("peak memory after start (start page painted):     %6.1f MB (target: at most 50)\n", afterStart);
    std::printf("peak memory with an exercise entered:              %6.1f MB\n", entered);
    std::printf("peak memory after three questions played:          %6.1f MB (target: at most 75)\n", afterThree);
    const bool ok = asked && afterStart <= 50 && afterThree <= 75;
    std::printf("%s\n", ok ? "within the targets" : "OUTSIDE THE TARGETS");
    std::fflush(stdout);
    display.End();
    std::_Exit(ok ? 0 : 1);
}
