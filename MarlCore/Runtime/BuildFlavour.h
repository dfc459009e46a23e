#pragma once

#include <QProcessEnvironment>

namespace marl::BuildFlavour {

// The development flavour ("Marl Dev": the development service's settings, the probe client, the
// development helper's names) exists only in a tree built with the tests, so one tree serves the
// tests and development; a program of that tree runs as it when started with
// MARL_FLAVOUR=development. The release tree knows the production flavour alone.
bool developmentBuiltIn();
// The flavour the given environment asks for, as this build honours it.
bool development(const QProcessEnvironment &environment);
// This process's flavour, read once from its environment.
bool development();

} // namespace marl::BuildFlavour
