#pragma once

#include "Chat/MarlChatAttachment.h"
#include "ChatPage/ChatTranscriptModel.h"
#include "ChatPage/ChatWorkspaceHosting.h"
#include "ChatViews/ChatPasteboard.h"
#include "Workspace/WorkspaceTerminalSession.h"
#include "Runtime/CancelToken.h"
#include "Workspace/MarlComputerTaskReference.h"
#include "Workspace/WorkspaceInspection.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace marl {

class AppModel;
class MarlChatStore;

// The home page's chat: the page's view state, the rules its pieces read, the transcript's rows,
// and the page's timed work (the chat list and the open chat's messages every 8 seconds, one due
// computer task every 5 seconds while the window is active, and the inspected workspace task).
// Everything it shows comes from AppModel and its chat store; it only reads them and calls them.
class ChatPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    // The page is on screen: a page kept made while another is shown polls no messages.
    // Of its own: `changed` re-reads every binding of the page.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
    Q_PROPERTY(double pageHeight READ pageHeight WRITE setPageHeight NOTIFY changed)
    Q_PROPERTY(bool composing READ composing WRITE setComposing NOTIFY composingChanged)
    Q_PROPERTY(bool followingReply READ followingReply WRITE setFollowingReply NOTIFY changed)
    Q_PROPERTY(bool showingInfo READ showingInfo WRITE setShowingInfo NOTIFY changed)
    Q_PROPERTY(bool showingMac READ showingMac WRITE setShowingMac NOTIFY changed)
    Q_PROPERTY(bool showingHistory READ showingHistory WRITE setShowingHistory NOTIFY changed)
    Q_PROPERTY(bool droppingAttachments READ droppingAttachments WRITE setDroppingAttachments NOTIFY changed)
    Q_PROPERTY(bool droppingIntoEditor READ droppingIntoEditor WRITE setDroppingIntoEditor NOTIFY changed)
    Q_PROPERTY(bool showingWorkspace READ showingWorkspace WRITE setShowingWorkspace NOTIFY changed)

    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool compactConnections READ compactConnections NOTIFY changed)
    Q_PROPERTY(bool inspectorColumnShown READ inspectorColumnShown NOTIFY changed)
    Q_PROPERTY(bool inspectorPopoverShown READ inspectorPopoverShown NOTIFY changed)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace NOTIFY changed)
    Q_PROPERTY(QString workspaceProject READ workspaceProject NOTIFY changed)
    Q_PROPERTY(bool terminalAvailable READ terminalAvailable NOTIFY changed)
    Q_PROPERTY(bool terminalVisible READ terminalVisible NOTIFY changed)
    Q_PROPERTY(bool drawerShown READ drawerShown NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool dropOverlayShown READ dropOverlayShown NOTIFY changed)
    Q_PROPERTY(QString linkColor READ linkColor NOTIFY changed)
    Q_PROPERTY(bool linkPulses READ linkPulses NOTIFY changed)
    Q_PROPERTY(int pendingDecisions READ pendingDecisions NOTIFY changed)
    Q_PROPERTY(marl::ChatTranscriptModel *transcript READ transcript CONSTANT)
    Q_PROPERTY(marl::WorkspaceInspection *inspection READ inspection CONSTANT)
    Q_PROPERTY(marl::WorkspaceTerminalSession *session READ session CONSTANT)
    Q_PROPERTY(QString terminalFolder READ terminalFolder NOTIFY changed)

