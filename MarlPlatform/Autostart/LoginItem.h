#pragma once

#include "Runtime/Result.h"

namespace marl {

// The application's own login item: whether it starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem();
    virtual bool isRegistered() const = 0;
    // Each fails with the system's reason; nothing changes then.
    virtual Result<> registerItem() = 0;
    virtual Result<> unregisterItem() = 0;
};

} // namespace marl
