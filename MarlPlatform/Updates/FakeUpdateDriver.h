#pragma once

#include "Updates/UpdateDriver.h"

#include <functional>
#include <memory>

namespace marl {

// A scripted update framework for tests: it records what it is asked, and the test plays the
// framework's callbacks through userDriver and delegate.
class FakeUpdateDriver : public UpdateDriver
{
public:
    FakeUpdateDriver(UpdateUserDriver &userDriver, UpdaterDelegate &delegate)
        : userDriver(userDriver), delegate(delegate)
    {
    }

    Result<> start() override
    {
        ++starts;
        return startResult;
    }
    bool sessionInProgress() const override { return busy; }
    void checkForUpdates() override { ++checks; }

    // A factory that hands the created driver to *created.
    static UpdateDriverFactory factory(FakeUpdateDriver **created, Result<> startResult = {})
    {
        return [created, startResult](UpdateUserDriver &userDriver, UpdaterDelegate &delegate) {
            auto driver = std::make_unique<FakeUpdateDriver>(userDriver, delegate);
            driver->startResult = startResult;
            *created = driver.get();
            return std::unique_ptr<UpdateDriver>(std::move(driver));
        };
    }

    UpdateUserDriver &userDriver;
    UpdaterDelegate &delegate;
    Result<> startResult;
    bool busy = false;
    int starts = 0;
    int checks = 0;
};

} // namespace marl
