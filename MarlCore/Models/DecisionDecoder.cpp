#include "Models/DecisionDecoder.h"

#include "Models/LenientJson.h"
#include "Runtime/Text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace marl::DecisionDecoder {

namespace {

using namespace Qt::Literals::StringLiterals;

std::optional<TerminalQuestion::Option> option(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto label = lenient::string(o, "label"_L1);
    auto description = lenient::string(o, "description"_L1);
    if (!label || !description)
        return std::nullopt;
    return TerminalQuestion::Option{std::move(*label), std::move(*description)};
}

std::optional<TerminalQuestion> question(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = lenient::string(o, "id"_L1);
    auto header = lenient::string(o, "header"_L1);
    auto text = lenient::string(o, "question"_L1);
    if (!id || !header || !text)
        return std::nullopt;
    TerminalQuestion q;
    q.id = std::move(*id);
    q.header = std::move(*header);
    q.question = std::move(*text);
    q.isOther = lenient::flag(o, "isOther"_L1, false);
    q.isSecret = lenient::flag(o, "isSecret"_L1, false);
    const QJsonValue options = o.value("options"_L1);
    if (options.isArray()) {
        QList<TerminalQuestion::Option> list;
        const QJsonArray array = options.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array) {
            auto opt = option(element);
            if (!opt)
                return std::nullopt;
            list.append(std::move(*opt));
        }
        q.options = std::move(list);
    }
    return q;
}

std::optional<TerminalDecision::Choice> choice(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = lenient::string(o, "id"_L1);
    auto label = lenient::string(o, "label"_L1);
    if (!id || !label)
        return std::nullopt;
    return TerminalDecision::Choice{std::move(*id), std::move(*label)};
}

// Reads every element with `read`; one failure fails the list. Not an array: no list.
template<typename T, typename Read>
bool readAll(const QJsonValue &value, Read read, std::optional<QList<T>> &out)
{
    if (!value.isArray())
        return true;
    const QJsonArray array = value.toArray();
    QList<T> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        auto item = read(element);
        if (!item)
            return false;
        list.append(std::move(*item));
    }
    out = std::move(list);
    return true;
}

} // namespace

std::optional<TerminalDecision> decode(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = lenient::string(o, "id"_L1);
    auto title = lenient::string(o, "title"_L1);
    const auto kindText = lenient::string(o, "kind"_L1);
    if (!id || !title || !kindText)
        return std::nullopt;
    const auto kind = fromRaw<TerminalDecision::Kind>(*kindText);
    if (!kind)
        return std::nullopt;

    TerminalDecision decision;
    if (!readAll<TerminalQuestion>(o.value("questions"_L1), question, decision.questions))
        return std::nullopt;
    if (!readAll<TerminalDecision::Choice>(o.value("choices"_L1), choice, decision.choices))
        return std::nullopt;
    if (*kind == TerminalDecision::Kind::question) {
        if (!decision.questions || decision.questions->isEmpty())
            return std::nullopt;
    } else if (!decision.choices) {
        return std::nullopt;
    }
    decision.id = std::move(*id);
    decision.kind = *kind;
    decision.title = text::boundedForDisplay(*title);
    decision.message = lenient::string(o, "message"_L1);
    decision.command = lenient::string(o, "command"_L1);
    decision.cwd = lenient::string(o, "cwd"_L1);
    return decision;
}

QList<TerminalDecision> decodeList(const QJsonValue &value)
{
    QList<TerminalDecision> decisions;
    if (!value.isArray())
        return decisions;
    const QJsonArray array = value.toArray();
    const qsizetype count = std::min(array.size(), listLimit);
    for (qsizetype i = 0; i < count; ++i) {
        if (auto decision = decode(array.at(i)))
            decisions.append(std::move(*decision));
    }
    return decisions;
}

} // namespace marl::DecisionDecoder
