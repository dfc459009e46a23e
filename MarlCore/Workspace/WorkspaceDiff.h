#pragma once

#include "Runtime/Result.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace marl {

// One file's diff as the service reads it.
struct WorkspaceDiff {
    QString revision;
    QString path;
    QString diff; // unified-diff text
    bool truncated = false;
    bool binary = false;

    struct Preview {
        QStringList lines;
        bool hasMore = false;
        bool operator==(const Preview &) const = default;
    };

    static Result<WorkspaceDiff> decode(const QJsonValue &json);

    // The few lines shown under a file row: from the first hunk, at most 10, each cut to 180
    // characters.
    Preview inlinePreview() const;

    static constexpr qsizetype previewLines = 10;
    static constexpr qsizetype previewWidth = 180; // grapheme clusters

    bool operator==(const WorkspaceDiff &) const = default;
};

} // namespace marl
