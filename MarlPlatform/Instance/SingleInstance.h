#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLockFile;

namespace marl {

// One running application per user: a later start hands its arguments (for example a "marl://"
// address) to the running one over a local socket in the user's runtime folder and exits. The
// running one receives them through argumentsReceived (the sign-in callback listens there too).
// The socket lives only in a folder that is this user's own and private (checked without
// following links); with none, there is no hand-over and every start runs on its own. A start
// that finds another holding the lock never runs beside it, even when it does not answer.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // primary: this start runs. forwarded: the running instance took the arguments. failed: no
    // private folder (or no socket), so this start runs on its own. unanswered: an instance holds
    // the lock but did not confirm the hand-over in time (still starting, busy or stopped): this
    // start must not run. noRoom: the lock file could not be written because the runtime folder's
    // filesystem is full; no instance was found or asked, and this start must not run either.
    enum class Role { primary, forwarded, failed, unanswered, noRoom };

    // `name` names the socket; it lives in the user's runtime folder, reachable by this user only.
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `arguments` to the one already running, trying for
    // up to `timeoutMs`. An instance that ends meanwhile leaves its place to this one.
    Role claim(const QStringList &arguments, int timeoutMs = handOverLimitMs);

    static constexpr int handOverLimitMs = 10000;

    // Empty when no private folder could be found or made.
    QString socketPath() const { return m_path; }

    // The folder the socket goes in: $XDG_RUNTIME_DIR, else <temp>/runtime-<user> (where Qt puts
    // it too), else a folder in the user's cache; each only when it is a real folder (not a
    // link), owned by this user and closed to everyone else. Empty when none is.
    static QString privateFolder();

    // A connection that has not sent its line by then is dropped.
    void setLineLimitMs(int ms) { m_lineLimitMs = ms; }

    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    void argumentsReceived(const QStringList &arguments);

private:
    bool takeLock();
    bool removeAbandonedLock(const QString &lockPath);
    bool listen();
    enum class Forward { confirmed, refused, unreachable, silent };
    Forward forward(const QByteArray &message, const QDeadlineTimer &deadline);
    void accept();

    QString m_path;
    bool m_noRoom = false;
    int m_lineLimitMs = 5000;
    QLocalServer *m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    // The lock file (device, inode) last seen abandoned; removed when a later look still sees it so.
    std::optional<std::pair<quint64, quint64>> m_abandoned;
};

} // namespace marl
