#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace marl {

// One to-do of the day, as the service keeps it and the timeline shows it.
struct MarlTodo {
    enum class Status { preparing, ready, running, done, failed, stopped, dismissed };
    enum class Kind { email, macTask };
    enum class Executor { marl, claude, codex };
    enum class Resolved { done, dismissed };

    struct Change {
        QString source;
        std::optional<Resolved> resolved;
        bool undoable = false;
        bool operator==(const Change &) const = default;
    };
    struct Step {
        QString label;
        std::optional<QString> object;
        QString state;
        bool operator==(const Step &) const = default;
    };
    struct LiveNote {
        QString text;
        std::optional<QString> clock;
        bool warning = false;
        bool operator==(const LiveNote &) const = default;
    };

    QString id;
    QString day;
    QString activityId;
    QString title;
    QString evidence;
    Status status = Status::preparing;
    Kind kind = Kind::email;
    bool uncertain = false;
    QString updatedAt;
    std::optional<Executor> executor;
    std::optional<QString> startedAt;
    std::optional<QString> finishedAt;
    bool pendingApproval = false;
    QList<Step> steps;
    std::optional<Change> lastChange;
    bool planReady = false;

    bool operator==(const MarlTodo &) const = default;

    static std::optional<MarlTodo> decode(const QJsonValue &value);
    static std::optional<QList<MarlTodo>> decodeList(const QByteArray &data);
    static std::optional<MarlTodo> decodeOne(const QByteArray &data);

    bool shownOnTimeline() const { return kind == Kind::macTask; }
    std::optional<Resolved> resolved() const { return lastChange ? lastChange->resolved : std::nullopt; }
    bool canStop() const;
    bool startsOnTap() const;
    std::optional<QString> rowTag() const;
    QString statusLine() const;
    std::optional<double> elapsed(const QDateTime &now) const;
    std::optional<LiveNote> liveNote(const QDateTime &now) const;
    QString note(const QDateTime &now, const std::optional<QString> &error) const;

    static QString formatClock(double seconds);
    static QString formatDuration(double seconds);
    static QList<MarlTodo> orphans(const QList<MarlTodo> &todos, const QSet<QString> &shown,
                                   const QSet<QString> &archived, bool loaded);
    static QList<MarlTodo> noteTodos(const QList<MarlTodo> &todos);
};

QString rawValue(MarlTodo::Status value);
QString rawValue(MarlTodo::Kind value);
QString rawValue(MarlTodo::Executor value);
QString rawValue(MarlTodo::Resolved value);
template<typename E>
std::optional<E> fromRaw(const QString &raw);
template<>
std::optional<MarlTodo::Status> fromRaw<MarlTodo::Status>(const QString &raw);
template<>
std::optional<MarlTodo::Kind> fromRaw<MarlTodo::Kind>(const QString &raw);
template<>
std::optional<MarlTodo::Executor> fromRaw<MarlTodo::Executor>(const QString &raw);
template<>
std::optional<MarlTodo::Resolved> fromRaw<MarlTodo::Resolved>(const QString &raw);

} // namespace marl
