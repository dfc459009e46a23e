#pragma once

#include "Adapters/FinderTypes.h"
#include "Adapters/Keystroke.h"
#include "Adapters/AXTypes.h"
#include "Broker/ComputerError.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>

#include <chrono>
#include <functional>
#include <map>
#include <variant>

namespace marl {

// What an approval was given for: the control of a window of a process, and the action on it.
struct ApprovalTarget {
    QString taskId;
    QString bundleId;
    qint32 pid = 0;
    QString windowTitle;
    QRectF windowFrame;
    QString role;
    QString label;
    QString action;
    QString textHash;

    // The text itself is not kept, only its hash (the hash of "" when there is none).
    static ApprovalTarget make(QString taskId, QString bundleId, qint32 pid, QString windowTitle, QRectF windowFrame,
                               QString role, QString label, QString action, const std::optional<QString> &text);
    static QString hash(const QString &text);
    // Equal texts and pid, and window frames within 2 points.
    bool matches(const ApprovalTarget &other) const;

    // Exact: identical frames (QRectF's own comparison is fuzzy).
    bool operator==(const ApprovalTarget &other) const;
};

namespace ApprovalPayload {
struct Element {
    ElementAction action;
    std::optional<QString> text;
    bool operator==(const Element &) const = default;
};
struct Key {
    Keystroke keystroke;
    bool operator==(const Key &) const = default;
};
struct FinderMove {
    Keystroke keystroke;
    FinderMoveReceipt receipt;
    QUrl destination;
    FinderItemIdentity directoryID;
    bool operator==(const FinderMove &) const = default;
};
struct TypedText {
    QString text;
    bool operator==(const TypedText &) const = default;
};
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};
using Value = std::variant<Element, Key, FinderMove, TypedText, Point>;
} // namespace ApprovalPayload

struct ApprovalRecord {
    static constexpr qsizetype summaryBytes = 1024;

    QString id;
    ApprovalTarget target;
    ApprovalPayload::Value payload;
    QString summary;
    QString appName;
    QDateTime createdAt;
    QDateTime expiresAt;

    // The approval object handed to the agent.
    ComputerJSON json() const;
    // Whole characters that fit in `bytes` of UTF-8.
    static QString clip(const QString &text, qsizetype bytes);

    bool operator==(const ApprovalRecord &) const = default;
};

// Open approvals, each redeemable once, for five minutes.
class ApprovalBook {
public:
    static constexpr std::chrono::seconds lifetime{300};
    static constexpr std::size_t capacity = 16;

    std::size_t count() const { return m_records.size(); }
    const std::map<QString, ApprovalRecord> &records() const { return m_records; }

    ApprovalRecord issue(ApprovalTarget target, ApprovalPayload::Value payload, QString summary, QString appName,
                         const QDateTime &now, const std::function<QString()> &makeId);
    ComputerResult<ApprovalRecord> take(const QString &id, const QString &taskId, const QDateTime &now);
    void removeAll(const QString &taskId);
    void removeAll() { m_records.clear(); }

private:
    std::map<QString, ApprovalRecord> m_records;
};

} // namespace marl
