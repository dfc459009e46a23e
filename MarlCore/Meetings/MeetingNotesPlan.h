#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace marl {

// Pure helpers around notes generation.
namespace MeetingNotesPlan {

// Packs lines into pieces within `limit` by `size` (characters when none is given): whole lines
// joined by "\n" where they fit, longer lines cut at spaces; a word longer than the limit keeps
// only its longest prefix that fits. `size` must give 0 for "" and never grow when a trailing
// character is removed; limit >= 1.
QStringList pieces(const QStringList &lines, int limit, const std::function<qsizetype(const QString &)> &size = {});
// Trimmed items without blanks and without repeats that differ only in case, punctuation or
// spacing, at most `limit` (>= 1) of them, in input order.
QStringList unique(const QStringList &items, int limit);

} // namespace MeetingNotesPlan

} // namespace marl
