/*
 * Decides which folders a search leaves, which one is selected, how live sessions are ranked and
 * what may be started. Whether a session is live is read from the MacSnapshot passed in, so
 * answers that have to agree need the same snapshot. filter builds on searchWords, and
 * offeredSession falls back on the order liveSessions gives. The functions that gate buttons and
 * pick the status line read a Conditions value filled in by the caller, and nothing is kept
 * between calls.
 */
#include "Projects/ProjectRules.h"

#include "Runtime/Text.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <utility>

namespace marl::ProjectRules {

QStringList searchWords(const QString &query)
{
    QStringList words;
    QString word;
    for (const QChar c : query) {
        if (c.isSpace()) {
            // The exchange hands over the finished word and empties the buffer in one step. The
            // check skips leading and repeated spaces, so "  foo  bar" gives "foo" and "bar".
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    // The last word has no space after it to close it.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

QList<ProjectSummary> filter(const QList<ProjectSummary> &projects, const QString &query)
{
    const QStringList words = searchWords(query);
    // A query of nothing but spaces counts as no search and keeps the whole list.
    if (words.isEmpty())
        return projects;
    QList<ProjectSummary> kept;
    for (const ProjectSummary &p : projects) {
        // Each word is looked for on its own, anywhere in the path and in any order: "app marl"
        // finds "/src/marl/app".
        const bool all = std::all_of(words.cbegin(), words.cend(),
                                     [&](const QString &w) { return p.path.contains(w, Qt::CaseInsensitive); });
        if (all)
            kept.append(p);
    }
    return kept;
}

std::optional<ProjectSummary> selected(const QList<ProjectSummary> &filtered, const std::optional<QString> &path)
{
    // Only the filtered list is searched, so a picked folder that the search hides gives way to
    // the first match.
    if (path) {
        for (const ProjectSummary &p : filtered) {
            if (p.path == *path)
                return p;
        }
    }
    if (filtered.isEmpty())
        return std::nullopt;
    return filtered.first();
}

bool running(const ProjectSummary &project, const MacSnapshot &snapshot)
{
    return std::any_of(project.sessions.cbegin(), project.sessions.cend(), [&](const MacSession &s) {
        return s.state() == MacSessionState::busy && snapshot.isLive(s);
    });
}

QList<MacSession> liveSessions(const ProjectSummary &project, const MacSnapshot &snapshot)
{
    QList<MacSession> live;
    for (const MacSession &s : project.sessions) {
        if (snapshot.isLive(s))
            live.append(s);
    }
    // Numeric mode puts "Task 2" before "Task 10", which a plain character comparison would
    // reverse.
    QCollator collator(text::collationLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList titles;
    for (const MacSession &s : live)
        titles.append(s.displayTitle());
    // Indices are sorted instead of sessions, so live and titles stay in step and each title is
    // fetched once rather than at every comparison.
    QList<qsizetype> order(live.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool aBusy = live[a].state() == MacSessionState::busy;
        const bool bBusy = live[b].state() == MacSessionState::busy;
        if (aBusy != bBusy)
            return aBusy;
        return collator.compare(titles[a], titles[b]) < 0;
    });
    QList<MacSession> sorted;
    sorted.reserve(live.size());
    for (const qsizetype i : order)
        sorted.append(live[i]);
    return sorted;
}

std::optional<MacSession> offeredSession(const ProjectSummary &project, AssistantProvider provider,
                                         const MacSnapshot &snapshot)
{
    if (const auto preferred = project.preferredSession(provider, snapshot); preferred && snapshot.isLive(*preferred))
        return preferred;
    // Since busy sessions lead this list, a working session of the provider is offered before an
    // idle one, whatever their titles.
    for (const MacSession &s : liveSessions(project, snapshot)) {
        if (s.provider() == provider)
            return s;
    }
    return std::nullopt;
}

bool assistantEnabled(const ProjectSummary &project, const Conditions &conditions, bool offered)
{
    if (!conditions.connected)
        return false;
    // Opening an existing session needs neither the folder nor an idle connector, so this comes
    // before those checks.
    if (offered)
        return true;
    return project.knownToConnector() && conditions.folderExists && !conditions.activity;
}

bool isolatedMenuShown(const ProjectSummary &project, const std::optional<MacDevice> &thisDevice)
{
    if (!thisDevice || !thisDevice->features.contains(QStringLiteral("coding_workspace")))
        return false;
    // The session must belong to this very device; a git session recorded on another computer
    // doesn't bring up the menu. It need not be live.
    return std::any_of(project.sessions.cbegin(), project.sessions.cend(),
                       [&](const MacSession &s) { return s.gitProject() && s.deviceId() == thisDevice->id; });
}

bool isolatedMenuEnabled(const Conditions &conditions)
{
    return conditions.connected && conditions.folderExists && !conditions.activity;
}

// The first failing condition wins: when disconnected with the folder also gone, only the
// connection line shows. A running activity disables starts but has no line here.
std::optional<QString> statusLine(const ProjectSummary &project, const Conditions &conditions)
{
    if (!conditions.connected)
        return QStringLiteral("Connect this computer to start or continue work.");
    if (!conditions.folderExists)
        return QStringLiteral("This folder is no longer on this computer.");
    if (!project.knownToConnector())
        return QStringLiteral("Connect a Claude Code or Codex session in this folder to make it available here.");
    return std::nullopt;
}

QString stateLabel(MacSessionState state)
{
    switch (state) {
    case MacSessionState::ready: return QStringLiteral("Ready");
    case MacSessionState::busy: return QStringLiteral("Working");
    case MacSessionState::offline: return QStringLiteral("Closed");
    case MacSessionState::setup: return QStringLiteral("Needs setup");
    case MacSessionState::viewOnly: return QStringLiteral("View only");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new state lacks a label.
    return {};
}

QString counted(qint64 count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace marl::ProjectRules
