#pragma once

#include "Models/AssistantConnection.h"
#include "Models/AssistantMessage.h"
#include "Models/AssistantProvider.h"
#include "Models/AssistantServerEvent.h"
#include "Models/AssistantTerminal.h"
#include "Models/TerminalDecision.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace marl {

// Everything shown of one live conversation, folded from the socket's events.
struct AssistantConversationState {
    static constexpr qsizetype maximumMessages = 200;
    static constexpr qsizetype maximumText = 32'768; // user-perceived characters per message

    AssistantConnection connection = AssistantConnection::closed;
    std::optional<QString> sessionKey;
    AssistantProvider selectedProvider = AssistantProvider::codex;
    bool busy = false;
    std::optional<QString> activeRequestId;
    std::optional<QString> tool;
    std::optional<QString> error;
    QList<AssistantMessage> messages; // oldest first
    AssistantTerminal terminal;
    QList<TerminalDecision> decisions;
    QSet<QString> answeringDecisions;
    QMap<QString, QString> decisionErrors;
    bool stopping = false;
    std::optional<QString> stopError;

    // Connected, a ready terminal, not stopping, no open decisions, and idle or bound.
    bool canSend() const;

    void apply(const AssistantServerEvent &event, const QDateTime &now);
    // Shows a message the user just sent, before the service confirms it.
    void addOptimistic(const QString &requestId, const QString &text, const QDateTime &now);

    bool operator==(const AssistantConversationState &) const = default;

private:
    void upsert(const QString &requestId, AssistantMessage::Role role, const QString &text, bool append,
                const QDateTime &at);
    void trim();
    void endRequest();
    static QList<AssistantMessage> unique(const QList<AssistantMessage> &list);

    void applyState(const AssistantServerEvent::StatePayload &payload);
};

} // namespace marl
