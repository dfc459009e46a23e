// The computer-control socket on real listeners in a short temporary folder: the folder and file
// rules, the token file, the hello paths, the limits, and stop's care for files another copy owns.
#include "ComputerHost/BrokerSocketServer.h"

#include "Broker/BrokerToken.h"
#include "Broker/ComputerJSON.h"
#include "ComputerHostTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace marl;
using test::BrokerClient;
using test::selfExecutable;
using namespace std::chrono_literals;

namespace {

// Uses lstat, so a symbolic link is reported as itself and not as its target. A path that cannot
// be read gives 0, which matches neither 0600 nor 0700, so a missing file fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}


// This process passes the peer check as the connector would.
BrokerPeerExpectation admitSelf()
{
    // The test clients live in this process, so its own user, process id and executable are what
    // the server finds at the other end of the socket.
    BrokerPeerExpectation expected;
    expected.uid = ::getuid();
    expected.connectorPids = {qint32(::getpid())};
    expected.bundledRuntime = selfExecutable();
    return expected;
}

// A request kept with its reply callback, so that a test can answer late, out of order, twice, or
// after the server has stopped.
struct Held {
    BrokerRequest request;
    BrokerSocketServer::Reply reply;
};

// Supplies server options whose callbacks read the fixture's members when they are called. A test
// can therefore change who is admitted, or whether requests are held, while a server is running.
class SocketServer : public ::testing::Test {
protected:
    BrokerSocketServer::Options options(QString directory = {})
    {
        BrokerSocketServer::Options o;
        o.directory = directory.isEmpty() ? folder() : directory;
        o.appVersion = QStringLiteral("3.1.4");
        // Evaluated on demand, not copied at the start: a change to m_expected applies to
        // connections made after it.
        o.expectation = [this] { return m_expected; };
        o.handler = [this](BrokerRequest request, BrokerSocketServer::Reply reply) {
            if (m_hold) {
                // Requests arrive while the test thread sleeps or polls, so the handler and the
                // test both take this lock around the list.
                QMutexLocker lock(&m_mutex);
                m_held.push_back({std::move(request), std::move(reply)});
                return;
            }
            // Echoing the operation lets a test tell which request an answer belongs to.
            reply(BrokerResponse::ok({{QStringLiteral("echo"), ComputerJSON(request.op)}}));
        };
        // Short, so that a silent client is dropped quickly, yet well under the 500 ms for which
        // HelloReplies watches an accepted connection stay open.
        o.helloTimeout = 300ms;
        o.writeStall = 300ms;
        return o;
    }
    // The fixture does not create this folder; start has to, unless the test makes it first.
    QString folder() const { return m_dir.filePath(QStringLiteral("cfg")); }
    std::vector<Held> takeHeld()
    {
        QMutexLocker lock(&m_mutex);
        // Empties the list under the lock and hands the entries over, so replies are called with
        // the lock released.
        return std::exchange(m_held, {});
    }
    std::size_t heldCount()
    {
        QMutexLocker lock(&m_mutex);
        return m_held.size();
    }

    // Kept short because a Unix socket address has room for only about a hundred bytes, which a
    // longer temporary path could use up.
    QTemporaryDir m_dir{QStringLiteral("/tmp/mcs-XXXXXX")};
    BrokerPeerExpectation m_expected = admitSelf();
    bool m_hold = false;
    QMutex m_mutex;
    std::vector<Held> m_held;
};

} // namespace

