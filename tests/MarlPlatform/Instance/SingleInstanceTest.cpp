#include "Instance/QuitSignals.h"
#include "Instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using marl::SingleInstance;

namespace {

// A later start runs in another process; here its forwarding runs on a worker thread so the
// running instance's event loop can answer.
SingleInstance::Role claimFromAnotherStart(const QString &name, const QStringList &arguments)
{
    auto future = QtConcurrent::run([name, arguments] {
        SingleInstance later(name);
        return later.claim(arguments, 3000);
    });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

// A variable set (or removed) for one test and put back after it.
class ScopedVariable {
public:
    ScopedVariable(const char *name, std::optional<QByteArray> value) : m_name(name), m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedVariable() { set(m_old); }

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    const char *m_name;
    std::optional<QByteArray> m_old;
};

struct FolderState {
    bool exists = false;
    bool isLink = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

FolderState stateOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, S_ISLNK(info.st_mode), info.st_uid, mode_t(info.st_mode & 07777)};
}

bool isPrivate(const QString &path)
{
    const FolderState state = stateOf(path);
    return state.exists && !state.isLink && state.owner == ::geteuid() && state.mode == 0700;
}

QString userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}

uid_t otherUser()
{
    const passwd *entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// A session without XDG_RUNTIME_DIR, whose shared temporary folder and cache are the test's own.
class NoRuntimeFolder : public ::testing::Test {
protected:
    QString shared() const { return m_shared.path(); }
    QString cache() const { return m_cache.path(); }
    QString squatted() const { return shared() + QStringLiteral("/runtime-") + userName(); }

    QTemporaryDir m_shared;
    QTemporaryDir m_cache;
    QTemporaryDir m_elsewhere;
    ScopedVariable m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedVariable m_tmp{"TMPDIR", QFile::encodeName(m_shared.path())};
    ScopedVariable m_cacheHome{"XDG_CACHE_HOME", QFile::encodeName(m_cache.path())};
};

} // namespace

TEST_F(NoRuntimeFolder, TheSocketGoesIntoAFolderOfTheUsersOwnNeverTheSharedOne)
{
    ASSERT_TRUE(m_shared.isValid() && m_cache.isValid() && m_elsewhere.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared()).constData(), 01777), 0);
    struct Case {
        const char *name;
        std::function<void(const QString &)> squat;
    };
    const QString elsewhere = m_elsewhere.path();
    const Case cases[] = {
        {"open to everyone", [](const QString &path) {
             QDir().mkdir(path);
             ::chmod(QFile::encodeName(path).constData(), 0777);
         }},
        {"another user's", [](const QString &path) {
             QDir().mkdir(path);
             ::chmod(QFile::encodeName(path).constData(), 0700);
             ASSERT_EQ(::chown(QFile::encodeName(path).constData(), otherUser(), otherUser()), 0);
         }},
        {"a link to a private folder", [elsewhere](const QString &path) {
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             ASSERT_TRUE(QFile::link(elsewhere, path));
         }},
        {"a file", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.squat(squatted());
        const FolderState before = stateOf(squatted());
        {
            SingleInstance running(QStringLiteral("marl-private"));
            ASSERT_FALSE(running.socketPath().isEmpty());
            const QString folder = QFileInfo(running.socketPath()).path();
            EXPECT_EQ(folder, cache() + QStringLiteral("/marl-runtime"));
            EXPECT_TRUE(isPrivate(folder));
            ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
            // The later start finds the same socket and hands over.
            QSignalSpy received(&running, &SingleInstance::argumentsReceived);
            EXPECT_EQ(claimFromAnotherStart(QStringLiteral("marl-private"), {QStringLiteral("marl://auth-callback?code=1")}),
                      SingleInstance::Role::forwarded);
            EXPECT_TRUE(received.count() == 1 || received.wait(3000));
        }
        // Nothing went into the shared folder, and the squatter's entry is as it was.
        EXPECT_EQ(QDir(shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList{QFileInfo(squatted()).fileName()});
        const FolderState after = stateOf(squatted());
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        if (const QFileInfo entry(squatted()); entry.isSymLink() || !entry.isDir())
            ASSERT_TRUE(QFile::remove(squatted()));
        else
            ASSERT_TRUE(QDir(squatted()).removeRecursively());
    }
}

TEST_F(NoRuntimeFolder, AFolderOfOurOwnInTheSharedFolderIsUsedAsBefore)
{
    SingleInstance running(QStringLiteral("marl-private"));
    EXPECT_EQ(QFileInfo(running.socketPath()).path(), squatted());
    EXPECT_TRUE(isPrivate(squatted()));
}

TEST_F(NoRuntimeFolder, WithoutAnyPrivateFolderThereIsNoHandOverAndTheLogSaysSo)
{
    QDir().mkdir(squatted());
    ASSERT_EQ(::chown(QFile::encodeName(squatted()).constData(), otherUser(), otherUser()), 0);
    ASSERT_TRUE(QFile::link(m_elsewhere.path(), cache() + QStringLiteral("/marl-runtime")));

    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        messages << message;
    });
    SingleInstance running(QStringLiteral("marl-private"));
    EXPECT_TRUE(running.socketPath().isEmpty());
    EXPECT_EQ(running.claim({}), SingleInstance::Role::failed);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(std::any_of(messages.cbegin(), messages.cend(),
                            [](const QString &m) { return m.contains(QLatin1String("single-instance socket")); }))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(squatted()).fileName()});
    EXPECT_TRUE(QDir(m_elsewhere.path()).isEmpty());
    QDir(squatted()).removeRecursively();
}

