#pragma once

#include "Models/RawValue.h"
#include "Models/TerminalQuestion.h"

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// A question or permission request a coding-assistant session waits on.
struct TerminalDecision {
    enum class Kind { question, command, file };

    // One button of a command or file decision: `id` is sent back, `label` is shown.
    struct Choice {
        QString id;
        QString label;
        bool operator==(const Choice &) const = default;
    };

    QString id;
    Kind kind = Kind::question;
    QString title;
    std::optional<QString> message;
    std::optional<QString> command;
    std::optional<QString> cwd;
    std::optional<QList<TerminalQuestion>> questions; // non-empty for a question decision
    std::optional<QList<Choice>> choices;             // present (maybe empty) for command and file

    bool operator==(const TerminalDecision &) const = default;
};

QString rawValue(TerminalDecision::Kind kind);
template<>
std::optional<TerminalDecision::Kind> fromRaw<TerminalDecision::Kind>(const QString &raw);

} // namespace marl
