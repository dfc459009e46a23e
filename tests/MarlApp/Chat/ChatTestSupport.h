#pragma once

#include "Environment/CredentialSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>

#include <chrono>
#include <functional>
#include <optional>

namespace marl::test {

// Hands out "t1", and "t2" once a refused credential is retried.
class ChatCredentials final : public CredentialSource {
public:
    QCoro::Task<Result<Credential>> credential(std::optional<quint64> retrying, std::optional<QString>) override
    {
        calls.append(retrying);
        co_return Credential{retrying ? QStringLiteral("t2") : QStringLiteral("t1"), 7};
    }
    QList<std::optional<quint64>> calls;
};

// Runs the event loop until `done` holds or the real-time limit passes.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace marl::test
