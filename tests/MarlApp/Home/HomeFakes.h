/*
 * Replaces the three home services with state that a test scripts through set(), and builds the
 * small model values the tests feed to the app model. Each set() stores the new value before it
 * emits changed(), so a listener reading back through summary() or lease() gets the new state.
 * Calls made on a fake are logged or counted and leave the scripted state alone, so a test changes
 * state and checks calls separately. InstalledHomeFakes connects the fakes to the shared
 * HomeServices for its own lifetime.
 */
#pragma once

#include "FakeAppModel.h"
#include "Home/HomeServices.h"
#include "Models/MacSnapshot.h"

#include <QStringList>

// Lid-closed mode, the computer lease and the meeting recorder as scripted state, recording the
// calls the views make.
class FakeAwake : public marl::HomeAwakeControl
{
public:
    Summary state;
    QStringList calls;
    void set(Summary s) { state = std::move(s); emit changed(); }
    Summary summary() const override { return state; }
    void turnOn(Mode mode, std::optional<double> duration) override
    {
        // The mode is logged as its enum number, and an absent duration as the word none, which
        // keeps it distinct from a duration of 0.
        calls << QStringLiteral("turnOn %1 %2").arg(int(mode)).arg(duration ? QString::number(*duration) : QStringLiteral("none"));
    }
    void turnOff() override { calls << QStringLiteral("turnOff"); }
    void extend(double seconds) override { calls << QStringLiteral("extend %1").arg(seconds); }
};

class FakeComputer : public marl::HomeComputerControl
{
public:
    std::optional<Lease> current;
    int stops = 0;
    void set(std::optional<Lease> l) { current = l; emit changed(); }
    std::optional<Lease> lease() const override { return current; }
    void stopLease() override { ++stops; }
};

class FakeMeetings : public marl::HomeMeetingControl
{
public:
    Summary state;
    QStringList calls;
    void set(Summary s) { state = std::move(s); emit changed(); }
    Summary summary() const override { return state; }
    // A bool is formatted as a number here, so pausing logs "setPaused 1" and resuming logs
    // "setPaused 0".
    void setPaused(bool paused) override { calls << QStringLiteral("setPaused %1").arg(paused); }
    void stop() override { calls << QStringLiteral("stop"); }
    void dismissOffer(const QString &source) override { calls << QStringLiteral("dismissOffer ") + source; }
    void acceptOffer(const QString &source) override { calls << QStringLiteral("acceptOffer ") + source; }
    void record(const QString &source) override { calls << QStringLiteral("record ") + source; }
};

// Installs the three fakes for as long as it lives.
struct InstalledHomeFakes
{
    FakeAwake awake;
    FakeComputer computer;
    FakeMeetings meetings;
    InstalledHomeFakes()
    {
        marl::HomeServices::shared().useAwake(&awake);
        marl::HomeServices::shared().useComputer(&computer);
        marl::HomeServices::shared().useMeetings(&meetings);
    }
    ~InstalledHomeFakes()
    {
        // The destructor body runs before the members are destroyed, so the services let go of the
        // fakes while they still exist.
        marl::HomeServices::shared().useAwake(nullptr);
        marl::HomeServices::shared().useComputer(nullptr);
        marl::HomeServices::shared().useMeetings(nullptr);
    }
};

inline marl::MacSession session(const QString &id, marl::MacSessionState state, const QString &device = QStringLiteral("mac1"),
                                bool connected = true, const QString &title = QString(), const QString &cwd = QStringLiteral("/srv/app"),
                                marl::AssistantProvider provider = marl::AssistantProvider::claude)
{
    // An empty title falls back to the id: session("a", ...) is titled "Task a".
    return marl::MacSession(id, device, provider, title.isEmpty() ? QStringLiteral("Task ") + id : title, cwd, state,
                            connected, std::nullopt, std::nullopt, false, false, false);
}

inline marl::MacDevice device(const QString &id, const QString &name, bool connected = true)
{
    marl::MacDevice d;
    d.id = id;
    d.name = name;
    d.connected = connected;
    return d;
}

inline marl::PendingDecision decision(const QString &id, const QString &title,
                                      marl::AssistantProvider provider = marl::AssistantProvider::claude)
{
    marl::PendingDecision d;
    // Device and session are fixed; tests tell decisions apart by id and title.
    d.deviceId = QStringLiteral("mac1");
    d.provider = provider;
    d.sessionId = QStringLiteral("s1");
    d.decision.id = id;
    d.decision.title = title;
    return d;
}
