#include "Models/AssistantConnectionStatus.h"

namespace marl {

namespace {

QString sessionsWord(int n)
{
    return n == 1 ? QStringLiteral("session") : QStringLiteral("sessions");
}

} // namespace

AssistantConnectionStatus::AssistantConnectionStatus(AssistantProvider provider, const std::optional<QString> &deviceId,
                                                     const QList<MacSession> &sessions, bool connectorConnected)
{
    if (!connectorConnected || !deviceId) {
        value = Offline{};
        return;
    }
    int live = 0;
    int working = 0;
    int readable = 0;
    for (const auto &s : sessions) {
        if (s.deviceId() != *deviceId || s.provider() != provider || !s.connected())
            continue;
        switch (s.state()) {
        case MacSessionState::busy:
            ++working;
            ++live;
            break;
        case MacSessionState::ready:
            ++live;
            break;
        case MacSessionState::viewOnly:
            ++readable;
            break;
        case MacSessionState::offline:
        case MacSessionState::setup:
            break;
        }
    }
    if (live > 0)
        value = Connected{live, working};
    else if (readable > 0)
        value = ViewOnly{readable};
    else
        value = NotConnected{};
}

QString AssistantConnectionStatus::label() const
{
    if (std::holds_alternative<ViewOnly>(value))
        return QStringLiteral("View only");
    if (const auto *c = std::get_if<Connected>(&value))
        return c->working > 0 ? QStringLiteral("Working") : QStringLiteral("Connected");
    if (std::holds_alternative<Offline>(value))
        return QStringLiteral("Computer offline");
    return QStringLiteral("Not connected");
}

QString AssistantConnectionStatus::detail() const
{
    if (const auto *v = std::get_if<ViewOnly>(&value))
        return QString::number(v->sessions) + QStringLiteral(" open ") + sessionsWord(v->sessions)
               + QStringLiteral(" available to read.");
    if (const auto *c = std::get_if<Connected>(&value)) {
        QString text = QString::number(c->sessions) + QStringLiteral(" connected ") + sessionsWord(c->sessions);
        if (c->working >= 1)
            text += QStringLiteral(" \u00B7 ") + QString::number(c->working) + QStringLiteral(" working");
        return text;
    }
    if (std::holds_alternative<Offline>(value))
        return QStringLiteral("Connect this computer to reach its sessions.");
    return QStringLiteral("No connected sessions. Open your assistant to start a session.");
}

bool AssistantConnectionStatus::hasVisibleSessions() const
{
    return std::holds_alternative<ViewOnly>(value) || std::holds_alternative<Connected>(value);
}

bool AssistantConnectionStatus::hasConnectedSessions() const
{
    return std::holds_alternative<Connected>(value);
}

bool AssistantConnectionStatus::isWorking() const
{
    const auto *c = std::get_if<Connected>(&value);
    return c && c->working > 0;
}

} // namespace marl
