#pragma once

#include "Broker/ComputerJSON.h"

#include <QDateTime>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace marl {

// Every answered request: the recent ones in memory for the settings view, and one JSON line each
// in computer-use.log, rotated by size. Safe to use from any thread.
class ComputerAuditLog {
public:
    static constexpr qsizetype summaryLimit = 200;
    static constexpr std::size_t memoryLimit = 50;
    static constexpr qint64 fileLimit = 0x500000;

    struct Entry {
        QString id;
        QDateTime at;
        QString op;
        std::optional<QString> taskId;
        std::optional<QString> app;
        QString outcome;
        qint64 durationMs = 0;
        QString summary;

        // Keeps the first 200 characters of the summary.
        static Entry make(QString id, QDateTime at, QString op, std::optional<QString> taskId,
                          std::optional<QString> app, QString outcome, qint64 durationMs, const QString &summary);
        // One compact JSON object: whole-second UTC date, slashes escaped, no line feed.
        QByteArray encode() const;
        static std::optional<Entry> decode(const ComputerJSON &json);

        bool operator==(const Entry &) const = default;
    };
    using Listener = std::function<void(const std::vector<Entry> &)>;

    // Without a path the log keeps memory only. Nothing is created until the first entry.
    explicit ComputerAuditLog(std::optional<QString> path = std::nullopt);

    // ~/.local/state/Marl/computer-use.log (the host passes its own path).
    static QString defaultPath();

    std::vector<Entry> entries() const;
    void setListener(Listener listener);
    void record(const Entry &entry);

    const std::optional<QString> &path() const { return m_path; }

private:
    void append(const QByteArray &line);

    const std::optional<QString> m_path;
    std::recursive_mutex m_recording; // held for a whole record(), the listener's call included
    mutable std::mutex m_lock;        // held only while the fields below are read or written
    std::deque<Entry> m_recent;
    Listener m_listener;
};

} // namespace marl
