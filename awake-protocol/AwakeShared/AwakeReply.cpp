#include "AwakeShared/AwakeReply.h"

namespace marl {

namespace {
const QString dataKey = QStringLiteral("data");
const QString messageKey = QStringLiteral("message");
} // namespace

QVariantMap AwakeReply::toMap() const
{
    QVariantMap map;
    if (data)
        map.insert(dataKey, *data);
    if (message)
        map.insert(messageKey, *message);
    return map;
}

std::optional<AwakeReply> AwakeReply::fromMap(const QVariantMap &map)
{
    AwakeReply reply;
    if (const auto it = map.constFind(dataKey); it != map.constEnd()) {
        if (it->metaType() != QMetaType::fromType<QByteArray>())
            return std::nullopt;
        reply.data = it->toByteArray();
    }
    if (const auto it = map.constFind(messageKey); it != map.constEnd()) {
        if (it->metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        reply.message = it->toString();
    }
    return reply;
}

} // namespace marl
