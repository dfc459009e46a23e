/*
 * Turns the chat operations into requests on the shared backend client, and the replies into
 * decoded values or an error worded for the chat. Plain reads and the task control pass through
 * accepted(), which lets only 2xx bodies through, then envelope(), which takes out `data`, then
 * the type's own decoder. readNote() works on answered() instead, because one kind of 404 is a
 * normal result there, and stream() reads lines and hands events to its receiver until "done". The
 * client keeps only a reference to the backend client, which must therefore outlive it and its
 * running coroutines.
 */
#include "Chat/MarlChatClient.h"

#include "Environment/BackendClient.h"
#include "Logging/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace marl {

namespace {

const QString chatUnavailable = QStringLiteral("This chat could not be opened.");
const QString controlUnavailable = QStringLiteral("This task control is not available.");
const QString noteUnavailable = QStringLiteral("This note could not be opened.");

// Only letters, digits, "_" and "-", at most 80 of them: a code from the service never forges a log line.
QString cleanedCode(const std::optional<QString> &code)
{
    // A missing code is logged as "unknown"; a code without one permitted character comes out
    // empty instead.
    if (!code)
        return QStringLiteral("unknown");
    QString out;
    for (const QChar c : *code) {
        // The limit counts the characters kept, not those read, so dropped ones do not use it up.
        if (out.size() == 80)
            break;
        // Explicit ASCII ranges, since QChar's own letter test would also accept letters of other
        // scripts. "bad code=1" becomes "badcode1".
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-'))
            out += c;
    }
    return out;
}

// Replaces the path builder's own error with the chat's sentence, so that callers can pass the
// failure on unchanged.
Result<QString> chatPath(const QStringList &segments)
{
    auto path = BackendClient::path(segments);
    if (!path)
        return failUser(chatUnavailable);
    return path;
}

// Checks the id before it becomes a path segment. messages() reads from this path and stream()
// posts to it.
Result<QString> messagesPath(const QString &thread)
{
    if (const auto valid = MarlChatClient::validate(thread); !valid)
        return fail(valid.error());
    return chatPath({QStringLiteral("chat"), QStringLiteral("threads"), thread, QStringLiteral("messages")});
}

// Leaves the method at the request's default and uses the longer idle limit; the note read and the
// task control build their own requests with the shorter one.
BackendClient::Request readRequest(QString path, QList<QPair<QString, QString>> query)
{
    BackendClient::Request request;
    request.path = std::move(path);
    request.query = std::move(query);
    request.idleTimeout = MarlChatClient::idleTimeout;
    request.totalTimeout = MarlChatClient::transferTimeout;
    return request;
}

// The reply with any status; a cancelled token fails it whatever arrived.
QCoro::Task<Result<BackendClient::HttpReply>> answered(const BackendClient &backend, BackendClient::Request request,
                                                       CancelToken token)
{
    auto reply = co_await backend.exchange(std::move(request), token);
    // Cancellation may come while the exchange is suspended. Testing it before looking at the
    // reply makes the caller see a cancellation, not the network error it may have caused.
    if (token.isCancelled())
        co_return failCancelled();
    co_return reply;
}

// The body of a 2xx reply; another status is the chat's error for it.
QCoro::Task<Result<QByteArray>> accepted(const BackendClient &backend, BackendClient::Request request, CancelToken token)
{
    const auto reply = co_await answered(backend, std::move(request), token);
    if (!reply)
        co_return fail(reply.error());
    // Anything outside 200 to 299 is a failure, so a 304 goes to check() as well.
    if (reply->status < 200 || reply->status > 299)
        co_return fail(MarlChatClient::check(reply->status, reply->body));
    co_return reply->body;
}

} // namespace

MarlChatClient::MarlChatClient(const BackendClient &backend) : m_backend(backend) {}

