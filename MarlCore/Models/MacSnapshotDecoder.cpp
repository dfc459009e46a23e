#include "Models/MacSnapshotDecoder.h"

#include "Models/ApprovalNumber.h"
#include "Models/DecisionDecoder.h"
#include "Models/LenientJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace marl::MacSnapshotDecoder {

namespace {

using namespace Qt::Literals::StringLiterals;

QSet<QString> features(const QJsonValue &value)
{
    QSet<QString> set;
    if (!value.isArray())
        return set;
    const QJsonArray array = value.toArray();
    const qsizetype count = std::min(array.size(), featureLimit);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isString())
            return {};
        set.insert(element.toString());
    }
    return set;
}

std::optional<MacDevice> device(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = lenient::string(o, "id"_L1);
    auto name = lenient::string(o, "name"_L1);
    if (!id || !name)
        return std::nullopt;
    MacDevice d;
    d.id = std::move(*id);
    d.name = std::move(*name);
    d.connected = lenient::flag(o, "connected"_L1, false);
    d.connectionEnabled = lenient::flag(o, "connectionEnabled"_L1, true);
    d.transportConnected = lenient::flag(o, "transportConnected"_L1, false);
    d.pendingApproval = lenient::flag(o, "pendingApproval"_L1, false);
    d.approvalCode = ApprovalNumber::valid(o.value("approvalCode"_L1));
    d.tokenExpired = lenient::flag(o, "tokenExpired"_L1, false);
    d.features = features(o.value("features"_L1));
    return d;
}

std::optional<AssistantProvider> provider(const QJsonObject &o)
{
    const auto raw = lenient::string(o, "provider"_L1);
    return raw ? fromRaw<AssistantProvider>(*raw) : std::nullopt;
}

std::optional<MacSession> session(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = lenient::string(o, "id"_L1);
    auto deviceId = lenient::string(o, "deviceId"_L1);
    const auto assistant = provider(o);
    auto title = lenient::string(o, "title"_L1);
    auto cwd = lenient::string(o, "cwd"_L1);
    const auto stateText = lenient::string(o, "state"_L1);
    if (!id || !deviceId || !assistant || !title || !cwd || !stateText)
        return std::nullopt;
    const auto state = fromRaw<MacSessionState>(*stateText);
    if (!state)
        return std::nullopt;
    return MacSession(std::move(*id), std::move(*deviceId), *assistant, std::move(*title), std::move(*cwd), *state,
                      lenient::flag(o, "connected"_L1, false), lenient::string(o, "model"_L1),
                      lenient::string(o, "workspaceCwd"_L1), lenient::flag(o, "gitProject"_L1, false),
                      lenient::flag(o, "workspaceNeedsTrust"_L1, false),
                      lenient::flag(o, "canViewWorkspaceHistory"_L1, false));
}

std::optional<PendingDecision> pendingDecision(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto deviceId = lenient::string(o, "deviceId"_L1);
    const auto assistant = provider(o);
    auto sessionId = lenient::string(o, "sessionId"_L1);
    if (!deviceId || !assistant || !sessionId)
        return std::nullopt;
    auto decision = DecisionDecoder::decode(o.value("decision"_L1));
    if (!decision)
        return std::nullopt;
    return PendingDecision{std::move(*deviceId), *assistant, std::move(*sessionId), std::move(*decision)};
}

std::optional<MacSelection> selection(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto deviceId = lenient::string(o, "deviceId"_L1);
    auto sessionId = lenient::string(o, "sessionId"_L1);
    if (!deviceId || !sessionId)
        return std::nullopt;
    return MacSelection{std::move(*deviceId), std::move(*sessionId)};
}

} // namespace

Result<MacSnapshot> decode(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(SnapshotDecodingError::error());
    return decode(document.object());
}

Result<MacSnapshot> decode(const QJsonObject &topLevel)
{
    const QJsonValue data = topLevel.value("data"_L1);
    const QJsonObject root = data.isObject() ? data.toObject() : topLevel;
    const QJsonValue devicesValue = root.value("devices"_L1);
    const QJsonValue sessionsValue = root.value("sessions"_L1);
    if (!devicesValue.isArray() || !sessionsValue.isArray())
        return fail(SnapshotDecodingError::error());

    MacSnapshot snapshot;
    const QJsonArray devices = devicesValue.toArray();
    const qsizetype deviceCount = std::min(devices.size(), deviceLimit);
    snapshot.devices.reserve(deviceCount);
    for (qsizetype i = 0; i < deviceCount; ++i) {
        if (auto d = device(devices.at(i)))
            snapshot.devices.append(std::move(*d));
    }

    const QJsonArray sessions = sessionsValue.toArray();
    const qsizetype sessionCount = std::min(sessions.size(), sessionLimit);
    snapshot.sessions.reserve(sessionCount);
    QSet<QString> keys;
    keys.reserve(sessionCount);
    for (qsizetype i = 0; i < sessionCount; ++i) {
        auto s = session(sessions.at(i));
        if (!s)
            continue;
        // The first session under a conversation key wins.
        QString key = s->conversationKey();
        if (keys.contains(key))
            continue;
        keys.insert(std::move(key));
        snapshot.sessions.append(std::move(*s));
    }

    const QJsonValue selected = root.value("selected"_L1);
    if (selected.isObject()) {
        const QJsonObject o = selected.toObject();
        for (const AssistantProvider p : allAssistantProviders) {
            if (auto sel = selection(o.value(rawValue(p))))
                snapshot.selected.emplace(p, std::move(*sel));
        }
    }

    const QJsonValue decisionsValue = root.value("decisions"_L1);
    if (decisionsValue.isArray()) {
        const QJsonArray decisions = decisionsValue.toArray();
        const qsizetype decisionCount = std::min(decisions.size(), decisionLimit);
        for (qsizetype i = 0; i < decisionCount; ++i) {
            if (auto d = pendingDecision(decisions.at(i)))
                snapshot.decisions.append(std::move(*d));
        }
    }
    return snapshot;
}

} // namespace marl::MacSnapshotDecoder
