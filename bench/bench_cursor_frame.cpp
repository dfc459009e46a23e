// bench-libs: MarlAppLib
// One frame of the agent cursor at scale 2: the choreography's pose in the middle of a glide and
// the drawing with glow and shadows into a 96-point buffer (the glow blurred at half resolution,
// each shadow only around its triangle). The plain drawing of the three
// triangles is measured beside it; the target is one full frame within 1 ms.
#include "ComputerHost/CursorChoreography.h"
#include "ComputerHost/CursorRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

using namespace marl;

namespace {

CursorChoreography moving()
{
    CursorChoreography choreography;
    choreography.apply(CursorCue::Reading{QRectF(100, 100, 600, 400)}, 0);
    choreography.apply(CursorCue::Moving{QPointF(500, 300), CursorAction::Press{}}, 1000);
    return choreography;
}

struct Frames {
    CursorChoreography choreography = moving();
    QImage image{192, 192, QImage::Format_ARGB32_Premultiplied};
    double t = 1000;
    Frames() { image.setDevicePixelRatio(2); }
    void one(CursorRenderer::Effects effects)
    {
        CursorPose pose = choreography.pose(t);
        pose.visible = true;
        pose.panelOrigin = QPointF(0, 0);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CursorRenderer::draw(pose, painter, effects);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        t = t > 1400 ? 1000 : t + 8;
    }
};

void frame(benchmark::State &state, CursorRenderer::Effects effects)
{
    Frames frames;
    for (auto _ : state)
        frames.one(effects);
}

double microsecondsPerFrame(CursorRenderer::Effects effects)
{
    Frames frames;
    QElapsedTimer timer;
    timer.start();
    constexpr int count = 500;
    for (int i = 0; i < count; ++i)
        frames.one(effects);
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

void BM_CursorFrameFull(benchmark::State &state) { frame(state, CursorRenderer::Effects::full); }
void BM_CursorFramePlain(benchmark::State &state) { frame(state, CursorRenderer::Effects::none); }

} // namespace

BENCHMARK(BM_CursorFrameFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorFramePlain)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double full = microsecondsPerFrame(CursorRenderer::Effects::full);
    const double plain = microsecondsPerFrame(CursorRenderer::Effects::none);
    std::printf("full frame %.1f us (target 1000 us), plain triangles %.1f us, ratio %.1f\n", full, plain,
                plain > 0 ? full / plain : 0.0);
    return 0;
}
