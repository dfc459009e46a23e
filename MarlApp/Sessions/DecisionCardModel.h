#pragma once

#include "Models/DecisionAnswer.h"
#include "Models/PendingDecision.h"
#include "Models/TerminalDecision.h"
#include "Sessions/DecisionDraft.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// What a decision card shows and the user's unsent answer. A card for a decision the service
// lists follows it by id in the application model and answers through the model; so does a card
// for a decision of the live conversation (answered over the socket); other hosts set the decision
// themselves and take the answer from answered().
class DecisionCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pendingId READ pendingId WRITE setPendingId NOTIFY pendingIdChanged)
    Q_PROPERTY(QString liveDecisionId READ liveDecisionId WRITE setLiveDecisionId NOTIFY pendingIdChanged)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasCommand READ hasCommand NOTIFY changed)
    Q_PROPERTY(QString command READ command NOTIFY changed)
    Q_PROPERTY(bool hasCwd READ hasCwd NOTIFY changed)
    Q_PROPERTY(QString cwd READ cwd NOTIFY changed)
    Q_PROPERTY(QVariantList questions READ questions NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(bool answering READ answering NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
    Q_PROPERTY(int draftRevision READ draftRevision NOTIFY draftChanged)
    Q_PROPERTY(QString focusedQuestion READ focusedQuestion NOTIFY draftChanged)

public:
    explicit DecisionCardModel(QObject *parent = nullptr);
    DecisionCardModel(AppModel *model, QObject *parent);

    QString pendingId() const { return m_pendingId; }
    void setPendingId(const QString &id);
    QString liveDecisionId() const { return m_liveId; }
    void setLiveDecisionId(const QString &id);
    // For hosts with a decision of their own (the live conversation).
    void setDecision(const TerminalDecision &decision, bool answering, const std::optional<QString> &error);

    bool present() const { return m_decision.has_value(); }
    QString kind() const;
    QString title() const;
    QString message() const; // rich text, empty when there is none
    bool hasCommand() const;
    QString command() const;
    bool hasCwd() const;
    QString cwd() const; // with the home folder as "~"
    QVariantList questions() const;
    QVariantList choices() const;
    bool answering() const { return m_answering; }
    QString error() const { return m_error.value_or(QString()); }
    bool canSend() const;
    QString focusedQuestion() const { return m_focused.value_or(QString()); }

    const DecisionDraft &draft() const { return m_draft; }
    int draftRevision() const { return m_draftRevision; }

    // The draft's per-question state; the views re-read them on draftChanged.
    Q_INVOKABLE bool isSelected(const QString &questionId, const QString &label) const;
    Q_INVOKABLE bool isOwn(const QString &questionId) const { return m_draft.custom.contains(questionId); }
    Q_INVOKABLE bool showsField(const QString &questionId) const;

    Q_INVOKABLE void pick(const QString &questionId, const QString &label);
    Q_INVOKABLE void writeOwn(const QString &questionId);
    Q_INVOKABLE void setText(const QString &questionId, const QString &text);
    Q_INVOKABLE QString text(const QString &questionId) const { return m_draft.text.value(questionId); }
    Q_INVOKABLE void focusQuestion(const QString &questionId);
    Q_INVOKABLE void send();
    Q_INVOKABLE void choose(const QString &choiceId);

signals:
    void pendingIdChanged();
    void changed();      // the decision itself
    void stateChanged(); // answering or error
    void draftChanged();
    void answered(const marl::DecisionAnswer &answer);

private:
    void follow();
    void followLive();
    void deliver(const DecisionAnswer &answer);
    void apply(const std::optional<TerminalDecision> &decision, bool answering, const std::optional<QString> &error);
    void touchDraft();

    QPointer<AppModel> m_model;
    QString m_pendingId;
    std::optional<PendingDecision> m_pending;
    QString m_liveId;
    bool m_liveListed = false; // the live conversation still waits on the decision
    std::optional<TerminalDecision> m_decision;
    bool m_answering = false;
    std::optional<QString> m_error;
    DecisionDraft m_draft;
    std::optional<QString> m_focused;
    int m_draftRevision = 0;
};

} // namespace marl
