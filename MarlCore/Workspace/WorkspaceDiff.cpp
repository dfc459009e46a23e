/*
 * Reads one file's diff from JSON and cuts a short preview out of its text. The preview splits the
 * text, skips to the first hunk, then limits the number and the width of the lines.
 */
#include "Workspace/WorkspaceDiff.h"

#include "Runtime/Text.h"
#include "Workspace/WorkspaceJson.h"

namespace marl {

Result<WorkspaceDiff> WorkspaceDiff::decode(const QJsonValue &json)
{
    workspace::Reader r = workspace::Reader::of(json);
    WorkspaceDiff diff;
    diff.revision = r.string(QLatin1String("revision"));
    diff.path = r.string(QLatin1String("path"));
    diff.diff = r.string(QLatin1String("diff"));
    diff.truncated = r.boolean(QLatin1String("truncated"));
    diff.binary = r.boolean(QLatin1String("binary"));
    if (!r.ok())
        return failUser(workspace::unreadableReply);
    return diff;
}

WorkspaceDiff::Preview WorkspaceDiff::inlinePreview() const
{
    // Lines end at every line feed; the carriage return of a CR LF ending is dropped with it.
    QList<QStringView> lines;
    // The lines are views into diff and own no text; those kept are copied with toString() below.
    const QStringView all(diff);
    qsizetype from = 0;
    for (;;) {
        const qsizetype feed = all.indexOf(QLatin1Char('\n'), from);
        if (feed < 0) {
            // The rest is added even when empty, so lines has at least one entry and last() below
            // is valid.
            lines.append(all.mid(from));
            break;
        }
        QStringView line = all.mid(from, feed - from);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(line);
        from = feed + 1;
    }
    // Stays 0 when no line starts with "@@", and the preview then begins at the top.
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("@@"))) {
            start = i;
            break;
        }
    }
    // A closing line feed leaves an empty last entry. Counted, it would make 10 lines look like 11
    // and set hasMore.
    if (lines.last().isEmpty())
        lines.removeLast();

    Preview preview;
    // With 15 lines and the hunk at index 4, 11 remain, so one is hidden and hasMore is set.
    preview.hasMore = truncated || lines.size() - start > previewLines;
    for (qsizetype i = start; i < lines.size() && i < start + previewLines; ++i) {
        const QString line = lines.at(i).toString();
        if (text::exceedsGraphemes(line, previewWidth)) {
            preview.lines.append(text::graphemePrefix(line, previewWidth));
            preview.hasMore = true;
        } else {
            preview.lines.append(line);
        }
    }
    return preview;
}

} // namespace marl
