// bench-libs: MarlAppLib
// The workspace terminal's output path, on five recorded kinds of output generated at start (a
// build log, a recursive long listing, a colourful test run, a full-screen program's redraws and
// UTF-8 text).
//
// screen/<engine>/<output>/<rows>: the output parsed in pty-sized pieces at 80 columns, without a
// child or drawing, by each engine built here: "marl" (the terminal's own parser and ring of rows),
// "vterm-state" (libvterm's parser and state layer writing into the same ring), "libtsm" (libtsm's
// state machine and screen) and "vterm-screen" (libvterm with its own screen, the earlier engine).
//
// view/<rows> (under an X server: tests/support/wrap/with-x11.sh): all five outputs, 32 MiB, from
// a real pseudo-terminal into the workspace terminal view in a window, drawn by the scene graph as
// the app's renderer draws it, timed from the first byte to the first frame that shows the prompt;
// each run counts only when the view then holds exactly the screen the output must end on. Four
// paths in turns: the view (read on the terminal's thread, parsed on the screen's), the same view with the
// output handed over on the window's thread ("main_thread_*", how every view worked before), the
// baseline, the least work for the same window (the screen parsed on a thread of its own while a
// bare terminal reads on, then drawn once), and the bare terminal read into nothing. `ratio` is
// the view's time over the baseline's; `bare_share` is the bare read's time over the view's (the
// view's rate as a share of the bare reader's). Beside them the longest gap between two turns of
// the window's event loop (with the thread's own CPU time inside it: well under the gap, the
// thread waited for a CPU), the frames drawn, how busy the window's thread was, and cat to
// /dev/null.
//
// paint/<output>/<rows>: one full frame of that output's screen, and the first such frame, which
// draws every glyph for the first time.
// Goal: at least 80 MB/s at 11, 30 and 50 rows, no stall over 50 ms, the view at 80 % of the bare
// reader or better.
#include "Shell/SceneRenderer.h"
#include "Terminal/FakePseudoTerminal.h"
#include "Terminal/LinuxPseudoTerminal.h"
#include "Terminal/TerminalGrid.h"
#include "Terminal/TerminalScreen.h"
#include "Workspace/WorkspacePTYView.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QMutex>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QWaitCondition>
#include <QTemporaryDir>
#include <QTimer>

#ifdef MARL_BENCH_VTERM
#include <vterm.h>
#endif
#ifdef MARL_BENCH_LIBTSM
#include <libtsm.h>
#endif

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr qsizetype fixtureSize = 4 * 1024 * 1024;
constexpr qsizetype viewSize = 32 * 1024 * 1024;
constexpr int columns = 80;

QByteArray n(int v) { return QByteArray::number(v); }

QByteArray buildLog()
{
    QByteArray out;
    for (int i = 0; out.size() < fixtureSize; ++i) {
        out += "\x1b[32m[" + n(i % 1000) + "/1000]\x1b[0m Building CXX object src/module" + n(i % 97) + "/file" + n(i)
               + ".cpp.o\r\n";
        if (i % 13 == 0)
            out += "\x1b[1;33mwarning:\x1b[0m unused variable \x1b[1m'value'\x1b[0m [-Wunused-variable]\r\n";
    }
    return out;
}

