#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/LineSplitter.h"
#include "Runtime/Result.h"
#include "Runtime/Waker.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>

class QNetworkReply;

namespace marl {

// A reply of the service read as it arrives: its head first, then its body line by line (or, for
// a failed status, its first bytes). Inactivity and the whole transfer are limited on the clock;
// a time-out, a lost connection or a cancellation ends it with the same errors as a plain request.
class BackendStream final : public QObject {
    Q_OBJECT
public:
    BackendStream(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds idleLimit,
                  std::chrono::milliseconds totalLimit, CancelToken token);
    ~BackendStream() override;

    // Waits for the reply's head: its status and headers.
    QCoro::Task<Result<>> head();
    int status() const { return m_status; }
    // The Content-Type without its parameters, lower-cased.
    QString mimeType() const { return m_mimeType; }
    QUrl url() const;

    // The next line of the body, none at its end. A line longer than `limit` bytes (0: any length),
    // or an unterminated rest that grows past it, ends the stream with lineTooLong.
    QCoro::Task<Result<std::optional<QByteArray>>> nextLine(qsizetype limit = 0);
    // The code of the BackendError that a line past the limit ends the stream with.
    static inline const QString lineTooLong = QStringLiteral("line_too_long");
    // At most `limit` bytes of the body (the rest is never read), for the error of a failed status.
    QCoro::Task<QByteArray> readBody(qsizetype limit);

    // Stops reading and closes the connection; later reads end at once.
    void cancel();

private:
    enum Wake { data = 1, done, timedOut, cancelled };

    QCoro::Task<int> waitForActivity();
    void armIdle();
    void abortWith(Wake reason);
    Error failure() const;

    QPointer<QNetworkReply> m_reply;
    Clock &m_clock;
    std::chrono::milliseconds m_idleLimit;
    CancelToken m_token;
    int m_cancelRegistration = 0;
    quint64 m_idleTimer = 0;
    quint64 m_totalTimer = 0;
    std::shared_ptr<Waker> m_waker;
    LineSplitter m_lines;
    int m_status = 0;
    QString m_mimeType;
    bool m_haveHead = false;
    bool m_ended = false;
    std::optional<Wake> m_failure;
};

} // namespace marl
