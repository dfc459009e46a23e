/*
 * Converts each lid-closed mode to and from its stored text, and to the text shown to the user.
 * Reading compares the input with the raw value of every listed mode, so a mode left out of that
 * list could be written but not read back.
 */
#include "Awake/AwakeMode.h"

namespace marl {

QString rawValue(AwakeMode mode)
{
    switch (mode) {
    case AwakeMode::off: return QStringLiteral("off");
    case AwakeMode::timed: return QStringLiteral("timed");
    case AwakeMode::untilTurnedOff: return QStringLiteral("untilTurnedOff");
    case AwakeMode::whileTasksRun: return QStringLiteral("whileTasksRun");
    }
    return {};
}

template<>
std::optional<AwakeMode> fromRaw<AwakeMode>(const QString &raw)
{
    // The comparison is exact and case-sensitive: "timed" matches, "Timed" gives nothing.
    for (AwakeMode mode : allAwakeModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

const QList<AwakeMode> &allAwakeModes()
{
    static const QList<AwakeMode> modes{AwakeMode::off, AwakeMode::timed, AwakeMode::untilTurnedOff,
                                        AwakeMode::whileTasksRun};
    return modes;
}

QString title(AwakeMode mode)
{
    switch (mode) {
    case AwakeMode::off: return QStringLiteral("Off");
    case AwakeMode::timed: return QStringLiteral("For a set time");
    case AwakeMode::untilTurnedOff: return QStringLiteral("Until I turn it off");
    case AwakeMode::whileTasksRun: return QStringLiteral("While tasks run");
    }
    return {};
}

} // namespace marl