QByteArray longListing()
{
    QByteArray out;
    for (int dir = 0; out.size() < fixtureSize; ++dir) {
        out += "./src/module" + n(dir) + "/sub" + n(dir % 7) + ":\r\ntotal " + n(40 + dir % 300) + "\r\n";
        for (int f = 0; f < 24; ++f) {
            const int kind = (dir * 7 + f) % 10;
            const QByteArray name = "entry_" + n(f) + (kind == 1 ? "" : ".cpp");
            const QByteArray stamp = " Mar " + n(1 + f % 28).rightJustified(2, ' ') + " 12:" + n(f % 60).rightJustified(2, '0') + ' ';
            if (kind == 1)
                out += "drwxr-xr-x  2 dev dev   4096" + stamp + "\x1b[01;34m" + name + "\x1b[0m\r\n";
            else if (kind == 2)
                out += "-rwxr-xr-x  1 dev dev  " + n(10000 + f * 37).rightJustified(5, ' ') + stamp + "\x1b[01;32m" + name
                       + "\x1b[0m\r\n";
            else if (kind == 3)
                out += "lrwxrwxrwx  1 dev dev     12" + stamp + "\x1b[01;36m" + name + "\x1b[0m -> ../" + name + "\r\n";
            else
                out += "-rw-r--r--  1 dev dev  " + n(100 + (dir * 131 + f * 17) % 90000).rightJustified(5, ' ') + stamp
                       + name + "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

QByteArray testRun()
{
    QByteArray out;
    for (int i = 0; out.size() < fixtureSize; ++i) {
        const QByteArray test = "Suite" + n(i % 41) + ".Case" + n(i);
        out += "\x1b[0;32m[ RUN      ] \x1b[m" + test + "\r\n";
        if (i % 17 == 0) {
            out += "tests/suite" + n(i % 41) + ".cpp:" + n(100 + i % 400) + ": \x1b[1;31mFailure\x1b[0m\r\n"
                   "Expected equality of these values:\r\n  \x1b[38;5;208mactual\x1b[0m\r\n    Which is: "
                   + n(i) + "\r\n  \x1b[38;2;80;200;120mexpected\x1b[0m\r\n";
            out += "\x1b[0;31m[  FAILED  ] \x1b[m" + test + " (" + n(i % 90) + " ms)\r\n";
        } else {
            out += "\x1b[0;32m[       OK ] \x1b[m" + test + " (" + n(i % 90) + " ms)\r\n";
        }
        if (i % 50 == 0) {
            // A progress bar drawn over itself.
            for (int p = 0; p <= 10; ++p)
                out += "\r\x1b[K\x1b[48;5;" + n(22 + p) + "m" + QByteArray(p * 4, ' ') + "\x1b[0m" + QByteArray((10 - p) * 4, '.')
                       + ' ' + n(p * 10) + '%';
            out += "\r\n";
        }
    }
    return out;
}

QByteArray fullScreen()
{
    QByteArray out = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
    for (int frame = 0; out.size() < fixtureSize; ++frame) {
        out += "\x1b[1;1H\x1b[7m top - 12:" + n(frame % 60).rightJustified(2, '0') + " up 3 days, load average: "
               + n(frame % 9) + ".42 \x1b[27m\x1b[K";
        for (int row = 2; row <= 24; ++row) {
            const int pid = 1000 + (row * 37 + frame) % 9000;
            out += "\x1b[" + n(row) + ";1H" + n(pid).rightJustified(6, ' ') + " dev      20   0 "
                   + (row % 4 == 0 ? QByteArray("\x1b[1;31m") : QByteArray("\x1b[32m")) + n((frame * row) % 100).rightJustified(3, ' ')
                   + ".0\x1b[39;22m  " + n(row % 10) + ".4  0:0" + n(row % 10) + ".11 \x1b[1mprocess-" + n(row) + "\x1b[m\x1b[K";
        }
        if (frame % 5 == 0) {
            // A pager's scroll inside margins, and an editor's inserted and deleted lines.
            out += "\x1b[2;23r\x1b[23;1H\n\x1b[23;1Hline " + n(frame) + " scrolled in\x1b[r";
            out += "\x1b[5;1H\x1b[2L\x1b[5;1Hinserted\x1b[8;1H\x1b[M\x1b[10;20H\x1b[4P\x1b[3@";
        }
        out += "\x1b[24;1H\x1b[?25h\x1b[?25l";
    }
    out += "\x1b[?25h\x1b[?1049l";
    return out;
}

QByteArray utf8Text()
{
    static const char *const lines[] = {
        "Grüße aus Köln: naïve café, «Anführungszeichen» — déjà vu",
        "Καλημέρα κόσμε, ξεσκεπάζω την ψυχοφθόρα βδελυγμία",
        "Съешь же ещё этих мягких французских булок, да выпей чаю",
        "日本語のテキストと中文字符、한국어 문장도 섞여 있습니다",
        "emoji 🎉 ✅ 🚀 and marks: e\xcc\x81 a\xcc\x88 n\xcc\x83 o\xcc\x82",
        "┌──────┬──────┐ │ cell │ cell │ └──────┴──────┘ ± ° µ",
    };
    QByteArray out;
    for (int i = 0; out.size() < fixtureSize; ++i)
        out += n(i) + ": " + lines[i % 6] + "\r\n";
    return out;
}

struct Fixture {
    const char *name;
    QByteArray bytes;
};

const std::vector<Fixture> &fixtures()
{
    static const std::vector<Fixture> all{
        {"build-log", buildLog()}, {"ls-lR", longListing()}, {"test-run", testRun()},
        {"full-screen", fullScreen()}, {"utf8", utf8Text()},
    };
    return all;
}

// One engine: bytes in, nothing out.
struct Engine {
    virtual ~Engine() = default;
    virtual void write(const char *bytes, std::size_t size) = 0;
};

struct MarlEngine : Engine {
    marl::TerminalScreen screen;
    explicit MarlEngine(int rows) : screen(rows, columns) {}
    void write(const char *bytes, std::size_t size) override
    {
        screen.write(bytes, size);
        benchmark::DoNotOptimize(screen.takeChangedRows());
    }
};

#ifdef MARL_BENCH_VTERM
// libvterm's parser and state layer, drawing into the ring of rows the terminal uses.
struct VtermStateEngine : Engine {
    VTerm *vt;
    VTermState *state;
    marl::TerminalGrid grid;
    marl::TerminalCell pen;

    static std::uint32_t colour(const VTermColor &c, bool foreground)
    {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
            return 0;
        if (VTERM_COLOR_IS_INDEXED(&c))
            return marl::TerminalGrid::indexed(c.indexed.idx);
        return marl::TerminalGrid::direct(c.rgb.red, c.rgb.green, c.rgb.blue);
    }
    static VtermStateEngine *self(void *user) { return static_cast<VtermStateEngine *>(user); }
    marl::TerminalCell blank() const
    {
        marl::TerminalCell b;
        b.background = pen.background;
        return b;
    }
    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
    {
        auto *e = self(user);
        if (pos.row < 0 || pos.row >= e->grid.rows() || pos.col < 0 || pos.col >= e->grid.columns())
            return 1;
        marl::TerminalCell cell = e->pen;
        for (int i = 0; i < 4 && info->chars[i]; ++i)
            cell.chars[i] = char32_t(info->chars[i]);
        cell.width = std::int8_t(info->width);
        e->grid.row(pos.row)[pos.col] = cell;
        if (info->width == 2 && pos.col + 1 < e->grid.columns()) {
            cell.width = 0;
            e->grid.row(pos.row)[pos.col + 1] = cell;
        }
        e->grid.touch(pos.row);
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void *user)
    {
        auto *e = self(user);
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != e->grid.columns())
            return 0; // libvterm moves and erases the cells itself
        if (downward > 0)
            e->grid.scrollUp(rect.start_row, rect.end_row - 1, downward, e->blank());
        else if (downward < 0)
            e->grid.scrollDown(rect.start_row, rect.end_row - 1, -downward, e->blank());
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect src, void *user)
    {
        auto *e = self(user);
        const int width = src.end_col - src.start_col;
        std::vector<marl::TerminalCell> copy(static_cast<std::size_t>(width));
        const bool up = dest.start_row < src.start_row;
        for (int i = 0; i < src.end_row - src.start_row; ++i) {
            const int k = up ? i : src.end_row - src.start_row - 1 - i;
            std::copy_n(e->grid.row(src.start_row + k) + src.start_col, width, copy.begin());
            std::copy(copy.begin(), copy.end(), e->grid.row(dest.start_row + k) + dest.start_col);
            e->grid.touch(dest.start_row + k);
        }
        return 1;
    }
    static int erase(VTermRect rect, int, void *user)
    {
        auto *e = self(user);
        for (int r = rect.start_row; r < rect.end_row; ++r)
            e->grid.clear(r, rect.start_col, rect.end_col, e->blank());
        return 1;
    }
    static int initpen(void *user)
    {
        self(user)->pen = {};
        return 1;
    }
    static int setpenattr(VTermAttr attr, VTermValue *val, void *user)
    {
        auto &p = self(user)->pen;
        const auto flag = [&](std::uint8_t f) { p.flags = val->boolean ? (p.flags | f) : (p.flags & ~f); };
        switch (attr) {
        case VTERM_ATTR_BOLD: flag(marl::TerminalCell::bold); break;
        case VTERM_ATTR_ITALIC: flag(marl::TerminalCell::italic); break;
        case VTERM_ATTR_UNDERLINE: p.flags = val->number ? (p.flags | marl::TerminalCell::underline) : (p.flags & ~marl::TerminalCell::underline); break;
        case VTERM_ATTR_STRIKE: flag(marl::TerminalCell::strike); break;
        case VTERM_ATTR_REVERSE: flag(marl::TerminalCell::reverse); break;
        case VTERM_ATTR_FOREGROUND: p.foreground = colour(val->color, true); break;
        case VTERM_ATTR_BACKGROUND: p.background = colour(val->color, false); break;
        default: break;
        }
        return 1;
    }
    static constexpr VTermStateCallbacks callbacks{
        putglyph, nullptr, scrollrect, moverect, erase, initpen, setpenattr, nullptr, nullptr, nullptr, nullptr,
    };

    explicit VtermStateEngine(int rows) : vt(vterm_new(rows, columns)), state(vterm_obtain_state(vt)), grid(rows, columns)
    {
        vterm_set_utf8(vt, 1);
        vterm_state_set_callbacks(state, &callbacks, this);
        vterm_state_reset(state, 1);
    }
    ~VtermStateEngine() override { vterm_free(vt); }
    void write(const char *bytes, std::size_t size) override
    {
        vterm_input_write(vt, bytes, size);
        benchmark::DoNotOptimize(grid.takeDirty());
    }
};

// libvterm with its own screen layer, as the terminal was built before.
struct VtermScreenEngine : Engine {
    VTerm *vt;
    VTermScreen *screen;
    explicit VtermScreenEngine(int rows) : vt(vterm_new(rows, columns)), screen(vterm_obtain_screen(vt))
    {
        vterm_set_utf8(vt, 1);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~VtermScreenEngine() override { vterm_free(vt); }
    void write(const char *bytes, std::size_t size) override
    {
        vterm_input_write(vt, bytes, size);
        vterm_screen_flush_damage(screen);
    }
};
#endif

#ifdef MARL_BENCH_LIBTSM
struct TsmEngine : Engine {
    tsm_screen *screen = nullptr;
    tsm_vte *vte = nullptr;
    static void reply(tsm_vte *, const char *, size_t, void *) {}
    explicit TsmEngine(int rows)
    {
        tsm_screen_new(&screen, nullptr, nullptr);
        tsm_screen_resize(screen, columns, unsigned(rows));
        tsm_vte_new(&vte, screen, &reply, nullptr, nullptr, nullptr);
    }
    ~TsmEngine() override
    {
        tsm_vte_unref(vte);
        tsm_screen_unref(screen);
    }
    void write(const char *bytes, std::size_t size) override { tsm_vte_input(vte, bytes, size); }
};
#endif

void screenBenchmark(benchmark::State &state, std::function<std::unique_ptr<Engine>(int)> make, const Fixture *fixture, int rows)
{
    const QByteArray &bytes = fixture->bytes;
    for (auto _ : state) {
        const std::unique_ptr<Engine> engine = make(rows);
        for (qsizetype at = 0; at < bytes.size(); at += 4096)
            engine->write(bytes.constData() + at, std::size_t(std::min<qsizetype>(4096, bytes.size() - at)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

QFont terminalFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setStyleHint(QFont::Monospace);
    return font;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const QByteArray prompt = "__marl_prompt__$ ";

// A terminal that hands its output over on the main thread, as every terminal did before the
// output was read on a thread of its own: the same work, all of it on the window's thread.
class MainThreadTerminal final : public marl::PseudoTerminal {
public:
    MainThreadTerminal()
    {
        connect(&inner, &PseudoTerminal::output, this, &PseudoTerminal::output);
        connect(&inner, &PseudoTerminal::finished, this, &PseudoTerminal::finished);
        connect(&inner, &PseudoTerminal::failedToStart, this, &PseudoTerminal::failedToStart);
    }
    void start(const Launch &launch) override { inner.start(launch); }
    bool running() const override { return inner.running(); }
    pid_t processId() const override { return inner.processId(); }
    int descriptor() const override { return inner.descriptor(); }
    void write(const QByteArray &bytes) override { inner.write(bytes); }
    void resize(int c, int r) override { inner.resize(c, r); }
    void terminate() override { inner.terminate(); }
    pid_t foregroundGroup() const override { return inner.foregroundGroup(); }
    bool leadsGroupInSession(pid_t group, pid_t session) const override { return inner.leadsGroupInSession(group, session); }
    bool childLeadsSession() const override { return inner.childLeadsSession(); }
    void signalGroup(pid_t group, int signal) override { inner.signalGroup(group, signal); }
    void signalChild(int signal) override { inner.signalChild(signal); }
    marl::LinuxPseudoTerminal inner;
};

// The screen the output must end on: the file as the terminal passes it on (each line feed
// becomes CR LF), then the prompt.
std::unique_ptr<marl::TerminalScreen> expectedScreen(const QByteArray &file, int rows)
{
    auto screen = std::make_unique<marl::TerminalScreen>(rows, columns);
    QByteArray translated = file;
    translated.replace("\n", "\r\n");
    for (qsizetype at = 0; at < translated.size(); at += 65536)
        screen->write(translated.constData() + at, std::size_t(std::min<qsizetype>(65536, translated.size() - at)));
    screen->write(prompt);
    return screen;
}

// Empty when the view shows exactly the expected screen, else the first difference.
std::string difference(marl::WorkspacePTYView &view, const marl::TerminalScreen &expected)
{
    const marl::SharedTerminalScreen &shown = view.screen();
    if (shown.rows() != expected.rows() || shown.columns() != expected.columns())
        return "the view's size differs";
    if (!(shown.cursor() == expected.cursor()))
        return "the cursor differs";
    for (int row = 0; row < expected.rows(); ++row) {
        for (int column = 0; column < expected.columns(); ++column) {
            if (!(shown.cells(row)[column] == expected.cells(row)[column]))
                return "row " + std::to_string(row) + " differs: \"" + shown.rowText(row).toStdString() + "\" instead of \""
                       + expected.rowText(row).toStdString() + '"';
        }
    }
    return {};
}

// Output that draws `screen` on a blank one: each cell in its own colours and style, blanks left
// as they are or erased in their colour, then the cursor.
QByteArray redraw(const marl::TerminalScreen &screen)
{
    const auto colour = [](std::uint32_t value, int base) -> QByteArray {
        switch (value >> 24) {
        case 1: return ';' + n(base) + ";5;" + n(int(value & 0xff));
        case 2: return ';' + n(base) + ";2;" + n(int(value >> 16 & 0xff)) + ';' + n(int(value >> 8 & 0xff)) + ';' + n(int(value & 0xff));
        default: return {};
        }
    };
    static constexpr std::pair<std::uint8_t, int> styles[] = {
        {marl::TerminalCell::bold, 1}, {marl::TerminalCell::italic, 3}, {marl::TerminalCell::underline, 4},
        {marl::TerminalCell::reverse, 7}, {marl::TerminalCell::concealed, 8}, {marl::TerminalCell::strike, 9},
    };
    QByteArray out;
    for (int row = 0; row < screen.rows(); ++row) {
        out += "\x1b[" + n(row + 1) + "H";
        const marl::TerminalCell *cells = screen.cells(row);
        for (int column = 0; column < screen.columns(); ++column) {
            const marl::TerminalCell &cell = cells[column];
            if (cell.width == 0)
                continue;
            if (cell.chars[0] == 0 && cell.background == 0)
                continue;
            QByteArray sgr = "\x1b[0";
            for (const auto &[flag, code] : styles) {
                if (cell.flags & flag)
                    sgr += ';' + n(code);
            }
            out += "\x1b[" + n(row + 1) + ';' + n(column + 1) + 'H' + sgr + colour(cell.foreground, 38) + colour(cell.background, 48) + 'm';
            if (cell.chars[0] == 0) {
                out += "\x1b[X";
                continue;
            }
            for (const char32_t point : cell.chars) {
                if (point)
                    out += QString::fromUcs4(&point, 1).toUtf8();
            }
        }
    }
    const marl::TerminalScreen::Cursor cursor = screen.cursor();
    return out + "\x1b[0m\x1b[" + n(cursor.row + 1) + ';' + n(cursor.column + 1) + 'H' + (cursor.visible ? "\x1b[?25h" : "\x1b[?25l");
}

enum class Path {
    view,       // Marl's view: read on the terminal's thread, parsed on the screen's, drawn on the window's
    mainThread, // the same view with the output handed over on the window's thread
    baseline,   // the least work for the same window: the screen parsed while the bare terminal reads on, then drawn once
    bare,       // the bare terminal read into nothing: the kernel's own rate
};

struct Run {
    double seconds = 0;        // first byte to the first frame showing the prompt (to the prompt read, bare)
    double guiCpuSeconds = 0;  // the window thread's own time from the start to that frame
    double guiSeconds = 0;     // and the wall time it spans
    qint64 longestGap = 0;     // between two turns of the window thread's event loop
    double longestGapCpu = 0;  // the thread's own time inside it: well under, it waited for a CPU
    int frames = 0;
    std::string error;
};

// The file through a real pseudo-terminal at `rows` into a window on the X server, along `path`.
// The run counts only when the view ends on exactly the expected screen.
Run showOutput(const QString &file, const QString &dir, int rows, const QSizeF &size, const marl::TerminalScreen &expected,
               qint64 total, Path path)
{
    Run run;
    std::shared_ptr<marl::PseudoTerminal> terminal;
    std::shared_ptr<marl::FakePseudoTerminal> fake;
    std::shared_ptr<marl::LinuxPseudoTerminal> bare;
    if (path == Path::view) {
        terminal = std::make_shared<marl::LinuxPseudoTerminal>();
    } else if (path == Path::mainThread) {
        terminal = std::make_shared<MainThreadTerminal>();
    } else { // baseline and bare
        terminal = fake = std::make_shared<marl::FakePseudoTerminal>();
        bare = std::make_shared<marl::LinuxPseudoTerminal>();
        bare->readOnOwnThread();
    }
    marl::PseudoTerminal &source = bare ? static_cast<marl::PseudoTerminal &>(*bare) : *terminal;
    std::atomic<qint64> first = -1;
    std::atomic<qint64> read = -1;
    std::atomic<bool> shown = false; // the view was handed the whole output
    std::atomic<qint64> done = -1;
    // The baseline's screen, parsed on a thread of its own as the reading thread hands it chunks.
    marl::TerminalScreen parsed(rows, columns);
    QMutex queue;
    QWaitCondition arrived;
    QByteArray pending;
    bool closed = false;
    std::thread parser;
    if (path == Path::baseline) {
        parser = std::thread([&] {
            QByteArray seen;
            for (;;) {
                QByteArray next;
                {
                    QMutexLocker lock(&queue);
                    while (pending.isEmpty() && !closed)
                        arrived.wait(&queue);
                    if (closed)
                        return;
                    next = std::exchange(pending, {});
                }
                parsed.write(next);
                seen = seen.right(32) + next.right(32);
                if (seen.contains(prompt)) {
                    QMetaObject::invokeMethod(
                        fake.get(),
                        [&, bytes = redraw(parsed)] {
                            fake->emitOutput(bytes);
                            shown = true;
                        },
                        Qt::QueuedConnection);
                    return;
                }
            }
        });
    }
    const auto stopParser = qScopeGuard([&] {
        {
            QMutexLocker lock(&queue);
            closed = true;
            arrived.wakeAll();
        }
        if (parser.joinable())
            parser.join();
    });
    QByteArray tail;
    const QMetaObject::Connection watching = QObject::connect(
        &source, &marl::PseudoTerminal::output, &source,
        [&](const QByteArray &chunk) {
            qint64 none = -1;
            first.compare_exchange_strong(none, nowNs());
            if (!bare)
                return;
            if (path == Path::baseline) {
                QMutexLocker lock(&queue);
                pending += chunk;
                arrived.wakeOne();
            }
            tail = tail.right(32) + chunk.right(32);
            if (read < 0 && tail.contains(prompt)) {
                read = nowNs();
                if (path == Path::bare)
                    done = read.load();
            }
        },
        Qt::DirectConnection);
    const auto unwatch = qScopeGuard([&] { QObject::disconnect(watching); });

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(size.toSize());
    const auto owned = std::make_unique<marl::WorkspacePTYView>(terminal);
    marl::WorkspacePTYView *view = owned.get();
    view->setParentItem(window.contentItem());
    view->setSize(size);
    if (view->screen().rows() != rows || view->screen().columns() != columns) {
        run.error = "the view did not take the asked size";
        return run;
    }
    // Done at the first frame synchronised after the prompt was handed to the view.
    std::atomic<bool> synced = false;
    std::atomic<int> frames = 0;
    QObject::connect(&view->screen(), &marl::SharedTerminalScreen::changed, view, [&] {
        if (!bare && view->screen().parsedBytes() >= total)
            shown = true;
    });
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { synced = shown.load(); }, Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (first >= 0 && done < 0)
                ++frames;
            if (synced && done < 0)
                done = nowNs();
        },
        Qt::DirectConnection);
    std::atomic<bool> exposed = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { exposed = true; }, Qt::DirectConnection);
    window.show();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QElapsedTimer limit;
    limit.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (exposed || limit.elapsed() > 10000)
            loop.quit();
    });
    check.start();
    loop.exec();
    if (!exposed) {
        run.error = "the window never drew a frame";
        return run;
    }

    qint64 lastTurn = 0;
    double lastTurnCpu = 0;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = nowNs();
        const double cpu = threadSeconds();
        if (lastTurn > 0 && first >= 0 && done < 0 && now - lastTurn > run.longestGap) {
            run.longestGap = now - lastTurn;
            run.longestGapCpu = cpu - lastTurnCpu;
        }
        lastTurn = now;
        lastTurnCpu = cpu;
    });
    turns.start();
    QObject::disconnect(&check, nullptr, nullptr, nullptr);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done >= 0 || limit.elapsed() > 120000)
            loop.quit();
    });

    marl::PseudoTerminal::Launch launch;
    launch.executable = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("cat \"$1\"; printf '%s' \"$2\"; sleep 5"), QStringLiteral("bench"),
                        file, QString::fromLatin1(prompt)};
    launch.environment = {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color")};
    launch.directory = dir;
    launch.columns = columns;
    launch.rows = rows;
    limit.restart();
    const qint64 started = nowNs();
    const double cpuStarted = threadSeconds();
    source.start(launch);
    loop.exec();
    run.guiCpuSeconds = threadSeconds() - cpuStarted;
    run.guiSeconds = double(nowNs() - started) / 1e9;
    source.terminate();
    if (done < 0 || first < 0) {
        run.error = "the output did not end on the screen within two minutes";
        return run;
    }
    run.seconds = double(done - first) / 1e9;
    run.frames = frames;
    if (path != Path::bare)
        run.error = difference(*view, expected);
    return run;
}

