#pragma once

#include "AwakeShared/PowerSampling.h"

#include <QString>

#include <optional>

namespace marl {

// Power and heat from the kernel: batteries and adapters under <root>/class/power_supply, heat
// under <root>/class/thermal.
class SystemPowerSource final : public PowerSampling {
public:
    explicit SystemPowerSource(QString sysRoot = QStringLiteral("/sys"));

    PowerReading read() override;

    // Whether an adapter (any supply that is not a battery) reports itself online; nothing when
    // the kernel lists no supplies.
    std::optional<bool> externalPower() const;

private:
    QString m_root;
};

} // namespace marl
