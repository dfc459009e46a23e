/*
 * Reports the state of the desktop (session, lid and displays) and whether a password may be being
 * typed. Questions to logind and the X server are sent first and their replies read later, so the
 * waits overlap. The session path is the only state kept between calls, and a mutex guards it
 * because calls may come from several threads.
 */
#include "Adapters/Linux/LiveSystemState.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiReader.h"
#include "Adapters/Linux/X11Windows.h"
#include "Session/LogindSession.h"
#include "Windows/X11Desktop.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutexLocker>

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace marl {

LiveSystemState::LiveSystemState(QDBusConnection logind) : m_logind(std::move(logind)) {}

// Returns the cached path of the process's own session, or looks it up. The lock is not held
// during the logind call, so two threads may both ask the first time, and each then stores its own
// answer. Only a session of the process's own is cached.
std::optional<QString> LiveSystemState::sessionPath()
{
    {
        QMutexLocker lock(&m_lock);
        if (m_ownSession)
            return m_ownSession;
    }
    if (auto own = LogindSession::ofThisProcess(m_logind)) {
        QMutexLocker lock(&m_lock);
        m_ownSession = own;
        return own;
    }
    // Outside a session of its own the process follows the one its environment or the user's
    // graphical session names, which can change, so that is looked up every time.
    return LogindSession::find(m_logind);
}

// Sends both property requests without reading the replies, so the caller can do other work before
// passing the question to answer. An empty question means that no session was found.
LiveSystemState::SessionQuestion LiveSystemState::askSession()
{
    const std::optional<QString> path = sessionPath();
    if (!path)
        return {};
    const QString interface = QStringLiteral("org.freedesktop.login1.Session");
    return {{LogindSession::askProperty(m_logind, *path, interface, QStringLiteral("Active")),
             LogindSession::askProperty(m_logind, *path, interface, QStringLiteral("LockedHint"))}};
}

// Reads the replies to askSession. An empty result means there was no session to ask, which
// differs from a session whose properties gave no answer.
std::optional<DesktopState::Session> LiveSystemState::answer(SessionQuestion &question)
{
    if (!question)
        return std::nullopt;
    return DesktopState::Session{LogindSession::booleanAnswer(question->first), LogindSession::booleanAnswer(question->second)};
}

std::optional<DesktopState::Session> LiveSystemState::session()
{
    SessionQuestion question = askSession();
    return answer(question);
}

// Lists the outputs that are lit or could be, each with the same sleep flag, because DPMS reports
// one power level for the whole server. Without RandR, or with no active output, one external
// display stands for the screen, so the list is never empty.
std::vector<DesktopState::Display> LiveSystemState::displays(X11Desktop &x11)
{
    xcb_connection_t *c = x11.connection();
    // Requests go out before their replies are read: one round trip for both, one for the outputs.
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
    const bool hasDpms = dpms && dpms->present;
    const bool hasRandr = randr && randr->present;
    std::optional<xcb_dpms_info_cookie_t> dpmsCookie;
    std::optional<xcb_randr_get_screen_resources_current_cookie_t> resourcesCookie;
    if (hasDpms)
        dpmsCookie = xcb_dpms_info(c);
    if (hasRandr)
        resourcesCookie = xcb_randr_get_screen_resources_current(c, x11.root());
    bool asleep = false;
    if (dpmsCookie) {
        if (auto *info = xcb_dpms_info_reply(c, *dpmsCookie, nullptr)) {
            // The power level counts only while DPMS is enabled: enabled with level off is asleep,
            // disabled with any level is awake.
            asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
            std::free(info);
        }
    }
    std::vector<DesktopState::Display> out;
    if (resourcesCookie) {
        if (auto *resources = xcb_randr_get_screen_resources_current_reply(c, *resourcesCookie, nullptr)) {
            const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(resources);
            const int count = std::min(xcb_randr_get_screen_resources_current_outputs_length(resources), 64);
            std::vector<xcb_randr_get_output_info_cookie_t> cookies;
            for (int i = 0; i < count; ++i)
                cookies.push_back(xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp));
            for (int i = 0; i < count; ++i) {
                auto *output = xcb_randr_get_output_info_reply(c, cookies[std::size_t(i)], nullptr);
                if (!output)
                    continue;
                // A monitor can be plugged in but turned off in the settings. It then has no CRTC
                // driving it and is not counted.
                if (output->connection == XCB_RANDR_CONNECTION_CONNECTED && output->crtc != XCB_NONE) {
                    // The name in the reply has no terminating zero, so its length must be given.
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
    // Every operation asks, so logind's three answers are awaited while the X server is asked.
    std::optional<QDBusPendingCall> lid;
    if (m_logind.isConnected())
        lid = LogindSession::askProperty(m_logind, QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("LidClosed"), 5000);
    SessionQuestion question = askSession();
    std::vector<DesktopState::Display> screens;
    // Without an X connection the list stays empty, unlike a reachable server, for which displays
    // gives at least one entry.
    if (const auto x11 = X11Windows::desktop())
        screens = displays(*x11);
    const auto current = answer(question);
    // With no logind or no usable answer, the lid counts as open, as on a machine without one.
    const bool lidClosed = lid ? LogindSession::booleanAnswer(*lid).value_or(false) : false;
    return DesktopState::classify(current, lidClosed, screens);
}

bool LiveSystemState::secureInputEnabled()
{
    // Only a definite yes counts as locked; an unknown lock state goes on to the focus check.
    if (const auto current = session(); current && current->locked == true)
        return true;
    AtspiFocus *tracker = AtspiFocus::shared();
    const auto bus = AtspiBus::shared();
    if (!tracker || !bus)
        return false;
    // Without the accessibility bus, or before any focus has been seen, there is no element to
    // judge and the answer is no.
    const auto last = tracker->last();
    if (!last)
        return false;
    AtspiReader reader(bus);
    // Role and states are fetched together, then read from the reader. Both are needed: the
    // tracker remembers the last element focused, and a password field that has since lost the
    // focus must not count.
    reader.fetch({*last}, AtspiReader::role | AtspiReader::states);
    return reader.atspiRole(*last) == AtspiRole::passwordText && AtspiState::has(reader.stateBits(*last), AtspiState::focused);
}

} // namespace marl
