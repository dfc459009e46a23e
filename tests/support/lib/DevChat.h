#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace marl {

class FakeService;
struct FakeResponse;
struct RecordedRequest;

// The development service's chat, per account: thread pages and search, message history, a
// Markdown reply streamed at a readable pace with status lines and sources, a computer task that
// waits for approval (ask about a task), saved-note choices (ask about notes) and note reads.
class DevChat final : public QObject {
    Q_OBJECT
public:
    // `account` names the signed-in account of a request (none: a 401 is answered).
    using AccountOf = std::function<std::optional<QString>(const RecordedRequest &)>;
    DevChat(FakeService &service, AccountOf account, QObject *parent = nullptr);

    // The reply streams this long between its pieces (tests set it to zero).
    void setPace(int milliseconds) { m_pace = milliseconds; }
    // Every account also starts with one chat of each of these lengths (in messages, a question
    // and its reply taking turns), listed first: what a long-used account holds.
    void addLongChats(QList<int> lengths) { m_longChats = std::move(lengths); }
    // An ordinary question's reply is this many characters of Markdown (0: the short sample).
    void setReplyLength(int characters) { m_replyLength = characters; }

    // The title of the chat of `messages` messages addLongChats() adds.
    static QString longChatTitle(int messages);

    // Every account also gets a chat in which a reply started this coding-workspace task.
    void offerWorkspaceTask(const QString &taskId) { m_workspaceTask = taskId; }
    // That chat's id for this account (made with the account's first chats).
    QString workspaceThread(const QString &accountId);
    static constexpr const char *workspaceTitle = "Greet people by name";

    // Every account's chats, messages and tasks, for the service's state file, and back.
    QJsonObject state() const;
    void restore(const QJsonObject &state);
    // Drops a chat, as the service does when it forgets one. False when there is none.
    bool removeThread(const QString &accountId, const QString &threadId);

signals:
    // A reply began to stream: its text's length, its pieces (every event after the start) and
    // the time they take.
    void replyStreamed(int characters, int pieces, int milliseconds);

private:
    struct Thread {
        QString id;
        QString title;
        std::optional<QString> kind;
        QList<QJsonObject> messages;
    };
    struct Task {
        QString status = QStringLiteral("running");
        bool needsReview = true;
        QString approvalId;
        QList<QJsonObject> items;
    };
    struct Account {
        QList<Thread> threads; // newest first
        qint64 nextSeq = 1;
        QHash<QString, Task> tasks;
        QString workspaceThread;
    };

    void install();
    void route(const QByteArray &method, const QString &pattern,
               std::function<FakeResponse(const RecordedRequest &, Account &)> handler);
    Account &account(const QString &id);
    FakeResponse reply(const RecordedRequest &request, Account &account);
    QJsonObject message(Account &account, const QString &role, QJsonObject content, const std::optional<QString> &clientId);
    // A send whose clientMessageId the thread already holds: its stored message and reply again.
    std::optional<FakeResponse> repeated(const Thread &thread, const QString &clientId) const;
    QJsonObject snapshot(const QString &taskId, const Task &task) const;

    FakeService &m_service;
    AccountOf m_account;
    QHash<QString, Account> m_accounts;
    int m_pace = 70;
    QList<int> m_longChats;
    int m_replyLength = 0;
    QString m_workspaceTask;
};

} // namespace marl
