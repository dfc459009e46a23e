#pragma once

#include "Meetings/Meeting.h"
#include "Runtime/Result.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace marl {

// One account's meetings on disk: <root>/<account>/<meeting id>/ holding meeting.json, the
// parts/ folder of raw 16 kHz 16-bit little-endian part files, and the track archives the capture
// writes. No cache: every call touches the file system. Every folder is created 0700 and every
// file 0600, since recordings and transcripts are private.
class MeetingLibrary {
public:
    // Absent when the account is not a safe name. Nothing is created.
    static std::optional<MeetingLibrary> make(const QString &root, const QString &account);
    // 1 to 100 characters from A-Z, a-z, 0-9, "-" and "_".
    static bool isSafeName(const QString &name);

    const QString &directory() const { return m_directory; }
    std::optional<QString> folder(const QString &id) const;

    // Every readable record, newest first; unreadable ones are skipped (and logged).
    QList<Meeting> list() const;
    std::optional<Meeting> load(const QString &id) const;
    Result<> save(const Meeting &meeting) const;
    Result<> remove(const QString &id) const; // the designed delete(_:)
    Result<> savePart(std::span<const qint16> samples, const MeetingPartRef &ref, const QString &meeting) const;
    std::optional<std::vector<qint16>> loadPart(const MeetingPartRef &ref, const QString &meeting) const;
    void removePart(const MeetingPartRef &ref, const QString &meeting) const;

    // The record's bytes as save() writes them.
    static QByteArray encode(const Meeting &meeting);
    static Result<Meeting> decode(const QByteArray &bytes);
    // The same through one JSON document of the whole record: what decode must always agree with.
    static Result<Meeting> decodeDocument(const QByteArray &bytes);

    bool operator==(const MeetingLibrary &) const = default;

    // The sentence of a save refused for an unsafe meeting id.
    static QString invalidNameMessage();

private:
    explicit MeetingLibrary(QString directory) : m_directory(std::move(directory)) {}
    QString m_directory;
};

} // namespace marl
