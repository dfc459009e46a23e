// A program that borrows the installed application's identity: it opens a bus connection, forks,
// and the process the bus recorded for that connection becomes the application (exec, with the
// connection's socket kept open), while its child, which never runs the application, calls the
// helper over the shared connection. Prints the unique name first, then one line per call:
// "<method> ok" or "<method> <error name>", then "done".
//
//   AwakeForkExecCaller <bus name> <object path> <interface> <program> [arguments...]
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool runsProgram(pid_t pid, const struct stat &program)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", int(pid));
    struct stat running {};
    return ::stat(link, &running) == 0 && running.st_dev == program.st_dev && running.st_ino == program.st_ino;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        std::fprintf(stderr, "no bus: %s\n", error.message);
        return 2;
    }
    int socket = -1;
    struct stat program {};
    if (!dbus_connection_get_unix_fd(bus, &socket) || ::stat(argv[4], &program) != 0)
        return 2;
    std::printf("%s\n", dbus_bus_get_unique_name(bus));
    std::fflush(stdout);

    const pid_t recorded = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return 2;
    if (child > 0) {
        ::fcntl(socket, F_SETFD, ::fcntl(socket, F_GETFD) & ~FD_CLOEXEC);
        ::execv(argv[4], argv + 4);
        ::_exit(3);
    }

    for (int i = 0; i < 1000 && !runsProgram(recorded, program); ++i)
        ::usleep(10000);
    const unsigned char payload[] = "{}";
    const unsigned char *bytes = payload;
    const char *holdId = "33333333-3333-4333-8333-333333333333";
    for (const char *method : {"HelperInfo", "Status", "Hold", "Release"}) {
        DBusMessage *call = dbus_message_new_method_call(argv[1], argv[2], argv[3], method);
        if (std::strcmp(method, "Hold") == 0)
            dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, int(sizeof payload - 1),
                                     DBUS_TYPE_INVALID);
        else if (std::strcmp(method, "Release") == 0)
            dbus_message_append_args(call, DBUS_TYPE_STRING, &holdId, DBUS_TYPE_INVALID);
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, 10000, &error);
        dbus_message_unref(call);
        if (reply) {
            std::printf("%s ok\n", method);
            dbus_message_unref(reply);
        } else {
            std::printf("%s %s\n", method, error.name);
            dbus_error_free(&error);
        }
        std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
    ::_exit(0);
}
