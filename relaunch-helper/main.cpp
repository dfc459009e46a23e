#include "BackgroundRelaunch.h"

#include <cstdlib>

#ifdef MARL_RELAUNCH_TEST_WAIT
#include <fcntl.h>
#include <string>
#include <unistd.h>
#endif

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
    // And a pause after the wait, so a test can change the folder there: one byte from a FIFO.
    if (const char *pause = std::getenv("MARL_UPDATE_RELAUNCH_PAUSE")) {
        const std::string path = pause;
        settings.afterWait = [path] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(fd, &byte, 1);
            ::close(fd);
        };
    }
#endif
    return marl::relaunch::BackgroundRelaunch::main(argc, argv, settings);
}
