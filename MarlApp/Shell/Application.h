#pragma once

#include "Composition/AppServices.h"

#include <functional>

class QApplication;

namespace marl {

class AppModel;

// The application itself, from its services to the end of the event loop: every object lives until
// this returns. `started` sees the model once the main window was asked for (the idle-memory
// benchmark drives it from there).
int runApplication(QApplication &app, AppServicesOptions options = {}, const std::function<void(AppModel &)> &started = {});

} // namespace marl