TEST(SingleInstance, AConnectionThatSendsNoLineIsDropped)
{
    SingleInstance running(QStringLiteral("marl-silent"));
    running.setLineLimitMs(200);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    QLocalSocket silent;
    silent.connectToServer(running.socketPath());
    ASSERT_TRUE(silent.waitForConnected(3000));
    QSignalSpy dropped(&silent, &QLocalSocket::disconnected);
    EXPECT_TRUE(dropped.wait(3000));
}

TEST(SingleInstance, TheFirstStartRunsAndLaterOnesHandOverTheirArguments)
{
    SingleInstance running(QStringLiteral("marl-test"));
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    // Only this user may reach the socket.
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    EXPECT_EQ(claimFromAnotherStart(QStringLiteral("marl-test"), {QStringLiteral("marl://connect?target=claude")}),
              SingleInstance::Role::forwarded);
    ASSERT_TRUE(received.count() == 1 || received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("marl://connect?target=claude")});
}

TEST(SingleInstance, ASocketLeftByAnEndedRunIsTakenOver)
{
    QString path;
    {
        SingleInstance probe(QStringLiteral("marl-stale"));
        path = probe.socketPath();
    }
    // A socket file that nobody listens on, and a lock of a process that is gone.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QFile lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("999999999\nMarl\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance running(QStringLiteral("marl-stale"));
    EXPECT_EQ(running.claim({}, 300), SingleInstance::Role::primary);
}

// A lock file that no running instance holds: a run killed between making the file and writing
// it (empty), a power cut that cut it short (damaged), or one that names a live process of the
// same name which is not Marl (the number reused after a restart). None keeps a start from running;
// another program's file beside it stays.
TEST(SingleInstance, ALockNobodyHoldsIsTakenOver)
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                            + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                            + QSysInfo::machineHostName().toUtf8() + '\n';
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"damaged", QByteArray("\x93\x00\xffMar", 7)},
        {"orphaned", self},
    };
    for (const auto &[name, contents] : cases) {
        SCOPED_TRACE(name);
        QString path;
        {
            SingleInstance probe(QStringLiteral("marl-abandoned"));
            path = probe.socketPath();
        }
        ASSERT_FALSE(path.isEmpty());
        const QString other = QFileInfo(path).path() + QStringLiteral("/another-program.lock");
        for (const QString &file : {path + QStringLiteral(".lock"), other}) {
            QFile lock(file);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(contents);
        }
        {
            SingleInstance running(QStringLiteral("marl-abandoned"));
            ASSERT_EQ(running.claim({}, 5000), SingleInstance::Role::primary);
            // It is this start's lock now, and later starts hand over to it.
            QSignalSpy received(&running, &SingleInstance::argumentsReceived);
            EXPECT_EQ(claimFromAnotherStart(QStringLiteral("marl-abandoned"), {QStringLiteral("marl://open")}),
                      SingleInstance::Role::forwarded);
            EXPECT_TRUE(received.count() == 1 || received.wait(3000));
        }
        QFile kept(other);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), contents);
        kept.remove();
    }
}

// A lock another instance holds, however unreadable its file, stays its own.
TEST(SingleInstance, AHeldLockIsNeverTakenWhateverItsFileSays)
{
    QString path;
    {
        SingleInstance probe(QStringLiteral("marl-held"));
        path = probe.socketPath();
    }
    QLockFile held(path + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    // Its holder's file cut short: only the file lock tells that it is held.
    QFile lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.close();
    SingleInstance later(QStringLiteral("marl-held"));
    EXPECT_EQ(later.claim({}, 600), SingleInstance::Role::unanswered);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".lock")));
}

TEST(SingleInstance, MalformedMessagesAreRefused)
{
    SingleInstance running(QStringLiteral("marl-bad"));
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    for (const QByteArray &message : {QByteArray("{\"not\":\"a list\"}\n"), QByteArray("[1,2]\n"), QByteArray("garbage\n")}) {
        auto reply = QtConcurrent::run([path = running.socketPath(), message] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(3000))
                return QByteArray("no connection");
            socket.write(message);
            socket.waitForBytesWritten(3000);
            while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
            }
            return socket.readLine().trimmed();
        });
        while (!reply.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reply.result(), QByteArray("refused")) << message.constData();
    }
    EXPECT_EQ(received.count(), 0);
}

TEST(QuitSignals, TerminationArrivesOnTheMainThread)
{
    marl::QuitSignals signals_;
    QSignalSpy requested(&signals_, &marl::QuitSignals::quitRequested);
    ::raise(SIGTERM);
    ASSERT_TRUE(requested.wait(3000));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
}

TEST(QuitSignals, TheHangUpAtTheEndOfASessionArrivesToo)
{
    marl::QuitSignals signals_;
    QSignalSpy requested(&signals_, &marl::QuitSignals::quitRequested);
    ::raise(SIGHUP); // without a handler this would end the process at once
    ASSERT_TRUE(requested.wait(3000));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGHUP);
}
