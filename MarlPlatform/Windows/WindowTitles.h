#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace marl {

// The title of an application's front window, for recognising a web call in a browser.
class WindowTitles {
public:
    virtual ~WindowTitles() = default;
    // Whether titles can be read at all (an X display answers).
    virtual bool available() = 0;
    // Of the windows owned by these processes: the active one, else the top-most; its title.
    virtual std::optional<QString> frontTitle(const QSet<qint64> &pids) = 0;

    // The EWMH reader when an X display answers; otherwise one that reads nothing.
    static std::unique_ptr<WindowTitles> system();
};

class FakeWindowTitles final : public WindowTitles {
public:
    bool answers = true;
    QHash<qint64, QString> titles; // by owning process
    int lookups = 0;
    bool available() override { return answers; }
    std::optional<QString> frontTitle(const QSet<qint64> &pids) override
    {
        ++lookups;
        for (qint64 pid : pids) {
            if (titles.contains(pid))
                return titles.value(pid);
        }
        return std::nullopt;
    }
};

} // namespace marl
