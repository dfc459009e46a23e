#pragma once

#include "Updates/UpdateDriver.h"

#include "Runtime/Result.h"

#include <QByteArray>

#include <vector>

namespace marl {

// The update feed: a JSON document listing the builds on offer,
//   {"items": [{"build": "813", "version": "1.2.0", "url": "https://…/Marl-813.tar.gz",
//               "length": 1234, "signature": "<base64 Ed25519 of the archive>"}, …]}
// An item marked "informationOnly": true needs no archive. Malformed items are skipped.
struct UpdateFeed
{
    static constexpr qsizetype sizeLimit = 4 * 1024 * 1024;
    static constexpr qsizetype itemLimit = 1000;

    std::vector<UpdateItem> items;

    static Result<UpdateFeed> decode(const QByteArray &bytes);
    // Why a feed that is not one, or past the size limit, was refused.
    static Error unreadable();

    // The newest item whose build is newer than the installed one, if any.
    std::optional<UpdateItem> newestAfter(const QString &installedBuild) const;
    // Why nothing is newer: the feed lists the installed build or nothing at all (latest), or only
    // older builds (newer than the latest).
    NoUpdateReason reasonNothingNewer(const QString &installedBuild) const;

    bool operator==(const UpdateFeed &) const = default;
};

} // namespace marl
