#pragma once

#include <QRectF>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace marl {

// Failures of the file-manager adapter.
struct FinderClipboardError {
    enum class Kind { failed, notPermitted, askingPermission, alreadyExists, changedSelection, timedOut };
    Kind kind = Kind::failed;
    QString message; // for `failed` only
    bool operator==(const FinderClipboardError &) const = default;

    static FinderClipboardError failed(QString message) { return {Kind::failed, std::move(message)}; }
    static FinderClipboardError of(Kind kind) { return {kind, {}}; }
};

template<typename T>
using FinderResult = std::expected<T, FinderClipboardError>;

// Who a file-system item is, independent of its name. The device is 64 bits wide, as Linux's is.
struct FinderItemIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 birthSeconds = 0;
    qint64 birthNanoseconds = 0;
    quint16 kind = 0;
    bool operator==(const FinderItemIdentity &) const = default;

    // The identity of the item at the URL's path (a link is itself); nothing when nothing is there.
    static FinderResult<std::optional<FinderItemIdentity>> read(const QUrl &url);
};

// Proof of one file-manager copy, kept until the move.
struct FinderMoveReceipt {
    std::vector<QUrl> items;
    qint64 changeCount = 0;
    std::vector<FinderItemIdentity> identities;
    bool operator==(const FinderMoveReceipt &) const = default;

    // A receipt pinning these items (regular files or folders), or nothing when one cannot be pinned.
    static std::optional<FinderMoveReceipt> capture(const std::vector<QUrl> &items, qint64 changeCount);
    // The paths the items will have after a move into `folder`, after every check that can be made
    // before the move: the same items, the same destination folder, nothing replaced, no two
    // items of one name.
    FinderResult<std::vector<QUrl>> destinations(const QUrl &folder, const FinderItemIdentity &expectedDirectory) const;
    // After a move: the items left their places and arrived as themselves.
    FinderResult<void> verify(const std::vector<QUrl> &moved, const std::vector<QUrl> &destinations) const;
};

// The folder one open file-manager window shows.
struct FinderWindowFolder {
    QString title;
    // The X11 window's (a scaled program's accessibility frame is at a scale of it).
    QRectF frame;
    QUrl folder;
    bool operator==(const FinderWindowFolder &) const = default;
};

} // namespace marl
