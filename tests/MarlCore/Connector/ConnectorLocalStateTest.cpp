#include "Connector/ConnectorLocalState.h"
#include "Connector/ProcessLiveness.h"
#include "NamedPipes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace marl;

namespace {

void writeFile(const QString &path, const QByteArray &data, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

QByteArray localStateFixture(const char *name)
{
    QFile file(QStringLiteral(MARL_CONNECTOR_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray statusJson(const QString &state, bool connected, const QString &extra = {})
{
    return QStringLiteral(R"({"pid":4242,"updatedAt":1000000,"version":"0.9.0","state":"%1","connected":%2%3})")
        .arg(state, connected ? QStringLiteral("true") : QStringLiteral("false"), extra)
        .toUtf8();
}

class ConnectorLocalStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        paths.home = root.path() + QStringLiteral("/home");
        paths.runtimeDirectory = root.path() + QStringLiteral("/bundle/share/Connection");
        paths.runtimeExecutable = root.path() + QStringLiteral("/bundle/libexec/MarlRuntime");
        paths.appVersion = QStringLiteral("2.0.0");
        QDir().mkpath(paths.home);
    }

    void installRuntime(mode_t mode = 0755)
    {
        writeFile(*paths.runtimeExecutable, "#!/bin/sh\n", mode);
        writeFile(paths.cli(), "// entry\n");
    }

    ConnectorLocalState readAt(qint64 ms, bool alive = true) const
    {
        return ConnectorLocalState::read(paths, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
                                         [alive](qint32) { return alive; });
    }

    QByteArray commandFile(const QString &directory, const QString &extra = {}) const
    {
        return QStringLiteral("#!/bin/sh\n# Marl app command\nset -e\n\n# Marl terminal: {\"directory\":%1%2}\nexec node cli.mjs \"$@\"\n")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{directory}).toJson(QJsonDocument::Compact)).mid(1).chopped(1), extra)
            .toUtf8();
    }

    QTemporaryDir root;
    ConnectorPaths paths;
};

} // namespace

TEST_F(ConnectorLocalStateTest, NoConnectorFolderAtAll)
{
    installRuntime();
    const ConnectorLocalState state = readAt(1'000'000);
    EXPECT_TRUE(state.installed);
    EXPECT_EQ(state.installedVersion, "2.0.0");
    EXPECT_FALSE(state.config);
    EXPECT_FALSE(state.status);
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(state.connected());
    EXPECT_FALSE(state.serviceRegistered);
    EXPECT_FALSE(state.terminalConfigured);
    EXPECT_NE(state, ConnectorLocalState::empty());
}

TEST_F(ConnectorLocalStateTest, InstalledNeedsAnExecutableRuntimeAndTheScript)
{
    installRuntime(0644);
    EXPECT_FALSE(readAt(0).installed);
    installRuntime(0755);
    QFile::remove(paths.cli());
    EXPECT_FALSE(readAt(0).installed);
    installRuntime(0755);
    EXPECT_TRUE(readAt(0).installed);
}

TEST_F(ConnectorLocalStateTest, FreshAndStaleStatus)
{
    writeFile(paths.status(), statusJson(QStringLiteral("connected"), true));
    paths.appVersion.reset();

    const ConnectorLocalState fresh = readAt(1'010'000);
    EXPECT_TRUE(fresh.running);
    EXPECT_TRUE(fresh.connected());
    EXPECT_EQ(fresh.installedVersion, "0.9.0");

    const ConnectorLocalState stale = readAt(1'040'000);
    EXPECT_FALSE(stale.running);
    EXPECT_FALSE(stale.connected());
    ASSERT_TRUE(stale.status);
    EXPECT_EQ(stale.status, fresh.status);
    EXPECT_FALSE(stale.installedVersion);

    EXPECT_TRUE(readAt(1'034'999).running);
    EXPECT_FALSE(readAt(1'035'000).running);
    EXPECT_FALSE(readAt(1'010'000, false).running);

    // The bundle marker's version comes before the status file's.
    writeFile(paths.bundleMarker(), R"({"version":"1.1.0"})");
    EXPECT_EQ(readAt(1'010'000).installedVersion, "1.1.0");
}

TEST_F(ConnectorLocalStateTest, StatesThatChangeTheMeaning)
{
    writeFile(paths.status(), statusJson(QStringLiteral("stopped"), false));
    EXPECT_FALSE(readAt(1'000'000).running);

    writeFile(paths.status(), R"({"pid":4242,"updatedAt":1000000})");
    const ConnectorLocalState noState = readAt(1'000'000);
    EXPECT_TRUE(noState.running);
    EXPECT_FALSE(noState.connected());

    writeFile(paths.status(), statusJson(QStringLiteral("connected"), false));
    EXPECT_FALSE(readAt(1'000'000).connected());

    writeFile(paths.status(), statusJson(QStringLiteral("authentication_required"), false));
    const ConnectorLocalState signIn = readAt(1'100'000);
    EXPECT_FALSE(signIn.running);
    EXPECT_TRUE(signIn.needsSignInAgain());
}

