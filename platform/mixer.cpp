// The program's own mixer.
#include "platform/mixer.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kv {

namespace {
// Both lines start at full volume.
std::array<std::atomic<uint16_t>, 2> volumes{uint16_t(65535), uint16_t(65535)};

// The two control values double as indices into volumes, so any other value is refused before
// indexing.
bool Valid(int32_t control) { return control == SynthVolumeControl || control == WaveVolumeControl; }

std::string FindInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // Without PATH, a default search list is used.
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Splits on ':'. An empty entry, as in "a::b" or from a trailing colon, is skipped rather than
    // taken as the current folder.
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string full = dir + "/" + name;
            if (access(full.c_str(), X_OK) == 0)
                return full;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}
} // namespace

void OpenMixer() { }
void CloseMixer() { }

bool SetMixerVolume(uint16_t value, int32_t control)
{
    if (!Valid(control))
        return false;
    // Relaxed ordering is enough: each line is one independent value that the audio thread only
    // reads.
    volumes[size_t(control)].store(value, std::memory_order_relaxed);
    return true;
}

bool GetMixerVolume(uint16_t& value, int32_t control)
{
    if (!Valid(control))
        return false;
    value = volumes[size_t(control)].load(std::memory_order_relaxed);
    return true;
}

float MixerGain(int32_t control) noexcept
{
    if (!Valid(control))
        return 1.0f;
    // For example, 32768 gives about 0.5 and 65535 gives exactly 1.
    return float(volumes[size_t(control)].load(std::memory_order_relaxed)) / 65535.0f;
}

void ApplyMixerGain(int32_t control, float* samples, int frames) noexcept
{
    const float g = MixerGain(control);
    if (g >= 1.0f)
        return;
    // frames counts stereo pairs, so the buffer holds 2 * frames samples.
    for (int i = 0; i < 2 * frames; ++i)
        samples[i] *= g;
}

std::string DesktopMixerProgram()
{
    // Tried in this order; the first one found executable on PATH wins.
    for (const char* name : {"pavucontrol", "pwvucontrol", "pavucontrol-qt", "gnome-control-center", "kmix",
                             "xfce4-mixer", "alsamixergui"}) {
        std::string full = FindInPath(name);
        if (!full.empty())
            return full;
    }
    return {};
}

bool OpenDesktopMixer()
{
    const std::string program = DesktopMixerProgram();
    if (program.empty())
        return false;
    std::string arg0 = program;
    std::string sound = "sound";
    // argv ends in a null pointer; the second slot stays null unless the program needs the sound
    // page argument.
    char* argv[3] = {arg0.data(), nullptr, nullptr};
    if (std::filesystem::path(program).filename() == "gnome-control-center")
        argv[1] = sound.data();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reap it in the background so that no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace kv
