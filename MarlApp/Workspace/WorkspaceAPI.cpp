/*
 * Sends requests for workspace tasks, git status, diffs and commits, and checks that each reply
 * belongs to what was asked. The constructors reduce different transports to one Send function,
 * and the public methods pass a copy of it to free coroutines. Those encode the path, send, parse,
 * decode and finally compare the reply with the request; a failure at one step ends the request
 * with an error. The coroutines take their arguments by value, so a running request does not
 * depend on the WorkspaceAPI object itself, though the client or backend behind Send must outlive
 * it.
 */
#include "Workspace/WorkspaceAPI.h"

#include "AppModel/AppModelServices.h"
#include "Environment/BackendClient.h"
#include "Workspace/WorkspaceJson.h"

#include <QSet>

namespace marl {

namespace {

using workspace::sameText;

// A free function rather than a coroutine lambda: parameters are copied into the coroutine frame,
// whereas a lambda's captures stay in the closure and could be gone after a suspension.
QCoro::Task<Result<QByteArray>> sendThroughClient(const BackendClient *client, QString method, QString path,
                                                  QMap<QString, QString> query, std::optional<QJsonObject> body,
                                                  std::chrono::milliseconds timeout, CancelToken token)
{
    co_return co_await client->send(std::move(method), std::move(path), std::move(query), std::move(body), {}, timeout,
                                    std::nullopt, std::nullopt, std::move(token));
}

// The token is accepted to fit the Send signature and is not passed on to the backend.
QCoro::Task<Result<QByteArray>> sendThroughBackend(AppModelBackend *backend, QString method, QString path,
                                                   QMap<QString, QString> query, std::optional<QJsonObject> body,
                                                   std::chrono::milliseconds timeout, CancelToken)
{
    co_return co_await backend->send(std::move(method), std::move(path), std::move(query), std::move(body), timeout);
}

// Letters, marks and numbers of every script stay readable, along with four punctuation
// characters; the rest is percent-encoded. So "é" is kept, while a space becomes %20 and a slash
// %2F.
bool isKept(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return c == U'-' || c == U'_' || c == U'.' || c == U'~';
    }
}

// One component, or empty when it is not valid text (a lone surrogate).
QString encodeComponent(const QString &component)
{
    QString out;
    for (qsizetype i = 0; i < component.size(); ++i) {
        const QChar unit = component.at(i);
        char32_t c = unit.unicode();
        // A surrogate pair is joined into one code point and its second half skipped, so that the
        // UTF-8 bytes come out right: D83D DE00 becomes U+1F600 and is written as %F0%9F%98%80.
        if (unit.isHighSurrogate() && i + 1 < component.size() && component.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, component.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            // The empty result makes encodePath() refuse the whole path.
            return {};
        }
        const QString one = QString::fromUcs4(&c, 1);
        if (isKept(c)) {
            out += one;
            continue;
        }
        // The cast to uchar keeps bytes from 0x80 up from being read as negative numbers, and the
        // padding gives two digits, so 0x0A becomes %0A.
        for (const char byte : one.toUtf8())
            out += QLatin1Char('%') + QString::number(uchar(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return out;
}

// The optional action decides the kind of request: without one the task is read with GET, with one
// its JSON is posted to the "actions" path below the task under a separate timeout. Both replies
// are checked the same way.
QCoro::Task<Result<WorkspaceTask>> taskRequest(WorkspaceAPI::Send send, QString id, QString thread,
                                               std::optional<WorkspaceAction> action, CancelToken token)
{
    QStringList components{QStringLiteral("mac"), QStringLiteral("workspace-tasks"), id};
    if (action)
        components.append(QStringLiteral("actions"));
    const Result<QString> path = WorkspaceAPI::encodePath(components);
    if (!path)
        co_return fail(path.error());
    std::optional<QJsonObject> body;
    if (action)
        body = action->toJson();
    const Result<QByteArray> reply =
        co_await send(action ? QStringLiteral("POST") : QStringLiteral("GET"), *path, {}, body,
                      action ? std::chrono::milliseconds(WorkspaceAPI::actionTimeout) : std::chrono::milliseconds(WorkspaceAPI::taskTimeout),
                      std::move(token));
    if (!reply)
        co_return fail(reply.error());
    const auto envelope = workspace::parseObject(*reply);
    if (!envelope)
        co_return failUser(workspace::unreadableReply);
    Result<WorkspaceTask> task = WorkspaceTask::decode(envelope->value(QLatin1String("task")));
    if (!task)
        co_return fail(task.error());
    QSet<QString> stepIds;
    bool distinct = true;
    for (const WorkspaceTask::Step &step : task->steps) {
        // Ids are compared in composed form, so an "é" stored as one code point and an "é" stored
        // as "e" plus an accent count as the same step and make the reply invalid.
        const QString normal = step.id.normalized(QString::NormalizationForm_C);
        distinct = distinct && !stepIds.contains(normal);
        stepIds.insert(normal);
    }
    // A well-formed reply is still refused if it names another task or thread, has a revision
    // below 1, has no steps or repeats a step id.
    if (!sameText(task->id, id) || !sameText(task->threadId, thread) || task->revision < 1 || task->steps.isEmpty()
        || !distinct)
        co_return failUser(WorkspaceAPI::unconfirmedWorkspace);
    co_return WorkspaceTask(*task);
}

QCoro::Task<Result<WorkspaceGitStatus>> gitRequest(WorkspaceAPI::Send send, WorkspaceGitLocation location, CancelToken token)
{
    const Result<QString> path = WorkspaceAPI::encodePath(location.path());
    if (!path)
        co_return fail(path.error());
    const Result<QByteArray> reply =
        co_await send(QStringLiteral("GET"), *path, {}, std::nullopt, WorkspaceAPI::gitTimeout, std::move(token));
    if (!reply)
        co_return fail(reply.error());
    const auto object = workspace::parseObject(*reply);
    if (!object)
        co_return failUser(workspace::unreadableReply);
    Result<WorkspaceGitStatus> status = WorkspaceGitStatus::decode(*object);
    if (!status)
        co_return fail(status.error());
    QSet<QString> paths;
    bool distinct = true;
    for (const WorkspaceGitStatus::File &file : status->files) {
        const QString normal = file.path.normalized(QString::NormalizationForm_C);
        distinct = distinct && !paths.contains(normal);
        paths.insert(normal);
    }
    // The status must name the requested project and folder, and list each file once, again
    // comparing paths in composed form.
    if (!sameText(status->project, location.project) || !sameText(status->folder, location.folder) || !distinct)
        co_return failUser(WorkspaceAPI::unconfirmedWorktree);
    co_return WorkspaceGitStatus(*status);
}

QCoro::Task<Result<WorkspaceDiff>> diffRequest(WorkspaceAPI::Send send, WorkspaceGitLocation location, QString revision,
                                               QString file, CancelToken token)
{
    const Result<QString> path = WorkspaceAPI::encodePath(location.path() << QStringLiteral("diff"));
    if (!path)
        co_return fail(path.error());
    // The file travels in the query, not the path, so its slashes do not pass through
    // encodePath().
    QMap<QString, QString> query{{QStringLiteral("revision"), revision}, {QStringLiteral("path"), file}};
    const Result<QByteArray> reply =
        co_await send(QStringLiteral("GET"), *path, std::move(query), std::nullopt, WorkspaceAPI::gitTimeout, std::move(token));
    if (!reply)
        co_return fail(reply.error());
    const auto object = workspace::parseObject(*reply);
    if (!object)
        co_return failUser(workspace::unreadableReply);
    Result<WorkspaceDiff> diff = WorkspaceDiff::decode(*object);
    if (!diff)
        co_return fail(diff.error());
    // A diff for another revision or file is refused, so it cannot be shown as the one requested.
    if (!sameText(diff->revision, revision) || !sameText(diff->path, file))
        co_return failUser(WorkspaceAPI::otherReview);
    co_return WorkspaceDiff(*diff);
}

QCoro::Task<Result<WorkspaceCommitReceipt>> commitRequest(WorkspaceAPI::Send send, WorkspaceGitLocation location,
                                                          WorkspaceCommit commit)
{
    // A saved location is read-only, and the commit is turned down before anything is sent.
    if (location.mode == WorkspaceGitLocation::Mode::saved)
        co_return failUser(WorkspaceAPI::readOnly);
    const Result<QString> path = WorkspaceAPI::encodePath(location.path() << QStringLiteral("commit"));
    if (!path)
        co_return fail(path.error());
    // The empty token means callers cannot cancel a commit through this interface.
    const Result<QByteArray> reply =
        co_await send(QStringLiteral("POST"), *path, {}, commit.toJson(), WorkspaceAPI::commitTimeout, CancelToken{});
    if (!reply)
        co_return fail(reply.error());
    const auto object = workspace::parseObject(*reply);
    if (!object)
        co_return failUser(workspace::unreadableReply);
    Result<WorkspaceCommitReceipt> receipt = WorkspaceCommitReceipt::decode(*object);
    if (!receipt)
        co_return fail(receipt.error());
    // The request has already been sent by now, so this error means the commit is unconfirmed, not
    // that it did not happen.
    if (!receipt->matches(commit))
        co_return failUser(WorkspaceAPI::unconfirmedCommit);
    co_return WorkspaceCommitReceipt(*receipt);
}

} // namespace

// Keeps the address of the client, which must outlive this object and its requests.
WorkspaceAPI::WorkspaceAPI(const BackendClient &client)
    : m_send([client = &client](QString method, QString path, QMap<QString, QString> query, std::optional<QJsonObject> body,
                                std::chrono::milliseconds timeout, CancelToken token) {
          return sendThroughClient(client, std::move(method), std::move(path), std::move(query), std::move(body), timeout,
                                   std::move(token));
      })
{
}

WorkspaceAPI::WorkspaceAPI(AppModelBackend &backend)
    : m_send([backend = &backend](QString method, QString path, QMap<QString, QString> query, std::optional<QJsonObject> body,
                                  std::chrono::milliseconds timeout, CancelToken token) {
          return sendThroughBackend(backend, std::move(method), std::move(path), std::move(query), std::move(body), timeout,
                                    std::move(token));
      })
{
}

WorkspaceAPI::WorkspaceAPI(Send send) : m_send(std::move(send)) {}

// Joins the encoded components with slashes. A slash inside a component is escaped, so "a/b"
// becomes the single segment a%2Fb and cannot add a level.
Result<QString> WorkspaceAPI::encodePath(const QStringList &components)
{
    QStringList encoded;
    for (const QString &component : components) {
        const QString out = encodeComponent(component);
        // Dots are kept by the encoding, so "." and ".." would act as path steps and are refused
        // here. The empty test covers both an empty component and one that is not valid text.
        if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
            return failUser(BackendClient::invalidRequest);
        encoded.append(out);
    }
    return encoded.join(QLatin1Char('/'));
}

QCoro::Task<Result<WorkspaceTask>> WorkspaceAPI::task(QString id, QString thread, std::optional<WorkspaceAction> action,
                                                      CancelToken token) const
{
    return taskRequest(m_send, std::move(id), std::move(thread), std::move(action), std::move(token));
}

QCoro::Task<Result<WorkspaceGitStatus>> WorkspaceAPI::git(WorkspaceGitLocation location, CancelToken token) const
{
    return gitRequest(m_send, std::move(location), std::move(token));
}

QCoro::Task<Result<WorkspaceDiff>> WorkspaceAPI::diff(WorkspaceGitLocation location, QString revision, QString file,
                                                      CancelToken token) const
{
    return diffRequest(m_send, std::move(location), std::move(revision), std::move(file), std::move(token));
}

QCoro::Task<Result<WorkspaceCommitReceipt>> WorkspaceAPI::commit(WorkspaceGitLocation location, WorkspaceCommit commit) const
{
    return commitRequest(m_send, std::move(location), std::move(commit));
}

} // namespace marl
