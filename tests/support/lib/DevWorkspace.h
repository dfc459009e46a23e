#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace marl {

// The development service's sample coding workspace on this computer: a small git repository
// with an uncommitted change, made in a scratch folder of the build tree, whose status, file diffs
// and local commits the service reports as a paired computer's connector would. Git runs in the
// sample folder only, with no configuration of the user's.
class DevWorkspace {
public:
    struct Refusal {
        int status;
        QString code;
        QString message;
    };

    // Makes `root` (when missing) and the sample repository in it, anew: an earlier sample is
    // removed first, through removeScratch(). The sentence says why it could not.
    std::optional<QString> prepare(const QString &root);
    bool isReady() const { return !m_folder.isEmpty(); }
    QString folder() const { return m_folder; } // the sample's absolute path, empty until prepared

    // Removes `folder` and what it holds only when it is a real folder (not a link) directly inside
    // `root`, neither of them empty, and it carries the mark prepare() leaves in the folders it
    // makes; anything else is left as it is (false). Links inside it are removed, not followed.
    static bool removeScratch(const QString &root, const QString &folder);
    static constexpr const char *sampleName = "sample-project";
    static constexpr const char *mark = ".git/marl-dev-workspace";

    // The status reply for the worktree; `checkpointId` names the task checkpoint it is read for.
    QJsonObject status(const QString &checkpointId);
    // The current revision of the change set: 64 hexadecimal digits over what changed.
    QString revision();
    std::variant<QJsonObject, Refusal> diff(const QString &revision, const QString &path);
    std::variant<QJsonObject, Refusal> commit(const QJsonObject &request);
    std::optional<QJsonObject> lastCommit() const { return m_lastCommit; }

private:
    struct Change {
        QString path;
        QString status;
        std::optional<int> additions;
        std::optional<int> deletions;
        bool binary = false;
        bool untracked = false;
    };
    struct Run {
        int exitCode = -1;
        QByteArray out;
    };
    Run git(const QStringList &arguments) const;
    QList<Change> changes() const;
    QString branch() const;
    QString head() const;

    QString m_folder;
    std::optional<QJsonObject> m_lastCommit;
};

} // namespace marl