public:
    explicit ChatPageModel(QObject *parent = nullptr);
    // With terminal pieces of the caller's (none: the workspace terminal's).
    ChatPageModel(std::unique_ptr<ChatTerminalTargets> targets, std::unique_ptr<ChatTerminal> terminal,
                  QObject *parent = nullptr);
    ~ChatPageModel() override;

    bool active() const { return m_active; }
    void setActive(bool value);
    bool shown() const { return m_shown; }
    void setShown(bool value);
    double pageWidth() const { return m_width; }
    void setPageWidth(double value);
    double pageHeight() const { return m_height; }
    void setPageHeight(double value);
    bool composing() const { return m_composing; }
    void setComposing(bool value);
    bool followingReply() const { return m_followingReply; }
    void setFollowingReply(bool value);
    bool showingInfo() const { return m_showingInfo; }
    void setShowingInfo(bool value);
    bool showingMac() const { return m_showingMac; }
    void setShowingMac(bool value);
    bool showingHistory() const { return m_showingHistory; }
    void setShowingHistory(bool value);
    bool droppingAttachments() const { return m_droppingAttachments; }
    void setDroppingAttachments(bool value);
    bool droppingIntoEditor() const { return m_droppingIntoEditor; }
    void setDroppingIntoEditor(bool value);
    bool showingWorkspace() const { return m_showingWorkspace; }
    void setShowingWorkspace(bool value);

    QString greeting() const;
    bool empty() const;
    bool compactConnections() const;
    bool inspectorColumnShown() const;
    bool inspectorPopoverShown() const;
    bool hasWorkspace() const { return workspaceReference().has_value(); }
    QString workspaceProject() const;
    bool terminalAvailable() const { return terminalTarget().has_value(); }
    bool terminalVisible() const { return m_terminal->visible(); }
    bool drawerShown() const;
    bool overLimit() const;
    bool sendEnabled() const;
    bool dropOverlayShown() const;
    QString linkColor() const;
    bool linkPulses() const;
    int pendingDecisions() const;
    ChatTranscriptModel *transcript() const { return m_transcript; }
    WorkspaceInspection *inspection() const { return m_inspection; }
    // The workspace terminal's session the drawer shows; none with terminal pieces of a caller's.
    WorkspaceTerminalSession *session() const { return m_session; }
    QString terminalFolder() const;

    std::optional<MarlComputerTaskReference> workspaceReference() const;
    std::optional<WorkspaceInspection::Scope> workspaceScope() const;
    std::optional<ChatTerminalTarget> terminalTarget() const;
    bool terminalMustStop() const;
    void openTerminal(const ChatTerminalTarget &target);
    ChatTerminal &terminal() const { return *m_terminal; }

    // Ctrl+N and the New chat buttons: nothing while a reply is being sent.
    Q_INVOKABLE void newChat();
    // A reply's words without its Markdown, for the screen reader's announcement.
    Q_INVOKABLE QString spokenText(const QString &markdown) const;
    // Return in the field: sends only what the store would send.
    Q_INVOKABLE void submit();
    // The send button and Ctrl+Return: stop while a reply streams, else send.
    Q_INVOKABLE void sendOrStop();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void refreshConversation();
    Q_INVOKABLE void loadEarlier();
    Q_INVOKABLE void reloadThreads();
    Q_INVOKABLE void moreThreads();
    Q_INVOKABLE void selectThread(const QString &id);
    Q_INVOKABLE void openSearch();
    // A link inside the transcript; answers what was done ("mac", "external", "ignored").
    Q_INVOKABLE QString activateLink(const QString &link);
    Q_INVOKABLE void copyReply(const QString &messageId);
    Q_INVOKABLE void openWorkspace(const QString &kind, const QString &taskId, const QString &provider);
    Q_INVOKABLE bool isCurrentWorkspace(const QString &kind, const QString &taskId, const QString &provider) const;
    // Files dropped on the chat column or pasted into the field; false leaves them to the field.
    Q_INVOKABLE bool attachFiles(const QList<QUrl> &files);
    // A paste into the field or a drop on the column: taken (files or an image to the store)
    // unless the store cannot take attachments now; then the field pastes the text form.
    Q_INVOKABLE bool takePaste(marl::ChatPasteboard *pasteboard);
    bool attachSources(const QList<MarlChatAttachment::Source> &sources);
    // The chooser: the context taken as it opens, then the files it answers with.
    Q_INVOKABLE QVariantMap beginChoosing();
    Q_INVOKABLE void chosen(const QList<QUrl> &files, const QVariantMap &context);
    Q_INVOKABLE void toggleTerminal();
    // The drawer's Restart: the same target again.
    Q_INVOKABLE void restartTerminal();

    static constexpr std::chrono::seconds messagePoll{8};
    static constexpr std::chrono::seconds activityPoll{5};

signals:
    void shownChanged();
    void changed();
    // Apart from `changed`: the composer's focus moves as a popover opens, inside the evaluation
    // of the binding that opened it, and a `changed` there would re-run that binding.
    void composingChanged();
    // The transcript scrolls to its tail.
    void scrollToTail();

private:
    AppModel &model() const;
    MarlChatStore &store() const;
    ChatInspectionView inspectionView() const { return ChatInspectionView::of(*m_inspection); }
    void follow();
    void restartMessagePoll();
    void restartActivityPoll();
    void selectionChanged();
    void checkTerminal();
    void refreshTranscript();

    static QCoro::Task<void> messageLoop(QPointer<ChatPageModel> self, CancelToken token);
    static QCoro::Task<void> activityLoop(QPointer<ChatPageModel> self, CancelToken token);

    std::unique_ptr<ChatTerminalTargets> m_targets;
    std::unique_ptr<ChatTerminal> m_terminal;
    ChatTranscriptModel *m_transcript = nullptr;
    WorkspaceInspection *m_inspection = nullptr;
    WorkspaceTerminalSession *m_session = nullptr;

    bool m_active = true;
    bool m_shown = true;
    double m_width = 0;
    double m_height = 0;
    bool m_composing = false;
    bool m_followingReply = true;
    bool m_showingInfo = false;
    bool m_showingMac = false;
    bool m_showingHistory = true;
    bool m_droppingAttachments = false;
    bool m_droppingIntoEditor = false;
    bool m_showingWorkspace = false;
    std::optional<MarlComputerTaskReference> m_workspaceChoice;

    QString m_selectedID;
    QString m_messagePollKey;
    QString m_activityPollKey;
    std::shared_ptr<CancelSource> m_messageJob;
    std::shared_ptr<CancelSource> m_activityJob;
};

} // namespace marl
