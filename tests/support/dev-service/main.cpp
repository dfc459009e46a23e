// marl-dev-service: a local stand-in for the hosted service, so a development build of Marl can
// sign in and work without the network. Run by `./marl run --dev`.
#include "DevChat.h"
#include "DevService.h"
#include "FakeService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Reads the options, sets up the service from them, and only then listens and enters the event
// loop. The exit status is 2 for an option value out of range and 1 when the port cannot be
// opened. An unreadable state file or an unusable workspace only prints a message, and the service
// starts without it.
int main(int argc, char **argv)
{
    // Has to exist before the parser runs and before any object that needs the event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marl-dev-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local development service for Marl"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("HTTP port on 127.0.0.1 (0 picks one)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption socketPortOption(QStringLiteral("websocket-port"),
                                              QStringLiteral("Extra WebSocket port on 127.0.0.1 (0 picks one)."),
                                              QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("File that keeps the accounts and sessions across restarts."),
                                         QStringLiteral("file"));
    const QCommandLineOption requestsOption(QStringLiteral("print-requests"),
                                            QStringLiteral("Print a line for every request, not only the sign-in codes and problems."));
    parser.addOption(portOption);
    parser.addOption(socketPortOption);
    parser.addOption(stateOption);
    const QCommandLineOption idleOption(QStringLiteral("idle"),
                                        QStringLiteral("Nothing works: every sample session is ready and no to-do runs."));
    const QCommandLineOption longChatsOption(QStringLiteral("long-chats"),
                                             QStringLiteral("Every account also has a chat of each of these lengths, in messages "
                                                            "(a comma-separated list, e.g. 10,500)."),
                                             QStringLiteral("lengths"));
    const QCommandLineOption replyLengthOption(QStringLiteral("reply-length"),
                                               QStringLiteral("An ordinary question's reply is this many characters long."),
                                               QStringLiteral("characters"));
    const QCommandLineOption workspaceOption(QStringLiteral("workspace"),
                                             QStringLiteral("Scratch folder for the sample coding-workspace task: its git "
                                                            "repository is made anew in it at every start."),
                                             QStringLiteral("folder"));
    parser.addOption(requestsOption);
    parser.addOption(idleOption);
    parser.addOption(workspaceOption);
    parser.addOption(longChatsOption);
    parser.addOption(replyLengthOption);
    // Ends the program itself for --help and for unknown options, so the code below sees only a
    // command line that parsed.
    parser.process(app);

    bool portOk = false, socketPortOk = false;
    // toUInt() answers 0 when it fails, and 0 is a valid port here, so the flag is what tells a
    // typing error from "pick one".
    const uint port = parser.value(portOption).toUInt(&portOk);
    const uint socketPort = parser.value(socketPortOption).toUInt(&socketPortOk);
    // Checked while the values are still wide: cut down to 16 bits, 70000 would silently become
    // 4464. A negative number or a word is caught by the flags instead.
    if (!portOk || !socketPortOk || port > 65535 || socketPort > 65535) {
        std::fprintf(stderr, "marl-dev-service: a port is a number from 0 to 65535\n");
        return 2;
    }

    // Declared before dev, which is built on it, so it is also destroyed after it.
    marl::FakeService service;
    // Nothing reads the record of a standalone service: keep none.
    service.limitRecord(0);
    marl::DevService dev(service);
    dev.printRequests(parser.isSet(requestsOption));
    // The file is touched only when the option is given. A failure is reported and the service
    // goes on, since a new file or none at all still allows signing in afresh.
    if (parser.isSet(stateOption) && !dev.keepStateIn(parser.value(stateOption)))
        std::fprintf(stderr, "marl-dev-service: %s could not be read; starting with no accounts\n", qPrintable(parser.value(stateOption)));
    if (parser.isSet(idleOption))
        dev.settle();
    if (parser.isSet(longChatsOption)) {
        QList<int> lengths;
        // Spaces around a number are allowed, so "10, 500" gives 10 and 500. An empty part, as in
        // "10,,500", is not a number and ends the program.
        for (const QString &part : parser.value(longChatsOption).split(QLatin1Char(','))) {
            bool ok = false;
            const int length = part.trimmed().toInt(&ok);
            if (!ok || length < 1 || length > 100000) {
                std::fprintf(stderr, "marl-dev-service: --long-chats takes lengths from 1 to 100000, comma-separated\n");
                return 2;
            }
            lengths.append(length);
        }
        // Handed over only after the whole list has passed, so one bad length means that no chat
        // is added.
        dev.chat().addLongChats(lengths);
    }
    if (parser.isSet(replyLengthOption)) {
        bool ok = false;
        const int length = parser.value(replyLengthOption).toInt(&ok);
        // The flag is tested first because a failed toInt() gives 0; the limits then keep the
        // length at one character or more.
        if (!ok || length < 1 || length > 1000000) {
            std::fprintf(stderr, "marl-dev-service: --reply-length takes a number of characters from 1 to 1000000\n");
            return 2;
        }
        dev.chat().setReplyLength(length);
        // What a probe of the stream measures against.
        QObject::connect(&dev.chat(), &marl::DevChat::replyStreamed, &app, [](int characters, int pieces, int milliseconds) {
            // Goes to standard error, which leaves standard output with the address line printed
            // at the start.
            std::fprintf(stderr, "marl-dev-service: a reply of %d characters in %d pieces over %d ms\n", characters, pieces, milliseconds);
        });
    }
    if (parser.isSet(workspaceOption)) {
        // A relative folder is resolved against the directory the program was started in.
        const QString folder = QDir(parser.value(workspaceOption)).absolutePath();
        // A returned value is the description of what went wrong; an empty optional means the
        // workspace is in use.
        if (const auto problem = dev.useWorkspace(folder))
            std::fprintf(stderr, "marl-dev-service: no sample workspace task: %s\n", qPrintable(*problem));
    }
    // Done last, so the first request already meets the state, chats and reply length chosen
    // above. The casts lose nothing after the range check.
    if (!service.listen(quint16(port), quint16(socketPort))) {
        std::fprintf(stderr, "marl-dev-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The address is taken from the service and not from the option, because port 0 leaves the
    // choice to the system.
    std::printf("marl-dev-service listening on %s\n", qPrintable(service.baseUrl().toString()));
    // Standard output is buffered when it goes to a pipe, and exec() does not return while the
    // service runs; without the flush, a program waiting for this line would not see it.
    std::fflush(stdout);
    return app.exec();
}
