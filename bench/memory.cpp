// Peak memory of the program (VmHWM): after start-up on Qt's offscreen platform with the built-in
// synthesizer open on a sound output (the machine's sound card is stood in for by a manual output that
// the benchmark drives), then once an exercise is entered (the synthesizer reads its SoundFont), and
// after a note on each of piano, nylon guitar and strings, as three questions would play them. The
// SoundFont is the one the program would use (FluidR3_GM when installed), and the program's sounds are
// beside it as installed (the start page plays its introduction). Targets: at most 50 MB after
// start, without a sound device (the program's output a null sink) and with the synthesizer open on
// one; at most 75 MB after the three instruments.
#include "platform/audio_output.h"
#include "bench/private_program.h"
#include "platform/dialogs.h"
#include "platform/midi_devices.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "platform/synth.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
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

void Play(kv::TAudioOutput& out, kv::TSynthDevice& synth, int program)
{
    synth.ShortMsg(kv::ShortMessage(0xC0, uint8_t(program), 0));
    for (int note : {48, 60, 64, 67, 72})
        synth.ShortMsg(kv::ShortMessage(0x90, uint8_t(note), 100));
    std::vector<float> block(512 * 2);
    for (int i = 0; i < 44100 / 512; ++i) // one second of sound
        out.Mix(block.data(), 512);
    for (int note : {48, 60, 64, 67, 72})
        synth.ShortMsg(kv::ShortMessage(0x80, uint8_t(note), 0));
    for (int i = 0; i < 44100 / 512 / 2; ++i)
        out.Mix(block.data(), 512);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::bench::PrivateRun run;
    // The program's sounds beside it, as installed: the start page plays its introduction.
    const QString media = run.dir.path() + "/prog/Media/";
    QDir().mkpath(media);
    for (const QString& name : QDir(KV_SOURCE_RESOURCES "/Media").entryList({"*.wav"}, QDir::Files))
        QFile::copy(KV_SOURCE_RESOURCES "/Media/" + name, media + name);
    if (!run.Start())
        return 1;
    QApplication::processEvents();
    const double afterStart = HwmMb();
    std::printf("sound output of the program: %s\n",
                kv::TAudioOutput::Instance().IsNullSink() ? "none (null sink: no SoundFont is read)"
                                                          : "a sound device");

    // The built-in synthesizer as the program opens it on a sound device at start: it reads no
    // SoundFont until an exercise is entered or a note is played.
    kv::TAudioOutput out(kv::TAudioOutput::Manual);
    kv::TSynthDevice synth(out);
    std::vector<float> block(512 * 2);
    out.Mix(block.data(), 512);
    const double withDevice = HwmMb();
    synth.Prepare(); // an exercise is entered
    const kv::TSynth& s = synth.Synth();
    std::printf("SoundFont: %s%s\n", s.SoundFontPath().c_str(), s.Loaded() ? "" : " (not loaded)");
    out.Mix(block.data(), 512);
    const double withFont = HwmMb();
    Play(out, synth, 0);  // acoustic grand piano
    Play(out, synth, 24); // nylon guitar
    Play(out, synth, 48); // string ensemble
    const double afterThree = HwmMb();
    std::printf("peak memory after start, program alone:          %6.1f MB (target: at most 50)\n", afterStart);
    std::printf("peak memory after start, synthesizer open:       %6.1f MB (target: at most 50)\n", withDevice);
    std::printf("peak memory with an exercise entered (SoundFont): %6.1f MB\n", withFont);
    std::printf("peak memory after piano, guitar and strings:     %6.1f MB (target: at most 75)\n", afterThree);
    const bool ok = afterStart <= 50 && withDevice <= 50 && afterThree <= 75;
    std::printf("%s\n", ok ? "within the targets" : "OUTSIDE THE TARGETS");
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}
