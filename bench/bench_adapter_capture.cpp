// bench-libs: MarlComputer marl_test_desktop
// Capture and JPEG of a 1920x1080 window of the test application (match, shared-memory read,
// the size-bounded encoder), against a plain GetImage and QImage::save. Goal: at most 60 ms.
// Run under the x11 wrapper: tests/support/wrap/with-x11.sh build/<x>/bench/bin/bench_adapter_capture
#include "Adapters/Linux/LiveAccessibility.h"
#include "Adapters/Linux/LiveScreenCapture.h"
#include "Adapters/Linux/X11Windows.h"
#include "Windows/X11Desktop.h"

#include "TestDesktop.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

using namespace marl;
using namespace marl::testing;

namespace {

struct Setup {
    TestDesktop desktop;
    std::unique_ptr<TestApp> app;
    LiveAccessibility ax;
    std::optional<AXWindowInfo> window;
    std::shared_ptr<X11Desktop> x11 = X11Windows::desktop();

    Setup()
    {
        // The window is larger than the wrapper's screen: composited, all of it can be read.
        if (!desktop.ready() || !desktop.startCompositing() || !x11)
            return;
        app = std::make_unique<TestApp>(QStringList{QStringLiteral("--solid"), QStringLiteral("pattern"),
                                                    QStringLiteral("--place"), QStringLiteral("0,0,1920,1080"),
                                                    QStringLiteral("--window-title"), QStringLiteral("Document")});
        (void)QTest::qWaitFor([this] {
            const auto windows = ax.windows(qint32(app->pid()));
            if (!windows.empty() && windows.front().frame.width() >= 1920)
                window = windows.front();
            return window.has_value();
        }, 10000);
    }

    // The plain way: one GetImage of the window, saved as JPEG by Qt.
    qsizetype plain() const
    {
        const auto match = X11Windows::matching(*x11, app->pid(), window->frame, window->title);
        xcb_connection_t *c = x11->connection();
        auto *reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, match->id, 0, 0,
                                                           quint16(match->frame.width()), quint16(match->frame.height()), ~0u),
                                          nullptr);
        if (!reply)
            return 0;
        QImage image(xcb_get_image_data(reply), int(match->frame.width()), int(match->frame.height()), QImage::Format_RGB32);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        std::free(reply);
        return bytes.size();
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_CaptureWindow(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.window) {
        state.SkipWithError("no test desktop (run under tests/support/wrap/with-x11.sh)");
        return;
    }
    for (auto _ : state) {
        const auto image = LiveScreenCapture::capture(*s.x11, qint32(s.app->pid()), s.window->frame, s.window->title);
        if (!image) {
            state.SkipWithError(qPrintable(image.error().message));
            return;
        }
        state.counters["jpeg_kB"] = double(image->jpeg.size()) / 1000;
    }
}
BENCHMARK(BM_CaptureWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CaptureAgainstPlainGetImage(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Setup &s = setup();
    if (!s.window) {
        state.SkipWithError("no test desktop (run under tests/support/wrap/with-x11.sh)");
        return;
    }
    for (auto _ : state) {
        constexpr int rounds = 10;
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(LiveScreenCapture::capture(*s.x11, qint32(s.app->pid()), s.window->frame, s.window->title));
        const auto t1 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(s.plain());
        const auto t2 = Clock::now();
        const double ours = std::chrono::duration<double, std::milli>(t1 - t0).count() / rounds;
        const double plain = std::chrono::duration<double, std::milli>(t2 - t1).count() / rounds;
        state.counters["capture_ms"] = ours;
        state.counters["plain_ms"] = plain;
        state.counters["ratio"] = ours / plain;
    }
}
BENCHMARK(BM_CaptureAgainstPlainGetImage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