Error MarlChatClient::check(int status, const QByteArray &body)
{
    // A body that does not decode leaves both the error body and the code empty; the status alone
    // then still makes a complete error.
    const std::optional<BackendErrorBody> errorBody = BackendErrorBody::decode(body);
    const std::optional<QString> code = errorBody ? errorBody->code : std::nullopt;
    // Only the log gets the cleaned code. The returned error carries the code as received, so
    // comparisons with it stay exact.
    qCWarning(logApp, "Chat HTTP error: status=%d, code=%s", status, qPrintable(cleanedCode(code)));
    // A 403 has a fixed sentence whatever the body says; the other statuses take their text from
    // the backend client.
    const QString text = status == 403 ? QStringLiteral("This account cannot open this chat.") : BackendClient::message(status, errorBody);
    return BackendError{status, code, text};
}

Result<> MarlChatClient::validate(const QString &id)
{
    if (!isUuidText(id))
        return failUser(chatUnavailable);
    return {};
}

Result<QJsonValue> MarlChatClient::envelope(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Only the presence of `data` is required: {"data":null} passes and leaves the null to the
    // caller's decoder, while {} fails.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !document.object().contains(QLatin1String("data")))
        return fail(chatwire::corrupt());
    return document.object().value(QLatin1String("data"));
}

// Static and without shared state, so that messages() can run the parsing and the decoding
// together on a pool thread.
Result<QList<MarlChatMessage>> MarlChatClient::decodeMessages(const QByteArray &body)
{
    const auto data = envelope(body);
    if (!data)
        return std::unexpected(data.error());
    return MarlChatMessage::decodeList(*data);
}

// Parses the envelope in the calling coroutine. messages() does not go through here, because its
// parsing belongs on the worker.
QCoro::Task<Result<QJsonValue>> MarlChatClient::get(QString path, QList<QPair<QString, QString>> query, CancelToken token)
{
    const auto body = co_await accepted(m_backend, readRequest(std::move(path), std::move(query)), token);
    if (!body)
        co_return fail(body.error());
    co_return envelope(*body);
}

QCoro::Task<Result<MarlChatPage>> MarlChatClient::page(QList<QPair<QString, QString>> query, std::optional<QString> cursor,
                                                      CancelToken token)
{
    // The cursor is sent back exactly as given; without one the key is left out, which asks for
    // the first page.
    if (cursor)
        query.append({QStringLiteral("cursor"), *cursor});
    const auto data = co_await get(QStringLiteral("chat/threads/page"), std::move(query), token);
    if (!data)
        co_return fail(data.error());
    co_return MarlChatPage::decode(*data);
}

QCoro::Task<Result<MarlChatPage>> MarlChatClient::threads(std::optional<QString> cursor, CancelToken token)
{
    QList<QPair<QString, QString>> query{{QStringLiteral("limit"), QStringLiteral("30")}};
    co_return co_await page(std::move(query), std::move(cursor), token);
}

// The search text goes out as typed, even when empty; only `q` sets this request apart from
// threads().
QCoro::Task<Result<MarlChatPage>> MarlChatClient::searchThreads(QString query, std::optional<QString> cursor, CancelToken token)
{
    QList<QPair<QString, QString>> items{{QStringLiteral("limit"), QStringLiteral("30")}, {QStringLiteral("q"), query}};
    co_return co_await page(std::move(items), std::move(cursor), token);
}

QCoro::Task<Result<QList<MarlChatMessage>>> MarlChatClient::messages(QString thread, std::optional<qint64> before, CancelToken token)
{
    const auto path = messagesPath(thread);
    if (!path)
        co_return fail(path.error());
    // Asks for the newest messages, 200 at most. With `before` at 41 the query also gets
    // beforeSeq=41, which is how a caller pages backwards.
    QList<QPair<QString, QString>> query{{QStringLiteral("newest"), QStringLiteral("true")}, {QStringLiteral("limit"), QStringLiteral("200")}};
    if (before)
        query.append({QStringLiteral("beforeSeq"), QString::number(*before)});
    const auto body = co_await accepted(m_backend, readRequest(*path, std::move(query)), token);
    if (!body)
        co_return fail(body.error());
    // Attachments are checked as they decode (a PDF is opened): away from the main thread.
    QFuture<Result<QList<MarlChatMessage>>> decoded = QtConcurrent::run(&MarlChatClient::decodeMessages, *body);
    // Suspends until the job has ended, so result() below does not block this thread.
    // QtConcurrent::run stored its own copy of the body, so the job does not lean on this frame.
    co_await decoded;
    // The token does not stop a decoding job under way; its result is dropped here instead.
    if (token.isCancelled())
        co_return failCancelled();
    co_return decoded.result();
}

