#include "Adapters/Linux/LiveSystemState.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiReader.h"
#include "Adapters/Linux/X11Windows.h"
#include "AwakeShared/SystemPowerRegistry.h"
#include "Session/LogindSession.h"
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

LiveSystemState::LiveSystemState(QDBusConnection logind) : m_logind(std::move(logind)) {}

std::optional<DesktopState::Session> LiveSystemState::session()
{
    const std::optional<QString> path = LogindSession::find(m_logind);
    if (!path)
        return std::nullopt;
    return DesktopState::Session{LogindSession::flag(m_logind, *path, QStringLiteral("Active")),
                                 LogindSession::flag(m_logind, *path, QStringLiteral("LockedHint"))};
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
