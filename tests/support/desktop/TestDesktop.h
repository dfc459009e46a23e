#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace marl::testing {

// The adapters' test application, started by a test: it reports what happens to it, one line
// per event, on its standard output.
class TestApp {
public:
    explicit TestApp(const QStringList &arguments, const QString &desktopEntry = {});
    ~TestApp();
    TestApp(const TestApp &) = delete;
    TestApp &operator=(const TestApp &) = delete;

    qint64 pid() const { return m_process.processId(); }
    // The window id it reported when it showed its window (0 in file-manager mode).
    quint32 window() const { return m_window; }
    bool started() const { return m_started; }
    // Waits (processing events) for a line that starts with `prefix`, read since the last call
    // that found one; answers the line's rest.
    std::optional<QString> waitFor(const QString &prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every line so far.
    QStringList lines() const { return m_lines; }
    void clearLines();

private:
    void readLines();

    QProcess m_process;
    QStringList m_lines;
    qsizetype m_seen = 0;
    quint32 m_window = 0;
    bool m_started = false;
};

// A desktop on the wrapper's display: the accessibility bus on (its files in the test's own
// folders), openbox managing windows, and xcompmgr when compositing is asked for. Everything it
// starts it ends by process id.
class TestDesktop {
public:
    TestDesktop();
    ~TestDesktop();
    TestDesktop(const TestDesktop &) = delete;
    TestDesktop &operator=(const TestDesktop &) = delete;

    bool ready() const { return m_ready; }
    QString problem() const { return m_problem; }

    bool startCompositing();
    void stopCompositing();

    // Writes a desktop entry for the test application under $XDG_DATA_HOME/applications, running
    // it with these arguments; answers the entry's path.
    static QString writeEntry(const QString &id, const QString &name, const QStringList &arguments,
                              const QString &extraLines = {});
    static QString appPath();

private:
    bool waitForSelectionOwner(const char *selection, bool owned);

    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_compositor;
    bool m_ready = false;
    QString m_problem;
};

} // namespace marl::testing
