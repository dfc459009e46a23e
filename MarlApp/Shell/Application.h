#pragma once

#include "Composition/AppServices.h"

#include <functional>

class QApplication;

namespace marl {

class AppDelegate;
class AppModel;

// Ties the delegate to the services the way the application does: notification answers reach it,
// the updater's quit for a background update goes through its one quit path, and the queued
// analytics are sent before the application ends.
void connectDelegate(AppDelegate &delegate, AppServices &services, AppModel &model);

// The application itself, from its services to the end of the event loop: every object lives until
// this returns. `started` sees the model once the main window was asked for (the idle-memory
// benchmark drives it from there).
int runApplication(QApplication &app, AppServicesOptions options = {}, const std::function<void(AppModel &)> &started = {});

} // namespace marl
