#pragma once

#include <QString>

#include <expected>
#include <memory>

namespace marl {

// The screen a task uses while the lid is closed. The designed platform makes a virtual display;
// no Linux desktop offers an interface for that to an application, so creating one always fails
// with the sentence the host shows.
class TaskDisplay {
public:
    static std::expected<std::unique_ptr<TaskDisplay>, QString> create();

    quint32 displayID() const { return m_id; }
    void invalidate() { m_id = 0; }

private:
    quint32 m_id = 0;
};

} // namespace marl
