// Starts a program and tells when its window is painted and idle, as the operator sees it: the
// window shown, its pixels no longer changing, and its event loop answering.
//
//   idle_probe [--stable-ms N] [--timeout-ms N] [--expect-open FILE]... [--shot FILE.ppm]
//              --title TITLE -- PROGRAM [ARGS...]
//
// It starts PROGRAM, finds its top-level window of that title (by the process id the window
// carries), and follows what is drawn into it through the X server's damage reports: it takes
// no pixels itself, so it costs the measured program nothing. After every drawing it sends the
// window a _NET_WM_PING, which the toolkit answers from its event loop, so the answer comes only
// once the loop is free. The window is painted and idle at the answer to the first ping sent
// after the last drawing, when nothing is drawn for the stable time after it.
// It prints one line:
//   mapped_ms=<launch to shown> idle_ms=<launch to painted and idle> rss_kb=<resident then>
//   cpu_ms=<what its main thread had run when it answered>
// and ends the program. Each --expect-open names a file the program must hold open by then (the
// tables it was to open): otherwise the probe fails, since it would have timed another path.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - start).count();
}

struct Options {
    std::string title;
    double stableMs = 300;
    double timeoutMs = 120000;
    std::vector<std::string> expectOpen;
    std::string shot;
    std::vector<char *> program;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: idle_probe [--stable-ms N] [--timeout-ms N] [--expect-open FILE]"
                         "... [--shot FILE.ppm] --title TITLE -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            usage();
        if (a == "--title")
            o.title = argv[++i];
        else if (a == "--stable-ms")
            o.stableMs = std::atof(argv[++i]);
        else if (a == "--timeout-ms")
            o.timeoutMs = std::atof(argv[++i]);
        else if (a == "--expect-open")
            o.expectOpen.push_back(argv[++i]);
        else if (a == "--shot")
            o.shot = argv[++i];
        else
            usage();
    }
    for (; i < argc; ++i)
        o.program.push_back(argv[i]);
    if (o.title.empty() || o.program.empty())
        usage();
    o.program.push_back(nullptr);
    return o;
}

std::optional<unsigned long> cardinalProperty(Display *d, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long *>(data);
    XFree(data);
    return value;
}

std::string windowTitle(Display *d, Window w, Atom netName, Atom utf8)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return title;
}

// The viewable window of `pid` with `title`, searched below `w` (a window manager puts the
// program's window into a frame of its own).
Window findWindow(Display *d, Window w, pid_t pid, const std::string &title, Atom pidAtom,
                  Atom netName, Atom utf8, int depth)
{
    XWindowAttributes attrs;
    if (depth > 0 && XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) {
        const auto owner = cardinalProperty(d, w, pidAtom);
        if (owner && pid_t(*owner) == pid && windowTitle(d, w, netName, utf8) == title)
            return w;
    }
    if (depth >= 3)
        return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < n && found == None; ++i)
        found = findWindow(d, children[i], pid, title, pidAtom, netName, utf8, depth + 1);
    if (children)
        XFree(children);
    return found;
}

int errorsSeen = 0;
int ignoreErrors(Display *, XErrorEvent *)
{
    ++errorsSeen; // a window that went away between the look and the question
    return 0;
}

// The window's pixels as RGB rows, for the screenshot.
bool writeShot(Display *d, Window w, const std::string &path)
{
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable)
        return false;
    XImage *image =
        XGetImage(d, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fprintf(f, "P6\n%d %d\n255\n", image->width, image->height);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                              static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, f);
            }
        }
        std::fclose(f);
    }
    XDestroyImage(image);
    return f != nullptr;
}

long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The time the program's main thread has run so far, in milliseconds (the scheduler's own count,
// in nanoseconds): the work of the start, without the waits for the X server and the window
// manager, and much less disturbed by other work on the machine than the time to idle.
double mainThreadCpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    stat >> ns;
    return ns < 0 ? -1 : ns / 1e6;
}

bool holdsOpen(pid_t pid, const std::string &file)
{
    std::error_code ec;
    const auto wanted = std::filesystem::weakly_canonical(file, ec);
    for (const auto &fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(fd.path(), linkError);
        if (!linkError && target == wanted)
            return true;
    }
    return false;
}

void stopChild(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "idle_probe: no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(d);
    // The toolkit answers a ping by sending it to the root window for its structure listeners.
    XSelectInput(d, root, StructureNotifyMask);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    XSync(d, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(o.program[0], o.program.data());
        std::perror("idle_probe: exec");
        _exit(127);
    }
    auto fail = [&](const char *why) {
        std::fprintf(stderr, "idle_probe: %s\n", why);
        stopChild(pid);
        return 1;
    };

    Window w = None;
    while (w == None) {
        if (msSince(start, Clock::now()) > o.timeoutMs)
            return fail("the window never showed");
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return 1;
        w = findWindow(d, root, pid, o.title, pidAtom, netName, utf8, 0);
        if (w == None)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double mapped = msSince(start, Clock::now());

    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError))
        return fail("the X server reports no damage");
    const Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    Clock::time_point changed = Clock::now(); // what it drew before we looked counts as now
    // The ping that counts: the one sent after the last drawing, its id, and its answer.
    unsigned long pingId = 0;
    bool answered = false;
    Clock::time_point answeredAt = changed;
    double cpuAtAnswer = -1;
    auto sendPing = [&] {
        ++pingId;
        answered = false;
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(ping);
        e.xclient.data.l[1] = long(0x40000000ul + pingId); // told apart from a manager's pings
        e.xclient.data.l[2] = long(w);
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    };
    sendPing();

    const int fd = ConnectionNumber(d);
    while (true) {
        if (msSince(start, Clock::now()) > o.timeoutMs)
            return fail("the window never became idle");
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return 1;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageEvent + XDamageNotify) {
                // Taken as seen, so that the next drawing is reported again.
                XDamageSubtract(d, damage, None, None);
                changed = Clock::now();
                sendPing();
            } else if (e.type == ClientMessage && e.xclient.message_type == protocols &&
                       Atom(e.xclient.data.l[0]) == ping &&
                       static_cast<unsigned long>(e.xclient.data.l[1]) == 0x40000000ul + pingId) {
                answered = true;
                answeredAt = Clock::now();
                cpuAtAnswer = mainThreadCpuMs(pid);
            }
        }
        if (answered && msSince(answeredAt, Clock::now()) >= o.stableMs)
            break;
        // Asleep until the server says something, or a while has passed.
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        timeval wait = {0, 5000};
        select(fd + 1, &read, nullptr, nullptr, &wait);
    }
    // Sent at the last drawing, so not answered before it.
    const double idle = msSince(start, answeredAt);
    const long rss = residentKb(pid);
    const double cpu = cpuAtAnswer;
    for (const std::string &file : o.expectOpen) {
        if (!holdsOpen(pid, file)) {
            std::fprintf(stderr, "idle_probe: %s is not open in the program\n", file.c_str());
            stopChild(pid);
            return 1;
        }
    }
    if (!o.shot.empty() && !writeShot(d, w, o.shot)) {
        std::fprintf(stderr, "idle_probe: no screenshot\n");
        stopChild(pid);
        return 1;
    }
    stopChild(pid);
    XCloseDisplay(d);
    std::printf("mapped_ms=%.1f idle_ms=%.1f rss_kb=%ld cpu_ms=%.1f\n", mapped, idle, rss, cpu);
    return 0;
}
