#pragma once
// Reading a broker's answer in the live cases.
#include "Broker/ComputerBroker.h"
#include "Broker/ComputerCoding.h"

#include <QString>

namespace marl::testing {

// The answer as one line, cut to fit a failure message.
inline QString line(const BrokerResponse &r)
{
    return QString::fromUtf8(ComputerCoding::line(r.json(QStringLiteral("r")))).left(3000);
}

inline QString statusOf(const BrokerResponse &r)
{
    return r.status() ? rawValue(*r.status()) : QStringLiteral("error");
}

inline ComputerJSON member(const BrokerResponse &r, const char *name)
{
    if (!r.result())
        return {};
    const auto it = r.result()->find(QString::fromLatin1(name));
    return it == r.result()->end() ? ComputerJSON() : it->second;
}

inline QString messageOf(const BrokerResponse &r)
{
    if (const auto *f = r.failure())
        return f->message;
    return member(r, "message").stringValue().value_or(QString());
}

} // namespace marl::testing
