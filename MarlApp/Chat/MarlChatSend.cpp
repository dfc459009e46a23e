/*
 * Builds the body of a user message and writes it as JSON. Everything that depends on the moment
 * of sending (the message id, the times, the offset and the local day) is fixed in make; toJson
 * only writes stored values, so a body sent again carries the same id and times.
 */
#include "Chat/MarlChatSend.h"

#include "Runtime/IsoDate.h"
#include "Workspace/MarlComputerTaskReference.h"

#include <QJsonArray>
#include <QUuid>

namespace marl {

std::optional<QString> MarlChatSend::normalizedDeviceId(const std::optional<QString> &deviceId)
{
    if (!deviceId || !isUuidText(*deviceId))
        return std::nullopt;
    return deviceId->toLower();
}

MarlChatSend MarlChatSend::make(QString text, std::optional<QList<MarlChatAttachment>> attachments,
                                std::optional<NoteSelection> note, const std::optional<QString> &deviceId,
                                const QDateTime &now, const QTimeZone &zone)
{
    MarlChatSend body;
    body.clientContext.deviceId = normalizedDeviceId(deviceId);
    body.clientMessageId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    body.text = std::move(text);
    // An empty list is stored as none, so toJson leaves the key out instead of writing an empty
    // array.
    if (attachments && !attachments->isEmpty())
        body.attachments = std::move(attachments);
    body.note = std::move(note);
    const QDateTime utc = now.toUTC();
    // The offset is the one in force at this instant, daylight saving included; an invalid zone
    // counts as UTC.
    const qint64 offsetSeconds = zone.isValid() ? zone.offsetFromUtc(utc) : 0;
    body.tzOffsetMinutes = offsetSeconds / 60; // truncates toward zero
    body.temporalContext.capturedAt = iso8601::formatFractional(utc);
    body.temporalContext.timeZone = QString::fromUtf8(zone.id());
    body.temporalContext.utcOffsetMinutes = body.tzOffsetMinutes;
    // Shifts the UTC time by the offset and keeps the first ten characters, the date. At
    // 2025-03-04 23:30 UTC with an offset of 60 minutes this gives 2025-03-05. It uses the
    // whole-minute offset, so the day agrees with tzOffsetMinutes.
    body.clientDay = iso8601::formatFractional(utc.addSecs(body.tzOffsetMinutes * 60)).left(10);
    return body;
}

QJsonObject MarlChatSend::toJson() const
{
    QJsonObject context{{QStringLiteral("platform"), clientContext.platform}};
    if (clientContext.deviceId)
        context.insert(QStringLiteral("deviceId"), *clientContext.deviceId);
    QJsonObject out{{QStringLiteral("clientContext"), context},
                    {QStringLiteral("clientMessageId"), clientMessageId},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("clientDay"), clientDay},
                    {QStringLiteral("tzOffsetMinutes"), tzOffsetMinutes},
                    {QStringLiteral("temporalContext"),
                     QJsonObject{{QStringLiteral("capturedAt"), temporalContext.capturedAt},
                                 {QStringLiteral("timeZone"), temporalContext.timeZone},
                                 {QStringLiteral("utcOffsetMinutes"), temporalContext.utcOffsetMinutes}}}};
    if (attachments) {
        QJsonArray list;
        for (const MarlChatAttachment &a : *attachments)
            list.append(a.toJson());
        out.insert(QStringLiteral("attachments"), list);
    }
    if (note)
        out.insert(QStringLiteral("note"), QJsonObject{{QStringLiteral("id"), note->id}});
    return out;
}

} // namespace marl
