#pragma once

#include "Models/TerminalDecision.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace marl {

// The user's answer to a decision: per-question answers for a question, or one choice id.
struct DecisionAnswer {
    std::optional<QMap<QString, QStringList>> answers;
    std::optional<QString> choice;

    // Longest answer text accepted, in user-perceived characters.
    static constexpr qsizetype maximumAnswerLength = 8000;

    bool isValid(const TerminalDecision &decision) const;

    bool operator==(const DecisionAnswer &) const = default;
};

} // namespace marl
