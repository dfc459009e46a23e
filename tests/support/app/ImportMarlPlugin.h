#pragma once

// Registers the application's QML module with the test executable. Sources include this header
// instead of writing the import themselves, so it appears once however many of them are compiled
// together.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MarlPlugin)
