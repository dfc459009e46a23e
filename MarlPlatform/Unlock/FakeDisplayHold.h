/*
 * Grants display holds without touching any desktop, keeping live cookies in one public list and
 * every release call in another.
 */
#pragma once

#include "Unlock/DisplayHold.h"

#include <QList>

namespace marl {

// Holds in memory: cookies count up from 1.
class FakeDisplayHold final : public DisplayHold {
public:
    bool refuses = false;
    QList<quint32> held;
    QList<quint32> released;

    std::optional<quint32> hold(const QString &) override
    {
        // A refusal uses up no cookie.
        if (refuses)
            return std::nullopt;
        held << ++m_next;
        return m_next;
    }
    void release(quint32 cookie) override
    {
        held.removeOne(cookie);
        // Recorded even when the cookie was not held, so repeated releases show up as duplicates.
        released << cookie;
    }

private:
    quint32 m_next = 0;
};

} // namespace marl
