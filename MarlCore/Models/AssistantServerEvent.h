#pragma once

#include "Models/AssistantMessage.h"
#include "Models/AssistantProvider.h"
#include "Models/AssistantTerminal.h"
#include "Models/TerminalDecision.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace marl {

// One server frame of the assistant WebSocket, decoded. Anything unusable is Ignored.
struct AssistantServerEvent {
    struct StatePayload {
        QString sessionKey;
        bool busy = false;
        QList<AssistantMessage> messages;
        std::optional<QString> activeRequestId;
        AssistantProvider selectedProvider = AssistantProvider::codex;
        std::optional<AssistantTerminal> terminal;
        QList<TerminalDecision> decisions;
        bool operator==(const StatePayload &) const = default;
    };
    struct Accepted {
        QString requestId;
        QString text;
        QDateTime at;
        bool operator==(const Accepted &) const = default;
    };
    struct Delta {
        QString requestId;
        QString text;
        bool operator==(const Delta &) const = default;
    };
    struct Tool {
        QString requestId;
        QString name;
        bool started = false;
        bool operator==(const Tool &) const = default;
    };
    struct Done {
        QString requestId;
        QString text;
        QDateTime at;
        bool operator==(const Done &) const = default;
    };
    struct Error {
        std::optional<QString> requestId;
        QString code;
        QString message;
        bool operator==(const Error &) const = default;
    };
    struct DecisionSubmitted {
        QString decisionId;
        bool operator==(const DecisionSubmitted &) const = default;
    };
    struct DecisionError {
        QString decisionId;
        QString message;
        bool operator==(const DecisionError &) const = default;
    };
    struct CancelError {
        QString message;
        bool operator==(const CancelError &) const = default;
    };
    struct ProviderError {
        AssistantProvider provider = AssistantProvider::codex;
        QString message;
        bool operator==(const ProviderError &) const = default;
    };
    struct Ignored {
        bool operator==(const Ignored &) const = default;
    };

    using Payload = std::variant<Ignored, StatePayload, Accepted, Delta, Tool, Done, Error, DecisionSubmitted,
                                 DecisionError, CancelError, ProviderError>;

    Payload payload;

    // Frames longer than this many UTF-8 bytes are ignored unparsed.
    static constexpr qsizetype maximumFrameBytes = 1'500'000;
    // Messages read from the end of a state frame's list.
    static constexpr qsizetype maximumStateMessages = 200;
    // Longest sentence taken from the service for an error event.
    static constexpr qsizetype maximumErrorText = 500;

    // The event of one text frame, received at `now`. Never fails.
    static AssistantServerEvent decode(const QString &frame, const QDateTime &now);
    // One message object, or none; `now` stands in for a missing or unusable date.
    static std::optional<AssistantMessage> message(const QJsonValue &value, const QDateTime &now);

    bool isIgnored() const { return std::holds_alternative<Ignored>(payload); }

    bool operator==(const AssistantServerEvent &) const = default;
};

} // namespace marl
