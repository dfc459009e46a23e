#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

namespace marl {

// One running application per user: a later start hands its arguments (for example a "marl://"
// address) to the running one over a local socket in the user's runtime folder and exits. The
// running one receives them through argumentsReceived (the sign-in callback listens there too).
// The socket lives only in a folder that is this user's own and private (checked without
// following links); with none, there is no hand-over and every start runs on its own.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { primary, forwarded, failed };

    // `name` names the socket; it lives in the user's runtime folder, reachable by this user only.
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `arguments` to the one already running.
    Role claim(const QStringList &arguments, int timeoutMs = 3000);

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
    bool listen();
    bool forward(const QStringList &arguments, int timeoutMs);
    void accept();

    QString m_path;
    int m_lineLimitMs = 5000;
    QLocalServer *m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace marl
