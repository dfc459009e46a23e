/*
 * Loads the components of the listed views one at a time, driven by a timer. Once running and
 * complete, schedule() leads to prepareNext(), which starts one asynchronous load; its end reaches
 * finished(), which schedules the next with no delay. m_next survives a pause, so a later run goes
 * on where the last one stopped.
 */
#include "Components/ViewPreparation.h"

#include "Components/ViewCatalog.h"
#include "Components/ViewClock.h"

#include <QQmlEngine>

namespace marl {

ViewPreparation::ViewPreparation(QObject *parent)
    : QObject(parent)
{
}

ViewPreparation::~ViewPreparation()
{
    cancel();
}

void ViewPreparation::setViews(const QStringList &views)
{
    if (views == m_views)
        return;
    m_views = views;
    emit viewsChanged();
}

void ViewPreparation::setDelay(int delay)
{
    if (delay == m_delay)
        return;
    m_delay = delay;
    emit delayChanged();
}

void ViewPreparation::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
    // Any change of the window's state waits for it to idle again.
    cancel();
    if (m_running && m_complete)
        schedule(m_delay);
}

void ViewPreparation::componentComplete()
{
    // QML may assign running before the other properties, so the first timer waits until they are
    // all set.
    m_complete = true;
    if (m_running)
        schedule(m_delay);
}

void ViewPreparation::schedule(int milliseconds)
{
    cancel();
    QPointer<ViewPreparation> self(this);
    m_timer = ViewClock::current().schedule(std::chrono::milliseconds(milliseconds), [self] {
        if (!self)
            return;
        // The timer has fired; clearing its id keeps cancel() from passing a spent one to the
        // clock.
        self->m_timer = 0;
        self->prepareNext();
    });
}

void ViewPreparation::cancel()
{
    if (m_timer)
        ViewClock::current().cancel(m_timer);
    m_timer = 0;
}

void ViewPreparation::prepareNext()
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || !m_running)
        return;
    const ViewCatalog catalog;
    while (m_next < m_views.size()) {
        // The index moves on before the check, so an unknown name is passed over and not counted:
        // with one unknown among three views, prepared ends at 2.
        const QString url = catalog.url(m_views.at(m_next++));
        if (url.isEmpty())
            continue;
        auto *component = new QQmlComponent(engine, QUrl(url), QQmlComponent::Asynchronous, this);
        m_components.emplace_back(component);
        // A load that has already ended would send no further statusChanged, so it is counted
        // here.
        if (!component->isLoading()) {
            finished(component);
            return;
        }
        connect(component, &QQmlComponent::statusChanged, this, [this, component](QQmlComponent::Status status) {
            if (status != QQmlComponent::Loading)
                finished(component);
        });
        return;
    }
}

void ViewPreparation::finished(QQmlComponent *component)
{
    disconnect(component, &QQmlComponent::statusChanged, this, nullptr);
    ++m_prepared;
    emit preparedChanged();
    // The next one in a later turn of the event loop, so a key that comes meanwhile goes first.
    if (m_next < m_views.size() && m_running)
        schedule(0);
}

} // namespace marl
