/*
 * Turns one line of the reply stream into an event. decode() picks out the data lines and trims
 * them, and decodeObject() reads the JSON, where only a missing or non-text `type` or broken JSON
 * is an error.
 */
#include "Chat/MarlChatEvent.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace marl {

namespace {

// Takes in tabs and Unicode spaces such as the no-break space, but not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Null, a number or any other non-text value reads the same as a missing key.
std::optional<QString> member(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace

Result<MarlChatEvent> MarlChatEvent::decodeObject(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Reading before the error test is harmless: a failed parse leaves an empty document, whose
    // `type` is undefined.
    const QJsonValue type = document.object().value(QLatin1String("type"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !type.isString())
        return fail(chatwire::corrupt());
    const QJsonObject o = document.object();
    MarlChatEvent event;
    event.type = type.toString();
    event.lane = member(o, QLatin1String("lane"));
    event.text = member(o, QLatin1String("text"));
    event.message = member(o, QLatin1String("message"));
    event.assistantMessageId = member(o, QLatin1String("assistantMessageId"));
    event.userMessageId = member(o, QLatin1String("userMessageId"));
    event.label = member(o, QLatin1String("label"));
    event.items = MarlChatSource::decodeList(o.value(QLatin1String("items")));
    if (o.contains(QLatin1String("needs")))
        event.needs = PhoneNeed{};
    event.toolCallId = member(o, QLatin1String("toolCallId"));
    if (auto reference = MarlComputerTaskReference::decode(o.value(QLatin1String("activity"))))
        event.activity = std::move(*reference);
    return event;
}

Result<std::optional<MarlChatEvent>> MarlChatEvent::decode(const QString &line)
{
    if (!line.startsWith(QLatin1String("data:")))
        return std::optional<MarlChatEvent>();
    // Starts just after the five characters of "data:", so "data:{}" and "data: {} " both yield
    // "{}".
    qsizetype from = 5;
    qsizetype to = line.size();
    while (from < to && isHorizontalSpace(line.at(from)))
        ++from;
    while (to > from && isHorizontalSpace(line.at(to - 1)))
        --to;
    auto event = decodeObject(line.mid(from, to - from).toUtf8());
    if (!event)
        return std::unexpected(event.error());
    return std::optional<MarlChatEvent>(std::move(*event));
}

} // namespace marl
