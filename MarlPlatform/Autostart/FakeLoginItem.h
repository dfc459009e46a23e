#pragma once

#include "Autostart/LoginItem.h"

#include <optional>

namespace marl {

// A login item in memory, for tests; it can be told to refuse.
class FakeLoginItem final : public LoginItem {
public:
    bool isRegistered() const override { return m_registered; }
    Result<> registerItem() override { return change(true); }
    Result<> unregisterItem() override { return change(false); }

    std::optional<QString> refusal; // the system's reason while it refuses
    int calls = 0;

private:
    Result<> change(bool registered)
    {
        ++calls;
        if (refusal)
            return failUser(*refusal);
        m_registered = registered;
        return {};
    }
    bool m_registered = false;
};

} // namespace marl
