#pragma once
// A page for a browser a live case drives, served on 127.0.0.1, and a Firefox profile that keeps
// every other address off the network.
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace marl::testing {

// One page on 127.0.0.1, answered to every request.
class PageServer {
public:
    explicit PageServer(QByteArray page) : m_page(std::move(page))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    if (m_request.startsWith("GET / "))
                        ++gets;
                    m_request.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }
    int gets = 0;

private:
    QTcpServer m_server;
    QByteArray m_page;
    QByteArray m_request;
};

// A Firefox profile of the test's own, the default one in the test's HOME (so a second start
// from the desktop entry hands its address to the running browser): no first-run pages, no
// updates or reports, and every address but 127.0.0.1 sent to a proxy that is not there, so
// nothing leaves this machine.
inline QString firefoxProfile()
{
    const QString profiles = QDir::homePath() + QStringLiteral("/.mozilla/firefox");
    const QString folder = profiles + QStringLiteral("/marl.test");
    QDir().mkpath(folder);
    QFile list(profiles + QStringLiteral("/profiles.ini"));
    if (list.open(QIODevice::WriteOnly))
        list.write("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=marl\nIsRelative=1\nPath=marl.test\nDefault=1\n");
    // The profile list decides, not a profile made for this installation.
    qputenv("MOZ_LEGACY_PROFILES", "1");
    QFile prefs(folder + QStringLiteral("/user.js"));
    if (prefs.open(QIODevice::WriteOnly)) {
        prefs.write(R"(user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.startup.firstrunSkipsHomepage", true);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.trr.mode", 5);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.no_proxies_on", "127.0.0.1");
user_pref("network.proxy.allow_hijacking_localhost", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("accessibility.force_disabled", -1);
)");
    }
    return folder;
}

} // namespace marl::testing
