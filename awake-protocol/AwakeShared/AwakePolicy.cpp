#include "AwakeShared/AwakePolicy.h"

#include "Runtime/Text.h"

#include <QChar>

namespace marl::AwakePolicy {

namespace {

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

} // namespace

QString cleanReason(const QString &reason)
{
    QList<char32_t> kept;
    for (const char32_t c : reason.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        kept.append(c);
    }
    qsizetype begin = 0;
    qsizetype end = kept.size();
    while (begin < end && isSpaceOrTab(kept[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(kept[end - 1]))
        --end;
    QString cleaned = QString::fromUcs4(kept.constData() + begin, end - begin);
    if (text::exceedsGraphemes(cleaned, maximumReasonLength))
        cleaned = text::graphemePrefix(cleaned, maximumReasonLength);
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("Marl");
    return cleaned;
}

std::expected<AwakeHoldRequest, AwakeRequestError> validate(const AwakeHoldRequest &request, AwakeDate now)
{
    if (request.leaseSeconds < leaseMinimum || request.leaseSeconds > leaseMaximum) {
        return std::unexpected(AwakeRequestError{QStringLiteral("The renewal window must be between %1 and %2 seconds.")
                                                     .arg(leaseMinimum)
                                                     .arg(leaseMaximum)});
    }
    if (request.batteryFloor < batteryFloorMinimum || request.batteryFloor > batteryFloorMaximum) {
        return std::unexpected(AwakeRequestError{QStringLiteral("The battery limit must be between %1% and %2%.")
                                                     .arg(batteryFloorMinimum)
                                                     .arg(batteryFloorMaximum)});
    }
    if (request.until) {
        if (!(*request.until > now))
            return std::unexpected(AwakeRequestError{QStringLiteral("The end time has already passed.")});
        if (*request.until - now > maximumDuration)
            return std::unexpected(AwakeRequestError{QStringLiteral("Choose an end time within seven days.")});
    }
    AwakeHoldRequest cleaned = request;
    cleaned.reason = cleanReason(request.reason);
    return cleaned;
}

AwakeDecision evaluate(const AwakeHold &hold, AwakeDate now, const PowerReading &power, qint64 unreadableReads)
{
    if (now >= hold.leaseExpiresAt)
        return AwakeDecision::end(AwakeEndReason::leaseExpired);
    if (hold.until && now >= *hold.until)
        return AwakeDecision::end(AwakeEndReason::deadlineReached);
    if (power.thermalCritical)
        return AwakeDecision::end(AwakeEndReason::criticalHeat);
    if (power.onExternalPower)
        return AwakeDecision::keep();
    if (const auto *percent = std::get_if<PowerReading::Percent>(&power.battery)) {
        if (percent->value < hold.batteryFloor)
            return AwakeDecision::end(AwakeEndReason::batteryFloor);
        return AwakeDecision::keep();
    }
    if (std::holds_alternative<PowerReading::Unreadable>(power.battery) && unreadableReads > 1)
        return AwakeDecision::end(AwakeEndReason::batteryUnreadable);
    return AwakeDecision::keep();
}

std::optional<AwakeHold> bounded(const AwakeHold &hold, AwakeDate now)
{
    AwakeHold copy = hold;
    if (copy.leaseExpiresAt > now + double(leaseMaximum))
        copy.leaseExpiresAt = now + double(leaseMaximum);
    if (copy.until && *copy.until > now + maximumDuration)
        copy.until = now + maximumDuration;
    if (copy == hold)
        return std::nullopt;
    return copy;
}

AwakeDecision recover(const AwakeHold &hold, AwakeDate now, const QString &currentBootSession)
{
    if (hold.restoreReason)
        return AwakeDecision::end(*hold.restoreReason);
    if (hold.bootSession != currentBootSession)
        return AwakeDecision::end(AwakeEndReason::restartRecovery);
    if (now >= hold.leaseExpiresAt)
        return AwakeDecision::end(AwakeEndReason::leaseExpired);
    if (hold.until && now >= *hold.until)
        return AwakeDecision::end(AwakeEndReason::deadlineReached);
    return AwakeDecision::keep();
}

} // namespace marl::AwakePolicy
