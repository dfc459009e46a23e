#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace marl {

// Compiles views before they are first asked for: once `running` has held for `delay`
// milliseconds on the views' clock (the window idling after the start), each named view's
// component is loaded in the background, one after another. It makes no object of them, so
// nothing a user or a reader sees changes; a page's first visit then finds its types ready.
class ViewPreparation : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList views READ views WRITE setViews NOTIFY viewsChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int prepared READ prepared NOTIFY preparedChanged)
public:
    explicit ViewPreparation(QObject *parent = nullptr);
    ~ViewPreparation() override;

    QStringList views() const { return m_views; }
    void setViews(const QStringList &views);
    int delay() const { return m_delay; }
    void setDelay(int delay);
    bool running() const { return m_running; }
    void setRunning(bool running);
    // Views whose components are ready (or failed to load, which their first visit reports).
    int prepared() const { return m_prepared; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewsChanged();
    void delayChanged();
    void runningChanged();
    void preparedChanged();

private:
    void schedule(int milliseconds);
    void cancel();
    void prepareNext();
    void finished(QQmlComponent *component);

    QStringList m_views;
    int m_delay = 2000;
    bool m_running = false;
    bool m_complete = false;
    quint64 m_timer = 0;
    int m_next = 0;
    int m_prepared = 0;
    // Held so the engine keeps the compiled types for the first visit.
    std::vector<QPointer<QQmlComponent>> m_components;
};

} // namespace marl
