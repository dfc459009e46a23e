#include "Workspace/MarlComputerTaskFeed.h"

namespace marl {

QDateTime MarlComputerTaskFeed::distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

bool MarlComputerTaskFeed::shouldRefresh(const QDateTime &now) const
{
    using S = MarlComputerTaskSnapshot::Status;
    if (snapshot && snapshot->finished())
        return false;
    if (!error && reads <= 119) {
        if (!snapshot)
            return true;
        if (snapshot->status != S::unknown && snapshot->connected)
            return true;
    }
    return attemptedAt.msecsTo(now) >= 30000;
}

bool MarlComputerTaskFeed::working() const
{
    if (error || !snapshot)
        return false;
    const auto controls = snapshot->controls();
    const bool paused = controls && controls->resume;
    return snapshot->status == MarlComputerTaskSnapshot::Status::running && snapshot->connected && !snapshot->needsReview
           && !paused;
}

QString MarlComputerTaskFeed::label() const
{
    using S = MarlComputerTaskSnapshot::Status;
    if (error)
        return QStringLiteral("Activity unavailable");
    if (!snapshot)
        return QStringLiteral("Checking task\u2026");
    switch (snapshot->status) {
    case S::failed: return QStringLiteral("Failed");
    case S::interrupted: return QStringLiteral("Stopped");
    case S::unknown: return QStringLiteral("Status unconfirmed");
    case S::completed: return QStringLiteral("Completed");
    case S::running: break;
    }
    if (!snapshot->connected)
        return QStringLiteral("Disconnected");
    if (snapshot->needsReview)
        return QStringLiteral("Waiting for your review");
    if (const auto controls = snapshot->controls(); controls && controls->resume)
        return QStringLiteral("Paused");
    return QStringLiteral("Working");
}

} // namespace marl