TEST_F(ConnectorLocalStateTest, MalformedFilesCountAsAbsent)
{
    writeFile(paths.status(), localStateFixture("status-string-pid.json"));
    EXPECT_FALSE(readAt(0).status);
    writeFile(paths.status(), localStateFixture("status-pid-one.json"));
    const ConnectorLocalState pidOne = readAt(0);
    EXPECT_TRUE(pidOne.status);
    EXPECT_FALSE(pidOne.running);

    // A valid configuration padded past the size limit is not decoded; exactly at the limit it is.
    QByteArray config = localStateFixture("config-complete.json").trimmed();
    config.chop(1);
    const auto padded = [&](qsizetype total) {
        QByteArray bytes = config + ", \"pad\": \"";
        bytes += QByteArray(total - bytes.size() - 2, 'x');
        bytes += "\"}";
        return bytes;
    };
    writeFile(paths.config(), padded(600'000));
    EXPECT_FALSE(readAt(0).config);
    writeFile(paths.config(), padded(ConnectorLocalState::maximumJsonBytes + 1));
    EXPECT_FALSE(readAt(0).config);
    writeFile(paths.config(), padded(ConnectorLocalState::maximumJsonBytes));
    ASSERT_TRUE(readAt(0).config);
    EXPECT_EQ(readAt(0).config->deviceId(), "dev-123");
}

TEST_F(ConnectorLocalStateTest, NamedPipesInPlaceOfTheFilesReadAsAbsentAtOnce)
{
    installRuntime();
    const QStringList pipes{paths.config(), paths.status(), paths.bundleMarker(), paths.command()};
    for (const QString &pipe : pipes)
        ASSERT_TRUE(test::makeNamedPipe(pipe)) << pipe.toStdString();
    ConnectorLocalState state;
    EXPECT_TRUE(test::endsPromptly([&] { state = readAt(0); }, pipes));
    EXPECT_FALSE(state.config);
    EXPECT_FALSE(state.status);
    EXPECT_FALSE(state.terminalConfigured);
    EXPECT_EQ(state.installedVersion, paths.appVersion);
}

TEST_F(ConnectorLocalStateTest, LegacyServiceFile)
{
    EXPECT_FALSE(readAt(0).serviceRegistered);
    writeFile(paths.launchAgent(), "[Unit]\n");
    EXPECT_TRUE(readAt(0).serviceRegistered);
}

TEST_F(ConnectorLocalStateTest, TerminalCommandMatching)
{
    const QString folder = paths.configDirectory();
    struct Case {
        QByteArray content;
        bool matches;
        const char *what;
    };
    const Case cases[] = {
        {commandFile(folder), true, "this folder"},
        {commandFile(folder + QStringLiteral("/")), false, "trailing slash"},
        {commandFile(folder.toUpper()), false, "other case"},
        {commandFile(folder, QStringLiteral(",\"extra\":true")), false, "Boolean value"},
        {commandFile(folder, QStringLiteral(",\"label\":\"x\"")), true, "extra string key"},
        {commandFile(folder).replace("# Marl app command", "# Marl app cmd"), false, "second line differs"},
        {QByteArray("#!/bin/sh\n# Marl app command\nexec true\n"), false, "no marker line"},
        {commandFile(folder).replace("{\"directory\"", "[\"directory\""), false, "not an object"},
        {commandFile(folder).replace("#!/bin/sh\n", "#!/bin/bash\n"), false, "other shell"},
        {commandFile(folder) + QByteArray("\xff\xfe"), false, "invalid UTF-8"},
        {commandFile(folder) + "#" + QByteArray(16384, 'x'), false, "too large"},
    };
    for (const Case &c : cases) {
        writeFile(paths.command(), c.content, 0755);
        EXPECT_EQ(ConnectorLocalState::terminalCommandMatches(paths), c.matches) << c.what;
    }
    writeFile(paths.command(), commandFile(folder), 0755);
    EXPECT_TRUE(readAt(0).terminalConfigured);

    // A decomposed spelling of the same folder name is the same folder.
    paths.home = root.path() + QStringLiteral("/Caf\u00e9");
    writeFile(paths.command(), commandFile(root.path() + QStringLiteral("/Cafe\u0301/.local/share/MarlConnector")));
    EXPECT_TRUE(ConnectorLocalState::terminalCommandMatches(paths));
}

TEST(ProcessLiveness, NullSignal)
{
    EXPECT_TRUE(ProcessLiveness::isAlive(qint32(::getpid())));
    EXPECT_FALSE(ProcessLiveness::isAlive(1)); // never, whoever owns it
    EXPECT_FALSE(ProcessLiveness::isAlive(0));
    EXPECT_FALSE(ProcessLiveness::isAlive(-5));
    EXPECT_FALSE(ProcessLiveness::isAlive(2147483647));
}
