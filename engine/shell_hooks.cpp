/*
 * Keeps a process-wide pointer to the installed hooks; Shell() returns it, or a static instance
 * whose virtual defaults do nothing. InstallShellHooks swaps the pointer and returns the old one,
 * which RecordingShellHooks takes in its constructor and restores in its destructor, so
 * overlapping recorders must end in reverse order of creation. The recording overrides store what
 * they receive and append one text line per call.
 */
#include "engine/shell_hooks.h"

#include <algorithm>

namespace kv {

namespace {
ShellHooks& NoHooks()
{
    // Created on first use; its methods are ShellHooks' defaults.
    static ShellHooks hooks;
    return hooks;
}
// Not owned here; it must outlive its installation.
ShellHooks* installed = nullptr;
} // namespace

ShellHooks& Shell() { return installed ? *installed : NoHooks(); }

ShellHooks* InstallShellHooks(ShellHooks* hooks)
{
    ShellHooks* previous = installed;
    installed = hooks;
    return previous;
}

RecordingShellHooks::RecordingShellHooks()
    : previous_(InstallShellHooks(this))
{ }

RecordingShellHooks::~RecordingShellHooks() { InstallShellHooks(previous_); }

void RecordingShellHooks::SetProgress(int value)
{
    progress = value;
    Log("SetProgress " + std::to_string(value));
}

void RecordingShellHooks::SetScoreLabels(const QString& correctTotal, const QString& score)
{
    correctTotalText = correctTotal;
    scoreText = score;
    Log("SetScoreLabels");
}

void RecordingShellHooks::FormKeyDown(int key, int modifiers)
{
    Log("FormKeyDown " + std::to_string(key) + " " + std::to_string(modifiers));
}

void RecordingShellHooks::FormKeyUp(int key, int modifiers)
{
    Log("FormKeyUp " + std::to_string(key) + " " + std::to_string(modifiers));
}

void RecordingShellHooks::SetTimerEnabled(ShellTimer t, bool on)
{
    timerEnabled[size_t(t)] = on;
    Log("SetTimerEnabled " + std::to_string(int(t)) + " " + (on ? "1" : "0"));
}

QPixmap RecordingShellHooks::PngImage(int index) const
{
    // An index outside pngImages gives a null pixmap.
    return index >= 0 && size_t(index) < pngImages.size() ? pngImages[size_t(index)] : QPixmap();
}

bool RecordingShellHooks::ShowTip(int tipNo, bool asQuestion, bool def)
{
    Log("ShowTip " + std::to_string(tipNo) + (asQuestion ? " question" : ""));
    return def;
}

bool RecordingShellHooks::Called(const std::string& text) const { return Count(text) > 0; }

int RecordingShellHooks::Count(const std::string& text) const
{
    // Lines must match whole: "SetProgress" does not match "SetProgress 67".
    return int(std::count(calls.begin(), calls.end(), text));
}

} // namespace kv
