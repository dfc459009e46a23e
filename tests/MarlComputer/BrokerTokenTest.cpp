#include "Broker/BrokerPeerCheck.h"
#include "Broker/BrokerToken.h"
#include "Runtime/BuildFlavour.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>
#include <unistd.h>

using namespace marl;

TEST(BrokerToken, MakeAndValidate)
{
    const QString a = BrokerToken::make();
    const QString b = BrokerToken::make();
    EXPECT_TRUE(BrokerToken::isValid(a));
    EXPECT_NE(a, b);
    EXPECT_FALSE(BrokerToken::isValid(QString(63, u'a')));
    EXPECT_FALSE(BrokerToken::isValid(QString(65, u'a')));
    EXPECT_FALSE(BrokerToken::isValid(QString(64, u'A')));
    EXPECT_FALSE(BrokerToken::isValid(QString(63, u'a') + u'g'));
    EXPECT_FALSE(BrokerToken::isValid(QString()));
}

TEST(BrokerToken, Matches)
{
    const QString token = BrokerToken::make();
    EXPECT_TRUE(BrokerToken::matches(QString(token), token));
    for (const qsizetype at : {qsizetype(0), qsizetype(31), qsizetype(63)}) {
        QString other = token;
        other[at] = other[at] == u'0' ? u'1' : u'0';
        EXPECT_FALSE(BrokerToken::matches(other, token)) << at;
    }
    EXPECT_FALSE(BrokerToken::matches(token.left(63), token));
    EXPECT_FALSE(BrokerToken::matches(QString(64, u'A'), QString(64, u'A')));
    EXPECT_FALSE(BrokerToken::matches(QString(), QString()));
}

TEST(BrokerToken, FileContents)
{
    const QString token(64, u'c');
    const QDateTime at = QDateTime::fromString(QStringLiteral("2024-03-05T07:08:09.123Z"), Qt::ISODateWithMs);
    EXPECT_EQ(BrokerToken::fileContents(token, 4242, at),
              "{\"createdAt\":\"2024-03-05T07:08:09.123Z\",\"pid\":4242,\"token\":\"" + token.toLatin1() + "\",\"version\":1}\n");
}

TEST(BrokerPeerCheck, Evaluate)
{
    using namespace BrokerPeerCheck;
    const BrokerPeerExpectation expected{1000, {500, 1}, QStringLiteral("/opt/conn/releases"), std::nullopt, false};
    const auto rejected = [](const char *reason) { return Verdict(Rejected{QString::fromLatin1(reason)}); };
    const QString node = QStringLiteral("/opt/conn/releases/r2/bin/node");

    EXPECT_EQ(evaluate({1001, 500, node}, expected, true), rejected("another user"));
    EXPECT_EQ(evaluate({1000, 500, node}, expected, false), Verdict(Allowed{}));
    EXPECT_EQ(evaluate({1000, 1, node}, expected, false), rejected("not the connector process"));
    EXPECT_EQ(evaluate({1000, 501, node}, expected, false), rejected("not the connector process"));
    EXPECT_EQ(evaluate({1000, 500, std::nullopt}, expected, false), rejected("not the connector runtime"));
    EXPECT_EQ(evaluate({1000, 500, QStringLiteral("/usr/bin/node")}, expected, false), rejected("not the connector runtime"));

    BrokerPeerExpectation probe = expected;
    probe.allowProbeClient = true;
    EXPECT_EQ(evaluate({1000, 0, std::nullopt}, probe, true), Verdict(Allowed{}));
    EXPECT_EQ(evaluate({1001, 0, std::nullopt}, probe, true), rejected("another user"));
    // Without development support the switch changes nothing.
    EXPECT_EQ(evaluate({1000, 0, std::nullopt}, probe, false), rejected("not the connector process"));
    if (!BuildFlavour::development()) {
        EXPECT_FALSE(allowProbeClient(true));
        EXPECT_EQ(evaluate({1000, 0, std::nullopt}, probe), rejected("not the connector process"));
    }
    EXPECT_FALSE(allowProbeClient(false));
}

TEST(BrokerPeerCheck, ConnectorRuntimePaths)
{
    using BrokerPeerCheck::isConnectorRuntime;
    const std::optional<QString> releases = QStringLiteral("/opt/conn/releases");
    const std::optional<QString> none;
    for (const char *ok : {"/opt/conn/releases/release-2/bin/node", "/opt/conn/releases/node", "/opt/conn/releases//node"})
        EXPECT_TRUE(isConnectorRuntime(QString::fromLatin1(ok), releases, none)) << ok;
    for (const char *bad : {"/opt/conn/releases/release-2/bin/nodejs", "/opt/conn/releases/../bin/node",
                            "/opt/conn/releases/./node", "/opt/conn/releasesX/node"})
        EXPECT_FALSE(isConnectorRuntime(QString::fromLatin1(bad), releases, none)) << bad;
    EXPECT_TRUE(isConnectorRuntime(QStringLiteral("/opt/conn/releases/node"), QStringLiteral("/opt/conn/releases/"), none));
    EXPECT_FALSE(isConnectorRuntime(QStringLiteral("/node"), QStringLiteral("/"), none));
    EXPECT_FALSE(isConnectorRuntime(QStringLiteral("rel/node"), QStringLiteral("rel"), none));
    EXPECT_TRUE(isConnectorRuntime(QStringLiteral("/app/runtime"), none, QStringLiteral("/app/runtime")));
    EXPECT_FALSE(isConnectorRuntime(QStringLiteral("/app/runtime/"), none, QStringLiteral("/app/runtime")));
    EXPECT_FALSE(isConnectorRuntime(QString(), none, QString()));
}

TEST(BrokerPeerCheck, PidsAndSocketPaths)
{
    using BrokerPeerCheck::connectorPids;
    EXPECT_TRUE(connectorPids(std::nullopt, std::nullopt).empty());
    EXPECT_EQ(connectorPids(1, 500), (std::set<qint32>{500}));
    EXPECT_EQ(connectorPids(2147483648LL, 7), (std::set<qint32>{7}));
    EXPECT_EQ(connectorPids(300, 300), (std::set<qint32>{300}));
    EXPECT_TRUE(BrokerPeerCheck::socketPathFits(QString(100, u'a')));
    EXPECT_FALSE(BrokerPeerCheck::socketPathFits(QString(101, u'a')));
    EXPECT_TRUE(BrokerPeerCheck::socketPathFits(QString(50, QChar(0xe9))));
    EXPECT_FALSE(BrokerPeerCheck::socketPathFits(QString(51, QChar(0xe9))));
}

TEST(BrokerPeerCheck, ReadsPeerOfARealSocketPair)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const BrokerPeer peer = BrokerPeerCheck::peerOf(fds[0]);
    EXPECT_EQ(peer.uid, ::getuid());
    EXPECT_EQ(peer.pid, ::getpid());
    ASSERT_TRUE(peer.executable.has_value());
    EXPECT_EQ(*peer.executable, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());

    // This process passes as the connector when it is expected as one.
    const BrokerPeerExpectation expected{::getuid(), BrokerPeerCheck::connectorPids(::getpid(), std::nullopt),
                                         std::nullopt, *peer.executable, false};
    EXPECT_EQ(BrokerPeerCheck::evaluate(peer, expected), BrokerPeerCheck::Verdict(BrokerPeerCheck::Allowed{}));
    ::close(fds[0]);
    ::close(fds[1]);

    // Not a socket: the peer stays unknown and is refused.
    const BrokerPeer unknown = BrokerPeerCheck::peerOf(-1);
    EXPECT_EQ(unknown, BrokerPeer{});
}
