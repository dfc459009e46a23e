#pragma once

#include "Helper/LidSwitchSetting.h"
#include "Helper/SleepControlling.h"

#include <QDBusConnection>

#include <optional>

namespace marl {

// Keeps the system awake, also with the lid closed, by holding a logind inhibitor lock
// ("sleep:handle-lid-switch", mode "block"); closing the lock restores normal sleep. The setting
// reads as disabled exactly while logind lists our lock. Since the lock dies with the process, a
// crashed helper never leaves sleep disabled.
// Where logind ignores such locks, and a folder for its lid-switch setting is given, the setting is
// placed there while the lock is held and taken away with it (and at destruction).
class LogindSleepControl final : public SleepControlling {
public:
    // The lid-switch setting's file is the one of `identity`.
    explicit LogindSleepControl(QDBusConnection bus, int timeoutMs = 20000,
                                std::optional<QString> lidSwitchFolder = std::nullopt,
                                const AwakeHelperIdentity &identity = AwakeHelperIdentity::build());
    ~LogindSleepControl() override;
    LogindSleepControl(const LogindSleepControl &) = delete;
    LogindSleepControl &operator=(const LogindSleepControl &) = delete;

    HelperResult<> setSleepDisabled(bool disabled) override;
    std::optional<bool> readSleepDisabled() override;
    std::optional<QString> unavailableReason() override;

    static QString lockWhat() { return QStringLiteral("sleep:handle-lid-switch"); }
    static QString lockMode() { return QStringLiteral("block"); }

private:
    void closeLock();
    HelperResult<> honourLidSwitchLock();

    QDBusConnection m_bus;
    int m_timeoutMs;
    int m_lock = -1;
    std::optional<LidSwitchSetting> m_setting;
};

} // namespace marl
