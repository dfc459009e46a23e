#include "Broker/BrokerResponse.h"

namespace marl {

BrokerResponse BrokerResponse::from(const ComputerError &error)
{
    if (const auto code = error.code())
        return BrokerResponse::error(*code, error.message);
    ComputerJSON::Object result = error.fields;
    result.insert_or_assign(QStringLiteral("status"), rawValue(*error.status()));
    result.insert_or_assign(QStringLiteral("message"), error.message);
    return ok(std::move(result));
}

std::optional<BrokerErrorCode> BrokerResponse::errorCode() const
{
    if (const Failure *f = failure())
        return f->code;
    return std::nullopt;
}

std::optional<ComputerStatus> BrokerResponse::status() const
{
    const ComputerJSON::Object *r = result();
    if (!r)
        return std::nullopt;
    const auto it = r->find(QStringLiteral("status"));
    if (it == r->end() || !it->second.string())
        return std::nullopt;
    return fromRaw<ComputerStatus>(*it->second.string());
}

ComputerJSON BrokerResponse::json(const QString &id) const
{
    ComputerJSON::Object frame{{QStringLiteral("type"), "response"}, {QStringLiteral("id"), id}};
    if (const ComputerJSON::Object *r = result()) {
        frame.emplace(QStringLiteral("ok"), true);
        frame.emplace(QStringLiteral("result"), *r);
    } else {
        const Failure &f = *failure();
        frame.emplace(QStringLiteral("ok"), false);
        frame.emplace(QStringLiteral("error"), ComputerJSON::Object{{QStringLiteral("code"), rawValue(f.code)},
                                                                    {QStringLiteral("message"), f.message}});
    }
    return frame;
}

} // namespace marl
