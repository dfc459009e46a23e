/*
 * Turns the signals of one network reply into a pull-style reader that coroutines await. Reply
 * signals, clock timers and the cancel token all end up firing m_waker, and head, nextLine and
 * readBody sleep on it in a loop, looking at the stream's state again after every wake. The ending
 * is kept in two fields: m_failure for a time-out, a cancelled token or a lost connection, and
 * m_ended for a deliberate close, and failure() turns them into the error a reader returns. There
 * is a single waker slot, so only one read may be waiting at a time.
 */
#include "Environment/BackendStream.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace marl {

namespace {

const QString networkMessage = QStringLiteral("Could not reach Marl. Check your connection.");

// Transport failures, as opposed to a reply that arrived with an HTTP error status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers connection and proxy errors below 200 and errors derived from an HTTP status from
    // 201 up. ConnectionRefusedError (1) is therefore a transport error, while
    // ContentNotFoundError (203, a 404) is not.
    return error != QNetworkReply::NoError && int(error) < 200;
}

} // namespace

BackendStream::BackendStream(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds idleLimit,
                             std::chrono::milliseconds totalLimit, CancelToken token)
    : m_reply(reply), m_clock(clock), m_idleLimit(idleLimit), m_token(std::move(token))
{
    const auto poke = [this](Wake wake) {
        if (m_waker)
            m_waker->fire(wake);
    };
    connect(reply, &QNetworkReply::readyRead, this, [this, poke] {
        // Every arrival pushes the idle deadline back, so only a silent gap of idleLimit ends the
        // stream, however long the body takes.
        armIdle();
        poke(data);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, poke] {
        armIdle();
        poke(data);
    });
    connect(reply, &QNetworkReply::finished, this, [poke] { poke(done); });
    armIdle();
    // The total timer is armed once and never pushed back. A limit of zero or less means no limit.
    if (totalLimit.count() > 0)
        m_totalTimer = m_clock.schedule(totalLimit, [this] {
            m_totalTimer = 0;
            abortWith(timedOut);
        });
    QPointer<BackendStream> self(this);
    // The abort is queued to the application object, so it runs from the event loop and not inside
    // whoever cancels the token. By then the stream may be deleted, which is why the QPointer is
    // tested there.
    m_cancelRegistration = m_token.onCancel([self] {
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self)
                    self->abortWith(cancelled);
            },
            Qt::QueuedConnection);
    });
}

BackendStream::~BackendStream()
{
    m_token.removeOnCancel(m_cancelRegistration);
    if (m_idleTimer)
        m_clock.cancel(m_idleTimer);
    if (m_totalTimer)
        m_clock.cancel(m_totalTimer);
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QUrl BackendStream::url() const
{
    return m_reply ? m_reply->url() : QUrl();
}

void BackendStream::armIdle()
{
    if (m_idleLimit.count() <= 0 || m_failure || m_ended)
        return;
    if (m_idleTimer)
        m_clock.cancel(m_idleTimer);
    // The id is zeroed first when the timer fires, so abortWith does not cancel a timer that has
    // already run.
    m_idleTimer = m_clock.schedule(m_idleLimit, [this] {
        m_idleTimer = 0;
        abortWith(timedOut);
    });
}

void BackendStream::abortWith(Wake reason)
{
    // The first ending wins: a time-out that follows a cancellation changes nothing.
    if (m_failure || m_ended)
        return;
    m_failure = reason;
    if (m_idleTimer)
        m_clock.cancel(m_idleTimer);
    m_idleTimer = 0;
    if (m_reply) {
        // abort() emits finished synchronously. Without the disconnect, that handler would wake
        // the reader with done ahead of the real reason.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_waker)
        m_waker->fire(reason);
}

void BackendStream::cancel()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_idleTimer)
        m_clock.cancel(m_idleTimer);
    m_idleTimer = 0;
    if (m_totalTimer)
        m_clock.cancel(m_totalTimer);
    m_totalTimer = 0;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_waker)
        m_waker->fire(cancelled);
}

