/*
 * Builds the request path of a worktree location, defines its equality and hash so that
 * canonically equivalent spellings count as one, and checks the form of Git object ids. The hash
 * mixes the same five fields that equality compares, so equal locations hash alike.
 */
#include "Workspace/WorkspaceGitLocation.h"

#include "Workspace/WorkspaceJson.h"

#include <QHashFunctions>

namespace marl {

QStringList WorkspaceGitLocation::path() const
{
    // Project, folder and mode are left out, so locations that differ only in those share one
    // path.
    return {QStringLiteral("mac"), QStringLiteral("sessions"), deviceId, participant.provider, participant.sessionId,
            QStringLiteral("workspace")};
}

bool WorkspaceGitLocation::operator==(const WorkspaceGitLocation &other) const
{
    using workspace::sameText;
    return sameText(deviceId, other.deviceId) && participant == other.participant && sameText(project, other.project)
           && sameText(folder, other.folder) && mode == other.mode;
}

size_t qHash(const WorkspaceGitLocation &location, size_t seed)
{
    using workspace::textHash;
    return qHashMulti(seed, textHash(location.deviceId), qHash(location.participant), textHash(location.project),
                      textHash(location.folder), int(location.mode));
}

bool isGitObjectID(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Git writes SHA-1 ids with 40 digits and SHA-256 ids with 64.
    if (bytes.size() != 40 && bytes.size() != 64)
        return false;
    bool nonZero = false;
    for (const char c : bytes) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = c >= 'a' && c <= 'f';
        if (!digit && !hex)
            return false;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

} // namespace marl
