#pragma once

#include "AwakeControl/HelperState.h"

#include <QObject>
#include <QCoroTask>

namespace marl {

// The part of the keep-awake controller that installs the helper and reads its registration:
// what the first-run flow and the settings drive. The controller implements it.
class AwakeHelperControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual HelperState helperState() const = 0;
    // Registers the helper; on approval needed, opens the system's place to allow it. Never fails
    // to the caller: a failure lands in the controller's last error.
    virtual void installHelper() = 0;
    // Re-reads the registration as the controller's single operation; does nothing while the
    // controller is quitting or another operation starts first.
    virtual QCoro::Task<void> refreshHelperStatus() = 0;

signals:
    void helperStateChanged();
};

} // namespace marl
