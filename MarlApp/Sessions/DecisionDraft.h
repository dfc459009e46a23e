#pragma once

#include "Models/DecisionAnswer.h"
#include "Models/TerminalDecision.h"

#include <QMap>
#include <QSet>
#include <QString>

namespace marl {

// The unsent answer of one decision card: the option picked per question, the questions the user
// chose to answer in their own words, and the text typed so far.
struct DecisionDraft {
    QMap<QString, QString> choices; // question id to the picked option's label
    QSet<QString> custom;           // questions answered with the user's own reply
    QMap<QString, QString> text;    // question id to the typed reply

    // The answer as it stands; unanswered questions get no entry (so it is not yet valid).
    DecisionAnswer response(const TerminalDecision &decision) const;

    void pick(const QString &questionId, const QString &label);
    void writeOwn(const QString &questionId);
    // Whether the question's reply field is shown.
    static bool showsField(const TerminalQuestion &question, const QSet<QString> &custom);

    bool operator==(const DecisionDraft &) const = default;
};

} // namespace marl
