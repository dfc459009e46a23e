/*
 * Filters a snapshot's sessions by provider and search words, sorts them into buckets by state,
 * and groups them into projects by device and normalized folder. The steps depend on their order:
 * projects are filled from the buckets, and the final sort reads each project's first session and
 * the order of the previous bucket.
 */
#include "Sessions/SessionDirectory.h"

#include "Models/ProjectCatalog.h"
#include "Runtime/Text.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace marl {

namespace {

QString folded(const QString &text)
{
    // Composing first lets an accented letter stored as one code point match the same letter
    // written with a combining mark.
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace

QString SessionDirectory::displayName(const ProjectID &id)
{
    if (id.path.isEmpty())
        return QStringLiteral("Other sessions");
    if (id.path == QLatin1String("/"))
        return id.path;
    // For /home/work/app this gives app. The root is handled above because skipping empty sections
    // would leave it without a name.
    return id.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
}

bool SessionDirectory::matches(const QString &text, const QString &word)
{
    return folded(text).contains(folded(word));
}

SessionDirectory::SessionDirectory(const MacSnapshot &snapshot, const QString &query,
                                   std::optional<AssistantProvider> provider)
{
    const QStringList words = text::splitWhitespace(query);
    for (const MacSession &session : snapshot.sessions) {
        if (!snapshot.isLive(session) && !snapshot.isPrevious(session))
            continue;
        if (provider && *provider != session.provider())
            continue;
        if (!words.isEmpty()) {
            const auto device = snapshot.device(session.deviceId());
            const QString texts[] = {session.displayTitle(), session.cwd(), marl::displayName(session.provider()),
                                     device ? device->name : QString()};
            // Each word must occur in at least one of the texts, but not all in the same one, so a
            // folder name and a provider name can be combined.
            const bool all = std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
                return std::any_of(std::cbegin(texts), std::cend(texts),
                                   [&](const QString &t) { return matches(t, word); });
            });
            if (!all)
                continue;
        }
        switch (session.state()) {
        case MacSessionState::busy: working.append(session); break;
        case MacSessionState::ready: ready.append(session); break;
        case MacSessionState::viewOnly: viewOnly.append(session); break;
        case MacSessionState::offline: previous.append(session); break;
        // Sessions in setup enter no bucket and therefore no project.
        case MacSessionState::setup: break;
        }
    }

    QHash<ProjectID, qsizetype> index;
    // The bucket order puts a project's most active session first, and the sort below judges the
    // project by it: a folder with one offline and one busy session counts as busy.
    for (const auto *bucket : {&working, &ready, &viewOnly, &previous}) {
        for (const MacSession &session : *bucket) {
            const ProjectID id{session.deviceId(), ProjectCatalog::normalize(session.cwd())};
            const auto found = index.constFind(id);
            if (found == index.cend()) {
                // The size before the append is the new project's index. Positions stay valid when
                // the list grows, unlike pointers into it.
                index.insert(id, projects.size());
                projects.append(Project{id, {session}});
            } else {
                projects[*found].sessions.append(session);
            }
        }
    }

    QHash<ProjectID, qsizetype> previousPosition;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        const ProjectID id{previous[i].deviceId(), ProjectCatalog::normalize(previous[i].cwd())};
        // Keeps the earliest position of each folder, so offline projects follow the order of
        // their first session in previous.
        if (!previousPosition.contains(id))
            previousPosition.insert(id, i);
    }

    const QCollator collator = text::standardCollator();
    // Busy projects come first and offline ones last; ready and viewOnly rank equally between them
    // and are ordered by name.
    std::stable_sort(projects.begin(), projects.end(), [&](const Project &l, const Project &r) {
        const MacSessionState ls = l.sessions.first().state();
        const MacSessionState rs = r.sessions.first().state();
        const bool lBusy = ls == MacSessionState::busy, rBusy = rs == MacSessionState::busy;
        if (lBusy != rBusy)
            return lBusy;
        const bool lOff = ls == MacSessionState::offline, rOff = rs == MacSessionState::offline;
        if (lOff != rOff)
            return rOff;
        if (lOff && rOff) {
            const auto lp = previousPosition.constFind(l.id), rp = previousPosition.constFind(r.id);
            if (lp != previousPosition.cend() && rp != previousPosition.cend() && *lp != *rp)
                return *lp < *rp;
        }
        const int byName = collator.compare(displayName(l.id), displayName(r.id));
        if (byName != 0)
            return byName < 0;
        // Separates folders of equal name, such as /a/app and /b/app. UCS-4 compares by code
        // point, where UTF-16 would put surrogate pairs before U+E000.
        if (l.id.path != r.id.path)
            return l.id.path.normalized(QString::NormalizationForm_C).toUcs4()
                   < r.id.path.normalized(QString::NormalizationForm_C).toUcs4();
        return l.id.device < r.id.device;
    });

    filtering = !words.isEmpty() || provider.has_value();
}

} // namespace marl
