#pragma once

#include "Models/ProjectSummary.h"
#include "Runtime/CancelToken.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace marl {

class AppModel;

// The detail pane of one project folder: its header, the assistant buttons, the isolated-session
// menu, why nothing can start, its live sessions and the imported conversation being read. One per
// shown folder: the page builds a fresh pane (and model) for each.
class ProjectDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString displayPath READ displayPath NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool removeEnabled READ removeEnabled NOTIFY changed)
    // "Show in Files" is offered only when a file manager answers.
    Q_PROPERTY(bool revealAvailable READ revealAvailable CONSTANT)
    // Claude Code and Codex, in that order: provider, name, actionText, enabled.
    Q_PROPERTY(QVariantList assistants READ assistants NOTIFY changed)
    Q_PROPERTY(bool isolatedShown READ isolatedShown NOTIFY changed)
    Q_PROPERTY(bool isolatedEnabled READ isolatedEnabled NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    // The live sessions: key, title, stateLabel, provider, help.
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(int liveCount READ liveCount NOTIFY changed)
    // The signed-in user the history reader reads for ("" when nobody is signed in).
    Q_PROPERTY(QString historyOwner READ historyOwner NOTIFY changed)
    // The imported conversation being read ("" for none).
    Q_PROPERTY(QString selectedHistory READ selectedHistory WRITE setSelectedHistory NOTIFY selectedHistoryChanged)

public:
    explicit ProjectDetailModel(QObject *parent = nullptr);
    ProjectDetailModel(AppModel *model, QObject *parent);
    ~ProjectDetailModel() override;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool present() const { return m_project.has_value(); }
    QString name() const { return m_project ? m_project->name() : QString(); }
    QString displayPath() const;
    bool saved() const { return m_project && m_project->saved; }
    bool removeEnabled() const;
    bool revealAvailable() const { return m_revealAvailable; }
    QVariantList assistants() const { return m_assistants; }
    bool isolatedShown() const { return m_isolatedShown; }
    bool isolatedEnabled() const { return m_isolatedEnabled; }
    QString statusLine() const { return m_statusLine; }
    QVariantList sessions() const { return m_sessions; }
    int liveCount() const { return int(m_sessions.size()); }
    QString historyOwner() const;
    QString selectedHistory() const { return m_selectedHistory; }
    void setSelectedHistory(const QString &id);

    const std::optional<ProjectSummary> &project() const { return m_project; }
    // The start request still held (it may have finished).
    bool starting() const { return bool(m_starting); }

    // An assistant's button: opens the offered session, else starts a new one here.
    Q_INVOKABLE void pressAssistant(const QString &provider);
    // Starts a session; a start still running is cancelled first.
    Q_INVOKABLE void start(const QString &provider, bool isolated);
    Q_INVOKABLE void openSession(const QString &conversationKey);
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void remove();
    // The pane went away: a start still running is cancelled.
    Q_INVOKABLE void disappeared();

signals:
    void pathChanged();
    void changed();
    void selectedHistoryChanged();
    // Open this session's conversation on the projects page.
    void showConversation(const QString &conversationKey);

private:
    void rebuild();

    QPointer<AppModel> m_model;
    QString m_path;
    QString m_selectedHistory;
    bool m_revealAvailable = false;
    std::unique_ptr<CancelSource> m_starting;
    // Whether the folder is still there is read from the disk: its removal redraws the pane.
    QFileSystemWatcher m_folderWatch;

    std::optional<ProjectSummary> m_project;
    QList<MacSession> m_live;
    QList<std::optional<MacSession>> m_offered; // claude, codex
    QVariantList m_assistants;
    QVariantList m_sessions;
    bool m_isolatedShown = false;
    bool m_isolatedEnabled = false;
    QString m_statusLine;
};

} // namespace marl
