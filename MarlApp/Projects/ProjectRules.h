#pragma once

#include "Models/MacDevice.h"
#include "Models/MacSnapshot.h"
#include "Models/ProjectSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the projects page and a project's detail, as plain functions of their inputs.
namespace marl::ProjectRules {

// The query's words, split at every Unicode white-space character, empty pieces dropped.
QStringList searchWords(const QString &query);
// The projects whose stored path holds every word, ignoring letter case; in catalogue order.
QList<ProjectSummary> filter(const QList<ProjectSummary> &projects, const QString &query);
// The project with exactly that path, else the first; none for an empty list.
std::optional<ProjectSummary> selected(const QList<ProjectSummary> &filtered, const std::optional<QString> &path);
// A project runs while one of its sessions is live and busy.
bool running(const ProjectSummary &project, const MacSnapshot &snapshot);

// The project's live sessions: busy first, then by title as people sort them (runs of digits by
// value, letter case ignored); ties keep the project's order.
QList<MacSession> liveSessions(const ProjectSummary &project, const MacSnapshot &snapshot);
// The session an assistant's button opens instead of starting one: the preferred session when it
// is live, else the first live session of that assistant.
std::optional<MacSession> offeredSession(const ProjectSummary &project, AssistantProvider provider,
                                         const MacSnapshot &snapshot);

struct Conditions {
    bool connected = false;     // this computer's link is connected
    bool folderExists = false;  // the folder is on this computer
    bool activity = false;      // a project action is running
};
// An assistant button: never while not connected; always for a session to open; else only for a
// folder that exists, has sessions, while no other start runs.
bool assistantEnabled(const ProjectSummary &project, const Conditions &conditions, bool offered);
bool isolatedMenuShown(const ProjectSummary &project, const std::optional<MacDevice> &thisDevice);
bool isolatedMenuEnabled(const Conditions &conditions);
// Why nothing can be started here, if that is so.
std::optional<QString> statusLine(const ProjectSummary &project, const Conditions &conditions);
QString stateLabel(MacSessionState state);

// "1 folder", "0 folders", "3 live sessions".
QString counted(qint64 count, const QString &noun);

} // namespace marl::ProjectRules
