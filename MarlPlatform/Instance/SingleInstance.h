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

    QString socketPath() const { return m_path; }

    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    void argumentsReceived(const QStringList &arguments);

private:
    bool listen();
    bool forward(const QStringList &arguments, int timeoutMs);
    void accept();

    QString m_path;
    QLocalServer *m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace marl
