#pragma once

#include "Home/HomeAwakeControl.h"
#include "Home/HomeComputerControl.h"
#include "Home/HomeMeetingControl.h"

#include <QObject>
#include <QPointer>

namespace marl {

// The services the home views and the menu-bar panel read besides the application model. The
// application installs the real ones; until then (previews, tests) inert ones answer: lid-closed
// mode off, no lease, no recording. Any change of state, or a service swapped, emits changed().
class HomeServices : public QObject
{
    Q_OBJECT
public:
    static HomeServices &shared();

    HomeAwakeControl &awake() const;
    HomeComputerControl &computer() const;
    HomeMeetingControl &meetings() const;
    // nullptr: back to the inert one. The caller keeps ownership.
    void useAwake(HomeAwakeControl *control);
    void useComputer(HomeComputerControl *control);
    void useMeetings(HomeMeetingControl *control);

signals:
    void changed();

private:
    HomeServices();
    void follow(QObject *previous, QObject *next);

    HomeAwakeControl *m_inertAwake;
    HomeComputerControl *m_inertComputer;
    HomeMeetingControl *m_inertMeetings;
    QPointer<HomeAwakeControl> m_awake;
    QPointer<HomeComputerControl> m_computer;
    QPointer<HomeMeetingControl> m_meetings;
};

} // namespace marl
