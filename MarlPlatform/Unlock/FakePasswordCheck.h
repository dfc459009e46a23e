#pragma once

#include "Unlock/PasswordCheck.h"

#include <QMutex>
#include <QSemaphore>

#include <atomic>

namespace marl {

// Accepts one password; counts the checks. With a gate, each check waits for one release.
class FakePasswordCheck final : public PasswordCheck {
public:
    explicit FakePasswordCheck(QString accepted = {}) : m_accepted(std::move(accepted)) {}
    std::atomic_int checks{0};
    QSemaphore *gate = nullptr;

    bool verify(const QString &, const QString &password) override
    {
        ++checks;
        if (gate)
            gate->acquire();
        QMutexLocker lock(&m_mutex);
        return !m_accepted.isEmpty() && password == m_accepted;
    }

private:
    QMutex m_mutex;
    QString m_accepted;
};

} // namespace marl
