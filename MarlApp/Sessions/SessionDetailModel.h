#pragma once

#include "Components/KeyListModel.h"
#include "Models/AssistantConversationState.h"
#include "Models/MacSession.h"
#include "Sessions/DraftBook.h"
#include "Sessions/SessionsPageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// What the detail pane of one session shows: its header, the folder-approval hint, and which body
// applies (live conversation, read view, the inbox cards alone, or the waiting view). While the
// socket carries the session it also drives the live conversation: the follow-up composer, the
// decision shelf and Stop.
class SessionDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString conversationKey READ conversationKey WRITE setConversationKey NOTIFY changed)
    Q_PROPERTY(QString projectPath READ projectPath WRITE setProjectPath NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString provider READ provider NOTIFY changed)
    Q_PROPERTY(QString assistantName READ assistantName NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool awaitingReply READ awaitingReply NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY changed)
    Q_PROPERTY(QString trustHint READ trustHint NOTIFY changed)
    Q_PROPERTY(bool canReveal READ canReveal NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QStringList decisions READ decisions NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
    // The host page that keeps each session's unsent follow-up; without one the pane keeps it.
    Q_PROPERTY(marl::SessionsPageModel *page READ page WRITE setPage NOTIFY draftChanged)
    // Or any other keeper of unsent follow-ups (the projects page); it takes precedence.
    Q_PROPERTY(marl::DraftBook *drafts READ drafts WRITE setDrafts NOTIFY draftChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendEnabledChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QStringList shelfDecisions READ shelfDecisions NOTIFY changed)
    // The same ids as rows that keep their cards while other decisions come and go.
    Q_PROPERTY(QAbstractItemModel *shelf READ shelf CONSTANT)
    // The inbox cards by decision id, kept per id so a card being written in survives list changes.
    Q_PROPERTY(QAbstractItemModel *inbox READ inbox CONSTANT)
    Q_PROPERTY(bool stopVisible READ stopVisible NOTIFY changed)
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)
    Q_PROPERTY(QString stopLabel READ stopLabel NOTIFY changed)

public:
    explicit SessionDetailModel(QObject *parent = nullptr);
    SessionDetailModel(AppModel *model, QObject *parent);

    QString conversationKey() const { return m_key; }
    void setConversationKey(const QString &key);
    QString projectPath() const { return m_projectPath.value_or(QString()); }
    void setProjectPath(const QString &path);

    std::optional<MacSession> session() const { return m_session; }
    bool present() const { return m_session.has_value(); }
    QString title() const;
    // Assistant, folder (kept even when empty) and, when known, the model, joined by " · ".
    QString subtitle() const;
    QString provider() const;
    // The assistant's name, as a screen reader hears the author of its messages ("Claude").
    QString assistantName() const;
    QString state() const;
    bool awaitingReply() const;
    bool live() const;
    bool hasChanges() const { return m_session && m_session->workspaceCwd(); }
    QString trustHint() const;
    // The session runs on this computer.
    bool canReveal() const;
    // "live", "read", "inbox" or "waiting".
    QString body() const;
    QStringList decisions() const { return m_decisions; }
    bool opening() const;
    QString waitingText() const;

    SessionsPageModel *page() const { return m_page; }
    void setPage(SessionsPageModel *page);
    DraftBook *drafts() const { return m_drafts; }
    void setDrafts(DraftBook *drafts);
    QString draft() const;
    void setDraft(const QString &text);
    // The composer takes text: the conversation can send right now.
    bool canSend() const;
    // The send button: the conversation can send and the draft is not blank.
    bool sendEnabled() const;
    QString placeholder() const;
    static QString placeholder(const AssistantConversationState &state, AssistantProvider provider);
    // Ids of the live conversation's open decisions; the composer gives way to them.
    QStringList shelfDecisions() const;
    QAbstractItemModel *shelf() const { return m_shelf; }
    QAbstractItemModel *inbox() const { return m_inbox; }
    bool stopVisible() const;
    bool stopping() const;
    QString stopLabel() const;

    // Sends the draft as written (the application model refuses blank text); the draft is
    // cleared only when the message went out.
    Q_INVOKABLE bool send();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void tryAgain();
    // Opens the session's folder in the file manager when it is an existing folder here.
    Q_INVOKABLE bool reveal();
    // The header's "Changes" was pressed (the pane then shows the coding-changes sheet).
    Q_INVOKABLE void viewChanges();

signals:
    void changed();
    void draftChanged();
    void sendEnabledChanged();

private:
    void rebuild();

    QPointer<AppModel> m_model;
    QString m_key;
    std::optional<QString> m_projectPath;
    std::optional<MacSession> m_session;
    QStringList m_decisions;
    AssistantConversationState m_conversation;
    QPointer<SessionsPageModel> m_page;
    QPointer<DraftBook> m_drafts;
    QString m_draft;
    KeyListModel *m_shelf = nullptr;
    KeyListModel *m_inbox = nullptr;
};

} // namespace marl
