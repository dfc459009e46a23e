#include "Desktop/FolderChooser.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace marl {

namespace {

FolderChooser *s_override = nullptr;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One request's handle: it hears the portal's Response and answers once.
class PortalRequest final : public QObject
{
    Q_OBJECT
public:
    PortalRequest(QDBusConnection bus, QObject *context, std::function<void(FolderChooser::Answer)> done)
        : m_bus(std::move(bus)), m_context(context), m_done(std::move(done))
    {
    }

    bool listen(const QString &path)
    {
        if (path == m_path)
            return true;
        if (!m_path.isEmpty())
            m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
        m_path = path;
        return m_bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
    }

    void finish(FolderChooser::Answer answer)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (!m_path.isEmpty())
            m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
        if (m_context)
            m_done(std::move(answer));
        deleteLater();
    }

public slots:
    // 0 chosen, 1 cancelled by the user, 2 ended otherwise.
    void response(uint code, const QVariantMap &results)
    {
        if (code == 0)
            finish({FolderChooser::Outcome::chosen,
                    PortalFolderChooser::localFolders(results.value(QStringLiteral("uris")).toStringList())});
        else
            finish({FolderChooser::Outcome::cancelled, {}});
    }

private:
    QDBusConnection m_bus;
    QPointer<QObject> m_context;
    std::function<void(FolderChooser::Answer)> m_done;
    QString m_path;
    bool m_finished = false;
};

} // namespace

FolderChooser &FolderChooser::shared()
{
    static PortalFolderChooser desktop;
    return s_override ? *s_override : desktop;
}

void FolderChooser::use(FolderChooser *chooser)
{
    s_override = chooser;
}

PortalFolderChooser::PortalFolderChooser(QDBusConnection bus) : m_bus(std::move(bus)) {}

bool PortalFolderChooser::available() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    if (m_bus.interface()->isServiceRegistered(portalService))
        return true;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusReply<QStringList> names = m_bus.call(call, QDBus::Block, 2000);
    return names.isValid() && names.value().contains(portalService);
}

void PortalFolderChooser::choose(const Request &request, QObject *context, std::function<void(Answer)> done)
{
    auto *pending = new PortalRequest(m_bus, context, std::move(done));
    // The handle's path is known before the call, so no Response can be missed.
    const QString token = QStringLiteral("marl%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    QString sender = m_bus.baseService();
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    pending->listen(portalPath + QStringLiteral("/request/") + sender + u'/' + token);

    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("directory"), true},
                        {QStringLiteral("multiple"), request.multiple},
                        {QStringLiteral("modal"), true}};
    if (!request.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("OpenFile"));
    call << QString() << request.title << options;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 10000), pending);
    QPointer<PortalRequest> guard(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, pending, [guard, watcher] {
        watcher->deleteLater();
        if (!guard)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            guard->finish({Outcome::unavailable, {}});
            return;
        }
        // An older portal may answer with a handle of its own choosing.
        guard->listen(reply.value().path());
    });
}

QStringList PortalFolderChooser::localFolders(const QStringList &uris)
{
    QStringList folders;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            folders.append(url.toLocalFile());
    }
    return folders;
}

} // namespace marl

#include "FolderChooser.moc"
