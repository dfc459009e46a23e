#include "Connector/ConnectorStatusFile.h"

#include "Connector/StrictJson.h"

#include <QJsonArray>

namespace marl {

using namespace strictjson;

namespace {

std::optional<ConnectorLocalSession> session(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ConnectorLocalSession s;
    if (!requiredString(o, QStringLiteral("id"), s.id) || !requiredString(o, QStringLiteral("provider"), s.provider)
        || !optionalString(o, QStringLiteral("title"), s.title) || !optionalString(o, QStringLiteral("cwd"), s.cwd)
        || !optionalString(o, QStringLiteral("state"), s.state)
        || !optionalBool(o, QStringLiteral("connected"), s.connected))
        return std::nullopt;
    return s;
}

template<typename T, typename F>
bool optionalList(const QJsonObject &o, const QString &key, std::optional<std::vector<T>> &out, F element)
{
    std::optional<QJsonArray> array;
    if (!optionalArray(o, key, array))
        return false;
    if (!array)
        return true;
    std::vector<T> items;
    items.reserve(size_t(array->size()));
    for (const QJsonValue &v : *array) {
        auto item = element(v);
        if (!item)
            return false;
        items.push_back(std::move(*item));
    }
    out = std::move(items);
    return true;
}

} // namespace

std::optional<ConnectorStatusFile> ConnectorStatusFile::decode(const QByteArray &bytes)
{
    const auto object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

std::optional<ConnectorStatusFile> ConnectorStatusFile::fromJson(const QJsonObject &o)
{
    ConnectorStatusFile f;
    if (!optionalString(o, QStringLiteral("version"), f.version) || !optionalWhole(o, QStringLiteral("pid"), f.pid)
        || !optionalWhole(o, QStringLiteral("parentPid"), f.parentPid)
        || !optionalString(o, QStringLiteral("owner"), f.owner)
        || !optionalNumber(o, QStringLiteral("updatedAt"), f.updatedAt)
        || !optionalString(o, QStringLiteral("baseURL"), f.baseURL)
        || !optionalString(o, QStringLiteral("deviceId"), f.deviceId)
        || !optionalString(o, QStringLiteral("state"), f.state)
        || !optionalBool(o, QStringLiteral("connected"), f.connected)
        || !optionalString(o, QStringLiteral("lastError"), f.lastError)
        || !optionalBool(o, QStringLiteral("eventGap"), f.eventGap)
        || !optionalList(o, QStringLiteral("sessions"), f.sessions, session)
        || !optionalList(o, QStringLiteral("integrationSetup"), f.integrationSetup, ConnectorIntegrationSetup::fromJson))
        return std::nullopt;
    return f;
}

bool ConnectorStatusFile::isFresh(const QDateTime &now, const std::function<bool(qint32)> &isAlive) const
{
    if (!pid || *pid < 2 || *pid > 2147483647)
        return false;
    if (!updatedAt)
        return false;
    const double age = double(now.toMSecsSinceEpoch()) - *updatedAt;
    if (!(age >= -1000.0 && age < 35000.0))
        return false;
    return isAlive && isAlive(qint32(*pid));
}

} // namespace marl
