// marl-startup-probe: the time from starting a program to its first top-level window being mapped,
// to the first frame drawn into it, and to its first page being usable (the launch splash gone
// and the page drawn), on a private Xvfb, each run with a fresh HOME. Between the first frame and
// the usable page it counts the frames drawn (one X damage report each): the splash's frame rate,
// over the whole splash and over its first second, and the longest wait between two frames.
//
//   marl-startup-probe [--runs N] [--settle MS] [label=/path/to/program ...]
//
// Without programs it compares the bare Qt Quick window (the baseline) with this tree's bin/Marl.
// Every program runs on each of Qt Quick's two renderers here (the software one, and OpenGL, which
// Xvfb draws with the processor), so a program is set only beside a baseline drawn the same way;
// the ratio is each program's median first frame over the first program's. Runs of the programs
// alternate, and every other round starts them in the opposite order, so neither always starts
// first (on a cold cache) and a change in the machine's load reaches both. A page is usable once
// most of the points sampled near the window's edges are light: a fresh HOME shows the light
// appearance, and the splash is dark everywhere. A frame is the pixel of the mapped
// window no longer black (the root's colour) after its damage. Figures are medians of the runs.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string label;
    std::string path;
    std::vector<double> mapped, drawn, usable, splashFps, firstSecondFps, longestGap;
};

// The renderer a run asks Qt Quick for, by its environment.
struct Renderer {
    const char *name;
    const char *variable;
    const char *value;
};
constexpr Renderer renderers[] = {{"software", "QT_QUICK_BACKEND", "software"}, {"opengl", "QSG_RHI_BACKEND", "opengl"}};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A display number no server holds, then Xvfb on it; ready once its socket is there.
pid_t startXvfb(std::string &display)
{
    int number = 300 + int(getpid() % 500);
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    display = ":" + std::to_string(number);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", display.c_str(), "-br", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const Clock::time_point start = Clock::now();
    while (millisecondsSince(start) < 30000) {
        if (std::filesystem::exists(socket))
            return pid;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        usleep(20000);
    }
    return -1;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The window's pixel at (x, y), or nothing.
std::optional<uint32_t> pixelAt(xcb_connection_t *x, xcb_window_t window, int16_t px, int16_t py)
{
    xcb_get_image_reply_t *image =
        xcb_get_image_reply(x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, px, py, 1, 1, ~0u), nullptr);
    if (!image)
        return std::nullopt;
    uint32_t pixel = 0;
    const int length = xcb_get_image_data_length(image);
    std::memcpy(&pixel, xcb_get_image_data(image), size_t(std::min(length, 4)));
    std::free(image);
    return pixel & 0xffffff;
}

bool painted(xcb_connection_t *x, xcb_window_t window)
{
    const auto pixel = pixelAt(x, window, 12, 12);
    return pixel && *pixel != 0;
}

// Most of eight points near the edges are light: no splash over the page.
bool pageShown(xcb_connection_t *x, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    if (!geometry)
        return false;
    const int w = geometry->width, h = geometry->height;
    std::free(geometry);
    int light = 0;
    for (const auto &[fx, fy] : {std::pair{0.1, 0.1}, {0.5, 0.08}, {0.9, 0.1}, {0.08, 0.5}, {0.92, 0.5}, {0.1, 0.9}, {0.5, 0.92}, {0.9, 0.9}}) {
        const auto pixel = pixelAt(x, window, int16_t(w * fx), int16_t(h * fy));
        if (!pixel)
            return false;
        const int r = int(*pixel >> 16 & 0xff), g = int(*pixel >> 8 & 0xff), b = int(*pixel & 0xff);
        light += (r * 299 + g * 587 + b * 114) / 1000 > 110;
    }
    return light >= 5;
}