QCoro::Task<Result<MarlComputerTaskSnapshot>> MarlChatClient::taskActivity(MarlComputerTaskReference task, CancelToken token)
{
    if (const auto valid = validate(task.taskId); !valid)
        co_return fail(valid.error());
    const auto path = chatPath({QStringLiteral("chat"), QStringLiteral("computer-tasks"), task.taskId, QStringLiteral("activity")});
    if (!path)
        co_return fail(path.error());
    const auto data = co_await get(*path, {}, token);
    if (!data)
        co_return fail(data.error());
    auto snapshot = MarlComputerTaskSnapshot::decode(*data);
    if (!snapshot)
        co_return fail(chatwire::corrupt());
    // The decoded snapshot must also fit the reference that was asked for. This error goes out as
    // it is, whereas a decoding failure is replaced by the general unreadable-reply error.
    if (const auto valid = snapshot->validate(task); !valid)
        co_return fail(valid.error());
    co_return std::move(*snapshot);
}

// All checks on the task and the action come before the request is built, so a refused control
// sends nothing.
QCoro::Task<Result<>> MarlChatClient::controlTask(MarlComputerTaskReference task, MarlComputerTaskAction action, CancelToken token)
{
    // One to 128 ASCII characters from "!" to "~", which leaves out spaces and control characters.
    // Anchoring makes the whole id match: "a b" fails although "a" alone would pass.
    static const QRegularExpression approvalPattern(QRegularExpression::anchoredPattern(QStringLiteral("[!-~]{1,128}")));
    if (const auto valid = validate(task.taskId); !valid)
        co_return fail(valid.error());
    if (task.provider != QLatin1String("marl"))
        co_return failUser(controlUnavailable);
    // Only a decision carries an approval id; other actions skip this test.
    if (const auto *decision = action.asDecision(); decision && !approvalPattern.match(decision->id).hasMatch())
        co_return failUser(controlUnavailable);
    const auto path = chatPath({QStringLiteral("chat"), QStringLiteral("computer-tasks"), task.taskId, action.segment()});
    if (!path)
        co_return fail(path.error());
    QJsonObject body;
    const auto fields = action.body();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        body.insert(it.key(), it.value());
    BackendClient::Request request;
    request.method = QStringLiteral("POST");
    request.path = *path;
    request.body = body;
    request.idleTimeout = shortIdleTimeout;
    request.totalTimeout = transferTimeout;
    const auto reply = co_await accepted(m_backend, std::move(request), token);
    if (!reply)
        co_return fail(reply.error());
    const auto data = envelope(*reply);
    if (!data)
        co_return fail(data.error());
    // A 2xx status alone does not confirm the action. {"ok":true} succeeds, {"ok":false} gets the
    // message below, and {"ok":1} counts as unreadable. If `data` is no object, toObject() gives
    // an empty one and `ok` is undefined.
    const QJsonValue ok = data->toObject().value(QLatin1String("ok"));
    if (!data->isObject() || !ok.isBool())
        co_return fail(chatwire::corrupt());
    if (!ok.toBool())
        co_return failUser(QStringLiteral("The task control was not confirmed. Refresh its status."));
    co_return Result<>();
}

// Has three outcomes: the note, an empty optional when the service says the note does not exist,
// or an error.
QCoro::Task<Result<std::optional<MarlSavedNote>>> MarlChatClient::readNote(QString id, CancelToken token)
{
    if (!MarlChatNoteReference::validID(id))
        co_return failUser(noteUnavailable);
    BackendClient::Request request;
    request.path = QStringLiteral("intents/notes/item");
    request.query = {{QStringLiteral("id"), id}};
    request.idleTimeout = shortIdleTimeout;
    request.totalTimeout = transferTimeout;
    const auto reply = co_await answered(m_backend, std::move(request), token);
    if (!reply)
        co_return fail(reply.error());
    // Only a 404 with the code note_not_found means a missing note. Any other 404 falls through to
    // the status test and becomes an error.
    if (reply->status == 404) {
        const auto errorBody = BackendErrorBody::decode(reply->body);
        if (errorBody && errorBody->code == QLatin1String("note_not_found"))
            co_return std::optional<MarlSavedNote>();
    }
    if (reply->status < 200 || reply->status > 299)
        co_return fail(check(reply->status, reply->body));
    const auto data = envelope(reply->body);
    if (!data)
        co_return fail(data.error());
    auto note = MarlSavedNote::decode(*data);
    if (!note)
        co_return fail(chatwire::corrupt());
    co_return std::optional<MarlSavedNote>(std::move(*note));
}