void viewBenchmark(benchmark::State &state, int rows)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("needs an X server: run under tests/support/wrap/with-x11.sh");
        return;
    }
    QTemporaryDir dir;
    const QString log = dir.path() + QStringLiteral("/output.txt");
    QByteArray content;
    while (content.size() < viewSize) {
        for (const Fixture &f : fixtures())
            content += f.bytes;
    }
    {
        QFile file(log);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            state.SkipWithError("cannot write the output file");
            return;
        }
    }
    static std::map<int, std::unique_ptr<marl::TerminalScreen>> expected;
    if (!expected[rows])
        expected[rows] = expectedScreen(content, rows);
    // What the terminal passes on: each line feed as CR LF, then the prompt.
    const qint64 total = content.size() + content.count('\n') + prompt.size();
    const QFontMetricsF metrics(terminalFont());
    const QSizeF size(columns * metrics.horizontalAdvance(QString(100, QLatin1Char('M'))) / 100 + 1, rows * metrics.height() + 1);
    // The order changes from one repetition to the next, so neither always runs on a warmer machine.
    static int turn = 0;
    for (auto _ : state) {
        std::map<Path, Run> runs;
        std::vector<Path> order{Path::view, Path::mainThread, Path::baseline, Path::bare};
        std::rotate(order.begin(), order.begin() + (turn++ % 4), order.end());
        for (const Path path : order) {
            runs[path] = showOutput(log, dir.path(), rows, size, *expected[rows], total, path);
            if (!runs[path].error.empty()) {
                state.SkipWithError(runs[path].error.c_str());
                return;
            }
        }
        const Run &view = runs[Path::view];
        const Run &main = runs[Path::mainThread];
        const Run &base = runs[Path::baseline];
        const Run &bare = runs[Path::bare];
        QElapsedTimer plain;
        plain.start();
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" > /dev/null"),
                                                       QStringLiteral("bench"), log});
        const double plainSeconds = double(plain.nsecsElapsed()) / 1e9;
        const double mb = double(content.size()) / 1e6;
        state.counters["ratio"] = view.seconds / base.seconds;
        state.counters["main_thread_ratio"] = main.seconds / base.seconds;
        state.counters["terminal_MBps"] = mb / view.seconds;
        state.counters["baseline_MBps"] = mb / base.seconds;
        state.counters["bare_pty_MBps"] = mb / bare.seconds;
        // The view's rate as a share of the bare reader's.
        state.counters["bare_share"] = bare.seconds / view.seconds;
        state.counters["main_thread_bare_share"] = bare.seconds / main.seconds;
        state.counters["cat_MBps"] = plainSeconds > 0 ? mb / plainSeconds : 0;
        state.counters["longest_stall_ms"] = double(view.longestGap) / 1e6;
        state.counters["stall_cpu_ms"] = view.longestGapCpu * 1e3;
        state.counters["main_thread_stall_ms"] = double(main.longestGap) / 1e6;
        state.counters["frames"] = view.frames;
        // How busy the window's thread was while the output streamed in.
        state.counters["gui_busy"] = view.guiCpuSeconds / view.guiSeconds;
        state.counters["main_thread_gui_busy"] = main.guiCpuSeconds / main.guiSeconds;
        state.SetIterationTime(view.seconds);
    }
}

