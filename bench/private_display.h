#pragma once
// The display a benchmark runs the program on, as a user sees it: the X display of the session when
// there is one (DISPLAY), else a private Xvfb started for the benchmark (and ended with it), else Qt's
// offscreen platform, which puts nothing on a screen. Call before the QApplication is made; Describe()
// says which, for the benchmark's output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::bench {

// Starts Xvfb (1280 x 1024) on a display it picks itself, in a process group of its own; the display's
// name, or empty when it did not start. `pid` is the server's process (0 when none runs).
inline std::string StartPrivateXvfb(pid_t& pid)
{
    pid = 0;
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return {};
    }
    pid = child;
    // Xvfb writes its display number once it accepts clients; nothing when it failed.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        ::kill(-child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        pid = 0;
        return {};
    }
    return ":" + number;
}

class BenchDisplay {
public:
    // offscreen: Qt's offscreen platform whatever there is.
    explicit BenchDisplay(bool offscreen = false)
    {
        if (offscreen) {
            Offscreen();
            return;
        }
        const char* display = std::getenv("DISPLAY");
        if (display && *display && !std::getenv("KV_BENCH_PRIVATE_X")) {
            ::unsetenv("QT_QPA_PLATFORM");
            description_ = std::string("X display ") + display + " (the session's)";
            return;
        }
        const std::string started = StartXvfb();
        if (started.empty()) {
            Offscreen();
            description_ += " (no X display and no Xvfb)";
            return;
        }
        ::setenv("DISPLAY", started.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("WAYLAND_DISPLAY");
        description_ = "X display " + started + " (a private Xvfb, 1280x1024, no window manager)";
    }
    ~BenchDisplay() { End(); }
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    bool OnScreen() const { return onScreen_; }
    const std::string& Describe() const { return description_; }
    // Ends the private Xvfb (also when the benchmark leaves through _Exit: call it first).
    void End()
    {
        if (xvfb_ > 0) {
            ::kill(-xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
            xvfb_ = 0;
        }
    }

private:
    void Offscreen()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        onScreen_ = false;
        description_ = "Qt's offscreen platform: nothing is put on a screen";
    }
    std::string StartXvfb() { return StartPrivateXvfb(xvfb_); }

    pid_t xvfb_ = 0;
    bool onScreen_ = true;
    std::string description_;
};

} // namespace kv::bench
