#pragma once

#include "Home/HomeAwakeControl.h"

#include <QPointer>

namespace marl {

class AppModel;

// Lid-closed mode as the home views and the menu-bar panel see it, read from the application
// model (its page phase, in preview mode its preview values).
class AwakeHomeControl final : public HomeAwakeControl {
    Q_OBJECT
public:
    explicit AwakeHomeControl(AppModel &model, QObject *parent = nullptr);

    Summary summary() const override;
    void turnOn(Mode mode, std::optional<double> duration) override;
    void turnOff() override;
    void extend(double seconds) override;

private:
    QPointer<AppModel> m_model;
};

} // namespace marl
