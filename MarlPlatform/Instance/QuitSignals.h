#pragma once

#include <QObject>

class QSocketNotifier;

namespace marl {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the main thread, so the system's requests to
// end go through the application's quit paths (SIGTERM and SIGHUP come when the session ends).
// One instance per process.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace marl
