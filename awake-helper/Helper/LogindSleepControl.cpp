#include "Helper/LogindSleepControl.h"

#include "AwakeShared/SystemPowerRegistry.h"
#include "Helper/HelperLog.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

namespace marl {

namespace {

QDBusMessage managerCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"), method);
}

bool isTimeout(const QDBusMessage &reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

QString ignoredSentence()
{
    return QStringLiteral("Lid-closed mode is unavailable because this system ignores apps that keep it awake with the "
                          "lid closed (logind's LidSwitchIgnoreInhibited is on).");
}

} // namespace

LogindSleepControl::LogindSleepControl(QDBusConnection bus, int timeoutMs, std::optional<QString> lidSwitchFolder,
                                       const AwakeHelperIdentity &identity)
    : m_bus(std::move(bus)), m_timeoutMs(timeoutMs)
{
    if (lidSwitchFolder) {
        m_setting.emplace(m_bus, *lidSwitchFolder, LidSwitchSetting::fileName(identity), m_timeoutMs);
        // A setting that a helper which did not stop cleanly left behind; a recovered hold places it again.
        (void)m_setting->remove();
    }
}

LogindSleepControl::~LogindSleepControl()
{
    closeLock();
    if (m_setting)
        (void)m_setting->remove();
}

HelperResult<> LogindSleepControl::honourLidSwitchLock()
{
    if (SystemPowerRegistry::boolean(QStringLiteral("LidSwitchIgnoreInhibited"), m_bus) == false)
        return {};
    if (!m_setting)
        return helperFailure(ignoredSentence());
    if (const auto placed = m_setting->place(); !placed)
        return placed;
    // logind reads its settings once it handles the signal.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000) {
        if (SystemPowerRegistry::boolean(QStringLiteral("LidSwitchIgnoreInhibited"), m_bus) == false)
            return {};
        QThread::msleep(20);
    }
    // A setting of the administrator's outranks ours.
    (void)m_setting->remove();
    return helperFailure(ignoredSentence());
}

void LogindSleepControl::closeLock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

HelperResult<> LogindSleepControl::setSleepDisabled(bool disabled)
{
    if (disabled) {
        // A lock that logind has dropped (it restarted, say) is replaced; a listed one, or one whose
        // state cannot be read just now, is kept rather than given up.
        if (m_lock >= 0 && readSleepDisabled() != false)
            return {};
        closeLock();
        if (const auto honoured = honourLidSwitchLock(); !honoured)
            return honoured;
        const auto locked = [&]() -> HelperResult<> {
            QDBusMessage call = managerCall(QStringLiteral("Inhibit"));
            call << lockWhat() << QStringLiteral("Marl") << QStringLiteral("Keeping the computer awake with the lid closed")
                 << lockMode();
            const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                if (isTimeout(reply))
                    return helperFailure(QStringLiteral("The system did not answer in time."));
                return helperFailure(QStringLiteral("The system refused to keep sleep turned off: %1").arg(reply.errorMessage()));
            }
            const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
            if (!descriptor.isValid())
                return helperFailure(QStringLiteral("The system refused to keep sleep turned off."));
            m_lock = ::dup(descriptor.fileDescriptor());
            if (m_lock < 0)
                return helperFailure(QStringLiteral("The system refused to keep sleep turned off."));
            return {};
        }();
        // Without the lock the lid-switch setting has nothing to do.
        if (!locked && m_setting)
            (void)m_setting->remove();
        return locked;
    }

    const bool held = m_lock >= 0;
    closeLock();
    // logind drops the lock when it notices the closed end, which takes a moment: wait briefly so
    // the read-back that follows sees the result.
    if (held) {
        QElapsedTimer waited;
        waited.start();
        while (readSleepDisabled() == true && waited.elapsed() < 2000)
            QThread::msleep(20);
    }
    if (m_setting)
        return m_setting->remove();
    return {};
}

std::optional<bool> LogindSleepControl::readSleepDisabled()
{
    const QDBusMessage reply = m_bus.call(managerCall(QStringLiteral("ListInhibitors")), QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant first = reply.arguments().constFirst();
    if (!first.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = first.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ssssuu)"))
        return std::nullopt;
    const quint32 self = quint32(::getpid());
    bool listed = false;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        quint32 uid = 0;
        quint32 pid = 0;
        argument.beginStructure();
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        if (pid == self && what == lockWhat() && mode == lockMode())
            listed = true;
    }
    argument.endArray();
    return listed;
}

std::optional<QString> LogindSleepControl::unavailableReason()
{
    // logind honours lid-switch locks only with LidSwitchIgnoreInhibited=no (its default is yes).
    const auto ignored = SystemPowerRegistry::boolean(QStringLiteral("LidSwitchIgnoreInhibited"), m_bus);
    if (ignored == false)
        return std::nullopt;
    if (!ignored) {
        qCWarning(lcAwakeHelper) << "logind's lid-switch setting could not be read";
        return QStringLiteral("Lid-closed mode is unavailable because the system's power manager could not be reached.");
    }
    // The helper's own setting turns it off while a hold runs.
    if (m_setting)
        return std::nullopt;
    return ignoredSentence();
}

} // namespace marl
