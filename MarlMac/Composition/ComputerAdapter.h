#pragma once

#include "AppModel/AppModelServices.h"
#include "Connector/ConnectorPaths.h"
#include "Home/HomeComputerControl.h"

#include <QObject>
#include <QTimer>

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
    ComputerAdapter(ConnectorPaths paths, std::unique_ptr<ComputerService> service, QObject *parent = nullptr);
    ~ComputerAdapter() override;

    void start() override;
    ComputerService &service() const { return *m_service; }

private:
    void retryWaitingServer();

    ConnectorPaths m_paths;
    std::unique_ptr<ComputerService> m_service;
    std::unique_ptr<ComputerHomeControl> m_home;
    QTimer m_retry;
};

} // namespace marl
