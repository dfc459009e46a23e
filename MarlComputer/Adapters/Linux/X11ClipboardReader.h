#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace marl {

// Reads every format of the CLIPBOARD selection held by another client, on a connection of its
// own, so it may run on any thread (the main thread's connection would block the interface while
// a large picture arrives). Formats come back as MIME types; text as "text/plain" in UTF-8.
struct X11ClipboardRead {
    enum class Status { read, overCap, failed };
    Status status = Status::failed;
    QList<std::pair<QString, QByteArray>> formats; // empty when nobody holds the clipboard

    // Stops as soon as the running total passes `cap` bytes; every reply waits at most `timeout`.
    static X11ClipboardRead read(qsizetype cap, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
};

} // namespace marl
