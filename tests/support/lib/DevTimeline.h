#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace marl {

// The development service's timeline: a written day for today (activities with written, missing
// and too-small notes, quotes, to-dos in every state, food and workout logs), a short day for
// yesterday, quiet days around them, and the markers, archive, review and to-do run and stop
// requests working over them. Times are local to the zone each request names.
class DevTimeline {
public:
    struct Reply {
        int status = 200;
        QJsonObject body;
    };

    explicit DevTimeline(std::function<QDateTime()> now = {});

    // A request under "/v1/" (`path` without that prefix); none when it is not a timeline request.
    std::optional<Reply> handle(const QString &method, const QString &path, const QMap<QString, QString> &query,
                                const QJsonObject &body);

    // The day keys of today and yesterday in `zone` at the current time.
    QString today(const QTimeZone &zone) const;
    QString yesterday(const QTimeZone &zone) const;

    // What the requests changed, for tests.
    QStringList runs() const { return m_runs; }
    QStringList stops() const { return m_stops; }
    QSet<QString> archived() const { return m_archived; }
    int reviews() const { return m_reviews; }

    // Nothing works on the sample day: its running and preparing to-dos read as ready.
    void settle() { m_settled = true; }

private:
    struct TodoState {
        QString status;
        std::optional<QDateTime> startedAt;
        std::optional<QDateTime> finishedAt;
        QDateTime updatedAt;
    };

    QDateTime now() const;
    QTimeZone zoneOf(const QMap<QString, QString> &query, const char *key) const;
    QJsonArray activities(const QString &day, const QTimeZone &zone) const;
    QJsonArray todos(const QString &day, const QTimeZone &zone) const;
    QJsonObject logs(const QString &day, const QTimeZone &zone) const;
    QString at(const QString &day, const QTimeZone &zone, int hour, int minute) const;
    QJsonObject applyTodoState(QJsonObject todo) const;

    std::function<QDateTime()> m_now;
    QDateTime m_origin;
    QTimeZone m_lastZone = QTimeZone::systemTimeZone();
    QSet<QString> m_archived;
    QHash<QString, TodoState> m_todoStates;
    QHash<QString, QDateTime> m_reviewedAt;
    QStringList m_runs;
    QStringList m_stops;
    int m_reviews = 0;
    bool m_settled = false;
};

} // namespace marl
