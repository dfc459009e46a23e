#pragma once

#include <QList>
#include <QUrl>

namespace marl {

// Opens an address in the user's browser (or the handler the desktop has for its scheme).
class UrlOpener {
public:
    virtual ~UrlOpener();
    // False when no opener could be started.
    virtual bool open(const QUrl &url) = 0;
    // The desktop's opener (xdg-open). Lives as long as the process.
    static UrlOpener &system();
};

// Records the addresses instead of opening them.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

} // namespace marl