TEST_F(SocketServer, StartMakesPrivateFolderSocketAndTokenFile)
{
    // None of the three levels exists yet. The parents that start creates on the way must be
    // private as well, not just the last folder.
    BrokerSocketServer server(options(m_dir.filePath(QStringLiteral("a/b/cfg"))));
    ASSERT_TRUE(server.start().has_value());
    for (const char *folder : {"a", "a/b", "a/b/cfg"})
        EXPECT_EQ(modeOf(m_dir.filePath(QString::fromLatin1(folder))), 0700u) << folder;
    EXPECT_EQ(modeOf(server.socketPath()), 0600u);
    EXPECT_EQ(modeOf(server.tokenPath()), 0600u);

    QFile file(server.tokenPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith('\n'));
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    // QJsonObject returns its keys sorted, so this compares the exact set of fields, whatever
    // their order in the file.
    EXPECT_EQ(json.keys(), (QStringList{"createdAt", "pid", "token", "version"}));
    EXPECT_EQ(json.value("token").toString(), server.token());
    EXPECT_TRUE(BrokerToken::isValid(server.token()));
    EXPECT_EQ(json.value("pid").toInt(), ::getpid());
    // Sockets are listed only with the System filter, and Hidden brings in dot files, so a
    // temporary file left over from writing the token would show here.
    EXPECT_EQ(QDir(server.options().directory).entryList(QDir::Hidden | QDir::Files | QDir::System),
              (QStringList{"computer-token.json", "computer.sock"}));

    // Twice is once; after stop the same object starts with a new token.
    const QString first = server.token();
    ASSERT_TRUE(server.start().has_value());
    EXPECT_EQ(server.token(), first);
    server.stop();
    EXPECT_FALSE(QFile::exists(server.socketPath()));
    EXPECT_FALSE(QFile::exists(server.tokenPath()));
    ASSERT_TRUE(server.start().has_value());
    // A token from before the stop must not open the restarted server.
    EXPECT_NE(server.token(), first);
    server.stop();
}

TEST_F(SocketServer, FolderRules)
{
    // An own folder open to others is closed.
    ASSERT_TRUE(QDir().mkpath(folder()));
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    {
        BrokerSocketServer server(options());
        ASSERT_TRUE(server.start().has_value());
        // A folder that belongs to the user is tightened from 0755 to 0700, not refused.
        EXPECT_EQ(modeOf(folder()), 0700u);
        server.stop();
    }
    // A regular file in its place.
    const QString file = m_dir.filePath(QStringLiteral("plain"));
    // Opening for writing creates the empty file; the temporary QFile closes it at the end of the
    // statement.
    QFile(file).open(QIODevice::WriteOnly);
    BrokerSocketServer server(options(file));
    const auto started = server.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().description(), file + " is not a folder that belongs to this user.");
}

TEST_F(SocketServer, PathLengthLimit)
{
    // The socket path is the folder, a slash and "computer.sock" (13 bytes).
    const QString base = m_dir.path() + '/';
    // The 14 is the slash and the 13 bytes of the name. With a base of 16 bytes such as
    // "/tmp/mcs-abcdef/", a total of 101 needs 71 letters: 16 + 71 + 14 = 101.
    const auto folderFor = [&](int total) { return base + QString(total - base.size() - 14, 'd'); };
    BrokerSocketServer tooLong(options(folderFor(101)));
    // Checks the arithmetic above against the server's real path, so the refusal is known to
    // happen at exactly one byte over.
    ASSERT_EQ(tooLong.socketPath().toUtf8().size(), 101);
    const auto refused = tooLong.start();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "The computer control socket path is longer than 100 bytes.");
    // The length is checked before the disk is touched: a refused start leaves no folder behind.
    EXPECT_FALSE(QFile::exists(folderFor(101)));

    BrokerSocketServer fits(options(folderFor(100)));
    ASSERT_EQ(fits.socketPath().toUtf8().size(), 100);
    EXPECT_TRUE(fits.start().has_value());
    fits.stop();
}

TEST_F(SocketServer, StaleSocketReplacedLiveOneRefusedForeignFileRefused)
{
    BrokerSocketServer live(options());
    ASSERT_TRUE(live.start().has_value());
    BrokerSocketServer second(options());
    const auto refused = second.start();
    ASSERT_FALSE(refused.has_value());
    // A socket that still has a listener is left to its owner; the second server gives up and does
    // not take it over.
    EXPECT_EQ(refused.error(), BrokerSocketServer::ServerError::previousAppRunning());
    EXPECT_EQ(refused.error().description(), "Another copy of Marl already controls this computer.");

    // A socket file nobody listens on: bind one and close it, as a crashed copy leaves it.
    live.stop();
    {
        // bind creates the socket file and close does not remove it, so the path remains with
        // nobody behind it. The first server has to be stopped before this, since bind fails on a
        // path that exists.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(second.socketPath());
        // The address was zeroed, so the copied path is followed by the terminating null.
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(second.socketPath()));
    EXPECT_TRUE(second.start().has_value());
    // A successful start alone would not prove that the stale file was replaced; a client that
    // gets through does.
    EXPECT_TRUE(BrokerClient(second.socketPath()).connected());
    second.stop();

    // The stop above removed the socket, so this creates a regular file in its place. Unlike a
    // stale socket, it is not deleted to make room.
    QFile(second.socketPath()).open(QIODevice::WriteOnly);
    const auto occupied = second.start();
    ASSERT_FALSE(occupied.has_value());
    EXPECT_EQ(occupied.error().description(), "Something else uses " + second.socketPath() + ".");
}

