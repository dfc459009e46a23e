#pragma once

#include "Sessions/SessionDirectory.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// The Sessions page's own state (search, assistant filter, folder choices, unsent follow-ups) and
// everything its sidebar and overview draw, rebuilt from the application model on every change.
// One per page: the shell makes the page anew each time, so the state goes with it.
class SessionsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY filterChanged)
    Q_PROPERTY(bool filtering READ filtering NOTIFY changed)
    Q_PROPERTY(bool overviewHighlighted READ overviewHighlighted NOTIFY changed)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY changed)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(QVariantList inbox READ inbox NOTIFY changed)
    Q_PROPERTY(bool sidebarInbox READ sidebarInbox NOTIFY changed)
    Q_PROPERTY(QString overviewTitle READ overviewTitle NOTIFY changed)
    Q_PROPERTY(QString overviewSubtitle READ overviewSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString emptyState READ emptyState NOTIFY changed)
    Q_PROPERTY(QString snapshotError READ snapshotErrorText NOTIFY changed)
    Q_PROPERTY(bool refreshBanner READ refreshBanner NOTIFY changed)

public:
    explicit SessionsPageModel(QObject *parent = nullptr);
    // Tests hand in their model; the page takes the shared one.
    SessionsPageModel(AppModel *model, QObject *parent);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString filter() const;
    void setFilter(const QString &provider);
    std::optional<AssistantProvider> providerFilter() const { return m_filter; }
    void setProviderFilter(std::optional<AssistantProvider> provider);
    QString filterLabel() const;

    const SessionDirectory &directory() const { return m_directory; }
    // The open session, whatever the search or filter hides.
    std::optional<MacSession> selected() const { return m_selected; }
    QString selectedKey() const { return m_selected ? m_selected->conversationKey() : QString(); }
    bool filtering() const { return m_directory.filtering; }
    bool overviewHighlighted() const { return !m_selected && !m_directory.filtering; }
    QVariantList folders() const { return m_folders; }
    QVariantList inbox() const { return m_inbox; }
    bool sidebarInbox() const { return m_selected && !m_inbox.isEmpty(); }
    QString overviewTitle() const;
    QString overviewSubtitle() const;
    QVariantList sections() const { return m_sections; }
    // "" while sections are shown, else "error", "loading", "noMatches" or "noSessions".
    QString emptyState() const;
    QString snapshotErrorText() const;
    bool refreshBanner() const;

    Q_INVOKABLE void toggleFolder(const QString &folderId);
    Q_INVOKABLE void openSession(const QString &conversationKey);
    Q_INVOKABLE void showOverview();
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void review(const QString &decisionId);
    Q_INVOKABLE void openProjects();
    Q_INVOKABLE QString draft(const QString &conversationKey) const { return m_drafts.value(conversationKey); }
    Q_INVOKABLE void setDraft(const QString &conversationKey, const QString &text);

    // Folder ids as the views pass them: device and path joined by a line break.
    static QString folderId(const SessionDirectory::ProjectID &id);

signals:
    void queryChanged();
    void filterChanged();
    void changed();

private:
    void rebuild();
    void filtersChanged();
    void userChanged();
    QSet<QString> &collapseSet() { return m_directory.filtering ? m_collapsedMatches : m_collapsed; }
    const QSet<QString> &collapseSet() const { return m_directory.filtering ? m_collapsedMatches : m_collapsed; }
    QVariantMap overviewRow(const MacSession &session) const;

    QPointer<AppModel> m_model;
    QHash<QString, QString> m_drafts;
    QString m_query;
    std::optional<AssistantProvider> m_filter;
    QSet<QString> m_collapsed;
    QSet<QString> m_collapsedMatches;
    QString m_userId;

    SessionDirectory m_directory;
    std::optional<MacSession> m_selected;
    QVariantList m_folders;
    QVariantList m_inbox;
    QVariantList m_sections;
};

} // namespace marl
