// The web side of the computer-control policy: which browser pages may be acted on.
#include "Adapters/ComputerPolicy.h"

#include "Runtime/Text.h"

#include <QStringList>

namespace marl::ComputerPolicy {

// Decides whether a browser page may be acted on, from the address read for it and a list of
// allowed origins. checkPage lets blank and new-tab pages through first, then asks for a strictly
// valid http or https address, then refuses the blocked hosts, and applies the origin list last.
// Because the hosts are tested before the origins, listing such a site as an origin does not open
// it. Both sets are built on first use and handed out by reference.
const std::set<QString> &blankPages()
{
    static const std::set<QString> pages{
        QStringLiteral("about:blank"),         QStringLiteral("about:newtab"),          QStringLiteral("about:home"),
        QStringLiteral("chrome://newtab/"),    QStringLiteral("chrome://new-tab-page/"), QStringLiteral("edge://newtab/"),
        QStringLiteral("brave://newtab/"),     QStringLiteral("vivaldi://newtab/"),     QStringLiteral("opera://startpage/"),
        QStringLiteral("favorites://"),        QStringLiteral("topsites://"),
    };
    return pages;
}

const std::set<QString> &blockedHosts()
{
    // Saved passwords and account management, where one action can hand over an account.
    static const std::set<QString> hosts{
        QStringLiteral("passwords.google.com"),
        QStringLiteral("myaccount.google.com"),
        QStringLiteral("appleid.apple.com"),
        QStringLiteral("account.apple.com"),
    };
    return hosts;
}

ComputerResult<void> checkPage(const std::optional<QString> &url, const std::vector<QString> &origins)
{
    const auto refuse = [](QString message) { return fail(ComputerError::blocked(BlockReason::originBlocked, std::move(message))); };
    const QString address = text::trimmed(url.value_or(QString()));
    if (address.isEmpty())
        return refuse(QStringLiteral(
            "Marl cannot verify this browser's current website. Open a web page or a new tab, then observe again."));
    if (blankPages().contains(address.toLower()))
        return {};
    const QUrl parsed(address, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return refuse(QStringLiteral("Marl cannot read the address of this page."));
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return refuse(QStringLiteral("Marl does not act on ") + scheme + QStringLiteral(": pages."));
    const QString host = parsed.host().toLower();
    for (const QString &blocked : blockedHosts()) {
        // The added dot limits suffix matches to subdomains: "a.account.apple.com" is refused,
        // "myaccount.apple.com" is not.
        if (host == blocked || host.endsWith(u'.' + blocked))
            return refuse(QStringLiteral("Marl does not act on ") + host + u'.');
    }
    // An empty list means no restriction to particular sites.
    if (origins.empty())
        return {};
    if (const auto origin = normalizedOrigin(address);
        origin && std::find(origins.begin(), origins.end(), *origin) != origins.end())
        return {};
    QStringList listed;
    for (const QString &o : origins)
        listed.append(o);
    return refuse(QStringLiteral("This task can act only on ") + listed.join(QStringLiteral(", ")) + u'.');
}

} // namespace marl::ComputerPolicy
