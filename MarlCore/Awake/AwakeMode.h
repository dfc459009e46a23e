#pragma once

#include "Models/RawValue.h"

#include <QList>
#include <QString>

namespace marl {

// When lid-closed mode keeps the computer awake; stored and shown by its raw value.
enum class AwakeMode { off, timed, untilTurnedOff, whileTasksRun };

QString rawValue(AwakeMode mode);
template<>
std::optional<AwakeMode> fromRaw<AwakeMode>(const QString &raw);
// Every mode, in declaration order.
const QList<AwakeMode> &allAwakeModes();
// The display text.
QString title(AwakeMode mode);

} // namespace marl
