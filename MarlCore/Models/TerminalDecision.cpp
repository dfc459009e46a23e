#include "Models/TerminalDecision.h"

namespace marl {

QString rawValue(TerminalDecision::Kind kind)
{
    switch (kind) {
    case TerminalDecision::Kind::question: return QStringLiteral("question");
    case TerminalDecision::Kind::command: return QStringLiteral("command");
    case TerminalDecision::Kind::file: return QStringLiteral("file");
    }
    return {};
}

template<>
std::optional<TerminalDecision::Kind> fromRaw<TerminalDecision::Kind>(const QString &raw)
{
    if (raw == u"question")
        return TerminalDecision::Kind::question;
    if (raw == u"command")
        return TerminalDecision::Kind::command;
    if (raw == u"file")
        return TerminalDecision::Kind::file;
    return std::nullopt;
}

} // namespace marl
