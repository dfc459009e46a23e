#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace marl {

// A one-shot timer on the views' clock. It runs while `running` is true and restarts whenever
// `key` changes; `triggered` fires once `interval` milliseconds after the (re)start.
class ClockTimer : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    int interval() const { return m_interval; }
    void setInterval(int interval);
    bool running() const { return m_running; }
    void setRunning(bool running);
    QString key() const { return m_key; }
    void setKey(const QString &key);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void intervalChanged();
    void runningChanged();
    void keyChanged();
    void triggered();

private:
    void restart();
    void stop();

    int m_interval = 1000;
    bool m_running = false;
    QString m_key;
    quint64 m_timer = 0;
    bool m_complete = false;
};

} // namespace marl
