#include "Meetings/MeetingLibrary.h"

#include "Meetings/MeetingRecordReader.h"

#include "Dictation/DictationAudio.h"
#include "Meetings/MeetingLog.h"
#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace marl {

namespace {

constexpr qint64 maxRecordBytes = 256ll * 1024 * 1024;
constexpr qint64 maxPartFileBytes = 64ll * 1024 * 1024;

QString partsFolder(const QString &meetingFolder)
{
    return meetingFolder + QStringLiteral("/parts");
}

} // namespace

QString MeetingLibrary::invalidNameMessage()
{
    return QStringLiteral("The file name is not valid.");
}

bool MeetingLibrary::isSafeName(const QString &name)
{
    if (name.isEmpty() || name.size() > 100 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
    });
}

std::optional<MeetingLibrary> MeetingLibrary::make(const QString &root, const QString &account)
{
    if (!isSafeName(account))
        return std::nullopt;
    return MeetingLibrary(QDir::cleanPath(root) + QLatin1Char('/') + account);
}

std::optional<QString> MeetingLibrary::folder(const QString &id) const
{
    if (!isSafeName(id))
        return std::nullopt;
    return m_directory + QLatin1Char('/') + id;
}

QByteArray MeetingLibrary::encode(const Meeting &meeting)
{
    // QJsonObject keeps its keys sorted, so the indented form is the designed pretty-printed,
    // sorted-keys record.
    return QJsonDocument(meeting.toJson()).toJson(QJsonDocument::Indented);
}

Result<Meeting> MeetingLibrary::decode(const QByteArray &bytes)
{
    // The transcript is most of a record: read it straight from the bytes, and the rest as a
    // document. Anything the quick road is not sure of takes the whole-document road.
    if (auto split = MeetingRecordReader::split(bytes)) {
        QJsonParseError error{};
        const QJsonDocument rest = QJsonDocument::fromJson(split->rest, &error);
        if (error.error == QJsonParseError::NoError && rest.isObject()) {
            auto meeting = Meeting::fromJson(rest.object());
            if (meeting) {
                if (split->lines)
                    meeting->lines = std::move(*split->lines);
                return meeting;
            }
        }
    }
    return decodeDocument(bytes);
}

Result<Meeting> MeetingLibrary::decodeDocument(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failUser(QStringLiteral("The meeting record is not JSON."));
    return Meeting::fromJson(document.object());
}

QList<Meeting> MeetingLibrary::list() const
{
    QList<Meeting> out;
    const QDir dir(m_directory);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &entry : entries) {
        const QString recordPath = m_directory + QLatin1Char('/') + entry + QStringLiteral("/meeting.json");
        const auto bytes = files::readAtMost(recordPath, maxRecordBytes);
        if (!bytes)
            continue;
        auto meeting = decode(*bytes);
        if (!meeting) {
            qCWarning(logMeetings, "skipped the unreadable meeting record in the folder %s", qUtf8Printable(entry));
            continue;
        }
        if (!isSafeName(meeting->id)) {
            qCWarning(logMeetings, "skipped the meeting record with an unsafe id in the folder %s", qUtf8Printable(entry));
            continue;
        }
        out.append(std::move(*meeting));
    }
    std::stable_sort(out.begin(), out.end(), [](const Meeting &a, const Meeting &b) { return a.startedAt > b.startedAt; });
    return out;
}

std::optional<Meeting> MeetingLibrary::load(const QString &id) const
{
    const auto dir = folder(id);
    if (!dir)
        return std::nullopt;
    const auto bytes = files::readAtMost(*dir + QStringLiteral("/meeting.json"), maxRecordBytes);
    if (!bytes)
        return std::nullopt;
    auto meeting = decode(*bytes);
    if (!meeting)
        return std::nullopt;
    return std::move(*meeting);
}

Result<> MeetingLibrary::save(const Meeting &meeting) const
{
    const auto dir = folder(meeting.id);
    if (!dir)
        return failUser(invalidNameMessage());
    if (auto made = files::ensurePrivateDirectory(*dir); !made)
        return made;
    return files::writeAtomically(*dir + QStringLiteral("/meeting.json"), encode(meeting));
}

Result<> MeetingLibrary::remove(const QString &id) const
{
    const auto dir = folder(id);
    if (!dir)
        return {};
    const QFileInfo info(*dir);
    if (!info.exists() && !info.isSymLink())
        return {};
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(*dir).removeRecursively() : QFile::remove(*dir);
    if (!removed)
        return failUser(QStringLiteral("Could not remove the folder of the meeting %1.").arg(id));
    return {};
}

Result<> MeetingLibrary::savePart(std::span<const qint16> samples, const MeetingPartRef &ref, const QString &meeting) const
{
    const auto dir = folder(meeting);
    if (!dir)
        return failUser(invalidNameMessage());
    const QString parts = partsFolder(*dir);
    if (auto made = files::ensurePrivateDirectory(parts); !made)
        return made;
    return files::writeAtomically(parts + QLatin1Char('/') + ref.fileName(), DictationAudio::pcm16Data(samples));
}

std::optional<std::vector<qint16>> MeetingLibrary::loadPart(const MeetingPartRef &ref, const QString &meeting) const
{
    const auto dir = folder(meeting);
    if (!dir)
        return std::nullopt;
    const auto bytes = files::readAtMost(partsFolder(*dir) + QLatin1Char('/') + ref.fileName(), maxPartFileBytes);
    if (!bytes || bytes->size() % 2 != 0)
        return std::nullopt;
    std::vector<qint16> samples(size_t(bytes->size() / 2));
    const auto *p = reinterpret_cast<const uchar *>(bytes->constData());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(quint16(p[2 * i]) | quint16(quint16(p[2 * i + 1]) << 8));
    return samples;
}

void MeetingLibrary::removePart(const MeetingPartRef &ref, const QString &meeting) const
{
    if (const auto dir = folder(meeting))
        QFile::remove(partsFolder(*dir) + QLatin1Char('/') + ref.fileName());
}

} // namespace marl
