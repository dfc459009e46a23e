#include "Connector/ConnectorBundleMarker.h"
#include "Connector/ConnectorConfigFile.h"
#include "Connector/ConnectorStatusFile.h"
#include "Connector/GrokRunPreference.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(MARL_CONNECTOR_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QDateTime at(qint64 msSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(msSince1970, Qt::UTC);
}

const auto alive = [](qint32) { return true; };

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(ConnectorConfigFile, DecodesEveryFieldAndIgnoresUnknownKeys)
{
    const auto config = ConnectorConfigFile::decode(fixture("config-complete.json"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->version, 2);
    EXPECT_EQ(config->baseURL, "https://api.example.test");
    EXPECT_EQ(config->deviceId(), "dev-123");
    EXPECT_EQ(config->updatePolicy, "auto");
    ASSERT_TRUE(config->approval);
    EXPECT_EQ(config->approval->code, "042");
    EXPECT_EQ(config->approval->ownerEmail, "owner@example.test");
    EXPECT_EQ(config->approval->expiresAt, 1767225600000.5);
}

TEST(ConnectorConfigFile, RequiredAndTypedFields)
{
    struct Case {
        const char *json;
        bool readable;
    };
    const Case cases[] = {
        {R"({"version":1,"baseURL":"u","credentials":{"deviceId":"d"}})", true},
        {R"({"version":1,"baseURL":"u","credentials":{"deviceId":"d"},"approval":null,"updatePolicy":null})", true},
        {R"({"version":1,"baseURL":"u"})", false},
        {R"({"version":1,"baseURL":"u","credentials":{}})", false},
        {R"({"version":1,"baseURL":"u","credentials":{"deviceId":5}})", false},
        {R"({"version":1.5,"baseURL":"u","credentials":{"deviceId":"d"}})", false},
        {R"({"version":"1","baseURL":"u","credentials":{"deviceId":"d"}})", false},
        {R"({"version":1,"baseURL":"u","credentials":{"deviceId":"d"},"updatePolicy":true})", false},
        {R"({"version":1,"baseURL":"u","credentials":{"deviceId":"d"},"approval":{"code":42}})", false},
        {R"({"version":1,"baseURL":"u","credentials":{"deviceId":"d"},"approval":{}})", true},
        {R"([1,2])", false},
        {R"(not json)", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConnectorConfigFile::decode(QByteArray(c.json)).has_value(), c.readable) << c.json;
}

TEST(ConnectorStatusFile, DecodesSessionsAndIntegrations)
{
    const auto status = ConnectorStatusFile::decode(fixture("status-connected.json"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->pid, 4242);
    EXPECT_EQ(status->owner, "app");
    EXPECT_FALSE(status->lastError);
    ASSERT_TRUE(status->sessions);
    ASSERT_EQ(status->sessions->size(), 2u);
    EXPECT_EQ((*status->sessions)[0].cwd, "/home/u/src");
    EXPECT_EQ((*status->sessions)[1], (ConnectorLocalSession{QStringLiteral("s2"), QStringLiteral("codex")}));
    ASSERT_TRUE(status->integrationSetup);
    EXPECT_EQ((*status->integrationSetup)[0].needsReload, true);
    EXPECT_EQ((*status->integrationSetup)[1].error, "not installed");
}

TEST(ConnectorStatusFile, OneWrongTypeFailsTheWholeFile)
{
    EXPECT_FALSE(ConnectorStatusFile::decode(fixture("status-string-pid.json")));
    EXPECT_FALSE(ConnectorStatusFile::decode(fixture("status-bad-session.json")));
    EXPECT_FALSE(ConnectorStatusFile::decode(fixture("status-numeric-connected.json")));
    EXPECT_FALSE(ConnectorStatusFile::decode(R"({"sessions":{}})"));
    EXPECT_FALSE(ConnectorStatusFile::decode(R"({"pid":12.5})"));
    EXPECT_FALSE(ConnectorStatusFile::decode(R"({"updatedAt":"now"})"));
    // Every key is optional.
    EXPECT_EQ(ConnectorStatusFile::decode("{}"), ConnectorStatusFile{});
}

TEST(ConnectorStatusFile, Freshness)
{
    ConnectorStatusFile status;
    status.pid = 4242;
    status.updatedAt = 1'000'000;
    struct Case {
        qint64 age;
        bool fresh;
    };
    const Case cases[] = {{0, true},       {10'000, true}, {34'999, true}, {35'000, false},
                          {40'000, false}, {-500, true},   {-1'000, true}, {-1'500, false}};
    for (const Case &c : cases)
        EXPECT_EQ(status.isFresh(at(1'000'000 + c.age), alive), c.fresh) << c.age;

    // A dead process is never fresh, and liveness is asked only when pid and time pass.
    int asked = 0;
    const auto dead = [&](qint32 pid) {
        ++asked;
        EXPECT_EQ(pid, 4242);
        return false;
    };
    EXPECT_FALSE(status.isFresh(at(1'000'000), dead));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(status.isFresh(at(1'040'000), dead));
    EXPECT_EQ(asked, 1);

    ConnectorStatusFile pidOne = status;
    pidOne.pid = 1;
    EXPECT_FALSE(pidOne.isFresh(at(1'000'000), alive));
    ConnectorStatusFile hugePid = status;
    hugePid.pid = 2147483648LL;
    EXPECT_FALSE(hugePid.isFresh(at(1'000'000), alive));
    ConnectorStatusFile noTime = status;
    noTime.updatedAt.reset();
    EXPECT_FALSE(noTime.isFresh(at(1'000'000), alive));
}

TEST(ConnectorBundleMarker, RequiresAStringVersion)
{
    EXPECT_EQ(ConnectorBundleMarker::decode(R"({"version":"1.2.3","x":1})"), ConnectorBundleMarker{"1.2.3"});
    EXPECT_FALSE(ConnectorBundleMarker::decode(R"({"version":123})"));
    EXPECT_FALSE(ConnectorBundleMarker::decode(R"({})"));
}

TEST(GrokRunPreference, CreatesAPrivateFolderAndWritesCompactly)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/a/b");
    ASSERT_TRUE(GrokRunPreference::write(true, root.path(), folder));
    EXPECT_EQ(modeOf(root.path() + QStringLiteral("/a")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    QFile file(folder + QStringLiteral("/grok-run.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"runWithoutAsking":true})"));
    file.close();

    // An existing folder keeps its permissions.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(GrokRunPreference::write(false, root.path(), folder));
    EXPECT_EQ(modeOf(folder), 0755u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"runWithoutAsking":false})"));
}

TEST(GrokRunPreference, FallsBackToTheHomeFolderAndReportsFailures)
{
    QTemporaryDir root;
    ASSERT_TRUE(GrokRunPreference::write(true, root.path()));
    EXPECT_TRUE(QFile::exists(GrokRunPreference::file(root.path())));

    // A file where the folder should be: nothing is written, the error comes back.
    QFile blocker(root.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(GrokRunPreference::write(true, root.path(), root.path() + QStringLiteral("/blocked/sub")));
}
