#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// A project folder that holds recent conversations; its path is its identity.
struct HistoryFolder {
    QString path;
    qint64 count = 0;

    const QString &id() const { return path; }
    bool operator==(const HistoryFolder &) const = default;
};

// The answer to scan: the folders to offer, in the order to show, and the unreadable files.
struct HistoryScan {
    QList<HistoryFolder> folders;
    qint64 skipped = 0;

    static std::optional<HistoryScan> decode(const QByteArray &data);
    bool operator==(const HistoryScan &) const = default;
};

} // namespace marl
