#pragma once

#include "Meetings/Meeting.h"
#include "Runtime/Result.h"

#include <QString>
#include <QStringList>

namespace marl {

// A meeting written as one to three Markdown files for the assistant chat: a header with the
// meeting's facts and notes, then the transcript, cut so that each file stays well within what the
// chat takes. The rest of a very long transcript is left out with a note saying so.
namespace MeetingChatFiles {

inline constexpr qsizetype maxFiles = 3;
inline constexpr qsizetype fileBudget = 39000; // UTF-8 bytes of one file's transcript and header
inline constexpr qsizetype minimumPiece = 1000;
// A file name on Linux file systems is at most 255 bytes.
inline constexpr qsizetype maxFileNameBytes = 255;

QStringList texts(const Meeting &meeting, const QString &date);
// "Meeting · <title>" with path and control separators made spaces, cut on whole characters so
// that the longest name made from it ("<stem> (3 of 3).md") fits in one file name.
QString safeName(const QString &title);
// Replaces the folder's "chat" subfolder with the meeting's files; their paths in order.
Result<QStringList> write(const Meeting &meeting, const QString &date, const QString &folder);

} // namespace MeetingChatFiles

} // namespace marl
