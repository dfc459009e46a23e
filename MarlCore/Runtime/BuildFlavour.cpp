#include "Runtime/BuildFlavour.h"

namespace marl::BuildFlavour {

bool developmentBuiltIn()
{
#ifdef MARL_DEVELOPMENT_FLAVOUR
    return true;
#else
    return false;
#endif
}

bool development(const QProcessEnvironment &environment)
{
    return developmentBuiltIn() && environment.value(QStringLiteral("MARL_FLAVOUR")) == QLatin1String("development");
}

bool development()
{
    // Read once: the bundle information and the helper's names must not change under a running program.
    static const bool chosen = development(QProcessEnvironment::systemEnvironment());
    return chosen;
}

} // namespace marl::BuildFlavour
