#pragma once

#include "Models/AssistantConversationState.h"
#include "Models/MacSession.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"
#include "Sessions/SessionTranscriptModel.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace marl {

class AppModel;

// The read view of a session the assistant socket does not carry: loads its recent messages from
// the service while the view is active, again 5 seconds after each stored result, until the first
// failure; "Retry" starts over. Also decides the view-only bar's texts and continue actions.
class SessionReadModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationKey READ conversationKey WRITE setConversationKey NOTIFY changed)
    Q_PROPERTY(bool allowsControl READ allowsControl WRITE setAllowsControl NOTIFY changed)
    Q_PROPERTY(QString projectPath READ projectPath WRITE setProjectPath NOTIFY changed)
    // The view is shown: loading runs only while this is true.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(int retryCount READ retryCount NOTIFY changed)
    Q_PROPERTY(marl::SessionTranscriptModel *transcript READ transcript CONSTANT)
    Q_PROPERTY(bool showsViewOnlyNote READ showsViewOnlyNote NOTIFY changed)
    Q_PROPERTY(bool copyOffered READ copyOffered NOTIFY changed)
    Q_PROPERTY(bool copyEnabled READ copyEnabled NOTIFY changed)
    Q_PROPERTY(bool showsContinueChat READ showsContinueChat NOTIFY changed)
    Q_PROPERTY(bool continueChatEnabled READ continueChatEnabled NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds reloadInterval{5000};

    explicit SessionReadModel(QObject *parent = nullptr);
    SessionReadModel(AppModel *model, QObject *parent);
    ~SessionReadModel() override;

    QString conversationKey() const { return m_key; }
    // A new session starts over: no conversation, no error.
    void setConversationKey(const QString &key);
    bool allowsControl() const { return m_allowsControl; }
    void setAllowsControl(bool allows);
    QString projectPath() const { return m_projectPath.value_or(QString()); }
    void setProjectPath(const QString &path);
    bool active() const { return m_active; }
    void setActive(bool active);

    const std::optional<MacSession> &session() const { return m_session; }
    const std::optional<AssistantConversationState> &state() const { return m_state; }
    const std::optional<QString> &error() const { return m_error; }
    bool hasConversation() const { return m_state.has_value(); }
    bool loading() const { return !m_state && !m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    int retryCount() const { return m_retry; }
    SessionTranscriptModel *transcript() const { return m_transcript; }

    // A view-only session: the note on closing it in the other app (and, with the copy, its second line).
    bool showsViewOnlyNote() const;
    bool copyOffered() const;
    bool copyEnabled() const;
    bool showsContinueChat() const;
    bool continueChatEnabled() const;

    // Made by QML, it starts loading once all its properties are set.
    void classBegin() override { m_complete = false; }
    void componentComplete() override;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void continueAsCopy();
    Q_INVOKABLE void continueChat();

signals:
    void changed();

private:
    void resolveSession();
    void restart();
    void stop();
    void store(AssistantConversationState state);
    void fail(const Error &error);
    static QCoro::Task<void> load(QPointer<SessionReadModel> self, CancelToken token);

    QPointer<AppModel> m_model;
    SessionTranscriptModel *m_transcript;
    QString m_key;
    bool m_allowsControl = true;
    std::optional<QString> m_projectPath;
    bool m_active = true;
    bool m_complete = true;
    std::optional<MacSession> m_session;
    std::optional<AssistantConversationState> m_state;
    std::optional<QString> m_error;
    int m_retry = 0;
    std::unique_ptr<CancelSource> m_loading;
};

} // namespace marl