// One start: the program in a fresh HOME; returns false when no window appeared in time.
bool measure(xcb_connection_t *x, xcb_window_t root, const std::string &display, Program &program, const Renderer &renderer,
             int settleMs)
{
    char pattern[] = "/tmp/marl-startup-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made)
        return false;
    const std::filesystem::path home(made);
    for (const char *sub : {"config", "data", "cache", "state", "runtime"})
        std::filesystem::create_directories(home / sub);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);

    // Drain what earlier runs left, then watch the root for new windows.
    while (xcb_generic_event_t *old = xcb_poll_for_event(x))
        std::free(old);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_QUICK_BACKEND");
        unsetenv("QSG_RHI_BACKEND");
        setenv(renderer.variable, renderer.value, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.path.c_str(), program.path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }

    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_damage_damage_t damage = XCB_NONE;
    double mapped = -1, drawn = -1, usable = -1;
    int frames = 0;
    std::vector<double> frameTimes; // of the frames after the first
    double lastLook = 0;
    bool damaged = false;
    const int fd = xcb_get_file_descriptor(x);
    while (usable < 0 && millisecondsSince(start) < 20000) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 5);
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && window == XCB_WINDOW_NONE) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect) {
                    window = map->window;
                    mapped = millisecondsSince(start);
                    damage = xcb_generate_id(x);
                    xcb_damage_create(x, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(x);
                }
            } else if (window != XCB_WINDOW_NONE && type == xcb_get_extension_data(x, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY) {
                damaged = true;
                // Taken off, so that the next frame is reported too.
                xcb_damage_subtract(x, damage, XCB_NONE, XCB_NONE);
                xcb_flush(x);
                if (drawn >= 0) {
                    ++frames;
                    frameTimes.push_back(millisecondsSince(start));
                }
            }
            std::free(event);
        }
        // The toolkit clears the window before its first frame: a frame is drawn once a damaged
        // window no longer shows the black of the root beneath it.
        if (damaged && drawn < 0 && painted(x, window))
            drawn = millisecondsSince(start);
        // Looked at every 50 ms only, so that the probe answers each frame's report at once and
        // counts it.
        if (drawn >= 0 && millisecondsSince(start) - lastLook >= 50) {
            lastLook = millisecondsSince(start);
            if (pageShown(x, window))
                usable = lastLook;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            break;
    }
    if (settleMs > 0)
        usleep(useconds_t(settleMs) * 1000);
    stop(pid);
    if (home.string().rfind("/tmp/marl-startup-", 0) == 0)
        std::filesystem::remove_all(home);
    if (mapped < 0 || drawn < 0 || usable < 0)
        return false;
    program.mapped.push_back(mapped);
    program.drawn.push_back(drawn);
    program.usable.push_back(usable);
    if (usable - drawn > 500)
        program.splashFps.push_back(frames / ((usable - drawn) / 1000));
    // The first second, while the tiles fly in and the page is built, and the longest wait for a
    // frame up to the usable page.
    if (usable - drawn > 1000) {
        const auto firstSecond = std::count_if(frameTimes.begin(), frameTimes.end(), [&](double t) { return t < drawn + 1000; });
        program.firstSecondFps.push_back(double(firstSecond));
        double previous = drawn, gap = 0;
        for (const double t : frameTimes) {
            if (t > usable)
                break;
            gap = std::max(gap, t - previous);
            previous = t;
        }
        program.longestGap.push_back(gap);
    }
    (void)root;
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 7, settleMs = 300;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--settle" && i + 1 < argc) {
            settleMs = std::max(0, std::atoi(argv[++i]));
        } else if (const size_t eq = argument.find('='); eq != std::string::npos) {
            programs.push_back({argument.substr(0, eq), argument.substr(eq + 1), {}, {}, {}, {}, {}, {}});
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--settle MS] [label=/path/to/program ...]\n", argv[0]);
            return 2;
        }
    }
    if (programs.empty()) {
        programs.push_back({"bare", MARL_STARTUP_BARE, {}, {}, {}, {}, {}, {}});
        programs.push_back({"marl", MARL_STARTUP_APP, {}, {}, {}, {}, {}, {}});
    }

    std::string display;
    const pid_t xvfb = startXvfb(display);
    if (xvfb <= 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    xcb_connection_t *x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x)) {
        stop(xvfb);
        return 1;
    }
    xcb_damage_query_version_reply_t *version =
        xcb_damage_query_version_reply(x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr);
    std::free(version);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // One list of the programs for each renderer.
    std::vector<std::vector<Program>> measured(std::size(renderers), programs);
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t r = 0; r < std::size(renderers); ++r) {
            std::vector<Program *> order;
            for (Program &program : measured[r])
                order.push_back(&program);
            if (run % 2)
                std::reverse(order.begin(), order.end());
            for (Program *p : order) {
                Program &program = *p;
                if (!measure(x, root, display, program, renderers[r], settleMs)) {
                    ++failures;
                    std::fprintf(stderr, "%s (%s): no window, no frame or no usable page within 20 s\n", program.label.c_str(),
                                 renderers[r].name);
                }
            }
        }
    }
    xcb_disconnect(x);
    stop(xvfb);

    std::printf("%-10s %-9s %5s %28s %31s %7s %26s %7s %11s %10s %22s\n", "program", "renderer", "runs", "mapped ms (median min max)",
                "first frame ms (median min max)", "ratio", "usable ms (median min max)", "ratio", "splash fps", "1st s fps",
                "longest gap ms (med max)");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        const std::vector<Program> &row = measured[r];
        const double baseline = row.front().drawn.empty() ? 0 : median(row.front().drawn);
        const double usableBaseline = row.front().usable.empty() ? 0 : median(row.front().usable);
        for (const Program &program : row) {
            if (program.mapped.empty())
                continue;
            const double frame = median(program.drawn);
            const double usable = median(program.usable);
            const auto figure = [](const std::vector<double> &values) {
                return values.empty() ? std::string("-") : std::to_string(int(std::lround(median(values))));
            };
            const std::string gaps = program.longestGap.empty()
                ? std::string("-")
                : figure(program.longestGap) + " " + std::to_string(int(std::lround(*std::max_element(program.longestGap.begin(), program.longestGap.end()))));
            std::printf("%-10s %-9s %5zu %10.1f %8.1f %8.1f %10.1f %8.1f %8.1f %6.2fx %10.1f %7.1f %7.1f %6.2fx %11s %10s %22s\n",
                        program.label.c_str(), renderers[r].name, program.mapped.size(), median(program.mapped),
                        *std::min_element(program.mapped.begin(), program.mapped.end()),
                        *std::max_element(program.mapped.begin(), program.mapped.end()), frame,
                        *std::min_element(program.drawn.begin(), program.drawn.end()),
                        *std::max_element(program.drawn.begin(), program.drawn.end()), baseline > 0 ? frame / baseline : 0.0,
                        usable, *std::min_element(program.usable.begin(), program.usable.end()),
                        *std::max_element(program.usable.begin(), program.usable.end()),
                        usableBaseline > 0 ? usable / usableBaseline : 0.0,
                        figure(program.splashFps).c_str(), figure(program.firstSecondFps).c_str(), gaps.c_str());
        }
    }
    return failures == 0 ? 0 : 1;
}
