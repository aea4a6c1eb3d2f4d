// CPU cost of the built-in synthesizer per second of rendered audio, for a four-voice chord sequence,
// side by side with the fluidsynth command-line renderer on the same MIDI file and SoundFont.
// The command-line renderer's start-up (loading the SoundFont) is measured on an empty file and
// subtracted, so both figures are rendering only.
#include "platform/offline_render.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TChordEvent {
    uint32_t ticks; // wait before it
    uint32_t msg;
};

// The chord sequence: I-vi-IV-V in four voices, each chord a half note at tempo 120, repeated.
std::vector<TChordEvent> ChordSequence(double seconds)
{
    const int chords[4][4] = {{48, 55, 64, 72}, {45, 57, 64, 72}, {41, 57, 65, 72}, {43, 55, 62, 71}};
    const uint32_t half = 1344;           // ticks
    const int count = int(seconds / 1.0); // a half note at tempo 120 lasts 1 s
    std::vector<TChordEvent> events;
    for (int c = 0; c < count; ++c) {
        const int* chord = chords[c % 4];
        for (int v = 0; v < 4; ++v)
            events.push_back({0, kv::ShortMessage(0x90, uint8_t(chord[v]), uint8_t(90 + 5 * v))});
        for (int v = 0; v < 4; ++v)
            events.push_back({v == 0 ? half : 0, kv::ShortMessage(0x80, uint8_t(chord[v]), 0)});
    }
    return events;
}

void Put32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
}
void PutVar(std::string& s, uint32_t v)
{
    char bytes[5];
    int n = 0;
    bytes[n++] = char(v & 0x7F);
    while (v >>= 7)
        bytes[n++] = char((v & 0x7F) | 0x80);
    while (n)
        s += bytes[--n];
}

// A standard MIDI file (format 0, 672 ticks to a quarter, tempo 120) of the events.
void WriteMidiFile(const std::string& path, const std::vector<TChordEvent>& events, uint32_t tailTicks)
{
    std::string track;
    PutVar(track, 0);
    track += "\xFF\x51\x03";
    track += char(0x07);
    track += char(0xA1);
    track += char(0x20); // 500,000 us per quarter
    for (const auto& e : events) {
        PutVar(track, e.ticks);
        const uint8_t status = uint8_t(e.msg);
        track += char(status);
        track += char((e.msg >> 8) & 0x7F);
        track += char((e.msg >> 16) & 0x7F);
    }
    PutVar(track, tailTicks);
    track += "\xFF\x2F";
    track += char(0);
    std::string file = "MThd";
    Put32(file, 6);
    file += std::string("\x00\x00\x00\x01", 4);
    file += char(672 >> 8);
    file += char(672 & 0xFF);
    file += "MTrk";
    Put32(file, uint32_t(track.size()));
    file += track;
    std::ofstream(path, std::ios::binary) << file;
}

double ChildCpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds the fluidsynth renderer spends on one file (-1 when it cannot run).
double RunFluidSynth(const std::string& font, const std::string& midi, const std::string& wav)
{
    const double before = ChildCpuSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("fluidsynth", "fluidsynth", "-ni", "-q", "-r", "44100", "-F", wav.c_str(), font.c_str(), midi.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return ChildCpuSeconds() - before;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    const std::string font = argc > 2 ? argv[2] : kv::FindSoundFont();
    if (font.empty()) {
        std::printf("no SoundFont installed\n");
        return 1;
    }
    const auto events = ChordSequence(seconds);
    std::printf("synth cost: %.0f s of four-voice chords, SoundFont %s\n", seconds, font.c_str());

    // Ours: offline render through the sequencer, as the tests do.
    double oursPerSecond = 0;
    for (int round = 0; round < 3; ++round) {
        kv::TOfflineRender render(44100, font);
        auto& seq = render.Sequencer();
        seq.SeqSetTempo(120);
        for (const auto& e : events) {
            if (e.ticks)
                seq.SeqAddEvent(1, e.ticks, 0, kv::SeqKindWait);
            seq.SeqAddEvent(1, e.msg, 0, kv::SeqKindMidi);
        }
        seq.SeqStart();
        const double t0 = OwnCpuSeconds();
        for (double done = 0; done < seconds + 2; done += 1.0)
            render.RenderSeconds(1.0);
        const double cpu = OwnCpuSeconds() - t0;
        const double perSecond = cpu / (seconds + 2);
        if (round == 0 || perSecond < oursPerSecond)
            oursPerSecond = perSecond;
    }
    std::printf("ours:        %.2f ms CPU per second of audio (%.0fx faster than real time)\n", oursPerSecond * 1000,
                1.0 / oursPerSecond);

    // The command-line renderer on the same music.
    char dir[] = "/tmp/kv_synth_costXXXXXX";
    if (!mkdtemp(dir)) {
        std::printf("no temporary folder\n");
        return 1;
    }
    const std::string midi = std::string(dir) + "/chords.mid", empty = std::string(dir) + "/empty.mid";
    const std::string wav = std::string(dir) + "/out.wav";
    WriteMidiFile(midi, events, 2 * 672);
    WriteMidiFile(empty, {}, 1);
    double theirsPerSecond = -1;
    for (int round = 0; round < 3; ++round) {
        const double startup = RunFluidSynth(font, empty, wav);
        const double full = RunFluidSynth(font, midi, wav);
        if (startup < 0 || full < 0) {
            std::printf("fluidsynth command-line renderer not available\n");
            break;
        }
        const double perSecond = (full - startup) / (seconds + 2);
        if (theirsPerSecond < 0 || perSecond < theirsPerSecond)
            theirsPerSecond = perSecond;
    }
    if (argc > 3 && std::string(argv[3]) == "keep") {
        std::printf("files kept in %s\n", dir); // to listen to both renderings
    } else {
        std::remove(midi.c_str());
        std::remove(empty.c_str());
        std::remove(wav.c_str());
        rmdir(dir);
    }
    if (theirsPerSecond > 0) {
        std::printf("fluidsynth:  %.2f ms CPU per second of audio\n", theirsPerSecond * 1000);
        std::printf("ratio ours / fluidsynth: %.2f\n", oursPerSecond / theirsPerSecond);
    }
    return 0;
}
