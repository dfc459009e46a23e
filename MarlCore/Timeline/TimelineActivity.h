#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace marl {

struct ActivityNote {
    QString summary;
    QStringList points;
    QStringList decisions;
    QStringList open;
    bool operator==(const ActivityNote &) const = default;
};

// What the service said about an activity's note: written, not yet, or too small to note.
class ActivityNoteState {
public:
    struct NotWritten {
        bool operator==(const NotWritten &) const = default;
    };
    struct TooSmall {
        bool operator==(const TooSmall &) const = default;
    };

    static ActivityNoteState written(ActivityNote note) { return ActivityNoteState(std::move(note)); }
    static ActivityNoteState notWritten() { return ActivityNoteState(NotWritten{}); }
    static ActivityNoteState tooSmall() { return ActivityNoteState(TooSmall{}); }

    std::optional<ActivityNote> note() const
    {
        if (const auto *n = std::get_if<ActivityNote>(&m_value))
            return *n;
        return std::nullopt;
    }
    bool isWritten() const { return std::holds_alternative<ActivityNote>(m_value); }
    bool isNotWritten() const { return std::holds_alternative<NotWritten>(m_value); }
    bool isTooSmall() const { return std::holds_alternative<TooSmall>(m_value); }
    bool operator==(const ActivityNoteState &) const = default;

private:
    using Value = std::variant<ActivityNote, NotWritten, TooSmall>;
    explicit ActivityNoteState(Value v) : m_value(std::move(v)) {}
    Value m_value;
};

struct TimelineActivity {
    struct NextStep {
        QString text;
        std::optional<QString> dueLabel;
        bool operator==(const NextStep &) const = default;
    };
    struct Evidence {
        QString id;
        QString at;
        QString text;
        bool operator==(const Evidence &) const = default;
    };

    QString id;
    QString firstHeardAt;
    QString lastHeardAt;
    std::optional<QString> endedAt;
    QString headline;
    std::optional<QString> icon;
    QStringList participants;
    QStringList details;
    std::optional<NextStep> nextStep;
    std::optional<QList<Evidence>> evidence;
    ActivityNoteState note = ActivityNoteState::notWritten();

    bool operator==(const TimelineActivity &) const = default;
};

struct DayReview {
    std::optional<QString> reviewedAt;
    bool refreshing = false;

    static DayReview none() { return {}; }
    bool operator==(const DayReview &) const = default;
};

struct TimelineDay {
    QList<TimelineActivity> activities;
    QList<TimelineActivity> archived;
    DayReview review;

    // The day reply is taken whole or not at all.
    static std::optional<TimelineDay> decode(const QByteArray &data);
    bool operator==(const TimelineDay &) const = default;
};

namespace TimelineActivityDecoder {

std::optional<TimelineActivity> activity(const QJsonValue &value);
ActivityNoteState note(const QJsonObject &object);
// Trimmed, with every run of white space made one space.
QString plain(const QString &text);

} // namespace TimelineActivityDecoder

} // namespace marl
