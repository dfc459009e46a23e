// bench-libs: MarlComputer
// The computer-control views ask for the file manager every two seconds, installing the catalog
// each time: that poll's share of the catalog with 325 desktop entries (a desktop with some
// Flatpaks), against the least work for the same answer, reading the catalog the process holds.
// A full scan of the entries (what every poll cost when each one rebuilt the catalog) is shown as
// a reference. Goal: the poll within 2x of the read, far from a scan. main first checks that the
// poll finds the file manager among the 325 entries and scans nothing.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/LinuxCatalog.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace marl;

namespace {

QString fileManagerOnPoll()
{
    LinuxCatalog::install();
    const auto ids = ComputerPolicy::catalog()->idsWith(ComputerPolicy::AppRole::fileManager);
    return ids.empty() ? QString() : ids.front();
}

void BM_Poll(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fileManagerOnPoll());
}
BENCHMARK(BM_Poll);

void BM_ReadHeldCatalog(benchmark::State &state)
{
    for (auto _ : state) {
        const auto ids = ComputerPolicy::catalog()->idsWith(ComputerPolicy::AppRole::fileManager);
        benchmark::DoNotOptimize(ids.empty() ? QString() : ids.front());
    }
}
BENCHMARK(BM_ReadHeldCatalog);

void BM_Scan(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LinuxCatalog::discover({}, {}));
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/share/applications");
    QDir().mkpath(folder);
    for (int i = 0; i < 325; ++i) {
        QFile entry(folder + QStringLiteral("/org.example.App%1.desktop").arg(i));
        if (!entry.open(QIODevice::WriteOnly))
            return 1;
        entry.write("[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\nName[de]=Programm "
                    + QByteArray::number(i) + "\nExec=app" + QByteArray::number(i) + " %U\nCategories=Utility;\nMimeType="
                    + (i == 7 ? "inode/directory;" : "text/plain;") + "\n");
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root.path() + QStringLiteral("/share")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + QStringLiteral("/config")));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);

    const QString fileManager = fileManagerOnPoll();
    const auto held = ComputerPolicy::catalog();
    if (fileManager != QStringLiteral("org.example.App7") || held->ids.size() < 325 || fileManagerOnPoll() != fileManager
        || ComputerPolicy::catalog() != held) {
        std::fprintf(stderr, "the poll did not find the file manager among the 325 entries, or scanned them again\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
