/*
 * Notes the time of the latest input and sets the application-wide cursor flash time to 0 once
 * none has come for the timeout. The event filter hands input to woken(), which restarts a stopped
 * caret, while check() runs from the clock and either re-arms itself or stops the blinking. A
 * non-zero m_check means that one check is pending.
 */
#include "Shell/IdleCaret.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace marl {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::FocusAboutToChange:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

} // namespace

IdleCaret::IdleCaret(Clock &clock, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_clock(clock), m_timeout(timeout), m_lastInput(clock.monotonic()),
      m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    qApp->installEventFilter(this);
    // A desktop whose caret never blinks has nothing to stop.
    if (m_flashTime > 0)
        m_check = m_clock.schedule(m_timeout, [this] { check(); });
}

IdleCaret::~IdleCaret()
{
    // The pending callback captures this, so it must not outlive the object.
    if (m_check)
        m_clock.cancel(m_check);
    if (m_stopped)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool IdleCaret::eventFilter(QObject *watched, QEvent *event)
{
    // Every event reaches the filter once for each object it passes; only its time is noted.
    if (isInput(event->type()))
        woken();
    return QObject::eventFilter(watched, event);
}

void IdleCaret::holdStill(bool held)
{
    // With no blinking to control, m_held stays false as well, so neither branch touches the flash
    // time.
    if (held == m_held || m_flashTime <= 0)
        return;
    m_held = held;
    if (held) {
        if (m_check) {
            m_clock.cancel(m_check);
            m_check = 0;
        }
        m_stopped = true;
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        return;
    }
    // woken() restarts the blinking only with m_stopped set and m_held clear, so both are in place
    // before the call.
    m_lastInput = m_clock.monotonic();
    m_stopped = true;
    woken();
}

void IdleCaret::woken()
{
    m_lastInput = m_clock.monotonic();
    // While a check is pending, input only moves m_lastInput; rescheduling is left to check().
    if (!m_stopped || m_held)
        return;
    m_stopped = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    m_check = m_clock.schedule(m_timeout, [this] { check(); });
}

void IdleCaret::check()
{
    m_check = 0;
    const auto quiet = m_clock.monotonic() - m_lastInput;
    // With a 10 s timeout and input at 7 s, the check at 10 s finds 3 s of quiet and runs again 7
    // s later, at 17 s.
    if (quiet < m_timeout) {
        m_check = m_clock.schedule(m_timeout - quiet, [this] { check(); });
        return;
    }
    m_stopped = true;
    // No flash time: the caret stays drawn and its timer stops.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

} // namespace marl