TEST_F(SocketServer, StopLeavesFilesOfAnotherCopy)
{
    BrokerSocketServer server(options());
    ASSERT_TRUE(server.start().has_value());
    // Another copy took over: a new socket file and a token file with its own token.
    QFile::remove(server.socketPath());
    // A plain file is enough here: it has the same path but is not the file this server made, and
    // stop has to notice the difference.
    QFile(server.socketPath()).open(QIODevice::WriteOnly);
    QFile token(server.tokenPath());
    ASSERT_TRUE(token.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The contents are well formed but hold a different token, which is how the file shows that it
    // belongs to someone else.
    token.write(BrokerToken::fileContents(BrokerToken::make(), 1, QDateTime::currentDateTimeUtc()));
    token.close();
    server.stop();
    EXPECT_TRUE(QFile::exists(server.socketPath()));
    EXPECT_TRUE(QFile::exists(server.tokenPath()));

    // An undecodable token file survives too.
    QFile::remove(server.socketPath());
    // The plain file had to go first, because start refuses a path that something else uses. The
    // token file left from above is no obstacle.
    ASSERT_TRUE(server.start().has_value());
    ASSERT_TRUE(token.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With no readable token, ownership cannot be shown, and the file stays.
    token.write("{not json");
    token.close();
    server.stop();
    EXPECT_TRUE(QFile::exists(server.tokenPath()));
}

TEST_F(SocketServer, HelloReplies)
{
    BrokerSocketServer server(options());
    ASSERT_TRUE(server.start().has_value());
    const QString good = server.token();
    const QString wrong = BrokerToken::make();
    // The rows fix the order of the checks: peer, then version, then token. Where a row breaks
    // several rules, the code names the first: version 2 with a wrong token gives "bad_version",
    // and the same hello from a refused peer gives "bad_peer". An empty code means the hello is
    // accepted.
    struct Case {
        const char *name;
        bool peerAllowed;
        int version;
        QString token;
        QString code;
    } cases[] = {
        {"version before token", true, 2, wrong, "bad_version"},
        {"refused peer, right token", false, 1, good, "bad_peer"},
        {"refused peer, any version", false, 2, wrong, "bad_peer"},
        {"allowed peer, wrong token", true, 1, wrong, "bad_token"},
        {"accepted", true, 1, good, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row and before the client connects, so a refusal from the row before
        // does not carry over.
        m_expected = admitSelf();
        if (!c.peerAllowed)
            m_expected.uid = ::getuid() + 1;
        BrokerClient client(server.socketPath());
        client.hello(c.token, c.version);
        const QJsonObject reply = client.frame();
        if (c.code.isEmpty()) {
            EXPECT_EQ(reply.value("type").toString(), "hello_ok");
            EXPECT_EQ(reply.value("appVersion").toString(), "3.1.4");
            // Stays open past the hello time-out.
            EXPECT_FALSE(client.closedWithin(500ms));
        } else {
            EXPECT_EQ(reply.value("type").toString(), "hello_error");
            EXPECT_EQ(reply.value("code").toString(), c.code);
            // A refusal is told first and the connection closed afterwards, so the client can
            // learn the reason.
            EXPECT_TRUE(client.closedWithin(2000ms));
        }
    }
    server.stop();
}

TEST_F(SocketServer, MalformedInputClosesWithoutReply)
{
    BrokerSocketServer server(options());
    ASSERT_TRUE(server.start().has_value());
    // Brings a connection past its hello, so that what a block sends next is the one thing wrong
    // with it.
    const auto greeted = [&](BrokerClient &client) {
        client.hello(server.token());
        return client.frame().value("type").toString() == "hello_ok";
    };
    {
        SCOPED_TRACE("silent client, hello time-out");
        BrokerClient client(server.socketPath());
        // The server's limit is 300 ms; the 3000 ms is slack for a slow machine.
        EXPECT_TRUE(client.closedWithin(3000ms));
    }
    {
        SCOPED_TRACE("request before hello");
        BrokerClient client(server.socketPath());
        client.request("r1");
        // An empty line is the end of the stream: unlike a refused hello, a request out of turn
        // gets no error frame.
        EXPECT_EQ(client.line(), QByteArray());
        EXPECT_TRUE(client.closedWithin(1000ms));
    }
    {
        SCOPED_TRACE("unparsable line");
        BrokerClient client(server.socketPath());
        ASSERT_TRUE(greeted(client));
        client.send("{]\n");
        EXPECT_TRUE(client.closedWithin(1000ms));
    }
    {
        SCOPED_TRACE("second hello");
        BrokerClient client(server.socketPath());
        ASSERT_TRUE(greeted(client));
        // The token is the right one, so the connection ends because the hello is repeated, not
        // because of what it says.
        client.hello(server.token());
        EXPECT_EQ(client.line(), QByteArray());
        EXPECT_TRUE(client.closedWithin(1000ms));
    }
    {
        SCOPED_TRACE("line of 450,001 bytes");
        BrokerClient client(server.socketPath());
        ASSERT_TRUE(greeted(client));
        // No newline is sent, so the server has to act on the size alone; one that waited for the
        // end of the line would go on buffering.
        client.send(QByteArray(450001, 'x'));
        EXPECT_TRUE(client.closedWithin(2000ms));
    }
    server.stop();
}

TEST_F(SocketServer, RequestsRunAndIdsAreGuarded)
{
    m_hold = true;
    BrokerSocketServer server(options());
    ASSERT_TRUE(server.start().has_value());
    BrokerClient client(server.socketPath());
    client.hello(server.token());
    ASSERT_EQ(client.frame().value("type").toString(), "hello_ok");

    // Several lines in one write, handled in order.
    QByteArray batch;
    // Ids r0 to r31, all unanswered because the handler holds them, fill the 32 places a
    // connection has for open requests.
    for (int i = 0; i < 32; ++i)
        batch += QJsonDocument(QJsonObject{{"type", "request"}, {"id", QString("r%1").arg(i)}, {"op", "status"}, {"params", QJsonObject{}}})
                     .toJson(QJsonDocument::Compact) + '\n';
    client.send(batch);
    // Waits up to about a second (200 times 5 ms) for the server to hand over the whole batch.
    for (int i = 0; i < 200 && heldCount() < 32; ++i)
        ::usleep(5000);
    std::vector<Held> held = takeHeld();
    ASSERT_EQ(held.size(), 32u);
    EXPECT_EQ(held.front().request.id, "r0");
    EXPECT_EQ(held.back().request.id, "r31");

    // A duplicate id and a 33rd are refused; nothing else changes.
    for (const char *id : {"r5", "r99"}) {
        // "r5" is still open, while "r99" is new but would be the 33rd. Both get the same message,
        // and the connection stays usable.
        client.request(id);
        const QJsonObject refused = client.frame();
        EXPECT_EQ(refused.value("id").toString(), id);
        EXPECT_FALSE(refused.value("ok").toBool());
        EXPECT_EQ(refused.value("error").toObject().value("code").toString(), "bad_request");
        EXPECT_EQ(refused.value("error").toObject().value("message").toString(), "That request id is already in use.");
    }

    // Replies go out in the order they finish, each once; the id is free again afterwards.
    held[5].reply(BrokerResponse::ok({{"n", ComputerJSON(5)}}));
    // Must have no effect. If it were sent, its frame with n = 6 would be read below in place of
    // the "again" answer.
    held[5].reply(BrokerResponse::ok({{"n", ComputerJSON(6)}}));
    const QJsonObject answered = client.frame();
    EXPECT_EQ(answered.value("id").toString(), "r5");
    EXPECT_EQ(answered.value("result").toObject().value("n").toInt(), 5);
    m_hold = false;
    // Answering r5 freed both its id and its place: 31 requests are still held, so this is the
    // 32nd again.
    client.request("r5", "again");
    EXPECT_EQ(client.frame().value("result").toObject().value("echo").toString(), "again");

    // Replies for a connection that closed are dropped.
    BrokerClient other(server.socketPath());
    server.stop();
    // The callbacks outlive the connection and the stop. Calling them now, including the one for
    // r5 that was already used, must do nothing.
    for (Held &h : held)
        h.reply(BrokerResponse::ok({}));
    EXPECT_TRUE(client.closedWithin(1000ms));
}

TEST_F(SocketServer, FifthClientClosedAtOnce)
{
    BrokerSocketServer server(options());
    ASSERT_TRUE(server.start().has_value());
    std::vector<std::unique_ptr<BrokerClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<BrokerClient>(server.socketPath()));
        clients.back()->hello(server.token());
        // Waiting for each greeting makes sure that all four hold their places before the fifth
        // connects.
        ASSERT_EQ(clients.back()->frame().value("type").toString(), "hello_ok");
    }
    BrokerClient fifth(server.socketPath());
    // It sends nothing and is turned away because the places are full. A freed place is open to a
    // newcomer, as the sixth shows.
    EXPECT_TRUE(fifth.closedWithin(1000ms));
    clients.front().reset();
    // The server notices a closed client a little later, so the test waits until the count drops;
    // otherwise the sixth could be turned away as well.
    for (int i = 0; i < 200 && server.connectionCount() > 3; ++i)
        ::usleep(5000);
    BrokerClient sixth(server.socketPath());
    sixth.hello(server.token());
    EXPECT_EQ(sixth.frame().value("type").toString(), "hello_ok");
    server.stop();
}

TEST_F(SocketServer, RefusedPeersAreAnsweredAtOnceAndHoldNoPlace)
{
    // The hello window is long here, so a refused peer left waiting for its hello would still
    // hold its place when the connector comes.
    BrokerSocketServer::Options o = options();
    o.helloTimeout = 5000ms;
    BrokerSocketServer server(o);
    ASSERT_TRUE(server.start().has_value());
    m_expected.uid = ::getuid() + 1;
    // The refused clients are kept alive, so the closing is the server's doing, and a place
    // wrongly held for them would still be taken.
    std::vector<std::unique_ptr<BrokerClient>> refused;
    for (int i = 0; i < 4; ++i) {
        refused.push_back(std::make_unique<BrokerClient>(server.socketPath()));
        // Without a hello of its own.
        const QJsonObject reply = refused.back()->frame(1000ms);
        // The answer comes within 1000 ms, well inside the 5000 ms hello window, so it cannot be
        // the time-out that ended the wait.
        EXPECT_EQ(reply.value("code").toString(), "bad_peer");
        EXPECT_TRUE(refused.back()->closedWithin(1000ms));
    }
    EXPECT_EQ(server.connectionCount(), 0);
    m_expected = admitSelf();
    std::vector<std::unique_ptr<BrokerClient>> clients;
    // Four is the full number of places, so even one still held by a refused peer would make this
    // loop fail.
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<BrokerClient>(server.socketPath()));
        clients.back()->hello(server.token());
        EXPECT_EQ(clients.back()->frame(1000ms).value("type").toString(), "hello_ok");
    }
    server.stop();
}

