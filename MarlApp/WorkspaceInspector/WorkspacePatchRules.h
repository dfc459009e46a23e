#pragma once

#include "Runtime/CancelToken.h"
#include "Workspace/WorkspaceAPI.h"
#include "Workspace/WorkspaceFileReview.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <variant>

namespace marl::workspacepatch {

// One finished diff load: the diff, or the sentence that ended it.
struct Read {
    std::variant<WorkspaceDiff, QString> value;
    bool operator==(const Read &) const = default;
};
struct Stored {
    WorkspaceFileReview::DiffRequest key;
    Read result;
};

enum class Tone { success, danger, accent, secondary, warning, ink };

// What the view shows for its request and the stored load.
struct Content {
    enum class Kind { loading, failure, binary, empty, preview, full } kind = Kind::loading;
    QString text;                    // the failure, or the whole diff in full mode
    QStringList lines;               // the inline preview; an empty line is a single space
    std::optional<QString> note;     // "Diff truncated" or "More in full review"
    Tone noteTone = Tone::secondary;
    bool operator==(const Content &) const = default;
};
Content content(const WorkspaceFileReview::DiffRequest &request, bool inlineMode, const std::optional<Stored> &stored);
// The colour of one preview line.
Tone lineTone(const QString &line);

// Loads the diff for `request` and stores it unless the token was cancelled meanwhile.
QCoro::Task<void> load(WorkspaceFileReview::DiffRequest request, WorkspaceAPI api, std::function<void(Stored)> store,
                       CancelToken token);

} // namespace marl::workspacepatch
