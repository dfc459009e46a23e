#pragma once

#include "AppModel/AppModelServices.h"
#include "Connector/ConnectorPaths.h"
#include "Home/HomeComputerControl.h"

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
// application and mirrors the active lease into the model (which keeps the computer from
// sleeping meanwhile).
class ComputerAdapter final : public QObject, public AppModelCompanion {
    Q_OBJECT
public:
    // `mirror` hears whether a lease is active; default: the application model's setComputerActive.
    ComputerAdapter(ConnectorPaths paths, std::unique_ptr<ComputerService> service, std::function<void(bool active)> mirror = {},
                    QObject *parent = nullptr);
    ~ComputerAdapter() override;

    void start() override;
    ComputerService &service() const { return *m_service; }

private:
    ConnectorPaths m_paths;
    std::unique_ptr<ComputerService> m_service;
    std::unique_ptr<ComputerHomeControl> m_home;
};

} // namespace marl