Error BackendStream::failure() const
{
    // A recorded time-out is reported even if the stream was closed afterwards. The last line
    // covers done, which stands for a connection that was lost.
    if (m_failure == timedOut)
        return BackendError{0, QStringLiteral("timeout"), networkMessage};
    if (m_failure == cancelled || m_ended)
        return Error::cancelled();
    return BackendError{0, QStringLiteral("network"), networkMessage};
}

QCoro::Task<int> BackendStream::waitForActivity()
{
    // Each wait gets a fresh waker, and the local copy keeps it alive independently of the member.
    // Callers ignore the returned code, since their loops read the state again anyway.
    m_waker = Waker::make();
    auto waker = m_waker;
    const int code = co_await wait(waker);
    co_return code;
}

QCoro::Task<Result<>> BackendStream::head()
{
    QPointer<BackendStream> self(this);
    while (true) {
        if (m_failure || m_ended || !m_reply)
            co_return marl::fail(failure());
        if (m_token.isCancelled()) {
            abortWith(cancelled);
            co_return marl::fail(failure());
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            m_status = status.toInt();
            const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
            // "Text/HTML; charset=utf-8" becomes "text/html".
            m_mimeType = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
            m_haveHead = true;
            co_return Result<>();
        }
        // A reply that finished without any status never delivered a head, so it counts as a
        // failure whatever its error code.
        if (m_reply->isFinished()) {
            m_failure = m_reply->error() == QNetworkReply::TimeoutError ? timedOut : done;
            co_return marl::fail(failure());
        }
        // The stream can be deleted during the wait, so no member may be touched until self has
        // been checked.
        co_await waitForActivity();
        if (!self)
            co_return failCancelled();
    }
}

QCoro::Task<Result<std::optional<QByteArray>>> BackendStream::nextLine(qsizetype limit)
{
    QPointer<BackendStream> self(this);
    const auto tooLong = [this] {
        cancel();
        return marl::fail(BackendError{0, lineTooLong, QStringLiteral("Marl returned an unreadable reply.")});
    };
    while (true) {
        // This comes before the line buffer, so complete lines still held there are not delivered
        // once the stream has failed or been closed.
        if (m_failure || m_ended)
            co_return marl::fail(failure());
        if (auto line = m_lines.next()) {
            if (limit > 0 && line->size() > limit)
                co_return tooLong();
            co_return std::optional<QByteArray>(std::move(*line));
        }
        // A reply that never ends its line would otherwise grow until the transfer limit.
        if (limit > 0 && m_lines.pending() > limit)
            co_return tooLong();
        if (!m_reply)
            co_return marl::fail(failure());
        // Unread bytes are taken before isFinished() is looked at, because a finished reply can
        // still hold data. Lines received before a lost connection are thus delivered ahead of the
        // error.
        if (m_reply->bytesAvailable() > 0) {
            m_lines.feed(m_reply->readAll());
            continue;
        }
        if (m_reply->isFinished()) {
            if (isTransportError(m_reply->error())) {
                m_failure = m_reply->error() == QNetworkReply::TimeoutError ? timedOut : done;
                co_return marl::fail(failure());
            }
            // The body may end without a line break; what is left over is returned as the last
            // line, under the same limit.
            auto rest = m_lines.finish();
            if (rest && limit > 0 && rest->size() > limit)
                co_return tooLong();
            co_return rest;
        }
        co_await waitForActivity();
        if (!self)
            co_return failCancelled();
    }
}

QCoro::Task<QByteArray> BackendStream::readBody(qsizetype limit)
{
    QPointer<BackendStream> self(this);
    QByteArray body;
    while (self && !m_failure && !m_ended && m_reply && body.size() < limit) {
        if (m_reply->bytesAvailable() > 0) {
            // With a limit of 10 and 4 bytes already held, at most 6 more are read. A failure
            // midway just returns what has arrived so far.
            body += m_reply->read(limit - body.size());
            continue;
        }
        if (m_reply->isFinished())
            break;
        co_await waitForActivity();
    }
    if (self)
        cancel();
    co_return body;
}

} // namespace marl
