/*
 * Builds an answer from the picks and typed replies kept per question, with the custom mark
 * deciding which of the two a question uses.
 */
#include "Sessions/DecisionDraft.h"

namespace marl {

namespace {

bool hasOptions(const TerminalQuestion &q)
{
    return q.options && !q.options->isEmpty();
}

} // namespace

DecisionAnswer DecisionDraft::response(const TerminalDecision &decision) const
{
    QMap<QString, QStringList> answers;
    for (const TerminalQuestion &q : decision.questions.value_or(QList<TerminalQuestion>{})) {
        // Without options only typed text can answer; with them, the custom mark counts only if
        // isOther is set.
        const bool typed = !hasOptions(q) || (q.isOther && custom.contains(q.id));
        const QMap<QString, QString> &source = typed ? text : choices;
        const auto found = source.constFind(q.id);
        if (found != source.cend())
            answers.insert(q.id, QStringList{*found});
    }
    return DecisionAnswer{answers, std::nullopt};
}

void DecisionDraft::pick(const QString &questionId, const QString &label)
{
    // The typed text stays stored, so a later writeOwn brings it back.
    custom.remove(questionId);
    choices.insert(questionId, label);
}

void DecisionDraft::writeOwn(const QString &questionId)
{
    custom.insert(questionId);
}

bool DecisionDraft::showsField(const TerminalQuestion &question, const QSet<QString> &custom)
{
    return !hasOptions(question) || custom.contains(question.id);
}

} // namespace marl
