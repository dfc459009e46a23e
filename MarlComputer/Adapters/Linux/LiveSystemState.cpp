#include "Adapters/Linux/LiveSystemState.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiReader.h"
#include "Adapters/Linux/X11Windows.h"
#include "AwakeShared/SystemPowerRegistry.h"
#include "Windows/X11Desktop.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <unistd.h>

namespace marl {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
constexpr int logindTimeout = 1000;

std::optional<QString> objectPath(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<QDBusObjectPath>())
        return std::nullopt;
    return value.value<QDBusObjectPath>().path();
}

std::optional<QVariant> property(QDBusConnection &bus, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, logindTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<bool> booleanProperty(QDBusConnection &bus, const QString &path, const QString &name)
{
    const auto value = property(bus, path, QStringLiteral("org.freedesktop.login1.Session"), name);
    if (!value || value->metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value->toBool();
}

} // namespace

LiveSystemState::LiveSystemState(QDBusConnection logind) : m_logind(std::move(logind)) {}

std::optional<DesktopState::Session> LiveSystemState::session()
{
    if (!m_logind.isConnected())
        return std::nullopt;
    const auto managerCall = [this](const QString &method, const QVariant &argument) {
        QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"), method);
        call << argument;
        return objectPath(m_logind.call(call, QDBus::Block, logindTimeout));
    };
    // This process's own session; a process started outside one (a user service) belongs to the
    // session its environment names, else to the user's graphical session.
    std::optional<QString> path = managerCall(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
    if (!path && !qEnvironmentVariableIsEmpty("XDG_SESSION_ID"))
        path = managerCall(QStringLiteral("GetSession"), qEnvironmentVariable("XDG_SESSION_ID"));
    if (!path) {
        if (const auto user = managerCall(QStringLiteral("GetUser"), QVariant::fromValue(uint(::getuid())))) {
            const auto display = property(m_logind, *user, QStringLiteral("org.freedesktop.login1.User"), QStringLiteral("Display"));
            if (display && display->metaType() == QMetaType::fromType<QDBusArgument>()) {
                QString id;
                QDBusObjectPath sessionPath;
                const QDBusArgument argument = display->value<QDBusArgument>();
                if (argument.currentSignature() == u"(so)") {
                    argument.beginStructure();
                    argument >> id >> sessionPath;
                    argument.endStructure();
                    if (!id.isEmpty())
                        path = sessionPath.path();
                }
            }
        }
    }
    if (!path)
        return std::nullopt;
    return DesktopState::Session{booleanProperty(m_logind, *path, QStringLiteral("Active")),
                                 booleanProperty(m_logind, *path, QStringLiteral("LockedHint"))};
}

std::vector<DesktopState::Display> LiveSystemState::displays(X11Desktop &x11)
{
    xcb_connection_t *c = x11.connection();
    bool asleep = false;
    if (const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(c, &xcb_dpms_id); dpms && dpms->present) {
        if (auto *info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr)) {
            asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
            std::free(info);
        }
    }
    std::vector<DesktopState::Display> out;
    if (const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id); randr && randr->present) {
        if (auto *resources = xcb_randr_get_screen_resources_current_reply(
                c, xcb_randr_get_screen_resources_current(c, x11.root()), nullptr)) {
            const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(resources);
            const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
            for (int i = 0; i < count && i < 64; ++i) {
                auto *output = xcb_randr_get_output_info_reply(
                    c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr);
                if (!output)
                    continue;
                if (output->connection == XCB_RANDR_CONNECTION_CONNECTED && output->crtc != XCB_NONE) {
                    const QString name = QString::fromLatin1(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(output)),
                                                             xcb_randr_get_output_info_name_length(output));
                    out.push_back({DesktopState::isBuiltInOutput(name), asleep});
                }
                std::free(output);
            }
            std::free(resources);
        }
    }
    // A server without outputs to list (a virtual one) still shows its screen.
    if (out.empty())
        out.push_back({false, asleep});
    return out;
}

DesktopCondition LiveSystemState::desktop()
{
    const auto current = session();
    const bool lidClosed = SystemPowerRegistry::boolean(QStringLiteral("LidClosed"), m_logind).value_or(false);
    std::vector<DesktopState::Display> screens;
    if (const auto x11 = X11Windows::desktop())
        screens = displays(*x11);
    return DesktopState::classify(current, lidClosed, screens);
}

bool LiveSystemState::secureInputEnabled()
{
    if (const auto current = session(); current && current->locked == true)
        return true;
    AtspiFocus *tracker = AtspiFocus::shared();
    const auto bus = AtspiBus::shared();
    if (!tracker || !bus)
        return false;
    const auto last = tracker->last();
    if (!last)
        return false;
    AtspiReader reader(bus);
    reader.fetch({*last}, AtspiReader::role | AtspiReader::states);
    return reader.atspiRole(*last) == AtspiRole::passwordText && AtspiState::has(reader.stateBits(*last), AtspiState::focused);
}

} // namespace marl
