#include "Models/DecisionAnswer.h"

#include "Runtime/Text.h"

namespace marl {

namespace {

bool answersQuestion(const TerminalQuestion &question, const QStringList &given)
{
    if (given.size() != 1)
        return false;
    const QString &answer = given.front();
    if (text::trimmed(answer).isEmpty())
        return false;
    if (text::exceedsGraphemes(answer, DecisionAnswer::maximumAnswerLength))
        return false;
    if (question.options && !question.options->isEmpty() && !question.isOther) {
        for (const auto &option : *question.options) {
            if (option.label == answer)
                return true;
        }
        return false;
    }
    return true;
}

} // namespace

bool DecisionAnswer::isValid(const TerminalDecision &decision) const
{
    switch (decision.kind) {
    case TerminalDecision::Kind::question: {
        if (choice || !answers || !decision.questions || decision.questions->isEmpty())
            return false;
        if (answers->size() != decision.questions->size())
            return false;
        for (const auto &question : *decision.questions) {
            const auto it = answers->constFind(question.id);
            if (it == answers->constEnd() || !answersQuestion(question, *it))
                return false;
        }
        return true;
    }
    case TerminalDecision::Kind::command:
    case TerminalDecision::Kind::file:
        if (answers || !choice || !decision.choices)
            return false;
        for (const auto &c : *decision.choices) {
            if (c.id == *choice)
                return true;
        }
        return false;
    }
    return false;
}

} // namespace marl
