#include "Browser/UrlOpener.h"

#include <QProcess>
#include <QStandardPaths>

namespace marl {

UrlOpener::~UrlOpener() = default;

namespace {

class XdgUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        if (!url.isValid())
            return false;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (program.isEmpty())
            return false;
        // The address is one argument, never passed through a shell.
        return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
    }
};

} // namespace

UrlOpener &UrlOpener::system()
{
    static XdgUrlOpener opener;
    return opener;
}

} // namespace marl
