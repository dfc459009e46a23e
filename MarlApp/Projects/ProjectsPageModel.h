#pragma once

#include "Models/ProjectSummary.h"
#include "Sessions/DraftBook.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// The projects page's own state (search, the picked folder, unsent follow-ups) and what its list
// column draws, worked out afresh from the application model on every change. One per page: the
// shell makes the page anew each time it is shown, so the state goes with it.
class ProjectsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The folder the user picked ("" for none); the list shows `selectedProject`.
    Q_PROPERTY(QString selectedPath READ selectedPath WRITE setSelectedPath NOTIFY selectedPathChanged)
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY changed)
    Q_PROPERTY(bool noMatches READ noMatches NOTIFY changed)
    Q_PROPERTY(QString selectedProject READ selectedProject NOTIFY changed)
    // The rows change only when what they show does, so their delegates stay.
    Q_PROPERTY(QVariantList runningRows READ runningRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList otherRows READ otherRows NOTIFY rowsChanged)
    Q_PROPERTY(QString runningHeader READ runningHeader NOTIFY changed)
    Q_PROPERTY(QString otherHeader READ otherHeader NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    // The conversation on screen instead of the directory ("" while the directory shows).
    Q_PROPERTY(QString conversationKey READ conversationKey NOTIFY changed)
    Q_PROPERTY(QString conversationPath READ conversationPath NOTIFY changed)
    Q_PROPERTY(QString conversationName READ conversationName NOTIFY changed)
    Q_PROPERTY(marl::DraftBook *drafts READ drafts CONSTANT)
    // Folders are added through the desktop's chooser; without one the page asks with its own
    // dialog, one folder at a time.
    Q_PROPERTY(bool desktopChooser READ desktopChooser CONSTANT)

public:
    explicit ProjectsPageModel(QObject *parent = nullptr);
    ProjectsPageModel(AppModel *model, QObject *parent);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString selectedPath() const { return m_selectedPath.value_or(QString()); }
    void setSelectedPath(const QString &path);
    bool hasProjects() const { return !m_projects.isEmpty(); }
    bool noMatches() const { return m_filtered.isEmpty(); }
    QString selectedProject() const { return m_selected ? m_selected->path : QString(); }
    QVariantList runningRows() const { return m_runningRows; }
    QVariantList otherRows() const { return m_otherRows; }
    QString runningHeader() const;
    QString otherHeader() const;
    QString footer() const;
    QString conversationKey() const { return m_conversation ? m_conversation->conversationKey() : QString(); }
    QString conversationPath() const { return m_conversation ? *m_conversationPath : QString(); }
    QString conversationName() const;
    DraftBook *drafts() const { return m_drafts; }
    bool desktopChooser() const { return m_desktopChooser; }

    const QList<ProjectSummary> &filtered() const { return m_filtered; }

    // The list's choice of a row.
    Q_INVOKABLE void choose(const QString &path);
    // Fills an empty choice with the first project, each time the directory appears.
    Q_INVOKABLE void directoryAppeared();
    // Opens one of the project's sessions in place of the directory.
    Q_INVOKABLE void showConversation(const QString &conversationKey, const QString &path);
    // Back from a conversation to its folder.
    Q_INVOKABLE void back();
    // The desktop's folder chooser, several at once; the page's own dialog hands its folder to
    // foldersChosen, and chooserFailed asks the page for it.
    Q_INVOKABLE void addFolders();
    Q_INVOKABLE void foldersChosen(const QStringList &folders);
    Q_INVOKABLE void folderChosen(const QUrl &folder) { foldersChosen({folder.toString()}); }
    // Moves the choice up or down the listed folders (the arrow keys).
    Q_INVOKABLE void step(int by);

signals:
    void queryChanged();
    void selectedPathChanged();
    void rowsChanged();
    void changed();
    // The desktop chooser could not be asked: the page opens its own dialog instead.
    void chooserFailed();

private:
    void rebuild();
    void userChanged();
    QVariantMap row(const ProjectSummary &project) const;

    QPointer<AppModel> m_model;
    DraftBook *m_drafts = nullptr;
    QString m_query;
    std::optional<QString> m_selectedPath;
    QString m_userId;
    bool m_desktopChooser = false;

    QList<ProjectSummary> m_projects;
    QList<ProjectSummary> m_filtered;
    std::optional<ProjectSummary> m_selected;
    qsizetype m_runningCount = 0;
    QVariantList m_runningRows;
    QVariantList m_otherRows;
    std::optional<MacSession> m_conversation;
    std::optional<QString> m_conversationPath;
};

} // namespace marl
