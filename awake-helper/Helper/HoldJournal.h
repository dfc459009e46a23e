#pragma once

#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeHold.h"
#include "Helper/HelperCommandError.h"

#include <QString>

#include <optional>

namespace marl {

// The helper's one hold on disk ("awake-hold.json" in a root-only folder), so that a restart of
// the helper or of the computer ends or resumes it. Writes are atomic and synced before they count.
class HoldJournal {
public:
    explicit HoldJournal(QString directory);
    explicit HoldJournal(const AwakeHelperIdentity &identity); // the identity's state folder

    static constexpr qint64 maximumBytes = 16384;

    const QString &directory() const { return m_directory; }
    QString file() const;
    bool exists() const;

    // Nothing when the file is missing, unreadable, larger than 16384 bytes or not a hold.
    std::optional<AwakeHold> read() const;
    HelperResult<> write(const AwakeHold &hold) const;
    void remove() const;

private:
    QString m_directory;
};

} // namespace marl
