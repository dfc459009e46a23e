#include "Models/AssistantServerEvent.h"

#include "Models/DecisionDecoder.h"
#include "Models/LenientJson.h"
#include "Runtime/Json.h"
#include "Runtime/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace marl {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qsizetype maximumMessageText = 32'768;
// The last millisecond of year 9999: a later "date" is garbage and would overflow the date type.
constexpr double latestMillis = 253402300799999.0;

QString cut(const QString &text, qsizetype n)
{
    return text.size() <= n ? text : text::graphemePrefix(text, n);
}

// Milliseconds since 1970, used only when positive; otherwise (and beyond year 9999) `now`.
QDateTime dateOr(const QJsonValue &value, const QDateTime &now)
{
    const auto millis = json::number(value);
    if (!millis || *millis <= 0 || *millis > latestMillis)
        return now;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*millis)), Qt::UTC);
}

std::optional<AssistantTerminal> terminal(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    AssistantTerminal t;
    t.bound = json::boolean(o.value("bound"_L1)).value_or(false);
    t.ready = json::boolean(o.value("ready"_L1)).value_or(false);
    t.deviceId = lenient::string(o, "deviceId"_L1);
    t.sessionId = lenient::string(o, "sessionId"_L1);
    t.title = lenient::string(o, "title"_L1);
    t.cwd = lenient::string(o, "cwd"_L1);
    t.state = lenient::string(o, "state"_L1);
    return t;
}

QString sentence(const QJsonObject &o, const QString &fallback)
{
    return cut(lenient::string(o, "message"_L1).value_or(fallback), AssistantServerEvent::maximumErrorText);
}

AssistantServerEvent::Payload state(const QJsonObject &o, const QDateTime &now)
{
    auto sessionKey = lenient::string(o, "sessionId"_L1);
    const QJsonValue messagesValue = o.value("messages"_L1);
    if (!sessionKey || !messagesValue.isArray())
        return AssistantServerEvent::Ignored{};
    AssistantServerEvent::StatePayload p;
    p.sessionKey = std::move(*sessionKey);
    const QJsonArray messages = messagesValue.toArray();
    const qsizetype first = std::max<qsizetype>(0, messages.size() - AssistantServerEvent::maximumStateMessages);
    p.messages.reserve(messages.size() - first);
    for (qsizetype i = first; i < messages.size(); ++i) {
        if (auto m = AssistantServerEvent::message(messages.at(i), now))
            p.messages.append(std::move(*m));
    }
    const auto provider = lenient::string(o, "selectedProvider"_L1);
    p.selectedProvider = (provider ? fromRaw<AssistantProvider>(*provider) : std::nullopt).value_or(AssistantProvider::codex);
    p.terminal = terminal(o.value("terminal"_L1));
    p.busy = json::boolean(o.value("busy"_L1)).value_or(false);
    p.activeRequestId = lenient::string(o, "activeRequestId"_L1);
    p.decisions = DecisionDecoder::decodeList(o.value("decisions"_L1));
    return p;
}

AssistantServerEvent::Payload event(const QJsonObject &o, const QDateTime &now)
{
    using E = AssistantServerEvent;
    const auto type = lenient::string(o, "type"_L1);
    if (!type)
        return E::Ignored{};
    auto requestId = lenient::string(o, "requestId"_L1);

    if (*type == u"state")
        return state(o, now);
    if (*type == u"accepted" || *type == u"done") {
        auto text = lenient::string(o, "text"_L1);
        if (!requestId || !text)
            return E::Ignored{};
        const QDateTime at = dateOr(o.value("at"_L1), now);
        if (*type == u"accepted")
            return E::Accepted{std::move(*requestId), std::move(*text), at};
        return E::Done{std::move(*requestId), std::move(*text), at};
    }
    if (*type == u"delta") {
        auto text = lenient::string(o, "text"_L1);
        if (!requestId || !text)
            return E::Ignored{};
        return E::Delta{std::move(*requestId), std::move(*text)};
    }
    if (*type == u"tool") {
        auto name = lenient::string(o, "name"_L1);
        if (!requestId || !name)
            return E::Ignored{};
        return E::Tool{std::move(*requestId), std::move(*name), lenient::string(o, "status"_L1) == u"start"};
    }
    if (*type == u"error") {
        const QString code = lenient::string(o, "code"_L1).value_or(QStringLiteral("error"));
        const QString fallback = code == u"mac_update_required" ? QStringLiteral("Update Marl on your computer to continue.")
                                                                : QStringLiteral("Something went wrong.");
        return E::Error{std::move(requestId), code, sentence(o, fallback)};
    }
    if (*type == u"decision_submitted") {
        auto id = lenient::string(o, "decisionId"_L1);
        if (!id)
            return E::Ignored{};
        return E::DecisionSubmitted{std::move(*id)};
    }
    if (*type == u"decision_error") {
        auto id = lenient::string(o, "decisionId"_L1);
        if (!id)
            return E::Ignored{};
        return E::DecisionError{std::move(*id), sentence(o, QStringLiteral("Could not send this response."))};
    }
    if (*type == u"cancel_error")
        return E::CancelError{sentence(o, QStringLiteral("Could not stop the task."))};
    if (*type == u"provider_error") {
        const auto raw = lenient::string(o, "provider"_L1);
        const auto provider = raw ? fromRaw<AssistantProvider>(*raw) : std::nullopt;
        if (!provider)
            return E::Ignored{};
        return E::ProviderError{*provider, sentence(o, QStringLiteral("Could not switch assistants."))};
    }
    return E::Ignored{};
}

} // namespace

AssistantServerEvent AssistantServerEvent::decode(const QString &frame, const QDateTime &now)
{
    // Every UTF-16 unit takes at least one UTF-8 byte, so a frame this long is too large unconverted.
    if (frame.size() > maximumFrameBytes)
        return {};
    const QByteArray utf8 = frame.toUtf8();
    if (utf8.size() > maximumFrameBytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return AssistantServerEvent{event(document.object(), now)};
}

std::optional<AssistantMessage> AssistantServerEvent::message(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = lenient::string(o, "id"_L1);
    const auto roleText = lenient::string(o, "role"_L1);
    const auto text = lenient::string(o, "text"_L1);
    if (!id || !roleText || !text)
        return std::nullopt;
    const auto role = fromRaw<AssistantMessage::Role>(*roleText);
    if (!role)
        return std::nullopt;
    AssistantMessage m;
    m.id = std::move(*id);
    m.requestId = lenient::string(o, "requestId"_L1);
    m.role = *role;
    m.text = cut(*text, maximumMessageText);
    m.at = dateOr(o.value("at"_L1), now);
    return m;
}

} // namespace marl
