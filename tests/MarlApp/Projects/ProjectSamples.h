/*
 * Gives tests short ways to write a session, a computer and a project folder, with defaults for
 * what a test does not care about.
 */
#pragma once

#include "Models/MacSnapshot.h"
#include "Models/ProjectSummary.h"

#include <QString>

// Small builders for the sessions and computers of a project folder.
namespace projects_test {

using namespace marl;

// Fields set by name must follow the order of declaration, as in S{.id = "w", .git = true}.
struct S {
    QString id = QStringLiteral("s1");
    QString cwd = QStringLiteral("/home/ada/code/web");
    AssistantProvider provider = AssistantProvider::claude;
    QString title = QStringLiteral("Fix login");
    MacSessionState state = MacSessionState::ready;
    bool connected = true;
    bool git = false;
    QString device = QStringLiteral("mac1");
    std::optional<QString> workspace;

    MacSession make() const
    {
        // The constructor takes title before cwd, unlike the fields above. Both are QString, so a
        // swap would still compile.
        return MacSession(id, device, provider, title, cwd, state, connected, std::nullopt, workspace, git, false, false);
    }
    operator MacSession() const { return make(); }
};

inline MacDevice computer(const QString &id = QStringLiteral("mac1"), bool connected = true, QSet<QString> features = {})
{
    MacDevice d;
    d.id = id;
    d.name = QStringLiteral("Studio");
    d.connected = connected;
    d.features = std::move(features);
    return d;
}

inline ProjectSummary project(const QString &path, QList<MacSession> sessions = {}, bool saved = false)
{
    return ProjectSummary{path, std::move(sessions), saved};
}

} // namespace projects_test
