#include "Models/AssistantConversationState.h"

#include "Runtime/Text.h"

namespace marl {

namespace {

QString cut(const QString &text)
{
    constexpr qsizetype n = AssistantConversationState::maximumText;
    return text.size() <= n ? text : text::graphemePrefix(text, n);
}

template<typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template<typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

bool AssistantConversationState::canSend() const
{
    return connection == AssistantConnection::connected && terminal.ready && !stopping && decisions.isEmpty()
           && (!busy || terminal.bound);
}

void AssistantConversationState::trim()
{
    if (messages.size() > maximumMessages)
        messages.remove(0, messages.size() - maximumMessages);
}

void AssistantConversationState::endRequest()
{
    busy = false;
    activeRequestId.reset();
    tool.reset();
}

void AssistantConversationState::upsert(const QString &requestId, AssistantMessage::Role role, const QString &text,
                                        bool append, const QDateTime &at)
{
    for (auto &m : messages) {
        if (m.requestId == requestId && m.role == role) {
            m.text = cut(append ? m.text + text : text);
            m.delivery.reset();
            return;
        }
    }
    AssistantMessage m;
    m.id = requestId + u':' + rawValue(role);
    m.requestId = requestId;
    m.role = role;
    m.text = cut(text);
    m.at = at;
    messages.append(std::move(m));
    trim();
}

void AssistantConversationState::addOptimistic(const QString &requestId, const QString &text, const QDateTime &now)
{
    AssistantMessage m;
    m.id = requestId + QStringLiteral(":user");
    m.requestId = requestId;
    m.role = AssistantMessage::Role::user;
    m.text = cut(text);
    m.at = now;
    m.delivery = AssistantMessage::Delivery::sending;
    messages.append(std::move(m));
    trim();
    busy = true;
    if (!activeRequestId)
        activeRequestId = requestId;
    error.reset();
}

QList<AssistantMessage> AssistantConversationState::unique(const QList<AssistantMessage> &list)
{
    QList<AssistantMessage> kept;
    kept.reserve(list.size());
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const auto &m : list) {
        if (ids.contains(m.id))
            continue;
        ids.insert(m.id);
        kept.append(m);
    }
    if (kept.size() > maximumMessages)
        kept.remove(0, kept.size() - maximumMessages);
    return kept;
}

void AssistantConversationState::applyState(const AssistantServerEvent::StatePayload &payload)
{
    connection = AssistantConnection::connected;
    const bool same = sessionKey && *sessionKey == payload.sessionKey;
    stopping = same && payload.busy && stopping;

    QSet<QString> listed;
    for (const auto &d : payload.decisions)
        listed.insert(d.id);
    if (same) {
        for (auto it = answeringDecisions.begin(); it != answeringDecisions.end();) {
            if (listed.contains(*it))
                ++it;
            else
                it = answeringDecisions.erase(it);
        }
        for (auto it = decisionErrors.begin(); it != decisionErrors.end();) {
            if (listed.contains(it.key()))
                ++it;
            else
                it = decisionErrors.erase(it);
        }
    } else {
        answeringDecisions.clear();
        decisionErrors.clear();
    }
    decisions = payload.decisions;

    // Local copies the service has not listed yet survive a state of the same conversation.
    QSet<QString> mentioned;
    for (const auto &m : payload.messages) {
        if (m.requestId)
            mentioned.insert(*m.requestId);
    }
    QList<AssistantMessage> merged = payload.messages;
    if (same) {
        for (const auto &m : messages) {
            if (m.delivery && !mentioned.contains(m.requestId.value_or(QString())))
                merged.append(m);
        }
    }
    messages = unique(merged);

    sessionKey = payload.sessionKey;
    selectedProvider = payload.selectedProvider;
    busy = payload.busy;
    activeRequestId = payload.activeRequestId;
    if (payload.terminal)
        terminal = *payload.terminal;
    tool.reset();
}

void AssistantConversationState::apply(const AssistantServerEvent &event, const QDateTime &now)
{
    using E = AssistantServerEvent;
    std::visit(Overloaded{
                   [](const E::Ignored &) {},
                   [this](const E::StatePayload &p) { applyState(p); },
                   [this](const E::Accepted &e) {
                       upsert(e.requestId, AssistantMessage::Role::user, e.text, false, e.at);
                       busy = true;
                       activeRequestId = e.requestId;
                       error.reset();
                   },
                   [this, &now](const E::Delta &e) {
                       upsert(e.requestId, AssistantMessage::Role::assistant, e.text, true, now);
                       busy = true;
                       activeRequestId = e.requestId;
                       tool.reset();
                   },
                   [this](const E::Tool &e) {
                       if (activeRequestId && *activeRequestId == e.requestId) {
                           if (e.started)
                               tool = e.name;
                           else
                               tool.reset();
                       }
                   },
                   [this](const E::Done &e) {
                       upsert(e.requestId, AssistantMessage::Role::assistant, e.text, false, e.at);
                       if (activeRequestId == e.requestId) {
                           endRequest();
                           stopping = false;
                       }
                   },
                   [this](const E::Error &e) {
                       error = e.message;
                       if (!e.requestId) {
                           endRequest();
                           return;
                       }
                       for (auto &m : messages) {
                           if (m.requestId == e.requestId && m.role == AssistantMessage::Role::user && m.delivery) {
                               m.delivery = AssistantMessage::Delivery::failed;
                               break;
                           }
                       }
                       if (activeRequestId && activeRequestId == e.requestId)
                           endRequest();
                   },
                   [this](const E::DecisionSubmitted &e) {
                       for (const auto &d : decisions) {
                           if (d.id == e.decisionId) {
                               answeringDecisions.insert(e.decisionId);
                               return;
                           }
                       }
                   },
                   [this](const E::DecisionError &e) {
                       answeringDecisions.remove(e.decisionId);
                       decisionErrors.insert(e.decisionId, e.message);
                   },
                   [this](const E::CancelError &e) {
                       stopping = false;
                       stopError = e.message;
                   },
                   [this](const E::ProviderError &e) { error = e.message; },
               },
               event.payload);
}

} // namespace marl
