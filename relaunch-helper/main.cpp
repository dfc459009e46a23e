#include "BackgroundRelaunch.h"

#include <cstdlib>

#ifndef MARL_RELAUNCH_UPDATE_KEY
#define MARL_RELAUNCH_UPDATE_KEY ""
#endif

int main(int argc, char **argv)
{
    marl::relaunch::RelaunchSettings settings;
    if (auto key = QByteArray::fromBase64Encoding(QByteArrayLiteral(MARL_RELAUNCH_UPDATE_KEY),
                                                  QByteArray::AbortOnBase64DecodingErrors))
        settings.updateKey = *key;
#ifdef MARL_RELAUNCH_TEST_WAIT
    // Test builds only: a short wait limit so the time-out can be seen.
    if (const char *wait = std::getenv("MARL_UPDATE_RELAUNCH_WAIT_MS"))
        settings.waitLimit = std::chrono::milliseconds(std::atoll(wait));
#endif
    return marl::relaunch::BackgroundRelaunch::main(argc, argv, settings);
}