TEST_F(SocketServer, StalledOrOverfullReaderDropped)
{
    // Replies of a megabyte each to a client that never reads: the kernel buffers fill, then
    // either the stall limit or the pending-bytes limit ends the connection.
    struct Case {
        const char *name;
        std::chrono::milliseconds stall;
        // The first row sends one reply and lets the 300 ms stall limit act. The second sends six,
        // about 6 MiB together, with a stall limit of a minute, so that only the pending-bytes
        // limit can end it in time.
        int requests;
    } cases[] = {{"stall", 300ms, 1}, {"overflow", 60000ms, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options();
        o.writeStall = c.stall;
        o.handler = [](BrokerRequest, BrokerSocketServer::Reply reply) {
            reply(BrokerResponse::ok({{"blob", ComputerJSON(QString(1 << 20, 'b'))}}));
        };
        BrokerSocketServer server(o);
        ASSERT_TRUE(server.start().has_value());
        BrokerClient client(server.socketPath());
        client.hello(server.token());
        ASSERT_EQ(client.frame().value("type").toString(), "hello_ok");
        // The replies are left unread on purpose; reading even one would let the server's writes
        // move on.
        for (int i = 0; i < c.requests; ++i)
            client.request(QString("big%1").arg(i));
        int waited = 0;
        // At least 3 seconds in all (600 times 5 ms), ten times the stall limit of the first row.
        while (waited < 600 && server.connectionCount() > 0) {
            ::usleep(5000);
            ++waited;
        }
        EXPECT_EQ(server.connectionCount(), 0);
        if (c.stall > 10000ms) {
            // 200 rounds are about one second, far below the 60 seconds of the second row.
            EXPECT_LT(waited, 200); // the overflow closes before any stall limit could
        }
        server.stop();
    }
}
