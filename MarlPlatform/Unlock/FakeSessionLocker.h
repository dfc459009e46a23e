#pragma once

#include "Unlock/SessionLocker.h"

#include <QStringList>

namespace marl {

// A lock screen on a script; every request is recorded ("lock", "unlock").
class FakeSessionLocker final : public SessionLocker {
public:
    bool locked = false;
    // Whether requests are accepted, and whether an accepted one changes `locked`.
    bool accepts = true;
    bool follows = true;
    QStringList calls;

    bool lock() override
    {
        calls << QStringLiteral("lock");
        if (accepts && follows)
            locked = true;
        return accepts;
    }
    bool unlock() override
    {
        calls << QStringLiteral("unlock");
        if (accepts && follows)
            locked = false;
        return accepts;
    }
    bool isLocked() override { return locked; }
};

} // namespace marl
