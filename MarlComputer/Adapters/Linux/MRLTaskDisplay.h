#pragma once

#include <QString>

#include <expected>
#include <memory>

namespace marl {

// The virtual display a task uses while the lid is closed. The designed platform makes one; no
// Linux desktop offers an application an interface for that, so creating one always fails with
// the sentence the host shows.
class MRLTaskDisplay {
public:
    static std::expected<std::unique_ptr<MRLTaskDisplay>, QString> createWithError();

    quint32 displayID() const { return m_id; }
    void invalidate() { m_id = 0; }

private:
    quint32 m_id = 0;
};

} // namespace marl
