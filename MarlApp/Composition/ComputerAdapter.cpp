/*
 * Wires one computer service into the application. The constructor makes it the current service,
 * offers its lease to the home services and passes lease changes to the mirror callback; the
 * destructor takes back the first two. The service gets its paths only when start is called.
 */
#include "Composition/ComputerAdapter.h"

#include "AppModel/AppModel.h"
#include "ComputerHost/ComputerService.h"
#include "Home/HomeServices.h"

namespace marl {

ComputerHomeControl::ComputerHomeControl(ComputerService &service, QObject *parent)
    : HomeComputerControl(parent), m_service(service)
{
    connect(&service, &ComputerService::leaseChanged, this, &HomeComputerControl::changed);
}

std::optional<HomeComputerControl::Lease> ComputerHomeControl::lease() const
{
    // A lease that exists but is not active still gives a value, holding false; nullopt means that
    // there is no lease at all.
    if (!m_service.lease())
        return std::nullopt;
    return Lease{m_service.active()};
}

void ComputerHomeControl::stopLease() { m_service.stopLease(); }

ComputerAdapter::ComputerAdapter(ConnectorPaths paths, std::unique_ptr<ComputerService> service, std::function<void(bool)> mirror,
                                 QObject *parent)
    : QObject(parent), m_paths(std::move(paths)), m_service(std::move(service))
{
    ComputerService::setCurrent(m_service.get());
    m_home = std::make_unique<ComputerHomeControl>(*m_service);
    HomeServices::shared().useComputer(m_home.get());
    if (!mirror)
        mirror = [](bool active) {
            // The model is looked up at each change and not captured, so a change that comes while
            // there is no model is dropped.
            if (AppModel *model = AppModel::instance())
                model->setComputerActive(active);
        };
    connect(m_service.get(), &ComputerService::leaseChanged, this,
            [this, mirror = std::move(mirror)] { mirror(m_service->active()); });
}

ComputerAdapter::~ComputerAdapter()
{
    // Another service may have become current meanwhile, and that one must stay.
    if (ComputerService::current() == m_service.get())
        ComputerService::setCurrent(nullptr);
    HomeServices::shared().useComputer(nullptr);
}

void ComputerAdapter::start()
{
    // A socket another copy still serves is taken over by the model's refreshes.
    m_service->start(m_paths);
}

} // namespace marl
