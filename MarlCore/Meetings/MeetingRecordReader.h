#pragma once

#include "Meetings/MeetingLine.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace marl::MeetingRecordReader {

// A record split for the quick road: its transcript lines read straight from the bytes, and the
// record's text without them (a small JSON object) for the general decoder.
struct Split {
    QByteArray rest;
    std::optional<QList<MeetingLine>> lines; // none: the record has no "lines" array
};

// Reads a stored meeting record without building a document of its transcript, which is most of
// the record. Takes only a plain subset of JSON: whatever it is not sure of (escapes beyond the
// short ones, a repeated or unknown key in a line, a line that would fail, an odd number, invalid
// UTF-8, ...) gives nothing, and the caller decodes the whole record as a document instead, so
// both roads give the same meeting.
std::optional<Split> split(const QByteArray &bytes);

} // namespace marl::MeetingRecordReader
