#pragma once

#include <QRectF>
#include <QString>
#include <QUrl>

#include <variant>
#include <vector>

namespace marl {

// Who a file-system item is, independent of its name.
struct FinderItemIdentity {
    qint32 device = 0;
    quint64 inode = 0;
    qint64 birthSeconds = 0;
    qint64 birthNanoseconds = 0;
    quint16 kind = 0;
    bool operator==(const FinderItemIdentity &) const = default;
};

// Proof of one file-manager copy, kept until the move.
struct FinderMoveReceipt {
    std::vector<QUrl> items;
    qint64 changeCount = 0;
    std::vector<FinderItemIdentity> identities;
    bool operator==(const FinderMoveReceipt &) const = default;
};

// The folder one open file-manager window shows.
struct FinderWindowFolder {
    QString title;
    QRectF frame;
    QUrl folder;
    bool operator==(const FinderWindowFolder &) const = default;
};

// Failures of the file-manager adapter.
struct FinderClipboardError {
    enum class Kind { failed, notPermitted, askingPermission, alreadyExists, changedSelection, timedOut };
    Kind kind = Kind::failed;
    QString message; // for `failed` only
    bool operator==(const FinderClipboardError &) const = default;
};

} // namespace marl
