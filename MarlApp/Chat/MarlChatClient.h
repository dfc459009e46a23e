#pragma once

#include "Chat/MarlChatServing.h"

#include <QByteArray>

#include <chrono>

namespace marl {

class BackendClient;

// The service's chat interface under "v1/chat/" and the saved-note read, on the application's
// one backend client (its credential, client header and retry after a refused credential), with
// the chat's own time-outs and wording.
class MarlChatClient final : public MarlChatServing {
public:
    explicit MarlChatClient(const BackendClient &backend);

    QCoro::Task<Result<MarlChatPage>> threads(std::optional<QString> cursor, CancelToken token = {}) override;
    QCoro::Task<Result<MarlChatPage>> searchThreads(QString query, std::optional<QString> cursor, CancelToken token = {}) override;
    QCoro::Task<Result<QList<MarlChatMessage>>> messages(QString thread, std::optional<qint64> before,
                                                         CancelToken token = {}) override;
    QCoro::Task<Result<MarlComputerTaskSnapshot>> taskActivity(MarlComputerTaskReference task, CancelToken token = {}) override;
    QCoro::Task<Result<>> controlTask(MarlComputerTaskReference task, MarlComputerTaskAction action,
                                      CancelToken token = {}) override;
    QCoro::Task<Result<std::optional<MarlSavedNote>>> readNote(QString id, CancelToken token = {}) override;
    QCoro::Task<Result<>> stream(QString thread, MarlChatSend body, Receiver receive, CancelToken token = {}) override;

    // The error of a failed reply: its status and the body's code, in the chat's words.
    static Error check(int status, const QByteArray &body);
    // A thread or task id must be a UUID: "This chat could not be opened." otherwise.
    static Result<> validate(const QString &id);
    // The `data` member of a reply, or the unreadable-reply error.
    static Result<QJsonValue> envelope(const QByteArray &body);
    // A page of messages as the service sends it (run on a worker: attachments are checked).
    static Result<QList<MarlChatMessage>> decodeMessages(const QByteArray &body);

    static constexpr std::chrono::milliseconds idleTimeout{std::chrono::seconds(25)};
    static constexpr std::chrono::milliseconds shortIdleTimeout{std::chrono::seconds(15)};
    static constexpr std::chrono::milliseconds transferTimeout{std::chrono::seconds(660)};
    static constexpr qsizetype errorBodyLimit = 16384;
    static constexpr qsizetype maxStreamLineBytes = 450000; // one event line, as the broker frames its lines

private:
    QCoro::Task<Result<QJsonValue>> get(QString path, QList<QPair<QString, QString>> query, CancelToken token);
    QCoro::Task<Result<MarlChatPage>> page(QList<QPair<QString, QString>> query, std::optional<QString> cursor, CancelToken token);

    const BackendClient &m_backend;
};

} // namespace marl
