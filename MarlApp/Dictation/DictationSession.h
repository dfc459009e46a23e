#pragma once

#include "Analytics/MacAnalyticsEvent.h"
#include "Analytics/MacAnalyticsValue.h"
#include "Dictation/DictationSettings.h"
#include "Environment/BackendClient.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"
#include "Runtime/Waker.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace marl {

// One dictation from the start of recording until it finishes or cancels: collects 16 kHz
// samples, cuts them at quiet points, drops parts without speech, uploads the rest strictly one
// after another and joins their texts in order. Main thread only.
class DictationSession : public std::enable_shared_from_this<DictationSession> {
public:
    // Uploads one part: request id and samples; the part's text.
    using Send = std::function<QCoro::Task<Result<QString>>(QString requestId, QList<qint16> samples, CancelToken token)>;
    using Record = std::function<void(MacAnalyticsEvent event, MacAnalyticsProperties properties, QUuid context)>;

    static std::shared_ptr<DictationSession> make(QUuid analyticsContext, QDateTime started, bool handsFree,
                                                  bool watchesRelease, Send send);

    const QUuid id;
    const QUuid analyticsContext;
    const QDateTime started;
    const bool handsFree;
    const bool watchesRelease;

    bool interrupted = false;
    bool receivedAudio() const { return m_receivedAudio; }
    bool heardSpeech() const { return m_heardSpeech; }
    bool reportedStart() const { return m_reportedStart; }
    qsizetype pendingSamples() const { return m_pending.size(); }
    qsizetype partCount() const { return qsizetype(m_parts.size()); }

    // Adds drained samples and uploads every part that can be cut.
    void append(std::span<const qint16> samples);
    // At the end of the take: the rest becomes the last part.
    void enqueueRemaining();
    // The take's text once every part is done; the first failed part's error.
    QCoro::Task<Result<QString>> text();
    // Abandons the uploads; samples still held by the recorder only count as received audio.
    void cancel(std::span<const qint16> discarding);

    void recordCapture(bool gestureConfirmed, bool cancelled, const Record &record);

    // "mac-dictation:<lower-case take id>:<n>".
    QString requestId(qsizetype number) const;

    DictationSession(QUuid analyticsContext, QDateTime started, bool handsFree, bool watchesRelease, Send send);
    ~DictationSession();

private:
    struct Part {
        QString requestId;
        QList<qint16> samples;
        std::optional<Result<QString>> result;
    };

    void enqueue(QList<qint16> part);
    void pump();
    void completed(size_t index, Result<QString> result);
    void wakeWaiters();
    static QCoro::Task<void> upload(std::weak_ptr<DictationSession> self, size_t index, Send send, QString requestId,
                                    QList<qint16> samples, CancelToken token);

    Send m_send;
    QList<qint16> m_pending;
    std::vector<Part> m_parts;
    size_t m_next = 0;
    bool m_uploading = false;
    bool m_cancelled = false;
    bool m_receivedAudio = false;
    bool m_heardSpeech = false;
    bool m_reportedStart = false;
    CancelSource m_cancel;
    std::vector<std::shared_ptr<Waker>> m_waiters;
};

// The transcription of one part, its retries and the failure texts.
namespace DictationTranscription {

using Attempt = std::function<QCoro::Task<Result<QList<BackendClient::TranscriptWord>>>(CancelToken token)>;

// Retries transport failures, 429 and 5xx up to three sends in all, waiting 0.7 s then 2.0 s on
// the clock; returns the joined word texts.
QCoro::Task<Result<QString>> transcribe(Attempt attempt, Clock &clock, CancelToken token);
// The request through the client with the settings as they were when the take began.
QCoro::Task<Result<QString>> transcribe(const BackendClient &backend, QString requestId, QList<qint16> samples,
                                        DictationSettings settings, Clock &clock, CancelToken token);

QString message(const Error &error);
MacAnalyticsValue analyticsFailure(const Error &error);

} // namespace DictationTranscription

} // namespace marl
