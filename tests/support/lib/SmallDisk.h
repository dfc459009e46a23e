#pragma once

#include <QString>

namespace marl::test {

// The small filesystem of `WRAP small-disk` (tests/support/wrap/with-small-disk.sh): a tmpfs of a
// few MB mounted for this test only. fill() takes every byte with a ballast file, so a write there
// fails as on a full disk (ENOSPC); makeRoom() gives the room back.
class SmallDisk {
public:
    // Empty when the test runs without the wrapper's mount (a skip reason, not a failure).
    static QString root();
    static bool available() { return !root().isEmpty(); }

    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // A folder of `name` on the small filesystem (made 0700).
    QString folder(const QString &name) const;
    // Leaves no free byte, or about `leave` bytes (whole pages) when asked.
    void fill(qint64 leave = 0);
    void makeRoom();
    // Bytes still free on the filesystem.
    static qint64 freeBytes();

private:
    QString m_ballast;
};

} // namespace marl::test
