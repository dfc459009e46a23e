#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marl {

class FakeService;
class FakeWebSocketConnection;

// The development service's live conversation socket ("/v1/codex-demo/socket"): it takes the
// access token in the first frame, follows the session the account selected for each assistant,
// and answers a message in that session with a short reply a few words at a time, as an assistant
// in a terminal on the computer would; stop requests and decision answers are confirmed.
class DevAssistant final : public QObject {
    Q_OBJECT
public:
    // The account an access token belongs to (none: the token is not valid).
    using AccountOf = std::function<std::optional<QString>(const QString &token)>;
    // The service's current snapshot (its devices, sessions and selections).
    using Snapshot = std::function<QJsonObject()>;

    DevAssistant(FakeService &service, AccountOf account, Snapshot snapshot, QObject *parent = nullptr);

    void setPace(int milliseconds) { m_pace = milliseconds; }
    // The selection changed: every connection hears its provider's session again.
    void selectionChanged();

    static constexpr const char *path = "/v1/codex-demo/socket";

    // The sessions' conversations (their messages; a reply under way is not kept), for the
    // service's state file, and back.
    QJsonObject state() const;
    void restore(const QJsonObject &state);

signals:
    // A conversation took a message.
    void changed();

private:
    struct Message {
        QString id;
        QString role;
        QString text;
        std::optional<QString> requestId;
        double at = 0;
    };
    struct Conversation {
        QList<Message> messages;
        std::optional<QString> activeRequest;
        QString reply;     // the reply still to write
        QString written;   // what of it went out
    };
    struct Peer {
        QPointer<FakeWebSocketConnection> connection;
        std::optional<QString> account;
        QString provider = QStringLiteral("codex");
    };

    void adopt(FakeWebSocketConnection &connection);
    void received(Peer &peer, const QJsonObject &frame);
    void sendState(const Peer &peer);
    // The selected session of this provider, as "device/provider/session", and its snapshot entry.
    std::optional<std::pair<QString, QJsonObject>> selected(const QString &provider) const;
    Conversation &conversation(const QString &key);
    void writeReply(const QString &key);
    void broadcast(const QString &key, const QJsonObject &frame);
    void broadcastState(const QString &key);

    FakeService &m_service;
    AccountOf m_account;
    Snapshot m_snapshot;
    std::vector<std::unique_ptr<Peer>> m_peers;
    QHash<QString, Conversation> m_conversations; // by conversation key
    int m_pace = 70;
};

} // namespace marl
