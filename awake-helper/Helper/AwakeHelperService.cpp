#include "Helper/AwakeHelperService.h"

#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeHelperStatus.h"
#include "AwakeShared/AwakeHelperXPC.h"
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/AwakePolicy.h"
#include "Helper/HelperLog.h"

#include <QMetaObject>

namespace marl {

namespace {

const QString notConfirmed = QStringLiteral("The system has not confirmed that normal sleep is restored.");

QString ended(AwakeEndReason reason)
{
    return QStringLiteral("Lid-closed mode ended: ") + explanation(reason);
}

} // namespace

AwakeHelperService::AwakeHelperService(SleepControlling &sleep, PowerSampling &power, HoldJournal journal, Clock &clock,
                                       QString bootSession, QObject *parent)
    : QObject(parent), m_sleep(sleep), m_power(power), m_journal(std::move(journal)), m_clock(clock),
      m_bootSession(std::move(bootSession)), m_timer(clock, [this] { tick(); }),
      m_idleSince(awakeDate(clock.now())), m_idleWatch(clock, [this] { idleCheck(); })
{
}

AwakeHelperService::~AwakeHelperService() = default;

AwakeDate AwakeHelperService::now() const
{
    return awakeDate(m_clock.now());
}

QByteArray AwakeHelperService::helperInfo()
{
    return AwakeJSON::encode(AwakeHelperInfo{AwakeHelperIdentity::protocolVersion, AwakeHelperIdentity::helperVersion()});
}

std::optional<QByteArray> AwakeHelperService::encodedStatus()
{
    AwakeHelperStatus status;
    status.protocolVersion = AwakeHelperIdentity::protocolVersion;
    status.helperVersion = AwakeHelperIdentity::helperVersion();
    status.active = m_hold.has_value() && !m_restorePending;
    if (m_hold) {
        status.holdId = m_hold->holdId;
        status.startedAt = m_hold->startedAt;
        status.until = m_hold->until;
        status.leaseExpiresAt = m_hold->leaseExpiresAt;
    }
    status.sleepDisabled = m_sleep.readSleepDisabled();
    status.lastEnd = m_lastEnd;
    return AwakeJSON::encode(status);
}

AwakeReply AwakeHelperService::reply(std::optional<QString> message)
{
    return AwakeReply{encodedStatus(), std::move(message)};
}

AwakeReply AwakeHelperService::hold(const QByteArray &request)
{
    if (request.size() > AwakeHelperXPC::maximumRequestBytes)
        return reply(QStringLiteral("The request is too large."));
    const auto decoded = AwakeJSON::decodeHoldRequest(request);
    if (!decoded) {
        qCWarning(lcAwakeHelper).noquote() << "invalid hold request:" << decoded.error();
        return reply(QStringLiteral("The request could not be read."));
    }
    const auto valid = AwakePolicy::validate(*decoded, now());
    if (!valid)
        return reply(valid.error().message);
    if (const auto applied = apply(*valid); !applied)
        return reply(applied.error());
    return reply(std::nullopt);
}

std::expected<void, QString> AwakeHelperService::apply(const AwakeHoldRequest &request)
{
    if (m_stopping)
        return std::unexpected(QStringLiteral("The helper is stopping."));
    if (m_restorePending)
        return std::unexpected(QStringLiteral("Sleep restoration is still pending. Try again after sleep is restored."));
    const AwakeDate requestTime = now();
    const AwakeDate leaseEnd = requestTime + double(request.leaseSeconds);
    const bool renew = request.renew.value_or(false);

    if (!m_hold && renew) {
        if (!m_lastEnd)
            return std::unexpected(QStringLiteral("Lid-closed mode already ended."));
        return std::unexpected(ended(m_lastEnd->reason));
    }

    if (!m_hold) {
        if (const auto why = m_sleep.unavailableReason())
            return std::unexpected(*why);
        const auto before = m_sleep.readSleepDisabled();
        if (!before)
            return std::unexpected(QStringLiteral("The system's sleep settings could not be read. Try again."));
        const AwakeHold fresh(request.holdId, requestTime, request.until, leaseEnd, request.batteryFloor, request.reason,
                              *before, m_bootSession);
        const auto decision = AwakePolicy::evaluate(fresh, requestTime, m_power.read(), 0);
        if (decision.endReason == AwakeEndReason::batteryFloor)
            return std::unexpected(QStringLiteral(
                "The battery is below your limit. Connect power to keep your computer awake with the lid closed."));
        if (decision.endReason == AwakeEndReason::criticalHeat)
            return std::unexpected(QStringLiteral("Your computer is too hot to keep awake with the lid closed right now."));
        if (const auto written = m_journal.write(fresh); !written)
            return std::unexpected(written.error().message);
        m_hold = fresh;
        if (!*before) {
            if (const auto set = m_sleep.setSleepDisabled(true); !set) {
                end(AwakeEndReason::failed);
                return std::unexpected(set.error().message);
            }
        }
        if (m_sleep.readSleepDisabled() == true) {
            m_unreadableReads = 0;
            qCInfo(lcAwakeHelper) << "hold started";
            startTimer();
            return {};
        }
        end(AwakeEndReason::failed);
        return std::unexpected(
            QStringLiteral("The system did not keep sleep turned off. Another app may be changing sleep settings."));
    }

    if (renew && request.holdId != m_hold->holdId)
        return std::unexpected(QStringLiteral("Another hold is active."));
    const PowerReading reading = m_power.read();
    if (const auto decision = AwakePolicy::evaluate(*m_hold, requestTime, reading, m_unreadableReads); !decision.isKeep()) {
        end(*decision.endReason);
        return std::unexpected(ended(*decision.endReason));
    }
    AwakeHold updated = *m_hold;
    updated.holdId = request.holdId;
    updated.leaseExpiresAt = leaseEnd;
    updated.until = request.until;
    updated.batteryFloor = request.batteryFloor;
    updated.reason = request.reason;
    if (const auto decision = AwakePolicy::evaluate(updated, requestTime, reading, m_unreadableReads); !decision.isKeep()) {
        end(*decision.endReason);
        return std::unexpected(ended(*decision.endReason));
    }
    if (const auto written = m_journal.write(updated); !written)
        return std::unexpected(written.error().message);
    m_hold = updated;
    assertSleepDisabled();
    return {};
}

AwakeReply AwakeHelperService::release(const QString &holdId)
{
    const auto id = AwakeJSON::parseUuid(holdId);
    if (!id)
        return reply(QStringLiteral("Unknown hold."));
    if (!m_hold) {
        if (m_restorePending)
            restoreAfterUnreadableJournal();
    } else if (m_hold->holdId != *id) {
        return reply(QStringLiteral("Another hold is active."));
    } else {
        end(m_hold->restoreReason.value_or(AwakeEndReason::released));
    }
    if (m_restorePending)
        return reply(QStringLiteral("Sleep could not be turned back on yet. Marl will keep trying."));
    return reply(std::nullopt);
}

AwakeReply AwakeHelperService::status()
{
    return reply(std::nullopt);
}

void AwakeHelperService::connectionOpened()
{
    ++m_connections;
}

void AwakeHelperService::connectionClosed()
{
    m_connections = std::max<qint64>(m_connections - 1, 0);
    m_idleSince = now();
}

void AwakeHelperService::startTimer()
{
    if (!m_timer.isActive())
        m_timer.start(tickInterval);
}

void AwakeHelperService::stopTimer()
{
    m_timer.stop();
}

void AwakeHelperService::tick()
{
    if (m_restorePending) {
        end(m_lastEnd ? m_lastEnd->reason : AwakeEndReason::failed);
        return;
    }
    if (!m_hold) {
        stopTimer();
        return;
    }
    if (const auto limited = AwakePolicy::bounded(*m_hold, now())) {
        qCInfo(lcAwakeHelper) << "the clock moved back; limiting the hold to the longest lease";
        m_hold = *limited;
        (void)m_journal.write(*m_hold);
    }
    const PowerReading reading = m_power.read();
    m_unreadableReads = reading.isUnreadable() ? std::min<qint64>(m_unreadableReads + 1, 2) : 0;
    const auto decision = AwakePolicy::evaluate(*m_hold, now(), reading, m_unreadableReads);
    if (decision.isKeep())
        assertSleepDisabled();
    else
        end(*decision.endReason);
}

void AwakeHelperService::assertSleepDisabled()
{
    if (!m_hold)
        return;
    const auto disabled = m_sleep.readSleepDisabled();
    if (!disabled || *disabled)
        return;
    qCInfo(lcAwakeHelper) << "SleepDisabled was reset by another process; setting it again";
    if (m_hold->sleepWasDisabledBefore) {
        // Sleep was found on, so the end of this hold must turn it back on.
        AwakeHold changed = *m_hold;
        changed.sleepWasDisabledBefore = false;
        if (!m_journal.write(changed)) {
            end(AwakeEndReason::failed);
            return;
        }
        m_hold = changed;
    }
    if (!m_sleep.setSleepDisabled(true))
        end(AwakeEndReason::failed);
}

HelperResult<> AwakeHelperService::restoreNormalSleep()
{
    if (auto set = m_sleep.setSleepDisabled(false); !set)
        return set;
    if (m_sleep.readSleepDisabled() != false)
        return helperFailure(notConfirmed);
    return {};
}

void AwakeHelperService::end(AwakeEndReason reason)
{
    if (!m_hold) {
        if (m_restorePending)
            restoreAfterUnreadableJournal();
        return;
    }
    m_hold->restoreReason = reason;
    if (const auto written = m_journal.write(*m_hold); !written)
        qCCritical(lcAwakeHelper).noquote() << "could not journal restoration:" << written.error().message;
    if (!m_hold->sleepWasDisabledBefore) {
        if (const auto restored = restoreNormalSleep(); !restored) {
            qCCritical(lcAwakeHelper).noquote() << "could not restore sleep:" << restored.error().message;
            m_restorePending = true;
            m_lastEnd = AwakeEnd{reason, now()};
            startTimer();
            return;
        }
    }
    m_restorePending = false;
    m_journal.remove();
    m_hold.reset();
    m_unreadableReads = 0;
    m_lastEnd = AwakeEnd{reason, now()};
    m_idleSince = now();
    stopTimer();
    qCInfo(lcAwakeHelper).noquote() << "hold ended:" << rawValue(reason);
}

void AwakeHelperService::restoreAfterUnreadableJournal()
{
    qCCritical(lcAwakeHelper) << "the hold journal could not be read; turning sleep back on";
    if (const auto restored = restoreNormalSleep(); !restored) {
        qCCritical(lcAwakeHelper).noquote() << "could not restore sleep:" << restored.error().message;
        m_restorePending = true;
        startTimer();
        return;
    }
    m_restorePending = false;
    m_journal.remove();
    m_lastEnd = AwakeEnd{AwakeEndReason::failed, now()};
    stopTimer();
}

void AwakeHelperService::recover()
{
    const auto journaled = m_journal.read();
    if (!journaled) {
        if (m_journal.exists())
            restoreAfterUnreadableJournal();
        return;
    }
    AwakeHold hold = *journaled;
    const AwakeDate at = now();
    if (const auto limited = AwakePolicy::bounded(hold, at)) {
        hold = *limited;
        (void)m_journal.write(hold);
    }
    const auto decision = AwakePolicy::recover(hold, at, m_bootSession);
    m_hold = hold;
    if (decision.isKeep()) {
        qCInfo(lcAwakeHelper) << "resumed hold after a helper restart";
        startTimer();
        tick();
    } else {
        end(*decision.endReason);
    }
}

void AwakeHelperService::startIdleWatch(std::chrono::milliseconds period, std::chrono::milliseconds limit)
{
    m_idleLimit = limit;
    m_idleWatch.start(period);
}

bool AwakeHelperService::isIdle() const
{
    const bool callsWaiting = m_pendingCalls && m_pendingCalls() > 0;
    return !m_exited && !m_stopping && !m_hold && !m_restorePending && m_connections == 0 && !callsWaiting
        && (now() - m_idleSince) * 1000.0 >= double(m_idleLimit.count());
}

void AwakeHelperService::idleCheck()
{
    if (!isIdle())
        return;
    // A connection accepted just now may still be on its way here: look again behind every event
    // already queued for this thread before leaving.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isIdle())
                return;
            qCInfo(lcAwakeHelper) << "idle, exiting";
            m_exited = true;
            m_idleWatch.stop();
            if (m_exit)
                m_exit(0);
        },
        Qt::QueuedConnection);
}

bool AwakeHelperService::shutdown()
{
    m_stopping = true;
    m_idleWatch.stop();
    end(m_hold && m_hold->restoreReason ? *m_hold->restoreReason : AwakeEndReason::released);
    stopTimer();
    return !m_restorePending;
}

} // namespace marl
