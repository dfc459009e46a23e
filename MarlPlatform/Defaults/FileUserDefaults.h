#pragma once

#include "Defaults/DefaultsFormat.h"
#include "Defaults/UserDefaults.h"

#include <QTimer>

#include <chrono>

namespace marl {

class AppPaths;
class Clock;

// Defaults kept in one JSON file (see DefaultsFormat.h), private to the user (0600 in a 0700
// folder). The file is read once when the store is made; changes are written as a whole,
// atomically, right after the event loop's current turn (several changes at once make one
// write) and at the latest when the store is destroyed or sync() is called. A write that fails
// (a full disk) is tried again on the clock, backing off, for as long as changes are pending.
class FileUserDefaults : public UserDefaults {
    Q_OBJECT
public:
    explicit FileUserDefaults(QString path, QObject *parent = nullptr);
    // `clock` (not owned) times the retries of a failed write.
    FileUserDefaults(QString path, Clock &clock, QObject *parent = nullptr);
    ~FileUserDefaults() override;

    // The user's defaults file of this bundle: <XDG config>/<bundle identifier>/defaults.json.
    static QString standardPath(const AppPaths &paths);

    QVariant value(const QString &key) const override { return m_contents.values.value(key); }
    QStringList keys() const override { return m_contents.values.keys(); }
    const QString &path() const { return m_path; }

    // How many unreadable files are kept beside the store: "<path>.unreadable" the newest, then
    // "<path>.unreadable.1" and on. A read that fails for a moment twice must not cost the last
    // good file (the first failure moved it aside), yet the copies stay few.
    static constexpr int keptUnreadableFiles = 4;

    // Writes pending changes now; false when the file could not be written (the values stay in
    // memory; the next change or the next retry tries again).
    bool sync();

    // The waits between retries of a failed write: the first, doubling up to the last.
    static constexpr std::chrono::milliseconds firstRetry{2000};
    static constexpr std::chrono::milliseconds lastRetry{60000};
    bool retryPending() const { return m_retry != 0; }

protected:
    bool store(const QString &key, const QVariant &value) override;

private:
    void load();
    bool write();
    void cancelRetry();

    QString m_path;
    Clock &m_clock;
    defaults_format::Contents m_contents;
    QTimer m_writeTimer;
    bool m_dirty = false;
    // Set from the first failed write until a write succeeds: the user is told once per failure.
    bool m_failing = false;
    quint64 m_retry = 0;
    std::chrono::milliseconds m_retryDelay = firstRetry;
};

} // namespace marl
