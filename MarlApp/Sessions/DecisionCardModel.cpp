/*
 * Holds the decision a card shows and the user's draft answer to it. The decision arrives by one
 * of three ways, follow() for a listed decision, followLive() for one of the live conversation, or
 * setDecision() from a host, and all three end in apply(), which stores it and emits only the
 * signals that are due. The user's edits change m_draft and go out through touchDraft(). send()
 * and choose() hand the finished answer to deliver(), which emits it and passes it to the
 * application model if the decision is still listed there.
 */
#include "Sessions/DecisionCardModel.h"

#include "AppModel/AppModel.h"
#include "Components/InlineMarkdown.h"
#include "Models/ProjectCatalog.h"
#include "Sessions/DecisionPresentation.h"

#include <QCoroTask>

namespace marl {

DecisionCardModel::DecisionCardModel(QObject *parent) : DecisionCardModel(AppModel::instance(), parent) {}

DecisionCardModel::DecisionCardModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // follow() reads the pending decisions, the answers in flight and the errors, so it has to run
    // when any of them changes.
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::answeringInboxChanged, &AppModel::inboxErrorsChanged,
                        &AppModel::pendingDecisionCountChanged})
        connect(model, signal, this, &DecisionCardModel::follow);
    connect(model, &AppModel::conversationChanged, this, &DecisionCardModel::followLive);
}

void DecisionCardModel::setLiveDecisionId(const QString &id)
{
    if (id == m_liveId)
        return;
    m_liveId = id;
    // The draft belongs to the previous decision and its question ids, so it goes before
    // followLive() brings in the new one.
    m_draft = {};
    m_focused.reset();
    emit pendingIdChanged();
    touchDraft();
    followLive();
}

// Keeps the card on the live conversation's decision, its answer in flight and its last failure.
void DecisionCardModel::followLive()
{
    if (!m_model || m_liveId.isEmpty())
        return;
    // A local copy, so the error iterator below stays valid until apply() has its value.
    const AssistantConversationState conversation = m_model->conversation();
    std::optional<TerminalDecision> found;
    for (const TerminalDecision &d : conversation.decisions) {
        if (d.id == m_liveId) {
            found = d;
            break;
        }
    }
    // Once the decision has left the conversation, the card keeps showing its last form, but
    // deliver() no longer sends an answer to the model.
    m_liveListed = found.has_value();
    const auto error = conversation.decisionErrors.constFind(m_liveId);
    apply(found ? found : m_decision, conversation.answeringDecisions.contains(m_liveId),
          error == conversation.decisionErrors.cend() ? std::nullopt : std::optional<QString>(*error));
}

void DecisionCardModel::setPendingId(const QString &id)
{
    if (id == m_pendingId)
        return;
    m_pendingId = id;
    m_draft = {};
    m_focused.reset();
    emit pendingIdChanged();
    touchDraft();
    follow();
}

// Keeps the card on its listed decision; the draft stays while the decision does.
void DecisionCardModel::follow()
{
    if (!m_model || m_pendingId.isEmpty())
        return;
    // Looked up afresh each time: if the decision is no longer listed, m_pending stays empty and
    // deliver() cannot answer it, while m_decision keeps the card filled.
    m_pending.reset();
    for (const PendingDecision &d : m_model->pendingDecisions()) {
        if (d.id() == m_pendingId) {
            m_pending = d;
            break;
        }
    }
    const auto error = m_model->inboxErrors().constFind(m_pendingId);
    apply(m_pending ? std::optional<TerminalDecision>(m_pending->decision) : m_decision,
          m_model->answeringInbox().contains(m_pendingId),
          error == m_model->inboxErrors().cend() ? std::nullopt : std::optional<QString>(*error));
}

// Signals only what changed, so a snapshot refresh does not rebuild a card the user types in.
void DecisionCardModel::apply(const std::optional<TerminalDecision> &decision, bool answering,
                              const std::optional<QString> &error)
{
    // Both comparisons must come before the assignments, and all three fields are stored before
    // the first signal, so a handler never reads a mix of old and new state.
    const bool decisionChanged = decision != m_decision;
    const bool stateDiffers = answering != m_answering || error != m_error;
    m_decision = decision;
    m_answering = answering;
    m_error = error;
    if (decisionChanged)
        emit changed();
    if (stateDiffers)
        emit stateChanged();
    // canSend is announced by draftChanged but depends on the decision as well, so a new decision
    // has to count as a draft change.
    if (decisionChanged || stateDiffers)
        touchDraft();
}

// The per-question getters are plain calls without a change signal of their own; the rising number
// and draftChanged tell the views to ask again.
void DecisionCardModel::touchDraft()
{
    ++m_draftRevision;
    emit draftChanged();
}

bool DecisionCardModel::isSelected(const QString &questionId, const QString &label) const
{
    const auto found = m_draft.choices.constFind(questionId);
    // Writing one's own answer outranks a stored choice, so no option shows as selected while the
    // question is in custom.
    return !m_draft.custom.contains(questionId) && found != m_draft.choices.cend() && *found == label;
}

bool DecisionCardModel::showsField(const QString &questionId) const
{
    if (!m_decision)
        return false;
    for (const TerminalQuestion &q : m_decision->questions.value_or(QList<TerminalQuestion>{})) {
        if (q.id == questionId)
            return DecisionDraft::showsField(q, m_draft.custom);
    }
    return false;
}

