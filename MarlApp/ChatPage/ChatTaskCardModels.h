/*
 * Declares two objects that QML creates and feeds with a task reference of kind, taskId and
 * provider, and that answer with ready-made values for a card to bind to. The computer-task card
 * keeps little more than the reference and its folded state, and asks the chat store for the rest.
 * The workspace-task card reads from an inspection instead, and so also takes the page and keeps a
 * local inspection and a cancellable loop. Its signals are split: referenceChanged announces the
 * inputs, changed the values derived from them.
 */
#pragma once

#include "ChatPage/ChatPageRules.h"
#include "ChatPage/WorkspaceCardPresentation.h"
#include "Runtime/CancelToken.h"
#include "Workspace/MarlComputerTaskReference.h"
#include "Workspace/WorkspaceInspection.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace marl {

class AppModel;
class ChatPageModel;
class MarlChatStore;

// A computer-task card: the rows of what the chat store last read of one task, and its controls.
// It never polls; the page does, and Refresh asks for one read at once.
class ComputerTaskCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind MEMBER m_kind NOTIFY changed)
    Q_PROPERTY(QString taskId MEMBER m_taskId NOTIFY changed)
    Q_PROPERTY(QString provider MEMBER m_provider NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(QVariantMap rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit ComputerTaskCardModel(QObject *parent = nullptr);

    bool expanded() const { return m_expanded; }
    QVariantMap rows() const;
    QVariantList items() const;
    chatPage::TaskCardRows cardRows() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void approve() { decide(true); }
    Q_INVOKABLE void deny() { decide(false); }
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleExpanded();

signals:
    void changed();

private:
    // Built from the three members on each call, so a write from QML takes effect at the next use
    // with nothing to invalidate.
    MarlComputerTaskReference reference() const { return {m_kind, m_taskId, m_provider}; }
    MarlComputerTaskFeed feed() const;
    void decide(bool approve);
    MarlChatStore &store() const;

    // QML writes these three directly, one at a time, and no setter runs. Between two writes the
    // reference can mix a new kind with an old taskId.
    QString m_kind;
    QString m_taskId;
    QString m_provider;
    // QML can read this but not assign it, as the property has no WRITE; toggleExpanded is the way
    // in.
    bool m_expanded = false;
};

// A workspace-task card: the task as an inspection shows it, the page's own while the page's
// inspector shows this task, else the card's, read on showing and every 45 seconds in the
// foreground.
class WorkspaceTaskCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind MEMBER m_kind NOTIFY referenceChanged)
    Q_PROPERTY(QString taskId MEMBER m_taskId NOTIFY referenceChanged)
    Q_PROPERTY(QString provider MEMBER m_provider NOTIFY referenceChanged)
    Q_PROPERTY(marl::ChatPageModel *page READ page WRITE setPage NOTIFY referenceChanged)
    Q_PROPERTY(bool shared READ shared NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString headerLabel READ headerLabel NOTIFY changed)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
    Q_PROPERTY(QString headerTone READ headerTone NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString revisionLine READ revisionLine NOTIFY changed)
    Q_PROPERTY(QVariantList credits READ credits NOTIFY changed)
    Q_PROPERTY(QString detail READ detailText NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)

public:
    explicit WorkspaceTaskCardModel(QObject *parent = nullptr);
    ~WorkspaceTaskCardModel() override;

    ChatPageModel *page() const { return m_page; }
    void setPage(ChatPageModel *page);
    bool shared() const;
    QString title() const;
    QString headerLabel() const { return header().label; }
    QString headerSymbol() const { return header().symbol; }
    QString headerTone() const;
    // QML sees a missing error as an empty string, so the two cannot be told apart there.
    QString errorText() const { return shownError().value_or(QString()); }
    QString revisionLine() const;
    QVariantList credits() const;
    QString detailText() const;
    QString actionText() const;
    bool refreshEnabled() const;

    std::optional<WorkspaceInspection::Scope> scope() const;
    WorkspaceInspection &inspection() const;
    // Dereferences m_local, which starts as null, so it must be set before the first call.
    WorkspaceInspection &localInspection() const { return *m_local; }
    std::optional<WorkspaceTask> shownTask() const;
    std::optional<QString> shownError() const;
    workspaceCard::Header header() const;

    Q_INVOKABLE void refresh();

signals:
    // The derived properties are not notified by this signal. A new reference or page reaches
    // their bindings once changed is emitted too.
    void referenceChanged();
    void changed();

private:
    AppModel &model() const;
    bool shows() const;
    void restart();
    // Static, with a QPointer instead of this, because a suspended coroutine can outlast the card.
    // After each suspension self has to be tested again before use.
    static QCoro::Task<void> loop(QPointer<WorkspaceTaskCardModel> self, CancelToken token);

    QString m_kind;
    QString m_taskId;
    QString m_provider;
    // Not owned: it turns null when the page is destroyed, and page() then returns null.
    QPointer<ChatPageModel> m_page;
    WorkspaceInspection *m_local = nullptr;
    std::optional<WorkspaceInspection::ViewContext> m_context;
    std::shared_ptr<CancelSource> m_job;
};

} // namespace marl
