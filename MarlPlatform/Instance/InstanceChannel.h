#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;

namespace marl {

// Forwarding between copies of the application: the first copy listens on a local socket in the
// user's runtime folder; a later copy started with an address (a "marl:" callback) hands it over
// and exits. Only connections from the same user are read.
class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    // `name`: the socket's path, or a name placed in the runtime folder.
    explicit InstanceChannel(QString name, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening; false when another copy already listens (or the socket cannot be made).
    // A socket left behind by a copy that is gone is replaced.
    bool listen();
    bool isListening() const;
    QString fullServerName() const;

    // Hands the address to the listening copy; false when none answers within the limit.
    static bool forward(const QString &name, const QUrl &url, int timeoutMs = 2000);
    // The channel name of one application identifier for this user.
    static QString defaultName(const QString &identifier);

    static constexpr qsizetype maximumLength = 16 * 1024; // bytes of one forwarded address

Q_SIGNALS:
    void urlReceived(const QUrl &url);

private:
    void accept();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace marl
