#include "Broker/ApprovalBook.h"

#include "Runtime/Text.h"

#include <QCryptographicHash>

#include <cmath>

namespace marl {

ApprovalTarget ApprovalTarget::make(QString taskId, QString bundleId, qint32 pid, QString windowTitle,
                                    QRectF windowFrame, QString role, QString label, QString action,
                                    const std::optional<QString> &text)
{
    return ApprovalTarget{std::move(taskId), std::move(bundleId), pid, std::move(windowTitle), windowFrame,
                          std::move(role), std::move(label), std::move(action), hash(text.value_or(QString()))};
}

QString ApprovalTarget::hash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ApprovalTarget::matches(const ApprovalTarget &other) const
{
    if (taskId != other.taskId || bundleId != other.bundleId || windowTitle != other.windowTitle || role != other.role
        || label != other.label || action != other.action || textHash != other.textHash || pid != other.pid)
        return false;
    const QRectF a = windowFrame.normalized();
    const QRectF b = other.windowFrame.normalized();
    return std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2
        && std::abs(a.width() - b.width()) <= 2 && std::abs(a.height() - b.height()) <= 2;
}

bool ApprovalTarget::operator==(const ApprovalTarget &o) const
{
    return taskId == o.taskId && bundleId == o.bundleId && pid == o.pid && windowTitle == o.windowTitle
        && windowFrame.x() == o.windowFrame.x() && windowFrame.y() == o.windowFrame.y()
        && windowFrame.width() == o.windowFrame.width() && windowFrame.height() == o.windowFrame.height()
        && role == o.role && label == o.label && action == o.action && textHash == o.textHash;
}

QString ApprovalRecord::clip(const QString &text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    return text::graphemePrefixWithinUtf8(text, bytes);
}

ComputerJSON ApprovalRecord::json() const
{
    return ComputerJSON::object({{QStringLiteral("approvalId"), id},
                                 {QStringLiteral("summary"), clip(summary, summaryBytes)},
                                 {QStringLiteral("app"), appName},
                                 {QStringLiteral("bundleId"), target.bundleId},
                                 {QStringLiteral("label"), target.label},
                                 {QStringLiteral("action"), target.action},
                                 {QStringLiteral("expiresAt"), ComputerJSON::milliseconds(expiresAt)}});
}

ApprovalRecord ApprovalBook::issue(ApprovalTarget target, ApprovalPayload::Value payload, QString summary,
                                   QString appName, const QDateTime &now, const std::function<QString()> &makeId)
{
    std::erase_if(m_records, [&](const auto &entry) { return !(now < entry.second.expiresAt); });
    if (m_records.size() >= capacity) {
        auto oldest = m_records.begin();
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            if (it->second.createdAt < oldest->second.createdAt)
                oldest = it;
        }
        m_records.erase(oldest);
    }
    ApprovalRecord record{makeId(), std::move(target), std::move(payload), std::move(summary), std::move(appName),
                          now, now.addSecs(lifetime.count())};
    m_records.insert_or_assign(record.id, record);
    return record;
}

ComputerResult<ApprovalRecord> ApprovalBook::take(const QString &id, const QString &taskId, const QDateTime &now)
{
    const auto it = m_records.find(id);
    if (it == m_records.end() || it->second.target.taskId != taskId)
        return fail(ComputerError::stale(QStringLiteral("This approval does not exist or was already used. Observe again.")));
    ApprovalRecord record = std::move(it->second);
    m_records.erase(it);
    if (!(now < record.expiresAt))
        return fail(ComputerError::stale(QStringLiteral("This approval expired after 5 minutes. Observe again.")));
    return record;
}

void ApprovalBook::removeAll(const QString &taskId)
{
    std::erase_if(m_records, [&](const auto &entry) { return entry.second.target.taskId == taskId; });
}

} // namespace marl
