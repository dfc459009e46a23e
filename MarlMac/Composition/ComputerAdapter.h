#pragma once

#include "AppModel/AppModelServices.h"
#include "Connector/ConnectorPaths.h"
#include "Home/HomeComputerControl.h"
#include "Runtime/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

namespace marl {

class ComputerService;

// The lease and Stop as the menu-bar panel sees them.
class ComputerHomeControl final : public HomeComputerControl {
    Q_OBJECT
public:
    explicit ComputerHomeControl(ComputerService &service, QObject *parent = nullptr);
    std::optional<Lease> lease() const override;
    void stopLease() override;

private:
    ComputerService &m_service;
};

// Computer control as the application model's companion: it starts the service with the
// application, retries a socket another copy still holds, and mirrors the active lease into
// the model (which keeps the computer from sleeping meanwhile).
class ComputerAdapter final : public QObject, public AppModelCompanion {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{5};

    // `mirror` hears whether a lease is active; default: the application model's setComputerActive.
    ComputerAdapter(ConnectorPaths paths, std::unique_ptr<ComputerService> service, Clock &clock,
                    std::function<void(bool active)> mirror = {}, QObject *parent = nullptr);
    ~ComputerAdapter() override;

    void start() override;
    ComputerService &service() const { return *m_service; }
    // Retrying a socket another copy holds.
    bool retrying() const { return m_retry.isActive(); }

private:
    void retryWaitingServer();

    ConnectorPaths m_paths;
    std::unique_ptr<ComputerService> m_service;
    std::unique_ptr<ComputerHomeControl> m_home;
    Repeater m_retry;
};

} // namespace marl
