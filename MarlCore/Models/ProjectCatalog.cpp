#include "Models/ProjectCatalog.h"

#include "Runtime/Text.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace marl::ProjectCatalog {

QString normalize(const QString &folder)
{
    const QString trimmed = text::trimmed(folder);
    if (!trimmed.startsWith(u'/') || trimmed.contains(QChar(u'\0')))
        return {};
    // Lexical standardisation: "//" and "." collapse, ".." resolves (never above the root).
    QStringList parts;
    for (const auto &part : QStringView(trimmed).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part.toString());
    }
    return u'/' + parts.join(u'/');
}

QList<ProjectSummary> build(const MacSnapshot &snapshot, const std::optional<QString> &deviceId,
                            const QStringList &savedFolders)
{
    QList<ProjectSummary> projects;
    QHash<QString, qsizetype> index;
    const auto summaryFor = [&](const QString &key, bool saved) -> ProjectSummary & {
        const auto it = index.constFind(key);
        if (it != index.constEnd())
            return projects[*it];
        index.insert(key, projects.size());
        projects.append(ProjectSummary{key, {}, saved});
        return projects.back();
    };
    for (const auto &s : snapshot.sessions) {
        if (deviceId && s.deviceId() != *deviceId)
            continue;
        const QString key = normalize(s.cwd());
        if (key.isEmpty())
            continue;
        summaryFor(key, false).sessions.append(s);
    }
    for (const auto &folder : savedFolders) {
        const QString key = normalize(folder);
        if (key.isEmpty())
            continue;
        summaryFor(key, true).saved = true;
    }

    QCollator collator(text::collationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QString> names;
    names.reserve(projects.size());
    QList<qsizetype> order(projects.size());
    for (qsizetype i = 0; i < projects.size(); ++i) {
        order[i] = i;
        names.append(projects[i].name());
    }
    QList<bool> busy(projects.size());
    for (qsizetype i = 0; i < projects.size(); ++i)
        busy[i] = projects[i].busy();
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (busy[a] != busy[b])
            return busy[a];
        const bool aHas = !projects[a].sessions.isEmpty();
        const bool bHas = !projects[b].sessions.isEmpty();
        if (aHas != bHas)
            return aHas;
        return collator.compare(names[a], names[b]) < 0;
    });
    QList<ProjectSummary> sorted;
    sorted.reserve(projects.size());
    for (const qsizetype i : order)
        sorted.append(std::move(projects[i]));
    return sorted;
}

QString displayPath(const QString &path, const QString &home)
{
    if (home.isEmpty())
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.size() > home.size() && path.at(home.size()) == u'/')
        return u'~' + path.mid(home.size());
    return path;
}

} // namespace marl::ProjectCatalog
