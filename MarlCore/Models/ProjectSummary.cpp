#include "Models/ProjectSummary.h"

#include "Models/Paths.h"

#include <QFileInfo>

namespace marl {

QString ProjectSummary::name() const
{
    const QString last = paths::lastComponent(path);
    return last.isEmpty() ? path : last;
}

bool ProjectSummary::folderExists() const
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ProjectSummary::busy() const
{
    for (const auto &s : sessions) {
        if (s.state() == MacSessionState::busy)
            return true;
    }
    return false;
}

QList<MacSession> ProjectSummary::sessionsFor(AssistantProvider provider) const
{
    QList<MacSession> of;
    for (const auto &s : sessions) {
        if (s.provider() == provider)
            of.append(s);
    }
    return of;
}

std::optional<MacSession> ProjectSummary::preferredSession(AssistantProvider provider, const MacSnapshot &snapshot) const
{
    QList<const MacSession *> candidates;
    for (const auto &s : sessions) {
        if (s.provider() == provider && s.selectable())
            candidates.append(&s);
    }
    for (const auto *s : candidates) {
        if (s->state() == MacSessionState::ready && snapshot.isSelected(*s))
            return *s;
    }
    for (const auto *s : candidates) {
        if (s->state() == MacSessionState::ready)
            return *s;
    }
    for (const auto *s : candidates) {
        if (snapshot.isSelected(*s))
            return *s;
    }
    return std::nullopt;
}

} // namespace marl
