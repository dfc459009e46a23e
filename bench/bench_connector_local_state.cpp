// Reading the connector's local state as the application does on every refresh (every few
// seconds): with small real files, and with every file at or past its size limit, where the limits
// must keep the read bounded. Goal: under a millisecond for the small files, and an oversized
// configuration costs no more than one at the limit.
#include "Connector/ConnectorLocalState.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

void write(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

QByteArray padded(QByteArray json, qsizetype total)
{
    json.chop(1);
    json += ",\"pad\":\"";
    json += QByteArray(total - json.size() - 2, 'x');
    json += "\"}";
    return json;
}

struct Folder {
    QTemporaryDir root;
    ConnectorPaths paths;

    explicit Folder(qsizetype configBytes)
    {
        paths.home = root.path();
        paths.runtimeDirectory = root.path() + QStringLiteral("/Connection");
        paths.runtimeExecutable = root.path() + QStringLiteral("/MarlRuntime");
        write(*paths.runtimeExecutable, "#!/bin/sh\n", 0755);
        write(paths.cli(), "// entry\n");
        const QByteArray config = R"({"version":1,"baseURL":"https://api.example.test","credentials":{"deviceId":"d"}})";
        write(paths.config(), configBytes > 0 ? padded(config, configBytes) : config);
        write(paths.status(), R"({"pid":4242,"updatedAt":1000,"state":"connected","connected":true,"sessions":[]})");
        write(paths.command(), "#!/bin/sh\n# Marl app command\n# Marl terminal: {\"directory\":\"/x\"}\n");
    }
};

void run(benchmark::State &state, qsizetype configBytes)
{
    Folder folder(configBytes);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC);
    for (auto _ : state) {
        auto read = ConnectorLocalState::read(folder.paths, now, [](qint32) { return true; });
        benchmark::DoNotOptimize(read);
    }
}

void smallFiles(benchmark::State &state)
{
    run(state, 0);
}
void configAtTheLimit(benchmark::State &state)
{
    run(state, ConnectorLocalState::maximumJsonBytes);
}
void configPastTheLimit(benchmark::State &state)
{
    run(state, 8 * ConnectorLocalState::maximumJsonBytes);
}

} // namespace

BENCHMARK(smallFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(configAtTheLimit)->Unit(benchmark::kMicrosecond);
BENCHMARK(configPastTheLimit)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
