/*
 * Turns the stored outcome of a diff load into what a patch view shows, and performs that load. A
 * stored result carries the request it answers, and the content rules ignore it when that key
 * differs from the current request. The load hands its result to a callback instead of keeping
 * state here.
 */
#include "WorkspaceInspector/WorkspacePatchRules.h"

namespace marl::workspacepatch {

Tone lineTone(const QString &line)
{
    if (line.startsWith(QLatin1Char('+')))
        return Tone::success;
    if (line.startsWith(QLatin1Char('-')))
        return Tone::danger;
    if (line.startsWith(QLatin1String("@@")))
        return Tone::accent;
    return Tone::secondary;
}

Content content(const WorkspaceFileReview::DiffRequest &request, bool inlineMode, const std::optional<Stored> &stored)
{
    // A default Content is the loading state, so a result stored for a.cpp shows as loading once
    // the request names b.cpp.
    Content c;
    if (!stored || !(stored->key == request))
        return c;
    if (const QString *failure = std::get_if<QString>(&stored->result.value)) {
        c.kind = Content::Kind::failure;
        c.text = *failure;
        return c;
    }
    // The failure branch has returned by now, so the variant holds a diff; std::get would throw
    // otherwise.
    const WorkspaceDiff &diff = std::get<WorkspaceDiff>(stored->result.value);
    // Tested before the empty check, so a binary file without diff text isn't reported as having
    // no textual changes.
    if (diff.binary) {
        c.kind = Content::Kind::binary;
        c.text = QStringLiteral("Binary file");
        return c;
    }
    if (diff.diff.isEmpty()) {
        c.kind = Content::Kind::empty;
        c.text = QStringLiteral("No textual changes.");
        return c;
    }
    if (inlineMode) {
        const WorkspaceDiff::Preview preview = diff.inlinePreview();
        c.kind = Content::Kind::preview;
        for (const QString &line : preview.lines)
            c.lines.append(line.isEmpty() ? QStringLiteral(" ") : line);
        // A preview that already shows everything gets no note, even for a truncated diff.
        if (preview.hasMore)
            c.note = diff.truncated ? QStringLiteral("Diff truncated") : QStringLiteral("More in full review");
        c.noteTone = Tone::secondary;
        return c;
    }
    c.kind = Content::Kind::full;
    c.text = diff.diff;
    if (diff.truncated)
        c.note = QStringLiteral("Diff truncated");
    c.noteTone = Tone::warning;
    return c;
}

// The parameters are taken by value because the coroutine outlives the caller's full expression.
QCoro::Task<void> load(WorkspaceFileReview::DiffRequest request, WorkspaceAPI api, std::function<void(Stored)> store,
                       CancelToken token)
{
    if (token.isCancelled())
        co_return;
    const Result<WorkspaceDiff> reply = co_await api.diff(request.location, request.revision, request.path, token);
    // Cancelled during the await: the late reply is dropped and the callback isn't called, not
    // even with an error.
    if (token.isCancelled())
        co_return;
    if (reply)
        store(Stored{request, Read{*reply}});
    else
        store(Stored{request, Read{reply.error().message()}});
}

} // namespace marl::workspacepatch