QCoro::Task<Result<>> MarlChatClient::stream(QString thread, MarlChatSend body, Receiver receive, CancelToken token)
{
    const auto path = messagesPath(thread);
    if (!path)
        co_return fail(path.error());
    BackendClient::Request request;
    request.method = QStringLiteral("POST");
    request.path = *path;
    request.body = body.toJson();
    request.headers = {{QStringLiteral("Accept"), QStringLiteral("text/event-stream")}};
    request.idleTimeout = idleTimeout;
    request.totalTimeout = transferTimeout;
    const auto opened = co_await m_backend.openStream(std::move(request), token);
    if (!opened)
        co_return fail(opened.error());
    // The frame's shared pointer keeps the stream alive across suspensions. From here on each way
    // out calls cancel() on it, and a new exit must do the same.
    const std::shared_ptr<BackendStream> stream = *opened;
    if (stream->status() < 200 || stream->status() > 299) {
        // A refused message is worth a line in the log; every sent one is not.
        const QString host = stream->url().host();
        qCWarning(logApp, "Chat stream response: status=%d, host=%s", stream->status(),
                  qPrintable(host.isEmpty() ? QStringLiteral("unknown") : host));
        // The body has to be read before cancel(), and only up to errorBodyLimit, since check()
        // needs it for the code and the message.
        const QByteArray errorBody = co_await stream->readBody(errorBodyLimit);
        stream->cancel();
        co_return fail(check(stream->status(), errorBody));
    }
    if (stream->mimeType() != QLatin1String("text/event-stream")) {
        stream->cancel();
        co_return failUser(QStringLiteral("Marl returned an unreadable reply. Refresh this chat."));
    }
    while (true) {
        const auto line = co_await stream->nextLine(maxStreamLineBytes);
        // Tested before the line is looked at, so a line that arrives after cancellation never
        // reaches the receiver.
        if (token.isCancelled()) {
            stream->cancel();
            co_return failCancelled();
        }
        if (!line) {
            stream->cancel();
            const auto backend = line.error().backend();
            // Only an over-long line gets the chat's wording; other read errors pass through
            // unchanged.
            if (backend && backend->code == BackendStream::lineTooLong)
                co_return failUser(QStringLiteral("Marl could not finish this reply."));
            co_return fail(line.error());
        }
        // An empty optional is the end of the stream. "done" returns from the loop earlier, so
        // ending here means that the reply was cut off.
        if (!*line) {
            stream->cancel();
            co_return failUser(QStringLiteral("The reply was interrupted. Refresh this chat before sending again."));
        }
        const auto event = MarlChatEvent::decode(QString::fromUtf8(**line));
        if (!event) {
            stream->cancel();
            co_return fail(event.error());
        }
        // Lines without the "data:" prefix, such as the blank ones between events, carry nothing
        // for the receiver.
        if (!*event)
            continue;
        const MarlChatEvent &e = **event;
        // Ends the call before the receiver sees the event, so no part of an edit reply is shown.
        if (e.type == QLatin1String("start") && e.lane == QLatin1String("edit")) {
            stream->cancel();
            co_return failUser(QStringLiteral("Open this reply in the Marl phone app."));
        }
        if (e.type == QLatin1String("error")) {
            // The service's message goes to the user and stays out of the log.
            qCWarning(logApp, "Chat stream returned an error event");
            stream->cancel();
            co_return failUser(e.message.value_or(QStringLiteral("Marl could not finish this reply.")));
        }
        // The receiver runs inside the loop: the next line is not read until it returns. It also
        // gets "done", before the call itself completes.
        if (receive)
            receive(e);
        if (e.type == QLatin1String("done")) {
            stream->cancel();
            co_return Result<>();
        }
    }
}

} // namespace marl
