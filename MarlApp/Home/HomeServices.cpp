/*
 * Keeps the one registry through which the views reach the lid-closed, computer-control and
 * meeting controls. A getter returns the installed control, or the registry's own inert one when
 * none is installed or the installed one has been destroyed, so callers get a reference and need
 * no null check. Installing goes through follow(), which moves the signal connections while the
 * old pointer is still known; then the pointer changes and changed() is emitted.
 */
#include "Home/HomeServices.h"

namespace marl {

namespace {

class InertAwake : public HomeAwakeControl
{
public:
    using HomeAwakeControl::HomeAwakeControl;
    Summary summary() const override { return {}; }
    void turnOn(Mode, std::optional<double>) override {}
    void turnOff() override {}
    void extend(double) override {}
};

class InertComputer : public HomeComputerControl
{
public:
    using HomeComputerControl::HomeComputerControl;
    std::optional<Lease> lease() const override { return std::nullopt; }
    void stopLease() override {}
};

class InertMeetings : public HomeMeetingControl
{
public:
    using HomeMeetingControl::HomeMeetingControl;
    Summary summary() const override { return {}; }
    void setPaused(bool) override {}
    void stop() override {}
    void dismissOffer(const QString &) override {}
    void acceptOffer(const QString &) override {}
    void record(const QString &) override {}
};

} // namespace

HomeServices::HomeServices()
    : m_inertAwake(new InertAwake(this)), m_inertComputer(new InertComputer(this)),
      m_inertMeetings(new InertMeetings(this))
{
}

HomeServices &HomeServices::shared()
{
    // Allocated once and never deleted, so no destructor runs at exit and late callers still get a
    // valid object.
    static HomeServices *services = new HomeServices;
    return *services;
}

HomeAwakeControl &HomeServices::awake() const
{
    return m_awake ? *m_awake : *m_inertAwake;
}

HomeComputerControl &HomeServices::computer() const
{
    return m_computer ? *m_computer : *m_inertComputer;
}

HomeMeetingControl &HomeServices::meetings() const
{
    return m_meetings ? *m_meetings : *m_inertMeetings;
}

void HomeServices::follow(QObject *previous, QObject *next)
{
    // Cuts every connection from the old control, so it can no longer trigger changed().
    // Installing the same control twice therefore leaves no doubled connections.
    if (previous)
        disconnect(previous, nullptr, this, nullptr);
    if (next) {
        // The string form is needed because next is a plain QObject here and each interface
        // declares its own changed(). A wrong name would show up only at run time.
        connect(next, SIGNAL(changed()), this, SIGNAL(changed()));
        // QPointers are cleared before destroyed() is emitted, so listeners that read again
        // already get the inert control.
        connect(next, &QObject::destroyed, this, &HomeServices::changed);
    }
}

void HomeServices::useAwake(HomeAwakeControl *control)
{
    follow(m_awake, control);
    m_awake = control;
    emit changed();
}

void HomeServices::useComputer(HomeComputerControl *control)
{
    follow(m_computer, control);
    m_computer = control;
    emit changed();
}

void HomeServices::useMeetings(HomeMeetingControl *control)
{
    follow(m_meetings, control);
    m_meetings = control;
    emit changed();
}

} // namespace marl
