// Started normally it stays until its standard input ends; started with "--hidden" it appends
// its command line to $MARL_FAKE_APP_LOG and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    bool hidden = false;
    for (int i = 1; i < argc; ++i)
        hidden = hidden || std::strcmp(argv[i], "--hidden") == 0;
    if (hidden) {
        if (const char *log = std::getenv("MARL_FAKE_APP_LOG")) {
            if (FILE *file = std::fopen(log, "a")) {
                for (int i = 0; i < argc; ++i)
                    std::fprintf(file, "%s%s", i ? " " : "", argv[i]);
                std::fprintf(file, "\n");
                std::fclose(file);
            }
        }
        return 0;
    }
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