void DecisionCardModel::setDecision(const TerminalDecision &decision, bool answering, const std::optional<QString> &error)
{
    // A new form of the same decision keeps the draft; only another id clears it. apply() then
    // announces the change.
    if (m_decision && m_decision->id != decision.id) {
        m_draft = {};
        m_focused.reset();
    }
    apply(decision, answering, error);
}

QString DecisionCardModel::kind() const
{
    return m_decision ? rawValue(m_decision->kind) : QString();
}

QString DecisionCardModel::title() const
{
    return m_decision ? m_decision->title : QString();
}

QString DecisionCardModel::message() const
{
    if (!m_decision || !m_decision->message || m_decision->message->isEmpty())
        return {};
    return InlineMarkdown::toHtml(*m_decision->message);
}

// Tests for presence only, so an empty command still counts as one.
bool DecisionCardModel::hasCommand() const
{
    return m_decision && m_decision->command.has_value();
}

QString DecisionCardModel::command() const
{
    return hasCommand() ? *m_decision->command : QString();
}

bool DecisionCardModel::hasCwd() const
{
    return m_decision && m_decision->cwd.has_value();
}

QString DecisionCardModel::cwd() const
{
    if (!hasCwd())
        return {};
    return ProjectCatalog::displayPath(*m_decision->cwd, m_model ? m_model->home() : QString());
}

// questions() and choices() exclude each other: a decision of kind question fills only this list,
// every other kind only the other.
QVariantList DecisionCardModel::questions() const
{
    QVariantList out;
    if (!m_decision || m_decision->kind != TerminalDecision::Kind::question)
        return out;
    for (const TerminalQuestion &q : m_decision->questions.value_or(QList<TerminalQuestion>{})) {
        // The prompt is split into a title and an optional detail for display, and the full
        // question text is passed along unsplit.
        const auto prompt = DecisionPresentation::prompt(q.question);
        QVariantList options;
        for (const auto &option : q.options.value_or(QList<TerminalQuestion::Option>{})) {
            options.append(QVariantMap{
                {QStringLiteral("label"), option.label},
                {QStringLiteral("detail"), option.description.isEmpty() ? QString() : InlineMarkdown::toHtml(option.description)},
            });
        }
        out.append(QVariantMap{
            {QStringLiteral("id"), q.id},
            {QStringLiteral("title"), prompt.title},
            {QStringLiteral("detail"), prompt.detail.value_or(QString())},
            {QStringLiteral("question"), q.question},
            {QStringLiteral("options"), options},
            {QStringLiteral("isOther"), q.isOther},
            {QStringLiteral("secret"), q.isSecret},
        });
    }
    return out;
}

QVariantList DecisionCardModel::choices() const
{
    QVariantList out;
    if (!m_decision || m_decision->kind == TerminalDecision::Kind::question)
        return out;
    for (const auto &choice : m_decision->choices.value_or(QList<TerminalDecision::Choice>{}))
        out.append(QVariantMap{{QStringLiteral("id"), choice.id}, {QStringLiteral("label"), choice.label}});
    return out;
}

bool DecisionCardModel::canSend() const
{
    // Builds the answer from the draft on each call and lets it check itself against the decision,
    // so send() applies the same test as the button.
    return m_decision && m_draft.response(*m_decision).isValid(*m_decision);
}

void DecisionCardModel::pick(const QString &questionId, const QString &label)
{
    // The draft is frozen while an answer is in flight; writeOwn() and setText() keep the same
    // rule.
    if (m_answering)
        return;
    m_draft.pick(questionId, label);
    m_focused.reset();
    touchDraft();
}

void DecisionCardModel::writeOwn(const QString &questionId)
{
    if (m_answering)
        return;
    m_draft.writeOwn(questionId);
    m_focused = questionId;
    touchDraft();
}

void DecisionCardModel::setText(const QString &questionId, const QString &text)
{
    // Unchanged text returns early, so a field that writes back what it was given causes no
    // further draftChanged. The contains() test matters for the first empty text: value() alone
    // would also give an empty string for a missing entry, and the text would not be stored.
    if (m_answering || (m_draft.text.contains(questionId) && m_draft.text.value(questionId) == text))
        return;
    m_draft.text.insert(questionId, text);
    touchDraft();
}

// Emits nothing, so views bound to focusedQuestion see the new value at the next draftChanged. An
// empty id clears the focus.
void DecisionCardModel::focusQuestion(const QString &questionId)
{
    m_focused = questionId.isEmpty() ? std::nullopt : std::optional<QString>(questionId);
}

void DecisionCardModel::send()
{
    // Questions are answered from the draft here, other kinds by a single choice id in choose();
    // each ignores the other's decisions.
    if (!m_decision || m_answering || m_decision->kind != TerminalDecision::Kind::question || !canSend())
        return;
    deliver(m_draft.response(*m_decision));
}

void DecisionCardModel::choose(const QString &choiceId)
{
    if (!m_decision || m_answering || m_decision->kind == TerminalDecision::Kind::question)
        return;
    deliver(DecisionAnswer{std::nullopt, choiceId});
}

void DecisionCardModel::deliver(const DecisionAnswer &answer)
{
    // Emitted in every case and first, since a host that set the decision itself gets the answer
    // only this way.
    emit answered(answer);
    // A listed pending decision takes precedence over a live one, so an answer goes to the model
    // at most once.
    if (m_pending && m_model)
        m_model->answer(*m_pending, answer);
    else if (m_liveListed && m_model)
        m_model->answer(*m_decision, answer);
}

} // namespace marl
