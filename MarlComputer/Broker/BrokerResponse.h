#pragma once

#include "Broker/ComputerError.h"

namespace marl {

// The broker's answer to one request: a result object, or a request error.
class BrokerResponse {
public:
    struct Failure {
        BrokerErrorCode code;
        QString message;
        bool operator==(const Failure &) const = default;
    };

    // An empty result (the default lets coroutine tools hold a response before it is set).
    BrokerResponse() : m_value(ComputerJSON::Object{}) {}
    static BrokerResponse ok(ComputerJSON::Object result) { return BrokerResponse(std::move(result)); }
    static BrokerResponse error(BrokerErrorCode code, QString message)
    {
        return BrokerResponse(Failure{code, std::move(message)});
    }
    // A request error keeps its code and message only; a status becomes a result of its fields
    // with "status" and "message" set.
    static BrokerResponse from(const ComputerError &error);

    const ComputerJSON::Object *result() const { return std::get_if<ComputerJSON::Object>(&m_value); }
    const Failure *failure() const { return std::get_if<Failure>(&m_value); }
    std::optional<BrokerErrorCode> errorCode() const;
    std::optional<ComputerStatus> status() const;

    // The response frame for the request id.
    ComputerJSON json(const QString &id) const;

    bool operator==(const BrokerResponse &) const = default;

private:
    explicit BrokerResponse(std::variant<ComputerJSON::Object, Failure> value) : m_value(std::move(value)) {}
    std::variant<ComputerJSON::Object, Failure> m_value;
};

} // namespace marl
