#include "Workspace/MarlComputerTaskAction.h"

namespace marl {

QString rawValue(MarlComputerTaskAction::Choice choice)
{
    return choice == MarlComputerTaskAction::Choice::approve ? QStringLiteral("approve") : QStringLiteral("deny");
}

QString MarlComputerTaskAction::segment() const
{
    if (asDecision())
        return QStringLiteral("decision");
    if (std::holds_alternative<Cancel>(kind))
        return QStringLiteral("cancel");
    return QStringLiteral("resume");
}

QMap<QString, QString> MarlComputerTaskAction::body() const
{
    if (const Decision *d = asDecision())
        return {{QStringLiteral("approvalId"), d->id}, {QStringLiteral("choice"), rawValue(d->choice)}};
    return {};
}

} // namespace marl
