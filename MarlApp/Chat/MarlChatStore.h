#pragma once

#include "Analytics/MacAnalyticsEvent.h"
#include "Chat/MarlChatAttachment.h"
#include "Chat/MarlChatMessage.h"
#include "Chat/MarlChatSend.h"
#include "Chat/MarlChatServing.h"
#include "Chat/MarlChatThread.h"
#include "Chat/MarlNotePreview.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Workspace/MarlComputerTaskFeed.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

// The application's one chat state (QML: AppModel.chat): the user's threads, the open chat's
// messages, composer text and attachments, the saved drafts of the other chats of this run, the
// reply in flight, the activity of the computer tasks that replies show, and note previews.
//
// Main thread only. Every job copies the tokens it depends on before it waits (`generation`, the
// account; `selection`, the open chat; `activityRequest`, the task-activity read; an
// AttachmentContext) and writes its result only while they still match, so a late answer for an
// account or a chat that is no longer current changes nothing. Nothing is written to disk.
//
// Observed fields notify through their own signal and `changed()` when their value really changes;
// `retryBody`, `drafts` and `taskFeeds` notify on every write. `allThreads` notifies when the
// list of chats really changes (the sidebar's rows are made again from it); the other derived
// values (`title`, `canSend`, `canRetry`, `canAttach`, `canChoose`) notify with `changed()`.
class MarlChatStore final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat store is AppModel.chat.")
    Q_PROPERTY(QVariantList serverThreads READ serverThreadValues NOTIFY serverThreadsChanged)
    Q_PROPERTY(QVariantList allThreads READ allThreadValues NOTIFY allThreadsChanged)
    Q_PROPERTY(QVariantList messages READ messageValues NOTIFY messagesChanged)
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(bool hasMoreThreads READ hasMoreThreads NOTIFY nextCursorChanged)
    Q_PROPERTY(bool loadingThreads READ loadingThreads NOTIFY loadingThreadsChanged)
    Q_PROPERTY(bool loadingMessages READ loadingMessages NOTIFY loadingMessagesChanged)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY hasOlderChanged)
    Q_PROPERTY(bool historyReady READ historyReady NOTIFY historyReadyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(bool taskControlBusy READ taskControlBusy NOTIFY taskControlBusyChanged)
    Q_PROPERTY(QVariantMap taskControlErrors READ taskControlErrorValues NOTIFY taskControlErrorsChanged)
    Q_PROPERTY(QString listError READ listErrorText NOTIFY listErrorChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QVariantList attachments READ attachmentValues NOTIFY attachmentsChanged)
    Q_PROPERTY(bool preparingAttachments READ preparingAttachments NOTIFY preparingAttachmentsChanged)
    Q_PROPERTY(QString attachmentError READ attachmentErrorText NOTIFY attachmentErrorChanged)
    Q_PROPERTY(bool selectedIsLocal READ selectedIsLocal NOTIFY selectedIsLocalChanged)
    Q_PROPERTY(bool hasRetryBody READ hasRetryBody NOTIFY retryBodyChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
    Q_PROPERTY(QStringList supportedTypes READ supportedTypes CONSTANT)

public:
    // The saved state of a chat that is not open.
    struct Draft {
        QString text;
        QList<MarlChatAttachment> attachments;
        std::optional<MarlChatSend> retryBody;
        std::optional<QString> assistantID;
        QList<MarlChatMessage> pendingMessages;
        std::optional<QString> error;
        bool local = true;
        QDateTime editedAt;
        bool operator==(const Draft &) const = default;
    };

    // Taken when the user starts adding attachments: a result is applied only to that chat, and
    // reported only under that analytics context.
    struct AttachmentContext {
        QUuid selection;
        QUuid analytics;
        bool operator==(const AttachmentContext &) const = default;
    };

    struct Analytics {
        std::function<QUuid()> context;
        std::function<void(MacAnalyticsEvent, const MacAnalyticsProperties &)> capture;
    };

    MarlChatStore(MarlChatServing &client, Clock &clock, Analytics analytics, QObject *parent = nullptr);
    ~MarlChatStore() override;

    // ---- state and lifecycle ----
    void reset(const std::optional<QString> &owner);
    void clearTaskActivity();
    void clearNotePreviews();

    // This computer's device id (installed by the application model) and the update gate
    // (installed by the application delegate).
    std::function<std::optional<QString>()> currentDeviceID = [] { return std::optional<QString>(); };
    std::function<bool()> allowsNewWork = [] { return true; };

    QList<MarlChatThread> allThreads() const;
    QString title() const;
    bool canSend() const;
    bool canRetry() const;
    bool canAttach() const;
    bool canChoose() const;
    AttachmentContext attachmentContext() const;

    void addAttachments(const QList<MarlChatAttachment::Source> &sources, const AttachmentContext &context);
    Q_INVOKABLE void removeAttachment(const QString &id);
    Q_INVOKABLE void cancelAttachmentPreparation();
    Q_INVOKABLE void dismissAttachmentError() { setAttachmentError(std::nullopt); }
    // The file chooser's and a drop's files, with the context taken when the chooser opened.
    Q_INVOKABLE QVariantMap beginAttaching() const;
    Q_INVOKABLE void addFiles(const QList<QUrl> &files, const QVariantMap &context);

    // ---- selection, history and thread paging ----
    Q_INVOKABLE void newChat();
    void newChat(const QList<MarlChatAttachment::Source> &sources);
    QCoro::Task<void> select(MarlChatThread thread, bool fromSearch);
    QCoro::Task<void> refreshMessages(bool older);
    // The newest page fetched in the background (the open chat's poll, the reload after a reply):
    // `loadingMessages` stays as it is, nothing shows it, and a load asked for meanwhile replaces
    // it.
    QCoro::Task<void> pollMessages();
    QCoro::Task<void> refreshThreads(bool more);
    // The first page of chats fetched in the background (after a reply): `loadingThreads` stays
    // as it is; a refresh asked for meanwhile replaces it.
    QCoro::Task<void> pollThreads();
    // The token reaches the service's request: a cancelled search stops its request too.
    QCoro::Task<Result<MarlChatPage>> searchThreads(QString query, std::optional<QString> cursor, CancelToken token = {});
    Q_INVOKABLE void selectThread(const QString &id, bool fromSearch = false);
    // The text shown for an error.
    static QString message(const Error &error);
    // The shown list once the newest page has arrived: the page replaces what it holds (by id or
    // client id), and only older or not yet sent messages are kept beside it. `olderKept`: one
    // older than the page was kept.
    static QList<MarlChatMessage> mergedWithNewest(const QList<MarlChatMessage> &shown, const QList<MarlChatMessage> &page,
                                                   bool *olderKept = nullptr);
    // The page holds the user's message of this client id followed by its whole reply.
    static bool answeredOnPage(const QList<MarlChatMessage> &page, const QString &clientMessageId);

    // ---- sending and streaming ----
    Q_INVOKABLE void send();
    void begin(MarlChatSend body, bool retrying);
    // Retry of the failed send: the same body, its clientMessageId included.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void discardFailedReply();
    static MacAnalyticsValue failureCategory(const Error &error);

    // ---- note previews and choices ----
    // `caller` stands for the card that asked: when it is cancelled the read is abandoned.
    QCoro::Task<void> previewNote(QString id, CancelToken caller = {});
    void choose(const MarlChatNoteReference &note);
    Q_INVOKABLE void loadNotePreview(const QString &id);
    Q_INVOKABLE void abandonNotePreview(const QString &id);
    // A choice in the views' form (MarlChatNoteReference::toVariant).
    Q_INVOKABLE void chooseNoteReference(const QVariantMap &note);

    // ---- computer-task control and activity ----
    QCoro::Task<void> refreshTaskActivity(std::optional<MarlComputerTaskReference> reference = std::nullopt,
                                          CancelToken caller = {});
    QCoro::Task<void> controlTask(MarlComputerTaskReference reference, MarlComputerTaskAction action);
    // The tasks of the open chat, newest message first, workspace tasks left out.
    QList<MarlComputerTaskReference> openChatTasks() const;

    // ---- observed fields ----
    const QList<MarlChatThread> &serverThreads() const { return m_serverThreads; }
    const QList<MarlChatMessage> &messages() const { return m_messages; }
    QString selectedID() const { return m_selectedID; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    bool hasMoreThreads() const { return m_nextCursor.has_value(); }
    bool loadingThreads() const { return m_loadingThreads; }
    bool loadingMessages() const { return m_loadingMessages; }
    // A background fetch of the newest page (pollMessages()) is under way; nothing shows it.
    bool pollingMessages() const { return m_pollingMessages; }
    bool pollingThreads() const { return m_pollingThreads; }
    // True while `messagesChanged` says only that a streaming reply's text grew (nothing else of
    // the chat changed; `changed` is not emitted for it).
    bool streamingText() const { return m_streamingText; }
    bool hasOlder() const { return m_hasOlder; }
    bool historyReady() const { return m_historyReady; }
    // While another chat is being opened: its fields change one by one and `changed()` comes
    // once at the end, so what is worked out from all of them is worked out once.
    bool openingSelection() const { return m_openingSelection; }
    bool sending() const { return m_sending; }
    QString activity() const { return m_activity; }
    const QHash<QString, MarlComputerTaskFeed> &taskFeeds() const { return m_taskFeeds; }
    bool taskControlBusy() const { return m_taskControlBusy; }
    const QHash<QString, QString> &taskControlErrors() const { return m_taskControlErrors; }
    const std::optional<QString> &listError() const { return m_listError; }
    const std::optional<QString> &error() const { return m_error; }
    QString draft() const { return m_draft; }
    void setDraft(const QString &text);
    const QList<MarlChatAttachment> &attachments() const { return m_attachments; }
    bool preparingAttachments() const { return m_preparingAttachments; }
    const std::optional<QString> &attachmentError() const { return m_attachmentError; }
    const std::optional<MarlChatSend> &retryBody() const { return m_retryBody; }
    bool hasRetryBody() const { return m_retryBody.has_value(); }
    const QHash<QString, Draft> &drafts() const { return m_drafts; }
    bool selectedIsLocal() const { return m_selectedIsLocal; }
    const QHash<QString, MarlNotePreview> &notePreviews() const { return m_notePreviews; }
    Q_INVOKABLE QVariantMap notePreview(const QString &id) const;

    // ---- plain fields, for the views' models and tests ----
    const std::optional<QString> &owner() const { return m_owner; }
    const QUuid &generation() const { return m_generation; }
    const QUuid &selection() const { return m_selection; }
    const std::optional<QString> &assistantID() const { return m_assistantID; }
    bool noteLoading(const QString &id) const { return m_noteLoads.contains(id); }
    bool activityReading() const { return bool(m_activityTask); }

    // The views' forms of the lists.
    QVariantList serverThreadValues() const;
    QVariantList allThreadValues() const;
    QVariantList messageValues() const;
    QVariantList attachmentValues() const;
    QVariantMap taskControlErrorValues() const;
    QString listErrorText() const { return m_listError.value_or(QString()); }
    QString errorText() const { return m_error.value_or(QString()); }
    QString attachmentErrorText() const { return m_attachmentError.value_or(QString()); }
    QStringList supportedTypes() const { return MarlChatAttachment::supportedTypes(); }

    static inline const QString thinking = QStringLiteral("Thinking\u2026");
    static inline const QString attachmentLimit = QStringLiteral("You can attach up to three files per message.");
    static inline const QString stoppedReply = QStringLiteral("Reply stopped. Refresh to check the saved response.");
    static inline const QString chatGoneMovedDraft =
        QStringLiteral("This chat no longer exists. Your unsent message was moved to a new chat.");
    static inline const QString attachmentsOnly = QStringLiteral("Please review these attachments.");
    static inline const QString requestChanged = QStringLiteral("This request changed. Review the latest task status.");
    static inline const QString controlNotConfirmed =
        QStringLiteral("The task control was not confirmed. Refresh its status before trying again.");

signals:
    void changed();
    void serverThreadsChanged();
    void messagesChanged();
    void allThreadsChanged();
    void selectedIDChanged();
    void nextCursorChanged();
    void loadingThreadsChanged();
    void loadingMessagesChanged();
    void hasOlderChanged();
    void historyReadyChanged();
    void sendingChanged();
    void activityChanged();
    void taskFeedsChanged();
    void taskControlBusyChanged();
    void taskControlErrorsChanged();
    void listErrorChanged();
    void errorChanged();
    void draftChanged();
    void attachmentsChanged();
    void preparingAttachmentsChanged();
    void attachmentErrorChanged();
    void retryBodyChanged();
    void draftsChanged();
    void selectedIsLocalChanged();
    void notePreviewsChanged();

private:
    struct Attempt {
        MacAnalyticsValue action;
        std::chrono::milliseconds start;
        QUuid context;
    };
    using Job = std::shared_ptr<CancelSource>;

    // Observed-field writes.
    template<typename T>
    void write(T &field, T value, void (MarlChatStore::*signal)());
    template<typename T>
    void writeAlways(T &field, T value, void (MarlChatStore::*signal)());
    void setServerThreads(QList<MarlChatThread> v)
    {
        write(m_serverThreads, std::move(v), &MarlChatStore::serverThreadsChanged);
        updateAllThreads();
    }
    void setMessages(QList<MarlChatMessage> v) { write(m_messages, std::move(v), &MarlChatStore::messagesChanged); }
    // A streamed piece of text: the reply's text is all that changed.
    void setStreamedText(QList<MarlChatMessage> v)
    {
        m_messages = std::move(v);
        m_streamingText = true;
        emit messagesChanged();
        m_streamingText = false;
    }
    void setSelectedID(QString v) { write(m_selectedID, std::move(v), &MarlChatStore::selectedIDChanged); }
    void setNextCursor(std::optional<QString> v) { write(m_nextCursor, std::move(v), &MarlChatStore::nextCursorChanged); }
    void setLoadingThreads(bool v) { write(m_loadingThreads, v, &MarlChatStore::loadingThreadsChanged); }
    void setLoadingMessages(bool v) { write(m_loadingMessages, v, &MarlChatStore::loadingMessagesChanged); }
    void setHasOlder(bool v) { write(m_hasOlder, v, &MarlChatStore::hasOlderChanged); }
    void setHistoryReady(bool v) { write(m_historyReady, v, &MarlChatStore::historyReadyChanged); }
    void setSending(bool v) { write(m_sending, v, &MarlChatStore::sendingChanged); }
    void setActivity(QString v) { write(m_activity, std::move(v), &MarlChatStore::activityChanged); }
    void setTaskFeeds(QHash<QString, MarlComputerTaskFeed> v) { writeAlways(m_taskFeeds, std::move(v), &MarlChatStore::taskFeedsChanged); }
    void setTaskControlBusy(bool v) { write(m_taskControlBusy, v, &MarlChatStore::taskControlBusyChanged); }
    void setTaskControlErrors(QHash<QString, QString> v) { write(m_taskControlErrors, std::move(v), &MarlChatStore::taskControlErrorsChanged); }
    void setListError(std::optional<QString> v) { write(m_listError, std::move(v), &MarlChatStore::listErrorChanged); }
    void setError(std::optional<QString> v) { write(m_error, std::move(v), &MarlChatStore::errorChanged); }
    void setAttachments(QList<MarlChatAttachment> v) { write(m_attachments, std::move(v), &MarlChatStore::attachmentsChanged); }
    void setPreparingAttachments(bool v) { write(m_preparingAttachments, v, &MarlChatStore::preparingAttachmentsChanged); }
    void setAttachmentError(std::optional<QString> v) { write(m_attachmentError, std::move(v), &MarlChatStore::attachmentErrorChanged); }
    void setRetryBody(std::optional<MarlChatSend> v) { writeAlways(m_retryBody, std::move(v), &MarlChatStore::retryBodyChanged); }
    void setDrafts(QHash<QString, Draft> v)
    {
        writeAlways(m_drafts, std::move(v), &MarlChatStore::draftsChanged);
        updateAllThreads();
    }
    void updateAllThreads();
    void setSelectedIsLocal(bool v) { write(m_selectedIsLocal, v, &MarlChatStore::selectedIsLocalChanged); }
    void setNotePreviews(QHash<QString, MarlNotePreview> v) { write(m_notePreviews, std::move(v), &MarlChatStore::notePreviewsChanged); }
    void setFeed(const QString &key, MarlComputerTaskFeed feed);

    QList<std::pair<QString, Draft>> localDrafts() const;
    QList<MarlChatThread> localDraftThreads() const;
    void rememberSelection();
    void openSelection(const QString &id, bool local);
    void removeDraft(const QString &id);
    void capture(MacAnalyticsEvent event, MacAnalyticsProperties properties);
    QUuid analyticsContext() const;
    void recordSendResult(MacAnalyticsValue outcome, std::optional<MacAnalyticsValue> reason);
    void receive(const MarlChatEvent &event, const QUuid &epoch, const QUuid &view, const QString &clientID);
    MarlChatServing::Receiver receiver(QUuid epoch, QUuid view, QString clientID);
    MarlChatSend makeBody(QString text, std::optional<QList<MarlChatAttachment>> attachments,
                          std::optional<MarlChatSend::NoteSelection> note) const;
    static MarlChatMessage pendingMessage(const MarlChatSend &body);
    void reportControl(const QUuid &context, MacAnalyticsValue action, MacAnalyticsValue outcome);

    static QCoro::Task<void> prepareAttachments(QPointer<MarlChatStore> self, Job task, AttachmentContext context,
                                                QFuture<Result<QList<MarlChatAttachment>>> preparation);
    static QCoro::Task<void> loadMessagesTask(QPointer<MarlChatStore> self, bool older, bool quiet);
    static QCoro::Task<void> loadThreadsTask(QPointer<MarlChatStore> self, bool more, bool quiet);
    static QCoro::Task<Result<MarlChatPage>> searchTask(QPointer<MarlChatStore> self, QString query, std::optional<QString> cursor,
                                                        CancelToken token);
    static QCoro::Task<void> selectTask(QPointer<MarlChatStore> self, MarlChatThread thread, bool fromSearch);
    static QCoro::Task<void> sendTask(QPointer<MarlChatStore> self, Job task, QUuid epoch, QUuid view, QString thread,
                                      MarlChatSend body, MarlChatServing::Receiver receive);
    static QCoro::Task<void> previewTask(QPointer<MarlChatStore> self, QString id, CancelToken caller);
    static QCoro::Task<void> activityTask(QPointer<MarlChatStore> self, std::optional<MarlComputerTaskReference> reference,
                                          CancelToken caller);
    static QCoro::Task<void> controlTaskJob(QPointer<MarlChatStore> self, MarlComputerTaskReference reference,
                                            MarlComputerTaskAction action);

    MarlChatServing &m_client;
    Clock &m_clock;
    Analytics m_analytics;

    QList<MarlChatThread> m_serverThreads;
    QList<MarlChatMessage> m_messages;
    QString m_selectedID;
    std::optional<QString> m_nextCursor;
    bool m_loadingThreads = false;
    bool m_loadingMessages = false;
    bool m_pollingMessages = false;
    bool m_pollingThreads = false;
    bool m_streamingText = false;
    QList<MarlChatThread> m_allThreads; // as last announced
    bool m_hasOlder = false;
    bool m_historyReady = true;
    bool m_openingSelection = false;
    bool m_sending = false;
    QString m_activity = thinking;
    QHash<QString, MarlComputerTaskFeed> m_taskFeeds;
    bool m_taskControlBusy = false;
    QHash<QString, QString> m_taskControlErrors;
    std::optional<QString> m_listError;
    std::optional<QString> m_error;
    QString m_draft;
    QList<MarlChatAttachment> m_attachments;
    bool m_preparingAttachments = false;
    std::optional<QString> m_attachmentError;
    std::optional<QString> m_owner;
    QUuid m_generation;
    QUuid m_selection;
    Job m_listTask;
    Job m_historyTask;
    Job m_sendTask;
    std::optional<MarlChatSend> m_retryBody;
    std::optional<QString> m_assistantID;
    QHash<QString, Draft> m_drafts;
    bool m_selectedIsLocal = true;
    Job m_attachmentTask;
    Job m_activityTask;
    QUuid m_activityRequest;
    std::optional<Attempt> m_analyticsAttempt;
    QHash<QString, MarlNotePreview> m_notePreviews;
    QHash<QString, Job> m_noteLoads;
    // Ends the busy state of the control that took it, whatever happened to the open chat since.
    QUuid m_controlToken;
    QHash<QString, Job> m_previewCallers;
};

template<typename T>
inline void MarlChatStore::write(T &field, T value, void (MarlChatStore::*signal)())
{
    if (field == value)
        return;
    field = std::move(value);
    emit(this->*signal)();
    if (!m_openingSelection)
        emit changed();
}

template<typename T>
inline void MarlChatStore::writeAlways(T &field, T value, void (MarlChatStore::*signal)())
{
    field = std::move(value);
    emit(this->*signal)();
    if (!m_openingSelection)
        emit changed();
}

} // namespace marl