// One full frame of one output's last screen (the first frame, which loads the fonts it needs,
// reported on its own).
void paintFrameBenchmark(benchmark::State &state, const Fixture *fixture, int rows)
{
    auto terminal = std::make_shared<marl::LinuxPseudoTerminal>();
    marl::WorkspacePTYView view(terminal);
    const QFontMetricsF metrics(terminalFont());
    const QSizeF size(columns * metrics.horizontalAdvance(QString(100, QLatin1Char('M'))) / 100 + 1, rows * metrics.height() + 1);
    view.setSize(size);
    view.screen().write(fixture->bytes.left(64 * 1024));
    view.screen().sync();
    // The frame is of that output's screen, not of a blank one.
    int filled = 0;
    for (int row = 0; row < view.screen().rows(); ++row)
        filled += view.screen().rowText(row).isEmpty() ? 0 : 1;
    if (view.screen().rows() != rows || filled < rows / 2) {
        state.SkipWithError("the view does not hold the output's screen");
        return;
    }
    QImage frame(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer first;
    first.start();
    {
        QPainter painter(&frame);
        view.paint(&painter);
    }
    state.counters["first_frame_ms"] = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        QPainter painter(&frame);
        view.paint(&painter);
    }
}

void registerAll()
{
    struct Maker {
        const char *name;
        std::function<std::unique_ptr<Engine>(int)> make;
    };
    std::vector<Maker> engines{{"marl", [](int rows) { return std::unique_ptr<Engine>(new MarlEngine(rows)); }}};
#ifdef MARL_BENCH_VTERM
    engines.push_back({"vterm-state", [](int rows) { return std::unique_ptr<Engine>(new VtermStateEngine(rows)); }});
#endif
#ifdef MARL_BENCH_LIBTSM
    engines.push_back({"libtsm", [](int rows) { return std::unique_ptr<Engine>(new TsmEngine(rows)); }});
#endif
#ifdef MARL_BENCH_VTERM
    engines.push_back({"vterm-screen", [](int rows) { return std::unique_ptr<Engine>(new VtermScreenEngine(rows)); }});
#endif
    for (const int rows : {11, 30, 50}) {
        for (const Fixture &fixture : fixtures()) {
            for (const Maker &engine : engines) {
                const std::string name = std::string("screen/") + engine.name + '/' + fixture.name + '/' + std::to_string(rows);
                benchmark::RegisterBenchmark(name.c_str(), screenBenchmark, engine.make, &fixture, rows)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        }
    }
    for (const int rows : {11, 30, 50}) {
        for (const Fixture &fixture : fixtures()) {
            benchmark::RegisterBenchmark((std::string("paint/") + fixture.name + '/' + std::to_string(rows)).c_str(),
                                         paintFrameBenchmark, &fixture, rows)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const int rows : {11, 30, 50})
        benchmark::RegisterBenchmark(("view/" + std::to_string(rows)).c_str(), viewBenchmark, rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
}

} // namespace

int main(int argc, char **argv)
{
    // The view runs draw to a window on an X server; the rest need none.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    marl::SceneRenderer::choose();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
