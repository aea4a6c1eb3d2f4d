// Time from start to the main window's first paint, side by side with other ear trainers of the
// system, on one private Xvfb display with no window manager, for a returning user: each program gets
// a home folder of its own (with a private XDG_CONFIG_DIRS, so nothing it saves lands in the machine's
// configuration), is started there once beforehand (kvint50's first-start wizard is answered with
// Enter through xdotool), and is then started once a round in that home (interleaved, so a busy
// machine slows all of them alike) and watched from outside. Each start ends as a user ends it: its
// main window's close (the message a window manager sends when the window's close button is clicked),
// so that the program stores its settings as it does on leaving and every start after the first is a
// returning user's; a program still running 15 s later is ended by a signal, and that is said.
//   mapped       the first viewable top-level window of at least 400 x 300 pixels;
//   first paint  the first moment that window is painted all over: the root window is filled with a
//                colour no program draws (magenta), which a window that has not painted yet still
//                shows, and no point of a 48 x 48 grid over the window may show it (a window with an
//                unpainted hole is not painted); the window shows at least three colours.
// Prints the medians of each program (map to paint: the median of each start's own difference) and the
// ratios of kvint50's first paint to the others' (targets: at most 0.5 of Minuet's and 0.4 of
// Solfege's). A peer that is not installed is skipped, and said so; its target is then not checked,
// which does not pass: the exit status is 0 only when every target was checked and held.
// With --big-data COPY, a second installation of kvint50 (COPY: its program in another install prefix)
// also starts in each round: its data folder (in its prefix) gets 1,000 more users and 100,000 results
// of the login user (made by bench_startup --make-big-data beside this program, after one start has
// made the user); the ratio of its first paint to the start of the first one is printed (target: at
// most 1.1).
// Xvfb picks a free display itself (-displayfd); a window that vanishes while it is looked at is
// skipped (X errors are not fatal); Xvfb and the programs are ended also when the benchmark is stopped.
//
// Usage: bench_first_paint [--rounds N] [--big-data COPY] [KVINT50]   (KVINT50 defaults to an installed kvint50
// on PATH)
// With KV_BENCH_TRACE set, each start's figures are printed and the programs' own error output is
// kept (send it to a file: helpers that a peer leaves running hold it open).
#include "private_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The processes to end when the benchmark ends or is stopped (process group leaders).
volatile pid_t g_xvfb = 0, g_program = 0;

void EndOnSignal(int sig)
{
    if (g_program > 0)
        ::kill(-g_program, SIGKILL);
    if (g_xvfb > 0)
        ::kill(-g_xvfb, SIGTERM);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A window that is gone by the time it is asked about (BadWindow, BadDrawable, BadMatch) is simply
// not the window sought: the errors are noted and the calls' results tell the rest.
int g_xErrors = 0;
int NoteXError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string FindOnPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = std::min(p.find(':', start), p.size());
        const std::string candidate = p.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

struct Program {
    std::string label;
    std::string path;
    std::vector<std::string> args;
    std::vector<double> mapped, painted;
};

// The largest viewable top-level window of at least 400 x 300, or 0.
Window MainWindowOf(Display* dpy, int& x, int& y, int& w, int& h)
{
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count))
        return 0;
    Window best = 0;
    long bestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        if (a.width < 400 || a.height < 300)
            continue;
        const long area = long(a.width) * a.height;
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
            x = a.x;
            y = a.y;
            w = a.width;
            h = a.height;
        }
    }
    if (children)
        XFree(children);
    return best;
}

// The colour the root window is filled with: what a mapped window that has not painted shows.
constexpr unsigned long kUnpainted = 0xFF00FF;

// The window is painted all over: no point of a grid of 48 x 48 over it shows the root's colour, and
// it shows at least three colours.
bool Painted(Display* dpy, int x, int y, int w, int h)
{
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    x = std::max(0, x);
    y = std::max(0, y);
    w = std::min(w, sw - x);
    h = std::min(h, sh - y);
    if (w <= 0 || h <= 0)
        return false;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img)
        return false;
    std::set<unsigned long> colours;
    bool hole = false;
    for (int i = 0; i < 48 && !hole; ++i)
        for (int j = 0; j < 48; ++j) {
            const unsigned long pixel = XGetPixel(img, (w - 1) * i / 47, (h - 1) * j / 47) & 0xFFFFFF;
            colours.insert(pixel);
            if (pixel == kUnpainted) {
                hole = true;
                break;
            }
        }
    XDestroyImage(img);
    return !hole && colours.size() >= 3;
}

