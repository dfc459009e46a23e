/*
 * Builds the JSON body of a workspace action; the optional strings are tested for presence and not
 * for content, so an empty text is still sent.
 */
#include "Workspace/WorkspaceAction.h"

namespace marl {

QJsonObject WorkspaceAction::toJson() const
{
    QJsonObject body{{QStringLiteral("action"), action},
                     {QStringLiteral("requestId"), requestId},
                     {QStringLiteral("expectedRevision"), expectedRevision}};
    if (stepId)
        body.insert(QStringLiteral("stepId"), *stepId);
    if (decisionId)
        body.insert(QStringLiteral("decisionId"), *decisionId);
    if (text)
        body.insert(QStringLiteral("text"), *text);
    return body;
}

} // namespace marl
