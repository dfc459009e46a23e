/*
 * Keeps the terminal drawer's height in the user defaults and recognises the key press that
 * toggles the terminal. The stored height is read afresh on each query and clamped only for
 * display, so resizing the page leaves the user's choice intact. Drags and steps write clamped
 * values back, and the defaults' change signal then refreshes the bound properties. The shortcut
 * listens as an event filter on one window at a time.
 */
#include "Workspace/WorkspaceTerminalDrawerModel.h"

#include "Defaults/UserDefaults.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <cmath>

namespace marl {

WorkspaceTerminalDrawerModel::WorkspaceTerminalDrawerModel(QObject *parent)
    : WorkspaceTerminalDrawerModel(UserDefaults::standard(), parent)
{
}

WorkspaceTerminalDrawerModel::WorkspaceTerminalDrawerModel(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &changed) {
        if (changed == key)
            emit heightChanged();
    });
}

void WorkspaceTerminalDrawerModel::setAvailableHeight(double height)
{
    if (height == m_available)
        return;
    m_available = height;
    emit heightChanged();
}

double WorkspaceTerminalDrawerModel::preferredHeight() const
{
    return m_defaults.number(key).value_or(defaultHeight);
}

double WorkspaceTerminalDrawerModel::cap() const
{
    // The floor wins on a small page: 1000 points give a cap of 550, but 100 points give 112
    // rather than 55.
    return std::max(m_available * share, floor);
}

double WorkspaceTerminalDrawerModel::shownHeight() const
{
    const double preferred = preferredHeight();
    // A NaN would slip through std::max and std::min unpredictably, so it is replaced by the floor
    // first.
    return std::min(cap(), std::isnan(preferred) ? floor : std::max(preferred, floor));
}

void WorkspaceTerminalDrawerModel::store(double height)
{
    m_defaults.setValue(key, height);
}

void WorkspaceTerminalDrawerModel::drag(double translation)
{
    // The translation counts from where the drag began, so the starting height is taken once and
    // held until endDrag(). From 205, a translation of -60 gives 265.
    if (!m_startHeight)
        m_startHeight = shownHeight();
    store(std::min(cap(), std::max(*m_startHeight - translation, floor)));
}

void WorkspaceTerminalDrawerModel::endDrag()
{
    m_startHeight.reset();
}

void WorkspaceTerminalDrawerModel::step(double by)
{
    double next = preferredHeight() + by;
    // Written as a negated comparison so that a NaN, which compares false with everything, also
    // lands on the floor.
    if (!(next >= floor))
        next = floor;
    store(std::min(next, cap()));
}

// ---- shortcut ----

WorkspaceTerminalShortcut::~WorkspaceTerminalShortcut()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void WorkspaceTerminalShortcut::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool WorkspaceTerminalShortcut::matches(Qt::KeyboardModifiers modifiers, quint32 unmodifiedKeysym, const QString &text,
                                        int key)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ControlModifier)
        return false;
    constexpr quint32 graveKeysym = 0x60; // XK_grave
    // The symbol decides when the platform reports one; the Qt key and the text are consulted only
    // when it is 0.
    return unmodifiedKeysym == graveKeysym || (unmodifiedKeysym == 0 && (key == Qt::Key_QuoteLeft || text == QLatin1String("`")));
}

bool WorkspaceTerminalShortcut::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != m_window)
        return QObject::eventFilter(watched, event);
    if (!m_window || QGuiApplication::focusWindow() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!matches(key->modifiers(), key->nativeVirtualKey(), key->text(), key->key()))
        return false;
    // A held key toggles once, yet its repeats still return true below so that they don't reach
    // the terminal as input.
    if (!key->isAutoRepeat())
        emit toggled();
    return true;
}

} // namespace marl
