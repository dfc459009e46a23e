#pragma once

#include "Models/AssistantProvider.h"
#include "Models/MacSessionState.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace marl {

class MacSession;

// One coding-assistant session on one Mac. Immutable: the constructor applies the one storing
// rule (a connected Claude Code session in setup can only be read, so it is held as viewOnly).
class MacSession {
public:
    MacSession(QString id, QString deviceId, AssistantProvider provider, QString title, QString cwd,
               MacSessionState state, bool connected, std::optional<QString> model,
               std::optional<QString> workspaceCwd, bool gitProject, bool workspaceNeedsTrust,
               bool canViewWorkspaceHistory);

    const QString &id() const { return m_id; }
    const QString &deviceId() const { return m_deviceId; }
    AssistantProvider provider() const { return m_provider; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &workspaceCwd() const { return m_workspaceCwd; }
    bool gitProject() const { return m_gitProject; }
    bool workspaceNeedsTrust() const { return m_workspaceNeedsTrust; }
    bool canViewWorkspaceHistory() const { return m_canViewWorkspaceHistory; }
    const QString &cwd() const { return m_cwd; }
    MacSessionState state() const { return m_state; }
    bool connected() const { return m_connected; }
    const std::optional<QString> &model() const { return m_model; }

    // deviceId/provider/id: unique across all Macs and assistants ("d1/codex/s1").
    QString conversationKey() const;
    bool selectable() const;
    QString displayTitle() const;

    // The title without the assistant's leading wrapper elements and pasted blocks.
    static QString visibleTitle(const QString &title);
    static QString withoutPastes(const QString &text);
    // The sentence shown when a change is refused because `blocker`'s task is running.
    static QString changeBlockedMessage(const std::optional<MacSession> &blocker);

    bool operator==(const MacSession &) const = default;

private:
    QString m_id;
    QString m_deviceId;
    AssistantProvider m_provider;
    QString m_title;
    QString m_cwd;
    std::optional<QString> m_workspaceCwd;
    bool m_gitProject;
    bool m_workspaceNeedsTrust;
    bool m_canViewWorkspaceHistory;
    MacSessionState m_state;
    bool m_connected;
    std::optional<QString> m_model;
};

// Sessions hash by their conversation key alone; equality still compares every field.
inline size_t qHash(const MacSession &session, size_t seed = 0)
{
    return qHash(session.conversationKey(), seed);
}

} // namespace marl

template<>
struct std::hash<marl::MacSession> {
    size_t operator()(const marl::MacSession &session) const { return qHash(session); }
};
