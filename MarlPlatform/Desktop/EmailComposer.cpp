#include "Desktop/EmailComposer.h"

#include "Browser/UrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace marl {

namespace {
EmailComposer *s_override = nullptr;
}

QUrl EmailComposer::mailto(const QString &subject, const QString &body)
{
    const QByteArray address = QByteArrayLiteral("mailto:?subject=") + QUrl::toPercentEncoding(subject)
                               + QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

EmailComposer &EmailComposer::shared()
{
    static PortalEmailComposer desktop;
    return s_override ? *s_override : desktop;
}

void EmailComposer::use(EmailComposer *composer)
{
    s_override = composer;
}

PortalEmailComposer::PortalEmailComposer(QDBusConnection bus, UrlOpener *fallback, QObject *parent)
    : QObject(parent), m_bus(bus), m_fallback(fallback)
{
}

void PortalEmailComposer::compose(const QString &subject, const QString &body)
{
    UrlOpener &opener = m_fallback ? *m_fallback : UrlOpener::system();
    const QUrl address = mailto(subject, body);
    if (!m_bus.isConnected()) {
        opener.open(address);
        emit handed(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    call << QString() << QVariantMap{{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}};
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 10000), this);
    UrlOpener *target = &opener;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, target, address](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const bool portal = w->reply().type() == QDBusMessage::ReplyMessage;
        if (!portal)
            target->open(address);
        emit handed(portal);
    });
}

} // namespace marl
