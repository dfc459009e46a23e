#pragma once

// The fake connector under tests/support/fake-connector: paths to its runtime and scripts, and the
// files through which a test chooses its behaviour and reads back how it was called.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStandardPaths>
#include <QString>

#include <functional>

namespace marl::testing {

inline bool nodeAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("node"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}).isEmpty();
}

inline QString fakeRuntime()
{
    return QStringLiteral(MARL_FAKE_CONNECTOR_DIR "/MarlRuntime");
}

inline QString fakeConnection()
{
    return QStringLiteral(MARL_FAKE_CONNECTOR_DIR "/Connection");
}

inline QString fakeScript(const QString &name)
{
    return fakeConnection() + QStringLiteral("/Bridge/connector/") + name;
}

inline void writeBehaviour(const QString &configDir, const QJsonObject &behaviour)
{
    QDir().mkpath(configDir);
    QFile file(configDir + QStringLiteral("/fake-connector.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(behaviour).toJson());
}

// Every call the fake's scripts recorded in this folder, oldest first.
inline QList<QJsonObject> recordedCalls(const QString &configDir, const QString &script = {})
{
    QList<QJsonObject> calls;
    QFile file(configDir + QStringLiteral("/fake-calls.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject call = QJsonDocument::fromJson(line).object();
        if (!call.isEmpty() && (script.isEmpty() || call.value(QStringLiteral("script")).toString() == script))
            calls.append(call);
    }
    return calls;
}

// Processes events until the condition holds or the time runs out.
inline bool waitUntil(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace marl::testing