void EndProcess(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Sends `window` the close message a window manager sends when the window's close button is clicked
// (WM_DELETE_WINDOW).
void SendClose(Display* dpy, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &close);
    XFlush(dpy);
}

// Ends the program as a user does: the windows in front of its main window (a tip, a notice) are
// closed first, then the main window, each with the close message a window manager sends when the
// window's close button is clicked, so that the program stores what it stores on leaving; whatever it
// leaves behind in its process group is ended once it has gone. A program still running after 15 s (a
// question asked on leaving, or no close message understood) is ended by a signal, and that is said.
void CloseAsUser(Display* dpy, const std::string& label, pid_t pid)
{
    int x = 0, y = 0, w = 0, h = 0;
    const Window main = MainWindowOf(dpy, x, y, w, h);
    if (main) {
        Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (children[i] != main && XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable
                    && a.c_class == InputOutput)
                    SendClose(dpy, children[i]);
            }
            if (children)
                XFree(children);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        SendClose(dpy, main);
        for (int i = 0; i < 750; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                ::kill(-pid, SIGTERM); // helpers it left in its group
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::printf("%s: %s, ended by a signal\n", label.c_str(),
                main ? "still running 15 s after its window's close" : "no window to close");
    EndProcess(pid);
}

// One start: true when the window was mapped and painted within 30 s.
bool MeasureOnce(Display* dpy, const std::string& display, Program& p, const std::string& home, bool firstStart = false)
{
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        // The machine-wide configuration a program writes to (kvint50's machine-wide registry values
        // among it) is the home's own; the system's defaults are read after it.
        ::setenv("XDG_CONFIG_DIRS", (home + "/.machine-config:/etc/xdg").c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        if (!std::getenv("KV_BENCH_TRACE"))
            ::dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(p.path.c_str())};
        for (const std::string& a : p.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(p.path.c_str(), argv.data());
        std::_Exit(127);
    }
    g_program = pid;
    double mapped = -1, painted = -1;
    int x = 0, y = 0, w = 0, h = 0;
    while (Ms(t0, Clock::now()) < 30000) {
        if (mapped < 0 && MainWindowOf(dpy, x, y, w, h))
            mapped = Ms(t0, Clock::now());
        if (mapped >= 0) {
            MainWindowOf(dpy, x, y, w, h);
            if (Painted(dpy, x, y, w, h)) {
                painted = Ms(t0, Clock::now());
                break;
            }
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            g_program = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (firstStart && painted >= 0) {
        // The start that makes the user a returning one: kvint50's wizard (shown after the first
        // paint) is answered with Enter until it closes; then the program is closed as a user closes
        // it, which stores the settings.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (p.label.rfind("kvint50", 0) == 0) {
            const std::string keys = "DISPLAY=" + display
                + " xdotool key --delay 400 Return Return Return >/dev/null 2>&1";
            if (std::system(keys.c_str()) != 0)
                std::printf("%s: xdotool could not answer the first start's wizard\n", p.label.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    if (painted < 0)
        EndProcess(pid);
    else
        CloseAsUser(dpy, p.label, pid);
    g_program = 0;
    if (painted < 0)
        return false;
    if (firstStart)
        return true;
    if (std::getenv("KV_BENCH_TRACE"))
        std::fprintf(stderr, "%s: mapped %.0f ms, painted %.0f ms\n", p.label.c_str(), mapped, painted);
    p.mapped.push_back(mapped);
    p.painted.push_back(painted);
    return true;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The big data in the data folder of the installation of big.path: one start makes the login user,
// then bench_startup (beside this program) adds the users and results.
bool MakeBigData(Display* dpy, const std::string& display, const std::string& self, Program& big,
                 const std::string& home)
{
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/.machine-config").c_str(), 0700);
    Program first = big;
    if (!MeasureOnce(dpy, display, first, home, true))
        return false;
    const std::string prefix = std::filesystem::path(big.path).parent_path().parent_path().string();
    const std::string maker = std::filesystem::path(self).parent_path().string() + "/bench_startup";
    const std::string command = "'" + maker + "' --make-big-data '" + prefix + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 8;
    std::string bigCopy;
    std::string kvint = "kvint50";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--big-data") == 0 && i + 1 < argc)
            bigCopy = argv[++i];
        else
            kvint = argv[i];
    }
    std::vector<Program> programs;
    std::vector<std::string> unchecked; // the targets whose peer is missing
    for (const auto& [label, name] : std::vector<std::pair<std::string, std::string>>{
             {"kvint50", kvint}, {"Minuet", "minuet"}, {"Solfege", "solfege"}}) {
        const std::string path = FindOnPath(name);
        if (path.empty()) {
            std::printf("%s: not installed, skipped\n", label.c_str());
            if (label != "kvint50")
                unchecked.push_back(label);
        } else
            programs.push_back({label, path, {}, {}, {}});
    }
    if (programs.empty() || programs[0].label != "kvint50") {
        std::fprintf(stderr, "kvint50 not found (give its path)\n");
        return 1;
    }

    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV})
        std::signal(sig, EndOnSignal);
    XSetErrorHandler(NoteXError);
    pid_t started = 0;
    const std::string display = kv::bench::StartPrivateXvfb(started);
    g_xvfb = started;
    Display* dpy = display.empty() ? nullptr : XOpenDisplay(display.c_str());
    if (!dpy) {
        std::fprintf(stderr, "Xvfb did not start (install the xvfb package)\n");
        if (g_xvfb > 0)
            EndProcess(g_xvfb);
        return 1;
    }
    const pid_t xvfb = g_xvfb;
    XSetWindowBackground(dpy, DefaultRootWindow(dpy), kUnpainted);
    XClearWindow(dpy, DefaultRootWindow(dpy));
    XSync(dpy, False);

    char tmpl[] = "/tmp/kv_bench_paint_XXXXXX";
    const std::string base = ::mkdtemp(tmpl);
    int failures = 0;
    if (!bigCopy.empty()) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        Program big = programs[0];
        big.label = "kvint50 big";
        big.path = FindOnPath(bigCopy);
        if (!big.path.empty() && big.path != programs[0].path && n > 0
            && MakeBigData(dpy, display, std::string(self, size_t(n)), big, base + "/kvint50_big"))
            programs.insert(programs.begin() + 1, big);
        else {
            std::printf("the big data could not be made (COPY must be another installation)\n");
            ++failures;
        }
    }
    // Each program's home, with the start that makes its user a returning one.
    auto homeOf = [&base](const Program& p) {
        std::string name = p.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return base + "/" + name;
    };
    for (Program& p : programs) {
        const std::string home = homeOf(p);
        ::mkdir(home.c_str(), 0700);
        ::mkdir((home + "/.machine-config").c_str(), 0700);
        if (p.label == "kvint50 big")
            continue; // its user was made with its big data
        Program first = p;
        if (!MeasureOnce(dpy, display, first, home, true))
            std::printf("%s: the first start did not paint a window\n", p.label.c_str());
    }
    for (int r = 0; r < rounds; ++r) {
        for (Program& p : programs) {
            const std::string home = homeOf(p);
            if (!MeasureOnce(dpy, display, p, home)) {
                ++failures;
                std::printf("%s round %d: no painted window within 30 s\n", p.label.c_str(), r + 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    XCloseDisplay(dpy);
    EndProcess(xvfb);
    g_xvfb = 0;
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);

    std::printf("a returning user's starts on a private Xvfb (no window manager), painted all over:\n");
    std::printf("%-12s %8s %16s %16s %14s\n", "program", "starts", "mapped (median)", "painted (median)",
                "map to paint");
    for (const Program& p : programs) {
        // Map to paint start by start.
        std::vector<double> toPaint;
        for (size_t i = 0; i < p.painted.size(); ++i)
            toPaint.push_back(p.painted[i] - p.mapped[i]);
        std::printf("%-12s %8zu %13.0f ms %13.0f ms %11.0f ms\n", p.label.c_str(), p.painted.size(), Median(p.mapped),
                    Median(p.painted), Median(toPaint));
    }
    const double own = Median(programs[0].painted);
    bool ok = true;
    if (g_xErrors)
        std::printf("(%d X errors from windows that went away while looked at)\n", g_xErrors);
    for (size_t i = 1; i < programs.size(); ++i) {
        if (programs[i].label == "kvint50 big") {
            const double ratio = Median(programs[i].painted) / own;
            ok = ok && ratio <= 1.1;
            std::printf("first paint, kvint50 with 100,000 results / with none: %.2f (target at most 1.1)\n", ratio);
            continue;
        }
        const double target = programs[i].label == "Minuet" ? 0.5 : 0.4;
        const double ratio = own / Median(programs[i].painted);
        ok = ok && ratio <= target;
        std::printf("first paint, kvint50 / %s: %.2f (target at most %.1f)\n", programs[i].label.c_str(), ratio,
                    target);
    }
    for (const std::string& peer : unchecked)
        std::printf("first paint, kvint50 / %s: NOT CHECKED (%s is not installed)\n", peer.c_str(), peer.c_str());
    ok = ok && unchecked.empty() && failures == 0;
    std::printf("%s\n", ok ? "within the targets" : "OUTSIDE THE TARGETS, or not checked");
    return ok ? 0 : 1;
}
