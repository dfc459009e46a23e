#pragma once

#include "Models/AssistantMessage.h"
#include "Models/TerminalDecision.h"

#include <QList>
#include <QString>

#include <optional>

namespace marl::DecisionPresentation {

// A question rendered (rich text) and split after its first question mark when more follows it.
struct Prompt {
    QString title;
    std::optional<QString> detail;
    bool operator==(const Prompt &) const = default;
};
Prompt prompt(const QString &text);

// The text without Markdown, list markers, line breaks and extra spacing, for comparisons.
QString normalized(const QString &text);

// The messages without the trailing assistant messages that only repeat a pending question.
QList<AssistantMessage> visibleMessages(const QList<AssistantMessage> &messages,
                                        const QList<TerminalDecision> &pending);

} // namespace marl::DecisionPresentation
